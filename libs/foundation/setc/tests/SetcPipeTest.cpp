// Two pipes joined by a socket pair, and one pipe with a raw peer that writes
// and reads lines by hand.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

#include "libs/foundation/setc/tests/SetcTestSupport.h"

using namespace setc_test;

namespace {

using TConfigure = TISetcPipeOptions::CConfigure;

// A pipe over one end of a socket pair; closing it shuts its end down so that
// its read in progress returns.
std::shared_ptr<TISetcPipe> PipeOn(int fd, const TConfigure& configure, std::int64_t maxLine = kSetcMaxLineLength) {
    // Reading and writing are separate streams, as over a child's two pipes.
    auto in = std::make_shared<IO::THandleStream>(fd, true);
    auto out = std::make_shared<IO::THandleStream>(::dup(fd), true);
    auto pipe = TISetcPipe::Create(TRSetcInput::Create(in, maxLine), TRSetcOutput::Create(out), configure);
    pipe->GetPipeClosingEvent().Subscribe(Patterns::Event::MakeEventHandler<ISetcPipeCloseEventArgs>(
        [fd](void*, const std::shared_ptr<ISetcPipeCloseEventArgs>&) { ::shutdown(fd, SHUT_RDWR); }));
    return pipe;
}

void EchoHandlers(TISetcPipeOptions& o) {
    o.Map<std::string>([](const ISetcTransactionContextPtr&, const std::string& s) { return "echo:" + s; }, "test.echo");
}

struct TJoined {
    std::shared_ptr<TISetcPipe> a, b;
    TJoined(const TConfigure& ca, const TConfigure& cb) {
        int sv[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        a = PipeOn(sv[0], ca);
        b = PipeOn(sv[1], cb);
    }
    ~TJoined() {
        a->CloseAsync().Sync();
        b->CloseAsync().Sync();
    }
};

// A pipe and the raw descriptor of its peer.
struct TRawPeer {
    std::shared_ptr<TISetcPipe> pipe;
    int peer = -1;
    explicit TRawPeer(const TConfigure& configure, std::int64_t maxLine = kSetcMaxLineLength) {
        int sv[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        pipe = PipeOn(sv[0], configure, maxLine);
        peer = sv[1];
    }
    ~TRawPeer() {
        pipe->CloseAsync().Sync();
        ::close(peer);
    }
    std::string Ask(const std::string& line) {
        WriteRaw(peer, line + "\r\n");
        return ReadRawLine(peer);
    }
};

// A record whose own convention is no convention: usable only where a request names one.
struct TRMisnamed {
    std::string Text;
};
void DescribeJsonType(Text::Json::Serialization::TJsonDescriber<TRMisnamed>& d) {
    d.Name("TRMisnamed", "test").Attribute(SetcConventionAttribute("1misnamed", false)).Field("Text", &TRMisnamed::Text);
}

ISetcRequestPtr EchoRequest(const std::string& text) {
    return TISetcRequest::Create(TISetcPayload::CreateFrom(text, "test.echo"), "", &Text::Json::Serialization::TypeOf<std::string>());
}

}  // namespace

TEST(SetcPipe, ConcurrentRequestsGetIdsOneAndTwoAndTheirOwnAnswers) {
    std::mutex lock;
    std::condition_variable arrived;
    std::set<std::int64_t> ids;
    TJoined j([](TISetcPipeOptions&) {},
              [&](TISetcPipeOptions& o) {
                  // Each handler waits until both requests are in: they run at once.
                  o.Map<std::string>(
                      [&](const ISetcTransactionContextPtr& ctx, const std::string& s) {
                          std::unique_lock guard(lock);
                          ids.insert(ctx->GetCurrentTransaction());
                          arrived.notify_all();
                          arrived.wait_for(guard, std::chrono::seconds(10), [&] { return ids.size() == 2; });
                          return "echo:" + s;
                      },
                      "test.echo");
              });
    Task<ISetcPayloadPtr> first, second;
    std::thread t1([&] { first = j.a->SendAsync(EchoRequest("uno")); });
    std::thread t2([&] { second = j.a->SendAsync(EchoRequest("due")); });
    t1.join();
    t2.join();
    EXPECT_EQ(first.Wait()->GetValue().As<std::string>(), "echo:uno");
    EXPECT_EQ(second.Wait()->GetValue().As<std::string>(), "echo:due");
    EXPECT_EQ(ids, (std::set<std::int64_t>{1, 2}));
    EXPECT_EQ(j.a->GetName(), "TISetcPipe");
    EXPECT_EQ(j.a->OpenTransactionCount(), 0u);

    auto conventions = TRSetcPipe(j.a).GetRemoteConventionsAsync().Wait();
    std::vector<std::string> list = conventions->ToArray();
    EXPECT_NE(std::find(list.begin(), list.end(), "SetcRemoteConventionsReq"), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), "test.echo"), list.end());
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
}

// A handler that waits for its own request to the peer: the listener that
// brings the answer is not held up by it.
TEST(SetcPipe, HandlerMaySendOnTheSamePipeAndWait) {
    TJoined j(
        [](TISetcPipeOptions& o) {
            o.Map<std::string>([](const ISetcTransactionContextPtr&, const std::string& s) { return "pong:" + s; },
                               "test.ping");
        },
        [](TISetcPipeOptions& o) {
            o.Map<std::string>(
                [](const ISetcTransactionContextPtr& ctx, const std::string& s) {
                    return TRSetcPipe(ctx->GetPipe()).RequestAsync<std::string>(s, {}, {}, "test.ping").Wait();
                },
                "test.ask");
        });
    auto answer = TRSetcPipe(j.a).RequestAsync<std::string>(std::string("x"), {}, {}, "test.ask");
    EXPECT_EQ(answer.Wait(), "pong:x");
}

TEST(SetcPipe, OutcomesOfTheHandlerReachTheSender) {
    TJoined j([](TISetcPipeOptions&) {},
              [](TISetcPipeOptions& o) {
                  o.SetPrivateExceptions(true);
                  o.Map<std::string>([](const ISetcTransactionContextPtr&, const std::string&) -> std::string {
                      throw SysUtils::EInvalidOperation("guasto");
                  }, "test.fail");
                  o.Map<std::string>([](const ISetcTransactionContextPtr&, const std::string&) -> std::string {
                      throw Threading::ETaskCanceled();
                  }, "test.abort");
                  o.Map<std::string>([](const ISetcTransactionContextPtr&, const std::string&) {}, "test.silent");
              });
    TRSetcPipe a(j.a);

    auto failed = a.RequestAsync<std::string>(std::string("x"), {}, {}, "test.fail");
    ASSERT_TRUE(Finishes(failed));
    auto failure = FaultOf(failed);
    ASSERT_TRUE(failure.Is<ESetcRequestFailed>()) << failure.ToString();
    EXPECT_EQ(failure.As<ESetcRequestFailed>()->Message(), "guasto");
    EXPECT_EQ(failure.As<ESetcRequestFailed>()->GetConvention(), "InvalidOperationException");

    auto aborted = a.RequestAsync<std::string>(std::string("x"), {}, {}, "test.abort");
    ASSERT_TRUE(Finishes(aborted));
    EXPECT_TRUE(aborted.IsCanceled());

    auto unknown = a.RequestAsync<std::string>(std::string("x"), {}, {}, "test.unknown");
    ASSERT_TRUE(Finishes(unknown));
    EXPECT_TRUE(FaultOf(unknown).Is<ESetcUnsupportedRequest>()) << FaultOf(unknown).ToString();

    // No answer payload: fine without an expected type, refused with one.
    auto silent = a.SendValueAsync(std::string("x"), {}, "test.silent");
    ASSERT_TRUE(Finishes(silent));
    EXPECT_TRUE(silent.IsCompletedSuccessfully());
    auto wanted = a.RequestAsync<std::string>(std::string("x"), {}, {}, "test.silent");
    ASSERT_TRUE(Finishes(wanted));
    EXPECT_TRUE(FaultOf(wanted).Is<ESetcUnsupportedResponse>()) << FaultOf(wanted).ToString();
}

// A handler's token is canceled by the close whether the handler took it
// before the close or asks for it only after.
TEST(SetcPipe, AHandlersTokenIsCanceledWithThePipeBeforeOrAfterItAsks) {
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
    bool earlyCanceled = false, lateMayAsk = false, lateAsked = false, lateCanceled = false;
    const auto wait = [&](std::unique_lock<std::mutex>& guard, auto done) {
        return changed.wait_for(guard, std::chrono::seconds(10), done);
    };
    TRawPeer p([&](TISetcPipeOptions& o) {
        o.Map<std::string>(
            [&](const ISetcTransactionContextPtr& ctx, const std::string&) -> std::string {
                const CancellationToken token = ctx->GetCancellationToken();
                token.AddContinuation([&] {
                    std::lock_guard guard(lock);
                    earlyCanceled = true;
                    changed.notify_all();
                });
                std::unique_lock guard(lock);
                ++started;
                changed.notify_all();
                wait(guard, [&] { return earlyCanceled; });
                return "early";
            },
            "test.early");
        o.Map<std::string>(
            [&](const ISetcTransactionContextPtr& ctx, const std::string&) -> std::string {
                {
                    std::unique_lock guard(lock);
                    ++started;
                    changed.notify_all();
                    wait(guard, [&] { return lateMayAsk; });
                }
                const bool canceled = ctx->GetCancellationToken().IsCanceled();
                std::lock_guard guard(lock);
                lateAsked = true, lateCanceled = canceled;
                changed.notify_all();
                return "late";
            },
            "test.late");
    });
    WriteRaw(p.peer, "{\"$setc.req\":1,\"test.early\":\"a\"}\r\n{\"$setc.req\":2,\"test.late\":\"b\"}\r\n");
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(wait(guard, [&] { return started == 2; }));
        EXPECT_FALSE(earlyCanceled);
    }
    auto closed = p.pipe->CloseAsync();
    std::unique_lock guard(lock);
    EXPECT_TRUE(wait(guard, [&] { return earlyCanceled; }));
    lateMayAsk = true;
    changed.notify_all();
    ASSERT_TRUE(wait(guard, [&] { return lateAsked; }));
    EXPECT_TRUE(lateCanceled);
    guard.unlock();
    EXPECT_TRUE(Finishes(closed));
}

// A handler that keeps its context and asks for the token only once its
// request is answered: canceled when the pipe closed while it was handled.
TEST(SetcPipe, AContextKeptPastItsHandlingGivesATokenCanceledByACloseMeanwhile) {
    std::mutex lock;
    std::condition_variable changed;
    ISetcTransactionContextPtr kept;
    bool closing = false;
    TRawPeer p([&](TISetcPipeOptions& o) {
        o.Map<std::string>(
            [&](const ISetcTransactionContextPtr& ctx, const std::string&) -> std::string {
                std::unique_lock guard(lock);
                kept = ctx;
                changed.notify_all();
                changed.wait_for(guard, std::chrono::seconds(10), [&] { return closing; });
                return "kept";
            },
            "test.keep");
    });
    WriteRaw(p.peer, "{\"$setc.req\":1,\"test.keep\":\"a\"}\r\n");
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return kept != nullptr; }));
    }
    auto closed = p.pipe->CloseAsync();
    {
        std::lock_guard guard(lock);
        closing = true;
        changed.notify_all();
    }
    ASSERT_TRUE(Finishes(closed));
    EXPECT_TRUE(kept->GetCancellationToken().IsCanceled());
}

// The answer's convention of a typed handler: the result type's, or the one
// mapped; one that is no convention fails every answer, and the pipe goes on.
TEST(SetcPipe, AHandlersAnswerTakesItsMappedConventionOrFailsEachTime) {
    TRawPeer p([](TISetcPipeOptions& o) {
        o.Map<std::string>([](const ISetcTransactionContextPtr&, const std::string& s) { return s + "!"; }, "test.own");
        o.Map<std::string>([](const ISetcTransactionContextPtr&, const std::string& s) { return s + "?"; }, "test.named",
                           "test.reply");
        o.Map<std::string>([](const ISetcTransactionContextPtr&, const std::string& s) { return s; }, "test.bad", "1x");
    });
    EXPECT_EQ(p.Ask(R"({"$setc.req":1,"test.own":"a"})"), R"({"$setc.ok":1,"string":"a!"})");
    EXPECT_EQ(p.Ask(R"({"$setc.req":2,"test.named":"b"})"), R"({"$setc.ok":2,"test.reply":"b?"})");
    for (int id : {3, 4}) {
        const std::string answer = p.Ask(R"({"$setc.req":)" + std::to_string(id) + R"(,"test.bad":"c"})");
        EXPECT_EQ(answer.rfind(R"({"$setc.fail":)" + std::to_string(id) + ",", 0), 0u) << answer;
        EXPECT_NE(answer.find(R"("convention":"ArgumentException")"), std::string::npos) << answer;
    }
    EXPECT_EQ(p.Ask(R"({"$setc.req":5,"test.own":"d"})"), R"({"$setc.ok":5,"string":"d!"})");
    EXPECT_FALSE(p.pipe->IsClosed());
}

TEST(SetcPipe, RawPeerSeesTheWireProtocol) {
    TRawPeer p([](TISetcPipeOptions& o) { EchoHandlers(o); });
    // Ids of incoming requests belong to the peer, 0 included.
    EXPECT_EQ(p.Ask(R"({"$setc.req":0,"test.echo":"a"})"), R"({"$setc.ok":0,"string":"echo:a"})");
    EXPECT_EQ(p.Ask(R"({"$setc.req":-5,"test.echo":"b"})"), R"({"$setc.ok":-5,"string":"echo:b"})");
    // An answer nobody waits for is dropped; the pipe stays open.
    WriteRaw(p.peer, "{\"$setc.ok\":99,\"string\":\"late\"}\r\n{\"$setc.abort\":98}\r\n");
    std::string unsupported = p.Ask(R"({"$setc.req":7,"test.nobody":{"x":1}})");
    EXPECT_EQ(unsupported.rfind(R"({"$setc.fail":7,"SetcRemoteError":{"convention":"$UnsupportedRequest",)", 0), 0u)
        << unsupported;
    EXPECT_FALSE(p.pipe->IsClosed());

    // Our own requests carry 1, 2 ... and complete with the raw answer.
    auto sent = p.pipe->SendAsync(EchoRequest("q"));
    EXPECT_EQ(ReadRawLine(p.peer), R"({"$setc.req":1,"test.echo":"q"})");
    WriteRaw(p.peer, "{\"$setc.ok\":1,\"string\":\"r\"}\r\n");
    EXPECT_EQ(sent.Wait()->GetValue().As<std::string>(), "r");
}

TEST(SetcPipe, EmptyLineClosesWithoutReasonAndEventsFireOnce) {
    TRawPeer p([](TISetcPipeOptions& o) { EchoHandlers(o); });
    std::atomic<int> closing{0}, closed{0};
    std::atomic<bool> reasonSeen{false};
    p.pipe->GetPipeClosingEvent().Subscribe(Patterns::Event::MakeEventHandler<ISetcPipeCloseEventArgs>(
        [&](void*, const std::shared_ptr<ISetcPipeCloseEventArgs>& e) {
            ++closing;
            if (e->GetReason().IsAssigned()) reasonSeen = true;
        }));
    p.pipe->GetPipeClosedEvent().Subscribe(Patterns::Event::MakeEventHandler<ISetcPipeCloseEventArgs>(
        [&](void*, const std::shared_ptr<ISetcPipeCloseEventArgs>&) { ++closed; }));
    auto pending = p.pipe->SendAsync(EchoRequest("never answered"));
    EXPECT_EQ(ReadRawLine(p.peer), R"({"$setc.req":1,"test.echo":"never answered"})");
    WriteRaw(p.peer, "\r\n");
    ASSERT_TRUE(Finishes(p.pipe->WhenClosed()));
    EXPECT_TRUE(p.pipe->IsClosed());
    EXPECT_FALSE(p.pipe->GetCloseReason().IsAssigned());
    EXPECT_TRUE(p.pipe->CloseAsync().Sync().IsCompleted());
    p.pipe->CloseAsync().Sync();
    EXPECT_EQ(closing.load(), 1);
    EXPECT_EQ(closed.load(), 1);
    EXPECT_FALSE(reasonSeen.load());

    // What was open ends with ESetcPipeClosed; a new request too, as a faulted
    // task through the wrapper or raised by the pipe itself.
    ASSERT_TRUE(Finishes(pending));
    EXPECT_TRUE(FaultOf(pending).Is<ESetcPipeClosed>()) << FaultOf(pending).ToString();
    auto late = TRSetcPipe(p.pipe).SendValueAsync(std::string("x"), {}, "test.echo");
    ASSERT_TRUE(late.IsFaulted());
    EXPECT_TRUE(FaultOf(late).Is<ESetcPipeClosed>());
    EXPECT_EQ(FaultOf(late).As<ESetcPipeClosed>()->Message(), "Il canale SeTC è stato chiuso.");
    EXPECT_THROW(p.pipe->SendAsync(EchoRequest("x")), ESetcPipeClosed);
    EXPECT_EQ(p.pipe->OpenTransactionCount(), 0u);
}

TEST(SetcPipe, BadLineOrOverlongLineClosesWithTheProtocolError) {
    for (const std::string& bad : {std::string("{\"$setc.req\":1}"), std::string(200, 'x')}) {
        TRawPeer p([](TISetcPipeOptions& o) { EchoHandlers(o); }, 100);
        WriteRaw(p.peer, bad + "\r\n");
        ASSERT_TRUE(Finishes(p.pipe->WhenClosed()));
        EXPECT_TRUE(p.pipe->GetCloseReason().Is<ESetcProtocolViolation>()) << p.pipe->GetCloseReason().ToString();
    }
}

TEST(SetcPipe, CanceledTransactionLeavesTheTableAndItsLateAnswerIsDropped) {
    TRawPeer p([](TISetcPipeOptions& o) { EchoHandlers(o); });
    auto cts = CancellationTokenSource::Create();
    auto canceled = p.pipe->SendAsync(EchoRequest("slow"), cts.GetCancellationToken());
    EXPECT_EQ(ReadRawLine(p.peer), R"({"$setc.req":1,"test.echo":"slow"})");
    EXPECT_EQ(p.pipe->OpenTransactionCount(), 1u);
    cts.Cancel();
    ASSERT_TRUE(Finishes(canceled));
    EXPECT_TRUE(canceled.IsCanceled());
    EXPECT_EQ(p.pipe->OpenTransactionCount(), 0u);
    WriteRaw(p.peer, "{\"$setc.ok\":1,\"string\":\"too late\"}\r\n");
    auto next = p.pipe->SendAsync(EchoRequest("next"));
    EXPECT_EQ(ReadRawLine(p.peer), R"({"$setc.req":2,"test.echo":"next"})");
    WriteRaw(p.peer, "{\"$setc.ok\":2,\"string\":\"ok\"}\r\n");
    EXPECT_EQ(next.Wait()->GetValue().As<std::string>(), "ok");
    EXPECT_FALSE(p.pipe->IsClosed());
}

// The caller's task takes the answer's value where the answer lands: a value
// that is no TRsp fails it with the conversion's error, a cancel cancels it,
// and the pipe goes on.
TEST(SetcPipe, ATypedRequestTakesTheValueOrItsConversionErrorOrTheCancel) {
    TRawPeer p([](TISetcPipeOptions& o) { EchoHandlers(o); });
    TRSetcPipe pipe(p.pipe);
    // Answered under the request's own convention: the answer reads as the request's text.
    auto mistyped = pipe.RequestAsync<std::int64_t>(std::string("q"), {}, "test.echo", "test.echo");
    EXPECT_EQ(ReadRawLine(p.peer), R"({"$setc.req":1,"test.echo":"q"})");
    WriteRaw(p.peer, "{\"$setc.ok\":1,\"test.echo\":\"x\"}\r\n");
    ASSERT_TRUE(Finishes(mistyped));
    EXPECT_TRUE(FaultOf(mistyped).Is<SysUtils::EInvalidOperation>()) << FaultOf(mistyped).ToString();

    auto cts = CancellationTokenSource::Create();
    auto canceled = pipe.RequestAsync<std::string>(std::string("slow"), cts.GetCancellationToken(), {}, "test.echo");
    EXPECT_EQ(ReadRawLine(p.peer), R"({"$setc.req":2,"test.echo":"slow"})");
    cts.Cancel();
    ASSERT_TRUE(Finishes(canceled));
    EXPECT_TRUE(canceled.IsCanceled());

    auto answered = pipe.RequestAsync<std::string>(std::string("next"), {}, {}, "test.echo");
    EXPECT_EQ(ReadRawLine(p.peer), R"({"$setc.req":3,"test.echo":"next"})");
    WriteRaw(p.peer, "{\"$setc.ok\":3,\"string\":\"ok\"}\r\n");
    EXPECT_EQ(answered.Wait(), "ok");

    // An answer type whose own convention is malformed, under the convention the request names.
    auto named = pipe.RequestAsync<TRMisnamed>(std::string("named"), {}, "test.named", "test.echo");
    EXPECT_EQ(ReadRawLine(p.peer), R"({"$setc.req":4,"test.echo":"named"})");
    WriteRaw(p.peer, "{\"$setc.ok\":4,\"test.named\":{\"Text\":\"a\"}}\r\n");
    EXPECT_EQ(named.Wait().Text, "a");
    EXPECT_EQ(p.pipe->OpenTransactionCount(), 0u);
    EXPECT_FALSE(p.pipe->IsClosed());
}

// A writer that has only SendAsync: the typed request takes its task's outcome.
TEST(SetcPipe, ATypedRequestOverAWriterWithOnlySendAsyncTakesItsOutcome) {
    class TWriter final : public ISetcPipeWriter {
    public:
        std::string GetName() const override { return "writer"; }
        Task<ISetcPayloadPtr> SendAsync(const ISetcRequestPtr&, const CancellationToken&) override {
            return Task<ISetcPayloadPtr>(std::shared_ptr<Threading::ITask<ISetcPayloadPtr>>(pending));
        }
        std::shared_ptr<Threading::Internals::TITaskCompletionSource<ISetcPayloadPtr>> pending =
            Threading::Internals::TITaskCompletionSource<ISetcPayloadPtr>::Create();
    };
    enum class TOutcome { Value, Fault, Cancel };
    for (bool early : {false, true})
        for (TOutcome outcome : {TOutcome::Value, TOutcome::Fault, TOutcome::Cancel}) {
            SCOPED_TRACE(std::to_string(early) + "/" + std::to_string(static_cast<int>(outcome)));
            auto writer = std::make_shared<TWriter>();
            auto complete = [&] {
                if (outcome == TOutcome::Value)
                    writer->pending->TrySetResult(TISetcPayload::CreateFrom(std::string("ok"), "string"));
                else if (outcome == TOutcome::Fault)
                    writer->pending->TrySetException(TRException::Create(SysUtils::EInvalidOperation("guasto")));
                else
                    writer->pending->TrySetCanceled();
            };
            if (early) complete();  // finished before the request looks at it
            auto task = TRSetcPipeWriter(writer).RequestAsync<std::string>(std::string("x"), {}, {}, "test.echo");
            if (!early) complete();
            ASSERT_TRUE(Finishes(task));
            if (outcome == TOutcome::Value)
                EXPECT_EQ(task.Wait(), "ok");
            else if (outcome == TOutcome::Fault)
                EXPECT_EQ(FaultOf(task).As<SysUtils::EInvalidOperation>()->Message(), "guasto");
            else
                EXPECT_TRUE(task.IsCanceled());
        }
}

// Several open requests: answers in another order, a cancel in the middle and
// an answer to nobody each reach or leave only their own entry.
TEST(SetcPipe, OpenRequestsTakeTheirOwnAnswersInAnyOrder) {
    TRawPeer p([](TISetcPipeOptions& o) { EchoHandlers(o); });
    auto cts = CancellationTokenSource::Create();
    std::vector<Task<ISetcPayloadPtr>> sent;
    for (int i = 1; i <= 5; ++i) {
        sent.push_back(p.pipe->SendAsync(EchoRequest("r" + std::to_string(i)), i == 3 ? cts.GetCancellationToken()
                                                                                   : CancellationToken()));
        EXPECT_EQ(ReadRawLine(p.peer), "{\"$setc.req\":" + std::to_string(i) + ",\"test.echo\":\"r" + std::to_string(i) + "\"}");
    }
    EXPECT_EQ(p.pipe->OpenTransactionCount(), 5u);
    cts.Cancel();
    ASSERT_TRUE(Finishes(sent[2]));
    EXPECT_TRUE(sent[2].IsCanceled());
    for (int id : {4, 3, 9, 1, 5, 2})
        WriteRaw(p.peer, "{\"$setc.ok\":" + std::to_string(id) + ",\"string\":\"a" + std::to_string(id) + "\"}\r\n");
    for (int i : {0, 1, 3, 4}) {
        ASSERT_TRUE(Finishes(sent[i])) << i;
        EXPECT_EQ(sent[i].Wait()->GetValue().As<std::string>(), "a" + std::to_string(i + 1));
    }
    EXPECT_EQ(p.pipe->OpenTransactionCount(), 0u);
    EXPECT_FALSE(p.pipe->IsClosed());
}

TEST(SetcPipe, UnwrittenRequestLeavesTheTable) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    IO::IgnoreSigPipe();
    // Output to a descriptor whose peer is gone: every write fails.
    auto in = std::make_shared<IO::THandleStream>(sv[0], true);
    int outPair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, outPair), 0);
    ::close(outPair[1]);
    auto out = std::make_shared<IO::THandleStream>(outPair[0], true);
    auto pipe = TISetcPipe::Create(TRSetcInput::Create(in), TRSetcOutput::Create(out), [](TISetcPipeOptions&) {});
    auto failed = pipe->SendAsync(EchoRequest("x"));
    ASSERT_TRUE(Finishes(failed));
    EXPECT_TRUE(FaultOf(failed).Is<IO::EInOutError>()) << FaultOf(failed).ToString();
    EXPECT_EQ(pipe->OpenTransactionCount(), 0u);
    ::shutdown(sv[0], SHUT_RDWR);
    pipe->CloseAsync().Sync();
    ::close(sv[1]);
}

// A close asked for by another thread (the child's end seen by its watcher)
// cancels the stop token first and sweeps the open requests after; a listener
// that ends in between must not take them away unanswered.
TEST(SetcPipe, ARequestOpenWhenTheListenerEndsBeforeTheCloserSweepsGetsTheClose) {
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false, closerHeld = false, listenerEnded = false;
    // Holds the closer between the stop token and the sweep until the listener ended.
    auto sink = std::make_shared<Logging::TIZelLogToProcSink>(
        [&](const Logging::TRZelLogMessage& m) {
            if (m.Content != "Richiesta chiusura della pipe") return;
            std::unique_lock guard(lock);
            if (!armed) return;
            armed = false;
            closerHeld = true;
            changed.notify_all();
            changed.wait(guard, [&] { return listenerEnded; });
        },
        false);
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    auto pipe = PipeOn(sv[0], [&](TISetcPipeOptions& o) {
        EchoHandlers(o);
        o.SetLogger(Logging::TRZelLogger::Create(sink));
    });
    pipe->GetPipeClosedEvent().Subscribe(Patterns::Event::MakeEventHandler<ISetcPipeCloseEventArgs>(
        [&](void*, const std::shared_ptr<ISetcPipeCloseEventArgs>&) {
            std::lock_guard guard(lock);
            listenerEnded = true;
            changed.notify_all();
        }));
    auto pending = pipe->SendAsync(EchoRequest("never answered"));
    EXPECT_EQ(ReadRawLine(sv[1]), R"({"$setc.req":1,"test.echo":"never answered"})");
    {
        std::lock_guard guard(lock);
        armed = true;
    }
    std::thread closer([&] { pipe->RequestClose(); });
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return closerHeld; });
    }
    ::close(sv[1]);  // the peer's end: the listener reads the end of input and stops
    closer.join();
    // Every waiter was woken by the time the close returned: nothing to wait for.
    ASSERT_TRUE(pending.IsCompleted());
    EXPECT_TRUE(FaultOf(pending).Is<ESetcPipeClosed>()) << FaultOf(pending).ToString();
    EXPECT_EQ(pipe->OpenTransactionCount(), 0u);
    pipe->CloseAsync().Sync();
}

// The peer goes and the listener, closing, runs a handler that drops the pipe's last
// owner: the listener goes on in a pipe that is still there and tells its close.
TEST(SetcPipe, AClosingHandlerThatDropsThePipesLastOwnerLeavesTheListenerAPipe) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    std::shared_ptr<TISetcPipe> owner = PipeOn(sv[0], [](TISetcPipeOptions& o) { EchoHandlers(o); });
    const std::weak_ptr<TISetcPipe> weak = owner;
    std::shared_ptr<TISetcPipe>* last = &owner;
    std::mutex m;
    std::condition_variable cv;
    bool dropped = false, closed = false;
    owner->GetPipeClosingEvent().Subscribe(Patterns::Event::MakeEventHandler<ISetcPipeCloseEventArgs>(
        [last, &m](void*, const std::shared_ptr<ISetcPipeCloseEventArgs>&) {
            std::shared_ptr<TISetcPipe> gone;
            {
                std::lock_guard l(m);
                gone.swap(*last);
            }
        }));
    owner->GetPipeClosedEvent().Subscribe(Patterns::Event::MakeEventHandler<ISetcPipeCloseEventArgs>(
        [&](void*, const std::shared_ptr<ISetcPipeCloseEventArgs>&) {
            std::lock_guard l(m);
            dropped = *last == nullptr;
            closed = true;
            cv.notify_all();
        }));
    ::close(sv[1]);
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return closed; }));
    EXPECT_TRUE(dropped) << "the last owner went before the listener told the close";
    EXPECT_TRUE(weak.expired());
}
