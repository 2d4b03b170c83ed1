// The two-level grid: master rows at the top of a tree; an expanded one holds a
// title row of the detail columns, its detail rows and their totals.
#include <QBrush>
#include <QFont>
#include <QTreeWidget>

#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui-qt/internal/QtCommon.h"
#include "platform/ui/LevelGrid.h"

namespace zel::ui::qt {

namespace {

// What a tree item of the grid is: the master row index lives in UserRole on
// every item of that master.
enum RigaKind { kMaster, kTitoli, kDettaglio, kTotali };
constexpr int kRuolo = Qt::UserRole + 1;

std::vector<int> Visibili(const TDBLevelGrid& g, TGridLevelKind level) {
    std::vector<int> v;
    for (int i = 0; i < g.ColumnCount(level); ++i)
        if (g.Columns(level, i).Visible) v.push_back(i);
    return v;
}

void Stile(QTreeWidgetItem* item, int col, const TCellStyle& s) {
    if (s.Color != clNone) item->setBackground(col, QBrush(ToQColor(s.Color)));
    if (s.TextColor != clNone) item->setForeground(col, QBrush(ToQColor(s.TextColor)));
    if (s.Bold) {
        QFont f = item->font(col);
        f.setBold(true);
        item->setFont(col, f);
    }
}

QTreeWidgetItem* Riga(QTreeWidgetItem* parent, int m, RigaKind kind) {
    auto* item = new QTreeWidgetItem(parent);
    item->setData(0, Qt::UserRole, m);
    item->setData(0, kRuolo, static_cast<int>(kind));
    // Only master and detail rows are picked; titles and totals are read.
    if (kind == kTitoli || kind == kTotali) item->setFlags(Qt::ItemIsEnabled);
    return item;
}

void Costruisci(TDBLevelGrid* g, QTreeWidget* tw) {
    tw->clear();
    const std::vector<int> mc = Visibili(*g, glMaster), dc = Visibili(*g, glDetail);
    const int n = static_cast<int>(std::max<std::size_t>({mc.size(), dc.size(), 1}));
    tw->setColumnCount(n);
    QStringList titoli;
    for (int c : mc) titoli << Q(g->Columns(glMaster, c).TitleCaption());
    tw->setHeaderLabels(titoli);
    for (int i = 0; i < n; ++i) {
        int w = 0;
        if (i < static_cast<int>(mc.size())) w = g->Columns(glMaster, mc[static_cast<std::size_t>(i)]).Width;
        if (i < static_cast<int>(dc.size())) w = std::max(w, g->Columns(glDetail, dc[static_cast<std::size_t>(i)]).Width);
        tw->setColumnWidth(i, w);
    }
    const QBrush fondoTitoli = tw->palette().button();
    for (int m = 0; m < g->MasterCount(); ++m) {
        auto* item = new QTreeWidgetItem(tw);
        item->setData(0, Qt::UserRole, m);
        item->setData(0, kRuolo, static_cast<int>(kMaster));
        for (std::size_t i = 0; i < mc.size(); ++i) {
            const int c = mc[i], col = static_cast<int>(i);
            item->setText(col, Q(g->MasterText(m, c)));
            item->setTextAlignment(col, ToAlign(g->Columns(glMaster, c).Alignment));
            Stile(item, col, g->CellStyle(glMaster, m, -1, c));
        }
        const int righe = g->DetailCount(m);
        if (righe > 0 && !dc.empty()) {
            QTreeWidgetItem* t = Riga(item, m, kTitoli);
            for (std::size_t i = 0; i < dc.size(); ++i) {
                const int col = static_cast<int>(i);
                t->setText(col, Q(g->Columns(glDetail, dc[i]).TitleCaption()));
                t->setBackground(col, fondoTitoli);
                QFont f = t->font(col);
                f.setBold(true);
                t->setFont(col, f);
            }
            for (int r = 0; r < righe; ++r) {
                QTreeWidgetItem* d = Riga(item, m, kDettaglio);
                for (std::size_t i = 0; i < dc.size(); ++i) {
                    const int c = dc[i], col = static_cast<int>(i);
                    d->setText(col, Q(g->DetailText(m, r, c)));
                    d->setTextAlignment(col, ToAlign(g->Columns(glDetail, c).Alignment));
                    Stile(d, col, g->CellStyle(glDetail, m, r, c));
                }
            }
            if (g->DetailFooterVisible()) {
                QTreeWidgetItem* s = Riga(item, m, kTotali);
                for (std::size_t i = 0; i < dc.size(); ++i) {
                    const int c = dc[i], col = static_cast<int>(i);
                    s->setText(col, Q(g->FooterText(m, c)));
                    s->setTextAlignment(col, ToAlign(g->Columns(glDetail, c).Alignment));
                    QFont f = s->font(col);
                    f.setBold(true);
                    s->setFont(col, f);
                }
            }
        }
        item->setExpanded(g->Expanded(m));
    }
    if (QTreeWidgetItem* cur = tw->topLevelItem(g->FocusedMaster())) tw->setCurrentItem(cur);
}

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
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        Costruisci(static_cast<TDBLevelGrid*>(&c), static_cast<QTreeWidget*>(&w));
    }
    bool Changed(TControl& c, QWidget& w, Prop what, QtRenderer&) const override {
        if (what != Prop::ItemIndex) return false;
        // Only the master dataset moved: the rows stay as built.
        auto* g = static_cast<TDBLevelGrid*>(&c);
        auto* tw = static_cast<QTreeWidget*>(&w);
        QTreeWidgetItem* cur = tw->topLevelItem(g->FocusedMaster());
        QTreeWidgetItem* ora = tw->currentItem();
        const bool stesso = ora && ora->data(0, Qt::UserRole).toInt() == g->FocusedMaster();
        if (cur && !stesso) tw->setCurrentItem(cur);
        return true;
    }
};

}  // namespace

const QtAdapter& LevelGridAdapter() {
    static const LevelGrid a;
    return a;
}

}  // namespace zel::ui::qt
