/*
 * Loads a document name in two stages: one joined query for the document, its type and its
 * numbering, then one TDbAD lookup for each of the four charge keys that the query brought back.
 */
#include "app/records/U_ObjNomeDoc.h"

#include "app/records/U_ObjAD.h"
#include "platform/core/Text.h"

namespace zelvora {

TDbNomeDoc::TDbNomeDoc(const TAmbienteRecord& amb, int ID) {
    // The inner join means that a document without a TIPODOC row gives no row at all, while one
    // without a numbering series is still read.
    LeggiLookup(amb,
                "Select NOMEDOC.ID_NOMEDOC, NOMEDOC.ID_NUM, NOMEDOC.ID_TIPODOC, NOMEDOC.NOMEDOC, NOMEDOC.ID_CAUS, "
                "NOMEDOC.ID_M, NOMEDOC.IVA, NOMEDOC.REPORT, NOMEDOC.REPORT_MAIL, NOMEDOC.ID_M2, NOMEDOC.ID_AD1, "
                "NOMEDOC.ID_AD2, NOMEDOC.ID_AD3, NOMEDOC.ID_AD4, NOMEDOC.ID_CT, NOMEDOC.ID_VAL, NOMEDOC.ID_RIV, "
                "NOMEDOC.ID_SPESE_P, NOMEDOC.ID_CASSA, NOMEDOC.SHOPPING_PLUS, TIPODOC.CS, TIPODOC.PN, TIPODOC.EURO2, "
                "TIPODOC.CLI, TIPODOC.DA, TIPODOC.V, TIPODOC.SF, TIPODOC.SEGNO, NUMERAZIONE.NUM, NUMERAZIONE.CAR, "
                "NUMERAZIONE.NOME, NUMERAZIONE.PRE_POST From TIPODOC Inner Join NOMEDOC On "
                "NOMEDOC.ID_TIPODOC = TIPODOC.ID_TIPODOC Left Outer Join NUMERAZIONE On "
                "NUMERAZIONE.ID_NUM = NOMEDOC.ID_NUM Where NOMEDOC.ID_NOMEDOC = :ID",
                {{"ID", ID}}, [this](const zel::db::Statement& st) { LeggiDa(st); },
                "Impossibile leggere i valori del Documento");
    FCS = zel::Trim(FCS);
    // Must follow the read above, which fills these keys. The three arrays run in step: index 2
    // takes ID_AD3 and fills AD3_PER and AD3_CCO.
    const int chiavi[4] = {FID_AD1, FID_AD2, FID_AD3, FID_AD4};
    zel::Currency* per[4] = {&FAD1_PER, &FAD2_PER, &FAD3_PER, &FAD4_PER};
    std::string* cco[4] = {&FAD1_CCO, &FAD2_CCO, &FAD3_CCO, &FAD4_CCO};
    for (int i = 0; i < 4; ++i) {
        TDbAD ad(amb, chiavi[i]);
        *per[i] = ad.PER();
        *cco[i] = ad.CCO();
    }
}

}  // namespace zelvora
