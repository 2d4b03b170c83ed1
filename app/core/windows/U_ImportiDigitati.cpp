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

bool InteroDaCasella(zel::ui::TCustomEdit& casella, int& v) {
    zel::Currency c;
    if (!ImportoDaCasella(casella, c)) return false;
    if (c.Raw() % zel::Currency::Scale != 0 || c > zel::Currency::FromInt(INT_MAX) || c < zel::Currency::FromInt(INT_MIN)) {
        NumeroNonValido(casella.Text(), &casella);
        return false;
    }
    v = static_cast<int>(c.Raw() / zel::Currency::Scale);
    return true;
}

}  // namespace zelvora
