#pragma once
// The operators (UTENTI) with their ledger account. A password is kept only as
// the salted hash of U_OperatoreCassa: it is never read back to the screen.
#include <optional>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

struct TUtente {
    int ID_UT = 0;  // 0: new
    std::string UTENTE;
    int CODICE = 0;
    std::string CCO, DES;
    bool ConPassword = false;  // a password (hash or, from earlier, clear text) is stored
};

std::vector<TUtente> CaricaUtenti(zel::db::Transaction& tr);
// Writes the operator (a new one takes its key from ID_UTENTI; the name goes
// upper case; the account's description comes back in DES). `password`: a new
// password to store as its hash; none keeps the stored one, but a password
// still in clear is replaced by its hash.
void SalvaUtente(TSQLConnection& dati, TUtente& u, const std::optional<std::string>& password);
void EliminaUtente(TSQLConnection& dati, int ID_UT);

}  // namespace zelvora
