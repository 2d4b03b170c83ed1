/*
 * Loads, changes and resets the prize campaign of the till. ImpostaPremio alters only the record
 * in memory, so a chosen prize reaches the table when ScriviCampagna is called. NuovaCampagna
 * works straight on the database, and a record loaded earlier must be read again to show the
 * reset.
 */
#include "app/pos/U_CampagnaPremi.h"

#include "app/core/U_ObjComuni.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {
std::string Testo(zel::db::Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); }
}  // namespace

TCampagnaPremi LeggiCampagna(zel::db::Transaction& tr) {
    TCampagnaPremi c;
    zel::db::Statement st(tr,
                          "Select P.CAMPAGNA, P.ID_AAA, A.CODA, A.CODN, A.DES, P.DAL, P.AL, P.ATTIVA From PREMI_CLIENTI P "
                          "Left Join AAA A On A.ID_AAA = P.ID_AAA Where P.ID_PREMI_CLIENTI = 1");
    // Without the row the caller gets an inactive campaign with no dates. The writes below are
    // plain updates, so they would then change nothing.
    if (!st.Next()) return c;
    c.CAMPAGNA = Testo(st, 0);
    c.ID_AAA = st.IsNull(1) ? 0 : st.GetInt(1);
    c.CODA = Testo(st, 2);
    c.CODN = Testo(st, 3);
    c.DES = Testo(st, 4);
    if (!st.IsNull(5)) c.DAL = st.GetDateTime(5);
    if (!st.IsNull(6)) c.AL = st.GetDateTime(6);
    c.ATTIVA = st.IsNull(7) ? 0 : st.GetInt(7);
    return c;
}

void ImpostaPremio(zel::db::Transaction& tr, TCampagnaPremi& c, int ID_AAA) {
    // Cleared before the lookup, so an id below 1 or one not found leaves no prize at all.
    c.ID_AAA = 0;
    c.CODA = c.CODN = c.DES = "";
    if (ID_AAA < 1) return;
    zel::db::Statement st(tr, "Select CODA, CODN, DES From AAA Where ID_AAA = :A");
    st.Set("A", ID_AAA);
    if (!st.Next()) return;
    c.ID_AAA = ID_AAA;
    c.CODA = Testo(st, 0);
    c.CODN = Testo(st, 1);
    c.DES = Testo(st, 2);
}

void ScriviCampagna(TSQLConnection& dati, const TCampagnaPremi& c) {
    TTransazioneDati t(dati);
    zel::db::Statement u(t.Tr(),
                         "Update PREMI_CLIENTI Set CAMPAGNA = :C, ID_AAA = :A, DAL = :D, AL = :L, ATTIVA = :T "
                         "Where ID_PREMI_CLIENTI = 1");
    u.Set("C", c.CAMPAGNA);
    // No prize is stored as null, not as 0; LeggiCampagna turns the null back into 0.
    u.Set("A", c.ID_AAA > 0 ? zel::db::Value(c.ID_AAA) : zel::db::Value());
    u.Set("D", c.DAL);
    u.Set("L", c.AL);
    u.Set("T", c.ATTIVA);
    u.Execute();
    t.Commit();
}

void NuovaCampagna(TSQLConnection& dati) {
    TTransazioneDati t(dati);
    t.Tr().Execute(
        "Update PREMI_CLIENTI Set CAMPAGNA = NULL, ID_AAA = NULL, DAL = NULL, AL = NULL, ATTIVA = 0 "
        "Where ID_PREMI_CLIENTI = 1");
    // Same transaction as the reset above: if this update fails, the old campaign is not committed
    // as emptied.
    t.Tr().Execute("Update CCC Set PREMIO_RICEVUTO = 0, ID_DOC_PREMIO = 0");
    t.Commit();
}

}  // namespace zelvora
