// The grid's footer row as the Qt backend draws it: the model's totals under
// their columns, following the data, the columns' widths and the footer style.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QtTest/QTest>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui-qt/tests/QtTestApp.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Forms.h"

using namespace zel::ui;
namespace db = zel::db;

namespace {

// Shows a two-column grid with a summed amount and checks the labels in its footer against the
// model's text, the header's geometry and the table's viewport. SetUp loads two rows, turns the
// footer on before the form is shown and then looks up the table. The tests change the data
// through the dataset, and the layout through the grid or the header, and run the pending events
// before they read the labels again. Later tests use the same grid to check scrolling, clicking
// and the reading of further rows while the footer takes its room.
class QtGridFooter : public qt::testing::QtAppTest {
protected:

    db::Dataset righe{{{"DESCR", db::FieldType::String, 30}, {"IMPORTO", db::FieldType::Numeric, 0, 2}}};
    TForm* f = nullptr;
    TDBGrid* g = nullptr;
    QTableView* tv = nullptr;

    void SetUp() override {
        righe.LoadRow({"Vite", zel::Currency::Parse("10.50")});
        // The two amounts make the starting total, 10.50 + 2.25 = 12.75.
        righe.LoadRow({"Dado", zel::Currency::Parse("2.25")});
        righe.First();
        f = app.CreateForm<TForm>();
        f->SetBounds(50, 50, 420, 260);
        auto* src = new TDataSource(f);
        src->SetDataSet(&righe);
        g = new TDBGrid(f);
        g->SetName("Griglia");
        g->SetParent(f);
        g->SetBounds(10, 10, 380, 200);
        g->SetDataSource(src);
        g->AddColumn("DESCR", "Descrizione", 150);
        TColumn& imp = g->AddColumn("IMPORTO", "Importo", 90);
        imp.Summary = skSum;
        imp.SummaryFormat = "#,##0.00";
        imp.Alignment = taRightJustify;
        g->ColumnsChanged();
        g->SetFooterVisible(true);
        f->Show();
        platform.ProcessEvents();
        tv = qobject_cast<QTableView*>(platform.WidgetFor(*g));
        ASSERT_NE(tv, nullptr);
    }
    // Looks only among the table's direct children, so a deeper widget with the same name is not
    // taken for the footer.
    QWidget* Footer() const { return tv->findChild<QWidget*>("footer", Qt::FindDirectChildrenOnly); }
    // Each cell's object name is its column's field name. The footer must exist when this is
    // called; a column not in the footer gives nullptr.
    QLabel* Cell(const char* field) const { return Footer()->findChild<QLabel*>(field); }
    // The cell lies under its column's title, in the footer's own coordinates.
    void ExpectUnderTitle(const char* field, int viewCol) const {
        QLabel* l = Cell(field);
        ASSERT_NE(l, nullptr) << field;
        EXPECT_TRUE(l->isVisible()) << field;
        QHeaderView* h = tv->horizontalHeader();
        // The header gives positions in its viewport's coordinates, scroll included, while the
        // label's x counts from the footer. The two compare directly only because footer and
        // viewport start at the same x, which is checked last.
        EXPECT_EQ(l->x(), h->sectionViewportPosition(viewCol)) << field;
        EXPECT_EQ(l->width(), h->sectionSize(viewCol)) << field;
        EXPECT_EQ(Footer()->x(), tv->viewport()->x()) << "the cells share the rows' origin";
    }
};

}  // namespace

TEST_F(QtGridFooter, TheTotalShowsUnderItsColumnAndFollowsDataWidthsAndHiddenColumns) {
    QWidget* footer = Footer();
    ASSERT_NE(footer, nullptr);
    ASSERT_TRUE(footer->isVisible());
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1 for the first
    // one below it.
    EXPECT_EQ(footer->y(), tv->viewport()->geometry().bottom() + 1) << "under the rows";
    EXPECT_LE(footer->geometry().bottom(), tv->height());
    // The format is written with a comma for thousands and a point for decimals, but the text
    // shown has them the Italian way round.
    EXPECT_EQ(Cell("IMPORTO")->text(), "12,75");
    EXPECT_EQ(Cell("IMPORTO")->text().toStdString(), g->FooterText(1)) << "formatted as the model formats it";
    EXPECT_EQ(Cell("DESCR")->text(), "") << "no summary, no text";
    EXPECT_TRUE(Cell("IMPORTO")->alignment() & Qt::AlignRight);
    ExpectUnderTitle("DESCR", 0);
    ExpectUnderTitle("IMPORTO", 1);

    // A new row changes the total.
    righe.Append();
    righe.FieldByName("DESCR").SetValue(db::Value(std::string("Rondella")));
    righe.FieldByName("IMPORTO").SetValue(db::Value(zel::Currency::Parse("1000")));
    righe.Post();
    platform.ProcessEvents();
    // 12.75 + 1000, large enough to show the thousands separator as well.
    EXPECT_EQ(Cell("IMPORTO")->text(), "1.012,75");

    // The user widens the first column: the total moves with its title.
    tv->horizontalHeader()->resizeSection(0, 220);
    platform.ProcessEvents();
    ExpectUnderTitle("IMPORTO", 1);
    // The total starts where the first column ends. Nothing is scrolled yet, since 220 + 90 = 310
    // fits in the grid's 380.
    EXPECT_EQ(Cell("IMPORTO")->x(), 220);

    // Scrolled sideways, the cells scroll with the rows.
    tv->horizontalHeader()->resizeSection(0, 600);
    platform.ProcessEvents();
    // The columns now take 600 + 90 = 690, so the bar has a range and the total's x becomes 600
    // less the scrolled distance.
    tv->horizontalScrollBar()->setValue(tv->horizontalScrollBar()->maximum());
    platform.ProcessEvents();
    ASSERT_GT(tv->horizontalScrollBar()->value(), 0);
    ExpectUnderTitle("IMPORTO", 1);
    EXPECT_LT(Cell("IMPORTO")->x(), 600);
    // Back to the left, so that the checks below start unscrolled.
    tv->horizontalScrollBar()->setValue(0);

    // A hidden column leaves the footer; the total takes its place.
    g->Columns(0).Visible = false;
    g->ColumnsChanged();
    platform.ProcessEvents();
    // The cell is gone, not merely invisible, and the amount becomes view column 0. The grid still
    // counts the hidden column, which is why Columns(0) finds it again below.
    EXPECT_EQ(Cell("DESCR"), nullptr);
    ExpectUnderTitle("IMPORTO", 0);
    EXPECT_EQ(Cell("IMPORTO")->text(), "1.012,75");
    // Moved columns keep their totals.
    g->Columns(0).Visible = true;
    // There is no ColumnsChanged here: the move must also bring the column just made visible back
    // into the view.
    g->MoveColumn(1, 0);
    platform.ProcessEvents();
    ExpectUnderTitle("IMPORTO", 0);
    ExpectUnderTitle("DESCR", 1);

    // Without the footer the rows take its room again.
    const int rowsHeight = tv->viewport()->height();
    g->SetFooterVisible(false);
    platform.ProcessEvents();
    // This is the pointer taken at the start of the test, so the footer widget has to outlive its
    // hiding.
    EXPECT_FALSE(footer->isVisible());
    EXPECT_GT(tv->viewport()->height(), rowsHeight);
}

TEST_F(QtGridFooter, TheFooterStyleColoursTheCellsAndIsAskedAgainOnChange) {
    // The handler works out the sum itself and changes the style only when it differs from 12.75.
    // The first pass therefore leaves every cell plain, and the edit below turns one red, which
    // shows that the handler was asked again.
    g->OnGetFooterStyle = [this](const TColumn& c, TCellStyle& s) {
        if (c.FieldName != "IMPORTO") return;
        const db::Value somma = righe.Sum("IMPORTO");
        // GetIf gives a null pointer when the value holds another type, so it is tested before it
        // is read.
        if (somma.GetIf<zel::Currency>() && *somma.GetIf<zel::Currency>() != zel::Currency::Parse("12.75")) {
            s.Color = clRed;
            s.Bold = true;
        }
    };
    g->ColumnsChanged();
    platform.ProcessEvents();
    EXPECT_FALSE(Cell("IMPORTO")->autoFillBackground()) << "an empty style keeps the grid's look";
    EXPECT_FALSE(Cell("IMPORTO")->font().bold());

    righe.First();
    righe.Edit();
    // The first row goes from 10.50 to 11, so the total becomes 11 + 2.25 = 13.25 and the style
    // applies.
    righe.FieldByName("IMPORTO").SetValue(db::Value(zel::Currency::Parse("11")));
    righe.Post();
    platform.ProcessEvents();
    QLabel* l = Cell("IMPORTO");
    EXPECT_EQ(l->text(), "13,25");
    // Qt paints a label's Window colour only when autoFillBackground is set, so the palette alone
    // would not prove the colour shows.
    EXPECT_TRUE(l->autoFillBackground());
    EXPECT_EQ(l->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_TRUE(l->font().bold());
    EXPECT_FALSE(Cell("DESCR")->autoFillBackground()) << "only the styled cell";
}

TEST_F(QtGridFooter, TheLastRowScrollsIntoViewAboveTheFooter) {
    for (int i = 0; i < 40; ++i) righe.LoadRow({"Riga", zel::Currency::Parse("1")});
    g->ColumnsChanged();
    platform.ProcessEvents();
    tv->scrollToBottom();
    platform.ProcessEvents();
    // With the two rows from SetUp there are 42, so the last index is 41.
    const int last = tv->model()->rowCount() - 1;
    const QRect r = tv->visualRect(tv->model()->index(last, 0));
    // visualRect and the viewport's rect share the same coordinates, so containment means the
    // whole row is visible.
    EXPECT_TRUE(tv->viewport()->rect().contains(r)) << "the footer hides no row";
    EXPECT_LT(tv->viewport()->geometry().bottom(), Footer()->y());
    EXPECT_LT(Footer()->geometry().bottom(), tv->height()) << "inside the grid";
}

// A click on a cell of another row lands on that cell, even when leaving the row
// posts a pending edit (the rows are read again): the row and column both follow.
TEST_F(QtGridFooter, AClickOnAnotherRowsCellLandsOnThatCell) {
    // Adds editing to the options already set instead of replacing them.
    g->SetOptions(g->Options() | dgEditing);
    std::vector<std::string> cliccate;
    g->OnCellClick = [&](TColumn& c) { cliccate.push_back(c.FieldName); };
    platform.ProcessEvents();
    // Changes the amount in the first row, leaving an edit for the click on the second row to deal
    // with.
    ASSERT_TRUE(g->UserEditCell(0, 1, "3"));
    platform.ProcessEvents();
    const QRect cella = tv->visualRect(tv->model()->index(1, 1));
    QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, cella.center());
    platform.ProcessEvents();
    // RecNo counts from 1 and the view's rows from 0, so record 2 is row 1.
    EXPECT_EQ(righe.RecNo(), 2);
    EXPECT_EQ(righe.FieldByName("DESCR").AsString(), "Dado");
    EXPECT_EQ(tv->currentIndex().row(), 1);
    EXPECT_EQ(tv->currentIndex().column(), 1) << "not the row's first column";
    EXPECT_EQ(cliccate, std::vector<std::string>{"IMPORTO"});
    EXPECT_EQ(g->SelectedIndex(), 1);
}

// Rows read as needed: scrolling to the last row asks for more, the rows come in
// below and the view stays where the user scrolled; once none are left nothing
// more is asked.
TEST_F(QtGridFooter, ScrollingToTheLastRowAsksForTheNextRows) {
    // 38 rows and the two from SetUp make the 40 expected before any fetch.
    for (int i = 0; i < 38; ++i) righe.LoadRow({"Riga " + std::to_string(i), zel::Currency::Parse("1")});
    g->ColumnsChanged();
    int chieste = 0;
    g->OnFetchMore = [&] {
        ++chieste;
        for (int i = 0; i < 40; ++i) righe.LoadRow({"Altra " + std::to_string(i), zel::Currency::Parse("1")});
        // The result says whether more rows may follow: true on the first call (1 < 2), false on
        // the second (2 < 2). Each call adds 40 rows, so the count goes 40, 80, 120 and stays
        // there.
        return chieste < 2;
    };
    platform.ProcessEvents();
    ASSERT_EQ(tv->model()->rowCount(), 40);
    EXPECT_EQ(chieste, 0) << "nothing asked before the user scrolls";
    QScrollBar* sb = tv->verticalScrollBar();
    sb->setValue(sb->maximum());
    platform.ProcessEvents();
    EXPECT_EQ(chieste, 1);
    EXPECT_EQ(tv->model()->rowCount(), 80);
    EXPECT_GT(sb->value(), 0) << "the view is not sent back to the top";
    // The maximum is read again because the added rows have lengthened the range.
    sb->setValue(sb->maximum());
    platform.ProcessEvents();
    EXPECT_EQ(chieste, 2);
    EXPECT_FALSE(g->CanFetchMore()) << "no rows left";
    sb->setValue(sb->maximum());
    platform.ProcessEvents();
    EXPECT_EQ(chieste, 2);
    EXPECT_EQ(tv->model()->rowCount(), 120);
}
