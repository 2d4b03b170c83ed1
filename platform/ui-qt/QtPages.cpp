// Pages: the page control (a tab bar over its sheets) and its tab sheets.
#include <QTabBar>

#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui-qt/internal/QtCommon.h"
#include "platform/ui/ComCtrls.h"

namespace zel::ui::qt {

namespace {

// A tab bar whose tabs can all be of one width (the page control's TabWidth).
class TabBar : public QTabBar {
public:
    using QTabBar::QTabBar;
    // Width in pixels for each tab; at 0 or less QTabBar goes on measuring the tabs one by one.
    int larghezza = 0;

protected:
    QSize tabSizeHint(int index) const override {
        QSize s = QTabBar::tabSizeHint(index);
        if (larghezza > 0) s.setWidth(larghezza);
        return s;
    }
};

class PageControl : public QtWinAdapter {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const override {
        auto* pc = static_cast<TPageControl*>(&c);
        QtRenderer* rr = &r;
        auto* w = new PanelWidget(pc, parent);
        auto* bar = new TabBar(w);
        bar->setObjectName(QStringLiteral("tabs"));
        QObject::connect(bar, &QTabBar::currentChanged, [rr, pc](int i) {
            // Apply adds tabs and sets the current one with syncing on. Without this test those
            // changes would come back to the model as the user's choice of a page.
            if (rr->Syncing()) return;
            Safely([&] { pc->UserSelectPage(i); });
            rr->Refresh(pc);
        });
        return w;
    }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* pc = static_cast<TPageControl*>(&c);
        // Looked up among direct children, since a page control nested in a sheet has a bar of the
        // same name.
        auto* bar = w.findChild<QTabBar*>(QStringLiteral("tabs"), Qt::FindDirectChildrenOnly);
        // TabBar has no Q_OBJECT, so only dynamic_cast can tell it from a plain QTabBar. A fixed
        // width needs the ellipsis, because a caption may be wider than its tab.
        if (auto* fissa = dynamic_cast<TabBar*>(bar); fissa && fissa->larghezza != pc->TabWidth()) {
            fissa->larghezza = pc->TabWidth();
            fissa->setElideMode(pc->TabWidth() > 0 ? Qt::ElideRight : Qt::ElideNone);
        }
        while (bar->count() > pc->PageCount()) bar->removeTab(bar->count() - 1);
        // Tabs match pages by position, not identity. When the first of pages A, B, C goes, the
        // last tab has been removed above and the two left are retitled B and C.
        for (int i = 0; i < pc->PageCount(); ++i) {
            if (i >= bar->count()) bar->addTab(QString());
            bar->setTabText(i, Q(pc->Pages(i)->Caption()));
            bar->setTabVisible(i, pc->Pages(i)->TabVisible());
        }
        // Qt still draws its current tab when every tab is hidden.
        bool anyTab = false;
        for (int i = 0; i < pc->PageCount(); ++i) anyTab = anyTab || pc->Pages(i)->TabVisible();
        bar->setVisible(anyTab);
        bar->setGeometry(0, 0, c.Width(), 24);
        bar->setCurrentIndex(pc->ActivePageIndex());
    }
    // The bar is as wide as the control, so a new size has to go through Apply.
    bool ApplyOnResize() const override { return true; }
    void ChildAdded(TControl& c, QtRenderer& r) const override { r.Refresh(&c); }
    // A press on the bar is answered by currentChanged, so the platform must not add a click of
    // its own; presses elsewhere on the control still click.
    bool ClicksItself(QWidget* pressed) const override { return qobject_cast<QTabBar*>(pressed) != nullptr; }
};

class TabSheet : public QtWinAdapter {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer&) const override {
        return new PanelWidget(static_cast<TWinControl*>(&c), parent);
    }
    // A sheet's caption is its page control's tab.
    bool Changed(TControl& c, QWidget&, Prop what, QtRenderer& r) const override {
        auto* sheet = static_cast<TTabSheet*>(&c);
        // Without a page control there is no tab to rename, and false lets the platform treat the
        // caption like that of other controls.
        if (what != Prop::Caption || !sheet->PageControl()) return false;
        r.Refresh(sheet->PageControl());
        return true;
    }
};

}  // namespace

const QtAdapter& PageControlAdapter() { static const PageControl a; return a; }
const QtAdapter& TabSheetAdapter() { static const TabSheet a; return a; }

}  // namespace zel::ui::qt
