/*
 * Checks a typed code and description, inserts them into the chart as a new sub-account and passes
 * the code to the open asset window. The opener sets title, target column and suggested code, then
 * shows the form. The insert button runs a read, a write and the hand-over in that order; a
 * refusal or an exception leaves the form open with what was typed.
 */
#include "app/vat/windows/U_AggiungiSottoconto.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/vat/U_AggiungiSottoconto.h"
#include "app/vat/windows/U_Cespiti.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_AggiungiSottoconto)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFAggiungiSottoconto::Classe), true);
}  // namespace

void RegistraFinestraAggiungiSottoconto() {
    RegistraFinestra("TFAggiungiSottoconto", [](TComponent* owner) -> TForm* {
        return new TFAggiungiSottoconto(owner, AmbienteRecordCondiviso());
    });
}

const TWindowClass& TFAggiungiSottoconto::Classe() {
    using T = TFAggiungiSottoconto;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAggiungiSottoconto", zel::forms::U_AggiungiSottoconto, "TShapedForm");
        c.On("btnInserisciClick", &T::btnInserisciClick).On("btnChiudiClick", &T::btnChiudiClick)
            .On("FormShow", &T::FormShow).On("FormClose", &T::FormClose);
        c.Component("cxTitolo", &T::cxTitolo).Component("cxCCO", &T::cxCCO).Component("cxDES", &T::cxDES)
            .Component("btnInserisci", &T::btnInserisci).Component("btnChiudi", &T::btnChiudi);
        return c;
    }();
    return c;
}

TFAggiungiSottoconto::TFAggiungiSottoconto(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    cxCCO->SetText("");
    cxDES->SetText("");
}

void TFAggiungiSottoconto::SetTitolo(const std::string& t) {
    if (t == Ftitolo) return;
    Ftitolo = t;
    cxTitolo->SetCaption(t);
}

void TFAggiungiSottoconto::SetSugg(const std::string& s) {
    // Compares with the last suggestion, not with the box, so repeating a suggestion does not
    // overwrite a code typed since.
    if (s == FSugg) return;
    FSugg = s;
    cxCCO->SetText(s);
}

void TFAggiungiSottoconto::FormShow() { SetActiveControl(cxCCO); }

void TFAggiungiSottoconto::btnInserisciClick() {
    const std::string cco = zel::Trim(cxCCO->Text()), des = zel::Trim(cxDES->Text());
    std::string no;
    try {
        // The check and the write report through the same string: empty means go on, anything else
        // is shown to the user. A refused code opens no write transaction.
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { no = VerificaNuovoSottoconto(tr, cco, des); });
        if (no.empty())
            UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) { InserisciSottoconto(tr, cco, des); });
    } catch (const std::exception& e) {
        no = e.what();
    }
    if (!no.empty()) {
        MessaggioAttenzione(no);
        return;
    }
    // The asset window may be gone: the sub-account then stays in the chart and no field receives
    // it.
    if (auto* reg = dynamic_cast<TFCespiti*>(IstanzaFinestra("TFCespiti"))) reg->ImpostaConto(Fcampo, cco);
    Close();
}

void TFAggiungiSottoconto::btnChiudiClick() { Close(); }

void TFAggiungiSottoconto::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
