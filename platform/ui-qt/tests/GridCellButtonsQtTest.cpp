// Buttons in a grid's cells and the columns of fixed bands as the Qt backend
// shows them: a real mouse click on a cell's button reaches the grid's handler
// with its row and button; fixed columns stay at the left while the others scroll.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui-qt/tests/QtTestApp.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Forms.h"

using namespace zel::ui;
namespace db = zel::db;

namespace {

class QtGridCells : public qt::testing::QtAppTest {
protected:

    db::Dataset righe{{{"ID", db::FieldType::Integer},
                       {"COLORE", db::FieldType::String, 20},
                       {"T1", db::FieldType::String, 10},
                       {"T2", db::FieldType::String, 10},
                       {"T3", db::FieldType::String, 10},
                       {"T4", db::FieldType::String, 10}}};
    TForm* f = nullptr;
    TDBGrid* g = nullptr;
    QTableView* tv = nullptr;

    void Show() {
        f->Show();
        platform.ProcessEvents();
        tv = qobject_cast<QTableView*>(platform.WidgetFor(*g));
        ASSERT_NE(tv, nullptr);
    }
    void SetUp() override {
        for (int i = 1; i <= 3; ++i) righe.LoadRow({i, "Colore " + std::to_string(i), "a", "b", "c", "d"});
        righe.First();
        f = app.CreateForm<TForm>();
        f->SetBounds(50, 50, 420, 240);
        auto* src = new TDataSource(f);
        src->SetDataSet(&righe);
        g = new TDBGrid(f);
        g->SetParent(f);
        g->SetBounds(10, 10, 380, 200);
        g->SetDataSource(src);
    }
};

}  // namespace

TEST_F(QtGridCells, AClickOnACellsButtonGivesTheHandlerItsRowAndButton) {
    g->AddColumn("ID", "Id", 40);
    TColumn& giacenza = g->AddColumn("T1", "Giacenza", 90);
    giacenza.Buttons = {"A", "..."};
    g->ColumnsChanged();
    struct Premuto {
        std::string campo;
        int riga, pulsante;
        long long id;
    };
    std::vector<Premuto> premuti;
    g->OnButtonClick = [&](TObject*, TColumn& c, int riga, int pulsante) {
        premuti.push_back({c.FieldName, riga, pulsante, righe.FieldByName("ID").AsInteger()});
    };
    int clic = 0;
    g->OnCellClick = [&](TColumn&) { ++clic; };
    Show();

    const QRect cella = tv->visualRect(tv->model()->index(1, 1));
    ASSERT_TRUE(cella.isValid());
    // The last button sits at the cell's right end.
    QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, QPoint(cella.right() - 4, cella.center().y()));
    platform.ProcessEvents();
    ASSERT_EQ(premuti.size(), 1u);
    EXPECT_EQ(premuti[0].campo, "T1");
    EXPECT_EQ(premuti[0].riga, 1) << "the second row";
    EXPECT_EQ(premuti[0].pulsante, 1);
    EXPECT_EQ(premuti[0].id, 2) << "the row is current when the handler runs";
    EXPECT_EQ(clic, 0) << "a button's click is not the cell's";

    // The cell's text part is a plain cell; a press moved off the button presses nothing.
    QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, QPoint(cella.left() + 4, cella.center().y()));
    platform.ProcessEvents();
    EXPECT_EQ(premuti.size(), 1u);
    EXPECT_EQ(clic, 1);
    QTest::mousePress(tv->viewport(), Qt::LeftButton, {}, QPoint(cella.right() - 4, cella.center().y()));
    QTest::mouseRelease(tv->viewport(), Qt::LeftButton, {}, QPoint(cella.left() + 4, cella.center().y()));
    platform.ProcessEvents();
    EXPECT_EQ(premuti.size(), 1u);

    // From the keyboard: the cell's last pressed button stays selected; Left steps to
    // the first, Space presses it, Right back to the second.
    platform.WidgetFor(*f)->activateWindow();
    g->SetFocus();
    platform.ProcessEvents();
    QTest::keyClick(tv, Qt::Key_Left);
    QTest::keyClick(tv, Qt::Key_Space);
    QTest::keyClick(tv, Qt::Key_Right);
    QTest::keyClick(tv, Qt::Key_Space);
    platform.ProcessEvents();
    ASSERT_EQ(premuti.size(), 3u);
    EXPECT_EQ(premuti[1].pulsante, 0);
    EXPECT_EQ(premuti[2].pulsante, 1);
    EXPECT_EQ(premuti[2].riga, 1);
}

TEST_F(QtGridCells, AFixedBandsColumnsStayAtTheLeftWhileTheOthersScroll) {
    g->AddBand("Taglie", true).Fixed = true;
    g->AddBand("Misure");
    g->AddColumn("COLORE", "Colori", 90).Band = 0;
    for (const char* t : {"T1", "T2", "T3", "T4"}) g->AddColumn(t, t, 140).Band = 1;
    g->ColumnsChanged();
    Show();
    auto* fisse = tv->findChild<QTableView*>("colonneFisse");
    ASSERT_NE(fisse, nullptr);
    ASSERT_TRUE(fisse->isVisible());
    const auto xInRighe = [&](QTableView* v, int col) {
        const QPoint p = v->viewport()->mapToGlobal(v->visualRect(v->model()->index(0, col)).topLeft());
        return tv->viewport()->mapFromGlobal(p).x();
    };
    EXPECT_EQ(xInRighe(fisse, 0), 0);

    QScrollBar* sb = tv->horizontalScrollBar();
    ASSERT_GT(sb->maximum(), 0) << "the columns are wider than the grid";
    sb->setValue(sb->maximum());
    platform.ProcessEvents();
    EXPECT_LT(xInRighe(tv, 0), 0) << "the grid's own rows scrolled";
    EXPECT_EQ(xInRighe(fisse, 0), 0) << "the fixed column is still shown at the left";
    EXPECT_EQ(fisse->width(), 90);
    EXPECT_TRUE(fisse->isColumnHidden(1)) << "the fixed view shows the fixed columns only";
    QLabel* banda = fisse->horizontalHeader()->findChild<QLabel*>("Taglie");
    ASSERT_NE(banda, nullptr);
    EXPECT_TRUE(banda->isVisible());
    EXPECT_EQ(banda->x(), 0);
    EXPECT_EQ(fisse->horizontalHeader()->findChild<QLabel*>("Misure"), nullptr);
    // What is at the left end of the rows is the fixed view, showing the colour.
    const QPoint sinistra = tv->viewport()->mapTo(tv, QPoint(5, tv->visualRect(tv->model()->index(0, 0)).center().y()));
    EXPECT_TRUE(fisse->isAncestorOf(tv->childAt(sinistra)));
    EXPECT_EQ(fisse->model()->index(0, 0).data().toString(), QStringLiteral("Colore 1"));

    // A click on the fixed view picks the row, in both views.
    QTest::mouseClick(fisse->viewport(), Qt::LeftButton, {}, fisse->visualRect(fisse->model()->index(2, 0)).center());
    platform.ProcessEvents();
    EXPECT_EQ(g->Row(), 2);
    EXPECT_EQ(tv->currentIndex().row(), 2);

    // Without a fixed band the grid is one view again.
    g->Bands(0).Fixed = false;
    g->ColumnsChanged();
    platform.ProcessEvents();
    EXPECT_FALSE(fisse->isVisible());
}
