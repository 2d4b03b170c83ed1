/*
 * Ties two or three buttons, a grid and its data source to the mode held by regole_. A click goes
 * through Edit, Nuovo or Salva, which ask regole_ to change mode, catch a refusal and show it.
 * Each attempt ends in Applica, the one place where the mode is carried over to the controls, so
 * they match it after a failure as well.
 */
#include "app/records/windows/U_EditSalvaGriglia.h"

#include <functional>
#include <stdexcept>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"

namespace zelvora {

namespace {
zel::db::Dataset& DatiDi(zel::ui::TDataSource& s) {
    // The constructor comes through here before it takes over the clicks, so the data source must
    // have its dataset by then.
    if (!s.DataSet()) throw std::logic_error("TEditSalvaGriglia: la sorgente dati non ha un dataset");
    return *s.DataSet();
}
}  // namespace

TEditSalvaGriglia::TEditSalvaGriglia(ZelBitBtn& edit, ZelBitBtn& salva, ZelBitBtn* nuovo, zel::ui::TDataSource& s,
                                     zel::ui::TDBGrid& g, TZelBmp* bmp)
    : edit_(edit), salva_(salva), nuovo_(nuovo), s_(s), g_(g), regole_(DatiDi(s), nuovo != nullptr) {
    if (bmp) {
        ZelModificaBot(edit_, *bmp);
        ZelSalvaBot(salva_, *bmp);
        if (nuovo_) ZelAggiungiBot(*nuovo_, *bmp);
    }
    // The clicks capture this, so the object must outlive the buttons' use of them.
    edit_.OnClick = [this](zel::ui::TObject*) { Edit(); };
    salva_.OnClick = [this](zel::ui::TObject*) { Salva(); };
    if (nuovo_) nuovo_->OnClick = [this](zel::ui::TObject*) { Nuovo(); };
    Applica();
}

void TEditSalvaGriglia::Edit() {
    if (InModifica()) return;
    Entra([this] { regole_.Edit(); }, "Errore nella modifica del record nella griglia !\n");
}

void TEditSalvaGriglia::Nuovo() {
    if (InModifica() || !nuovo_) return;
    Entra([this] { regole_.Nuovo(); }, "Errore nell'aggiunta del record nella griglia !\n");
}

void TEditSalvaGriglia::Entra(const std::function<void()>& passo, const char* errore) {
    try {
        passo();
    } catch (const std::exception& e) {
        // A list that takes no new rows refuses the one an empty list would get: it
        // stays as it was, browsing, with nothing half-typed to post.
        zel::db::Dataset& d = DatiDi(s_);
        // Cancel comes before regole_.Salva: the half-made row is thrown away first, so leaving
        // edit mode finds nothing to post.
        if (d.State() != zel::db::DataSetState::Browse) d.Cancel();
        regole_.Salva();
        MessaggioAttenzione(errore + std::string(e.what()));
    }
    Applica();
}

void TEditSalvaGriglia::Salva() {
    if (!InModifica()) return;
    try {
        // Closing the cell editor must come before the post, or the text still being typed would
        // be missing from the row.
        if (g_.CellEditor()) g_.HideEditor(true, false);
        regole_.Salva();
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nel salvataggio\n") + e.what());
    }
    Applica();
}

void TEditSalvaGriglia::Applica() {
    const bool modifica = regole_.GrigliaModificabile();
    ZelBotAttivo(edit_, regole_.EditAbilitato());
    ZelBotAttivo(salva_, regole_.SalvaAbilitato());
    if (nuovo_) ZelBotAttivo(*nuovo_, regole_.NuovoAbilitato());
    g_.SetReadOnly(!modifica);
    const zel::ui::TGridOptions o = g_.Options();
    // Switches the dgEditing bit alone and leaves the grid's other options as they were.
    g_.SetOptions(modifica ? o | zel::ui::dgEditing : o & ~zel::ui::TGridOptions{zel::ui::dgEditing});
    s_.SetAutoEdit(modifica);
}

}  // namespace zelvora
