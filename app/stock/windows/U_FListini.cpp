/*
 * Shows the report templates of one group in a frame built in code inside the window's panel. The
 * constructor loads the layout first, since PannelloReport must be bound before it can become the
 * frame's parent, and only then fills the list.
 */
#include "app/stock/windows/U_FListini.h"

ZEL_FORM(U_FListini)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFListini::Classe), true);
}

const TWindowClass& TFListini::Classe() {
    using T = TFListini;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFListini", zel::forms::U_FListini, "TShapedForm");
        c.On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("PannelloReport", &T::PannelloReport);
        return c;
    }();
    return c;
}

TFListini::TFListini(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    FrmCaricaReport1 = new TFrmCaricaReport(this);
    FrmCaricaReport1->SetName("FrmCaricaReport1");
    FrmCaricaReport1->SetParent(PannelloReport);
    FrmCaricaReport1->SetAlign(alClient);
    CaricaReport("20");
}

void TFListini::CaricaReport(const std::string& gruppo) {
    FrmCaricaReport1->CaricaReport(gruppo);
    // An empty group has no row 0 to select, so nothing is chosen. Otherwise the click handler is
    // called explicitly after the index is set, which treats the first template as clicked.
    if (FrmCaricaReport1->ListaReport->Items().Count() == 0) return;
    FrmCaricaReport1->ListaReport->SetItemIndex(0);
    FrmCaricaReport1->ListaReportClick();
}

void TFListini::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
}

void TFListini::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
