// The reconcile dialog, headless, as the handler of a real write-back on SQLite
// that another connection made fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/reports/windows/U_ErrorForm.h"
#include "platform/db/Sqlite.h"
#include "platform/ui/Headless.h"
#include "testing/TempDir.h"

using namespace zel::ui;
using zel::db::Value;
using zelvora::TReconcileErrorForm;

namespace {

// Two connections share one SQLite file: `mine` loads a data set and `other` changes the table
// behind its back, so writing the changes meets a real conflict. The update's error handler then
// opens the reconcile dialog, and the scripted modal runner plays the queued script in place of a
// user. Each script must therefore be queued before Salva, which is where it runs. Grid columns
// and action lists are turned into string vectors, so that contents and order are compared in one
// step.
std::vector<std::string> Titoli(const TDBGrid& g) {
    std::vector<std::string> t;
    for (int c = 0; c < g.ColumnCount(); ++c) t.push_back(g.Columns(c).TitleCaption());
    return t;
}
// Only the rows now in the grid are read, so the result follows the dialog's filters.
std::vector<std::string> Colonna(const TDBGrid& g, int col) {
    std::vector<std::string> t;
    for (int r = 0; r < g.RowCount(); ++r) t.push_back(g.CellText(r, col));
    return t;
}
std::vector<std::string> Azioni(const TReconcileErrorForm& f) {
    std::vector<std::string> a;
    for (int i = 0; i < f.GruppoAzioni->Items().Count(); ++i) a.push_back(f.GruppoAzioni->Items()[i]);
    return a;
}

class Riconciliazione : public ::testing::Test {
protected:
    void SetUp() override {
        app.SetModalRunner(runner);
        mine.Exec(R"(create table art (id integer primary key, des varchar(40), prezzo numeric(18,2), foto blob);
                     insert into art values (1, 'uno', 1, x'00'), (2, 'due', 2, null);)");
        // The original values are fixed here: whatever `other` writes later is unknown to the data
        // set until it tries to save.
        ds = mine.Query("select id, des, prezzo, foto from art order by id");
    }
    // An exception from the update leaves before the commit, so a dialog closed without OK commits
    // nothing.
    void Salva() {
        zel::db::SqliteTransaction tr(mine);
        ds.ApplyUpdates("art", "ID", mine.Executor(), mine.Fetcher(), zelvora::GestisciErroreRiconciliazione);
        tr.Commit();
    }
    // Reads the table and not the data set, to show what was really written.
    std::string Prezzo(int id) {
        auto t = mine.Query("select prezzo from art where id = :ID", {{"ID", id}});
        return t.IsEmpty() ? "nessuna" : t.Fields(0).AsString();
    }

    TApplication app;
    std::shared_ptr<ScriptedModalRunner> runner = std::make_shared<ScriptedModalRunner>();
    zel::testing::TempDir dir;
    // The databases are declared after the directory, so they are closed before it is removed.
    zel::db::SqliteDatabase mine{dir.File("a.db")}, other{dir.File("a.db")};
    zel::db::Dataset ds;
};

// A price changed here and there: the conflict shown, "Correggi" with a typed value.
TEST_F(Riconciliazione, ConflittoSuUnaModificaCorrettoDallUtente) {
    ASSERT_TRUE(ds.Locate("ID", 1));
    ds.Edit();
    // The raw currency value counts ten-thousandths: 100000 is 10.
    ds.FieldByName("PREZZO").SetValue(zel::Currency::FromRaw(100000));
    ds.Post();
    // Three values now differ: 1 as loaded, 10 in the data set and 11 in the table. The dialog
    // shows each in its own column.
    other.Execute("update art set prezzo = 11 where id = 1");

    runner->Expect([](TForm& form) {
        auto& f = dynamic_cast<TReconcileErrorForm&>(form);
        EXPECT_EQ(f.Caption(), "Errore di aggiornamento - art");
        EXPECT_EQ(f.LabTipo->Caption(), "Modificato");
        EXPECT_NE(f.MemoErrore->Text().find("Record not found or changed by another user"), std::string::npos);
        const TDBGrid& g = *f.GrigliaCampi;
        EXPECT_EQ(Titoli(g), (std::vector<std::string>{"Nome campo", "Modificato Valore", "valore in conflitto", "Valore originale"}));
        EXPECT_EQ(Azioni(f), (std::vector<std::string>{"Salta", "Cancella", "Correggi", "Rinfresca", "Merge"}));
        EXPECT_EQ(f.GruppoAzioni->ItemIndex(), 0);
        EXPECT_TRUE(f.cbConflitti->Enabled() && f.cbConflitti->Checked());
        EXPECT_TRUE(f.cbModificati->Enabled());
        // Only the conflicting field, then all of them.
        EXPECT_EQ(Colonna(g, 0), (std::vector<std::string>{"prezzo"}));
        EXPECT_EQ(Colonna(g, 1), (std::vector<std::string>{"10"}));
        EXPECT_EQ(Colonna(g, 2), (std::vector<std::string>{"11"}));
        EXPECT_EQ(Colonna(g, 3), (std::vector<std::string>{"1"}));
        // The conflict filter starts checked; this click turns it off and lists all the fields in
        // the order of the select.
        f.cbConflitti->Click();
        EXPECT_EQ(Colonna(g, 0), (std::vector<std::string>{"id", "des", "prezzo", "foto"}));
        EXPECT_EQ(Colonna(g, 1), (std::vector<std::string>{"<invariato>", "<invariato>", "10", "<invariato>"}));
        EXPECT_EQ(Colonna(g, 3), (std::vector<std::string>{"1", "uno", "1", "(binario)"}));
        f.GruppoAzioni->SetItemIndex(4);  // Merge: the original column shows the table's value
        EXPECT_EQ(Colonna(g, 3)[2], "11");
        f.GruppoAzioni->SetItemIndex(1);  // Cancella: nothing new
        EXPECT_EQ(Colonna(g, 1)[2], "<invariato>");
        f.cbModificati->Click();  // changed fields only: none under Cancella
        // The field stays listed under this filter although its new value now reads "<invariato>".
        EXPECT_EQ(Colonna(g, 0), (std::vector<std::string>{"prezzo"}));
        // Turned off again, so that all the fields are back and row 2 is the price, as the cell
        // edits below assume.
        f.cbModificati->Click();
        // The new value is typed only under Correggi.
        EXPECT_FALSE(f.GrigliaCampi->UserEditCell(2, 1, "12"));
        f.GruppoAzioni->SetItemIndex(2);
        // The value is typed with a decimal comma; 12,50 reads back as 12,5.
        EXPECT_TRUE(f.GrigliaCampi->UserEditCell(2, 1, "12,50"));
        f.BtnOk->Click();
    });
    Salva();
    // Nothing pending means that the dialog was really shown and its checks were run.
    EXPECT_EQ(runner->Pending(), 0);
    EXPECT_EQ(Prezzo(1), "12,5");
    // The correction also reaches the data set, and its change log is emptied.
    EXPECT_EQ(ds.FieldByName("PREZZO").AsString(), "12,5");
    EXPECT_EQ(ds.ChangeCount(), 0);
}

// An insert and a delete: their columns, and closing without OK aborts.
TEST_F(Riconciliazione, InserimentoECancellazioneEChiusuraSenzaOk) {
    ds.AppendRecord({2, "altro due", 5});  // the key is taken
    runner->Expect([](TForm& form) {
        auto& f = dynamic_cast<TReconcileErrorForm&>(form);
        EXPECT_EQ(Titoli(*f.GrigliaCampi), (std::vector<std::string>{"Nome campo", "Inserito Valore", "valore in conflitto"}));
        // The dialog is ended as cancelled, without going through its OK button.
        form.SetModalResult(mrCancel);
    });
    EXPECT_THROW(Salva(), zel::db::DbError);
    EXPECT_EQ(ds.ChangeCount(), 1);
    // The refused insert is still in the change log; it is dropped so that the next save has only
    // the delete to write.
    ds.CancelUpdates();

    ASSERT_TRUE(ds.Locate("ID", 2));
    ds.Delete();
    // The row is already gone when the data set's own delete arrives, and that is the conflict.
    other.Execute("delete from art where id = 2");
    runner->Expect([](TForm& form) {
        auto& f = dynamic_cast<TReconcileErrorForm&>(form);
        EXPECT_EQ(Titoli(*f.GrigliaCampi), (std::vector<std::string>{"Nome campo", "Valore originale"}));
        EXPECT_EQ(f.LabTipo->Caption(), "Cancellato");
        EXPECT_FALSE(f.cbModificati->Enabled());
        EXPECT_FALSE(f.cbConflitti->Enabled() || f.cbConflitti->Checked());
        EXPECT_EQ(Azioni(f), (std::vector<std::string>{"Salta", "Cancella", "Correggi"}));
        // The first action is the preselected one, so OK alone means Salta: no exception, and the
        // delete stays in the log.
        f.BtnOk->Click();  // Salta
    });
    Salva();
    EXPECT_EQ(ds.ChangeCount(), 1);  // still to be written
}

}  // namespace
