/*
 * Runs the data dialog both as a modal and as a modeless window. The constructor loads the layout
 * and then dresses the buttons; a button stores its answer in RisultatoDialogo and closes the
 * window, which frees itself, and the destructor clears the global pointer.
 */
#include "app/core/windows/U_MsgDlgTD22.h"

ZEL_FORM(U_MsgDlgTD22)

namespace zelvora {

using namespace zel::ui;

TMsgDlgTd22* MsgDlgTd22 = nullptr;

namespace {
const bool registrata = (RegisterWindowClass(&TMsgDlgTd22::Classe), true);
}  // namespace

void TMsgDlgDatiTD::VestiPulsanti() {
    for (auto [b, faccia] : {std::pair{Ok, "Ok25"}, std::pair{No, "Annulla25"}}) {
        try {
            CaricaGlifoBottone(*b, faccia);
        } catch (const std::exception&) {
            // keeps its caption without a face
        }
        // Outside the try, so a button whose face failed to load is still drawn.
        b->Disegna();
    }
}

// The keys give the answer; a button closes the dialog.
void TMsgDlgDatiTD::TastoGiu(Word& key, TShiftState) {
    if (key == VK_RETURN) RisultatoDialogo = 1;
    else if (key == VK_ESCAPE) RisultatoDialogo = 7;
}

void TMsgDlgDatiTD::FormClose(TCloseAction& Action) { Action = caFree; }

void TMsgDlgDatiTD::OKClick() {
    RisultatoDialogo = 1;
    SetModalResult(mrOk);
    // A modal result only ends a modal run; shown modeless, the window has to be closed
    // explicitly.
    if (!Modal()) Close();
}

void TMsgDlgDatiTD::NOClick() {
    RisultatoDialogo = 7;
    SetModalResult(mrNo);
    if (!Modal()) Close();
}

const TWindowClass& TMsgDlgTd22::Classe() {
    static const TWindowClassOf<TMsgDlgTd22> c = [] {
        TWindowClassOf<TMsgDlgTd22> c("TMsgDlgTd22", zel::forms::U_MsgDlgTD22, "TShapedForm");
        Lega(c);
        return c;
    }();
    return c;
}

TMsgDlgTd22::TMsgDlgTd22(TComponent* AOwner) : TMsgDlgDatiTD(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    VestiPulsanti();
}

TMsgDlgTd22::~TMsgDlgTd22() {
    // Another instance may be destroyed while the global one lives, so only the instance it points
    // to clears it.
    if (MsgDlgTd22 == this) MsgDlgTd22 = nullptr;
}

}  // namespace zelvora
