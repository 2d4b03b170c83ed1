// Check boxes, radio buttons and radio groups: the model decides the state, the
// widget shows it again after every click.
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>

#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui-qt/internal/QtCommon.h"
#include "platform/ui/ExtCtrls.h"

namespace zel::ui::qt {

namespace {

class CheckBox : public QtWinAdapter {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const override {
        auto* w = new QCheckBox(parent);
        TControl* cb = &c;
        QtRenderer* rr = &r;
        QObject::connect(w, &QCheckBox::clicked, [rr, cb] {
            Safely([cb] { cb->PerformClick(); });
            rr->Refresh(cb);  // the model decides the state
        });
        return w;
    }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* cb = static_cast<QCheckBox*>(&w);
        auto* m = static_cast<TCheckBox*>(&c);
        cb->setText(Q(c.Caption()));
        cb->setTristate(m->AllowGrayed());
        cb->setCheckState(m->State() == cbChecked ? Qt::Checked : m->State() == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
    }
    bool ClicksItself(QWidget*) const override { return true; }
};

class RadioButton : public QtWinAdapter {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const override {
        auto* w = new QRadioButton(parent);
        w->setAutoExclusive(false);
        TControl* rb = &c;
        QtRenderer* rr = &r;
        QObject::connect(w, &QRadioButton::clicked, [rr, rb] {
            Safely([rb] { rb->PerformClick(); });
            rr->Refresh(rb);
        });
        return w;
    }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* rb = static_cast<QRadioButton*>(&w);
        rb->setText(Q(c.Caption()));
        rb->setChecked(static_cast<TRadioButton&>(c).Checked());
    }
    bool ClicksItself(QWidget*) const override { return true; }
};

// A group box holding one radio button per item, laid out in the group's columns. The
// buttons are made again only when the number of items changes: a refresh between a
// press and its release (a caption or state change, a resize) must not drop the click.
class RadioGroup : public QtWinAdapter {
public:
    QWidget* Create(TControl&, QWidget* parent, QtRenderer&) const override { return new QGroupBox(parent); }
    void Apply(TControl& c, QWidget& w, QtRenderer& r) const override {
        auto* gb = static_cast<QGroupBox*>(&w);
        gb->setTitle(Q(c.Caption()));
        auto* rg = static_cast<TRadioGroup*>(&c);
        const int n = rg->Items().Count();
        QList<QRadioButton*> buttons = gb->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
        if (buttons.size() != n) {
            // Deferred: Apply may run inside one of these buttons' own click.
            for (QRadioButton* b : buttons) {
                b->hide();
                b->setParent(nullptr);
                b->deleteLater();
            }
            buttons.clear();
            QtRenderer* rr = &r;
            for (int i = 0; i < n; ++i) {
                auto* b = new QRadioButton(gb);
                b->setAutoExclusive(false);
                QObject::connect(b, &QRadioButton::clicked, [rr, rg, i] {
                    Safely([&] { rg->SetItemIndex(i); });
                    rr->Refresh(rg);
                });
                buttons.append(b);
            }
        }
        if (n == 0) return;
        TRect rc = rg->AdjustedClientRect();
        int cols = rg->Columns();
        int rows = (n + cols - 1) / cols;
        int cw = rc.Width() / cols, rh = std::max(1, rc.Height() / std::max(1, rows));
        for (int i = 0; i < n; ++i) {
            QRadioButton* b = buttons[i];
            b->setText(Q(rg->Items()[i]));
            b->setObjectName(Q(rg->Name() + "_" + std::to_string(i)));
            b->setGeometry(rc.Left + (i / rows) * cw + 6, rc.Top + (i % rows) * rh, cw - 8, std::min(rh, 20));
            b->setChecked(i == rg->ItemIndex());
            b->show();
        }
    }
    bool ApplyOnResize() const override { return true; }
    // An item's button clicks through the choice, which fires the group's OnClick once.
    bool ClicksItself(QWidget* w) const override { return qobject_cast<QRadioButton*>(w) != nullptr; }
    bool HoldsFocus(QWidget& w, QWidget& inner) const override {
        return inner.parentWidget() == &w && qobject_cast<QRadioButton*>(&inner);
    }
};

}  // namespace

const QtAdapter& CheckBoxAdapter() { static const CheckBox a; return a; }
const QtAdapter& RadioButtonAdapter() { static const RadioButton a; return a; }
const QtAdapter& RadioGroupAdapter() { static const RadioGroup a; return a; }

}  // namespace zel::ui::qt
