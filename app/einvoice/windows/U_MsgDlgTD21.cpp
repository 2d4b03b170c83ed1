/*
 * Asks the user for the two texts of a TD21 document through one shared modal form, reached by the
 * global pointer. The form is built on first need, its destructor clears the pointer, and the
 * question function turns the modal result into the texts or nothing.
 */
#include "app/einvoice/windows/U_MsgDlgTD21.h"

#include "platform/core/Text.h"

ZEL_FORM(U_MsgDlgTD21)

namespace zelvora {

using namespace zel::ui;

TMsgDlgTd21* MsgDlgTd21 = nullptr;

namespace {
const bool registrata = (RegisterWindowClass(&TMsgDlgTd21::Classe), true);
}  // namespace

const TWindowClass& TMsgDlgTd21::Classe() {
    static const TWindowClassOf<TMsgDlgTd21> c = [] {
        TWindowClassOf<TMsgDlgTd21> c("TMsgDlgTd21", zel::forms::U_MsgDlgTD21, "TShapedForm");
        Lega(c);
        return c;
    }();
    return c;
}

TMsgDlgTd21::TMsgDlgTd21(TComponent* AOwner) : TMsgDlgDatiTD(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    VestiPulsanti();
}

TMsgDlgTd21::~TMsgDlgTd21() {
    // Only the form the pointer names may clear it; destroying another instance leaves the shared
    // one reachable.
    if (MsgDlgTd21 == this) MsgDlgTd21 = nullptr;
}

std::optional<TDatiTD21> ChiediDatiTD21(zel::ui::TComponent* owner) {
    if (!MsgDlgTd21) MsgDlgTd21 = zel::ui::CreateForm<TMsgDlgTd21>(owner);
    TMsgDlgTd21* d = MsgDlgTd21;
    int esito = d->ShowModal();
    // "Annulla" (or Escape) builds nothing; the texts are read before the dialog goes.
    std::optional<TDatiTD21> r;
    // The other accepted case is a result of 1 in RisultatoDialogo, unless the modal result is
    // mrNo.
    if (esito == zel::ui::mrOk || (esito != zel::ui::mrNo && RisultatoDialogo == 1))
        r = TDatiTD21{zel::Trim(d->Edit1->Text()), zel::Trim(d->Edit2->Text())};
    return r;
}

}  // namespace zelvora
