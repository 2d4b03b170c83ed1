// The model's clipboard as the desktop's.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstring>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Clipboard.h"

namespace zel::ui::qt {

namespace {
// The program's named formats as private MIME types, the same in every instance
// of the program on the desktop.
QString Mime(const std::string& format) { return QStringLiteral("application/x-zelvora-") + QString::fromStdString(format); }

// Keeps no copy of the contents: each read asks Qt for what the desktop holds now, so data set by
// another program is seen as well.
class QtClipboardPort final : public IClipboardPort {
public:
    // The connection has no receiver object whose end would cut it, so its handle is kept in conn_
    // and the destructor disconnects it.
    QtClipboardPort() {
        // Changes made by this program and by any other one on the desktop.
        conn_ = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [] { NotifyClipboardChanged(); });
    }
    ~QtClipboardPort() override { QObject::disconnect(conn_); }
    void SetAsFormat(const std::string& format, const std::string& bytes) override {
        // The clipboard takes ownership of this object, so it is not deleted here. Setting it
        // replaces the whole contents, a text or picture included.
        auto* m = new QMimeData;
        m->setData(Mime(format), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        QGuiApplication::clipboard()->setMimeData(m);
    }
    bool HasFormat(const std::string& format) override {
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        return m && m->hasFormat(Mime(format));
    }
    std::string AsFormat(const std::string& format) override {
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        // An absent format gives an empty string, just as a present one without bytes does.
        if (!m || !m->hasFormat(Mime(format))) return {};
        const QByteArray b = m->data(Mime(format));
        // The size is passed along because the bytes may hold zeros, at which a plain C string
        // would end.
        return std::string(b.constData(), static_cast<std::size_t>(b.size()));
    }
    void Clear() override { QGuiApplication::clipboard()->clear(); }
    void SetAsText(const std::string& text) override { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); }
    std::string AsText() override { return QGuiApplication::clipboard()->text().toStdString(); }
    void SetAsPicture(const TPicture& p) override {
        QImage img;
        if (p.Format() == TPictureFormat::Bitmap) {
            const TBitmap& b = p.Bitmap();
            img = QImage(b.Width(), b.Height(), QImage::Format_ARGB32);
            // Rows are copied one by one, since each side finds its row in its own way. The source
            // offset counts pixels and the copy counts bytes: at width 10, row 2 starts at pixel
            // 20 and takes 40 bytes.
            for (int y = 0; y < b.Height(); ++y)
                std::memcpy(img.scanLine(y), b.Pixels().data() + static_cast<std::size_t>(y) * b.Width(),
                            static_cast<std::size_t>(b.Width()) * 4);
        } else if (!p.Empty()) {
            // Qt tells the image format from the bytes themselves; those it can't decode leave img
            // null.
            img = QImage::fromData(p.Encoded().data(), static_cast<int>(p.Encoded().size()));
        }
        // A null image, from an empty or undecodable picture, leaves the clipboard as it was.
        if (!img.isNull()) QGuiApplication::clipboard()->setImage(img);
    }
    TPicture AsPicture() override {
        TPicture p;
        const QImage q = QGuiApplication::clipboard()->image();
        if (q.isNull()) return p;
        // After the conversion each pixel is one 32-bit ARGB value, whatever format the other
        // program supplied, so a row can be read as an array of them.
        const QImage img = q.convertToFormat(QImage::Format_ARGB32);
        TBitmap b(img.width(), img.height());
        for (int y = 0; y < img.height(); ++y) {
            const auto* riga = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x) b.SetPixel(x, y, riga[x]);
        }
        p.Assign(std::move(b));
        return p;
    }

private:
    QMetaObject::Connection conn_;
};
}  // namespace

// Call it once the QGuiApplication exists, as the port's constructor already connects to its
// clipboard.
void InstallClipboard() { SetClipboardPort(std::make_shared<QtClipboardPort>()); }

}  // namespace zel::ui::qt
