#pragma once
// The utility object's own message dialog and the small windows it opens for
// callers: the warning box, the one- or two-button dialog, a child window centred
// over its parent, the discount check after connecting, and the question for a
// customer's missing VAT number.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/Connection.h"
#include "platform/ui/Forms.h"

namespace zelvora {

// The warning box: title "Attenzione !", only "OK". No value (a Null) shows an empty text.
void sms(const std::optional<std::string>& v);
// Mode 0: "sx" and "dx" spaced evenly; 1: "sx" alone, centred; other: as designed.
// Returns 1 (first button or Enter) or 7 (second button, Esc, close box).
int Dialogo(std::string_view titolo, std::string_view messaggio, int tipo, std::string_view sx, std::string_view dx);
// Centres FormFiglio over FormPadre and shows it (modally when Modal).
void Show(zel::ui::TForm& FormPadre, zel::ui::TForm& FormFiglio, bool Modal);

// Runs SISTEMA_TIPO_SCONTO and, when CONTROLLO_SCONTI has rows, opens the
// discount-check window. True when the window was opened.
bool ControlloSconti(zel::db::Connection& dati, const std::function<void()>& apriControlloSconti);
// True when the customer has a VAT number or, failing that, a fiscal code.
// Otherwise the popup that asks for them is shown for ID_CLI and the answer is false.
bool EsistePiva(zel::db::Connection& dati, int ID_CLI, const std::function<void(int ID_CLI)>& apriPivaPop);

}  // namespace zelvora
