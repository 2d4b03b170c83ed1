/*
 * Keeps a VAT summary row's code and rate in step and writes the row, alone or inside a caller's
 * transaction.
 */
#include "app/records/recCAST_IVA.h"

#include "app/records/U_ObjIva.h"
#include "app/records/recPNCONT.h"

namespace zelvora {

void rCAST_IVA::Init(int ID) {
    if (ID == 0) *this = rCAST_IVA{};
}

void rCAST_IVA::SetID_IVA(const TAmbienteRecord& amb, int ID) {
    // Setting the code already held does no lookup and keeps the present rate.
    if (ID == FID_IVA) return;
    FID_IVA = ID;
    TDbIVA iva(amb, ID);
    FIVA_ALIVA = iva.Aliquota() / 100;
}

int rCAST_IVA::SalvaIn(zel::db::Transaction& tr) {
    return ScriviRecord(*this, FID_CAST_IVA, tr, "CAST_IVA", "ID_CAST_IVA", "ID_CAST_IVA", "Riga Iva");
}

int rCAST_IVA::Salva(const TAmbienteRecord& amb) { return SalvaSemplice(*this, amb, "Riga Iva"); }

}  // namespace zelvora
