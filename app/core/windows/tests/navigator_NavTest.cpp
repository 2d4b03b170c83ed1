// The record navigator over a real company database: moving by key queries,
// skipping deleted rows, landing after a deletion, auto-repeat on virtual time,
// the keyboard, and a form that refuses to close with unsaved changes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_NAV.h"
#include "app/core/windows/U_TipiComuni.h"
#include "mainwin_Fixture.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Headless.h"
#include "platform/ui/StdCtrls.h"
#include "testing/CompanyTemplate.h"

namespace {

using namespace zelvora;
using zel::ui::VirtualTimers;

// Builds a scratch table in a copy of the company database and wires a navigator to it. The record
// object holds one row at a time, fetched by key, so each move means finding a neighbouring key
// and opening it.
class navigatorNavTest : public mainwin::ProgramFolder {
protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        company.emplace();
        dati.SetDatabase(company->Params().database);
        // A borrowed pointer: the connection belongs to dati and must not be used after dati is
        // closed.
        db = &dati.Connessione();
        zel::db::Transaction tr(*db);
        // D defaults to 0, so rows inserted by Plain with just an ID count as not deleted; their
        // POS and N stay null.
        tr.Execute("create table NAVT (ID integer not null primary key, POS integer, N integer, "
                   "D smallint default 0 not null, DESCR varchar(20))");
        tr.Commit();
        form = zel::ui::CreateForm<zel::ui::TForm>(&app);
        nav = new TNAV(form);
        nav->SetParent(form);
        // The query takes the key as its parameter, so opening another key replaces the row held
        // before.
        cds = std::make_unique<TCdsChiave>(dati, "select * from NAVT where ID = :ID", "ID");
        nav->S->SetDataSet(&cds->Data());
        // The navigator keeps a plain pointer to the record object, which the fixture owns and
        // must keep alive as long as the form.
        nav->CDS = cds.get();
        nav->Dati = db;
        nav->NAVtabella = "NAVT";
        nav->NAVid = "ID";
    }
    void TearDown() override {
        // The order matters: detach the dataset, delete the form with its navigator, then free the
        // record object they pointed to. The connection closes before the database copy it is
        // attached to is removed.
        nav->S->SetDataSet(nullptr);
        delete form;
        cds.reset();
        dati.Close();
        company.reset();
        ProgramFolder::TearDown();
    }
    // id, D (deleted flag), POS, N
    void Rows(std::initializer_list<std::array<int, 4>> rows) {
        zel::db::Transaction tr(*db);
        for (const auto& r : rows)
            tr.Execute("insert into NAVT (ID, D, POS, N) values (:ID, :D, :POS, :N)",
                       {{"ID", zel::db::Value(std::int64_t{r[0]})},
                        {"D", zel::db::Value(std::int64_t{r[1]})},
                        {"POS", zel::db::Value(std::int64_t{r[2]})},
                        {"N", zel::db::Value(std::int64_t{r[3]})}});
        tr.Commit();
    }
    void Plain(int n) {
        zel::db::Transaction tr(*db);
        for (int i = 1; i <= n; ++i)
            tr.Execute("insert into NAVT (ID) values (:ID)", {{"ID", zel::db::Value(std::int64_t{i})}});
        tr.Commit();
    }
    // Changes the table directly in its own committed transaction, without the navigator being
    // told.
    void Execute(const std::string& sql) {
        zel::db::Transaction tr(*db);
        tr.Execute(sql);
        tr.Commit();
    }
    // Returns -1 both for a closed record and for an open one without a row; a test that must tell
    // them apart asks cds directly.
    std::int64_t Current() { return cds->Active() && !cds->Data().IsEmpty() ? cds->Data().FieldByName("ID").AsLargeInt() : -1; }

    std::optional<zel::testing::CompanyCopy> company;
    TSQLConnection dati;
    zel::db::Connection* db = nullptr;  // dati's attachment
    zel::ui::TForm* form = nullptr;
    TNAV* nav = nullptr;
    std::unique_ptr<TCdsChiave> cds;
};

TEST_F(navigatorNavTest, NextOnTheLastRowFindsNoKeyAndDisablesNextAndLast) {
    Plain(3);
    nav->CaricaBmp();
    nav->ultimo->Click();
    EXPECT_EQ(Current(), 3);
    EXPECT_FALSE(nav->seguente->Enabled());
    // Going to the last row had disabled both buttons. They are switched on again so that the
    // click really runs the search beyond row 3 and has to handle finding nothing.
    nav->btnAcceso(nav->seguente);
    nav->btnAcceso(nav->ultimo);
    nav->seguente->Click();
    EXPECT_EQ(Current(), 3) << "the record stays";
    EXPECT_FALSE(nav->seguente->Enabled());
    EXPECT_FALSE(nav->ultimo->Enabled());
    EXPECT_TRUE(nav->Primo->Enabled());
    EXPECT_TRUE(nav->precedente->Enabled());
    nav->precedente->Click();
    EXPECT_EQ(Current(), 2);
}

TEST_F(navigatorNavTest, WithTheRecordClosedNextGoesToTheFirstRowAndPreviousToTheLast) {
    Plain(4);
    nav->CaricaBmp();
    nav->Avanti();
    EXPECT_EQ(Current(), 1);
    EXPECT_FALSE(nav->Primo->Enabled());
    // With the record closed there is no current key to start from, so going back begins at the
    // end of the table, as going forward began at row 1.
    cds->Close();
    nav->Indietro();
    EXPECT_EQ(Current(), 4);
    EXPECT_FALSE(nav->ultimo->Enabled());
}

TEST_F(navigatorNavTest, DeletingTheFirstRowLandsOnTheRowThatFollowed) {
    Plain(3);
    nav->CaricaBmp();
    nav->Primo->Click();
    ASSERT_EQ(Current(), 1);
    // The row is already gone from the table when cancella is clicked, so the click only has to
    // find where to land. Nothing precedes row 1, so it goes on to 2.
    Execute("delete from NAVT where ID = 1");  // the form's own delete handler
    nav->cancella->Click();
    EXPECT_EQ(Current(), 2);
    // A middle row lands on the one before it.
    nav->seguente->Click();
    ASSERT_EQ(Current(), 3);
    // Rows 2 and 3 are left, and the landing prefers the row before the deleted one, hence 2.
    Execute("delete from NAVT where ID = 3");
    nav->cancella->Click();
    EXPECT_EQ(Current(), 2);
    // The last row gone, the table is empty: the record opens on key 0, no row.
    Execute("delete from NAVT where ID = 2");
    nav->cancella->Click();
    // Current() would give -1 for a closed record too, so the open but empty state is checked on
    // its own.
    EXPECT_TRUE(cds->Active());
    EXPECT_TRUE(cds->Data().IsEmpty());
    EXPECT_EQ(cds->Chiave(), 0);
}

TEST_F(navigatorNavTest, RowsMarkedDeletedAreNeverReached) {
    // id, D, POS, N
    Rows({{{1, 1, 0, 0}}, {{2, 0, 0, 0}}, {{3, 7, 0, 0}}, {{4, 0, 0, 0}}, {{5, 1, 0, 0}}});
    // With this set a row counts as deleted when D is not 0: row 3 with 7 is skipped just like
    // rows 1 and 5, which leaves 2 and 4. It is set before CaricaBmp, like the other navigator
    // options in these tests.
    nav->cancellati = true;
    nav->CaricaBmp();
    nav->Primo->Click();
    EXPECT_EQ(Current(), 2);
    nav->seguente->Click();
    EXPECT_EQ(Current(), 4);
    // Row 5 is marked, so nothing lies beyond 4: the record stays and the button goes off.
    nav->seguente->Click();
    EXPECT_EQ(Current(), 4);
    EXPECT_FALSE(nav->seguente->Enabled());
    nav->ultimo->Click();
    EXPECT_EQ(Current(), 4);
    nav->precedente->Click();
    EXPECT_EQ(Current(), 2);
    nav->precedente->Click();
    EXPECT_EQ(Current(), 2);
    EXPECT_FALSE(nav->precedente->Enabled());
}

TEST_F(navigatorNavTest, PositionColumnAndNumberOrderPickTheNeighbour) {
    // Position POS decides "beyond"; among those, the first in N order wins.
    Rows({{{10, 0, 1, 5}}, {{20, 0, 2, 9}}, {{30, 0, 3, 7}}, {{40, 0, 4, 1}}});
    nav->NAVOrdina = "POS";
    nav->Numero = true;
    nav->CaricaBmp();
    cds->ApriChiave(10);
    EXPECT_EQ(nav->ValorePosizione(), 1);
    // From POS 1 the candidates are 20, 30 and 40 with N 9, 7 and 1. The lowest N wins, so the
    // move skips the nearer positions and lands on 40.
    nav->seguente->Click();
    EXPECT_EQ(Current(), 40);  // POS > 1, lowest N
    nav->Primo->Click();
    EXPECT_EQ(Current(), 40);  // lowest N overall
    // The last row is the one with the highest N, 9, and not the one with the highest POS.
    nav->ultimo->Click();
    EXPECT_EQ(Current(), 20);
}

TEST_F(navigatorNavTest, NamesThatAreNotIdentifiersAreRefused) {
    // Table and column names cannot be bound as SQL parameters, so they are checked as
    // identifiers, and a bad one stops CaricaBmp with an exception.
    nav->NAVtabella = "NAVT; drop table NAVT";
    EXPECT_THROW(nav->CaricaBmp(), std::invalid_argument);
}

TEST_F(navigatorNavTest, HoldingNextRepeatsAfter200ThenEvery150MsAndTheReleaseClickDoesNotMoveAgain) {
    Plain(8);
    nav->CaricaBmp();
    nav->Primo->Click();
    ASSERT_EQ(Current(), 1);
    // The press moves nothing by itself; it starts a timer on virtual time, so the exact
    // millisecond can be tested: still at 199, moved at 200, then again at 350 and 500.
    nav->seguente->MouseDown(zel::ui::TMouseButton::mbLeft, {}, 1, 1);
    VirtualTimers().Advance(199);
    EXPECT_EQ(Current(), 1);
    VirtualTimers().Advance(1);
    EXPECT_EQ(Current(), 2);
    VirtualTimers().Advance(149);
    EXPECT_EQ(Current(), 2);
    VirtualTimers().Advance(1);
    EXPECT_EQ(Current(), 3);
    VirtualTimers().Advance(150);
    EXPECT_EQ(Current(), 4);
    nav->seguente->MouseUp(zel::ui::TMouseButton::mbLeft, {}, 1, 1);
    // The hold has already moved the record, so the click that comes with the release is swallowed
    // once. The next separate click, further down, moves again.
    nav->seguente->Click();  // the click that the release produces
    EXPECT_EQ(Current(), 4);
    VirtualTimers().Advance(1000);
    EXPECT_EQ(Current(), 4) << "released: no more ticks";
    nav->seguente->Click();
    EXPECT_EQ(Current(), 5) << "a plain click moves one row";
    // The next hold starts at once with the 150 ms interval.
    nav->seguente->MouseDown(zel::ui::TMouseButton::mbLeft, {}, 1, 1);
    VirtualTimers().Advance(150);
    // The interval set by the first hold is still in force, so this one moves after 150 ms without
    // the longer first wait of 200.
    EXPECT_EQ(Current(), 6);
    nav->seguente->MouseUp(zel::ui::TMouseButton::mbLeft, {}, 1, 1);
    // Holding previous: 200 ms first; after release its first repeat comes after 100 ms.
    nav->precedente->MouseDown(zel::ui::TMouseButton::mbLeft, {}, 1, 1);
    VirtualTimers().Advance(200);
    EXPECT_EQ(Current(), 5);
    nav->precedente->MouseUp(zel::ui::TMouseButton::mbLeft, {}, 1, 1);
    nav->precedente->Click();
    EXPECT_EQ(Current(), 5);
    nav->precedente->MouseDown(zel::ui::TMouseButton::mbLeft, {}, 1, 1);
    VirtualTimers().Advance(100);
    EXPECT_EQ(Current(), 4);
    nav->precedente->MouseUp(zel::ui::TMouseButton::mbLeft, {}, 1, 1);
}

TEST_F(navigatorNavTest, KeyboardMovesInBrowseAndSavesWithEscInEdit) {
    Plain(3);
    nav->CaricaBmp();
    nav->Primo->Click();
    // The key is passed by reference and may be changed by the call, so it is assigned again
    // before each use.
    zel::ui::Word k = zel::ui::VK_RIGHT;
    NavTastoPremuto(k, {}, nav, form);
    EXPECT_EQ(Current(), 2);
    k = zel::ui::VK_DOWN;
    NavTastoPremuto(k, {}, nav, form);
    EXPECT_EQ(Current(), 3);
    k = zel::ui::VK_LEFT;
    NavTastoPremuto(k, {}, nav, form);
    EXPECT_EQ(Current(), 2);

    k = zel::ui::VK_RETURN;  // Enter in browse: "Modifica"
    NavTastoPremuto(k, {}, nav, form);
    EXPECT_EQ(cds->Data().State(), zel::db::DataSetState::Edit);
    EXPECT_TRUE(nav->Salva->Enabled());
    EXPECT_FALSE(nav->seguente->Enabled());
    // A changed field gives the later save something to keep; the value is read back after Esc.
    cds->Data().FieldByName("DESCR").SetValue(zel::db::Value(std::string("x")));
    // Enter moves the focus, except inside a memo that takes Enter itself.
    auto* primo = new zel::ui::TEdit(form);
    primo->SetParent(form);
    auto* memo = new zel::ui::TMemo(form);
    memo->SetParent(form);
    memo->SetWantReturns(true);
    form->Show();
    form->SetActiveControl(primo);
    k = zel::ui::VK_RETURN;
    NavTastoPremuto(k, {}, nav, form);
    // A key set to 0 has been used up, so nothing else acts on it. For the memo below the code is
    // left as it was, and the memo gets its line break.
    EXPECT_EQ(k, 0);
    EXPECT_NE(form->ActiveControl(), primo);
    form->SetActiveControl(memo);
    k = zel::ui::VK_RETURN;
    NavTastoPremuto(k, {}, nav, form);
    EXPECT_EQ(k, zel::ui::VK_RETURN) << "left to the memo";
    EXPECT_EQ(form->ActiveControl(), memo);
    k = zel::ui::VK_ESCAPE;  // Esc in edit: "Salva"
    NavTastoPremuto(k, {}, nav, form);
    EXPECT_EQ(cds->Data().State(), zel::db::DataSetState::Browse);
    EXPECT_EQ(cds->Data().FieldByName("DESCR").AsString(), "x");
    EXPECT_FALSE(nav->Salva->Enabled());
    EXPECT_TRUE(nav->seguente->Enabled());

    form->Show();
    k = zel::ui::VK_ESCAPE;  // Esc in browse closes the form
    // The same key means two things: in edit it saved the record, and now, back in browse, it
    // closes the form.
    NavTastoPremuto(k, {}, nav, form);
    EXPECT_FALSE(form->Visible());
}

TEST_F(navigatorNavTest, NewOpensTheRecordAndInsertsAndEnablesOrderImport) {
    Plain(1);
    nav->CaricaBmp();
    EXPECT_FALSE(nav->bOrdine->Enabled());
    // No record has been opened yet, so this one click both opens the record object and starts the
    // insert.
    nav->new_->Click();
    EXPECT_EQ(cds->Data().State(), zel::db::DataSetState::Insert);
    EXPECT_TRUE(nav->bOrdine->Enabled());
    EXPECT_TRUE(nav->bOrdineEcom->Enabled());
    EXPECT_FALSE(nav->new_->Enabled());
}

TEST_F(navigatorNavTest, AFormWithUnsavedChangesRefusesToClose) {
    TStato stato = stEdit;
    // The handler captures stato by reference, so changing the variable is enough to test each
    // state with the same form.
    form->OnCloseQuery = [&](zel::ui::TObject*, bool& CanClose) { CanClose = FormChiudibile(stato); };
    form->Show();
    for (TStato s : {stEdit, stInsert}) {
        stato = s;
        // One answer is prepared per round because each refused close shows one warning.
        AnswerDialogs(1);
        form->Close();
        EXPECT_TRUE(form->Visible());
    }
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Salvare le modifiche prima di chiudere la finestra !",
                                                "Salvare le modifiche prima di chiudere la finestra !"}));
    stato = stBrowse;
    form->Close();
    EXPECT_FALSE(form->Visible());
    // Still the two warnings from before: closing in browse asks nothing.
    EXPECT_EQ(avvisi.size(), 2u);
}

TEST_F(navigatorNavTest, EditControlsTakeTheColoursOfTheRecordState) {
    Plain(1);
    nav->CaricaBmp();
    TVariabiliINI ini(dir.string());
    auto* campo = new zel::ui::TEdit(form);
    campo->SetParent(form);
    auto* cornice = new zel::ui::TPanel(form);  // a frame with its own edit
    cornice->SetParent(form);
    // This edit sits inside the panel and not directly on the form, so it takes the colours only
    // if nested controls are visited too.
    auto* interno = new zel::ui::TEdit(cornice);
    interno->SetParent(cornice);
    nav->Primo->Click();
    ImpostaModalitaModifica(*nav->S, *form, ini);
    EXPECT_EQ(campo->Color(), ini.ClrBrowse());
    EXPECT_EQ(interno->Color(), ini.ClrBrowse());
    EXPECT_FALSE(nav->S->AutoEdit());
    nav->Edit->Click();
    // Colours and AutoEdit are set by this call, so it is repeated after the state has changed
    // from browse to edit.
    ImpostaModalitaModifica(*nav->S, *form, ini);
    EXPECT_EQ(campo->Color(), ini.ClrEdit());
    EXPECT_EQ(interno->Color(), ini.ClrEdit());
    EXPECT_TRUE(nav->S->AutoEdit());
    form->SetActiveControl(campo);
    // The focus colour appears as the control becomes active, without another call to
    // ImpostaModalitaModifica.
    EXPECT_EQ(campo->Color(), ini.ClrEditFocus());
}

}  // namespace
