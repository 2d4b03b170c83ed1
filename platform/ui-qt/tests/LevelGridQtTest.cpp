// The two-level grid as the Qt backend shows it: master rows at the top, an
// open one holding the detail titles, its rows and their totals; the user's
// opening, closing and picking reach the model.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Forms.h"
#include "platform/ui/LevelGrid.h"

using namespace zel::ui;
namespace db = zel::db;

namespace {

class QtLevelGrid : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qt::UseOffscreenWhenHeadless(true); }
    int argc = 1;
    char arg0[16] = "zel_ui_qt_test";
    char* argv[2] = {arg0, nullptr};
    TApplication app;
    qt::QtPlatform platform{app, argc, argv};

    db::Dataset teste{{{"ID_DOC", db::FieldType::Integer}, {"CLIENTE", db::FieldType::String, 50}}};
    db::Dataset righe{{{"ID_DOC", db::FieldType::Integer}, {"DES", db::FieldType::String, 50},
                       {"IMPORTO", db::FieldType::Numeric, 0, 2}}};
    TForm* f = nullptr;
    TDBLevelGrid* g = nullptr;
    QTreeWidget* tw = nullptr;

    void SetUp() override {
        teste.LoadRow({1, "Rossi"});
        teste.LoadRow({2, ""});
        righe.LoadRow({1, "Vite", zel::Currency::Parse("10.50")});
        righe.LoadRow({2, "Dado", zel::Currency::Parse("3")});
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
            if (level == glMaster && r.FieldByName("CLIENTE").AsString().empty()) s.Color = clRed;
        };
        f->Show();
        platform.ProcessEvents();
        tw = qobject_cast<QTreeWidget*>(platform.WidgetFor(*g));
        ASSERT_NE(tw, nullptr);
    }
    static QStringList Testi(QTreeWidgetItem* i) {
        QStringList t;
        for (int c = 0; c < i->columnCount(); ++c) t << i->text(c);
        return t;
    }
};

}  // namespace

TEST_F(QtLevelGrid, MastersOpenOnTheirRowsWithTitlesAndTotalsAndTheUserDrivesTheModel) {
    ASSERT_EQ(tw->topLevelItemCount(), 2);
    EXPECT_EQ(tw->headerItem()->text(0), "Cliente");
    EXPECT_EQ(tw->topLevelItem(0)->text(0), "Rossi");
    EXPECT_FALSE(tw->topLevelItem(0)->isExpanded());
    EXPECT_EQ(tw->topLevelItem(1)->background(0).color(), QColor(Qt::red)) << "the model's cell style";

    g->FullExpand();
    platform.ProcessEvents();
    QTreeWidgetItem* rossi = tw->topLevelItem(0);
    ASSERT_TRUE(rossi->isExpanded());
    ASSERT_EQ(rossi->childCount(), 4) << "titles, two rows, totals";
    EXPECT_EQ(Testi(rossi->child(0)), (QStringList{"Descrizione", "Importo"}));
    EXPECT_EQ(Testi(rossi->child(1)), (QStringList{"Vite", "10,50"}));
    EXPECT_EQ(Testi(rossi->child(2)), (QStringList{"Rondella", "2,25"}));
    EXPECT_EQ(Testi(rossi->child(3)), (QStringList{"", "12,75"}));
    EXPECT_TRUE(rossi->child(3)->textAlignment(1) & Qt::AlignRight);
    EXPECT_FALSE(rossi->child(0)->flags() & Qt::ItemIsSelectable) << "titles and totals are only read";
    EXPECT_TRUE(rossi->child(1)->flags() & Qt::ItemIsSelectable);
    ASSERT_EQ(tw->topLevelItem(1)->childCount(), 3);
    EXPECT_EQ(Testi(tw->topLevelItem(1)->child(2)), (QStringList{"", "3,00"}));
    EXPECT_GE(tw->columnWidth(0), 150);

    // The user closes the first master and picks a row of the second: the model follows.
    tw->collapseItem(tw->topLevelItem(0));
    platform.ProcessEvents();
    EXPECT_FALSE(g->Expanded(0));
    EXPECT_TRUE(g->Expanded(1));
    tw->setCurrentItem(tw->topLevelItem(1)->child(1));
    platform.ProcessEvents();
    EXPECT_EQ(teste.RecNo(), 2);
    // The dataset moved by the program: the master row is current.
    teste.First();
    platform.ProcessEvents();
    ASSERT_NE(tw->currentItem(), nullptr);
    EXPECT_EQ(tw->currentItem(), tw->topLevelItem(0));

    // A row added shows, with the totals again.
    righe.Append();
    righe.FieldByName("ID_DOC").SetValue(db::Value(2));
    righe.FieldByName("DES").SetValue(db::Value(std::string("Bullone")));
    righe.FieldByName("IMPORTO").SetValue(db::Value(zel::Currency::Parse("7")));
    righe.Post();
    platform.ProcessEvents();
    QTreeWidgetItem* secondo = tw->topLevelItem(1);
    ASSERT_EQ(secondo->childCount(), 4);
    EXPECT_TRUE(secondo->isExpanded()) << "kept open";
    EXPECT_EQ(Testi(secondo->child(2)), (QStringList{"Bullone", "7,00"}));
    EXPECT_EQ(Testi(secondo->child(3)), (QStringList{"", "10,00"}));
}
