// The model's print dialog shown as Qt's on the offscreen platform, answered the
// way a user does: the file printer with its file and copies taken, or cancelled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QTimer>

#include "platform/ui/PrintDialogs.h"
#include "testing/qt/QtTestPlatform.h"

using namespace zel::ui;

namespace {

// When the caller's next loop runs, the print dialog is filled as `fill` says and
// accepted, or cancelled when `fill` is empty. What the dialog offered is kept.
struct NextPrintDialog {
    std::string docName;
    bool shown = false;
    explicit NextPrintDialog(std::function<void(QPrintDialog&)> fill) {
        QTimer::singleShot(0, [this, fill] {
            auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!d) return;
            shown = true;
            docName = d->printer()->docName().toStdString();
            if (!fill) return d->reject();
            fill(*d);
            d->accept();
        });
    }
};

TEST(PrintDialogQt, TheFilePrinterAndCopiesAreTheChoiceAndCancelChoosesNothing) {
    TApplication app;
    zel::testing::QtTestPlatform platform{app, "zel_ui_qt_test"};

    TPrintDialog d(nullptr);
    d.SetTitle("IT01234567890_FPR01.xml");
    {
        NextPrintDialog next([](QPrintDialog& q) {
            q.findChild<QLineEdit*>("filename")->setText("/tmp/zel_stampa_prova.pdf");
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
