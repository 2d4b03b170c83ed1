// The company data window on a company copied from the template: what the user
// types reaches the company record and, at close, the SdI settings file; OK,
// Annulla and the close check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/core/tests/AccessoDati.h"
#include "app/core/U_DatiAzienda.h"
#include "app/core/windows/U_Informazioni.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Headless.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using namespace zel::ui;

// Drives the company data window without a screen and checks what it leaves in the company record
// and in the SdI settings file. SetUp builds a program folder and fills the environment; Apri
// hands that environment to the window code and shows the window, so a test changes the record or
// the environment before calling it. Typed text goes through the controls to the record, and OK,
// Annulla, Avanzate, the mail test or a close brings it to the file, which Sdi reads back. Message
// dialogs need an answer queued with Rispondi beforehand.
class FinestraInformazioni : public test::AccessoDati {
protected:
    void SetUp() override {
        AccessoDati::SetUp();
        // The skin pictures of the program folder.
        fs::create_directories(dir.Path() / "Prog/Res");
        const fs::path res = fs::path(ZEL_TEST_DATA_DIR) / "../../../../data/Res";
        for (const auto& e : fs::directory_iterator(res))
            fs::copy_file(e.path(), dir.Path() / "Prog/Res" / e.path().filename());
        ::setenv("ZELVORA_DIR", (dir.Path() / "Prog").c_str(), 1);
        // Runs at both ends of a test, each time while ZELVORA_DIR still names this test's own
        // program folder.
        TZelForm::Rilascia();
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
        dati.Open();
        avvisi.clear();
        ambiente.Dati = amb;
        // The callbacks capture the fixture and look at its members when they are called, so a
        // test can change aggiornamento between two clicks and read terminato as a running count.
        ambiente.AggiornamentoInCorso = [this] { return aggiornamento; };
        ambiente.Termina = [this] { ++terminato; };
    }
    // Several tests end with the window still open. It is freed here, and the posted messages run,
    // before the base class takes down the data underneath it.
    void TearDown() override {
        if (FInformazioni) FInformazioni->Free();
        app.ProcessPosted();
        TZelForm::Rilascia();
        ::unsetenv("ZELVORA_DIR");
        AccessoDati::TearDown();
    }
    // Returns the window already open if there is one, otherwise a new one. A null result is
    // reported here without stopping the test, so each caller asserts on it before using the
    // pointer.
    TFInformazioni* Apri() {
        ImpostaAmbienteInformazioni(ambiente);
        auto* f = dynamic_cast<TFInformazioni*>(CreaFinestraUnaVolta("TFInformazioni"));
        EXPECT_NE(f, nullptr);
        if (f) f->Show();
        return f;
    }
    // The next message dialog is answered with its first (or second) button.
    void Rispondi(bool primo) {
        // The answer is queued, so it has to be given before the action that opens the dialog. The
        // caption is stored before the click, while the dialog is certainly still there. Casting
        // to a reference throws if some other form turns up.
        ScriptedModals().Expect([this, primo](TForm& f) {
            auto& d = dynamic_cast<TMsgDlg&>(f);
            dialoghi.push_back(d.Msg->Caption());
            (primo ? d.Ok : d.No)->Click();
        });
    }
    // Gives the record the name and VAT number that OK asks for. Call it before Apri, since the
    // window shows what it loads on opening. The two blanks after IT belong to the stored form;
    // the settings file has the number without them.
    void AziendaCompleta() {
        TDatiAzienda az(amb, cdDati);
        az.SetRAG_SOC("Rossi S.r.l.");
        az.SetPIVA("IT  01234567897");
    }
    // Opens the file anew on each call, so it sees the latest write. The fallback text tells a
    // missing key from one that is present but empty.
    std::string Sdi(const char* sezione, const char* chiave) {
        zel::ini::TIniFile ini(FileSdiIni(*g));
        return ini.ReadString(sezione, chiave, "<assente>");
    }

    TApplication app;
    TAmbienteInformazioni ambiente;
    bool aggiornamento = false;
    int terminato = 0;
    // Captions of the dialogs answered through Rispondi, in order. Warnings that need no answer
    // arrive in the inherited avvisi instead.
    std::vector<std::string> dialoghi;
};

TEST_F(FinestraInformazioni, TheDispatchersNameOpensOneWindowOnANewCompany) {
    ASSERT_TRUE(FinestraRegistrata("TFInformazioni"));
    TFInformazioni* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FInformazioni, f);
    EXPECT_EQ(CreaFinestraUnaVolta("TFInformazioni"), f);
    EXPECT_TRUE(f->Bot2->Down());
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagAzienda);
    EXPECT_EQ(f->Bot6->Caption(), "SdI");
    // The box shows a default port while the record still holds 0, as checked at the end of this
    // test: a displayed default is not a stored value.
    EXPECT_EQ(f->PecSMTP_PORT->Text(), "465");
    EXPECT_EQ(f->PecIMAP_PORT->Text(), "993");
    EXPECT_TRUE(f->RadioPec->Checked());
    EXPECT_TRUE(f->TestPEC->Visible());
    EXPECT_FALSE(f->CodAzienda->Enabled());
    EXPECT_TRUE(f->PecSSL_TLS->Checked());
    EXPECT_TRUE(f->B2BActive->Checked());
    EXPECT_EQ(f->Nazione->ItemIndex(), 0);
    EXPECT_EQ(f->cxStatoISO_3->Text(), "ITA");
    EXPECT_FALSE(f->cxNome->Enabled());  // not a natural person
    EXPECT_EQ(f->cxREAStatoLiquidazione->Text(), "Non in liquidazione");
    // Enter moves to the next control, Shift+Enter back.
    EXPECT_EQ(f->ActiveControl(), f->RagSoc);
    f->PressKey(VK_RETURN);
    EXPECT_EQ(f->ActiveControl(), f->Indirizzo);
    f->PressKey(VK_RETURN, ssShift);
    EXPECT_EQ(f->ActiveControl(), f->RagSoc);
    EXPECT_EQ(f->RagSoc->Text(), "");
    // Loading wrote nothing back but the defaults.
    EXPECT_EQ(f->AZZ().PecSMTP_PORT(), 0);
    EXPECT_EQ(f->AZZ().PecSSL_TLS(), 1);
}

TEST_F(FinestraInformazioni, TypedValuesReachTheRecordAndOkWritesTheSdiFile) {
    TFInformazioni* f = Apri();
    ASSERT_NE(f, nullptr);
    f->RagSoc->SetText("Rossi S.r.l.");
    f->Piva->SetText("01234567897");
    f->Indirizzo->SetText("Via Roma 1");
    f->Bot5->Click();
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagPersona);
    // A share capital the rule for typed numbers cannot read is refused, and not stored as a guess.
    f->cxREACapitaleSociale->SetFocus();
    // Setting the text raises nothing yet; the check runs when the focus leaves the box, which is
    // why the answer is queued just before the focus moves.
    f->cxREACapitaleSociale->SetText("8x");
    Rispondi(true);
    f->cxREASocioUnico->SetFocus();
    ASSERT_EQ(dialoghi.size(), 1u);
    EXPECT_EQ(dialoghi.back(), "Valore non valido: 8x");
    EXPECT_EQ(f->ActiveControl(), f->cxREACapitaleSociale) << "the box keeps the focus";
    EXPECT_EQ(f->AZZ().REACapitaleSociale(), "") << "was 8";
    // The thousands dots and the currency are dropped and the decimal comma stays, so the record
    // receives 1000000,50.
    f->cxREACapitaleSociale->SetText("1.000.000,50 EUR");
    f->cxREASocioUnico->SetFocus();
    EXPECT_EQ(dialoghi.size(), 1u);
    f->Bot6->Click();
    EXPECT_FALSE(f->Bot2->Down());
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagSdi);
    f->PecRicezione->SetText("rossi@pec.it");
    // Commas become dots and the trailing dot goes: "a,b,c." is stored as a.b.c, in the record and
    // in the file alike.
    f->PecSMTP_HOST->SetText("a,b,c.");
    f->PecSMTP_PORT->SetText("587");
    f->PecLOGIN->SetText("rossi@pec.it");
    f->PecPSWRD->SetText("segreta");
    f->BtnOk->Click();
    // The window goes away through posted messages, so they have to run before its global pointer
    // and its registry entry are checked.
    app.ProcessPosted();
    EXPECT_EQ(FInformazioni, nullptr);
    EXPECT_EQ(IstanzaFinestra("TFInformazioni"), nullptr);
    EXPECT_EQ(terminato, 0);
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();

    // A second record object on the same data shows that the values were really stored and not
    // just held by the window.
    TDatiAzienda az(amb, cdDati);
    EXPECT_EQ(az.RAG_SOC(), "Rossi S.r.l.");
    EXPECT_EQ(az.PIVA(), "IT  01234567897");
    EXPECT_EQ(az.INDIRIZZO(), "Via Roma 1");
    EXPECT_EQ(az.REACapitaleSociale(), "1000000,50");
    EXPECT_EQ(az.PecSMTP_HOST(), "a.b.c");
    EXPECT_EQ(az.PecSMTP_PORT(), 587);
    EXPECT_EQ(az.PecPSWRD(), "segreta");
    EXPECT_EQ(Sdi("PECInvio", "Azienda"), "Rossi S.r.l.");
    EXPECT_EQ(Sdi("PECInvio", "PIVA"), "IT01234567897");
    // Sending goes to the first SdI address of the default configuration; the firm's own mailbox
    // appears under PECRicezione.
    EXPECT_EQ(Sdi("PECInvio", "Email"), TConfigSdi{}.PrimoIndirizzo);
    EXPECT_EQ(Sdi("PECRicezione", "Email"), "rossi@pec.it");
    EXPECT_EQ(Sdi("PECRicezione", "SMTP"), "a.b.c");
    EXPECT_EQ(Sdi("PECRicezione", "Port"), "587");
    EXPECT_EQ(Sdi("PECRicezione", "IMAPPort"), "993");
    EXPECT_EQ(Sdi("PECRicezione", "UsePec"), "1");
    // Text written as typed would begin with "se", so this prefix shows that the password is not
    // in the file in plain form.
    EXPECT_EQ(Sdi("PECRicezione", "Password").substr(0, 2), "2$");
}

TEST_F(FinestraInformazioni, OkWithoutNameOrVatNumberTellsWhichAndStaysOpen) {
    TFInformazioni* f = Apri();
    ASSERT_NE(f, nullptr);
    f->Bot6->Click();
    // Name and VAT number are both missing here, yet one dialog appears, the one for the name.
    // With the name filled in, the second OK gets as far as the number and rejects 123.
    Rispondi(true);
    f->BtnOk->Click();
    f->RagSoc->SetText("Rossi");
    f->Piva->SetText("123");
    Rispondi(true);
    f->BtnOk->Click();
    app.ProcessPosted();
    EXPECT_EQ(dialoghi, (std::vector<std::string>{InfoLbl17, InfoLbl18}));
    EXPECT_EQ(FInformazioni, f);
    // OK was pressed on the SdI page; the refusal brings the user back to the page with the faulty
    // fields.
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagAzienda);
    EXPECT_TRUE(f->Bot2->Down());
}

TEST_F(FinestraInformazioni, AnnullaKeepsWhatWasTypedAndClosesOnACompleteCompany) {
    AziendaCompleta();
    TFInformazioni* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->RagSoc->Text(), "Rossi S.r.l.");
    // Annulla is no undo: this text is found in the record after the window has closed, and the
    // SdI file is written too.
    f->Cap->SetText("00100 Roma");
    f->Bot6->Click();
    // Choosing the recipient code swaps the two groups: the code box opens, the mail host is
    // disabled and the mail test disappears. It is stored as connection type 1 and as UsePec 0.
    f->RadioCodDestinatario->Click();
    EXPECT_FALSE(f->TestPEC->Visible());
    EXPECT_TRUE(f->CodAzienda->Enabled());
    EXPECT_FALSE(f->PecSMTP_HOST->Enabled());
    f->CodAzienda->SetText("ABC1234");
    f->BtnAnnulla->Click();
    app.ProcessPosted();
    EXPECT_EQ(FInformazioni, nullptr);
    EXPECT_EQ(terminato, 0);
    TDatiAzienda az(amb, cdDati);
    EXPECT_EQ(az.CAP(), "00100 Roma");
    EXPECT_EQ(az.TipoConnessioneB2B(), 1);
    EXPECT_EQ(Sdi("WebService", "CodAzienda"), "ABC1234");
    EXPECT_EQ(Sdi("PECRicezione", "UsePec"), "0");
}

TEST_F(FinestraInformazioni, AnnullaOnACompanyWithoutNameEndsTheProgramUnlessItIsBeingUpdated) {
    TFInformazioni* f = Apri();
    ASSERT_NE(f, nullptr);
    f->BtnAnnulla->Click();
    EXPECT_EQ(terminato, 1);
    // With an update under way the same click must leave the count at 1, so the nameless company
    // no longer ends the program.
    aggiornamento = true;
    f = Apri();
    ASSERT_NE(f, nullptr);
    f->BtnAnnulla->Click();
    app.ProcessPosted();
    EXPECT_EQ(terminato, 1);
    EXPECT_EQ(FInformazioni, nullptr);
}

TEST_F(FinestraInformazioni, ClosingWithoutCompanyDataAsks) {
    TFInformazioni* f = Apri();
    ASSERT_NE(f, nullptr);
    Rispondi(true);  // "OK": keep editing
    // An incomplete company makes the close ask first. The first answer cancels the close, the
    // second calls Termina once.
    f->Close();
    app.ProcessPosted();
    EXPECT_EQ(FInformazioni, f);
    EXPECT_EQ(terminato, 0);
    Rispondi(false);  // "Annulla": the program ends
    f->Close();
    app.ProcessPosted();
    EXPECT_EQ(terminato, 1);
    EXPECT_EQ(dialoghi, (std::vector<std::string>{InfoLbl2, InfoLbl2}));
}

TEST_F(FinestraInformazioni, APortThatIsNoNumberKeepsTheWindowOpenUntilCorrected) {
    AziendaCompleta();
    TFInformazioni* f = Apri();
    ASSERT_NE(f, nullptr);
    const int prima = f->AZZ().PecIMAP_PORT();
    // Unlike the share capital, a port is checked as soon as its text changes. The warning lands
    // in avvisi, the record keeps its earlier value, and the window refuses to close while the bad
    // text stands.
    f->PecIMAP_PORT->SetText("99x");
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(f->AZZ().PecIMAP_PORT(), prima);
    f->Close();
    app.ProcessPosted();
    EXPECT_EQ(FInformazioni, f);
    f->PecIMAP_PORT->SetText("995");
    f->Close();
    app.ProcessPosted();
    EXPECT_EQ(FInformazioni, nullptr);
    EXPECT_EQ(Sdi("PECRicezione", "IMAPPort"), "995");
}

TEST_F(FinestraInformazioni, PersonRuleAndNation) {
    AziendaCompleta();
    {
        TDatiAzienda az(amb, cdDati);
        // Stored before opening, so the window has to find the list entry and the three-letter
        // code from the country name in the record.
        az.SetSTATO("DEUTSCHLAND");
        az.SetREASocioUnico("1");
    }
    TFInformazioni* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Nazione->ItemIndex(), 3);
    EXPECT_EQ(f->cxStatoISO_3->Text(), "DEU");
    EXPECT_TRUE(f->cxREASocioUnico->Checked());
    // A natural person has name fields but no sole shareholder: the tick is cleared and the record
    // goes from "1" to "0". Clicking again reverses the roles and empties the name, on screen and
    // in the record.
    f->cxPersona->Click();
    EXPECT_TRUE(f->cxNome->Enabled());
    EXPECT_FALSE(f->cxREASocioUnico->Enabled());
    EXPECT_FALSE(f->cxREASocioUnico->Checked());
    EXPECT_EQ(f->AZZ().Persona(), "1");
    EXPECT_EQ(f->AZZ().REASocioUnico(), "0");
    f->cxNome->SetText("Mario");
    EXPECT_EQ(f->AZZ().Nome(), "Mario");
    f->cxPersona->Click();
    EXPECT_EQ(f->cxNome->Text(), "");
    EXPECT_EQ(f->AZZ().Nome(), "");
    EXPECT_TRUE(f->cxREACapitaleSociale->Enabled());

    // Outside Italy the VAT number is stored as typed.
    f->Piva->SetText("DE123456789");
    f->RAz();
    EXPECT_EQ(f->AZZ().PIVA(), "DE123456789");
    // Picking from the list as a user would updates both the country in the record and the code
    // beside it.
    f->Nazione->UserSelect(2);
    EXPECT_EQ(f->AZZ().STATO(), "France");
    EXPECT_EQ(f->cxStatoISO_3->Text(), "FRA");
}

TEST_F(FinestraInformazioni, AvanzateWritesTheFileAndOpensItWithTheSystem) {
    AziendaCompleta();
    std::vector<std::vector<std::string>> lanciati;
    // Stands in for the system launcher, so nothing is started and the command line can be
    // compared. It is set before Apri, which passes the environment on.
    ambiente.Shell.Lanciatore = [&](const std::vector<std::string>& argv) { lanciati.push_back(argv); };
    TFInformazioni* f = Apri();
    ASSERT_NE(f, nullptr);
    f->Bot6->Click();
    f->BtnAvanzate->Click();
    const std::string file = FileSdiIni(*g);
    EXPECT_EQ(Sdi("PECInvio", "Azienda"), "Rossi S.r.l.");
    ASSERT_EQ(lanciati.size(), 1u);
    EXPECT_EQ(lanciati[0], (std::vector<std::string>{"xdg-open", file}));
    EXPECT_TRUE(avvisi.empty());
}

// The user service as the test sees it: the requests and the SdI file at the
// moment of each.
class ServizioRegistrato : public IServizioUtente {
public:
    explicit ServizioRegistrato(std::string file) : file_(std::move(file)) {}
    void Ferma() override {}
    void Inizializza() override {}
    void Richiesta(const std::string& metodo, const std::string& risorsa,
                   const std::vector<std::pair<std::string, std::string>>& parametri) override {
        // The address is read during the request because the window puts the SdI address back
        // afterwards; a look at the file after the click would miss the temporary one.
        zel::ini::TIniFile ini(file_);
        // The first parameter is taken as the company number, and at() throws if the list is
        // empty.
        richieste.push_back(metodo + " " + risorsa + " az=" + parametri.at(0).second + " Email=" +
                            ini.ReadString("PECInvio", "Email", ""));
    }
    void MostraUI() override { ++mostra; }
    std::vector<std::string> richieste;
    int mostra = 0;

private:
    std::string file_;
};

TEST_F(FinestraInformazioni, TheCertifiedMailTestGoesToTheFirmsOwnMailboxThenTheSdiAddressComesBack) {
    AziendaCompleta();
    // Shared with the environment, so the test can still read the recorded requests after the
    // click.
    auto servizio = std::make_shared<ServizioRegistrato>(FileSdiIni(*g));
    ambiente.Servizio = servizio;
    TFInformazioni* f = Apri();
    ASSERT_NE(f, nullptr);
    f->Bot6->Click();
    f->PecRicezione->SetText("rossi@pec.it");
    f->TestPEC->Click();
    EXPECT_EQ(servizio->richieste, (std::vector<std::string>{"POST /sdi/test az=1 Email=rossi@pec.it"}));
    EXPECT_EQ(servizio->mostra, 1);
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Test invio PEC iniziato, attendere la notifica di completamento."}));
    EXPECT_EQ(Sdi("PECInvio", "Email"), TConfigSdi{}.PrimoIndirizzo);

    // Without the user service: the error, and the file is restored all the same.
    avvisi.clear();
    ambiente.Servizio = nullptr;
    // The open window is freed first; otherwise Apri would return it again instead of creating one
    // under the environment without a service.
    f->Free();
    f = Apri();
    ASSERT_NE(f, nullptr);
    f->TestPEC->Click();
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0].rfind("Errore: ", 0), 0u) << avvisi[0];
    // The failed request must not leave the firm's own mailbox as the sending address, or later
    // invoices would go there.
    EXPECT_EQ(Sdi("PECInvio", "Email"), TConfigSdi{}.PrimoIndirizzo);
}

}  // namespace
}  // namespace zelvora
