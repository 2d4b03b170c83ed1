// The two-level grid as the Qt backend shows it: master rows at the top, an
// open one holding a table of the detail level (its titles, rows and totals);
// the user's opening, closing and picking reach the model.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QTreeWidget>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui-qt/tests/QtTestApp.h"
#include "platform/ui/Forms.h"
#include "platform/ui/LevelGrid.h"

using namespace zel::ui;
namespace db = zel::db;

namespace {

// Shows two master rows and their detail rows in a tree widget, where an open master has one child
// item that carries a table widget. SetUp joins the two datasets by ID_DOC, defines the columns of
// each level and turns the detail totals on before the form is shown. The test then drives both
// directions: changes to the grid or its datasets must reach the widgets, and actions on the
// widgets must reach the grid and the master dataset. Pending events are run after each step,
// before the result is read.
class QtLevelGrid : public qt::testing::QtAppTest {
protected:

    db::Dataset teste{{{"ID_DOC", db::FieldType::Integer}, {"CLIENTE", db::FieldType::String, 50}}};
    db::Dataset righe{{{"ID_DOC", db::FieldType::Integer}, {"DES", db::FieldType::String, 50},
                       {"IMPORTO", db::FieldType::Numeric, 0, 2}}};
    TForm* f = nullptr;
    TDBLevelGrid* g = nullptr;
    QTreeWidget* tw = nullptr;

    void SetUp() override {
        teste.LoadRow({1, "Rossi"});
        // The empty name is what the style handler below looks for, so this master is the red one.
        teste.LoadRow({2, ""});
        righe.LoadRow({1, "Vite", zel::Currency::Parse("10.50")});
        righe.LoadRow({2, "Dado", zel::Currency::Parse("3")});
        // The rows of document 1 are deliberately not adjacent: its table must gather the first
        // and third rows by key and skip the one between.
        righe.LoadRow({1, "Rondella", zel::Currency::Parse("2.25")});
        teste.First();
        f = app.CreateForm<TForm>();
        f->SetBounds(50, 50, 520, 300);
        auto* st = new TDataSource(f);
        st->SetDataSet(&teste);
        auto* sr = new TDataSource(f);
        sr->SetDataSet(&righe);
        g = new TDBLevelGrid(f);
        g->SetParent(f);
        g->SetBounds(10, 10, 480, 260);
        g->SetDataSource(st);
        g->SetDetailSource(sr);
        g->SetKeyField("ID_DOC");
        g->SetDetailKeyField("ID_DOC");
        g->AddColumn(glMaster, "CLIENTE", "Cliente", 150);
        g->AddColumn(glDetail, "DES", "Descrizione", 120);
        TColumn& imp = g->AddColumn(glDetail, "IMPORTO", "Importo", 90);
        imp.DisplayFormat = "#,#0.00";
        imp.Summary = skSum;
        imp.Alignment = taRightJustify;
        g->SetDetailFooterVisible(true);
        g->OnGetContentStyle = [](TGridLevelKind level, const db::Dataset& r, const TColumn&, TCellStyle& s) {
            // The handler serves both levels. The level is tested first because the detail dataset
            // has no CLIENTE field to read.
            if (level == glMaster && r.FieldByName("CLIENTE").AsString().empty()) s.Color = clRed;
        };
        f->Show();
        platform.ProcessEvents();
        tw = qobject_cast<QTreeWidget*>(platform.WidgetFor(*g));
        ASSERT_NE(tw, nullptr);
    }
    // The detail level an open master row holds.
    QTableWidget* Dettaglio(QTreeWidgetItem* master) const {
        // The table is attached to column 0 of the master's first child. A null master, one
        // without children or a child holding another kind of widget gives nullptr.
        return master && master->childCount() ? qobject_cast<QTableWidget*>(tw->itemWidget(master->child(0), 0)) : nullptr;
    }
    static QStringList Testi(QTableWidget* t, int r) {
        QStringList s;
        if (!t) return s;
        // A cell without an item counts as empty text, so the list has one entry for each column;
        // a null table gives an empty list.
        for (int c = 0; c < t->columnCount(); ++c) s << (t->item(r, c) ? t->item(r, c)->text() : QString());
        return s;
    }
};

}  // namespace

TEST_F(QtLevelGrid, MastersOpenOnTheirRowsWithTitlesAndTotalsAndTheUserDrivesTheModel) {
    ASSERT_EQ(tw->topLevelItemCount(), 2);
    EXPECT_EQ(tw->headerItem()->text(0), "Cliente");
    EXPECT_EQ(tw->topLevelItem(0)->text(0), "Rossi");
    EXPECT_FALSE(tw->topLevelItem(0)->isExpanded());
    // The second master has no customer name, so the content style handler colours it.
    EXPECT_EQ(tw->topLevelItem(1)->background(0).color(), QColor(Qt::red)) << "the model's cell style";

    g->FullExpand();
    platform.ProcessEvents();
    QTreeWidgetItem* rossi = tw->topLevelItem(0);
    ASSERT_TRUE(rossi->isExpanded());
    ASSERT_EQ(rossi->childCount(), 1);
    QTableWidget* t = Dettaglio(rossi);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(t->horizontalHeaderItem(0)->text(), "Descrizione");
    EXPECT_EQ(t->horizontalHeaderItem(1)->text(), "Importo");
    EXPECT_EQ(t->columnWidth(0), 120) << "the detail level's own widths";
    // Rows 0 and 1 are the details of document 1 and row 2 is the total, 10.50 + 2.25 = 12.75.
    ASSERT_EQ(t->rowCount(), 3) << "two rows, then their totals";
    EXPECT_EQ(Testi(t, 0), (QStringList{"Vite", "10,50"}));
    EXPECT_EQ(Testi(t, 1), (QStringList{"Rondella", "2,25"}));
    EXPECT_EQ(Testi(t, 2), (QStringList{"", "12,75"}));
    EXPECT_TRUE(t->item(2, 1)->textAlignment() & Qt::AlignRight);
    EXPECT_TRUE(t->item(2, 1)->font().bold());
    EXPECT_FALSE(t->item(2, 1)->flags() & Qt::ItemIsSelectable) << "totals are only read";
    // The height must hold the titles and all three rows, so the detail table needs no scrolling
    // of its own.
    EXPECT_GE(t->height(), t->horizontalHeader()->height() + 3 * t->rowHeight(0)) << "every row shows";
    // The tree's row must be as tall as the table in it, or the table would be cut off or leave a
    // gap.
    EXPECT_EQ(tw->visualItemRect(rossi->child(0)).height(), t->height());
    // The second master has one detail, so its total is in row 1 and equals that single amount.
    EXPECT_EQ(Testi(Dettaglio(tw->topLevelItem(1)), 1), (QStringList{"", "3,00"}));

    // The user closes the first master and picks a row of the second: the model follows.
    tw->collapseItem(tw->topLevelItem(0));
    platform.ProcessEvents();
    EXPECT_FALSE(g->Expanded(0));
    EXPECT_TRUE(g->Expanded(1));
    // Picks a cell in the second master's table while the first master is still the dataset's
    // current record, so RecNo has to move from 1 to 2.
    Dettaglio(tw->topLevelItem(1))->setCurrentCell(0, 0);
    platform.ProcessEvents();
    EXPECT_EQ(teste.RecNo(), 2) << "a detail row picked makes its master current";
    // The dataset moved by the program: the master row is current.
    teste.First();
    platform.ProcessEvents();
    ASSERT_NE(tw->currentItem(), nullptr);
    EXPECT_EQ(tw->currentItem(), tw->topLevelItem(0));

    // A row added shows, with the totals again.
    righe.Append();
    // The key 2 puts the new row under the second master, although the first one is current.
    righe.FieldByName("ID_DOC").SetValue(db::Value(2));
    righe.FieldByName("DES").SetValue(db::Value(std::string("Bullone")));
    righe.FieldByName("IMPORTO").SetValue(db::Value(zel::Currency::Parse("7")));
    righe.Post();
    platform.ProcessEvents();
    // Item and table are looked up again after the change instead of relying on pointers taken
    // before it.
    QTreeWidgetItem* secondo = tw->topLevelItem(1);
    EXPECT_TRUE(secondo->isExpanded()) << "kept open";
    QTableWidget* d = Dettaglio(secondo);
    ASSERT_NE(d, nullptr);
    // Dado, Bullone and the totals row, which now shows 3 + 7 = 10.
    ASSERT_EQ(d->rowCount(), 3);
    EXPECT_EQ(Testi(d, 1), (QStringList{"Bullone", "7,00"}));
    EXPECT_EQ(Testi(d, 2), (QStringList{"", "10,00"}));
}
