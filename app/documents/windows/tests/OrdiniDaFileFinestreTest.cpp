// Orders that come from files: the order file window as the main window's command
// opens it, on a copy of the template company, its file chosen through the open
// dialog and its messages answered by the modal script.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_ImportaOrdiniExt.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_PiccoleFinestre.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_GestioneOrdini.h"
#include "app/documents/windows/U_TarsinoImportaOrdini.h"
#include "app/reports/U_EsportaTabella.h"
#include "platform/core/DateTime.h"
#include "platform/db/Sqlite.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;
namespace fs = std::filesystem;

namespace {

class OrdiniDaFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The main window's pictures and settings: the program folder's "Res", linked.
        root = azienda.DataRoot();
        fs::create_directories(root / "Res");
        for (const auto& e : fs::directory_iterator(ZEL_DOCUMENTS_RES_DIR))
            if (!fs::exists(root / "Res" / e.path().filename()))
                fs::create_symlink(e.path(), root / "Res" / e.path().filename());
        if (!fs::exists(root / "Res/Data.ini")) std::ofstream(root / "Res/Data.ini").close();
        ::setenv("ZELVORA_DIR", root.c_str(), 1);
        dati.SetDatabase(azienda.Params(0).database);
        a.Documento.Rec.Dati = &dati;
        a.Documento.Rec.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.Documento.Rec.Messaggio = a.Documento.Rec.Avviso;
        a.Documento.Attenzione = a.Documento.Rec.Avviso;
        a.Oggi = [] { return zel::EncodeDate(2026, 3, 31); };
        a.VarIni = [this] { return &ini; };
        zelvora::ImpostaAmbienteDocumenti(a);
        zelvora::RegistraFinestreDocumenti();
        dialoghi = std::make_shared<ScriptedFileDialogs>();
        SetFileDialogPort(dialoghi);
    }
    void TearDown() override {
        SetFileDialogPort(nullptr);
        ::unsetenv("ZELVORA_DIR");
    }
    zelvora::TFormMain& Principale() {
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        return *main;
    }
    // The next message box: its text kept, answered OK.
    void Messaggio() {
        ScriptedModals().Expect([this](TForm& m) {
            auto& d = dynamic_cast<zelvora::TMsgDlg&>(m);
            messaggi.push_back(d.Msg->Caption());
            d.Ok->Click();
        });
    }
    static int Colonna(const TDBGrid& g, const std::string& campo) {
        for (int c = 0; c < g.ColumnCount(); ++c)
            if (g.Columns(c).FieldName == campo) return c;
        return -1;
    }
    // An order file as the partner programs write it: one order of two lines.
    std::string FileOrdine(const std::string& nome) {
        const std::string p = (root / nome).string();
        zel::db::SqliteDatabase db(p);
        db.Exec("CREATE TABLE ORD (ID_ORD INTEGER PRIMARY KEY, ID_CLI INTEGER, CLIENTE TEXT, NOTE TEXT, DATA TEXT, "
                "NUM INTEGER, TOT NUMERIC);"
                "CREATE TABLE ORDDET (ID_ORDDET INTEGER PRIMARY KEY, ID_ORD INTEGER, ID_AAA INTEGER, DES TEXT, CODA TEXT, "
                "CODN TEXT, QUAN NUMERIC, PREZZO NUMERIC, IMP NUMERIC);"
                "INSERT INTO ORD VALUES (1, 7, 'Rossi', 'urgente', '2026-03-30', 12, 37.5);"
                "INSERT INTO ORDDET VALUES (1, 1, 5, 'Viti', 'V1', '1001', 3, 2.5, 7.5);"
                "INSERT INTO ORDDET VALUES (2, 1, 6, 'Dadi', 'D1', '1002', 10, 3, 30);");
        return p;
    }

    fs::path root;
    zel::testing::CompanyCopy azienda{{0}};
    zelvora::TSQLConnection dati;
    TApplication app;
    zelvora::TFormMain* main = nullptr;
    zelvora::TAmbienteDocumenti a;
    std::shared_ptr<ScriptedFileDialogs> dialoghi;
    zelvora::TVariabiliINI ini{(azienda.DataRoot() / "ini").string() + "/"};
    std::vector<std::string> avvisi, messaggi;
};

// The main window's "FGestioneOrdini" opens the window once; the file chosen shows
// its order and lines, read-only; the window closes with Esc.
TEST_F(OrdiniDaFile, TheOrderFileWindowShowsTheOrdersOfTheChosenFile) {
    const std::string file = FileOrdine("ordine.db");
    Principale().ApriFinestraNew("FGestioneOrdini");
    auto* f = dynamic_cast<zelvora::TFGestioneOrdini*>(zelvora::IstanzaFinestra("TFGestioneOrdini"));
    ASSERT_NE(f, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Caption(), "Gestione ordini");
    Principale().ApriFinestraNew("FGestioneOrdini");
    EXPECT_EQ(zelvora::IstanzaFinestra("TFGestioneOrdini"), f);

    dialoghi->Answers.push_back(file);
    f->BtnOrdineDb->Click();
    ASSERT_EQ(dialoghi->Asked.size(), 1u);
    EXPECT_EQ(dialoghi->Asked[0].Filter, "Ordine zelvora|*.DB");
    EXPECT_EQ(f->OrdineDb(), file);
    EXPECT_EQ(f->cxOrdineDb->Text(), file);
    const TDBGrid& o = *f->GrOrdini;
    ASSERT_EQ(o.RowCount(), 1);
    EXPECT_EQ(o.CellText(0, Colonna(o, "CLIENTE")), "Rossi");
    EXPECT_EQ(o.CellText(0, Colonna(o, "NUM")), "12");
    const TDBGrid& r = *f->GrRighe;
    ASSERT_EQ(r.RowCount(), 2);
    EXPECT_EQ(r.CellText(1, Colonna(r, "DES")), "Dadi");
    EXPECT_EQ(r.CellText(1, Colonna(r, "CODN")), "1002");
    for (const char* c : {"ID_ORDDET", "ID_ORD", "ID_AAA", "CODA", "QUAN", "PREZZO", "IMP"}) EXPECT_GE(Colonna(r, c), 0) << c;
    EXPECT_FALSE(o.CanEditCell(Colonna(o, "CLIENTE")));
    EXPECT_FALSE(r.CanEditCell(Colonna(r, "QUAN")));
    EXPECT_TRUE(messaggi.empty());

    f->SetActiveControl(nullptr);
    f->PressKey(VK_ESCAPE);
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFGestioneOrdini"), nullptr);
}

// A file that is not an order file is said and nothing stays shown; a missing one
// is not created by looking for it.
TEST_F(OrdiniDaFile, AFileThatIsNotAnOrderIsRefused) {
    const std::string buono = FileOrdine("buono.db");
    const std::string testo = (root / "note.db").string();
    std::ofstream(testo) << "questo non è un database\n";
    const std::string vuoto = (root / "vuoto.db").string();
    zel::db::SqliteDatabase(vuoto).Exec("CREATE TABLE ALTRO (X INTEGER)");
    const std::string assente = (root / "assente.db").string();

    Principale().ApriFinestraNew("FGestioneOrdini");
    auto* f = dynamic_cast<zelvora::TFGestioneOrdini*>(zelvora::IstanzaFinestra("TFGestioneOrdini"));
    ASSERT_NE(f, nullptr);
    for (const std::string& p : {testo, vuoto, assente}) {
        f->SetOrdineDb(buono);
        ASSERT_EQ(f->GrOrdini->RowCount(), 1);
        messaggi.clear();
        Messaggio();
        dialoghi->Answers.push_back(p);
        f->BtnOrdineDb->Click();
        EXPECT_EQ(messaggi, (std::vector<std::string>{"Il file selezionato non è un ordine per Zelvora"})) << p;
        EXPECT_EQ(f->cxOrdineDb->Text(), "") << p;
        EXPECT_EQ(f->OrdineDb(), "") << p;
        EXPECT_EQ(f->GrOrdini->RowCount(), 0) << p;
        EXPECT_EQ(f->GrRighe->RowCount(), 0) << p;
    }
    EXPECT_FALSE(fs::exists(assente));
    EXPECT_EQ(ScriptedModals().Pending(), 0);
}

// A customer's order spreadsheet: A1 the customer, a heading row, then one row per
// item: alphanumeric code, quantity, numeric code, description.
class OrdineTarsino : public OrdiniDaFile {
protected:
    void SetUp() override {
        OrdiniDaFile::SetUp();
        fs::create_directories(azienda.DataRoot() / "ini");
        zelvora::TTransazioneDati t(dati);
        for (const char* s : {
                 // The template's names, VAT 7 at 22 %; the firm's customer orders have reached 7.
                 "UPDATE NUMERAZIONE SET NUM = 7 WHERE ID_NUM = 6",
                 "INSERT INTO CCC (ID_CLI, RAG, URAG, CCON, PIVA, ID_PAG, ID_PAG30) VALUES (7, 'Rossi Srl', 'ROSSI SRL', '3000000007', '01234567890', 1, 1)",
                 "INSERT INTO AAA (ID_AAA, N, CODA, CODN, DES, ID_IVA, ID_M, ID_PADRE, D) VALUES (510, 510, 'V1', '1001', 'Vite', 7, 1, -1, 0)",
                 "INSERT INTO AAA (ID_AAA, N, CODA, CODN, DES, ID_IVA, ID_M, ID_PADRE, D) VALUES (511, 511, 'D1', '1002', 'Dado', 7, 1, -1, 0)",
                 "INSERT INTO AAA (ID_AAA, N, CODA, CODN, DES, ID_IVA, ID_M, ID_PADRE, D) VALUES (512, 512, 'R1', '1003', 'Rondella', 7, 1, -1, 1)",
             })
            t.Tr().Execute(s);
        t.Commit();
        zelvora::RegistraPiccoleFinestre();
    }
    // The sheet, written by the program's own spreadsheet writer.
    std::string Foglio(const std::string& cliente) {
        zelvora::TTabellaEsporta t;
        t.Titoli = {cliente, "", "", ""};
        const auto riga = [&](std::vector<zelvora::TCellaEsporta> c) { t.Righe.push_back({0, std::move(c)}); };
        riga({{"Cod. alfa", {}}, {"Quantità", {}}, {"Cod. num", {}}, {"Descrizione", {}}});
        riga({{"D1", {}}, {"3", {}}, {"1002", {}}, {"Dadi", {}}});
        riga({{"R1", {}}, {"4", {}}, {"1003", {}}, {"Rondelle (articolo cancellato)", {}}});
        riga({{"X9", {}}, {"1", {}}, {"9999", {}}, {"Sconosciuto", {}}});
        riga({{"", {}}, {"", {}}, {"", {}}, {"", {}}});
        riga({{"V1", {}}, {"2,5", zel::db::Value(zel::Currency::FromInt(5) / 2)}, {"1001", {}}, {"Viti", {}}});
        const std::string p = (root / ("ordine " + std::to_string(++fogli) + ".xlsx")).string();
        zelvora::ScriviXls(t, p, false);
        return p;
    }
    zelvora::TFDocumentiAccompagnatori* Editor() {
        Principale().ApriFinestraNew("FDocumentiAccompagnatori");
        return dynamic_cast<zelvora::TFDocumentiAccompagnatori*>(zelvora::IstanzaFinestra("TFDocumentiAccompagnatori"));
    }
    // The editor's "Importa ordine" with the file chosen in its dialog.
    zelvora::TFTarsinoImportaOrdini* Importa(zelvora::TFDocumentiAccompagnatori& e, const std::string& file) {
        e.BtnImportaOrdine->Click();
        auto* f = dynamic_cast<zelvora::TFTarsinoImportaOrdini*>(zelvora::IstanzaFinestra("TFTarsinoImportaOrdini"));
        if (!f) return nullptr;
        dialoghi->Answers.push_back(file);
        f->BtnFile->Click();
        return f;
    }
    int fogli = 0;
};

// The found items go into a new document of the editor, in the file's order with their
// quantities, customer and name set; the rows left out are listed; the name chosen is
// offered again the next time.
TEST_F(OrdineTarsino, TheOrderBecomesANewDocumentOfTheFoundItems) {
    // A workstation that chose no name yet is offered the template's "Ordine cliente".
    ASSERT_EQ(ini.PluginTR(), 38);
    auto* e = Editor();
    ASSERT_NE(e, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    auto* f = Importa(*e, Foglio("Rossi Srl"));
    ASSERT_NE(f, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(f->Caption(), "Tarsino importa ordini");
    EXPECT_TRUE(f->Visible());
    ASSERT_EQ(dialoghi->Asked.size(), 1u);
    EXPECT_EQ(dialoghi->Asked[0].Filter, "Ordine|*.xls");
    EXPECT_EQ(f->CLIENTE->Text(), "Rossi Srl");
    EXPECT_EQ(f->RAG->Caption(), "Rossi Srl");
    // The names that number documents (no supplier order, deferred invoice, till or
    // receipts summary), the workstation's last chosen.
    for (const char* nome : {"DDT", "Fattura", "Ordine cliente"})
        EXPECT_GE(f->ID_NOMEDOC->Items().IndexOf(nome), 0) << nome;
    for (const char* nome : {"Ordine fornitore", "Fattura differita", "Cassa", "Riepilogo scontrini"})
        EXPECT_LT(f->ID_NOMEDOC->Items().IndexOf(nome), 0) << nome;
    EXPECT_EQ(f->ID_NOMEDOC->Text(), "Ordine cliente");
    EXPECT_EQ(f->NUMERO->Caption(), "7");
    EXPECT_EQ(f->GrCorpo->RowCount(), 4);
    EXPECT_EQ(f->GrCorpo->CellText(3, 2), "Viti");
    ASSERT_TRUE(avvisi.empty()) << avvisi.front();

    f->ID_NOMEDOC->SetItemIndex(f->ID_NOMEDOC->Items().IndexOf("DDT"));
    f->NomeDocChange();
    f->BtnImporta->Click();
    const zelvora::TDocumento& d = e->Documento();
    EXPECT_EQ(d.Stato(), zelvora::TStatoDoc::stInsert);
    EXPECT_EQ(d.Testa().ID_CLI(), 7);
    EXPECT_EQ(d.Testa().ID_NOMEDOC(), 1);
    ASSERT_EQ(d.Righe().size(), 2u);
    EXPECT_EQ(d.Righe()[0].ID_AAA(), 511);
    EXPECT_EQ(d.Righe()[0].QUANTITA(), zel::Currency::FromInt(3));
    EXPECT_EQ(d.Righe()[1].ID_AAA(), 510);
    EXPECT_EQ(d.Righe()[1].QUANTITA(), zel::Currency::FromInt(5) / 2);
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Righe dell'ordine non importate:\n"
                                                "Riga 4: nessun articolo con codice numerico 1003\n"
                                                "Riga 5: nessun articolo con codice numerico 9999"}));
    EXPECT_FALSE(f->Visible());
    EXPECT_EQ(ini.PluginTR(), 1);
    EXPECT_EQ(zelvora::TVariabiliINI((azienda.DataRoot() / "ini").string() + "/").PluginTR(), 1);

    // Nothing is saved by the import: the document waits for the editor's "Salva".
    e->AnnullaClick();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFTarsinoImportaOrdini"), nullptr);
    auto* g = Importa(*e, Foglio("Rossi Srl"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ID_NOMEDOC->Text(), "DDT");
}

// Refused: a customer written a blank off the registry's name (nothing found), and an
// editor already holding a document not saved.
TEST_F(OrdineTarsino, TheImportIsRefusedWithoutCustomerOrWhileTheEditorHoldsADocument) {
    ini.SetPluginTR(38);  // a name chosen before: only the customer is missing
    auto* e = Editor();
    ASSERT_NE(e, nullptr);
    auto* f = Importa(*e, Foglio("Rossi  Srl"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->RAG->Caption(), "");
    f->BtnImporta->Click();
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Scegliere il cliente e il tipo di documento"}));
    EXPECT_EQ(e->Documento().Stato(), zelvora::TStatoDoc::stBrowse);
    EXPECT_TRUE(f->Visible());

    // The name typed right finds the customer; the editor now holds a new document.
    f->CLIENTE->SetText("Rossi Srl");
    f->ClienteExit();
    EXPECT_EQ(f->RAG->Caption(), "Rossi Srl");
    e->NuovoClick();
    avvisi.clear();
    f->BtnImporta->Click();
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Salvare il documento di vendita prima di importare"}));
    EXPECT_TRUE(e->Documento().Righe().empty());
    EXPECT_TRUE(f->Visible());
}

// "Importa ordine da E-Commerce" only while a new document is entered: it shows the
// external order import window, once.
TEST_F(OrdineTarsino, TheExternalOrderImportOpensFromANewDocument) {
    auto* e = Editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->bOrdineEcom->Hint(), "Importa ordine da E-Commerce");
    EXPECT_FALSE(e->bOrdineEcom->Enabled());
    e->BtnNuovo->Click();
    ASSERT_TRUE(e->bOrdineEcom->Enabled());
    e->bOrdineEcom->Click();
    auto* o = dynamic_cast<zelvora::TFImportaOrdiniExt*>(zelvora::IstanzaFinestra("TFImportaOrdiniExt"));
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->Visible());
    e->bOrdineEcom->Click();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFImportaOrdiniExt"), o);
    e->AnnullaClick();
    EXPECT_FALSE(e->bOrdineEcom->Enabled());
}

}  // namespace
