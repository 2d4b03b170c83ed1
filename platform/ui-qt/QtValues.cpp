// Values shown by a control of their own: date/time pickers and progress bars.
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>

#include "platform/core/DateTime.h"
#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui-qt/internal/QtCommon.h"
#include "platform/ui/ComCtrls.h"

namespace zel::ui::qt {

namespace {

// Qt's editor always holds a date: an empty picker sits on the editor's lowest date,
// drawn blank. Delete empties it; a key or a click on an empty one starts from today.
const QDate kVuota(1752, 9, 14);

// Reads the picker's null state before Qt handles a key or a click. It changes only its own value;
// the dateTimeChanged handler connected in Create carries the change to the model.
class DateEdit : public QDateTimeEdit {
public:
    DateEdit(QWidget* parent, TDateTimePicker* p) : QDateTimeEdit(parent), p_(p) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (p_->AllowNull()) {
            if (e->key() == Qt::Key_Delete) {
                // Moving to the lowest date raises dateTimeChanged, and the handler turns that
                // date into UserClear. Delete stops here, so in a picker that allows null it never
                // edits a single section.
                setDateTime(QDateTime(kVuota, QTime(0, 0)));
                e->accept();
                return;
            }
            // There is no return after Oggi: the digit goes on to Qt's editor and is typed into
            // today's date. An arrow is consumed below instead, so its first press shows today
            // itself, not today moved by one step.
            if (p_->IsNull() && !e->text().isEmpty() && e->text()[0].isDigit()) Oggi();
            if (p_->IsNull() && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
                Oggi();
                e->accept();
                return;
            }
        }
        QDateTimeEdit::keyPressEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (p_->AllowNull() && p_->IsNull()) Oggi();
        QDateTimeEdit::mousePressEvent(e);
    }

private:
    void Oggi() { setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0))); }
    TDateTimePicker* p_;
};

class DateTime : public QtWinAdapter {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const override {
        auto* p = static_cast<TDateTimePicker*>(&c);
        QtRenderer* rr = &r;
        auto* w = new DateEdit(parent, p);
        w->setCalendarPopup(true);
        QObject::connect(w, &QDateTimeEdit::dateTimeChanged, [rr, p](const QDateTime& dt) {
            // Apply sets the editor too; without this test the model's own value would come back
            // to it as a user's edit.
            if (rr->Syncing()) return;
            Safely([&] {
                if (p->AllowNull() && dt.date() == kVuota) {
                    p->UserClear();
                    return;
                }
                zel::TDateTime v = zel::EncodeDateTime(dt.date().year(), dt.date().month(), dt.date().day(),
                                                       dt.time().hour(), dt.time().minute(), dt.time().second(), 0);
                // The editor changes one half of the value and the model keeps the other. In a
                // date picker holding 45000.75, choosing the next day gives 45001 + 0.75 =
                // 45001.75, so the time of day survives.
                p->UserSetDateTime(p->Kind() == dtkDate ? zel::TDateTime{zel::DateOf(v).Val + p->Time().Val}
                                                        : zel::TDateTime{p->Date().Val + zel::TimeOf(v).Val});
            });
        });
        return w;
    }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* de = static_cast<QDateTimeEdit*>(&w);
        auto* p = static_cast<TDateTimePicker*>(&c);
        de->setDisplayFormat(p->Kind() == dtkDate ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("HH:mm:ss"));
        // Qt shows the special text only while the value equals the minimum, so this must stay the
        // same date that stands for empty.
        de->setMinimumDate(kVuota);
        // A single space: an empty special text would switch the blank display off.
        de->setSpecialValueText(p->AllowNull() ? QStringLiteral(" ") : QString());
        if (p->IsNull()) {
            de->setDateTime(QDateTime(kVuota, QTime(0, 0)));
            return;
        }
        int y, mo, d, h, mi, s, ms;
        zel::DecodeDateTime(p->DateTime(), y, mo, d, h, mi, s, ms);
        de->setDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
    }
};

class ProgressBar : public QtWinAdapter {
public:
    QWidget* Create(TControl&, QWidget* parent, QtRenderer&) const override { return new QProgressBar(parent); }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* pb = static_cast<QProgressBar*>(&w);
        auto* p = static_cast<TProgressBar*>(&c);
        // The range goes first because QProgressBar ignores a value outside its current range:
        // going from 0..100 to 0..500 at position 300, the 300 would be lost if set before.
        pb->setRange(p->Min(), p->Max());
        pb->setValue(p->Position());
    }
};

}  // namespace

// The adapter has no fields and gets the control with each call, so one shared object serves every
// picker.
const QtAdapter& DateTimeAdapter() { static const DateTime a; return a; }
const QtAdapter& ProgressBarAdapter() { static const ProgressBar a; return a; }

}  // namespace zel::ui::qt
