/*
 * Runs timers, modal forms and dialogs without a screen, on virtual time and from queued answers.
 * Time moves when Advance is called, and the ticks run inside that call. A script queues its steps
 * and answers before the program shows a form or dialog; each showing takes the front entry, and
 * an empty queue raises EUnexpectedDialog. Showings are recorded, refused ones included, so the
 * script can check them afterwards.
 */
#include "platform/ui/Headless.h"

namespace zel::ui {

// ---------------------------------------------------------------- timers

int VirtualTimerService::Start(unsigned intervalMs, std::function<void()> tick) {
    if (intervalMs == 0) throw std::invalid_argument("timer interval must be positive");
    int id = nextId_++;
    timers_[id] = Timer{intervalMs, now_ + intervalMs, std::move(tick)};
    return id;
}

void VirtualTimerService::Stop(int id) { timers_.erase(id); }

void VirtualTimerService::Advance(unsigned ms) {
    const unsigned long long end = now_ + ms;
    // Searched afresh on each pass, because a tick may start or stop timers. A 100 ms timer
    // started at 0 runs at 100 and 200 during Advance(250); time then ends at 250 and the next
    // tick is due at 300.
    for (;;) {
        // The earliest due timer; ties go to the older one (smaller id).
        int best = 0;
        unsigned long long due = 0;
        for (const auto& [id, t] : timers_)
            if (t.due <= end && (best == 0 || t.due < due)) {
                best = id;
                due = t.due;
            }
        // Ids start at 1, so 0 means that no timer is due.
        if (best == 0) break;
        // Set before the tick runs, so NowMs and timers started inside it count from the due time,
        // not from the end.
        now_ = due;
        Timer& t = timers_.at(best);
        t.due += t.interval;
        auto tick = t.tick;  // the tick may stop this timer
        tick();
    }
    now_ = end;
}

// ---------------------------------------------------------------- modal forms

void ScriptedModalRunner::Answer(TModalResult r) {
    Expect([r](TForm& f) { f.SetModalResult(r); });
}

void ScriptedModalRunner::RunModal(TForm& form) {
    // Recorded with mrNone before the queue is checked, so an unexpected form still appears in
    // Shown.
    shown_.push_back({form.Name(), form.Caption(), mrNone});
    if (steps_.empty())
        throw EUnexpectedDialog("unexpected modal form " + form.Name() + " \"" + form.Caption() + "\"");
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step(form);
    if (form.ModalResult() == mrNone)
        throw EUnexpectedDialog("the script left modal form " + form.Name() + " open");
    shown_.back().result = form.ModalResult();
}

// ---------------------------------------------------------------- dialogs

const DialogRecord& ScriptedDialogs::Last() const {
    if (shown_.empty()) throw std::logic_error("no dialog was shown");
    return shown_.back();
}

TModalResult ScriptedDialogs::MessageDlg(const DialogRequest& request) {
    DialogRecord rec;
    rec.request = request;
    if (answers_.empty()) {
        shown_.push_back(rec);
        throw EUnexpectedDialog("unexpected dialog \"" + request.caption + "\": " + request.text);
    }
    rec.answer = answers_.front();
    answers_.pop_front();
    shown_.push_back(rec);
    return rec.answer;
}

bool ScriptedDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    DialogRecord rec;
    rec.request.caption = caption;
    rec.request.text = prompt;
    rec.input = true;
    if (inputs_.empty()) {
        shown_.push_back(rec);
        throw EUnexpectedDialog("unexpected input query \"" + caption + "\": " + prompt);
    }
    auto answer = std::move(inputs_.front());
    inputs_.pop_front();
    // A cancel leaves the caller's value as it was, and the record then holds that unchanged text.
    if (answer) value = *answer;
    rec.answer = answer ? mrOk : mrCancel;
    rec.inputValue = value;
    shown_.push_back(rec);
    return answer.has_value();
}

namespace {
template <class T, class P>
T& As(const std::shared_ptr<P>& p, const char* what) {
    // A null service pointer also ends in the exception, as dynamic_cast on null gives null.
    auto* t = dynamic_cast<T*>(p.get());
    if (!t) throw std::logic_error(std::string("the application does not use the headless ") + what);
    return *t;
}
}  // namespace

VirtualTimerService& VirtualTimers() { return As<VirtualTimerService>(Application().TimerServicePtr(), "timers"); }
ScriptedModalRunner& ScriptedModals() { return As<ScriptedModalRunner>(Application().ModalRunnerPtr(), "modal runner"); }
ScriptedDialogs& ScriptedDialogPort() { return As<ScriptedDialogs>(Application().DialogPortPtr(), "dialogs"); }

}  // namespace zel::ui
