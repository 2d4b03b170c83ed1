// Containers: plain windowed controls, panels (bevel and caption), group boxes,
// scroll boxes and status bars.
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>

#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui-qt/internal/QtCommon.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"

namespace zel::ui::qt {

namespace {

class Container : public QtWinAdapter {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer&) const override {
        return new PanelWidget(static_cast<TWinControl*>(&c), parent);
    }
};

class Panel : public QtWinAdapter {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer&) const override {
        return new PanelWidget(static_cast<TWinControl*>(&c), parent, static_cast<TPanel*>(&c));
    }
};

class GroupBox : public QtWinAdapter {
public:
    QWidget* Create(TControl&, QWidget* parent, QtRenderer&) const override { return new QGroupBox(parent); }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override { static_cast<QGroupBox&>(w).setTitle(Q(c.Caption())); }
};

class ScrollBox : public QtWinAdapter {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer&) const override {
        auto* w = new QScrollArea(parent);
        // Created without a parent because setWidget hands it to the scroll area, which then owns
        // it.
        auto* inner = new PanelWidget(static_cast<TWinControl*>(&c), nullptr);
        w->setWidget(inner);
        // The inner widget must keep the size Apply gives it. A resizable one would be fitted to
        // the viewport by Qt.
        w->setWidgetResizable(false);
        return w;
    }
    // Child controls are built inside the inner panel, so they scroll with it.
    QWidget* Container(QWidget& w) const override { return static_cast<QScrollArea&>(w).widget(); }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        // The inner area spans every child.
        int right = c.Width(), bottom = c.Height();
        // The area is at least as large as the box and grows with its children: in a box of 200 x
        // 100, a child at Left 150 with Width 100 gives 250 x 100, and the box scrolls sideways.
        for (TControl* k : static_cast<TWinControl&>(c).ControlList()) {
            right = std::max(right, k->Left() + k->Width());
            bottom = std::max(bottom, k->Top() + k->Height());
        }
        static_cast<QScrollArea&>(w).widget()->resize(right, bottom);
    }
    // A child that moved or changed size may now reach further out, or less far, so the area is
    // measured again.
    void ChildMoved(TControl& c, QtRenderer& r) const override { r.Refresh(&c); }
};

class StatusBar : public QtWinAdapter {
public:
    QWidget* Create(TControl&, QWidget* parent, QtRenderer&) const override { return new QWidget(parent); }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* sb = static_cast<TStatusBar*>(&c);
        for (QObject* o : w.children()) delete o;
        auto addLabel = [&](const std::string& text, int x, int width, TAlignment a) {
            auto* l = new QLabel(Q(text), &w);
            l->setFrameShape(QFrame::Panel);
            l->setFrameShadow(QFrame::Sunken);
            l->setAlignment(ToAlign(a));
            l->setGeometry(x, 0, width, c.Height());
            // A child added to a parent that is already visible stays hidden until it is shown.
            l->show();
        };
        if (sb->SimplePanel()) {
            addLabel(sb->SimpleText(), 0, c.Width(), taLeftJustify);
        } else {
            int x = 0;
            for (int i = 0; i < sb->PanelCount(); ++i) {
                const auto& p = sb->Panels(i);
                // The last panel takes the room that is left, but no less than its own width. With
                // panels of 100 and 50 in a bar 300 wide the second gets 200; in a bar 120 wide it
                // keeps 50 and runs past the edge.
                int width = i + 1 == sb->PanelCount() ? std::max(p.Width, c.Width() - x) : p.Width;
                addLabel(p.Text, x, width, p.Alignment);
                x += width;
            }
        }
    }
    // The height of the labels and the width of the last one come from the control's size, so a
    // resize has to run Apply.
    bool ApplyOnResize() const override { return true; }
};

}  // namespace

// One instance of each adapter, made on first use, serves all controls of its kind. That is why
// adapters are const and keep nothing about a single control.
const QtAdapter& ContainerAdapter() { static const Container a; return a; }
const QtAdapter& PanelAdapter() { static const Panel a; return a; }
const QtAdapter& GroupBoxAdapter() { static const GroupBox a; return a; }
const QtAdapter& ScrollBoxAdapter() { static const ScrollBox a; return a; }
const QtAdapter& StatusBarAdapter() { static const StatusBar a; return a; }

}  // namespace zel::ui::qt
