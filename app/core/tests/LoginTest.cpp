/*
 * Exercises the database login, the company picker and the two-entry password dialog without any
 * window. The Login fixture builds an installation in a temporary folder and records warnings,
 * trial connections and requests to end the program through the callbacks of TAmbienteLogin.
 * PromptScritto stands for the user: DatiBeforeConnect hands it the TFPassword object and it types
 * the next scripted password. Each Login test calls Crea first, because g is empty and amb has no
 * callbacks until then.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/Password.h"
#include "app/core/S_Password.h"
#include "app/core/S_ScegliAz.h"
#include "app/core/U_ZelFunctionDB.h"
#include "app/core/U_GlobaliZel.h"
#include "platform/core/SysUtils.h"
#include "platform/ini/IniFile.h"
#include "testing/FirebirdServer.h"
#include "testing/TempDir.h"

using namespace zelvora;
namespace fs = std::filesystem;

namespace {

// A prompt that types the given passwords one after the other; past the end it
// closes the dialog.
class PromptScritto : public IPasswordPrompt {
public:
    explicit PromptScritto(std::vector<std::string> pw, bool ricorda = false) : pw_(std::move(pw)), ricorda_(ricorda) {}
    bool Chiedi(TFPassword& d) override {
        // Counted and recorded before the script is checked, so a dialog that is closed without a
        // password also adds to mostrato and campoIniziale.
        ++mostrato;
        // Taken before the field is overwritten: this is what the dialog was prefilled with, which
        // is how a remembered password is checked.
        campoIniziale.push_back(d.cxPassword);
        if (indice_ >= pw_.size())
            return false;
        d.cxPassword = pw_[indice_++];
        d.ricorda = ricorda_;
        return true;
    }
    int mostrato = 0;
    std::vector<std::string> campoIniziale;

private:
    std::vector<std::string> pw_;
    std::size_t indice_ = 0;
    bool ricorda_;
};

class Login : public ::testing::Test {
protected:
    // Company 1 is the one entry of Data.ini. The shares folder is a second temporary folder, so
    // that a client finds its server's shares below it (SRV/Az1Res) without a network.
    void SetUp() override {
        fs::create_directories(dir.Path() / "Res");
        std::ofstream(dir.File("Res/Data.ini")) << "[Aziende]\n1=Azienda 1\n";
        Zel().WriteString("General", "CartellaCondivisioni", condivisioni.Path().string());
    }
    // Opens the INI file anew on each call, so a test does not hold on to an earlier reading while
    // TVarGlob writes the same file.
    zel::ini::TIniFile Zel() { return zel::ini::TIniFile(dir.File("Zelvora.ini")); }
    // Role and server go into Zelvora.ini before TVarGlob is built on the folder; a test that
    // needs other settings has to write them and build another TVarGlob, as riletto and client do.
    void Crea(TTipoLan tipo, const std::string& server = "SRV") {
        Zel().WriteInteger("General", "TipoLan", static_cast<int>(tipo));
        Zel().WriteString("General", "Server_name", server);
        g = std::make_unique<TVarGlob>(dir.Path().string(), AmbG());
        amb.VarGlob = g.get();
        amb.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        amb.Termina = [this] { ++terminato; };
        // Replaces the real connection: one password is accepted, and each trial leaves
        // "server|user|password" in prove, so its size tells how many attempts got as far as
        // connecting.
        amb.TestConnessione = [this](const std::string& s, const std::string& u, const std::string& p) {
            prove.push_back(s + "|" + u + "|" + p);
            return p == "giusta";
        };
    }

    // The settings object's warnings go to a list of their own, so the exact counts on avvisi
    // cover the login and the picker alone.
    TAmbienteVarGlob AmbG() {
        TAmbienteVarGlob a;
        a.MessaggioAttenzione = [this](const std::string& t) { avvisiVarGlob.push_back(t); };
        return a;
    }
    zel::testing::TempDir dir, condivisioni;
    std::vector<std::string> avvisiVarGlob;
    // Owned here while amb.VarGlob only points to it. It is declared before amb and so outlives
    // it.
    std::unique_ptr<TVarGlob> g;
    TAmbienteLogin amb;
    std::vector<std::string> avvisi, prove;
    int terminato = 0;
};

// The limit is on the count, not on the password: attempts 1 to 5 fail silently, and the sixth
// ends the program although its password is right.
TEST_F(Login, CinqueTentativiFallitiLascianoApertoIlSestoChiudeIlProgramma) {
    Crea(pcServer);
    TFPassword d(amb);
    d.ImpostaServer("SRV");
    for (int i = 1; i <= 5; ++i) {
        d.cxPassword = "sbagliata";
        EXPECT_FALSE(d.ProvaAccesso()) << i;
    }
    EXPECT_EQ(terminato, 0);
    EXPECT_TRUE(avvisi.empty());
    d.cxPassword = "giusta";
    d.ProvaAccesso();
    EXPECT_EQ(terminato, 1);
    EXPECT_TRUE(d.Terminato());
    EXPECT_FALSE(d.FConnesso());
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Sono stati fatti più di 5 tentativi, l'applicazione verrà chiusa !");
    // Still 5 after six calls: the sixth was turned away before any trial connection.
    EXPECT_EQ(prove.size(), 5u);
}

TEST_F(Login, PrimaConnessioneChiedeLaPasswordPoiNonPiu) {
    Crea(pcServer);
    TSQLConnection dati;
    PromptScritto prompt({"no", "giusta"}, true);
    int controlli = 0;
    DatiBeforeConnect(dati, amb, prompt, [&] { ++controlli; });
    EXPECT_EQ(prompt.mostrato, 2);
    EXPECT_TRUE(g->Connesso());
    // In the server role the connection goes through LOCALHOST, while the trial connection was
    // given the configured name SRV.
    EXPECT_EQ(dati.Database(), "LOCALHOST:Az1Dati");
    EXPECT_EQ(dati.User_Name(), "SYSDBA");
    EXPECT_EQ(dati.Password(), "giusta");
    // The callback ran twice for the two prompts, "no" and then "giusta".
    EXPECT_EQ(controlli, 2);
    ASSERT_EQ(prove.size(), 2u);
    EXPECT_EQ(prove[1], "SRV|SYSDBA|giusta");
    // the same run: no dialog any more
    DatiBeforeConnect(dati, amb, prompt, {});
    EXPECT_EQ(prompt.mostrato, 2);

    // remembered: the next start fills the field and ticks the box
    TVarGlob riletto(dir.Path().string(), AmbG());
    // The remembered form is a "T" followed by the password, so "giusta" is read back as
    // "Tgiusta".
    EXPECT_EQ(riletto.Rem(), "Tgiusta");
    amb.VarGlob = &riletto;
    PromptScritto ancora({"giusta"});
    DatiBeforeConnect(dati, amb, ancora, {});
    ASSERT_EQ(ancora.mostrato, 1);
    EXPECT_EQ(ancora.campoIniziale[0], "giusta");
    // riletto ends with this test body, whereas amb lives on until the fixture goes; the pointer
    // returns to g so that it does not outlast its object.
    amb.VarGlob = g.get();
}

TEST_F(Login, SenzaRicordaLaChiaveRemVieneTolta) {
    Crea(pcServer);
    g->SetPwDb("vecchia");
    g->SetRem("Tvecchia");
    TFPassword d(amb);
    EXPECT_EQ(d.cxPassword, "vecchia");
    d.ricorda = false;
    d.cxPassword = "giusta";
    EXPECT_TRUE(d.ProvaAccesso());
    // The default can only come back when the key is absent, which tells a removed key from one
    // left with an empty value.
    EXPECT_EQ(Zel().ReadString("General", "rem", "<manca>"), "<manca>");
    TVarGlob riletto(dir.Path().string(), AmbG());
    amb.VarGlob = &riletto;
    EXPECT_EQ(TFPassword(amb).cxPassword, "");
}

TEST_F(Login, ChiusuraSenzaAccessoTerminaEAbbandonaLaConnessione) {
    Crea(pcClient);
    TSQLConnection dati;
    // With an empty script the first prompt is already closed, so no password is ever tried.
    PromptScritto prompt({});
    EXPECT_THROW(DatiBeforeConnect(dati, amb, prompt, {}), zel::SysUtils::EAbort);
    EXPECT_EQ(terminato, 1);
    EXPECT_FALSE(g->Connesso());
}

// A single PC connects without asking: the scripted password stays unused and the database name
// has no host in front.
TEST_F(Login, PcSingoloNonMostraIlDialogo) {
    Crea(pcSingolo, "");
    TSQLConnection dati;
    PromptScritto prompt({"giusta"});
    DatiBeforeConnect(dati, amb, prompt, {});
    EXPECT_EQ(prompt.mostrato, 0);
    EXPECT_EQ(dati.Database(), "Az1Dati");
}

// The numbers in Data.ini only give the order. Keys 3 and 7 become rows 0 and 1, and row 1 opens
// folder Az2, not Az7.
TEST_F(Login, ScegliAziendaRigheNumerateComunqueMappateInOrdine) {
    Crea(pcSingolo, "");
    zel::ini::TIniFile data(g->File_Data_ini());
    // Drops the company written by SetUp, which would otherwise be a third row.
    data.EraseSection("Aziende");
    data.WriteString("Aziende", "3", "Prima");
    data.WriteString("Aziende", "7", "Seconda");
    std::vector<std::string> caption;
    TFScegliAz s(*g, amb.Avviso, amb.Termina, [&](const std::string& c) { caption.push_back(c); });
    s.FormCreate();
    ASSERT_EQ(s.Righe().size(), 2u);
    EXPECT_TRUE(s.ScegliAzienda(1));
    EXPECT_EQ(g->Azienda(), "Az2/");
    EXPECT_EQ(g->nomeAzCorrente(), "Seconda");
    EXPECT_EQ(caption.back(), "Zelvora - Seconda");
    s.FormClose();
    EXPECT_EQ(terminato, 0);
}

TEST_F(Login, ScegliAziendaSulClientSenzaLaCondivisioneDellaSeconda) {
    Crea(pcClient);
    // Only company 1 gets a share, which is what makes the second row unavailable. It must exist
    // before client is built, since g was created when the server's Data.ini was not there yet.
    fs::create_directories(condivisioni.Path() / "SRV" / "Az1Res");
    std::ofstream(condivisioni.File("SRV/Az1Res/Data.ini")) << "[Aziende]\n1=Prima\n2=Seconda\n";
    // the client reads Data.ini from the server's share
    TVarGlob client(dir.Path().string(), AmbG());
    TFScegliAz s(client, amb.Avviso, amb.Termina);
    s.FormCreate();
    ASSERT_EQ(s.Righe().size(), 2u);
    EXPECT_TRUE(s.Righe()[0].Disponibile);
    EXPECT_FALSE(s.Righe()[1].Disponibile);
    // Kept to show that a refused choice leaves the current company as it was.
    const std::string prima = client.Azienda();
    EXPECT_FALSE(s.ScegliAzienda(1));
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Azienda: Seconda non disponibile da questa postazione");
    EXPECT_EQ(client.Azienda(), prima);
    s.FormClose();  // after an attempt closing no longer ends the program
    EXPECT_EQ(terminato, 0);

    // A fresh picker closed without any attempt does end the program, unlike the one above.
    TFScegliAz t(client, amb.Avviso, amb.Termina);
    t.FormCreate();
    t.FormClose();
    EXPECT_EQ(terminato, 1);
}

TEST_F(Login, RuoloServerSuTcpPasswordErrataCinqueVolteIlSestoTentativoChiude) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    const auto& s = zel::testing::FirebirdServer();
    Crea(pcServer, s.server);
    TAmbienteDati perMessaggi;
    perMessaggi.Avviso = amb.Avviso;
    perMessaggi.Messaggio = amb.Avviso;
    // Puts the real connection test in place of the fixture's. The lambda refers to perMessaggi,
    // which therefore has to live through both DatiBeforeConnect calls below.
    amb.TestConnessione = [&](const std::string& server, const std::string& utente, const std::string& pw) {
        return TestConnessione(server, utente, pw, perMessaggi);
    };
    TSQLConnection dati;
    // Six copies of the real password with a suffix, so they are wrong whatever the server's
    // password is.
    PromptScritto prompt(std::vector<std::string>(6, s.password + "-sbagliata"));
    EXPECT_THROW(DatiBeforeConnect(dati, amb, prompt, {}), zel::SysUtils::EAbort);
    EXPECT_EQ(prompt.mostrato, 6);
    EXPECT_EQ(terminato, 1);
    // Five refusals by the server plus the closing message: the sixth entry is shown and typed but
    // not tried, so it adds no "Password errata !".
    ASSERT_EQ(avvisi.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(avvisi[static_cast<std::size_t>(i)], "Password errata !");
    EXPECT_EQ(avvisi[5], "Sono stati fatti più di 5 tentativi, l'applicazione verrà chiusa !");
    EXPECT_FALSE(g->Connesso());

    // The failures of the abandoned round do not carry over: a new call starts counting again, and
    // its first right password connects.
    PromptScritto giusta({s.password});
    DatiBeforeConnect(dati, amb, giusta, {});
    EXPECT_TRUE(g->Connesso());
    EXPECT_EQ(dati.Password(), s.password);
}

// Enter in the first field only moves to the second; Enter there compares the two. "abc" against
// "abd" empties both fields and goes back to the first, with the dialog still open.
TEST(PasswordDlg, DueInserimentiDiversiSvuotanoEdEntrambiVuotiChiude) {
    TPasswordDlg d;
    d.FormShow();
    d.Password1 = "abc";
    d.Invio(TPasswordDlg::TCampo::Password1);
    EXPECT_EQ(d.Fuoco, TPasswordDlg::TCampo::Password2);
    EXPECT_FALSE(d.Chiuso);
    d.Password2 = "abd";
    d.Invio(TPasswordDlg::TCampo::Password2);
    EXPECT_FALSE(d.Chiuso);
    EXPECT_EQ(d.Password1, "");
    EXPECT_EQ(d.Password2, "");
    EXPECT_EQ(d.Fuoco, TPasswordDlg::TCampo::Password1);
    d.Password1 = d.Password2 = "xyz";
    d.BtnOkClick();
    EXPECT_TRUE(d.Chiuso);
    EXPECT_EQ(d.Risultato(), "xyz");

    // Two empty fields are equal, so Ok closes the dialog and the result is "".
    TPasswordDlg vuoto;
    vuoto.BtnOkClick();
    EXPECT_TRUE(vuoto.Chiuso);
    EXPECT_EQ(vuoto.Risultato(), "");
    // Esc discards even two matching entries, so the caller gets "" just as for an empty password.
    TPasswordDlg annullato;
    annullato.Password1 = annullato.Password2 = "p";
    annullato.Esc();
    EXPECT_TRUE(annullato.Chiuso);
    EXPECT_EQ(annullato.Risultato(), "");
}

}  // namespace
