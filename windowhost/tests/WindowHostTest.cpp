// The window host's services over a real SeTC pipe pair, the test playing the
// background worker; windows drawn by scripted views.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "libs/foundation/core/ZelXDK.Crypto.h"
#include "libs/foundation/text/ZelXDK.IO.Streams.h"
#include "platform/os/Process.h"
#include "windowhost/ZWH.UI.Windows.h"

using namespace ZWH::UI;
using namespace ZelXDK;
using namespace ZelXDK::SeTC;

namespace {

// Makes a pipe over one end of a socket pair, reading and writing on the same socket.
std::shared_ptr<TISetcPipe> PipeOn(int fd, const TISetcPipeOptions::CConfigure& configure) {
    // One end may still write while the other closes at teardown: a failed write, not a signal.
    IO::IgnoreSigPipe();
    auto in = std::make_shared<IO::THandleStream>(fd, true);
    // The duplicate gives the output a descriptor of its own, so the two streams do not close the
    // same number twice.
    auto out = std::make_shared<IO::THandleStream>(::dup(fd), true);
    auto pipe = TISetcPipe::Create(TRSetcInput::Create(in), TRSetcOutput::Create(out), configure);
    // Shutdown acts on the socket and not on one descriptor, so it ends a read that is still
    // waiting and lets the other side see the end of the stream.
    pipe->GetPipeClosingEvent().Subscribe(Patterns::Event::MakeEventHandler<ISetcPipeCloseEventArgs>(
        [fd](void*, const std::shared_ptr<ISetcPipeCloseEventArgs>&) { ::shutdown(fd, SHUT_RDWR); }));
    return pipe;
}

// Presses the buttons it was given, one after the other, while the dialog is up.
struct ScriptedDialogView final : ITaskDialogView {
    // Points to the queue in ScriptedViews, so a test can load presses after the dialog and its
    // view were created.
    std::deque<int>* presses;
    CAskYesNo ask;
    // Feeds presses to the model until it returns a result. Presses left after that stay queued
    // for the next showing.
    int ShowModal(TZwhTaskDialog& d, const std::string&) override {
        while (!presses->empty()) {
            const int n = presses->front();
            presses->pop_front();
            if (auto r = d.ButtonClicked(n, ask)) return *r;
        }
        // The queue ran out with the dialog still open, which counts as closed without a choice.
        return 0;
    }
    void Refresh(TZwhTaskDialog&) override {}
    void EndModal(TZwhTaskDialog&) override {}
};

// Draws nothing and records what the model asked for. Close takes the window out of the table at
// once, without waiting for an event loop.
struct ScriptedProgressView final : IProgressView {
    THost* host;
    std::vector<std::string>* events;
    void Show(TWProgress&) override { events->push_back("show"); }
    void Refresh(TWProgress&) override {}
    void Flash(TWProgress&) override { events->push_back("flash"); }
    void Close(TWProgress& p) override {
        events->push_back("close");
        // The window owns this view, so neither may be used after this call; the event is recorded
        // before it.
        host->Windows.RemoveProgress(p.WndId);
    }
};

// Makes the scripted views and holds what they share: the presses to come, the answer to questions
// and the record of what happened. The host pointer must be set before a progress view is made.
struct ScriptedViews final : IViewFactory {
    THost* host = nullptr;
    std::deque<int> presses;
    bool answerYes = false;
    std::vector<std::string> asked, events;
    // The answer is read when the question is asked, so a test can change answerYes for a dialog
    // that already exists.
    CAskYesNo Asker() {
        return [this](const std::string& t, const std::string&) {
            asked.push_back(t);
            return answerYes;
        };
    }
    std::unique_ptr<ITaskDialogView> NewDialogView() override {
        auto v = std::make_unique<ScriptedDialogView>();
        v->presses = &presses;
        v->ask = Asker();
        return v;
    }
    std::unique_ptr<IProgressView> NewProgressView() override {
        auto v = std::make_unique<ScriptedProgressView>();
        v->host = host;
        v->events = &events;
        return v;
    }
};

// The worker's side: records the callbacks and answers ClosingPrompt.
struct Worker {
    // The callbacks run on the pipe's thread while the test reads the calls.
    std::mutex lock;
    // Signalled by Canceled alone; the other callbacks are complete when the request that caused
    // them returns.
    std::condition_variable called;
    std::vector<std::string> calls;
    // Returned for ClosingPrompt: an empty text lets the dialog close, any other is put to the
    // user as a question.
    std::string closingAnswer;
};

// Joins both sides in one process: hostPipe serves the three mappers, parentPipe receives the
// callbacks. Tests send requests through the pipe and look at the models in host directly.
class WindowHost : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        // Two connected sockets, one for each side, so the messages are really serialized and
        // sent.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        views = std::make_shared<ScriptedViews>();
        views->host = &host;
        host.Views = views;
        // Window work runs directly on the calling thread, as the scripted views need no event
        // loop.
        host.Synchronize = [](const std::function<void()>& fn) { fn(); };
        host.PipeClosed = [] { return false; };
        hostPipe = PipeOn(fds[0], [this](TISetcPipeOptions& o) {
            o.SetPrivateExceptions(true);
            Internals::Map(o, std::make_shared<TIZwhUIDialogServiceMapper>(host));
            Internals::Map(o, std::make_shared<TIZwhUIProgressServiceMapper>(host));
            Internals::Map(o, std::make_shared<TIZwhCryptServiceMapper>());
        });
        // The names must match those the host sends its callbacks under. ClosingPrompt also names
        // the type of its answer.
        parentPipe = PipeOn(fds[1], [this](TISetcPipeOptions& o) {
            o.Map<Internals::ZwhUIDialogCallbackServiceButtonClickedParams>(
                [this](const ISetcTransactionContextPtr&, const Internals::ZwhUIDialogCallbackServiceButtonClickedParams& p) {
                    std::lock_guard l(worker.lock);
                    worker.calls.push_back("ButtonClicked " + std::to_string(p.WndId) + " " + std::to_string(p.ButtonId));
                },
                "ZWH.UI.Internals.ZwhUIDialogCallbackService.ButtonClicked");
            o.Map<Internals::ZwhUIDialogCallbackServiceClosingPromptParams>(
                [this](const ISetcTransactionContextPtr&, const Internals::ZwhUIDialogCallbackServiceClosingPromptParams& p) {
                    std::lock_guard l(worker.lock);
                    worker.calls.push_back("ClosingPrompt " + std::to_string(p.WndId) + " " + std::to_string(p.ModalResult));
                    return worker.closingAnswer;
                },
                "ZWH.UI.Internals.ZwhUIDialogCallbackService.ClosingPrompt", "string");
            o.Map<Internals::ZwhUIProgressCallbackServiceCanceledParams>(
                [this](const ISetcTransactionContextPtr&, const Internals::ZwhUIProgressCallbackServiceCanceledParams& p) {
                    std::lock_guard l(worker.lock);
                    worker.calls.push_back("Canceled " + std::to_string(p.WndId));
                    worker.called.notify_all();
                },
                "ZWH.UI.Internals.ZwhUIProgressCallbackService.Canceled");
        });
    }
    // Members are destroyed in reverse order, so worker goes before the pipes whose callbacks use
    // it. Both pipes must therefore have closed here.
    void TearDown() override {
        parentPipe->CloseAsync().Wait();
        hostPipe->CloseAsync().Wait();
    }
    // The name in rsp describes the expected answer and has to fit R, such as "uint32" for
    // std::uint32_t. A failure on the host's side is thrown here.
    template <class R, class T>
    R Ask(T params, const char* rsp) {
        return TRSetcPipe(parentPipe).RequestAsync<R>(std::move(params), {}, rsp).Wait();
    }
    // Returns once the host has handled the message, so a test can check the model on the next
    // line. A failed handler throws here as well.
    template <class T>
    void Tell(T params) {
        TRSetcPipe(parentPipe).SendValueAsync(std::move(params)).Wait();
    }
    // Returns a copy made under the lock, so it can be compared after the lock is released.
    std::vector<std::string> Calls() {
        std::lock_guard l(worker.lock);
        return worker.calls;
    }
    // A notification the host sends without waiting arrives on the pipe's own thread.
    std::vector<std::string> CallsOnceSome() {
        std::unique_lock l(worker.lock);
        // The condition also covers a call that arrived before the wait began. After a minute
        // without one the list comes back empty and the comparison in the test fails.
        worker.called.wait_for(l, std::chrono::seconds(60), [&] { return !worker.calls.empty(); });
        return worker.calls;
    }

    THost host;
    std::shared_ptr<ScriptedViews> views;
    std::shared_ptr<TISetcPipe> hostPipe, parentPipe;
    Worker worker;
};

// Offers one button without and one with a modal result, the standard OK and Cancel, an invalid
// number 9, and flag 3, which allows cancelling.
std::shared_ptr<Internals::ZwhUIDialogOptions> Options() {
    auto o = std::make_shared<Internals::ZwhUIDialogOptions>();
    o->Title = "Sincronizzazione";
    o->Buttons = {{11, "Dettagli", "", std::nullopt}, {12, "Procedi", "", 6}};
    o->CommonButtons = {0, 3, 9};
    o->Flags = {3};
    return o;
}

}  // namespace

// Follows one host through several showings, so ids, queued presses and the worker's answer carry
// over from step to step.
TEST_F(WindowHost, DialogButtonsReachTheWorkerAndTheClosingPromptDecides) {
    using namespace Internals;
    const auto id = Ask<std::uint32_t>(ZwhUIDialogServiceCreateDialogWndParams{Options()}, "uint32");
    EXPECT_EQ(id, 1u);
    // The host lives in this process, so this is the model itself and not a copy.
    auto& d = host.Windows.Dialog(id);
    EXPECT_EQ(d.CommonButtons, (std::set<std::uint8_t>{0, 3}));  // 9 is no standard button
    // The options hold only flag 3; this one was added when they were applied.
    EXPECT_TRUE(d.Has(tfCallbackTimer));
    ASSERT_EQ(d.Buttons.size(), 2u);
    // The first button without a modal result gets 100, the start of the running number.
    EXPECT_EQ(d.Buttons[0].ModalResult, 100);
    EXPECT_FALSE(d.Buttons[0].CloseOnClick);

    // "Dettagli" has no modal result: it only reports; "Procedi" (6) asks and closes.
    views->presses = {100, 6};
    // The worker is told the EventIds 11 and 12, while the prompt and the answer carry the modal
    // result 6.
    EXPECT_EQ(Ask<std::uint8_t>(ZwhUIDialogServiceShowDialogWndParams{id, std::nullopt}, "uint8"), 6);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ButtonClicked 1 11", "ButtonClicked 1 12", "ClosingPrompt 1 6"}));

    // A question answered No keeps it open; the standard Cancel sends only ClosingPrompt.
    worker.calls.clear();
    worker.closingAnswer = "Annullare davvero?";
    views->presses = {2, 2};
    views->answerYes = false;
    // Both presses on Cancel are refused by the answer No, the script runs out and the result is
    // 0.
    EXPECT_EQ(Ask<std::uint8_t>(ZwhUIDialogServiceShowDialogWndParams{id, std::nullopt}, "uint8"), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ClosingPrompt 1 2", "ClosingPrompt 1 2"}));
    EXPECT_EQ(views->asked.size(), 2u);
    views->answerYes = true;
    views->presses = {2};
    // The question is asked again and now answered Yes, so Cancel closes with 2.
    EXPECT_EQ(Ask<std::uint8_t>(ZwhUIDialogServiceShowDialogWndParams{id, std::nullopt}, "uint8"), 2);

    // A progress window takes the next id; freeing it as a dialog is refused; ids never come back.
    auto popts = std::make_shared<ZwhUIProgressOptions>();
    popts->Title = "Avanzamento";
    const auto pid = Ask<std::uint32_t>(ZwhUIProgressServiceCreateProgressWndParams{popts}, "uint32");
    EXPECT_EQ(pid, 2u);
    // The id exists but belongs to a progress window, so the answer is false and not an error.
    EXPECT_FALSE(Ask<bool>(ZwhUIDialogServiceFreeDialogWndParams{pid}, "bool"));
    EXPECT_TRUE(Ask<bool>(ZwhUIDialogServiceFreeDialogWndParams{id}, "bool"));
    // Id 1 has been freed, yet the next window gets 3.
    EXPECT_EQ(Ask<std::uint32_t>(ZwhUIDialogServiceCreateDialogWndParams{Options()}, "uint32"), 3u);
    // A dialog shown over the progress window takes its caption when it has none.
    auto untitled = Options();
    untitled->Title.clear();
    const auto did = Ask<std::uint32_t>(ZwhUIDialogServiceCreateDialogWndParams{untitled}, "uint32");
    views->presses = {1};
    // Without a question from the worker the OK press, modal result 1, closes at once.
    worker.closingAnswer.clear();
    EXPECT_EQ(Ask<std::uint8_t>(ZwhUIDialogServiceShowDialogWndParams{did, pid}, "uint8"), 1);
    // The caption was stored in the model and not just used for this showing.
    EXPECT_EQ(host.Windows.Dialog(did).Caption, "Avanzamento");
    // Unknown windows fail the request; no options fail creation.
    EXPECT_ANY_THROW(Tell(ZwhUIDialogServiceUpdateDialogWndParams{99, Options()}));
    EXPECT_ANY_THROW(Ask<std::uint32_t>(ZwhUIDialogServiceCreateDialogWndParams{nullptr}, "uint32"));
}

// Takes one window that closes on completion and one that a warning keeps open, both with the
// threshold 3.
TEST_F(WindowHost, ProgressWindowsFollowTheirStatusAndCloseByThemselvesBelowTheThreshold) {
    using namespace Internals;
    auto popts = std::make_shared<ZwhUIProgressOptions>();
    popts->Title = "Invio";
    popts->AutoCloseBelowLevel = 3;
    const auto a = Ask<std::uint32_t>(ZwhUIProgressServiceCreateProgressWndParams{popts}, "uint32");
    auto& p = host.Windows.Progress(a);
    // This is 0.4 percent: the bar position becomes 0, while the taskbar value is already 1.
    Tell(ZwhUIProgressServiceSetProgressStatusParams{a, "Fase 1", 0.004f});
    EXPECT_EQ(p.BarPosition, 0);
    EXPECT_EQ(p.TaskbarValue, 1);
    EXPECT_EQ(p.BarStyle, TWProgress::TBarStyle::Normal);
    // Without a percentage the bar goes back to the marquee style, even after a value was shown.
    Tell(ZwhUIProgressServiceSetProgressStatusParams{a, "Fase 2", std::nullopt});
    EXPECT_EQ(p.BarStyle, TWProgress::TBarStyle::Marquee);
    EXPECT_EQ(p.TaskbarState, TWProgress::TTaskbarState::Indeterminate);
    Tell(ZwhUIProgressServiceSetProgressStatusParams{a, "Fase 3", 1.0f});
    EXPECT_EQ(p.BarPosition, 100);
    // Level 2 lies below the threshold of 3, so this row does not keep the window open.
    Tell(ZwhUIProgressServiceAddProgressLogEntryParams{a, std::make_shared<ZwhUIProgressLogEntry>(ZwhUIProgressLogEntry{"ok", 2})});
    EXPECT_EQ(host.Windows.OpenWindowCount(), 1);
    // The window closes during this call, so p must not be used after it.
    Tell(ZwhUIProgressServiceFinalizeProgressWndParams{a});
    EXPECT_EQ(host.Windows.OpenWindowCount(), 0);  // only information rows: closed by itself
    Tell(ZwhUIProgressServiceFinalizeProgressWndParams{a});  // harmless afterwards
    // Unlike finalizing, setting the status of a window that is gone fails.
    EXPECT_ANY_THROW(Tell(ZwhUIProgressServiceSetProgressStatusParams{a, "x", 0.5f}));

    const auto b = Ask<std::uint32_t>(ZwhUIProgressServiceCreateProgressWndParams{popts}, "uint32");
    auto& q = host.Windows.Progress(b);
    // Level 3 reaches the threshold, which counts as too high for closing by itself.
    Tell(ZwhUIProgressServiceAddProgressLogEntryParams{b, std::make_shared<ZwhUIProgressLogEntry>(ZwhUIProgressLogEntry{"attenzione", 3})});
    Tell(ZwhUIProgressServiceSetProgressStatusParams{b, "", 0.5f});
    // The warning row colours the bar as soon as a value is shown, long before completion.
    EXPECT_EQ(q.BarState, TWProgress::TBarState::Paused);
    // Closing while it runs asks; No sends nothing, Yes sends Canceled and the window stays.
    views->answerYes = false;
    // The query is called directly with an open pipe, because the scripted view has no close box.
    EXPECT_FALSE(q.CloseQuery(false, views->Asker()));
    views->answerYes = true;
    EXPECT_FALSE(q.CloseQuery(false, views->Asker()));
    Tell(ZwhUIProgressServiceFinalizeProgressWndParams{b});
    EXPECT_EQ(host.Windows.OpenWindowCount(), 1);  // a warning keeps it open with "&Chiudi"
    EXPECT_EQ(q.ButtonCaption, "&Chiudi");
    // Once finished, the window may close without stopping the parent.
    EXPECT_TRUE(q.CloseQuery(false, views->Asker()));
    // Exactly one entry is expected: the refused question and the query after completion sent
    // nothing. Canceled is not awaited by the host, hence the waiting read.
    EXPECT_EQ(CallsOnceSome(), std::vector<std::string>{"Canceled " + std::to_string(b)});
}

// Checks the cipher by a round trip, by its length and byte for byte against the openssl program,
// which must be installed along with a shell.
TEST_F(WindowHost, TheCipherMatchesAes192Cfb8AndIsBase64OfTheSameLength) {
    using namespace Internals;
    const std::string key = "Chiave", text = "Testo è cifrato";
    const auto enc = Ask<std::string>(ZwhCryptServiceEncodeParams{key, text}, "string");
    EXPECT_EQ(Ask<std::string>(ZwhCryptServiceDecodeParams{key, enc}, "string"), text);
    // The text has 16 bytes in UTF-8 and 15 in CP1252.
    const std::size_t n = text.size() - 1;  // "è" is one CP1252 byte
    // Base64 turns each started group of 3 bytes into 4 characters: 15 bytes give 4 * (17 / 3) =
    // 20 with integer division. The cipher itself adds no padding.
    EXPECT_EQ(enc.size(), 4 * ((n + 2) / 3));
    // The same bytes from the openssl program: key = SHA-1 + 4 zero bytes, IV = E_k(0).
    auto sha = zel::os::Run({"sh", "-c", "printf '%s' 'Chiave' | openssl dgst -sha1 -r | cut -c1-40"}).stdoutText;
    // SHA-1 gives 20 bytes, or 40 hex digits. Eight zeros add 4 bytes, which makes the 24 bytes of
    // an AES-192 key; substr also drops the line end.
    const std::string k = sha.substr(0, 40) + "00000000";
    // Encrypts a single block of 16 zero bytes without padding and prints it as plain hex, the
    // form -iv takes.
    auto iv = zel::os::Run({"sh", "-c", "head -c 16 /dev/zero | openssl enc -aes-192-ecb -nopad -K " + k + " | od -An -tx1 | tr -d ' \\n'"})
                  .stdoutText;
    // Octal 350 is the byte E8, "è" in CP1252, so openssl gets the same bytes as the service. The
    // base64 output has no line breaks and can be compared directly.
    auto ref = zel::os::Run({"sh", "-c", "printf 'Testo \\350 cifrato' | openssl enc -aes-192-cfb8 -K " + k + " -iv " + iv +
                                             " -nosalt | base64 -w0"})
                   .stdoutText;
    EXPECT_EQ(enc, ref);
    // The text form of the parameters hides key and plain text, so neither shows up where it is
    // printed.
    EXPECT_EQ(ToString(ZwhCryptServiceEncodeParams{key, text}), "{key: ***, plain: ***}");
}

// Fixes the JSON form of a button in both directions, including the difference between no modal
// result and 0.
TEST(WindowHostContracts, MembersGoOnTheWireInCamelCaseWithNullForNoValue) {
    namespace S = ZelXDK::Text::Json::Serialization;
    auto opts = S::TIJsonSerializationOptions::Create(
        [](S::TIJsonSerializationOptions& o) { o.SetPropNamingPolicy(S::TJsonDefaults::CamelCase()); });
    // A missing modal result is written as null and not left out, and an empty description stays
    // an empty string.
    EXPECT_EQ(S::JsonSerializer::SerializeToString(Internals::ZwhUIDialogButton{7, "A", "", std::nullopt}, opts),
              R"({"eventId":7,"caption":"A","description":"","modalResult":null})");
    // Caption and description are absent here, which does not make reading fail.
    auto back = S::JsonSerializer::Deserialize<Internals::ZwhUIDialogButton>(R"({"eventId":7,"modalResult":0})", opts);
    ASSERT_TRUE(back.ModalResult.has_value());  // 0 is a value, unlike null or absent
    EXPECT_EQ(*back.ModalResult, 0);
    EXPECT_FALSE(S::JsonSerializer::Deserialize<Internals::ZwhUIDialogButton>(R"({"eventId":7})", opts).ModalResult);
}
