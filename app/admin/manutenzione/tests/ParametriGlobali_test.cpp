// The hand-off to the setup tool with the real ZelAdmin as a child process: on a
// test root (--radice) in place of pkexec, which is the only step stood in for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/admin/manutenzione/U_ParametriGlobali.h"
#include "platform/os/SystemInfo.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Process.h"
#include "testing/Installazione.h"
#include "testing/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Reads the file byte for byte. One that cannot be opened comes back as an empty string, so the
// searches in the tests fail instead of throwing.
std::string Leggi(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds a small server configuration under a temporary root and an installation with two
// companies. SuRadice() supplies the launcher that AzioniAdmin calls, so the rest of the hand-off
// runs as it would in use.
class ConsegnaAZelAdmin : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Fb());
        std::ofstream(Fb() / "firebird.conf") << "# Audit\n";
        // An entry the tool did not write, there to prove that registering aliases keeps what it
        // finds.
        std::ofstream(Fb() / "databases.conf") << "employee = /var/lib/firebird/3.0/data/employee.fdb\n";
        fb.CartellaConf = Fb().string();
        g = std::make_unique<zelvora::TVarGlob>(ins.Dir().string());
    }
    fs::path Fb() const { return radice.Path() / "etc/firebird/3.0"; }
    // The tool as pkexec would start it, on the test root instead of the system's.
    zelvora::CAvvioElevato SuRadice() {
        // The command line is recorded as received, before `--radice` and the root are slipped in
        // between the program and its argument, so a test can check exactly what pkexec would have
        // been given. The lambda holds `this` and must not outlive the fixture.
        return [this](const std::vector<std::string>& argv) {
            avviato = argv;
            return zel::os::Run({argv.at(0), "--radice", radice.Path().string(), argv.at(1)}).exitCode;
        };
    }
    zelvora::test::Installazione ins{2};
    zel::testing::TempDir radice, cartella;
    zelvora::TServerFirebird fb;
    // Declared after `ins`, hence destroyed before the installation whose folder it was created
    // on.
    std::unique_ptr<zelvora::TVarGlob> g;
    std::vector<std::string> avviato;
};

// A stale OUTPUT with ERRORE=1 is gone before the run, so the successful run
// reads no error; the tool registers 2 x 22 alias lines and keeps the foreign one.
TEST_F(ConsegnaAZelAdmin, LoStrumentoLeggeLInputScrittoERegistraGliAliasDiOgniAzienda) {
    const fs::path ini = cartella.Path() / "AdminLog.ini";
    // The temporary stream closes at the end of the statement, so the stale file is on disk before
    // the tool starts.
    std::ofstream(ini) << "[OUTPUT]\nERRORE=1\nMSG_ERRORE=vecchio\n";
    zelvora::TRichiestaAdmin r = zelvora::RichiestaAdmin(*g, fb);
    EXPECT_EQ(r.nAz, 2);
    // The request adds the trailing slash; the fixture's folder has none.
    EXPECT_EQ(r.FirebirdDir, Fb().string() + "/");
    r.Fai_Alias = true;

    const auto e = zelvora::AzioniAdmin(r, cartella.Path().string(), ZEL_ZELADMIN_EXE, SuRadice());
    EXPECT_TRUE(e.Riuscito) << e.Messaggio;
    EXPECT_EQ(e.Messaggio, "");
    EXPECT_EQ(avviato, (std::vector<std::string>{ZEL_ZELADMIN_EXE, cartella.Path().string()}));
    // Reads back the same file the tool was handed. The defaults -1, empty and "none" differ from
    // what a written key would hold, so the last check proves that ERRORE is absent, not merely
    // zero.
    const zel::ini::TIniFile letto(ini.string());
    EXPECT_EQ(letto.ReadInteger("INPUT", "nAz", -1), 2);
    EXPECT_EQ(letto.ReadString("INPUT", "DataRoot", ""), g->DataRoot());
    EXPECT_EQ(letto.ReadString("OUTPUT", "ERRORE", "none"), "none");

    const std::string alias = Leggi(Fb() / "databases.conf");
    EXPECT_NE(alias.find("employee = /var/lib/firebird/3.0/data/employee.fdb"), std::string::npos);
    // The second company's alias shows that the tool went past the first one.
    EXPECT_NE(alias.find("Az2Anno19 = " + g->DataRoot() + "Az2/Anno19/Zelvora.fdb"), std::string::npos) << alias;
    EXPECT_NE(e.Log.find("*** Registra Alias"), std::string::npos) << e.Log;
}

// Every way the run can fail is told as a failure, never as done.
TEST_F(ConsegnaAZelAdmin, IFallimentiDelloStrumentoSonoDettiComeTali) {
    // The tool's own error: a server folder without firebird.conf, ERRORE=1 and exit 1.
    zelvora::TRichiestaAdmin r = zelvora::RichiestaAdmin(*g, fb);
    r.Fai_Alias = true;
    // The exchange folder doubles as the server folder here: it exists but holds no firebird.conf,
    // so the real tool starts and fails by itself.
    r.FirebirdDir = cartella.Path().string() + "/";
    auto e = zelvora::AzioniAdmin(r, cartella.Path().string(), ZEL_ZELADMIN_EXE, SuRadice());
    EXPECT_FALSE(e.Riuscito);
    EXPECT_EQ(e.Messaggio.rfind("Errore comando privilegiato:\n", 0), 0u) << e.Messaggio;
    EXPECT_NE(e.Messaggio.find(", : ,"), std::string::npos) << e.Messaggio;
    EXPECT_NE(e.Messaggio.find("FirebirdDir"), std::string::npos) << e.Messaggio;

    struct Caso {
        const char* nome;
        // These launchers never start the tool; each stands for one outcome. 126 is the code
        // pkexec returns when the authentication dialog is dismissed. The throwing lambda needs
        // its explicit `int`, since without a return statement it would be deduced as void.
        zelvora::CAvvioElevato avvio;
        const char* atteso;
    } casi[] = {
        {"pkexec annullato", [](const std::vector<std::string>&) { return 126; }, "Autenticazione di amministratore annullata"},
        {"uscita senza OUTPUT", [](const std::vector<std::string>&) { return 2; }, "terminato con il codice 2"},
        {"non avviabile",
         [](const std::vector<std::string>&) -> int { throw std::runtime_error("pkexec non è installato"); },
         "pkexec non è installato"},
    };
    // A fresh request drops the wrong folder set above, so only the launcher can cause the
    // failures. The exchange folder is still the one of the run that failed with ERRORE=1, and the
    // expected texts show that its message is not reported again.
    r = zelvora::RichiestaAdmin(*g, fb);
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        e = zelvora::AzioniAdmin(r, cartella.Path().string(), ZEL_ZELADMIN_EXE, c.avvio);
        EXPECT_FALSE(e.Riuscito);
        EXPECT_NE(e.Messaggio.find(c.atteso), std::string::npos) << e.Messaggio;
    }
}

TEST(Elevazione, SenzaPkexecOSenzaAzionePolkitLoDiceChiaramente) {
    zel::testing::TempDir bin, azioni;
    const std::string tool = "/opt/zelvora/ZelAdmin";
    EXPECT_NE(zelvora::ElevazioneNonDisponibile(tool, "", azioni.Path().string()).find("pkexec non è installato"),
              std::string::npos);
    std::ofstream(bin.Path() / "pkexec") << "#!/bin/sh\n";
    // A file made by a stream has no execute permission; it is granted here so that the script
    // counts as an installed pkexec and the check moves on to the polkit action.
    fs::permissions(bin.Path() / "pkexec", fs::perms::owner_all);
    EXPECT_NE(zelvora::ElevazioneNonDisponibile(tool, bin.Path().string(), azioni.Path().string())
                  .find("Nessuna azione polkit"),
              std::string::npos);
    // The action has to name the tool's exact path in this annotation.
    std::ofstream(azioni.Path() / "it.zelvora.policy")
        << "<annotate key=\"org.freedesktop.policykit.exec.path\">" << tool << "</annotate>\n";
    EXPECT_EQ(zelvora::ElevazioneNonDisponibile(tool, bin.Path().string(), azioni.Path().string()), "");
}

TEST(ParametriGlobali, LePasswordNonSiVedonoEGliStatiDelServizioHannoIlLoroNome) {
    zelvora::test::Installazione ins;
    zelvora::TVarGlob g(ins.Dir().string());
    // Both passwords share a stem, so the single search in the loop finds either of them in any
    // entry, not just in the two that are masked.
    g.SetPwDb("segreta1");
    g.SetRem("segreta2");
    const auto voci = zelvora::ParametriGlobali(g, zelvora::TServerFirebird{});
    // Adding or removing a parameter means updating this count. Being an assertion, it also stops
    // the test before front() and back() could run on an empty list.
    ASSERT_EQ(voci.size(), 31u);
    EXPECT_EQ(voci.front().Etichetta, "ZelDir");
    EXPECT_EQ(voci.back().Etichetta, "Directory corrente");
    for (const auto& v : voci) {
        EXPECT_EQ(v.Valore.find("segreta"), std::string::npos) << v.Etichetta;
        if (v.Etichetta == "PwDb" || v.Etichetta == "Rem") {
            EXPECT_EQ(v.Valore, "********");
        }
        if (v.Etichetta == "TipoLan") {
            EXPECT_EQ(v.Valore, "Pc singolo");
        }
        // This system by its own names, never another's.
        EXPECT_EQ(v.Valore.find("cOs"), std::string::npos) << v.Etichetta << ": " << v.Valore;
        EXPECT_EQ(v.Valore.find("Windows"), std::string::npos) << v.Etichetta << ": " << v.Valore;
        if (v.Etichetta == "Sistema Operativo") {
            const std::string atteso = zel::os::OperatingSystemName();
            EXPECT_EQ(v.Valore, atteso.empty() ? "Linux" : atteso);
        }
        if (v.Etichetta == "Firewall") {
            // Compared with a live reading, since the text depends on the machine running the
            // test.
            EXPECT_EQ(v.Valore, zel::os::ReadFirewallStatus().Text);
            EXPECT_TRUE(v.Valore.find("nftables") != std::string::npos || v.Valore.find("ufw") != std::string::npos)
                << v.Valore;
        }
    }
    // A code without a name, such as 9, is shown as its number.
    for (auto [codice, testo] : {std::pair<unsigned, const char*>{0, "FIREBIRD NON INSTALLATO"}, {4, "SERVICE_RUNNING"},
                                 {7, "SERVICE_PAUSED"}, {9, "9"}})
        EXPECT_EQ(zelvora::StatoServizioToStr(codice), testo);
}

}  // namespace
