// The setup tool as the main program starts it: a real child process on a test
// root, its INPUT written to AdminLog.ini, its OUTPUT and system files read back.
// The firewall tools need root and a running daemon, so small stand-ins on PATH
// answer as firewall-cmd and ufw do and record what they were asked.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ini/IniFile.h"
#include "tools/ZelAdmin/ZelAdmin.Setup.h"
#include "platform/os/Process.h"
#include "testing/ServerAggiornamenti.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The whole file comes back as raw bytes, line ends included, so the tests can compare it exactly.
// A file that cannot be opened gives "", the same as an empty one.
std::string Leggi(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One entry per line, without the line ends. A file that does not exist gives an empty vector,
// which is how Chiamate reports a tool that was never started.
std::vector<std::string> Righe(const fs::path& p) {
    std::vector<std::string> r;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) r.push_back(l);
    return r;
}

// Lines that belong to the server, written to databases.conf before the tool runs. The tests look
// for them with rfind(Estranei, 0) == 0, which holds only if the file still begins with exactly
// this text.
constexpr const char* Estranei = "# alias del server\nemployee = /var/lib/firebird/3.0/data/employee.fdb\n";

class ZelAdminSuRadiceDiProva : public ::testing::Test {
protected:
    // Also called a second time from inside a test to get back to the starting state, so every
    // step must bear repeating: create_directories accepts a folder that exists and ofstream
    // truncates. Only the INPUT keys written here are reset; a Fai_ key set by a test stays in the
    // ini.
    void SetUp() override {
        fs::create_directories(Fb());
        fs::create_directories(radice.Path() / "etc/samba");
        fs::create_directories(dati.Path() / "Res");
        fs::create_directories(stub.Path());
        std::ofstream(Fb() / "databases.conf") << Estranei;
        // The trace setting is commented out and the bind address is active. The sharing step has
        // to turn both around, and the alias step must leave the first one as it is.
        std::ofstream(Fb() / "firebird.conf") << "# Audit\n#AuditTraceConfigFile =\n" << BindDebian;
        std::ofstream(Fb() / "fbtrace.conf") << "database\n{\n# Do we trace database events or not\nenabled false\n"
                                                "#log_filename\nmax_log_size 0\n}\n";
        std::ofstream(radice.Path() / "etc/samba/smb.conf") << "[global]\n   workgroup = ZELVORA\n\n[altro]\n   path = /srv\n";
        Input("DataRoot", dati.Path().string() + "/");
        Input("AggDir", (dati.Path() / "Res").string() + "/");
        Input("FirebirdDir", Fb().string() + "/");
        Input("ComputerName", "server1");
        Input("nAz", "2");
        // Never the machine's own server: the restart is only recorded.
        Strumento("systemctl", "exit 1\n");
    }
    static constexpr const char* BindDebian = "RemoteBindAddress = localhost\n";
    fs::path Fb() const { return radice.Path() / "etc/firebird/3.0"; }
    fs::path Ini() const { return cartella.Path() / "AdminLog.ini"; }
    // The ini is opened for this one write and not kept, because the child process writes its
    // OUTPUT section into the same file between two calls.
    void Input(const char* k, const std::string& v) { zel::ini::TIniFile(Ini().string()).WriteString("INPUT", k, v); }
    // A stand-in on PATH: `nome` runs the shell text, which sees its arguments in "$*".
    void Strumento(const std::string& nome, const std::string& corpo) {
        const fs::path f = stub.Path() / nome;
        std::ofstream(f) << "#!/bin/sh\necho \"$*\" >> " << (stub.Path() / (nome + ".log")).string() << "\n" << corpo;
        // Without the execute bit the PATH search would pass over the script and might find a real
        // tool of the same name.
        fs::permissions(f, fs::perms::owner_all);
    }
    std::vector<std::string> Chiamate(const std::string& nome) const { return Righe(stub.Path() / (nome + ".log")); }
    // Runs the tool once and waits for it, giving up after 30 seconds. The values in `env` win
    // over the defaults, because emplace adds PATH only when the caller gave none.
    zel::os::RunResult Esegui(std::map<std::string, std::string> env = {}) {
        zel::os::RunOptions o;
        o.process.environment = std::move(env);
        o.process.environment.emplace("PATH", stub.Path().string() + ":/usr/sbin:/usr/bin:/sbin:/bin");
        // A PKEXEC_UID inherited from the shell that runs the tests would make the tool refuse
        // --radice in every test. It is taken out unless the test asks for it, in which case the
        // removal list has to be emptied or the value just set would be lost.
        o.process.removeEnvironment = {"PKEXEC_UID"};
        if (o.process.environment.count("PKEXEC_UID")) o.process.removeEnvironment.clear();
        o.timeout = std::chrono::seconds(30);
        return zel::os::Run({ZEL_ZELADMIN_EXE, "--radice", radice.Path().string(), cartella.Path().string()}, o);
    }
    // A missing key reads as "", so an empty ERRORE means that the run recorded no error.
    std::string Output(const char* k) const { return zel::ini::TIniFile(Ini().string()).ReadString("OUTPUT", k, ""); }

    zel::testing::TempDir radice, cartella, dati, stub;
};

// Three runs on the same files: the first writes the block, the second with the same input must
// leave the file alone, the third with fewer companies must shrink the block rather than add
// another one.
TEST_F(ZelAdminSuRadiceDiProva, AliasDelleAziendeInUnBloccoProprioEAltriTenuti) {
    Input("Fai_Alias", "1");
    auto r = Esegui();
    ASSERT_EQ(r.exitCode, 0) << r.stdoutText << r.stderrText;
    EXPECT_EQ(Output("ERRORE"), "");
    const std::string testo = Leggi(Fb() / "databases.conf");
    EXPECT_EQ(testo.rfind(Estranei, 0), 0u) << testo;
    const auto righe = Righe(Fb() / "databases.conf");
    std::vector<std::string> blocco;
    // The order of the three tests keeps both marker lines out of blocco: the end marker clears
    // the flag before the push, and the start marker sets it only after the push.
    bool dentro = false;
    for (const auto& l : righe) {
        if (l.rfind("# ---- fine alias Zelvora", 0) == 0) dentro = false;
        if (dentro) blocco.push_back(l);
        if (l.rfind("# ---- inizio alias Zelvora", 0) == 0) dentro = true;
    }
    // Each company takes 22 lines: a heading, the Dati alias, 19 Anno aliases and a blank line.
    // Two companies give 44, with Az1 at 0 to 21 and Az2 at 22 to 43. AnnoN of the first company
    // is at index N + 1, so Anno19 is at 20.
    ASSERT_EQ(blocco.size(), 44u) << testo;
    const std::string root = dati.Path().string() + "/";
    EXPECT_EQ(blocco[0], "#Az1");
    EXPECT_EQ(blocco[1], "Az1Dati  = " + root + "Az1/Dati/Zelvora.fdb");
    EXPECT_EQ(blocco[2], "Az1Anno1 = " + root + "Az1/Anno1/Zelvora.fdb");
    EXPECT_EQ(blocco[20], "Az1Anno19 = " + root + "Az1/Anno19/Zelvora.fdb");
    EXPECT_EQ(blocco[21], "");
    EXPECT_EQ(blocco[22], "#Az2");
    EXPECT_EQ(blocco[43], "");
    // the firewall and trace steps belong to sharing only
    EXPECT_NE(Leggi(Fb() / "firebird.conf").find("#AuditTraceConfigFile ="), std::string::npos);

    // Equal text alone would not tell a skipped write from a rewrite with the same content, so the
    // time stamp is compared as well.
    const auto prima = fs::last_write_time(Fb() / "databases.conf");
    r = Esegui();
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(Leggi(Fb() / "databases.conf"), testo);
    EXPECT_EQ(fs::last_write_time(Fb() / "databases.conf"), prima);  // not even rewritten

    // With nAz going from 2 to 1 the old block must be replaced as a whole. If it were only added
    // to, the Az2 aliases of the first run would still be found.
    Input("nAz", "1");
    ASSERT_EQ(Esegui().exitCode, 0);
    const std::string uno = Leggi(Fb() / "databases.conf");
    EXPECT_EQ(uno.rfind(Estranei, 0), 0u);
    EXPECT_NE(uno.find("Az1Anno19"), std::string::npos);
    EXPECT_EQ(uno.find("Az2"), std::string::npos);
}

// Sharing touches Samba, the firewall, firebird.conf and fbtrace.conf in one run. The test checks
// each of them, repeats the run to show that nothing is done twice, and finally removes the
// shares.
TEST_F(ZelAdminSuRadiceDiProva, CondivisioniPerIlGruppoResInSolaLetturaPortaEdTraceUnaVolta) {
    Input("Fai_CondividiCartelle", "1");
    Strumento("firewall-cmd",
              "case \"$*\" in\n"
              "  --state) exit 0 ;;\n"
              "  *--query-port=3050/tcp*) grep -q add-port " + (stub.Path() / "firewall-cmd.log").string() + " && exit 0; exit 1 ;;\n"
              "esac\nexit 0\n");
    auto r = Esegui();
    ASSERT_EQ(r.exitCode, 0) << r.stdoutText << r.stderrText;
    const fs::path inc = radice.Path() / "etc/samba/zelvora.conf";
    const std::string condivisioni = Leggi(inc);
    for (const char* s : {"[Az1Img]", "[Az1Report]", "[Az1Res]", "[Az2Img]", "[Az2Report]", "[Az2Res]"})
        EXPECT_NE(condivisioni.find(s), std::string::npos) << s;
    const auto res = condivisioni.find("[Az1Res]");
    // Cuts out one share, from its heading to the next blank line, so that the checks below cannot
    // be met by a line of another share. For the last section find gives npos and substr simply
    // runs to the end.
    const std::string sezioneRes = condivisioni.substr(res, condivisioni.find("\n\n", res) - res);
    EXPECT_NE(sezioneRes.find("read only = yes"), std::string::npos) << sezioneRes;
    EXPECT_EQ(sezioneRes.find("write list"), std::string::npos) << sezioneRes;
    EXPECT_NE(sezioneRes.find("valid users = @zelvora"), std::string::npos);
    EXPECT_NE(sezioneRes.find("path = " + (dati.Path() / "Res").string()), std::string::npos);
    EXPECT_EQ(condivisioni.find("guest ok = yes"), std::string::npos);
    const std::string smb = Leggi(radice.Path() / "etc/samba/smb.conf");
    EXPECT_NE(smb.find("include = " + inc.string()), std::string::npos) << smb;
    EXPECT_NE(smb.find("[altro]"), std::string::npos);
    // Samba's own checker reads smb.conf and prints the shares it understood. [Az2Res] stands only
    // in the included file, so finding it in the output shows that the include line is followed.
    const auto t = zel::os::Run({"testparm", "-s", (radice.Path() / "etc/samba/smb.conf").string()});
    EXPECT_EQ(t.exitCode, 0) << t.stderrText;
    EXPECT_NE(t.stdoutText.find("[Az2Res]"), std::string::npos) << t.stdoutText;
    const std::string conf = Leggi(Fb() / "firebird.conf");
    // The line break in front makes sure that the setting starts its line: the commented form,
    // with # before the name, would not match.
    EXPECT_NE(conf.find("\nAuditTraceConfigFile = fbtrace.conf\n"), std::string::npos);
    // Debian's server listens on the loopback only: the clients could not reach it.
    EXPECT_NE(conf.find("\n#RemoteBindAddress = localhost"), std::string::npos) << conf;
    EXPECT_EQ(Output("RiavviaServer"), "1");
    ASSERT_EQ(Chiamate("systemctl").size(), 1u);
    // try-restart acts only on a unit that is already running, so a server that was stopped on
    // purpose is not started by the set-up.
    EXPECT_EQ(Chiamate("systemctl")[0], "try-restart firebird3.0.service");
    // Three values change: enabled, log_filename, which also loses its #, and max_log_size from 0
    // to 10. The comment line and the braces must come through as they were.
    EXPECT_EQ(Leggi(Fb() / "fbtrace.conf"), "database\n{\n# Do we trace database events or not\nenabled true\n"
                                            "log_filename = accessi.log\nmax_log_size 10\n}\n");

    const std::string trace = Leggi(Fb() / "fbtrace.conf");
    r = Esegui();
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(Leggi(inc), condivisioni);
    EXPECT_EQ(Leggi(Fb() / "fbtrace.conf"), trace);
    EXPECT_EQ(Leggi(Fb() / "firebird.conf"), conf);
    EXPECT_EQ(Chiamate("systemctl").size(), 1u);  // nothing changed: no restart
    int aggiunte = 0;
    for (const auto& c : Chiamate("firewall-cmd")) {
        // The comparison adds 1 or 0, so this counts the calls that opened the port over both
        // runs. The total must be 1: added by the first run, found open by the second.
        aggiunte += c.find("--add-port=3050/tcp") != std::string::npos;
        EXPECT_EQ(c.find("out"), std::string::npos) << c;  // inbound only
    }
    EXPECT_EQ(aggiunte, 1);

    // taking the shares away leaves the other sections
    std::ofstream(inc, std::ios::app) << "\n[nostra]\n   path = /srv\n";
    // The ini keeps its keys from run to run, so sharing has to be switched off before removal is
    // switched on; otherwise the next run would be asked for both.
    Input("Fai_CondividiCartelle", "0");
    Input("Fai_TogliCondivisione", "1");
    ASSERT_EQ(Esegui().exitCode, 0);
    const std::string tolte = Leggi(inc);
    EXPECT_EQ(tolte.find("[Az1Img]"), std::string::npos) << tolte;
    EXPECT_NE(tolte.find("[nostra]"), std::string::npos) << tolte;
}

TEST_F(ZelAdminSuRadiceDiProva, FirewallUfwOppureNessunoConLAvviso) {
    Input("Fai_CondividiCartelle", "1");
    // As with firewall-cmd, the log is the state: status shows the rule for 3050/tcp only once an
    // "allow in" call has been logged. Two runs must therefore lead to one such call.
    Strumento("ufw",
              "case \"$*\" in\n"
              "  status) echo 'Status: active'; grep -q 'allow in' " + (stub.Path() / "ufw.log").string() +
                  " && echo '3050/tcp                   ALLOW       Anywhere'; exit 0 ;;\n"
              "esac\nexit 0\n");
    ASSERT_EQ(Esegui().exitCode, 0);
    ASSERT_EQ(Esegui().exitCode, 0);
    int aggiunte = 0;
    for (const auto& c : Chiamate("ufw")) aggiunte += c.rfind("allow in 3050/tcp", 0) == 0;
    EXPECT_EQ(aggiunte, 1);

    fs::remove(stub.Path() / "ufw");
    Strumento("nft", "exit 1\n");  // the ruleset is the administrator's to read
    auto r = Esegui();
    ASSERT_EQ(r.exitCode, 0);
    // The warning has to reach both standard error and AdminLog.txt, while the exit code stays 0:
    // a firewall that cannot be read does not make the set-up fail.
    const std::string avviso = ZelAdmin::AvvisoFirewall;
    EXPECT_EQ(avviso.find("Windows"), std::string::npos);
    EXPECT_NE(r.stderrText.find(avviso), std::string::npos) << r.stderrText;
    EXPECT_NE(Leggi(cartella.Path() / "AdminLog.txt").find(avviso), std::string::npos);

    // nftables filtering the input: the port is the operator's to open, said so.
    Strumento("nft", "echo 'table inet filter { chain input { type filter hook input priority 0; } }'\n");
    r = Esegui();
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stderrText.find(avviso), std::string::npos) << r.stderrText;
    EXPECT_NE(Leggi(cartella.Path() / "AdminLog.txt").find(ZelAdmin::AvvisoNftables), std::string::npos);
}

// A server's companies move into the office folder: owned by the caller and the
// office group (which the database server's account joins), group-writable and
// setgid; the aliases and shares that follow point into it; Data.ini readable by
// the group only. A second run finds it made and moves nothing.
class CartellaUfficio : public ZelAdminSuRadiceDiProva {
protected:
    // Both skips come before the base set-up and before gruppo gets a value. TearDown runs after a
    // skip too, and the empty name keeps it from calling groupdel.
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "groupadd and usermod need root";
        if (!::getpwnam("firebird")) GTEST_SKIP() << "no firebird account (firebird3.0-server)";
        ZelAdminSuRadiceDiProva::SetUp();
        // The process number keeps test runs side by side from sharing a group. The remainder
        // limits it to five digits: process 1234567 gives zt64u34567.
        gruppo = "zt64u" + std::to_string(::getpid() % 100000);
        // Each database file contains the name of its own company, so after the move its content
        // shows which one arrived where. The modes 0644 here and 0600 for Data.ini differ from the
        // ones expected later, so a mode left alone would be noticed.
        for (const char* az : {"Az0", "Az1", "Az2"}) {
            fs::create_directories(dati.Path() / az / "Dati");
            std::ofstream(dati.Path() / az / "Dati" / "Zelvora.fdb") << az;
            fs::permissions(dati.Path() / az / "Dati" / "Zelvora.fdb", fs::perms(0644));
        }
        std::ofstream(dati.Path() / "Res" / "Data.ini") << "[Aziende]\n1=Uno\n2=Due\n";
        fs::permissions(dati.Path() / "Res" / "Data.ini", fs::perms(0600));
        Input("Gruppo", gruppo);
        Input("Fai_CartellaUfficio", "1");
        Input("Fai_Alias", "1");
        Input("Fai_CondividiCartelle", "1");
        Strumento("systemctl", "exit 1\n");
        Strumento("nft", "exit 1\n");
    }
    void TearDown() override {
        // Groups are made in the machine's real account database, which --radice does not
        // redirect, so the group has to be deleted by hand after the test.
        if (!gruppo.empty()) zel::os::Run({"groupdel", gruppo});
    }
    std::string gruppo;
};

TEST_F(CartellaUfficio, AzienteSpostateNellaCartellaDelGruppoConAliasECondivisioni) {
    auto r = Esegui();
    ASSERT_EQ(r.exitCode, 0) << r.stdoutText << r.stderrText << Leggi(cartella.Path() / "AdminLog.txt");
    const fs::path uff = radice.Path() / "srv/zelvora";
    EXPECT_EQ(Output("CartellaUfficio"), uff.string() + "/");
    EXPECT_EQ(Output("Gruppo"), gruppo);
    // Az0 moves along with the others, as its database file checked further down shows, but it is
    // not named in this list.
    EXPECT_EQ(Output("AziendeSpostate"), "Az1,Az2");
    EXPECT_EQ(Output("RiavviaServer"), "1");
    const group* g = ::getgrnam(gruppo.c_str());
    ASSERT_NE(g, nullptr);
    bool firebird = false;
    // gr_mem ends with a null pointer and lists the accounts added to the group, which is where
    // usermod puts firebird.
    for (char** m = g->gr_mem; *m; ++m) firebird |= std::string(*m) == "firebird";
    EXPECT_TRUE(firebird);
    struct stat st{};
    ASSERT_EQ(::stat(uff.c_str(), &st), 0);
    // 02770 is the setgid bit plus full access for owner and group and none for others. With
    // setgid, files created later in the folder take the office group. The mask 07777 is needed to
    // see that bit; 0777 would hide it.
    EXPECT_EQ(st.st_mode & 07777, 02770u);
    EXPECT_EQ(st.st_gid, g->gr_gid);
    ASSERT_EQ(::stat((uff / "Az1/Dati/Zelvora.fdb").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    EXPECT_EQ(st.st_gid, g->gr_gid);
    ASSERT_EQ(::stat((uff / "Az1/Dati").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02770u);
    ASSERT_EQ(::stat((uff / "Res/Data.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Leggi(uff / "Az0/Dati/Zelvora.fdb"), "Az0");
    // The old places must be empty: the data is moved, not copied, so no second database is left
    // behind for someone to open by mistake.
    EXPECT_FALSE(fs::exists(dati.Path() / "Az1"));
    EXPECT_FALSE(fs::exists(dati.Path() / "Res/Data.ini"));
    const std::string alias = Leggi(Fb() / "databases.conf");
    EXPECT_NE(alias.find("Az2Dati  = " + uff.string() + "/Az2/Dati/Zelvora.fdb"), std::string::npos) << alias;
    const std::string smb = Leggi(radice.Path() / "etc/samba/zelvora.conf");
    EXPECT_NE(smb.find("path = " + uff.string() + "/Az1/Img"), std::string::npos) << smb;
    EXPECT_NE(smb.find("path = " + uff.string() + "/Res"), std::string::npos) << smb;
    EXPECT_NE(smb.find("valid users = @" + gruppo), std::string::npos) << smb;

    r = Esegui();  // DataRoot still names the old folder: nothing left there to move
    ASSERT_EQ(r.exitCode, 0) << r.stdoutText << Leggi(cartella.Path() / "AdminLog.txt");
    // The first run left "Az1,Az2" in this key. An empty value shows that the second run wrote its
    // own result over it.
    EXPECT_EQ(Output("AziendeSpostate"), "");
    EXPECT_EQ(Leggi(uff / "Az1/Dati/Zelvora.fdb"), "Az1");
}

// A system group, or an account's own group, never gets the caller as a member.
TEST_F(CartellaUfficio, GruppoDiSistemaODiUnUtenteRifiutato) {
    for (const char* g : {"sudo", "root", "firebird"}) {
        // Not every system has all three groups. A name that does not exist would not be refused
        // for the reason tested here, so it is passed over.
        if (!::getgrnam(g)) continue;
        Input("Gruppo", g);
        const auto r = Esegui();
        EXPECT_NE(r.exitCode, 0) << g;
        EXPECT_NE(Output("MSG_ERRORE").find("INPUT Gruppo"), std::string::npos) << g << ": " << Output("MSG_ERRORE");
        // The refusal must come before the office folder is made, so that a rejected group leaves
        // nothing half done.
        EXPECT_FALSE(fs::exists(radice.Path() / "srv/zelvora")) << g;
    }
    // The set-up's group was never created, because INPUT Gruppo was overwritten before each run,
    // so TearDown has nothing to delete.
    gruppo.clear();
}

TEST_F(ZelAdminSuRadiceDiProva, InputNonValidoErroreSenzaToccareNulla) {
    Input("Fai_Alias", "1");
    struct {
        const char* chiave;
        std::string valore;
    } casi[] = {
        {"nAz", "100"},       {"nAz", "-1"},           {"nAz", "2x"},
        {"DataRoot", "dati"}, {"DataRoot", "/non/ce"}, {"FirebirdDir", ""},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(std::string(c.chiave) + "=" + c.valore);
        // Puts back valid values for all the base keys, so that each case has only its own fault.
        // Without it the bad DataRoot of one case would still be there when FirebirdDir is tried.
        SetUp();
        Input("Fai_Alias", "1");
        // The child's ERRORE and MSG_ERRORE outlive a run. They are erased so that the error of
        // the previous case cannot satisfy the checks of this one.
        zel::ini::TIniFile(Ini().string()).EraseSection("OUTPUT");
        Input(c.chiave, c.valore);
        const auto r = Esegui();
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(Output("ERRORE"), "1");
        // The message must begin with the exception type followed by the name of the key at fault,
        // so an error raised for another key does not count.
        EXPECT_EQ(Output("MSG_ERRORE").rfind(std::string("std::invalid_argument, : ,INPUT ") + c.chiave, 0), 0u)
            << Output("MSG_ERRORE");
        EXPECT_EQ(Leggi(Fb() / "databases.conf"), Estranei);
    }
    // nAz 0: our block is empty, the server's aliases stay
    SetUp();
    zel::ini::TIniFile(Ini().string()).EraseSection("OUTPUT");
    Input("Fai_Alias", "1");
    Input("nAz", "0");
    ASSERT_EQ(Esegui().exitCode, 0);
    EXPECT_EQ(Leggi(Fb() / "databases.conf").rfind(Estranei, 0), 0u);
    EXPECT_EQ(Output("ERRORE"), "");
}

// Under pkexec the folders written into the server's files are the caller's own,
// and FirebirdDir is the server's configuration folder.
TEST_F(ZelAdminSuRadiceDiProva, CartelleDiUnAltroUtenteOFirebirdDirQualunqueRifiutate) {
    Input("Fai_Alias", "1");
    // LeggiInput is called directly here because the tool refuses --radice together with
    // PKEXEC_UID, so a child process on a test root cannot reach the ownership check. The folders
    // belong to whoever runs the test; the number after that user's stands for somebody else.
    EXPECT_NO_THROW(ZelAdmin::LeggiInput(Ini(), ::getuid()));
    try {
        ZelAdmin::LeggiInput(Ini(), ::getuid() + 1);
        ADD_FAILURE() << "a folder of another user was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()).rfind("INPUT DataRoot: la cartella", 0), 0u) << e.what();
    }
    Input("FirebirdDir", dati.Path().string() + "/");
    // dati exists and passed the ownership check above, so only its not being the server's
    // configuration folder can cause the refusal. No user is given: this rule holds without pkexec
    // as well.
    EXPECT_THROW(ZelAdmin::LeggiInput(Ini()), std::invalid_argument);
    EXPECT_NE(Esegui().exitCode, 0);
    EXPECT_FALSE(fs::exists(dati.Path() / "databases.conf"));
}

TEST_F(ZelAdminSuRadiceDiProva, RadiceDiProvaRifiutataSottoPkexec) {
    Input("Fai_Alias", "1");
    // Passing the variable in `env` makes Esegui keep it for the child. Its mere presence triggers
    // the refusal, before any input is read.
    const auto r = Esegui({{"PKEXEC_UID", "1000"}});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.stderrText.find("--radice"), std::string::npos) << r.stderrText;
    EXPECT_EQ(Leggi(Fb() / "databases.conf"), Estranei);
}

// A program update into a folder only root may write: the package in the update
// folder, signed with the key the program folder ships, unpacked there.
class AggiornamentoComeAmministratore : public ZelAdminSuRadiceDiProva {
protected:
    using Ssl = zel::testing::ServerAggiornamenti;
    void SetUp() override {
        ZelAdminSuRadiceDiProva::SetUp();
        // Programma() takes the leading slash off the tool's real folder before joining, because
        // joining an absolute path would drop the test root: /opt/b becomes <radice>/opt/b.
        fs::create_directories(Programma() / "Res");
        std::ofstream(Programma() / "zelvora.bin") << "vecchio";
        // Two key pairs: the public half of firma.key is shipped in the program folder, while
        // altra.key signs just as correctly but is unknown to the program.
        Ssl::Ssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", chiavi.File("firma.key")});
        Ssl::Ssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", chiavi.File("altra.key")});
        Ssl::Ssl({"pkey", "-in", chiavi.File("firma.key"), "-pubout", "-out", (Programma() / "Res/aggiornamenti.pem").string()});
        fs::create_directories(chiavi.Path() / "src/Res");
        std::ofstream(chiavi.Path() / "src/zelvora.bin") << "nuovo";
        std::ofstream(chiavi.Path() / "src/Res/novita.txt") << "4.21.530";
        Input("Fai_Aggiornamento", "1");
        Input("Pacchetto", Pacchetto().string());
        Input("CartellaProgramma", Programma().string());
    }
    // ZelAdmin's own folder, as seen under the test root.
    fs::path Programma() const { return radice.Path() / fs::path(ZEL_ZELADMIN_EXE).parent_path().relative_path(); }
    // Lies in the folder given as AggDir, the one place from which a package is accepted.
    fs::path Pacchetto() const { return dati.Path() / "Res/ver421530.tar.xz"; }
    // The package at `file`, its members shaped by `tar` (extra tar arguments), signed with `chiave`.
    void Prepara(const fs::path& file, std::vector<std::string> tar = {"zelvora.bin", "Res/novita.txt"},
                 const char* chiave = "firma.key") {
        // -C comes before the members, so their names are stored relative to src. The extra
        // arguments follow it, which lets a case slip in an option such as --transform among the
        // names.
        std::vector<std::string> argv{"tar", "-cJf", file.string(), "-C", (chiavi.Path() / "src").string()};
        argv.insert(argv.end(), tar.begin(), tar.end());
        Ssl::Esegui(argv);
        // The signature is made from the finished archive and put beside it with .sig added to the
        // full name.
        Ssl::Firma(file.string(), file.string() + ".sig", chiavi.File(chiave));
    }
    // The program folder as the set-up left it: the shipped key and the old program only.
    void NonToccata() {
        EXPECT_EQ(Leggi(Programma() / "zelvora.bin"), "vecchio");
        EXPECT_FALSE(fs::exists(Programma() / "Res/novita.txt"));
        EXPECT_EQ(Output("ERRORE"), "1");
    }
    zel::testing::TempDir chiavi;
};

TEST_F(AggiornamentoComeAmministratore, PacchettoFirmatoInstallatoNellaCartellaDelProgramma) {
    Prepara(Pacchetto());
    const auto r = Esegui();
    EXPECT_EQ(r.exitCode, 0) << r.stdoutText << r.stderrText;
    EXPECT_EQ(Output("ERRORE"), "");
    EXPECT_EQ(Leggi(Programma() / "zelvora.bin"), "nuovo");
    EXPECT_EQ(Leggi(Programma() / "Res/novita.txt"), "4.21.530");
    EXPECT_NE(Leggi(cartella.Path() / "AdminLog.txt").find("Aggiornamento installato in " + Programma().string()),
              std::string::npos);
}

// Every case starts from a clean state and spoils one thing only. In each the run must fail, the
// program folder must be unchanged, and the message must begin with the expected text.
TEST_F(AggiornamentoComeAmministratore, ManomessoFuoriPostoOCartellaAltruiRifiutati) {
    zel::testing::TempDir altrove;
    struct {
        const char* caso;
        std::function<void()> prepara;
        const char* errore;
    } casi[] = {
        {"manomesso",
         [&] {
             // One byte is added after signing, so the archive no longer matches its signature.
             Prepara(Pacchetto());
             std::ofstream(Pacchetto(), std::ios::app | std::ios::binary) << "x";
         },
         "std::runtime_error, : ,L'aggiornamento ver421530.tar.xz non ha una firma valida"},
        {"altra chiave", [&] { Prepara(Pacchetto(), {"zelvora.bin"}, "altra.key"); },
         "std::runtime_error, : ,L'aggiornamento ver421530.tar.xz non ha una firma valida"},
        {"membro che risale",
         [&] { Prepara(Pacchetto(), {"zelvora.bin", "--transform=s|^Res|../fuori|", "Res/novita.txt"}); },
         "std::runtime_error, : ,L'aggiornamento contiene un elemento non ammesso: ../fuori/novita.txt"},
        {"fuori dalla cartella degli aggiornamenti",
         [&] {
             Prepara(altrove.Path() / "ver421530.tar.xz");
             Input("Pacchetto", (altrove.Path() / "ver421530.tar.xz").string());
         },
         "std::invalid_argument, : ,INPUT Pacchetto"},
        {"collegamento",
         [&] {
             // The package is properly signed and its signature is linked too, so the link itself
             // is the only thing left to refuse.
             Prepara(altrove.Path() / "ver421530.tar.xz");
             fs::create_symlink(altrove.Path() / "ver421530.tar.xz", Pacchetto());
             fs::create_symlink(altrove.Path() / "ver421530.tar.xz.sig", Pacchetto().string() + ".sig");
         },
         "std::runtime_error, : ,Impossibile aprire"},
        {"non la cartella del programma",
         [&] {
             Prepara(Pacchetto());
             Input("CartellaProgramma", altrove.Path().string());
         },
         "std::invalid_argument, : ,INPUT CartellaProgramma"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        fs::remove_all(altrove.Path());
        fs::create_directories(altrove.Path());
        // remove deletes a link and not its target, and does not mind a file that is missing, so
        // this clears up after every kind of case.
        for (const auto& f : {Pacchetto(), fs::path(Pacchetto().string() + ".sig")}) fs::remove(f);
        zel::ini::TIniFile(Ini().string()).EraseSection("OUTPUT");
        Input("Pacchetto", Pacchetto().string());
        Input("CartellaProgramma", Programma().string());
        c.prepara();
        const auto r = Esegui();
        EXPECT_NE(r.exitCode, 0);
        // In the case with the climbing member, zelvora.bin comes first and is harmless. That it
        // is still the old one shows that the members are checked before any of them is put in
        // place.
        NonToccata();
        EXPECT_EQ(Output("MSG_ERRORE").rfind(c.errore, 0), 0u) << Output("MSG_ERRORE");
        EXPECT_TRUE(fs::is_empty(altrove.Path()) || !fs::exists(altrove.Path() / "zelvora.bin"));
        // Unpacked in the program folder, ../fuori/novita.txt would end up here, one level above
        // it.
        EXPECT_FALSE(fs::exists(Programma().parent_path() / "fuori"));
    }
}

TEST(PoliticaPolkit, DueAzioniConPercorsoEInterfacciaGrafica) {
    // The policy is checked against polkit's own DTD first, because the searches below only
    // compare text and would not notice broken XML.
    const auto r = zel::os::Run({"xmllint", "--noout", "--dtdvalid", "/usr/share/polkit-1/policyconfig-1.dtd",
                                 ZEL_POLKIT_POLICY});
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const std::string p = Leggi(ZEL_POLKIT_POLICY);
    for (const char* atteso : {"<action id=\"it.zelvora.zeladmin\">", "<action id=\"it.zelvora.zelsign\">",
                               "/ZelAdmin</annotate>", "/ZelSign</annotate>"})
        EXPECT_NE(p.find(atteso), std::string::npos) << atteso;
    std::size_t n = 0;
    for (auto i = p.find("org.freedesktop.policykit.exec.allow_gui\">true"); i != std::string::npos;
         i = p.find("org.freedesktop.policykit.exec.allow_gui\">true", i + 1))
        ++n;
    // One annotation for each of the two actions, without which pkexec would not pass the display
    // on to the graphical tool.
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(p.find("<allow_any>yes"), std::string::npos);
}

}  // namespace
