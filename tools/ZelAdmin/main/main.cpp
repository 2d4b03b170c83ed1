// ZelAdmin [--radice <folder>] [<folder of AdminLog.ini>]: the elevated setup tool.
// Started by pkexec for the main program; without a folder, AdminLog.ini lies
// beside the executable. --radice puts the system files under a test folder and
// is refused under pkexec.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/os/Environment.h"
#include "tools/ZelAdmin/ZelAdmin.Setup.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    ZelAdmin::TSistema s;
    fs::path cartella;
    bool radice = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--radice" && i + 1 < argc) {
            s.Radice = argv[++i];
            radice = true;
        } else if (cartella.empty() && !a.starts_with("--")) {
            cartella = a;
        } else {
            std::cerr << "Uso: ZelAdmin [--radice <cartella>] [<cartella di AdminLog.ini>]" << std::endl;
            return 2;
        }
    }
    const char* pkexecUid = std::getenv("PKEXEC_UID");
    if (radice && pkexecUid) {
        std::cerr << "--radice non è ammesso con pkexec" << std::endl;
        return 2;
    }
    try {
        s.Programma = zel::os::ProgramFolder();
        if (cartella.empty()) cartella = s.Programma;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 2;
    }
    std::error_code ec;
    if (!cartella.is_absolute() || !fs::is_directory(cartella, ec)) {
        std::cerr << "Cartella di AdminLog.ini non valida: " << cartella << std::endl;
        return 2;
    }
    if (pkexecUid) {
        // Root writes into the caller's folder: only a folder of the caller's own, and
        // never through a link planted there.
        struct stat st{};
        const uid_t uid = static_cast<uid_t>(std::strtoul(pkexecUid, nullptr, 10));
        if (::lstat(cartella.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_uid != uid && st.st_uid != 0)) {
            std::cerr << "La cartella " << cartella << " non appartiene all'utente che ha chiesto l'operazione" << std::endl;
            return 2;
        }
        for (const char* f : {"AdminLog.ini", "AdminLog.txt"})
            if (fs::is_symlink(cartella / f, ec)) {
                std::cerr << (cartella / f) << " è un collegamento: rifiutato" << std::endl;
                return 2;
            }
        s.Utente = uid;
        const int codice = ZelAdmin::Esegui(cartella, s);
        for (const char* f : {"AdminLog.ini", "AdminLog.txt"})
            if (::lchown((cartella / f).c_str(), uid, static_cast<gid_t>(-1)) != 0) {
                // a file that is not there has no owner to give back
            }
        return codice;
    }
    return ZelAdmin::Esegui(cartella, s);
}
