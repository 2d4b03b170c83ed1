/*
 * Gives new entries under a shared office folder the group's permissions and works out where the
 * shares and Data.ini lie. DaiPermessiUfficio acts only when the root passes CartellaDelGruppo,
 * then treats the given path and everything below it. The path functions read Zelvora.ini and fall
 * back to a default when a key is empty.
 */
#include "app/core/U_CartellaUfficio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/ini/IniFile.h"
#include "platform/os/Environment.h"
#include "platform/os/OsError.h"

namespace fs = std::filesystem;

namespace zelvora {

namespace {

void Permessi(const fs::path& p, mode_t modo) {
    struct stat st{};
    // Links are skipped because chmod would change their target, and other users' entries because
    // only the owner may change the mode. An entry that cannot be examined is passed over
    // silently.
    if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != ::geteuid()) return;
    if (::chmod(p.c_str(), modo) != 0) throw zel::os::OsError("Impossibile impostare i permessi di " + p.string(), errno);
}

std::string ConBarra(std::string s) {
    // Empty stays empty, so a missing folder does not become the root.
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

}  // namespace

bool CartellaDelGruppo(const std::string& cartella) {
    struct stat st{};
    // All three group bits are required: mode 02770 passes, 02750 does not.
    return !cartella.empty() && ::stat(cartella.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID) &&
           (st.st_mode & S_IRWXG) == S_IRWXG;
}

void DaiPermessiUfficio(const std::string& radice, const std::string& percorso) {
    if (!CartellaDelGruppo(radice)) return;
    const auto modo = [](const fs::path& p) {
        std::error_code ec;
        // The leading 2 is setgid, which makes entries created later inherit the folder's group.
        // The link itself is examined, so a link to a folder does not count as a folder.
        Permessi(p, fs::is_directory(fs::symlink_status(p, ec)) ? 02770 : 0660);
    };
    // The top entry comes first, so a folder has its owner's full rights before it is walked.
    modo(percorso);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(percorso, ec))) return;
    for (fs::recursive_directory_iterator it(percorso, ec), fine; !ec && it != fine; it.increment(ec)) modo(it->path());
    // A failed step ends the loop just as the end does; only ec tells the two apart.
    if (ec) throw zel::os::OsError("Impossibile leggere " + percorso + ": " + ec.message());
}

std::string CartellaCondivisioni(const std::string& zelDir) {
    const zel::ini::TIniFile zel(ConBarra(zelDir) + "Zelvora.ini");
    const std::string impostata = zel.ReadString("General", "CartellaCondivisioni", "");
    return impostata.empty() ? zel::os::DefaultSharesFolder(zelDir).string() : impostata;
}

std::string CartellaResLocale(const std::string& zelDir, const std::string& cartellaUfficio) {
    return (cartellaUfficio.empty() ? ConBarra(zelDir) : ConBarra(cartellaUfficio)) + "Res/";
}

std::string DataIniLocale(const std::string& zelDir) {
    const zel::ini::TIniFile zel(ConBarra(zelDir) + "Zelvora.ini");
    return CartellaResLocale(zelDir, zel.ReadString("General", "DataRoot", "")) + "Data.ini";
}

}  // namespace zelvora
