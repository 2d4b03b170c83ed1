/*
 * Shows two goods receipt preferences and writes each one as soon as the user changes it. The
 * constructor loads the layout, fills both controls and then clears carica_, which until that
 * point holds back AutomaticoClick. The check box is read and written in database transactions,
 * while the quantity goes through the TVariabiliDB object that amb_ may or may not supply.
 */
#include "app/stock/windows/U_FCassettoCarico.h"

#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/stock/U_CaricoMerci.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FCassettoCarico)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFCassettoCarico::Classe), true);
}  // namespace

const TWindowClass& TFCassettoCarico::Classe() {
    using T = TFCassettoCarico;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoCarico", zel::forms::U_FCassettoCarico, "TShapedForm");
        c.On("AutomaticoClick", &T::AutomaticoClick).On("QuantitaExit", &T::QuantitaExit)
            .On("CampiTestataClick", &T::CampiTestataClick).On("CampiDettaglioClick", &T::CampiDettaglioClick);
        c.Component("Automatico", &T::Automatico).Component("QuantitaDefault", &T::QuantitaDefault);
        return c;
    }();
    return c;
}

TFCassettoCarico::TFCassettoCarico(TComponent* AOwner, const TAmbienteMagazzino& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    bool automatico = false;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { automatico = AggiornamentoAutomaticoListini(tr); });
    Automatico->SetChecked(automatico);
    // Without a TVariabiliDB there is nowhere to keep the quantity, so the box shows 1 and is
    // disabled.
    TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    QuantitaDefault->SetText(std::to_string(v ? v->QuantitaDefault() : 1));
    QuantitaDefault->SetEnabled(v != nullptr);
    carica_ = false;
}

void TFCassettoCarico::AutomaticoClick() {
    // Filling the check box in the constructor must not write the value just read.
    if (carica_) return;
    const bool attivo = Automatico->Checked();
    UnitaDiLavoro(amb_.Record.Connessione(),
                  [&](zel::db::Transaction& tr) { ImpostaAggiornamentoAutomaticoListini(tr, attivo); });
}

void TFCassettoCarico::QuantitaExit() {
    TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    if (!v) return;
    int q = 0;
    if (!InteroDaCasella(*QuantitaDefault, q)) return;
    // Zero and negative quantities are not stored: with 5 stored, typing 0 puts "5" back in the
    // box.
    if (q > 0) v->SetQuantitaDefault(q);
    else QuantitaDefault->SetText(std::to_string(v->QuantitaDefault()));
}

}  // namespace zelvora
