#pragma once
// The shared modules of the records subsystem as the program holds them: the
// lookup data (TDatiComuni), the e-invoice code tables (TFEPA_TABELLE) and the
// shared searches (TFComuni), one instance each for the whole run, loaded by the
// post-connect sequence after every connection.
#include <memory>

#include "app/core/U_DopoConnessione.h"
#include "app/records/U_Comuni.h"
#include "app/records/U_DatiComuni.h"
#include "app/records/U_FEPA_TABELLE.h"

namespace zelvora {

class TModuliCondivisi {
public:
    explicit TModuliCondivisi(TAmbienteComuni amb);
    // Fills the post-connect steps 4 (ApriFEPA), 8 (CreaPopRicerca) and 14
    // (CaricaDatiComuni) with this instance's modules.
    void Collega(TAmbienteDopoConnessione& a);

    TDatiComuni& DatiComuni() { return dati_; }
    TFEPA_TABELLE& FEPA() { return fepa_; }
    TFComuni& Comuni() { return comuni_; }

private:
    TDatiComuni dati_;
    TFEPA_TABELLE fepa_;
    TFComuni comuni_;
};

// The program's instance (nullptr until the main program creates it).
TModuliCondivisi* ModuliCondivisi();
void ImpostaModuliCondivisi(TModuliCondivisi* m);
// The record environment a window opens with: the program instance's, an empty one
// while there is none.
TAmbienteRecord AmbienteRecordCondiviso();

}  // namespace zelvora
