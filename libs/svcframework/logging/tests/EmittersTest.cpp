/*
 * Checks what the emitters produce from an entry: the exact bytes of console and JSON lines, the
 * debug line, the memory queue, and the entries an adapter makes from calls to another logging
 * interface. A fixed date-time lets whole lines be compared. The console and stream tests read
 * their target only after the emitter has been destroyed, because by then the entries it accepted
 * have been written.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "libs/svcframework/core/Zel.IO.Impl.h"
#include "libs/svcframework/logging/Zel.Logging.Impl.h"
#include "libs/svcframework/logging/tests/TestSupport.h"

using namespace Zel::Logging;
using namespace Zel::Logging::Impl;

namespace {

// Read as UTC this is 1704164645678 ms since 1970, the "t" value expected in the JSON lines.
// Console and debug lines show it without the milliseconds.
const zel::TDateTime When = zel::EncodeDateTime(2024, 1, 2, 3, 4, 5, 678);

IZelLogEntryPtr Entry(TZelLogSeverity sev, std::string source, std::string message) {
    return std::make_shared<TIZelLogEntry>(When, sev, std::move(source), std::move(message));
}

// Runs one console line through a writer over a temporary file.
std::string ConsoleLine(const IZelLogEntryPtr& entry, bool colored) {
    std::FILE* f = std::tmpfile();
    {
        auto writer = std::make_shared<Zel::IO::Impl::TIZelConsoleWriter>(::fileno(f), colored);
        TIZelLogConsoleEmitter emitter({colored, true, false}, writer);
        emitter.Write(entry);
    }
    // The writer worked on the descriptor directly and moved the file offset that f shares, so
    // reading has to go back to the start first.
    std::rewind(f);
    std::string out;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

// Reading moves the stream's position, so a caller that appends afterwards must set the position
// itself.
std::string StreamText(Zel::Classes::TStream& s) {
    s.SetPosition(0);
    auto bytes = s.ReadToEnd();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(ConsoleEmitter, PlainLineGolden) {
    EXPECT_EQ(ConsoleLine(Entry(ZelLogInfo, "app.srv", "x"), false), "[ 2024-01-02 03:04:05 I:  app.srv ] x\n");
    // The "--" marker fills the same two columns as "I:", so the source starts in the same place
    // on both lines.
    EXPECT_EQ(ConsoleLine(Entry(ZelLogDiag, "app", "d"), false), "[ 2024-01-02 03:04:05 --  app ] d\n");
}

TEST(ConsoleEmitter, ColouredLineGolden) {
    // Bright white date-time, source bright white on cyan, message bright cyan.
    EXPECT_EQ(ConsoleLine(Entry(ZelLogInfo, "app.srv", "x"), true),
              "\r\x1b[2K\x1b[0m\x1b[0;97m2024-01-02 03:04:05 \x1b[0m\x1b[0;97m\x1b[0;97;46m app.srv \x1b[0m \x1b[0;96mx"
              "\x1b[0m\n");
    // Any other severity: grey background, bright white message.
    EXPECT_EQ(ConsoleLine(Entry(7, "a", "m"), true),
              "\r\x1b[2K\x1b[0m\x1b[0;97m2024-01-02 03:04:05 \x1b[0m\x1b[0;97m\x1b[0;97;100m a \x1b[0m \x1b[0;97mm"
              "\x1b[0m\n");
}

TEST(StreamEmitter, JsonLinesWithBomOnlyOnEmptyStream) {
    // The expected "t" values hold only when the date-time is read as UTC, so the zone is set
    // before anything is written.
    SvcLoggingTest::UseUtc();
    auto* mem = new Zel::Classes::TMemoryStream();
    auto rc = Zel::Core::Impl::TIZelRC<Zel::Classes::TStream>::Create(mem, true);
    {
        TIZelLogStreamEmitter emitter(rc);
        emitter.Write(Entry(ZelLogDiag, "app.srv", "a \"q\"\nè"));
        emitter.Write(Entry(7, "app", "b"));
    }
    // Diagnostic severity, 255 as an unsigned byte, is written as -1, while 7 stays 7. Quotes and
    // line feeds are escaped, è stays as its two UTF-8 bytes, and each line ends in CR LF.
    const std::string first =
        "\xEF\xBB\xBF{\"t\":1704164645678,\"g\":-1,\"s\":\"app.srv\",\"m\":\"a \\\"q\\\"\\n\xC3\xA8\"}\r\n"
        "{\"t\":1704164645678,\"g\":7,\"s\":\"app\",\"m\":\"b\"}\r\n";
    EXPECT_EQ(StreamText(*mem), first);

    // The second emitter starts on a stream that already has content, so its line must follow
    // without another byte order mark.
    mem->Seek(0, Zel::Classes::TSeekOrigin::soEnd);
    {
        TIZelLogStreamEmitter emitter(rc);
        emitter.Write(Entry(ZelLogFail, "x", "c"));
    }
    EXPECT_EQ(StreamText(*mem), first + "{\"t\":1704164645678,\"g\":4,\"s\":\"x\",\"m\":\"c\"}\r\n");
}

TEST(StreamEmitter, KeepsOrderOfManyEntries) {
    auto* mem = new Zel::Classes::TMemoryStream();
    auto rc = Zel::Core::Impl::TIZelRC<Zel::Classes::TStream>::Create(mem, true);
    auto root = TIZelRootLogger::Create("app");
    TIZelLogStreamEmitter::InjectNew(*root, rc, "file");
    for (int i = 0; i < 500; ++i) root->GetLogger()->LogInformation("%d", {i});
    root.reset();  // releases the emitter: it writes what it accepted
    std::string text = StreamText(*mem);
    std::size_t at = 0;
    for (int i = 0; i < 500; ++i) {
        // Searching on from the last hit proves the order, and the quotes around the number keep 1
        // from matching 10.
        auto pos = text.find("\"m\":\"" + std::to_string(i) + "\"", at);
        ASSERT_NE(pos, std::string::npos) << i;
        at = pos;
    }
}

TEST(MemoryAndDebugEmitters, EmptyReadAndDebugLine) {
    TIZelLogMemoryEmitter mem;
    // Starts non-null on purpose: the failed TryRead must clear it.
    IZelLogEntryPtr e = Entry(0, "a", "b");
    EXPECT_FALSE(mem.TryRead(e));
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(TIZelLogDebugEmitter::FormatLine(*Entry(ZelLogWarn, "app.srv", "m")), "W: 2024-01-02 03:04:05 app.srv: m\n");
}

#include "libs/svcframework/logging/Zel.Logging.Impl.SDK2.h"

TEST(SDK2Adapter, ForwardsFoundationMessagesWithTheirSource) {
    auto root = TIZelRootLogger::Create("app");
    // The entries carry the source eshop.worker, not one below app, so the key for eshop applies
    // to them. Without the level of -1 the debug message would be filtered out.
    root->AttachConfig(std::make_shared<SvcLoggingTest::MapConfig>(
        std::map<std::string, std::string>{{"source.eshop.minLevel", "-1"}}));
    auto mem = std::make_shared<TIZelLogMemoryEmitter>();
    root->RegisterEmitter("mem", mem);
    auto sink = TIZelLogSDK2Adapter::Create(root->GetLogger()->GetSubLogger("eshop"));
    auto log = ZelXDK::Logging::TRZelLogger::Create("eshop.worker", sink);
    log.LogInformation("avviato");
    log.LogWarning("lento");
    log.LogError("fallito");
    log.LogDebug("dettaglio");
    std::vector<std::pair<int, std::string>> got;
    IZelLogEntryPtr e;
    while (mem->TryRead(e)) {
        EXPECT_EQ(e->GetSource(), "eshop.worker");
        got.emplace_back(e->GetSeverity(), e->GetMessage());
    }
    EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{
                       {ZelLogInfo, "avviato"}, {ZelLogWarn, "lento"}, {ZelLogFail, "fallito"}, {ZelLogDiag, "dettaglio"}}));
}
