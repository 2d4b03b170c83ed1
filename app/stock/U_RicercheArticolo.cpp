/*
 * Each function here runs a single SELECT and hands back its rows as a Dataset. Typed text and
 * keys travel as parameters, never inside the SQL. The item search is the one query assembled in
 * pieces, each filter adding its clause and its parameter in the same step.
 */
#include "app/stock/U_RicercheArticolo.h"

#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"

namespace zelvora {

// Empty text gives "%", which matches every location. A "%" or "_" typed by the user keeps its
// LIKE meaning, so "A_1" also finds "AB1".
std::string ModelloUbicazione(const std::string& testo) {
    std::string p = zel::UpperCase(testo);
    for (char& c : p)
        if (c == '*') c = '%';
    return p + "%";
}

// The upper-case columns are selected because a DISTINCT query sorts on what it selects. The order
// goes by position, so moving a column means changing 6 and 7.
zel::db::Dataset ArticoliPerUbicazione(zel::db::Transaction& tr, const std::string& testo) {
    return zel::db::OpenDataset(
        tr,
        "Select Distinct Trim(G.UBICAZ) As UBICAZ, A.ID_AAA, A.CODA, A.CODN, A.DES, Upper(Trim(G.UBICAZ)) As UUBICAZ, "
        "A.UDES From GIACENZA G Join AAA A On A.ID_AAA = G.ID_AAA "
        "Where A.D = 0 And Trim(Coalesce(G.UBICAZ, '')) <> '' And Upper(G.UBICAZ) Like :P "
        "Order By 6, 7",
        {{"P", ModelloUbicazione(testo)}});
}

// The inner join to FORN drops rows whose header has no supplier; the row key settles the order
// within one date.
zel::db::Dataset AcquistiDaFornitori(zel::db::Transaction& tr, int ID_AAA) {
    return zel::db::OpenDataset(tr,
                                "Select F.ID_FOR, F.RAG, C.NDOC, C.NDOCALFA, C.DATDOC, R.ID_AAA, R.QUAN, R.PREZZO, "
                                "R.LISTINO, R.SCONTO From CARICO_DET R Join CARICO C On C.ID_CARICO = R.ID_CARICO "
                                "Join FORN F On F.ID_FOR = C.ID_FOR Where R.ID_AAA = :A "
                                "Order By C.DATDOC Desc, R.ID_CARICO_DET Desc",
                                {{"A", ID_AAA}});
}

zel::db::Dataset RicercaArticoliElaborata(zel::db::Transaction& tr, const TFiltroArticoli& f, int dopo, int quante) {
    std::string sql =
        "Select A.ID_PADRE, A.ID_AAA, A.CODA, A.CODN, A.DES, A.ID_TAGLIA, T.TAGLIA, A.ID_COLORI, C.COLORE, "
        "A.ID_ALTRO, X.ALTRO From AAA A Left Join TAGLIE T On T.ID_TAGLIA = A.ID_TAGLIA "
        "Left Join ALTRO X On X.ID_ALTRO = A.ID_ALTRO Left Join COLORI C On C.ID_COLORI = A.ID_COLORI ";
    zel::db::Params p{{"T", zel::UpperCase(f.Testo)}};
    // The category filter is a join, so it has to be added before the Where; the brand and
    // supplier conditions come after it.
    if (f.ID_CAT != 0) {
        sql += "Join FILTRO_CAT FC On FC.ID_CAT = A.ID_CAT And FC.FCAT = :CAT ";
        p.push_back({"CAT", f.ID_CAT});
    }
    sql += "Where A.UDES Starting With :T And A.D = 0 ";
    if (f.ID_MARCA != 0) {
        sql += "And A.ID_MARCA = :MARCA ";
        p.push_back({"MARCA", f.ID_MARCA});
    }
    if (f.ID_FOR != 0) {
        sql += "And A.FOR_PRE = :FORN ";
        p.push_back({"FORN", f.ID_FOR});
    }
    sql += "Order By A.UDES, A.ID_PADRE, A.ID_AAA";
    // Rows counts from 1 and includes both ends: dopo 50 and quante 25 give rows 51 to 75.
    if (quante > 0) {
        sql += " Rows :DA To :A";
        p.push_back({"DA", dopo + 1});
        p.push_back({"A", dopo + quante});
    }
    return zel::db::OpenDataset(tr, sql, p);
}

zel::db::Dataset MarcheRicerca(zel::db::Transaction& tr) {
    return zel::db::OpenDataset(
        tr, "Select Distinct ID_MARCA, MARCA, Upper(MARCA) From MARCA Where ID_MARCA Is Not Null Order By 3");
}

// Exists gives one row per supplier however many items prefer it, and it does not test A.D, so
// items that are not live count too.
zel::db::Dataset FornitoriPreferiti(zel::db::Transaction& tr) {
    return zel::db::OpenDataset(tr,
                                "Select Distinct F.ID_FOR, F.RAG, F.URAG From FORN F "
                                "Where Exists (Select 1 From AAA A Where A.FOR_PRE = F.ID_FOR) Order By 3");
}

// The left join keeps a category without a text in language 0; its D_BREVE is then null.
zel::db::Dataset CategorieRicerca(zel::db::Transaction& tr) {
    return zel::db::OpenDataset(tr,
                                "Select C.ID_CAT, C.PADRE, D.D_BREVE From CAT C "
                                "Left Join CAT_DES D On D.ID_CAT = C.ID_CAT And D.ID_LING = 0 Order By C.ORDINE, C.ID_CAT");
}

}  // namespace zelvora
