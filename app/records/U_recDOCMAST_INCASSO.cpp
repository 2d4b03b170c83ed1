/*
 * Saves one rDOCMAST_INCASSO row through shared helpers: SalvaIn writes inside the caller's
 * transaction, while Salva starts from the program's surroundings in amb.
 */
#include "app/records/U_recDOCMAST_INCASSO.h"

#include "app/records/recPNCONT.h"

namespace zelvora {

int rDOCMAST_INCASSO::SalvaIn(zel::db::Transaction& tr) {
    return ScriviRecord(*this, FID_DOCMAST_INCASSO, tr, "DOCMAST_INCASSO", "ID_DOCMAST_INCASSO", "ID_DOCMAST_INCASSO",
                        "DOCMAST_INCASSO");
}

int rDOCMAST_INCASSO::Salva(const TAmbienteRecord& amb) { return SalvaSemplice(*this, amb, "DOCMAST_INCASSO"); }

}  // namespace zelvora
