// The pick-order package as the main window's "FPickOrder" makes it, on a copy of the
// template company: the archive checked by unzip and zipinfo, its database by SQLite.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_PickOrder.h"
#include "platform/core/DateTime.h"
#include "platform/db/Sqlite.h"
#include "platform/os/Process.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;
namespace fs = std::filesystem;

namespace {

// Runs the pick-order export window headless against a fixture company and judges it by the files
// it leaves on disk. SetUp seeds a copied database and folders, points the document environment at
// them and registers the windows; Apri then opens the form through the main window, and each test
// sets its controls and clicks the export. The result is read back with external zip tools and
// with SQLite, through Database and Righe. Messages from the window gather in one shared list,
// which the tests compare whole, so it must be emptied before a second export in the same test.
class PickOrder : public ::testing::Test {
protected:
    void SetUp() override {
        root = azienda.DataRoot();
        fs::create_directories(root / "Res");
        // Names the copy already has are skipped: create_symlink throws on an existing path, and
        // the copy's own file is to win over the shared resource.
        for (const auto& e : fs::directory_iterator(ZEL_DOCUMENTS_RES_DIR))
            if (!fs::exists(root / "Res" / e.path().filename()))
                fs::create_symlink(e.path(), root / "Res" / e.path().filename());
        // Opening an ofstream truncates, and through a symlink it would empty the shared resource
        // itself. It therefore runs only when neither the copy nor the links supplied the file.
        if (!fs::exists(root / "Res/Data.ini")) std::ofstream(root / "Res/Data.ini").close();
        ::setenv("ZELVORA_DIR", root.c_str(), 1);
        // "uscita" has to exist even when nothing is exported, since fs::is_empty throws on a
        // missing path.
        for (const char* d : {"programma", "Report", "Img", "uscita"}) fs::create_directories(root / d);
        dati.SetDatabase(azienda.Params(0).database);
        zelvora::TTransazioneDati t(dati);
        // The rows are chosen in pairs, one to be exported and one to be left out: item 512 has D
        // = 1, item 513 has no price, due date 902 is paid, customer 8 belongs to the other agent.
        // Changing a row here shifts the expected strings in the tests below.
        for (const char* s : {
                 "DELETE FROM FILTRO_CAT", "DELETE FROM CAT_DES", "DELETE FROM CAT", "DELETE FROM LISTINI_AAA",
                 "DELETE FROM NOME_LISTINI",
                 "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO) VALUES (1, 'Ingrosso')",
                 "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO) VALUES (2, 'Dettaglio')",
                 // Category 1 at the top, 2 under it, 3 at the top without priced items, 4 empty.
                 "INSERT INTO CAT (ID_CAT, PADRE) VALUES (1, -1)", "INSERT INTO CAT (ID_CAT, PADRE) VALUES (2, 1)",
                 "INSERT INTO CAT (ID_CAT, PADRE) VALUES (3, -1)", "INSERT INTO CAT (ID_CAT, PADRE) VALUES (4, -1)",
                 "INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE, D_LUNGA) VALUES (1, 1, 0, 'Ferramenta', 'Ferramenta e minuteria')",
                 "INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE, D_LUNGA) VALUES (2, 2, 0, 'Viti', 'Viti')",
                 "INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE, D_LUNGA) VALUES (3, 3, 0, 'Varie', 'Varie')",
                 "INSERT INTO FILTRO_CAT (ID_FCAT, FCAT, ID_CAT) VALUES (1, 1, 1)",
                 "INSERT INTO FILTRO_CAT (ID_FCAT, FCAT, ID_CAT) VALUES (2, 1, 2)",
                 "INSERT INTO FILTRO_CAT (ID_FCAT, FCAT, ID_CAT) VALUES (3, 2, 2)",
                 "INSERT INTO FILTRO_CAT (ID_FCAT, FCAT, ID_CAT) VALUES (4, 3, 3)",
                 "INSERT INTO AAA (ID_AAA, N, CODA, CODN, DES, ID_CAT, ID_IVA, ID_M, ID_PADRE, D, GIACENZA) VALUES (510, 510, 'M1', '1001', 'Martello', 1, 22, 1, -1, 0, 4)",
                 "INSERT INTO AAA (ID_AAA, N, CODA, CODN, DES, ID_CAT, ID_IVA, ID_M, ID_PADRE, D) VALUES (511, 511, 'V1', '1002', 'Vite', 2, 22, 1, -1, 0)",
                 "INSERT INTO AAA (ID_AAA, N, CODA, CODN, DES, ID_CAT, ID_IVA, ID_M, ID_PADRE, D) VALUES (512, 512, 'V2', '1003', 'Vite cancellata', 2, 22, 1, -1, 1)",
                 "INSERT INTO AAA (ID_AAA, N, CODA, CODN, DES, ID_CAT, ID_IVA, ID_M, ID_PADRE, D) VALUES (513, 513, 'X1', '1004', 'Senza prezzo', 3, 22, 1, -1, 0)",
                 "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (1, 1, 510, 12.5)",
                 "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (2, 2, 510, 15)",
                 "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (3, 1, 511, 0.1)",
                 "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (4, 1, 512, 1)",
                 "INSERT INTO AGENTI (ID_AGE, N, RAG, URAG) VALUES (4, 4, 'Bianchi', 'BIANCHI')",
                 "INSERT INTO AGENTI (ID_AGE, N, RAG, URAG) VALUES (5, 5, 'Verdi/Neri', 'VERDI')",
                 "INSERT INTO CCC (ID_CLI, RAG, URAG, CCON, ID_PAG, ID_AGE) VALUES (7, 'Rossi Srl', 'ROSSI SRL', '3000000007', 0, 4)",
                 "INSERT INTO CCC (ID_CLI, RAG, URAG, CCON, ID_PAG, ID_AGE) VALUES (8, 'Gialli Spa', 'GIALLI SPA', '3000000008', 0, 5)",
                 "INSERT INTO EMAIL (ID_EMAIL, ID_CHI, CHI, EMAIL) VALUES (71, 7, 'C', 'rossi@example.it')",
                 "INSERT INTO EMAIL (ID_EMAIL, ID_CHI, CHI, EMAIL) VALUES (81, 8, 'C', 'gialli@example.it')",
                 "INSERT INTO SCADFA (ID_SCADFA, ID_CHI, CF, PAGATO, SCAD, IMPOR, NDOC) VALUES (901, 7, 0, 0, '2026-04-30', 100, '5')",
                 "INSERT INTO SCADFA (ID_SCADFA, ID_CHI, CF, PAGATO, SCAD, IMPOR, NDOC) VALUES (902, 7, 0, 1, '2026-03-31', 50, '4')",
                 "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC) VALUES (301, 0, 7, 1, '2026-03-02')",
                 "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC) VALUES (302, 0, 7, 2, '2026-03-09')",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, PREZZO, IMPONIBILE) VALUES (3011, 301, 510, 'm', 2, 12, 24)",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, PREZZO, IMPONIBILE) VALUES (3021, 302, 510, 'm', 3, 10, 30)",
             })
            t.Tr().Execute(s);
        t.Commit();
        // Pictures: a .jpg and a .gif of the first item (the .jpg wins), a .gif of the second.
        for (const char* f : {"A1000510.jpg", "A1000510.gif", "A1000511.gif"}) std::ofstream(root / "Img" / f) << f;
        // The logo lies in the report folder, not with the pictures, and lands at the top level of
        // the archive.
        std::ofstream(root / "Report/LogoAz.jpg") << "logo";
        a.Documento.Rec.Dati = &dati;
        // Warnings, messages and alerts all end in one list. Comparing it with exactly one text
        // therefore also proves that nothing else was reported.
        a.Documento.Rec.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.Documento.Rec.Messaggio = a.Documento.Rec.Avviso;
        a.Documento.Rec.BmpDir = (root / "Img").string() + "/";
        a.Documento.Attenzione = a.Documento.Rec.Avviso;
        // A fixed day keeps the proposed validity stable. From 31 March the window is expected to
        // offer 30/06/2026, June having no 31st.
        a.Oggi = [] { return zel::EncodeDate(2026, 3, 31); };
        // The trailing slash matters: the window shows this text unchanged as its save folder, and
        // the first test compares it with the slash.
        a.ScambioDir = (root / "uscita").string() + "/";
        a.ProgramDir = (root / "programma").string() + "/";
        a.ReportDir = (root / "Report").string() + "/";
        a.AziendaPickOrder = [] {
            zelvora::TAziendaPickOrder az;
            az.RAG_SOC = "Ditta Prova";
            az.PIVA = "01234567890";
            return az;
        };
        zelvora::ImpostaAmbienteDocumenti(a);
        zelvora::RegistraFinestreDocumenti();
    }
    // The variable belongs to the whole process, so left set it would point later tests at this
    // test's folder.
    void TearDown() override { ::unsetenv("ZELVORA_DIR"); }
    // The main window is made once per test and reused. The form is opened by its menu name but
    // looked up by its class name, with the leading T; the result is null when no such instance
    // exists or it has another type, which is why callers assert on it first.
    zelvora::TFPickOrder* Apri() {
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        main->ApriFinestraNew("FPickOrder");
        return dynamic_cast<zelvora::TFPickOrder*>(zelvora::IstanzaFinestra("TFPickOrder"));
    }
    // Rows of the list box run parallel to Categorie(), so the index found here serves directly as
    // a list box row. An unknown category gives -1, which is not a valid row.
    static int Indice(const zelvora::TFPickOrder& f, int ID_CAT) {
        for (std::size_t i = 0; i < f.Categorie().size(); ++i)
            if (f.Categorie()[i].ID_CAT == ID_CAT) return static_cast<int>(i);
        return -1;
    }
    // The match is on the whole text, including a suffix such as " (1)". Without a match the
    // earlier selection silently stays, and the mistake shows only in what the export produces.
    static void Scegli(TComboBox& cb, const std::string& testo) {
        for (int i = 0; i < cb.Items().Count(); ++i)
            if (cb.Items()[i] == testo) cb.SetItemIndex(i);
    }
    // The archive's database, taken out to a file of its own.
    zel::db::SqliteDatabase Database(const fs::path& zip) {
        // With -p unzip writes just the member's bytes to standard output, so they can be saved as
        // they are.
        const auto r = zel::os::Run({"unzip", "-p", zip.string(), "sqZELVORA.db"});
        EXPECT_EQ(r.exitCode, 0);
        // A new number for each call keeps a database that is still open from being overwritten by
        // the next one.
        const fs::path p = root / ("letto" + std::to_string(++letti) + ".db");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before SQLite opens it.
        std::ofstream(p, std::ios::binary) << r.stdoutText;
        return zel::db::SqliteDatabase(p.string(), zel::db::SqliteOpen::ReadOnly);
    }
    // Columns are joined by "|" and each row ends with ";", so two rows read "1|a;2|null;". An
    // empty result gives an empty string, and a NULL cannot be mistaken for an empty text.
    static std::string Righe(zel::db::SqliteDatabase& db, const std::string& sql) {
        std::string out;
        zel::db::SqliteStatement st(db, sql);
        while (st.Step()) {
            for (int i = 0; i < st.ColumnCount(); ++i) {
                if (i) out += "|";
                out += st.IsNull(i) ? "null" : st.GetString(i);
            }
            out += ";";
        }
        return out;
    }

    fs::path root;
    // Members are destroyed in reverse order: the application goes before the connection, and the
    // connection before the company copy it has open.
    zel::testing::CompanyCopy azienda{{0}};
    zelvora::TSQLConnection dati;
    TApplication app;
    zelvora::TFormMain* main = nullptr;
    zelvora::TAmbienteDocumenti a;
    std::vector<std::string> avvisi;
    int letti = 0;
};

// The customer export of one price list with 4 decimals: the archive passes unzip's
// test and carries its comment, the pictures, the logo and a sound database with the
// categories' filter, the items with their pictures and the list's prices.
TEST_F(PickOrder, TheCustomerExportPacksTheChosenCategoriesAndList) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(f->Caption(), "Esporta Articoli per pick order");
    EXPECT_EQ(f->Validita->Text(), "30/06/2026");
    EXPECT_EQ(f->DirSalvataggio->Text(), (root / "uscita").string() + "/");
    EXPECT_FALSE(f->gbClienti->Visible());
    ASSERT_EQ(f->Categorie().size(), 4u);
    // Category 2 lies under category 1, hence the indentation in its label.
    EXPECT_EQ(f->lbCategorie->Items()[Indice(*f, 2)], "    Viti  (2)");

    // The top category ticked ticks its child with items.
    f->lbCategorie->UserToggle(Indice(*f, 1));
    EXPECT_TRUE(f->lbCategorie->Checked(Indice(*f, 2)));
    EXPECT_FALSE(f->lbCategorie->Checked(Indice(*f, 3)));
    // Choice 1 is the customer export, and the same number comes back as MODALITA in the exported
    // parameters.
    f->rgTipoEsportazione->SetItemIndex(1);
    EXPECT_TRUE(f->gbClienti->Visible());
    Scegli(*f->cbListino, "Ingrosso");
    f->Decimali->SetText("4");
    // The blanks around the text are there to be trimmed: the database must hold "Buone feste".
    f->Messaggio->SetText("  Buone feste  ");
    // An older archive of the same name is replaced.
    std::ofstream(root / "uscita/Ingrosso.zip") << "vecchio";
    f->cxEsporta->Click();
    ASSERT_EQ(avvisi, (std::vector<std::string>{"Fatto"}));

    const fs::path zip = root / "uscita/Ingrosso.zip";
    const auto test = zel::os::Run({"unzip", "-t", zip.string()});
    EXPECT_EQ(test.exitCode, 0) << test.stdoutText;
    // Option -z prints a line with the archive's name and then its comment, so the path must be
    // spelled exactly as it was passed.
    EXPECT_EQ(zel::os::Run({"unzip", "-z", zip.string()}).stdoutText, "Archive:  " + zip.string() + "\npacchetto pick order\n");
    // zipinfo lists entries in the archive's own order, so the sequence is checked along with the
    // names.
    EXPECT_EQ(zel::os::Run({"zipinfo", "-1", zip.string()}).stdoutText,
              "Img/A1000510.jpg\nImg/A1000511.gif\nLogoAz.jpg\nsqZELVORA.db\n");
    zel::db::SqliteDatabase db = Database(zip);
    EXPECT_EQ(Righe(db, "PRAGMA integrity_check"), "ok;");
    // A customer export names no agent, so AGENTE stays NULL rather than empty.
    EXPECT_EQ(Righe(db, "SELECT RAG, PIVA, VALIDITA, MSG, AGENTE FROM AZ"), "Ditta Prova|01234567890|30/06/2026|Buone feste|null;");
    EXPECT_EQ(Righe(db, "SELECT MODALITA, DECIMALI, LISTINO FROM PARAMETRI"), "1|4|1;");
    // The top category's two rows are the same.
    EXPECT_EQ(Righe(db, "SELECT FCAT, ID_CAT FROM FILTRO_CAT ORDER BY ID_FCAT"), "1|1;1|1;1|2;2|2;");
    // Item 512 is priced and in a ticked category, yet its D = 1 keeps it out. Item 511 was
    // inserted without a stock figure and arrives as 0.0.
    EXPECT_EQ(Righe(db, "SELECT ID_AAA, CODN, GIACENZA, IMG1 FROM AAA ORDER BY ID_AAA"),
              "510|1001|4.0|A1000510.jpg;511|1002|0.0|A1000511.gif;");
    EXPECT_EQ(Righe(db, "SELECT ID_CAT, PADRE, D_BREVE FROM CAT ORDER BY ID_CAT"), "1|-1|Ferramenta;2|1|Viti;");
    // Four decimals turn 12.5 into 12.5000. The price of 15 for item 510 belongs to list 2 and
    // stays out.
    EXPECT_EQ(Righe(db, "SELECT ID_AAA, ID_LISTINO, LISTINO FROM LISTINI_AAA ORDER BY ID_LAAA"), "510|1|12.5000;511|1|0.1000;");
    // The customer table is not merely empty here, it does not exist.
    EXPECT_EQ(Righe(db, "SELECT count(*) FROM sqlite_master WHERE name = 'CCC'"), "0;");
}

// The agent export: only that agent's customers, their open due dates and sales, the
// agent in AZ, the archive named by the agent's text made safe for a file name.
TEST_F(PickOrder, TheAgentExportKeepsTheAgentsCustomers) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    // Each agent has one customer here, and both entries end in "(1)"; their IDs are 4 and 5.
    ASSERT_EQ(f->cbAgente->Items().Count(), 3);
    EXPECT_EQ(f->cbAgente->Items()[1], "Bianchi (1)");
    f->cxSeleziona->SetChecked(true);
    // The handler is called directly after the box is set, here and in the refusal test.
    f->SelezionaClick();
    EXPECT_TRUE(f->lbCategorie->Checked(Indice(*f, 3)));
    EXPECT_FALSE(f->lbCategorie->Checked(Indice(*f, 4)));  // no items under it
    f->rgTipoEsportazione->SetItemIndex(2);
    Scegli(*f->cbAgente, "Bianchi (1)");
    Scegli(*f->cbListinoAgenti, "Dettaglio");
    f->cxImmagini->SetChecked(false);
    f->cxEsporta->Click();
    ASSERT_EQ(avvisi, (std::vector<std::string>{"Fatto"}));
    const fs::path zip = root / "uscita/Bianchi (1).zip";
    EXPECT_EQ(zel::os::Run({"unzip", "-t", zip.string()}).exitCode, 0);
    // Switching the pictures off drops the Img entries but not the logo.
    EXPECT_EQ(zel::os::Run({"zipinfo", "-1", zip.string()}).stdoutText, "LogoAz.jpg\nsqZELVORA.db\n");
    zel::db::SqliteDatabase db = Database(zip);
    EXPECT_EQ(Righe(db, "PRAGMA integrity_check"), "ok;");
    EXPECT_EQ(Righe(db, "SELECT AGENTE, ID_AGE FROM AZ"), "Bianchi (1)|4;");
    EXPECT_EQ(Righe(db, "SELECT MODALITA, LISTINO FROM PARAMETRI"), "2|2;");
    EXPECT_EQ(Righe(db, "SELECT ID_CLI, RAG FROM CCC"), "7|Rossi Srl;");
    EXPECT_EQ(Righe(db, "SELECT ID_CLI, EMAIL FROM EMAIL"), "7|rossi@example.it;");
    // Only 901 is unpaid; 902 has PAGATO = 1.
    EXPECT_EQ(Righe(db, "SELECT ID_SCADFA, ID_CLI, IMPOR FROM PAGAMENTI"), "901|7|100.0;");
    // Two sales of item 510 fold into one row: prices 12 and 10 give the extremes, quantities 2 +
    // 3 = 5, amounts 24 + 30 = 54.
    EXPECT_EQ(Righe(db, "SELECT ID_CLI, ID_AAA, MAX_OF_PREZZO, MIN_OF_PREZZO, SUM_OF_QUANTITA, SUM_OF_IMPONIBILE FROM VENDUTO"),
              "7|510|12.0|10.0|5.0|54.0;");
    // Unlike the customer export, this one carries both lists whichever is chosen: 510 in lists 1
    // and 2, 511 in list 1. The choice shows only in PARAMETRI.
    EXPECT_EQ(Righe(db, "SELECT count(*), count(DISTINCT ID_LISTINO) FROM LISTINI_AAA"), "3|2;");

    // An agent whose name holds a path separator still names a file in the chosen folder.
    avvisi.clear();
    Scegli(*f->cbAgente, "Verdi/Neri (1)");
    f->cxEsporta->Click();
    ASSERT_EQ(avvisi, (std::vector<std::string>{"Fatto"}));
    // The slash becomes an underscore; kept, it would have pointed into a folder "Verdi".
    EXPECT_TRUE(fs::exists(root / "uscita/Verdi_Neri (1).zip"));
}

// Choices the export cannot run with are refused before anything is written.
TEST_F(PickOrder, IncompleteChoicesAreRefused) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    const struct {
        int tipo;
        bool categoria;
        const char* listino;
        const char* messaggio;
    } casi[] = {
        {0, true, "Ingrosso", "Scegliere il tipo di esportazione"},
        {3, true, "Ingrosso", "Non ancora implementato !"},
        {1, true, "(Nessuno)", "Scegliere il listino da esportare"},
        {1, false, "Ingrosso", "Scegliere almeno una categoria da esportare"},
    };
    // Every round sets the categories, the type and the list afresh, so no case leans on what the
    // previous one left selected.
    for (const auto& c : casi) {
        avvisi.clear();
        f->cxSeleziona->SetChecked(c.categoria);
        f->SelezionaClick();
        f->rgTipoEsportazione->SetItemIndex(c.tipo);
        // "(Nessuno)" must be a real entry of the list: otherwise "Ingrosso" from the round before
        // would stay selected.
        Scegli(*f->cbListino, c.listino);
        f->cxEsporta->Click();
        EXPECT_EQ(avvisi, (std::vector<std::string>{c.messaggio})) << c.tipo;
    }
    EXPECT_TRUE(fs::is_empty(root / "uscita"));
    // The program folder is checked as well, for a database left there under the name it has in
    // the archive.
    EXPECT_FALSE(fs::exists(root / "programma/sqZELVORA.db"));
}

}  // namespace
