/*
 * Animates a wait window from a timer: each tick lengthens a line of slashes and moves the bar,
 * until closing stops the timer and frees the form.
 */
#include "app/core/windows/U_Attesa.h"


ZEL_FORM(U_Attesa)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFAttesa::Classe), true);
}

const TWindowClass& TFAttesa::Classe() {
    using C = TFAttesa;
    static const TWindowClassOf<C> c = [] {
        TWindowClassOf<C> c("TFAttesa", zel::forms::U_Attesa, "TShapedForm");
        c.On("TTimer", &C::TTimer).On("FormClose", &C::FormClose);
        c.Component("cxBar", &C::cxBar).Component("Cornicetta", &C::Cornicetta).Component("T", &C::T);
        return c;
    }();
    return c;
}

TFAttesa::TFAttesa(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    cxBar->SetPosition(0);
    Cornicetta->SetCaption("");
    T->SetEnabled(true);
}

void TFAttesa::TTimer() {
    // N is both length and direction: the first tick shows nothing, the third "//", the fourth
    // three backslashes.
    Cornicetta->SetCaption(std::string(static_cast<std::size_t>(N), N % 2 ? '\\' : '/'));
    ++N;
    // The bar runs round: past its end it starts again.
    cxBar->SetPosition(N % (cxBar->Max() + 1));
}

void TFAttesa::FormClose(TCloseAction& Action) {
    T->SetEnabled(false);
    Action = caFree;
}

}  // namespace zelvora
