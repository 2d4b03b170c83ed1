#pragma once
// The rules of the server diagnostics window (TFParametriGlobali) and of the
// hand-off to the elevated setup tool: the settings it shows (passwords masked),
// the state names of the server's service, AdminLog.ini written for ZelAdmin and
// read back, and ZelAdmin started as root through pkexec.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ZelFunctionDB.h"
#include "platform/db/Connection.h"

namespace zelvora {

// What stands for a password on the screen: never the password, nor its length.
// An empty password stays empty.
std::string Mascherata(const std::string& password);

// One read-only line of the diagnostics window: caption and value.
struct TVoceParametro {
    std::string Etichetta;
    std::string Valore;
};
// The settings the program derived, in the window's order ("ZelDir" ... "Directory
// corrente"); the three passwords masked; the system by its own name and the
// firewall's state as nftables or ufw tell it. A folder that cannot be reached (a
// server share) shows empty.
std::vector<TVoceParametro> ParametriGlobali(const TVarGlob& g, const TServerFirebird& fb);

// 0 "FIREBIRD NON INSTALLATO", 1 "SERVICE_STOPPED" ... 7 "SERVICE_PAUSED",
// any other code its decimal text.
std::string StatoServizioToStr(std::uint32_t stato);

// The parameters of a connection as the test memo lists them, the password masked.
std::vector<std::string> ElencoParametri(const zel::db::ConnectionParams& p);
// Opens and closes a connection: `riuscita`, or the error text.
std::string ProvaConnessione(const zel::db::ConnectionParams& p, const std::string& riuscita);

// ---- AdminLog.ini -------------------------------------------------------------

// The section INPUT that the setup tool reads.
struct TRichiestaAdmin {
    std::string DataRoot, AggDir, BmpDir, ReportDir;
    std::optional<std::string> DocDir;  // written by the general routine only
    std::string FirebirdDir;
    int nAz = 0;
    std::string ComputerName;
    bool Fai_Alias = false, Fai_CondividiCartelle = false, Fai_TogliCondivisione = false;
    // A server's companies moved into the office folder (written only when asked).
    bool Fai_CartellaUfficio = false;
    // A program update the user cannot install: the package in AggDir and the
    // program folder (written only when asked).
    bool Fai_Aggiornamento = false;
    std::string Pacchetto, CartellaProgramma;
};
// The request for the installation `g` and its server `fb`: nAz counts the lines
// of section Aziende of Data.ini (none: 0); DocDir only with `conDocDir` (the
// program's general routine writes it, the diagnostics window does not).
TRichiestaAdmin RichiestaAdmin(const TVarGlob& g, const TServerFirebird& fb, bool conDocDir = false);

// Deletes `file` (so that an earlier run's OUTPUT never survives) and writes INPUT.
void ScriviAdminLog(const std::string& file, const TRichiestaAdmin& r);

// The section OUTPUT: ERRORE (any non-zero integer) and MSG_ERRORE.
struct TEsitoOutput {
    bool Errore = false;
    std::string Messaggio;
    // The office folder made (CartellaUfficio), its group, the companies moved
    // there and whether the database server must be started again.
    std::string CartellaUfficio, Gruppo, AziendeSpostate;
    bool RiavviaServer = false;
};
TEsitoOutput LeggiOutputAdmin(const std::string& file);

// ---- Elevation ------------------------------------------------------------------

inline constexpr const char* CartellaAzioniPolkit = "/usr/share/polkit-1/actions";

// Why pkexec cannot start `programma`: pkexec missing from `path` (a PATH-like
// list), or no polkit action in `azioni` naming that program. Empty when it can.
std::string ElevazioneNonDisponibile(const std::string& programma, const std::string& path,
                                     const std::string& azioni = CartellaAzioniPolkit);

// Starts a program elevated and waits for it: the program and its arguments in,
// its exit code out. Raises std::runtime_error (the reason in Italian) when it
// cannot be started.
using CAvvioElevato = std::function<int(const std::vector<std::string>& argv)>;
// The program's own: pkexec, after ElevazioneNonDisponibile; `attesa` runs every
// 50 ms while the tool works (the windows stay alive).
CAvvioElevato AvvioPkexec(std::function<void()> attesa = {});

struct TEsitoAzioniAdmin {
    bool Riuscito = false;
    // What the operator is told: "Errore comando privilegiato:" and the tool's
    // message, or why the tool could not run; empty on success.
    std::string Messaggio;
    // AdminLog.txt as the tool left it.
    std::string Log;
    TEsitoOutput Output;
};
// The hand-off: AdminLog.ini of `cartella` (a folder of the user's own) written,
// `zelAdmin` started elevated with that folder, OUTPUT read back. A refused or
// cancelled authentication, a tool that ends with an error and leaves no OUTPUT,
// and a tool that cannot be started are failures too.
TEsitoAzioniAdmin AzioniAdmin(const TRichiestaAdmin& r, const std::string& cartella, const std::string& zelAdmin,
                              const CAvvioElevato& avvia);

// The administrator actions of the program (a company added, a role changed):
// the request of `g` with DocDir, the installed ZelAdmin started through `avvio`.
// With CartellaUfficio (a workstation becoming the server) the companies move
// into the office folder the tool makes, asked once (a server whose settings name
// one keeps it), and the settings follow them even when a later step failed.
// Aliases alone on the embedded engine, which finds the companies' files itself,
// need no server: nothing started, none returned.
struct TAzioniAdmin {
    bool Alias = false, Condividi = false, TogliCondivisione = false, CartellaUfficio = false;
};
std::optional<TEsitoAzioniAdmin> AzioniAdminDelProgramma(TVarGlob& g, const TServerFirebird& fb,
                                                         TAzioniAdmin azioni, const CAvvioElevato& avvio);

// What the operator is told once the office folder is made.
std::string TestoCartellaUfficio(const TEsitoOutput& out);

}  // namespace zelvora
