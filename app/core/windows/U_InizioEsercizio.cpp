/*
 * Asks for the first day of a fiscal year in a small modal window and returns it as an optional
 * date. Both buttons, and Enter and Esc through them, leave their outcome in Inizio and in the
 * modal result; ChiediInizioEsercizio reads Inizio once ShowModal has returned mrOk.
 */
#include "app/core/windows/U_InizioEsercizio.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "platform/core/Text.h"

ZEL_FORM(U_InizioEsercizio)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFInizioEsercizio::Classe), true);
}  // namespace

const TWindowClass& TFInizioEsercizio::Classe() {
    using T = TFInizioEsercizio;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFInizioEsercizio", zel::forms::U_InizioEsercizio, "TShapedForm");
        c.On("TastoGiu", &T::TastoGiu).On("BtnOkClick", &T::BtnOkClick).On("BtnAnnullaClick", &T::BtnAnnullaClick);
        c.Component("Label1", &T::Label1).Component("Label2", &T::Label2).Component("EdInizio", &T::EdInizio);
        c.Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFInizioEsercizio::TFInizioEsercizio(TComponent* AOwner, TZelBmp* bmp) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    if (bmp) {
        ZelOKBot(*BtnOk, *bmp);
        ZelAnnullaBot(*BtnAnnulla, *bmp);
    }
    BtnOk->Disegna();
    BtnAnnulla->Disegna();
    int anno = 0, mese = 0, giorno = 0;
    zel::DecodeDate(zel::Date(), anno, mese, giorno);
    // Whatever the day, the proposal is 1 January: opened on 15 May, the field still shows the
    // first day of that year.
    EdInizio->SetText(zel::DateToStr(zel::EncodeDate(anno, 1, 1)));
}

void TFInizioEsercizio::BtnOkClick() {
    const std::string testo = zel::Trim(EdInizio->Text());
    zel::TDateTime d;
    // Unreadable text leaves Inizio and the modal result untouched, so the window stays open for
    // another try.
    if (!zel::TryStrToDate(testo, d)) {
        MessaggioAttenzione("La data di inizio dell'esercizio non è valida: \"" + testo + "\"");
        return;
    }
    Inizio = d;
    if (Modal()) SetModalResult(mrOk);
}

void TFInizioEsercizio::BtnAnnullaClick() {
    // A date left by an earlier OK must not survive a cancel.
    Inizio.reset();
    if (Modal()) SetModalResult(mrCancel);
}

void TFInizioEsercizio::TastoGiu(Word& key, TShiftState) {
    if (key == VK_RETURN) {
        // Zeroing the key marks it as handled, so the focused control does not act on it as well.
        key = 0;
        BtnOkClick();
    } else if (key == VK_ESCAPE) {
        key = 0;
        BtnAnnullaClick();
    }
}

std::optional<zel::TDateTime> ChiediInizioEsercizio(TZelBmp* bmp) {
    Owned<TFInizioEsercizio> f(CreateForm<TFInizioEsercizio>(nullptr, bmp));
    if (f->ShowModal() != mrOk) return std::nullopt;
    return f->Inizio;
}

}  // namespace zelvora
