#pragma once
// The extraction of a period's VAT registers into the work tables of the
// connection (PN_REGISTRI_IVA, REIV_REGISTRI_IVA, REGISTRI_IVA_TOTALI,
// PN_REGISTRI_IVA_ESCLUSI), and the cash-basis VAT of the year before still
// unpaid one year on. Database errors reach the caller.
#include <functional>
#include <string>

#include "app/journal/U_ScadenzeOggetto.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

inline constexpr const char* MsgCompetenzaDataDocumento =
    "Nel periodo selezionato sono presenti fatture con competenza IVA in base alla data del documento.";
inline constexpr const char* MsgAnnoPrecedente = "Non riesco a collegarmi all'anno precedente !";

// Refills the work tables for [Dal, Al]. With `competenza`, when entries whose
// VAT belongs to the period of their document date touch the period, they are
// taken by document date and `avviso` gets MsgCompetenzaDataDocumento.
// Returns whether the by-document-date extraction ran.
bool EstraiIva(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al, bool competenza,
               const std::function<void(const std::string&)>& avviso);

// The extraction of a period chosen in the window: by document date unless the
// period starts in 2021.
bool CompetenzaPeriodo(zel::TDateTime Dal);

// The same window one year back: both bounds 12 months earlier (the day clipped
// to the month), an end in February moved to that February's last day.
std::pair<zel::TDateTime, zel::TDateTime> PeriodoAnnoPrima(zel::TDateTime Dal, zel::TDateTime Al);

// Adds to the work tables the VAT of the cash-basis invoices of the same period
// one year earlier still unpaid: the invoice lines and their payments of the
// previous year (read through `anno`, folder 1) and of this year up to Al,
// summed per rate; each invoice with a residual gets one register row per rate
// and its entry, under the negated id of the invoice's entry. `anno` is called
// only when an instalment of such an invoice was carried into this year; when
// it fails `avviso` gets MsgAnnoPrecedente and nothing is added.
// Returns the number of invoices added.
int IvaPerCassa(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al, const CLetturaAnno& anno,
                const std::function<void(const std::string&)>& avviso);

}  // namespace zelvora
