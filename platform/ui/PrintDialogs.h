#pragma once
// The print dialog: a component that asks which printer and how many copies,
// through one port — the Qt backend's print dialog in the program, a script in
// tests. A printer may be a print queue of the system or a file the print is
// written to.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Classes.h"

namespace zel::ui {

struct PrintDialogRequest {
    std::string Title;  // the document's name, as the queue will show it
    int Copies = 1;
};

struct PrintChoice {
    std::string Printer;     // the queue's name; empty with OutputFile
    std::string OutputFile;  // the file the print goes to instead of a queue
    int Copies = 1;  // collated
};

class IPrintDialogPort {
public:
    virtual ~IPrintDialogPort() = default;
    // The user's choice; nothing when cancelled.
    virtual std::optional<PrintChoice> Execute(const PrintDialogRequest& request) = 0;
};

void SetPrintDialogPort(std::shared_ptr<IPrintDialogPort> port);
// The installed port; a script that cancels everything until one is installed.
IPrintDialogPort& PrintDialogPort();

// Answers in order and records what was asked.
class ScriptedPrintDialogs : public IPrintDialogPort {
public:
    std::deque<std::optional<PrintChoice>> Answers;
    std::vector<PrintDialogRequest> Asked;
    std::optional<PrintChoice> Execute(const PrintDialogRequest& request) override;
};

class TPrintDialog : public TComponent {
public:
    explicit TPrintDialog(TComponent* AOwner) : TComponent(AOwner) {}
    void SetTitle(const std::string& v) { title_ = v; }
    void SetCopies(int v) { choice_.Copies = v < 1 ? 1 : v; }
    const std::string& Title() const { return title_; }
    // Valid after an Execute that returned true.
    const std::string& Printer() const { return choice_.Printer; }
    const std::string& OutputFile() const { return choice_.OutputFile; }
    int Copies() const { return choice_.Copies; }
    // True when the user chose where to print (the choice is then held here).
    bool Execute();

private:
    std::string title_;
    PrintChoice choice_;
};

}  // namespace zel::ui
