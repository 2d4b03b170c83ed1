#pragma once
// The utility object's routines for the database server and the connection:
// opening the main connection on demand, silent and interactive connection tests,
// the Firebird server's service and configuration files on this machine, the
// company folder tree, the privilege of the process, the on-disk format of a
// database, and the computer and user names.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/U_ObjComuni.h"
#include "app/core/U_Tipi.h"
#include "app/core/U_ZelFunctionBase.h"

namespace zelvora {

// ---- Connection --------------------------------------------------------------

// True at once when `Dati` is attached; otherwise attaches it. A failure shows
// "Non riesco ad aprire il database" + CRLF + " Errore: " + the error and gives false.
bool ConnettiDB(TSQLConnection& Dati, const CAvviso& messaggio = {});
// Whether the database of folder `Annata` can be opened; never a message.
bool testConnessioneSilent(const TAmbienteDati& amb, TCartellaDati Annata);
// A login to the server's security service. A failure is shown ("Password
// errata !" for SYSDBA, ...) and gives false. `amb` gives the two message boxes.
bool TestConnessione(const std::string& Server, const std::string& Utente, const std::string& psswrd,
                     const TAmbienteDati& amb);
// Whether a TCP connection to port 3050 of `Server` is established. A name that
// cannot be resolved raises zel::os::OsError.
bool TestPorta3050(const std::string& Server, int porta = 3050);

// One ICMP echo to `Server` through the system's ping program; a failure is shown
// in the plain message box with its reason and gives false.
bool Ping(const std::string& Server, const CAvviso& messaggio = {});

// ---- The Firebird server on this machine ----------------------------------------

// Where the server is: its configuration folder (firebird.conf, databases.conf),
// its service unit and how service commands run. Tests point them elsewhere.
struct TServerFirebird {
    std::string CartellaConf = "/etc/firebird/3.0/";
    std::string Servizio = "firebird3.0";
    // Runs a command (argument vector) and gives its exit status and output;
    // empty: the platform's child processes.
    std::function<int(const std::vector<std::string>& argv, std::string& uscita)> Comando;
};

// Service states as the old platform numbered them.
inline constexpr std::uint32_t SERVICE_STOPPED = 1;
inline constexpr std::uint32_t SERVICE_START_PENDING = 2;
inline constexpr std::uint32_t SERVICE_STOP_PENDING = 3;
inline constexpr std::uint32_t SERVICE_RUNNING = 4;

// The service's state, or 0 when it cannot be queried.
std::uint32_t ServiceGetStatus(const TServerFirebird& fb, const std::string& sService);
// Starts / stops the service and waits for its state (up to `attesaMs`); true when
// it ended running / stopped. A service already in that state gives false.
bool ServiceStart(const TServerFirebird& fb, const std::string& sService, int attesaMs = 30000);
bool ServiceStop(const TServerFirebird& fb, const std::string& sService, int attesaMs = 30000);
std::uint32_t FirebirdStatus(const TServerFirebird& fb);
// Without the privilege to control services the refusal is reported and nothing
// is done (the program does not restart itself). Otherwise the outcome is shown:
// "Firebird Avviato !" / "Firebird non è avviato !", "Firebird arrestato !" /
// "Non riesco ad arrestare Firebird !".
bool FirebirdStart(const TServerFirebird& fb, const CAvviso& avviso = {});
bool FirebirdStop(const TServerFirebird& fb, const CAvviso& avviso = {});

// The server's configuration folder, with a trailing '/'.
std::string firebirdDir(const TServerFirebird& fb);
// Activates "RemoteServiceName = gds_db" and "RemoteServicePort = 3050" in the
// server's firebird.conf (saved only when a line changed). A missing file shows
// "Installare Firebird prima di configurare Zelvora." and gives false.
bool ApriPorteFB(const TServerFirebird& fb, const CAvviso& avviso = {});
// Whether the database client library can be loaded.
bool FirebirdClientEsiste();
// Moves the folder FromDir into toDir (created when missing); true on success.
bool MoveDir(const std::string& FromDir, const std::string& toDir);
// Prepares the engine configuration of the program folder: firebird.conf with the
// engine's root folder, and databases.conf with the 20 aliases of every company
// 1..nAz under pathDati (Firebird 3 has no separate engine folder: the program
// folder). File errors raise. Always true.
bool CaricaVersioneFirebird(TgsServerVersion Versione, const std::string& pathDati, int nAz,
                            const std::string& cartellaProgramma);
// Creates DataRoot/Az<n>/ and its 20 database folders for every company.
void CreaCartelleDB(const TVarGlob& g);

// ---- Privilege -------------------------------------------------------------------

// Whether the process holds the privilege that the administrator actions need
// (effective user root, or the capability to administer the system). The command
// line plays no part.
bool isZelAdmin();

// ---- Database format ----------------------------------------------------------------

// The on-disk format of database `DB` (an alias, a path or "server:alias"),
// opened as SYSDBA with the settings' administrator password. An engine that
// cannot read the file names the format it found; any other failure is shown in
// the plain message box and gives svUnknown.
TgsServerVersion VersioneDB(const std::string& DB, const TAmbienteDati& amb);
// Checks the format of the main connection's database before it opens. Firebird
// 3 is the current format; a database in an older one cannot be read by any engine
// on this machine, so its conversion is refused with a message (a client then
// ends the program through `Termina`). Always true.
bool ControllaFirebird(const TAmbienteDati& amb, const std::function<void()>& Termina);
// "Firebird 3.0" and the like; svUnknown gives `testo` back.
std::string GetTextServerVersion(TgsServerVersion AServerVersion, const std::string& testo = {});

// ---- Names ----------------------------------------------------------------------------

std::string GetComputerName();
// "Sconosciuto ?" when it cannot be read.
std::string GetUserFromWindows();
// Computer name and user name, upper case without blanks, joined by "_".
std::string Nome_utente_pc();

}  // namespace zelvora
