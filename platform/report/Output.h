#pragma once
// Output of a prepared report: a PDF file (QtGui's PDF writer, fonts embedded),
// a page painted on a picture (preview, thumbnails), the system's print queues.
#include <string>
#include <vector>

#include <QImage>

#include "platform/report/Engine.h"

namespace zel::report {

// Writes every page; an existing file is replaced only when the new one is complete.
// `ownerOnly`: the file is readable and writable by this user only (0600) from the
// moment it is created. Raises ReportError when the file cannot be written.
void WritePdf(const PreparedReport& report, const std::string& path, bool ownerOnly = false);

// One page (0-based) at `dpi`, white background.
QImage RenderPage(const PreparedReport& report, int page, double dpi = 96);

// Reads a picture (JPEG, BMP, PNG) and writes it as a JPEG file; an existing
// file is replaced only when the new one is complete. Raises ReportError when
// the picture cannot be read or the file written.
void SaveAsJpeg(const std::string& source, const std::string& path);

// The print queues of the system (CUPS `lpstat -e`), the default one first.
std::vector<std::string> PrintQueues();
// Sends a PDF to a queue (empty: the default queue) with `copies` copies, collated,
// through `lp`, under the job name `title` (empty: the file's). Returns the job's
// id ("Ufficio-12"). Raises ReportError with lp's message when the queue refuses it.
std::string PrintPdf(const std::string& pdfPath, const std::string& queue, int copies, const std::string& title = {});
// A PDF of a report in a temporary folder of its own that only this user can
// read; the folder goes with the object. Raises ReportError.
class PrivatePdf {
public:
    explicit PrivatePdf(const PreparedReport& report);
    ~PrivatePdf();
    PrivatePdf(const PrivatePdf&) = delete;
    PrivatePdf& operator=(const PrivatePdf&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string dir_, path_;
};

// Prints a prepared report: a PrivatePdf sent with PrintPdf. Returns the job's id.
std::string PrintReport(const PreparedReport& report, const std::string& queue, int copies, const std::string& title);

}  // namespace zel::report
