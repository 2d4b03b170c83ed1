/*
 * Drives TIniFile against real files in a temporary folder and compares both the values read and
 * the exact bytes left on disk. A test usually puts raw text at the path, works on it through one
 * or more TIniFile objects, then reads the file back without going through the class, so an error
 * in the reader cannot hide one in the writer. Later tests go beyond one object: they count file
 * replacements with inotify, change the file behind an open object, and fork two writers that
 * compete for it. The inotify, fork and mkdtemp calls tie these tests to Linux.
 */
#include "platform/ini/IniFile.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using zel::ini::IniError;
using zel::ini::TIniFile;
namespace fs = std::filesystem;

namespace {

// Gives each test its own new folder, so a lock file or leftover from one test cannot affect the
// next.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the template must be a writable
        // string and dir_ may only be set from it after the call succeeds.
        std::string tmpl = (fs::temp_directory_path() / "zel-ini-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        path_ = (dir_ / "test.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next line of a test runs. An existing file is truncated and rewritten in place, not
    // swapped by a rename as TIniFile does.
    void Put(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string Get() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Holds the INI file and whatever the writers put beside it; some tests list or watch the
    // whole folder.
    fs::path dir_;
    std::string path_;
};

TEST_F(IniFileTest, ReadSemanticsTable) {
    // One file holds all the reading cases, including a line before the first section, a repeated
    // key, an unclosed quote, a line without '=' and a second General section that differs in case
    // and inner spaces.
    Put("; comment\n"
        "orphan=before any section\n"
        "[General]\n"
        "  Name =  Mario Rossi  \n"
        "name=second occurrence\n"
        "Quoted=\"  spaced  \"\n"
        "Single='x'\n"
        "Half=\"open\n"
        "Empty=\n"
        "NoEquals\n"
        ";Hidden=1\n"
        "Città=Società\n"
        "[ GENERAL ]\n"
        "Late=invisible: only the first section counts\n"
        "[Numbers]\n"
        "Dec=42\n"
        "Hex=$FF\n"
        "Hex2=0x10\n"
        "Neg=-7\n"
        "Bad=12abc\n"
        "On=1\n"
        "Two=2\n"
        "Off=0\n"
        "Word=true\n"
        "Comma=1,5\n"
        "Point=2.25\n"
        "Day=05/03/2024\n"
        "Stamp=05/03/2024 10:20:30\n"
        "At=07:30\n");
    TIniFile ini(path_);
    // The reads run while the table is being built; the loop below only compares, and names the
    // section and key of a failing row.
    struct Case { const char* section; const char* key; std::string got; const char* want; };
    const Case cases[] = {
        {"general", "NAME", ini.ReadString("general", "NAME", "def"), "Mario Rossi"},
        {"General", "Quoted", ini.ReadString("General", "Quoted", "def"), "  spaced  "},
        {"General", "Single", ini.ReadString("General", "Single", "def"), "x"},
        {"General", "Half", ini.ReadString("General", "Half", "def"), "\"open"},
        {"General", "Empty", ini.ReadString("General", "Empty", "def"), ""},
        {"General", "NoEquals", ini.ReadString("General", "NoEquals", "def"), "def"},
        {"General", ";Hidden", ini.ReadString("General", ";Hidden", "def"), "def"},
        {"GENERAL", "CITTÀ", ini.ReadString("GENERAL", "CITTÀ", "def"), "Società"},
        {"General", "Late", ini.ReadString("General", "Late", "def"), "def"},
        {"General", "orphan", ini.ReadString("General", "orphan", "def"), "def"},
        {"Missing", "x", ini.ReadString("Missing", "x", "def"), "def"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.section << "/" << c.key;

    EXPECT_EQ(ini.ReadInteger("Numbers", "Dec", 0), 42);
    EXPECT_EQ(ini.ReadInteger("Numbers", "Hex", 0), 255);
    EXPECT_EQ(ini.ReadInteger("Numbers", "Hex2", 0), 16);
    EXPECT_EQ(ini.ReadInteger("Numbers", "Neg", 0), -7);
    // A number followed by other text is rejected as a whole: "12abc" gives the default 99, not
    // 12.
    EXPECT_EQ(ini.ReadInteger("Numbers", "Bad", 99), 99);
    EXPECT_EQ(ini.ReadInteger("Numbers", "Missing", 99), 99);
    // An empty value counts as present for ReadString, which returns "" above, but as not
    // convertible here.
    EXPECT_EQ(ini.ReadInteger("General", "Empty", 99), 99);
    EXPECT_TRUE(ini.ReadBool("Numbers", "On", false));
    EXPECT_TRUE(ini.ReadBool("Numbers", "Two", false));
    EXPECT_FALSE(ini.ReadBool("Numbers", "Off", true));
    EXPECT_TRUE(ini.ReadBool("Numbers", "Word", true));    // not an integer: the default
    EXPECT_FALSE(ini.ReadBool("Numbers", "Word", false));
    // Exact comparison works because 1.5 and 2.25 have exact binary representations.
    EXPECT_EQ(ini.ReadFloat("Numbers", "Comma", 0), 1.5);
    EXPECT_EQ(ini.ReadFloat("Numbers", "Point", 0), 2.25);
    EXPECT_EQ(ini.ReadFloat("Numbers", "Bad", -1), -1);
    EXPECT_EQ(zel::DateToStr(ini.ReadDate("Numbers", "Day", {})), "05/03/2024");
    EXPECT_EQ(ini.ReadDate("Numbers", "Bad", zel::TDateTime{7}).Val, 7);
    EXPECT_EQ(zel::DateTimeToStr(ini.ReadDateTime("Numbers", "Stamp", {})), "05/03/2024 10:20:30");
    EXPECT_EQ(zel::TimeToStr(ini.ReadTime("Numbers", "At", {})), "07:30:00");

    EXPECT_TRUE(ini.SectionExists("NUMBERS"));
    EXPECT_FALSE(ini.SectionExists("Nope"));
    EXPECT_TRUE(ini.ValueExists("general", "name"));
    EXPECT_FALSE(ini.ValueExists("general", "nope"));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"General", "Numbers"}));
    // Six names remain: the second "name" folds into "Name", "NoEquals" and ";Hidden" are not
    // keys, and "Late" belongs to the ignored second section.
    EXPECT_EQ(ini.ReadSection("General"),
              (std::vector<std::string>{"Name", "Quoted", "Single", "Half", "Empty", "Città"}));
    auto values = ini.ReadSectionValues("General");
    ASSERT_EQ(values.size(), 6u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"Name", "Mario Rossi"}));
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndFirstWriteCreatesIt) {
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadString("A", "b", "def"), "def");
    EXPECT_TRUE(ini.ReadSections().empty());
    EXPECT_FALSE(fs::exists(path_));
    // Removing something from a missing file must not create that file.
    ini.EraseSection("A");
    ini.DeleteKey("A", "b");
    EXPECT_FALSE(fs::exists(path_));

    ini.WriteString("Generale", "Nome", "Zelvora");
    ini.WriteBool("Generale", "Attivo", true);
    ini.WriteInteger("Altro", "N", -5);
    // Keys are added in call order, and a blank line is put before a section appended to existing
    // content.
    EXPECT_EQ(Get(), "[Generale]\nNome=Zelvora\nAttivo=1\n\n[Altro]\nN=-5\n");

    TIniFile missingDir((dir_ / "no" / "such.ini").string());
    EXPECT_EQ(missingDir.ReadInteger("A", "b", 3), 3);
    EXPECT_THROW(missingDir.WriteString("A", "b", "c"), IniError);
}

TEST_F(IniFileTest, WritesKeepEveryOtherByte) {
    // Mixes what a careless rewrite would normalise: a byte-order mark, CRLF endings, odd spacing,
    // a duplicate key, a double blank line and a last line without a line end.
    const std::string original =
        "\xEF\xBB\xBF; intestazione\r\n"
        "[General]\r\n"
        "Name = Old  \r\n"
        "  ; comment inside\r\n"
        "name=duplicate stays\r\n"
        "\r\n"
        "[Other]\r\n"
        "Key=Value ; not a comment\r\n"
        "\r\n"
        "\r\n"
        "[Last]\r\n"
        "x=1";
    Put(original);
    ::chmod(path_.c_str(), 0640);
    TIniFile ini(path_);

    // Only the first matching line changes. It keeps the key's spelling from the file, not the
    // caller's "NAME", but loses the spaces around '='.
    ini.WriteString("GENERAL", "NAME", "New");
    EXPECT_EQ(Get(),
              "\xEF\xBB\xBF; intestazione\r\n[General]\r\nName=New\r\n  ; comment inside\r\nname=duplicate stays\r\n\r\n"
              "[Other]\r\nKey=Value ; not a comment\r\n\r\n\r\n[Last]\r\nx=1");

    // A new key goes after the section's last non-blank line, so "Added" lands before the two
    // blank lines. The unterminated "x=1" must gain a CRLF first, or "y=2" would join it on one
    // line.
    ini.WriteString("other", "Added", "è");
    ini.WriteString("Last", "y", "2");
    ini.WriteString("New", "k", "v");
    EXPECT_EQ(Get(),
              "\xEF\xBB\xBF; intestazione\r\n[General]\r\nName=New\r\n  ; comment inside\r\nname=duplicate stays\r\n\r\n"
              "[Other]\r\nKey=Value ; not a comment\r\nAdded=è\r\n\r\n\r\n[Last]\r\nx=1\r\ny=2\r\n\r\n[New]\r\nk=v\r\n");
    EXPECT_EQ(ini.ReadString("Other", "Key", ""), "Value ; not a comment");

    ini.DeleteKey("general", "name");  // every line of the key goes
    EXPECT_FALSE(ini.ValueExists("General", "Name"));
    // The section's trailing blank lines go with it, including the two after "Added=è"; the blank
    // line above its header belongs to General and stays.
    ini.EraseSection("OTHER");
    EXPECT_EQ(Get(),
              "\xEF\xBB\xBF; intestazione\r\n[General]\r\n  ; comment inside\r\n\r\n"
              "[Last]\r\nx=1\r\ny=2\r\n\r\n[New]\r\nk=v\r\n");

    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left behind; only the writers' lock file stays beside it.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"test.ini", "test.ini.lock"}));
}

// A reader in another process sees a set of values written together all at once:
// the file is replaced once, never key by key.
TEST_F(IniFileTest, ValuesWrittenTogetherReplaceTheFileOnce) {
    Put("[Mail]\nUser=old\nPassword=old\n\n[Other]\nx=1\n");
    TIniFile ini(path_);
    // Non-blocking, so that read fails once the queue is empty and ends the counting loop instead
    // of hanging. The watch must exist before the write, since earlier events are not reported.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(::inotify_add_watch(fd, dir_.c_str(), IN_MOVED_TO), 0);
    // Counts renames onto test.ini and drains the queue, so each call reports only what happened
    // since the previous one.
    auto replacements = [&] {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t len; (len = ::read(fd, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + len;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if (e->len && std::string(e->name) == "test.ini") ++n;
                // Records vary in size: the header is followed by len bytes of null-padded name,
                // so both are skipped to reach the next one.
                p += sizeof(inotify_event) + e->len;
            }
        return n;
    };
    ini.WriteStrings({{"Mail", "User", "new"}, {"Mail", "Password", "secret"}, {"New", "k", "v"}});
    EXPECT_EQ(replacements(), 1);
    EXPECT_EQ(Get(), "[Mail]\nUser=new\nPassword=secret\n\n[Other]\nx=1\n\n[New]\nk=v\n");
    ini.WriteStrings({});
    EXPECT_EQ(replacements(), 0);
    // The first pair is valid and the second has an empty section name; User staying "new" shows
    // that the valid one was not written either.
    EXPECT_THROW(ini.WriteStrings({{"Mail", "User", "a"}, {"", "k", "v"}}), IniError);
    EXPECT_EQ(replacements(), 0);  // a bad value refuses the whole set
    EXPECT_EQ(ini.ReadString("Mail", "User", ""), "new");
    ::close(fd);
}

TEST_F(IniFileTest, ReadsSeeChangesMadeByOthers) {
    Put("[A]\nk=1\n");
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 1);
    // The texts with 1, 2 and 3 have the same length, so file size alone cannot reveal the change.
    // The first change arrives through another object, the next by rewriting the file in place.
    TIniFile other(path_);
    other.WriteInteger("A", "k", 2);
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 2);
    Put("[A]\nk=3\n");
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 3);
    fs::remove(path_);
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 0);
}

TEST_F(IniFileTest, TypedWritesRoundTrip) {
    TIniFile ini(path_);
    ini.WriteFloat("T", "f", 1234.5);
    ini.WriteDate("T", "d", zel::EncodeDate(2024, 12, 31));
    ini.WriteDateTime("T", "dt", zel::EncodeDateTime(2024, 12, 31, 23, 59, 58, 0));
    ini.WriteTime("T", "t", zel::EncodeTime(8, 5, 0, 0));
    EXPECT_EQ(Get(), "[T]\nf=1234,5\nd=31/12/2024\ndt=31/12/2024 23:59:58\nt=08:05:00\n");
    EXPECT_EQ(ini.ReadFloat("T", "f", 0), 1234.5);
    EXPECT_EQ(ini.ReadDate("T", "d", {}).Val, zel::EncodeDate(2024, 12, 31).Val);
    // Compared as text, so the round trip is checked to the second rather than on the underlying
    // number.
    EXPECT_EQ(zel::DateTimeToStr(ini.ReadDateTime("T", "dt", {})), "31/12/2024 23:59:58");
    EXPECT_EQ(zel::TimeToStr(ini.ReadTime("T", "t", {})), "08:05:00");
}

TEST_F(IniFileTest, RefusesTextThatWouldBreakTheFile) {
    Put("[A]\nk=1\n");
    TIniFile ini(path_);
    // Written as is, this value would end its line and start a section B holding x=2.
    EXPECT_THROW(ini.WriteString("A", "k", "1\n[B]\nx=2"), IniError);
    EXPECT_THROW(ini.WriteString("A", "k\r", "1"), IniError);
    EXPECT_THROW(ini.WriteString("A]", "k", "1"), IniError);
    EXPECT_THROW(ini.WriteString("", "k", "1"), IniError);
    EXPECT_THROW(ini.WriteString("A", "k=x", "1"), IniError);
    EXPECT_THROW(ini.WriteString("A", ";k", "1"), IniError);
    // A key of blanks only is refused like an empty name.
    EXPECT_THROW(ini.WriteString("A", " ", "1"), IniError);
    EXPECT_EQ(Get(), "[A]\nk=1\n");

    // A directory at the path exists but cannot be read as a file, so the read throws instead of
    // returning the default.
    fs::create_directory(dir_ / "sub.ini");
    TIniFile notAFile((dir_ / "sub.ini").string());
    EXPECT_THROW(notAFile.ReadString("A", "k", ""), IniError);
}

}  // namespace

// Two processes writing their own keys into one file at the same time: each
// write starts from the other's last one, so every key of both is there.
TEST_F(IniFileTest, TwoWritingProcessesLoseNoKey) {
    Put("; shared\n[Altro]\nk=v\n");
    constexpr int kKeys = 500;
    // Serves as a starting gate: a read on it returns 0 only when every copy of the write end is
    // closed, which is why each child closes its own copy first.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
        children[w] = ::fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            ::close(start[1]);
            char go;
            if (::read(start[0], &go, 1) != 0) ::_exit(3);  // end of file is the signal
            // The child must leave through _exit on both paths; returning into the test would run
            // the fixture's TearDown there and delete the folder under the other writer.
            try {
                TIniFile ini(path_);
                for (int i = 0; i < kKeys; ++i)
                    ini.WriteInteger("Chiavi", "W" + std::to_string(w) + "_" + std::to_string(i), i);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
    }
    ::close(start[0]);
    ::close(start[1]);  // both start together: their reads see end of file at once
    for (pid_t child : children) {
        int status = 0;
        // Exit code 2 means a write threw and 3 that the gate failed; a child killed by a signal
        // fails the WIFEXITED check.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    TIniFile ini(path_);
    // The key names differ by writer and index, so 2 * 500 = 1000 must remain; one write based on
    // a stale read would drop the other's key and lower the count.
    EXPECT_EQ(ini.ReadSection("Chiavi").size(), 2u * kKeys);
    EXPECT_EQ(ini.ReadInteger("Chiavi", "W1_499", -1), 499);
    EXPECT_EQ(ini.ReadString("Altro", "k", ""), "v");
}
