#pragma once
// What the backup, restore and new-company windows take from the program: the
// settings of the open company, its record's identification code and name, the
// scheduler of this workstation and the steps around a restore. The main program
// fills it once the main window is up; the windows read it when they open.
#include <functional>
#include <memory>
#include <string>

#include "app/admin/backup/U_BackupPianificato.h"
#include "app/core/U_GlobaliZel.h"

namespace zelvora {

struct TAmbienteFinestreBackup {
    std::function<TVarGlob*()> VarGlob;
    // The company record's identification code and business name.
    std::function<std::string()> CodiceId;
    std::function<std::string()> RagSoc;
    // Where the scheduled tasks go (default: the system's).
    std::function<std::unique_ptr<IPianificatore>()> Pianificatore;
    std::function<void()> FermaServizioUtente;
    std::function<void()> ChiudiConnessione;
    std::function<int()> UtentiConnessi;
    // After a new company: the server's aliases and, when asked, the shares.
    std::function<void(bool condividi)> AzioniAdmin;
};

void ImpostaAmbienteFinestreBackup(TAmbienteFinestreBackup amb);
const TAmbienteFinestreBackup& AmbienteFinestreBackup();

// Registers TFBackup, TFRipristino and TFAziendeAggMod with the window registry.
void RegistraFinestreBackup();

}  // namespace zelvora
