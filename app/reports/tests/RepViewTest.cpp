/*
 * Drives the report host against a company database created for the test: templates are written to
 * a temporary folder or taken from the shipped data directory, then filled, exported or printed,
 * and the result is read back as text. The fixture holds the connection, the report data and the
 * logs, and Host() builds a host whose lambdas point back into it, so the fixture has to outlive
 * the host. Notices and questions raised by the host end up in avvisi and domande, and risposta is
 * the answer a question gets. The bookkeeping tests then look at rows of the APP table and at an
 * INI file to see what a confirmed print left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/core/U_ObjComuni.h"
#include "app/reports/U_RepView.h"
#include "platform/db/Statement.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Process.h"
#include "platform/report/Output.h"
#include "testing/CodaPdf.h"
#include "testing/CompanyTemplate.h"

using namespace zelvora;
namespace fs = std::filesystem;

namespace {

// The -layout option keeps text that stands on one printed line on one output line, which the
// expectations spanning several fields rely on (for example "10100 Torino TO"). The final "-"
// sends the text to standard output instead of a file.
std::string PdfText(const std::string& pdf) {
    auto r = zel::os::Run({"pdftotext", "-layout", pdf, "-"});
    return r.stdoutText;
}

class RepViewTest : public zel::testing::CompanyTest {
protected:
    // The base set-up comes first because the connection parameters are read from Company(). amb
    // then holds a bare pointer to the dati member, so both live exactly as long as the fixture.
    void SetUp() override {
        CompanyTest::SetUp();
        auto p = Company().Params(0);
        dati.SetDatabase(p.database);
        dati.SetUser_Name(p.user);
        dati.SetPassword(p.password);
        amb.Dati = &dati;
        // Pairs of name and value; the names are what a template writes in square brackets, such
        // as [Ragione sociale]. The apostrophe in the company name is there to exercise the
        // quoting.
        datiReport.Azienda = {{"Ragione sociale", "Figli d'Italia"}, {"Indirizzo", "Via Roma 1"}, {"Cap", "00100"},
                              {"Provincia", "RM"}, {"PIva", "01234567890"}, {"CFisc", "01234567890"}};
        datiReport.ZelDir = dir.Path().string();
        // The closing slash is part of the value: paths are formed by plain concatenation, as the
        // expected logo path further down shows.
        datiReport.ReportDir = (dir.Path() / "Report").string() + "/";
    }
    // The connection is closed before the base class takes its turn, so the test's own connection
    // is no longer open during that clean-up.
    void TearDown() override {
        dati.Close();
        CompanyTest::TearDown();
    }
    // Builds a host with both ports wired to the fixture. The lambda for the report data returns a
    // copy of datiReport taken at the moment of the call.
    TRepView Host() {
        TRepView::Porte porte;
        porte.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        porte.Domanda = [this](const std::string& t) {
            // The question is logged before it is answered, and risposta is read at that moment,
            // so a test can change the answer between two calls on the same host.
            domande.push_back(t);
            return risposta;
        };
        return TRepView(amb, [this] { return datiReport; }, porte);
    }
    // Runs the statements in order within one transaction. If one of them throws, Commit is not
    // reached, so a test never goes on with half of its rows committed.
    void Esegui(const std::vector<std::string>& sql) {
        TTransazioneDati t(dati);
        for (const auto& s : sql) t.Tr().Execute(s);
        t.Commit();
    }
    // Reads a counter back in a transaction of its own, opened at each call, so it looks at the
    // database again after each step. A missing row and a NULL column both come back as "<null>",
    // which makes a failed comparison readable.
    std::string App(int id) {
        zel::db::Transaction tr(dati.Connessione(), zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(tr, "SELECT VARIE FROM APP WHERE ID = " + std::to_string(id));
        return st.Next() && !st.IsNull(0) ? st.GetString(0) : std::string("<null>");
    }

    zel::testing::TempDir dir;
    TSQLConnection dati;
    TAmbienteDati amb;
    TDatiReport datiReport;
    std::vector<std::string> avvisi, domande;
    bool risposta = true;
};

}  // namespace

// The host fills a template with the company's data (an apostrophe prints as one)
// and the caller's variables; a test print carries its overlay on every page.
TEST_F(RepViewTest, CompanyDataVariablesAndTheTestPrintOverlay) {
    const std::string modello = (dir.Path() / "Prova.zrp").string();
    std::ofstream(modello) << R"X(<report name="Prova"><page/>
      <band kind="pageheader" height="20">
        <text x="0" y="0" w="150" h="7" size="14">[Ragione sociale]</text>
        <text x="0" y="8" w="150" h="5">P.IVA [PIva] - C.F. [CFisc] - [Indirizzo] [Cap] [Provincia]</text>
      </band>
      <band kind="title" height="10"><text x="0" y="0" w="150" h="6">Documento [ID_DOC] per [OGGETTO]</text></band>
    </report>)X";
    TRepView host = Host();
    TRichiestaReport r{modello, {"ID_DOC=9001", "OGGETTO=l'altro"}, {}, false};
    const std::string pdf = (dir.Path() / "Prova.PDF").string();
    // The return value is the path of the file written, so comparing it with the requested path
    // also shows that the export went through.
    EXPECT_EQ(host.EsportaPDF(r, pdf), pdf);
    const std::string testo = PdfText(pdf);
    for (const char* atteso : {"Figli d'Italia", "P.IVA 01234567890 - C.F. 01234567890 - Via Roma 1 00100 RM",
                               "Documento 9001 per l'altro"})
        EXPECT_NE(testo.find(atteso), std::string::npos) << atteso << "\n" << testo;
    // The first page as a picture, kept as an artefact of the run.
    auto p = host.Prepara(r, false);
    ASSERT_TRUE(zel::report::RenderPage(p, 0, 100).save(
        QString::fromStdString(std::string(ZEL_REPORTS_ARTIFACT_DIR) + "/prova-pagina1.png")));

    // The same request is exported again to the same path, now as a test print. The -raw option
    // follows the order of the content stream rather than the page layout, so the overlay's words
    // stay together even though they lie across other text.
    r.Prova = true;
    host.EsportaPDF(r, pdf);
    auto raw = zel::os::Run({"pdftotext", "-raw", pdf, "-"}).stdoutText;
    EXPECT_NE(raw.find("fattura di prova"), std::string::npos) << raw;
}

// Variables are kept as quoted expressions rather than bare text: the value is wrapped in single
// quotes and an inner quote is doubled, so l'altro is stored as 'l''altro'.
TEST_F(RepViewTest, VariablesQuotingAndNoConnectionParameters) {
    TRepView host = Host();
    zel::report::Template t;
    host.CaricaDatiAz(t, "/x/Fattura.zrp");
    EXPECT_EQ(*t.FindVariable("Ragione sociale"), "'Figli d''Italia'");
    EXPECT_EQ(*t.FindVariable("DbParam"), "''");
    EXPECT_EQ(*t.FindVariable("Logo"), "'" + datiReport.ReportDir + "N-o-L-o-g-o.jpg'");
    // Only the first equals sign separates name from value: "OGGETTO=a=b" gives the name OGGETTO
    // and the value a=b.
    TRepView::CaricaVariabili(t, {"OGGETTO=a=b", "NOTE=l'altro"});
    EXPECT_EQ(*t.FindVariable("OGGETTO"), "'a=b'");
    EXPECT_EQ(*t.FindVariable("NOTE"), "'l''altro'");
    // a filled template written out carries no connection parameters
    std::string testo = zel::report::SaveTemplate(t);
    // Searching for an empty string succeeds at position 0, so with an empty password this check
    // could not pass; a fixed word is searched for instead.
    EXPECT_EQ(testo.find(dati.Password().empty() ? "masterkey" : dati.Password()), std::string::npos);

    // a missing or foreign template: the warning, nothing printed
    host.ReportStampa({(dir.Path() / "manca.zrp").string()}, 1, "");
    host.ReportStampa({(dir.Path() / "vecchio.fr3").string()}, 1, "");
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Il report selezionato non esiste !", "Il report selezionato non esiste !"}));
}

// Importing a template: the area named in its description is proposed; a name
// with a path separator is refused; a file that is not a template is refused.
TEST_F(RepViewTest, ImportProposesTheAreaAndKeepsTheNamePlain) {
    // Two areas exist, so proposing the right one is a real choice and not just the first folder
    // found.
    fs::create_directories(dir.Path() / "Report" / "01-Vendite");
    fs::create_directories(dir.Path() / "Report" / "16-Autofattura");
    const std::string rd = (dir.Path() / "Report").string() + "/";
    std::string f = (dir.Path() / "Nuovo.zrp").string();
    std::ofstream(f) << "<report name='n' description='16-Autofattura'><page/></report>";
    TImportaReport p = PreparaImportazione(f, rd);
    // This has to be an ASSERT: the next line indexes Cartelle with the proposed position, which
    // makes sense only if the list was filled.
    ASSERT_EQ(p.Cartelle.size(), 2u);
    EXPECT_EQ(p.Cartelle[static_cast<std::size_t>(p.Cartella)], "16-Autofattura");
    EXPECT_EQ(p.Nome, "Nuovo");
    // The name is passed without its extension, and the import adds ".zrp" while copying into the
    // chosen area.
    EXPECT_EQ(ImportaReport(f, rd, "16-Autofattura", "Nuovo"), rd + "16-Autofattura/Nuovo.zrp");
    EXPECT_TRUE(fs::exists(rd + "16-Autofattura/Nuovo.zrp"));
    // Seen from Report/16-Autofattura, "../../fuori" climbs two levels and would land in the
    // temporary folder itself, outside the report tree.
    EXPECT_THROW(ImportaReport(f, rd, "16-Autofattura", "../../fuori"), zel::report::ReportError);
    // The extension and the root element are those of a template, so the refusal comes from what
    // the file contains and not from its name.
    std::ofstream(dir.Path() / "x.zrp") << "<!DOCTYPE r [<!ENTITY e 'x'>]><report/>";
    EXPECT_THROW(PreparaImportazione((dir.Path() / "x.zrp").string(), rd), zel::report::ReportError);
}

// A journal print goes to the queue (a private CUPS scheduler's PDF queue, read back),
// then the template's results drive the bookkeeping once the user confirms the print.
TEST_F(RepViewTest, PrintingAJournalRunsItsBookkeeping) {
    zel::testing::CodaPdf coda;
    ZEL_REQUIRE_CODA_PDF(coda);
    // The file's stem is what the job will be called, and Attendi waits for exactly that name, so
    // the two strings have to change together.
    std::string f = (dir.Path() / "Giornale zelvora-test.zrp").string();
    // The result values are expressions, which is why the dates carry quotes inside the attribute.
    // The PN kind selects the journal bookkeeping: VNRiga 41 is expected in APP row 53 and
    // VNPagina 5 in row 54.
    std::ofstream(f) << R"X(<report name="Giornale"><page/>
      <band kind="title" height="10"><text w="100" h="6">Libro giornale</text></band>
      <result name="VNRiga" value="41"/><result name="VNPagina" value="5"/>
      <result name="Dal" value="'01/01/2026'"/><result name="Al" value="'31/12/2026'"/>
      <afterprint kind="PN"/></report>)X";
    TRepView host = Host();
    host.ReportStampa({f}, 2, coda.Coda());
    // The job is named after the template; two copies, collated.
    const fs::path stampato = coda.Attendi("Giornale zelvora-test");
    ASSERT_FALSE(stampato.empty());
    const std::string testo = zel::testing::TestoPdf(stampato);
    fs::remove(stampato);
    EXPECT_NE(testo.find("Libro giornale"), std::string::npos) << testo;
    // The text holds one form feed per page. The report has a single page, so two copies give 2.
    EXPECT_EQ(std::count(testo.begin(), testo.end(), '\f'), 2) << "two copies";
    // One question for the whole print, not one per copy; the bookkeeping below depends on its
    // answer being true.
    EXPECT_EQ(domande, std::vector<std::string>{"La stampa è andata a buon fine ?"});
    EXPECT_EQ(App(53), "41");
    EXPECT_EQ(App(54), "5");

    // A queue that does not exist: an error, no bookkeeping.
    domande.clear();
    // The exception leaves ReportStampa before the question is put, so an empty domande shows that
    // the bookkeeping was not reached.
    EXPECT_THROW(host.ReportStampa({f}, 1, "Coda inesistente"), zel::report::ReportError);
    EXPECT_TRUE(domande.empty());
}

// After-print bookkeeping: settlement carries, VAT register period, journal counters.
TEST_F(RepViewTest, AfterPrintBookkeeping) {
    TRepView host = Host();
    zel::report::Template liq;
    // The kind is set by hand and the results are passed in directly, so DopoStampa can be
    // exercised without a printer.
    liq.afterPrint = {"LIQ"};
    using zel::report::RValue;
    // Amounts are carried in cents without a separator: -10.25 becomes a credit of 1025 and 25.75
    // a debit of 2575, while 25.82 carries nothing. The order of the cases matters: after the
    // first one the credit has to go from 1025 back to 0, which shows that both rows are rewritten
    // each time.
    struct Caso {
        const char* tot;
        const char* debito;
        const char* credito;
    } casi[] = {{"-10.25", "0", "1025"}, {"25.75", "2575", "0"}, {"25.82", "0", "0"}, {"0", "0", "0"}};
    for (const Caso& c : casi) {
        host.DopoStampa(liq,
                        {{"StampaOK", RValue::Text("1")}, {"TotGen", RValue::Number(zel::Currency::Parse(c.tot))},
                         {"Per", RValue::Integer(1)}, {"VNRiga", RValue::Integer(5)}, {"IDRIva", RValue::Integer(1)}},
                        "Liq.zrp");
        EXPECT_EQ(App(56), c.debito) << c.tot;
        EXPECT_EQ(App(57), c.credito) << c.tot;
        EXPECT_EQ(App(55), "1");
    }
    // StampaOK other than '1': nothing asked, nothing changed
    domande.clear();
    // The last case left the credit at 0, and a total of -1 would have turned it into 100, so a 0
    // afterwards proves that nothing was written.
    host.DopoStampa(liq, {{"StampaOK", RValue::Text("0")}, {"TotGen", RValue::Number(zel::Currency::Parse("-1"))}}, "x");
    EXPECT_TRUE(domande.empty());
    EXPECT_EQ(App(57), "0");

    zel::report::Template iva;
    iva.afterPrint = {"IVA"};
    auto data = [](int y, int m, int d) { return RValue::DateTime(zel::EncodeDate(y, m, d)); };
    // The INI file is expected in the folder given to the host as ZelDir.
    std::string ini = (dir.Path() / "Report.INI").string();
    host.DopoStampa(iva, {{"StampaOK", RValue::Text("1")}, {"Dal", data(2026, 1, 1)}, {"Al", data(2026, 1, 31)},
                          {"VNRiga", RValue::Integer(3)}, {"IDRIva", RValue::Integer(1)}},
                    "/r/RegIva.zrp");
    // A range of three months follows the single month. The monthly entry must still say 1
    // afterwards, both in the section named after the template file, without its folder, and in
    // General.
    host.DopoStampa(iva, {{"StampaOK", RValue::Text("1")}, {"Dal", data(2026, 1, 1)}, {"Al", data(2026, 3, 31)},
                          {"VNRiga", RValue::Integer(3)}, {"IDRIva", RValue::Integer(1)}},
                    "/r/RegIva.zrp");
    {
        zel::ini::TIniFile f(ini);
        EXPECT_EQ(f.ReadString("RegIva.zrp", "PeriodoM", ""), "1");
        EXPECT_EQ(f.ReadString("General", "PeriodoM", ""), "1");
    }
    // Removing the file first turns its mere existence into the test: a range of half a month, 1
    // to 15 January, must not write any period.
    fs::remove(ini);
    host.DopoStampa(iva, {{"StampaOK", RValue::Text("1")}, {"Dal", data(2026, 1, 1)}, {"Al", data(2026, 1, 15)}}, "/r/RegIva.zrp");
    EXPECT_FALSE(fs::exists(ini));

    zel::report::Template pn;
    pn.afterPrint = {"PN"};
    risposta = false;  // "Annulla": nothing changes
    host.DopoStampa(pn, {{"VNRiga", RValue::Integer(40)}, {"VNPagina", RValue::Integer(4)}}, "x");
    // Checked against the refused value instead of a fixed one, because the row may already hold
    // something from the steps before.
    EXPECT_NE(App(53), "40");
    risposta = true;
    host.DopoStampa(pn, {{"VNRiga", RValue::Integer(40)}, {"VNPagina", RValue::Integer(4)}, {"Dal", data(2026, 1, 1)},
                         {"Al", data(2026, 12, 31)}},
                    "x");
    EXPECT_EQ(App(53), "40");
    EXPECT_EQ(App(54), "4");
}

// Every shipped list, label and phone-book template of the registries loads and
// fills from a company database: each shows its subject, the labels one per row
// of their label table.
TEST_F(RepViewTest, ShippedRegistryTemplatesFillFromTheCompany) {
    // The records share the id 9001, so one number links them: the phone row reaches the customer
    // through ID_CHI 9001 with CHI 'C', and the label tables name their subject by the same id.
    // ET_A gets two identical rows on purpose, for the check of two labels side by side.
    Esegui({"INSERT INTO CCC (ID_CLI, N, RAG, INDI, CAP, LOCALITA, PROV, D) VALUES (9001, 1, 'Rossi Mario', 'Via Po 3', "
            "'10100', 'Torino', 'TO', 0)",
            "INSERT INTO TELEFONI (ID_TEL, ID_CHI, CHI, TIPO, NUM) VALUES (9001, 9001, 'C', 'Tel.', '011 555 1234')",
            "INSERT INTO FORN (ID_FOR, N, RAG, LOCALITA, D) VALUES (9001, 1, 'Bianchi Forniture', 'Asti', 0)",
            "INSERT INTO AGENTI (ID_AGE, N, RAG, D) VALUES (9001, 1, 'Verdi Agente', 0)",
            "INSERT INTO BAN (ID_BAN, N, AGE, ABI, CAB, D) VALUES (9001, 1, 'Banca del Po', '03069', '01000', 0)",
            "INSERT INTO SPED (ID_SPE, N, RAG, D) VALUES (9001, 1, 'Corriere Neri', 0)",
            "INSERT INTO AAA (ID_AAA, CODA, CODN, DES) VALUES (9001, 'VITE-8', '8001234567897', 'Vite a testa piana')",
            "INSERT INTO ET_A (ID_AAA) VALUES (9001)", "INSERT INTO ET_A (ID_AAA) VALUES (9001)",
            "INSERT INTO ET_C (ID_CLI) VALUES (9001)", "INSERT INTO ET_F (ID_FOR) VALUES (9001)"});
    struct Caso {
        const char* file;
        std::vector<std::string> attesi;
    };
    // No payment or VAT rate is inserted above, so for those two lists only the title and the
    // total line are expected. The address label joins three columns, CAP, LOCALITA and PROV, into
    // "10100 Torino TO".
    const std::vector<Caso> casi = {
        {"23-Clienti/Elenco clienti.zrp", {"Elenco clienti", "Rossi Mario", "Torino", "011 555 1234"}},
        {"24-Fornitori/Elenco fornitori.zrp", {"Elenco fornitori", "Bianchi Forniture", "Asti"}},
        {"21-Agenti/Elenco agenti.zrp", {"Elenco agenti", "Verdi Agente"}},
        {"22-Banche/Elenco banche.zrp", {"Elenco banche", "Banca del Po", "03069"}},
        {"25-Spedizioni/Elenco vettori.zrp", {"Elenco vettori", "Corriere Neri"}},
        {"33-Pagamenti/Elenco pagamenti.zrp", {"Elenco pagamenti", "Totale:"}},
        {"36-Aliquote iva/Elenco aliquote iva.zrp", {"Elenco aliquote iva", "Totale:"}},
        {"27-Etichette articoli/Etichette articoli EAN13.zrp", {"Vite a testa piana", "Cod. VITE-8", "8001234567897"}},
        {"28-Etichette clienti/Indirizzi clienti.zrp", {"Rossi Mario", "10100 Torino TO"}},
        {"29-Etichette fornitori/Indirizzi fornitori.zrp", {"Bianchi Forniture"}},
        {"38-Rubrica/Rubrica telefonica.zrp", {"Rubrica telefonica", "Rossi Mario", "011 555 1234"}},
    };
    TRepView host = Host();
    for (const Caso& c : casi) {
        const std::string modello = std::string(ZEL_REPORTS_DATA_DIR) + "/" + c.file;
        const std::string pdf = (dir.Path() / "uscita.pdf").string();
        // A failure stops the loop, because the cases share one output path and the next lines
        // would otherwise read the PDF of the previous template.
        ASSERT_EQ(host.EsportaPDF({modello, {"ID_CLI=9001"}, {}, false}, pdf), pdf) << c.file;
        const std::string testo = PdfText(pdf);
        for (const std::string& a : c.attesi) EXPECT_NE(testo.find(a), std::string::npos) << c.file << ": " << a << "\n" << testo;
        // The item's code has a valid EAN-13 check digit: the digits in odd places add up to 28,
        // those in even places to 25, and 28 + 3 * 25 = 103, which needs 7 to reach 110.
        EXPECT_EQ(testo.find("Codice a barre non valido"), std::string::npos) << c.file;
    }
    // Two rows of ET_A: two labels side by side on one line.
    auto p = host.Prepara({std::string(ZEL_REPORTS_DATA_DIR) + "/27-Etichette articoli/Etichette articoli EAN13.zrp", {}, {}, false},
                          false);
    std::vector<double> x;
    for (const auto& it : p.pages.at(0).items)
        if (it.text == "Vite a testa piana") x.push_back(it.x);
    // The same description at 4 and at 74 means two columns 70 apart; the vector also fixes the
    // order, left label first.
    EXPECT_EQ(x, (std::vector<double>{4, 74}));
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
}

// Every report area a window opens has its templates, and they fill from the
// template company: the journal, the open due dates and the customer statement, the
// chart, the currencies, the causals, the stock and a goods receipt. Only the firm's
// own records are added: a customer, a supplier, an item, one invoice entry with its
// due date, its stock and a receipt.
TEST_F(RepViewTest, ShippedLedgerTemplatesFillFromTheTemplatesReferenceData) {
    // The invoice entry balances: 122 in debit on the customer's account against 100 and 22 in
    // credit. The account in CCON is the one repeated in PNCONT, which ties the posting to Rossi
    // Mario. Stock and receipt both hold 5 pieces at 2, hence the "10,00" expected from each.
    Esegui({"INSERT INTO CCC (ID_CLI, N, RAG, CCON, LOCALITA, D) VALUES (9001, 1, 'Rossi Mario', '3000009001', 'Torino', 0)",
            "INSERT INTO FORN (ID_FOR, N, RAG, CCON, D) VALUES (9001, 1, 'Bianchi Forniture', '7000009001', 0)",
            "INSERT INTO AAA (ID_AAA, CODA, DES, ACQ) VALUES (9001, 'VITE-8', 'Vite a testa piana', 2)",
            "INSERT INTO GIACENZA (ID_AAA, ID_M, GIACENZA) VALUES (9001, 1, 5)",
            "INSERT INTO CARICO (ID_CARICO, ID_FOR, DATDOC, NDOCALFA, CS) VALUES (9001, 9001, '2026-03-02', 'B/7', 'C')",
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, QUAN, PREZZO, ID_M, CS) VALUES (9001, 9001, 5, 2, 1, 'C')",
            "INSERT INTO PN (ID_PN, NREG, ID_CAUS, CAUSALE, DATREG, DATDOC, NDOCALFA, TSOGG, NSOGG, RIVA) VALUES "
            "(9001, 1, 1, 'Fattura di vendita Rossi', '2026-03-01', '2026-03-01', '12', 0, 9001, 1)",
            "INSERT INTO PNCONT (ID_PN, CCO, DARAV, CIFRA) VALUES (9001, '3000009001', 'D', 122)",
            "INSERT INTO PNCONT (ID_PN, CCO, DARAV, CIFRA) VALUES (9001, '900101', 'A', 100)",
            "INSERT INTO PNCONT (ID_PN, CCO, DARAV, CIFRA) VALUES (9001, '250101', 'A', 22)",
            "INSERT INTO SCADFA (ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, DATDOC, ID_PAG) VALUES "
            "(9001, 0, '2026-03-31', 0, 0, 122, 9001, '12', '2026-03-01', 1)"});
    struct Caso {
        const char* file;
        std::vector<std::string> variabili;
        std::vector<std::string> attesi;
    };
    // Texts such as "Merci c/vendite" or "EUR" are not inserted above; they have to come from the
    // data the company database starts with. Only the goods receipt needs a variable, to pick its
    // document.
    const std::vector<Caso> casi = {
        {"31-Prima nota/Prima nota.zrp", {}, {"Prima nota", "Fattura di vendita", "Rossi Mario", "Merci c/vendite", "122,00"}},
        {"39-Scadenziario/Scadenze aperte.zrp", {}, {"Scadenze aperte", "Clienti", "Rossi Mario", "31/03/2026", "122,00"}},
        {"39-Scadenziario/Estratto conto clienti.zrp", {}, {"Estratto conto", "Rossi Mario", "3000009001", "Saldo", "122,00"}},
        {"26-Piano dei conti/Piano dei conti con classificazione.zrp", {},
         {"Piano dei conti", "Merci c/vendite", "A.1 Ricavi delle vendite", "Bilancio di chiusura"}},
        {"32-Valute/Elenco valute.zrp", {}, {"Elenco valute", "EUR"}},
        {"34-Causali contabili/Causali contabili.zrp", {}, {"Causali contabili", "Fattura di acquisto", "Merci c/acquisti", "Avere"}},
        {"40-Inventario/Giacenze.zrp", {}, {"Giacenze di magazzino", "Vite a testa piana", "10,00"}},
        {"46-Carico/Carico merci.zrp", {"ID_CARICO=9001"}, {"Carico merci", "Bianchi Forniture", "B/7", "10,00"}},
    };
    TRepView host = Host();
    for (const Caso& c : casi) {
        const std::string modello = std::string(ZEL_REPORTS_DATA_DIR) + "/" + c.file;
        const std::string pdf = (dir.Path() / "uscita.pdf").string();
        ASSERT_EQ(host.EsportaPDF({modello, c.variabili, {}, false}, pdf), pdf) << c.file;
        const std::string testo = PdfText(pdf);
        for (const std::string& a : c.attesi) EXPECT_NE(testo.find(a), std::string::npos) << c.file << ": " << a << "\n" << testo;
    }
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
}
