// The program's own run: a unit of measure edited in the shared lookups after
// another user changed it meets the reconcile dialog, and the user's answer
// decides what the database keeps. The user service and the background worker
// are fakes; everything else is the program's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main/windows/U_AvvioDati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/main/tests/InstallazioneDiProva.h"
#include "app/main/windows/Programma.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/reports/windows/U_ErrorForm.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ini/IniFile.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;
using namespace zel::ui;

// The user at the dialog: picks the next action by its name, types under
// "Correggi", presses OK ("" closes the dialog instead). Message boxes get OK.
class Utente : public IModalRunner {
public:
    // Answers according to the form's type. A reconcile dialog uses up one queued action, a
    // message box uses none, and any other modal form is cancelled so that an unattended run can't
    // hang on it.
    void RunModal(TForm& form) override {
        if (auto* f = dynamic_cast<TReconcileErrorForm*>(&form)) {
            // Calling front on an empty deque is undefined, so a test must queue one action for
            // each reconcile dialog it provokes. The text is copied because pop_front destroys the
            // original.
            const std::string azione = azioni.front();
            azioni.pop_front();
            // Recorded before the answer is given, so a dialog that is closed without a choice is
            // counted too.
            dialoghi.push_back(f->Caption() + " " + f->LabTipo->Caption());
            if (azione.empty()) {
                f->BtnAnnulla->Click();
                return;
            }
            // The action is matched by its visible text. If the dialog doesn't offer it, the
            // selection stays as the dialog set it.
            for (int i = 0; i < f->GruppoAzioni->Items().Count(); ++i)
                if (f->GruppoAzioni->Items()[i] == azione) f->GruppoAzioni->SetItemIndex(i);
            if (azione == "Correggi") {
                f->cbConflitti->SetChecked(false);
                // Column 0 holds the field's name and column 1 takes the typed value. If no row is
                // called UM nothing is typed, and the test notices it later in the stored value.
                for (int r = 0; r < f->GrigliaCampi->RowCount(); ++r)
                    if (f->GrigliaCampi->CellText(r, 0) == "UM") EXPECT_TRUE(f->GrigliaCampi->UserEditCell(r, 1, corretto));
            }
            f->BtnOk->Click();
            return;
        }
        if (auto* d = dynamic_cast<TMsgDlg*>(&form)) {
            d->Ok->Click();
            return;
        }
        form.SetModalResult(mrCancel);
    }
    // Nothing to do: RunModal returns by itself after the click, with no nested loop to stop.
    void EndModal(TForm&) override {}
    std::deque<std::string> azioni;
    std::string corretto;
    std::vector<std::string> dialoghi;
};

// Each test gets its own installed program and database. The helpers reach that database on
// separate connections, so they act and look as an outsider would while the program is running.
class RiconciliaNelProgramma : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        db = prova::InstallaProgramma(dir.Path(), condivisioni.Path());
        // Update or insert, matched on the key, leaves the row with a known text whether or not
        // the installed database already has that key.
        Esegui("update or insert into UM (ID_UM, UM) values (9001, 'KG1') matching (ID_UM)");
        Esegui("update or insert into UM (ID_UM, UM) values (9002, 'KG2') matching (ID_UM)");
        Esegui("update or insert into UM (ID_UM, UM) values (9003, 'KG3') matching (ID_UM)");
        Esegui("update or insert into UM (ID_UM, UM) values (9004, 'KG4') matching (ID_UM)");
    }
    void TearDown() override {
        TZelForm::Rilascia();
        ::unsetenv("ZELVORA_DIR");
    }
    // Another user, on a connection of its own.
    void Esegui(const std::string& sql) {
        zel::db::Connection c(prova::ParametriDb(db));
        zel::db::Transaction tr(c);
        tr.Execute(sql);
        // Without the commit the change would be rolled back, and the program would have nothing
        // to conflict with.
        tr.Commit();
    }
    // A fresh connection sees only what has been committed, so this is what the database kept and
    // not what the program shows. A missing row gives a text that equals none of the expected
    // values.
    std::string Um(int id) {
        zel::db::Connection c(prova::ParametriDb(db));
        zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(tr, "select UM from UM where ID_UM = :ID");
        st.Set("ID", zel::db::Value(id));
        std::string v = st.Next() ? st.GetString(0) : "nessuna riga";
        st.CloseCursor();
        tr.Commit();
        return v;
    }
    // Runs lavoro at the main window and reports success only if the program exits with 0 and
    // lavoro returned. The flag is needed because an exception leaving lavoro would skip the
    // assignment.
    bool Programma(const std::function<void()>& lavoro) {
        TOpzioniProgramma o;
        o.Servizio = std::make_shared<prova::ServizioFinto>();
        o.Worker = std::make_shared<prova::WorkerFinto>();
        o.Risposte = utente;
        o.Messaggi = std::make_shared<prova::Messaggi>(messaggi);
        bool fatto = false;
        o.AllaFine = [&](TAvvioDati&, TFormMain&) {
            lavoro();
            fatto = true;
        };
        return prova::EseguiProgrammaDiProva(std::move(o)) == 0 && fatto;
    }

    zel::testing::TempDir dir, condivisioni;
    fs::path db;
    std::vector<std::string> messaggi;
    // Shared with the running program, so a test can queue answers from inside lavoro, just before
    // the saves that need them.
    std::shared_ptr<Utente> utente = std::make_shared<Utente>();
};

TEST_F(RiconciliaNelProgramma, LaRispostaDellUtenteDecideCosaTieneIlDatabase) {
    std::string errore;
    std::vector<std::string> nelDataset;
    ASSERT_TRUE(Programma([&] {
        TModuliCondivisi* m = ModuliCondivisi();
        ASSERT_NE(m, nullptr);
        // The order matters: the list is read while the rows still say KG1 to KG4, and only then
        // does the other user change them. The program therefore saves from outdated values, which
        // is what brings up the dialog.
        zel::db::Dataset& um = m->DatiComuni().Apri("UM");
        // The last digit of the key marks the row, so 9001 becomes LORO1 and 9004 becomes LORO4.
        for (int id : {9001, 9002, 9003, 9004}) Esegui("update UM set UM = 'LORO" + std::to_string(id % 10) + "' where ID_UM = " + std::to_string(id));
        auto salva = [&](int id, const std::string& testo) {
            ASSERT_TRUE(um.Locate("ID_UM", id));
            um.Edit();
            um.FieldByName("UM").SetValue(testo);
            um.Post();  // written at once
        };
        // Used up from the front, one for each save below: Merge goes to 9001, Rinfresca to 9002,
        // Correggi to 9003, and the empty text closes the dialog for 9004.
        utente->azioni = {"Merge", "Rinfresca", "Correggi", ""};
        utente->corretto = "GIUSTO";
        salva(9001, "NOSTRO1");
        salva(9002, "NOSTRO2");
        salva(9003, "NOSTRO3");
        // Only the fourth save is expected to throw. If it didn't, errore would stay empty and the
        // comparison with the message would fail.
        try {
            salva(9004, "NOSTRO4");
        } catch (const zel::db::DbError& e) {
            errore = e.Message();
        }
        // Collected inside the run, while the program's dataset is still open. The database side
        // is read after the program has ended.
        for (int id : {9001, 9002, 9003, 9004}) {
            um.Locate("ID_UM", id);
            nelDataset.push_back(um.FieldByName("UM").AsString());
        }
    }));
    // Four equal entries show that each save met exactly one dialog, including the one that was
    // closed.
    EXPECT_EQ(utente->dialoghi, std::vector<std::string>(4, "Errore di aggiornamento - UM Modificato"));
    EXPECT_EQ(Um(9001), "NOSTRO1");  // Merge: ours over theirs
    EXPECT_EQ(Um(9002), "LORO2");    // Rinfresca: theirs, in the list too
    EXPECT_EQ(Um(9003), "GIUSTO");   // Correggi: the typed value
    EXPECT_EQ(Um(9004), "LORO4");    // closed: the save fails as a whole
    EXPECT_EQ(errore, "Record not found or changed by another user");
    // The last entry differs from the database: after the failed save the list still holds the
    // user's NOSTRO4, while the table has LORO4.
    EXPECT_EQ(nelDataset, (std::vector<std::string>{"NOSTRO1", "LORO2", "GIUSTO", "NOSTRO4"}));
}

}  // namespace
