// TDock: a row (or column, on a side edge) of tool buttons with their pictures,
// captions where shown and hints; a click goes to the model as ClickItem.
#include <QBoxLayout>
#include <QIcon>
#include <QToolButton>

#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui/Dock.h"

namespace zel::ui::qt {

namespace {

// Shows a dock as a plain widget whose box layout holds one tool button per item. Create makes the
// empty widget and its layout; Apply, which counts on that layout, then throws the buttons away
// and builds them anew from the model's items. A click travels back to the model as the item's
// index. The adapter itself holds no state, so one shared instance serves all docks.
class Dock : public QtWinAdapter {
public:
    QWidget* Create(TControl&, QWidget* parent, QtRenderer&) const override {
        auto* w = new QWidget(parent);
        w->setLayout(new QBoxLayout(QBoxLayout::LeftToRight));
        w->layout()->setContentsMargins(4, 4, 4, 4);
        return w;
    }
    void Apply(TControl& c, QWidget& w, QtRenderer& r) const override {
        auto* dock = static_cast<TDock*>(&c);
        auto* box = static_cast<QBoxLayout*>(w.layout());
        const bool laterale = dock->Position() == dpLeft || dock->Position() == dpRight;
        box->setDirection(laterale ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        // takeAt only hands the layout item over, so both it and its button are deleted here. The
        // closing stretch has no widget, and deleting null does nothing.
        while (QLayoutItem* it = box->takeAt(0)) {
            delete it->widget();
            delete it;
        }
        const auto& items = dock->Items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const TDockItem& item = items[i];
            auto* b = new QToolButton(&w);
            b->setObjectName(QString::fromStdString(item.Hint));
            b->setIcon(QIcon(QString::fromStdString(item.Picture)));
            b->setIconSize(QSize(48, 48));
            b->setToolTip(QString::fromStdString(item.Hint));
            if (item.CaptionVisible) {
                b->setText(QString::fromStdString(item.Caption));
                b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            } else {
                b->setToolButtonStyle(Qt::ToolButtonIconOnly);
            }
            b->setAutoRaise(true);
            // A hidden item still gets its button, but the layout leaves no room for it.
            b->setVisible(item.Visible);
            const int index = static_cast<int>(i);
            // The index is copied, as the loop variable is gone by the time of a click. The
            // renderer is held by reference and must outlive the button.
            QObject::connect(b, &QToolButton::clicked, b, [dock, index, &r] {
                if (!r.Syncing()) dock->ClickItem(index);
            });
            box->addWidget(b);
        }
        // The stretch takes the spare room at the end, keeping the buttons together at the start.
        box->addStretch();
    }
    bool ClicksItself(QWidget*) const override { return true; }
};

}  // namespace

const QtAdapter& DockAdapter() { static const Dock a; return a; }

}  // namespace zel::ui::qt
