/*
 * Runs the registered set-up functions of a fixed list of modules in list order and undoes them in
 * reverse. Registration fills a process-wide map keyed by module name, and the guard's constructor
 * walks the list, not the map, so the order of registration has no effect. The done flags are
 * shared between guards, while each guard records what it alone has to undo.
 */
#include "app/core/U_Inizializzazione.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace zelvora {

namespace {
struct Modulo {
    std::function<void()> ini, fin;
    bool fatto = false;
};
// Built on the first call, so a registration made during static initialisation already finds the
// map.
std::map<std::string, Modulo, std::less<>>& Moduli() {
    static std::map<std::string, Modulo, std::less<>> m;
    return m;
}
}  // namespace

const std::vector<std::string_view>& OrdineInizializzazione() {
    static const std::vector<std::string_view> v = {
        "ZelXDK.Text", "ZelXDK.Threading.Internals", "ZelXDK.Threading", "ZelXDK.Reflection",
        "ZelXDK.Patterns.Event", "BufStreamReader", "ZelXDK.Text.Json", "ZelXDK.Text.Json.Serialization",
        "ZelXDK.Logging", "ZelXDK.Logging.Sinks.Internals", "ZelXDK.Threading.Processes", "ZelXDK.Logging.Sinks",
        "ZWH.Bootstrap.Internals", "ZelXDK.SeTC.IPC", "ZelXDK.Runtime.Diagnostics", "ZelXDK.Json.VCL",
        "ZWH.Hosting.Abstractions", "ZWH.Zel2Commerce.Internals", "ZWH.Data.Backup.Internals",
        "Zel.Core.Interop", "U_SvcSrv", "spservice", "U_ReportFunction",
    };
    return v;
}

void RegistraModulo(std::string_view modulo, std::function<void()> inizializza, std::function<void()> finalizza) {
    const auto& o = OrdineInizializzazione();
    if (std::find(o.begin(), o.end(), modulo) == o.end())
        throw std::invalid_argument("modulo sconosciuto: " + std::string(modulo));
    // Registering a name again replaces both functions but leaves the done flag as it was.
    auto& m = Moduli()[std::string(modulo)];
    m.ini = std::move(inizializza);
    m.fin = std::move(finalizza);
}

TInizializzazione::TInizializzazione() {
    for (std::string_view nome : OrdineInizializzazione()) {
        auto it = Moduli().find(nome);
        if (it == Moduli().end() || it->second.fatto) continue;
        if (it->second.ini) it->second.ini();
        // Set after the call, so an initialiser that throws is not marked as done.
        it->second.fatto = true;
        eseguiti_.emplace_back(nome);
    }
}

TInizializzazione::~TInizializzazione() {
    for (auto it = eseguiti_.rbegin(); it != eseguiti_.rend(); ++it) {
        auto m = Moduli().find(*it);
        if (m == Moduli().end()) continue;
        if (m->second.fin) {
            try {
                m->second.fin();
            } catch (...) {
                // Finalisation goes on for the modules below.
            }
        }
        // Clearing the flag lets a later guard initialise the module again.
        m->second.fatto = false;
    }
}

}  // namespace zelvora
