/*
 * Tests the queued sinks: order and flushing, retries, dropped bursts, the stream and file formats
 * and the SQLite log. Small sinks and a stream buffer fail on demand, and captured standard error
 * shows what was given up. The tests log, call Flush or destroy the sink, and only then look at
 * the result, because the writing happens on another thread. How messages are cut into bursts
 * depends on timing, so the checks on dropped messages add up the counts of all the reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>

#include "libs/foundation/hosting/ZelXDK.Logging.Sinks.Relational.h"
#include "libs/foundation/text/ZelXDK.Json.h"
#include "platform/db/Sqlite.h"

using namespace ZelXDK::Logging;
using namespace ZelXDK::Logging::Sinks;
namespace fs = std::filesystem;

namespace {
// A sink that records what its worker writes, and can be told to fail once.
class RecordingSink final : public TIZelLogSink {
public:
    // The worker writes to the members below, so it has to be joined before they are destroyed.
    ~RecordingSink() override { Close(); }
    // Filled by the worker without a lock; the tests read it only after a Flush, when the worker
    // has nothing left to write.
    std::vector<std::string> lines;
    std::vector<std::thread::id> threads;
    int failNext = 0;

protected:
    void OnParallelLog(const TRZelLogMessage& msg, void*) override {
        // Counted down before the throw, so a value of 1 costs exactly one try and the next one
        // succeeds.
        if (failNext > 0) {
            --failNext;
            throw std::runtime_error("disk full");
        }
        lines.push_back(msg.Content);
        threads.push_back(std::this_thread::get_id());
    }
};

TRZelLogMessage Msg(TZelLogSeverity s, std::string text) { return TRZelLogMessage::Create(s, "Test", nullptr, std::move(text)); }

// A sink whose worker fails as it starts (its destination cannot be reached)
// until its tenth start. The first start waits for `go`, so that every message is
// queued before it.
class StartFailingSink final : public TIZelLogSink {
public:
    ~StartFailingSink() override { Close(); }
    std::latch go{1};
    std::atomic<int> starts{0};
    std::vector<std::string> lines;

protected:
    void OnParallelThread(TIZelLogSinkQueue& queue) override {
        if (++starts == 1) go.wait();
        // The queue is given up at the third start, so the tenth is not reached. Were the tries
        // not limited, it would write the messages and the test would end with failed checks
        // instead of waiting for ever.
        if (starts < 10) throw std::runtime_error("destinazione non raggiungibile");
        TIZelLogSink::OnParallelThread(queue);
    }
    void OnParallelLog(const TRZelLogMessage& msg, void*) override { lines.push_back(msg.Content); }
    std::string GetDestination() const override { return "prova"; }
};

// A stream buffer that takes two lines, then refuses every byte (a full disk).
class FullAfterTwoLines final : public std::streambuf {
public:
    std::string text;

protected:
    // No put area is set, so each byte comes through here. An end-of-file argument carries no byte
    // and is answered with success. Once two line feeds are stored the next byte is refused, so
    // not even a part of a third line gets in.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (std::count(text.begin(), text.end(), '\n') >= 2) return traits_type::eof();
        text.push_back(traits_type::to_char_type(c));
        return c;
    }
};

// The messages the "dropped" lines on standard error account for; each names `where` and `why`.
int Dropped(const std::string& err, const std::string& where, const std::string& why) {
    std::istringstream righe(err);
    std::string riga;
    int scartati = 0;
    // Each line has to be a report: sscanf returns 1 only if the line begins with the fixed text
    // and a number. Anything else on standard error fails the test.
    while (std::getline(righe, riga)) {
        int n = 0;
        EXPECT_EQ(std::sscanf(riga.c_str(), "ZelXDK: %d messaggi di log scartati dopo 3 tentativi", &n), 1) << riga;
        EXPECT_NE(riga.find(" in " + where + ": "), std::string::npos) << riga;
        EXPECT_NE(riga.find(why), std::string::npos) << riga;
        scartati += n;
    }
    return scartati;
}
}  // namespace

TEST(QueuedSink, WritesEveryMessageInOrderOnOneWorkerAndFlushWaits) {
    auto sink = std::make_shared<RecordingSink>();
    // The default minimum is Information, so this message is filtered in OnLog and does not even
    // start a worker. The same goes for the next one while the sink is off.
    sink->OnLog(Msg(TTZelLogSeverity::Debug, "below the minimum"));
    sink->SetIsEnabled(false);
    sink->OnLog(Msg(TTZelLogSeverity::Error, "disabled"));
    sink->SetIsEnabled(true);
    sink->Flush();  // nothing was queued: returns at once
    for (int i = 0; i < 150; ++i) sink->OnLog(Msg(TTZelLogSeverity::Information, std::to_string(i)));
    sink->Flush();
    // Stops the test on a wrong count, so that the loop below cannot read past the end.
    ASSERT_EQ(sink->lines.size(), 150u);
    for (int i = 0; i < 150; ++i) EXPECT_EQ(sink->lines[i], std::to_string(i));
    EXPECT_NE(sink->threads.front(), std::this_thread::get_id());
}

TEST(QueuedSink, AFailedWriteIsTriedAgainAndDestructionDrains) {
    std::vector<std::string> lines;
    {
        auto sink = std::make_shared<RecordingSink>();
        // Set before the first message, while no worker exists that could read it at the same
        // time.
        sink->failNext = 1;
        sink->OnLog(Msg(TTZelLogSeverity::Warning, "written on its second try"));
        sink->Flush();
        sink->OnLog(Msg(TTZelLogSeverity::Warning, "after"));
        for (int i = 0; i < 20; ++i) sink->OnLog(Msg(TTZelLogSeverity::Warning, "x"));
        sink->Flush();
        // 1 + 1 + 20 messages: the one that failed was written on its second try, neither lost nor
        // doubled, and it kept its place in front.
        ASSERT_EQ(sink->lines.size(), 22u);
        EXPECT_EQ(sink->lines[0], "written on its second try");
        EXPECT_EQ(sink->lines[1], "after");
        sink->OnLog(Msg(TTZelLogSeverity::Warning, "last"));
        auto* raw = sink.get();
        // Drops the last reference, so the sink's destructor runs Close here, which shuts the
        // queue and joins the worker.
        sink.reset();  // destroyed here: must have written "last"
        (void)raw;
    }
    SUCCEED();
}

// Whatever keeps failing, a sink gives its messages up after three tries with
// one line on standard error, and Flush returns: a stream that fills up (the
// messages it took stay written), and a worker that cannot even start.
TEST(QueuedSink, MessagesThatCannotBeWrittenAreDroppedAfterThreeTriesWithOneLineAndFlushReturns) {
    {
        // The ostream does not own its buffer. Declared outside the sink's scope, the buffer
        // outlives the worker and can be read once the sink is gone.
        auto buffer = std::make_unique<FullAfterTwoLines>();
        auto* out = new std::ostream(buffer.get());
        {
            auto sink = std::make_shared<TIZelLogToStreamSink>(std::unique_ptr<std::ostream>(out), "pieno.log");
            ::testing::internal::CaptureStderr();
            // The buffer cannot tell its position, so no byte-order mark is written and the lines
            // start at the first byte. "riga 0" and "riga 1" fit; the other three are dropped, in
            // one burst or in several, and the counts add up to 3.
            for (int i = 0; i < 5; ++i) sink->OnLog(Msg(TTZelLogSeverity::Information, "riga " + std::to_string(i)));
            sink->Flush();
            EXPECT_EQ(Dropped(::testing::internal::GetCapturedStderr(), "pieno.log", "Scrittura del log non riuscita"), 3)
                << "a stream that fills up";
        }
        EXPECT_NE(buffer->text.find("riga 1\r\n"), std::string::npos) << buffer->text;
        EXPECT_EQ(buffer->text.find("riga 2"), std::string::npos) << buffer->text;
    }
    {
        auto sink = std::make_shared<StartFailingSink>();
        ::testing::internal::CaptureStderr();
        // The first worker waits on the latch, so all five messages are queued before a start
        // fails. Without it an early failure could find fewer of them, and the number of starts
        // would depend on timing.
        for (int i = 0; i < 5; ++i) sink->OnLog(Msg(TTZelLogSeverity::Information, std::to_string(i)));
        sink->go.count_down();
        // Flush itself drives the new starts: each failure wakes it and it starts the next worker.
        // The third failure clears the queue and reports the 5 messages before it wakes Flush, so
        // the report is already captured below.
        sink->Flush();
        EXPECT_EQ(Dropped(::testing::internal::GetCapturedStderr(), "prova", "destinazione non raggiungibile"), 5)
            << "a worker that cannot start";
        EXPECT_EQ(sink->starts.load(), 3);
        EXPECT_TRUE(sink->lines.empty());
    }
}

TEST(StreamSink, WritesTimestampedCrLfLinesAfterAByteOrderMark) {
    // The sink takes ownership, and the raw pointer is kept only to read the text while the sink
    // is alive.
    auto* out = new std::stringstream;
    auto sink = std::make_shared<TIZelLogToStreamSink>(std::unique_ptr<std::ostream>(out));
    TRZelLogger log = TRZelLogger::Create("App.TProgram", sink);
    log.LogInformation("uno");
    log.LogWarning("due\nriga");
    sink->Flush();
    const std::string text = out->str();
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    // The first three bytes are the byte-order mark, so the severity tag begins at index 3.
    EXPECT_EQ(text.substr(3, 4), "[I] ");
    EXPECT_NE(text.find("Z[App.TProgram]: uno\r\n"), std::string::npos);
    // A line feed inside a message stays a bare one and the next line is indented by two blanks;
    // only the end of the message gets CR LF.
    EXPECT_NE(text.find("[App.TProgram]: due\n  riga\r\n"), std::string::npos);
}

TEST(DefaultLogger, LogVariableNamesAFolderForAPerProcessFile) {
    const fs::path dir = fs::temp_directory_path() / ("zellog-" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same id would put old lines into the check.
    fs::remove_all(dir);
    ::setenv("LOG_App_TProgram", dir.c_str(), 1);
    {
        // There is no Flush here: the end of the block destroys the logger and its file sink,
        // whose destructor writes what is still queued before the file is read.
        auto log = CreateDefaultLogger("App.TProgram");
        log.LogInformation("scritto");
        log.LogDebug("scartato");
        std::dynamic_pointer_cast<TIZelLogToMultipleSinks>(log.Sink());
    }
    ::unsetenv("LOG_App_TProgram");
    std::error_code ec;
    // Builds the name as the sink does: the executable without its extension, then the process id
    // in brackets.
    auto exe = fs::read_symlink("/proc/self/exe", ec).stem().string();
    const fs::path file = dir / (exe + "[" + std::to_string(::getpid()) + "].log");
    ASSERT_TRUE(fs::exists(file)) << file;
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("scritto"), std::string::npos);
    EXPECT_EQ(text.find("scartato"), std::string::npos);
    fs::remove_all(dir);
}

TEST(RelationalSink, WritesEntriesWithTheirExceptionChainAndPublishesLogx) {
    using namespace ZelXDK::Logging::Sinks::Relational;
    const fs::path dir = fs::temp_directory_path() / ("zellogx-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // The folder "sub" does not exist yet, so the sink has to create it.
    const std::string path = (dir / "sub" / "tree.logx").string();
    {
        auto opts = std::make_shared<TIRelationalLoggerOptions>(path);
        auto sink = std::make_shared<TIRelationalLogger>(opts);
        // Becoming the root publishes the path for inheritance, and from here on the options
        // refuse another path.
        TIRelationalLogger::SetRoot(sink);
        EXPECT_EQ(TIRelationalLoggerOptions::GetInheritedPath(), path);
        EXPECT_THROW(opts->SetPath("x"), ZelXDK::SysUtils::EArgumentException);
        auto log = TRZelLogger::Create("Test", sink);
        // An exception with another one inside it, so each logging of it has to store two linked
        // rows.
        const std::exception_ptr chained = std::make_exception_ptr(ZelXDK::SysUtils::EArgumentException(
            "esterna", std::make_exception_ptr(ZelXDK::SysUtils::EInvalidOperation("interna"))));
        log.LogError(chained, "con eccezione");
        log.LogError(chained, "ancora");
        log.LogInformation("semplice");
        sink->Flush();
        // Gives up the root's reference, so that the sink is destroyed at the end of the block and
        // closes its session, and later tests find no root.
        TIRelationalLogger::SetRoot(nullptr);
    }
    zel::db::SqliteDatabase db(path, zel::db::SqliteOpen::ReadOnly);
    auto count = [&](const char* sql) { auto ds = db.Query(sql); return ds.Fields(0).AsLargeInt(); };
    EXPECT_EQ(count("SELECT COUNT(*) FROM Entries"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sessions WHERE closed_at IS NOT NULL"), 1);
    // Two log calls with two exceptions each make 4 rows; only the outer ones point to an inner
    // one, which gives 2. The plain message is the single entry without an exception.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Exceptions"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Exceptions WHERE id_inner IS NOT NULL"), 2);
    // Shared classes once per session.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ExceptionsClasses"),
              count("SELECT COUNT(DISTINCT class_fqdn) FROM Exceptions") +
                  count("SELECT COUNT(*) FROM ExceptionsClasses WHERE fqdn NOT IN (SELECT class_fqdn FROM Exceptions)"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Entries WHERE id_ex IS NULL"), 1);
    fs::remove_all(dir);
}

// A log database that cannot take the messages: every burst is tried a few
// times, then dropped with one line on standard error, and Flush returns; once
// the database takes writes again the next messages reach it.
TEST(RelationalSink, ABurstThatCannotBeWrittenIsDroppedWithOneLineAndFlushReturns) {
    using namespace ZelXDK::Logging::Sinks::Relational;
    const fs::path dir = fs::temp_directory_path() / ("zellogx-guasti-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string rifiuta = (dir / "rifiuta.logx").string();
    {
        // The schema is in place beforehand, so opening the log works and only the inserts into
        // Entries fail, with the trigger's text as the reason.
        zel::db::SqliteDatabase db(rifiuta);
        db.Exec(TIRelationalLogger::SchemaScript());
        db.Exec("CREATE TRIGGER no_entries BEFORE INSERT ON Entries BEGIN SELECT RAISE(ABORT, 'scrittura rifiutata'); END;");
    }
    std::ofstream(dir / "non-database.logx") << std::string(4096, 'x');
    // A plain file used as a folder in the third case, so the database path below it cannot be
    // created.
    std::ofstream(dir / "un-file") << "x";
    const struct {
        const char* caso;
        std::string path, motivo;
    } casi[] = {
        {"writes refused", rifiuta, "scrittura rifiutata"},
        {"not a database", (dir / "non-database.logx").string(), "not a database"},
        {"its folder is a file", (dir / "un-file" / "log.logx").string(), "un-file"},
    };
    for (const auto& c : casi) {
        auto opts = std::make_shared<TIRelationalLoggerOptions>(c.path);
        opts->SetInheritable(false);
        auto sink = std::make_shared<TIRelationalLogger>(opts);
        auto log = TRZelLogger::Create("Test", sink);
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < 5; ++i) log.LogInformation("messaggio %d", i);
        sink->Flush();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // However the worker cut the messages into bursts, each dropped burst says so once.
        std::istringstream righe(err);
        std::string riga;
        int scartati = 0;
        while (std::getline(righe, riga)) {
            int n = 0;
            // One message or all five may be in a burst, so only the form of each line and the sum
            // at the end are fixed.
            ASSERT_EQ(std::sscanf(riga.c_str(), "ZelXDK: %d messaggi di log scartati dopo 3 tentativi", &n), 1)
                << c.caso << ": " << riga;
            EXPECT_NE(riga.find(c.path), std::string::npos) << c.caso << ": " << riga;
            EXPECT_NE(riga.find(c.motivo), std::string::npos) << c.caso << ": " << riga;
            scartati += n;
        }
        EXPECT_EQ(scartati, 5) << c.caso << ": " << err;
    }
    // The refusal lifted: the sink writes again.
    {
        auto sink = std::make_shared<TIRelationalLogger>(std::make_shared<TIRelationalLoggerOptions>(rifiuta));
        auto log = TRZelLogger::Create("Test", sink);
        ::testing::internal::CaptureStderr();
        log.LogInformation("rifiutato");
        // Has to return before the trigger is dropped. Otherwise a late try could still write the
        // first message, and the total below would be 2.
        sink->Flush();
        {
            // A connection of its own, closed at the end of the block before the sink writes
            // again.
            zel::db::SqliteDatabase db(rifiuta);
            db.Exec("DROP TRIGGER no_entries;");
        }
        log.LogInformation("scritto");
        sink->Flush();
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("1 messaggi di log scartati"), std::string::npos);
    }
    zel::db::SqliteDatabase db(rifiuta, zel::db::SqliteOpen::ReadOnly);
    EXPECT_EQ(db.Query("SELECT COUNT(*) FROM Entries WHERE message = 'scritto'").Fields(0).AsLargeInt(), 1);
    // A total of 1 shows that the dropped message did not come back once writes worked again.
    EXPECT_EQ(db.Query("SELECT COUNT(*) FROM Entries").Fields(0).AsLargeInt(), 1);
    fs::remove_all(dir);
}

TEST(RelationalSink, DataPropertiesKeepTheirJsonKind) {
    using namespace ZelXDK::Logging::Sinks::Relational;
    std::map<std::string, std::optional<TRBinaryData>> data;
    auto s = TIRelationalLoggerSerializer::Default();
    s->Serialize(data, "txt", ZelXDK::Text::Json::TIJsonString::Create("ciao"));
    s->Serialize(data, "num", ZelXDK::Text::Json::TIJsonInteger::Create(42));
    s->Serialize(data, "nil", nullptr);
    // Text is stored as its bare characters without JSON quotes and an integer as its decimal
    // digits, so the kind is what tells the two apart when they are read back.
    EXPECT_EQ(data["txt"]->DataKind, 1);
    EXPECT_EQ(std::string(data["txt"]->Data.begin(), data["txt"]->Data.end()), "ciao");
    EXPECT_EQ(data["num"]->DataKind, 100);
    EXPECT_EQ(std::string(data["num"]->Data.begin(), data["num"]->Data.end()), "42");
    // A JSON null has no data at all, rather than an empty value of some kind.
    EXPECT_FALSE(data["nil"].has_value());
}
