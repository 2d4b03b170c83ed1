#pragma once
// The main program's start-up wiring, shared by main() and the tests that run
// the program: the unit initialisations, the Qt backend, the main connection
// with its post-connect sequence (shared modules, user service, background
// worker), the start-up sequence and, with a screenshot asked, the unattended
// run that saves the main window as a picture.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/U_DopoConnessione.h"
#include "app/core/U_ServizioUtente.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

namespace zelvora {

class TAvvioDati;
class TFormMain;

struct TOpzioniProgramma {
    // --screenshot <file.png>: runs without waiting for anyone (message boxes get
    // their first button, a window with an OK button gets it pressed, any other is
    // closed; all of it on the standard error) and saves the main window.
    std::string Screenshot;
    // The user service and the background worker's client; empty: the local
    // user service of the program folder, no worker client.
    IServizioUtentePtr Servizio;
    IWorkerHostPtr Worker;
    // Answers the modal windows of an unattended run; empty: the automatic answers.
    std::shared_ptr<zel::ui::IModalRunner> Risposte;
    // Answers the plain message boxes of an unattended run; empty: OK, on the standard error.
    std::shared_ptr<zel::ui::IDialogPort> Messaggi;
    // Called at the end of an unattended run, before anything is torn down.
    std::function<void(TAvvioDati&, TFormMain&)> AllaFine;
    // Where a verified update unpacks and how the program starts again after it;
    // empty: the installed program folder, this executable detached.
    std::string CartellaAggiornamento;
    std::function<void()> Riavvia;    // Whether this user may write the program folder; empty: the system's answer.
    // Where not, the update goes to the setup tool as root.
    std::function<bool(const std::string&)> CartellaScrivibile;
    // Starts the setup tool elevated and waits for its exit code; empty: pkexec.
    std::function<int(const std::vector<std::string>&)> AvvioElevato;
};

// Reads the command line (--screenshot <file>).
TOpzioniProgramma OpzioniDaRigaDiComando(int argc, char** argv);

// Runs the program; the exit code.
int EseguiProgramma(int argc, char** argv, TOpzioniProgramma opzioni);

}  // namespace zelvora
