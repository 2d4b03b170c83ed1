/*
 * Shows a form whose memo collects lines passed to Aggiungi, and binds the memo and both button
 * handlers to the layout by name.
 */
#include "app/core/windows/U_FDebug.h"

ZEL_FORM(U_FDebug)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFDebug::Classe), true);
}

const TWindowClass& TFDebug::Classe() {
    using C = TFDebug;
    static const TWindowClassOf<C> c = [] {
        TWindowClassOf<C> c("TFDebug", zel::forms::U_FDebug, "TForm");
        c.On("btnClearClick", &C::btnClearClick).On("btnCloseClick", &C::btnCloseClick);
        c.Component("debug", &C::debug);
        return c;
    }();
    return c;
}

TFDebug::TFDebug(TComponent* AOwner) : TForm(AOwner) {
    (void)registrata;
    // LoadForm has to run before Aggiungi or btnClearClick, because both go through the debug
    // pointer, which starts as null.
    LoadForm(*this, Classe());
}

void TFDebug::Aggiungi(std::string_view riga) { debug->Lines().Add(std::string(riga)); }

void TFDebug::btnClearClick() { debug->Lines().Clear(); }

void TFDebug::btnCloseClick() { Close(); }

}  // namespace zelvora
