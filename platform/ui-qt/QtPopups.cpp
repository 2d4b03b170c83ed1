// Edits with a drop-down (popup edits, lookup edits): a line edit with a button,
// and a popup window that holds the model's popup control while it is dropped
// down. The model decides when it opens and closes; a click outside (Qt closes
// its popups itself) and a resize by the user are reported back.
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QToolButton>

#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui-qt/internal/QtCommon.h"
#include "platform/ui/Popups.h"

namespace zel::ui::qt {

namespace {

class PopupFrame : public QFrame {
public:
    PopupFrame(TCustomPopupEdit* e, QWidget* owner, QLineEdit* line, QtRenderer* r)
        : QFrame(owner, Qt::Popup), edit_(e), line_(line), r_(r) {
        setFrameShape(QFrame::Box);
        setObjectName(QStringLiteral("popup"));
        grip_ = new QSizeGrip(this);
    }
    void hideEvent(QHideEvent* ev) override {
        QFrame::hideEvent(ev);
        // Closed by Qt (a click elsewhere): the model closes up too.
        if (!r_->Syncing() && edit_->DroppedDown()) Safely([&] { edit_->CloseUp(); });
    }
    void resizeEvent(QResizeEvent* ev) override {
        QFrame::resizeEvent(ev);
        grip_->setGeometry(width() - 14, height() - 14, 14, 14);
        grip_->raise();
        if (!r_->Syncing() && edit_->DroppedDown())
            Safely([&] { edit_->UserResizePopup(ev->size().width(), ev->size().height()); });
    }
    // Qt gives an open popup the keys; with no control of its own focused they belong to
    // the edit it drops down from (Enter takes the row, Esc closes, typing goes on). A key
    // a focused control of the popup left unused bubbles up here too: it stays in the
    // popup (a grid's cell editor under it would take Down or Enter as its own), all but
    // Esc, which still closes the drop-down.
    void keyPressEvent(QKeyEvent* ev) override { ToLine(ev); }
    void keyReleaseEvent(QKeyEvent* ev) override { ToLine(ev); }
    QSizeGrip* grip_ = nullptr;

private:
    void ToLine(QKeyEvent* ev) {
        if (QWidget* fw = focusWidget(); fw && fw != this && isAncestorOf(fw) && ev->key() != Qt::Key_Escape) {
            ev->accept();
            return;
        }
        QKeyEvent copy(ev->type(), ev->key(), ev->modifiers(), ev->text(), ev->isAutoRepeat(), ev->count());
        QCoreApplication::sendEvent(line_, &copy);
        ev->setAccepted(copy.isAccepted());
    }
    TCustomPopupEdit* edit_;
    QLineEdit* line_;
    QtRenderer* r_;
};

class PopupEditWidget : public QWidget {
public:
    PopupEditWidget(TCustomPopupEdit* e, QWidget* parent, QtRenderer* r) : QWidget(parent) {
        auto* lay = new QHBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        line = new QLineEdit(this);
        button = new QToolButton(this);
        button->setText(QStringLiteral("\u25BE"));
        button->setFocusPolicy(Qt::NoFocus);
        lay->addWidget(line, 1);
        lay->addWidget(button);
        popup = new PopupFrame(e, this, line, r);
        setFocusProxy(line);
    }
    QLineEdit* line = nullptr;
    QToolButton* button = nullptr;
    PopupFrame* popup = nullptr;
};

class PopupEdit : public QtWinAdapter {
public:
    Qt::FocusPolicy FocusPolicy(TControl&) const override { return Qt::StrongFocus; }
    QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }
    bool ClicksItself(QWidget*) const override { return true; }

    QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const override {
        auto* e = static_cast<TCustomPopupEdit*>(&c);
        auto* w = new PopupEditWidget(e, parent, &r);
        QtRenderer* rr = &r;
        QLineEdit* line = w->line;
        QObject::connect(line, &QLineEdit::textEdited, [rr, e, line](const QString& t) {
            Safely([&] { e->UserSetText(S(t)); });
            if (S(line->text()) != e->Text()) rr->Refresh(e);
        });
        QObject::connect(w->button, &QToolButton::clicked, [e] { Safely([&] { e->ButtonClick(); }); });
        return w;
    }

    QWidget* Container(QWidget& w) const override { return static_cast<PopupEditWidget&>(w).popup; }

    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto& pw = static_cast<PopupEditWidget&>(w);
        auto* e = static_cast<TCustomPopupEdit*>(&c);
        if (QString q = Q(e->Text()); pw.line->text() != q) pw.line->setText(q);
        pw.line->setReadOnly(e->ReadOnly());
        pw.line->setMaxLength(e->MaxLength() > 0 ? e->MaxLength() : 32767);
        pw.line->setAlignment(ToAlign(e->Alignment()));
        pw.button->setEnabled(!e->ReadOnly());
        PopupFrame* p = pw.popup;
        if (e->DroppedDown()) {
            p->grip_->setVisible(e->Properties().PopupSizeable);
            p->resize(e->PopupWindowWidth(), e->PopupWindowHeight());
            p->move(pw.mapToGlobal(QPoint(0, pw.height())));
            if (!p->isVisible()) p->show();
            p->raise();
        } else if (p->isVisible()) {
            p->hide();
        }
    }

    bool TypeReplaced(TControl& c, QWidget& focus, const QString& s) const override {
        auto* le = qobject_cast<QLineEdit*>(&focus);
        if (!le) return false;
        le->insert(s);
        Safely([&] { static_cast<TCustomEdit&>(c).UserSetText(S(le->text())); });
        return true;
    }
};

}  // namespace

const QtAdapter& PopupEditAdapter() { static const PopupEdit a; return a; }

}  // namespace zel::ui::qt
