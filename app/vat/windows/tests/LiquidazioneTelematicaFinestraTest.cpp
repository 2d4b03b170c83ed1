// "Liquidazione telematica iva" reached as a user does: "Iva periodica" from the
// main window's command, then its button, on a company copied from the template:
// the new-communication dialog and the invoice-data files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/core/U_ZelRisorseGrafiche.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/U_ObjOpzIva.h"
#include "app/reports/U_ModuloReport.h"
#include "app/records/testing/Fixture.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/records/windows/testing/RisposteDiProva.h"
#include "app/vat/U_Esterometro.h"
#include "app/vat/U_EstrazioneIva.h"
#include "app/vat/U_LiquidazioneIva.h"
#include "app/vat/windows/LiquidazioneTelemativaIvaNew.h"
#include "app/vat/windows/U_LiquidazioneTelematicaDettaglio.h"
#include "app/vat/windows/U_LiquidazioneTelematicaIva.h"
#include "app/vat/windows/U_RegistriIva.h"
#include "platform/db/Transaction.h"
#include "platform/os/Process.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

using namespace zel::ui;
using zel::EncodeDate;

namespace {

// Reads the whole file through a pair of stream iterators. A file that can't be opened gives an
// empty string, so a missing file shows up as a failed search in the caller, not as a crash here.
std::string Leggi(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives every test its own company database, a headless application and recorded answers. Tests
// start the window with Apri and then look at avvisi (messages), indirizzi (addresses opened) and
// the database. A test that changes the environment a afterwards has to pass it to
// ImpostaAmbienteRegistriIva again before opening the window.
class LiquidazioneTelematicaFinestra : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path root = azienda.DataRoot();
        zelvora::test::UsaCartellaProgramma(root);
        { std::FILE* ini = std::fopen((root / "Res/Data.ini").c_str(), "w"); std::fclose(ini); }
        // This is the same database that the seeding connections reach through azienda.Params(0).
        // The windows read it through dati, so seeded rows must be committed before a window looks
        // for them.
        dati.SetDatabase(azienda.Params(0).database);
        app.SetModalRunner(risposte);
        a.Record.Dati = &dati;
        // Messaggio below receives the same callback, so warnings and plain messages land in one
        // list in the order they are shown. That is why the tests clear avvisi before comparing
        // the whole vector.
        a.Record.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.Record.Messaggio = a.Record.Avviso;
        a.Esercizio = [] { return std::make_pair(EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31)); };
        // The first quarter's files are made in January of the next year.
        a.Oggi = [] { return EncodeDate(2026, 1, 10); };
        // The file names expected by the tests begin with the second string, the one with the
        // country prefix. Changing it means changing the names in every file test.
        a.Azienda = [] { return std::make_pair(std::string("01234567890"), std::string("IT01234567890")); };
        a.RagioneSociale = [] { return std::string("Alfa Srl"); };
        // A question put through this callback is answered yes, so no test waits for a user here.
        a.Domanda = [](const std::string&) { return true; };
        a.ApriUrl = [this](const std::string& u) { indirizzi.push_back(u); };
        zelvora::ImpostaAmbienteRegistriIva(a);
        zelvora::RegistraFinestreRegistriIva();
        zelvora::TAmbienteComuni comuni;
        comuni.Record = a.Record;
        comuni.Permesso = [](zelvora::TNuovoDa) { return true; };
        comuni.Chiedi = [](const std::string&) { return true; };
        moduli = std::make_unique<zelvora::TModuliCondivisi>(comuni);
        zelvora::ImpostaModuliCondivisi(moduli.get());
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c);
        // Each document is a PN row plus a REIV row joined by ID_PN. The sale F1, registered on 12
        // March, has 100 taxable and 22 VAT (122). The purchase FR-77, registered on 3 February,
        // has 300 and 66 (366). The first quarter's totals of 100 and 300 in later tests come from
        // these rows, so a new row in that quarter changes them.
        for (const char* s : {
                 // On the template's sales and purchase registers (1, 2), causals (1, 6) and "Iva 22%" (7).
                 "INSERT INTO CCC (ID_CLI, N, RAG, URAG, CCON, PIVA, NAZIONE, D) VALUES (7001, 7001, 'Kunde GmbH', 'KUNDE GMBH', '3000007001', 'DE123456789', 'Germania', 0)",
                 "INSERT INTO FORN (ID_FOR, N, RAG, URAG, CCON, PIVA, NAZIONE, D) VALUES (8001, 8001, 'Fournisseur SA', 'FOURNISSEUR SA', '7000008001', 'FR12345678901', 'Francia', 0)",
                 "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS) VALUES (9001, 1, '2025-03-12', '2025-03-10', 'F1', 1, 1, 0, 7001, 1)",
                 "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9001, 9001, 7, 100, 22, 122)",
                 "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS) VALUES (9002, 2, '2025-02-03', '2025-02-01', 'FR-77', 2, 1, 1, 8001, 6)",
                 "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9002, 9002, 7, 300, 66, 366)"})
            t.Execute(s);
        t.Commit();
    }
    // Walks the user's path: main form, VAT registers window, then the button that opens the
    // communication window. It returns null if either window is not there or has another type, so
    // callers assert on the result before using it. Each call creates another main form, so a test
    // that needs the window a second time should go through the registers window already open.
    zelvora::TFLiquidazioneTelematicaIva* Apri() {
        auto* main = app.CreateForm<zelvora::TFormMain>();
        main->ApriFinestraNew("FRegistriIva");
        auto* r = dynamic_cast<zelvora::TFRegistriIva*>(zelvora::IstanzaFinestra("TFRegistriIva"));
        if (!r) return nullptr;
        r->btnLiquidazioneTelematicaIva->Click();
        return dynamic_cast<zelvora::TFLiquidazioneTelematicaIva*>(zelvora::IstanzaFinestra("TFLiquidazioneTelematicaIva"));
    }
    // Runs before the fixture's members are destroyed, so the global pointer to moduli is cleared
    // while the object still exists, and dati is closed before the company copy under it goes
    // away.
    void TearDown() override {
        SetFileDialogPort(nullptr);
        zelvora::ImpostaModuliCondivisi(nullptr);
        dati.Close();
        ::unsetenv("ZELVORA_DIR");
    }

    // Members are destroyed in reverse order of declaration. The company copy comes first so that
    // it outlives the connection and everything else using it, and app comes last so that it is
    // the first to go.
    zel::testing::CompanyCopy azienda{{0, 1}};
    zelvora::TSQLConnection dati;
    std::shared_ptr<zelvora::test::TRisposteDiProva> risposte = std::make_shared<zelvora::test::TRisposteDiProva>();
    zelvora::TAmbienteRegistriIva a;
    std::vector<std::string> avvisi, indirizzi;
    std::unique_ptr<zelvora::TModuliCondivisi> moduli;
    TApplication app;
};

// Takes one window through three stages that build on each other: the period choice, the
// invoice-data files, then the cancellation file. The scripted dialogs and the message list carry
// over from one stage to the next, so the order of the clicks matters.
TEST_F(LiquidazioneTelematicaFinestra, TheFiscalYearsQuarterIsWrittenWhereTheUserChoseAndACancelWritesNothing) {
    auto* l = Apri();
    ASSERT_NE(l, nullptr);
    avvisi.clear();
    // Indexes 0 to 11 are the months and 0 to 3 the quarters, so 12 and 4 are the entry after the
    // last one and mean that nothing is chosen.
    EXPECT_EQ(l->EsterometroMese->ItemIndex(), 12);
    EXPECT_EQ(l->EsterometroTrimestre->ItemIndex(), 4);
    EXPECT_EQ(l->Edit1->Text(), "IT01234567890_DF_X0001.xml");

    // Neither month nor quarter: refused before anything is asked.
    auto dialoghi = std::make_shared<ScriptedFileDialogs>();
    // The scripted port stands in for the system's save dialog. It records each request in Asked
    // and replies from Answers, where nullopt is a cancel.
    SetFileDialogPort(dialoghi);
    l->btnEsterometro->Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{zelvora::MsgSelezionaPeriodoEsterometro});
    EXPECT_TRUE(dialoghi->Asked.empty());

    // Choosing one clears the other.
    l->EsterometroMese->UserSelect(1);
    // Choosing quarter 0 sends the month back to 12, and choosing month 2 sends the quarter back
    // to 4. The last choice in this block, quarter 0, is the one the run below works on.
    l->EsterometroTrimestre->UserSelect(0);
    EXPECT_EQ(l->EsterometroMese->ItemIndex(), 12);
    l->EsterometroMese->UserSelect(2);
    EXPECT_EQ(l->EsterometroTrimestre->ItemIndex(), 4);
    l->EsterometroTrimestre->UserSelect(0);

    zel::testing::TempDir dir;
    // Two clicks follow and each uses one answer: the first is cancelled, the second gets a path.
    // The files are then expected in a subfolder beside the chosen path, under their own names and
    // not as scelto.xml.
    dialoghi->Answers = {std::nullopt, (dir.Path() / "scelto.xml").string()};
    l->btnEsterometro->Click();
    ASSERT_EQ(dialoghi->Asked.size(), 1u);
    // The name proposed is that of the sales file. The purchases file takes the next number,
    // 25102, without a second dialog.
    EXPECT_EQ(dialoghi->Asked[0].FileName, "IT01234567890_DF_25101.xml");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "a cancelled dialog writes nothing";

    l->btnEsterometro->Click();
    const auto cartella = dir.Path() / "Esterometro gennaio - marzo";
    const std::string vendite = Leggi(cartella / "IT01234567890_DF_25101.xml");
    const std::string acquisti = Leggi(cartella / "IT01234567890_DF_25102.xml");
    // January to March of the fiscal year 2025, though today is in 2026.
    EXPECT_NE(vendite.find("<Numero>F1</Numero>"), std::string::npos) << vendite;
    EXPECT_NE(vendite.find("<Denominazione>Alfa Srl</Denominazione>"), std::string::npos) << vendite;
    EXPECT_NE(vendite.find("@data 10/01/2026"), std::string::npos) << vendite;
    // The progressive inside the file has to agree with the one in its name. The same rule is
    // checked again on the cancellation file below.
    EXPECT_NE(acquisti.find("<ProgressivoInvio>25102</ProgressivoInvio>"), std::string::npos) << acquisti;
    EXPECT_NE(acquisti.find("<Numero>FR-77</Numero>"), std::string::npos) << acquisti;
    EXPECT_NE(acquisti.find("<IdPaese>FR</IdPaese>"), std::string::npos) << acquisti;
    EXPECT_EQ(l->pcEsterometro->ActivePage(), l->tabErrori);
    // With no anomalies the errors page is still brought to the front and holds exactly one line,
    // the one saying that there are none.
    EXPECT_EQ(l->Memo2->Lines().Count(), 1);
    EXPECT_EQ(l->Memo2->Lines()[0], zelvora::MsgNessunaAnomalia);
    EXPECT_TRUE(avvisi.size() == 1) << "only the refusal above was shown";
    // The file-check service opens after the run; the errors page's buttons open it and the sending service.
    EXPECT_EQ(indirizzi, std::vector<std::string>{zelvora::SitoControlloDatiFattura});
    l->W7TaskItem2->Click();
    EXPECT_EQ(indirizzi.back(), zelvora::SitoServiziIva);

    // The cancellation file: an identifier is required; the chosen name gives the progressive.
    l->W7TaskItem3->Click();
    // Only the last message is compared, because the refusal from the first stage is still in the
    // list.
    EXPECT_EQ(avvisi.back(), zelvora::MsgIdFileDaAnnullare);
    l->Edit2->SetText("123456");
    // Again a cancel and then a path. The chosen name carries 25302 while the proposed one carries
    // X0001, so the test can tell which of the two supplies the progressive written in the file.
    dialoghi->Answers = {std::nullopt, (dir.Path() / "IT01234567890_DF_25302.xml").string()};
    l->W7TaskItem3->Click();
    // This is the name the dialog proposed. If it existed, the window would have written the file
    // in spite of the cancel.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "IT01234567890_DF_X0001.xml"));
    EXPECT_EQ(dialoghi->Asked.back().FileName, "IT01234567890_DF_X0001.xml");
    l->W7TaskItem3->Click();
    const std::string ann = Leggi(dir.Path() / "IT01234567890_DF_25302.xml");
    EXPECT_NE(ann.find("<ProgressivoInvio>25302</ProgressivoInvio>"), std::string::npos) << ann;
    EXPECT_NE(ann.find("<IdFile>123456</IdFile>"), std::string::npos) << ann;
}

TEST_F(LiquidazioneTelematicaFinestra, TheDialogProposesTheLastQuarterAndTheFourthAsksForTheAdvanceMethod) {
    const auto trimestri = zelvora::CaricaTrimestri(EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31));
    // Builds the dialog directly, without the communication window, so that today's date, the VAT
    // regime and the debug flag can vary for each case. Controlla queries the real database, so
    // the outcome for a quarter depends on the rows committed before it is selected.
    const auto dialogo = [&](zel::TDateTime oggi, const std::string& regime, bool debug) {
        zelvora::TFLiquidazioneTelemativaIvaNew::Ambiente d;
        d.Trimestri = trimestri;
        d.RegimeIva = regime;
        d.Oggi = oggi;
        d.Debug = debug;
        d.Controlla = [this](const zelvora::TTrimestre& q) {
            zelvora::TControlloPeriodoLipe r;
            zelvora::Lettura(dati, [&](zel::db::Transaction& tr) { r = zelvora::ControllaPeriodoLipe(tr, q.Dal, q.Al); });
            return r;
        };
        return std::make_unique<zelvora::TFLiquidazioneTelemativaIvaNew>(nullptr, d);
    };
    // On 10 February 2025 no quarter of the fiscal year has ended yet, so nothing is proposed. On
    // 10 May the first quarter has ended and the second is still running, so index 0 is proposed.
    EXPECT_EQ(dialogo(EncodeDate(2025, 2, 10), "T", false)->cxPeriodo->ItemIndex(), -1);
    auto maggio = dialogo(EncodeDate(2025, 5, 10), "M", false);
    EXPECT_EQ(maggio->cxPeriodo->ItemIndex(), 0);
    EXPECT_FALSE(maggio->cxAcconto->Visible());
    // A monthly payer's fourth quarter: the advance method, never the special box.
    maggio->cxPeriodo->UserSelect(3);
    EXPECT_TRUE(maggio->cxAcconto->Visible());
    EXPECT_TRUE(maggio->lblAcconto->Visible());
    EXPECT_FALSE(maggio->cxCheckBox1->Visible());

    // In debug mode "Ok" waits for the quarter's final prints.
    zel::db::Connection c(azienda.Params(0));
    zel::db::Transaction t(c);
    // The rows give the three cases below: a final print for the first quarter (DEFINITIVO 1), a
    // print that is not final for the second (DEFINITIVO 0), and no row at all for the third.
    t.Execute("INSERT INTO REGISTRI_IVA_PAGINE (ID_REG, PERIODO, DAL, AL, DEFINITIVO) VALUES (999, 'I Trimestre', '2025-01-01', '2025-03-31', 1)");
    t.Execute("INSERT INTO REGISTRI_IVA_PAGINE (ID_REG, PERIODO, DAL, AL, DEFINITIVO) VALUES (999, 'II Trimestre', '2025-04-01', '2025-06-30', 0)");
    t.Commit();
    auto debug = dialogo(EncodeDate(2025, 2, 10), "T", true);
    const std::pair<int, std::string> casi[] = {
        {0, "I registri iva sono stati stampati in via definitiva\nsi può procedere con l'invio telematico dell'iva"},
        {1, "Mancano le seguenti chiusure definitive\nII Trimestre"},
        {2, "Non ci sono dati per il trimestre scelto"}};
    // Selecting a quarter runs the check again, so one dialog serves all three cases. "Ok" is
    // enabled only for quarter 0; both a missing final print and a quarter without data keep it
    // disabled.
    for (const auto& [q, testo] : casi) {
        debug->cxPeriodo->UserSelect(q);
        EXPECT_EQ(debug->txtMsg->Caption(), testo) << q;
        EXPECT_EQ(debug->btnOK->Enabled(), q == 0) << q;
    }
}

TEST_F(LiquidazioneTelematicaFinestra, OkOnASpecialFourthQuarterWithTheForecastMethodCreatesItsModule) {
    zel::db::Connection c(azienda.Params(0));
    {
        zel::db::Transaction t(c);
        // Has to be committed before the options are read and the window is opened below. The
        // quarterly regime is what makes the special box visible in the dialog; the previous test
        // shows it hidden for a monthly payer.
        t.Execute("UPDATE REGISTRI_IVA_OPZIONI SET REGIME_IVA = 'T'");  // the firm pays quarterly
        t.Execute("INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS) VALUES (9010, 10, '2025-11-12', '2025-11-10', 'F9', 1, 9, 0, 7001, 1)");
        t.Execute("INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9010, 9010, 7, 1000, 220, 1220)");
        t.Execute("INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS) VALUES (9011, 11, '2025-11-03', '2025-11-01', 'A9', 2, 9, 1, 8001, 6)");
        t.Execute("INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9011, 9011, 7, 100, 22, 122)");
        // Registered in January, its VAT belongs to December's document date.
        t.Execute("INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS, COMPETENZADF) VALUES (9012, 12, '2026-01-05', '2025-12-20', 'A10', 2, 10, 1, 8001, 6, 1)");
        t.Execute("INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9012, 9012, 7, 200, 44, 244)");
        t.Commit();
    }
    const zelvora::TOpzIva opzioni(a.Record);
    // Settles the fourth quarter as the program would before a communication is made. The steps
    // depend on each other: the VAT entries are extracted, the settlement is built from them, then
    // calculated, then saved, all on the same transaction.
    zelvora::UnitaDiLavoro(dati, [&opzioni](zel::db::Transaction& tr) {
        const zelvora::TPeriodoIva q4{EncodeDate(2025, 10, 1), EncodeDate(2025, 12, 31), "IV Trimestre", 'T'};
        zelvora::EstraiIva(tr, q4.Dal, q4.Al, true, {});
        zelvora::TLiquidazioneIva L = zelvora::AggiornaLiquidazione(tr, q4, zelvora::OpzioniLiquidazione(opzioni));
        zelvora::CalcolaLiquidazione(L);
        zelvora::SalvaLiquidazione(tr, L);
    });
    auto* l = Apri();
    ASSERT_NE(l, nullptr);
    bool chiesto = false;
    // Runs when the window shows a modal form, and has to finish the dialog itself by clicking
    // "Ok". An ASSERT that fails in here leaves only this callback and not the test, which is why
    // chiesto is checked afterwards.
    risposte->passo = [&](TForm& form) {
        auto* d = dynamic_cast<zelvora::TFLiquidazioneTelemativaIvaNew*>(&form);
        ASSERT_NE(d, nullptr);
        chiesto = true;
        EXPECT_EQ(d->Caption(), "Nuova Liquidazione telematica iva");
        d->cxPeriodo->UserSelect(3);
        EXPECT_TRUE(d->cxCheckBox1->Visible()) << "a quarterly payer";
        d->cxCheckBox1->SetChecked(true);
        // The stored EV_EC is the index plus one: method 1 chosen here gives 2, and method 0
        // chosen further down gives 1.
        d->cxAcconto->UserSelect(1);
        d->btnOK->Click();
    };
    l->btnAggiungi->Click();
    // The callback refers to local variables of this test, so it is removed as soon as the dialog
    // has been answered.
    risposte->passo = nullptr;
    EXPECT_TRUE(chiesto);
    // If no communication was created, the last message shown is printed with the failure, since
    // it usually tells why the dialog's result was refused.
    ASSERT_GT(l->Corrente(), 0) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(l->LiqTel().FieldByName("PERIODO").AsInteger(), 4);
    ASSERT_EQ(l->LiqTelDet().RecordCount(), 1);
    EXPECT_EQ(l->LiqTelDet().FieldByName("TRIMESTRE").AsInteger(), 4);
    EXPECT_EQ(l->LiqTelDet().FieldByName("EV_EC").AsInteger(), 2);
    // A new communication: the list and its commands wait for "Salva".
    EXPECT_EQ(l->Stato(), zelvora::TFLiquidazioneTelematicaIva::TStato::Insert);
    // While a new communication is unsaved the user can't move to another one or print it.
    // Regenerating is also hidden, and is offered only after "Modifica".
    EXPECT_FALSE(l->grdLiqTel->Enabled());
    EXPECT_FALSE(l->btnStampa->Enabled());
    EXPECT_FALSE(l->btnRigeneraValori->Visible());
    l->btnSalva->Click();
    EXPECT_TRUE(l->grdLiqTel->Enabled());
    EXPECT_FALSE(l->btnSalva->Enabled());
    // "Modifica" offers "Rigenera Valori", which recomputes with the method shown.
    l->btnModifica->Click();
    EXPECT_TRUE(l->btnRigeneraValori->Visible());
    EXPECT_FALSE(l->btnAggiungi->Enabled());
    EXPECT_EQ(l->cxMetodoAcconto->ItemIndex(), 1);
    l->cxMetodoAcconto->UserSelect(0);
    l->btnRigeneraValori->Click();
    EXPECT_EQ(l->LiqTelDet().FieldByName("EV_EC").AsInteger(), 1);
    l->btnSalva->Click();
    EXPECT_FALSE(l->btnRigeneraValori->Visible());
    // Regenerating replaced the module and did not add a second one beside it.
    ASSERT_EQ(l->LiqTelDet().RecordCount(), 1);

    // The breakdown of the module's purchases adds up to its VP3, the January registration included.
    EXPECT_EQ(l->LiqTelDet().FieldByName("TOT_OP_PASSIVE").AsCurrency(), zelvora::test::C("300"));
    auto* acq = dynamic_cast<zelvora::TFLiquidazioneTelematicaDettaglio*>(l->ApriDettaglio("P"));
    ASSERT_NE(acq, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_TRUE(acq->Visible());
    EXPECT_EQ(acq->Caption(), "Totali operazioni passive (Acquisti)");
    // Both purchases share the same register and causal, so they are shown as one row, and the
    // footer carries their sum of 300.
    ASSERT_EQ(acq->gDettaglio->RowCount(), 1);
    EXPECT_EQ(acq->gDettaglio->CellText(0, 1), "Registro IVA acquisti");
    EXPECT_EQ(acq->gDettaglio->CellText(0, 3), "Fattura di acquisto");
    EXPECT_EQ(acq->gDettaglio->FooterText(0), "300,00");
    auto* ven = dynamic_cast<zelvora::TFLiquidazioneTelematicaDettaglio*>(l->ApriDettaglio("A"));
    ASSERT_NE(ven, nullptr);
    EXPECT_NE(ven, acq) << "one window per request";
    EXPECT_EQ(ven->Caption(), "Totali operazioni attive (vendite)");
    // The only sale in the fourth quarter is F9 with 1000 taxable. The fixture's sale of 100
    // belongs to March and must not appear here.
    EXPECT_EQ(ven->gDettaglio->FooterText(0), "1.000,00");
    ven->Close();
    acq->Close();
}

}  // namespace

// "Stampa" with the shipped templates through the program's report host: the LIPE
// file and, beside it, the print-out of the front page and of every module.
class LiquidazioneTelematicaStampa : public LiquidazioneTelematicaFinestra {
protected:
    // The base set-up must come first, because it opens dati and fills a.Record, and both are
    // handed to the report module here.
    void SetUp() override {
        LiquidazioneTelematicaFinestra::SetUp();
        namespace fs = std::filesystem;
        // The closing slash is needed because the folder is joined to template names by plain
        // string concatenation, here and in the message the print test expects.
        reportDir = (azienda.DataRoot() / "Report").string() + "/";
        fs::create_directories(reportDir);
        // The templates are copied into the company's own folder, so the test that deletes one of
        // them leaves the shipped set intact. The copy is not recursive: it takes the files
        // directly inside the folder and not its subfolders.
        fs::copy(fs::path(ZEL_VAT_REPORT_DIR) / "41-Obblighi iva", reportDir + "41-Obblighi iva");
        modulo.Amb = {&dati, nullptr, a.Record.Avviso, a.Record.Avviso};
        // The callback reads reportDir when it is called, not now, and it holds a pointer to this
        // fixture.
        modulo.RepView = std::make_unique<zelvora::TRepView>(
            modulo.Amb, [this] { zelvora::TDatiReport d; d.ReportDir = reportDir; return d; }, zelvora::TRepView::Porte{});
        zelvora::ImpostaModuloReport(&modulo);
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c);
        t.Execute("UPDATE REGISTRI_IVA_OPZIONI SET REGIME_IVA = 'M'");
        // Communication 501 covers the first quarter of 2025. Its commitment date is used later to
        // check that saving the header leaves untouched fields as they were.
        t.Execute("INSERT INTO LIQUIDAZIONE_TELEMATICA (ID_LIQUIDAZIONE_TELEMATICA, ELABORAZIONE_N, DESCRIZIONE, PERIODO, ANNO, "
                  "ID_CODICI_DI_CARICA, DICHIARAZIONE_FIRMATA, DATA_IMPEGNO) VALUES (501, 1, "
                  "'Liquidazione periodica Iva trimestrale I° trimestre 2025', 1, 2025, 1, 1, '2025-04-10')");
        // There are modules for January (601) and March (602) but none for February. The gap lets
        // the tests tell a button's position from its month. March's balance is negative, so the
        // print of a credit is covered too.
        t.Execute("INSERT INTO LIQUIDAZIONE_TELEMATICA_DET (ID_LIQUIDAZIONE_TELEMATICA_DET, ID_LIQUIDAZIONE_TELEMATICA, MESE, "
                  "TRIMESTRE, DAL, AL, TOT_OP_ATTIVE, IVA_ESIGIBILE, IVA_VERSARE) VALUES (601, 501, 1, 1, '2025-01-01', "
                  "'2025-01-31', 1600, 292, 116)");
        t.Execute("INSERT INTO LIQUIDAZIONE_TELEMATICA_DET (ID_LIQUIDAZIONE_TELEMATICA_DET, ID_LIQUIDAZIONE_TELEMATICA, MESE, "
                  "TRIMESTRE, DAL, AL, TOT_OP_PASSIVE, IVA_VERSARE_CREDITO) VALUES (602, 501, 3, 1, '2025-03-01', "
                  "'2025-03-31', 800, -150)");
        t.Commit();
    }
    // The global pointer to modulo is cleared first, while modulo is still alive; only then does
    // the base close the connection that modulo refers to.
    void TearDown() override {
        zelvora::ImpostaModuloReport(nullptr);
        LiquidazioneTelematicaFinestra::TearDown();
    }
    // As a member of the derived class it is destroyed before the base's members, so the
    // connection it points to outlives it.
    zelvora::TModuloReport modulo;
    std::string reportDir;
};

TEST_F(LiquidazioneTelematicaStampa, StampaWritesTheFileAndItsPrintOutInTheQuartersFolder) {
    auto* l = Apri();
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->Corrente(), 501);
    avvisi.clear();
    auto dialoghi = std::make_shared<ScriptedFileDialogs>();
    SetFileDialogPort(dialoghi);
    zel::testing::TempDir dir;
    dialoghi->Answers = {(dir.Path() / "scelto.xml").string()};
    l->btnStampa->Click();
    // Calling front() is fine here: gtest evaluates the streamed message only when the check
    // fails, and then the list has at least one entry.
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    const auto cartella = dir.Path() / "Iva 2025 1 Trim";
    EXPECT_TRUE(std::filesystem::exists(cartella / "IT01234567890_LI_25101.xml"));
    const auto pdf = cartella / "Comunicazione liquidazioni periodiche iva.pdf";
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // The PDF is turned into text by the external pdftotext program, which has to be installed
    // where the tests run. The last argument sends the text to standard output, where it is
    // captured.
    const std::string testo = zel::os::Run({"pdftotext", "-layout", pdf.string(), "-"}).stdoutText;
    // The front page, then one page per module in the order of the modules.
    const auto fronte = testo.find("Liquidazione periodica Iva trimestrale I° trimestre 2025");
    const auto primo = testo.find("Modulo n° 1"), secondo = testo.find("Modulo n° 2");
    // The three positions are asserted before they are compared. npos is the largest value of its
    // type, so a missing second module would otherwise pass as coming after the first.
    ASSERT_NE(fronte, std::string::npos) << testo;
    ASSERT_NE(primo, std::string::npos) << testo;
    ASSERT_NE(secondo, std::string::npos) << testo;
    EXPECT_LT(fronte, primo);
    EXPECT_LT(primo, secondo);
    EXPECT_NE(testo.find("Mese 1 dal 01/01/2025 al 31/01/2025"), std::string::npos) << testo;
    // The seeded 1600 is printed the Italian way, with a point for thousands and a comma for
    // decimals.
    EXPECT_NE(testo.find("1.600,00"), std::string::npos) << testo;
    EXPECT_NE(testo.find("Mese 3"), std::string::npos) << testo;
    EXPECT_NE(testo.find("-150,00"), std::string::npos) << testo;

    // Without the module template the front page still prints, and the missing one is named.
    std::filesystem::remove(reportDir + "41-Obblighi iva/" + zelvora::ModelloLipeModulo);
    dialoghi->Answers = {(dir.Path() / "scelto.xml").string()};
    // Prints to the same folder again, so the PDF read below is the new one written over the
    // first.
    l->btnStampa->Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{std::string(zelvora::MsgReportInesistente) + reportDir +
                                               "41-Obblighi iva/" + zelvora::ModelloLipeModulo});
    const std::string solo = zel::os::Run({"pdftotext", "-layout", pdf.string(), "-"}).stdoutText;
    EXPECT_NE(solo.find("Elaborazione n°"), std::string::npos) << solo;
    EXPECT_EQ(solo.find("Modulo n°"), std::string::npos) << solo;
}

namespace {

TEST_F(LiquidazioneTelematicaFinestra, TheCausalsAndRatesLeftOutAreSavedAtOnceAndLeaveTheTotals) {
    {
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c);
        // A left-out row with no causal, such as an entry started and never completed. The window
        // is expected to remove it on opening.
        t.Execute("INSERT INTO LIQ_TEL_CAUS_ES (ID_LIQ_TEL_CAUS_ES, ID_CAUS, OPERAZIONI) VALUES (7771, NULL, 'A')");
        t.Commit();
    }
    // Reads the first quarter's sales and purchases from the database on each call, so a change in
    // the result proves that the exclusion was stored and not only shown on screen.
    const auto totali = [this] {
        zelvora::TTotaliOperazioni o;
        zelvora::Lettura(dati, [&](zel::db::Transaction& tr) {
            o = zelvora::TotaliOperazioni(tr, EncodeDate(2025, 1, 1), EncodeDate(2025, 3, 31));
        });
        return std::make_pair(o.Vendite, o.Acquisti);
    };
    const auto prima = totali();
    ASSERT_EQ(prima, std::make_pair(zelvora::test::C("100"), zelvora::test::C("300")));
    auto* l = Apri();
    ASSERT_NE(l, nullptr);
    avvisi.clear();

    // A row left without its causal is gone once the window is open.
    l->btnCausaliEscluse->Click();
    EXPECT_EQ(l->pcEsterometro->ActivePage(), l->tabEsterometro);
    EXPECT_TRUE(l->CausaliEscluse().IsEmpty());

    // Chooses an entry by its text, so the test doesn't depend on its position in the list. It
    // returns false when the text is absent, and the callers assert on that so they don't go on
    // with a wrong choice.
    const auto scegli = [](TComboBox* cx, const std::string& testo) {
        for (int i = 0; i < cx->Items().Count(); ++i)
            if (cx->Items()[i] == testo) return cx->UserSelect(i), true;
        return false;
    };
    // Nothing chosen: refused, nothing saved.
    l->btnAggiungiCausaleEsclusa->Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{zelvora::MsgEsclusioneSenzaCausale});
    l->btnAliquoteIvaEscluse->Click();
    EXPECT_EQ(l->pcEsterometro->ActivePage(), l->tabAliquoteIvaEscluse);
    l->btnAggiungiAliquotaEsclusa->Click();
    EXPECT_EQ(avvisi.back(), zelvora::MsgEsclusioneSenzaAliquota);
    EXPECT_TRUE(l->AliquoteEscluse().IsEmpty());

    // The rate 22 left out of sales, the purchases' causal out of purchases.
    ASSERT_TRUE(scegli(l->cxAliquotaEsclusa, "Iva 22% - Iva 22%"));
    l->btnAggiungiAliquotaEsclusa->Click();
    ASSERT_EQ(l->AliquoteEscluse().RecordCount(), 1);
    // The side was not chosen by the test, so this also checks that a new exclusion applies to
    // sales unless told otherwise.
    EXPECT_EQ(l->AliquoteEscluse().FieldByName("ESCLUDI").AsString(), "Attive (vendite)");
    EXPECT_EQ(l->AliquoteEscluse().FieldByName("ESTESA").AsString(), "Iva 22%");
    // The purchase uses the same rate 22 and still counts in full: an exclusion works on one side
    // only.
    EXPECT_EQ(totali(), std::make_pair(zelvora::test::C("0"), zelvora::test::C("300")));
    l->btnCausaliEscluse->Click();
    ASSERT_TRUE(scegli(l->cxCausaleEsclusa, "Fattura di acquisto"));
    l->cxOperazioniCausale->UserSelect(1);
    l->btnAggiungiCausaleEsclusa->Click();
    ASSERT_EQ(l->CausaliEscluse().RecordCount(), 1);
    EXPECT_EQ(l->CausaliEscluse().FieldByName("DESCON").AsString(), "Fattura di acquisto");
    EXPECT_EQ(l->CausaliEscluse().FieldByName("ESCLUDI").AsString(), "Passive (acquisti)");
    EXPECT_EQ(totali(), std::make_pair(zelvora::test::C("0"), zelvora::test::C("0")));
    // The two messages are the two refusals above. Accepted exclusions are saved without telling
    // the user.
    EXPECT_EQ(avvisi.size(), 2u);

    l->btnEliminaCausaleEsclusa->Click();
    l->btnAliquoteIvaEscluse->Click();
    l->btnEliminaAliquotaEsclusa->Click();
    EXPECT_TRUE(l->CausaliEscluse().IsEmpty());
    EXPECT_TRUE(l->AliquoteEscluse().IsEmpty());
    // With both rows deleted the totals return to 100 and 300, so nothing of the exclusions is
    // left behind.
    EXPECT_EQ(totali(), prima);
}

}  // namespace

namespace {

TEST_F(LiquidazioneTelematicaStampa, TheHeaderIsSavedOnMovingAndTheMonthButtonsFollowTheModules) {
    {
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c);
        // Works whether or not the template already has code 2, because the row is updated if it
        // exists and inserted otherwise.
        t.Execute("UPDATE OR INSERT INTO CODICI_DI_CARICA (ID_CODICI_DI_CARICA, CODICI_DI_CARICA) VALUES (2, 'Rappresentante di minore') MATCHING (ID_CODICI_DI_CARICA)");
        // Communication 500 has a lower key than 501 but a later quarter, so the order of the list
        // shows whether it is sorted by quarter or by key.
        t.Execute("INSERT INTO LIQUIDAZIONE_TELEMATICA (ID_LIQUIDAZIONE_TELEMATICA, ELABORAZIONE_N, DESCRIZIONE, PERIODO, ANNO, "
                  "ID_CODICI_DI_CARICA, DICHIARAZIONE_FIRMATA) VALUES (500, 1, 'Liquidazione periodica Iva trimestrale IV° trimestre 2025', 4, 2025, 1, 1)");
        // One module for the whole quarter, with MESE 0, and with subcontracting ticked. It is the
        // opposite of 501, which has monthly modules and no tick, so moving between the two has to
        // change the screen.
        t.Execute("INSERT INTO LIQUIDAZIONE_TELEMATICA_DET (ID_LIQUIDAZIONE_TELEMATICA_DET, ID_LIQUIDAZIONE_TELEMATICA, MESE, "
                  "TRIMESTRE, DAL, AL, SUBFORNITURE) VALUES (600, 500, 0, 5, '2025-10-01', '2025-12-31', 1)");
        t.Commit();
    }
    auto* l = Apri();
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->Corrente(), 501);
    avvisi.clear();
    // The bottom buttons wear the standard faces; "Salva" waits for a change.
    ASSERT_TRUE(zelvora::FormMain && zelvora::FormMain->ZelBmp());
    zelvora::TZelBmp& bmp = *zelvora::FormMain->ZelBmp();
    // Only the first pair is written in full; the others take their type from it. Each pair joins
    // a button to the picture it should carry.
    for (auto [b, figura] : {std::pair{l->btnSalva, &bmp.SalvaZel()}, {l->btnModifica, &bmp.ModificaZel()},
                             {l->btnAggiungi, &bmp.New()}, {l->btnElimina, &bmp.BtnCestino()},
                             {l->btnStampa, &bmp.BtnStampa()}}) {
        // Checked before the comparison, because two empty pictures would be equal and the test
        // would pass with no picture at all.
        EXPECT_FALSE(figura->Empty()) << b->Name();
        EXPECT_EQ(b->AnimGlyph(), *figura) << b->Name();
    }
    EXPECT_FALSE(l->btnSalva->Enabled());
    EXPECT_TRUE(l->btnModifica->Enabled());
    // The list by quarter: the first quarter's communication before the fourth's, though made later.
    ASSERT_EQ(l->grdLiqTel->RowCount(), 2);
    EXPECT_EQ(l->grdLiqTel->CellText(0, 1), "Gennaio, Febbraio, Marzo");
    EXPECT_EQ(l->grdLiqTel->CellText(1, 1), "Ottobre, Novembre, Dicembre");
    EXPECT_FALSE(l->cbSubforniture->Checked());
    EXPECT_EQ(l->cxEventiEccezionali->Items()[l->cxEventiEccezionali->ItemIndex()], "(Nessuno)");
    // Two monthly modules, January and March: two buttons, the third missing.
    EXPECT_TRUE(l->btnMese1->Visible());
    EXPECT_EQ(l->btnMese1->Caption(), "Mese 1");
    EXPECT_TRUE(l->btnMese2->Visible());
    // The buttons are filled in the order of the modules, not by month number: the second one
    // stands for March because February has no module.
    EXPECT_EQ(l->btnMese2->Caption(), "Mese 3");
    EXPECT_FALSE(l->btnMese3->Visible());
    l->btnMese2->Click();
    EXPECT_EQ(l->LiqTelDet().FieldByName("MESE").AsInteger(), 3);
    l->btnMese1->Click();
    EXPECT_EQ(l->LiqTelDet().FieldByName("MESE").AsInteger(), 1);
    // The handler is called directly because the button is hidden and a user couldn't click it.
    // With only two modules it has to answer with a message and leave the current module alone.
    l->btnMese3Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{"mese Inesistente"});
    avvisi.clear();

    EXPECT_EQ(l->cxPeriodoTestata->ItemIndex(), 0);
    EXPECT_TRUE(l->cbDichiarazioneFirmata->Checked());
    l->edCF_DICHIARANTE->UserSetText("rssmra80a01h501u");
    EXPECT_EQ(l->edCF_DICHIARANTE->Text(), "RSSMRA80A01H501U");
    // The list holds the codes and the label beside it shows the description, so the entry is
    // looked up by its code.
    l->cxCodiceCarica->UserSelect(l->cxCodiceCarica->Items().IndexOf("2"));
    EXPECT_EQ(l->lblCarica->Caption(), "Rappresentante di minore");
    l->cxPeriodoTestata->UserSelect(1);

    // Moving to the quarterly one saves what was typed; it has no month buttons, and its module VP1's subcontracting.
    l->grdLiqTel->UserCellClick(1, 0);
    EXPECT_EQ(l->Corrente(), 500);
    EXPECT_TRUE(l->cbSubforniture->Checked());
    EXPECT_FALSE(l->btnMese1->Visible());
    EXPECT_FALSE(l->btnMese2->Visible());
    zelvora::TComunicazioneLipe c;
    // Reads 501 back from the database, since the window now shows 500 and its controls no longer
    // hold 501's values.
    zelvora::Lettura(dati, [&](zel::db::Transaction& tr) { c = zelvora::LeggiComunicazione(tr, 501); });
    EXPECT_EQ(c.CF_DICHIARANTE, "RSSMRA80A01H501U");
    EXPECT_EQ(c.ID_CODICI_DI_CARICA, 2);
    EXPECT_EQ(c.PERIODO, 2);
    ASSERT_TRUE(c.DATA_IMPEGNO.has_value());
    EXPECT_EQ(*c.DATA_IMPEGNO, EncodeDate(2025, 4, 10)) << "what was not touched stays";
    // The quarter was changed on 501, so the description of 500, now the current row, must be the
    // one it was created with.
    EXPECT_EQ(l->LiqTel().FieldByName("DESCRIZIONE").AsString(), "Liquidazione periodica Iva trimestrale IV° trimestre 2025");

    // "Salva" writes the header on screen; the intermediary's commitment without a date stays empty.
    l->edCF_INTERMEDIARIO->UserSetText("intrm12345");
    // The stored value is the index plus one, so entry 1 is read back as 2 below.
    l->cxAziendaIntermediario->UserSelect(1);
    l->dtDataImpegno->SetChecked(false);
    // Closing with unsaved changes is refused with a message, and the window stays registered. The
    // message is cleared before "Salva" so that the next check sees only what saving reports.
    l->Close();
    EXPECT_EQ(avvisi, std::vector<std::string>{"Salvare le modifiche prima di chiudere la finestra !"});
    ASSERT_EQ(zelvora::IstanzaFinestra("TFLiquidazioneTelematicaIva"), l) << "still open";
    avvisi.clear();
    l->btnSalva->Click();
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    zelvora::Lettura(dati, [&](zel::db::Transaction& tr) { c = zelvora::LeggiComunicazione(tr, 500); });
    EXPECT_EQ(c.CF_INTERMEDIARIO, "INTRM12345");
    EXPECT_EQ(c.AZIENDA_INTERMEDIARIO, 2);
    EXPECT_FALSE(c.DATA_IMPEGNO.has_value());
    // The quarter chosen for 501 gave it its description.
    ASSERT_TRUE(l->LiqTel().Locate("ID_LIQUIDAZIONE_TELEMATICA", zel::db::Value(501)));
    EXPECT_EQ(l->LiqTel().FieldByName("DESCRIZIONE").AsString(), "Liquidazione periodica Iva trimestrale II° trimestre 2025");
}

// VP1: the user ticks "Subforniture" on the module on screen (stored with it at once)
// and chooses the exceptional events (saved with the header), and the file says both.
TEST_F(LiquidazioneTelematicaStampa, VP1sSubcontractingAndExceptionalEventsAreSetAndFiled) {
    auto* l = Apri();
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->Corrente(), 501);
    avvisi.clear();
    l->btnMese2->Click();  // March
    ASSERT_TRUE(l->cbSubforniture->Enabled());
    // The tick is stored on the current module without "Salva". Storing it must not send the
    // window back to the first module, which is checked next.
    l->cbSubforniture->Click();
    EXPECT_EQ(l->LiqTelDet().FieldByName("MESE").AsInteger(), 3) << "the module on screen stays";
    // Gives the first column of the first row as text. No row and a null both give an empty
    // string, so comparing with "0" also proves that the field is filled.
    const auto valore = [&](const std::string& sql) {
        std::string v;
        zelvora::Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, sql);
            if (st.Next() && !st.IsNull(0)) v = st.GetString(0);
        });
        return v;
    };
    EXPECT_EQ(valore("SELECT SUBFORNITURE FROM LIQUIDAZIONE_TELEMATICA_DET WHERE ID_LIQUIDAZIONE_TELEMATICA_DET = 602"), "1");
    EXPECT_EQ(valore("SELECT SUBFORNITURE FROM LIQUIDAZIONE_TELEMATICA_DET WHERE ID_LIQUIDAZIONE_TELEMATICA_DET = 601"), "0");
    // The value stored is the code of the entry and not its index: entry 2 is saved as 9, and the
    // file carries the same 9.
    l->cxEventiEccezionali->UserSelect(2);
    EXPECT_TRUE(l->btnSalva->Enabled());
    l->btnSalva->Click();
    EXPECT_EQ(valore("SELECT EVENTI_ECCEZIONALI FROM LIQUIDAZIONE_TELEMATICA WHERE ID_LIQUIDAZIONE_TELEMATICA = 501"), "9");

    auto dialoghi = std::make_shared<ScriptedFileDialogs>();
    SetFileDialogPort(dialoghi);
    zel::testing::TempDir dir;
    dialoghi->Answers = {(dir.Path() / "scelto.xml").string()};
    l->btnStampa->Click();
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    std::ifstream in(dir.Path() / "Iva 2025 1 Trim" / "IT01234567890_LI_25101.xml");
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml.find("<iv:Subfornitura>1</iv:Subfornitura>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<iv:EventiEccezionali>9</iv:EventiEccezionali>"), std::string::npos) << xml;
    SetFileDialogPort(std::make_shared<ScriptedFileDialogs>());
}

// Enter and Shift+Enter move between the header's fields; in a grid Enter stays the grid's.
TEST_F(LiquidazioneTelematicaFinestra, EnterMovesBetweenTheFieldsOutsideTheGrids) {
    auto* l = Apri();
    ASSERT_NE(l, nullptr);
    l->edCF_DICHIARANTE->SetFocus();
    l->PressKey(VK_RETURN);
    // The expected control is asked from the window's own order, so adding a field to the header
    // doesn't break the test. The next check rules out that the search simply came back to the
    // same field.
    EXPECT_EQ(l->ActiveControl(), l->FindNextControl(l->edCF_DICHIARANTE, true));
    EXPECT_NE(l->ActiveControl(), l->edCF_DICHIARANTE);
    l->PressKey(VK_RETURN, TShiftState(ssShift));
    EXPECT_EQ(l->ActiveControl(), l->edCF_DICHIARANTE);
    l->grdLiqTelDet->SetFocus();
    l->PressKey(VK_RETURN);
    EXPECT_EQ(l->ActiveControl(), l->grdLiqTelDet);
}

TEST_F(LiquidazioneTelematicaFinestra, VP14sLabelCountsTheSalesEntriesWhileTheFilesAreMade) {
    {
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c);
        // Adds two sales to the fixture's F1: one in January to a second customer and one in March
        // to the first. The quarter then has three sales entries for two customers, so counting
        // entries and counting customers give different results.
        for (const char* s : {
                 "INSERT INTO CCC (ID_CLI, N, RAG, URAG, CCON, PIVA, NAZIONE, D) VALUES (7002, 7002, 'Client SARL', 'CLIENT SARL', '3000007002', 'FR99999999999', 'Francia', 0)",
                 "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS) VALUES (9003, 3, '2025-01-20', '2025-01-20', 'F2', 1, 2, 0, 7002, 1)",
                 "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9003, 9003, 7, 50, 11, 61)",
                 "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS) VALUES (9004, 4, '2025-03-20', '2025-03-20', 'F3', 1, 3, 0, 7001, 1)",
                 "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9004, 9004, 7, 10, 2.2, 12.2)"})
            t.Execute(s);
        t.Commit();
    }
    auto* l = Apri();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->lblIvaDaVersare->Caption(), "Iva da versare");
    l->EsterometroTrimestre->UserSelect(0);
    zel::testing::TempDir dir;
    auto dialoghi = std::make_shared<ScriptedFileDialogs>();
    dialoghi->Answers = {(dir.Path() / "scelto.xml").string()};
    SetFileDialogPort(dialoghi);
    // What the label shows each time the window lets pending work run.
    std::vector<std::string> viste;
    bool guarda = true;
    // Looks at the label and then posts itself again, so it runs each time the window handles
    // posted work during the run. It keeps a caption only if it differs from the resting text and
    // from the last one kept.
    std::function<void()> osserva = [&] {
        const std::string c = l->lblIvaDaVersare->Caption();
        if (c != "Iva da versare" && (viste.empty() || viste.back() != c)) viste.push_back(c);
        if (guarda) app.Post(osserva);
    };
    app.Post(osserva);
    l->btnEsterometro->Click();
    // Stops the observer from posting itself again, then lets the one still waiting run. It refers
    // to local variables, so it must not stay queued after the test ends.
    guarda = false;
    app.ProcessPosted();
    // Three sales entries of two customers; the purchase is not counted.
    EXPECT_EQ(viste, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(l->lblIvaDaVersare->Caption(), "Iva da versare");
    const std::string vendite = Leggi(dir.Path() / "Esterometro gennaio - marzo" / "IT01234567890_DF_25101.xml");
    EXPECT_NE(vendite.find("<Numero>F3</Numero>"), std::string::npos) << vendite;
}

TEST_F(LiquidazioneTelematicaFinestra, TheCancellationPageProposesTheCompanysName) {
    auto* l = Apri();
    ASSERT_NE(l, nullptr);
    l->Edit1->SetText("altro.xml");
    l->btnAnnullo->Click();
    EXPECT_EQ(l->pcEsterometro->ActivePage(), l->TabAnnullo);
    EXPECT_EQ(l->Edit1->Text(), "IT01234567890_DF_X0001.xml");
}

TEST_F(LiquidazioneTelematicaFinestra, AnEmptyListAsksForTheFirstCommunicationOnlyBefore2020) {
    for (const int anno : {2019, 2020}) {
        // The year is captured by value because the callback stays in the fixture's environment
        // after this turn of the loop has ended.
        a.Esercizio = [anno] { return std::make_pair(EncodeDate(anno, 1, 1), EncodeDate(anno, 12, 31)); };
        zelvora::ImpostaAmbienteRegistriIva(a);
        int chiesto = 0;
        // The dialog is only counted and "Ok" is not clicked, so no communication is created and
        // the list is still empty when the second year is tried.
        risposte->passo = [&](TForm& form) {
            if (dynamic_cast<zelvora::TFLiquidazioneTelemativaIvaNew*>(&form)) ++chiesto;
        };
        zelvora::TFLiquidazioneTelematicaIva* l = nullptr;
        // In the second turn the registers window is still open from the first, so its button is
        // used directly. Apri would create a second main form.
        if (auto* r = dynamic_cast<zelvora::TFRegistriIva*>(zelvora::IstanzaFinestra("TFRegistriIva"))) {
            r->btnLiquidazioneTelematicaIva->Click();
            l = dynamic_cast<zelvora::TFLiquidazioneTelematicaIva*>(zelvora::IstanzaFinestra("TFLiquidazioneTelematicaIva"));
        } else {
            l = Apri();
        }
        risposte->passo = nullptr;
        ASSERT_NE(l, nullptr) << anno;
        EXPECT_EQ(chiesto, anno == 2019 ? 1 : 0) << anno;
        l->Close();
        // Lets the closing finish, so that the next turn opens a new window under the new year.
        // The assertion below makes sure that the old one is gone.
        app.ProcessMessages();
        ASSERT_EQ(zelvora::IstanzaFinestra("TFLiquidazioneTelematicaIva"), nullptr);
    }
}

TEST_F(LiquidazioneTelematicaFinestra, AcrossTwoYearsTheHeadersQuartersNameTheirYear) {
    // The fiscal year runs from July 2024 to June 2025. The list keeps the calendar order of the
    // quarters, so its first two entries belong to 2025 and its last two to 2024, and only the
    // year in the text tells them apart.
    a.Esercizio = [] { return std::make_pair(EncodeDate(2024, 7, 1), EncodeDate(2025, 6, 30)); };
    zelvora::ImpostaAmbienteRegistriIva(a);
    auto* l = Apri();
    ASSERT_NE(l, nullptr);
    const auto& v = l->cxPeriodoTestata->Items();
    ASSERT_EQ(v.Count(), 4);
    EXPECT_EQ(v[0], "Gennaio-Febbraio-Marzo 2025");
    EXPECT_EQ(v[1], "Aprile-Maggio-Giugno 2025");
    EXPECT_EQ(v[2], "Luglio-Agosto-Settembre 2024");
    EXPECT_EQ(v[3], "Ottobre-Novembre-Dicembre 2024");
}

}  // namespace
