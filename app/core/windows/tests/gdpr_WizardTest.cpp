// The privacy wizard on virtual timers and a system of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/core/windows/S_gdpr.h"
#include "app/core/windows/U_Messaggi.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Headless.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;
using namespace zel::ui;

// A system whose answers are plain fields, so a test chooses each finding before it creates the
// wizard. Antivirus present and disk not encrypted are fixed.
struct SistemaFinto : ISistemaGdpr {
    std::string NomeSistema() override { return "Debian GNU/Linux 12"; }
    TVerdetto VerdettoSistema() override { return verdetto; }
    bool AccountSenzaPassword() override { return senzaPassword; }
    bool BloccoSchermoAttivo() override { return blocco; }
    bool AntivirusPresente() override { return true; }
    zel::os::FirewallStatus StatoFirewall() override { return firewall; }
    bool SuDiscoCifrato(const std::string&) override { return false; }
    bool AttivaBloccoSchermo() override {
        // When the lock can be set, the state changes too, so a check repeated after the button
        // finds the lock active.
        blocco = impostabile;
        return impostabile;
    }
    std::vector<std::string> StrumentoCifratura() override { return strumento; }
    bool senzaPassword = false, blocco = true, impostabile = false;
    std::vector<std::string> strumento;
    TVerdetto verdetto = TVerdetto::Ok;
    zel::os::FirewallStatus firewall{zel::os::FirewallStatus::Kind::Active, "nftables è attivo."};
};

// The message boxes, answered with `risposta` (true: OK) and recorded.
class Risposte : public IModalRunner {
public:
    void RunModal(TForm& form) override {
        auto* d = dynamic_cast<TMsgDlg*>(&form);
        // The wizard is expected to raise message boxes only. Any other modal form fails the test
        // here and is left unanswered.
        ASSERT_NE(d, nullptr) << form.Name();
        testi.push_back(d->Msg->Caption());
        // A box without a visible No button can only be acknowledged, so it gets Ok even when the
        // test is refusing.
        if (risposta || !d->No->Visible()) d->Ok->Click();
        else d->No->Click();
    }
    void EndModal(TForm&) override {}
    std::vector<std::string> testi;
    bool risposta = true;
};

class Gdpr : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.Path() / "Res");
        const fs::path res = fs::path(ZEL_TEST_DATA_DIR) / "../../../../data/Res";
        for (const auto& e : fs::directory_iterator(res)) fs::copy_file(e.path(), dir.Path() / "Res" / e.path().filename());
        ::setenv("ZELVORA_DIR", dir.Path().c_str(), 1);
        TZelForm::Rilascia();
        // The wizard's delays now pass only through Advance, which makes every step exact and
        // immediate.
        app.SetTimerService(timer);
        app.SetModalRunner(risposte);
        // Each call of the factory copies `sistema` as it is at that moment. Tests therefore set
        // its fields before creating the form, and what the wizard changes in its copy does not
        // come back to the fixture.
        ImpostaSistemaGdpr([this] { return std::make_unique<SistemaFinto>(sistema); });
    }
    void TearDown() override {
        // The factory captured this fixture, so it must be gone before the fixture is destroyed.
        ImpostaSistemaGdpr({});
        TZelForm::Rilascia();
        ::unsetenv("ZELVORA_DIR");
    }
    zel::testing::TempDir dir;
    TApplication app;
    std::shared_ptr<VirtualTimerService> timer = std::make_shared<VirtualTimerService>();
    std::shared_ptr<Risposte> risposte = std::make_shared<Risposte>();
    SistemaFinto sistema;
};

TEST_F(Gdpr, ITimerPortanoIlControllo1_2_3_10) {
    Owned<TFGdpr> f(CreateForm<TFGdpr>(nullptr));
    EXPECT_EQ(f->Caption(), "Verifica conformità al GDPR");
    f->BtnSuccessivoClick();  // Sistema operativo
    EXPECT_EQ(f->Verifica().Stato().Passo, 1);
    // One millisecond short of the first delay the step must not have moved; the next one
    // completes 1500 and step 1 is judged. The two checks after it take 1000 ms each.
    timer->Advance(1499);
    EXPECT_EQ(f->Verifica().Stato().Passo, 1);
    timer->Advance(1);
    EXPECT_EQ(f->Verifica().Stato().Passo, 2);
    EXPECT_EQ(f->Verifica().Stato().Sistema, TVerdetto::Ok);
    timer->Advance(1000);
    EXPECT_EQ(f->Verifica().Stato().Passo, 3);
    EXPECT_EQ(f->Verifica().Stato().Password, TVerdetto::Ok);
    timer->Advance(1000);
    EXPECT_EQ(f->Verifica().Stato().Passo, 10);  // the screen lock is set: the page's checks end
    EXPECT_FALSE(f->SchermataDiBlocco->Visible());
    timer->Advance(60000);
    EXPECT_EQ(f->Verifica().Stato().Passo, 10);  // nothing runs until the next page
}

TEST_F(Gdpr, L_InformativaArrivaAncheLasciandoSubitoLaPaginaDellaCrittografia) {
    Owned<TFGdpr> f(CreateForm<TFGdpr>(nullptr));
    EXPECT_FALSE(f->CheckBox1->Visible());  // offered on the last page only
    // Five clicks lead from the first page to the sixth, index 5, with no virtual time passing
    // between them.
    for (int i = 0; i < 5; ++i) f->BtnSuccessivoClick();  // Sicurezza archivi
    // Entering the page schedules step 40 after 100 ms, and step 40 schedules step 41 after 1500
    // ms.
    timer->Advance(100);   // 40
    timer->Advance(1500);  // 41
    EXPECT_TRUE(f->EsitoCrittografia->Visible());
    f->BtnSuccessivoClick();  // Informativa, before step 50
    EXPECT_TRUE(f->CheckBox1->Visible());
    // This is the last page, so there is nothing to advance to.
    EXPECT_FALSE(f->BtnSuccessivo->Enabled());
    // Step 50 was scheduled by the page just left. It has to run all the same, because it fills
    // the texts of the page now shown.
    timer->Advance(1500);
    EXPECT_EQ(f->EsitoInformativa->Hint(), "OK");
    // rfind with position 0 returns 0 only when the text starts with the given words; the rest of
    // the caption is left free.
    EXPECT_EQ(f->TestoRegistro->Caption().rfind("Il log degli accessi", 0), 0u);
    EXPECT_EQ(f->TestoInformativa->Caption().rfind("Informare i propri clienti", 0), 0u);
}

TEST_F(Gdpr, IlFileDiTestSoloSeConfermatoPoiL_AntivirusLoToglie) {
    Owned<TFGdpr> f(CreateForm<TFGdpr>(nullptr));
    auto dialoghi = std::make_shared<ScriptedFileDialogs>();
    SetFileDialogPort(dialoghi);
    // Jumps to the page before the antivirus one, so that the click below enters it the way a user
    // would.
    f->Pagine->SetActivePageIndex(1);
    f->BtnSuccessivoClick();  // Antivirus
    // Two steps have to run before the button that offers the test appears.
    timer->Advance(1500);
    timer->Advance(1500);
    ASSERT_TRUE(f->AntivirusButton->Visible());
    f->AntivirusButtonClick();
    ASSERT_TRUE(f->AntivirusTest->Visible());
    // An empty optional is how the scripted dialog reports a cancelled choice.
    dialoghi->Answers.push_back(std::nullopt);  // cancelled: nothing written
    f->AntivirusTestClick();
    // After a cancelled dialog the wizard stays at step 12, so the button can be pressed again.
    EXPECT_EQ(f->Verifica().Stato().Passo, 12);
    const std::string file = (dir.Path() / "EicarTest.com").string();
    dialoghi->Answers.push_back(file);
    f->AntivirusTestClick();
    ASSERT_TRUE(fs::exists(file));
    timer->Advance(1500);  // 13: wait 30 s
    EXPECT_EQ(f->Verifica().Stato().Passo, 14);
    fs::remove(file);  // the antivirus took it
    // Step 14 looks at the file only after the 30 seconds. Finding it gone is what makes the
    // verdict Ok.
    timer->Advance(30000);
    EXPECT_EQ(f->Verifica().Stato().Antivirus, TVerdetto::Ok);
    EXPECT_EQ(f->Verifica().Stato().TestoAntivirus, "l'antivirus ha correttamente bloccato il file di test");
    // The dialog port is shared by the whole process, so the scripted one must not outlive this
    // test.
    SetFileDialogPort(nullptr);
}

// Each result shows its picture from the resources folder: passed, failed, to be looked at.
TEST_F(Gdpr, OgniEsitoMostraLaSuaImmagine) {
    // Pictures are compared by their encoded bytes, which identifies the exact file shown and not
    // just the presence of an image.
    const auto file = [&](const char* n) { return zel::ui::ReadFileBytes((dir.Path() / "Res" / n).string()); };
    // The three settings make the first page give one result of each kind: the system passes, an
    // account without password fails, and the missing lock asks for attention.
    sistema.verdetto = TVerdetto::Ok;
    sistema.senzaPassword = true;
    sistema.blocco = false;
    Owned<TFGdpr> f(CreateForm<TFGdpr>(nullptr));
    f->BtnSuccessivoClick();  // Sistema operativo
    EXPECT_FALSE(f->EsitoSistemaOperativo->Visible());  // nothing judged yet
    timer->Advance(1500);
    timer->Advance(1000);
    timer->Advance(1000);
    const struct {
        TImage* img;
        const char* png;
        const char* hint;
    } casi[] = {{f->EsitoSistemaOperativo, "Ok.png", "OK"},
                {f->EsitoPassword, "Ko.png", "KO"},
                {f->EsitoBlocco, "Attenzione.png", "Attenzione"}};
    for (const auto& c : casi) {
        EXPECT_TRUE(c.img->Visible()) << c.png;
        EXPECT_EQ(c.img->Picture().Format(), zel::ui::TPictureFormat::Png) << c.png;
        EXPECT_EQ(c.img->Picture().Encoded(), file(c.png)) << c.png;
        EXPECT_EQ(c.img->Hint(), c.hint);
    }
    // If two of the files were equal, the byte comparisons above could not tell a wrong picture
    // from the right one.
    EXPECT_NE(file("Ok.png"), file("Ko.png"));
    EXPECT_NE(file("Ko.png"), file("Attenzione.png"));
    // Going back to the page clears the results until they are judged again.
    f->BtnRipetiClick();
    // No time has passed since the page was entered again, so a result still visible here would be
    // a leftover of the first round.
    f->BtnSuccessivoClick();
    EXPECT_FALSE(f->EsitoPassword->Visible());
}

// The firewall page says what it found: active (OK), inactive (KO), or that it
// cannot tell (to be looked at); the port test's advice follows it.
TEST_F(Gdpr, LaPaginaDelFirewallDiceCosaHaTrovato) {
    using K = zel::os::FirewallStatus::Kind;
    const auto file = [&](const char* n) { return zel::ui::ReadFileBytes((dir.Path() / "Res" / n).string()); };
    // The text of each state is also the caption expected on the page, so the wizard must show it
    // unaltered.
    const struct {
        zel::os::FirewallStatus stato;
        const char* png;
    } casi[] = {{{K::Active, "ufw è attivo."}, "Ok.png"},
                {{K::Inactive, "ufw è installato ma non è attivo."}, "Ko.png"},
                {{K::Unknown, "Stato del firewall non determinabile (né nftables né ufw lo indicano)."}, "Attenzione.png"}};
    TShell shell;
    // Reports no connection, the case in which the port test starts nothing outside the program.
    shell.Connesso = [] { return false; };
    ImpostaShellGdpr(shell);
    for (const auto& c : casi) {
        sistema.firewall = c.stato;
        // Created anew in each round, because the system is copied from the fixture by the factory
        // and the state was changed just above.
        Owned<TFGdpr> f(CreateForm<TFGdpr>(nullptr));
        f->Show();
        f->Pagine->SetActivePageIndex(3);
        // Called explicitly after the index is set, so that the page is entered and its check
        // scheduled.
        f->PagineChange();
        timer->Advance(1500);
        EXPECT_TRUE(f->EsitoFirewall->Visible()) << c.png;
        EXPECT_EQ(f->EsitoFirewall->Picture().Encoded(), file(c.png)) << c.png;
        EXPECT_EQ(f->TestoFirewall->Caption(), c.stato.Text);
        EXPECT_TRUE(f->TestFirewall->Visible());
        f->TestFirewallClick();
        timer->Advance(1500);
        // The advice goes on a new line after the finding and does not replace it: the caption
        // must start with the state's text, a line break and the opening words of the advice.
        EXPECT_EQ(f->TestoFirewall->Caption().rfind(c.stato.Text + "\nL'esito del test", 0), 0u) << f->TestoFirewall->Caption();
    }
    ImpostaShellGdpr({});
}

// The links go to the system's opener (recorded here), never started without a connection.
TEST_F(Gdpr, ICollegamentiVannoAlSistema) {
    std::vector<std::vector<std::string>> lanciati;
    bool connesso = true;
    TShell shell;
    // Captured by reference, so changing the variable later changes what the installed shell
    // answers.
    shell.Connesso = [&] { return connesso; };
    shell.Lanciatore = [&](const std::vector<std::string>& argv) { lanciati.push_back(argv); };
    // Swallows the notices, so that following a link raises no message box in this test.
    shell.Messaggio = [](const std::string&, const std::string&) {};
    ImpostaShellGdpr(shell);
    Owned<TFGdpr> f(CreateForm<TFGdpr>(nullptr));
    f->Show();
    EXPECT_TRUE(f->W7TaskItem3->PerformClick());
    f->Pagine->SetActivePageIndex(2);
    EXPECT_TRUE(f->Label14->PerformClick());
    ASSERT_EQ(lanciati.size(), 2u);
    EXPECT_EQ(lanciati[0], (std::vector<std::string>{"xdg-open", "https://www.zelvora.it/gdpr"}));
    // The scheme takes eight characters and the www prefix four, so position 12 means that the
    // site's name starts with these letters.
    EXPECT_EQ(lanciati[1][1].find("eicar"), 12u);
    connesso = false;
    f->TestFirewallClick();
    f->Label14Click();
    // Still the two launches from before the connection went away: neither click added one.
    EXPECT_EQ(lanciati.size(), 2u);
    ImpostaShellGdpr({});
}

// The screen-lock button: confirmed, the desktop is set and the check judged again;
// a desktop that cannot be set from here gets the manual way.
TEST_F(Gdpr, IlBloccoSchermoImpostatoDalPulsante) {
    // Both outcomes of the same button: a desktop whose lock can be set, then one that refuses.
    for (bool impostabile : {true, false}) {
        SCOPED_TRACE(impostabile);
        sistema.blocco = false;
        sistema.impostabile = impostabile;
        // The recorder is shared by both rounds, and the checks on the number of messages need it
        // empty.
        risposte->testi.clear();
        Owned<TFGdpr> f(CreateForm<TFGdpr>(nullptr));
        f->Show();
        f->BtnSuccessivoClick();
        // The three waits judge the system, the passwords and the lock; only after the last one is
        // the button offered.
        timer->Advance(1500);
        timer->Advance(1000);
        timer->Advance(1000);
        ASSERT_TRUE(f->SchermataDiBlocco->Visible());
        risposte->risposta = false;  // Annulla: nothing changes
        // The refused question still adds its text to `testi`, so it is entry 0 and the accepted
        // one is entry 1.
        ASSERT_TRUE(f->SchermataDiBlocco->PerformClick());
        EXPECT_EQ(f->EsitoBlocco->Hint(), "Attenzione");
        risposte->risposta = true;
        ASSERT_TRUE(f->SchermataDiBlocco->PerformClick());
        ASSERT_GE(risposte->testi.size(), 2u);
        EXPECT_EQ(risposte->testi[0], "Sei sicuro di voler attivare la schermata di blocco nel sistema?");
        if (impostabile) {
            // Two entries are the two questions alone: a lock that was set brings no further
            // message.
            EXPECT_EQ(risposte->testi.size(), 2u);
            EXPECT_EQ(f->EsitoBlocco->Hint(), "OK");
            EXPECT_FALSE(f->SchermataDiBlocco->Visible());
            EXPECT_EQ(f->Verifica().Stato().Passo, 10);
        } else {
            // A refusal by the desktop adds a message after the two questions, so it is the last
            // one recorded.
            EXPECT_EQ(risposte->testi.back().rfind("Questa versione del sistema non permette la configurazione", 0), 0u);
            EXPECT_EQ(f->EsitoBlocco->Hint(), "Attenzione");
        }
    }
}

// The encryption button stands only where a disk tool is installed and the archives are not
// encrypted; confirmed, it starts that tool and nothing else.
TEST_F(Gdpr, IlPulsanteDellaCifraturaAvviaLoStrumentoDeiDischi) {
    const fs::path segno = dir.Path() / "avviato";
    const fs::path strumento = dir.Path() / "dischi.sh";
    {
        std::ofstream s(strumento);
        // The script writes the number of arguments it was given to the pipe's path, so a run
        // without arguments leaves exactly "0" and a line break.
        s << "#!/bin/sh\necho \"$#\" > '" << segno.string() << "'\n";
    }
    // The script is started directly as a program and therefore needs the execute permission.
    fs::permissions(strumento, fs::perms::owner_all);
    for (bool installato : {false, true}) {
        SCOPED_TRACE(installato);
        // The list is the command to start; an empty one stands for a machine with no disk tool.
        sistema.strumento = installato ? std::vector<std::string>{strumento.string()} : std::vector<std::string>{};
        Owned<TFGdpr> f(CreateForm<TFGdpr>(nullptr));
        f->Show();
        f->Pagine->SetActivePageIndex(5);
        f->PagineChange();
        timer->Advance(100);
        timer->Advance(1500);
        // The archives are never on an encrypted disk in this system, so the warning shows in both
        // rounds and only the button depends on the tool.
        EXPECT_EQ(f->EsitoCrittografia->Hint(), "Attenzione");
        ASSERT_EQ(f->CrittografaDB->Visible(), installato);
        if (!installato) continue;
        // The tool runs detached: it says its arguments' count through a pipe the test
        // already holds open, so the test waits for that event, not for a while.
        ASSERT_EQ(::mkfifo(segno.c_str(), 0600), 0);
        // Opening the read end without blocking returns at once even though nobody writes yet. It
        // has to come before the click, because the script's own open for writing waits for a
        // reader.
        const int fd = ::open(segno.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(f->CrittografaDB->PerformClick());
        std::string argomenti;
        pollfd attesa{fd, POLLIN, 0};
        char buf[16];
        // Reads until the line is complete, since it may arrive in pieces. Each wait is limited to
        // 60 seconds, so a tool that never starts fails the comparison below instead of hanging
        // the test.
        while (argomenti.find('\n') == std::string::npos && ::poll(&attesa, 1, 60000) > 0) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            argomenti.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fd);
        EXPECT_EQ(argomenti, "0\n");  // started once, with no arguments
        // Removes the pipe that mkfifo created at this path.
        fs::remove(segno);
    }
}

// On a KDE desktop the lock is written where the check reads it; elsewhere nothing is written.
TEST(GdprSistema, IlBloccoSchermoSoloSulDesktopCheLoLegge) {
    zel::testing::TempDir casa;
    // HOME is redirected to a temporary folder, so the real user's settings are not touched; the
    // old value is kept to be put back at the end.
    const std::string home = ::getenv("HOME") ? ::getenv("HOME") : "";
    const char* d = ::getenv("XDG_CURRENT_DESKTOP");
    // Copied before the variable is changed, since the pointer from getenv may no longer be valid
    // after setenv. From here on `d` only tells whether the variable was set.
    const std::string desktop = d ? d : "";
    ::setenv("HOME", casa.Path().c_str(), 1);
    auto sistema = SistemaGdprLocale();
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    EXPECT_FALSE(sistema->AttivaBloccoSchermo());
    // A refusal must leave no trace: the file that a KDE desktop would read is not created.
    EXPECT_FALSE(fs::exists(casa.Path() / ".config" / "kscreenlockerrc"));
    ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    EXPECT_FALSE(sistema->BloccoSchermoAttivo());
    EXPECT_TRUE(sistema->AttivaBloccoSchermo());
    // The same object that answered no before the call now finds the lock active, so writing and
    // checking agree on where the setting is.
    EXPECT_TRUE(sistema->BloccoSchermoAttivo());
    ::setenv("HOME", home.c_str(), 1);
    if (d) ::setenv("XDG_CURRENT_DESKTOP", desktop.c_str(), 1);
    else ::unsetenv("XDG_CURRENT_DESKTOP");
}

// Drives the rules without a form: AvviaTimer only records each request, and every Esegui call
// stands for one timer that has fired. On a client, backup and encryption are left to the server.
TEST(GdprRegole, IlClientSiFermaAlTestoDellaCrittografia) {
    SistemaFinto s;
    std::vector<std::pair<int, unsigned>> avvii;
    TAmbienteGdpr a;
    a.Sistema = &s;
    a.TipoLan = pcClient;
    a.AvviaTimer = [&](int t, unsigned ms) { avvii.emplace_back(t, ms); };
    TVerificaGdpr v(a);
    v.EntraPagina(4);
    v.Esegui();
    v.Esegui();
    EXPECT_EQ(v.Stato().TestoBackup, "Il piano di backup va abilitato sull'Zelvora presente sul server.");
    v.EntraPagina(5);
    v.Esegui();
    v.Esegui();
    EXPECT_EQ(v.Stato().TestoCrittografia, "La crittografia va impostata nell'Zelvora server.");
    // The step stays at 41 instead of going on to 50, so the verdict remains unset and the
    // information text is never filled.
    EXPECT_EQ(v.Stato().Passo, 41);  // stopped
    EXPECT_EQ(v.Stato().Crittografia, TVerdetto::Nessuno);
    EXPECT_TRUE(v.Stato().TestoInformativa.empty());
}

TEST(GdprRegole, IlPostoSingoloFinisceConIlLogDegliAccessiEL_Informativa) {
    SistemaFinto s;
    std::vector<std::pair<int, unsigned>> avvii;
    TAmbienteGdpr a;
    a.Sistema = &s;
    a.TipoLan = pcSingolo;
    a.AvviaTimer = [&](int t, unsigned ms) { avvii.emplace_back(t, ms); };
    TVerificaGdpr v(a);
    v.EntraPagina(5);
    v.Esegui();  // 40
    v.Esegui();  // 41
    // On a single machine step 41 leads on to 50, where the client stops.
    ASSERT_EQ(v.Stato().Passo, 50);
    // The last request recorded is timer 5 with 1500 ms, the delay before step 50.
    EXPECT_EQ(avvii.back(), (std::pair<int, unsigned>{5, 1500}));
    v.Esegui();  // 50
    // Step 50 sets the access log's verdict and fills both the log text and the information text
    // in a single run.
    EXPECT_EQ(v.Stato().Registro, TVerdetto::Ok);
    EXPECT_EQ(v.Stato().TestoRegistro.rfind("Il log degli accessi al database nella versione Pc singolo", 0), 0u);
    EXPECT_EQ(v.Stato().TestoInformativa.rfind("Informare i propri clienti, agenti, fornitori", 0), 0u);
}

}  // namespace
