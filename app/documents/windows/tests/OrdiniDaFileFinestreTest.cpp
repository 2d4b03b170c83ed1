// Orders that come from files: the order file window as the main window's command
// opens it, on a copy of the template company, its file chosen through the open
// dialog and its messages answered by the modal script.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_GestioneOrdini.h"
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
    EXPECT_FALSE(f->Visible());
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

}  // namespace
