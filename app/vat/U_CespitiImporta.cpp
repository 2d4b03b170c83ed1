/*
 * Copies fixed assets between two databases: `prima` is only read, while `aperto` is both queried
 * and written. CespitiAnnoPrima builds the list of candidates with their matches, and
 * ImportaCespite then takes one entry of that list at a time. For each it removes the match,
 * brings over the accounts and the VAT rate, writes the asset row, and last the movements. Rows
 * that refer to each other by numeric key are translated to new keys, while accounts keep their
 * code as the link. Nothing here commits, so the caller decides whether the whole import stands.
 */
#include "app/vat/U_CespitiImporta.h"

#include <map>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Value;

namespace {

// NULL reads as an empty string, so callers need only one test for a missing code or text.
std::string Testo(const Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); }

// The columns of `tabella` among `volute` that the open year's table has.
std::vector<std::string> Colonne(zel::db::Transaction& tr, const std::string& tabella, const std::vector<std::string>& volute) {
    // Asks Firebird's system tables, where unquoted names are stored in upper case, so `tabella`
    // and `volute` must be upper case too. The order of `volute` is kept. Only the open year is
    // checked: CopiaRiga selects the same names from the previous year, so they must exist there
    // as well.
    std::vector<std::string> v;
    for (const std::string& c : volute) {
        Statement st(tr,
                     "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T AND RDB$FIELD_NAME = :C");
        st.Set("T", tabella).Set("C", c);
        st.Execute();
        if (st.Next() && st.GetInt(0) > 0) v.push_back(c);
    }
    return v;
}

// The prefix goes before each name, so {"CCO", "DES"} gives "CCO, DES" for a column list and, with
// ":", ":CCO, :DES" for the matching parameters.
std::string Elenco(const std::vector<std::string>& c, const std::string& prefisso = "") {
    std::string s;
    for (const std::string& n : c) s += (s.empty() ? "" : ", ") + prefisso + n;
    return s;
}

// Copies the row of `prima` selected by `dove` (one parameter :K) into `aperto`, with `fissi` set over it.
bool CopiaRiga(zel::db::Transaction& prima, zel::db::Transaction& aperto, const std::string& tabella,
               const std::vector<std::string>& colonne, const std::string& dove, const Value& k,
               const std::map<std::string, Value>& fissi) {
    // Table, columns and condition are joined into the SQL text, so they must come from the
    // program's own literals; only the key is bound as a value.
    Statement st(prima, "SELECT " + Elenco(colonne) + " FROM " + tabella + " WHERE " + dove);
    st.Set("K", k);
    st.Execute();
    // Only the first row found is copied. With no row the function returns false and has written
    // nothing.
    if (!st.Next()) return false;
    // The fixed columns are added to the copied ones, so a name must not be in both `colonne` and
    // `fissi`, or the INSERT would list it twice.
    std::vector<std::string> tutte = colonne;
    for (const auto& [n, v] : fissi) tutte.push_back(n);
    Statement ins(aperto, "INSERT INTO " + tabella + " (" + Elenco(tutte) + ") VALUES (" + Elenco(tutte, ":") + ")");
    // Position i in `colonne` is also position i in the SELECT, and the parameter bears the
    // column's own name.
    for (std::size_t i = 0; i < colonne.size(); ++i) ins.Set(colonne[i], st.Get(static_cast<int>(i)));
    for (const auto& [n, v] : fissi) ins.Set(n, v);
    ins.Execute();
    return true;
}

void CopiaConto(zel::db::Transaction& prima, zel::db::Transaction& aperto, const std::string& cco,
                std::vector<std::string>& aggiunti) {
    if (cco.empty()) return;
    {
        // A chart row counts as present only with a non-zero ID_PDC. An account whose rows all
        // have it null or 0 is treated as lacking and is copied.
        Statement st(aperto, "SELECT COUNT(*) FROM PDC_IT WHERE CCO = :CCO AND COALESCE(ID_PDC, 0) <> 0");
        st.Set("CCO", cco);
        st.Execute();
        if (st.Next() && st.GetInt(0) > 0) return;
    }
    static const std::vector<std::string> volute{"CCO", "L", "PADRE", "RICLD", "RICLA", "RICL1", "RICL2",
                                                 "RICL3", "DES", "UDES", "CP", "CESPITI", "ARTICOLI",
                                                 "INDEDUCIBILITA", "STUD_SETT_AZ", "STUD_SETT_PRO",
                                                 "STUD_SETT_AZ2", "STUD_SETT_PRO2", "INDEDUCIBILITA_FISSA"};
    // An account the previous year lacks too is passed over without an entry in `aggiunti`.
    if (!CopiaRiga(prima, aperto, "PDC_IT", Colonne(aperto, "PDC_IT", volute), "CCO = :K", Value(cco), {})) return;
    // The description is read back from the open year, so this must follow the copy. Without one
    // the entry is just the code and " - ".
    Statement st(aperto, "SELECT FIRST 1 DES FROM PDC_IT WHERE CCO = :CCO");
    st.Set("CCO", cco);
    st.Execute();
    aggiunti.push_back(cco + " - " + (st.Next() ? Testo(st, 0) : std::string()));
}

// Finds the rate by its code IV_A, because ID_IVA may differ between the two years. Returns the
// open year's key, the lowest if several rows share the code, or 0 for an empty code or one the
// previous year does not have either.
int CopiaIva(zel::db::Transaction& prima, zel::db::Transaction& aperto, const std::string& codice) {
    if (codice.empty()) return 0;
    {
        Statement st(aperto, "SELECT FIRST 1 ID_IVA FROM IVA WHERE IV_A = :C ORDER BY ID_IVA");
        st.Set("C", codice);
        st.Execute();
        if (st.Next()) return st.GetInt(0);
    }
    const int id = MyDB::Pk(aperto, "ID_IVA");
    static const std::vector<std::string> volute{"IV_A", "ALIVA", "IVAINDETR", "SOSTITUZ1", "SOSTITUZ2",
                                                 "TIVA", "CP", "DBI", "D", "N"};
    // ID_IVA is left out of the copied columns and set to the new key, so the old year's number
    // never reaches the open one.
    return CopiaRiga(prima, aperto, "IVA", Colonne(aperto, "IVA", volute), "IV_A = :K", Value(codice),
                     {{"ID_IVA", Value(id)}})
               ? id
               : 0;
}

}  // namespace

// Blank descriptions are skipped because the description is the only thing that pairs the two
// years. Trim serves that test alone: the match uses the text as stored. Two old assets with the
// same description both get the same P_ID_CES, the lowest key found.
std::vector<TCespiteAnnoPrima> CespitiAnnoPrima(zel::db::Transaction& prima, zel::db::Transaction& aperto) {
    std::vector<TCespiteAnnoPrima> v;
    Statement st(prima, "SELECT ID_CES, DESCRIZIONE FROM CESPITI");
    st.Execute();
    while (st.Next()) {
        const std::string des = Testo(st, 1);
        if (zel::Trim(des).empty()) continue;
        TCespiteAnnoPrima c;
        c.ID_CES = st.GetInt(0);
        c.DESCRIZIONE = des;
        Statement p(aperto, "SELECT FIRST 1 ID_CES FROM CESPITI WHERE DESCRIZIONE = :D ORDER BY ID_CES");
        p.Set("D", des);
        p.Execute();
        if (p.Next()) c.P_ID_CES = p.GetInt(0);
        v.push_back(std::move(c));
    }
    return v;
}

// Returns 0 when `prima` has no asset with this ID_CES.
int ImportaCespite(zel::db::Transaction& prima, zel::db::Transaction& aperto, const TCespiteAnnoPrima& c,
                   std::vector<std::string>& aggiunti) {
    // Example: two old assets share a description and both carry P_ID_CES 12. The first call
    // deletes 12 and inserts under a fresh key; the second deletes nothing and adds its own copy
    // beside the first.
    if (c.P_ID_CES > 0) {
        // A second asset of the same description may have replaced it already.
        aperto.Execute("DELETE FROM AMMORTAMENTO WHERE ID_CES = :ID_CES", {{"ID_CES", c.P_ID_CES}});
        aperto.Execute("DELETE FROM CESPITI WHERE ID_CES = :ID_CES", {{"ID_CES", c.P_ID_CES}});
    }
    const int nuovo = MyDB::Pk(aperto, "ID_CESPITI");
    static const char* conti[] = {"CCO_CONTOAMMORTAMENTO", "CCO_CONTOFONDOAMM", "CCO_CONTOAMMANTICIPATO",
                                  "CCO_CONTOFONDOAMMANT", "CCO_CESPITE", "CCO_CAT", "CCO_PLUS", "CCO_MINUS"};
    {
        // The eight accounts must stay in positions 0 to 7 and IV_A in 8, as the reads below count
        // on it. The LEFT JOIN keeps an asset without a VAT rate, which then gets ID_IVA 0.
        Statement st(prima,
                     "SELECT C.CCO_CONTOAMMORTAMENTO, C.CCO_CONTOFONDOAMM, C.CCO_CONTOAMMANTICIPATO, "
                     "C.CCO_CONTOFONDOAMMANT, C.CCO_CESPITE, C.CCO_CAT, C.CCO_PLUS, C.CCO_MINUS, I.IV_A FROM CESPITI C "
                     "LEFT JOIN IVA I ON I.ID_IVA = C.ID_IVA WHERE C.ID_CES = :ID_CES");
        st.Set("ID_CES", c.ID_CES);
        st.Execute();
        if (!st.Next()) return 0;
        for (int i = 0; i < 8; ++i) CopiaConto(prima, aperto, Testo(st, i), aggiunti);
        const int iva = CopiaIva(prima, aperto, zel::Trim(Testo(st, 8)));
        std::vector<std::string> colonne{"ENTRATAFUNZIONE", "DESCRIZIONE", "ALIQORDINARIA", "ALIQACCELERATA",
                                         "TIPOAMMORTAMENTO", "STORICO", "NONAMM", "FONDO", "RESIDUO"};
        for (const char* k : conti) colonne.push_back(k);
        // These columns do not pass through Colonne, so both years' CESPITI must have them all.
        CopiaRiga(prima, aperto, "CESPITI", colonne, "ID_CES = :K", Value(c.ID_CES),
                  {{"ID_CES", Value(nuovo)}, {"ID_IVA", Value(iva)}});
    }
    // Movements under new keys, so that a purchase's link to the sale that sold it follows.
    static const std::vector<std::string> movimento{
        "DATA", "ID_OP", "DESCRIZIONE", "VARIAZIONE_IMPORTO", "IMPORTO_AGGIORNATO", "PERC", "ACC_ESERCIZIO",
        "UTILIZZAZIONE", "TOT_ACC", "PERC_16", "IMP_NON_AMM", "RESIDUO_AMM", "MATRICOLA", "MANUALE", "ID_PNCONT",
        "BLOCCATO", "RATA", "ID_DOCDET", "NOTE", "VARIAZIONE_IMPORTO_LIRE", "IMPORTO_AGGIORNATO_LIRE",
        "ACC_ESERCIZIO_LIRE", "UTILIZZAZIONE_LIRE", "TOT_ACC_LIRE", "IMP_NON_AMM_LIRE", "RESIDUO_AMM_LIRE"};
    // Maps old movement keys to new ones. Links wait for a second pass because a purchase may be
    // read before its sale, whose new key is not known yet.
    std::map<int, int> chiavi;
    std::vector<std::pair<int, int>> vendite;  // new purchase key, old sale key
    {
        Statement st(prima, "SELECT ID_AMM, COALESCE(ANNO, 0), COALESCE(ID_AMM_VEND, 0), " + Elenco(movimento) +
                                " FROM AMMORTAMENTO WHERE ID_CES = :ID_CES");
        st.Set("ID_CES", c.ID_CES);
        st.Execute();
        while (st.Next()) {
            const int id = MyDB::Pk(aperto, "ID_AMMORTAMENTO");
            chiavi[st.GetInt(0)] = id;
            if (st.GetInt(2) > 0) vendite.emplace_back(id, st.GetInt(2));
            std::vector<std::string> tutte = movimento;
            for (const char* n : {"ID_AMM", "ID_CES", "ANNO"}) tutte.push_back(n);
            Statement ins(aperto, "INSERT INTO AMMORTAMENTO (" + Elenco(tutte) + ") VALUES (" + Elenco(tutte, ":") + ")");
            // The SELECT puts ID_AMM, ANNO and ID_AMM_VEND first, so the copied columns start at
            // 3.
            for (std::size_t i = 0; i < movimento.size(); ++i) ins.Set(movimento[i], st.Get(static_cast<int>(i) + 3));
            // A null ANNO was read as 0, so it becomes 1; 2 becomes 3.
            ins.Set("ID_AMM", id).Set("ID_CES", nuovo).Set("ANNO", st.GetInt(1) + 1);
            ins.Execute();
        }
    }
    // Example: old purchase 10 was sold by 25, and they are now 101 and 107. `vendite` holds (101,
    // 25), `chiavi` turns 25 into 107, and row 101 gets ID_AMM_VEND 107. A sale not among the
    // copied movements leaves the link null.
    for (const auto& [acquisto, vendita] : vendite) {
        const auto i = chiavi.find(vendita);
        aperto.Execute("UPDATE AMMORTAMENTO SET ID_AMM_VEND = :V WHERE ID_AMM = :A",
                       {{"V", i == chiavi.end() ? Value() : Value(i->second)}, {"A", acquisto}});
    }
    return nuovo;
}

}  // namespace zelvora
