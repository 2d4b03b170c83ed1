/*
 * Holds one destination row being typed for one customer. Prepara starts it, the editor fills it
 * through Riga, and Salva writes it and then drops it, so Prepara has to run again before another
 * can be saved.
 */
#include "app/documents/U_NuovaDestinazione.h"

#include "app/records/U_SchedaCliente.h"
#include "platform/core/Text.h"

namespace zelvora {

void TNuovaDestinazione::Prepara(int ID_CLI) {
    if (ID_CLI < 1) {
        riga_ = rDESTINAS();
        preparato_ = 0;
        return;
    }
    if (ID_CLI == preparato_ && Pronta()) return;
    preparato_ = ID_CLI;
    riga_ = rDESTINAS();
    riga_.SetID_CLI(ID_CLI);
    riga_.SetCODICE_UNIVOCO_UFFICIO(CodiceSdiNuovaDestinazione(amb_.Connessione(), ID_CLI, ""));
}

int TNuovaDestinazione::Salva() {
    if (!Pronta()) return 0;
    bool qualcosa = false;
    for (const std::string* s : {&riga_.RAG(), &riga_.INDI(), &riga_.CAP(), &riga_.NAZIONE(), &riga_.PROV(),
                                 &riga_.LOCALITA()})
        qualcosa = qualcosa || !zel::Trim(*s).empty();
    if (!qualcosa) return 0;
    const int id = riga_.Salva(amb_);
    // A save that gives no key leaves the row and its customer in place for another try.
    if (id > 0) {
        // The next one is a new row, not this one again.
        riga_ = rDESTINAS();
        preparato_ = 0;
    }
    return id > 0 ? id : 0;
}

}  // namespace zelvora
