// The maintenance windows opened through the window registry the dispatcher
// uses, on installations of the embedded engine copied from the template.
#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <stdlib.h>

#include "app/admin/backup/windows/U_AmbienteBackup.h"
#include "app/admin/manutenzione/windows/S_Manutenzione.h"
#include "app/admin/manutenzione/windows/U_AmbienteManutenzione.h"
#include "app/admin/manutenzione/windows/U_PassaClient.h"
#include "app/admin/manutenzione/windows/U_PasswordAdmin.h"
#include "app/admin/manutenzione/windows/U_Test.h"
#include "app/admin/manutenzione/windows/U_ProcedureFirebird.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/windows/S_UserPw.h"
#include "app/core/windows/S_gdpr.h"
#include "app/pos/windows/U_Micrelec.h"
#include "platform/graphics/Graphics.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Headless.h"
#include "testing/FirebirdServer.h"
#include "testing/Installazione.h"
#include "testing/TempDir.h"
#include "testing/RegistratoreSimulato.h"
#include "testing/ServerSamba.h"

namespace fs = std::filesystem;
using namespace zel::ui;
using zelvora::test::Installazione;

namespace {

// Stands in for the message dialogs: each text is recorded in order and answered from the front of
// Risposte, or with mrOk once that queue is empty. A test that needs a refusal must push it before
// the action that asks.
class RegistraRisposte : public IDialogPort {
public:
    std::vector<std::string> Testi;
    std::deque<TModalResult> Risposte;
    TModalResult MessageDlg(const DialogRequest& r) override {
        Testi.push_back(r.text);
        if (Risposte.empty()) return mrOk;
        const TModalResult m = Risposte.front();
        Risposte.pop_front();
        return m;
    }
    // The proposed value taken as it is (the restore's archive password).
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return true; }
};

// Binary mode writes the bytes as given, so both \r\n and bare \n reach the disk unchanged. The
// temporary stream closes at the end of the statement, so the file is complete for the next
// reader. The folder must exist.
void Scrivi(const fs::path& f, const std::string& testo) { std::ofstream(f, std::ios::binary) << testo; }

// Counts on a connection of its own, which sees what others have committed and nothing pending;
// that is what lets a count of 0 prove a rollback. The query must give a row whose first column is
// an integer.
long Conta(const zel::db::ConnectionParams& p, const std::string& sql) {
    zel::db::Connection c(p);
    zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement st(tr, sql);
    st.Next();
    return static_cast<long>(st.GetInt64(0));
}

// Members are destroyed in reverse order, so amb, whose hooks reach into ins through this, goes
// before ins, and app goes last.
class FinestreManutenzione : public ::testing::Test {
protected:
    void SetUp() override {
        app.SetDialogPort(risposte);
        amb.ParametriDati = [this] { return ins.Params(1); };
        zelvora::ImpostaAmbienteManutenzione(amb);
        zelvora::RegistraFinestreManutenzione();
    }
    // Frees the windows a test left open while the application and the installation still exist. A
    // window the test has already closed gives null here and is passed over.
    void TearDown() override {
        for (const char* c : {"TFProcedureFirebird", "TFManutenzione", "TFBackup", "TFRipristino", "TFPassaClient", "TFTest"})
            if (TForm* f = zelvora::IstanzaFinestra(c)) f->Free();
    }
    TApplication app;
    std::shared_ptr<RegistraRisposte> risposte = std::make_shared<RegistraRisposte>();
    Installazione ins;
    zel::testing::TempDir cartella;
    zelvora::TAmbienteManutenzione amb;
};

// Checks the choice of file from three sides: a text file alone changes nothing, a text file ahead
// of a script is skipped, and the script already loaded is not read again.
TEST_F(FinestreManutenzione, LoRunnerCaricaSoloIPropriFileENonRicaricaQuelloGiaAperto) {
    auto* f = dynamic_cast<zelvora::TFProcedureFirebird*>(zelvora::CreaFinestraUnaVolta("TFProcedureFirebird"));
    ASSERT_NE(f, nullptr);
    const fs::path script = cartella.Path() / "correzione.zelSql", testo = cartella.Path() / "note.txt";
    Scrivi(script, "insert into APP (ID, VARIE) values (99201, 'a');\n");
    Scrivi(testo, "non uno script");
    f->DropFiles({testo.string()});
    EXPECT_EQ(f->ScriptFile(), "");
    f->DropFiles({testo.string(), script.string()});
    EXPECT_EQ(f->ScriptFile(), script.string());
    EXPECT_EQ(f->cxButtonEdit1->Text(), script.string());
    EXPECT_EQ(f->Editor->Lines().Text(), "insert into APP (ID, VARIE) values (99201, 'a');\n");
    f->Editor->Lines().SetText("insert into APP (ID, VARIE) values (99202, 'modificato');");
    f->DropFiles({script.string()});  // the same file: the edit survives
    // The text was set without a final newline and is read back with one, because Text() ends each
    // line with it.
    EXPECT_EQ(f->Editor->Lines().Text(), "insert into APP (ID, VARIE) values (99202, 'modificato');\n");
}

// The first two inserts are valid and the third names a table that does not exist, so the count of
// 0 at the end shows that the two good ones were undone with the failed one.
TEST_F(FinestreManutenzione, EseguiScriptSoloDopoLaConnessioneERollbackAlTerzoComandoCheFallisce) {
    auto* f = dynamic_cast<zelvora::TFProcedureFirebird*>(zelvora::CreaFinestraUnaVolta("TFProcedureFirebird"));
    ASSERT_NE(f, nullptr);
    f->Show();
    EXPECT_EQ(f->cxLogin->Text(), "SYSDBA");
    EXPECT_FALSE(f->cxEsegui->Enabled());
    const fs::path script = cartella.Path() / "tre.zelSQL";
    Scrivi(script,
           "insert into APP (ID, VARIE) values (99211, 'uno');\n"
           "insert into APP (ID, VARIE) values (99212, 'due');\n"
           "insert into NON_ESISTE (X) values (3);\n");
    f->SetScriptFile(script.string());
    f->cxCollega->Click();
    ASSERT_TRUE(f->cxEsegui->Enabled()) << f->Risultati->Lines().Text();
    f->cxEsegui->Click();
    const TStrings& r = f->Risultati->Lines();
    ASSERT_GT(r.Count(), 4);
    // Lines are compared by position: the start of command 3 stands before the end of command 2,
    // and the error block comes after both. The end marker is looked up from the bottom, as the
    // length of the error text may vary.
    EXPECT_EQ(r[1], "---------------------- inizio comando 3 ---------------");
    EXPECT_EQ(r[2], "---------------------- fine comando 2 ---------------");
    EXPECT_EQ(r[3], "----------------------ScriptExecuteError---------------");
    EXPECT_EQ(r[r.Count() - 1], "---------------------- FINE SCRIPT ---------------");
    f->Close();  // closing disconnects first
    // Runs the pending messages before the registry is asked, so that a release queued by the
    // close has taken place.
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFProcedureFirebird"), nullptr);
    EXPECT_EQ(Conta(ins.Params(1), "select count(*) from APP where ID in (99211, 99212)"), 0);
}

TEST_F(FinestreManutenzione, UnaConnessioneNonRiuscitaLasciaEseguiSpento) {
    // Keeps the valid parameters and changes just the file, so the refusal comes from the missing
    // database and not from the login.
    amb.ParametriDati = [this] {
        auto p = ins.Params(1);
        p.database = (cartella.Path() / "manca.fdb").string();
        return p;
    };
    // SetUp has already handed over an environment with the valid parameters, so the changed one
    // must be handed over before the window opens.
    zelvora::ImpostaAmbienteManutenzione(amb);
    auto* f = dynamic_cast<zelvora::TFProcedureFirebird*>(zelvora::CreaFinestraUnaVolta("TFProcedureFirebird"));
    ASSERT_NE(f, nullptr);
    f->cxCollega->Click();
    EXPECT_FALSE(f->cxEsegui->Enabled());
    EXPECT_FALSE(f->Collegato());
    ASSERT_EQ(f->Risultati->Lines().Count(), 2);
    EXPECT_EQ(f->Risultati->Lines()[0], "Errore di connessione al DB !");
}


// ---------------------------------------------------------------- TFManutenzione

class Manutenzione : public FinestreManutenzione {
protected:
    // Adds the settings and the service hooks to the base environment. The hooks just push a word
    // into eventi, so a test can check which ones ran and in what order. VarGlob and Ini look at g
    // and ini at each call, so a test may replace either object without handing the environment
    // over again.
    void SetUp() override {
        FinestreManutenzione::SetUp();
        zelvora::TAmbienteVarGlob ag;
        // The client connection window, cancelled, refuses the client roles.
        ag.AttivaRuolo = [](zelvora::TTipoLan nuovo, zelvora::TTipoLan) {
            return nuovo != zelvora::pcClient && nuovo != zelvora::pcClientAdmin;
        };
        g = std::make_unique<zelvora::TVarGlob>(ins.Dir().string(), ag);
        ini = std::make_unique<zelvora::TVariabiliINI>(ins.Dir().string());
        amb.VarGlob = [this] { return g.get(); };
        amb.Ini = [this] { return ini.get(); };
        amb.RagSoc = [] { return std::string("Ditta di prova"); };
        amb.FermaServizioUtente = [this] { eventi.push_back("ferma"); };
        amb.ScriviIniServizio = [this] { eventi.push_back("ini"); };
        amb.MostraUtenti = [this] { eventi.push_back("utenti"); };
        zelvora::ImpostaAmbienteManutenzione(amb);
    }
    // Gives null if the registry cannot supply a window of this type, so callers check the result
    // before using it.
    zelvora::TFManutenzione* Apri() {
        auto* f = dynamic_cast<zelvora::TFManutenzione*>(zelvora::CreaFinestraUnaVolta("TFManutenzione"));
        if (f) f->Show();
        return f;
    }
    std::unique_ptr<zelvora::TVarGlob> g;
    std::unique_ptr<zelvora::TVariabiliINI> ini;
    std::vector<std::string> eventi;
};

// Counts regular files and leaves out subfolders. With an error code passed in, a folder that
// cannot be opened gives an empty iteration and so 0, where the other overload would throw.
std::size_t Archivi(const std::string& dir) {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

// The program's main connection and the user service's own: the compaction runs
// with that one other attachment (the service is stopped before the restore),
// and not with a second one beside it.
TEST_F(Manutenzione, LaCompattazioneParteConUnAltroCollegamentoNonConDue) {
    // The refused case goes first and must leave 0 archives, so the 1 archive counted in the
    // second pass can only be the one made there.
    for (int altri : {2, 1}) {
        SCOPED_TRACE(altri);
        // Held by pointers so that the hooks below can really detach: resetting principale and
        // clearing servizio close the connections. With altri at 2 there are three attachments in
        // all, with 1 there are two.
        auto principale = std::make_unique<zel::db::Connection>(ins.Params(1));
        std::vector<std::unique_ptr<zel::db::Connection>> servizio;
        for (int i = 0; i < altri; ++i) servizio.push_back(std::make_unique<zel::db::Connection>(ins.Params(1)));
        zelvora::TAmbienteFinestreBackup bk;
        bk.VarGlob = [this] { return g.get(); };
        bk.CodiceId = [] { return std::string("Az1"); };
        bk.RagSoc = [] { return std::string("Ditta di prova"); };
        // This hook and the next hold references to locals of this pass, so each pass must install
        // its own before it opens a window.
        bk.ChiudiConnessione = [&] { principale.reset(); };
        bk.FermaServizioUtente = [&] { servizio.clear(); };
        // Counts through a connection opened for the purpose, because principale may already have
        // been closed by the hook above.
        bk.UtentiConnessi = [this] {
            zel::db::Connection c(ins.Params(1));
            return zelvora::NumeroUtentiConnessi(c);
        };
        zelvora::ImpostaAmbienteFinestreBackup(bk);
        zelvora::RegistraFinestreBackup();
        // Here the count goes through principale itself, and is 0 once that connection is closed.
        amb.UtentiConnessi = [&] { return principale ? zelvora::NumeroUtentiConnessi(*principale) : 0; };
        zelvora::ImpostaAmbienteManutenzione(amb);

        auto* f = Apri();
        ASSERT_NE(f, nullptr);
        f->cxCompattazione->SetChecked(true);
        f->BtnOk->Click();
        app.ProcessMessages();
        if (altri == 2) {
            EXPECT_EQ(zelvora::IstanzaFinestra("TFManutenzione"), f) << "stays open, nothing done";
            EXPECT_EQ(Archivi(g->AutoBackupDir()), 0u);
            EXPECT_EQ(zelvora::IstanzaFinestra("TFBackup"), nullptr);
            EXPECT_NE(principale, nullptr);
            // The refused window is still open and must go, so that the next pass starts from a
            // new one.
            f->Free();
        } else {
            EXPECT_EQ(Archivi(g->AutoBackupDir()), 1u) << "the fresh backup, taken once";
            EXPECT_EQ(zelvora::IstanzaFinestra("TFRipristino"), nullptr) << ::testing::PrintToString(risposte->Testi);
            EXPECT_EQ(zelvora::IstanzaFinestra("TFManutenzione"), nullptr);
            EXPECT_TRUE(servizio.empty());
            // This test did not write row 41, so finding it shows that the data came back with the
            // restore.
            EXPECT_EQ(Conta(ins.Params(1), "select count(*) from APP where ID = 41"), 1) << "the database is back";
        }
    }
}

// "Client" chosen and its connection window cancelled: the type in force stays,
// in the settings and in the list, and the user service is stopped anyway.
TEST_F(Manutenzione, ClientAnnullatoLasciaIlTipoDiPrimaEFermaIlServizio) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->botLinguaRete->Click();
    ASSERT_EQ(f->cxTipoLan->Items().Count(), 5);
    EXPECT_EQ(f->cxTipoLan->Items()[2], "Client");
    EXPECT_EQ(f->cxTipoLan->ItemIndex(), 0);
    EXPECT_FALSE(f->botUtenti->Enabled());
    // Entry 2 is one of the roles that AttivaRuolo refuses, so the list must return to entry 0 and
    // the settings must keep the single workstation type.
    f->cxTipoLan->UserSelect(2);
    EXPECT_EQ(g->TipoLan(), zelvora::pcSingolo);
    EXPECT_EQ(f->cxTipoLan->ItemIndex(), 0);
    // The default of -1 tells a missing key apart from a stored 0.
    EXPECT_EQ(zel::ini::TIniFile((ins.Dir() / "Zelvora.ini").string()).ReadInteger("General", "TipoLan", -1), 0);
    // The order counts too: the service is stopped before its settings are written, even though
    // the change of role was refused.
    EXPECT_EQ(eventi, (std::vector<std::string>{"ferma", "ini"}));
    // A server is accepted: the users button comes on and the server name shows.
    f->cxTipoLan->UserSelect(1);
    EXPECT_EQ(g->TipoLan(), zelvora::pcServer);
    EXPECT_EQ(f->cxTipoLan->ItemIndex(), 1);
    EXPECT_TRUE(f->botUtenti->Enabled());
    EXPECT_TRUE(f->labServer->Visible());
    EXPECT_FALSE(f->labClient->Visible());
    EXPECT_EQ(zel::ini::TIniFile((ins.Dir() / "Zelvora.ini").string()).ReadInteger("General", "TipoLan", -1), 1);
}

TEST_F(Manutenzione, AziendeDaDataIniOLaDittaDelleImpostazioniEOkCambiaAzienda) {
    {
        // The inner scope ends the file object before the window reads Data.ini.
        zel::ini::TIniFile data((ins.Dir() / "Res" / "Data.ini").string());
        data.EraseSection("Aziende");
    }
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->botAziende->Click();
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagAziende);
    // With no section to read, the list falls back to one row made from the name that amb.RagSoc
    // gives, with a null Numero.
    ASSERT_EQ(f->Aziende.RecordCount(), 1);
    EXPECT_TRUE(f->Aziende.FieldByName("Numero").IsNull());
    EXPECT_EQ(f->Aziende.FieldByName("Azienda").AsString(), "Ditta di prova");
    // A row without a number cannot be tied to a company in Data.ini, so the button answers with a
    // message.
    f->botModificaNome->Click();
    ASSERT_EQ(risposte->Testi.size(), 1u);
    EXPECT_EQ(risposte->Testi[0], "non capisco in che riga sono? rifare click sul pulsante");
    {
        zel::ini::TIniFile data((ins.Dir() / "Res" / "Data.ini").string());
        data.WriteString("Aziende", "1", "Prima");
        data.WriteString("Aziende", "2", "Seconda");
    }
    // The file has changed while the window was open, so the list is reloaded by hand.
    f->CaricaAziende();
    ASSERT_EQ(f->Aziende.RecordCount(), 2);
    // OK acts on the current row: Last() moves to company 2, and the company in force becomes
    // "Az2/".
    f->Aziende.Last();
    EXPECT_EQ(f->Aziende.FieldByName("Numero").AsInteger(), 2);
    EXPECT_EQ(f->Aziende.FieldByName("Azienda").AsString(), "Seconda");
    f->BtnOk->Click();
    EXPECT_EQ(g->Azienda(), "Az2/");
}

TEST_F(Manutenzione, SuUnClientLeAziendeSonoRifiutateELaPaginaResta) {
    // The type must be in the file before the settings object is rebuilt on the next line, so that
    // the new object starts as a client.
    zel::ini::TIniFile((ins.Dir() / "Zelvora.ini").string()).WriteInteger("General", "TipoLan", 3);
    g = std::make_unique<zelvora::TVarGlob>(ins.Dir().string());
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->botAziende->Click();
    ASSERT_FALSE(risposte->Testi.empty());
    EXPECT_EQ(risposte->Testi.back(), "Le nuove ditte si possono aggiungere solo dal server !");
    // The refused click must also leave the page where it was, not just show the message.
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagManutenzione);
}

TEST_F(Manutenzione, GliInterruttoriScrivonoSubitoENuovaFinestraAnnullataNonCambiaNulla) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->cbBeta->SetChecked(true);
    f->cbContratti->SetChecked(true);
    // A new TVariabiliINI is built for each check, so the value comes from the disk and not from
    // the object the window holds. OK has not been pressed, which shows that the box writes at
    // once.
    EXPECT_TRUE(zelvora::TVariabiliINI(ins.Dir().string()).Beta());
    EXPECT_TRUE(zelvora::TVariabiliINI(ins.Dir().string()).Contratti());
    bool chiuso = false;
    amb.ChiudiProgramma = [&] { chiuso = true; };
    zelvora::ImpostaAmbienteManutenzione(amb);
    // Queued before the box is changed, because the question comes up during that call; with an
    // empty queue the answer would be mrOk.
    risposte->Risposte.push_back(mrCancel);
    f->cbNewMain->SetChecked(true);
    EXPECT_FALSE(f->cbNewMain->Checked());
    EXPECT_FALSE(zelvora::TVariabiliINI(ins.Dir().string()).NewMain());
    EXPECT_FALSE(chiuso);
    ASSERT_EQ(risposte->Testi.size(), 1u) << "asked once, not again when the box goes back";
    EXPECT_EQ(risposte->Testi[0],
              "Per applicare questa modifica è necessario riavviare il programma,chiudere Zelvora adesso? ");
}

// The address-collection reports of the company's report folder go to the report
// host's preview; a missing template says so.
// "Riavvio SVC" stops the user service, then joins it again; "Reset griglie"
// deletes the grids' layouts.
TEST_F(Manutenzione, RiavvioDelServizioEResetDelleGriglie) {
    // SetUp gives no restart hook, so this test adds one and hands the environment over again.
    amb.RiavviaServizio = [this] { eventi.push_back("riavvia"); };
    zelvora::ImpostaAmbienteManutenzione(amb);
    // The layout file has to exist first, or finding it gone at the end would prove nothing.
    Scrivi(ini->Griglia_Ini(), "[Clienti]\nColonne=3\n");
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->botLinguaRete->Click();
    f->botRiavvioSvc->Click();
    // The list compares the order as well: the stop must come before the restart. Unlike a change
    // of network type, this writes no service settings.
    EXPECT_EQ(eventi, (std::vector<std::string>{"ferma", "riavvia"}));
    f->botManutenzione->Click();
    f->botResetGriglie->Click();
    EXPECT_FALSE(fs::exists(ini->Griglia_Ini()));
    EXPECT_EQ(risposte->Testi, std::vector<std::string>{"Fatto !"});
}

TEST_F(Manutenzione, LaRaccoltaIndirizziApreLAnteprimaOppureDiceLErrore) {
    std::vector<std::string> anteprime;
    // Records the file name and the title in place of a real preview, which lets the test run
    // without a report host.
    zelvora::ImpostaAnteprimaGdpr([&](const std::string& report, const std::string& titolo) {
        anteprime.push_back(fs::path(report).filename().string() + "|" + titolo);
    });
    const fs::path varie = fs::path(g->ReportDir()) / "99-Varie";
    fs::create_directories(varie);
    // Just the template for customers is created, so the button for agents has no file to open and
    // must give the error.
    Scrivi(varie / "GDPR raccolta indirizzi Clienti.zrp", "modello");
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->botGdpr->Click();
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagGdpr);
    f->botGdprClienti->Click();
    f->botGdprAgenti->Click();
    EXPECT_EQ(anteprime, std::vector<std::string>{"GDPR raccolta indirizzi Clienti.zrp|GDPR raccolta indirizzi Clienti"});
    EXPECT_EQ(risposte->Testi, std::vector<std::string>{"Errore durante l'apertura del report!"});
    // The hook refers to the local vector, so it is emptied before that vector goes out of scope.
    zelvora::ImpostaAnteprimaGdpr({});
}

// "TEST" only for the developer: its keypad appends to the display, "Cancel" empties it.
TEST_F(Manutenzione, IlTastierinoDiProvaSoloInModalitaSviluppatore) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->botTest->Visible());
    f->Free();
    Scrivi(ins.Dir() / "Zelvora.debug", "");  // the developer's marker
    // The settings object and the window are both made anew after the marker is written, so
    // neither carries a state from before it.
    g = std::make_unique<zelvora::TVarGlob>(ins.Dir().string());
    f = Apri();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->botTest->Visible());
    f->botTest->Click();
    auto* t = dynamic_cast<zelvora::TFTest*>(zelvora::IstanzaFinestra("TFTest"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Caption(), "ZelFinestra");
    for (const char* tasto : {"Tasto1", "Tasto00", "TastoVirgola", "Tasto5", "TastoEnter"})
        dynamic_cast<TButton*>(t->FindComponent(tasto))->Click();
    // The keys add "1", "00", a comma and "5" in turn, which gives "100,5"; TastoEnter comes last
    // and adds nothing to the display.
    EXPECT_EQ(t->Display->Caption(), "100,5");
    dynamic_cast<TButton*>(t->FindComponent("TastoCancel"))->Click();
    EXPECT_EQ(t->Display->Caption(), "");
}

// The maintenance window passes a dropped script on to the runner, which opens already shown and
// with the file loaded. The text file is tried first, while no runner exists, so the null instance
// is a real check.
TEST_F(Manutenzione, UnoScriptTrascinatoApreIlRunnerUnTestoNo) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    const fs::path testo = cartella.Path() / "leggimi.txt", script = cartella.Path() / "fix.zelSP";
    Scrivi(testo, "x");
    Scrivi(script, "select 1 from rdb$database;");
    f->DropFiles({testo.string()});
    EXPECT_EQ(zelvora::IstanzaFinestra("TFProcedureFirebird"), nullptr);
    f->DropFiles({script.string()});
    auto* r = dynamic_cast<zelvora::TFProcedureFirebird*>(zelvora::IstanzaFinestra("TFProcedureFirebird"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ScriptFile(), script.string());
    EXPECT_TRUE(r->Visible());
}

// The administrator password is proved by a login on the server: a wrong one
// says so and shows no users, the right one opens them.
TEST_F(Manutenzione, LaPasswordDiAmministratoreSiProvaConUnAccessoAlServer) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    const auto& server = zel::testing::FirebirdServer();
    // The users button is off for a single workstation, so the installation is made a server
    // before the window opens.
    zel::ini::TIniFile((ins.Dir() / "Zelvora.ini").string()).WriteInteger("General", "TipoLan", 1);
    g = std::make_unique<zelvora::TVarGlob>(ins.Dir().string());
    amb.ServizioAdmin = [&] {
        zel::db::ServiceParams p;
        // Just the server is filled in here; the password comes from the one typed in the dialog.
        p.server = server.server;
        return p;
    };
    zelvora::ImpostaAmbienteManutenzione(amb);
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->botLinguaRete->Click();
    ASSERT_TRUE(f->botUtenti->Enabled());
    // The wrong password is the right one with a letter added, so it differs whatever the server's
    // password is.
    for (const std::string& pw : {server.password + "x", server.password}) {
        // The script for the dialog must be in place before the click, because the click opens a
        // modal window and returns after it has closed.
        ScriptedModals().Expect([&](TForm& form) {
            auto& d = dynamic_cast<zelvora::TFPasswordAdmin&>(form);
            d.cxPassword->SetText(pw);
            d.BtnOk->Click();
        });
        eventi.clear();
        risposte->Testi.clear();
        f->botUtenti->Click();
        if (pw == server.password) {
            EXPECT_EQ(eventi, (std::vector<std::string>{"utenti", "ini"}));
            EXPECT_TRUE(risposte->Testi.empty()) << risposte->Testi.front();
        } else {
            // The service settings are written whichever way the login ended; the users window is
            // reached after a good one.
            EXPECT_EQ(eventi, std::vector<std::string>{"ini"});
            EXPECT_EQ(risposte->Testi, std::vector<std::string>{"Password errata !"});
        }
    }
}


// ---------------------------------------------------------------- TFPassaClient

class PassaClient : public Manutenzione {
protected:
    // The folder for the shares is set in the INI file first and g is rebuilt after it, so that
    // the windows look for shares in the temporary folder.
    void SetUp() override {
        Manutenzione::SetUp();
        zel::ini::TIniFile((ins.Dir() / "Zelvora.ini").string())
            .WriteString("General", "CartellaCondivisioni", condivisioni.Path().string());
        g = std::make_unique<zelvora::TVarGlob>(ins.Dir().string());
        // The network's service discovery answers through a stand-in for
        // avahi-browse found first on PATH: no server unless a test announces one.
        Annuncia("");
        // getenv gives null for an unset variable, from which a std::string must not be built.
        const char* p = ::getenv("PATH");
        percorso = p ? p : "";
        ::setenv("PATH", (rete.Path().string() + ":" + percorso).c_str(), 1);
    }
    // PATH belongs to the whole process, so it is put back here, where it happens even after a
    // failed assertion in the test body.
    void TearDown() override {
        ::setenv("PATH", percorso.c_str(), 1);
        Manutenzione::TearDown();
    }
    // What avahi-browse answers: its output, its error text and its status; the
    // arguments it was given are kept in "argomenti".
    void Annuncia(const std::string& uscita, const std::string& errore = "", int stato = 0) {
        // Each call replaces the previous answer, so a test can change what the network announces
        // after SetUp has installed the empty one.
        const fs::path d = rete.Path();
        Scrivi(d / "uscita", uscita);
        Scrivi(d / "errore", errore);
        // The script saves its arguments without a final newline, copies one file to standard
        // output and the other to standard error, and exits with the given status. Keeping the
        // answers in files means that backslashes and quotes in them need no shell escaping.
        Scrivi(d / "avahi-browse", "#!/bin/sh\nprintf '%s' \"$*\" > '" + (d / "argomenti").string() + "'\ncat '" +
                                       (d / "uscita").string() + "'\ncat '" + (d / "errore").string() + "' >&2\nexit " +
                                       std::to_string(stato) + "\n");
        // Without the execute permission the search along PATH would pass over the script.
        fs::permissions(d / "avahi-browse", fs::perms::owner_all);
    }
    // The server's share Az1Res with its settings file, as mounted here.
    void Condividi(const std::string& host) {
        // The path is the shares folder, then the host, then the share name, the same order the
        // window shows in its message about the folder.
        fs::create_directories(condivisioni.Path() / host / "Az1Res");
        Scrivi(condivisioni.Path() / host / "Az1Res" / "Data.ini", "[General]\n");
    }
    // The tag picks the role and is set before Show(): 0 opens the plain client connection and 1
    // the administrative one, as the captions checked in the tests tell.
    zelvora::TFPassaClient* Apri(int tag) {
        auto* f = dynamic_cast<zelvora::TFPassaClient*>(zelvora::CreaFinestraUnaVolta("TFPassaClient"));
        if (!f) return nullptr;
        f->SetTag(tag);
        f->Show();
        return f;
    }
    zel::testing::TempDir condivisioni, rete;
    std::string percorso;
};

// The scan lists the SMB servers the network announces, each host once however
// many interfaces and protocols announce it, then the configured server and the
// entry for typing one; the configured server is chosen.
TEST_F(PassaClient, LaRicercaElencaIServerAnnunciatiSullaRete) {
    // In this output a "+" line announces a service and carries no host, while a "=" line is
    // resolved and has the host name in its seventh field. The IPv4 and IPv6 lines for SRV01 name
    // the same host and give one entry. The escapes \032 and \059 are a space and a semicolon
    // written in decimal, so the service name does not add a field.
    Annuncia("+;eth0;IPv4;SRV01;Microsoft Windows Network;local\n"
             "=;eth0;IPv4;SRV01;Microsoft Windows Network;local;srv01.local;192.168.1.10;445;\n"
             "=;eth0;IPv6;SRV01;Microsoft Windows Network;local;srv01.local;fe80::1;445;\n"
             "=;eth0;IPv4;Ufficio\\032Nord\\059A;Microsoft Windows Network;local;nas-ufficio.local;192.168.1.20;445;\n");
    g->SetServer_name("SRV-SEDE");
    auto* f = Apri(0);
    ASSERT_NE(f, nullptr);
    // The scan waits on a timer, so the list is not filled until the virtual clock is moved.
    VirtualTimers().Advance(1000);
    std::vector<std::string> voci;
    for (int i = 0; i < f->cxServer->Items().Count(); ++i) voci.push_back(f->cxServer->Items()[i]);
    EXPECT_EQ(voci, (std::vector<std::string>{"srv01.local", "nas-ufficio.local", "SRV-SEDE",
                                              "(inserisci nome o indirizzo IP del server)"}));
    EXPECT_EQ(f->cxServer->Text(), "SRV-SEDE");
    EXPECT_TRUE(risposte->Testi.empty()) << risposte->Testi.front();
    std::ifstream argomenti(rete.Path() / "argomenti");
    // The arguments matter: -p gives the lines with semicolons, -r resolves the host names, and -t
    // ends the command after the current entries, where it would otherwise go on listening.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(argomenti), {}), "-p -t -r _smb._tcp");
}

// No discovery on this workstation, or one that fails: said, and the configured
// server and the typed entry are still offered.
TEST_F(PassaClient, SenzaRicercaDellaReteRestanoIlServerConfiguratoELaVoceManuale) {
    g->SetServer_name("SRV-SEDE");
    // With this empty folder as the whole of PATH, the command cannot be found at all.
    zel::testing::TempDir vuota;
    // Two kinds of failure: in the first pass the command is missing, in the second it runs,
    // writes to standard error and exits with 1.
    for (const bool manca : {true, false}) {
        if (manca) ::setenv("PATH", vuota.Path().c_str(), 1);
        else {
            ::setenv("PATH", (rete.Path().string() + ":" + percorso).c_str(), 1);
            Annuncia("", "Failed to create client object: Daemon not running\n", 1);
        }
        risposte->Testi.clear();
        auto* f = Apri(0);
        ASSERT_NE(f, nullptr);
        VirtualTimers().Advance(1000);
        ::setenv("PATH", (rete.Path().string() + ":" + percorso).c_str(), 1);
        ASSERT_EQ(risposte->Testi.size(), 1u) << manca;
        // Compares the text up to the first newline, which is the same for both failures; what
        // follows depends on the cause.
        EXPECT_EQ(risposte->Testi[0].substr(0, risposte->Testi[0].find('\n')), "Errore nella ricerca dei pc della rete");
        // Just the command that ran has an error text of its own, and the message must pass it on.
        if (!manca) EXPECT_NE(risposte->Testi[0].find("Daemon not running"), std::string::npos) << risposte->Testi[0];
        ASSERT_EQ(f->cxServer->Items().Count(), 2) << manca;
        EXPECT_EQ(f->cxServer->Items()[0], "SRV-SEDE");
        EXPECT_EQ(f->cxServer->Items()[1], "(inserisci nome o indirizzo IP del server)");
        EXPECT_EQ(f->cxServer->Text(), "SRV-SEDE");
        // Closes this pass's window, so that the next one scans again from a new window.
        f->Free();
    }
}

TEST_F(PassaClient, SenzaServerSceltoOkChiedeDiSceglierlo) {
    auto* f = Apri(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Connessione Client");
    VirtualTimers().Advance(1000);  // the scan: the configured server (none) and the typed one
    ASSERT_EQ(f->cxServer->Items().Count(), 1);
    EXPECT_EQ(f->cxServer->Items()[0], "(inserisci nome o indirizzo IP del server)");
    f->cxServer->UserSelect(0);
    // The window reacts to a choice of server after a short delay, so the clock is moved before
    // the fields are checked.
    VirtualTimers().Advance(250);
    EXPECT_TRUE(f->cxIP_Server->Enabled());
    EXPECT_FALSE(f->SpeedButton1->Enabled());
    f->BtnOk->Click();
    EXPECT_EQ(risposte->Testi, std::vector<std::string>{"Scegliere o inserire il server"});
    EXPECT_FALSE(f->Connesso());
}

// The shared folder answers but the database port does not: the users button stays off.
TEST_F(PassaClient, CartellaRaggiungibileEPortaChiusaLasciaSpentiGliUtenti) {
    Condividi("127.0.0.1");
    // The program's pictures beside the status lines, for this test only.
    const std::string res = std::string(ZEL_TEST_DATA_DIR) + "/../../../../../data/Res/";
    zelvora::TZelForm::Crea(res);
    // The local guard releases the pictures when the test body ends, even if an assertion leaves
    // it early.
    struct Pelle {
        ~Pelle() { zelvora::TZelForm::Rilascia(); }
    } pelle;
    auto* f = Apri(1);
    ASSERT_NE(f, nullptr);
    // Set before the server is typed, since typing it is what starts the check of the port.
    f->PortaServer = 1;  // nothing listens there
    f->cxServer->UserSetText("127.0.0.1");
    VirtualTimers().Advance(250);
    EXPECT_TRUE(f->EsitoDir);
    EXPECT_FALSE(f->EsitoPorta);
    EXPECT_EQ(f->labPorta->Caption(), "errore su apertura porta");
    EXPECT_FALSE(f->SpeedButton1->Enabled());
    EXPECT_FALSE(f->cxIP_Server->Enabled());
    // Comparing the encoded bytes with the file on disk shows that the right picture is loaded,
    // which the visibility and the hint alone would not.
    const auto byte = [&](const char* file) { return zel::ui::ReadFileBytes(res + file); };
    EXPECT_TRUE(f->imgDir->Visible());
    EXPECT_EQ(f->imgDir->Hint(), "OK");
    EXPECT_EQ(f->imgDir->Picture().Encoded(), byte("Ok.png"));
    EXPECT_TRUE(f->imgPorta->Visible());
    EXPECT_EQ(f->imgPorta->Hint(), "KO");
    EXPECT_EQ(f->imgPorta->Picture().Encoded(), byte("Ko.png"));
    EXPECT_TRUE(f->imgPing->Visible());
    // Whether the ping gets through depends on the machine that runs the test, so the check is
    // that picture and result agree.
    EXPECT_EQ(f->imgPing->Picture().Encoded(), byte(f->EsitoPing ? "Ok.png" : "Ko.png"));
}

// The share does not answer: its credentials are asked for (the user preset as
// SERVER\\), refused ones are said, right ones connect the share under the mount
// point of the shares and the check finds it; what was typed is in the settings.
TEST_F(PassaClient, CartellaNonRaggiungibileSiConnetteConLeCredenzialiDellUtente) {
    // An empty text means that the Samba server can run here; otherwise the text is the reason
    // given for skipping.
    const std::string no = zel::testing::ServerSamba::PercheNo();
    if (!no.empty()) GTEST_SKIP() << no;
    zel::testing::TempDir dati;
    // The space makes the test fail if the password is split at blanks on its way to the mount.
    const std::string pw = "Segreta 1";
    zel::testing::ServerSamba server(dati.Path(), pw);
    // Unmounts even when an assertion ends the test early. Declared after the server, the guard is
    // destroyed before it, so the share is released while the server still answers and before the
    // temporary folders are removed.
    struct Smonta {
        fs::path p;
        ~Smonta() { zel::testing::SmontaCondivisioni(p); }
    } smonta{condivisioni.Path()};
    auto* f = Apri(0);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->SpeedButton3->Enabled());
    EXPECT_FALSE(f->cxWinUser->Enabled());
    f->cxServer->UserSetText(server.Indirizzo);
    VirtualTimers().Advance(250);
    EXPECT_FALSE(f->EsitoDir);
    EXPECT_EQ(f->labDir->Caption(), "La cartella " + condivisioni.Path().string() + "/" + server.Indirizzo +
                                        "/Az1Res/ NON è raggiungibile");
    // The credential fields and their button come on because the check of the folder has failed;
    // they were off when the window opened.
    ASSERT_TRUE(f->SpeedButton3->Enabled());
    ASSERT_TRUE(f->cxWinUser->Enabled());
    ASSERT_TRUE(f->cxWinPw->Enabled());
    EXPECT_EQ(f->cxWinUser->Text(), server.Indirizzo + "\\");
    f->cxWinUser->UserSetText(server.Indirizzo + "\\" + server.Utente);
    // The refused attempt comes first, so the share is still unconnected when it is tried; the
    // right password would otherwise leave nothing to refuse.
    for (const std::string& tentativo : {pw + "x", pw}) {
        risposte->Testi.clear();
        f->cxWinPw->UserSetText(tentativo);
        f->SpeedButton3->Click();
        if (tentativo != pw) {
            EXPECT_EQ(risposte->Testi, std::vector<std::string>{"Le credenziali fornite non sono esatte!"});
            EXPECT_FALSE(f->EsitoDir);
        }
    }
    // The texts are cleared at the start of each pass, so this looks at the accepted attempt
    // alone.
    EXPECT_TRUE(risposte->Testi.empty()) << risposte->Testi.front();
    EXPECT_TRUE(f->EsitoDir);
    EXPECT_EQ(f->labDir->Caption(), "La cartella " + condivisioni.Path().string() + "/" + server.Indirizzo +
                                        "/Az1Res/ è raggiungibile");
    // With the folder reachable there is nothing left to ask, so the fields go off again.
    EXPECT_FALSE(f->cxWinUser->Enabled());
    EXPECT_FALSE(f->cxWinPw->Enabled());
    // Read through a new object, so the check is on what was saved to disk; OK has not been
    // pressed in this test.
    zelvora::TVariabiliINI letto(ins.Dir().string());
    EXPECT_EQ(letto.win_user(), server.Indirizzo + "\\" + server.Utente);
    EXPECT_EQ(letto.win_password(), pw);
    // Frees the window before the guard unmounts the share and the server stops.
    f->Free();
}

// On the local server: the port answers (users button on), OK proves the
// administrator's login and stores the server, the password and "T" + the
// remembered password.
TEST_F(PassaClient, OkProvaLAccessoERicordaLaPasswordConLaT) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    const auto& server = zel::testing::FirebirdServer();
    Condividi("127.0.0.1");
    auto* f = Apri(1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Connessione Client amministrativo");
    EXPECT_EQ(f->labUserName->Caption(), "SYSDBA");
    f->cxServer->UserSetText("127.0.0.1");
    VirtualTimers().Advance(250);
    EXPECT_TRUE(f->EsitoPorta);
    EXPECT_TRUE(f->SpeedButton1->Enabled());
    f->cxPassword->SetText(server.password + "x");
    f->BtnOk->Click();
    EXPECT_FALSE(f->Connesso()) << "a wrong password leaves the window open";
    // A refused login must leave the remembered password as it was, here empty.
    EXPECT_EQ(g->Rem(), "");
    f->cxPassword->SetText(server.password);
    f->ricorda->SetChecked(true);
    // Drops what the refused login may have said, so that the success message is expected alone.
    risposte->Testi.clear();
    f->BtnOk->Click();
    EXPECT_TRUE(f->Connesso());
    EXPECT_EQ(risposte->Testi, std::vector<std::string>{"Connessione al server riuscita!"});
    EXPECT_EQ(f->ModalResult(), mrOk);
    EXPECT_EQ(g->Server_name(), "127.0.0.1");
    EXPECT_EQ(g->PwDb(), server.password);
    EXPECT_EQ(g->Rem(), "T" + server.password);
}

// The workstation's user is not on the server: after the administrator password
// the user editor opens to add it, its name preset and no password.
TEST_F(PassaClient, UtenteAssenteSulServerSiAggiungeColNomePreimpostato) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    const auto& server = zel::testing::FirebirdServer();
    Condividi("127.0.0.1");
    auto* f = Apri(0);
    ASSERT_NE(f, nullptr);
    // The process number sets the name apart from those of other runs, so the user is taken as
    // absent from the server.
    f->Utente = "POSTAZIONE_ASSENTE_" + std::to_string(::getpid());
    f->cxServer->UserSetText("127.0.0.1");
    VirtualTimers().Advance(250);
    ASSERT_TRUE(f->SpeedButton1->Enabled());
    // The users list is a skinned window: the program's pictures, for this test only.
    zelvora::TZelForm::Crea(std::string(ZEL_TEST_DATA_DIR) + "/../../../../../data/Res/");
    struct Pelle {
        ~Pelle() { zelvora::TZelForm::Rilascia(); }
    } pelle;
    // Two modal windows follow one another from a single click, so both scripts are queued before
    // it, in the order in which the windows open.
    ScriptedModals().Expect([&](TForm& form) {
        auto& d = dynamic_cast<zelvora::TFPasswordAdmin&>(form);
        d.cxPassword->SetText(server.password);
        d.BtnOk->Click();
    });
    // The values are copied out inside the script, because the editor is not there to be read once
    // the click has returned.
    std::string titolo, nome, password;
    ScriptedModals().Expect([&](TForm& form) {
        auto& u = dynamic_cast<zelvora::TFUtente&>(form);
        titolo = u.Titolo->Caption();
        nome = u.cxUtente->Text();
        password = u.cxPassword->Text();
        // Cancelling keeps the test user off the server; the preset fields are all that is
        // checked.
        u.Annulla->Click();
    });
    f->SpeedButton1->Click();
    EXPECT_EQ(titolo, "Aggiungi Utente") << ::testing::PrintToString(risposte->Testi);
    EXPECT_EQ(nome, f->Utente);
    EXPECT_EQ(password, "");
    // The users button has already stored the server, although OK was not pressed in the client
    // window.
    EXPECT_EQ(g->Server_name(), "127.0.0.1");
}

TEST_F(PassaClient, IPuntiniDellaManutenzioneApronoLaFinestraClient) {
    // The qualified name is needed because Apri(int) in this fixture hides the inherited Apri().
    auto* m = Manutenzione::Apri();
    ASSERT_NE(m, nullptr);
    std::string aperta;
    // The caption is read while the window is open, and the cancel result then ends the modal loop
    // without any connection.
    ScriptedModals().Expect([&](TForm& form) {
        aperta = form.Caption();
        form.SetModalResult(mrCancel);
    });
    m->botPuntini->Click();
    EXPECT_EQ(aperta, "Connessione Client");
}

}  // namespace

// ---------------------------------------------------------------- "Reg. Cassa"

class RegCassa : public Manutenzione {
protected:
    void SetUp() override {
        Manutenzione::SetUp();
        // Virtual timers replace the application's own before a window opens, so sending,
        // receiving and reset move forward when a test advances tempo.
        app.SetTimerService(tempo);
        amb.ParametriDati = [this] { return ins.Params(1); };
        zelvora::ImpostaAmbienteManutenzione(amb);
        report = ins.Dir() / "Az1" / "Report";
    }
    // Opens the window on the cash register page, and hands on a null if the window could not be
    // opened.
    zelvora::TFManutenzione* Pagina() {
        auto* f = Apri();
        if (f) f->botRegCassa->Click();
        return f;
    }
    // Binary mode leaves \r\n as it is on disk, so line ends are compared too. A file that cannot
    // be opened reads as an empty string and fails the comparison.
    std::string Leggi(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::shared_ptr<VirtualTimerService> tempo = std::make_shared<VirtualTimerService>();
    fs::path report;
};

TEST_F(RegCassa, DitronStampaScontrinoWritesTheSevenLinesAndOkStoresTheModel) {
    auto* f = Pagina();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagRegCassa);
    EXPECT_EQ(f->EcrListBox->ItemIndex(), 0);  // no register yet
    f->EcrListBox->UserSelect(4);
    EXPECT_EQ(f->EcrListBox->Items()[4], "Ditron con WinEcrCom");
    // This model works through a file and not a port, so the port tests are hidden and the receipt
    // test is ready at once.
    for (TCheckBox* b : {f->testapertura, f->test1, f->test3, f->testchiusura}) EXPECT_FALSE(b->Visible());
    ASSERT_TRUE(f->test2->Visible());
    ASSERT_TRUE(f->test2->Enabled());
    EXPECT_FALSE(f->cxPorta->Enabled());
    f->test2->Click();
    // Two opening commands, two pairs of VEND and PERCA, and the closing command make the seven
    // lines, each ended by \r\n.
    EXPECT_EQ(Leggi(report / "Scontrino.txt"),
              "CLEAR        ;\r\nCHIAVE REG   ;\r\nVEND REP=1,QTY=2,PRE=12,DES='PROVA 1';\r\nPERCA ALIQ=10 ;\r\n"
              "VEND REP=1,QTY=1,PRE=6,DES='PROVA 2';\r\nPERCA ALIQ=20 ;\r\nCHIUS T=1    ;\r\n");
    EXPECT_EQ(f->test2->Caption(), "Stampa scontrino - OK");
    EXPECT_FALSE(f->test2->Enabled());
    EXPECT_EQ(f->Memo1->Lines().Count(), 0);
    // The receipt test of this model stores nothing by itself.
    EXPECT_EQ(zelvora::TVariabiliINI(ins.Dir().string()).RegCassa_NEcr(), -1);
    f->cxVelocita->SetItemIndex(4);
    f->BtnOk->Click();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFManutenzione"), nullptr);
    const zelvora::TVariabiliINI salvate(ins.Dir().string());
    // The stored number is the list index less one: entry 4 is saved as 3, a stored 4 is shown as
    // entry 5 in the next test, and -1 goes with entry 0.
    EXPECT_EQ(salvate.RegCassa_NEcr(), 3);
    EXPECT_EQ(salvate.RegCassa_Nporta(), 1);
    // The speed is stored as its list index, unlike the port, which is stored from 1 and listed
    // from 0.
    EXPECT_EQ(salvate.RegCassa_Velocita(), 4);
}

TEST_F(RegCassa, XonXoffTestsGoToTheRegisterAndTheResetHoldsTheWindowOpen) {
    // The environment variable set next leads port 2 to the simulator, so its number must match
    // the Nporta written below, and it must be set before the port is opened.
    zel::testing::RegistratoreSimulato sim;
    ::setenv("ZELVORA_SERIALE_2", sim.Percorso().c_str(), 1);
    zel::ini::TIniFile((ins.Dir() / "Zelvora.ini").string()).WriteInteger("REGISTRATORE CASSA", "NEcr", 4);
    zel::ini::TIniFile((ins.Dir() / "Zelvora.ini").string()).WriteInteger("REGISTRATORE CASSA", "Nporta", 2);
    // Rebuilt after both writes, so that the window starts from the stored model and port.
    ini = std::make_unique<zelvora::TVariabiliINI>(ins.Dir().string());
    auto* f = Pagina();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->EcrListBox->ItemIndex(), 5);
    EXPECT_EQ(f->cxPorta->ItemIndex(), 1);
    EXPECT_FALSE(f->test2->Enabled());  // the port first
    f->testapertura->Click();
    EXPECT_EQ(f->testapertura->Caption(), "Apertura porta - OK");
    EXPECT_EQ(f->Memo1->Lines()[0], "Apertura porta -> 0");
    ASSERT_TRUE(f->test2->Enabled());
    f->test2->Click();
    EXPECT_EQ(f->test2->Caption(), "Stampa scontrino - OK");
    // The click just starts the receipt; timers send it piece by piece, so TxTimer is still
    // running here.
    ASSERT_TRUE(f->TxTimer->Enabled());
    f->testchiusura->Click();  // refused while the receipt is going out
    EXPECT_FALSE(f->testchiusura->Checked());
    // At most 100 steps of 50 ms, which is 5 virtual seconds. The loop stops as soon as both
    // timers are off, and the limit keeps a transfer that does not end from hanging the test.
    for (int i = 0; i < 100 && (f->TxTimer->Enabled() || f->RxTimer->Enabled()); ++i) tempo->Advance(50);
    EXPECT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto();
    EXPECT_NE(f->Memo1->Lines().Text().find("Tx-> "), std::string::npos);
    f->testchiusura->Click();
    EXPECT_EQ(f->testchiusura->Caption(), "Chiusura porta - OK");
    // Closing the port starts the timed reset, during which neither Cancel nor OK may take the
    // window away.
    ASSERT_TRUE(f->Timer1->Enabled());
    f->BtnAnnulla->Click();
    f->BtnOk->Click();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFManutenzione"), f) << "held open by the reset";
    // Once the reset is over, the tests are back at their starting state: the port can be opened
    // again, and the receipt waits for that.
    tempo->Advance(2000);
    EXPECT_FALSE(f->Timer1->Enabled());
    EXPECT_EQ(f->testapertura->Caption(), "Apertura porta");
    EXPECT_TRUE(f->testapertura->Enabled());
    EXPECT_FALSE(f->testapertura->Checked());
    EXPECT_FALSE(f->test2->Enabled());
    ::unsetenv("ZELVORA_SERIALE_2");
}

TEST_F(RegCassa, NcrTakesBothReportsAndSendsTheItemsMicrelecOpensItsPanel) {
    {
        // Committed and closed in a scope of its own, because the window works through other
        // connections, which see committed rows alone.
        zel::db::Connection c(ins.Params(1));
        zel::db::Transaction tr(c);
        tr.Execute("INSERT INTO AAA (ID_AAA, CODN, DES, ID_IVA, D, ID_M) VALUES (9101, '8001234567897', 'Acqua', 1, 0, 1)");
        tr.Execute("INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (1, 9101, 1)");
        tr.Commit();
    }
    // The fourth field is the item code without its thirteenth digit: 8001234567897 appears as
    // 800123456789. The fifth is the quantity, 2 here and 1 in the next file.
    Scrivi(report / "rappoecr1.g", "1:2:3:800123456789:2:122\r\n");
    Scrivi(report / "rappoecr2.g", "1:2:3:800123456789:1:122\r\n");
    auto* f = Pagina();
    ASSERT_NE(f, nullptr);
    f->EcrListBox->UserSelect(3);
    EXPECT_EQ(f->gbTest->Caption(), "Operazioni su registratore di cassa");
    EXPECT_EQ(f->test1->Caption(), "Prelievo scarichi effettuati");
    // Items can be sent after the sales have been collected, so this button waits for the first
    // one.
    EXPECT_FALSE(f->test3->Enabled());
    f->test1->Click();
    // The reports are renamed once imported, so collecting again would not count the same sales
    // twice.
    EXPECT_TRUE(fs::exists(report / "rappoecr1.old"));
    EXPECT_TRUE(fs::exists(report / "rappoecr2.old"));
    EXPECT_FALSE(fs::exists(report / "rappoecr1.g"));
    ASSERT_EQ(risposte->Testi.size(), 2u);
    EXPECT_EQ(risposte->Testi[0], "Sto importando il file " + (report / "rappoecr1.g").string());
    EXPECT_EQ(f->Memo1->Lines().Count(), 2);
    // Quantities going out are stored as negative numbers, so the minus sign turns them into the 2
    // + 1 = 3 of the two reports.
    EXPECT_EQ(Conta(ins.Params(1), "select -sum(QUAN) from CARICO_DET where ID_AAA = 9101 and CS = 'S'"), 3);
    EXPECT_FALSE(f->test1->Enabled());
    ASSERT_TRUE(f->test3->Enabled());
    f->test3->Click();
    // The item goes out with the same shortened code that the reports bring back, which lets later
    // sales be matched to it.
    EXPECT_EQ(Leggi(report / "fileplu.dat"), "800123456789:122:1:Acqua:0:0:0\r\n");
    EXPECT_FALSE(f->test3->Enabled());

    f->EcrListBox->UserSelect(2);
    ASSERT_TRUE(f->cxMicrelec->Visible());
    EXPECT_EQ(f->cxMicrelec->Caption(), "Pannello di controllo");
    // This model has a control panel of its own, which takes the place of the group of tests.
    EXPECT_FALSE(f->gbTest->Visible());
    f->cxMicrelec->Click();
    // The fixture does not register this window, so the first click can do no more than say so;
    // the same click works after the registration below.
    EXPECT_EQ(risposte->Testi.back(), "FMicrelec non registrata");
    zelvora::RegistraFinestraMicrelec();
    f->cxMicrelec->Click();
    TForm* pannello = zelvora::IstanzaFinestra("TFMicrelec");
    ASSERT_NE(dynamic_cast<zelvora::TFMicrelec*>(pannello), nullptr);
    EXPECT_TRUE(pannello->Visible());
    // TearDown does not list this class, so the test has to delete the window itself.
    delete pannello;
}
