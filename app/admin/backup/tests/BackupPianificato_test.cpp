// Scheduled backups (settings, day mask, systemd timers and crontab lines) and
// the cloud test uploads (WebDAV against a local lighttpd with mod_webdav).
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>
#include <random>
#include <sstream>

#include "app/admin/backup/U_BackupPianificato.h"
#include "testing/Installazione.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Process.h"
#include "platform/os/TcpProbe.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;

std::string Leggi(const fs::path& f) {
    std::ifstream in(f);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MascheraGiorni, FollowsTheSchedulerConvention) {
    EXPECT_EQ(MascheraGiorni({true, false, false, false, false, false, true}), 3);  // Monday + Sunday
    EXPECT_EQ(MascheraGiorni({false, false, false, false, false, true, false}), 64);  // Saturday
    EXPECT_EQ(MascheraGiorni({}), 0);
    EXPECT_EQ(MascheraGiorni({true, true, true, true, true, true, true}), 127);
}

// Records what the pages asked the scheduler, as the real one would receive it.
struct Registro : IPianificatore {
    std::vector<TTaskBackup> registrati;
    std::vector<std::string> eliminati;
    bool rifiuta = false;
    void Registra(const TTaskBackup& t) override {
        if (rifiuta)
            throw std::runtime_error("accesso negato");
        registrati.push_back(t);
    }
    void Elimina(const std::string& n) override { eliminati.push_back(n); }
    TStatoTask Stato(const std::string&) override { return {}; }
    bool SenzaSessione() override { return true; }
    void AbilitaSenzaSessione() override {}
};

TInterazionePianificazione Interazione(std::vector<std::string>& avvisi) {
    TInterazionePianificazione ui;
    ui.Avviso = [&avvisi](const std::string& t) { avvisi.push_back(t); };
    return ui;
}

TEST(BackupPianificato, SavingThePagesStoresTheKeysAndCreatesOrDeletesTheTasks) {
    test::Installazione inst;
    TVarGlob g(inst.Dir().string());
    // A missing key: the daily page opens disabled.
    EXPECT_FALSE(GiornalieroAttivo(LeggiGiornaliero(g)));

    zel::testing::TempDir unita;
    TPianificatoreSystemd systemd(unita.Path().string(), /*systemctl=*/"", /*loginctl=*/"");
    std::vector<std::string> avvisi;
    auto avviso = Interazione(avvisi);
    avviso.Programma = inst.Dir().string() + "/ZelBackup";

    TImpostazioniSettimanali s = LeggiSettimanale(g);
    EXPECT_TRUE(s.AnniPrec);
    EXPECT_TRUE(s.IncludiRep);
    s.Giorni = {true, false, false, false, false, false, true};
    s.Ora = zel::EncodeTime(22, 15, 0, 0);
    SalvaSettimanale(g, s, systemd, avviso);
    const std::string timer = Leggi(unita.Path() / "ZelBackupWeek.timer");
    EXPECT_NE(timer.find("OnCalendar=Sun,Mon *-*-* 22:15:00\n"), std::string::npos) << timer;
    const std::string servizio = Leggi(unita.Path() / "ZelBackupWeek.service");
    EXPECT_NE(servizio.find("ExecStart=\"" + inst.Dir().string() + "/ZelBackup\" \"2\"\n"), std::string::npos)
        << servizio;
    TVarGlob riletto(inst.Dir().string());
    EXPECT_TRUE(riletto.Giorno0());
    EXPECT_TRUE(riletto.Giorno6());
    EXPECT_FALSE(riletto.Giorno3());

    // Saving again replaces the task; no day ticked deletes it.
    s.Ora = zel::EncodeTime(7, 5, 0, 0);
    SalvaSettimanale(g, s, systemd, avviso);
    EXPECT_NE(Leggi(unita.Path() / "ZelBackupWeek.timer").find("Sun,Mon *-*-* 07:05:00"), std::string::npos);
    s.Giorni = {};
    SalvaSettimanale(g, s, systemd, avviso);
    EXPECT_FALSE(fs::exists(unita.Path() / "ZelBackupWeek.timer"));

    // Daily: a time creates the task, time 0 deletes it.
    Registro r;
    TImpostazioniGiornaliere d = LeggiGiornaliero(g);
    d.Ora = zel::EncodeTime(12, 30, 0, 0);
    d.SafeSyncURL = "https://dav.example/backup";
    d.SafeSyncUser = "mario";
    d.SafeSyncPw = "s3greta";
    SalvaGiornaliero(g, d, r, avviso);
    ASSERT_EQ(r.registrati.size(), 1u);
    EXPECT_EQ(r.registrati[0].Nome, "ZelBackupDay");
    EXPECT_EQ(r.registrati[0].Argomenti, "1");
    EXPECT_FALSE(r.registrati[0].Settimanale);
    EXPECT_EQ(r.registrati[0].Ora, 12);
    EXPECT_EQ(r.registrati[0].Minuto, 30);
    EXPECT_EQ(Leggi(inst.Dir() / "Zelvora.ini").find("s3greta"), std::string::npos) << "the password is stored enciphered";
    EXPECT_EQ(TVarGlob(inst.Dir().string()).SafeSyncPw(), "s3greta");
    d.Ora = zel::TDateTime{};
    SalvaGiornaliero(g, d, r, avviso);
    EXPECT_EQ(r.eliminati, std::vector<std::string>{"ZelBackupDay"});
    EXPECT_TRUE(avvisi.empty());

    // A scheduler that refuses: the settings are written, the user is told.
    r.rifiuta = true;
    d.Ora = zel::EncodeTime(9, 0, 0, 0);
    SalvaGiornaliero(g, d, r, avviso);
    EXPECT_EQ(avvisi, std::vector<std::string>{"Per abilitare i backup automatici è necessario aprire Zelvora con "
                                               "privilegi amministrativi\n(accesso negato)"});
    EXPECT_TRUE(GiornalieroAttivo(LeggiGiornaliero(TVarGlob(inst.Dir().string()))));
}

TEST(BackupPianificato, CrontabLinesAreReplacedByTaskName) {
    TTaskBackup t{"ZelBackupWeek", "/opt/Zel vora/ZelBackup", "2", true, 3, 22, 15, {}};
    const std::string altro = "0 1 * * * /usr/bin/altro\n";
    const std::string una = TPianificatoreCron::AggiornaTabella(altro, t.Nome, t);
    EXPECT_EQ(una, altro + "15 22 * * 0,1 '/opt/Zel vora/ZelBackup' '2' # ZelBackupWeek\n");
    t.Ora = 6;
    const std::string due = TPianificatoreCron::AggiornaTabella(una, t.Nome, t);
    EXPECT_EQ(due, altro + "15 6 * * 0,1 '/opt/Zel vora/ZelBackup' '2' # ZelBackupWeek\n");
    TTaskBackup d{"ZelBackupDay", "/opt/it's%/ZelBackup", "1", false, 0, 12, 30, "/srv/zel"};
    EXPECT_EQ(TPianificatoreCron::AggiornaTabella("", d.Nome, d),
              "30 12 * * * ZELVORA_DIR='/srv/zel' '/opt/it'\\''s\\%/ZelBackup' '1' # ZelBackupDay\n");
    EXPECT_EQ(TPianificatoreCron::AggiornaTabella(due, t.Nome, std::nullopt), altro);
}

// The words of a systemd command line as the manager splits them: double quotes
// group, a backslash takes the next character, "%%" is a percent sign.
std::vector<std::string> ParoleSystemd(const std::string& riga) {
    std::vector<std::string> parole;
    std::string cur;
    bool dentro = false, parola = false;
    for (std::size_t i = 0; i < riga.size(); ++i) {
        const char c = riga[i];
        if (c == '\\' && i + 1 < riga.size()) {
            cur += riga[++i];
        } else if (c == '%' && i + 1 < riga.size() && riga[i + 1] == '%') {
            cur += riga[++i];
        } else if (c == '"') {
            dentro = !dentro;
            parola = true;
            continue;
        } else if (c == ' ' && !dentro) {
            if (parola) parole.push_back(cur);
            cur.clear();
            parola = false;
            continue;
        } else {
            cur += c;
        }
        parola = true;
    }
    if (parola) parole.push_back(cur);
    return parole;
}

std::string Valore(const std::string& unita, const std::string& chiave) {
    std::istringstream in(unita);
    std::string riga;
    while (std::getline(in, riga))
        if (riga.rfind(chiave + "=", 0) == 0) return riga.substr(chiave.size() + 1);
    return {};
}

// The timer as the user's manager would fire it after a boot with nobody logged
// in: the unit's own command in the environment the manager gives (no desktop,
// no session, nothing of the program that scheduled it), which must save the company.
TEST(BackupPianificato, TheDailyTimerRunsTheBackupWithoutAnySession) {
    test::Installazione inst;
    std::ofstream(inst.Dir() / "Zelvora.ini", std::ios::app) << "[Backup]\nSevenZipG=0\n";
    TVarGlob g(inst.Dir().string());
    zel::testing::TempDir unita;
    TPianificatoreSystemd systemd(unita.Path().string(), "", "");
    std::vector<std::string> avvisi;
    auto ui = Interazione(avvisi);
    ui.Programma = ZEL_BACKUP_EXE;
    TImpostazioniGiornaliere d = LeggiGiornaliero(g);
    d.Ora = zel::EncodeTime(2, 0, 0, 0);
    SalvaGiornaliero(g, d, systemd, ui);
    ASSERT_TRUE(avvisi.empty()) << avvisi.front();

    const std::string servizio = Leggi(unita.Path() / "ZelBackupDay.service");
    const std::string timer = Leggi(unita.Path() / "ZelBackupDay.timer");
    // A user unit runs as the user it belongs to; nothing in it needs a session.
    EXPECT_EQ(Valore(servizio, "User"), "");
    EXPECT_EQ(servizio.find("DISPLAY"), std::string::npos);
    EXPECT_EQ(Valore(timer, "WantedBy"), "timers.target");
    EXPECT_EQ(Valore(timer, "Persistent"), "true") << "a run missed while off happens at the next start";
    EXPECT_EQ(Valore(timer, "OnCalendar"), "*-*-* 02:00:00");

    const auto argv = ParoleSystemd(Valore(servizio, "ExecStart"));
    ASSERT_EQ(argv, (std::vector<std::string>{ZEL_BACKUP_EXE, "1"}));
    zel::os::RunOptions o;
    o.process.inheritEnvironment = false;
    o.process.environment = {{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", inst.Dir().string()}};
    for (const auto& assegnazione : ParoleSystemd(Valore(servizio, "Environment"))) {
        const auto eq = assegnazione.find('=');
        ASSERT_NE(eq, std::string::npos) << assegnazione;
        o.process.environment[assegnazione.substr(0, eq)] = assegnazione.substr(eq + 1);
    }
    EXPECT_EQ(o.process.environment["ZELVORA_DIR"], inst.Dir().string() + "/");
    o.timeout = std::chrono::minutes(5);
    const auto r = zel::os::Run(argv, o);
    ASSERT_EQ(r.exitCode, 0) << r.stdoutText << r.stderrText;
    std::vector<fs::path> archivi;
    for (const auto& e : fs::directory_iterator(inst.Dir() / "Az1" / "AutoBackup")) archivi.push_back(e.path());
    ASSERT_EQ(archivi.size(), 1u);
    EXPECT_TRUE(archivi[0].filename().string().ends_with(" Az1.zip")) << archivi[0];
}

// systemd and logind through stand-ins that answer as they do and note what they
// were asked: scheduling asks once for the consent to run with nobody logged in,
// switches linger on only with it, and the page's line tells what holds.
TEST(BackupPianificato, LingerIsSwitchedOnOnlyWithTheUsersConsentAndTheStateSaysSo) {
    test::Installazione inst;
    TVarGlob g(inst.Dir().string());
    zel::testing::TempDir finti, unita;
    const fs::path registro = finti.Path() / "chiamate.log", linger = finti.Path() / "linger";
    auto script = [&](const std::string& nome, const std::string& corpo) {
        const fs::path f = finti.Path() / nome;
        std::ofstream(f) << "#!/bin/sh\necho \"" << nome << " $*\" >> '" << registro.string() << "'\n" << corpo;
        fs::permissions(f, fs::perms::owner_all);
        return f.string();
    };
    const std::string loginctl = script("loginctl", "case \"$1\" in\n"
                                                    "show-user) if [ -e '" + linger.string() + "' ]; then echo yes; else echo no; fi ;;\n"
                                                    "enable-linger) touch '" + linger.string() + "' ;;\nesac\n");
    const std::string systemctl = script("systemctl", "case \"$*\" in\n"
                                                      "*show*.timer) printf 'UnitFileState=enabled\\nActiveState=active\\n"
                                                      "NextElapseUSecRealtime=@1800000000\\nLastTriggerUSec=\\n' ;;\n"
                                                      "*show*.service) printf 'Result=success\\nExecMainExitTimestamp=\\n' ;;\nesac\n");
    TPianificatoreSystemd p(unita.Path().string(), systemctl, loginctl);
    std::vector<std::string> avvisi, domande;
    auto ui = Interazione(avvisi);
    bool consenso = false;
    ui.Domanda = [&](const std::string& t) {
        domande.push_back(t);
        return consenso;
    };
    TImpostazioniGiornaliere d = LeggiGiornaliero(g);
    d.Ora = zel::EncodeTime(2, 0, 0, 0);

    EXPECT_EQ(DescriviStato(p, "ZelBackupDay", true), "Stato: NON pianificato (premere OK per pianificarlo)");
    SalvaGiornaliero(g, d, p, ui);  // refused
    EXPECT_EQ(domande, std::vector<std::string>{std::string(DomandaSenzaSessione)});
    EXPECT_FALSE(fs::exists(linger));
    const std::time_t prossima = 1800000000;
    std::tm tm{};
    localtime_r(&prossima, &tm);
    char quando[32];
    std::strftime(quando, sizeof quando, "%d/%m/%Y %H.%M", &tm);
    EXPECT_EQ(DescriviStato(p, "ZelBackupDay", true),
              std::string("Stato: attivo, prossima esecuzione ") + quando + "; eseguito solo mentre l'utente è collegato");

    consenso = true;
    SalvaGiornaliero(g, d, p, ui);
    EXPECT_EQ(domande.size(), 2u);
    EXPECT_TRUE(fs::exists(linger));
    EXPECT_EQ(DescriviStato(p, "ZelBackupDay", true),
              std::string("Stato: attivo, prossima esecuzione ") + quando + "; eseguito anche senza utenti collegati");
    SalvaGiornaliero(g, d, p, ui);
    EXPECT_EQ(domande.size(), 2u) << "asked no more once on";
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    const std::string chiamate = Leggi(registro);
    EXPECT_NE(chiamate.find("systemctl --user enable --now ZelBackupDay.timer\n"), std::string::npos) << chiamate;
    EXPECT_NE(chiamate.find("loginctl enable-linger "), std::string::npos) << chiamate;
}

TEST(BackupPianificato, StateReadFromSystemdsProperties) {
    const struct {
        const char* caso;
        std::string timer, servizio;
        bool attivo;
        std::optional<zel::TDateTime> prossima;
        std::optional<bool> riuscita;
    } casi[] = {
        {"pretty times, last run failed",
         "UnitFileState=enabled\nActiveState=active\nNextElapseUSecRealtime=Tue 2026-02-17 21:30:00 CET\n"
         "LastTriggerUSec=Mon 2026-02-16 21:30:00 CET\n",
         "Result=exit-code\nExecMainExitTimestamp=Mon 2026-02-16 21:31:10 CET\n", true,
         zel::EncodeDateTime(2026, 2, 17, 21, 30, 0, 0), false},
        {"never run", "UnitFileState=enabled\nActiveState=active\nNextElapseUSecRealtime=n/a\nLastTriggerUSec=n/a\n",
         "Result=success\nExecMainExitTimestamp=\n", true, std::nullopt, std::nullopt},
        {"disabled", "UnitFileState=disabled\nActiveState=inactive\nNextElapseUSecRealtime=\n", "", false,
         std::nullopt, std::nullopt},
    };
    for (const auto& c : casi) {
        const TStatoTask st = TPianificatoreSystemd::LeggiStato(c.timer, c.servizio);
        EXPECT_TRUE(st.Presente) << c.caso;
        EXPECT_EQ(st.Attivo, c.attivo) << c.caso;
        EXPECT_EQ(st.Prossima.has_value(), c.prossima.has_value()) << c.caso;
        if (st.Prossima && c.prossima) {
            EXPECT_DOUBLE_EQ(st.Prossima->Val, c.prossima->Val) << c.caso;
        }
        EXPECT_EQ(st.UltimaRiuscita, c.riuscita) << c.caso;
    }
}

// lighttpd with mod_webdav on loopback, digest login.
class ServerWebDav {
public:
    ServerWebDav() {
        fs::create_directories(dir_.Path() / "www");
        std::ofstream(dir_.Path() / "utenti") << "mario:s3greta\n";
        std::mt19937 rnd(std::random_device{}());
        for (int tentativo = 0; tentativo < 10 && !avviato_; ++tentativo) {
            porta_ = 20000 + static_cast<int>(rnd() % 20000);
            {
                std::ofstream conf(dir_.Path() / "lighttpd.conf", std::ios::trunc);
                conf << "server.document-root = \"" << (dir_.Path() / "www").string() << "\"\n"
                << "server.bind = \"127.0.0.1\"\nserver.port = " << porta_ << "\n"
                << "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_webdav\")\n"
                << "server.errorlog = \"" << (dir_.Path() / "errori.log").string() << "\"\n"
                << "webdav.activate = \"enable\"\nwebdav.is-readonly = \"disable\"\n"
                << "auth.backend = \"plain\"\nauth.backend.plain.userfile = \"" << (dir_.Path() / "utenti").string()
                << "\"\nauth.require = ( \"/\" => ( \"method\" => \"digest\", \"realm\" => \"zel\", \"require\" => "
                   "\"valid-user\" ) )\n";
                conf.close();
            }
            proc_ = zel::os::Process::Start({"/usr/sbin/lighttpd", "-D", "-f", (dir_.Path() / "lighttpd.conf").string()});
            // A refused connection answers at once: give the server up to 5 s to listen.
            for (int i = 0; i < 250 && !avviato_; ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (proc_.HasExited())
                    break;
                avviato_ = zel::os::TcpPortAnswers("127.0.0.1", std::to_string(porta_), std::chrono::milliseconds(100));
            }
        }
    }
    ~ServerWebDav() {
        if (proc_.Valid())
            proc_.Stop(std::chrono::seconds(2));
    }
    bool Avviato() const { return avviato_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(porta_) + "/"; }
    fs::path Radice() const { return dir_.Path() / "www"; }

private:
    zel::testing::TempDir dir_;
    zel::os::Process proc_;
    int porta_ = 0;
    bool avviato_ = false;
};

TEST(TestWebDav, UploadsTheTestFileAndRemovesItLocally) {
    ServerWebDav srv;
    ASSERT_TRUE(srv.Avviato()) << "lighttpd (lighttpd-mod-webdav) did not start";
    zel::testing::TempDir scambio;
    EXPECT_EQ(TestWebDav(srv.Url(), "mario", "s3greta", scambio.Path().string()),
              "Controlla sul tuo server Webdav se è stato copiato il file TestZelvora.txt nella cartella principale");
    EXPECT_EQ(Leggi(srv.Radice() / "TestZelvora.txt"), "Test di scrittura\r\n");
    EXPECT_FALSE(fs::exists(scambio.Path() / "TestZelvora.txt"));

    fs::remove(srv.Radice() / "TestZelvora.txt");
    EXPECT_THROW(TestWebDav(srv.Url(), "mario", "sbagliata", scambio.Path().string()), zel::SysUtils::Exception);
    EXPECT_FALSE(fs::exists(srv.Radice() / "TestZelvora.txt"));
    EXPECT_TRUE(fs::exists(scambio.Path() / "TestZelvora.txt")) << "the test file stays after an error";
}

// Google Drive needs an outside account: a drive that keeps folders and files in memory.
struct DriveFinto : IGoogleDrive {
    std::vector<TCartella> cartelle{{"a1", "Documenti"}, {"b2", "daybk"}};
    std::vector<std::pair<std::string, std::string>> caricati;  // folder id, content
    bool guasto = false;
    std::vector<TCartella> Cartelle() override {
        if (guasto)
            throw std::runtime_error("401");
        return cartelle;
    }
    std::string CreaCartella(const std::string& n) override {
        cartelle.push_back({"n" + std::to_string(cartelle.size()), n});
        return cartelle.back().Id;
    }
    void Carica(const std::string& f, const std::string& id) override { caricati.emplace_back(id, Leggi(f)); }
};

TEST(TestGoogleDrive, UsesTheFolderOfTheSameNameInAnyCaseOrCreatesIt) {
    zel::testing::TempDir scambio;
    DriveFinto d;
    EXPECT_EQ(TestGoogleDrive(d, "DayBk", scambio.Path().string()),
              "Test di Backup su Google Drive eseguito con successo, controlla su GDrive se è stata creata la cartella "
              "con il file di test all'interno.");
    ASSERT_EQ(d.caricati.size(), 1u);
    EXPECT_EQ(d.caricati[0].first, "b2");
    EXPECT_EQ(TestGoogleDrive(d, "Altro", scambio.Path().string()).substr(0, 8), "Test di ");
    EXPECT_EQ(d.cartelle.back().Nome, "Altro");
    d.guasto = true;
    EXPECT_EQ(TestGoogleDrive(d, "DayBk", scambio.Path().string()), "Errore, Backup su Google Drive fallito");
    EXPECT_FALSE(fs::exists(scambio.Path() / "TestZelvora.txt"));
}

}  // namespace
}  // namespace zelvora
