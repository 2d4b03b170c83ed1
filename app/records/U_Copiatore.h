#pragma once
// TCopiatore: copies a master row just created (customer, supplier, item ...) with
// its child rows and its counter from one fiscal year's database into another's,
// so the same key names the same record in both years. One operation is one
// transaction on the target: a failure leaves nothing half-copied. The counter is
// only ever moved forward.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/U_Tipi.h"
#include "platform/db/Connection.h"

namespace zelvora {

class TCopiatore {
public:
    // `percorso` gives the database of a folder (TVarGlob::dbPath); `noSync` is the
    // workstation's NoSync switch. A database that does not open disables copying.
    TCopiatore(TCartellaDati da, TCartellaDati a, const zel::db::ConnectionParams& principale,
               const std::function<std::string(TCartellaDati)>& percorso, bool noSync);
    ~TCopiatore();

    bool CopiaOK() const { return copiaOK_; }

    bool CopiaAgente(int ID);
    bool CopiaAliquotaIva(int ID);
    bool CopiaArticolo(int ID);
    bool CopiaAspettoMerce(int ID);
    bool CopiaBanca(int ID);
    bool CopiaCausale(int ID);
    bool CopiaCliente(int ID);
    bool CopiaFornitore(int ID);
    bool CopiaPagamento(int ID);
    bool CopiaSottoconto(int ID);
    bool CopiaValuta(int ID);
    bool CopiaVettore(int ID);

private:
    struct Figli {
        const char* tabella;
        const char* where;  // on :ID
        const char* escludi;
    };
    bool Copia(const char* tabella, const char* chiave, const char* escludiMaster, const std::vector<Figli>& figli,
               const char* numeratore);
    bool copiaOK_ = false;
    int ID_ = 0;
    zel::db::Connection conDa_, conA_;
};

// A record saved for the first time goes into the other of the two most recent
// fiscal years: from the current year (cdDati) into the previous one (cdAnno1) and
// back; nothing is copied from an older year. Runs `copia` on a copier between
// them and returns what it returns (false when nothing was copied: an older year,
// synchronisation off, a database that does not answer). A database error while
// copying raises, the target left as it was.
bool CopiaAnnoAdiacente(TCartellaDati aperta, const zel::db::ConnectionParams& principale,
                        const std::function<std::string(TCartellaDati)>& percorso, bool noSync,
                        const std::function<bool(TCopiatore&)>& copia);

// One row of the item comparison between two years.
struct TDifferenzaArticolo {
    int ID = 0;
    int ID_AAA0 = 0, ID_AAA1 = 0;
    std::string CODA0, CODN0, DES0, CODA1, CODN1, DES1;
    int D0 = 0, D1 = 0, ID_PADRE0 = 0, ID_PADRE1 = 0;
    bool D_CODA = false, D_CODN = false, D_DES = false, D_D = false, D_ID_PADRE = false, D_ID_AAA = false;
};
// Items present in one year only, or whose codes or description differ (after
// trimming). `progresso` receives 0..100.
std::vector<TDifferenzaArticolo> ConfrontaArticoli(zel::db::Connection& anno0, zel::db::Connection& anno1,
                                                   const std::function<void(int)>& progresso = {});

}  // namespace zelvora
