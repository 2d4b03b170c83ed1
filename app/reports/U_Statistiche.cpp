/*
 * Reads the stored queries of table STATISTICHE and runs them, each call in a read-only
 * transaction that it opens and ends itself. A caller lists the rows, loads one by key and hands
 * its QUERY text to EseguiStatistica, which returns the result as a Dataset.
 */
#include "app/reports/U_Statistiche.h"

#include <stdexcept>

#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {
// A NULL column reads as an empty string, so a row without a description or query still loads.
std::string Testo(const zel::db::Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); }
}  // namespace

std::vector<TStatistica> ElencoStatistiche(TSQLConnection& Dati) {
    std::vector<TStatistica> v;
    zel::db::Transaction tr(Dati.Connessione(), zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement st(tr, "select ID_STATISTICHE, DESCRIZIONE from STATISTICHE order by ID_STATISTICHE");
    while (st.Next()) v.push_back({st.GetInt(0), zel::Trim(Testo(st, 1)), {}, {}});
    tr.Commit();
    return v;
}

std::optional<TStatistica> LeggiStatistica(TSQLConnection& Dati, int id) {
    std::optional<TStatistica> s;
    zel::db::Transaction tr(Dati.Connessione(), zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement st(tr, "select ID_STATISTICHE, DESCRIZIONE, DESCRIZIONE_ESTESA, QUERY from STATISTICHE "
                              "where ID_STATISTICHE = :ID");
    st.Set("ID", id);
    // With no matching row s stays empty, and that is the result.
    if (st.Next()) s = TStatistica{st.GetInt(0), zel::Trim(Testo(st, 1)), Testo(st, 2), Testo(st, 3)};
    tr.Commit();
    return s;
}

zel::db::Dataset EseguiStatistica(TSQLConnection& Dati, const std::string& query) {
    // Its own read-only transaction, never the caller's: nothing it runs can write.
    zel::db::Transaction tr(Dati.Connessione(), zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement st(tr, query);  // one statement: the engine prepares no more than one
    if (!st.HasResultSet()) throw std::runtime_error("La statistica non è una interrogazione (SELECT)");
    zel::db::Dataset d = zel::db::OpenDataset(st);
    // d is opened while tr is still active, because the caller uses it after tr and st are gone.
    tr.Rollback();
    return d;
}

}  // namespace zelvora
