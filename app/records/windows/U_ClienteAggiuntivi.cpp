/*
 * Shows the additional rows of one customer as a list and lets the user add, change or delete them
 * in edit boxes made at run time, one for each column in colonne_. SetCliente picks the customer
 * and loads the rows; clicking a row copies its values to the boxes and its key to riga_, and
 * saving or deleting then acts on that key. A riga_ of 0 means the boxes hold a new row. Campi and
 * colonne_ are matched by index, so they must keep the same order and length.
 */
#include "app/records/windows/U_ClienteAggiuntivi.h"

#include "app/core/windows/U_Messaggi.h"

ZEL_FORM(U_ClienteAggiuntivi)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma operator drops the result of the call and leaves true, so the registration happens as
// part of initialising this constant.
const bool registrata = (RegisterWindowClass(&TFClienteAggiuntivi::Classe), true);
}

const TWindowClass& TFClienteAggiuntivi::Classe() {
    using T = TFClienteAggiuntivi;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFClienteAggiuntivi", zel::forms::U_ClienteAggiuntivi, "TShapedForm");
        c.On("RigaClick", &T::RigaClick).On("NuovoClick", &T::NuovoClick).On("SalvaClick", &T::SalvaClick)
            .On("CancellaClick", &T::CancellaClick).On("TastoGiu", &T::TastoGiu);
        c.Component("lbRighe", &T::lbRighe).Component("sbCampi", &T::sbCampi);
        return c;
    }();
    return c;
}

TFClienteAggiuntivi::TFClienteAggiuntivi(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    colonne_ = ColonneAggiuntive(amb_.Connessione(), "CCC_AGG", "ID_CCC_AGG", "ID_CLI");
    for (const TColonnaAggiuntiva& c : colonne_) {
        auto* l = new TLabel(this);
        l->SetParent(sbCampi);
        l->SetBounds(10, c.TopEtichetta, 145, 13);
        l->SetCaption(c.Descrizione);
        auto* e = new TEdit(this);
        e->SetParent(sbCampi);
        // The edit takes the scroll box's width less 174, but at least 100: a scroll box 400 wide
        // gives 226.
        e->SetBounds(160, c.TopEdit, std::max(100, sbCampi->Width() - 174), 21);
        Campi.push_back(e);
    }
}

void TFClienteAggiuntivi::SetCliente(int idCli, const std::string& rag) {
    if (idCli == idCli_) return;
    idCli_ = idCli;
    SetCaption("Campi aggiuntivi cliente: " + rag);
    Carica();
    NuovoClick();
}

void TFClienteAggiuntivi::Carica() {
    righe_ = RigheAggiuntive(amb_.Connessione(), "CCC_AGG", "ID_CCC_AGG", "ID_CLI", idCli_, colonne_);
    lbRighe->Items().Clear();
    for (const TRigaAggiuntiva& r : righe_) {
        std::string t;
        for (const TColonnaAggiuntiva& c : colonne_) t += (t.empty() ? "" : "  |  ") + r.Valori.at(c.Nome);
        lbRighe->Items().Add(t);
    }
}

void TFClienteAggiuntivi::RigaClick() {
    const int i = lbRighe->ItemIndex();
    if (i < 0 || i >= static_cast<int>(righe_.size())) return;
    riga_ = righe_[static_cast<std::size_t>(i)].Chiave;
    // at() throws when a row lacks a column, so the rows have to be read with this same colonne_.
    for (std::size_t k = 0; k < colonne_.size(); ++k)
        Campi[k]->SetText(righe_[static_cast<std::size_t>(i)].Valori.at(colonne_[k].Nome));
}

void TFClienteAggiuntivi::NuovoClick() {
    riga_ = 0;
    for (TEdit* e : Campi) e->SetText("");
}

void TFClienteAggiuntivi::SalvaClick() {
    if (idCli_ < 1) return;
    std::map<std::string, std::string> valori;
    for (std::size_t k = 0; k < colonne_.size(); ++k) valori[colonne_[k].Nome] = Campi[k]->Text();
    try {
        // The result becomes riga_, so a second save of the same boxes passes that key instead of
        // 0.
        riga_ = SalvaRigaAggiuntiva(amb_.Connessione(), "CCC_AGG", "ID_CCC_AGG", "ID_CCC_AGG", "ID_CLI", idCli_, riga_,
                                    colonne_, valori);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Dati aggiuntivi non salvati:\n") + e.what());
        return;
    }
    Carica();
}

void TFClienteAggiuntivi::CancellaClick() {
    if (riga_ < 1) return;
    CancellaRigaAggiuntiva(amb_.Connessione(), "CCC_AGG", "ID_CCC_AGG", riga_);
    Carica();
    // Puts riga_ back to 0 as well, so a second click can't pass the deleted key again.
    NuovoClick();
}

void TFClienteAggiuntivi::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

}  // namespace zelvora
