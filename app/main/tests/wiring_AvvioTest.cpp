// The start-up path through the windows: the company choice, the login window
// and the main connection of the main window, headless, on real databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/core/windows/S_PasswordFinestra.h"
#include "app/core/windows/S_ScegliAzFinestra.h"
#include "app/core/windows/S_splash.h"
#include "app/main/windows/U_AvvioDati.h"
#include "app/core/windows/U_InizioEsercizio.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/core/SysUtils.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "testing/FirebirdServer.h"
#include "testing/ServerSamba.h"
#include "app/admin/manutenzione/U_PassaClient.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;
using namespace zel::ui;

// Message boxes are answered with OK and recorded; every other modal window
// gets the next scripted step (none left: the test fails).
class Risponditore : public IModalRunner {
public:
    void RunModal(TForm& form) override {
        if (auto* d = dynamic_cast<TMsgDlg*>(&form)) {
            messaggi.push_back(d->Msg->Caption());
            d->Ok->Click();
            return;
        }
        finestre.push_back(form.Name());
        if (passi.empty()) {
            ADD_FAILURE() << "finestra inattesa: " << form.Name();
            form.SetModalResult(mrCancel);
            return;
        }
        auto passo = std::move(passi.front());
        passi.pop_front();
        passo(form);
        if (form.ModalResult() == mrNone) form.SetModalResult(mrCancel);  // the step left it open: close
    }
    void EndModal(TForm&) override {}

    std::deque<std::function<void(TForm&)>> passi;
    std::vector<std::string> messaggi, finestre;
};

class WiringAvvio : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.Path() / "Res");
        const fs::path res = fs::path(ZEL_MAINWIN_RES_DIR);
        for (const auto& e : fs::directory_iterator(res)) fs::copy_file(e.path(), dir.Path() / "Res" / e.path().filename());
        ::setenv("ZELVORA_DIR", dir.Path().c_str(), 1);
        TZelForm::Rilascia();
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
        app.SetModalRunner(risposte);
    }
    void TearDown() override {
        TZelForm::Rilascia();
        ::unsetenv("ZELVORA_DIR");
    }
    void Installa(int tipoLan, const std::vector<std::string>& aziende, int archivi) {
        zel::ini::TIniFile zel((dir.Path() / "Zelvora.ini").string());
        zel.WriteInteger("General", "TipoLan", tipoLan);
        zel.WriteString("General", "CartellaCondivisioni", condivisioni.Path().string());
        zel::ini::TIniFile data((dir.Path() / "Res/Data.ini").string());
        data.WriteString("General", "DataRoot", dir.Path().string() + "/");
        for (std::size_t i = 0; i < aziende.size(); ++i) data.WriteString("Aziende", std::to_string(i + 1), aziende[i]);
        for (int n = 1; n <= archivi; ++n) {
            const fs::path db = dir.Path() / ("Az" + std::to_string(n)) / "Dati" / "Zelvora.fdb";
            fs::create_directories(db.parent_path());
            fs::copy_file(zel::testing::CompanyTemplateDir() / "Dati" / "Zelvora.fdb", db);
            fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
        }
    }
    // The server's share as a client sees it: only company 1 is there.
    void ShareDelServer() {
        zel::ini::TIniFile((dir.Path() / "Zelvora.ini").string()).WriteString("General", "Server_name", "SRV");
        fs::create_directories(condivisioni.Path() / "SRV" / "Az1Res");
        std::ofstream(condivisioni.Path() / "SRV/Az1Res/Data.ini") << "[Aziende]\n1=Prima\n2=Seconda\n";
    }
    TOpzioniAvvioDati Opzioni() {
        TOpzioniAvvioDati o;
        o.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        o.Messaggio = [this](const std::string& t) { messaggi.push_back(t); };
        o.Termina = [this] { ++terminato; };
        return o;
    }
    TFormMain* Avvia(TAvvioDati& dati) {
        TAvvio avvio;
        avvio.Main = dati.Ambiente();
        avvio.OraMs = [] { return std::int64_t{0}; };
        avvio.Dormi = [](std::int64_t) {};
        avvio.EseguiCiclo = false;
        return AvvioProgramma(app, avvio);
    }

    zel::testing::TempDir dir, condivisioni;
    TApplication app;
    std::shared_ptr<Risponditore> risposte = std::make_shared<Risponditore>();
    std::vector<std::string> avvisi, messaggi;
    int terminato = 0;
};

TEST_F(WiringAvvio, SceltaDiAz1DallaFinestraPoiIlCollegamentoSenzaPasswordSulPostoSingolo) {
    Installa(0, {"Azienda 1", "Azienda 2"}, 1);
    risposte->passi.push_back([](TForm& f) {
        auto& s = dynamic_cast<TFinestraScegliAz&>(f);
        EXPECT_EQ(s.Caption(), "Scegli azienda");
        ASSERT_EQ(s.grdAziende->RowCount(), 2);
        EXPECT_EQ(s.grdAziende->CellText(1, 0), "Azienda 2");
        EXPECT_FALSE(s.grdAziende->Columns(1).Visible);  // colDisponibile
        EXPECT_NE(s.grdAziende->CellStyle(1, 0).Color, clGray);  // the single workstation reaches every company
        s.grdAziende->SetRow(0);
        s.BtnOk->Click();
    });
    TAvvioDati dati(Opzioni());
    TFormMain* main = Avvia(dati);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(risposte->finestre, std::vector<std::string>{"FScegliAz"});
    EXPECT_TRUE(FinestraRegistrata("TFCAP"));  // the postal-code lookup of the address fields
    EXPECT_EQ(main->Caption(), "Zelvora - Azienda 1");
    EXPECT_EQ(main->Tag(), 1);
    EXPECT_EQ(main->VarGlob()->Azienda(), "Az1/");
    EXPECT_EQ(dati.Dati.Database(), "Az1Dati");
    EXPECT_EQ(terminato, 0);
    EXPECT_FALSE(dati.Dati.Connected());  // creating the main window does not open the database
    // Every company's database folders were made at start.
    EXPECT_TRUE(fs::is_directory(dir.Path() / "Az2" / "Anno19"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "Az1" / "Anno1"));

    // The first user opens it: no login window on a single workstation, the
    // post-connect sequence runs (its warnings land in the recorded boxes). The new
    // company has no fiscal year: its settings' load asks for the start; a date
    // that is none is refused, a good one stored with the end that follows.
    risposte->passi.push_back([](TForm& f) {
        auto& e = dynamic_cast<TFInizioEsercizio&>(f);
        EXPECT_EQ(e.Caption(), "Esercizio contabile");
        e.EdInizio->SetText("31/02/2026");
        e.BtnOk->Click();
        EXPECT_EQ(e.ModalResult(), mrNone);
        e.EdInizio->SetText("01/07/2026");
        e.BtnOk->Click();
    });
    const std::size_t prima = risposte->messaggi.size();  // the start's own (no drivers in this folder)
    dati.Dati.Open();
    EXPECT_TRUE(dati.Dati.Connected());
    EXPECT_EQ(risposte->finestre, (std::vector<std::string>{"FScegliAz", "FInizioEsercizio"}));
    EXPECT_EQ(std::vector<std::string>(risposte->messaggi.begin() + prima, risposte->messaggi.end()),
              std::vector<std::string>{"La data di inizio dell'esercizio non è valida: \"31/02/2026\""});
    ASSERT_NE(dati.VariabiliDB(), nullptr);
    EXPECT_TRUE(dati.VariabiliDB()->LimitaDate);
    EXPECT_EQ(zel::DateToStr(dati.VariabiliDB()->InizioEsercizio()), "01/07/2026");
    EXPECT_EQ(zel::DateToStr(dati.VariabiliDB()->FineEsercizio()), "30/06/2027");
    EXPECT_FALSE(main->VariabiliINI()->Gdpr());  // switched off by the post-connect sequence
    dati.ChiudiDati();
    EXPECT_FALSE(dati.Dati.Connected());
    // Known from then on: the next connection asks nothing and warns of nothing.
    dati.Dati.Open();
    EXPECT_EQ(risposte->finestre.size(), 2u);
    EXPECT_EQ(risposte->messaggi.size(), prima + 1);
    dati.ChiudiDati();
}

TEST_F(WiringAvvio, LaSceltaChiusaSenzaOkTerminaIlProgramma) {
    Installa(0, {"Azienda 1", "Azienda 2"}, 1);
    risposte->passi.push_back([](TForm& f) { f.Close(); });
    TAvvioDati dati(Opzioni());
    Avvia(dati);
    EXPECT_EQ(terminato, 1);
    EXPECT_TRUE(dati.Terminato());
}

TEST_F(WiringAvvio, DopoMostraApreIDatiSoloFinchéIlControlloPrivacyÈDaFare) {
    Installa(0, {"Azienda 1"}, 1);
    TAvvioDati dati(Opzioni());
    TFormMain* main = Avvia(dati);
    EXPECT_TRUE(risposte->finestre.empty());  // one company: no choice
    EXPECT_EQ(main->Caption(), "Zelvora");
    // The fiscal-year set-up left with "Annulla": the warning says how to set it later.
    risposte->passi.push_back([](TForm& f) { dynamic_cast<TFInizioEsercizio&>(f).BtnAnnulla->Click(); });
    risposte->passi.push_back([](TForm& f) { f.Close(); });  // the privacy wizard, closed at once
    EXPECT_TRUE(dati.DopoMostra(*main));
    EXPECT_EQ(risposte->finestre, (std::vector<std::string>{"FInizioEsercizio", "FGdpr"}));
    EXPECT_EQ(std::count_if(avvisi.begin(), avvisi.end(), [](const std::string& a) {
                  return a.rfind("Non riesco a leggere la data di inizio esercizio. Per impostarla premere", 0) == 0;
              }), 1) << ::testing::PrintToString(avvisi);
    app.ProcessMessages();
    EXPECT_EQ(IstanzaFinestra("TFGdpr"), nullptr);  // freed once closed
    dati.ChiudiDati();
    EXPECT_FALSE(dati.DopoMostra(*main));  // the post-connect sequence switched the check off
}

TEST_F(WiringAvvio, AziendaNonRaggiungibileDalClientRestaGrigiaELaFinestraAperta) {
    Installa(3, {"Prima", "Seconda"}, 0);  // client
    ShareDelServer();
    TVarGlob g(dir.Path().string(), {});
    const std::string prima = g.Azienda();
    bool seconda = false;
    risposte->passi.push_back([&](TForm& f) {
        auto& s = dynamic_cast<TFinestraScegliAz&>(f);
        ASSERT_EQ(s.grdAziende->RowCount(), 2);
        EXPECT_NE(s.grdAziende->CellStyle(0, 0).Color, clGray);
        ASSERT_EQ(s.grdAziende->CellStyle(1, 0).Color, clGray);
        ASSERT_EQ(s.grdAziende->CellStyle(1, 0).TextColor, clWhite);
        EXPECT_EQ(s.cxStyleGrigio.Color, clGray);
        EXPECT_EQ(s.cxStyleGrigio.TextColor, clWhite);
        s.grdAziende->SetRow(1);
        s.BtnOk->Click();
        seconda = s.ModalResult() == mrNone;  // still open
    });
    TAmbienteScegliAz amb;
    amb.VarGlob = &g;
    amb.Messaggio = [this](const std::string& t) { messaggi.push_back(t); };
    amb.Termina = [this] { ++terminato; };
    ScegliAziendaModale(amb);
    EXPECT_TRUE(seconda);
    EXPECT_EQ(messaggi, std::vector<std::string>{"Azienda: Seconda non disponibile da questa postazione"});
    EXPECT_EQ(g.Azienda(), prima);
    EXPECT_EQ(terminato, 0);  // after an attempt closing no longer ends the program
}

// The login window over TCP: the user types in the masked field and presses
// Enter or OK; five wrong passwords keep asking, the sixth ends the program.
TEST_F(WiringAvvio, FinestraPasswordCinqueErroriIlSestoChiudePoiLaPasswordGiusta) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    const auto& s = zel::testing::FirebirdServer();
    Installa(1, {"Azienda 1"}, 0);  // server
    zel::ini::TIniFile((dir.Path() / "Zelvora.ini").string()).WriteString("General", "Server_name", s.server);
    TVarGlob g(dir.Path().string(), {});
    {
        TAvvioDati dati(Opzioni());
        dati.ImpostaVarGlob(g);
        for (int i = 0; i < 6; ++i)
            risposte->passi.push_back([i, &s](TForm& f) {
                auto& w = dynamic_cast<TFinestraPassword&>(f);
                EXPECT_EQ(w.Caption(), "Password");
                EXPECT_EQ(w.cxPassword->PasswordChar(), U'*');
                EXPECT_EQ(w.labServer->Caption(), s.server);
                EXPECT_FALSE(w.cxServer_name->Visible());
                w.cxPassword->SetText("");
                w.TypeText(s.password + "-sbagliata");
                if (i % 2) w.PressKey(VK_RETURN);
                else w.BtnOk->Click();
            });
        EXPECT_FALSE(dati.Accedi());
        EXPECT_EQ(risposte->finestre.size(), 6u);
        EXPECT_EQ(terminato, 1);
        ASSERT_EQ(avvisi.size(), 6u);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(avvisi[static_cast<std::size_t>(i)], "Password errata !");
        EXPECT_EQ(avvisi[5], "Sono stati fatti più di 5 tentativi, l'applicazione verrà chiusa !");
        EXPECT_FALSE(g.Connesso());
        // No rights without a login, and nothing asked again.
        EXPECT_EQ(dati.LeggiPermessi(), std::nullopt);
    }
    risposte->finestre.clear();
    avvisi.clear();
    TAvvioDati dati(Opzioni());
    dati.ImpostaVarGlob(g);
    risposte->passi.push_back([&s](TForm& f) {
        auto& w = dynamic_cast<TFinestraPassword&>(f);
        EXPECT_EQ(w.cxPassword->Text(), "");
        EXPECT_FALSE(w.ricorda->Checked());
        w.TypeText(s.password);
        w.ricorda->SetChecked(true);
        w.PressKey(VK_RETURN);
    });
    EXPECT_TRUE(dati.Accedi());
    EXPECT_TRUE(g.Connesso());
    EXPECT_EQ(g.PwDb(), s.password);
    EXPECT_EQ(g.Rem(), "T" + s.password);
    EXPECT_EQ(dati.Dati.Password(), s.password);
    EXPECT_TRUE(dati.Accedi());  // once per run
    EXPECT_EQ(risposte->finestre.size(), 1u);
    EXPECT_TRUE(avvisi.empty());
    // The rights are read as the logged-in user, without asking again.
    EXPECT_TRUE(dati.LeggiPermessi().has_value());
    EXPECT_EQ(risposte->finestre.size(), 1u);
}

// A client workstation whose user connected the server's share before (and whose
// mount went with the last session): the start connects it again before the
// server's settings are read, so the companies are the server's.
TEST_F(WiringAvvio, IlClientRicollegaAllAvvioLaCartellaCondivisaRicordata) {
    const std::string no = zel::testing::ServerSamba::PercheNo();
    if (!no.empty()) GTEST_SKIP() << no;
    zel::testing::TempDir dati;
    zel::testing::ServerSamba server(dati.Path(), "Segreta 1");
    std::ofstream(server.Condivisione / "Data.ini") << "[Aziende]\n1=Prima del server\n";
    struct Smonta {
        fs::path p;
        ~Smonta() { zel::testing::SmontaCondivisioni(p); }
    } smonta{condivisioni.Path()};
    Installa(3, {"Locale"}, 0);  // client
    zel::ini::TIniFile((dir.Path() / "Zelvora.ini").string()).WriteString("General", "Server_name", server.Indirizzo);
    TCondivisioniRete rete;
    rete.Radice = condivisioni.Path().string();
    rete.Cartella = (dir.Path() / "rete").string();
    ASSERT_TRUE(ConnettiCartellaRete(rete, server.Indirizzo, "Az1Res", server.Utente, "Segreta 1"));
    zel::testing::SmontaCondivisioni(condivisioni.Path());
    ASSERT_FALSE(fs::exists(condivisioni.Path() / server.Indirizzo / "Az1Res" / "Data.ini"));

    TAvvioDati avvio(Opzioni());
    risposte->passi.push_back([](TForm& f) { f.Close(); });  // the client's login: not this test's
    TFormMain* main = Avvia(avvio);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(risposte->finestre, std::vector<std::string>{"FPassword"});
    EXPECT_TRUE(fs::exists(condivisioni.Path() / server.Indirizzo / "Az1Res" / "Data.ini"));
    EXPECT_EQ(main->VarGlob()->leggiAzienda(1), "Prima del server");
    for (const std::string& m : risposte->messaggi) {
        EXPECT_EQ(m.find("Non riesco a leggere nella cartella condivisa"), std::string::npos) << m;
        EXPECT_EQ(m.find("Cartelle condivise del server non collegate"), std::string::npos) << m;
    }
}

TEST_F(WiringAvvio, FinestraPasswordChiusaTerminaIlProgramma) {
    Installa(3, {"Prima", "Seconda"}, 0);  // client
    ShareDelServer();
    TVarGlob g(dir.Path().string(), {});
    TAvvioDati dati(Opzioni());
    dati.ImpostaVarGlob(g);
    risposte->passi.push_back([](TForm& f) { f.Close(); });
    EXPECT_FALSE(dati.Accedi());
    EXPECT_EQ(risposte->finestre, std::vector<std::string>{"FPassword"});
    EXPECT_EQ(terminato, 1);
    EXPECT_TRUE(avvisi.empty());  // closing is not a failed attempt
    EXPECT_THROW(dati.Dati.Open(), zel::SysUtils::EAbort);  // the program is ending: no connection
}

}  // namespace
