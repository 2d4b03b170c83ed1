#include "app/core/windows/U_MsgDlgTD22.h"

ZEL_FORM(U_MsgDlgTD22)

namespace zelvora {

using namespace zel::ui;

TMsgDlgTd22* MsgDlgTd22 = nullptr;

namespace {
const bool registrata = (RegisterWindowClass(&TMsgDlgTd22::Classe), true);
}  // namespace

const TWindowClass& TMsgDlgTd22::Classe() {
    using T = TMsgDlgTd22;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TMsgDlgTd22", zel::forms::U_MsgDlgTD22, "TShapedForm");
        c.On("OKClick", &T::OKClick).On("NOClick", &T::NOClick).On("TastoGiu", &T::TastoGiu)
            .On("FormClose", &T::FormClose);
        c.Component("Testo", &T::Testo).Component("Label1", &T::Label1).Component("Label2", &T::Label2)
            .Component("Edit1", &T::Edit1).Component("Edit2", &T::Edit2).Component("Ok", &T::Ok).Component("No", &T::No);
        return c;
    }();
    return c;
}

TMsgDlgTd22::TMsgDlgTd22(TComponent* AOwner) : TShapedForm(AOwner) {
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
void TMsgDlgTd22::TastoGiu(Word& key, TShiftState) {
    if (key == VK_RETURN) RisultatoDialogo = 1;
    else if (key == VK_ESCAPE) RisultatoDialogo = 7;
}

void TMsgDlgTd22::FormClose(TCloseAction& Action) { Action = caFree; }

TMsgDlgTd22::~TMsgDlgTd22() {
    if (MsgDlgTd22 == this) MsgDlgTd22 = nullptr;
}

void TMsgDlgTd22::OKClick() {
    RisultatoDialogo = 1;
    SetModalResult(mrOk);
    if (!Modal()) Close();
}

void TMsgDlgTd22::NOClick() {
    RisultatoDialogo = 7;
    SetModalResult(mrNo);
    if (!Modal()) Close();
}

}  // namespace zelvora
