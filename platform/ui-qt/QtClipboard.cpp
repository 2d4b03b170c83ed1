// The model's clipboard as the desktop's.
#include <QClipboard>
#include <QGuiApplication>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Clipboard.h"

namespace zel::ui::qt {

namespace {
class QtClipboardPort final : public IClipboardPort {
public:
    void SetAsText(const std::string& text) override { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); }
    std::string AsText() override { return QGuiApplication::clipboard()->text().toStdString(); }
};
}  // namespace

void InstallClipboard() { SetClipboardPort(std::make_shared<QtClipboardPort>()); }

}  // namespace zel::ui::qt
