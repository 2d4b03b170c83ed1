/*
 * Saves a transport sheet through the shared record writer, inside the transaction the caller
 * passes in.
 */
#include "app/records/recSCHEDA_TRASPORTO.h"

#include "app/records/recPNCONT.h"

namespace zelvora {

int rSCHEDA_TRASPORTO::SalvaIn(zel::db::Transaction& tr) {
    return ScriviRecord(*this, FID_SC_TRASP, tr, "SCHEDA_TRASPORTO", "ID_SC_TRASP", "ID_SCHEDA_TRASPORTO",
                        "Scheda trasporto");
}

}  // namespace zelvora
