/*
 * Tests the test helpers themselves: the Italian locale of the run, the temporary folder, the
 * database fixture built from a script, and the fake clock. The cases are independent; two of them
 * use an inner scope, because what they check is the state left behind once the helper has been
 * destroyed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "platform/db/Statement.h"
#include "testing/FakeClock.h"
#include "testing/TestDatabase.h"

namespace {

// Every test runs as the program does on the firms' desktops: the C library's
// numbers are Italian, so a number that goes through printf or strtod shows here.
TEST(TestRun, RunsUnderTheItalianDesktopLocale) {
    char b[16];
    std::snprintf(b, sizeof b, "%.1f", 0.5);
    EXPECT_STREQ(b, "0,5") << "run through CTest (it sets LC_ALL=it_IT.UTF-8), or export it";
}

TEST(TempDirTest, RemovesItsTreeAndSharesWhenAsked) {
    // Declared outside the inner block, so the path can still be looked up after the TempDir has
    // gone.
    std::filesystem::path kept;
    {
        zel::testing::TempDir dir;
        kept = dir.Path();
        std::filesystem::create_directories(dir.Path() / "a" / "b");
        std::ofstream(dir.File("a/b/f.txt")) << "x";
        zel::testing::TempDir shared(true);
        struct stat st{};
        ASSERT_EQ(::stat(shared.Path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0777u);
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

class FixtureWithScript : public zel::testing::DatabaseTest {
protected:
    std::string Ddl() const override {
        return "create table A (X integer);\n"
               "set term ^ ;\n"
               "create trigger A_BI for A before insert as begin new.X = new.X * 2; end^\n"
               "set term ; ^\n"
               "insert into A values (21);\n";
    }
};

TEST_F(FixtureWithScript, RunsTheDdlScriptOnAFreshEmbeddedDatabase) {
    EXPECT_TRUE(Db().IsEmbedded());
    zel::db::Transaction tr(Db());
    zel::db::Statement st(tr, "select X from A");
    ASSERT_TRUE(st.Next());
    // The script inserts 21 and the trigger doubles it, so 42 shows that the semicolon inside the
    // trigger body did not cut the statement short.
    EXPECT_EQ(st.GetInt(0), 42);
}

TEST(FakeClockTest, FixesNowForItsScope) {
    {
        zel::testing::FakeClock clock(zel::EncodeDate(2024, 2, 28));
        clock.Advance(1);
        // 2024 is a leap year, so one day after 28 February is the 29th.
        EXPECT_EQ(zel::Date(), zel::EncodeDate(2024, 2, 29));
    }
    EXPECT_NE(zel::Date(), zel::EncodeDate(2024, 2, 29));
}

}  // namespace
