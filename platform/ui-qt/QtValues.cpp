// Values shown by a control of their own: date/time pickers and progress bars.
#include <QDateTimeEdit>
#include <QProgressBar>

#include "platform/core/DateTime.h"
#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui-qt/internal/QtCommon.h"
#include "platform/ui/ComCtrls.h"

namespace zel::ui::qt {

namespace {

class DateTime : public QtWinAdapter {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const override {
        auto* p = static_cast<TDateTimePicker*>(&c);
        QtRenderer* rr = &r;
        auto* w = new QDateTimeEdit(parent);
        w->setCalendarPopup(true);
        QObject::connect(w, &QDateTimeEdit::dateTimeChanged, [rr, p](const QDateTime& dt) {
            if (rr->Syncing()) return;
            Safely([&] {
                zel::TDateTime v = zel::EncodeDateTime(dt.date().year(), dt.date().month(), dt.date().day(),
                                                       dt.time().hour(), dt.time().minute(), dt.time().second(), 0);
                p->UserSetDateTime(p->Kind() == dtkDate ? zel::TDateTime{zel::DateOf(v).Val + p->Time().Val}
                                                        : zel::TDateTime{p->Date().Val + zel::TimeOf(v).Val});
            });
        });
        return w;
    }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* de = static_cast<QDateTimeEdit*>(&w);
        auto* p = static_cast<TDateTimePicker*>(&c);
        int y, mo, d, h, mi, s, ms;
        zel::DecodeDateTime(p->DateTime(), y, mo, d, h, mi, s, ms);
        de->setDisplayFormat(p->Kind() == dtkDate ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("HH:mm:ss"));
        de->setDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
    }
};

class ProgressBar : public QtWinAdapter {
public:
    QWidget* Create(TControl&, QWidget* parent, QtRenderer&) const override { return new QProgressBar(parent); }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* pb = static_cast<QProgressBar*>(&w);
        auto* p = static_cast<TProgressBar*>(&c);
        pb->setRange(p->Min(), p->Max());
        pb->setValue(p->Position());
    }
};

}  // namespace

const QtAdapter& DateTimeAdapter() { static const DateTime a; return a; }
const QtAdapter& ProgressBarAdapter() { static const ProgressBar a; return a; }

}  // namespace zel::ui::qt
