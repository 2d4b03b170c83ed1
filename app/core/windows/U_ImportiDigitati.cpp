/*
 * Turns typed text into amounts or whole numbers. InteroDigitato holds the whole-number rule
 * without touching the screen, and the box readers add the warning and the focus. On refusal they
 * return false and leave the caller's variable as it was.
 */
#include "app/core/windows/U_ImportiDigitati.h"

#include <climits>

#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Text.h"

namespace zelvora {

void NumeroNonValido(const std::string& testo, zel::ui::TWinControl* casella) {
    MessaggioAttenzione("Valore non valido: " + zel::Trim(testo));
    if (casella && casella->CanFocus()) casella->SetFocus();
}

bool ImportoDaCasella(zel::ui::TCustomEdit& casella, zel::Currency& v) {
    const std::string t = zel::Trim(casella.Text());
    if (t.empty()) {
        v = zel::Currency();
        return true;
    }
    const auto letto = zel::ParseTypedAmount(t);
    if (!letto) {
        NumeroNonValido(t, &casella);
        return false;
    }
    v = *letto;
    return true;
}

std::optional<int> InteroDigitato(std::string_view testo) {
    const std::string t = zel::Trim(testo);
    if (t.empty()) return 0;
    const auto c = zel::ParseTypedAmount(t);
    // Raw counts units of 1/Scale, so a remainder means decimals: "2,5" leaves half a Scale and is
    // refused. The range tests come before the cast, since a larger value would not fit an int.
    if (!c || c->Raw() % zel::Currency::Scale != 0 || *c > zel::Currency::FromInt(INT_MAX) ||
        *c < zel::Currency::FromInt(INT_MIN))
        return std::nullopt;
    return static_cast<int>(c->Raw() / zel::Currency::Scale);
}

std::string ValoreNonValido(const std::string& campo, std::string_view testo) {
    return "Valore non valido per " + campo + ": " + zel::Trim(testo);
}

bool InteroDaCasella(zel::ui::TCustomEdit& casella, int& v) {
    const auto n = InteroDigitato(casella.Text());
    if (!n) {
        NumeroNonValido(casella.Text(), &casella);
        return false;
    }
    v = *n;
    return true;
}

bool InteroDaCasella(zel::ui::TCustomEdit& casella, int& v, const std::string& campo) {
    const auto n = InteroDigitato(casella.Text());
    if (!n) {
        MessaggioAttenzione(ValoreNonValido(campo, casella.Text()));
        // The message comes first and the focus after it, so the user returns to the refused box.
        if (casella.CanFocus()) casella.SetFocus();
        return false;
    }
    v = *n;
    return true;
}

}  // namespace zelvora
