/*
 * Asks the user for a file by packing a dialog component's properties into one request and passing
 * it to the installed port, whose answer becomes the component's FileName. The port is a single
 * process-wide object, created on first use and swapped under a lock. Both dialog classes are
 * registered for form files during static initialisation, the save dialog inheriting the open
 * dialog's properties.
 */
#include "platform/ui/FileDialogs.h"

#include <mutex>

#include "platform/ui/FormFile.h"

namespace zel::ui {

namespace {
std::mutex g_lock;
std::shared_ptr<IFileDialogPort>& Port() {
    static std::shared_ptr<IFileDialogPort> port = std::make_shared<ScriptedFileDialogs>();
    return port;
}

const bool registered = [] {
    const std::vector<std::pair<const char*, unsigned>> options{{"ofHideReadOnly", ofHideReadOnly},
                                                                {"ofOverwritePrompt", ofOverwritePrompt},
                                                                {"ofFileMustExist", ofFileMustExist},
                                                                {"ofEnableSizing", ofEnableSizing}};
    RegisterComponentClass<TOpenDialog>("TOpenDialog", "TComponent")
        .Str("Title", &TOpenDialog::SetTitle)
        .Str("Filter", &TOpenDialog::SetFilter)
        .Str("FileName", &TOpenDialog::SetFileName)
        .Str("InitialDir", &TOpenDialog::SetInitialDir)
        .Set("Options", &TOpenDialog::SetOptions, options);
    RegisterComponentClass<TSaveDialog>("TSaveDialog", "TOpenDialog");
    return true;
}();
}  // namespace

void SetFileDialogPort(std::shared_ptr<IFileDialogPort> port) {
    std::lock_guard lock(g_lock);
    // Passing null goes back to a fresh script with no answers.
    Port() = port ? std::move(port) : std::make_shared<ScriptedFileDialogs>();
}

IFileDialogPort& FileDialogPort() {
    std::lock_guard lock(g_lock);
    return *Port();
}

// An empty queue and a queued nullopt both read as a cancel, and the request is recorded either
// way.
std::optional<std::string> ScriptedFileDialogs::Execute(const FileDialogRequest& request) {
    Asked.push_back(request);
    if (Answers.empty()) return std::nullopt;
    auto a = Answers.front();
    Answers.pop_front();
    return a;
}

// A cancel leaves fileName_ as it was.
bool TOpenDialog::Execute() {
    (void)registered;
    auto chosen = FileDialogPort().Execute({IsSave(), title_, filter_, fileName_, initialDir_, options_});
    if (!chosen) return false;
    fileName_ = *chosen;
    return true;
}

}  // namespace zel::ui
