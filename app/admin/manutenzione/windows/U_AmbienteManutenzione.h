#pragma once
// What the maintenance window, the script runner and the administrator password
// dialog take from the program. The main program fills it once the main window
// is up; the windows read it when they open. Every member may stay empty.
#include <functional>
#include <string>

#include "app/admin/manutenzione/U_ParametriGlobali.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "platform/db/Connection.h"
#include "platform/db/Services.h"

namespace zelvora {

struct TAmbienteManutenzione {
    std::function<TVarGlob*()> VarGlob;
    std::function<TVariabiliINI*()> Ini;
    // The database the main connection is on, as a connection reaches it.
    std::function<zel::db::ConnectionParams()> ParametriDati;
    // Attachments to the company database besides the program's main connection.
    std::function<int()> UtentiConnessi;
    std::function<void()> FermaServizioUtente;
    std::function<void()> ScriviIniServizio;
    // After the stop of "Riavvio SVC": joins the service again, or opens the main
    // connection (which joins it) when that is closed.
    std::function<void()> RiavviaServizio;
    // The company-identity name, for a Data.ini that lists no company.
    std::function<std::string()> RagSoc;
    // Where the administrator logs in to prove the password (the server of the role).
    std::function<zel::db::ServiceParams()> ServizioAdmin;
    // The users list of the database server, modally.
    std::function<void()> MostraUtenti;
    // The company dialog: 0 to add a company, n to rename company n.
    std::function<void(int numero)> DialogoAzienda;
    std::function<void()> ChiudiProgramma;
    // Caps Lock is on; empty: off.
    std::function<bool()> CapsLock;
    // The database server of this machine (configuration folder, service unit);
    // empty: the system's.
    std::function<TServerFirebird()> ServerFirebird;
    // Starts the setup tool elevated; empty: through pkexec.
    CAvvioElevato AvvioElevato;
};

void ImpostaAmbienteManutenzione(TAmbienteManutenzione amb);
const TAmbienteManutenzione& AmbienteManutenzione();

// Registers TFManutenzione, TFProcedureFirebird, TFPasswordAdmin, TFPassaClient,
// TFTest, TFParametriGlobali and TFTEST_CONNNESSIONE.
void RegistraFinestreManutenzione();

}  // namespace zelvora
