/*
 * Pins what callers of the logging unit can observe: the text a message renders to, the source
 * names loggers compose, and what a logging call returns or throws. Most tests give a logger a
 * sink made from a lambda, log through it, then inspect the vector, counter or list the lambda
 * filled. The TZ variable and the exception capture hook are process-wide, so the tests that
 * change them put them back before their assertions run.
 */
#include <gtest/gtest.h>

#include <thread>

#include "libs/foundation/core/ZelXDK.Logging.Internals.h"
#include "libs/foundation/core/ZelXDK.Logging.h"

using namespace ZelXDK;
using namespace ZelXDK::Logging;

namespace ZelXDK::Demo {
// Its qualified name is the expected source text "ZelXDK.Demo.TProgram" further down, so renaming
// it or moving it to another namespace breaks that test.
struct TProgram {};
}  // namespace ZelXDK::Demo

namespace {

// The sink's lambda holds this, so a Recorder must stay in place and outlive the loggers built on
// its sink.
struct Recorder {
    std::vector<TRZelLogMessage> messages;
    std::shared_ptr<IZelLogSink> Sink() {
        return std::make_shared<TIZelLogToProcSink>([this](const TRZelLogMessage& m) { messages.push_back(m); },
                                                    true);
    }
};

}  // namespace

TEST(LogMessageTest, SeverityLabels) {
    struct Case {
        int severity;
        // Values outside 1 to 5 share the label "[-]", on both sides of the range.
        const char* label;
    } cases[] = {{0, "[-]"}, {1, "[d]"}, {2, "[I]"}, {3, "[W]"}, {4, "[E]"}, {5, "[F]"}, {6, "[-]"}, {255, "[-]"}};
    for (const auto& c : cases)
        EXPECT_EQ(TRZelLogMessage::SeverityToString(static_cast<TZelLogSeverity>(c.severity)), c.label);
}

TEST(LogMessageTest, TextFormIndentsContinuationLinesAndDropsCR) {
    // The CR vanishes and the LF opens a continuation line indented by two spaces. The null
    // exception adds no line of its own.
    auto msg = TRZelLogMessage::Create(TTZelLogSeverity::Information, "S", nullptr, "a\r\nb");
    EXPECT_EQ(msg.ToString(false), "[I] [S]: a\n  b");

    auto withEx = TRZelLogMessage::Create(TTZelLogSeverity::Warning, "S",
                                          std::make_exception_ptr(Exceptions::EZelException("boom")), "text");
    // Fatal on failure, because the next lines dereference Exception.
    ASSERT_TRUE(withEx.Exception);
    EXPECT_EQ(withEx.Exception->ClassName(), "EZelException");
    EXPECT_EQ(withEx.Exception->QualifiedClassName(), "ZelXDK.Exceptions.Internals.EZelException");
    EXPECT_EQ(withEx.Exception->GetMessage(), "boom");
    // The exception follows the text on its own line, as the short class name in brackets and then
    // the message, with the same indent as a continuation line.
    EXPECT_EQ(withEx.ToString(false), "[W] [S]: text\n  [EZelException] boom");
}

TEST(LogMessageTest, TimestampIsUtcFromTheProcessClock) {
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned. Afterwards saved serves
    // only to tell an unset variable from a set one.
    std::string previous = saved ? saved : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    // With the zone forced to UTC, local time and UTC coincide, so 10:00 on the fixed clock must
    // print as 10:00 with a Z on a machine in any zone.
    zel::ScopedClock clock(std::make_shared<zel::FixedClock>(zel::EncodeDateTime(2024, 5, 1, 10, 0, 0, 0)));
    auto msg = TRZelLogMessage::Create(TTZelLogSeverity::Error, "App", nullptr, "x");
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library rereads TZ here, so later tests see the restored zone.
    tzset();
    EXPECT_EQ(msg.ToString(true), "[E] 2024-05-01T10:00:00.000Z[App]: x");
}

TEST(LoggerTest, EmptyLoggerIgnoresCallsAndReturnsTheException) {
    TRZelLogger logger;
    auto ex = std::make_exception_ptr(Exceptions::EZelException("x"));
    // Even without a sink the exception comes back, so a caller can log and rethrow in one
    // expression whether or not logging is set up.
    EXPECT_EQ(logger.LogError(ex, "m"), ex);
    EXPECT_EQ(logger.Log(ex, 3, "m %d", 1), ex);
    EXPECT_NO_THROW(logger.LogInformation("m"));
}

TEST(LoggerTest, SourcesOfLoggersAndSubLoggers) {
    Recorder rec;
    auto root = TRZelLogger::Create("App", rec.Sink());
    EXPECT_EQ(TRZelLogger::Create(root, "Db").Source(), "App.Db");
    // CreateSubLogger accepts an empty name and leaves the trailing dot, while Create with a
    // parent refuses one, as the next block shows.
    EXPECT_EQ(root.CreateSubLogger("").Source(), "App.");
    try {
        TRZelLogger::Create(root, "");
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL();
    } catch (const SysUtils::EArgumentException& e) {
        EXPECT_STREQ(e.what(), "subSource: Prevista stringa non vuota");
    }
    EXPECT_EQ(TRZelLogger::CreateFor<Demo::TProgram>(nullptr).Source(), "ZelXDK.Demo.TProgram");
    EXPECT_EQ(TRZelLogger::Create(nullptr).Source(), "zel_foundation_core_tests");
    // A sub-logger shares its parent's sink; only the source differs.
    EXPECT_EQ(TRZelLogger::Create(root, "Db").Sink(), root.Sink());
}

TEST(LoggerTest, LevelWritersFormatAndAttach) {
    Recorder rec;
    auto log = TRZelLogger::Create("S", rec.Sink());
    log.LogTrace("t");
    log.LogDebug("d %s", "x");
    log.LogInformation("n=%d", 5);
    log.LogWarning("w");
    log.LogError("e");
    log.LogFailure("f");
    log.LogCritical("c");
    try {
        throw Exceptions::EZelException("bad");
    } catch (...) {
        // The returned pointer is the one passed in, so rethrowing it raises the original type.
        EXPECT_THROW(std::rethrow_exception(log.LogError(std::current_exception(), "ctx %d", 7)),
                     Exceptions::EZelException);
    }
    // Seven plain calls plus the one in the handler. It is fatal because index 7 is read below.
    ASSERT_EQ(rec.messages.size(), 8u);
    std::vector<int> severities;
    for (auto& m : rec.messages) severities.push_back(m.Severity);
    // LogError and LogFailure both give 4, and LogCritical gives 5. The final 4 is the LogError
    // with the exception attached.
    EXPECT_EQ(severities, (std::vector<int>{0, 1, 2, 3, 4, 4, 5, 4}));
    EXPECT_EQ(rec.messages[1].Content, "d x");
    EXPECT_EQ(rec.messages[2].Content, "n=5");
    EXPECT_EQ(rec.messages[7].ToString(false), "[E] [S]: ctx 7\n  [EZelException] bad");
    EXPECT_FALSE(rec.messages[0].Exception);
}

TEST(LoggerTest, SinkExceptionReachesTheCaller) {
    auto log = TRZelLogger::Create(
        "S", std::make_shared<TIZelLogToProcSink>([](const TRZelLogMessage&) { throw std::runtime_error("sink"); },
                                                  false));
    // The logger does not absorb what its sink throws, so a logging call can itself fail.
    EXPECT_THROW(log.LogInformation("x"), std::runtime_error);
}

TEST(LoggerTest, MultipleSinksInOrderAndCaptureHook) {
    std::vector<std::string> order;
    auto a = std::make_shared<TIZelLogToProcSink>([&](const TRZelLogMessage&) { order.push_back("a"); }, false);
    auto b = std::make_shared<TIZelLogToProcSink>([&](const TRZelLogMessage&) { order.push_back("b"); }, false);
    std::vector<std::shared_ptr<IZelLogSink>> list{a, b};
    auto multi = std::make_shared<TIZelLogToMultipleSinks>(list);
    list.clear();  // the sink keeps its own copy
    TRZelLogger::Create("S", multi).LogWarning("x");
    // Sinks run in list order.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));

    struct Own : IZelLoggedException {
        std::string ClassName() const override { return "C"; }
        std::string QualifiedClassName() const override { return "A.B.C"; }
        std::string GetMessage() const override { return "m"; }
        std::string ToString() const override { return "own"; }
    };
    // While installed, the hook's object replaces the default description of an exception. Its
    // ToString text then appears under the message with the usual indent.
    SetExceptionCapture([](const std::exception_ptr&) { return std::make_shared<Own>(); });
    auto msg = TRZelLogMessage::Create(2, "S", std::make_exception_ptr(std::runtime_error("r")), "x");
    // The message was built while the hook was active and keeps the captured object, so removing
    // the hook here does not alter the text checked next.
    SetExceptionCapture(nullptr);
    EXPECT_EQ(msg.ToString(false), "[I] [S]: x\n  own");
}

TEST(LoggerTest, SynchronisedProcSinkSerialisesThreads) {
    int count = 0;  // unguarded on purpose: the sink's lock must protect it
    auto log = TRZelLogger::Create("S", std::make_shared<TIZelLogToProcSink>([&](const TRZelLogMessage&) { ++count; }, true));
    std::vector<std::thread> threads;
    // Four threads of 250 calls give 1000. Each thread has its own copy of the logger, but the
    // copies lead to one sink and so to one lock.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([log] {
            for (int i = 0; i < 250; ++i) log.LogInformation("x");
        });
    // The joins must come before count is read, and before it goes out of scope while threads
    // still refer to it.
    for (auto& t : threads) t.join();
    EXPECT_EQ(count, 1000);
}

TEST(DebuggerSinkTest, SingleInstanceSilentWhenNotDebugging) {
    EXPECT_EQ(Internals::TIZelLogToDebuggerSink::Create(), Internals::TIZelLogToDebuggerSink::GetInstance());
    ::testing::internal::CaptureStderr();
    auto log = TRZelLogger::Create("S", Internals::TIZelLogToDebuggerSink::GetInstance());
    log.LogTrace("below the minimum");
    log.LogWarning("w");
    auto out = ::testing::internal::GetCapturedStderr();
    // Only the warning may appear, and only with a debugger: the trace message falls under the
    // sink's minimum in either case.
    EXPECT_EQ(out, Internals::IsDebugging::Enabled ? "[W] [S]: w\n" : "");
}
