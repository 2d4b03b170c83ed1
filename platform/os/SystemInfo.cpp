/*
 * Reads the system's name from a file of NAME=value lines and derives the firewall's state from
 * several sources. ReadFirewallStatus asks them in a fixed order and stops at the first clear
 * answer: the live ruleset, the ufw settings, then the nftables service. Commands go through
 * RunCommand, which prefers the probe's own function when one is set.
 */
#include "platform/os/SystemInfo.h"

#include <chrono>
#include <fstream>
#include <map>

#include "platform/os/Process.h"

namespace zel::os {

namespace {

// An unreadable file gives an empty map. The split is at the first '=', so A=b=c gives "b=c". One
// matching pair of quotes is removed, escapes inside stay, and a repeated name keeps its last
// value.
std::map<std::string, std::string> Fields(const std::filesystem::path& file) {
    std::map<std::string, std::string> f;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos || line.empty() || line[0] == '#') continue;
        std::string v = line.substr(eq + 1);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
        f[line.substr(0, eq)] = v;
    }
    return f;
}

int RunCommand(const FirewallProbe& p, const std::vector<std::string>& argv, std::string& out) {
    if (p.Command) return p.Command(argv, out);
    RunOptions o;
    o.timeout = std::chrono::seconds(5);
    // Fixes the language of the output, which is searched for English words.
    o.process.environment["LC_ALL"] = "C";
    try {
        const RunResult r = Run(argv, o);
        out = r.stdoutText + r.stderrText;
        return r.timedOut ? 124 : r.exitCode;
    } catch (const std::exception&) {
        return 127;
    }
}

}  // namespace

std::string OperatingSystemName(const std::filesystem::path& osRelease) {
    const auto f = Fields(osRelease);
    if (auto it = f.find("PRETTY_NAME"); it != f.end() && !it->second.empty()) return it->second;
    const auto name = f.find("NAME");
    if (name == f.end()) return {};
    const auto version = f.find("VERSION");
    return version == f.end() ? name->second : name->second + " " + version->second;
}

FirewallStatus ReadFirewallStatus(const FirewallProbe& probe) {
    using K = FirewallStatus::Kind;
    std::string out;
    // The ruleset itself, where this user may read it (the administrator).
    if (RunCommand(probe, {"nft", "list", "ruleset"}, out) == 0) {
        if (out.find("hook input") != std::string::npos)
            return {K::Active, "nftables è attivo: le regole filtrano le connessioni in ingresso."};
        return {K::Inactive, "nftables non filtra le connessioni in ingresso: nessuna regola attiva."};
    }
    // ufw keeps its switch in a file anyone can read.
    std::error_code ec;
    if (std::filesystem::exists(probe.UfwConf, ec)) {
        const auto f = Fields(probe.UfwConf);
        const auto e = f.find("ENABLED");
        if (e != f.end() && e->second == "yes") return {K::Active, "ufw è attivo."};
        if (e != f.end() && e->second == "no") return {K::Inactive, "ufw è installato ma non è attivo."};
    }
    // The service that loads the ruleset at boot.
    out.clear();
    // RunCommand leaves out unchanged when the command cannot be run, so without the clear above,
    // old nft output would be matched below.
    const int servizio = RunCommand(probe, {"systemctl", "is-active", "nftables.service"}, out);
    // Position 0 matters: "inactive" contains "active" at position 2. The exit code is not tested,
    // as is-active returns non-zero for these states.
    if (out.find("inactive") == 0 || out.find("failed") == 0)
        return {K::Inactive, "Il servizio nftables non è attivo."};
    if (servizio == 0 && out.find("active") == 0) return {K::Active, "Il servizio nftables è attivo."};
    return {K::Unknown, "Stato del firewall non determinabile (né nftables né ufw lo indicano)."};
}

}  // namespace zel::os
