#pragma once
// Data migrations run after every connection to a company database, beyond the
// schema upgrade:
//   A  every connection: the description of the TD18 automatism;
//   B  once per database: the reverse-charge set-up (VAT rates, accounts, registers,
//      causals, numberings, document names, automatisms);
//   C  once per program version: workstation switches, report file names, search
//      definitions, withholding types of the charges, and
//   D  inside C, once per database: the document types of the electronic invoice.
//
// Each migration writes its rows in one transaction together with the APP row
// that records it ran, so a failure leaves the database as it was and a finished
// migration never runs again. Files, dialogs and settings outside the database are
// touched only after the commit.
#include <functional>
#include <string>

#include "app/core/U_Tipi.h"
#include "app/core/U_ZelFunctionBase.h"
#include "platform/db/Connection.h"

namespace zelvora {

class TVariabiliINI;

// APP rows that record the migrations done on the database.
inline constexpr int AppMigrazioneVersione = 10502;  // VARIE: the program version whose migration C ran

struct TAmbienteMigrazioni {
    zel::db::Connection* Dati = nullptr;  // the main connection
    TCartellaDati CartellaDati = cdDati;  // the folder open (D11 warns only on the master database)
    std::string ReportDir;                // the company's report folder (TVarGlob::ReportDir)
    std::string Persona = "0";            // TDatiAzienda::Persona of the open company
    std::string VersioneProgramma;        // "4.20.527"
    TVariabiliINI* Ini = nullptr;         // VersINI, Beta, Debug of the workstation (may be null)
    std::string EmailAssistenza = "assistenza@zelvora.it";  // the maker's support address
    std::string UrlManualeFE = "https://www.zelvora.it/manuali/fattura-elettronica.pdf";
    CAvviso Avviso;                        // the standard warning
    CMessaggio Dialogo;                    // one-button message dialog (caption, text)
    std::function<void(const std::string& url)> ApriUrl;
    std::function<void()> AttivaOrdinamentoColonne;  // TVariabiliDB::Attiva_Ordinamento_colonne_ricerca := 1
};

// What a run did (for the caller and the tests).
struct TEsitoMigrazioni {
    bool B = false;  // the reverse-charge set-up was written
    bool C = false;  // the version migration ran
    bool D = false;  // the document-type migration ran
};

// Migration A.
void MigrazioneA(const TAmbienteMigrazioni& amb);
// Migration B when the database holds neither the VAT rate "RFEXUE" nor the APP
// record of it. True when written. When a group of accounts has none of its nine
// codes free nothing is written and a warning says why.
bool MigrazioneB(const TAmbienteMigrazioni& amb);
// Migration C (with D) when the program version differs from the workstation's
// VersINI or from the version recorded in the database. The workstation part (switches,
// report names) runs only for the first; the database part only for the second. Both
// records are written when done.
TEsitoMigrazioni MigrazioneC(const TAmbienteMigrazioni& amb);

// A and B (post-connect step 15).
TEsitoMigrazioni MigrazioniConnessione(const TAmbienteMigrazioni& amb);

// The payment method code for a payment term's description: "MP01" ... or "".
std::string CodiceModalitaPagamento(const std::string& descrizione);

}  // namespace zelvora
