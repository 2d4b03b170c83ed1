#pragma once
// The loyalty service's settings: the one row of SHOPPING_PLUS (ID 1), read afresh
// at each use, and each till's code at the service (NOMEDOC.SHOPPING_PLUS of the
// cash-register document names). The password is stored enciphered under the
// installation's company pass phrase ("2$" + cipher text); one still in clear is
// read as it is and enciphered at the next save.
#include <string>
#include <vector>

namespace zel::db {
class Transaction;
}

namespace zelvora {

struct rShoppingPlus {
    std::string FIdUtente, FLogin, FPassword, FIdServ, FIdCampagna, FIdTerm;
    int FPeso = 0, FSoglia = 0, Fid_aaa = 0;
};

// Row 1 with the password in clear; no row: everything empty and 0.
rShoppingPlus LeggiShoppingPlus(zel::db::Transaction& tr, const std::string& frase);
// Updates row 1 (never inserts): false when there is no row.
bool SalvaShoppingPlus(zel::db::Transaction& tr, const rShoppingPlus& r, const std::string& frase);

// The item that stands for the partner card: codes and description ("" when none).
struct TArticoloShoppingPlus {
    std::string CODA, CODN, DES;
};
TArticoloShoppingPlus ArticoloShoppingPlus(zel::db::Transaction& tr, int idAaa);

struct TCassaShoppingPlus {
    int ID_NOMEDOC = 0;
    std::string NOMEDOC, SHOPPING_PLUS;
    bool PRE = false;  // this workstation's till
};
std::vector<TCassaShoppingPlus> CasseShoppingPlus(zel::db::Transaction& tr, int idDocCassa);
void SalvaCasseShoppingPlus(zel::db::Transaction& tr, const std::vector<TCassaShoppingPlus>& casse);

}  // namespace zelvora
