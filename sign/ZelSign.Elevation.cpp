/*
 * Starts the program again through pkexec and waits for its exit code. RunElevated first asks
 * ElevationUnavailable whether pkexec and a matching polkit action exist, and raises its text if
 * not. It then polls the child, running the pump between checks.
 */
#include "sign/ZelSign.Elevation.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "libs/foundation/hosting/ZelXDK.Hosting.h"
#include "sign/ZelSign.Certificates.h"
#include "platform/os/Process.h"

namespace ZelSign {

std::string ElevationUnavailable(const std::string& program, const std::string& path, const std::string& actions) {
    namespace fs = std::filesystem;
    std::error_code ec;
    bool pkexec = false;
    std::stringstream dirs(path);
    // Stops at the first executable pkexec; empty entries of the list are skipped.
    for (std::string d; std::getline(dirs, d, ':') && !pkexec;)
        pkexec = !d.empty() && ::access((fs::path(d) / "pkexec").c_str(), X_OK) == 0;
    if (!pkexec)
        return "Impossibile riavviare come amministratore: pkexec non è installato (pacchetto Debian \"pkexec\").";
    // A plain text search, so the path must match exactly. The closing tag keeps "/usr/bin/sign"
    // from matching an entry for "/usr/bin/sign2".
    const std::string annotation = "\"org.freedesktop.policykit.exec.path\">" + program + "</annotate>";
    // A missing or unreadable folder sets ec, which ends the loop and leads to the "no action"
    // message.
    for (fs::directory_iterator it(actions, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".policy") continue;
        std::ifstream in(it->path());
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find(annotation) != std::string::npos) return {};
    }
    return "Impossibile riavviare come amministratore: nessuna azione polkit in " + actions + " per " + program +
           " (reinstallare Zelvora).";
}

bool TPkexecElevation::IsAdmin() { return ::geteuid() == 0; }

std::optional<int> TPkexecElevation::RunElevated(const std::vector<std::string>& args) {
    const char* path = std::getenv("PATH");
    const std::string why = ElevationUnavailable(ZelXDK::Hosting::ProgramPath(), path ? path : "");
    if (!why.empty()) throw ESigningError(why);
    std::vector<std::string> argv{"pkexec", ZelXDK::Hosting::ProgramPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    zel::os::Process child;
    try {
        child = zel::os::Process::Start(argv);
    } catch (const std::exception&) {
        // Nothing means the start itself failed; a refused authorisation comes back as a non-zero
        // exit code of pkexec.
        return std::nullopt;
    }
    while (!child.HasExited()) {
        if (_pump) _pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return child.ExitCode();
}

}  // namespace ZelSign
