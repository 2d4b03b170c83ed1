// HTML views: a text browser that follows no link itself and fetches nothing
// from the network; a clicked link goes back to the model.
#include <QTextBrowser>
#include <QUrl>

#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui-qt/internal/QtCommon.h"
#include "platform/ui/HtmlView.h"

namespace zel::ui::qt {

namespace {

class HtmlView : public QtWinAdapter {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer&) const override {
        auto* v = static_cast<THtmlView*>(&c);
        auto* w = new QTextBrowser(parent);
        w->setOpenLinks(false);
        w->setOpenExternalLinks(false);
        w->setSearchPaths({});
        QObject::connect(w, &QTextBrowser::anchorClicked, [v](const QUrl& url) {
            // A local file reaches the model as its path (spaces and accents decoded).
            const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString();
            Safely([&] { v->ClickLink(target.toStdString()); });
        });
        return w;
    }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* v = static_cast<THtmlView*>(&c);
        auto* b = static_cast<QTextBrowser*>(&w);
        // Only a new text resets the page (and its scrolling).
        const QVariant shown = b->property("zelVersion");
        if (shown.isValid() && shown.toUInt() == v->Version()) return;
        b->setHtml(QString::fromStdString(v->Html()));
        b->setProperty("zelVersion", v->Version());
    }
    QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }
};

}  // namespace

const QtAdapter& HtmlViewAdapter() { static const HtmlView a; return a; }

}  // namespace zel::ui::qt
