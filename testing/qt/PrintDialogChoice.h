#pragma once
// Qt's print dialog answered as a user who prints to a file does: the file printer
// picked from the list of printers, then the file typed. The dialog opens on the
// machine's default queue where CUPS has one (any office desktop), and a file
// typed there is ignored: the page goes to that queue. Header only.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QString>

namespace zel::testing {

// The file printer is the list's last entry, after whatever queues the machine offers.
inline void ChooseFilePrinter(QPrintDialog& dialog, const QString& file) {
    auto* printers = dialog.findChild<QComboBox*>("printers");
    auto* name = dialog.findChild<QLineEdit*>("filename");
    ASSERT_TRUE(printers && name) << "Qt's print dialog has no printer list or file field by those names";
    printers->setCurrentIndex(printers->count() - 1);
    ASSERT_TRUE(name->isEnabled()) << "the list's last entry is not the file printer";
    name->setText(file);
}

}  // namespace zel::testing
