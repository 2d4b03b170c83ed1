// "Controllo Sconti" as the post-connect check creates it: the registry's window on
// a copy of the template company, its column buttons clicked, its question answered
// by the modal script.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_ControlloSconti.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "platform/core/DateTime.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;

namespace {

// Two deferred invoices whose rows already carry the customer's 5 % while the head
// discounts again, and one already taken as correct.
std::vector<std::string> FattureScontoDoppio() {
    // CP is what separates the three: 0 on 201, null on 202 and 99 on 203. The tests expect the
    // first two in the list, so an unset CP has to count the same as 0. Invoice 202 also has its
    // own TOTSCONTO, 9.50, which tells its row apart when the grid's cells are checked.
    return {
        "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC, SCONTO_CLI, SCONTO_CLI_C, SCONTO_CLI_TIPO, SCONTOC, "
        "SCONTO, TOTSCONTO, CP) VALUES (201, 10, 5, '2026-03-31', '5', 5, 0, 0, '5', 4.75, 0)",
        "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC, SCONTO_CLI, SCONTO_CLI_C, SCONTO_CLI_TIPO, SCONTOC, "
        "SCONTO, TOTSCONTO, CP) VALUES (202, 10, 6, '2026-03-31', '5', 5, 0, 0, '5', 9.50, null)",
        "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC, SCONTO_CLI, SCONTO_CLI_C, SCONTO_CLI_TIPO, SCONTOC, "
        "SCONTO, TOTSCONTO, CP) VALUES (203, 10, 7, '2026-03-31', '5', 5, 0, 0, '5', 4.75, 99)",
        "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT, ID_AAA, MEMO, QUANTITA, PREZZO, SCONTOCAL) VALUES (2011, 201, 201, -1, 'riga', 1, 100, 5)",
        "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT, ID_AAA, MEMO, QUANTITA, PREZZO, SCONTOCAL) VALUES (2021, 202, 202, -1, 'riga', 1, 100, 5)",
        "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT, ID_AAA, MEMO, QUANTITA, PREZZO, SCONTOCAL) VALUES (2031, 203, 203, -1, 'riga', 1, 100, 5)",
    };
}

class ControlloScontiFinestra : public ::testing::Test {
protected:
    // Each test gets its own company copy, filled before a window exists. The rows are committed
    // and the environment and the registry are set here, because Apri only asks the registry for
    // the window by class name.
    void SetUp() override {
        // The program's message boxes need its pictures: the program folder's "Res", linked.
        namespace fs = std::filesystem;
        const fs::path root = azienda.DataRoot();
        fs::create_directories(root / "Res");
        // Names already in the folder are skipped, since create_symlink throws when its target
        // name exists.
        for (const auto& e : fs::directory_iterator(ZEL_DOCUMENTS_RES_DIR))
            if (!fs::exists(root / "Res" / e.path().filename()))
                fs::create_symlink(e.path(), root / "Res" / e.path().filename());
        // Created only when missing: opening an ofstream truncates, and through a link it would
        // empty the file the link points to.
        if (!fs::exists(root / "Res/Data.ini")) std::ofstream(root / "Res/Data.ini").close();
        ::setenv("ZELVORA_DIR", root.c_str(), 1);
        dati.SetDatabase(azienda.Params(0).database);
        std::vector<std::string> sql = FattureScontoDoppio();
        // The first invoice as the editor opens it: the template's "Fattura differita" (43)
        // and its customer.
        for (const char* s : {
                 "INSERT INTO CCC (ID_CLI, RAG, URAG, CCON, ID_PAG) VALUES (7, 'Rossi', 'ROSSI', '3000000007', 1)",
                 "UPDATE DOCMAST SET ID_NOMEDOC = 43, ID_CLI = 7 WHERE ID_DOC = 201",
             })
            sql.emplace_back(s);
        // One transaction for all the rows, committed before any window reads, so that the
        // window's own reading can see them.
        zelvora::TTransazioneDati t(dati);
        for (const std::string& s : sql) t.Tr().Execute(s);
        t.Commit();
        a.Documento.Rec.Dati = &dati;
        // The notice, message and attention ports all end in avvisi, so an empty avvisi at the end
        // of a test means that none of the three was used.
        a.Documento.Rec.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.Documento.Rec.Messaggio = a.Documento.Rec.Avviso;
        a.Documento.Attenzione = a.Documento.Rec.Avviso;
        // A fixed today keeps the run independent of the machine's clock.
        a.Oggi = [] { return zel::EncodeDate(2026, 3, 31); };
        zelvora::ImpostaAmbienteDocumenti(a);
        zelvora::RegistraFinestreDocumenti();
    }
    // The variable belongs to the whole process, so it is removed rather than left pointing at
    // this test's folder.
    void TearDown() override { ::unsetenv("ZELVORA_DIR"); }
    // Null when the registry gives no window or one of another class, so callers assert on it
    // before use. It also serves to open the list again after a Close.
    zelvora::TFControlloSconti* Apri() {
        auto* f = dynamic_cast<zelvora::TFControlloSconti*>(zelvora::CreaFinestraUnaVolta("TFControlloSconti"));
        if (f) f->Show();
        return f;
    }
    // Finds a column by its field, so the tests do not depend on the order of the columns. It
    // gives -1 when the grid has no such field.
    static int Colonna(const TDBGrid& g, const std::string& campo) {
        for (int c = 0; c < g.ColumnCount(); ++c)
            if (g.Columns(c).FieldName == campo) return c;
        return -1;
    }
    // Reads the text the grid displays, row by row from 0, so a row that changed only in the
    // database would not show up here.
    std::vector<std::string> Numeri(const zelvora::TFControlloSconti& f) {
        std::vector<std::string> v;
        for (int r = 0; r < f.GrSconti->RowCount(); ++r) v.push_back(f.GrSconti->CellText(r, Colonna(*f.GrSconti, "NUMDOC")));
        return v;
    }
    // The next message box: caption and text kept, answered with the button so captioned.
    void Risposta(const std::string& bottone) {
        // Must be called before the click that raises the box, as the box is answered while the
        // click is still running. The caption is captured by value because the handler runs after
        // this method has returned.
        ScriptedModals().Expect([this, bottone](TForm& m) {
            auto& d = dynamic_cast<zelvora::TMsgDlg&>(m);
            domande.push_back(d.Caption() + " | " + d.Msg->Caption());
            if (d.Ok->Caption() == bottone) d.Ok->Click();
            else if (d.No->Caption() == bottone) d.No->Click();
            else d.SetModalResult(mrCancel);
        });
    }
    // A new transaction for each query, so it sees what the window has committed by then. No row
    // and a null both give -1, which is why a CP that may be null is read through coalesce.
    std::int64_t Intero(const std::string& sql) {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, sql);
        return st.Next() && !st.IsNull(0) ? st.GetInt64(0) : -1;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // application goes before the connection, and the connection before the company copy.
    zel::testing::CompanyCopy azienda{{0}};
    zelvora::TSQLConnection dati;
    TApplication app;
    zelvora::TAmbienteDocumenti a;
    std::vector<std::string> avvisi, domande;
};

TEST_F(ControlloScontiFinestra, TheListShowsTheInvoicesAndTheirButtonsAndOpensOneInTheEditor) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Controllo Sconti");
    EXPECT_EQ(f->Intestazione->Caption(),
              "Controllare le seguenti fatture differite dove potrebbe essere stato applicato due volte lo sconto cliente");
    // An assertion that stops the test, because the lines below address rows 0 and 1 directly.
    ASSERT_EQ(Numeri(*f), (std::vector<std::string>{"5", "6"}));
    const TDBGrid& g = *f->GrSconti;
    EXPECT_EQ(g.CellText(1, Colonna(g, "ID_DOC")), "<<<");
    EXPECT_EQ(g.CellText(1, Colonna(g, "DATDOC")), "31/03/2026");
    EXPECT_EQ(g.CellText(1, Colonna(g, "TOTSCONTO")), "9,50");
    EXPECT_EQ(g.CellText(1, Colonna(g, "CORRETTO")), "***");
    EXPECT_EQ(g.Columns(Colonna(g, "CORRETTO")).Title, "Considera corretto");
    // No editor exists yet, so the instance found after the click was opened by it.
    EXPECT_EQ(zelvora::IstanzaFinestra("TFDocumentiAccompagnatori"), nullptr);
    // Row 0 is invoice 201, the one SetUp gave a document name and a customer for the editor to
    // open.
    f->GrSconti->UserCellClick(0, Colonna(g, "ID_DOC"));
    auto* e = dynamic_cast<zelvora::TFDocumentiAccompagnatori*>(zelvora::IstanzaFinestra("TFDocumentiAccompagnatori"));
    ASSERT_NE(e, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(e->Documento().Testa().ID_DOC(), 201);
    EXPECT_TRUE(e->Visible());
    EXPECT_TRUE(domande.empty());
    // Esc in the grid stays there; elsewhere it closes the window.
    f->GrSconti->SetFocus();
    f->PressKey(VK_ESCAPE);
    ASSERT_EQ(zelvora::IstanzaFinestra("TFControlloSconti"), f);
    EXPECT_TRUE(f->Visible());
    f->SetActiveControl(nullptr);
    f->PressKey(VK_ESCAPE);
    EXPECT_FALSE(f->Visible());
}

// "Annulla" keeps the invoice; "OK" marks it correct (CP 99) and drops its row, and
// the window opened again no longer lists it.
TEST_F(ControlloScontiFinestra, OkTakesTheInvoiceAsCorrectAndOutOfTheList) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    const int corretto = Colonna(*f->GrSconti, "CORRETTO");
    Risposta("Annulla");
    f->GrSconti->UserCellClick(1, corretto);
    ASSERT_EQ(domande, (std::vector<std::string>{"Attenzione!!! | cosiderare corretto il documento n°6 del:31/03/2026"}));
    EXPECT_EQ(Numeri(*f), (std::vector<std::string>{"5", "6"}));
    EXPECT_EQ(Intero("select coalesce(CP, 0) from DOCMAST where ID_DOC = 202"), 0);
    Risposta("OK");
    f->GrSconti->UserCellClick(1, corretto);
    EXPECT_EQ(Numeri(*f), (std::vector<std::string>{"5"}));
    EXPECT_EQ(Intero("select CP from DOCMAST where ID_DOC = 202"), 99);
    // The other listed invoice keeps its 0: the change reaches only the row clicked.
    EXPECT_EQ(Intero("select CP from DOCMAST where ID_DOC = 201"), 0);
    // Reopening proves that the invoice is left out because of the stored CP, not just because its
    // row was dropped from the open grid.
    f->Close();
    f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Numeri(*f), (std::vector<std::string>{"5"}));
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
}

// The database refusing the change: its message is shown and the list stays as it was.
TEST_F(ControlloScontiFinestra, ARefusedChangeShowsTheDatabaseMessageAndKeepsTheRow) {
    {
        // The exception is committed on its own first, since the trigger created next refers to it
        // by name.
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("CREATE EXCEPTION E_BLOCCATA 'fattura bloccata'");
        t.Commit();
    }
    {
        zelvora::TTransazioneDati t(dati);
        // Fires only when CP becomes 99, the value that "OK" writes, and before the update, so the
        // stored row keeps its 0.
        t.Tr().Execute(
            "CREATE TRIGGER T_BLOCCA FOR DOCMAST ACTIVE BEFORE UPDATE POSITION 20 AS BEGIN "
            "IF (NEW.CP = 99) THEN EXCEPTION E_BLOCCATA; END");
        t.Commit();
    }
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    std::vector<std::string> messaggi;
    // Two boxes are expected from one click, in this order: the question, answered "OK", then the
    // database's message, kept apart in messaggi.
    Risposta("OK");
    ScriptedModals().Expect([&](TForm& m) {
        auto& d = dynamic_cast<zelvora::TMsgDlg&>(m);
        messaggi.push_back(d.Msg->Caption());
        d.Ok->Click();
    });
    f->GrSconti->UserCellClick(0, Colonna(*f->GrSconti, "CORRETTO"));
    ASSERT_EQ(messaggi.size(), 1u);
    // Searched for as a part, because the database may put more text around the exception's own
    // message.
    EXPECT_NE(messaggi[0].find("fattura bloccata"), std::string::npos) << messaggi[0];
    EXPECT_EQ(Numeri(*f), (std::vector<std::string>{"5", "6"}));
    EXPECT_EQ(Intero("select CP from DOCMAST where ID_DOC = 201"), 0);
}

}  // namespace
