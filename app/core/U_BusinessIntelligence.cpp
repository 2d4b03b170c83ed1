/*
 * Reads and writes one folder setting in an ini file, completing the default on reading and the
 * path on writing.
 */
#include "app/core/U_BusinessIntelligence.h"

#include <filesystem>

#include "platform/ini/IniFile.h"

namespace zelvora {

std::string CartellaBusinessIntelligence(const std::string& fileIni, const std::string& scambioDir) {
    std::string predefinita = scambioDir;
    // An empty exchange folder stays empty; adding the slash would turn it into the root folder.
    if (!predefinita.empty() && predefinita.back() != '/') predefinita += '/';
    return zel::ini::TIniFile(fileIni).ReadString("BusinessIntelligence", "Directory", predefinita);
}

void ScriviCartellaBusinessIntelligence(const std::string& fileIni, const std::string& cartella) {
    std::string assoluta = cartella;
    if (!cartella.empty()) {
        std::error_code ec;
        const auto p = std::filesystem::absolute(cartella, ec);
        // When the path cannot be made absolute, it is stored as typed.
        if (!ec) assoluta = p.string();
    }
    zel::ini::TIniFile(fileIni).WriteString("BusinessIntelligence", "Directory", assoluta);
}

}  // namespace zelvora
