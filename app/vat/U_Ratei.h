#pragma once
// Accruals and deferrals: the journal lines whose period of competence crosses the
// fiscal year, each amount split by days between the year before, the year and
// the year after. Nothing here writes to the journal.
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/db/Dataset.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// The four kinds, in the order of the window's choice.
inline constexpr const char* TipiRatei[4] = {"Ratei Attivi", "Ratei Passivi", "Risconti Attivi", "Risconti Passivi"};

// The days and shares of one line. D1/D2: the line's DAL/AL (reversed periods
// count by the absolute difference); S/E: the fiscal year's first and last day.
struct TQuoteRateo {
    int Giorni = 0, G3 = 0, G1 = 0, G2 = 0;  // all, before, inside, after the year
    zel::Currency Cifra3, Cifra1, Cifra2;    // the shares; Cifra1 takes the rounding so the three add up
};
TQuoteRateo QuoteRateo(zel::TDateTime D1, zel::TDateTime D2, zel::TDateTime S, zel::TDateTime E, zel::Currency cifra);

// The lines' statement (journal lines with both competence dates, their entry,
// account description, customer and supplier) without the kind's condition.
extern const char* const Query1Ratei;
// Query1 with the kind's condition on :ES; `tipo` out of 0..3 raises std::out_of_range.
std::string SqlRatei(const std::string& query1, int tipo);
// The date bound to :ES: the fiscal-year start for the accruals, its end for the deferrals.
zel::TDateTime ParametroES(int tipo, zel::TDateTime inizio, zel::TDateTime fine);

// The lines of kind `tipo` (dataset RR): STAMPA (1), ID_PN, CCO, CIFRA, DARAV, DAL, AL,
// DES, NREG, DATREG, NDOCALFA, DATDOC, CAUSALE, TSOGG, NSOGG, NPROT, CLIENTE,
// FORNITORE, then Giorni, G3, G1, G2, Cifra3, Cifra1, Cifra2, InizioEs, FineEs, Soggetto.
zel::db::Dataset CaricaRatei(zel::db::Transaction& tr, const std::string& query1, int tipo, zel::TDateTime inizio,
                             zel::TDateTime fine);
// The marked lines (STAMPA = 1) of `rr` ordered by CCO, DATDOC: what a print reads as "frxRR".
zel::db::Dataset RateiDaStampare(const zel::db::Dataset& rr);

// The templates' folder: the first (by name) entry of the report folder whose name
// begins with "50-", with a trailing '/'; the report folder itself when there is none.
std::string CartellaRatei(const std::string& reportDir);

}  // namespace zelvora
