// The model's print dialog as Qt's: the system's printers (CUPS) and printing to
// a PDF file, with copies (always collated, as the queues get them). The page is
// printed whole, so no page range is offered.
#include <QPrintDialog>
#include <QPrinter>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/PrintDialogs.h"

namespace zel::ui::qt {

namespace {

class QtPrintDialogPort final : public IPrintDialogPort {
public:
    std::optional<PrintChoice> Execute(const PrintDialogRequest& r) override {
        QPrinter printer;
        printer.setDocName(QString::fromStdString(r.Title));
        printer.setCopyCount(r.Copies < 1 ? 1 : r.Copies);
        QPrintDialog dlg(&printer, nullptr);
        dlg.setOptions(QAbstractPrintDialog::PrintToFile);
        if (dlg.exec() != QDialog::Accepted) return std::nullopt;
        PrintChoice c;
        if (printer.outputFormat() == QPrinter::PdfFormat || printer.printerName().isEmpty())
            c.OutputFile = printer.outputFileName().toStdString();
        else
            c.Printer = printer.printerName().toStdString();
        // A file printer with no file is nowhere to print.
        if (c.Printer.empty() && c.OutputFile.empty()) return std::nullopt;
        c.Copies = printer.copyCount() < 1 ? 1 : printer.copyCount();
        return c;
    }
};

}  // namespace

void InstallPrintDialogs() { SetPrintDialogPort(std::make_shared<QtPrintDialogPort>()); }

}  // namespace zel::ui::qt
