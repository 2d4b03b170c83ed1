// The model's print dialog shown as Qt's on the offscreen platform, answered the
// way a user does: a queue as it opens, the file printer picked from the list with
// its file and copies, or cancelled. The machine's own printers change nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QTimer>

#include "platform/ui/PrintDialogs.h"
#include "testing/CodaPdf.h"
#include "testing/qt/PrintDialogChoice.h"
#include "testing/qt/QtTestPlatform.h"

using namespace zel::ui;

namespace {

// When the caller's next loop runs, the print dialog is filled as `fill` says and
// accepted, or cancelled when `fill` is empty. What the dialog offered is kept.
struct NextPrintDialog {
    std::string docName, printer;
    bool shown = false;
    explicit NextPrintDialog(std::function<void(QPrintDialog&)> fill) {
        QTimer::singleShot(0, [this, fill] {
            auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!d) return;
            shown = true;
            docName = d->printer()->docName().toStdString();
            printer = d->printer()->printerName().toStdString();
            if (!fill) return d->reject();
            fill(*d);
            d->accept();
        });
    }
};

// An office desktop: CUPS with a queue as the default destination (a private
// scheduler here, read by Qt once per process: this test comes first). The dialog
// opens on that queue; taken as it is, the queue prints; the file printer picked
// from the list prints into its file, the queue notwithstanding.
TEST(PrintDialogQt, OnAMachineWithAQueueTheQueueIsTheDefaultAndTheFilePrinterIsPicked) {
    zel::testing::CodaPdf coda;
    ZEL_REQUIRE_CODA_PDF(coda);
    TApplication app;
    zel::testing::QtTestPlatform platform{app, "zel_ui_qt_test"};

    TPrintDialog d(nullptr);
    d.SetTitle("Fattura 1");
    {
        NextPrintDialog next([](QPrintDialog& q) { q.findChild<QSpinBox*>("copies")->setValue(2); });
        ASSERT_TRUE(d.Execute());
        ASSERT_EQ(next.printer, coda.Coda()) << "the dialog did not open on the machine's default queue";
    }
    EXPECT_EQ(d.Printer(), coda.Coda());
    EXPECT_EQ(d.OutputFile(), "");
    EXPECT_EQ(d.Copies(), 2);

    NextPrintDialog file([](QPrintDialog& q) { zel::testing::ChooseFilePrinter(q, "/tmp/zel_stampa_coda.pdf"); });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.OutputFile(), "/tmp/zel_stampa_coda.pdf");
    EXPECT_EQ(d.Printer(), "");
}

TEST(PrintDialogQt, TheFilePrinterAndCopiesAreTheChoiceAndCancelChoosesNothing) {
    TApplication app;
    zel::testing::QtTestPlatform platform{app, "zel_ui_qt_test"};

    TPrintDialog d(nullptr);
    d.SetTitle("IT01234567890_FPR01.xml");
    {
        NextPrintDialog next([](QPrintDialog& q) {
            zel::testing::ChooseFilePrinter(q, "/tmp/zel_stampa_prova.pdf");
            q.findChild<QSpinBox*>("copies")->setValue(3);
        });
        ASSERT_TRUE(d.Execute());
        EXPECT_TRUE(next.shown);
        EXPECT_EQ(next.docName, "IT01234567890_FPR01.xml");
    }
    EXPECT_EQ(d.OutputFile(), "/tmp/zel_stampa_prova.pdf");
    EXPECT_EQ(d.Printer(), "");
    EXPECT_EQ(d.Copies(), 3);

    NextPrintDialog annulla(nullptr);
    EXPECT_FALSE(d.Execute());
    EXPECT_TRUE(annulla.shown);
}

}  // namespace
