// Open and save dialogs of the model as Qt's file dialogs.
#include <QFileDialog>
#include <QStringList>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/FileDialogs.h"

namespace zel::ui::qt {

namespace {

// "Descrizione|*.p7m|Tutti|*" becomes "Descrizione (*.p7m);;Tutti (*)".
QString QtFilter(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    // Parts are taken in pairs, and a last description without a pattern is dropped. Qt separates
    // patterns by spaces, so "Testi|*.txt;*.csv" becomes "Testi (*.txt *.csv)".
    for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return out.join(";;");
}

class QtFileDialogPort final : public IFileDialogPort {
public:
    std::optional<std::string> Execute(const FileDialogRequest& r) override {
        QFileDialog dlg(nullptr, QString::fromStdString(r.Title), QString::fromStdString(r.InitialDir), QtFilter(r.Filter));
        dlg.setAcceptMode(r.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // When saving, a new name must be accepted, so ofFileMustExist counts only for opening.
        dlg.setFileMode(r.Save ? QFileDialog::AnyFile
                               : ((r.Options & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
        // Qt's option is the negative of the model's: without ofOverwritePrompt the confirmation
        // is turned off.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !(r.Options & ofOverwritePrompt));
        if (!r.FileName.empty()) dlg.selectFile(QString::fromStdString(r.FileName));
        // Cancelling gives no value rather than an empty name, so the caller can tell the two
        // apart.
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
        return dlg.selectedFiles().front().toStdString();
    }
};

}  // namespace

void InstallFileDialogs() { SetFileDialogPort(std::make_shared<QtFileDialogPort>()); }

}  // namespace zel::ui::qt
