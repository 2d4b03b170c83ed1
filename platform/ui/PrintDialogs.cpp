/*
 * Passes a print request to one replaceable port shared by the whole program and keeps the answer
 * in the dialog component, which is registered here for form files.
 */
#include "platform/ui/PrintDialogs.h"

#include <mutex>

#include "platform/ui/FormFile.h"

namespace zel::ui {

namespace {
std::mutex g_lock;
std::shared_ptr<IPrintDialogPort>& Port() {
    // Built on first use, so it exists even when called during another file's static
    // initialisation.
    static std::shared_ptr<IPrintDialogPort> port = std::make_shared<ScriptedPrintDialogs>();
    return port;
}

const bool registered = [] {
    RegisterComponentClass<TPrintDialog>("TPrintDialog", "TComponent")
        .Str("Title", &TPrintDialog::SetTitle)
        .Int("Copies", &TPrintDialog::SetCopies);
    return true;
}();
}  // namespace

void SetPrintDialogPort(std::shared_ptr<IPrintDialogPort> port) {
    std::lock_guard lock(g_lock);
    // Null installs a fresh script with no answers, which cancels every request.
    Port() = port ? std::move(port) : std::make_shared<ScriptedPrintDialogs>();
}

IPrintDialogPort& PrintDialogPort() {
    std::lock_guard lock(g_lock);
    return *Port();
}

std::optional<PrintChoice> ScriptedPrintDialogs::Execute(const PrintDialogRequest& request) {
    Asked.push_back(request);
    // Running out of answers counts as a cancel, the same result as a queued empty answer.
    if (Answers.empty()) return std::nullopt;
    auto a = Answers.front();
    Answers.pop_front();
    return a;
}

bool TPrintDialog::Execute() {
    (void)registered;
    auto chosen = PrintDialogPort().Execute({title_, choice_.Copies});
    if (!chosen) return false;
    // Replaces the copy count too, so it seeds the next request: set 3, choose 5, and the next
    // Execute asks with 5. A cancel leaves the earlier choice intact.
    choice_ = *chosen;
    // The port's count bypasses SetCopies, so its minimum of 1 is applied again: 0 becomes 1.
    if (choice_.Copies < 1) choice_.Copies = 1;
    return true;
}

}  // namespace zel::ui
