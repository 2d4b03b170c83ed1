/*
 * Loads a customer at construction and rates its open amount against the credit thresholds. The
 * thresholds stay as loaded, while the open amount is summed afresh at each call.
 */
#include "app/records/U_ObjCliente.h"

namespace zelvora {

TdbCliente::TdbCliente(const TAmbienteRecord& amb, int ID) : amb_(amb) {
    FID_CLI = ID;
    LeggiLookup(amb_,
                "Select RAG, INDI, PROV, CAP, LOCALITA, NAZIONE, SCONTO, ALARM, ALARMPN, ID_LISTINO, ID_LISTINO2, "
                "ID_AGE, ID_BAN, ID_DES, ID_IVA, ID_NOMEDOC, ID_PAG, ID_PAG30, ID_SPE, ID_VAL, TRASP, PORTO, CCON, "
                "CFIS, PIVA, PRINBOL, RAGGB, FIDO_ATTIVA, FIDO_ROSSO, FIDO_GIALLO, MAFAT, ALARM_PRODUZIONE, CODC, "
                "FOTO, PREMIO_RICEVUTO, ID_DOC_PREMIO From CCC Where ID_CLI = :ID",
                {{"ID", ID}}, [this](const zel::db::Statement& st) { LeggiDa(st); },
                "Impossibile leggere i valori del cliente");
    FID_CLI = ID;
}

// With yellow 1000 and red 5000, an open 1000 gives 0, 3000 gives 1 and 5001 gives 2. Without a
// yellow threshold there is no middle step: up to red is 0, above it 2.
std::uint8_t LuceFido(zel::Currency aperto, zel::Currency giallo, zel::Currency rosso) {
    if (giallo > zel::Currency{}) {
        if (aperto <= giallo) return 0;
        if (aperto <= rosso) return 1;
        return 2;
    }
    return aperto <= rosso ? 0 : 2;
}

std::uint8_t TdbCliente::FidoValore() const {
    if (FFIDO_ATTIVA != 1) return 255;
    const zel::Currency aperto = LeggiValuta(
        amb_, "Select Sum(IMPOR) From SCADFA Where CF = 0 And ID_CHI = :ID And PAGATO = :P", {{"ID", FID_CLI}, {"P", 0}});
    return LuceFido(aperto, FFIDO_GIALLO, FFIDO_ROSSO);
}

}  // namespace zelvora
