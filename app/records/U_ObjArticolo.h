#pragma once
// TdbArticolo: one item (AAA with its size, colour and "other" variant names),
// and the questions about it that need a query of their own.
#include <string>

#include "app/records/U_ObjLettura.h"

namespace zelvora {

#define ZEL_LK_ARTICOLO(X, S)                                                                              \
    X(ACQ, Valuta, 0) X(COLORE, Testo, 0) X(QUA_2, Valuta, 0) X(GIACENZA, Valuta, 0) X(ORD_CLI, Valuta, 0) \
    X(IMBAL, Valuta, 0) X(SCONTO2, Valuta, 0) X(QUA_1, Valuta, 0) X(RAEE, Valuta, 0) X(SCONTO1, Valuta, 0) \
    X(ORD_FOR, Valuta, 0) X(RIORD, Valuta, 0) X(NUMERIC1, Intero, 0) X(ID_VAL, Intero, 0)                 \
    X(LOGIC1, Intero, 0) X(LOGIC2, Intero, 0) X(ID_CAT, Intero, 0) X(ID_UM, Intero, 0) X(ID_IVA, Intero, 0) \
    X(ID_M, Intero, 0) X(ID_ASPM, Intero, 0) X(ALTRO, Testo, 0) X(CHAR2, Testo, 0) X(RAEE_CCO, Testo, 0)   \
    X(CODN, Testo, 0) X(CHAR1, Testo, 0) X(CHAR3, Testo, 0) X(CODA, Testo, 0) X(TAGLIA, Testo, 0)          \
    X(CCO, Testo, 0) X(DES, Testo, 0) X(DATA2, Data, 0) X(DATA1, Data, 0) X(ID_AAA, Intero, 0)             \
    X(ID_NSERIE, Intero, 0) X(SCORTA, Valuta, 0) X(EVAS, Intero, 0) X(PESO, Valuta, 0)                     \
    X(ID_PAG_AAA, Intero, 0) X(DISTBASE, Intero, 0) X(DETTAGL, Intero, 0) X(PROVVIG, Valuta, 0)            \
    X(TIPO_PROV, Intero, 0) X(PUNTI, Valuta, 0)

class TdbArticolo {
public:
    TdbArticolo(const TAmbienteRecord& amb, int ID);
    ZEL_LK_CAMPI(ZEL_LK_ARTICOLO)

    // The images folder + "A" + the letter (first character of N) + the key padded to 6 digits.
    std::string Foto(std::string_view N) const;
    // Of the most recent purchase from that supplier ("" / 0 when none).
    std::string getCODF(int id_for) const;
    int getID_AAA_FOR(int id_for) const;
    // "S", or "SD" for the parent of a bill of materials that is not a base one.
    std::string getTipoScarico() const;
    bool HaVarianti() const;
    zel::Currency GiacenzaM(int Id_m) const;
    zel::Currency Listino(int id_l) const;
    // The price list's commission when above 0, else the item's own.
    zel::Currency GetProv(int id_l) const;

private:
    TAmbienteRecord amb_;
};

}  // namespace zelvora
