#pragma once
// Open and save dialogs: components a form file can hold, asking through one
// port — the Qt backend's file dialogs in the program, a script in tests.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Classes.h"

namespace zel::ui {

enum TOpenOption : unsigned {
    ofHideReadOnly = 1,
    ofOverwritePrompt = 2,
    ofFileMustExist = 4,
    ofEnableSizing = 8,
};

struct FileDialogRequest {
    bool Save = false;
    std::string Title;
    std::string Filter;  // "Descrizione|*.ext|Altro|*" pairs
    std::string FileName;
    std::string InitialDir;
    unsigned Options = 0;
};

class IFileDialogPort {
public:
    virtual ~IFileDialogPort() = default;
    // The chosen file; nothing when cancelled.
    virtual std::optional<std::string> Execute(const FileDialogRequest& request) = 0;
};

void SetFileDialogPort(std::shared_ptr<IFileDialogPort> port);
// The installed port; a script that cancels everything until one is installed.
IFileDialogPort& FileDialogPort();

// Answers in order and records what was asked.
class ScriptedFileDialogs : public IFileDialogPort {
public:
    std::deque<std::optional<std::string>> Answers;
    std::vector<FileDialogRequest> Asked;
    std::optional<std::string> Execute(const FileDialogRequest& request) override;
};

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}
    void SetTitle(const std::string& v) { title_ = v; }
    void SetFilter(const std::string& v) { filter_ = v; }
    void SetFileName(const std::string& v) { fileName_ = v; }
    void SetInitialDir(const std::string& v) { initialDir_ = v; }
    void SetOptions(unsigned v) { options_ = v; }
    const std::string& Title() const { return title_; }
    const std::string& FileName() const { return fileName_; }
    const std::string& InitialDir() const { return initialDir_; }
    unsigned Options() const { return options_; }
    // True when a file was chosen (FileName then holds it).
    bool Execute();

protected:
    virtual bool IsSave() const { return false; }

private:
    std::string title_, filter_, fileName_, initialDir_;
    unsigned options_ = ofHideReadOnly | ofEnableSizing;
};

class TSaveDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;

protected:
    bool IsSave() const override { return true; }
};

}  // namespace zel::ui
