// The partners' document imports as the user reaches them: the journal preferences'
// "Bridge" page on a copy of the template company, its button, the import window,
// a small file written here, and the documents found in the database.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_ImportaDocumentiVascotta.h"
#include "app/documents/windows/U_ImportaOstrani.h"
#include "app/journal/windows/U_CassettoPNFinestra.h"
#include "app/journal/windows/U_PN.h"
#include "platform/core/DateTime.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;
namespace fs = std::filesystem;

namespace {

// Runs two partner imports, Ostrani from CSV and Vascotta from workbooks, starting at the buttons
// of the preferences' "Bridge" page on a copied company. SetUp commits the master data, loads the
// settings objects and only then registers the windows. Each test writes its input below the
// company's data folder, queues the answers to expected message boxes and starts the import. It
// then compares the preview, the box texts, the rows in the database and the series counter.
// Document numbers start from series 4, set to 120, and the EDI callback records each number in
// order.
class ImportazioniBridge : public ::testing::Test {
protected:
    void SetUp() override {
        root = azienda.DataRoot();
        fs::create_directories(root / "Res");
        // Links the shared resources instead of copying them, and leaves alone the names that the
        // company folder already has.
        for (const auto& e : fs::directory_iterator(ZEL_DOCUMENTS_RES_DIR))
            if (!fs::exists(root / "Res" / e.path().filename()))
                fs::create_symlink(e.path(), root / "Res" / e.path().filename());
        std::ofstream(root / "Res" / "Data.ini") << "[Aziende]\n1=Azienda 1\n";
        ::setenv("ZELVORA_DIR", root.c_str(), 1);
        dati.SetDatabase(azienda.Params(0).database);
        // NUM is the next number to give, not the last one given: with 120 here the first document
        // gets 120, and after three the counter reads 123. CHAR1 holds the code that the Ostrani
        // file uses for a customer, while the workbooks use his name.
        Esegui({
            "UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '01/01/2026') MATCHING (ID)",
            "UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '31/12/2026') MATCHING (ID)",
            // The template's DDT (1, series 4), which the firm's deliveries have brought to
            // 120, and VAT 7 at 22 %.
            "UPDATE NUMERAZIONE SET NUM = 120 WHERE ID_NUM = 4",
            "INSERT INTO CCC (ID_CLI, RAG, URAG, CHAR1, ID_LISTINO, SCONTO, ID_PAG) VALUES (9601, 'Studio Alfa', 'STUDIO ALFA', 'OST1', 1, '10+5', 1)",
            "INSERT INTO CCC (ID_CLI, RAG, URAG, CHAR1, ID_LISTINO, ID_PAG) VALUES (9602, 'Beta Srl', 'BETA SRL', 'OST2', 1, 1)",
            "INSERT INTO AAA (ID_AAA, CODA, DES, ID_IVA) VALUES (9611, 'CART-1', 'Toner nero', 7)",
            "INSERT INTO AAA (ID_AAA, CODA, DES, ID_IVA) VALUES (9612, 'CART-2', 'Toner blu', 7)",
            "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (9621, 1, 9611, 20)",
        });
        // Installed before a window can open a dialog, so that boxes are answered by the scripts
        // queued with Rispondi.
        app.SetModalRunner(modali);
        zelvora::TAmbienteVarGlob ag;
        ag.MessaggioAttenzione = [this](const std::string& t) { avvisi.push_back(t); };
        glob = std::make_unique<zelvora::TVarGlob>(root.string() + "/", ag);
        // Keeps plain pointers to the connection and to glob, so both must exist before it and
        // outlive it.
        vdb = std::make_unique<zelvora::TVariabiliDB>(zelvora::TAmbienteDati{
            &dati, glob.get(), [this](const std::string& t) { avvisi.push_back(t); },
            [this](const std::string& t) { avvisi.push_back(t); }});
        // Reads the values from the database, so it has to come after the rows above are
        // committed.
        vdb->CaricaValori();
        ini = std::make_unique<zelvora::TVariabiliINI>(root.string() + "/");
        zelvora::TAmbientePrimaNota p;
        p.Record.Dati = &dati;
        p.Record.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        p.Record.Messaggio = p.Record.Avviso;
        p.Dialoghi.Avviso = p.Record.Avviso;
        // Hands out plain pointers; ownership stays with the fixture, which outlives the windows
        // opened by its tests.
        p.VariabiliDB = [this] { return vdb.get(); };
        p.VariabiliINI = [this] { return ini.get(); };
        zelvora::ImpostaAmbientePrimaNota(p);
        zelvora::RegistraFinestrePrimaNota();
        a.Documento.Rec = p.Record;
        a.Documento.Attenzione = p.Record.Avviso;
        // The EDI export of each imported document, once it is committed with its number.
        a.Documento.EsportaEdi = [this](int id) {
            edi.push_back(Intero("Select NUMDOC From DOCMAST Where ID_DOC = " + std::to_string(id)));
        };
        // Pins the date that the Ostrani documents get, 31 March 2026, whatever dates their
        // vouchers carry.
        a.Oggi = [] { return zel::EncodeDate(2026, 3, 31); };
        zelvora::ImpostaAmbienteDocumenti(a);
        zelvora::RegistraFinestreDocumenti();
    }
    void TearDown() override {
        // Runs what closing windows still have queued, while the fixture's objects are alive.
        app.ProcessPosted();
        ::unsetenv("ZELVORA_DIR");
    }
    // All statements share one transaction: if one throws, the commit is not reached and none of
    // them counts.
    void Esegui(const std::vector<std::string>& sql) {
        zelvora::TTransazioneDati t(dati);
        for (const std::string& s : sql) t.Tr().Execute(s);
        t.Commit();
    }
    // Returns -1 for no row or NULL, so a count of 0 is a real zero and a missing id can never
    // match a document. It opens its own transaction and thus sees only committed work, which the
    // EDI callback depends on.
    std::int64_t Intero(const std::string& sql) {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, sql);
        return st.Next() && !st.IsNull(0) ? st.GetInt64(0) : -1;
    }
    // Returns an empty text both for no row and for NULL.
    std::string Testo(const std::string& sql) {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, sql);
        return st.Next() && !st.IsNull(0) ? st.GetString(0) : "";
    }
    // The preferences as the journal editor's drawer button opens them, on the page "Bridge".
    zelvora::TFcassettoPN* Bridge() {
        // Null when the window could not be made or has another type; the tests assert on it
        // before pressing anything.
        auto* c = dynamic_cast<zelvora::TFcassettoPN*>(zelvora::CreaFinestraUnaVolta("TFcassettoPN"));
        if (c) c->BridgeClick();
        return c;
    }
    fs::path Scrivi(const std::string& nome, const std::string& testo) {
        const fs::path f = root / nome;
        // Binary mode keeps the CR LF line ends that the tests write into their files.
        std::ofstream(f, std::ios::binary) << testo;
        return f;
    }
    // A workbook with the sheet "FOGLIO1": a heading row, then the rows given as Python lists.
    fs::path Cartella(const std::string& nome, const std::string& righe) {
        const fs::path f = root / nome;
        const fs::path py = root / "cartella.py";
        std::ofstream(py) << "import openpyxl, sys\n"
                             "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'FOGLIO1'\n"
                             "ws.append(['Cliente', 'nDoc', 'dataDoc', 'coda', 'qta', 'Nomedoc', 'G', 'H'])\n"
                             "for r in [" << righe << "]: ws.append(r)\n"
                             "wb.save(sys.argv[1])\n";
        // An empty path reports that the script failed, for instance when openpyxl is not
        // installed.
        if (std::system(("/usr/bin/python3 " + py.string() + " " + f.string()).c_str()) != 0) return {};
        return f;
    }
    // The same in the old binary format (written by the scenarios' own .xls writer).
    fs::path CartellaXls(const std::string& nome, const std::string& righe) {
        const fs::path f = root / nome;
        const fs::path py = root / "cartella_xls.py";
        // The rows are pasted into the list as Python source, so None gives an empty cell and
        // unquoted figures become numbers rather than text.
        std::ofstream(py) << "import sys; sys.path.insert(0, '" ZEL_XLS_PY_DIR "'); import xls\n"
                             "righe = [['Cliente', 'nDoc', 'dataDoc', 'coda', 'qta', 'Nomedoc', 'G', 'H'], " << righe << "]\n"
                             "open(sys.argv[1], 'wb').write(xls.compound(xls.biff(righe, 'FOGLIO1')))\n";
        if (std::system(("/usr/bin/python3 " + py.string() + " " + f.string()).c_str()) != 0) return {};
        return f;
    }
    // The next message box: its text kept, closed with OK.
    void Rispondi() {
        // One call answers one box, and it must come before the action that opens it. The text is
        // taken before the click, because the dialog may be gone afterwards. A form of another
        // type makes the reference cast throw, which fails the test.
        modali->Expect([this](TForm& f) {
            auto& d = dynamic_cast<zelvora::TMsgDlg&>(f);
            mostrati.push_back(d.Msg->Caption());
            d.Ok->Click();
        });
    }

    zel::testing::CompanyCopy azienda{{0}};
    fs::path root;
    zelvora::TSQLConnection dati;
    TApplication app;
    std::shared_ptr<ScriptedModalRunner> modali = std::make_shared<ScriptedModalRunner>();
    // glob comes before vdb, so it is destroyed after it; vdb holds a pointer to it.
    std::unique_ptr<zelvora::TVarGlob> glob;
    std::unique_ptr<zelvora::TVariabiliDB> vdb;
    std::unique_ptr<zelvora::TVariabiliINI> ini;
    zelvora::TAmbienteDocumenti a;
    // avvisi collects the notices sent through the callbacks, mostrati the texts of the boxes that
    // Rispondi closed.
    std::vector<std::string> avvisi, mostrati;
    std::vector<std::int64_t> edi;
};

// Sixteen fields, unnamed ones included. CODICE is field 9 and the four quantities are fields 13
// to 16, the positions that the error messages count by.
const char* const kIntestazione = "ANNO;BUONO;CLIENTE;DATA;;;;;CODICE;DESCRIZIONE;;;RIG;NONF;DANN;GAR\r\n";

// Checks the preview in memory, then the grid that shows it, then what the import leaves in the
// database.
TEST_F(ImportazioniBridge, OstraniPreviewsTheFileAndSavesItsDocumentsNumberedFromTheSeries) {
    // Two lines of one voucher, a customer with only zero quantities, the first customer again.
    const fs::path file = Scrivi("ordine.csv", std::string(kIntestazione) +
                                                   "2026;B1;OST1;01/03/2026;;;;;CART-1;Toner nero;;;3;1;;\r\n"
                                                   "2026;B1;OST1;01/03/2026;;;;;CART-2;Toner blu;;;;;2;\r\n"
                                                   "\r\n"
                                                   "2026;B2;OST2;02/03/2026;;;;;CART-1;Toner nero;;;0;0;0;0\r\n"
                                                   "2026;B3;OST1;05/03/2026;;;;;CART-9;Ignoto;;;1;;;\r\n");
    zelvora::TFcassettoPN* c = Bridge();
    ASSERT_NE(c, nullptr);
    c->OstraniClick();
    auto* o = dynamic_cast<zelvora::TFImportaOstrani*>(zelvora::IstanzaFinestra("TFImportaOstrani"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->ID_NOMEDOC(), 1);
    // Two files are dropped and the first is a .txt that was never written; the import passes over
    // it and takes the CSV.
    o->FileTrascinati({(root / "nota.txt").string(), file.string()});
    EXPECT_EQ(o->cxFile->Text(), "ordine.csv");
    const auto& d = o->Documenti();
    // Three vouchers give three documents: B3 gets its own although its customer already has one,
    // and the blank line adds none.
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].NUMDOC, 120);
    // The numbers are counted on from 120 in the preview, and B2 uses up 121.
    EXPECT_EQ(d[2].NUMDOC, 122);
    EXPECT_EQ(d[0].CLIENTE, "Studio Alfa");
    EXPECT_EQ(d[2].ID_CLI, 9601);
    std::vector<std::string> des;
    for (const auto& r : d[0].Righe) des.push_back(r.DES);
    // One file line gives a row pair for each quantity that is not zero: CART-1 with 3 and 1 gives
    // two pairs, CART-2 with 2 gives one. With the voucher heading that makes 7 rows.
    EXPECT_EQ(des, (std::vector<std::string>{"Buono/Ordine N. B1 Del: 01/03/2026", "Toner nero", "Cartuccia rigenerata ",
                                             "Toner nero", "Cartuccia non funzionante ", "Toner blu",
                                             "Cartuccia danneggiata "}));
    // Only the regenerated row is priced: 3 × 20.00 less 10+5 (14.5 %), VAT 22 %.
    EXPECT_EQ(d[0].Righe[1].IMPONIBILE, zel::Currency::Parse("51.30"));
    // The discounts are taken one after the other: 60.00 less 10 % is 54.00, less 5 % is 51.30.
    // Times 1.22 is 62.586, kept here with its third decimal.
    EXPECT_EQ(d[0].Righe[1].IMPORTO, zel::Currency::Parse("62.586"));
    EXPECT_TRUE(d[0].Righe[3].PREZZO.IsZero());
    // With all quantities zero only the voucher heading is left, yet the document still exists.
    ASSERT_EQ(d[1].Righe.size(), 1u);
    // CART-9 matches no item: the row keeps the description from the file and has item id 0.
    EXPECT_EQ(d[2].Righe[1].ID_AAA, 0);
    // The documents shown open, each on its own rows with their totals.
    const zel::ui::TDBLevelGrid& g = *o->gDocumenti;
    // Finds a column by its field name, so the checks do not depend on the order of the columns;
    // -1 when the grid has no such field.
    const auto colonna = [&g](zel::ui::TGridLevelKind livello, const std::string& campo) {
        for (int c = 0; c < g.ColumnCount(livello); ++c)
            if (g.Columns(livello, c).FieldName == campo) return c;
        return -1;
    };
    ASSERT_EQ(g.MasterCount(), 3);
    EXPECT_TRUE(g.Expanded(0) && g.Expanded(1) && g.Expanded(2));
    EXPECT_EQ(g.MasterText(2, colonna(zel::ui::glMaster, "NUMDOC")), "122");
    EXPECT_EQ(g.MasterText(2, colonna(zel::ui::glMaster, "CLIENTE")), "Studio Alfa");
    EXPECT_EQ(g.DetailCount(0), 7);
    EXPECT_EQ(g.DetailCount(1), 1);
    EXPECT_EQ(g.DetailText(2, 1, colonna(zel::ui::glDetail, "DES")), "Ignoto");
    // The grid rounds 62.586 to two decimals; the row itself keeps the exact amount.
    EXPECT_EQ(g.DetailText(0, 1, colonna(zel::ui::glDetail, "IMPORTO")), "62,59");
    // 3 regenerated + 1 not working + 2 damaged = 6 pieces; the text rows add nothing.
    EXPECT_EQ(g.FooterText(0, colonna(zel::ui::glDetail, "QUANTITA")), "6");
    EXPECT_EQ(g.FooterText(0, colonna(zel::ui::glDetail, "IMPONIBILE")), "51,30");
    EXPECT_EQ(g.FooterText(0, colonna(zel::ui::glDetail, "IMPORTO")), "62,59");

    // With this box ticked the window closes itself after the import, which is checked once the
    // posted messages have run.
    o->cxChiudi->SetChecked(true);
    o->ImportaClick();
    app.ProcessPosted();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFImportaOstrani"), nullptr);
    // The documents carry the date supplied by Oggi, not the voucher dates of 1, 2 and 5 March.
    EXPECT_EQ(Intero("Select Count(*) From DOCMAST Where ID_NOMEDOC = 1 And NUMDOC Between 120 And 122 And DATDOC = '2026-03-31'"), 3);
    // Three documents took 120 to 122, so the next free number is 123.
    EXPECT_EQ(Intero("Select NUM From NUMERAZIONE Where ID_NUM = 4"), 123);
    EXPECT_EQ(Intero("Select Count(*) From DOCMAST_NUMERI Where ID_NUM = 4 And ANNO = 2026"), 3);
    const std::int64_t primo = Intero("Select ID_DOC From DOCMAST Where ID_NOMEDOC = 1 And NUMDOC = 120");
    EXPECT_EQ(Intero("Select ID_CLI From DOCMAST Where ID_DOC = " + std::to_string(primo)), 9601);
    EXPECT_EQ(Intero("Select Count(*) From DOCDET Where ID_DOC = " + std::to_string(primo)), 7);
    // Compared as text, so that the decimals are checked exactly and not through a floating-point
    // value.
    EXPECT_EQ(Testo("Select Cast(Sum(IMPONIBILE) As Varchar(20)) From DOCDET Where ID_DOC = " + std::to_string(primo)), "51.30");
    // The numbers come in document order. An export called before its document was committed would
    // have recorded -1.
    EXPECT_EQ(edi, (std::vector<std::int64_t>{120, 121, 122}));
    // The sales editor shows the first document.
    auto* e = dynamic_cast<zelvora::TFDocumentiAccompagnatori*>(zelvora::IstanzaFinestra("TFDocumentiAccompagnatori"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Documento().Testa().ID_DOC(), primo);
    // The streamed front() is evaluated only when the check fails, so an empty list does no harm
    // here.
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    e->Close();
    c->Close();
}

// The same import with another document name: "Fattura" numbers from series 2 and posts a journal
// entry. The customer therefore gets an account in CCON first.
TEST_F(ImportazioniBridge, OstraniPostsAnInvoiceOfANameThatPosts) {
    // The template's "Fattura" (10, causal 1, series 2 brought to 120 by the firm).
    Esegui({"UPDATE NUMERAZIONE SET NUM = 120 WHERE ID_NUM = 2",
            "UPDATE CCC SET CCON = '3000009601' WHERE ID_CLI = 9601"});
    zelvora::TFcassettoPN* c = Bridge();
    ASSERT_NE(c, nullptr);
    c->OstraniClick();
    auto* o = dynamic_cast<zelvora::TFImportaOstrani*>(zelvora::IstanzaFinestra("TFImportaOstrani"));
    ASSERT_NE(o, nullptr);
    // Replaces the preselected delivery note; it is set before the file is opened, so the preview
    // is already built for the invoice.
    o->cxNomeDoc->SetItemIndex(o->cxNomeDoc->Items().IndexOf("Fattura"));
    const fs::path file =
        Scrivi("fattura.csv", std::string(kIntestazione) + "2026;B1;OST1;01/03/2026;;;;;CART-1;Toner nero;;;3;;;\r\n");
    o->ApriFile(file.string());
    ASSERT_EQ(o->Documenti().size(), 1u);
    // Queued so that a box, if one opened, would leave its text in mostrati and show up in the
    // next check.
    Rispondi();
    o->ImportaClick();
    EXPECT_EQ(mostrati, std::vector<std::string>{});
    const std::int64_t id = Intero("Select ID_DOC From DOCMAST Where ID_NOMEDOC = 10 And NUMDOC = 120");
    ASSERT_GT(id, 0);
    // Exactly one journal entry points at the invoice.
    EXPECT_EQ(Intero("Select Count(*) From PN Where ID_DOC = " + std::to_string(id)), 1);
    // 62.586 becomes 62.59 on the document. If this fails, the streamed query prints the parts
    // that make up the total.
    EXPECT_EQ(Testo("Select Cast(TOTALEFATTURA As Varchar(20)) From DOCMAST Where ID_DOC = " + std::to_string(id)), "62.59")
        << Testo("Select TOTIMPONIBILE || ' ' || TOTIVA || ' ' || Coalesce(TOTSPESE, 0) || ' ' || Coalesce(ID_IVA, -1) || ' ' || Coalesce(PAG_SP, 0) || ' ' || Coalesce(BOLLO_IMP, 0) From DOCMAST Where ID_DOC = " + std::to_string(id));
    // The file just imported, dropped again, is not read a second time.
    o->FileTrascinati({file.string()});
    // The import remembers the file it has just taken, so dropping it again leaves the list empty.
    EXPECT_TRUE(o->Documenti().empty());
    if (auto* e = zelvora::IstanzaFinestra("TFDocumentiAccompagnatori")) e->Close();
    o->Close();
    c->Close();
}

// Refusals come at two moments: a malformed file when it is opened, an unknown customer only when
// the import is started.
TEST_F(ImportazioniBridge, OstraniRefusesAFileOrADocumentItCannotTakeAndWritesNothing) {
    struct Caso {
        const char* file;
        std::string testo, messaggio;
    };
    // A wrong heading, a line with too few fields, and a quantity that is not whole. Lines are
    // counted from the heading as 1, so the short third line is "Riga 3"; the good line above it
    // is dropped as well.
    const Caso casi[] = {
        {"senza.csv", "NUMERO;BUONO\r\n2026;B1;OST1\r\n", "File: senza.csv non conforme al formato !"},
        {"corta.csv", std::string(kIntestazione) + "2026;B1;OST1;01/03/2026;;;;;CART-1;Toner nero;;;3;1;;\r\n2026;B1;OST1\r\n",
         "Riga 3: 3 campi invece di 16. Nessuna riga è stata letta."},
        {"quantita.csv", std::string(kIntestazione) + "2026;B1;OST1;01/03/2026;;;;;CART-1;Toner nero;;;3,5;;;\r\n",
         "Riga 2, campo 13: la quantità \"3,5\" non è un numero intero. Nessuna riga è stata letta."},
    };
    zelvora::TFcassettoPN* c = Bridge();
    ASSERT_NE(c, nullptr);
    c->OstraniClick();
    auto* o = dynamic_cast<zelvora::TFImportaOstrani*>(zelvora::IstanzaFinestra("TFImportaOstrani"));
    ASSERT_NE(o, nullptr);
    for (const Caso& k : casi) {
        // Cleared for each file, so the comparison below covers only the box of that file.
        mostrati.clear();
        Rispondi();
        o->ApriFile(Scrivi(k.file, k.testo).string());
        EXPECT_EQ(mostrati, std::vector<std::string>{k.messaggio}) << k.file;
        EXPECT_TRUE(o->Documenti().empty()) << k.file;
    }
    // A customer code nobody has: the import is refused before anything is written.
    o->ApriFile(Scrivi("ignoto.csv", std::string(kIntestazione) +
                                         "2026;B1;OST1;01/03/2026;;;;;CART-1;Toner nero;;;3;;;\r\n"
                                         "2026;B2;NESSUNO;01/03/2026;;;;;CART-1;Toner nero;;;1;;;\r\n")
                    .string());
    // An unknown customer code does not stop the preview: both documents are listed, numbered 120
    // and 121.
    ASSERT_EQ(o->Documenti().size(), 2u);
    mostrati.clear();
    Rispondi();
    o->ImportaClick();
    // The message names 121, the second document. The first one is valid but is not written
    // either: the import takes all documents or none.
    EXPECT_EQ(mostrati, std::vector<std::string>{"Il documento N° 121 non ha un cliente: nessun cliente con codice "
                                                 "\"NESSUNO\". Nessun documento è stato importato."});
    EXPECT_EQ(Intero("Select Count(*) From DOCMAST Where ID_NOMEDOC = 1"), 0);
    // The counter still reads 120, so the refused import used up no number.
    EXPECT_EQ(Intero("Select NUM From NUMERAZIONE Where ID_NUM = 4"), 120);
    EXPECT_TRUE(edi.empty());
    o->Close();
    c->Close();
}

// An installation made for Vascotta (its settings file in the program folder).
TEST_F(ImportazioniBridge, VascottaMakesOneDocumentPerLineAndListsTheLinesItSkips) {
    // Beta gets VAT code 10 and a second price list, to show that the customer's code wins over
    // the item's 7 and that the second list is tried as well.
    Esegui({"UPDATE CCC SET ID_IVA = 7 WHERE ID_CLI = 9601",
            "UPDATE CCC SET ID_IVA = 10, ID_LISTINO2 = 2 WHERE ID_CLI = 9602"});  // the template's 4 %
    // Must exist before the page is opened: its presence turns the button into "Importa Vascotta".
    std::ofstream(root / "vascotta.ini") << "[GENERAL]\n";
    // Number 0 or an empty cell means the next number of the series, while 500 is taken as given.
    // Customer and document name match whatever their case. Column G is a free text and H a price
    // of the line's own, where 0 or empty sends the import to the price lists.
    const fs::path file = Cartella("vascotta.xlsx",
                                   "['Studio Alfa', 0, '15/03/2026', 'CART-1', 2, 'DDT', 'Consegna urgente', 0],"
                                   "['beta srl', None, '15/03/2026', 'CART-2', 1, 'ddt', None, None],"
                                   "['Studio Alfa', 500, '16/03/2026', 'CART-1', 1, 'DDT', None, 12.5],"
                                   "['Ignoto', 0, '16/03/2026', 'CART-1', 1, 'DDT', None, 0]");
    ASSERT_FALSE(file.empty());
    zelvora::TFcassettoPN* c = Bridge();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->BtnMelvani->Caption(), "Importa Vascotta");
    c->MelvaniClick();
    auto* v = dynamic_cast<zelvora::TFImportaDocumentiVascotta*>(zelvora::IstanzaFinestra("TFImportaDocumentiVascotta"));
    ASSERT_NE(v, nullptr);
    v->cxFILE_IMP->SetText(file.string());
    v->ApriClick();
    // Opening the file also stores its path in the settings file, from which it is read back here.
    EXPECT_EQ(zelvora::LeggiFileVascotta((root / "vascotta.ini").string()), file.string());
    // The line with the unknown customer is loaded too; it is skipped only during the import.
    ASSERT_EQ(v->Righe().RecordCount(), 4);
    // Closed while its import runs (the progress lets the event through): refused, the run goes on.
    app.Post([v] { v->Close(); });
    // Two answers for two boxes: the refused close in the middle of the run, then the final
    // report.
    Rispondi();
    Rispondi();
    v->ImportaClick();
    // Sheet rows are counted with the heading as 1, so the fourth data line is "Riga 5". Here an
    // unknown customer costs only his own line; the other three are imported.
    EXPECT_EQ(mostrati, (std::vector<std::string>{"Salvare le modifiche prima di chiudere la finestra !",
                                                  "Finito\r\nRighe non importate:\r\nRiga 5: non trovati cliente \"Ignoto\""}));
    app.ProcessPosted();
    // The close posted during the run was refused for good and does not take effect later.
    ASSERT_EQ(zelvora::IstanzaFinestra("TFImportaDocumentiVascotta"), v);
    EXPECT_EQ(v->Righe().RecordCount(), 0);
    // Gives the id as text for pasting into SQL. A missing document yields "-1", which finds no
    // rows.
    auto doc = [this](int numero) {
        return std::to_string(Intero("Select ID_DOC From DOCMAST Where ID_NOMEDOC = 1 And NUMDOC = " + std::to_string(numero)));
    };
    // The price from the first list; the free text as a row of its own.
    EXPECT_EQ(Testo("Select PREZZO || ' ' || FIX || ' ' || IMPONIBILE || ' ' || ID_IVA From DOCDET Where ID_AAA = 9611 And ID_DOC = " + doc(120)),
              "20.00000 1 40.00 7");
    // The free text sits on a row with item id -1, separate from the priced row: 2 pieces at 20.00
    // make 40.00, without the customer's 10+5 discount.
    EXPECT_EQ(Testo("Select MEMO From DOCDET Where ID_AAA = -1 And ID_DOC = " + doc(120)), "Consegna urgente");
    EXPECT_EQ(Intero("Select CP From DOCMAST Where ID_DOC = " + doc(120)), 99);
    // No price on either list: 0 and the second list; the customer's VAT code on the row.
    EXPECT_EQ(Testo("Select PREZZO || ' ' || FIX || ' ' || ID_IVA From DOCDET Where ID_DOC = " + doc(121)), "0.00000 2 10");
    // The line's own price and number.
    EXPECT_EQ(Testo("Select PREZZO || ' ' || FIX From DOCDET Where ID_DOC = " + doc(500)), "12.50000 -1");
    // Only 120 and 121 came from the series; the document numbered 500 by its line did not move
    // the counter.
    EXPECT_EQ(Intero("Select NUM From NUMERAZIONE Where ID_NUM = 4"), 122);
    // All three numbers are recorded for the year, the given 500 included.
    EXPECT_EQ(Intero("Select Count(*) From DOCMAST_NUMERI Where ID_NUM = 4 And ANNO = 2026"), 3);
    EXPECT_EQ(edi, (std::vector<std::int64_t>{120, 121, 500}));
    v->Close();
    c->Close();
}

// The old binary workbook is read by its sheet "FOGLIO1"; its numbers are numbers,
// whatever their decimals.
TEST_F(ImportazioniBridge, VascottaReadsAnOldBinaryWorkbookBySheetName) {
    std::ofstream(root / "vascotta.ini") << "[GENERAL]\n";
    // Fractions and whole numbers are mixed in both numeric columns, so a reader that handled only
    // one way of storing them would fail here.
    const fs::path file = CartellaXls("vascotta.xls",
                                      "['Studio Alfa', 500, '16/03/2026', 'CART-1', 1.5, 'DDT', 'Nota', 2.125],"
                                      "['Studio Alfa', 501, '17/03/2026', 'CART-1', 1000, 'DDT', None, 1234.5]");
    ASSERT_FALSE(file.empty());
    zelvora::TFcassettoPN* c = Bridge();
    ASSERT_NE(c, nullptr);
    c->MelvaniClick();
    auto* v = dynamic_cast<zelvora::TFImportaDocumentiVascotta*>(zelvora::IstanzaFinestra("TFImportaDocumentiVascotta"));
    ASSERT_NE(v, nullptr);
    v->cxFILE_IMP->SetText(file.string());
    v->ApriClick();
    // Opening must show no box; the first box of this test is the "Finito" after the import,
    // answered below.
    EXPECT_TRUE(mostrati.empty()) << mostrati.front();
    ASSERT_EQ(v->Righe().RecordCount(), 2);
    Rispondi();
    v->ImportaClick();
    EXPECT_EQ(mostrati, std::vector<std::string>{"Finito"});
    auto riga = [this](int numero) {
        return Testo("Select QUANTITA || ' ' || PREZZO From DOCDET Where ID_AAA = 9611 And ID_DOC = "
                     "(Select ID_DOC From DOCMAST Where ID_NOMEDOC = 1 And NUMDOC = " + std::to_string(numero) + ")");
    };
    // The texts show the stored scales, four decimals for the quantity and five for the price, so
    // 2.125 has to arrive unrounded.
    EXPECT_EQ(riga(500), "1.5000 2.12500");
    EXPECT_EQ(riga(501), "1000.0000 1234.50000");
    // Unlike Ostrani, this import dates the document from the line's own cell.
    EXPECT_EQ(Testo("Select Cast(DATDOC As Varchar(10)) From DOCMAST Where ID_NOMEDOC = 1 And NUMDOC = 501"), "2026-03-17");
    // A workbook without that sheet is refused, naming it.
    mostrati.clear();
    {
        // The block closes the script file before Python is started on it.
        std::ofstream py(root / "altro.py");
        py << "import sys; sys.path.insert(0, '" ZEL_XLS_PY_DIR "'); import xls\n"
              "open(sys.argv[1], 'wb').write(xls.compound(xls.biff([['a']], 'Dati')))\n";
    }
    ASSERT_EQ(std::system(("/usr/bin/python3 " + (root / "altro.py").string() + " " + (root / "altro.xls").string()).c_str()), 0);
    v->cxFILE_IMP->SetText((root / "altro.xls").string());
    Rispondi();
    v->ApriClick();
    ASSERT_EQ(mostrati.size(), 1u);
    // Only the part naming the missing sheet is looked for, as the rest of the message is not
    // fixed by this test.
    EXPECT_NE(mostrati[0].find("manca il foglio \"FOGLIO1\""), std::string::npos) << mostrati[0];
    EXPECT_EQ(v->Righe().RecordCount(), 0);
    v->Close();
    c->Close();
}

// A bad cell stops the reading of the file, a repeated number stops the import; neither leaves
// anything in the database.
TEST_F(ImportazioniBridge, VascottaRefusesAnUnreadableCellOrANumberGivenTwiceAndWritesNothing) {
    std::ofstream(root / "vascotta.ini") << "[GENERAL]\n";
    zelvora::TFcassettoPN* c = Bridge();
    ASSERT_NE(c, nullptr);
    c->MelvaniClick();
    auto* v = dynamic_cast<zelvora::TFImportaDocumentiVascotta*>(zelvora::IstanzaFinestra("TFImportaDocumentiVascotta"));
    ASSERT_NE(v, nullptr);
    v->cxFILE_IMP->SetText(Cartella("male.xlsx", "['Studio Alfa', 0, '15/03/2026', 'CART-1', 'due', 'DDT', None, 0]").string());
    Rispondi();
    v->ApriClick();
    // The cell is named as in the sheet: quantity is the fifth column, E, and the first data line
    // is row 2.
    EXPECT_EQ(mostrati, std::vector<std::string>{"ERRORE!\r\nCella E2: quantità \"due\" non valido. Nessuna riga è stata letta."});
    EXPECT_EQ(v->Righe().RecordCount(), 0);
    mostrati.clear();
    // The first line is valid and takes its number from the series; the other two both ask for 500
    // in 2026.
    v->cxFILE_IMP->SetText(Cartella("doppio.xlsx", "['Studio Alfa', 0, '15/03/2026', 'CART-1', 1, 'DDT', None, 0],"
                                                   "['Studio Alfa', 500, '15/03/2026', 'CART-1', 1, 'DDT', None, 0],"
                                                   "['Studio Alfa', 500, '16/03/2026', 'CART-1', 1, 'DDT', None, 0]")
                               .string());
    v->ApriClick();
    // The repeated number does not prevent loading; it is found only when the import starts.
    ASSERT_EQ(v->Righe().RecordCount(), 3);
    Rispondi();
    v->ImportaClick();
    // The message points at the second use of 500, the third data line, which is row 4 with the
    // heading counted.
    EXPECT_EQ(mostrati, std::vector<std::string>{"Riga 4: il numero 500 di DDT del 2026 è già stato dato a un altro "
                                                 "documento. Nessun documento è stato importato."});
    EXPECT_EQ(Intero("Select Count(*) From DOCMAST Where ID_NOMEDOC = 1"), 0);
    // The valid first line was not written either, so the series has not moved.
    EXPECT_EQ(Intero("Select NUM From NUMERAZIONE Where ID_NUM = 4"), 120);
    // The rows stay loaded after a refusal, whereas a finished import empties the list.
    EXPECT_EQ(v->Righe().RecordCount(), 3);
    v->Close();
    c->Close();
}

}  // namespace
