/*
 * Lists journal entries by two filters, lets the user tick some and gives the ticked ones the
 * contract chosen in a combo box, or takes it away when the blank item is chosen. Carica is the
 * centre: the filters and the action both end there, and it rebuilds the rows and drops the ticks.
 * Two vectors run parallel to the controls, contratti_ to the combo and righe_ to the list, so
 * their positions must stay in step. The ticks themselves are kept as entry keys in scelti_.
 */
#include "app/records/windows/U_ContrattiGestione.h"

#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

ZEL_FORM(U_ContrattiGestione)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFContrattiGestione::Classe), true);
}

const TWindowClass& TFContrattiGestione::Classe() {
    using T = TFContrattiGestione;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFContrattiGestione", zel::forms::U_ContrattiGestione, "TShapedForm");
        c.On("FiltroCambiato", &T::FiltroCambiato).On("ContrattoCambiato", &T::ContrattoCambiato)
            .On("ScegliClick", &T::ScegliClick).On("AzioneClick", &T::AzioneClick).On("TastoGiu", &T::TastoGiu);
        c.Component("cxTSOGG", &T::cxTSOGG).Component("cxContratti", &T::cxContratti)
            .Component("cbContratto", &T::cbContratto).Component("lbRegistrazioni", &T::lbRegistrazioni)
            .Component("btnAzione", &T::btnAzione);
        return c;
    }();
    return c;
}

TFContrattiGestione::TFContrattiGestione(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    cxTSOGG->SetItemIndex(0);
    cxContratti->SetItemIndex(0);
    cbContratto->Items().Add("");
    // The blank first item has key 0, which AzioneClick passes on to remove a contract. With
    // stored keys 12 and 15, contratti_ becomes 0, 12, 15.
    contratti_.push_back(0);
    std::vector<int> ids;
    // The keys are collected first; each contract's text is fetched through the connection after
    // this read has returned.
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "select ID_CONTRATTI from CONTRATTI order by DATA, ID_CONTRATTI");
        while (st.Next()) ids.push_back(st.GetInt(0));
    });
    for (int id : ids) {
        cbContratto->Items().Add(TDbContratti(amb_.Connessione(), id).CONTRATTOTXT());
        contratti_.push_back(id);
    }
    cbContratto->SetItemIndex(0);
    Carica();
}

int TFContrattiGestione::ContrattoScelto() const {
    // No selection counts as the blank item and gives 0.
    const int i = cbContratto->ItemIndex();
    return i >= 0 && i < static_cast<int>(contratti_.size()) ? contratti_[static_cast<std::size_t>(i)] : 0;
}

void TFContrattiGestione::Carica() {
    const int tsogg = cxTSOGG->ItemIndex() - 1;  // (tutti) -1, Clienti 0, Fornitori 1
    // An unselected contract filter has index -1; max turns it into 0, the first choice.
    righe_ = RegistrazioniPerContratti(amb_.Connessione(), tsogg, std::max(0, cxContratti->ItemIndex()), 0, 0);
    // Ticks belong to the rows on show. Keeping them across a filter change would let AzioneClick
    // alter entries the user can no longer see.
    scelti_.clear();
    lbRegistrazioni->Items().Clear();
    for (const TRegistrazioneContratto& r : righe_)
        lbRegistrazioni->Items().Add("[ ] " + r.CAUSALE + "  " + r.NDOC + "  " + (r.DATDOC ? zel::DateToStr(*r.DATDOC) : "") +
                                     "  " + r.SOGGETTO + "  " +
                                     zel::FormatCurr("#,##0.00", r.TOTOP) +
                                     (r.ID_CONTRATTI ? "  contratto " + std::to_string(r.ID_CONTRATTI) : ""));
}

void TFContrattiGestione::FiltroCambiato() { Carica(); }

void TFContrattiGestione::ContrattoCambiato() {
    btnAzione->SetCaption(ContrattoScelto() ? "Associa contrato per i selezionati" : "Elimina contratto per i selezionati");
}

void TFContrattiGestione::ScegliClick() {
    const int i = lbRegistrazioni->ItemIndex();
    if (i < 0 || i >= static_cast<int>(righe_.size())) return;
    const int id = righe_[static_cast<std::size_t>(i)].ID_PN;
    // erase returns 1 when the entry was ticked, which unticks it; a 0 means it was not, and it is
    // inserted.
    const bool scelto = scelti_.erase(id) == 0;
    if (scelto) scelti_.insert(id);
    std::string t = lbRegistrazioni->Items()[i];
    // Overwrites the three characters of the mark that Carica puts at the start of the row, so
    // that prefix must keep its length.
    t.replace(0, 3, scelto ? "[x]" : "[ ]");
    lbRegistrazioni->Items().SetStrings(i, t);
}

void TFContrattiGestione::AzioneClick() {
    if (righe_.empty() || scelti_.empty()) return;
    try {
        AssegnaContratto(amb_.Connessione(), std::vector<int>(scelti_.begin(), scelti_.end()), ContrattoScelto());
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("ERRORE !\r\n") + e.what());
    }
    // Reloads after a failure too, so the list shows what the database holds; the ticks are lost
    // in both cases.
    Carica();
}

void TFContrattiGestione::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

}  // namespace zelvora
