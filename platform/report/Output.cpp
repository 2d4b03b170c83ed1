/*
 * Paints prepared report pages with Qt and hands the result to a PDF file, an image or the
 * system's print queues. WritePdf and RenderPage both go through PaintPage, which turns
 * millimetres into device units with one scale factor, so paper and preview share their layout
 * code. PrintReport has PrivatePdf write a PDF into a folder of its own, then PrintPdf passes that
 * file to lp. Files are written under a ".part" name and renamed once complete, so a failed write
 * leaves an earlier file untouched.
 */
#include "platform/report/Output.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <zint.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/os/OsError.h"
#include "platform/os/Process.h"
#include "platform/report/internal/Gui.h"

namespace zel::report {

namespace {

int Flags(const ReportObject& o) {
    int f = 0;
    f |= o.align == "right" ? Qt::AlignRight : o.align == "center" ? Qt::AlignHCenter : Qt::AlignLeft;
    f |= o.valign == "bottom" ? Qt::AlignBottom : o.valign == "center" ? Qt::AlignVCenter : Qt::AlignTop;
    if (o.wrap) f |= Qt::TextWordWrap;
    return f;
}

// An unknown or empty name gives Code 128.
int Simbologia(const std::string& t) {
    if (t == "code39") return BARCODE_CODE39;
    if (t == "ean13") return BARCODE_EANX;
    if (t == "qrcode") return BARCODE_QRCODE;
    return BARCODE_CODE128;
}

// A barcode drawn as vector bars filling its box; a value the symbology cannot
// carry prints the reason instead, so a wrong code never passes unseen.
void PaintBarcode(QPainter& p, const QRectF& r, const ReportObject& o, const std::string& valore) {
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> s(ZBarcode_Create(), ZBarcode_Delete);
    s->symbology = Simbologia(o.symbology);
    s->show_hrt = 0;
    int rc = ZBarcode_Encode_and_Buffer_Vector(s.get(), reinterpret_cast<const unsigned char*>(valore.data()),
                                               static_cast<int>(valore.size()), 0);
    if (valore.empty()) return;
    // Codes below ZINT_ERROR are warnings, and such a symbol is still drawn. The size checks keep
    // the divisions below away from zero.
    if (rc >= ZINT_ERROR || !s->vector || s->vector->width <= 0 || s->vector->height <= 0) {
        p.setFont(QFont("DejaVu Sans", 6));
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   QString::fromStdString("Codice a barre non valido: " + valore + " (" + s->errtxt + ")"));
        return;
    }
    // The axes are scaled apart to fill the box: a symbol 100 wide and 50 high in a 300 by 300 box
    // gets sx 3 and sy 6.
    const double sx = r.width() / s->vector->width, sy = r.height() / s->vector->height;
    p.save();
    // An outline would widen each bar by the pen's width and narrow the gaps that a scanner
    // measures.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (zint_vector_rect* b = s->vector->rectangles; b; b = b->next)
        p.drawRect(QRectF(r.left() + b->x * sx, r.top() + b->y * sy, b->width * sx, b->height * sy));
    p.restore();
}

// A bar chart in its box: the title on top, the category labels turned upright
// under the bars, a bar's height in proportion to its value from a zero line
// (negative values hang below it), each value printed by its bar.
void PaintChart(QPainter& p, const QRectF& r, const ReportObject& o, const PlacedItem& it, double scale) {
    const QColor barColor = o.color.empty() ? QColor(0x44, 0x72, 0xc4) : QColor(QString::fromStdString(o.color));
    QRectF plot = r;
    QFont f = internal::FontOf(o);
    if (!it.text.empty()) {
        f.setBold(true);
        p.setFont(f);
        // A 10 point title takes 10 * 0.3528 * 1.6 = 5.6 mm.
        const double th = o.fontSize * 0.3528 * 1.6 * scale;  // points to mm, with leading
        p.setPen(Qt::black);
        p.drawText(QRectF(r.left(), r.top(), r.width(), th), Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(it.text));
        plot.setTop(r.top() + th);
    }
    if (it.bars.empty() || plot.height() <= 0) {
        // Nothing to draw still shows where the chart goes (the designer's page).
        QPen frame(Qt::gray);
        frame.setWidthF(0.2 * scale);
        p.setPen(frame);
        p.drawRect(r);
        return;
    }
    bool labels = false;
    for (const auto& b : it.bars) labels = labels || !b.first.empty();
    // Labels get room only if some bar has one: 30 mm at most and no more than a third of the
    // plot, so 20 mm in a 60 mm plot.
    const double labelHeight = labels ? std::min(30.0 * scale, plot.height() / 3) : 0;
    const double valueHeight = 3.5 * scale;
    // One value strip stays free above the bars for positive figures and one below for negative
    // ones. A 60 mm plot with 20 mm of labels leaves 60 - 20 - 7 = 33 mm for the bars.
    QRectF bars(plot.left(), plot.top() + valueHeight, plot.width(), plot.height() - labelHeight - 2 * valueHeight);
    if (bars.height() <= 0) return;
    double hi = 0, lo = 0;
    for (const auto& b : it.bars) {
        hi = std::max(hi, b.second);
        lo = std::min(lo, b.second);
    }
    const double range = hi - lo;
    // With values 30 and -10 the range is 40 and the zero line sits 30/40 of the way down. If
    // every value is zero, the line goes to the bottom and the division is skipped.
    const double zero = range > 0 ? bars.top() + bars.height() * hi / range : bars.bottom();
    const double slot = bars.width() / static_cast<double>(it.bars.size());
    QFont small = internal::FontOf(o);
    small.setBold(false);
    // The type follows the slot's width in millimetres, between 4 and 7 points: a 2.5 mm slot
    // gives 5.5 points.
    small.setPointSizeF(std::max(4.0, std::min(7.0, slot / scale * 2.2)));
    p.setFont(small);
    for (std::size_t i = 0; i < it.bars.size(); ++i) {
        const auto& [label, v] = it.bars[i];
        const double x = bars.left() + slot * static_cast<double>(i);
        const double h = range > 0 ? bars.height() * std::abs(v) / range : 0;
        QRectF bar(x + slot * 0.15, v >= 0 ? zero - h : zero, slot * 0.7, h);
        p.setPen(Qt::NoPen);
        p.setBrush(barColor);
        p.drawRect(bar);
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        // Whole values print without decimals, others with two and the Italian comma: 12 and
        // 12,50.
        QString value = QLocale(QLocale::Italian).toString(v, 'f', v == std::floor(v) ? 0 : 2);
        QRectF vr = v >= 0 ? QRectF(x, bar.top() - valueHeight, slot, valueHeight)
                           : QRectF(x, bar.bottom(), slot, valueHeight);
        p.drawText(vr, Qt::AlignHCenter | (v >= 0 ? Qt::AlignBottom : Qt::AlignTop), value);
        if (labelHeight > 0) {
            p.save();
            // The origin moves to the middle of the slot, just under the lower value strip. After
            // the quarter turn x runs down the page, so the label reads downwards, centred on its
            // slot.
            p.translate(x + slot / 2, plot.bottom() - labelHeight + valueHeight * 0.3);
            p.rotate(90);
            // Metrics come from the painter's device, or the label would be cut for a different
            // resolution than the one it is drawn at.
            QFontMetricsF fm(small, p.device());
            QString text = fm.elidedText(QString::fromStdString(label), Qt::ElideRight, labelHeight - valueHeight * 0.3);
            p.drawText(QRectF(0, -slot / 2, labelHeight, slot), Qt::AlignLeft | Qt::AlignVCenter, text);
            p.restore();
        }
    }
    QPen axis(Qt::black);
    axis.setWidthF(0.2 * scale);
    p.setPen(axis);
    p.drawLine(QPointF(bars.left(), zero), QPointF(bars.right(), zero));
}

// Paints one page; `scale` is device units per millimetre.
void PaintPage(QPainter& p, const PreparedPage& page, double scale) {
    for (const PlacedItem& it : page.items) {
        const ReportObject& o = *it.style;
        QRectF r(it.x * scale, it.y * scale, it.w * scale, it.h * scale);
        QPen pen(o.color.empty() ? QColor(Qt::black) : QColor(QString::fromStdString(o.color)));
        // The 0.05 mm floor matters because Qt takes a zero width as a cosmetic pen, one device
        // pixel wide whatever the scale.
        pen.setWidthF(std::max(0.05, o.lineWidth) * scale);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        switch (it.kind) {
            case ReportObject::Kind::Line:
                // Width and height are used as they stand, since both can be negative for a line
                // that runs left or up.
                p.drawLine(QPointF(r.left(), r.top()), QPointF(r.left() + r.width(), r.top() + r.height()));
                break;
            case ReportObject::Kind::Rect:
                p.drawRect(r);
                break;
            case ReportObject::Kind::Picture: {
                // A missing picture prints nothing: templates name "N-o-L-o-g-o.jpg" on purpose.
                QImageReader reader(QString::fromStdString(it.text));
                QImage img = reader.read();
                if (!img.isNull()) {
                    // The picture keeps its proportions and the top left corner: 400 by 200 pixels
                    // in a 300 by 300 box is drawn 300 by 150.
                    QSizeF s = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
                    p.drawImage(QRectF(r.topLeft(), s), img);
                }
                break;
            }
            case ReportObject::Kind::Barcode:
                PaintBarcode(p, r, o, it.text);
                break;
            case ReportObject::Kind::Chart:
                PaintChart(p, r, o, it, scale);
                break;
            case ReportObject::Kind::Text: {
                QFont f = internal::FontOf(o);
                p.setFont(f);
                QString text = QString::fromStdString(it.text);
                if (o.rotation != 0) {
                    p.save();
                    p.translate(r.topLeft());
                    p.rotate(-o.rotation);  // positive angles turn counter-clockwise
                    p.drawText(QRectF(0, 0, r.width(), r.height()), Flags(o), text);
                    p.restore();
                } else {
                    p.drawText(r, Flags(o), text);
                }
                if (o.frame) {
                    // The frame is black whatever the text's colour, and it stays upright around
                    // turned text because the painter is restored by now.
                    QPen fp(Qt::black);
                    fp.setWidthF(0.2 * scale);
                    p.setPen(fp);
                    p.drawRect(r);
                }
                break;
            }
        }
    }
}

}  // namespace

void WritePdf(const PreparedReport& report, const std::string& path, bool ownerOnly) {
    internal::EnsureGuiApplication();
    // Kept in the target's folder, so that the rename stays within one file system and replaces
    // the old file in one step.
    std::string tmp = path + ".part";
    if (ownerOnly) {
        // Created with its mode before any byte is written; the writer keeps it.
        std::error_code ec;
        // A leftover from an earlier run has to go, because O_EXCL below refuses a name that
        // already exists.
        std::filesystem::remove(tmp, ec);
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) throw ReportError("Impossibile creare il file PDF " + path);
        ::close(fd);
    }
    {
        QPdfWriter writer(QString::fromStdString(tmp));
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
        // Has to agree with the scale below: at 300 units per inch, 25.4 mm become 300 units and
        // 10 mm about 118.
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QSizeF(report.pageWidth, report.pageHeight), QPageSize::Millimeter));
        // Item positions count from the edge of the sheet, as in RenderPage; a margin would shift
        // them.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator("Zelvora");
        QPainter p;
        if (!p.begin(&writer)) throw ReportError("Impossibile creare il file PDF " + path);
        const double scale = 300.0 / 25.4;
        for (std::size_t i = 0; i < report.pages.size(); ++i) {
            // The writer starts with a page open, so a break goes only between pages; a report
            // without pages gives one blank sheet.
            if (i > 0) writer.newPage();
            PaintPage(p, report.pages[i], scale);
        }
        if (!p.end()) throw ReportError("Impossibile scrivere il file PDF " + path);
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw ReportError("Impossibile scrivere il file PDF " + path);
    }
}

void SaveAsJpeg(const std::string& source, const std::string& path) {
    internal::EnsureGuiApplication();
    QImageReader reader(QString::fromStdString(source));
    QImage img = reader.read();
    if (img.isNull()) throw ReportError("Immagine non leggibile: " + source + " (" + reader.errorString().toStdString() + ")");
    // JPEG has no alpha: transparent parts become white, as on paper.
    if (img.hasAlphaChannel()) {
        QImage opaque(img.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter p(&opaque);
        p.drawImage(0, 0, img);
        p.end();
        img = opaque;
    }
    const std::string tmp = path + ".part";
    std::error_code ec;
    // The format is named because Qt could not tell it from the ".part" ending; 90 is the quality
    // out of 100.
    if (!img.save(QString::fromStdString(tmp), "JPEG", 90)) {
        std::filesystem::remove(tmp, ec);
        throw ReportError("Impossibile scrivere l'immagine " + path);
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw ReportError("Impossibile scrivere l'immagine " + path);
    }
}

QImage RenderPage(const PreparedReport& report, int page, double dpi) {
    internal::EnsureGuiApplication();
    const double scale = dpi / 25.4;
    // Adding 0.5 rounds to the nearest pixel: A4 at 96 dpi gives 794 by 1123.
    QImage img(static_cast<int>(report.pageWidth * scale + 0.5), static_cast<int>(report.pageHeight * scale + 0.5),
               QImage::Format_RGB32);
    // Fonts sized in points follow the image's own resolution, so without these two lines text
    // would not match the boxes scaled by dpi.
    img.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
    img.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
    img.fill(Qt::white);
    // A page number out of range gives a blank sheet of the right size, not an error.
    if (page < 0 || page >= static_cast<int>(report.pages.size())) return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    PaintPage(p, report.pages[static_cast<std::size_t>(page)], scale);
    return img;
}

std::vector<std::string> PrintQueues() {
    std::vector<std::string> out;
    try {
        os::RunOptions o;
        o.timeout = std::chrono::seconds(10);
        auto def = os::Run({"lpstat", "-d"}, o);
        std::string d;
        // lpstat names the default after a colon, as in "system default destination: Ufficio".
        // Without a default there is no colon and d stays empty.
        if (auto c = def.stdoutText.find(": "); def.exitCode == 0 && c != std::string::npos) {
            d = def.stdoutText.substr(c + 2);
            while (!d.empty() && (d.back() == '\n' || d.back() == ' ')) d.pop_back();
            out.push_back(d);
        }
        // The default already stands first, so the loop skips it. If this call raises OsError,
        // that default is still returned.
        auto all = os::Run({"lpstat", "-e"}, o);
        std::istringstream in(all.stdoutText);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line != d) out.push_back(line);
    } catch (const os::OsError&) {
        // No CUPS client on this machine: no queues.
    }
    return out;
}

std::string PrintPdf(const std::string& pdfPath, const std::string& queue, int copies, const std::string& title) {
    std::vector<std::string> argv{"lp"};
    if (!queue.empty()) argv.insert(argv.end(), {"-d", queue});
    if (!title.empty()) argv.insert(argv.end(), {"-t", title});
    // Zero or negative copies count as one. The "--" ends the options, so a path that begins with
    // a dash is still read as a file.
    argv.insert(argv.end(), {"-n", std::to_string(std::max(1, copies)), "-o", "collate=true", "--", pdfPath});
    os::RunOptions o;
    o.timeout = std::chrono::seconds(60);
    // lp's answer is read below: in its own words, not the desktop's language ("request id è").
    o.process.environment["LC_ALL"] = "C.UTF-8";
    os::RunResult r;
    try {
        r = os::Run(argv, o);
    } catch (const os::OsError& e) {
        throw ReportError(std::string("Impossibile stampare: ") + e.what());
    }
    if (r.exitCode != 0)
        throw ReportError("La stampante ha rifiutato il documento: " + (r.stderrText.empty() ? r.stdoutText : r.stderrText));
    // "request id is Ufficio-12 (1 file(s))"
    const std::string prefix = "request id is ";
    // Stays empty if the answer has another form; the job was accepted all the same, so nothing is
    // raised.
    std::string id;
    if (auto p = r.stdoutText.find(prefix); p != std::string::npos) {
        id = r.stdoutText.substr(p + prefix.size());
        id = id.substr(0, id.find_first_of(" \n"));
    }
    return id;
}

PrivatePdf::PrivatePdf(const PreparedReport& report) {
    // mkdtemp replaces the six X in place and creates the folder with mode 0700, so it needs the
    // string's own buffer.
    dir_ = (std::filesystem::temp_directory_path() / "zelvora-stampa-XXXXXX").string();
    if (!::mkdtemp(dir_.data())) throw ReportError("Impossibile preparare la stampa: cartella temporanea non creata");
    path_ = dir_ + "/stampa.pdf";
    // An object whose constructor throws is never destroyed, so the folder is removed here by
    // hand.
    try {
        WritePdf(report, path_, true);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        throw;
    }
}

PrivatePdf::~PrivatePdf() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// The folder is deleted as this returns, which works because lp has passed the file to the print
// service by the time it exits.
std::string PrintReport(const PreparedReport& report, const std::string& queue, int copies, const std::string& title) {
    PrivatePdf pdf(report);
    return PrintPdf(pdf.Path(), queue, copies, title);
}

}  // namespace zel::report
