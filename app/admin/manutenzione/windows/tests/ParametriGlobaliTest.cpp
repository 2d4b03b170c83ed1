// The server diagnostics reached as an installer reaches them: the maintenance
// window's "Avanzate" (developer switch on), then its buttons; the setup tool is
// the real ZelAdmin on a test root in place of pkexec.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/admin/manutenzione/windows/S_Manutenzione.h"
#include "app/admin/manutenzione/windows/U_AmbienteManutenzione.h"
#include "app/admin/manutenzione/windows/U_ParametriGlobali.h"
#include "app/admin/manutenzione/windows/U_TestConnessione.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Process.h"
#include "platform/ui/Headless.h"
#include "testing/FirebirdServer.h"
#include "testing/Installazione.h"
#include "testing/TempDir.h"

namespace fs = std::filesystem;
using namespace zel::ui;

namespace {

class Testi : public IDialogPort {
public:
    std::vector<std::string> Visti;
    std::deque<TModalResult> Risposte;
    TModalResult MessageDlg(const DialogRequest& r) override {
        Visti.push_back(r.text);
        if (Risposte.empty()) return mrOk;
        const TModalResult m = Risposte.front();
        Risposte.pop_front();
        return m;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return true; }
};

std::string Leggi(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Righe(const TMemo& m) {
    std::string s;
    for (int i = 0; i < m.Lines().Count(); ++i) s += m.Lines()[i] + "\n";
    return s;
}

class Diagnostica : public ::testing::Test {
protected:
    void SetUp() override {
        app.SetDialogPort(testi);
        zel::ini::TIniFile((ins.Dir() / "Zelvora.ini").string()).WriteBool("General", "Debug", true);
        fs::create_directories(Fb());
        std::ofstream(Fb() / "firebird.conf") << "# Audit\n";
        std::ofstream(Fb() / "databases.conf") << "employee = /var/lib/firebird/3.0/data/employee.fdb\n";
        g = std::make_unique<zelvora::TVarGlob>(ins.Dir().string());
        g->SetPwDb("segreta");
        amb.VarGlob = [this] { return g.get(); };
        amb.ParametriDati = [this] { return ins.Params(1); };
        amb.ServerFirebird = [this] { return fb; };
        fb.CartellaConf = Fb().string();
        // No unit of the server on this machine.
        fb.Comando = [](const std::vector<std::string>&, std::string& out) {
            out = "LoadState=not-found\nActiveState=inactive\n";
            return 0;
        };
        amb.AvvioElevato = [this](const std::vector<std::string>& argv) {
            return zel::os::Run({argv.at(0), "--radice", radice.Path().string(), argv.at(1)}).exitCode;
        };
        zelvora::ImpostaAmbienteManutenzione(amb);
        zelvora::RegistraFinestreManutenzione();
        // The installed setup tool, as the program finds it beside its settings.
        fs::copy_file(ZEL_ZELADMIN_EXE, ins.Dir() / "ZelAdmin");
    }
    void TearDown() override {
        for (const char* c : {"TFTEST_CONNNESSIONE", "TFParametriGlobali", "TFManutenzione"})
            if (TForm* f = zelvora::IstanzaFinestra(c)) f->Free();
    }
    fs::path Fb() const { return radice.Path() / "etc/firebird/3.0"; }
    zelvora::TFParametriGlobali* Avanzate() {
        auto* m = dynamic_cast<zelvora::TFManutenzione*>(zelvora::CreaFinestraUnaVolta("TFManutenzione"));
        if (!m) return nullptr;
        m->Show();
        m->botLinguaRete->Click();
        EXPECT_TRUE(m->botAvanzate->Visible());
        m->botAvanzate->Click();
        return dynamic_cast<zelvora::TFParametriGlobali*>(zelvora::IstanzaFinestra("TFParametriGlobali"));
    }
    TApplication app;
    std::shared_ptr<Testi> testi = std::make_shared<Testi>();
    zelvora::test::Installazione ins{2};
    zel::testing::TempDir radice;
    zelvora::TServerFirebird fb;
    std::unique_ptr<zelvora::TVarGlob> g;
    zelvora::TAmbienteManutenzione amb;
};

// "Avanzate" opens the diagnostics: settings shown with the passwords masked, the
// service missing named as such, and the connection test window connecting to
// the company database with the password kept out of its memo.
TEST_F(Diagnostica, AvanzateApreLaDiagnosticaEIlTestDiConnessione) {
    auto* f = Avanzate();
    ASSERT_NE(f, nullptr) << ::testing::PrintToString(testi->Visti);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Caption(), "Parametri globali");
    auto campo = [&](const char* n) { return dynamic_cast<TEdit*>(f->FindComponent(n))->Text(); };
    EXPECT_EQ(campo("edTipoLan"), "Pc singolo");
    EXPECT_EQ(campo("edPwDb"), "********");
    EXPECT_EQ(campo("edDirFirebird"), Fb().string() + "/");
    EXPECT_EQ(campo("edZelDir"), g->ZelDir());

    f->cxTestFirebirdInstallato->Click();
    EXPECT_EQ(testi->Visti, (std::vector<std::string>{"FIREBIRD NON INSTALLATO", "True"}));

    f->cxTestConnessione->Click();
    auto* t = dynamic_cast<zelvora::TFTEST_CONNNESSIONE*>(zelvora::IstanzaFinestra("TFTEST_CONNNESSIONE"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Caption(), "Test Connessione");
    EXPECT_EQ(t->edPath->Text(), "Az1Dati");
    t->edPassword->SetText("segreta");
    t->butFIBS->Click();
    const std::string memo = Righe(*t->Memo);
    EXPECT_NE(memo.find("Connessione riuscita !"), std::string::npos) << memo;
    EXPECT_NE(memo.find("password=********"), std::string::npos) << memo;
    EXPECT_EQ(memo.find("segreta"), std::string::npos) << memo;
    t->edPath->SetText(" Az9Dati ");
    t->butDBX->Click();
    EXPECT_EQ(Righe(*t->Memo).find("Connessione riuscita !"), std::string::npos) << Righe(*t->Memo);
}

// "cxAzioni Admin" hands the companies to the setup tool and shows what came
// back: the aliases registered, then a tool's error shown as a failure.
TEST_F(Diagnostica, LeAzioniAdminPassanoPerLoStrumentoEMostranoLEsito) {
    auto* f = Avanzate();
    ASSERT_NE(f, nullptr);
    f->cxCreaAlias->SetChecked(true);
    f->cxAzioniAdmin->Click();
    EXPECT_EQ(f->Memo->Lines()[0], "Operazioni di amministratore eseguite.") << Righe(*f->Memo);
    EXPECT_TRUE(testi->Visti.empty()) << testi->Visti.front();
    const std::string alias = Leggi(Fb() / "databases.conf");
    EXPECT_NE(alias.find("Az2Dati  = " + g->DataRoot() + "Az2/Dati/Zelvora.fdb"), std::string::npos) << alias;
    EXPECT_NE(alias.find("employee = "), std::string::npos);

    // The server folder lost its firebird.conf: the tool refuses it, ERRORE=1.
    fs::remove(Fb() / "firebird.conf");
    f->cxAzioniAdmin->Click();
    ASSERT_EQ(testi->Visti.size(), 1u);
    EXPECT_EQ(testi->Visti[0].rfind("Errore comando privilegiato:\n", 0), 0u) << testi->Visti[0];
    EXPECT_EQ(f->Memo->Lines()[0], testi->Visti[0]);
    EXPECT_EQ(zel::ini::TIniFile((ins.Dir() / "AdminLog.ini").string()).ReadInteger("OUTPUT", "ERRORE", 0), 1);
}

// A company added: on the embedded engine nothing is started; on a server the
// companies' aliases go through the tool, DocDir handed over too, and in
// developer mode the tool's log is offered.
TEST_F(Diagnostica, LAziendaAggiuntaRegistraGliAliasSoloDoveCeUnServer) {
    int avvii = 0;
    const zelvora::CAvvioElevato avvio = [&](const std::vector<std::string>& argv) {
        ++avvii;
        return amb.AvvioElevato(argv);
    };
    EXPECT_TRUE(zelvora::EseguiAzioniAdmin(*g, fb, {.Alias = true}, avvio));
    EXPECT_EQ(avvii, 0);

    zel::ini::TIniFile((ins.Dir() / "Zelvora.ini").string()).WriteInteger("General", "TipoLan", 1);
    std::ofstream(ins.Dir() / "Zelvora.debug") << "";  // developer mode
    g = std::make_unique<zelvora::TVarGlob>(ins.Dir().string());
    testi->Risposte = {mrCancel};
    EXPECT_TRUE(zelvora::EseguiAzioniAdmin(*g, fb, {.Alias = true}, avvio)) << ::testing::PrintToString(testi->Visti);
    EXPECT_EQ(avvii, 1);
    ASSERT_TRUE(g->Debug());
    EXPECT_EQ(testi->Visti, std::vector<std::string>{"Visualizzare log operazioni effettuate?"});
    const zel::ini::TIniFile ini((ins.Dir() / "AdminLog.ini").string());
    EXPECT_EQ(ini.ReadString("INPUT", "DocDir", ""), g->DocDir());
    EXPECT_EQ(ini.ReadInteger("INPUT", "Fai_Alias", 0), 1);
    EXPECT_EQ(ini.ReadInteger("INPUT", "Fai_CondividiCartelle", 1), 0);
    EXPECT_NE(Leggi(Fb() / "databases.conf").find("Az2Anno19 = "), std::string::npos);
}

// The server checks on the embedded engine of a single workstation: the backup of
// the company database (its password masked in the list), the manual backup of
// company 1, the attachments.
TEST_F(Diagnostica, BackupEAccessiSulMotoreIncorporato) {
    auto* f = Avanzate();
    ASSERT_NE(f, nullptr);
    f->cxBackup->Click();
    std::string memo = Righe(*f->Memo);
    EXPECT_NE(memo.find("DatabaseName: " + g->DbFile(zelvora::cdDati)), std::string::npos) << memo;
    EXPECT_NE(memo.find("password: ********\nBackup Eseguito\n"), std::string::npos) << memo;
    EXPECT_TRUE(fs::exists(g->bkPath(zelvora::cdDati)));

    f->cxTestConnessioni->Click();
    EXPECT_EQ(Righe(*f->Memo), "Utenti: 0\nDB: 1\nDB 1: " + ins.Params(1).database + "\n");

    f->cxTestBackup->Click();
    ASSERT_EQ(testi->Visti.size(), 1u);
    EXPECT_EQ(testi->Visti[0].rfind("Fatto: ", 0), 0u) << testi->Visti[0];
}

// On a server: a user added, listed, proved by its own login and deleted, and the
// server's version, through the administrator the settings hold.
TEST_F(Diagnostica, GliUtentiDelServerSiGestisconoESiProvano) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    const auto& server = zel::testing::FirebirdServer();
    zel::ini::TIniFile((ins.Dir() / "Zelvora.ini").string()).WriteInteger("General", "TipoLan", 1);
    g = std::make_unique<zelvora::TVarGlob>(ins.Dir().string());
    g->ImpostaPwSYSDBA(server.password);
    auto* f = Avanzate();
    ASSERT_NE(f, nullptr);
    struct Pulizia {
        const zel::testing::FirebirdServerInfo& s;
        ~Pulizia() {
            try {
                zel::db::ServiceManager(zel::db::ServiceParams{s.server, s.user, s.password}).DeleteUser("ZELDIAGN");
            } catch (const std::exception&) {
                // not there: nothing to clean
            }
        }
    } pulizia{server};
    f->edUtenteGestione->SetText(" ZELDIAGN ");
    f->edPasswordGestione->SetText("pw1diag");
    f->cxAggiungi->Click();
    f->cxMostra->Click();
    EXPECT_NE(Righe(*f->Memo).find("ZELDIAGN "), std::string::npos) << Righe(*f->Memo);

    f->edServer->SetText(server.server);
    f->edUtente->SetText("ZELDIAGN");
    f->edPassword->SetText("pw1diag");
    f->cxTestUtente->Click();
    EXPECT_EQ(testi->Visti, std::vector<std::string>{"Collegato"});

    f->cxCancella->Click();
    f->cxMostra->Click();
    EXPECT_EQ(Righe(*f->Memo).find("ZELDIAGN "), std::string::npos) << Righe(*f->Memo);
    f->cxInfo->Click();
    EXPECT_NE(Righe(*f->Memo).find("ServerVersion: "), std::string::npos);
    EXPECT_EQ(testi->Visti.size(), 1u) << ::testing::PrintToString(testi->Visti);
}

}  // namespace
