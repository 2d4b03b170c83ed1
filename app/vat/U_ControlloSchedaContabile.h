#pragma once
// The account card checked on screen: the journal lines of one account between
// two dates with, while the open year has no opening entry, a virtual opening line
// carried from the previous year's database. A busy account's card is read as it is
// shown: its totals by aggregate, then its lines a page at a time.
#include <cstdint>
#include <string>

#include "app/journal/U_ScadenzeOggetto.h"
#include "platform/core/Currency.h"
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

// How a card is read: `Pagina` lines at a time once the account has more than
// `Poche` lines in the period; fewer are read at once.
struct TPassoSchedaContabile {
    int Pagina = 100;
    int Poche = 5000;
};

// A card being read: what it is of, its totals and where its next page starts.
struct TSchedaContabile {
    std::string Conto;
    zel::TDateTime Dal{}, Al{};
    TPassoSchedaContabile Passo;
    // The period's journal lines (by aggregate while some are left to read, then
    // those read), and the virtual opening's amounts.
    std::int64_t Righe = 0;
    zel::Currency Dare, Avere, AperturaDare, AperturaAvere;
    // Whether lines are left to read, how many are read, and the last entry read
    // (registration date, number, key) with the progressive debit and credit up to it.
    bool Altre = false;
    std::int64_t Lette = 0;
    bool Iniziata = false;
    zel::TDateTime DATREG{};
    std::int64_t NREG = 0, ID_PN = 0;
    zel::Currency PDARE, PAVERE;
};

// The card's fields (VIRTUALE, DARE, AVERE, NREG, CAUSALE, DESCON, DATREG, NDOCALFA,
// DATDOC, NPROT, PDARE, PAVERE, ID_PN, ID_SCADFA, ID_PN_O, ID_PNCONT, SLD, RR_DAL,
// RR_AL, SOGGETTO, TIPO_SOGGETTO), empty.
zel::db::Dataset NuovaSchedaContabile();

// Empties `cds` and reads the card's totals, the virtual opening and its first
// lines. The lines come ordered by registration date, number, entry and line, each
// with the progressive debit and credit of the period (the virtual opening
// excluded). `inizio` is the fiscal-year start; the previous year is read through
// `anno` (folder 1) only when the open year has no opening entry (causal 5 on that
// day); a previous year that cannot be read counts as zero.
TSchedaContabile ApriSchedaContabile(zel::db::Transaction& tr, zel::db::Dataset& cds, const std::string& conto,
                                     zel::TDateTime Dal, zel::TDateTime Al, zel::TDateTime inizio,
                                     const CLetturaAnno& anno, TPassoSchedaContabile passo = {});

// Appends the card's next page to `cds` (every line left with `tutte`); false when
// no line is left after them.
bool LeggiSchedaContabile(zel::db::Transaction& tr, zel::db::Dataset& cds, TSchedaContabile& scheda,
                          bool tutte = false);

}  // namespace zelvora
