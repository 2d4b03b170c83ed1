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
    using T = TMsgDlgTd21;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TMsgDlgTd21", zel::forms::U_MsgDlgTD21, "TShapedForm");
        c.On("OKClick", &T::OKClick).On("NOClick", &T::NOClick).On("TastoGiu", &T::TastoGiu)
            .On("FormClose", &T::FormClose);
        c.Component("Testo", &T::Testo).Component("Label1", &T::Label1).Component("Label2", &T::Label2)
            .Component("Edit1", &T::Edit1).Component("Edit2", &T::Edit2).Component("Ok", &T::Ok).Component("No", &T::No);
        return c;
    }();
    return c;
}

TMsgDlgTd21::TMsgDlgTd21(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    for (auto [b, faccia] : {std::pair{Ok, "Ok25.zel"}, std::pair{No, "Annulla25.zel"}}) {
        try {
            b->SetAnimGlyph(TBitmap::LoadFromFile(CartellaRisorse() + faccia));
        } catch (const std::exception&) {
            // keeps its caption without a face
        }
        b->Disegna();
    }
}

// The keys give the answer; a button closes the dialog.
void TMsgDlgTd21::TastoGiu(Word& key, TShiftState) {
    if (key == VK_RETURN) RisultatoDialogo = 1;
    else if (key == VK_ESCAPE) RisultatoDialogo = 7;
}

void TMsgDlgTd21::FormClose(TCloseAction& Action) { Action = caFree; }

TMsgDlgTd21::~TMsgDlgTd21() {
    if (MsgDlgTd21 == this) MsgDlgTd21 = nullptr;
}

void TMsgDlgTd21::OKClick() {
    RisultatoDialogo = 1;
    SetModalResult(mrOk);
    if (!Modal()) Close();
}

void TMsgDlgTd21::NOClick() {
    RisultatoDialogo = 7;
    SetModalResult(mrNo);
    if (!Modal()) Close();
}

}  // namespace zelvora

namespace zelvora {

std::optional<TDatiTD21> ChiediDatiTD21(zel::ui::TComponent* owner) {
    if (!MsgDlgTd21) MsgDlgTd21 = zel::ui::CreateForm<TMsgDlgTd21>(owner);
    TMsgDlgTd21* d = MsgDlgTd21;
    int esito = d->ShowModal();
    // "Annulla" (or Escape) builds nothing; the texts are read before the dialog goes.
    std::optional<TDatiTD21> r;
    if (esito == zel::ui::mrOk || (esito != zel::ui::mrNo && RisultatoDialogo == 1))
        r = TDatiTD21{zel::Trim(d->Edit1->Text()), zel::Trim(d->Edit2->Text())};
    return r;
}

}  // namespace zelvora
