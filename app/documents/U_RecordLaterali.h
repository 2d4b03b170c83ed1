#pragma once
// Side records a document header copies from: a goods destination of the
// customer, a recharge or fund rate, and the three default invoice expenses.
// Each reads its row once when built and keeps no hold on the database.
#include <string>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

class TDbDestinazione {
public:
    // A read error warns "Impossibile leggere i valori della Destinazione"; the
    // fields read before it keep their values.
    TDbDestinazione(const TAmbienteRecord& amb, int ID_DES);

    int FID_DES = 0;
    std::string FNAZIONE, FINDI, FCAP, FRAG, FLOCALITA, FPROV, FCOD_CLIENTE, FCOD_COOP, FCOD_SOCIO, FCUP, FCIG,
        FCODICE_UNIVOCO_UFFICIO, FNUMDOC;
    TDataNull FDATADOC;
    int FTIPO_ORDINE = 0;
    std::string FEDI_UNB, FEDI_GLN_SOCIETA, FEDI_COD_NEG_GLOBALE;
};

// A database error reaches the caller.
class TDbRIVALSA_CASSA {
public:
    TDbRIVALSA_CASSA(const TAmbienteRecord& amb, int ID);

    int FID_RIVALSA_CASSA = 0;
    std::string FDES;
    zel::Currency FPER;
    std::string FCCO;
    zel::Currency FID_IVA;  // a VAT code held as an amount
};

// The first three rows of SPESE_FATTURA by key; with fewer rows the later slots
// repeat the last one. A database error reaches the caller.
class TdbSpeseFattura {
public:
    explicit TdbSpeseFattura(const TAmbienteRecord& amb);

    struct Slot {
        int ID_SPESE_FATTURA = 0;
        std::string SPESE;
        int ID_IVA = 0;
        zel::Currency IMP_SPESE;
        std::string CCO;
        zel::Currency PER;
    };
    Slot Spesa[3];
};

}  // namespace zelvora
