// Grid layouts stored by view name, the tick-all column, and the standard
// button dressings.
#include <gtest/gtest.h>

#include <functional>

#include <fstream>
#include <tuple>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/core/U_ZelRisorseGrafiche.h"
#include "mainwin_Fixture.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Forms.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;
using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

// Each test gets its own layout file in the program folder and one form that owns the grids and
// data sources it creates.
class navigatorGriglieTest : public mainwin::ProgramFolder {
protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        ini = (dir / "Griglie.ini").string();
        form = CreateForm<TForm>(&app);
    }
    void TearDown() override {
        // Deleting the form also frees the grids and data sources it owns, and it has to happen
        // before the base fixture takes down its own part.
        delete form;
        ProgramFolder::TearDown();
    }
    // The grid as designed: CODICE, DESCR, PREZZO.
    TDBGrid* Designed() {
        // Every call builds a new grid, so a test can save from one and load into another that has
        // never seen the changes.
        auto* g = new TDBGrid(form);
        g->AddColumn("CODICE", "Codice", 80);
        g->AddColumn("DESCR", "Descrizione", 200);
        TColumn& p = g->AddColumn("PREZZO", "Prezzo", 90);
        p.Summary = skSum;
        return g;
    }
    static std::vector<std::string> Fields(const TDBGrid& g) {
        std::vector<std::string> r;
        for (int i = 0; i < g.ColumnCount(); ++i) r.push_back(g.Columns(i).FieldName);
        return r;
    }
    std::string ini;
    TForm* form = nullptr;
};

TEST_F(navigatorGriglieTest, ALayoutSavedUnderAViewNameComesBackOnAFreshGrid) {
    TDBGrid* g = Designed();
    // The order is now PREZZO, CODICE, DESCR, so the two lines below narrow CODICE and hide DESCR.
    // Column indexes follow the current order, not the design.
    g->MoveColumn(2, 0);  // the user dragged PREZZO first
    g->Columns(1).Width = 55;
    g->Columns(2).Visible = false;
    g->AddColumn("NOTE", "Note", 120);  // a column the other forms lack
    SalvaGriglia(*g, "Articoli", ini);
    SalvaGriglia(*Designed(), "Altro", ini);  // another view name does not interfere

    // A plain table view: order, widths, visibility and extra items; no summaries.
    TDBGrid* plain = Designed();
    // The summary is cleared before loading, so one found afterwards can only have come from the
    // file.
    plain->Columns(2).Summary = skNone;
    plain->AddColumn("SOLO_QUI", "Solo qui", 40);
    ApriGriglia(*plain, "Articoli", ini);
    // Stored columns come first in their saved order. NOTE is created from the layout because this
    // grid lacks it, and SOLO_QUI, unknown to the layout, is kept at the end.
    EXPECT_EQ(Fields(*plain), (std::vector<std::string>{"PREZZO", "CODICE", "DESCR", "NOTE", "SOLO_QUI"}));
    EXPECT_EQ(plain->Columns(1).Width, 55);
    EXPECT_FALSE(plain->Columns(2).Visible);
    EXPECT_EQ(plain->Columns(3).Title, "Note");
    EXPECT_EQ(plain->Columns(0).Summary, skNone) << "a plain view restores no summary";

    // A banded view restores the summaries too.
    TDBGrid* banded = Designed();
    banded->Columns(2).Summary = skNone;
    // The last argument asks for the banded reading, which also restores the sum that Designed had
    // put on PREZZO before the save.
    ApriGriglia(*banded, "Articoli", ini, true);
    EXPECT_EQ(banded->Columns(0).FieldName, "PREZZO");
    EXPECT_EQ(banded->Columns(0).Summary, skSum);

    // A later save under the same name overwrites it; an unknown name changes nothing.
    TDBGrid* again = Designed();
    SalvaGriglia(*again, "Articoli", ini);
    TDBGrid* back = Designed();
    // This leaves DESCR, PREZZO, CODICE, so the designed order expected below must come from the
    // file. A leftover NOTE from the earlier save would show up as a fourth column.
    back->MoveColumn(0, 2);
    ApriGriglia(*back, "Articoli", ini);
    EXPECT_EQ(Fields(*back), (std::vector<std::string>{"CODICE", "DESCR", "PREZZO"}));
    TDBGrid* none = Designed();
    ApriGriglia(*none, "Mai salvata", ini);
    EXPECT_EQ(Fields(*none), (std::vector<std::string>{"CODICE", "DESCR", "PREZZO"}));
    EXPECT_EQ(none->Columns(0).Width, 80);
}

// The bands belong to the design: a stored layout moves, sizes and hides the
// columns, each staying under its own band.
TEST_F(navigatorGriglieTest, ABandedGridsLayoutKeepsEachColumnInItsBand) {
    const auto bandata = [this] {
        TDBGrid* g = Designed();
        g->AddBand("Articolo");
        g->AddBand("Prezzi");
        // Bands are numbered from 0 in the order they were added: CODICE and DESCR go under the
        // first, PREZZO under the second.
        g->Columns(0).Band = g->Columns(1).Band = 0;
        g->Columns(2).Band = 1;
        return g;
    };
    TDBGrid* g = bandata();
    g->MoveColumn(1, 0);  // DESCR before CODICE, within its band
    g->Columns(2).Width = 120;
    // After the move index 1 is CODICE, so that is the column hidden, while DESCR stays visible at
    // index 0.
    g->Columns(1).Visible = false;
    SalvaGriglia(*g, "Bande", ini);

    TDBGrid* back = bandata();
    ApriGriglia(*back, "Bande", ini, true);
    EXPECT_EQ(Fields(*back), (std::vector<std::string>{"DESCR", "CODICE", "PREZZO"}));
    EXPECT_EQ(back->BandOf("CODICE"), 0);
    EXPECT_EQ(back->BandOf("PREZZO"), 1);
    EXPECT_EQ(back->Columns(2).Width, 120);
    EXPECT_EQ(back->BandSpans(), (std::vector<TBandSpan>{{0, 0, 1}, {1, 1, 1}})) << "CODICE hidden";
}

// A title on two lines, or with a backslash, comes back as it was, from the file and from the text.
TEST_F(navigatorGriglieTest, TitlesOnTwoLinesAndBackslashesComeBack) {
    TDBGrid* g = Designed();
    g->Columns(1).Title = "Variazioni\nimporto";
    g->Columns(2).Title = "Prezzo \\ pezzo";
    SalvaGriglia(*g, "DueRighe", ini);
    const std::string testo = TestoGriglia(*g);
    // The lambdas have different types, so both are wrapped in the same std::function to share one
    // list. The same checks then run on a fresh grid for the file and for the text.
    for (const auto& leggi : {std::function<void(TDBGrid&)>([&](TDBGrid& b) { ApriGriglia(b, "DueRighe", ini); }),
                              std::function<void(TDBGrid&)>([&](TDBGrid& b) { ApplicaTestoGriglia(b, testo); })}) {
        TDBGrid* back = Designed();
        leggi(*back);
        EXPECT_EQ(back->Columns(1).Title, "Variazioni\nimporto");
        EXPECT_EQ(back->Columns(2).Title, "Prezzo \\ pezzo");
        // Still three columns: the line break inside a title is not taken for the start of another
        // column.
        EXPECT_EQ(back->ColumnCount(), 3);
    }
}

TEST_F(navigatorGriglieTest, ALayoutKeepsTheRowsSortingAndGrouping) {
    zel::db::Dataset ds = zel::db::Dataset::CreateInMemory(
        {{"CODICE", FieldType::String, 10}, {"DESCR", FieldType::String, 20}, {"PREZZO", FieldType::Integer}});
    for (auto [c, d, p] : {std::tuple{"B", "uno", 1}, {"A", "due", 2}, {"B", "tre", 3}, {"A", "quattro", 4}})
        ds.AppendRecord({Value(c), Value(d), Value(std::int64_t{p})});
    auto* src = new TDataSource(form);
    src->SetDataSet(&ds);
    TDBGrid* g = Designed();
    g->SetDataSource(src);
    g->UserGroupColumn(0, true);  // by code
    g->UserTitleClick(2);
    // Two clicks on the same title are needed: the first sorts by price, the second turns the
    // order round.
    g->UserTitleClick(2);  // price, descending
    SalvaGriglia(*g, "Listino", ini);

    TDBGrid* back = Designed();
    back->SetDataSource(src);
    ApriGriglia(*back, "Listino", ini);
    EXPECT_EQ(back->Columns(0).GroupIndex, 0);
    EXPECT_EQ(back->Columns(2).SortOrder, soDescending);
    // Grouping and sorting are counted apart: CODICE holds group index 0, and PREZZO is still the
    // first sort key with index 0.
    EXPECT_EQ(back->Columns(2).SortIndex, 0);
    EXPECT_EQ(back->Columns(1).SortOrder, soNone);
    std::vector<std::string> righe;
    for (int r = 0; r < back->RowCount(); ++r) righe.push_back(back->CellText(r, 0) + "|" + back->CellText(r, 1));
    // Groups come in code order and prices fall within each: A has 4 then 2, B has 3 then 1. The
    // code is shown on the first row of its group and left blank on the next.
    EXPECT_EQ(righe, (std::vector<std::string>{"A|quattro", "|due", "B|tre", "|uno"}));
    // The dataset is local to the test while the data source lives until the form is deleted in
    // TearDown, so they are separated before the dataset goes.
    src->SetDataSet(nullptr);
}

TEST_F(navigatorGriglieTest, ColumnsWithNeitherCaptionNorFieldAreHidden) {
    auto* g = new TDBGrid(form);
    g->AddColumn("", "", 10);
    g->AddColumn("", "Solo titolo", 10);
    g->AddColumn("SOLO_CAMPO", "", 10);
    // A column is hidden when title and field name are both empty; either one is enough to keep it
    // visible.
    NascondiColonneNulle(*g);
    EXPECT_FALSE(g->Columns(0).Visible);
    EXPECT_TRUE(g->Columns(1).Visible);
    EXPECT_TRUE(g->Columns(2).Visible);
    EXPECT_EQ(g->ChooserColumns(), (std::vector<int>{1, 2})) << "the hidden one is not offered to the user";
}

TEST_F(navigatorGriglieTest, TheCheckHeaderTicksAndClearsEveryRow) {
    zel::db::Dataset ds = zel::db::Dataset::CreateInMemory({{"ID", FieldType::Integer}, {"SEL", FieldType::Integer}});
    for (int i = 1; i <= 3; ++i) ds.AppendRecord({Value(std::int64_t{i}), Value(std::int64_t{0})});
    auto* src = new TDataSource(form);
    src->SetDataSet(&ds);
    auto* g = new TDBGrid(form);
    g->SetDataSource(src);
    g->AddColumn("ID");
    g->AddColumn("SEL");
    // The folder ends with a slash because picture names are appended to it as plain text.
    const std::string res = (dir / "Res").string() + "/";
    // This makes column 1 the tick column. Its Tag holds the header's state, 0 or 1, and the
    // header picture follows it: ck0.bmp or ck1.bmp.
    caricaCheck(*g, 1, res);
    EXPECT_EQ(g->Columns(1).Tag, 0);
    EXPECT_EQ(g->Columns(1).HeaderGlyph, TBitmap::LoadFromFile(res + "ck0.bmp")) << "the shipped pictures";
    g->UserTitleClick(1);
    EXPECT_EQ(g->Columns(1).Tag, 1);
    EXPECT_EQ(g->Columns(1).HeaderGlyph, TBitmap::LoadFromFile(res + "ck1.bmp"));
    // Rows are numbered from 1 here, and the values are read from the dataset, so the click must
    // have written the data and not just redrawn the header.
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(std::get<std::int64_t>(ds.RowValue(r, "SEL").Raw()), 1);
    g->UserTitleClick(1);
    EXPECT_EQ(g->Columns(1).Tag, 0);
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(std::get<std::int64_t>(ds.RowValue(r, "SEL").Raw()), 0);
    // A resources folder without the pictures: a bare header that still ticks every row.
    caricaCheck(*g, 1, (dir / "Vuota").string() + "/");
    EXPECT_TRUE(g->Columns(1).HeaderGlyph.Empty());
    // The previous click left every row at 0, so the ones found below come from this click.
    g->UserTitleClick(1);
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(std::get<std::int64_t>(ds.RowValue(r, "SEL").Raw()), 1);
    // Detached for the same reason as in the sorting test: the dataset dies before the form that
    // owns the source.
    src->SetDataSet(nullptr);
}

TEST_F(navigatorGriglieTest, DressingsGiveTheStandardPictureAndSize) {
    TZelBmp bmp((dir / "Res").string() + "/", [](const std::string&) {});
    auto* ok = new ZelBitBtn(form);
    ok->SetBounds(0, 0, 80, 21);
    ZelOKBot(*ok, bmp);
    // The width is then the button's own drawing mode's (icon frame or caption).
    EXPECT_EQ(ok->Height(), 25);
    EXPECT_EQ(ok->Tag(), 0);
    EXPECT_FALSE(ok->AnimGlyph().Empty());
    auto* salva = new ZelBitBtn(form);
    salva->SetBounds(0, 0, 80, 21);
    // The designed 80 by 21 gives way to 32 by 32, whereas the OK dressing above only had its
    // height checked, going from 21 to 25.
    ZelSalvaBot(*salva, bmp);  // a square icon strip: the button takes the frame's size
    EXPECT_EQ(salva->Width(), 32);
    EXPECT_EQ(salva->Height(), 32);
    auto* b = new ZelBitBtn(form);
    b->SetAutoSize(true);
    ZelBot(*b, bmp);
    // This dressing marks the button with Tag 1, where the OK dressing leaves 0, and switches off
    // the automatic size set just before.
    EXPECT_EQ(b->Tag(), 1);
    EXPECT_FALSE(b->AutoSize());
    ZelBotAttivo(*b, false);
    EXPECT_FALSE(b->Enabled());
}

}  // namespace
