#pragma once
// The stored statistics of table STATISTICHE: each row keeps one SQL statement
// that the results window runs and shows as a grid. The text comes from the
// database, so it runs as a single SELECT in a read-only transaction of its own:
// a stored text can read, never change or define anything.
#include <optional>
#include <string>
#include <vector>

#include "app/core/U_ObjComuni.h"
#include "platform/db/Dataset.h"

namespace zelvora {

struct TStatistica {
    int ID_STATISTICHE = 0;
    std::string DESCRIZIONE, DESCRIZIONE_ESTESA, QUERY;
};

// Key and description of every row, by key (the other columns empty).
std::vector<TStatistica> ElencoStatistiche(TSQLConnection& Dati);
// The whole row; nothing when no row has that key.
std::optional<TStatistica> LeggiStatistica(TSQLConnection& Dati, int id);

// Runs `query` and returns its rows, fields named after its columns. Raises
// std::runtime_error for a text that is not a query (no result set), and the
// database's error for one that fails or tries to write.
zel::db::Dataset EseguiStatistica(TSQLConnection& Dati, const std::string& query);

}  // namespace zelvora
