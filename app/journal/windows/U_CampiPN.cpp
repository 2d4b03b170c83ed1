/*
 * Parses what is typed in the journal's edit boxes and gives amounts and their grid columns a
 * common look.
 */
#include "app/journal/windows/U_CampiPN.h"

#include <exception>

#include "app/core/windows/U_ImportiDigitati.h"
#include "platform/core/Text.h"

namespace zelvora::campi_pn {

TDataNull Data(const std::string& t) {
    zel::TDateTime d;
    // Blanks around the text are trimmed before parsing; d is returned only after a successful
    // parse, since otherwise it holds no typed date.
    if (zel::TryStrToDate(zel::Trim(t), d)) return d;
    return std::nullopt;
}

bool Numero(zel::ui::TCustomEdit& casella, int& v, const char* campo) { return InteroDaCasella(casella, v, campo); }

zel::db::Value Importo(zel::Currency c) { return c == zel::Currency() ? zel::db::Value() : zel::db::Value(c); }

void ColonnaImporto(zel::ui::TDBGrid* g, const char* campo, const char* titolo, int larghezza, bool somma,
                    bool solaLettura) {
    using namespace zel::ui;
    TColumn& c = g->AddColumn(campo, titolo, larghezza);
    c.DisplayFormat = "#,##0.00";
    c.Alignment = taRightJustify;
    if (somma) c.Summary = skSum;
    c.ReadOnly = solaLettura;
}

}  // namespace zelvora::campi_pn
