#include "app/records/windows/U_AgentiProvvArticoli.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/records/U_RigaScheda.h"
#include "app/records/windows/U_SchedaBase.h"

ZEL_FORM(U_AgentiProvvArticoli)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFAgentiProvvArticoli::Classe), true);
}

const TWindowClass& TFAgentiProvvArticoli::Classe() {
    using T = TFAgentiProvvArticoli;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAgentiProvvArticoli", zel::forms::U_AgentiProvvArticoli, "TShapedForm");
        c.On("RigaClick", &T::RigaClick).On("SalvaClick", &T::SalvaClick).On("CancellaClick", &T::CancellaClick)
            .On("TuttiClick", &T::TuttiClick).On("VendutiClick", &T::VendutiClick)
            .On("CancellaTuttiClick", &T::CancellaTuttiClick).On("TastoGiu", &T::TastoGiu);
        c.Component("lblAgente", &T::lblAgente).Component("lbArticoli", &T::lbArticoli).Component("edProvv", &T::edProvv);
        return c;
    }();
    return c;
}

TFAgentiProvvArticoli::TFAgentiProvvArticoli(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
}

void TFAgentiProvvArticoli::ImpostaAgente(int idAge, const std::string& nome) {
    idAge_ = idAge;
    lblAgente->SetCaption(nome);
    Carica();
}

void TFAgentiProvvArticoli::Carica() {
    righe_ = ProvvigioniArticoli(amb_.Connessione(), idAge_);
    lbArticoli->Items().Clear();
    for (const TProvvArticolo& r : righe_)
        lbArticoli->Items().Add(r.CODA + "  " + r.CODN + "  " + r.DES + "  " +
                                TestoValore(zel::db::Value(r.PROVV), TTipoColonna::Valuta) + "%");
}

void TFAgentiProvvArticoli::RigaClick() {
    const int i = lbArticoli->ItemIndex();
    if (i >= 0 && i < static_cast<int>(righe_.size()))
        edProvv->SetText(TestoValore(zel::db::Value(righe_[static_cast<std::size_t>(i)].PROVV), TTipoColonna::Valuta));
}

void TFAgentiProvvArticoli::SalvaClick() {
    const int i = lbArticoli->ItemIndex();
    if (i < 0 || i >= static_cast<int>(righe_.size())) return;
    try {
        const zel::db::Value v = ValoreTesto(edProvv->Text(), {"PROVV", TTipoColonna::Valuta, 0});
        SalvaProvvigioneArticolo(amb_.Connessione(), righe_[static_cast<std::size_t>(i)].ID_AGENTI_PROVV,
                                 *v.GetIf<zel::Currency>());
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nel salvataggio\n") + e.what());
        return;
    }
    Carica();
    lbArticoli->SetItemIndex(i);
}

void TFAgentiProvvArticoli::CancellaClick() {
    const int i = lbArticoli->ItemIndex();
    if (i < 0 || i >= static_cast<int>(righe_.size()) || !ConfermaScheda("Cancellare articolo selezionato?")) return;
    CancellaProvvigioneArticolo(amb_.Connessione(), righe_[static_cast<std::size_t>(i)].ID_AGENTI_PROVV);
    Carica();
}

void TFAgentiProvvArticoli::TuttiClick() {
    AggiungiTuttiArticoliAgente(amb_.Connessione(), idAge_);
    Carica();
}

void TFAgentiProvvArticoli::VendutiClick() {
    AggiungiArticoliVendutiAgente(amb_.Connessione(), idAge_);
    Carica();
}

void TFAgentiProvvArticoli::CancellaTuttiClick() {
    CancellaTuttiArticoliAgente(amb_.Connessione(), idAge_);
    Carica();
}

void TFAgentiProvvArticoli::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

}  // namespace zelvora
