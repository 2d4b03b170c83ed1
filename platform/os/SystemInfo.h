#pragma once
// What this machine is, in the words the program shows: the operating system's
// name and the state of its firewall.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zel::os {

// The system's own name from os-release (PRETTY_NAME; else NAME and VERSION);
// empty when the file says nothing.
std::string OperatingSystemName(const std::filesystem::path& osRelease = "/etc/os-release");

struct FirewallStatus {
    enum class Kind { Active, Inactive, Unknown };
    Kind State = Kind::Unknown;
    std::string Text;  // what was found, in Italian, as the program shows it
};

// Where the firewall's state is read; the real machine's by default, a test's otherwise.
struct FirewallProbe {
    // Runs a command (nft, systemctl); its exit code and output. Empty: the
    // program found on PATH, with a short time-out; 127 when it is not there.
    std::function<int(const std::vector<std::string>& argv, std::string& out)> Command;
    std::filesystem::path UfwConf = "/etc/ufw/ufw.conf";
};

// The firewall as nftables (its ruleset, readable by the administrator, or its
// service) or ufw (its settings, readable by anyone) shows it: active, inactive,
// or "non determinabile" when neither tells.
FirewallStatus ReadFirewallStatus(const FirewallProbe& probe = {});

}  // namespace zel::os
