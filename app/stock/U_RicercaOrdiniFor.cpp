/*
 * Turns the filters that are set into one SELECT over ORDF, runs it and copies each row into a
 * plain struct; two smaller queries supply the distinct numbers and dates to choose from. The
 * conditions that add a placeholder to the SQL are tested again when the values are bound, so the
 * two groups of tests must change together.
 */
#include "app/stock/U_RicercaOrdiniFor.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Transaction;

std::vector<TOrdineForTrovato> CercaOrdiniFor(Transaction& tr, const TFiltriOrdiniFor& f) {
    std::string sql =
        "SELECT DISTINCT ORDF.ID_ORD, NOMEDOC.NOMEDOC, ORDF.NUMORD, ORDF.DAT, ORDF.ID_NOMEDOC, CCC.RAG CLIENTE, "
        "FORN.RAG FORNITORE FROM ORDF LEFT OUTER JOIN CCC ON (ORDF.ID_CLI=CCC.ID_CLI) LEFT JOIN FORN ON "
        "(ORDF.ID_FOR = FORN.ID_FOR) LEFT JOIN NOMEDOC ON (ORDF.ID_NOMEDOC=NOMEDOC.ID_NOMEDOC)";
    std::vector<std::string> dove;
    if (f.NUMORD) dove.push_back("ORDF.NUMORD=:NUMORD");
    if (f.DAT) dove.push_back("ORDF.DAT=:DAT");
    if (f.ID_CLI > 0) dove.push_back("Ordf.id_cli=:ID_CLI");
    if (f.ID_FOR > 0) dove.push_back("Ordf.id_for=:ID_FOR");
    // This join yields a row per matching line; the DISTINCT above folds them, so an order with
    // the item on three lines comes out once.
    if (f.ID_AAA > 0) {
        sql += " inner join ordfdet on (ORDF.id_ord=ordfdet.id_ord)";
        dove.push_back("ordfdet.id_aaa=:ID_AAA");
    }
    // The second alias is independent of the item's join: an order whose line for the item is
    // complete still counts as DaRicevere if another line is open. A line with a null ricevuta or
    // quan satisfies neither comparison.
    if (f.Tipo == TTipoOrdineFor::DaRicevere)
        sql += " inner join ordfdet ordfdet1 on (ordf.id_ord = ordfdet1.id_ord and (ordfdet1.ricevuta<ordfdet1.quan))";
    else if (f.Tipo == TTipoOrdineFor::Ricevuti)
        sql += " inner join ordfdet ordfdet1 on (ordf.id_ord = ordfdet1.id_ord and (ordfdet1.ricevuta>=ordfdet1.quan))";
    // The conditions wait in dove until here because every join has to precede the Where.
    for (std::size_t i = 0; i < dove.size(); ++i) sql += (i == 0 ? " Where " : " And ") + dove[i];
    sql += " ORDER BY ORDF.DAT DESC, ORDF.NUMORD DESC";
    Statement st(tr, sql);
    if (f.NUMORD) st.Set("NUMORD", *f.NUMORD);
    if (f.DAT) st.Set("DAT", zel::DateOf(*f.DAT));
    if (f.ID_CLI > 0) st.Set("ID_CLI", f.ID_CLI);
    if (f.ID_FOR > 0) st.Set("ID_FOR", f.ID_FOR);
    if (f.ID_AAA > 0) st.Set("ID_AAA", f.ID_AAA);
    std::vector<TOrdineForTrovato> v;
    while (st.Next()) {
        TOrdineForTrovato o;
        // Null columns, such as names the left joins did not find, become 0 or empty text.
        o.ID_ORD = st.IsNull(0) ? 0 : st.GetInt(0);
        if (!st.IsNull(1)) o.NOMEDOC = st.GetString(1);
        o.NUMORD = st.IsNull(2) ? 0 : st.GetInt(2);
        if (!st.IsNull(3)) o.DAT = st.GetDateTime(3);
        o.ID_NOMEDOC = st.IsNull(4) ? 0 : st.GetInt(4);
        if (!st.IsNull(5)) o.CLIENTE = st.GetString(5);
        if (!st.IsNull(6)) o.FORNITORE = st.GetString(6);
        v.push_back(std::move(o));
    }
    return v;
}

std::vector<int> NumeriOrdiniFor(Transaction& tr) {
    std::vector<int> v;
    Statement st(tr, "select distinct NUMORD from ordf order by NUMORD DESC");
    while (st.Next())
        if (!st.IsNull(0)) v.push_back(st.GetInt(0));
    return v;
}

std::vector<zel::TDateTime> DateOrdiniFor(Transaction& tr) {
    std::vector<zel::TDateTime> v;
    Statement st(tr, "select distinct ordf.dat from ordf order by ordf.dat DESC");
    while (st.Next())
        if (!st.IsNull(0)) v.push_back(st.GetDateTime(0));
    return v;
}

}  // namespace zelvora
