#pragma once
// TdbCliente: one customer row (CCC) read at construction, and its credit light.
#include <cstdint>

#include "app/records/U_ObjLettura.h"

namespace zelvora {

#define ZEL_LK_CLIENTE(X, S)                                                                        \
    X(ID_CLI, Intero, 0) X(RAG, Testo, 0) X(INDI, Testo, 0) X(PROV, Testo, 0) X(CAP, Testo, 0)      \
    X(LOCALITA, Testo, 0) X(NAZIONE, Testo, 0) X(SCONTO, Testo, 0) X(ALARM, Intero, 0)              \
    X(ALARMPN, Intero, 0) X(ID_LISTINO, Intero, 0) X(ID_LISTINO2, Intero, 0) X(ID_AGE, Intero, 0)   \
    X(ID_BAN, Intero, 0) X(ID_DES, Intero, 0) X(ID_IVA, Intero, 0) X(ID_NOMEDOC, Intero, 0)         \
    X(ID_PAG, Intero, 0) X(ID_PAG30, Intero, 0) X(ID_SPE, Intero, 0) X(ID_VAL, Intero, 0)           \
    X(TRASP, Intero, 0) X(PORTO, Intero, 0) X(CCON, Testo, 0) X(CFIS, Testo, 0) X(PIVA, Testo, 0)   \
    X(PRINBOL, Intero, 0) X(RAGGB, Breve, 0) X(FIDO_ATTIVA, Breve, 0) X(FIDO_ROSSO, Valuta, 0)      \
    X(FIDO_GIALLO, Valuta, 0) X(MAFAT, Valuta, 0) X(ALARM_PRODUZIONE, Intero, 0) X(CODC, Testo, 0)  \
    X(FOTO, Testo, 0) X(PREMIO_RICEVUTO, Intero, 0) X(ID_DOC_PREMIO, Intero, 0)

class TdbCliente {
public:
    TdbCliente(const TAmbienteRecord& amb, int ID);
    ZEL_LK_CAMPI(ZEL_LK_CLIENTE)
    // 0 green, 1 yellow, 2 red against the customer's open due dates; 255 when the
    // credit check is off (then nothing is read). Database errors reach the caller.
    std::uint8_t FidoValore() const;

private:
    TAmbienteRecord amb_;
};

// The credit light for an open amount and the two thresholds (equal counts as within).
std::uint8_t LuceFido(zel::Currency aperto, zel::Currency giallo, zel::Currency rosso);

}  // namespace zelvora
