/*
 * Finds the user tables whose index statistics no longer fit their contents and has the server
 * compute them again. AggiornaStatistiche opens a connection of its own, then either hands
 * RicalcolaStatistiche an empty list, which stands for all user tables, or first asks
 * TabelleConStatisticheVecchie for the names and hands those on. An empty answer from the probe
 * has to stop there, because the same empty list would select everything. Standard exceptions from
 * the connection, the probe or the recomputation end as text in the returned result.
 */
#include "app/core/U_StatisticheIndici.h"

#include <algorithm>
#include <exception>
#include <set>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {

// A name read from the catalogue, as a quoted identifier.
std::string Quotato(const std::string& nome) {
    std::string q = "\"";
    // A quote inside the name is doubled, so a"b becomes "a""b" and stays one identifier.
    for (char ch : nome) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + "\"";
}

}  // namespace

// Two cases return a table. If an active index reads 0, one row is looked for, and finding it is
// enough. Otherwise the generator decides: a key measured on 500 rows has selectivity 0.002, so
// the limit is 2 / 0.002 + 1000 = 2000 and a generator at 2001 reports the table.
std::vector<std::string> TabelleConStatisticheVecchie(zel::db::Connection& c) {
    // One round trip: the catalogue read and every table probed on the server. A
    // table's rows when it was measured are those of its single-column unique key
    // (its selectivity is one over them); a table measured empty has a 0 somewhere.
    static const char* const kControllo =
        "EXECUTE BLOCK RETURNS (TABELLA VARCHAR(63) CHARACTER SET UNICODE_FSS) AS\n"
        "DECLARE VARIABLE MINIMA DOUBLE PRECISION;\n"
        "DECLARE VARIABLE CHIAVE DOUBLE PRECISION;\n"
        "DECLARE VARIABLE N BIGINT;\n"
        "BEGIN\n"
        "  FOR SELECT TRIM(I.RDB$RELATION_NAME), MIN(COALESCE(I.RDB$STATISTICS, 0)),\n"
        "             MAX(IIF(I.RDB$UNIQUE_FLAG = 1 AND I.RDB$SEGMENT_COUNT = 1, COALESCE(I.RDB$STATISTICS, 0), 0))\n"
        "      FROM RDB$INDICES I JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = I.RDB$RELATION_NAME\n"
        "      WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL\n"
        "        AND COALESCE(R.RDB$RELATION_TYPE, 0) = 0 AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0\n"
        "      GROUP BY 1 INTO :TABELLA, :MINIMA, :CHIAVE DO\n"
        "  BEGIN\n"
        "    IF (MINIMA = 0) THEN\n"
        "    BEGIN\n"
        "      EXECUTE STATEMENT 'SELECT COUNT(*) FROM (SELECT FIRST 1 1 AS X FROM \"' || REPLACE(TABELLA, '\"', '\"\"') "
        "|| '\")' INTO :N;\n"
        "      IF (N > 0) THEN SUSPEND;\n"
        "    END\n"
        "    ELSE IF (CHIAVE > 0 AND EXISTS (SELECT 1 FROM RDB$GENERATORS G\n"
        "                                    WHERE G.RDB$GENERATOR_NAME = 'G_' || :TABELLA)) THEN\n"
        "    BEGIN\n"
        "      EXECUTE STATEMENT 'SELECT GEN_ID(\"G_' || REPLACE(TABELLA, '\"', '\"\"') || '\", 0) FROM RDB$DATABASE' "
        "INTO :N;\n"
        "      IF (N > 2 / CHIAVE + 1000) THEN SUSPEND;\n"
        "    END\n"
        "  END\n"
        "END";
    std::vector<std::string> v;
    zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement st(tr, kControllo);
    while (st.Next()) v.push_back(st.GetString(0));
    st.CloseCursor();
    tr.Commit();
    return v;
}

int RicalcolaStatistiche(zel::db::Connection& c, const std::vector<std::string>& tabelle,
                         const CAvanzamentoStatistiche& avanzamento) {
    // An empty set means no filter in the loop below, not "no table".
    const std::set<std::string> scelte(tabelle.begin(), tabelle.end());
    std::vector<std::string> indici;
    zel::db::Transaction tr(c);
    {
        // The inner block ends the statement before SET STATISTICS runs on the same transaction.
        zel::db::Statement st(tr, "SELECT TRIM(I.RDB$INDEX_NAME), TRIM(I.RDB$RELATION_NAME) FROM RDB$INDICES I "
                                  "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = I.RDB$RELATION_NAME "
                                  "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL "
                                  "AND COALESCE(R.RDB$RELATION_TYPE, 0) = 0 AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 "
                                  "ORDER BY 2, 1");
        while (st.Next())
            if (scelte.empty() || scelte.count(st.GetString(1))) indici.push_back(st.GetString(0));
    }
    const int totale = static_cast<int>(indici.size());
    // The callback gets the number already done, before each index: with three indexes it sees 0,
    // 1 and 2 of 3, then 3 of 3 after the commit. With none it sees only 0 of 0, so it must not
    // divide by the total unchecked.
    for (int n = 0; n < totale; ++n) {
        if (avanzamento) avanzamento(n, totale);
        tr.Execute("SET STATISTICS INDEX " + Quotato(indici[static_cast<std::size_t>(n)]));
    }
    tr.Commit();
    if (avanzamento) avanzamento(totale, totale);
    return totale;
}

TEsitoStatistiche AggiornaStatistiche(const zel::db::ConnectionParams& amministratore, bool tutte,
                                      const CAvanzamentoStatistiche& avanzamento) {
    TEsitoStatistiche esito;
    try {
        zel::db::Connection c(amministratore);
        if (tutte) {
            esito.Indici = RicalcolaStatistiche(c, {}, avanzamento);
        } else {
            const std::vector<std::string> vecchie = TabelleConStatisticheVecchie(c);
            if (!vecchie.empty()) esito.Indici = RicalcolaStatistiche(c, vecchie, avanzamento);
        }
    } catch (const std::exception& e) {
        // Indici is assigned only after RicalcolaStatistiche has returned, so it is still 0 here.
        esito.Errore = e.what();
    }
    return esito;
}

std::string TestoErroreStatistiche(const std::string& errore) {
    return "Statistiche degli indici non aggiornate: le ricerche sugli archivi potrebbero essere lente.\n" + errore;
}

}  // namespace zelvora
