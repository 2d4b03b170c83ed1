#pragma once
// Index statistics: the selectivity the optimiser reads for each index, which the
// engine computes only when the index is made or when told to. An index made on
// an empty table goes on saying so as the table fills, and the optimiser then
// drives its joins from the wrong index: an account card took ten times as long
// at 10,000 documents. The statistics are recomputed after the work that changes
// a table's distribution (an import, a new fiscal year, the schema ladder, a
// compaction) and when a connection finds them stale.
//
// Stale: a table holding rows whose indexes were measured empty, or one whose key
// generator (G_<table>) has moved on by more than the rows its key was measured
// on, and by at least 1,000. Recomputing is the database owner's right: these
// routines attach with the administrator's parameters.
#include <functional>
#include <string>
#include <vector>

#include "platform/db/Connection.h"

namespace zelvora {

// Indexes done out of all, while recomputing.
using CAvanzamentoStatistiche = std::function<void(int fatti, int totale)>;

// The user tables whose statistics no longer describe them, by name.
std::vector<std::string> TabelleConStatisticheVecchie(zel::db::Connection& c);

// Recomputes the statistics of every active index of `tabelle` (of every user
// table when empty), committed together; returns how many.
int RicalcolaStatistiche(zel::db::Connection& c, const std::vector<std::string>& tabelle = {},
                         const CAvanzamentoStatistiche& avanzamento = {});

struct TEsitoStatistiche {
    int Indici = 0;       // recomputed
    std::string Errore;   // why they could not be: empty when all went well
};
// Attaches with `amministratore` and recomputes every index (`tutte`) or those of
// the stale tables only. A failure is returned, never raised: the work the caller
// did stands, and only the plans stay as they were.
TEsitoStatistiche AggiornaStatistiche(const zel::db::ConnectionParams& amministratore, bool tutte,
                                      const CAvanzamentoStatistiche& avanzamento = {});
// The text the program shows for a failed recomputation.
std::string TestoErroreStatistiche(const std::string& errore);

}  // namespace zelvora
