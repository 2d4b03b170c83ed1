// A program update the way a user gets it: "Aggiornamenti" downloads the package
// named by the maker's index (a local HTTPS site with a test signing key) and
// records it; the next start of the program installs it into the program folder
// and starts the program again. A tampered package is refused at the download.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/admin/aggiornamenti/windows/S_Aggiornamenti.h"
#include "app/main/windows/U_AvvioDati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/main/tests/InstallazioneDiProva.h"
#include "app/main/windows/Programma.h"
#include "app/records/windows/testing/RisposteDiProva.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Process.h"
#include "platform/ui/ActnList.h"
#include "testing/ServerAggiornamenti.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;
using namespace zel::ui;

std::string Leggi(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class AggiornamentoDelProgramma : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        prova::InstallaProgramma(dir.Path(), condivisioni.Path());
        zel::ini::TIniFile zel((dir.Path() / "Zelvora.ini").string());
        zel.WriteString("Aggiornamenti", "Indice", sito.Url("indice.txt"));
        zel.WriteString("Aggiornamenti", "FileCA", sito.CaFile());
        zel.WriteString("Aggiornamenti", "Download", "");  // no browser in a test
        // The packages of this site are signed with the test key.
        fs::copy_file(sito.ChiavePubblica(), dir.Path() / "Res/aggiornamenti.pem", fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        TZelForm::Rilascia();
        ::unsetenv("ZELVORA_DIR");
    }
    // Runs the program unattended, `passo` at its main window; whether it restarted.
    bool Esegui(std::function<void(TFormMain&)> passo) {
        bool riavviato = false;
        TOpzioniProgramma o;
        o.Servizio = std::make_shared<prova::ServizioFinto>();
        o.Worker = std::make_shared<prova::WorkerFinto>();
        o.Risposte = risposte;
        o.Messaggi = std::make_shared<prova::Messaggi>(testi);
        o.CartellaAggiornamento = cartellaProgramma.empty() ? programma.Path().string() : cartellaProgramma;
        o.CartellaScrivibile = scrivibile;
        o.AvvioElevato = avvioElevato;
        o.Riavvia = [&] { riavviato = true; };
        o.AllaFine = [&](TAvvioDati&, TFormMain& m) {
            if (passo) passo(m);
        };
        prova::EseguiProgrammaDiProva(std::move(o));
        return riavviato;
    }
    // "Aggiornamenti" of the main window's menu; the update check runs as its timer would.
    void Aggiorna(TFormMain& m) {
        TAction* azione = m.Azione("Aggiornamenti");
        ASSERT_NE(azione, nullptr);
        ASSERT_TRUE(azione->Enabled());
        azione->Execute();
        auto* f = dynamic_cast<TFAggiornamenti*>(IstanzaFinestra("TFAggiornamenti"));
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(f->TimerControllo->Enabled());
        f->TimerControlloTimer();
        esito = f->Esito();
        notizia = f->Notizia->Caption();
        f->BtnOkClick();
    }
    std::string Res(const std::string& n) const { return (dir.Path() / "Res" / n).string(); }
    std::string DataIni(const char* chiave) const {
        return zel::ini::TIniFile(Res("Data.ini")).ReadString("General", chiave, "");
    }

    zel::testing::ServerAggiornamenti sito;
    zel::testing::TempDir dir, condivisioni, programma;
    std::shared_ptr<test::TRisposteDiProva> risposte = std::make_shared<test::TRisposteDiProva>();
    std::vector<std::string> testi;
    TAggiornamenti::TEsito esito = TAggiornamenti::TEsito::Nessuno;
    std::string notizia;
    std::string cartellaProgramma;
    std::function<bool(const std::string&)> scrivibile;
    std::function<int(const std::vector<std::string>&)> avvioElevato;
};

TEST_F(AggiornamentoDelProgramma, NessunAggiornamentoDisponibile) {
    sito.Pubblica("indice.txt", "ver\n");
    EXPECT_FALSE(Esegui([&](TFormMain& m) { Aggiorna(m); }));
    EXPECT_EQ(esito, TAggiornamenti::TEsito::Nessuno);
    EXPECT_EQ(notizia, "Al momento non sono disponibili nuovi aggiornamenti.");
    EXPECT_EQ(DataIni("ZelVers"), "");
}

// The 2.01.123 is older than this build, so a newer number stands in for
// the package the next start installs.
TEST_F(AggiornamentoDelProgramma, ScaricatoEInstallatoAlProssimoAvvio) {
    sito.Pubblica("indice.txt", "ver421530.tar.xz\n");
    sito.PubblicaPacchetto("ver421530.tar.xz", {{"Res/novita.txt", "4.21.530"}, {"zelvora.bin", "nuovo"}});
    EXPECT_FALSE(Esegui([&](TFormMain& m) { Aggiorna(m); }));
    EXPECT_EQ(esito, TAggiornamenti::TEsito::Registrato);
    EXPECT_EQ(DataIni("ZelVers"), "4.21.530");
    EXPECT_EQ(DataIni("FAggSize"), std::to_string(fs::file_size(sito.Percorso("ver421530.tar.xz"))));
    EXPECT_FALSE(fs::exists(programma.Path() / "zelvora.bin"));  // nothing installed yet
    bool annunciato = false;
    for (const auto& t : risposte->testi)
        annunciato |= t.find("Al prossimo avvio di Zelvora verrà caricato l'aggiornamento.") != std::string::npos;
    EXPECT_TRUE(annunciato);

    EXPECT_TRUE(Esegui({}));
    EXPECT_EQ(Leggi(programma.Path() / "zelvora.bin"), "nuovo");
    EXPECT_EQ(Leggi(programma.Path() / "Res/novita.txt"), "4.21.530");
    EXPECT_FALSE(fs::exists(Res("ver421530.tar.xz")));  // installed once
}

TEST_F(AggiornamentoDelProgramma, PacchettoManomessoRifiutato) {
    sito.Pubblica("indice.txt", "ver421530.tar.xz\n");
    sito.PubblicaPacchetto("ver421530.tar.xz", {{"zelvora.bin", "nuovo"}});
    std::ofstream(sito.Percorso("ver421530.tar.xz"), std::ios::app | std::ios::binary) << "x";
    EXPECT_FALSE(Esegui([&](TFormMain& m) { Aggiorna(m); }));
    EXPECT_EQ(esito, TAggiornamenti::TEsito::NonRiuscito);
    EXPECT_EQ(DataIni("ZelVers"), "");
    EXPECT_FALSE(fs::exists(Res("ver421530.tar.xz")));
    EXPECT_FALSE(Esegui({}));
    EXPECT_FALSE(fs::exists(programma.Path() / "zelvora.bin"));
}

// The installed program's folder belongs to root (these tests run as root, so the
// start is told so): the verified package goes to the setup tool, whose elevation
// is recorded here (the real pkexec needs an authenticated administrator) and
// runs the real tool on a test root. A cancelled authentication installs nothing
// and keeps the package for the next start.
TEST_F(AggiornamentoDelProgramma, CartellaDiRootAggiornataDalloStrumentoElevato) {
    sito.Pubblica("indice.txt", "ver421530.tar.xz\n");
    sito.PubblicaPacchetto("ver421530.tar.xz", {{"Res/novita.txt", "4.21.530"}, {"zelvora.bin", "nuovo"}});
    EXPECT_FALSE(Esegui([&](TFormMain& m) { Aggiorna(m); }));
    ASSERT_EQ(esito, TAggiornamenti::TEsito::Registrato);

    // The tool beside the settings, as installed; its own folder under the test root
    // ships the site's public key.
    zel::testing::TempDir radice;
    fs::copy_file(ZEL_ZELADMIN_EXE, dir.Path() / "ZelAdmin");
    const fs::path installata = radice.Path() / dir.Path().relative_path();
    fs::create_directories(installata / "Res");
    fs::copy_file(sito.ChiavePubblica(), installata / "Res/aggiornamenti.pem");
    std::ofstream(installata / "zelvora.bin") << "vecchio";
    cartellaProgramma = installata.string();
    std::vector<std::string> scrivibili;
    scrivibile = [&](const std::string& c) {
        scrivibili.push_back(c);
        return false;
    };
    std::vector<std::vector<std::string>> avvii;
    int codiceAutenticazione = 126;  // the authentication dialog dismissed
    avvioElevato = [&](const std::vector<std::string>& argv) {
        avvii.push_back(argv);
        if (codiceAutenticazione != 0) return codiceAutenticazione;
        return zel::os::Run({argv.at(0), "--radice", radice.Path().string(), argv.at(1)}).exitCode;
    };
    auto Avvisato = [&](const std::string& t) {
        for (const auto& v : {risposte->testi, testi})
            for (const auto& x : v)
                if (x.find(t) != std::string::npos) return true;
        return false;
    };

    EXPECT_FALSE(Esegui({}));
    EXPECT_EQ(scrivibili, std::vector<std::string>{installata.string()});
    ASSERT_EQ(avvii.size(), 1u);
    EXPECT_TRUE(Avvisato("Aggiornamento non installato: Autenticazione di amministratore annullata"));
    EXPECT_EQ(Leggi(installata / "zelvora.bin"), "vecchio");
    EXPECT_TRUE(fs::exists(Res("ver421530.tar.xz")));

    codiceAutenticazione = 0;
    EXPECT_TRUE(Esegui({}));
    ASSERT_EQ(avvii.size(), 2u);
    ASSERT_EQ(avvii[1].size(), 2u);
    EXPECT_TRUE(fs::equivalent(avvii[1][0], dir.Path() / "ZelAdmin"));
    EXPECT_TRUE(fs::equivalent(avvii[1][1], dir.Path()));
    const zel::ini::TIniFile ini((dir.Path() / "AdminLog.ini").string());
    EXPECT_EQ(ini.ReadInteger("INPUT", "Fai_Aggiornamento", 0), 1);
    EXPECT_EQ(fs::path(ini.ReadString("INPUT", "Pacchetto", "")).lexically_normal(),
              fs::path(Res("ver421530.tar.xz")).lexically_normal());
    EXPECT_EQ(ini.ReadString("INPUT", "CartellaProgramma", ""), installata.string());
    EXPECT_EQ(ini.ReadString("OUTPUT", "ERRORE", ""), "");
    EXPECT_EQ(Leggi(installata / "zelvora.bin"), "nuovo");
    EXPECT_EQ(Leggi(installata / "Res/novita.txt"), "4.21.530");
    EXPECT_FALSE(fs::exists(Res("ver421530.tar.xz")));  // installed once
    EXPECT_FALSE(fs::exists(programma.Path() / "zelvora.bin"));
}

// A program folder the user may write that holds one file only root may change
// (here: made immutable, which stops root as well): the start does not try the
// folder alone and fail, it hands the package to the setup tool.
TEST_F(AggiornamentoDelProgramma, UnSoloFileNonScrivibilePassaAlloStrumentoElevato) {
    std::ofstream(programma.Path() / "zelvora.bin") << "vecchio";
    if (zel::os::Run({"chattr", "+i", (programma.Path() / "zelvora.bin").string()}).exitCode != 0)
        GTEST_SKIP() << "chattr +i non disponibile su questo file system";
    struct Sblocca {
        fs::path f;
        ~Sblocca() { zel::os::Run({"chattr", "-i", f.string()}); }
    } sblocca{programma.Path() / "zelvora.bin"};
    sito.Pubblica("indice.txt", "ver421530.tar.xz\n");
    sito.PubblicaPacchetto("ver421530.tar.xz", {{"Res/novita.txt", "4.21.530"}, {"zelvora.bin", "nuovo"}});
    EXPECT_FALSE(Esegui([&](TFormMain& m) { Aggiorna(m); }));
    ASSERT_EQ(esito, TAggiornamenti::TEsito::Registrato);
    std::vector<std::vector<std::string>> avvii;
    avvioElevato = [&](const std::vector<std::string>& argv) {
        avvii.push_back(argv);
        return 126;  // the authentication dialog dismissed
    };
    EXPECT_FALSE(Esegui({}));
    EXPECT_EQ(avvii.size(), 1u);
    EXPECT_EQ(Leggi(programma.Path() / "zelvora.bin"), "vecchio");
    EXPECT_FALSE(fs::exists(programma.Path() / "Res/novita.txt")) << "nothing of the package written";
    EXPECT_TRUE(fs::exists(Res("ver421530.tar.xz")));
}

}  // namespace
