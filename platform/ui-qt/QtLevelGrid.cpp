// The two-level grid: master rows at the top of a tree; an expanded one holds a
// table of the detail level, with its own titles, its rows and their totals.
#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeWidget>

#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui-qt/internal/QtCommon.h"
#include "platform/ui/LevelGrid.h"

namespace zel::ui::qt {

namespace {

// Gives the model indices of the visible columns, in model order. The position in the result is
// the column on screen, so with columns 0, 1, 2 and 1 hidden it returns {0, 2}, and screen column
// 1 shows model column 2.
std::vector<int> Visibili(const TDBLevelGrid& g, TGridLevelKind level) {
    std::vector<int> v;
    for (int i = 0; i < g.ColumnCount(level); ++i)
        if (g.Columns(level, i).Visible) v.push_back(i);
    return v;
}

// One body for both item classes: a table item takes no column, so the pack is empty; a tree item
// takes one, passed ahead of the value in each setter.
template <class Item>
void Stile(Item* item, const TCellStyle& s, auto... col) {
    if (s.Color != clNone) item->setBackground(col..., QBrush(ToQColor(s.Color)));
    if (s.TextColor != clNone) item->setForeground(col..., QBrush(ToQColor(s.TextColor)));
    if (s.Bold) {
        // Starts from the item's own font, so only the weight changes.
        QFont f = item->font(col...);
        f.setBold(true);
        item->setFont(col..., f);
    }
}

// The detail level of master m: a table of its own columns, its rows and, last,
// their totals; a row picked there makes its master current.
QTableWidget* Dettaglio(TDBLevelGrid* g, QtRenderer* rr, int m, const std::vector<int>& dc, int larghezza) {
    // The row count is also the index of the totals row: with 3 detail rows and a footer the table
    // has rows 0 to 3, and row 3 holds the totals. Without a footer no row reaches that index.
    const int righe = g->DetailCount(m);
    const bool totali = g->DetailFooterVisible();
    auto* t = new QTableWidget(righe + (totali ? 1 : 0), static_cast<int>(dc.size()));
    t->setObjectName(QStringLiteral("dettaglio%1").arg(m));
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    // Has to come before the heights are added up below, since the new rows take this size.
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QStringList titoli;
    int colonne = 0;
    for (std::size_t i = 0; i < dc.size(); ++i) {
        const TColumn& c = g->Columns(glDetail, dc[i]);
        titoli << Q(c.TitleCaption());
        t->setColumnWidth(static_cast<int>(i), c.Width);
        colonne += c.Width;
    }
    t->setHorizontalHeaderLabels(titoli);
    for (int r = 0; r < righe + (totali ? 1 : 0); ++r)
        for (std::size_t i = 0; i < dc.size(); ++i) {
            const int c = dc[i];
            const bool somma = r == righe;
            auto* cell = new QTableWidgetItem(Q(somma ? g->FooterText(m, c) : g->DetailText(m, r, c)));
            cell->setTextAlignment(ToAlign(g->Columns(glDetail, c).Alignment));
            if (somma) {
                // Read only: the totals are never picked.
                cell->setFlags(Qt::ItemIsEnabled);
                cell->setBackground(t->palette().button());
                // Both colours are clNone, so this adds bold and leaves the background just set.
                Stile(cell, TCellStyle{clNone, clNone, true});
            } else {
                Stile(cell, g->CellStyle(glDetail, m, r, c));
            }
            t->setItem(r, static_cast<int>(i), cell);
        }
    // Which cell was picked doesn't matter, only that it lies under master m. The index is fixed
    // at build time, so it holds until the tree is next rebuilt.
    QObject::connect(t, &QTableWidget::currentCellChanged, [rr, g, m](int, int, int, int) {
        if (!rr->Syncing()) Safely([&] { g->SetFocusedMaster(m); });
    });
    // As tall as its rows: the tree scrolls, never the table.
    const bool scorre = colonne + 2 * t->frameWidth() > larghezza;
    // Header, both frame edges and all rows, plus a scroll bar if the columns don't fit. With a
    // header of 24, a frame of 1 and three rows of 20 that is 86; columns of 300 in a width of 280
    // add the bar's height.
    int alto = t->horizontalHeader()->sizeHint().height() + 2 * t->frameWidth();
    for (int r = 0; r < t->rowCount(); ++r) alto += t->rowHeight(r);
    if (scorre) alto += t->horizontalScrollBar()->sizeHint().height();
    t->setFixedHeight(alto);
    return t;
}

// Rebuilds the whole tree from the model. Clearing deletes the old items and their embedded
// tables, so no item pointer may be kept across a call.
void Costruisci(TDBLevelGrid* g, QTreeWidget* tw, QtRenderer* rr) {
    tw->clear();
    const std::vector<int> mc = Visibili(*g, glMaster), dc = Visibili(*g, glDetail);
    // At least one column, even with no visible master column, because the master index is stored
    // in column 0.
    tw->setColumnCount(std::max(1, static_cast<int>(mc.size())));
    QStringList titoli;
    for (int c : mc) titoli << Q(g->Columns(glMaster, c).TitleCaption());
    tw->setHeaderLabels(titoli);
    for (std::size_t i = 0; i < mc.size(); ++i) tw->setColumnWidth(static_cast<int>(i), g->Columns(glMaster, mc[i]).Width);
    for (int m = 0; m < g->MasterCount(); ++m) {
        auto* item = new QTreeWidgetItem(tw);
        // The signal handlers and Changed read the master index back from here; the detail row
        // below carries the same one, so either row leads to its master.
        item->setData(0, Qt::UserRole, m);
        for (std::size_t i = 0; i < mc.size(); ++i) {
            const int c = mc[i], col = static_cast<int>(i);
            item->setText(col, Q(g->MasterText(m, c)));
            item->setTextAlignment(col, ToAlign(g->Columns(glMaster, c).Alignment));
            Stile(item, g->CellStyle(glMaster, m, -1, c), col);
        }
        if (g->DetailCount(m) > 0 && !dc.empty()) {
            // One row across the tree's columns holds the detail level.
            auto* figlio = new QTreeWidgetItem(item);
            figlio->setData(0, Qt::UserRole, m);
            figlio->setFlags(Qt::ItemIsEnabled);
            figlio->setFirstColumnSpanned(true);
            QTableWidget* t = Dettaglio(g, rr, m, dc, tw->viewport()->width() - tw->indentation());
            // The table's fixed height is already set here, and the row must match it to show the
            // table whole.
            figlio->setSizeHint(0, QSize(0, t->height()));
            // The tree takes ownership of the table, which was created without a parent.
            tw->setItemWidget(figlio, 0, t);
        }
        item->setExpanded(g->Expanded(m));
    }
    // topLevelItem gives null for an index out of range, as in an empty grid, and then no row is
    // made current.
    if (QTreeWidgetItem* cur = tw->topLevelItem(g->FocusedMaster())) tw->setCurrentItem(cur);
}

// Holds no state of its own: what varies lives in the control and its tree. Apply rebuilds
// everything, while Changed only moves the current row and the open ones.
class LevelGrid : public QtWinAdapter {
public:
    QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }
    bool ClicksItself(QWidget*) const override { return true; }
    bool DoubleClicksItself() const override { return true; }
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const override {
        auto* g = static_cast<TDBLevelGrid*>(&c);
        QtRenderer* rr = &r;
        auto* w = new QTreeWidget(parent);
        w->setRootIsDecorated(true);
        w->setAllColumnsShowFocus(true);
        // The handlers keep plain pointers to the control and the renderer, so both must outlive
        // the tree's signals. The item is null when no row is current any more.
        QObject::connect(w, &QTreeWidget::currentItemChanged, [rr, g](QTreeWidgetItem* item, QTreeWidgetItem*) {
            if (rr->Syncing() || !item) return;
            const int m = item->data(0, Qt::UserRole).toInt();
            Safely([&] { g->SetFocusedMaster(m); });
        });
        QObject::connect(w, &QTreeWidget::itemDoubleClicked, [g](QTreeWidgetItem*, int) { Safely([g] { g->DblClick(); }); });
        // The user's opening and closing of a master row go to the model.
        QObject::connect(w, &QTreeWidget::itemExpanded, [rr, g](QTreeWidgetItem* item) {
            if (!rr->Syncing()) Safely([&] { g->SetExpanded(item->data(0, Qt::UserRole).toInt(), true); });
        });
        QObject::connect(w, &QTreeWidget::itemCollapsed, [rr, g](QTreeWidgetItem* item) {
            if (!rr->Syncing()) Safely([&] { g->SetExpanded(item->data(0, Qt::UserRole).toInt(), false); });
        });
        return w;
    }
    void Apply(TControl& c, QWidget& w, QtRenderer& r) const override {
        Costruisci(static_cast<TDBLevelGrid*>(&c), static_cast<QTreeWidget*>(&w), &r);
    }
    bool Changed(TControl& c, QWidget& w, Prop what, QtRenderer&) const override {
        if (what != Prop::ItemIndex) return false;
        // The current master or the open ones changed: the rows stay as built.
        auto* g = static_cast<TDBLevelGrid*>(&c);
        auto* tw = static_cast<QTreeWidget*>(&w);
        // Top-level item m is master m, because the build appends them in order. Rows already in
        // the right state are left alone.
        for (int m = 0; m < tw->topLevelItemCount(); ++m)
            if (tw->topLevelItem(m)->isExpanded() != g->Expanded(m)) tw->topLevelItem(m)->setExpanded(g->Expanded(m));
        QTreeWidgetItem* cur = tw->topLevelItem(g->FocusedMaster());
        QTreeWidgetItem* ora = tw->currentItem();
        // The current item may be the detail row of the focused master. With master 2 focused and
        // its detail row current, both give 2, so the current item isn't moved up to the master
        // row.
        const bool stesso = ora && ora->data(0, Qt::UserRole).toInt() == g->FocusedMaster();
        if (cur && !stesso) tw->setCurrentItem(cur);
        return true;
    }
};

}  // namespace

// Built on the first call and shared by every grid, which works because the adapter has no fields.
const QtAdapter& LevelGridAdapter() {
    static const LevelGrid a;
    return a;
}

}  // namespace zel::ui::qt
