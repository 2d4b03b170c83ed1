#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/U_ObjComuni.h"
#include "app/reports/U_RepView.h"
#include "platform/db/Statement.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Process.h"
#include "platform/report/Output.h"
#include "testing/CompanyTemplate.h"

using namespace zelvora;
namespace fs = std::filesystem;

namespace {

std::string PdfText(const std::string& pdf) {
    auto r = zel::os::Run({"pdftotext", "-layout", pdf, "-"});
    return r.stdoutText;
}

class RepViewTest : public zel::testing::CompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        auto p = Company().Params(0);
        dati.SetDatabase(p.database);
        dati.SetUser_Name(p.user);
        dati.SetPassword(p.password);
        amb.Dati = &dati;
        datiReport.Azienda = {{"Ragione sociale", "Figli d'Italia"}, {"Indirizzo", "Via Roma 1"}, {"Cap", "00100"},
                              {"Provincia", "RM"}, {"PIva", "01234567890"}, {"CFisc", "01234567890"}};
        datiReport.ZelDir = dir.Path().string();
        datiReport.ReportDir = (dir.Path() / "Report").string() + "/";
    }
    void TearDown() override {
        dati.Close();
        CompanyTest::TearDown();
    }
    TRepView Host() {
        TRepView::Porte porte;
        porte.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        porte.Domanda = [this](const std::string& t) {
            domande.push_back(t);
            return risposta;
        };
        return TRepView(amb, [this] { return datiReport; }, porte);
    }
    void Esegui(const std::vector<std::string>& sql) {
        TTransazioneDati t(dati);
        for (const auto& s : sql) t.Tr().Execute(s);
        t.Commit();
    }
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

const std::string kFattura = std::string(ZEL_REPORTS_DATA_DIR) + "/01-Vendite/Fattura.zrp";

}  // namespace

// The shipped invoice template prints a real document of a company database.
TEST_F(RepViewTest, InvoiceFromTheCompanyDatabaseToPdf) {
    Esegui({"INSERT INTO CCC (ID_CLI, RAG, INDI, CAP, LOCALITA, PROV) VALUES (9001, 'Rossi Mario', 'Via Po 2', '10100', 'Torino', 'TO')",
            "INSERT INTO IVA (ID_IVA, IV_A, ALIVA) VALUES (9001, 'Iva 22', 22)",
            "INSERT INTO IVA (ID_IVA, IV_A, ALIVA) VALUES (9002, 'Iva 4', 4)",
            "INSERT INTO DOCMAST (ID_DOC, ID_CLI, NUMDOC, DATDOC, TOTIMPONIBILE, TOTIVA, TOTALEFATTURA) "
            "VALUES (9001, 9001, 12, '2026-03-15', 110.00, 22.40, 132.40)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_IVA, MEMO, QUANTITA, PREZZO, IMPONIBILE, IMPORTO) VALUES (9001, 9001, 9001, 'Viti inox', 10, 10, 100, 122)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_IVA, MEMO, QUANTITA, PREZZO, IMPONIBILE, IMPORTO) VALUES (9002, 9001, 9002, 'Pane', 2, 5, 10, 10.40)"});
    TRepView host = Host();
    TRichiestaReport r{kFattura, {"ID_DOC=9001"}, {}, false};
    std::string pdf = (dir.Path() / "Fattura 12.PDF").string();
    EXPECT_EQ(host.EsportaPDF(r, pdf), pdf);
    std::string text = PdfText(pdf);
    for (const char* atteso : {"Figli d'Italia", "Fattura n. 12", "del 15/03/2026", "Rossi Mario", "Viti inox", "100,00",
                               "Aliquota IVA 4%", "Imponibile al 4%: 10,00", "Aliquota IVA 22%", "Imponibile al 22%: 100,00",
                               "Totale fattura", "132,40", "Pagina 1 di 1"})
        EXPECT_NE(text.find(atteso), std::string::npos) << atteso << "\n" << text;
    EXPECT_LT(text.find("Pane"), text.find("Viti inox"));  // 4% before 22%

    // The first page as a picture, kept as an artefact of the run.
    auto p = host.Prepara(r, false);
    QImage img = zel::report::RenderPage(p, 0, 100);
    ASSERT_TRUE(img.save(QString::fromStdString(std::string(ZEL_REPORTS_ARTIFACT_DIR) + "/fattura-pagina1.png")));

    // A test print carries the overlay on every page.
    r.Prova = true;
    host.EsportaPDF(r, pdf);
    auto raw = zel::os::Run({"pdftotext", "-raw", pdf, "-"}).stdoutText;
    EXPECT_NE(raw.find("fattura di prova"), std::string::npos) << raw;
    auto prova = host.Prepara(r, false);
    ASSERT_TRUE(zel::report::RenderPage(prova, 0, 100).save(
        QString::fromStdString(std::string(ZEL_REPORTS_ARTIFACT_DIR) + "/fattura-di-prova-pagina1.png")));

    // The delivery note of the same document: goods and quantities, no prices.
    std::string ddt = (dir.Path() / "DDT 12.PDF").string();
    host.EsportaPDF({std::string(ZEL_REPORTS_DATA_DIR) + "/01-Vendite/DDT.zrp", {"ID_DOC=9001"}, {}, false}, ddt);
    std::string testoDdt = PdfText(ddt);
    for (const char* atteso : {"Documento di trasporto n. 12", "Rossi Mario", "Viti inox", "10,00", "Firma del vettore"})
        EXPECT_NE(testoDdt.find(atteso), std::string::npos) << atteso << "\n" << testoDdt;
    EXPECT_EQ(testoDdt.find("132,40"), std::string::npos);
}

TEST_F(RepViewTest, VariablesQuotingAndNoConnectionParameters) {
    TRepView host = Host();
    zel::report::Template t;
    host.CaricaDatiAz(t, "/x/Fattura.zrp");
    EXPECT_EQ(*t.FindVariable("Ragione sociale"), "'Figli d''Italia'");
    EXPECT_EQ(*t.FindVariable("DbParam"), "''");
    EXPECT_EQ(*t.FindVariable("Logo"), "'" + datiReport.ReportDir + "N-o-L-o-g-o.jpg'");
    TRepView::CaricaVariabili(t, {"OGGETTO=a=b", "NOTE=l'altro"});
    EXPECT_EQ(*t.FindVariable("OGGETTO"), "'a=b'");
    EXPECT_EQ(*t.FindVariable("NOTE"), "'l''altro'");
    // a filled template written out carries no connection parameters
    std::string testo = zel::report::SaveTemplate(t);
    EXPECT_EQ(testo.find(dati.Password().empty() ? "masterkey" : dati.Password()), std::string::npos);

    // a missing or foreign template: the warning, nothing printed
    host.ReportStampa({(dir.Path() / "manca.zrp").string()}, 1, "");
    host.ReportStampa({(dir.Path() / "vecchio.fr3").string()}, 1, "");
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Il report selezionato non esiste !", "Il report selezionato non esiste !"}));
}

// Importing a template: the area named in its description is proposed; a name
// with a path separator is refused; a file that is not a template is refused.
TEST_F(RepViewTest, ImportProposesTheAreaAndKeepsTheNamePlain) {
    fs::create_directories(dir.Path() / "Report" / "01-Vendite");
    fs::create_directories(dir.Path() / "Report" / "16-Autofattura");
    const std::string rd = (dir.Path() / "Report").string() + "/";
    std::string f = (dir.Path() / "Nuovo.zrp").string();
    std::ofstream(f) << "<report name='n' description='16-Autofattura'><page/></report>";
    TImportaReport p = PreparaImportazione(f, rd);
    ASSERT_EQ(p.Cartelle.size(), 2u);
    EXPECT_EQ(p.Cartelle[static_cast<std::size_t>(p.Cartella)], "16-Autofattura");
    EXPECT_EQ(p.Nome, "Nuovo");
    EXPECT_EQ(ImportaReport(f, rd, "16-Autofattura", "Nuovo"), rd + "16-Autofattura/Nuovo.zrp");
    EXPECT_TRUE(fs::exists(rd + "16-Autofattura/Nuovo.zrp"));
    EXPECT_THROW(ImportaReport(f, rd, "16-Autofattura", "../../fuori"), zel::report::ReportError);
    std::ofstream(dir.Path() / "x.zrp") << "<!DOCTYPE r [<!ENTITY e 'x'>]><report/>";
    EXPECT_THROW(PreparaImportazione((dir.Path() / "x.zrp").string(), rd), zel::report::ReportError);
}

// A journal print: the PDF goes to the queue, then the template's results drive the
// bookkeeping once the user confirms the print went well.
TEST_F(RepViewTest, PrintingAJournalRunsItsBookkeeping) {
    std::string f = (dir.Path() / "Giornale.zrp").string();
    std::ofstream(f) << R"X(<report name="Giornale"><page/>
      <band kind="title" height="10"><text w="100" h="6">Libro giornale</text></band>
      <result name="VNRiga" value="41"/><result name="VNPagina" value="5"/>
      <result name="Dal" value="'01/01/2026'"/><result name="Al" value="'31/12/2026'"/>
      <afterprint kind="PN"/></report>)X";
    TRepView::Porte porte;
    std::vector<std::string> code;
    porte.Stampa = [&](const std::string& pdf, const std::string& coda, int copie) {
        EXPECT_TRUE(fs::exists(pdf));
        EXPECT_NE(PdfText(pdf).find("Libro giornale"), std::string::npos);
        code.push_back(coda + "/" + std::to_string(copie));
    };
    porte.Domanda = [this](const std::string& t) {
        domande.push_back(t);
        return true;
    };
    TRepView host(amb, [this] { return datiReport; }, porte);
    host.ReportStampa({f}, 2, "Ufficio");
    EXPECT_EQ(code, std::vector<std::string>{"Ufficio/2"});
    EXPECT_EQ(domande, std::vector<std::string>{"La stampa è andata a buon fine ?"});
    EXPECT_EQ(App(53), "41");
    EXPECT_EQ(App(54), "5");
}

// After-print bookkeeping: settlement carries, VAT register period, journal counters.
TEST_F(RepViewTest, AfterPrintBookkeeping) {
    TRepView host = Host();
    zel::report::Template liq;
    liq.afterPrint = {"LIQ"};
    using zel::report::RValue;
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
    host.DopoStampa(liq, {{"StampaOK", RValue::Text("0")}, {"TotGen", RValue::Number(zel::Currency::Parse("-1"))}}, "x");
    EXPECT_TRUE(domande.empty());
    EXPECT_EQ(App(57), "0");

    zel::report::Template iva;
    iva.afterPrint = {"IVA"};
    auto data = [](int y, int m, int d) { return RValue::DateTime(zel::EncodeDate(y, m, d)); };
    std::string ini = (dir.Path() / "Report.INI").string();
    host.DopoStampa(iva, {{"StampaOK", RValue::Text("1")}, {"Dal", data(2026, 1, 1)}, {"Al", data(2026, 1, 31)},
                          {"VNRiga", RValue::Integer(3)}, {"IDRIva", RValue::Integer(1)}},
                    "/r/RegIva.zrp");
    host.DopoStampa(iva, {{"StampaOK", RValue::Text("1")}, {"Dal", data(2026, 1, 1)}, {"Al", data(2026, 3, 31)},
                          {"VNRiga", RValue::Integer(3)}, {"IDRIva", RValue::Integer(1)}},
                    "/r/RegIva.zrp");
    {
        zel::ini::TIniFile f(ini);
        EXPECT_EQ(f.ReadString("RegIva.zrp", "PeriodoM", ""), "1");
        EXPECT_EQ(f.ReadString("General", "PeriodoM", ""), "1");
    }
    fs::remove(ini);
    host.DopoStampa(iva, {{"StampaOK", RValue::Text("1")}, {"Dal", data(2026, 1, 1)}, {"Al", data(2026, 1, 15)}}, "/r/RegIva.zrp");
    EXPECT_FALSE(fs::exists(ini));

    zel::report::Template pn;
    pn.afterPrint = {"PN"};
    risposta = false;  // "Annulla": nothing changes
    host.DopoStampa(pn, {{"VNRiga", RValue::Integer(40)}, {"VNPagina", RValue::Integer(4)}}, "x");
    EXPECT_NE(App(53), "40");
    risposta = true;
    host.DopoStampa(pn, {{"VNRiga", RValue::Integer(40)}, {"VNPagina", RValue::Integer(4)}, {"Dal", data(2026, 1, 1)},
                         {"Al", data(2026, 12, 31)}},
                    "x");
    EXPECT_EQ(App(53), "40");
    EXPECT_EQ(App(54), "4");
}
