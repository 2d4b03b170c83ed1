// Text fields: single-line edits (plain, masked, data-aware) and memos.
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui-qt/internal/QtCommon.h"
#include "platform/ui/StdCtrls.h"

namespace zel::ui::qt {

namespace {

// Keeps the text of a Qt field and that of its model control in step, in both directions. What the
// user types goes to the model through UserSetText, from signal handlers connected in Create,
// while Apply writes the model's text and settings into the field. The two kinds of field differ
// in when Qt signals a change, so each guards against echoes in its own way. The adapters hold no
// state: the handlers capture the control and the renderer, which must outlive the widget's
// signals.
class TextAdapter : public QtWinAdapter {
public:
    Qt::FocusPolicy FocusPolicy(TControl&) const override { return Qt::StrongFocus; }
    QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }
    bool ClicksItself(QWidget*) const override { return true; }
};

class Edit : public TextAdapter {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const override {
        auto* w = new QLineEdit(parent);
        auto* e = static_cast<TCustomEdit*>(&c);
        QtRenderer* rr = &r;
        // textEdited is not sent for setText, so Apply can't come back through here and no Syncing
        // test is needed.
        QObject::connect(w, &QLineEdit::textEdited, [rr, e, w](const QString& t) {
            Safely([&] { e->UserSetText(S(t)); });
            // The model may keep another text than the one typed: if "12a" is typed and it holds
            // "12", the field is refreshed.
            if (S(w->text()) != e->Text()) rr->Refresh(e);
        });
        return w;
    }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* le = static_cast<QLineEdit*>(&w);
        auto* e = static_cast<TCustomEdit*>(&c);
        // Setting an equal text would still move the cursor to the end and drop the selection.
        if (QString q = Q(e->Text()); le->text() != q) le->setText(q);
        le->setReadOnly(e->ReadOnly());
        // A limit of zero or less means none set; 32767 is QLineEdit's own default.
        le->setMaxLength(e->MaxLength() > 0 ? e->MaxLength() : 32767);
        le->setEchoMode(e->PasswordChar() ? QLineEdit::Password : QLineEdit::Normal);
        le->setAlignment(ToAlign(e->Alignment()));
    }
    bool TypeReplaced(TControl& c, QWidget& focus, const QString& s) const override {
        auto* le = qobject_cast<QLineEdit*>(&focus);
        if (!le) return false;
        le->insert(s);
        // insert() doesn't send textEdited, so the model is told here.
        Safely([&] { static_cast<TCustomEdit&>(c).UserSetText(S(le->text())); });
        return true;
    }
};

class Memo : public TextAdapter {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const override {
        auto* w = new QPlainTextEdit(parent);
        auto* m = static_cast<TMemo*>(&c);
        QtRenderer* rr = &r;
        // Unlike textEdited, textChanged is also sent when the program sets the text, hence the
        // Syncing test.
        QObject::connect(w, &QPlainTextEdit::textChanged, [rr, m, w] {
            if (!rr->Syncing()) Safely([&] { m->UserSetText(S(w->toPlainText())); });
        });
        return w;
    }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* pe = static_cast<QPlainTextEdit*>(&w);
        auto* m = static_cast<TMemo*>(&c);
        // setPlainText resets the cursor and the undo history, so it runs only on a real
        // difference.
        if (S(pe->toPlainText()) != m->Text()) pe->setPlainText(Q(m->Text()));
        pe->setReadOnly(m->ReadOnly());
        pe->setLineWrapMode(m->WordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    }
    bool TypeReplaced(TControl&, QWidget& focus, const QString& s) const override {
        auto* pe = qobject_cast<QPlainTextEdit*>(&focus);
        if (!pe) return false;
        // This sends textChanged, and the handler made in Create passes the text to the model.
        pe->insertPlainText(s);
        return true;
    }
};

}  // namespace

const QtAdapter& EditAdapter() { static const Edit a; return a; }
const QtAdapter& MemoAdapter() { static const Memo a; return a; }

}  // namespace zel::ui::qt
