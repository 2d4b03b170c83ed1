/*
 * Keeps the cashier in a modal dialog until a payment is found in a folder. One check, Controlla,
 * decides the outcome and is shared by the timer, the cancel button and Attendi; it sets only
 * mrOk, so the refusal has to come from the button or from closing the dialog.
 */
#include "app/pos/windows/S_MsgSafeMoney.h"

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/pos/U_SafeMoney.h"

ZEL_FORM(S_MsgSafeMoney)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TMsgSafeMoney::Classe), true);
}  // namespace

const TWindowClass& TMsgSafeMoney::Classe() {
    using T = TMsgSafeMoney;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TMsgSafeMoney", zel::forms::S_MsgSafeMoney, "TShapedForm");
        c.On("BtnAnnullaClick", &T::BtnAnnullaClick).On("TmrCartellaTimer", &T::TmrCartellaTimer)
            .On("FormKeyDown", &T::FormKeyDown);
        c.Component("lblTitolo", &T::lblTitolo).Component("lblTesto", &T::lblTesto)
            .Component("BtnAnnulla", &T::BtnAnnulla).Component("TmrCartella", &T::TmrCartella);
        return c;
    }();
    return c;
}

TMsgSafeMoney::TMsgSafeMoney(TComponent* AOwner, std::string cartella)
    : TShapedForm(AOwner), cartella_(std::move(cartella)) {
    (void)registrata;
    LoadForm(*this, Classe());
    try {
        // If the watch cannot be created, watch_ stays null, which is why the timer tests it
        // before reading.
        watch_ = std::make_unique<zel::os::FolderWatch>(cartella_);
    } catch (const std::exception&) {
        // Without notifications the timer still looks at the folder.
    }
    SetModalResult(mrNone);
}

TMsgSafeMoney::~TMsgSafeMoney() = default;

void TMsgSafeMoney::Controlla() {
    if (PagatoSafeMoney(cartella_)) SetModalResult(mrOk);
}

void TMsgSafeMoney::TmrCartellaTimer() {
    // Notifications only say that something changed: the file decides.
    if (watch_) watch_->ReadEvents();
    Controlla();
}

void TMsgSafeMoney::BtnAnnullaClick() {
    // One last look, so a payment that arrived after the latest tick still ends as mrOk instead of
    // being given up.
    Controlla();
    if (ModalResult() != mrOk) SetModalResult(mrNo);
}

void TMsgSafeMoney::FormKeyDown(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) {
        Key = 0;
        BtnAnnullaClick();
    }
}

bool TMsgSafeMoney::Attendi(const std::string& cartella) {
    const auto d = std::make_unique<TMsgSafeMoney>(nullptr, cartella);
    d->Controlla();
    // Already paid: the dialog is never shown.
    if (d->ModalResult() == mrOk) return true;
    // Any way of closing other than the payment counts as given up.
    return d->ShowModal() == mrOk;
}

}  // namespace zelvora
