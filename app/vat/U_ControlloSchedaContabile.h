#pragma once
// The account card checked on screen: the journal lines of one account between
// two dates (P_SCHEDA_CONTABILE) with, while the open year has no opening entry,
// a virtual opening line carried from the previous year's database.
#include <string>

#include "app/journal/U_ScadenzeOggetto.h"
#include "platform/core/DateTime.h"
#include "platform/db/Dataset.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

inline constexpr const char* AperturaVirtualeTesto = "Apertura Virtuale";

// "Scheda contabile: " + account + "-" + its description + " dal:" + Dal + " al:" + Al.
std::string TitoloSchedaContabile(zel::db::Transaction& tr, const std::string& conto, zel::TDateTime Dal,
                                  zel::TDateTime Al);

// The card (VIRTUALE, DARE, AVERE, NREG, CAUSALE, DESCON, DATREG, NDOCALFA, DATDOC,
// NPROT, PDARE, PAVERE, ID_PN, ID_SCADFA, ID_PN_O, ID_PNCONT, SLD, RR_DAL, RR_AL,
// SOGGETTO, TIPO_SOGGETTO). `inizio` is the fiscal-year start; the previous year
// is read through `anno` (folder 1) only when the open year has no opening entry
// (causal 5 on that day); a previous year that cannot be read counts as zero.
zel::db::Dataset CaricaSchedaContabile(zel::db::Transaction& tr, const std::string& conto, zel::TDateTime Dal,
                                       zel::TDateTime Al, zel::TDateTime inizio, const CLetturaAnno& anno);

}  // namespace zelvora
