// ZelBackup [kind]: backs up every company of the installation, one after the
// other, each into its own archive. kind: 0 none (lists the companies), 1 daily,
// 2 weekly, 3 unattended, 4 manual. The scheduled tasks start it with 1 or 2.
//
// Exit code 0 when every company was saved; 1 when one or more failed or when the
// company list is missing or empty (each reason is written to standard error);
// 2 for a bad argument.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/admin/backup/U_ObjBackup.h"
#include "libs/suite/U_CartellaProgramma.h"
#include "platform/core/Text.h"
#include "platform/ini/IniFile.h"

using namespace zelvora;

int main(int argc, char** argv) {
    const std::string programDir = CartellaProgramma();
    const std::string zelIni = programDir + "Zelvora.ini";
    std::cout << "Zelvora.ini: " << zelIni << "\n";
    const zel::ini::TIniFile zel(zelIni);
    const auto tipoLan = static_cast<TTipoLan>(zel.ReadInteger("General", "TipoLan", 0));
    const std::string serverName = zel.ReadString("General", "Server_name", "");
    std::cout << "TipoLan: " << static_cast<int>(tipoLan) << "\n";

    const std::string dataIni = PercorsoDataIni(programDir, tipoLan, serverName);
    std::error_code ec;
    const bool elenco = !dataIni.empty() && std::filesystem::is_regular_file(dataIni, ec);
    const int nAziende = elenco ? static_cast<int>(zel::ini::TIniFile(dataIni).ReadSection("Aziende").size()) : 0;
    // The engine is found through the system's client configuration: no library folder of our own.
    std::cout << "ServerPath: " << "\n";

    int tipo = 0;
    if (argc > 1 && argv[1][0] != '\0') {
        const std::string arg = argv[1];
        if (arg.find_first_not_of("0123456789") != std::string::npos || arg.size() > 9) {
            std::cerr << "ZelBackup: \"" << arg << "\" non è un tipo di backup valido (0-4)\n";
            return 2;
        }
        tipo = std::stoi(arg);
    }
    std::cout << "TipoBk: " << tipo << "\n";
    std::cout << "numero Aziende:" << nAziende << "\n";
    // A scheduled run that saved nothing must not pass for one that saved everything.
    if (!elenco || nAziende == 0) {
        std::cout.flush();
        if (dataIni.empty())
            std::cerr << "ZelBackup: questa installazione non ha un elenco delle aziende (Data.ini): niente da salvare\n";
        else if (!elenco)
            std::cerr << "ZelBackup: elenco delle aziende non trovato (" << dataIni << "): niente da salvare\n";
        else
            std::cerr << "ZelBackup: nessuna azienda nella sezione [Aziende] di " << dataIni << ": niente da salvare\n";
        return 1;
    }

    int falliti = 0;
    for (int i = 1; i <= nAziende; ++i) {
        const std::string az = "Az" + std::to_string(i);
        std::cout << "\n******************************\n\n";
        std::cout << "Azienda: " << az << "\n";
        try {
            TZelBackup bk(programDir);
            std::cout << "Prima di fare il backup" << std::endl;
            const bool ok = bk.FaiBackup(static_cast<TTipoBackup>(tipo), az);
            std::cout << "\nBackupDir: " << bk.getBackupDir() << "\nDB: " << bk.getDB() << "\nBK: " << bk.getBK()
                      << "\nAZ: " << bk.getAZ() << "\n\n";
            std::cout << "BkDir: " << bk.getBkDir() << "\nNomeFileBackup: " << bk.getNomeFileBackup() << "\n";
            std::cout << "Dopo fatto il backup\n";
            if (!ok) {
                ++falliti;
                for (const auto& e : bk.Errori())
                    std::cerr << "ZelBackup: " << az << ": " << e << "\n";
            }
        } catch (const std::exception& e) {
            ++falliti;
            std::cerr << "ZelBackup: " << az << ": " << e.what() << "\n";
        }
        std::cout << "\n******************************\n\n";
    }
    std::cout.flush();
    if (falliti > 0) {
        std::cerr << "ZelBackup: backup non riuscito per " << falliti << " aziende su " << nAziende << "\n";
        return 1;
    }
    return 0;
}
