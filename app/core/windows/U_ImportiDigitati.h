#pragma once
// A number typed in a box, read by the program's one rule (zel::ParseTypedAmount):
// what the rule cannot read is refused with a warning naming the text, and the
// box takes the focus back, so nothing is stored as a guess.
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Currency.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// True with the value in `v` (empty text is 0); false after the warning.
bool ImportoDaCasella(zel::ui::TCustomEdit& casella, zel::Currency& v);
// The same for a whole number ("1.000" is 1000; "2,5" is refused).
bool InteroDaCasella(zel::ui::TCustomEdit& casella, int& v);
// The same, the warning naming the field: "Valore non valido per <campo>: <testo>".
bool InteroDaCasella(zel::ui::TCustomEdit& casella, int& v, const std::string& campo);

// The whole-number rule without a box, for handlers that warn their own way:
// empty text is 0; nothing for what is not a whole number ("12x", "2,5", "1e3"),
// so no prefix and no 0 is ever taken for it.
std::optional<int> InteroDigitato(std::string_view testo);
// The warning text of a refused entry of the field `campo`.
std::string ValoreNonValido(const std::string& campo, std::string_view testo);

// The warning of a refused typed number, with the focus back on `casella` when given.
void NumeroNonValido(const std::string& testo, zel::ui::TWinControl* casella = nullptr);

}  // namespace zelvora
