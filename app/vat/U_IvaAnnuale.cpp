/*
 * Runs the annual extraction through its stored procedure and finds the folder of the annual
 * templates.
 */
#include "app/vat/U_IvaAnnuale.h"

#include <filesystem>

#include "platform/db/Transaction.h"

namespace zelvora {

void EstraiIvaAnnuale(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al) {
    tr.Execute("Execute Procedure P_ESTRAI_IVA_ANNUALE(:DAL, :AL)", {{"DAL", Dal}, {"AL", Al}});
}

std::string CartellaIvaAnnuale(const std::string& reportDir) {
    namespace fs = std::filesystem;
    std::string ultima;
    std::error_code ec;
    for (fs::directory_iterator it(reportDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        // Names are compared as text, so "45-2" ranks above "45-10"; numbers of equal length are
        // needed for the highest one to win.
        if (nome.rfind("45-", 0) == 0 && it->is_directory(ec) && nome > ultima) ultima = nome;
    }
    if (ultima.empty()) return {};
    std::string dir = reportDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + ultima + "/";
}

}  // namespace zelvora
