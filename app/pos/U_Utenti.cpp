/*
 * Lists, saves and deletes the operators. The listing turns the stored password into a yes or no,
 * and saving takes a new password apart from the record, so the record never carries one. Saving
 * and deleting each run in a transaction of their own.
 */
#include "app/pos/U_Utenti.h"

#include <stdexcept>

#include "app/core/U_ObjComuni.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/journal/U_CausaliContabili.h"
#include "app/pos/U_OperatoreCassa.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

std::vector<TUtente> CaricaUtenti(zel::db::Transaction& tr) {
    std::vector<TUtente> v;
    zel::db::Statement st(tr,
                          "Select U.ID_UT, U.UTENTE, U.CODICE, U.CCO, P.DES, U.PSSWD From UTENTI U "
                          "Left Join PDC_IT P On P.CCO = U.CCO Order By U.ID_UT");
    auto testo = [&](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
    // PSSWD is only tested for being non-empty, which fills ConPassword; its text goes no further.
    while (st.Next())
        v.push_back({st.GetInt(0), testo(1), st.IsNull(2) ? 0 : st.GetInt(2), testo(3), testo(4), !testo(5).empty()});
    return v;
}

void SalvaUtente(TSQLConnection& dati, TUtente& u, const std::optional<std::string>& password) {
    const std::string nome = zel::UpperCase(zel::Trim(u.UTENTE));
    if (nome.empty()) throw std::runtime_error("Indicare il nome dell'operatore");
    // No password and an empty one differ: the first keeps what is stored, the second is refused.
    // Both checks come before the transaction opens, so a refusal draws no key.
    if (password && password->empty()) throw std::runtime_error("La password dell'operatore non può essere vuota");
    TTransazioneDati tr(dati);
    const bool nuovo = u.ID_UT <= 0;
    const int id = nuovo ? Pk(tr.Tr(), "ID_UTENTI") : u.ID_UT;
    std::string psswd;
    if (password) {
        psswd = HashPasswordOperatore(*password);
    } else if (!nuovo) {
        // The UPDATE below always writes PSSWD, so the stored value must be fetched and written
        // back; without this, changing just a name would wipe the password. A new operator saved
        // without one skips this and gets an empty Value.
        zel::db::Statement s(tr.Tr(), "Select PSSWD From UTENTI Where ID_UT = :I");
        s.Set("I", id);
        if (s.Next() && !s.IsNull(0)) psswd = s.GetString(0);
        // A password kept in clear from earlier is stored as its hash now.
        if (PasswordOperatoreInChiaro(psswd)) psswd = HashPasswordOperatore(psswd);
    }
    const std::string cco = zel::Trim(u.CCO);
    zel::db::Statement w(tr.Tr(), nuovo ? "Insert Into UTENTI (ID_UT, UTENTE, CODICE, CCO, PSSWD) Values (:I, :U, :C, :K, :P)"
                                        : "Update UTENTI Set UTENTE = :U, CODICE = :C, CCO = :K, PSSWD = :P Where ID_UT = :I");
    w.Set("I", id);
    w.Set("U", nome);
    w.Set("C", u.CODICE);
    w.Set("K", cco.empty() ? zel::db::Value() : zel::db::Value(cco));
    w.Set("P", psswd.empty() ? zel::db::Value() : zel::db::Value(psswd));
    w.Execute();
    const std::string des = cco.empty() ? std::string() : DescrizioneConto(tr.Tr(), cco);
    tr.Commit();
    // The record takes the stored form only after the commit: " mario " comes back as "MARIO",
    // with its key and the account's description.
    u.ID_UT = id;
    u.UTENTE = nome;
    u.CCO = cco;
    u.DES = des;
    u.ConPassword = !psswd.empty();
}

void EliminaUtente(TSQLConnection& dati, int ID_UT) {
    TTransazioneDati tr(dati);
    zel::db::Statement d(tr.Tr(), "Delete From UTENTI Where ID_UT = :I");
    d.Set("I", ID_UT);
    d.Execute();
    tr.Commit();
}

}  // namespace zelvora
