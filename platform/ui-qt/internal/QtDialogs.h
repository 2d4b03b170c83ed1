#pragma once
// Message dialogs and the modal runner of the Qt backend, in one place apart
// from the renderer.
#include <QWidget>
#include <functional>
#include <map>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

class QEventLoop;

namespace zel::ui::qt {

class QtDialogPort : public IDialogPort {
public:
    TModalResult MessageDlg(const DialogRequest& r) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
};

class QtModalRunner : public IModalRunner {
public:
    // build: the form's window, built if needed; built: its window if it has one.
    QtModalRunner(std::function<QWidget*(TForm&)> build, std::function<QWidget*(TForm&)> built)
        : build_(std::move(build)), built_(std::move(built)) {}
    void RunModal(TForm& form) override;
    void EndModal(TForm& form) override;
    // The form goes: a modal loop running for it ends.
    void Destroying(TForm& f);

private:
    std::function<QWidget*(TForm&)> build_, built_;
    std::map<const TForm*, QEventLoop*> modalLoops;
};

}  // namespace zel::ui::qt
