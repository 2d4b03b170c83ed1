#pragma once
// The payment kinds of the till (TIPO_INCASSO) with the ledger account their
// takings are posted to. Kinds 1 cash, 2 card and 3 cheques are fixed; a kind
// already used by receipts is kept.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

struct TTipoIncasso {
    int ID_TIPO_INCASSO = 0;  // 0: new
    std::string TIPO_INCASSO, CCO, DES;
};

std::vector<TTipoIncasso> CaricaTipiIncasso(zel::db::Transaction& tr);
// Writes the kind (a new one takes its key); the account's description comes back in DES.
void SalvaTipoIncasso(TSQLConnection& dati, TTipoIncasso& t);
// Why the kind cannot be deleted (the user's message), empty when it can.
std::string DivietoEliminazioneTipoIncasso(zel::db::Transaction& tr, const TTipoIncasso& t);
// Deletes it, refused (std::runtime_error with the message) as above.
void EliminaTipoIncasso(TSQLConnection& dati, const TTipoIncasso& t);

}  // namespace zelvora
