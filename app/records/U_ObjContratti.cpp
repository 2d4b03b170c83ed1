/*
 * Reads, saves and deletes contracts, and links journal entries to them through PN.ID_CONTRATTI.
 * Single and list lookups share one column list and one row reader. The link decides both whether
 * a contract may be deleted and how entries are filtered, with 0 or NULL meaning no contract.
 */
#include "app/records/U_ObjContratti.h"

#include "platform/core/Text.h"

namespace zelvora {

namespace {
// Leggi reads these columns by position, so a change of order or a new column must be made in both
// places.
constexpr const char* kColonne = "ID_CONTRATTI, CONTRATTO, DATA, NUMERO, NOTE, ID_CLI, ID_FOR, TERMINATO";
TContratto Leggi(const zel::db::Statement& st) {
    TContratto c;
    c.ID_CONTRATTI = st.GetInt(0);
    c.CONTRATTO = st.IsNull(1) ? "" : st.GetString(1);
    if (!st.IsNull(2)) c.DATA = st.GetDateTime(2);
    c.NUMERO = st.IsNull(3) ? "" : st.GetString(3);
    c.NOTE = st.IsNull(4) ? "" : st.GetString(4);
    c.ID_CLI = st.IsNull(5) ? 0 : st.GetInt(5);
    c.ID_FOR = st.IsNull(6) ? 0 : st.GetInt(6);
    c.TERMINATO = st.IsNull(7) ? 0 : st.GetInt(7);
    return c;
}
}  // namespace

TDbContratti::TDbContratti(TSQLConnection& Dati, int id) {
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, std::string("Select ") + kColonne + " From CONTRATTI Where ID_CONTRATTI=:ID");
        st.Set("ID", id);
        if (st.Next()) c_ = Leggi(st);
    });
    // Built once, after the read. An unknown key leaves the contract at its defaults, so the text
    // keeps its labels with empty values between them.
    txt_ = "N° - " + c_.NUMERO + " Del: " + (c_.DATA ? zel::DateToStr(*c_.DATA) : "") + " - " + c_.CONTRATTO;
}

std::vector<TContratto> ContrattiDi(TSQLConnection& Dati, int idCli, int idFor) {
    std::vector<TContratto> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, std::string("Select ") + kColonne + " From CONTRATTI Where " +
                                      (idCli > 0 ? "ID_CLI = :ID" : "ID_FOR = :ID") + " order by DATA, ID_CONTRATTI");
        // Must repeat the test that chose the column above; when both keys are given, the customer
        // wins.
        st.Set("ID", idCli > 0 ? idCli : idFor);
        while (st.Next()) v.push_back(Leggi(st));
    });
    return v;
}

int SalvaContratto(TSQLConnection& Dati, TContratto c) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        // The new key is taken in the same transaction as the write and kept in the by-value copy,
        // which is how it reaches the caller. A key above 0 that has no row is inserted under that
        // key.
        if (c.ID_CONTRATTI < 1) c.ID_CONTRATTI = MyDB::Pk(tr, "ID_CONTRATTI");
        zel::db::Statement st(tr,
                              "update or insert into CONTRATTI (ID_CONTRATTI, CONTRATTO, DATA, NUMERO, NOTE, ID_CLI, "
                              "ID_FOR, TERMINATO) values (:ID, :C, :D, :N, :NOTE, :CLI, :FORN, :T) matching (ID_CONTRATTI)");
        st.Set("ID", c.ID_CONTRATTI).Set("C", Taglia(c.CONTRATTO, 80)).Set("D", rec::Valore(c.DATA))
            .Set("N", Taglia(c.NUMERO, 30)).Set("NOTE", Taglia(c.NOTE, 1000)).Set("CLI", c.ID_CLI).Set("FORN", c.ID_FOR)
            .Set("T", c.TERMINATO);
        st.Execute();
    });
    return c.ID_CONTRATTI;
}

bool CancellaContratto(TSQLConnection& Dati, int id) {
    bool fatto = false;
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement conta(tr, "Select Count(ID_PN) as Conta From PN Where ID_CONTRATTI=:ID_CONTRATTI");
        conta.Set("ID_CONTRATTI", id);
        // The count and the delete share one transaction. Returning here leaves fatto false, which
        // tells the caller that the contract is still in use.
        if (conta.Next() && conta.GetInt(0) > 0) return;
        zel::db::Statement del(tr, "delete from CONTRATTI where ID_CONTRATTI = :ID");
        del.Set("ID", id);
        del.Execute();
        fatto = true;
    });
    return fatto;
}

// Builds the query from the filters given, all of which combine. For example tsogg 1, contratti 2
// and idFor 7 keep supplier 7's entries that have no contract.
std::vector<TRegistrazioneContratto> RegistrazioniPerContratti(TSQLConnection& Dati, int tsogg, int contratti, int idCli,
                                                                 int idFor) {
    std::string sql =
        "select X.ID_PN, coalesce(P.ID_CONTRATTI, 0), X.CAUSALE, X.NDOC, X.SOGGETTO, X.DATDOC, X.TOTOP "
        "from P_PN(null) X join PN P on P.ID_PN = X.ID_PN where X.RIVA > 0";
    if (contratti == 1) sql += " AND P.ID_CONTRATTI>0";
    if (contratti == 2) sql += " AND Coalesce(P.ID_CONTRATTI,0)=0";
    // Only 0 or 1 is ever written into the SQL; another value, such as -1, adds no filter.
    if (tsogg == 0 || tsogg == 1) sql += " AND X.TSOGG=" + std::to_string(tsogg);
    if (idCli > 0) sql += " AND X.ID_CLI=:ID_CLI";
    if (idFor > 0) sql += " AND X.ID_FOR=:ID_FOR";
    sql += " order by X.DATDOC, X.ID_PN";
    std::vector<TRegistrazioneContratto> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        // Bound under the same conditions that added the placeholders, so the two sets of tests
        // must change together.
        if (idCli > 0) st.Set("ID_CLI", idCli);
        if (idFor > 0) st.Set("ID_FOR", idFor);
        const auto t = [&](int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); };
        while (st.Next()) {
            TRegistrazioneContratto r;
            r.ID_PN = st.GetInt(0);
            r.ID_CONTRATTI = st.GetInt(1);
            r.CAUSALE = t(2);
            r.NDOC = t(3);
            r.SOGGETTO = t(4);
            if (!st.IsNull(5)) r.DATDOC = st.GetDateTime(5);
            r.TOTOP = st.IsNull(6) ? zel::Currency() : st.GetCurrency(6);
            v.push_back(r);
        }
    });
    return v;
}

void AssegnaContratto(TSQLConnection& Dati, const std::vector<int>& idPn, int idContratto) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        // One bound statement per entry: the keys never become SQL text.
        zel::db::Statement st(tr, "Update PN Set ID_CONTRATTI=:ID_CONTRATTI Where ID_PN = :ID_PN");
        for (int id : idPn) {
            // Both parameters are set on each pass of the one prepared statement. Contract 0 is
            // stored as 0, which the contract filter treats like NULL.
            st.Set("ID_CONTRATTI", idContratto).Set("ID_PN", id);
            st.Execute();
        }
    });
}

}  // namespace zelvora
