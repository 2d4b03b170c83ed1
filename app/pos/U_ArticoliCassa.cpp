/*
 * Keeps the till's item buttons: loads them, finds the item of a typed code, and adds, changes or
 * deletes a button. Reads run in the caller's transaction, while each writing function opens one
 * of its own and commits it as its last database step. Adding and changing both end with
 * LeggiArticolo, so the record the caller holds has the new item's texts without reloading the
 * list.
 */
#include "app/pos/U_ArticoliCassa.h"

#include <stdexcept>

#include "app/core/U_ObjComuni.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {

void LeggiArticolo(zel::db::Transaction& tr, TArticoloCassa& a) {
    zel::db::Statement s(tr, "Select CODA, CODN, DES From AAA Where ID_AAA = :A");
    s.Set("A", a.ID_AAA);
    // Emptied before the read, so an item that is not found leaves blank texts and not those of
    // the previous one.
    a.CODA = a.CODN = a.DES = "";
    if (!s.Next()) return;
    auto testo = [&](int i) { return s.IsNull(i) ? std::string() : s.GetString(i); };
    a.CODA = testo(0);
    a.CODN = testo(1);
    a.DES = testo(2);
}

}  // namespace

std::vector<TArticoloCassa> CaricaArticoliCassa(zel::db::Transaction& tr) {
    std::vector<TArticoloCassa> v;
    // The left join keeps a button whose item is missing, with empty texts. The key as second sort
    // field fixes the order of buttons with equal ORD.
    zel::db::Statement s(tr,
                         "Select C.ID_AAA_CASSA, C.ID_AAA, C.ORD, A.CODA, A.CODN, A.DES From AAA_CASSA C "
                         "Left Join AAA A On A.ID_AAA = C.ID_AAA Order By C.ORD, C.ID_AAA_CASSA");
    auto testo = [&](int i) { return s.IsNull(i) ? std::string() : s.GetString(i); };
    auto intero = [&](int i) { return s.IsNull(i) ? 0 : s.GetInt(i); };
    while (s.Next()) v.push_back({intero(0), intero(1), intero(2), testo(3), testo(4), testo(5)});
    return v;
}

int ArticoloDaCodice(zel::db::Transaction& tr, const std::string& codiceDato) {
    const std::string codice = zel::Trim(codiceDato);
    if (codice.empty()) return 0;
    // Two queries in sequence give CODA precedence: a code that is one item's CODA and another's
    // CODN finds the first. Rows with D other than 0 are not found.
    for (const char* sql : {"Select First 1 ID_AAA From AAA Where CODA = :C And D = 0",
                            "Select First 1 ID_AAA From AAA Where CODN = :C And D = 0"}) {
        zel::db::Statement s(tr, sql);
        s.Set("C", codice);
        if (s.Next() && !s.IsNull(0)) return s.GetInt(0);
    }
    return 0;
}

TArticoloCassa AggiungiArticoloCassa(TSQLConnection& dati, int ID_AAA) {
    if (ID_AAA <= 0) throw std::runtime_error("Articolo non trovato");
    TTransazioneDati tr(dati);
    TArticoloCassa a;
    a.ID_AAA = ID_AAA;
    {
        zel::db::Statement m(tr.Tr(), "Select Max(ORD) From AAA_CASSA");
        // Max over an empty table still returns a row, holding null, so the first button gets 1.
        // With a highest ORD of 7 the new one gets 8.
        a.ORD = m.Next() && !m.IsNull(0) ? m.GetInt(0) + 1 : 1;
    }
    a.ID_AAA_CASSA = Pk(tr.Tr(), "ID_AAA_CASSA");
    zel::db::Statement i(tr.Tr(), "Insert Into AAA_CASSA (ID_AAA_CASSA, ID_AAA, ORD) Values (:K, :A, :O)");
    i.Set("K", a.ID_AAA_CASSA);
    i.Set("A", a.ID_AAA);
    i.Set("O", a.ORD);
    i.Execute();
    LeggiArticolo(tr.Tr(), a);
    tr.Commit();
    return a;
}

void CambiaArticoloCassa(TSQLConnection& dati, TArticoloCassa& a, int ID_AAA) {
    if (ID_AAA <= 0) throw std::runtime_error("Articolo non trovato");
    TTransazioneDati tr(dati);
    zel::db::Statement u(tr.Tr(), "Update AAA_CASSA Set ID_AAA = :A Where ID_AAA_CASSA = :K");
    u.Set("A", ID_AAA);
    u.Set("K", a.ID_AAA_CASSA);
    u.Execute();
    a.ID_AAA = ID_AAA;
    LeggiArticolo(tr.Tr(), a);
    tr.Commit();
}

// A key with no row deletes nothing and raises no error here.
void EliminaArticoloCassa(TSQLConnection& dati, int ID_AAA_CASSA) {
    TTransazioneDati tr(dati);
    zel::db::Statement d(tr.Tr(), "Delete From AAA_CASSA Where ID_AAA_CASSA = :K");
    d.Set("K", ID_AAA_CASSA);
    d.Execute();
    tr.Commit();
}

}  // namespace zelvora
