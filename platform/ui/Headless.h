#pragma once
// Services for running forms without a screen: timers on virtual time, modal
// forms and message dialogs answered by a script that also records what was
// shown. A new TApplication starts with these installed.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

namespace zel::ui {

class VirtualTimerService : public ITimerService {
public:
    int Start(unsigned intervalMs, std::function<void()> tick) override;
    void Stop(int id) override;
    // Moves virtual time forward, running every tick that falls due, in time
    // order (ties in start order).
    void Advance(unsigned ms);
    unsigned long long NowMs() const { return now_; }
    int ActiveCount() const { return static_cast<int>(timers_.size()); }

private:
    struct Timer {
        unsigned interval;
        unsigned long long due;
        std::function<void()> tick;
    };
    std::map<int, Timer> timers_;
    unsigned long long now_ = 0;
    int nextId_ = 1;
};

// One modal form shown during a test.
struct ModalRecord {
    std::string name;
    std::string caption;
    TModalResult result = mrNone;
};

class ScriptedModalRunner : public IModalRunner {
public:
    using Step = std::function<void(TForm& form)>;
    // The next modal form gets this step: it drives the form (sets texts,
    // clicks buttons) and must leave it with a modal result.
    void Expect(Step step) { steps_.push_back(std::move(step)); }
    // Shorthand: the next modal form is closed with this result.
    void Answer(TModalResult r);
    const std::vector<ModalRecord>& Shown() const { return shown_; }
    int Pending() const { return static_cast<int>(steps_.size()); }

    void RunModal(TForm& form) override;
    void EndModal(TForm&) override {}

private:
    std::deque<Step> steps_;
    std::vector<ModalRecord> shown_;
};

// One message dialog or input query shown during a test.
struct DialogRecord {
    DialogRequest request;
    TModalResult answer = mrNone;
    bool input = false;
    std::string inputValue;  // for queries: the value after the answer
};

class ScriptedDialogs : public IDialogPort {
public:
    // Queues the answer to the next message dialog (the modal result of a button).
    void Answer(TModalResult r) { answers_.push_back(r); }
    // Queues the answer to the next input query: the text, or nothing for cancel.
    void AnswerInput(std::optional<std::string> value) { inputs_.push_back(std::move(value)); }
    const std::vector<DialogRecord>& Shown() const { return shown_; }
    const DialogRecord& Last() const;
    int Pending() const { return static_cast<int>(answers_.size() + inputs_.size()); }
    void ClearRecords() { shown_.clear(); }

    TModalResult MessageDlg(const DialogRequest& request) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;

private:
    std::deque<TModalResult> answers_;
    std::deque<std::optional<std::string>> inputs_;
    std::vector<DialogRecord> shown_;
};

// Raised when a form or dialog is shown that the script did not expect.
class EUnexpectedDialog : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The headless services of the current application (raise when another kind is installed).
VirtualTimerService& VirtualTimers();
ScriptedModalRunner& ScriptedModals();
ScriptedDialogs& ScriptedDialogPort();

}  // namespace zel::ui
