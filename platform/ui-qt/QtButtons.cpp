// Buttons: push buttons (with a TBitBtn's glyph), speed buttons and tool buttons.
#include <QPushButton>
#include <QToolButton>

#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui-qt/internal/QtCommon.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ImgList.h"

namespace zel::ui::qt {

namespace {

// Passes the caption from the control to the widget, and the click from the widget back to the
// control.
class PushButton : public QtWinAdapter {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer&) const override {
        auto* w = new QPushButton(parent);
        // In a dialog, Qt would otherwise make a focused button the default one, so that Enter
        // presses it.
        w->setAutoDefault(false);
        TControl* b = &c;
        // The lambda holds a bare pointer and the connection lasts as long as the widget, so the
        // control must not be destroyed while its widget can still be clicked.
        QObject::connect(w, &QPushButton::clicked, [b] { Safely([b] { b->PerformClick(); }); });
        return w;
    }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        static_cast<QPushButton&>(w).setText(Q(c.Caption()));
    }
    bool ClicksItself(QWidget*) const override { return true; }
};

class BitBtn : public PushButton {
public:
    void Apply(TControl& c, QWidget& w, QtRenderer& r) const override {
        PushButton::Apply(c, w, r);
        auto* b = static_cast<QPushButton*>(&w);
        QImage img = ToImage(static_cast<TBitBtn&>(c).CurrentGlyph());
        // Setting an empty icon matters when a glyph is removed: the old one would stay on the
        // button.
        b->setIcon(img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img)));
        // Without this Qt fits the icon to the style's default size and shrinks larger glyphs.
        if (!img.isNull()) b->setIconSize(img.size());
    }
};

// Speed and tool buttons are graphic controls shown as flat tool buttons.
class ToolButtonBase : public QtAdapter {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const override {
        auto* w = new QToolButton(parent);
        w->setAutoRaise(true);
        TControl* b = &c;
        QtRenderer* rr = &r;
        QObject::connect(w, &QToolButton::clicked, [rr, b] {
            Safely([b] { b->PerformClick(); });
            // Qt toggles a checkable button before it emits clicked. Refreshing afterwards shows
            // the state the control settled on, which may differ from Qt's.
            rr->Refresh(b);
        });
        return w;
    }
    bool ClicksItself(QWidget*) const override { return true; }
};

class SpeedButton : public ToolButtonBase {
public:
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* tb = static_cast<QToolButton*>(&w);
        auto* s = static_cast<TSpeedButton*>(&c);
        tb->setText(Q(c.Caption()));
        // Group 0 means the button does not stay down. This has to precede setChecked, which Qt
        // ignores on a button that is not checkable.
        tb->setCheckable(s->GroupIndex() != 0);
        tb->setChecked(s->Down());
        QImage g = ToImage(s->Glyph());
        // The glyph may be a strip of equally wide pictures, of which only the first is shown: a
        // 64x16 strip with NumGlyphs 4 is cut to 16x16.
        if (!g.isNull() && s->NumGlyphs() > 1) g = g.copy(0, 0, g.width() / s->NumGlyphs(), g.height());
        tb->setIcon(g.isNull() ? QIcon() : QIcon(QPixmap::fromImage(g)));
        if (!g.isNull()) tb->setIconSize(g.size());
        tb->setToolButtonStyle(s->Caption().empty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    }
};

class ToolButton : public ToolButtonBase {
public:
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* tb = static_cast<QToolButton*>(&w);
        auto* t = static_cast<TToolButton*>(&c);
        tb->setText(Q(c.Caption()));
        tb->setCheckable(t->Style() == tbsCheck);
        tb->setChecked(t->Down());
        QImage g;
        auto* bar = dynamic_cast<TToolBar*>(t->Parent());
        // The pictures belong to the tool bar, so a button with another kind of parent, a bar
        // without images or an index outside 0..Count-1 gets no icon.
        if (bar && bar->Images() && t->ImageIndex() >= 0 && t->ImageIndex() < bar->Images()->Count())
            g = ToImage(bar->Images()->GetBitmap(t->ImageIndex()));
        tb->setIcon(g.isNull() ? QIcon() : QIcon(QPixmap::fromImage(g)));
        // A button without a picture shows its text even when the bar hides captions, since it
        // would otherwise be blank.
        bool captions = !g.isNull() ? (bar && bar->ShowCaptions()) : true;
        tb->setToolButtonStyle(g.isNull() ? Qt::ToolButtonTextOnly
                                          : captions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
        // Separators and dividers are also QToolButtons here; disabling them keeps them from being
        // clicked.
        if (t->Style() == tbsSeparator || t->Style() == tbsDivider) tb->setEnabled(false);
    }
};

}  // namespace

// The adapters hold no data of their own, so one constant object serves all controls of its family
// and the returned reference stays valid.
const QtAdapter& PushButtonAdapter() { static const PushButton a; return a; }
const QtAdapter& BitBtnAdapter() { static const BitBtn a; return a; }
const QtAdapter& SpeedButtonAdapter() { static const SpeedButton a; return a; }
const QtAdapter& ToolButtonAdapter() { static const ToolButton a; return a; }

}  // namespace zel::ui::qt
