#pragma once
// The database version driver run after every connection to a company database,
// and the writer of the user service's settings file ZelSvc.ini.
#include <functional>
#include <stdexcept>
#include <string>

#include "app/admin/U_AggDBNew.h"
#include "app/admin/U_AggDialoghi.h"
#include "app/admin/U_FAggDB.h"
#include "app/core/U_AggiornamentoSchema.h"
#include "platform/db/Connection.h"

namespace zelvora {

// What the driver needs of the global settings (the members of TVarGlob of the same names).
struct TImpostazioniAgg {
    int CartellaDati = 0;       // the open folder: 0 Dati, n Anno n
    std::string FBVendorLib;    // client library of the role
    std::string PwSYSDBA;       // database administrator password
    bool InstLocale = true;     // local installation
    std::function<std::string(int cartella)> dbPath;  // connection string of a folder's database
    std::string ZelDir;         // the program folder (AggDB.ZelDB lives there)
    int AnnoCorrente = 0;       // 0: the system clock's year
};

// VARIE of the APP row 41 of the connection's database, as an integer.
int LeggiVersioneDb(zel::db::Connection& conn);

// Brings the database of the main connection (`dati`, its parameters) to the
// program's version: the ladder below 313, then the instruction file. Errors of
// the upgrades are shown ("Errore generico nell'aggiornamento" and the error's
// text) and swallowed; errors connecting or reading the version propagate. A
// database newer than the program throws EDatabasePiuRecente before anything is
// written.
void AggiornaDatabase(const zel::db::ConnectionParams& dati, const TImpostazioniAgg& glob, const TScalaAgg& scala,
                      const IAggDialoghiPtr& dialoghi);

// TZelFunction.NuovoAggiornamento: the instruction-file upgrade of the company's
// databases from folder A on, the first at version verDB, towards Agg. Always true.
bool NuovoAggiornamento(int verDB, int Agg, int A, const TImpostazioniAgg& glob, const IAggDialoghiPtr& dialoghi);

// ---- ZelSvc.ini

using CCifraTesto = std::function<std::string(const std::string& chiaro, const std::string& passPhrase)>;

struct TImpostazioniServizio {
    std::string ZelDir;        // the program folder
    std::string Usr;           // the database user logged in
    std::string PwDb;          // that user's password
    std::string PwSYSDBA;      // the administrator password
    std::string FBVendorLib;   // the client library of the role
    CCifraTesto CifraTesto;    // the settings cipher
    std::string PassPhrase = "Pw4nRb8qLe";  // the service database pass phrase (a setting)
};

// Path of ZelSvc.ini under the program folder.
std::string FileIniServizio(const std::string& zelDir);

// Writes the Firebird section of ZelSvc.ini (folder ZelSvc/Conf created when
// missing); other sections and keys keep their values. The file is made readable
// by its owner only (an existing one too) before the password goes in.
void ScriviIniServizio(const TImpostazioniServizio& s);

}  // namespace zelvora
