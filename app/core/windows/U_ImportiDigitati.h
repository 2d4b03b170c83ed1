#pragma once
// A number typed in a box, read by the program's one rule (zel::ParseTypedAmount):
// what the rule cannot read is refused with a warning naming the text, and the
// box takes the focus back, so nothing is stored as a guess.
#include <string>

#include "platform/core/Currency.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// True with the value in `v` (empty text is 0); false after the warning.
bool ImportoDaCasella(zel::ui::TCustomEdit& casella, zel::Currency& v);
// The same for a whole number ("1.000" is 1000; "2,5" is refused).
bool InteroDaCasella(zel::ui::TCustomEdit& casella, int& v);

// The warning of a refused typed number, with the focus back on `casella` when given.
void NumeroNonValido(const std::string& testo, zel::ui::TWinControl* casella = nullptr);

}  // namespace zelvora
