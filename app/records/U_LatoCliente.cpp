/*
 * Reads the data around a customer or supplier card (due dates, items bought, sales figures per
 * item, the whole customer or supplier table) and adds chosen items to a customer's own price
 * list. The reads open their own Lettura block and collect rows into a vector, except
 * ArticoliVenduti, which runs in the transaction its caller passes. AggiungiAlListinoCliente is
 * the one that writes, with list, customer and rows in a single UnitaDiLavoro. The typed rows turn
 * null text into an empty string and null numbers into zero, while TabellaAnagrafica hands on
 * database values as they come, in the order of the column arrays.
 */
#include "app/records/U_LatoCliente.h"

#include "app/core/U_FunzioniGlobali.h"
#include "platform/core/Text.h"

namespace zelvora {

// The filter is decided inside the SQL: 2 makes the first half of the condition true for any row,
// otherwise PAGATO must equal it. A null PAGATO counts as 0, so such a row is listed among the
// open ones. Null dates are left unset in the result; ID_SCADFA breaks ties between equal due
// dates.
std::vector<TScadenzaSoggetto> ScadenzeSoggetto(TSQLConnection& Dati, int cf, int idChi, int filtro) {
    std::vector<TScadenzaSoggetto> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "select ID_SCADFA, SCAD, NDOC, DATDOC, IMPOR, PAGATO, RIF from SCADFA "
                              "where CF = :CF and ID_CHI = :ID_CHI and (:F = 2 or coalesce(PAGATO, 0) = :F) "
                              "order by SCAD, ID_SCADFA");
        st.Set("CF", cf).Set("ID_CHI", idChi).Set("F", filtro);
        while (st.Next()) {
            TScadenzaSoggetto s;
            s.ID_SCADFA = st.GetInt(0);
            if (!st.IsNull(1)) s.SCAD = st.GetDateTime(1);
            s.NDOC = st.IsNull(2) ? "" : zel::Trim(st.GetString(2));
            if (!st.IsNull(3)) s.DATDOC = st.GetDateTime(3);
            s.IMPOR = st.IsNull(4) ? zel::Currency() : st.GetCurrency(4);
            s.PAGATO = st.IsNull(5) ? 0 : st.GetInt(5);
            s.RIF = st.IsNull(6) ? "" : st.GetString(6);
            v.push_back(s);
        }
    });
    return v;
}

// DISTINCT reduces repeated purchases of an item to one row. The size, colour and other variant
// come through left joins, so an item without them still appears. The separators in DES are added
// even then: "Maglia" with only the colour "Rosso" becomes "Maglia  Rosso ", with two spaces
// inside and one at the end.
std::vector<TArticoloAcquistato> ArticoliAcquistati(TSQLConnection& Dati, int idCli) {
    std::vector<TArticoloAcquistato> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "select distinct R.ID_AAA, A.CODA, A.CODN, A.DES, T.TAGLIA, C.COLORE, X.ALTRO "
                              "from DOCDET R join DOCMAST M on M.ID_DOC = R.ID_DOC join AAA A on A.ID_AAA = R.ID_AAA "
                              "left join TAGLIE T on T.ID_TAGLIA = A.ID_TAGLIA left join COLORI C on C.ID_COLORI = A.ID_COLORI "
                              "left join ALTRO X on X.ID_ALTRO = A.ID_ALTRO where M.ID_CLI = :ID order by A.DES");
        st.Set("ID", idCli);
        const auto t = [&](int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); };
        while (st.Next()) v.push_back({st.GetInt(0), t(1), t(2), t(3) + " " + t(4) + " " + t(5) + " " + t(6)});
    });
    return v;
}

// With `annoInCorso` the document kind is in the grouping but not in the select list, so an item
// sold under kinds 2 and 3 gives two rows that carry no sign of their kind. A caller that wants
// one figure per item has to add them up.
std::vector<TArticoloVenduto> ArticoliVenduti(zel::db::Transaction& tr, int idCli, bool annoInCorso, int decimali) {
    // The same text serves the select list and the group by, which must agree. It also fixes the
    // positions read below: columns 0 to 7 come from here and the four aggregates follow at 8 to
    // 11. Column 4, ID_CLI, is not copied. "order by 4, 1" counts from one, so it means DES, then
    // ID_AAA.
    const std::string gruppo = "A.ID_AAA, A.CODA, A.CODN, A.DES, M.ID_CLI, T.TAGLIA, C.COLORE, X.ALTRO";
    const std::string sql =
        "select " + gruppo + ", max(R.PREZZO), min(R.PREZZO), sum(R.QUANTITA), sum(R.IMPONIBILE) "
        "from AAA A join DOCDET R on R.ID_AAA = A.ID_AAA join DOCMAST M on M.ID_DOC = R.ID_DOC "
        "left join TAGLIE T on T.ID_TAGLIA = A.ID_TAGLIA left join COLORI C on C.ID_COLORI = A.ID_COLORI "
        "left join ALTRO X on X.ID_ALTRO = A.ID_ALTRO where M.ID_CLI = :ID" +
        std::string(annoInCorso ? " and M.ID_TIPODOC in (0, 2, 3, 4, 5, 9) group by " + gruppo + ", M.ID_TIPODOC"
                                : " group by " + gruppo) +
        " order by 4, 1";
    zel::db::Statement st(tr, sql);
    st.Set("ID", idCli);
    const auto t = [&](int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); };
    const auto c = [&](int i) { return st.IsNull(i) ? zel::Currency() : st.GetCurrency(i); };
    std::vector<TArticoloVenduto> v;
    while (st.Next()) {
        TArticoloVenduto a;
        a.ID_AAA = st.GetInt(0);
        a.CODA = t(1);
        a.CODN = t(2);
        a.DES = t(3);
        a.TAGLIA = t(5);
        a.COLORE = t(6);
        a.ALTRO = t(7);
        a.MAX_OF_PREZZO = c(8);
        a.MIN_OF_PREZZO = c(9);
        a.SUM_OF_QUANTITA = c(10);
        a.SUM_OF_IMPONIBILE = c(11);
        // The test avoids a division by zero, for instance when returns cancel sales, and leaves
        // the mean at 0. Both raw values carry the same scale, which cancels out. The mean is
        // weighted by quantity: amounts 20 and 40 for quantities 2 and 8 give 60 / 10 = 6.00, not
        // the 7.50 midway between prices 10 and 5.
        if (a.SUM_OF_QUANTITA != zel::Currency())
            a.MED_OF_PREZZO = ArrotondaImporto(static_cast<long double>(a.SUM_OF_IMPONIBILE.Raw()) /
                                                   static_cast<long double>(a.SUM_OF_QUANTITA.Raw()),
                                               decimali);
        v.push_back(std::move(a));
    }
    return v;
}

// Finding or creating the list and filling it share one transaction, so a failure leaves no new
// list without its items. If the customer has several lists, the one with the lowest key is used.
// An empty `articoli` still creates a missing list.
int AggiungiAlListinoCliente(TSQLConnection& Dati, int idCli, const std::string& rag, const std::vector<int>& articoli) {
    int lis = 0;
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        {
            zel::db::Statement st(tr, "select first 1 ID_LISTINO from NOME_LISTINI where CLIENTE = :C order by ID_LISTINO");
            st.Set("C", idCli);
            if (st.Next()) lis = st.GetInt(0);
        }
        // Only a newly created list becomes the customer's ID_LISTINO; when one already exists the
        // customer's row is left as it is. The prefix takes 5 of the 20 characters, which leaves
        // 15 for the name.
        if (lis < 1) {
            lis = MyDB::Pk(tr, "ID_NOME_LISTINI");
            zel::db::Statement n(tr, "insert into NOME_LISTINI (ID_LISTINO, LISTINO, CLIENTE) values (:ID, :L, :C)");
            n.Set("ID", lis).Set("L", Taglia("Lis. " + rag, 20)).Set("C", idCli);
            n.Execute();
            zel::db::Statement c(tr, "update CCC set ID_LISTINO = :L where ID_CLI = :C");
            c.Set("L", lis).Set("C", idCli);
            c.Execute();
        }
        // RDB$DATABASE holds exactly one row, so this select yields one row to insert, or none
        // when the item is already in the list. An item repeated in `articoli` is inserted once,
        // because the second pass sees the row added by the first. A key is requested before the
        // check, so skipped items ask for one too.
        zel::db::Statement ins(tr,
                               "insert into LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA) select :K, :L, :A from RDB$DATABASE "
                               "where not exists (select 1 from LISTINI_AAA where ID_LISTINO = :L and ID_AAA = :A)");
        for (int a : articoli) {
            ins.Set("K", MyDB::Pk(tr, "ID_LISTINI_AAA")).Set("L", lis).Set("A", a);
            ins.Execute();
        }
    });
    return lis;
}

}  // namespace zelvora

namespace zelvora {

namespace {
using zel::db::FieldType;
// TabellaAnagrafica fetches values by the first member, so it must match a column name of
// TABELLA_CCC exactly. The order here is the order of the values in each row; adding or moving an
// entry shifts the positions that callers see. The last member is 0 for types that need no length
// or decimals.
constexpr TColonnaTabellaAnagrafica kClienti[] = {
    {"ID_CLI", "Trova", FieldType::Integer, 0},        {"N", "N° ", FieldType::Integer, 0},
    {"CLIENTE", "Cliente", FieldType::String, 80},     {"INDI", "Indirizzo", FieldType::String, 40},
    {"CAP", "CAP", FieldType::String, 5},              {"LOCALITA", "Località", FieldType::String, 50},
    {"PROV", "Provincia", FieldType::String, 4},       {"NAZIONE", "Nazione", FieldType::String, 50},
    {"CFIS", "Cod. fiscale", FieldType::String, 20},   {"PIVA", "Partita IVA", FieldType::String, 15},
    {"AGENTE", "Agente", FieldType::String, 80},       {"PAGAMENTO", "Pagamento", FieldType::String, 30},
    {"IVA", "Aliquota iva", FieldType::String, 30},    {"VALUTE", "Valuta", FieldType::String, 25},
    {"LISTINO", "Listino", FieldType::String, 20},     {"LISTINO2", "Listino alternativo", FieldType::String, 20},
    {"DATES", "Data es. iva", FieldType::Date, 0},     {"NUMES", "N° doc es. iva", FieldType::String, 10},
    {"PROTES", "N° prot es. iva", FieldType::Integer, 0}, {"DATA1", "DATA1", FieldType::Date, 0},
    {"DATA2", "DATA2", FieldType::Date, 0},            {"NUMERIC1", "NUMERIC1", FieldType::Numeric, 2},
    {"CHAR1", "CHAR1", FieldType::String, 20},         {"CHAR2", "CHAR2", FieldType::String, 20},
    {"CHAR3", "CHAR3", FieldType::String, 20},         {"CCON", "Sottoconto", FieldType::String, 10},
    {"MEM1", "MEM1", FieldType::Text, 0},              {"MEM2", "MEM2", FieldType::Text, 0},
    {"MEMORAN", "Note", FieldType::Text, 0},           {"TEL", "Telefono", FieldType::String, 20},
    {"EMAIL", "E-Mail", FieldType::String, 255}};
// BANCA and PAGAMENTO are not columns of FORN: they are the aliases given in the supplier query,
// and must be changed in both places together.
constexpr TColonnaTabellaAnagrafica kFornitori[] = {
    {"ID_FOR", "Trova", FieldType::Integer, 0},        {"N", "N°", FieldType::Integer, 0},
    {"RAG", "Fornitore", FieldType::String, 80},       {"INDI", "Indirizzo", FieldType::String, 40},
    {"LOCALITA", "Località", FieldType::String, 50},   {"CAP", "Cap", FieldType::String, 5},
    {"PROV", "Prov", FieldType::String, 4},            {"CFIS", "Cod.Fisc", FieldType::String, 20},
    {"CCON", "Sottoconto", FieldType::String, 10},     {"PIVA", "P.iva", FieldType::String, 15},
    {"NAZIONE", "Nazione", FieldType::String, 50},     {"BANCA", "Banca", FieldType::String, 80},
    {"PAGAMENTO", "Pagamento", FieldType::String, 30}, {"CHAR1", "Char1", FieldType::String, 20},
    {"CHAR2", "Char2", FieldType::String, 20},         {"CHAR3", "Char3", FieldType::String, 20},
    {"MEMORANDUM", "Note", FieldType::Text, 0},        {"DATA1", "Data1", FieldType::Date, 0},
    {"DATA2", "Data2", FieldType::Date, 0},            {"LOGIC1", "Logic1", FieldType::Integer, 0},
    {"LOGIC2", "Logic2", FieldType::Integer, 0},       {"NUMERIC1", "Numeric1", FieldType::Numeric, 2}};
}  // namespace

// The span points at constant arrays with static lifetime, so callers may keep it.
std::span<const TColonnaTabellaAnagrafica> ColonneTabellaAnagrafica(bool fornitori) {
    if (fornitori) return kFornitori;
    return kClienti;
}

std::vector<std::vector<zel::db::Value>> TabellaAnagrafica(TSQLConnection& Dati, bool fornitori,
                                                           const std::string& filtro) {
    // %R, %L and %P stand for the name, town and VAT columns of either query. The outer
    // parentheses keep the OR terms together after the preceding "and" or "where". An empty filter
    // satisfies the first term and lets every row through, even those with null columns. The casts
    // give the parameter a definite type and length.
    constexpr const char* kFiltro =
        " (cast(:F as varchar(80)) = '' or upper(%R) containing cast(:F as varchar(80)) or "
        "upper(%L) containing cast(:F as varchar(80)) or upper(%P) containing cast(:F as varchar(80))) order by N";
    std::string sql;
    if (fornitori) {
        sql = "select F.ID_FOR, F.N, F.RAG, F.INDI, F.LOCALITA, F.CAP, F.PROV, F.CFIS, F.CCON, F.PIVA, F.NAZIONE, "
              "B.AGE as BANCA, G.PAGAME as PAGAMENTO, F.CHAR1, F.CHAR2, F.CHAR3, F.MEMORANDUM, F.DATA1, F.DATA2, "
              "F.LOGIC1, F.LOGIC2, F.NUMERIC1 from FORN F left join BAN B on B.ID_BAN = F.ID_BAN "
              "left join PAGAMEN G on G.ID_PAG = F.ID_PAG where coalesce(F.D, 0) = 0 and";
        sql += zel::StringReplace(zel::StringReplace(zel::StringReplace(kFiltro, "%R", "F.RAG"), "%L", "F.LOCALITA"),
                                  "%P", "F.PIVA");
        // The supplier query joins other tables, so the sort column is qualified with F.
        sql = zel::StringReplace(sql, "order by N", "order by F.N");
    } else {
        // No condition on D is added here, so TABELLA_CCC itself settles which customers can
        // appear.
        sql = "select * from TABELLA_CCC where";
        sql += zel::StringReplace(zel::StringReplace(zel::StringReplace(kFiltro, "%R", "CLIENTE"), "%L", "LOCALITA"),
                                  "%P", "PIVA");
    }
    const auto colonne = ColonneTabellaAnagrafica(fornitori);
    std::vector<std::vector<zel::db::Value>> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        // Cut to 80 because a longer text would not fit the varchar(80) casts.
        st.Set("F", Taglia(zel::UpperCase(zel::Trim(filtro)), 80));
        while (st.Next()) {
            std::vector<zel::db::Value> r;
            r.reserve(colonne.size());
            for (const TColonnaTabellaAnagrafica& c : colonne) r.push_back(st.Get(c.campo));
            v.push_back(std::move(r));
        }
    });
    return v;
}

}  // namespace zelvora
