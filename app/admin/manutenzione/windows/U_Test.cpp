/*
 * Shows a keypad whose keys share one handler, each adding its own caption to the display, so a
 * key needs only a caption and that handler in the layout.
 */
#include "app/admin/manutenzione/windows/U_Test.h"

ZEL_FORM(U_Test)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFTest::Classe), true);
}  // namespace

const TWindowClass& TFTest::Classe() {
    using T = TFTest;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFTest", zel::forms::U_Test, "TShapedForm");
        c.On("TastoClick", &T::TastoClick).On("TastoCancelClick", &T::TastoCancelClick).On("FormClose", &T::FormClose);
        c.Component("Display", &T::Display);
        return c;
    }();
    return c;
}

TFTest::TFTest(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
}

void TFTest::TastoClick(TObject* Sender) {
    // With "12" displayed, the key "3" gives "123"; a sender that is not a button is ignored.
    if (auto* b = dynamic_cast<TButton*>(Sender)) Display->SetCaption(Display->Caption() + b->Caption());
}

void TFTest::TastoCancelClick() { Display->SetCaption(""); }

// The window is freed on closing, so its pointer must not be used afterwards.
void TFTest::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
