// The band row of a banded grid as the Qt backend draws it: each band's caption
// over its columns' titles, following their widths, scrolling and hiding.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui-qt/tests/QtTestApp.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Forms.h"

using namespace zel::ui;
namespace db = zel::db;

namespace {

// Builds a four-column banded grid over a one-row dataset, shows it on a form and compares the
// caption labels inside the table's horizontal header with the header's own section geometry.
// SetUp prepares that state before each test and leaves tv on the shown widget. A test then
// changes the grid or the widget, runs the pending events and measures again. The indexes given to
// ExpectOver are view columns, counted without the hidden ones, so they shift when a band is shown
// or hidden.
class QtGridBands : public qt::testing::QtAppTest {
protected:

    db::Dataset righe{{{"A", db::FieldType::String, 10},
                       {"B", db::FieldType::String, 10},
                       {"C", db::FieldType::String, 10},
                       {"D", db::FieldType::String, 10}}};
    TForm* f = nullptr;
    TDBGrid* g = nullptr;
    QTableView* tv = nullptr;

    void SetUp() override {
        righe.LoadRow({"a", "b", "c", "d"});
        righe.First();
        f = app.CreateForm<TForm>();
        f->SetBounds(50, 50, 520, 260);
        auto* src = new TDataSource(f);
        src->SetDataSet(&righe);
        g = new TDBGrid(f);
        g->SetParent(f);
        g->SetBounds(10, 10, 480, 200);
        g->SetDataSource(src);
        g->AddBand("Vecchio");
        g->AddBand("Nuovo");
        // The false starts this band hidden, so D belongs to the grid but not to the view: four
        // columns added, three shown.
        g->AddBand("Differenze", false);
        g->AddColumn("A", "A", 60).Band = 0;
        g->AddColumn("B", "B", 70).Band = 0;
        g->AddColumn("C", "C", 80).Band = 1;
        g->AddColumn("D", "D", 50).Band = 2;
        g->ColumnsChanged();
        f->Show();
        platform.ProcessEvents();
        tv = qobject_cast<QTableView*>(platform.WidgetFor(*g));
        // The cast gives null for a widget of another type, and a fatal failure in SetUp keeps the
        // test body from running on it.
        ASSERT_NE(tv, nullptr);
    }
    // The label's object name is the band's caption; a band that is not drawn has no label, so
    // nullptr is an expected answer too.
    QLabel* Band(const char* caption) const { return tv->horizontalHeader()->findChild<QLabel*>(caption); }
    // The band's cell spans the titles of view columns first..last, above them.
    void ExpectOver(const char* caption, int first, int last) const {
        QLabel* l = Band(caption);
        ASSERT_NE(l, nullptr) << caption;
        EXPECT_TRUE(l->isVisible()) << caption;
        EXPECT_EQ(l->text(), caption);
        QHeaderView* h = tv->horizontalHeader();
        EXPECT_EQ(l->x(), h->sectionViewportPosition(first)) << caption;
        // The right edge is the last title's start plus its width: for columns 0 and 1 unscrolled,
        // 60 + 70 = 130.
        EXPECT_EQ(l->x() + l->width(), h->sectionViewportPosition(last) + h->sectionSize(last)) << caption;
        EXPECT_EQ(l->y(), 0) << caption;
        EXPECT_LT(l->height(), h->height()) << "the titles stay under the bands";
    }
};

}  // namespace

TEST_F(QtGridBands, BandsSpanTheirColumnsAndFollowResizesAndScrolling) {
    ASSERT_EQ(tv->model()->columnCount(), 3) << "the hidden band's column is not shown";
    ExpectOver("Vecchio", 0, 1);
    ExpectOver("Nuovo", 2, 2);
    EXPECT_EQ(Band("Differenze"), nullptr);
    EXPECT_EQ(Band("Vecchio")->width(), 130);

    // The user widens the first title: both bands follow.
    tv->horizontalHeader()->resizeSection(0, 110);
    platform.ProcessEvents();
    ExpectOver("Vecchio", 0, 1);
    ExpectOver("Nuovo", 2, 2);
    // 110 + 70, the new width of A plus the unchanged width of B.
    EXPECT_EQ(Band("Vecchio")->width(), 180);

    // Narrow grid, scrolled right: the bands move with the titles.
    g->SetBounds(10, 10, 200, 200);
    platform.ProcessEvents();
    // The shown columns now take 110 + 70 + 80 = 260 in a grid 200 wide, so there is something to
    // scroll.
    tv->horizontalScrollBar()->setValue(tv->horizontalScrollBar()->maximum());
    platform.ProcessEvents();
    ASSERT_GT(tv->horizontalScrollBar()->value(), 0);
    ExpectOver("Vecchio", 0, 1);
    ExpectOver("Nuovo", 2, 2);
}

TEST_F(QtGridBands, ShowingAndHidingABandShowsAndHidesItsColumns) {
    g->SetBandVisible(2, true);
    platform.ProcessEvents();
    ASSERT_EQ(tv->model()->columnCount(), 4);
    ExpectOver("Differenze", 3, 3);
    EXPECT_EQ(tv->model()->headerData(3, Qt::Horizontal).toString(), "D");

    g->SetBandVisible(0, false);
    platform.ProcessEvents();
    ASSERT_EQ(tv->model()->columnCount(), 2);
    EXPECT_EQ(Band("Vecchio"), nullptr);
    // Without A and B the view counts from C, so C and D move from 2 and 3 to 0 and 1.
    ExpectOver("Nuovo", 0, 0);
    ExpectOver("Differenze", 1, 1);
}

TEST_F(QtGridBands, AGridWithoutBandsKeepsItsPlainTitleRow) {
    // Measured before the bands go, as the height to compare with afterwards.
    const int banded = tv->horizontalHeader()->height();
    g->ClearBands();
    platform.ProcessEvents();
    EXPECT_EQ(tv->horizontalHeader()->findChildren<QLabel*>().size(), 0);
    EXPECT_LT(tv->horizontalHeader()->height(), banded);
    // D is back as well: its hidden band no longer exists to hide it.
    EXPECT_EQ(tv->model()->columnCount(), 4);
}
