// The model's clipboard as the desktop's.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <cstring>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Clipboard.h"

namespace zel::ui::qt {

namespace {
class QtClipboardPort final : public IClipboardPort {
public:
    void SetAsText(const std::string& text) override { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); }
    std::string AsText() override { return QGuiApplication::clipboard()->text().toStdString(); }
    void SetAsPicture(const TPicture& p) override {
        QImage img;
        if (p.Format() == TPictureFormat::Bitmap) {
            const TBitmap& b = p.Bitmap();
            img = QImage(b.Width(), b.Height(), QImage::Format_ARGB32);
            for (int y = 0; y < b.Height(); ++y)
                std::memcpy(img.scanLine(y), b.Pixels().data() + static_cast<std::size_t>(y) * b.Width(),
                            static_cast<std::size_t>(b.Width()) * 4);
        } else if (!p.Empty()) {
            img = QImage::fromData(p.Encoded().data(), static_cast<int>(p.Encoded().size()));
        }
        if (!img.isNull()) QGuiApplication::clipboard()->setImage(img);
    }
    TPicture AsPicture() override {
        TPicture p;
        const QImage q = QGuiApplication::clipboard()->image();
        if (q.isNull()) return p;
        const QImage img = q.convertToFormat(QImage::Format_ARGB32);
        TBitmap b(img.width(), img.height());
        for (int y = 0; y < img.height(); ++y) {
            const auto* riga = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x) b.SetPixel(x, y, riga[x]);
        }
        p.Assign(std::move(b));
        return p;
    }
};
}  // namespace

void InstallClipboard() { SetClipboardPort(std::make_shared<QtClipboardPort>()); }

}  // namespace zel::ui::qt
