/*
 * Runs the file-system emitter on real files in a temporary folder and reads the results back with
 * the tar program. The tests pin three files around a log path P: P itself is a gzip-compressed
 * tar, P~ holds lines not yet folded into it, and P.bak keeps a file that could not be read as an
 * archive. Log feeds an emitter, closing or destroying the emitter folds the lines in, and Members
 * and AllLines then look inside the archive. The order matters, because tar cannot see lines that
 * are still in P~.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "libs/svcframework/logging/Zel.Logging.Impl.h"
#include "libs/svcframework/logging/tests/TestSupport.h"

using namespace Zel::Logging;
using namespace Zel::Logging::Impl;
using SvcLoggingTest::Run;
using SvcLoggingTest::TempDir;

namespace fs = std::filesystem;

namespace {

// Names come back in archive order, which the eviction test relies on to tell the oldest member. A
// failing tar is recorded with EXPECT, so the caller still gets whatever was printed.
std::vector<std::string> Members(const fs::path& archive) {
    int status = -1;
    std::string out = Run("tar -tzf '" + archive.string() + "'", &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> names;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) names.push_back(line);
    return names;
}

// With -O, tar writes the contents of the members one after another, so the rotations read as one
// continuous log. The exit status is not looked at here.
std::string AllLines(const fs::path& archive) { return Run("tar -xzOf '" + archive.string() + "'"); }

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the caller goes on.
void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

void Log(TIZelLogFilesystemEmitter& e, const std::string& message) {
    e.Write(std::make_shared<TIZelLogEntry>(zel::Now(), ZelLogInfo, "app", message));
}

}  // namespace

TEST(LogArchive, NewPathGetsArchiveWithOneMemberPerRotation) {
    TempDir dir;
    auto path = dir.path / "app.logz";
    {
        TIZelLogFilesystemEmitter e(TRZelLogFilesystemEmitterOptions::Default(path.string()));
        EXPECT_TRUE(fs::exists(path));
        // The constructor alone must leave an archive that tar accepts: Members also expects exit
        // status 0.
        EXPECT_TRUE(Members(path).empty());
        Log(e, "uno");
        Log(e, "due");
    }
    EXPECT_FALSE(fs::exists(dir.path / "app.logz.bak"));
    EXPECT_FALSE(fs::exists(dir.path / "app.logz~"));
    auto names = Members(path);
    ASSERT_EQ(names.size(), 1u);
    // The first character of the name must be a digit. A name made up of digits alone gives npos,
    // which passes too.
    EXPECT_NE(names[0].find_first_not_of("0123456789"), 0u);
    std::string lines = AllLines(path);
    EXPECT_NE(lines.find("\"m\":\"uno\"}\n{"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\"m\":\"due\"}\n"), std::string::npos);
}

TEST(LogArchive, NonArchiveIsKeptAsBak) {
    TempDir dir;
    auto path = dir.path / "app.logz";
    WriteFile(path, "non sono un archivio");
    // An older .bak is put in place to show that it is replaced and does not block the move.
    WriteFile(dir.path / "app.logz.bak", "vecchio");
    TIZelLogFilesystemEmitter e(TRZelLogFilesystemEmitterOptions::Default(path.string()));
    EXPECT_EQ(ReadFile(dir.path / "app.logz.bak"), "non sono un archivio");
    EXPECT_TRUE(Members(path).empty());
}

TEST(LogArchive, SecondEmitterOnSamePathFails) {
    TempDir dir;
    auto path = (dir.path / "app.logz").string();
    TIZelLogFilesystemEmitter first(TRZelLogFilesystemEmitterOptions::Default(path));
    try {
        TIZelLogFilesystemEmitter second(TRZelLogFilesystemEmitterOptions::Default(path));
        FAIL();
    } catch (const EZelLogException& ex) {
        EXPECT_EQ(ex.Message(), "Impossibile aprire la traccia di log: " + path);
        EXPECT_TRUE(ex.InnerException());
    }
}

TEST(LogArchive, TinyThresholdRotatesWithoutLosingLines) {
    TempDir dir;
    auto path = dir.path / "app.logz";
    WriteFile(dir.path / "app.logz~", "{\"dall'ultima\":1}\n");  // left by an earlier run
    // The compressed threshold is far out of reach, so no member is dropped. The 200 is soon
    // passed, since one line takes about 50 bytes and 200 lines are written.
    TRZelLogFilesystemEmitterOptions options{path.string(), 1u << 30, 200};
    {
        TIZelLogFilesystemEmitter e(options);
        // A flush point between two halves: the first half's rotation has
        // ended before the second half starts another, whatever the threads do.
        for (int i = 0; i < 100; ++i) Log(e, "riga " + std::to_string(i));
        e.Flush();
        EXPECT_GE(Members(path).size(), 1u);
        for (int i = 100; i < 200; ++i) Log(e, "riga " + std::to_string(i));
        e.Close();
    }
    EXPECT_FALSE(fs::exists(dir.path / "app.logz~"));
    EXPECT_GT(Members(path).size(), 1u);
    std::string lines = AllLines(path);
    // Searching with rfind from position 0 is a prefix test: the segment left by the earlier run
    // must come before every new line.
    EXPECT_EQ(lines.rfind("{\"dall'ultima\":1}\n", 0), 0u);
    std::size_t at = 0;
    for (int i = 0; i < 200; ++i) {
        // Each search starts at the previous hit, so the lines must appear in the order they were
        // logged. The closing quote keeps "riga 1" from matching "riga 10".
        auto pos = lines.find("\"m\":\"riga " + std::to_string(i) + "\"}\n", at);
        ASSERT_NE(pos, std::string::npos) << i;
        at = pos;
    }
}

TEST(LogArchive, OversizedArchiveDropsItsOldestMember) {
    TempDir dir;
    auto path = dir.path / "app.logz";
    auto session = [&](std::uint64_t compressedThreshold, const std::string& message) {
        TIZelLogFilesystemEmitter e(TRZelLogFilesystemEmitterOptions{path.string(), compressedThreshold, 1u << 20});
        Log(e, message);
        e.Close();
        // Keeps the sessions apart in time. The comparison of after[0] with before[1] below tells
        // members apart by name only.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    };
    session(1u << 30, "primo");
    session(1u << 30, "secondo");
    auto before = Members(path);
    ASSERT_EQ(before.size(), 2u);
    session(1, "terzo");  // the archive is above the threshold: one member goes
    auto after = Members(path);
    // Two members, less "primo", plus "terzo", make two again. A threshold of 1 can never be met,
    // yet "secondo" stays: one rotation drops one member.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[1]);
    std::string lines = AllLines(path);
    EXPECT_EQ(lines.find("primo"), std::string::npos);
    EXPECT_NE(lines.find("secondo"), std::string::npos);
    EXPECT_NE(lines.find("terzo"), std::string::npos);
}

TEST(LogArchive, FailedFoldInKeepsSegmentForTheNextEmitter) {
    TempDir dir;
    auto path = dir.path / "app.logz";
    {
        TIZelLogFilesystemEmitter e(TRZelLogFilesystemEmitterOptions::Default(path.string()));
        Log(e, "salvata");
        WriteFile(path, "rovinato");  // the archive can no longer be read
        try {
            e.Close();
            FAIL();
        } catch (const EZelLogException& ex) {
            // The message must name the segment that still holds the lines, so that they can be
            // found.
            EXPECT_NE(ex.Message().find(" bytes sul flusso di logging non compresso (" + path.string() + "~)"),
                      std::string::npos);
        }
    }
    EXPECT_EQ(ReadFile(path), "rovinato");  // never replaced behind our back
    {
        // Opening and closing is enough: the unreadable file moves to .bak, and the kept segment
        // goes into a fresh archive.
        TIZelLogFilesystemEmitter e(TRZelLogFilesystemEmitterOptions::Default(path.string()));
    }
    EXPECT_EQ(ReadFile(dir.path / "app.logz.bak"), "rovinato");
    EXPECT_NE(AllLines(path).find("salvata"), std::string::npos);
}
