// A received invoice posted the way the user does it: the desk's "Contabilizza"
// opens the import window on the file, "Importa" hands the prepared entry to the
// journal-entry template, and only its save writes the entry and marks the row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "libs/suite/U_CartelleFE.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/WindowsForms.h"
#include "app/einvoice/S_FatturaPA.h"
#include "app/einvoice/windows/U_FatturaXMLFinestra.h"
#include "app/einvoice/windows/U_ImpostazioniImportXML.h"
#include "app/einvoice/windows/U_FEView.h"
#include "app/einvoice/windows/U_InviaRicevi.h"
#include "app/einvoice/windows/U_ViewXML.h"
#include "app/journal/testing/FixturePN.h"
#include "app/journal/windows/U_FormPNFinestra.h"
#include "app/journal/windows/U_PN.h"
#include "platform/core/Text.h"
#include "platform/ui/Headless.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using namespace zel::ui;

// Absolute path of the shared sample. The expected figures in the tests, such as number 123 and a
// total of 6.10, come from this file, and SetUp skips the test when it isn't there.
const char* const Campione = "/work/shared/standards/fatturapa/samples/IT01234567890_FPR01.xml";

// Message boxes answered with their first button and remembered.
class Messaggi : public IDialogPort {
public:
    // Answers mrOk whatever buttons were asked for, so a question raised through this port counts
    // as confirmed. The texts pile up for the whole test, which is why tests read the last one or
    // compare the count before and after a step.
    TModalResult MessageDlg(const DialogRequest& r) override {
        testi.push_back(r.text);
        return mrOk;
    }
    // Behaves like a cancelled input box: it returns false and leaves the caller's string as it
    // was.
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
    std::vector<std::string> testi;
};

// The template shown modally gets the test's step; any other modal form is closed.
class Modali : public IModalRunner {
public:
    // Stands in for the modal loop: the step runs synchronously inside the click that opened the
    // form, and the click returns once the step is over. A template shown while no step is waiting
    // fails the test, which is how some tests prove that an import went through without it.
    void RunModal(TForm& form) override {
        if (auto* t = dynamic_cast<TFFormPN*>(&form)) {
            ASSERT_TRUE(passo) << "template not expected";
            // The step is moved out and the member emptied before it runs, so it serves one
            // showing of the form. Tests rely on this afterwards: an empty passo means the
            // template was shown, a full one that it was not.
            auto p = std::move(passo);
            passo = nullptr;
            p(*t);
            // A step may close the form itself or click a button that sets a result. The form is
            // closed here just when the step left no result behind.
            if (form.ModalResult() == mrNone) form.Close();
            return;
        }
        // The settings form gets the same one-shot treatment, but without a waiting step it falls
        // through and is cancelled instead of failing the test.
        if (auto* i = dynamic_cast<TFImpostazioniImportXML*>(&form); i && impostazioni) {
            auto p = std::move(impostazioni);
            impostazioni = nullptr;
            p(*i);
            if (form.ModalResult() == mrNone) form.Close();
            return;
        }
        form.SetModalResult(mrCancel);
    }
    // There is no loop to end, since RunModal returns by itself when the step has finished.
    void EndModal(TForm&) override {}
    std::function<void(TFFormPN&)> passo;
    std::function<void(TFImpostazioniImportXML&)> impostazioni;
};

// The numbering series of the template's invoice (name 10).
const std::string SerieFatture = "(SELECT ID_NUM FROM NOMEDOC WHERE ID_NOMEDOC = 10)";

// Fixture with one received invoice still to be posted (SDI row 5), its supplier (FORN 901) and,
// unless mappata is false, the VAT mapping the import needs. The three window environments are
// wired to the test database and to fakes. Their lambdas read piva and salva when called, so a
// test can change these after SetUp.
class ContabilizzaTest : public test::JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        // Skipping here leaves SetUp early and the test body is not run, but TearDown still is.
        // TearDown therefore has to cope with windows and environments that were not set up.
        if (!fs::is_regular_file(Campione)) GTEST_SKIP() << "sample invoice missing";
        TZelForm::Rilascia();
        app.SetModalRunner(modali);
        app.SetDialogPort(messaggi);
        // The sample as the service files it: in the received folder, under its own name.
        img = Company().Folder() / "Img";
        fs::create_directories(img / std::string(CartellaFeRicevute));
        // A link, so the sample is read from its own place. The link's name must equal NOMEFILESDI
        // of SDI row 5 below, because the desk finds the file through that row.
        fs::create_symlink(Campione, img / std::string(CartellaFeRicevute) / "IT01234567890_FPR01.xml");
        if (mappata)
            // The file's 22 % summary was mapped to the company's rate on an earlier import.
            Esegui({"INSERT INTO XML_IMPORT_IVA (ID_XML_IMPORT_IVA, ID_XML_IMPORT, XML_IVA_DESC, XML_IVA_ALIQ, "
                    "XML_ESIGIBILITA, XML_NATURA, ID_IVA) VALUES (901, 1, '', 22, 'I', '', 7)"});
        // These two rows are where later expectations come from: the arrival date 2015-01-10
        // becomes the registration date 10/01/2015, and account 7000000901 takes the supplier's
        // line. PIVA 01234567890 is also the seller in the files made by Acquisto, so those find
        // supplier 901. The empty ACQUISITOPN marks the row as not yet posted.
        Esegui({"INSERT INTO SDI (ID_SDI, DATASDI, DATDOC, NDOC, FORNITORE, STATOSDI, NOMEFILESDI, ACQUISITOPN, COD_TD) "
                "VALUES (5, '2015-01-10 09:00:00', '2014-12-18', '123', 'SOCIETA'' ALPHA SRL', 0, "
                "'IT01234567890_FPR01.xml', '', 'TD01')",
                "INSERT INTO FORN (ID_FOR, RAG, CCON, CCO, PIVA, ID_PAG) VALUES (901, 'SOCIETA'' ALPHA SRL', "
                "'7000000901', '', '01234567890', 1)"});
        TAmbienteInviaRicevi a;
        a.Dati = &dati;
        a.CartellaImg = [this] { return img.string() + "/"; };
        // The span holds both the sample's document date, 18/12/2014, and its arrival, 10/01/2015,
        // which fall in different calendar years.
        a.Esercizio = [] { return TEsercizioFE{zel::EncodeDate(2014, 1, 1), zel::EncodeDate(2015, 12, 31)}; };
        ImpostaAmbienteInviaRicevi(a);
        RegistraFinestraInviaRicevi();
        TAmbienteFatturaXML x;
        x.Dati = &dati;
        // Read through the fixture at call time. The sales tests set piva to 01234567890 after
        // SetUp, and the same built invoice then counts as the company's own sale instead of a
        // purchase.
        x.PartitaIva = [this] { return piva; };
        ImpostaAmbienteFatturaXML(x);
        RegistraFinestraFatturaXML();
        TAmbientePrimaNota p;
        p.Record = amb;
        p.Dialoghi.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        // Questions of the journal-entry template come here and not to Messaggi, so they land in
        // domande and get salva as the answer. With false the entry is not written.
        p.Dialoghi.Domanda = [this](const std::string& t, const std::string&, const std::string&) {
            domande.push_back(t);
            return salva;
        };
        ImpostaAmbientePrimaNota(p);
        RegistraFinestrePrimaNota();
    }
    void TearDown() override {
        // The desk is closed and the posted work run first, while the window classes are still
        // registered and the environments still point at live data.
        if (TFInviaRicevi* d = FInviaRicevi()) d->Close();
        app.ProcessPosted();
        for (const char* c : {"TFInviaRicevi", "TFFatturaXML"}) RimuoviFinestra(c);
        TZelForm::Rilascia();
        // The environments hold lambdas that capture this fixture, so they are replaced by empty
        // ones before it is destroyed.
        ImpostaAmbienteInviaRicevi({});
        ImpostaAmbienteFatturaXML({});
        JournalTest::TearDown();
    }
    // Finds a column by field name, so tests don't depend on the order of the grid's columns. It
    // returns -1 when the field has no column. Being static, it can also be called from step
    // lambdas that capture nothing.
    static int Colonna(TDBGrid* g, const std::string& campo) {
        for (int i = 0; i < g->ColumnCount(); ++i)
            if (g->Columns(i).FieldName == campo) return i;
        return -1;
    }
    // "Contabilizza" on the received row, the purchase causal chosen, "Importa".
    void Contabilizza(TFInviaRicevi& desk, std::function<void(TFFormPN&)> passo) {
        TFFatturaXML* x = Apri(desk);
        ASSERT_NE(x, nullptr);
        // The step has to be in place before the click, because the template is shown and the step
        // used up while Click is still running.
        modali->passo = std::move(passo);
        x->btnImporta->Click();
        EXPECT_FALSE(modali->passo) << "the template was not shown";
        // The window goes away through posted work, so the check that it is gone comes after
        // ProcessPosted.
        app.ProcessPosted();
        EXPECT_EQ(FFatturaXML(), nullptr);
    }
    TFFatturaXML* Apri(TFInviaRicevi& desk) {
        // Switches to the received invoices and clicks the ACQUISITOPN cell of the first row, the
        // cell that starts the posting. This relies on the desk listing a single invoice, the one
        // SetUp filed under number 123.
        desk.BotRicevuteclick();
        desk.GridAcq->UserCellClick(0, Colonna(desk.GridAcq, "ACQUISITOPN"));
        TFFatturaXML* x = FFatturaXML();
        EXPECT_NE(x, nullptr) << (messaggi->testi.empty() ? "" : messaggi->testi.back());
        // The function returns a pointer, so the fatal ASSERT macros can't be used in it. It
        // reports the failure, returns null and leaves it to the caller to stop.
        if (!x) return nullptr;
        EXPECT_EQ(x->Caption(), "Fatture XML");
        EXPECT_EQ(x->Posizione->Caption(), "1 di 1");
        EXPECT_EQ(x->numero->Text(), "123");
        EXPECT_EQ(x->denominazioneCP->Text(), "SOCIETA' ALPHA SRL");
        EXPECT_FALSE(x->denominazioneCC->Visible());
        // For the company 09876543210 the sample is an invoice between others (it is later written
        // with ACQ_VEN 0), so the purchase causal is picked by hand. It is looked up by
        // description because UserSelect wants the position in the list.
        int acquisto = -1;
        for (int i = 0; i < x->Causale->Items().Count(); ++i)
            if (x->Causale->Items()[i] == "Fattura di acquisto") acquisto = i;
        EXPECT_GE(acquisto, 0);
        x->Causale->UserSelect(acquisto);
        EXPECT_EQ(x->GrDocdet->RowCount(), 1);
        return x;
    }
    TApplication app;
    // Shared with the application, which gets the same objects in SetUp, so a test can hand over a
    // step or read the messages while the windows are using them.
    std::shared_ptr<Modali> modali = std::make_shared<Modali>();
    std::shared_ptr<Messaggi> messaggi = std::make_shared<Messaggi>();
    fs::path img;
    std::vector<std::string> domande;
    // salva is the answer to the template's save question and starts as "no". mappata decides
    // whether SetUp inserts the VAT mapping, so changing it later has no effect.
    bool salva = false, mappata = true;
    std::string piva = "09876543210";  // the company's VAT number
    // Gives an empty string when nothing was shown, so it can be used in failure messages without
    // calling back() on an empty vector.
    std::string UltimoMessaggio() const { return messaggi->testi.empty() ? std::string() : messaggi->testi.back(); }
};

// The same row is taken through the window twice. The first pass refuses the save and must leave
// the database and the desk as they were, which is what makes the second pass possible.
TEST_F(ContabilizzaTest, TheDesksReceivedInvoiceBecomesABalancedEntryOnlyWhenTheTemplateIsSaved) {
    auto* desk = dynamic_cast<TFInviaRicevi*>(CreaFinestraUnaVolta("TFInviaRicevi"));
    ASSERT_NE(desk, nullptr);
    ASSERT_EQ(desk->GridAcq->RowCount(), 1);
    const int contabilizza = Colonna(desk->GridAcq, "ACQUISITOPN");

    // Cancelled: nothing written, the row still to be posted.
    Contabilizza(*desk, [this](TFFormPN& t) {
        EXPECT_EQ(t.Posizione->Text(), "1 di 1");
        EXPECT_EQ(t.NDOCALFA->Text(), "123");
        EXPECT_EQ(t.DATDOC->Text(), "18/12/2014");
        EXPECT_EQ(t.DATREG->Text(), "10/01/2015");
        EXPECT_EQ(t.CF_SOGGETTO->Text(), "SOCIETA' ALPHA SRL");
        ASSERT_EQ(t.GrPNCONT->RowCount(), 3);
        // The two footers must agree: 5,00 of cost plus 1,10 of VAT on one side, 6,10 for the
        // supplier on the other. The text has a decimal comma, unlike the values read from the
        // database.
        EXPECT_EQ(t.GrPNCONT->FooterText(2), "6,10");
        EXPECT_EQ(t.GrPNCONT->FooterText(3), "6,10");
        // The click still asks the question; Domanda then answers false, so the entry prepared in
        // the template is dropped.
        salva = false;
        t.cxSalvaScritture->Click();
    });
    // Compares the whole list, so the question must have been asked exactly once in this pass.
    EXPECT_EQ(domande, std::vector<std::string>{"Salvare scritture in Prima Nota?"});
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 0);
    EXPECT_EQ(Testo("SELECT ACQUISITOPN FROM SDI WHERE ID_SDI = 5"), "");
    EXPECT_EQ(desk->GridAcq->CellText(0, contabilizza), "");

    // Saved: the supplier's, cost and VAT lines, the VAT register row, the file's due date.
    Contabilizza(*desk, [this](TFFormPN& t) {
        salva = true;
        t.cxSalvaScritture->Click();
    });
    ASSERT_EQ(Intero("SELECT COUNT(*) FROM PN"), 1);
    EXPECT_EQ(Intero("SELECT NSOGG FROM PN"), 901);
    EXPECT_EQ(Intero("SELECT TSOGG FROM PN"), 1);
    EXPECT_EQ(Testo("SELECT NDOCALFA FROM PN"), "123");
    EXPECT_EQ(Intero("SELECT RIVA FROM PN"), 2);
    // righe and importi go together by position: the supplier takes 6.10 on side A, cost 5.00 and
    // VAT 1.10 on side D, where 22 % of 5.00 is 1.10. Summing by account and side would also show
    // an amount posted twice.
    const std::pair<const char*, const char*> righe[] = {{"7000000901", "A"}, {"910000", "D"}, {"250201", "D"}};
    const char* importi[] = {"6.10", "5.00", "1.10"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(righe[i].first);
        EXPECT_EQ(Valuta(std::string("SELECT SUM(CIFRA) FROM PNCONT WHERE CCO = '") + righe[i].first + "' AND DARAV = '" +
                         righe[i].second + "'"),
                  zel::Currency::Parse(importi[i]));
    }
    // The sums above look at known accounts. This count makes sure there is no further line on
    // some other account.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PNCONT"), 3);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM REIV"), 1);
    // Code 7 comes from the mapping inserted by SetUp for the file's 22 % summary.
    EXPECT_EQ(Intero("SELECT ID_IVA FROM REIV"), 7);
    EXPECT_EQ(Valuta("SELECT IMPONIBILE FROM REIV"), zel::Currency::Parse("5"));
    EXPECT_EQ(Valuta("SELECT IMPOSTA FROM REIV"), zel::Currency::Parse("1.10"));
    // The cast to ten characters keeps the date part, so the comparison does not depend on how a
    // timestamp would be written.
    EXPECT_EQ(Testo("SELECT CAST(SCAD AS VARCHAR(10)) FROM SCADFA"), "2015-01-30");
    EXPECT_EQ(Valuta("SELECT SUM(IMPOR) FROM SCADFA"), zel::Currency::Parse("6.10"));
    EXPECT_EQ(Testo("SELECT ACQUISITOPN FROM SDI WHERE ID_SDI = 5"), "Registrato");
    // The desk shows it at once.
    EXPECT_EQ(desk->GridAcq->CellText(0, contabilizza), "Registrato");
}

class SenzaMappatura : public ContabilizzaTest {
protected:
    void SetUp() override {
        // Must be set before the base SetUp runs, since that is where the mapping is inserted or
        // left out.
        mappata = false;
        ContabilizzaTest::SetUp();
    }
};

TEST_F(SenzaMappatura, AnUnmappedVatKindOpensTheSettingsWhereMappingItLetsTheImportGoOn) {
    auto* desk = dynamic_cast<TFInviaRicevi*>(CreaFinestraUnaVolta("TFInviaRicevi"));
    ASSERT_NE(desk, nullptr);
    TFFatturaXML* x = Apri(*desk);
    ASSERT_NE(x, nullptr);
    // This runs inside the first "Importa" click. It maps the VAT kind, tries to close too early,
    // saves, and then closes for good.
    modali->impostazioni = [](TFImpostazioniImportXML& i) {
        EXPECT_EQ(i.Caption(), "Impostazioni importazione fatture");
        // Nothing to set for its causal: an invoice between others has no document-type setting.
        EXPECT_EQ(i.Pagine->ActivePage(), i.PagIva);
        EXPECT_FALSE(i.PagAcquisto->Enabled());
        EXPECT_EQ(i.Stato(), TFImpostazioniImportXML::TStato::stEdit);
        ASSERT_EQ(i.GrIva->RowCount(), 1);
        const int iva = Colonna(i.GrIva, "ID_IVA");
        // The cell is edited with the code, 7, but shows the description that belongs to it, hence
        // the different text in the next check.
        ASSERT_TRUE(i.GrIva->UserEditCell(0, iva, "7"));
        EXPECT_EQ(i.GrIva->CellText(0, iva), "Iva 22% Iva 22%");
        // Still editing: closing is refused until saved.
        i.Close();
        EXPECT_TRUE(i.Visible());
        i.btnSalva->Click();
        i.Close();
    };
    x->btnImporta->Click();
    EXPECT_FALSE(modali->impostazioni) << "the settings were not shown";
    // Two messages are expected in this order: the unmapped rate that sent the user to the
    // settings, then the refusal to close before saving. The first is therefore the last but one.
    ASSERT_GE(messaggi->testi.size(), 2u);
    EXPECT_EQ(messaggi->testi[messaggi->testi.size() - 2],
              "Manca associazione aliquota iva con quella di Zelvora su documento n°123");
    EXPECT_EQ(messaggi->testi.back(), "Salvare le modifiche prima di chiudere la finestra !");
    // The fixture inserted no mapping, so the row read here was made by the settings window.
    EXPECT_EQ(Intero("SELECT ID_IVA FROM XML_IMPORT_IVA"), 7);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 0);
    // The window took the mapping: the import now reaches the template.
    ASSERT_EQ(FFatturaXML(), x);
    // A second click on the same window gets as far as the template. Closing it unsaved keeps PN
    // empty and the received row unposted, as the last two checks confirm.
    modali->passo = [](TFFormPN& t) {
        ASSERT_EQ(t.GrREIV->RowCount(), 1);
        t.Close();
    };
    x->btnImporta->Click();
    EXPECT_FALSE(modali->passo) << "the template was not shown";
    app.ProcessPosted();
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 0);
    EXPECT_EQ(Testo("SELECT ACQUISITOPN FROM SDI WHERE ID_SDI = 5"), "");
}

// A purchase invoice 5/A of ALFA SRL (01234567890) to the company (09876543210),
// written by the program's own builder: 2 screws V-1 at 10.00, 22 %.
std::string Acquisto(const fs::path& dir) {
    TAziendaFE a;
    // This VAT number matches supplier 901, although the name in the file differs from the one in
    // the records. With the default company number the template shows the recorded name, SOCIETA'
    // ALPHA SRL, and not ALFA SRL.
    a.COD_FISC = a.PIVA = "01234567890";
    a.RAG_SOC = "ALFA SRL";
    a.RegimeFiscale = "RF01";
    a.CAP = "07100SASSARI";
    TDocumentoFE d;
    d.ID_DOC = 1;
    d.NUMDOC = 5;
    d.NDOC = "5/A";
    d.COD_TD = "TD01";
    d.DATDOC = "2026-11-30";
    // The figures have to agree with each other: 2 x 10.00 = 20.00 taxable, 22 % of it is 4.40,
    // and together they make 24.40.
    d.TOTALEFATTURA = zel::Currency::Parse("24.40");
    d.CCC_RAG = "BETA SPA";
    // Equal to the fixture's default piva, which makes the file a purchase. A test that changes
    // piva to the seller's number turns it into a sale.
    d.CCC_PIVA = "09876543210";
    d.PAG_COD_MP = "MP05";
    TRigaFE l;
    l.ARTICOLO = "Vite";
    l.CODA = "V-1";
    l.QUANTITA = zel::Currency::FromInt(2);
    l.PREZZO = l.P = zel::Currency::FromInt(10);
    l.IMPONIBILE = zel::Currency::FromInt(20);
    l.IVA_AL = zel::Currency::FromInt(22);
    l.IVA_COD = "22";
    d.righe.push_back(l);
    d.riepiloghi.push_back({zel::Currency::FromInt(22), zel::Currency::FromInt(20), zel::Currency::Parse("4.40"), "22",
                            "Iva 22%", "  "});
    a.Fe_Coda = true;
    TEsitoFE e;
    auto r = CostruisciFatturaPA(d, a, {}, e);
    // The name is fixed, so a second call on the same folder overwrites the first file.
    const std::string p = (dir / "IT01234567890_00005.xml").string();
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before its path is returned. Binary mode writes the bytes as they were built.
    std::ofstream(p, std::ios::binary) << TestoFatturaPA(*r, "");
    return p;
}

// One file goes through two openings of the window: first new to the books, then already in the
// journal. In between, its goods receipt is written although the template is left unsaved.
TEST_F(ContabilizzaTest, APurchaseOfAKnownSupplierIsProposedAndOnceInTheJournalOnlyMarkedAsPosted) {
    // The template's import settings post a purchase (TD01) with causal 6.
    Esegui({"INSERT INTO AAA (ID_AAA, CODA, DES, D) VALUES (9001, 'V-1', 'Vite', 0)"});
    const std::string file = Acquisto(Company().Folder());
    // The file and the received row are set before CaricaXML, which reads the file. IDsdi 5 ties
    // the window to the desk's row, the one that "Importa" marks as posted at the end.
    const auto apri = [&] {
        auto* x = dynamic_cast<TFFatturaXML*>(CreaFinestraUnaVolta("TFFatturaXML"));
        EXPECT_NE(x, nullptr);
        x->FileXML = file;
        x->IDsdi = 5;
        x->CaricaXML();
        return x;
    };
    TFFatturaXML* x = apri();
    EXPECT_EQ(x->Fattura->Text(), "Acquisto");
    EXPECT_TRUE(x->LampFornitore->Visible());
    // Lime stands for a supplier found in the records; the test of the supplier button shows
    // yellow for an unknown one.
    EXPECT_EQ(x->LampFornitore->Color(), clLime);
    EXPECT_FALSE(x->LampCliente->Visible());
    ASSERT_GE(x->Causale->ItemIndex(), 0);
    EXPECT_EQ(x->Causale->Items()[x->Causale->ItemIndex()], "Fattura di acquisto");
    EXPECT_TRUE(x->CaricoMerce->Visible());
    EXPECT_EQ(x->LabGiaPN->Caption(), "");
    // A second file joins the first; a causal chosen then may go to both.
    x->CaricaXML();
    // FileXML has not changed, so the same file was loaded again. The window takes it as a second
    // document and doesn't reject it as a duplicate.
    EXPECT_EQ(x->Posizione->Caption(), "2 di 2");
    const int veloce = x->Causale->Items().IndexOf("Fattura di acquisto veloce");
    ASSERT_GE(veloce, 0);
    // The box gets the focus before the choice, as it would for a user. Entering it turns
    // Unlock_Caus on, as the test of the starred text checks.
    x->SetActiveControl(x->Causale);
    x->Causale->UserSelect(veloce);
    EXPECT_EQ(UltimoMessaggio(), "Cambio la causale a tutte le fatture appena importate?");
    // Messaggi confirmed the question, so the choice made on the shown document must have reached
    // both; 22 is the quick purchase invoice.
    for (const auto& d : x->Modello()->documenti) EXPECT_EQ(d.ID_CAUS, 22);
    // The deletion is confirmed in the same way. It takes away one of the two copies, so a single
    // document goes on to the import.
    x->btnElimina->Click();
    EXPECT_EQ(UltimoMessaggio(), "Cancellare il documento n° 5/A");
    EXPECT_EQ(x->Posizione->Caption(), "1 di 1");

    // "Carico merce": the template (left unsaved here), then the goods receipt.
    x->CaricoMerce->SetChecked(true);
    modali->passo = [](TFFormPN& t) {
        EXPECT_EQ(t.CF_SOGGETTO->Text(), "SOCIETA' ALPHA SRL");
        t.Close();
    };
    x->btnImporta->Click();
    EXPECT_FALSE(modali->passo);
    app.ProcessPosted();
    EXPECT_EQ(FFatturaXML(), nullptr);
    // Closing the template unsaved leaves the journal empty, yet the receipt checked next exists:
    // the two are written independently of each other.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 0);
    EXPECT_EQ(Testo("SELECT NOTE FROM CARICO"), "Import XML");
    // The file's line was matched to item 9001 by its code V-1, with the quantity of 2 from the
    // file.
    EXPECT_EQ(Valuta("SELECT QUAN FROM CARICO_DET WHERE ID_AAA = 9001"), zel::Currency::FromInt(2));

    // Already in the journal: "Importa" only marks the received row.
    Esegui({"INSERT INTO PN (ID_PN, NSOGG, TSOGG, DATDOC, NDOCALFA) VALUES (9100, 901, 1, '2026-11-30', '5/A')"});
    // The inserted PN row carries the file's supplier 901, date 2026-11-30 and number 5/A, so the
    // reopened window recognises it. The goods receipt it recognises is the one from the import
    // above.
    x = apri();
    EXPECT_EQ(x->LabGiaPN->Caption(), "Già Importato in prima nota!");
    EXPECT_EQ(x->LabGiaCarico->Caption(), "Già Importato in carico merci!");
    // No step is waiting here, so Modali would fail the test if the template came up.
    x->btnImporta->Click();
    EXPECT_EQ(UltimoMessaggio(), "Questa fattura è già stata contabilizzata.");
    EXPECT_EQ(Testo("SELECT ACQUISITOPN FROM SDI WHERE ID_SDI = 5"), "Registrato");
    // Still the single row inserted by hand and the single receipt of the first import: the
    // repeated click added neither.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO"), 1);
    x->Close();
    app.ProcessPosted();
}

TEST_F(ContabilizzaTest, AFileDroppedOnTheGoodsReceiptIsReceivedThenShownInTheTemplate) {
    // Set before the call below, which runs the import through to the template on its own.
    modali->passo = [](TFFormPN& t) {
        EXPECT_EQ(t.NDOCALFA->Text(), "5/A");
        t.Close();
    };
    ImportaFatturaRicevuta(Acquisto(Company().Folder()));
    EXPECT_FALSE(modali->passo) << "the template was not shown";
    app.ProcessPosted();
    EXPECT_EQ(Testo("SELECT NOTE FROM CARICO"), "Import XML");
    // The supplier is the recorded one, found through the VAT number in the file.
    EXPECT_EQ(Intero("SELECT ID_FOR FROM CARICO"), 901);
    // The item was not in the records: created with the receipt.
    EXPECT_EQ(Testo("SELECT A.CODA FROM CARICO_DET D JOIN AAA A ON A.ID_AAA = D.ID_AAA"), "V-1");
}

// The payments of the document shown are kept on a page beside the lines, and
// follow the navigator; the lines and VAT are what the window shows.
TEST_F(ContabilizzaTest, ThePaymentsPageHoldsThePaymentsOfTheDocumentShown) {
    auto* x = dynamic_cast<TFFatturaXML*>(CreaFinestraUnaVolta("TFFatturaXML"));
    ASSERT_NE(x, nullptr);
    // Two files are loaded one after the other, so the window ends up on the second document while
    // the first stays in the model.
    x->FileXML = Campione;
    x->CaricaXML();
    x->FileXML = Acquisto(Company().Folder());
    x->CaricaXML();
    EXPECT_EQ(x->Pagine->ActivePage(), x->PagRighe);
    EXPECT_FALSE(x->PagRighe->TabVisible());
    EXPECT_FALSE(x->PagPagamenti->TabVisible());
    // Walks the data set behind the page from start to end, so it sees the payments of the
    // document currently shown. Amounts lose trailing zeros as text: 6.10 reads 6.1.
    const auto pagamenti = [&] {
        std::vector<std::string> v;
        zel::db::Dataset& d = *x->DsPagamenti->DataSet();
        for (d.First(); !d.Eof(); d.Next())
            v.push_back(d.FieldByName("ModalitaPagamento").AsString() + " " +
                        d.FieldByName("DataScadenzaPagamento").AsString() + " " +
                        d.FieldByName("ImportoPagamento").AsCurrency().ToString());
        return v;
    };
    // The expected rows are taken from the model's last document, in the same text form as the
    // lambda above, so the page is compared with the model itself.
    std::vector<std::string> ultimo;
    for (const auto& p : x->Modello()->documenti.back().pagamenti)
        ultimo.push_back(p.ModalitaPagamento + " " + p.DataScadenzaPagamento + " " + p.ImportoPagamento.ToString());
    ASSERT_FALSE(ultimo.empty());
    // The two documents must have different payments; otherwise the check after PrimoClick would
    // pass even if the page did not follow the navigator.
    EXPECT_NE(ultimo, std::vector<std::string>{"MP01 2015-01-30 6.1"});
    EXPECT_EQ(pagamenti(), ultimo);
    x->PrimoClick();
    EXPECT_EQ(pagamenti(), std::vector<std::string>{"MP01 2015-01-30 6.1"});
    x->Close();
    app.ProcessPosted();
}

// The purchase orders, transport documents and the lines' other management data
// of the document shown are kept on pages beside the lines, as is the override
// box, and follow the navigator.
TEST_F(ContabilizzaTest, TheOrdersTransportDocumentsAndOtherDataPagesFollowTheDocumentShown) {
    const std::string stdDir = "/work/shared/standards/fatturapa/samples/";
    const std::string dueCorpi = stdDir + "IT02182030391_32.xml", altriDati = stdDir + "third-party/invoice-reverse-charge.xml";
    if (!fs::is_regular_file(dueCorpi) || !fs::is_regular_file(altriDati)) GTEST_SKIP() << "samples missing";
    auto* x = dynamic_cast<TFFatturaXML*>(CreaFinestraUnaVolta("TFFatturaXML"));
    ASSERT_NE(x, nullptr);
    EXPECT_FALSE(x->Forzatura->Visible());
    EXPECT_EQ(x->Forzatura->Items().Count(), 3);
    ASSERT_EQ(x->Forzatura->ItemIndex(), 0);
    EXPECT_EQ(x->Forzatura->Items()[0], "Normale");
    EXPECT_EQ(x->Forzatura->Items()[1], "Finto Cliente");
    EXPECT_EQ(x->Forzatura->Items()[2], "Finto Fornitore");
    // The order of loading fixes the positions used below: the sample is 1, the file with two
    // invoices 2 and 3, the last file 4.
    for (const std::string& f : {std::string(Campione), dueCorpi, altriDati}) {
        x->FileXML = f;
        x->CaricaXML();
    }
    ASSERT_EQ(x->Posizione->Caption(), "4 di 4");  // the second file holds two invoices
    EXPECT_EQ(x->Pagine->ActivePage(), x->PagRighe);
    for (TTabSheet* p : {x->PagOrdini, x->PagDDT, x->PagAltriDati}) EXPECT_FALSE(p->TabVisible()) << p->Caption();
    // Joins the chosen fields of a row with bars and keeps empty ones in place. An order with
    // nothing but its document number among seven fields reads "|99/bis|||||".
    const auto righe = [](TDataSource* ds, const std::vector<std::string>& campi) {
        std::vector<std::string> v;
        zel::db::Dataset& d = *ds->DataSet();
        for (d.First(); !d.Eof(); d.Next()) {
            std::string r;
            for (std::size_t i = 0; i < campi.size(); ++i) r += (i ? "|" : "") + d.FieldByName(campi[i]).AsString();
            v.push_back(r);
        }
        return v;
    };
    const std::vector<std::string> ordine{"RiferimentoNumeroLineaORD", "IdDocumentoORD", "DataORD", "NumItemORD",
                                          "CodiceCommessaConvenzioneORD", "CodiceCUPORD", "CodiceCIGORD"},
        ddt{"NumeroDDT", "DataDDT"}, adg{"numeroLINEA", "TipoDato", "Testo"};
    const std::string inversione = "INVCONT|Inversione contabile - art. 21 c.6 bis lett. a) DPR 633/72";
    EXPECT_EQ(righe(x->DsAltriDati, adg), (std::vector<std::string>{"1|" + inversione, "2|" + inversione}));
    EXPECT_TRUE(righe(x->DsOrdini, ordine).empty());
    EXPECT_TRUE(righe(x->DsDDT, ddt).empty());
    // From document 4 to document 3, the second invoice of the two-invoice file. The order and
    // transport rows appear and the other data go, so the pages are refilled and not added to.
    x->PrecedenteClick();
    EXPECT_EQ(righe(x->DsOrdini, ordine),
              (std::vector<std::string>{"|99/bis|2017-02-28||alfacomm|cup|cig", "|99/bis|||||"}));
    EXPECT_EQ(righe(x->DsDDT, ddt), (std::vector<std::string>{"12tries|2017-02-28", "12triesdf|2017-02-28"}));
    EXPECT_TRUE(righe(x->DsAltriDati, adg).empty());
    // Jumps to document 1, the sample, which has one order and no transport documents.
    x->PrimoClick();
    EXPECT_EQ(righe(x->DsOrdini, ordine), std::vector<std::string>{"1|66685||1|||"});
    EXPECT_TRUE(righe(x->DsDDT, ddt).empty());
    x->Close();
    app.ProcessPosted();
}

// "*" and a text narrow the causal box to the causals of the document's side whose
// description holds the text; picking one, any other text or leaving the box
// brings the whole list back.
TEST_F(ContabilizzaTest, AStarredTextNarrowsTheCausalBoxToTheCausalsHoldingIt) {
    // On the template's causals: the purchases with VAT are the invoice, the quick
    // invoice and the supplier's credit note.
    auto* x = dynamic_cast<TFFatturaXML*>(CreaFinestraUnaVolta("TFFatturaXML"));
    ASSERT_NE(x, nullptr);
    x->FileXML = Campione;
    x->CaricaXML();
    const auto voci = [&] {
        std::vector<std::string> v;
        for (int i = 0; i < x->Causale->Items().Count(); ++i) v.push_back(x->Causale->Items()[i]);
        return v;
    };
    // The complete list for this document, kept as the reference for the checks that the narrowing
    // has been lifted.
    const std::vector<std::string> tutte = voci();
    ASSERT_GT(tutte.size(), 1u);
    const int prima = x->Modello()->documenti[0].ID_CAUS;
    x->SetActiveControl(x->Causale);
    EXPECT_TRUE(x->Unlock_Caus);
    struct Caso {
        const char* testo;
        std::vector<std::string> attese;
    };
    // The cases run on the same box, each starting from the state the one before left. The text
    // without a star comes after a search that found nothing, so it shows the list filling up
    // again from empty.
    for (const Caso& c : std::vector<Caso>{
             {"*FOrnitore ", {"Nota di credito da fornitore"}},  // with VAT (not the payment), any case, trimmed
             {"*fattura", {"Fattura di acquisto", "Fattura di acquisto veloce"}},  // purchases only
             {"*di*veloce", {"Fattura di acquisto veloce"}},  // every star a wildcard
             {"*'; drop table CAUS --", {}},      // taken as text
             {"veloce", tutte},                   // no star: the whole list
         }) {
        x->Causale->UserSetText(c.testo);
        EXPECT_EQ(voci(), c.attese) << c.testo;
        // Refilling the list must not replace what the user has typed.
        EXPECT_EQ(x->Causale->Text(), c.testo);
    }
    EXPECT_EQ(x->Modello()->documenti[0].ID_CAUS, prima);  // typing chooses nothing
    x->Causale->UserSetText("*veloc");
    ASSERT_EQ(voci(), std::vector<std::string>{"Fattura di acquisto veloce"});
    // Position 0 belongs to the narrowed list of one entry. When the whole list returns, the
    // selection has to move to that causal's own position, so the checks go by description and by
    // causal 22.
    x->Causale->UserSelect(0);
    EXPECT_EQ(voci(), tutte);
    ASSERT_GE(x->Causale->ItemIndex(), 0);
    EXPECT_EQ(x->Causale->Items()[x->Causale->ItemIndex()], "Fattura di acquisto veloce");
    EXPECT_EQ(x->Modello()->documenti[0].ID_CAUS, 22);
    // Leaving the box while narrowed: the whole list, on the document's causal.
    x->Causale->UserSetText("*veloc");
    // Moving the focus leaves the box with a search still in it; the causal chosen before must be
    // shown again.
    x->SetActiveControl(x->btnImporta);
    EXPECT_EQ(voci(), tutte);
    EXPECT_EQ(x->Causale->Items()[x->Causale->ItemIndex()], "Fattura di acquisto veloce");
    x->Close();
    app.ProcessPosted();
}

TEST_F(ContabilizzaTest, TheSupplierButtonCreatesAnUnknownSupplierFromTheFile) {
    // Without this row the seller of the built file is unknown, which the yellow lamp confirms.
    Esegui({"DELETE FROM FORN WHERE ID_FOR = 901"});
    const std::string file = Acquisto(Company().Folder());
    auto* x = dynamic_cast<TFFatturaXML*>(CreaFinestraUnaVolta("TFFatturaXML"));
    ASSERT_NE(x, nullptr);
    x->FileXML = file;
    x->CaricaXML();
    EXPECT_EQ(x->LampFornitore->Color(), clYellow);
    x->BtnFornitore->Click();
    EXPECT_EQ(x->LampFornitore->Color(), clLime);
    // The button puts the new supplier's key into the document, so the row is read back through
    // the model.
    const int id = x->Modello()->documenti[0].ID_FOR;
    EXPECT_EQ(Testo("SELECT RAG FROM FORN WHERE ID_FOR = " + std::to_string(id)), "ALFA SRL");
    // The new row has the country code and a blank before the number, while the fixture's supplier
    // has the bare number. The window recognises both forms: the bare one in the purchase test,
    // this one in the second click below.
    EXPECT_EQ(Testo("SELECT PIVA FROM FORN WHERE ID_FOR = " + std::to_string(id)), "IT 01234567890");
    x->BtnFornitore->Click();  // found now: nothing more
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM FORN WHERE PIVA = 'IT 01234567890'"), 1);
    x->Close();
    app.ProcessPosted();
}

TEST_F(ContabilizzaTest, AFileThatCannotBeReadIsToldAndOpensNothing) {
    // A new name is used on purpose: writing to the sample's name would go through the link and
    // change the shared file.
    std::ofstream(img / std::string(CartellaFeRicevute) / "IT01234567890_00009.xml") << "<non una fattura";
    Esegui({"UPDATE SDI SET NOMEFILESDI = 'IT01234567890_00009.xml' WHERE ID_SDI = 5"});
    auto* desk = dynamic_cast<TFInviaRicevi*>(CreaFinestraUnaVolta("TFInviaRicevi"));
    ASSERT_NE(desk, nullptr);
    desk->BotRicevuteclick();
    desk->GridAcq->UserCellClick(0, Colonna(desk->GridAcq, "ACQUISITOPN"));
    // Tests that the message starts with this text, since rfind from position 0 can match there
    // and nowhere else. What follows the prefix is left open.
    EXPECT_EQ(UltimoMessaggio().rfind("Formato di file non ancora gestito/supportato: ", 0), 0u) << UltimoMessaggio();
    app.ProcessPosted();
    EXPECT_EQ(FFatturaXML(), nullptr);
}

// Files dropped on the window join the desk's invoice in the order dropped: only
// ".xml"/".p7m" ones, an unreadable one told without stopping the others.
TEST_F(ContabilizzaTest, DroppedInvoiceFilesJoinTheModelAndTheLastIsShown) {
    auto* desk = dynamic_cast<TFInviaRicevi*>(CreaFinestraUnaVolta("TFInviaRicevi"));
    ASSERT_NE(desk, nullptr);
    TFFatturaXML* x = Apri(*desk);
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(x->OnDropFiles) << "the window takes no dropped files";
    // The upper-case extension checks that letter case doesn't matter: this file must be tried,
    // and reported as unreadable.
    const fs::path rotto = Company().Folder() / "ROTTO.P7M", nota = Company().Folder() / "nota.txt";
    std::ofstream(rotto) << "<non una fattura";
    // The content looks like an invoice, so the extension alone keeps this file out, and no
    // message is expected for it.
    std::ofstream(nota) << "<FatturaElettronica/>";
    const std::string buono = Acquisto(Company().Folder());
    fs::path maiuscolo = buono;
    maiuscolo.replace_extension(".XML");
    fs::rename(buono, maiuscolo);
    // The good file comes last, so it joins only if the unreadable one before it did not stop the
    // loop.
    x->DropFiles({rotto.string(), nota.string(), maiuscolo.string()});
    // One message for three files: the unreadable one. The text file is passed over in silence.
    ASSERT_EQ(messaggi->testi.size(), 1u);
    EXPECT_EQ(messaggi->testi[0].rfind("Formato di file non ancora gestito/supportato: ", 0), 0u) << messaggi->testi[0];
    EXPECT_EQ(x->Posizione->Caption(), "2 di 2");
    EXPECT_EQ(x->FfileXML, maiuscolo.string());
    EXPECT_EQ(x->Modello()->documenti.front().numero, "123");
    x->PrimoClick();
    EXPECT_EQ(x->numero->Text(), "123");
    x->Close();
    app.ProcessPosted();
}

TEST_F(ContabilizzaTest, TheCompanysOwnInvoiceComesBackAsASalesDocumentPostedWithItsFileName) {
    // The template's import settings make the company's own invoice (TD01) an invoice
    // (name 10, causal 1); the invoices' series has reached 5.
    Esegui({"UPDATE NUMERAZIONE SET NUM = 5 WHERE ID_NUM = " + SerieFatture});
    // Now equal to the seller in the built file, so the document is treated as the company's own
    // sale.
    piva = "01234567890";
    auto* x = dynamic_cast<TFFatturaXML*>(CreaFinestraUnaVolta("TFFatturaXML"));
    ASSERT_NE(x, nullptr);
    x->FileXML = Acquisto(Company().Folder());
    // The name the file was received under; it is what ends up in PN.NOMEFILESDI.
    x->FileXMLOrig = "IT01234567890_00005.xml";
    x->CaricaXML();
    EXPECT_EQ(x->Fattura->Text(), "Vendita");
    EXPECT_FALSE(x->CaricoMerce->Visible());
    EXPECT_TRUE(x->LampCliente->Visible());
    ASSERT_GE(x->Causale->ItemIndex(), 0);
    EXPECT_EQ(x->Causale->Items()[x->Causale->ItemIndex()], "Fattura di vendita");
    // No template step is waiting, so Modali would fail the test if one were shown: the sales
    // document is posted straight away.
    x->btnImporta->Click();
    app.ProcessPosted();
    EXPECT_EQ(FFatturaXML(), nullptr) << UltimoMessaggio();
    ASSERT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_NOMEDOC = 10"), 1);
    // The file's number 5/A is split, with 5 going to NUMDOC and "/A" to ALFADOC. The series stood
    // at 5, so using that number moves it on to 6.
    EXPECT_EQ(Intero("SELECT NUMDOC FROM DOCMAST WHERE ID_NOMEDOC = 10"), 5);
    EXPECT_EQ(Testo("SELECT ALFADOC FROM DOCMAST WHERE ID_NOMEDOC = 10"), "/A");
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = " + SerieFatture), 6);
    EXPECT_EQ(Testo("SELECT P.NOMEFILESDI FROM PN P JOIN DOCMAST D ON D.ID_DOC = P.ID_DOC WHERE D.ID_NOMEDOC = 10"),
              "IT01234567890_00005.xml");
    EXPECT_EQ(Intero("SELECT P.STATOSDI FROM PN P JOIN DOCMAST D ON D.ID_DOC = P.ID_DOC WHERE D.ID_NOMEDOC = 10"), -1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO"), 0);
}

// Pushed back by the exchange system: the window opens on the file by itself, and
// the sales document it posts carries the name the file was received under.
TEST_F(ContabilizzaTest, TheCompanysOwnInvoicePushedBackOpensTheWindowAndPostsUnderItsReceivedName) {
    // The template's import settings make the company's own invoice (TD01) an invoice
    // (name 10, causal 1); the invoices' series has reached 5.
    Esegui({"UPDATE NUMERAZIONE SET NUM = 5 WHERE ID_NUM = " + SerieFatture});
    piva = "01234567890";
    const zel::TDateTime data = zel::EncodeDate(2026, 11, 30);
    const std::string file = Acquisto(Company().Folder());
    // The received name ends in .p7m while the file on disk does not, which lets the checks below
    // tell the two apart.
    ApriFatturaPropria(file, "IT01234567890_00005.xml.p7m", data);
    TFFatturaXML* x = FFatturaXML();
    ASSERT_NE(x, nullptr) << UltimoMessaggio();
    // The hidden "Visualizza XML" shows the loaded file in the plain viewer.
    RegistraFinestreFE();
    EXPECT_FALSE(x->btnVisualizzaXML->Visible());
    // Click works although the button is hidden, so the viewer can be opened from code.
    x->btnVisualizzaXML->Click();
    auto* vista = dynamic_cast<TFViewXML*>(IstanzaFinestra("TFViewXML"));
    ASSERT_NE(vista, nullptr) << UltimoMessaggio();
    EXPECT_EQ(vista->XmlInput(), file);
    vista->Close();
    app.ProcessPosted();
    // Registered within this test and not among the classes TearDown removes, so it is taken out
    // here.
    RimuoviFinestra("TFViewXML");
    EXPECT_TRUE(x->Visible());
    EXPECT_EQ(x->Fattura->Text(), "Vendita");
    EXPECT_EQ(x->numero->Text(), "5/A");
    EXPECT_EQ(x->FileXMLOrig, "IT01234567890_00005.xml.p7m");
    EXPECT_EQ(x->DataRicezione.Val, data.Val);
    // Opening writes nothing.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_NOMEDOC = 10"), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 0);
    x->btnImporta->Click();
    app.ProcessPosted();
    EXPECT_EQ(FFatturaXML(), nullptr) << UltimoMessaggio();
    EXPECT_EQ(Testo("SELECT P.NOMEFILESDI FROM PN P JOIN DOCMAST D ON D.ID_DOC = P.ID_DOC WHERE D.ID_NOMEDOC = 10"),
              "IT01234567890_00005.xml.p7m");

    // A file that cannot be read is told and leaves no window behind.
    const fs::path rotto = Company().Folder() / "IT01234567890_00006.xml";
    std::ofstream(rotto) << "<non una fattura";
    ApriFatturaPropria(rotto.string(), "IT01234567890_00006.xml", data);
    EXPECT_EQ(UltimoMessaggio().rfind("Formato di file non ancora gestito/supportato: ", 0), 0u) << UltimoMessaggio();
    app.ProcessPosted();
    EXPECT_EQ(FFatturaXML(), nullptr);
}

// The ROW elements of a dataset packet, each as its attributes.
std::vector<std::map<std::string, std::string>> Righe(const fs::path& file) {
    std::vector<std::map<std::string, std::string>> v;
    // XML_PARSE_NONET keeps the parser from fetching anything over the network.
    xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET);
    // A file that can't be parsed, or isn't there, counts as a failure and gives an empty list.
    // The callers' check on the number of rows then stops the test before a row is indexed.
    if (!doc) {
        ADD_FAILURE() << "not well-formed: " << file;
        return v;
    }
    for (xmlNodePtr n = xmlDocGetRootElement(doc)->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE || xmlStrcmp(n->name, BAD_CAST "ROWDATA") != 0) continue;
        for (xmlNodePtr r = n->children; r; r = r->next) {
            // Line breaks and indentation between rows are text nodes of their own and are passed
            // over.
            if (r->type != XML_ELEMENT_NODE) continue;
            std::map<std::string, std::string> m;
            for (xmlAttrPtr a = r->properties; a; a = a->next) {
                xmlChar* t = xmlNodeListGetString(doc, a->children, 1);
                // libxml may return null for an attribute without a value, which is stored as an
                // empty string. The text is copied into the map before its buffer is freed.
                m[reinterpret_cast<const char*>(a->name)] = t ? reinterpret_cast<const char*>(t) : "";
                xmlFree(t);
            }
            v.push_back(std::move(m));
        }
    }
    xmlFreeDoc(doc);
    return v;
}

TEST_F(ContabilizzaTest, AfterTheSettingsTheModelIsWrittenAsThreeFilesInTheExchangeFolder) {
    const fs::path scambio = Company().Folder() / "Scambio";
    // Starts from the environment in force and replaces one callback, so the database and the VAT
    // number set by SetUp stay as they are.
    TAmbienteFatturaXML a = AmbienteFatturaXML();
    // The path is captured by value because the environment outlives this local variable and is
    // emptied in TearDown.
    a.CartellaScambio = [scambio] { return scambio.string() + "/"; };
    ImpostaAmbienteFatturaXML(a);
    auto* desk = dynamic_cast<TFInviaRicevi*>(CreaFinestraUnaVolta("TFInviaRicevi"));
    ASSERT_NE(desk, nullptr);
    TFFatturaXML* x = Apri(*desk);
    ASSERT_NE(x, nullptr);
    // A second file joins the model: both documents are written.
    x->FileXML = Acquisto(Company().Folder());
    x->CaricaXML();
    ASSERT_EQ(x->Posizione->Caption(), "2 di 2");
    bool mostrate = false;
    // The step changes nothing; Modali then closes the form. The files are expected as soon as the
    // settings have been left, with no import.
    modali->impostazioni = [&](TFImpostazioniImportXML&) { mostrate = true; };
    x->btnImpostazioni->Click();
    EXPECT_TRUE(mostrate);
    EXPECT_TRUE(x->Unlock_Caus);
    app.ProcessPosted();

    // The test has not made the Scambio folder, so finding the file there shows that the window
    // creates it.
    const auto doc = Righe(scambio / "docmast2.xml");
    ASSERT_EQ(doc.size(), 2u);
    // Documents are numbered from 1 in the order they were loaded, and the lines in docdet2.xml
    // refer to them by this number.
    EXPECT_EQ(doc[0].at("ID_DOC"), "1");
    EXPECT_EQ(doc[0].at("numero"), "123");
    EXPECT_EQ(doc[0].at("denominazioneCP"), "SOCIETA' ALPHA SRL");
    EXPECT_EQ(doc[0].at("ACQ_VEN"), "0");
    EXPECT_EQ(doc[1].at("ID_DOC"), "2");
    EXPECT_EQ(doc[1].at("numero"), "5/A");
    // The built file is a purchase of the company, unlike the sample, which is written with 0.
    EXPECT_EQ(doc[1].at("ACQ_VEN"), "1");
    EXPECT_EQ(doc[1].at("ID_FOR"), "901");
    EXPECT_EQ(doc[1].at("ImportoTotaleDocumento"), "24.4");
    EXPECT_EQ(doc[1].at("TipoDocumento"), "TD01");
    const auto det = Righe(scambio / "docdet2.xml");
    ASSERT_EQ(det.size(), 2u);
    EXPECT_EQ(det[0].at("ID_DOC"), "1");
    EXPECT_EQ(det[1].at("ID_DOC"), "2");
    EXPECT_EQ(det[1].at("codiceValore"), "V-1");
    EXPECT_EQ(det[1].at("quantita"), "2");
    EXPECT_EQ(det[1].at("prezzoTotale"), "20");
    const auto iva = Righe(scambio / "iva2.xml");
    ASSERT_EQ(iva.size(), 2u);
    EXPECT_EQ(iva[0].at("AliquotaIVA"), "22");
    EXPECT_EQ(iva[0].at("ID_IVA"), "7") << "the mapped summary keeps its code";
    EXPECT_EQ(iva[1].at("Imposta"), "4.4");

    // An exchange folder that cannot be made is told; the window stays as it was.
    std::ofstream(Company().Folder() / "occupato") << "x";
    // "occupato" is an ordinary file, so no folder can be made beneath it and the creation fails.
    a.CartellaScambio = [this] { return (Company().Folder() / "occupato" / "Scambio").string(); };
    ImpostaAmbienteFatturaXML(a);
    // Earlier steps may have left messages, so the test counts what this click adds.
    const std::size_t prima = messaggi->testi.size();
    x->btnImpostazioni->Click();
    ASSERT_EQ(messaggi->testi.size(), prima + 1);
    EXPECT_EQ(messaggi->testi.back().rfind("Impossibile creare la cartella ", 0), 0u) << messaggi->testi.back();
    EXPECT_EQ(x->Posizione->Caption(), "2 di 2");
}

TEST_F(ContabilizzaTest, TheLinesGridKeepsItsLayoutFromOneOpeningToTheNext) {
    const fs::path ini = Company().Folder() / "Griglie.ini";
    TAmbienteFatturaXML a = AmbienteFatturaXML();
    a.FileGriglie = [ini] { return ini.string(); };
    ImpostaAmbienteFatturaXML(a);
    auto* desk = dynamic_cast<TFInviaRicevi*>(CreaFinestraUnaVolta("TFInviaRicevi"));
    ASSERT_NE(desk, nullptr);
    TFFatturaXML* x = Apri(*desk);
    ASSERT_NE(x, nullptr);
    const int descr = Colonna(x->GrDocdet, "descrizione");
    ASSERT_GE(descr, 0);
    EXPECT_EQ(x->GrDocdet->Columns(descr).Title, "Descrizione");
    // An arbitrary width set from code; finding it again after reopening shows that it came from
    // the saved layout.
    x->GrDocdet->Columns(descr).Width = 333;
    x->Close();
    app.ProcessPosted();
    // The layout is looked for once the window has gone, because closing it is what writes the
    // file.
    ASSERT_EQ(FFatturaXML(), nullptr);
    std::stringstream salvato;
    salvato << std::ifstream(ini).rdbuf();
    EXPECT_NE(salvato.str().find("[FatturaXMLcxGrid1]"), std::string::npos) << salvato.str();

    // The row was not posted, so the desk can open the same invoice again.
    x = Apri(*desk);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GrDocdet->Columns(Colonna(x->GrDocdet, "descrizione")).Width, 333);
    // Reading the layout back must keep what the window itself gives the columns: the chart of
    // accounts on CCO, and the footers checked below.
    EXPECT_NE(x->GrDocdet->Columns(Colonna(x->GrDocdet, "CCO")).RepositoryItem, nullptr)
        << "the account column still offers the chart";
    // The footer still counts the lines and sums the totals.
    EXPECT_EQ(x->GrDocdet->FooterText(Colonna(x->GrDocdet, "descrizione")), "1");
    EXPECT_EQ(x->GrDocdet->FooterText(Colonna(x->GrDocdet, "prezzoTotale")), "5,00");
    x->Close();
    app.ProcessPosted();
}

TEST_F(ContabilizzaTest, ALinesAccountIsChosenAmongTheChartsSubAccountsOnly) {
    // The template's chart: the group 91 and the sub-accounts 910000 and 250201.
    auto* x = dynamic_cast<TFFatturaXML*>(CreaFinestraUnaVolta("TFFatturaXML"));
    ASSERT_NE(x, nullptr);
    x->FileXML = Acquisto(Company().Folder());
    x->CaricaXML();
    TDBGrid* g = x->GrDocdet;
    const int conto = Colonna(g, "CCO");
    ASSERT_GE(conto, 0);
    EXPECT_EQ(g->Columns(conto).Title, "Sottoconto");
    // Types a code into the account cell of the first line, closes the editor and returns what
    // reached the model. The model has to be read after PrimoClick, since until then the edit is
    // held by the grid.
    const auto scegli = [&](const std::string& testo) {
        g->SetRow(0);
        g->SetSelectedIndex(conto);
        EXPECT_TRUE(g->ShowEditor(conto, testo)) << testo;
        EXPECT_NE(g->InplaceLookup(), nullptr);
        g->HideEditor();
        x->PrimoClick();  // the grid's edits go back into the model
        return x->Modello()->documenti[0].righe[0].CCO;
    };
    EXPECT_EQ(scegli("910000"), "910000");
    EXPECT_EQ(g->CellText(0, conto), "910000");
    // A group of the chart, or a code it does not hold, leaves the account chosen.
    EXPECT_EQ(scegli("91"), "910000");
    EXPECT_EQ(scegli("999999"), "910000");
    // A valid code after two refused ones is accepted, so a refusal doesn't block the cell.
    EXPECT_EQ(scegli("250201"), "250201");
    x->Close();
    app.ProcessPosted();
}

TEST_F(ContabilizzaTest, TheSalesDocumentListOffersOnlyTheKindsOfTheRowsDocumentType) {
    // The template's invoice (10, TD01) and credit note (44, TD04), the firm's old
    // invoice name on a series never used, and the sales invoice's setting cleared.
    Esegui({"INSERT INTO NUMERAZIONE (ID_NUM, NUM, NOME) VALUES (902, 0, 'Mai usata')",
            "INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM, ID_CAUS, IVA, COD_TD) VALUES "
            "(903, 'Fattura vecchia', 2, 902, 1, 0, 'TD01')",
            "UPDATE XML_IMPORT SET ID_NOMEDOC = NULL WHERE COD_TD = 'TD01' AND SOGG = 1"});
    auto* i = dynamic_cast<TFImpostazioniImportXML*>(CreaFinestraNuova("TFImpostazioniImportXML"));
    ASSERT_NE(i, nullptr);
    i->Direzione(2, true);
    ASSERT_EQ(i->Pagine->ActivePage(), i->PagVendita);
    TDBGrid* g = i->GrVendita;
    const int cod = Colonna(g, "COD_TD"), documento = Colonna(g, "ID_NOMEDOC");
    ASSERT_GE(documento, 0);
    EXPECT_EQ(g->Columns(documento).Title, "Documento");
    // Looks the row up by its document type, without padding blanks, and gives -1 when there is
    // none. It is asked again for each use, so nothing depends on a row keeping its position.
    const auto riga = [&](const std::string& td) {
        for (int r = 0; r < g->RowCount(); ++r)
            if (zel::Trim(g->CellText(r, cod)) == td) return r;
        return -1;
    };
    zel::db::Dataset& lista = *i->DsDocumenti->DataSet();
    // The size of the unfiltered list, used later to see that the filter is gone once the list
    // closes.
    const int tutte = lista.RecordCount();
    // The list's kinds while it is open on a row of that type (the empty choice always there).
    const auto offerti = [&](const std::string& td) {
        std::vector<int> v;
        const int r = riga(td);
        EXPECT_GE(r, 0) << td;
        g->SetRow(r);
        g->SetSelectedIndex(documento);
        EXPECT_TRUE(g->ShowEditor(documento)) << td;
        TCustomPopupEdit* e = g->CellEditor();
        EXPECT_NE(e, nullptr);
        if (!e) return v;
        EXPECT_TRUE(e->DropDown());
        // The rows are read while the list is dropped down, because the filter holds just for that
        // time. RowValue counts rows from 1.
        for (int k = 1; k <= lista.RecordCount(); ++k) v.push_back(static_cast<int>(*lista.RowValue(k, "ID_NOMEDOC").GetIf<std::int64_t>()));
        e->CloseUp();
        return v;
    };
    const std::vector<int> td01 = offerti("TD01");
    EXPECT_NE(std::find(td01.begin(), td01.end(), 10), td01.end());
    EXPECT_EQ(std::find(td01.begin(), td01.end(), 44), td01.end()) << "a credit-note kind on an invoice row";
    EXPECT_EQ(std::find(td01.begin(), td01.end(), 903), td01.end()) << "a kind whose numbering is unused";
    // 0 is the empty choice, kept at the top whatever the row's type, and so left out of the type
    // check below.
    EXPECT_EQ(td01.front(), 0);
    for (int id : td01)
        if (id != 0)
            EXPECT_EQ(Testo("SELECT COD_TD FROM NOMEDOC WHERE ID_NOMEDOC = " + std::to_string(id)), "TD01") << id;
    EXPECT_EQ(lista.RecordCount(), tutte) << "closing the list lifts the filter";
    const std::vector<int> td04 = offerti("TD04");
    EXPECT_NE(std::find(td04.begin(), td04.end(), 44), td04.end());
    EXPECT_EQ(std::find(td04.begin(), td04.end(), 10), td04.end());

    // Chosen from the open list on the invoice row, shown by name and written with the row.
    g->SetRow(riga("TD01"));
    ASSERT_TRUE(g->ShowEditor(documento));
    ASSERT_NE(g->InplaceLookup(), nullptr);
    ASSERT_TRUE(g->InplaceLookup()->DropDown());
    // The position of kind 10 in the filtered list read earlier. It still fits because reopening
    // the list on the same row gives the same kinds in the same order.
    const auto k = std::find(td01.begin(), td01.end(), 10) - td01.begin();
    g->InplaceLookup()->UserSelect(static_cast<int>(k));
    EXPECT_EQ(lista.RecordCount(), tutte);
    g->HideEditor();
    i->btnSalva->Click();
    // The cell shows the kind's name with its document type, while the database keeps the key 10
    // in the setting that was cleared at the start.
    EXPECT_EQ(g->CellText(riga("TD01"), documento), "Fattura (TD01)");
    EXPECT_EQ(Intero("SELECT ID_NOMEDOC FROM XML_IMPORT WHERE COD_TD = 'TD01' AND SOGG = 1"), 10);
    i->Close();
    app.ProcessPosted();
}

}  // namespace
}  // namespace zelvora
