#pragma once
// The rules of the maintenance and settings window (TFManutenzione): when the
// compaction may run, what the network page shows for an installation type, the
// companies list, the grid-layout reset, the administrator password check.
#include <optional>
#include <string>
#include <vector>

#include "app/core/U_Tipi.h"
#include "platform/db/Services.h"

namespace zelvora {

// The compaction restores a fresh backup over the database: it runs only while
// at most one other attachment (the user service's) is on the database besides
// the program's main connection.
bool CompattazionePossibile(int altriCollegati);

// The installation types the window offers, in the list's order.
const std::vector<TTipoLan>& TipiInstallazione();
// The position of a type in that list; -1 for the others.
int IndiceTipoLan(TTipoLan tipo);

// What the network page shows for an installation type (TFManutenzione.AggiornaRete).
struct TControlliRete {
    bool Utenti = false;                 // the users (key) button enabled
    std::optional<bool> Puntini;         // the "..." button visible; nullopt: unchanged
    bool Server = false;                 // server name caption and value shown
    bool Client = false;                 // client name caption and value shown
};
// nullopt for the types that change nothing (those to be configured).
std::optional<TControlliRete> ControlliRete(TTipoLan tipo);
// The users button asks the administrator password for these types first.
bool UtentiConPasswordAdmin(TTipoLan tipo);

// One row of the companies grid: "#" (none for the company of the identity
// settings when Data.ini lists no company) and "Azienda".
struct TRigaAziendaManutenzione {
    std::optional<int> Numero;
    std::string Nome;
};
// From the "n=name" lines of section Aziende; no line at all: one row with ragSoc.
std::vector<TRigaAziendaManutenzione> RigheAziende(const std::vector<std::string>& listaAz, const std::string& ragSoc);

// "Reset griglie": deletes the grid-layout file. True when it is gone (or was
// never there); false when it could not be deleted.
bool ResetGriglie(const std::string& fileGriglie);

// The administrator password proved by a login of the database administrator on
// the role's server (`servizio`, its password replaced by `password`). On the
// embedded engine, which authenticates nobody, the typed text is compared with
// the stored one (`memorizzata`). A refused login is false; a server that cannot
// be reached raises zel::db::DbError.
bool VerificaPasswordAdmin(zel::db::ServiceParams servizio, const std::string& password,
                           const std::string& memorizzata);

// The folder under which the servers' shares are mounted ("Cartella delle
// condivisioni"): an absolute path, created (for its owner only) when missing,
// that belongs to this user. Empty when it may be used; otherwise what is wrong
// and what to do, in the words the window shows.
std::string ControllaCartellaCondivisioni(const std::string& cartella);

}  // namespace zelvora
