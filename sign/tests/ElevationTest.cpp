// "Riavvia come amministratore" goes through pkexec only when pkexec is there and
// a polkit action names the program (so pkexec keeps its display); otherwise
// the reason is said plainly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sign/ZelSign.Elevation.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

TEST(Elevation, SenzaPkexecOPoliticaLoDiceChiaramente) {
    zel::testing::TempDir bin, azioni;
    const std::string programma = "/usr/lib/zelvora/ZelSign";
    const std::string path = "/non/esiste:" + bin.Path().string();
    EXPECT_EQ(ZelSign::ElevationUnavailable(programma, path, azioni.Path().string()),
              "Impossibile riavviare come amministratore: pkexec non è installato (pacchetto Debian \"pkexec\").");

    std::ofstream(bin.Path() / "pkexec") << "#!/bin/sh\n";
    fs::permissions(bin.Path() / "pkexec", fs::perms::owner_all);
    const std::string senzaAzione = "Impossibile riavviare come amministratore: nessuna azione polkit in " +
                                    azioni.Path().string() + " per " + programma + " (reinstallare Zelvora).";
    EXPECT_EQ(ZelSign::ElevationUnavailable(programma, path, azioni.Path().string()), senzaAzione);

    // an action for another program does not count; the shipped policy does
    std::ofstream(azioni.Path() / "altro.policy")
        << "<annotate key=\"org.freedesktop.policykit.exec.path\">/usr/bin/altro</annotate>";
    EXPECT_EQ(ZelSign::ElevationUnavailable(programma, path, azioni.Path().string()), senzaAzione);
    std::ifstream in(ZEL_POLKIT_POLICY_IN);
    std::string politica((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto i = politica.find("@ZEL_PROGRAM_FOLDER@"); i != std::string::npos; i = politica.find("@ZEL_PROGRAM_FOLDER@"))
        politica.replace(i, 20, "/usr/lib/zelvora");
    std::ofstream(azioni.Path() / "it.zelvora.policy") << politica;
    EXPECT_EQ(ZelSign::ElevationUnavailable(programma, path, azioni.Path().string()), "");
}

}  // namespace
