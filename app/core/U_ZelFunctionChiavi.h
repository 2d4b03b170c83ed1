#pragma once
// Keys, counters and numbering of the utility object: new primary keys from the
// database's key procedures, the twelve master-data generators kept in step
// between the company database and the first year database, serial numbers,
// document numbers, the order of VAT-register protocol numbers, the fiscal-year
// check of a document date and the ledger code of a customer or supplier.
//
// Every number is taken inside the caller's transaction by one statement that
// reads and advances it (a generator, a key procedure, UPDATE ... RETURNING), so
// two workstations never receive the same number.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/U_Tipi.h"
#include "app/core/U_ZelFunctionBase.h"
#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"

namespace zel::db {
class Dataset;
class Transaction;
}  // namespace zel::db

namespace zelvora {

// Runs the key procedure `Procedura` (no inputs, the new key as its first output)
// and returns that key. Database errors reach the caller; a name that is not a
// plain identifier raises zel::SysUtils::EArgumentException.
int Pk(zel::db::Transaction& dati, std::string_view Procedura);
// The keys of several key procedures (each with the new key as its only output) in
// one round trip: `quante` keys of each, in the order asked.
std::vector<int> Pks(zel::db::Transaction& dati, const std::vector<std::pair<std::string_view, int>>& richieste);

// When `ds` is inserting: sets its field `Campo` to Pk(Procedura), or Pk(Campo)
// when Procedura is empty. An error goes to the warning box and the field stays.
// In any other state nothing happens.
void Contatore(zel::db::Transaction& dati, zel::db::Dataset& ds, std::string_view Campo,
               std::string_view Procedura = {}, const CAvviso& avviso = {});
// When `D` is inserting: sets `Campo` to Pk(ST); errors reach the caller.
void Chiave(zel::db::Transaction& dati, zel::db::Dataset& D, std::string_view Campo, std::string_view ST);

// How the generator step reaches the databases of the company.
struct TGeneratori {
    // The database of a folder (cdDati, cdAnno1, ...) on a connection of its own,
    // or nullptr when it cannot be reached (the silent connection test).
    std::function<zel::db::Connection*(TCartellaDati)> Connessione;
    // The folder open now (TVarGlob::CartellaDati).
    TCartellaDati Cartella = cdDati;
    // The workstation switch NoSync: generators are read in the open database only.
    bool NoSync = false;
    CAvviso Avviso;
};

// Connections of their own to the databases of the company's folders, for the
// generator step: opened on first use with the main connection's parameters and
// the folder's database path (TVarGlob::dbPath), then kept. A database that cannot
// be opened gives nullptr, silently (it is tried again on the next call).
class TConnessioniCartelle {
public:
    TConnessioniCartelle(zel::db::ConnectionParams principale, std::function<std::string(TCartellaDati)> percorso);
    ~TConnessioniCartelle();
    TConnessioniCartelle(const TConnessioniCartelle&) = delete;
    TConnessioniCartelle& operator=(const TConnessioniCartelle&) = delete;

    zel::db::Connection* operator()(TCartellaDati cartella);

private:
    zel::db::ConnectionParams principale_;
    std::function<std::string(TCartellaDati)> percorso_;
    std::map<TCartellaDati, std::unique_ptr<zel::db::Connection>> aperte_;
};

// Advances generator G by one in the open database and, for cdDati and cdAnno1,
// brings the other of the two up to the larger value; that value is the key.
// A generator is only ever moved forward. A failed read shows two warnings (where,
// then the error) and counts as 0.
int newIDGeneratore(const TGeneratori& gen, std::string_view G);

// New keys of the twelve master-data tables. A generator result below 1 falls
// back to the table's key procedure on `dati`, with the warning "Errore chiave
// primaria " + key name. newID_AAA also treats an error of the generator step as
// 0; the others let it reach the caller.
int newID_AAA(const TGeneratori& gen, zel::db::Transaction& dati);
int newID_CLI(const TGeneratori& gen, zel::db::Transaction& dati);
int newID_FOR(const TGeneratori& gen, zel::db::Transaction& dati);
int newID_BAN(const TGeneratori& gen, zel::db::Transaction& dati);
int newID_AGE(const TGeneratori& gen, zel::db::Transaction& dati);
int newID_CAUS(const TGeneratori& gen, zel::db::Transaction& dati);
int newID_PAGAMEN(const TGeneratori& gen, zel::db::Transaction& dati);
int newID_IVA(const TGeneratori& gen, zel::db::Transaction& dati);
int newID_LOTTO(const TGeneratori& gen, zel::db::Transaction& dati);
int newID_SPE(const TGeneratori& gen, zel::db::Transaction& dati);
int newID_ASPM(const TGeneratori& gen, zel::db::Transaction& dati);
int newID_VAL(const TGeneratori& gen, zel::db::Transaction& dati);

// A new key through `nuovoID` (one of the above) with the generators of the
// folders' own databases, each reached at `percorso(folder)` with the main
// connection's login, for a run of one key.
using TNuovoID = int (*)(const TGeneratori&, zel::db::Transaction&);
int NuovoIDCartelle(TNuovoID nuovoID, zel::db::Transaction& dati, const zel::db::ConnectionParams& principale,
                    std::function<std::string(TCartellaDati)> percorso, TCartellaDati aperta, bool noSync,
                    const CAvviso& avviso);

// Serial number: Fisso, then the filler repeated (Lunghezza - length of Fisso -
// digits of N) times, then N. Lunghezza below 1: Fisso and N alone.
std::string NSerie(int N, std::string_view Fisso, int Lunghezza, std::string_view riempitivo);
// When Num is at least the series' next number N: N = Num + 1 (one statement, so
// N only moves forward). Returns whether the series changed.
bool IncrementaNSerie(zel::db::Transaction& dati, int ID_NSERIE, int Num);
// The next number of a document type, taken from its series (the series moves on).
int NUM_DOC(zel::db::Transaction& dati, int ID_NOMEDOC);
// Left-padded with blanks to 20 characters; longer texts unchanged.
std::string NumDoc(std::string_view txt);

// Whether protocol NPROT of VAT register RIVA fits between the entries before and
// after DATA; a misfit shows its warning and gives false.
bool ControlloProtocollo(zel::db::Transaction& dati, int NPROT, zel::TDateTime DATA, int RIVA,
                         const CAvviso& avviso = {});
// Warns when DataDoc lies outside [inizio, fine] (the fiscal year).
void controlloDataDoc(zel::TDateTime DataDoc, zel::TDateTime inizio, zel::TDateTime fine,
                      const CAvviso& avviso = {});
// Ten-character ledger code: the first four characters of cod, zeros, then ID.
std::string CodiceCliFor(std::string_view ID, std::string_view cod);

}  // namespace zelvora
