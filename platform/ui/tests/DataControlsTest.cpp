/*
 * Checks the data-aware controls: grid, edit, text, lookup combo and tree list. Bound controls
 * reach a dataset through a TDataSource, so the tests act from either side, by moving or changing
 * the dataset in code or by typing, clicking and pressing keys as the user, and then compare what
 * the controls show with what the dataset holds. The fixture leaves the source unbound; a test
 * that needs it calls SetDataSet, which lets it install dataset handlers before or after. Expected
 * texts use the Italian form, a point for thousands and a comma for decimals.
 */
#include <gtest/gtest.h>

#include "platform/core/Currency.h"
#include "platform/core/Errors.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Headless.h"

using namespace zel::ui;
namespace db = zel::db;

namespace {

// Three customers with gaps on purpose: Bianchi has no FIDO and Verdi no zone, so NULL is met in
// display, totals, sorting and grouping.
db::Dataset Customers() {
    db::Dataset ds({{"ID", db::FieldType::Integer},
                    {"NOME", db::FieldType::String, 40},
                    {"FIDO", db::FieldType::Numeric, 0, 2},
                    {"ID_ZONA", db::FieldType::Integer}});
    ds.LoadRow({1, "Rossi", zel::Currency::Parse("1500.5"), 10});
    ds.LoadRow({2, "Bianchi", db::Value{}, 20});
    ds.LoadRow({3, "Verdi", zel::Currency::Parse("20"), db::Value{}});
    // Tests count on starting at Rossi.
    ds.First();
    return ds;
}

// A column's texts down the rows as shown.
std::vector<std::string> Colonna(const TDBGrid& grid, int c) {
    std::vector<std::string> v;
    for (int r = 0; r < grid.RowCount(); ++r) v.push_back(grid.CellText(r, c));
    return v;
}

// Members are destroyed in reverse order, so the form goes first with its source and controls,
// then the dataset, and the application last.
struct DataControls : ::testing::Test {
    TApplication app;
    db::Dataset ds = Customers();
    Owned<TForm> form{CreateForm<TForm>(nullptr)};
    TDataSource* src = new TDataSource(form.get());
    template <class T>
    T* Add() {
        // The form owns the control, so tests use the pointer without deleting it.
        auto* c = new T(form.get());
        c->SetParent(form.get());
        return c;
    }
};

}  // namespace

TEST_F(DataControls, GridShowsTheRowsAndFollowsTheDataset) {
    int scrolls = 0;
    ds.AfterScroll = [&](db::Dataset&) { ++scrolls; };  // the form's own handler, set before binding
    src->SetDataSet(&ds);
    auto* grid = Add<TDBGrid>();
    grid->SetDataSource(src);
    EXPECT_EQ(grid->ColumnCount(), 4) << "no columns: one per field";
    grid->AddColumn("NOME", "Ragione sociale", 150);
    grid->AddColumn("FIDO", "Fido").DisplayFormat = "#,##0.00";
    grid->Columns(1).OnGetText = nullptr;
    ASSERT_EQ(grid->ColumnCount(), 2);
    EXPECT_EQ(grid->Columns(0).TitleCaption(), "Ragione sociale");
    ASSERT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->CellText(0, 0), "Rossi");
    EXPECT_EQ(grid->CellText(0, 1), "1.500,50");
    EXPECT_EQ(grid->CellText(1, 1), "") << "NULL shows empty";
    EXPECT_EQ(grid->Row(), 0);
    EXPECT_EQ(scrolls, 0) << "reading the rows does not scroll the form's dataset";

    grid->UserCellClick(2, 0);
    // RecNo counts from 1 while grid rows count from 0.
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(scrolls, 1);
    form->Show();
    grid->SetFocus();
    form->PressKey(VK_UP);
    EXPECT_EQ(ds.FieldByName("NOME").AsString(), "Bianchi");
    ds.First();
    EXPECT_EQ(grid->Row(), 0);
    // One scroll each for the click, the Up key and First.
    EXPECT_EQ(scrolls, 3);

    // An edit shows in the current row at once and in the picture after the post.
    ds.Edit();
    ds.FieldByName("NOME").SetValue("Rossi & C.");
    EXPECT_EQ(grid->CellText(0, 0), "Rossi & C.");
    ds.Post();
    EXPECT_EQ(grid->CellText(0, 0), "Rossi & C.");
    ds.AppendRecord({4, "Neri"});
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->CellText(3, 0), "Neri");
    // Appending also makes the new record current, and the grid follows.
    EXPECT_EQ(grid->Row(), 3);
}

TEST_F(DataControls, DataEditPutsTheDatasetInEditAndWritesBeforePost) {
    src->SetDataSet(&ds);
    auto* nome = Add<TDBEdit>();
    nome->SetDataSource(src);
    nome->SetDataField("NOME");
    auto* fido = Add<TDBEdit>();
    fido->SetDataSource(src);
    fido->SetDataField("FIDO");
    auto* other = Add<TEdit>();
    form->Show();
    EXPECT_EQ(nome->Text(), "Rossi");
    // Without a display format the amount has no thousands separator and no padded decimals.
    EXPECT_EQ(fido->Text(), "1500,5");

    nome->SetFocus();
    form->TypeText("!");
    EXPECT_EQ(ds.State(), db::DataSetState::Edit) << "typing starts the edit";
    EXPECT_EQ(ds.FieldByName("NOME").AsString(), "Rossi") << "written on exit or post";
    other->SetFocus();
    EXPECT_EQ(ds.FieldByName("NOME").AsString(), "Rossi!");

    fido->SetFocus();
    fido->UserSetText("8x");
    // The answer is queued before the focus moves, because leaving the edit brings up the message
    // at once.
    ScriptedDialogPort().Answer(mrOk);
    other->SetFocus();
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Valore non valido: 8x") << "refused on exit";
    EXPECT_EQ(ds.FieldByName("FIDO").AsCurrency(), zel::Currency::Parse("1500.5"));
    // The refused text is still in the edit, and Post first takes in what the controls hold, so it
    // meets "8x" again.
    EXPECT_THROW(ds.Post(), zel::ConvertError) << "nor posted";
    fido->SetFocus();
    fido->UserSetText("2.000,25");  // typed in the Italian form
    // No change of focus is needed here: posting alone collects the typed text.
    ds.Post();
    EXPECT_EQ(ds.FieldByName("FIDO").AsCurrency(), zel::Currency::Parse("2000.25"));
    ds.Next();
    EXPECT_EQ(nome->Text(), "Bianchi");
    // Bianchi's FIDO is NULL and shows as empty.
    EXPECT_EQ(fido->Text(), "");

    // A source that may not start edits keeps the field's text.
    src->SetAutoEdit(false);
    fido->UserSetText("99");
    // Bianchi's empty FIDO comes back in place of the typed 99.
    EXPECT_EQ(fido->Text(), "");
    EXPECT_EQ(ds.State(), db::DataSetState::Browse);

    // The dataset detached: the controls go blank and stay safe.
    src->SetDataSet(nullptr);
    EXPECT_EQ(nome->Text(), "");
}

TEST_F(DataControls, LookupComboStoresTheKeyOfTheChosenRow) {
    db::Dataset zone({{"ID", db::FieldType::Integer}, {"DESCR", db::FieldType::String}});
    zone.LoadRow({10, "Nord"});
    zone.LoadRow({20, "Sud"});
    zone.First();
    auto* zoneSrc = new TDataSource(form.get());
    zoneSrc->SetDataSet(&zone);
    src->SetDataSet(&ds);
    auto* combo = Add<TDBLookupComboBox>();
    combo->SetListSource(zoneSrc);
    combo->SetKeyField("ID");
    combo->SetListField("DESCR");
    combo->SetDataSource(src);
    combo->SetDataField("ID_ZONA");
    EXPECT_EQ(combo->ListItems(), (std::vector<std::string>{"Nord", "Sud"}));
    // Rossi's zone is 10, the key of the first listed row.
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(combo->Text(), "Nord");
    int changes = 0;
    combo->OnChange = [&](TObject*) { ++changes; };
    combo->UserSelect(1);
    EXPECT_EQ(ds.State(), db::DataSetState::Edit);
    // The key of the chosen row is stored, not its text.
    EXPECT_EQ(ds.FieldByName("ID_ZONA").AsInteger(), 20);
    EXPECT_EQ(changes, 1);
    ds.Post();
    // Moves to Verdi, whose zone is NULL.
    ds.Last();
    EXPECT_EQ(combo->ItemIndex(), -1) << "NULL key: nothing chosen";
    EXPECT_EQ(zone.RecNo(), 1) << "the list dataset keeps its place";
}

// The drop-down's columns give each row's fields in their order; the edit keeps
// showing the list field; a column without a title shows its field's name.
TEST_F(DataControls, LookupComboListsSeveralColumnsOfItsRows) {
    db::Dataset nomi({{"ID", db::FieldType::Integer}, {"NOMEDOC", db::FieldType::String}, {"NUM", db::FieldType::Integer}});
    nomi.LoadRow({7, "Ordine", 12});
    nomi.LoadRow({9, "Ordine web", 3});
    nomi.First();
    auto* nomiSrc = new TDataSource(form.get());
    nomiSrc->SetDataSet(&nomi);
    auto* combo = Add<TDBLookupComboBox>();
    combo->SetListSource(nomiSrc);
    combo->SetKeyField("ID");
    combo->SetListField("NOMEDOC");
    // Spaces around the names and the empty part after the last semicolon are dropped.
    combo->SetListFieldNames(" NOMEDOC ; NUM;");
    // One title for two columns: the second falls back to its field's name.
    combo->SetListCaptions({"Nome"});
    EXPECT_EQ(combo->ListFieldNames(), (std::vector<std::string>{"NOMEDOC", "NUM"}));
    EXPECT_EQ(combo->ListCaption(0), "Nome");
    EXPECT_EQ(combo->ListCaption(1), "NUM");
    combo->SetListCaptions({"Nome", "Numero"});
    EXPECT_EQ(combo->ListCaption(1), "Numero");
    EXPECT_EQ(combo->ListRow(0), (std::vector<std::string>{"Ordine", "12"}));
    EXPECT_EQ(combo->ListRow(1), (std::vector<std::string>{"Ordine web", "3"}));
    combo->UserSelect(1);
    // No data source is set on this combo, so it keeps the chosen key itself.
    EXPECT_EQ(combo->KeyValue(), db::Value(9));
    EXPECT_EQ(combo->Text(), "Ordine web");
    nomi.LoadRow({11, "Preventivo", 1});
    // Tells the controls to read the list again after the row was loaded.
    nomiSrc->DataSetChanged();
    ASSERT_EQ(combo->ListItems().size(), 3u);
    EXPECT_EQ(combo->ListRow(2), (std::vector<std::string>{"Preventivo", "1"}));
    // An unknown field name is refused when it is set, not later when rows are read.
    EXPECT_THROW(combo->SetListFieldNames("NOMEDOC;NUMERO"), EInvalidOperation);
}

TEST_F(DataControls, TreeListBuildsFromParentKeysAndBreaksLoops) {
    db::Dataset cat({{"ID", db::FieldType::Integer}, {"ID_PADRE", db::FieldType::Integer}, {"DESCR", db::FieldType::String}});
    cat.LoadRow({1, db::Value{}, "Alimentari"});
    cat.LoadRow({2, 1, "Pasta"});
    cat.LoadRow({3, 2, "Lunga"});
    cat.LoadRow({4, 99, "Orfana"});  // unknown parent: a top node
    cat.LoadRow({5, 6, "Anello A"});  // 5 -> 6 -> 5
    cat.LoadRow({6, 5, "Anello B"});
    cat.First();
    auto* tree = Add<TTreeList>();
    tree->Columns().push_back({"Categoria", 200, true});
    EXPECT_EQ(tree->LoadFromDataset(cat, "ID", "ID_PADRE", {"DESCR"}), 1);
    // Every row becomes a node, including the orphan and the two rows of the loop.
    EXPECT_EQ(tree->Count(), 6);
    TTreeListNode& root = tree->Root();
    // The top nodes are Alimentari, Orfana and Anello A. The loop is cut at row 5, which comes
    // first, and row 6 hangs below it.
    ASSERT_EQ(root.Count(), 3);
    EXPECT_EQ(root.Items(0)->Text(), "Alimentari");
    EXPECT_EQ(root.Items(0)->Items(0)->Items(0)->Text(), "Lunga");
    // Levels count from 0 at the top nodes: Alimentari 0, Pasta 1, Lunga 2.
    EXPECT_EQ(root.Items(0)->Items(0)->Items(0)->Level(), 2);
    EXPECT_EQ(root.Items(1)->Text(), "Orfana");
    EXPECT_EQ(root.Items(2)->Text(), "Anello A");
    EXPECT_EQ(root.Items(2)->Items(0)->Text(), "Anello B");

    std::vector<std::string> focus;
    tree->OnFocusedNodeChanged = [&](TObject*, TTreeListNode*, TTreeListNode* n) { focus.push_back(n ? n->Text() : "-"); };
    tree->SetFocusedNode(root.Items(0)->Items(0)->Items(0));
    EXPECT_TRUE(root.Items(0)->Expanded) << "focusing a node opens its parents";
    form->Show();
    tree->SetFocus();
    // Left on a node without children goes to its parent, Pasta; Up then goes to the row above,
    // Alimentari.
    form->PressKey(VK_LEFT);
    form->PressKey(VK_UP);
    EXPECT_EQ(focus, (std::vector<std::string>{"Lunga", "Pasta", "Alimentari"}));
    tree->Delete(root.Items(0));
    // The focused node was the deleted one, so the tree must drop its pointer to it.
    EXPECT_EQ(tree->FocusedNode(), nullptr);
    // Pasta and Lunga go with Alimentari, leaving three of the six.
    EXPECT_EQ(tree->Count(), 3);
}

TEST_F(DataControls, TreeListLoadsChildrenOnExpandingAndClicksCellButtons) {
    auto* tree = Add<TTreeList>();
    // The first column carries two buttons and the second none; a node also needs ShowButtons
    // before its buttons work.
    tree->Columns() = {{"Nome", 200, true, {"Apri", "Stampa"}}, {"Tipo", 20, false, {}}};
    TTreeListNode* area = tree->Add(nullptr, {"Area", "0"});
    // Marks the node as expandable while its children are not loaded yet.
    area->HasChildren = true;
    TTreeListNode* chiusa = tree->Add(nullptr, {"Chiusa", "0"});
    chiusa->HasChildren = true;
    int caricamenti = 0;
    std::vector<std::string> espansi;
    tree->OnExpanding = [&](TObject*, TTreeListNode* n, bool& allow) {
        if (n == chiusa) {
            allow = false;
            return;
        }
        // Loads on the first opening alone; without this test a second opening would add the
        // children again.
        if (n->Count() == 0) {
            ++caricamenti;
            tree->Add(n, {"Uno", "1"})->ShowButtons = true;
            tree->Add(n, {"Due", "1"});
        }
    };
    tree->OnExpanded = [&](TObject*, TTreeListNode* n) { espansi.push_back(n->Text()); };
    form->Show();
    tree->SetFocus();
    tree->SetFocusedNode(area);
    form->PressKey(VK_RIGHT);  // the user's expand loads the children
    ASSERT_EQ(area->Count(), 2);
    EXPECT_TRUE(area->Expanded);
    form->PressKey(VK_LEFT);
    EXPECT_FALSE(area->Expanded);
    // Expanding from code asks OnExpanding too, but the children are already there.
    tree->SetExpanded(area, true);
    EXPECT_EQ(caricamenti, 1);
    EXPECT_EQ(area->Count(), 2);
    tree->SetExpanded(chiusa, true);  // refused: stays closed, no OnExpanded
    EXPECT_FALSE(chiusa->Expanded);
    // Area opened twice, once by key and once from code; the refused node adds nothing.
    EXPECT_EQ(espansi, (std::vector<std::string>{"Area", "Area"}));

    std::vector<std::string> clic;
    tree->OnButtonClick = [&](TObject*, TTreeListNode* n, int col, int b) {
        clic.push_back(n->Text() + "/" + std::to_string(col) + "/" + tree->Columns()[static_cast<std::size_t>(col)].Buttons.at(static_cast<std::size_t>(b)));
    };
    // Puts the focus elsewhere so that the next click can be seen to move it.
    tree->SetFocusedNode(chiusa);
    tree->ButtonClick(area->Items(0), 0, 1);  // the row takes the focus first
    EXPECT_EQ(tree->FocusedNode(), area->Items(0));
    // No button there: a row without buttons, a column without them, a button past the last.
    tree->ButtonClick(area->Items(1), 0, 0);
    tree->ButtonClick(area->Items(0), 1, 0);
    tree->ButtonClick(area->Items(0), 0, 2);
    // Of the four clicks, the one on an existing button reached the handler.
    EXPECT_EQ(clic, (std::vector<std::string>{"Uno/0/Stampa"}));
    // A click that hits no button leaves the focus alone: it did not move to Due.
    EXPECT_EQ(tree->FocusedNode(), area->Items(0));
}

TEST_F(DataControls, GridEditsCellsAndTotalsTheFooter) {
    src->SetDataSet(&ds);
    auto* grid = Add<TDBGrid>();
    grid->SetDataSource(src);
    grid->AddColumn("NOME", "Nome");
    TColumn& fido = grid->AddColumn("FIDO", "Fido");
    fido.DisplayFormat = "#,##0.00";
    fido.Summary = skSum;
    grid->AddColumn("ID", "Codice").Summary = skCount;
    grid->Columns(2).ReadOnly = true;
    // 1500.50 plus 20.
    EXPECT_EQ(grid->FooterText(1), "1.520,50") << "NULL skipped";
    EXPECT_EQ(grid->FooterText(2), "3");
    // A column without a summary has an empty footer.
    EXPECT_EQ(grid->FooterText(0), "");

    EXPECT_FALSE(grid->UserEditCell(1, 2, "9")) << "read-only column";
    EXPECT_TRUE(grid->UserEditCell(1, 1, "100"));
    // Editing a cell first makes its row current, then opens the edit.
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.State(), db::DataSetState::Edit);
    EXPECT_EQ(grid->CellText(1, 1), "100,00");
    // Typed numbers are read as the user writes them; what cannot be read is refused with a message.
    EXPECT_TRUE(grid->UserEditCell(1, 1, "1.500"));
    // The point groups thousands, so "1.500" is fifteen hundred and not one and a half.
    EXPECT_EQ(grid->CellText(1, 1), "1.500,00");
    ScriptedDialogPort().Answer(mrOk);
    EXPECT_FALSE(grid->UserEditCell(1, 1, "8x"));
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Valore non valido: 8x");
    EXPECT_EQ(grid->CellText(1, 1), "1.500,00") << "the refused text changes nothing";
    // Goes back to 100 for the total checked below.
    EXPECT_TRUE(grid->UserEditCell(1, 1, "100"));
    grid->SetRow(0);  // moving posts, as the old grids did
    EXPECT_EQ(ds.State(), db::DataSetState::Browse);
    // The footer now adds 1500.50, 100 and 20.
    EXPECT_EQ(grid->FooterText(1), "1.620,50");
    grid->SetFooterVisible(true);
    EXPECT_EQ(grid->FooterStyle(1), TCellStyle{}) << "no handler: the grid's own look";
    grid->OnGetFooterStyle = [](const TColumn& c, TCellStyle& s) {
        if (c.Summary == skSum) s.TextColor = clRed;
    };
    // The values are Color, TextColor and Bold; clNone is what a colour holds when the handler
    // leaves it alone.
    EXPECT_EQ(grid->FooterStyle(1), (TCellStyle{clNone, clRed, false}));
    EXPECT_EQ(grid->FooterStyle(2), TCellStyle{}) << "a count";
    grid->SetFooterVisible(false);
    // The handler is still set, but a hidden footer does not use its style.
    EXPECT_EQ(grid->FooterStyle(1), TCellStyle{}) << "no footer shown";
    grid->OnGetFooterStyle = nullptr;
    grid->SetReadOnly(true);
    EXPECT_FALSE(grid->UserEditCell(0, 0, "x"));

    // The third column goes to the front, so the row's ID now stands in column 0.
    grid->MoveColumn(2, 0);
    EXPECT_EQ(grid->Columns(0).FieldName, "ID");
    EXPECT_EQ(grid->CellText(0, 0), "1");
}

TEST_F(DataControls, GridAsksTheStyleOfEachCellReadingItsOwnRow) {
    src->SetDataSet(&ds);
    auto* grid = Add<TDBGrid>();
    grid->SetDataSource(src);
    grid->AddColumn("NOME", "Nome");
    grid->AddColumn("FIDO", "Fido");
    EXPECT_EQ(grid->CellStyle(0, 0), TCellStyle{}) << "no handler: the grid's own look";
    // The handler reads the row it is given, not the dataset's cursor. It gets a null column for
    // the indicator cell, which has to be tested before the column is used.
    grid->OnGetContentStyle = [](const db::Dataset& r, const TColumn* c, TCellStyle& s) {
        if (r.FieldByName("FIDO").IsNull()) s.Color = clRed;
        if (!c) s.Bold = true;
        else if (c->FieldName == "NOME" && r.FieldByName("ID").AsInteger() == 3) s.TextColor = clBlue;
    };
    // Puts the cursor on Verdi, so a style wrongly read from the current row would show in the
    // checks on rows 0 and 1.
    ds.Last();
    EXPECT_EQ(grid->CellStyle(0, 0), TCellStyle{});
    // Bianchi has no FIDO, so its cells turn red.
    EXPECT_EQ(grid->CellStyle(1, 1), (TCellStyle{clRed, clNone, false}));
    EXPECT_EQ(grid->CellStyle(2, 0), (TCellStyle{clNone, clBlue, false}));
    // The row is the one with ID 3, but blue was asked for its name alone.
    EXPECT_EQ(grid->CellStyle(2, 1), TCellStyle{});
    EXPECT_EQ(grid->CellStyle(0, -1), (TCellStyle{clNone, clNone, true})) << "the indicator cell";
    EXPECT_EQ(ds.RecNo(), 3) << "painting never moves the cursor";
    // A column past the end throws, whereas a row that does not exist gives the plain style.
    EXPECT_THROW(grid->CellStyle(0, 2), std::out_of_range);
    EXPECT_EQ(grid->CellStyle(7, 0), TCellStyle{}) << "no such row";

    // The row being edited is painted as typed, before it is posted.
    ds.Edit();
    ds.FieldByName("FIDO").SetValue(db::Value{});
    EXPECT_EQ(grid->CellStyle(2, 0).Color, clRed);
    ds.Cancel();
    // Cancelling restores the amount, so the red goes away.
    EXPECT_EQ(grid->CellStyle(2, 0).Color, clNone);
    // The handler knows which shown row it paints (even rows, say); only while it runs.
    std::vector<int> dipinte;
    grid->OnGetContentStyle = [&](const db::Dataset&, const TColumn*, TCellStyle&) { dipinte.push_back(grid->PaintingRow()); };
    grid->CellStyle(2, 0);
    grid->CellStyle(0, -1);
    EXPECT_EQ(dipinte, (std::vector<int>{2, 0}));
    // Outside a call of the handler there is no row being painted.
    EXPECT_EQ(grid->PaintingRow(), -1);
}

TEST_F(DataControls, TheUserShowsAndHidesOfferedColumnsAndFittedColumnsFillTheWidth) {
    src->SetDataSet(&ds);
    auto* grid = Add<TDBGrid>();
    grid->SetDataSource(src);
    grid->AddColumn("ID", "Codice", 100);
    grid->AddColumn("NOME", "Nome", 50);
    grid->AddColumn("FIDO", "Fido", 50);
    // This column is shown but not offered to the user, so the chooser leaves it out.
    grid->AddColumn("ID_ZONA", "Zona", 30).VisibleForCustomization = false;
    EXPECT_EQ(grid->ChooserColumns(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(grid->UserSetColumnVisible(1, false));
    EXPECT_FALSE(grid->Columns(1).Visible);
    // Hiding a column that is not offered returns false, while an index that does not exist
    // throws.
    EXPECT_FALSE(grid->UserSetColumnVisible(3, false)) << "not offered";
    EXPECT_TRUE(grid->Columns(3).Visible);
    EXPECT_THROW(grid->UserSetColumnVisible(9, true), std::out_of_range);
    EXPECT_TRUE(grid->UserSetColumnVisible(1, true));

    EXPECT_EQ(grid->VisibleWidths(460), (std::vector<int>{100, 50, 50, 30})) << "fitting off: as designed";
    grid->SetColumnAutoWidth(true);
    struct Caso { int width; std::vector<int> widths; };
    // The designed widths add up to 230. At 460 each doubles. At 7 the shares are about 3.04,
    // 1.52, 1.52 and 0.91, and the whole pixels must still add up to 7, so one of the two equal
    // columns gets 2 and the other 1. A width of 0 keeps the design.
    for (const Caso& c : {Caso{460, {200, 100, 100, 60}}, Caso{230, {100, 50, 50, 30}}, Caso{7, {3, 2, 1, 1}},
                          Caso{0, {100, 50, 50, 30}}}) {
        EXPECT_EQ(grid->VisibleWidths(c.width), c.widths) << c.width;
    }
    grid->UserSetColumnVisible(0, false);
    // The remaining 50, 50 and 30 make 130, and 390 is three times that.
    EXPECT_EQ(grid->VisibleWidths(390), (std::vector<int>{150, 150, 90})) << "hidden columns take no room";
}

TEST_F(DataControls, BestFitSizesEachShownColumnToItsWidestTitleCellOrFooter) {
    src->SetDataSet(&ds);
    auto* grid = Add<TDBGrid>();
    grid->SetDataSource(src);
    grid->AddColumn("ID", "Codice", 100);
    grid->AddColumn("NOME", "N", 10);
    grid->AddColumn("FIDO", "Fido", 10).Summary = skSum;
    // Formats the footer alone; the cells keep the short form of the amount.
    grid->Columns(2).SummaryFormat = "#,##0.00";
    grid->AddColumn("ID_ZONA", "Zona", 30).Visible = false;
    grid->SetFooterVisible(true);
    grid->ApplyBestFit();
    // The expected widths multiply this by a number of characters, so they hold if the font
    // measures each character alike. The added 16 is the column's extra room.
    const int cw = TextWidth(grid->Font(), "x");
    ASSERT_GT(cw, 0);
    EXPECT_EQ(grid->Columns(0).Width, 6 * cw + 16) << "the title \"Codice\" over cells of one digit";
    EXPECT_EQ(grid->Columns(1).Width, 7 * cw + 16) << "\"Bianchi\" over the title";
    // The total is "1.520,50", eight characters, against six in the widest cell.
    EXPECT_EQ(grid->Columns(2).Width, 8 * cw + 16) << "the footer's total, longer than its cells";
    EXPECT_EQ(grid->Columns(3).Width, 30) << "a hidden column keeps its width";
    grid->SetFooterVisible(false);
    grid->ApplyBestFit();
    // A second fit can also narrow a column, since the hidden footer no longer counts.
    EXPECT_EQ(grid->Columns(2).Width, 6 * cw + 16) << "\"1500.5\" once the footer is hidden";
}

TEST_F(DataControls, DisabledControlsHearOnlyTheEnd) {
    src->SetDataSet(&ds);
    auto* nome = Add<TDBEdit>();
    nome->SetDataSource(src);
    nome->SetDataField("NOME");
    int changes = 0;
    // Set after binding, so the first fill of the edit is not counted.
    nome->OnChange = [&](TObject*) { ++changes; };
    src->DisableControls();
    // Changes every row while the edit is deaf: moves, edits and posts all pass it by.
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ds.Edit();
        ds.FieldByName("NOME").SetValue(ds.FieldByName("NOME").AsString() + "*");
        ds.Post();
    }
    // Ends where it began, so the edit has one difference to show, "Rossi" to "Rossi*".
    ds.First();
    EXPECT_EQ(changes, 0);
    src->EnableControls();
    // The many changes arrive as one when the controls are enabled again.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(nome->Text(), "Rossi*");
}

TEST_F(DataControls, SourceListensBesideTheFormsHandlersAndGridsReadRowsInPlace) {
    // Two orders for each customer; the orders follow the current customer.
    db::Dataset orders({{"NUM", db::FieldType::Integer}, {"ID_CLIENTE", db::FieldType::Integer}});
    // Orders 100 to 105 go to customers 1, 2, 3, 1, 2, 3, so customer 1 has 100 and 103, and
    // customer 2 has 101 and 104.
    for (int i = 0; i < 6; ++i) orders.LoadRow({100 + i, 1 + i % 3});
    orders.SetMasterSource(&ds, "ID", "ID_CLIENTE");
    src->SetDataSet(&ds);
    auto* ordersSrc = new TDataSource(form.get());
    ordersSrc->SetDataSet(&orders);
    auto* grid = Add<TDBGrid>();
    grid->SetDataSource(src);
    grid->AddColumn("NOME");
    auto* ordersGrid = Add<TDBGrid>();
    ordersGrid->SetDataSource(ordersSrc);
    ordersGrid->AddColumn("NUM");
    auto* nome = Add<TDBEdit>();
    nome->SetDataSource(src);
    nome->SetDataField("NOME");
    auto* fido = Add<TDBEdit>();
    fido->SetDataSource(src);
    fido->SetDataField("FIDO");

    // The form's own handlers, set after binding: the controls still hear.
    int scrolls = 0, orderScrolls = 0;
    ds.AfterScroll = [&](db::Dataset&) { ++scrolls; };
    orders.AfterScroll = [&](db::Dataset&) { ++orderScrolls; };
    // Moves to order 103, away from the first row, so that a lost place would show. The counter is
    // then cleared because this move was counted too.
    orders.Next();
    orderScrolls = 0;
    EXPECT_EQ(ordersGrid->CellText(0, 0), "100");

    // Painting the customers reads their rows in place: the orders keep their place.
    EXPECT_EQ(grid->CellText(2, 0), "Verdi");
    // Had the grid moved the customers' cursor to read Verdi, the orders would have switched
    // customer and lost their place.
    EXPECT_EQ(orders.FieldByName("NUM").AsInteger(), 103);
    EXPECT_EQ(scrolls + orderScrolls, 0);

    ds.Next();
    EXPECT_EQ(scrolls, 1);
    // The edit was bound before the form set its AfterScroll, and still follows: the handler does
    // not displace the source's own listening.
    EXPECT_EQ(nome->Text(), "Bianchi");
    EXPECT_EQ(ordersGrid->CellText(0, 0), "101") << "the orders' grid hears the new rows";
    EXPECT_EQ(ordersGrid->CellText(1, 0), "104");

    // A field set in code shows in its own control; the user's typing elsewhere stays.
    fido->UserSetText("999");
    ds.FieldByName("NOME").SetValue("Bianchi Srl");
    EXPECT_EQ(nome->Text(), "Bianchi Srl");
    // A field's change refreshes the controls of that field, so the pending 999 survives.
    EXPECT_EQ(fido->Text(), "999");
    ds.Post();  // the typing goes in first
    // The 999 was still waiting in the edit when Post was called.
    EXPECT_EQ(ds.FieldByName("FIDO").AsCurrency(), zel::Currency::Parse("999"));
    EXPECT_EQ(grid->CellText(1, 0), "Bianchi Srl");

    // A dataset that goes first detaches itself; its controls go blank.
    auto* tempSrc = new TDataSource(form.get());
    auto* label = Add<TDBText>();
    label->SetDataSource(tempSrc);
    label->SetDataField("NOME");
    {
        // Lives shorter than the source bound to it; leaving this block destroys the dataset
        // first.
        db::Dataset temp = Customers();
        tempSrc->SetDataSet(&temp);
        EXPECT_EQ(label->Caption(), "Rossi");
    }
    // The source must not keep a pointer to the destroyed dataset.
    EXPECT_EQ(tempSrc->DataSet(), nullptr);
    EXPECT_EQ(label->Caption(), "");
}

TEST(GridFilter, StarsStandForAnyTextAndLettersMatchInEitherCase) {
    struct Caso {
        const char *testo, *filtro;
        bool atteso;
    };
    // Without a star the whole text has to match, so "vit" does not find "Vite". A star also
    // stands for no text at all, as "*" matching the empty string shows, and accented letters
    // ignore case too.
    for (const Caso& c : {Caso{"Vite", "vite", true}, {"Vite", "vit", false}, {"Vite", "v*", true},
                          {"Vite M6", "*m6", true}, {"Tassello", "*SS*", true}, {"Tassello", "t*l*o", true},
                          {"Tassello", "t*x*", false}, {"Perché", "PERCHÉ", true}, {"", "*", true},
                          {"", "a", false}, {"abc", "**", true}, {"1500,5", "15*", true}})
        EXPECT_EQ(TDBGrid::MatchesFilter(c.testo, c.filtro), c.atteso) << c.testo << " / " << c.filtro;
}

// The filters of the columns combine; the rows shown, the footer and the row
// moves follow them; switching filtering off shows every row again.
TEST_F(DataControls, ColumnFiltersShowOnlyTheMatchingRows) {
    // A second "bianchi", in small letters and another zone, tells the filters apart.
    ds.LoadRow({4, "bianchi", zel::Currency::Parse("7"), 10});
    ds.First();
    src->SetDataSet(&ds);
    auto* grid = Add<TDBGrid>();
    grid->SetDataSource(src);
    grid->AddColumn("NOME").Summary = skCount;
    grid->AddColumn("FIDO");
    grid->AddColumn("ID_ZONA");
    grid->SetFooterVisible(true);
    auto colonna = [&](int c) { return Colonna(*grid, c); };
    using V = std::vector<std::string>;
    // The refused call must leave the rows as they were.
    EXPECT_FALSE(grid->UserSetColumnFilter(0, "b*")) << "not offered until switched on";
    EXPECT_EQ(grid->RowCount(), 4);
    grid->SetColumnFiltering(true);
    ASSERT_TRUE(grid->UserSetColumnFilter(0, "b*"));
    EXPECT_EQ(colonna(0), (V{"Bianchi", "bianchi"}));
    // The count covers the rows that pass the filter, not the whole dataset.
    EXPECT_EQ(grid->FooterText(0), "2");
    EXPECT_TRUE(grid->Filtering());
    ASSERT_TRUE(grid->UserSetColumnFilter(2, "10"));  // the shown text of a number
    // Zone 10 has Rossi and bianchi; the name filter still holds and leaves bianchi.
    EXPECT_EQ(colonna(0), (V{"bianchi"}));
    grid->SetRow(0);
    // Row 0 is counted among the rows shown, so it leads to the fourth record.
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 4);
    ASSERT_TRUE(grid->UserSetColumnFilter(0, ""));
    // An empty filter lifts the one on the name, and the zone filter stays.
    EXPECT_EQ(colonna(0), (V{"Rossi", "bianchi"}));
    grid->SetColumnFiltering(false);
    EXPECT_EQ(grid->RowCount(), 4);
    // The grid filters through the dataset itself, so switching off must release the dataset too.
    EXPECT_FALSE(ds.Filtered());
    EXPECT_FALSE(grid->Filtering());
    EXPECT_TRUE(grid->Columns(2).Filter.empty());
}

// A grid that goes leaves the dataset it showed unfiltered.
TEST_F(DataControls, AGridThatGoesTakesItsFilterAlong) {
    src->SetDataSet(&ds);
    auto* grid = Add<TDBGrid>();
    grid->SetDataSource(src);
    grid->SetColumnFiltering(true);
    // No columns were added, so there is one per field and column 1 is NOME.
    ASSERT_TRUE(grid->UserSetColumnFilter(1, "verdi"));
    EXPECT_EQ(grid->RowCount(), 1);
    // Deleted while its filter is on, as when a form drops one grid and keeps the dataset.
    delete grid;
    EXPECT_FALSE(ds.Filtered());
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(DataControls, TitlesSortAndGroupTheRowsShownWhileTheDatasetKeepsItsOrder) {
    ds.LoadRow({4, "bianchi", zel::Currency::Parse("7"), 10});  // the same name in small letters
    ds.First();
    src->SetDataSet(&ds);
    auto* grid = Add<TDBGrid>();
    grid->SetDataSource(src);
    grid->AddColumn("NOME");
    grid->AddColumn("FIDO");
    grid->AddColumn("ID_ZONA");
    auto colonna = [&](int c) { return Colonna(*grid, c); };
    using V = std::vector<std::string>;
    // The first click on a title sorts upwards, the second downwards.
    grid->UserTitleClick(0);
    EXPECT_EQ(colonna(0), (V{"Bianchi", "bianchi", "Rossi", "Verdi"})) << "without regard to case, stable";
    grid->UserTitleClick(0);
    // The equal names keep their dataset order, Bianchi before bianchi, even in the downward sort.
    EXPECT_EQ(colonna(0), (V{"Verdi", "Rossi", "Bianchi", "bianchi"}));
    EXPECT_EQ(ds.FieldByName("NOME").AsString(), "Rossi") << "the dataset's cursor stays";
    // Rossi is still the current record and now stands in the second row shown.
    EXPECT_EQ(grid->Row(), 1);
    grid->UserTitleClick(1);  // another title replaces the sort: NULL first, amounts by value
    // Compared as text, "1500,5" would come before "20".
    EXPECT_EQ(colonna(1), (V{"", "7", "20", "1500,5"}));
    EXPECT_EQ(grid->Columns(0).SortOrder, soNone);

    // Grouping by zone: the groups first (NULL zone first), the sort inside; a repeated group shows once.
    grid->UserGroupColumn(2, true);
    // Zone 10 has two rows, and the second shows a blank cell in place of the repeated value.
    EXPECT_EQ(colonna(2), (V{"", "10", "", "20"}));
    // Verdi has no zone; in zone 10 the amount 7 comes before 1500,5; zone 20 holds Bianchi.
    EXPECT_EQ(colonna(0), (V{"Verdi", "bianchi", "Rossi", "Bianchi"}));
    // Moving through the rows as shown moves the dataset to their records.
    grid->SetRow(1);
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 4);
    form->Show();
    grid->SetFocus();
    form->PressKey(VK_DOWN);
    // Down follows the order shown: from the fourth record to Rossi, which is the first in the
    // dataset.
    EXPECT_EQ(ds.FieldByName("NOME").AsString(), "Rossi");
    EXPECT_EQ(grid->Row(), 2);
    grid->UserGroupColumn(2, false);
    EXPECT_EQ(grid->Columns(2).GroupIndex, -1);
    // The sort by amount is still on and now runs over the whole list, with Bianchi's NULL first.
    EXPECT_EQ(colonna(0), (V{"Bianchi", "bianchi", "Verdi", "Rossi"}));

    // A grid whose titles are its own buttons does not sort.
    int clic = 0;
    // Once this handler is set, a title click goes to it instead of sorting.
    grid->OnTitleClick = [&](TColumn&) { ++clic; };
    grid->UserTitleClick(0);
    EXPECT_EQ(clic, 1);
    EXPECT_EQ(grid->Columns(0).SortOrder, soNone);
}

TEST_F(DataControls, ARunningTotalFollowsTheRowsAsShownAndGroupingReadsTheRowsLeftFirst) {
    src->SetDataSet(&ds);
    auto* grid = Add<TDBGrid>();
    grid->SetDataSource(src);
    grid->AddColumn("NOME");
    TColumn& fido = grid->AddColumn("FIDO");
    fido.DisplayFormat = "#,##0.00";
    fido.RunningTotal = true;
    fido.Summary = skSum;
    grid->AddColumn("ID_ZONA");
    auto colonna = [&](int c) { return Colonna(*grid, c); };
    using V = std::vector<std::string>;
    // One row is left to read; the footer knows it already.
    grid->OnFetchMore = [&] {
        ds.LoadRow({4, "Neri", zel::Currency::Parse("30"), 10});
        // False says that no rows are left after this one, so CanFetchMore turns false.
        return false;
    };
    grid->OnGetFooterValue = [&](const TColumn& c, db::Value& v) {
        // Returning false leaves the footer to the grid's own sum, for other columns and once all
        // rows are loaded.
        if (!grid->CanFetchMore() || c.FieldName != "FIDO") return false;
        // The total with the unread row included: 1500.50, 20 and 30.
        v = zel::Currency::Parse("1550.5");
        return true;
    };
    // Each cell adds its amount to those above: 1500.50, nothing for Bianchi, then 20.
    EXPECT_EQ(colonna(1), (V{"1.500,50", "1.500,50", "1.520,50"})) << "NULL adds nothing";
    EXPECT_EQ(grid->FooterText(1), "1.550,50");
    // The cell shows a sum, not the field's own value, so it cannot be edited.
    EXPECT_FALSE(grid->CanEditCell(1));

    // Grouping by zone reads the row left; the sum starts again in each group.
    grid->UserGroupColumn(2, true);
    // Groups can be formed only from all the rows, so grouping fetches the rest first.
    EXPECT_FALSE(grid->CanFetchMore());
    EXPECT_EQ(colonna(0), (V{"Verdi", "Rossi", "Neri", "Bianchi"}));
    // The sum starts again at each zone: 20 for Verdi; 1500.50 and then 30 more in zone 10; 0 for
    // Bianchi, whose amount is NULL.
    EXPECT_EQ(colonna(1), (V{"20,00", "1.500,50", "1.530,50", "0,00"}));
    // Same total as before, but now the grid adds it up from the loaded rows because the handler
    // declines.
    EXPECT_EQ(grid->FooterText(1), "1.550,50");
    // Sorted inside the groups, the sums follow.
    grid->UserTitleClick(1);
    // Sorting goes by each row's own amount and not by the sum shown: Neri's 30 comes before
    // Rossi's 1500.50.
    EXPECT_EQ(colonna(0), (V{"Verdi", "Neri", "Rossi", "Bianchi"}));
    // In zone 10 the sums are now 30 and then 1530.50, built in the new order.
    EXPECT_EQ(colonna(1), (V{"20,00", "30,00", "1.530,50", "0,00"}));
}
