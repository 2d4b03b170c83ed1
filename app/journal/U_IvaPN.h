#pragma once
// The VAT arithmetic of a journal entry's register slots and the VAT-competence
// rule by document date: pure functions, shared by every window that needs them.
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

// One VAT slot's amounts.
struct TImportiIva {
    zel::Currency IMPONIBILE, IMPOSTA, IMPORTO, ImpostaIND;
};

enum class TCampoIva { Imponibile, Importo, Imposta };

// -|x| on a credit-note causal (acc 1), else x.
zel::Currency SegnoImporto(int acc, zel::Currency x);

// The slot recomputed after field `campo` changed, at rate `aliva` (percent)
// with `ivaIndetr` percent non-deductible: VAT from the taxable amount, or on a
// receipts register (corrispettivi) the VAT inside the gross amount; every
// amount rounded to cents and signed for a credit note.
TImportiIva CalcolaAliquota(TImportiIva v, TCampoIva campo, zel::Currency aliva, zel::Currency ivaIndetr,
                            bool corrispettivi, int acc);

// The day by which a purchase invoice of date DF may still be recorded with VAT
// competence by its document date: the 16th of the next month (monthly regime
// "M", or a November document), else of the month after; moved past Easter Monday
// and weekends.
zel::TDateTime ScadenzaCompetenzaDF(zel::TDateTime DF, const std::string& regimeIva);
// Whether an entry of register kind `tipoRegistro` registered on DR may keep VAT
// competence by document date DF: purchases only, within DF's year and by the deadline.
bool ControllaDF(zel::TDateTime DF, zel::TDateTime DR, int tipoRegistro, const std::string& regimeIva);

}  // namespace zelvora
