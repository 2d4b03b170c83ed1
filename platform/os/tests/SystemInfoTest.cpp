// The system's name and its firewall's state as the program shows them.
#include "platform/os/SystemInfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/os/tests/TestFolder.h"

using zel::os::FirewallStatus;
using zel::os::test::TestFolder;

// Every case rewrites one os-release file. PRETTY_NAME wins with its quotes stripped, otherwise
// NAME and VERSION are joined by a space, and a file with neither gives an empty name.
TEST(SystemInfo, OperatingSystemNameFromOsRelease) {
    TestFolder dir;
    const auto f = dir.Path() / "os-release";
    struct Caso {
        const char* testo;
        const char* atteso;
    } casi[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n", "Debian GNU/Linux 12 (bookworm)"},
        {"NAME='Alpine Linux'\nVERSION=3.19\n", "Alpine Linux 3.19"},
        {"# nothing\nID=x\n", ""},
    };
    for (const auto& c : casi) {
        // The temporary stream truncates the file and closes at the end of the statement, so the
        // content is complete before the next line reads it.
        std::ofstream(f) << c.testo;
        EXPECT_EQ(zel::os::OperatingSystemName(f), c.atteso) << c.testo;
    }
    // A file that does not exist gives an empty name, not an exception.
    EXPECT_EQ(zel::os::OperatingSystemName(dir.Path() / "missing"), "");
}

// nftables read by the administrator, then ufw's switch, then nftables' service;
// nothing that tells: "non determinabile".
TEST(SystemInfo, FirewallStateFromNftablesOrUfw) {
    TestFolder dir;
    using K = FirewallStatus::Kind;
    // The order of the sources shows where they disagree: "nft empty" expects Inactive despite
    // ENABLED=yes, and "ufw off" expects Inactive despite an active service.
    struct Caso {
        const char* nome;
        int nft;
        const char* ruleset;
        const char* ufw;  // nullptr: no ufw.conf
        int systemctl;
        const char* servizio;
        K atteso;
        const char* testo;
    } casi[] = {
        {"nft filters input", 0, "table inet filter {\n chain input {\n type filter hook input priority 0; policy drop;\n }\n}\n",
         nullptr, 127, "", K::Active, "nftables è attivo"},
        {"nft empty", 0, "", "ENABLED=yes\n", 127, "", K::Inactive, "nessuna regola"},
        {"ufw on", 1, "Operation not permitted", "ENABLED=yes\n", 127, "", K::Active, "ufw è attivo"},
        {"ufw off", 1, "Operation not permitted", "ENABLED=no\n", 0, "active\n", K::Inactive, "ufw è installato ma non"},
        {"service on", 1, "Operation not permitted", nullptr, 0, "active\n", K::Active, "servizio nftables è attivo"},
        {"service off", 127, "", nullptr, 3, "inactive\n", K::Inactive, "non è attivo"},
        {"nothing", 127, "", nullptr, 127, "", K::Unknown, "non determinabile"},
    };
    for (const auto& c : casi) {
        zel::os::FirewallProbe p;
        p.UfwConf = dir.Path() / c.nome;
        // The path carries the case's name, so a case without ufw points at a file that no earlier
        // case has written.
        if (c.ufw) std::ofstream(p.UfwConf) << c.ufw;
        // Replaces the running of programs: any command other than nft gets the systemctl answer
        // of the case.
        p.Command = [&](const std::vector<std::string>& argv, std::string& out) {
            if (argv[0] == "nft") {
                out = c.ruleset;
                return c.nft;
            }
            out = c.servizio;
            return c.systemctl;
        };
        const FirewallStatus s = zel::os::ReadFirewallStatus(p);
        EXPECT_EQ(s.State, c.atteso) << c.nome;
        EXPECT_NE(s.Text.find(c.testo), std::string::npos) << c.nome << ": " << s.Text;
    }
}
