/*
 * Checks the file operations on real folders: tests build a tree in a TestFolder of their own,
 * call the operation and compare content, mode bits or links with what is expected. The two
 * template helpers work as a pair. BuildTemplate stamps a tree with a version, and CompleteVersion
 * gives that version back only if the whole tree agrees, so one string comparison tells a finished
 * swap from a partial one. The kill test runs ReplaceTree in a forked child that ends itself
 * midway, and the parent then inspects what is left on disk.
 */
#include "platform/os/FileOps.h"
#include "platform/os/OsError.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

using namespace zel::os;
namespace fs = std::filesystem;

namespace {

// Uses lstat, so a symbolic link reports its own mode and not its target's. A path that cannot be
// read gives 0, which equals none of the expected modes, so a missing file fails the comparison.
mode_t ModeOf(const fs::path& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return 0;
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100640 for a
    // regular file becomes 0640.
    return info.st_mode & 07777;
}

}  // namespace

TEST(SafeJoin, AcceptsPlainNamesUnderTheFolder)
{
    test::TestFolder folder;
    struct Case {
        std::string name;
        fs::path expected;
    };
    // Backslashes count as separators, while "." parts and doubled slashes vanish. Dots inside a
    // longer name are ordinary characters, so "..a" and "a..b" are not steps upward.
    const Case cases[] = {
        {"fattura.xml", "fattura.xml"},     {"sub/a.txt", "sub/a.txt"},  {"sub\\a.txt", "sub/a.txt"},
        {"./a.txt", "a.txt"},               {"a//b", "a/b"},             {"..a", "..a"},
        {"a..b/c", "a..b/c"},               {"nome con spazi.pdf", "nome con spazi.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeJoin(folder.Path(), c.name), folder.Path() / c.expected) << c.name;
}

TEST(SafeJoin, RefusesNamesThatLeaveTheFolder)
{
    test::TestFolder folder;
    // By its text "fuori/passwd" stays inside the folder; only a look at the disk shows that the
    // link leads out.
    fs::create_symlink("/etc", folder / "fuori");
    // Some names are refused because they resolve to the folder itself ("", ".", "sub/.."), others
    // for a drive prefix. The name with a NUL byte needs the explicit length 3, or the string
    // would end after "a".
    const std::string names[] = {"",       "../x",        "/etc/passwd", "a/../../x", "..\\x",     "a\\..\\..\\x",
                                 "..",     ".",           "./",          "\\x",       "\\\\srv\\s", "C:\\x",
                                 "c:x",    "fuori/passwd", "fuori",      std::string("a\0b", 3),   "sub/.."};
    for (const auto& name : names)
        EXPECT_THROW(SafeJoin(folder.Path(), name), OsError) << name;
}

TEST(FileOps, CopyTreeKeepsContentModesAndLinks)
{
    test::TestFolder folder;
    const fs::path source = folder / "src";
    folder.WriteFile("src/a.txt", "alpha");
    folder.WriteFile("src/sub/deep/b.bin", std::string("\0\1\2", 3));
    folder.WriteFile("src/run.sh", "#!/bin/sh\n");
    fs::permissions(source / "run.sh", static_cast<fs::perms>(0750));
    fs::permissions(source / "a.txt", static_cast<fs::perms>(0640));
    fs::create_symlink("a.txt", source / "link");
    // Mode 0555 has no write bit, so a copy that set it on the new folder before filling it would
    // fail for an ordinary user. The mode has to come after the content.
    fs::permissions(source / "sub", static_cast<fs::perms>(0555));  // read-only folder with content

    const fs::path target = folder / "dst";
    // The old file is longer on purpose: an overwrite that did not truncate would leave its tail
    // after "alpha".
    folder.WriteFile("dst/a.txt", "old content, longer than the new one");
    CopyTree(source, target);

    EXPECT_EQ(test::ReadFile(target / "a.txt"), "alpha");
    EXPECT_EQ(test::ReadFile(target / "sub/deep/b.bin"), std::string("\0\1\2", 3));
    EXPECT_EQ(ModeOf(target / "run.sh"), 0750u);
    EXPECT_EQ(ModeOf(target / "a.txt"), 0640u);
    EXPECT_EQ(ModeOf(target / "sub"), 0555u);
    ASSERT_TRUE(fs::is_symlink(target / "link"));
    // The link text is kept as it stands, still relative, so in the copy it leads to the copy's
    // own a.txt.
    EXPECT_EQ(fs::read_symlink(target / "link"), "a.txt");

    // A target inside the source would make the copy walk into its own output.
    EXPECT_THROW(CopyTree(source, source / "inside"), OsError);
    EXPECT_THROW(CopyTree(folder / "missing", folder / "x"), OsError);
}

TEST(FileOps, DeleteTree)
{
    test::TestFolder folder;
    folder.WriteFile("t/a/b/c.txt");
    folder.WriteFile("keep.txt");
    fs::create_symlink(folder / "keep.txt", folder / "t/link");
    EXPECT_EQ(DeleteTree(folder / "t"), 5u);  // t, a, b, c.txt, link
    EXPECT_FALSE(fs::exists(folder / "t"));
    EXPECT_TRUE(fs::exists(folder / "keep.txt"));  // the link was removed, not followed
    // A tree that is already gone counts as zero removals, not as an error.
    EXPECT_EQ(DeleteTree(folder / "t"), 0u);
    EXPECT_THROW(DeleteTree(""), OsError);
    EXPECT_THROW(DeleteTree("/"), OsError);
    // This path is the root only once ".." is resolved, so comparing the text with "/" would not
    // catch it.
    EXPECT_THROW(DeleteTree("/usr/.."), OsError);
}

TEST(FileOps, TempFileIsPrivateAndRemovedOnClose)
{
    test::TestFolder folder;
    fs::path path;
    {
        TempFile file(folder.Path(), "zel", ".xml");
        path = file.Path();
        EXPECT_EQ(path.parent_path(), folder.Path());
        EXPECT_EQ(path.extension(), ".xml");
        EXPECT_EQ(ModeOf(path), 0600u);
        file.Write("<a/>");
        EXPECT_EQ(test::ReadFile(path), "<a/>");
        // At the closing brace moved is destroyed first, then the emptied file. The temporary must
        // outlive the move and go with its new owner.
        TempFile moved = std::move(file);
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path));

    // An explicit Close removes the file at once, without waiting for the destructor.
    TempFile file(folder.Path());
    path = file.Path();
    file.Close();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_THROW(file.Write("x"), OsError);
    EXPECT_THROW(TempFile(folder / "missing"), OsError);
}

TEST(FileOps, TempFileCommittedReplacesItsTargetWholeKeepingTheTargetsMode)
{
    test::TestFolder folder;
    const fs::path target = folder / "fattura.xml.p7m";
    // The target then gets 0640, which differs from the temporary's 0600, so the mode check after
    // the commit shows which of the two was kept.
    std::ofstream(target) << "firmato";
    ::chmod(target.c_str(), 0640);
    {
        TempFile file(folder.Path());
        file.Write("nuovo");
        EXPECT_EQ(test::ReadFile(target), "firmato");  // nothing changes before the commit
        file.CommitAs(target);
        // The commit ends the temporary's hold on the file: its destructor must not delete what
        // now stands at the target.
        EXPECT_FALSE(file.IsOpen());
        EXPECT_THROW(file.Write("x"), OsError);
    }
    EXPECT_EQ(test::ReadFile(target), "nuovo");
    EXPECT_EQ(ModeOf(target), 0640u);
    // A new file gets the mode an ordinary creation would give it, not the private 0600.
    const mode_t old = ::umask(022);
    // An ordinary creation asks for 0666, and the umask 022 leaves 0644. The umask belongs to the
    // whole process, so it is put back right after the commit.
    TempFile fresh(folder.Path());
    fresh.CommitAs(folder / "nuovo.xml");
    ::umask(old);
    EXPECT_EQ(ModeOf(folder / "nuovo.xml"), 0644u);
    // Not committed: the target stays as it was and nothing is left aside.
    {
        TempFile abandoned(folder.Path());
        abandoned.Write("perso");
    }
    EXPECT_EQ(test::ReadFile(target), "nuovo");
    // The two entries are fattura.xml.p7m and nuovo.xml; a forgotten temporary would raise the
    // count.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
}

TEST(FileOps, WinPathToLocalMapsDrivesSharesAndCase)
{
    test::TestFolder folder;
    fs::create_directories(folder / "zelvora/Dati/Az1");
    fs::create_directories(folder / "server/Archivio");
    PathMapping mapping;
    // The Report mount lies inside the Zelvora one, so the longest matching prefix has to win:
    // x.fr3 goes to report/x.fr3 and not to zelvora/Report/x.fr3.
    mapping.mounts = {{"C:\\Zelvora", folder / "zelvora"},
                      {"\\\\SERVER\\share", folder / "server"},
                      {"C:\\Zelvora\\Report", folder / "report"}};
    mapping.driveRoot = folder / "drives";
    struct Case {
        std::string windows;
        fs::path local;
    };
    // Letter case is taken from what exists on disk: "dati" and "AZ1" become Dati and Az1, while
    // nuovo.fdb does not exist yet and keeps its spelling. Mounts, servers and shares match in any
    // case.
    const Case cases[] = {
        {"C:\\Zelvora\\Dati\\Az1", folder / "zelvora/Dati/Az1"},
        {"c:\\ZELVORA\\dati\\AZ1\\nuovo.fdb", folder / "zelvora/Dati/Az1/nuovo.fdb"},
        {"C:/Zelvora/Dati", folder / "zelvora/Dati"},
        {"C:\\Zelvora\\Report\\x.fr3", folder / "report/x.fr3"},
        {"C:\\Zelvora\\.\\Temp\\..\\Dati\\", folder / "zelvora/Dati"},
        {"\\\\server\\SHARE\\archivio\\f.zip", folder / "server/Archivio/f.zip"},
        {"D:\\Altro\\x.txt", folder / "drives/d/Altro/x.txt"},
        {"/srv/zelvora/../dati", "/srv/dati"},
        {"Dati\\Az1", "Dati/Az1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WinPathToLocal(c.windows, mapping), c.local) << c.windows;

    // Refused are the empty path, shares without a server or share name, a rooted path without a
    // drive, steps above the start and a share that has no mount.
    const std::string refused[] = {"", "\\\\SERVER", "\\\\\\share", "\\Zelvora", "C:\\..\\x", "\\\\other\\s\\x",
                                   "..\\x"};
    for (const auto& path : refused)
        EXPECT_THROW(WinPathToLocal(path, mapping), OsError) << path;
    // Without a drive root, a drive that has no mount has no local place, so the call throws.
    mapping.driveRoot.clear();
    EXPECT_THROW(WinPathToLocal("D:\\x", mapping), OsError);
}

namespace {

// A template folder as the build leaves it: a database in every year folder.
void BuildTemplate(const fs::path& folder, const std::string& version)
{
    for (const char* sub : {"Dati", "Anno1", "Anno2", "Anno19"}) {
        fs::create_directories(folder / sub);
        std::ofstream(folder / sub / "Zelvora.fdb") << "database " << version;
    }
}

// The version of a complete template, "" when anything is missing or differs.
std::string CompleteVersion(const fs::path& folder)
{
    std::string version;
    for (const char* sub : {"Dati", "Anno1", "Anno2", "Anno19"}) {
        std::ifstream in(folder / sub / "Zelvora.fdb");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Reading through the buffer iterators leaves the stream's state alone, so !in means that
        // the open failed and not that the end was reached. A text unlike the previous folder's
        // means mixed versions.
        if (!in || text.rfind("database ", 0) != 0 || (!version.empty() && text != version))
            return {};
        version = text;
    }
    // "database " is 9 characters long, so "database 626" gives "626".
    return version.substr(9);
}

}  // namespace

// The process is killed after each step of the swap: a complete template is always
// there (the new one in place, or the old one in place or set aside), and the next
// build puts the right one in place and leaves nothing behind.
TEST(FileOps, ReplaceTreeKilledAtEveryStepLeavesACompleteTemplate)
{
    for (int killAt = 1; killAt <= 3; ++killAt) {
        SCOPED_TRACE("killed after step " + std::to_string(killAt));
        test::TestFolder folder;
        const fs::path dest = folder / "Az0", built = folder / "Az0.tmp", aside = folder / "Az0.old";
        BuildTemplate(dest, "625");
        BuildTemplate(built, "626");
        // SIGKILL cannot be caught and lets no destructor run, so the interrupted swap needs a
        // process of its own.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child leaves through _exit, so it neither returns into the test framework nor
            // deletes the folder that the parent still needs. Code 2 tells an exception from code
            // 3.
            try {
                ReplaceTree(built, dest, [killAt](int step) {
                    if (step == killAt)
                        ::raise(SIGKILL);
                });
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(3);  // not killed: the hook did not run
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        const std::string inPlace = CompleteVersion(dest);
        // Step 1 moves the old tree aside and leaves the place empty, step 2 puts the new tree
        // there, and step 3 removes the old one. So aside exists after steps 1 and 2 only.
        if (killAt == 1) {
            EXPECT_EQ(inPlace, "");
            EXPECT_EQ(CompleteVersion(aside), "625");
        } else {
            EXPECT_EQ(inPlace, "626");
        }
        EXPECT_EQ(fs::exists(aside), killAt < 3);

        // The next build.
        fs::remove_all(built);
        BuildTemplate(built, "627");
        // The leftovers of the killed run are still there: after step 1 only aside exists, after
        // step 2 both dest and aside do. The swap has to succeed from either state.
        ReplaceTree(built, dest);
        EXPECT_EQ(CompleteVersion(dest), "627");
        EXPECT_FALSE(fs::exists(aside));
        EXPECT_FALSE(fs::exists(built));
    }
}

TEST(FileOps, ReplaceTreeIntoAnEmptyPlaceAndRefusals)
{
    test::TestFolder folder;
    BuildTemplate(folder / "nuovo", "1");
    ReplaceTree(folder / "nuovo", folder / "Az0");
    EXPECT_EQ(CompleteVersion(folder / "Az0"), "1");
    // A missing source must be noticed before the target is moved away, so version 1 stays in
    // place.
    EXPECT_THROW(ReplaceTree(folder / "manca", folder / "Az0"), OsError);
    EXPECT_EQ(CompleteVersion(folder / "Az0"), "1");
}

TEST(FileOps, MakeOwnerOnlyCreatesOrTightens)
{
    test::TestFolder folder;
    MakeOwnerOnly(folder / "nuovo.ini");
    EXPECT_EQ(ModeOf(folder / "nuovo.ini"), 0600u);
    std::ofstream(folder / "vecchio.ini") << "[A]\nk=v\n";
    ASSERT_EQ(::chmod((folder / "vecchio.ini").c_str(), 0764), 0);
    MakeOwnerOnly(folder / "vecchio.ini");
    // Only the group and other bits go: 0764 & 0700 is 0700. The owner's execute bit stays, so the
    // mode is not simply set to 0600.
    EXPECT_EQ(ModeOf(folder / "vecchio.ini"), 0700u);
    // The content survives: "[A]" and "k=v" with their line ends make 4 + 4 = 8 bytes.
    EXPECT_EQ(fs::file_size(folder / "vecchio.ini"), 8u);
    EXPECT_THROW(MakeOwnerOnly(folder / "manca" / "x.ini"), OsError);
}
