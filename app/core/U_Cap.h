#pragma once
// The postal-code catalogue (the SQLite file "ZelCap.db", table tab_cap): the
// search of the postal-code lookup and the values it hands to an address.
#include <string>

#include "platform/db/Dataset.h"
#include "platform/db/Sqlite.h"

namespace zelvora {

// What the user typed; an empty text sets no condition.
struct TFiltriCap {
    std::string Prov, Loc, Cap, Indi;
};

// At most 50 rows of tab_cap matching every non-empty filter as a prefix,
// ordered by municipality and locality. Besides the stored columns the rows
// carry the texts shown: comu_vista, fraz_vista, topo_vista (the alternative
// name in parentheses, the street type before the street).
zel::db::Dataset CercaCap(zel::db::SqliteDatabase& db, const TFiltriCap& f);

// The current row's stored postal code, locality and province, trimmed, written
// into `target`'s three fields (the dataset is left in edit state). False, and
// nothing written, when `righe` is empty.
bool ScriviCap(const zel::db::Dataset& righe, zel::db::Dataset& target, const std::string& campoCap,
               const std::string& campoProvincia, const std::string& campoLocalita);

}  // namespace zelvora
