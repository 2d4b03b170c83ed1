#pragma once
// The credits and debits a sales document applies as a percentage (AD), each with
// its ledger account and, for a withholding, its payment reason, kind and
// tax-collection code.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

struct TAccreditoAddebito {
    int ID_AD = 0;
    std::string DES, CCO, PR, TIPO_RITENUTA, COD_TC;
    zel::Currency PER;
    std::string PDC_DES;  // the account's description (read, never written)
    // "Cod. Sottoconto": the account and its description.
    std::string Sottoconto() const { return CCO + " " + PDC_DES; }
};

std::vector<TAccreditoAddebito> AccreditiAddebiti(TSQLConnection& Dati);
// Inserts (key 0: from the ID_AD procedure) or updates; the key.
int SalvaAccreditoAddebito(TSQLConnection& Dati, TAccreditoAddebito r);
void CancellaAccreditoAddebito(TSQLConnection& Dati, int id);

}  // namespace zelvora
