/*
 * Shows one customer's VAT number and fiscal code in a modal window and saves them on OK.
 * ApriPivaPop creates the window, loads it through SetID_CLI, which also keeps the key OkClick
 * saves under, and waits in ShowModal. Reading and saving both use the connection held by the
 * shared report module.
 */
#include "app/reports/windows/U_PivaPop.h"

#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/reports/U_DialoghiComuni.h"
#include "app/reports/U_ModuloReport.h"

ZEL_FORM(U_PivaPop)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFPivaPop::Classe), true);
}

const TWindowClass& TFPivaPop::Classe() {
    using T = TFPivaPop;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPivaPop", zel::forms::U_PivaPop, "TShapedForm");
        c.On("VerificaClick", &T::VerificaClick).On("OkClick", &T::OkClick).On("AnnullaClick", &T::AnnullaClick)
            .On("TastoGiu", &T::TastoGiu);
        c.Component("cxRag", &T::cxRag).Component("cxPiva", &T::cxPiva).Component("cxCfis", &T::cxCfis)
            .Component("BtnVerifica", &T::BtnVerifica).Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFPivaPop::TFPivaPop(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
}

void TFPivaPop::SetID_CLI(int id) {
    id_ = id;
    TModuloReport* m = ModuloReport();
    if (!m || !m->Amb.Dati) return;
    TPivaCliente c = LeggiPivaCliente(*m->Amb.Dati, id);
    cxRag->SetText(c.RAG);
    cxPiva->SetText(c.PIVA);
    cxCfis->SetText(c.CFIS);
}

void TFPivaPop::VerificaClick() {
    VerificaPartitaIvaWeb(cxPiva->Text());
}

void TFPivaPop::OkClick() {
    TModuloReport* m = ModuloReport();
    if (m && m->Amb.Dati) {
        try {
            // The box takes the text that the save returns. If the save throws, the return in the
            // handler keeps the window open with the typed values still there.
            cxPiva->SetText(SalvaPivaCliente(*m->Amb.Dati, id_, cxPiva->Text(), cxCfis->Text()));
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
            return;
        }
    }
    SetModalResult(mrOk);
    Close();
}

void TFPivaPop::AnnullaClick() {
    SetModalResult(mrCancel);
    Close();
}

void TFPivaPop::TastoGiu(Word& key, TShiftState) {
    // Escape takes the same path as the cancel button, so the modal result is mrCancel.
    if (key == VK_ESCAPE) AnnullaClick();
}

void ApriPivaPop(int ID_CLI) {
    auto* f = new TFPivaPop(nullptr);
    f->SetID_CLI(ID_CLI);
    f->ShowModal();
    // The window has no owner and no close handler that frees it, so it is deleted here.
    delete f;
}

}  // namespace zelvora
