/*
 * Moves the loyalty settings, the partner-card item and the tills' codes between their tables and
 * plain records. The functions work in the transaction they are handed and none commits, so the
 * caller's commit decides whether a save stays. The password crosses the cipher both ways with the
 * same pass phrase: deciphered on reading, enciphered on saving. Null columns come back as empty
 * text or 0.
 */
#include "app/pos/U_ShoppingPlus.h"

#include "libs/suite/U_GlobaliAzienda.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {
std::string T(zel::db::Statement& s, int i) { return s.IsNull(i) ? std::string() : s.GetString(i); }
int I(zel::db::Statement& s, int i) { return s.IsNull(i) ? 0 : s.GetInt(i); }
}  // namespace

rShoppingPlus LeggiShoppingPlus(zel::db::Transaction& tr, const std::string& frase) {
    rShoppingPlus r;
    zel::db::Statement s(tr, "SELECT ID_UTENTE, LOGIN, PSSWRD, ID_SERV, ID_CAMPAGNA, ID_TERM, PESO, SOGLIA, ID_AAA "
                             "FROM SHOPPING_PLUS WHERE ID = 1");
    if (!s.Next()) return r;
    r.FIdUtente = T(s, 0);
    r.FLogin = T(s, 1);
    r.FPassword = ChiaveNegozioInChiaro(T(s, 2), frase);
    r.FIdServ = T(s, 3);
    r.FIdCampagna = T(s, 4);
    r.FIdTerm = T(s, 5);
    r.FPeso = I(s, 6);
    r.FSoglia = I(s, 7);
    r.Fid_aaa = I(s, 8);
    return r;
}

bool SalvaShoppingPlus(zel::db::Transaction& tr, const rShoppingPlus& r, const std::string& frase) {
    {
        // An UPDATE that matches no row changes nothing and does not fail, so the row is looked
        // for first to be able to answer false.
        zel::db::Statement c(tr, "SELECT 1 FROM SHOPPING_PLUS WHERE ID = 1");
        if (!c.Next()) return false;
    }
    zel::db::Statement s(tr, "UPDATE SHOPPING_PLUS SET ID_UTENTE = :U, LOGIN = :L, PSSWRD = :P, ID_SERV = :S, "
                             "ID_CAMPAGNA = :C, ID_TERM = :T, PESO = :PESO, SOGLIA = :SOGLIA, ID_AAA = :A WHERE ID = 1");
    s.Set("U", r.FIdUtente);
    s.Set("L", r.FLogin);
    s.Set("P", CifraChiaveNegozio(r.FPassword, frase));
    s.Set("S", r.FIdServ);
    s.Set("C", r.FIdCampagna);
    s.Set("T", r.FIdTerm);
    s.Set("PESO", r.FPeso);
    s.Set("SOGLIA", r.FSoglia);
    s.Set("A", r.Fid_aaa);
    s.Execute();
    return true;
}

TArticoloShoppingPlus ArticoloShoppingPlus(zel::db::Transaction& tr, int idAaa) {
    TArticoloShoppingPlus a;
    // LeggiShoppingPlus gives 0 for a null ID_AAA, so 0 means no item is set and no query is run.
    if (idAaa == 0) return a;
    zel::db::Statement s(tr, "SELECT CODA, CODN, DES FROM AAA WHERE ID_AAA = :ID");
    s.Set("ID", idAaa);
    if (s.Next()) a = {T(s, 0), T(s, 1), T(s, 2)};
    return a;
}

std::vector<TCassaShoppingPlus> CasseShoppingPlus(zel::db::Transaction& tr, int idDocCassa) {
    std::vector<TCassaShoppingPlus> v;
    zel::db::Statement s(tr, "SELECT ID_NOMEDOC, NOMEDOC, SHOPPING_PLUS FROM NOMEDOC WHERE ID_TIPODOC = 11 ORDER BY ID_NOMEDOC");
    while (s.Next()) {
        TCassaShoppingPlus c{I(s, 0), T(s, 1), T(s, 2), false};
        c.PRE = c.ID_NOMEDOC == idDocCassa;
        v.push_back(c);
    }
    return v;
}

void SalvaCasseShoppingPlus(zel::db::Transaction& tr, const std::vector<TCassaShoppingPlus>& casse) {
    // One statement is run again for each till with new parameters. The ID_TIPODOC test keeps an
    // id of another document kind from being touched, and only the code is written: changes to
    // NOMEDOC or PRE in the list are ignored.
    zel::db::Statement s(tr, "UPDATE NOMEDOC SET SHOPPING_PLUS = :C WHERE ID_NOMEDOC = :ID AND ID_TIPODOC = 11");
    for (const TCassaShoppingPlus& c : casse) {
        s.Set("C", c.SHOPPING_PLUS);
        s.Set("ID", c.ID_NOMEDOC);
        s.Execute();
    }
}

}  // namespace zelvora
