#pragma once
// What the journal's entry windows share to read their edit boxes and to lay
// out their amount columns.
#include <string>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/db/Value.h"
#include "platform/ui/DBCtrls.h"

namespace zelvora::campi_pn {

// A date typed in an edit box; empty when it is not one.
TDataNull Data(const std::string& t);
// A whole number typed in an edit box (blank is 0): false after the warning
// naming `campo`, with the focus back on the box, when it is not one.
bool Numero(zel::ui::TCustomEdit& casella, int& v, const char* campo);
// An amount as a grid shows it: blank for zero.
zel::db::Value Importo(zel::Currency c);
// An amount column: two decimals, right-aligned, a footer total when `somma`.
void ColonnaImporto(zel::ui::TDBGrid* g, const char* campo, const char* titolo, int larghezza, bool somma,
                    bool solaLettura = false);

}  // namespace zelvora::campi_pn
