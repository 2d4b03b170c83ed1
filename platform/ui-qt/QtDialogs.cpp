// Message dialogs (QMessageBox, QInputDialog) and the modal runner (a nested
// event loop per modal form), moved here from the renderer unchanged.
#include "platform/ui-qt/internal/QtDialogs.h"

#include <QEventLoop>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui-qt/internal/QtCommon.h"

namespace zel::ui::qt {

TModalResult QtDialogPort::MessageDlg(const DialogRequest& r) {
    QMessageBox box;
    box.setWindowTitle(Q(r.caption));
    box.setText(Q(r.text));
    switch (r.type) {
        case mtWarning: box.setIcon(QMessageBox::Warning); break;
        case mtError: box.setIcon(QMessageBox::Critical); break;
        case mtInformation: box.setIcon(QMessageBox::Information); break;
        case mtConfirmation: box.setIcon(QMessageBox::Question); break;
        default: break;
    }
    std::map<QAbstractButton*, TMsgDlgBtn> buttons;
    QAbstractButton* escape = nullptr;
    for (std::uint16_t b = 1; b <= mbClose; b <<= 1) {
        if (!(r.buttons & b)) continue;
        auto btn = static_cast<TMsgDlgBtn>(b);
        auto role = (btn == mbCancel || btn == mbNo || btn == mbAbort || btn == mbClose) ? QMessageBox::RejectRole
                    : btn == mbHelp ? QMessageBox::HelpRole
                                    : QMessageBox::AcceptRole;
        QPushButton* qb = box.addButton(Q(ButtonCaption(btn)), role);
        qb->setObjectName(Q("btn" + ButtonCaption(btn)));
        buttons[qb] = btn;
        if (btn == r.defaultButton) box.setDefaultButton(qb);
        if (btn == mbCancel || (btn == mbNo && !(r.buttons & mbCancel))) escape = qb;
    }
    if (escape) box.setEscapeButton(escape);
    box.exec();
    auto it = buttons.find(box.clickedButton());
    if (it != buttons.end()) return ButtonResult(it->second);
    return (r.buttons & mbCancel) ? mrCancel : (r.buttons & mbNo) ? mrNo : mrCancel;
}
bool QtDialogPort::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    QInputDialog dlg;
    dlg.setWindowTitle(Q(caption));
    dlg.setLabelText(Q(prompt));
    dlg.setTextValue(Q(value));
    dlg.setOkButtonText(QStringLiteral("OK"));
    dlg.setCancelButtonText(QStringLiteral("Annulla"));
    if (dlg.exec() != QDialog::Accepted) return false;
    value = S(dlg.textValue());
    return true;
}

void QtModalRunner::RunModal(TForm& form) {
    QWidget* w = build_(form);
    // Modality is set on a hidden window.
    if (w->isVisible()) w->hide();
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    w->raise();
    w->activateWindow();
    QEventLoop loop;
    modalLoops[&form] = &loop;
    // Only an answer, the form going or the end of the program ends a modal window; a
    // loop that stops for anything else runs again, and one that will not run any more
    // (the application is quitting) ends it unanswered.
    while (modalLoops.count(&form) && form.ModalResult() == mrNone && !Application().Terminated())
        if (loop.exec() != 0) break;
    modalLoops.erase(&form);
    // Qt takes a window off its modal list when it hides while still modal: a form kept for
    // a later showing would otherwise block every other window from now on.
    if (QWidget* built = built_(form)) {
        built->hide();
        built->setWindowModality(Qt::NonModal);
    }
}

void QtModalRunner::EndModal(TForm& form) {
    if (auto it = modalLoops.find(&form); it != modalLoops.end()) it->second->quit();
}

void QtModalRunner::Destroying(TForm& f) {
    if (auto m = modalLoops.find(&f); m != modalLoops.end()) {
        m->second->quit();
        modalLoops.erase(m);  // tells its runner that the form is gone
    }
}

}  // namespace zel::ui::qt
