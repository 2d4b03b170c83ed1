/*
 * Tests a store of keys with text and integer values that lives in one text file. Writes go to
 * disk by replacing the file, so a second object on the same path sees them, and several objects
 * can write side by side. Key paths and value names ignore case, and either slash separates keys.
 * Absent data gives a default, while a value of the wrong type or a damaged file throws.
 */
#include "platform/os/OsError.h"
#include "platform/os/Registry.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

using namespace zel::os;
namespace fs = std::filesystem;

TEST(Registry, RoundTripAcrossInstancesWithTypesAndOddTexts)
{
    test::TestFolder folder;
    const fs::path file = folder / "config/zelvora/registry.ini";
    // Holds characters that the file's own syntax uses or that would break a line: line end,
    // quotes, backslash, control byte, brackets and equals sign. They have to be escaped on
    // writing and restored on reading.
    const std::string odd = "righe\nmultiple \"virgolette\" \\ tab\t € àèìòù \x01 [x] =";
    {
        Registry registry(file);
        registry.WriteString("Software\\Zelvora\\Impostazioni", "Percorso", "C:\\Zelvora\\Dati");
        registry.WriteString("Software\\Zelvora\\Impostazioni", "Strano", odd);
        // The lowest 64-bit value is written as a subtraction because 9223372036854775808 alone
        // does not fit a long long.
        registry.WriteInteger("Software\\Zelvora\\Impostazioni", "Contatore", -9223372036854775807LL - 1);
        // The empty name is a valid value name and is listed with the others.
        registry.WriteString("Software\\Zelvora\\Impostazioni", "", "predefinito");
        registry.CreateKey("Software\\Zelvora\\Vuota");
    }
    // The first object is gone by now, so these answers can come only from the file.
    Registry registry(file);
    EXPECT_EQ(registry.ReadString("Software\\Zelvora\\Impostazioni", "Percorso"), "C:\\Zelvora\\Dati");
    EXPECT_EQ(registry.ReadString("Software\\Zelvora\\Impostazioni", "Strano"), odd);
    EXPECT_EQ(registry.ReadInteger("Software\\Zelvora\\Impostazioni", "Contatore"), INT64_MIN);
    EXPECT_EQ(registry.ReadString("Software\\Zelvora\\Impostazioni", ""), "predefinito");
    EXPECT_EQ(registry.ReadValue("Software\\Zelvora\\Impostazioni", "Contatore"), RegistryValue(INT64_MIN));
    EXPECT_TRUE(registry.KeyExists("Software\\Zelvora\\Vuota"));
    EXPECT_TRUE(registry.KeyExists("Software"));  // parents exist with their children
    EXPECT_EQ(registry.GetKeyNames("Software\\Zelvora"), (std::vector<std::string>{"Impostazioni", "Vuota"}));
    // Value names come back in the order they were first written.
    EXPECT_EQ(registry.GetValueNames("Software\\Zelvora\\Impostazioni"),
              (std::vector<std::string>{"Percorso", "Strano", "Contatore", ""}));

    // Missing keys and values give the defaults; a value of the other type is an error.
    EXPECT_EQ(registry.ReadString("Software\\Altro", "X", "def"), "def");
    EXPECT_EQ(registry.ReadInteger("Software\\Zelvora\\Impostazioni", "Manca", 7), 7);
    EXPECT_FALSE(registry.ReadValue("Control Panel\\Desktop", "ScreenSaveActive").has_value());
    EXPECT_THROW(registry.ReadInteger("Software\\Zelvora\\Impostazioni", "Percorso"), OsError);
    EXPECT_THROW(registry.ReadString("Software\\Zelvora\\Impostazioni", "Contatore"), OsError);
    EXPECT_THROW(registry.WriteString("", "x", "y"), OsError);
    // A path made only of separators comes down to the empty key, which cannot hold values.
    EXPECT_THROW(registry.WriteString("\\\\", "x", "y"), OsError);
}

TEST(Registry, KeysAndNamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    test::TestFolder folder;
    Registry registry(folder / "registry.ini");
    registry.WriteString("Software\\Zelvora\\Rete", "Server", "uno");
    // The same key and value in another spelling: "uno" is overwritten and no second entry
    // appears.
    registry.WriteString("SOFTWARE\\zelvora\\RETE", "SERVER", "due");
    registry.WriteInteger("software/ZELVORA/rete/", "Porta", 3050);
    EXPECT_EQ(registry.ReadString("software\\ZELVORA\\rete", "server"), "due");
    // A leading or doubled separator is skipped, so this is still the same key.
    EXPECT_EQ(registry.ReadInteger("\\Software\\\\Zelvora\\Rete", "PORTA"), 3050);
    EXPECT_EQ(registry.GetKeyNames("SOFTWARE"), (std::vector<std::string>{"Zelvora"}));
    EXPECT_EQ(registry.GetValueNames("software\\zelvora\\rete"), (std::vector<std::string>{"Server", "Porta"}));

    EXPECT_TRUE(registry.DeleteValue("SOFTWARE\\ZELVORA\\RETE", "porta"));
    EXPECT_FALSE(registry.DeleteValue("SOFTWARE\\ZELVORA\\RETE", "porta"));
    registry.WriteString("Software\\Zelvora!", "x", "fratello");  // sorts between parent and children
    // Deleting the parent must take this child and spare "Zelvora!". A match on the bare prefix
    // would take both, and a scan that stopped at the first stranger would miss the child behind
    // it.
    registry.WriteString("Software\\Zelvora\\Rete\\Sotto", "x", "y");
    EXPECT_TRUE(registry.DeleteKey("software\\zelvora"));
    EXPECT_FALSE(registry.KeyExists("Software\\Zelvora\\Rete\\Sotto"));
    EXPECT_FALSE(registry.KeyExists("Software\\Zelvora"));
    EXPECT_EQ(registry.ReadString("Software\\Zelvora!", "x"), "fratello");
    // Nothing is left to delete the second time, and the result says so without throwing.
    EXPECT_FALSE(registry.DeleteKey("software\\zelvora"));
}

TEST(Registry, FileIsPrivateAndReplacedAtomically)
{
    test::TestFolder folder;
    const fs::path file = folder / "registry.ini";
    // A file written by other hands, with a comment and open to readers: one write has to keep its
    // value "v" and narrow the mode to 0600.
    folder.WriteFile("registry.ini", "; scritto da altri\n[Software\\A]\n\"v\"=\"1\"\n");
    fs::permissions(file, static_cast<fs::perms>(0644));
    struct stat before;
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    Registry registry(file);
    registry.WriteString("Software\\A", "w", "2");
    struct stat after;
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's place
    EXPECT_EQ(registry.ReadString("Software\\A", "v"), "1");
    for (const auto& entry : fs::directory_iterator(folder.Path()))  // no temporary left behind
        EXPECT_TRUE(entry.path().filename() == "registry.ini" || entry.path().filename() == "registry.ini.lock")
            << entry.path();
}

TEST(Registry, ConcurrentWritersLoseNothing)
{
    test::TestFolder folder;
    std::vector<std::thread> writers;
    // Four threads with 25 values each make 100 updates of one file. A writer that saved from a
    // stale copy would drop the others' values, and some key would then hold fewer than 25.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            Registry registry(folder / "registry.ini");  // one object each, as separate programs would
            for (int i = 0; i < 25; ++i)
                registry.WriteInteger("Software\\T" + std::to_string(t), "V" + std::to_string(i), i);
        });
    for (auto& writer : writers)
        writer.join();
    Registry registry(folder / "registry.ini");
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(registry.GetValueNames("Software\\T" + std::to_string(t)).size(), 25u);
}

TEST(Registry, DamagedFileIsReportedNotIgnored)
{
    test::TestFolder folder;
    // In order: a value before any key, a name without quotes, an integer with a stray letter, a
    // text without its closing quote and a key without its bracket.
    const std::string damaged[] = {"\"v\"=\"fuori da ogni chiave\"\n", "[A]\nv=1\n", "[A]\n\"v\"=int:12x\n",
                                   "[A]\n\"v\"=\"aperta\n", "[A\n"};
    for (const auto& text : damaged) {
        folder.WriteFile("registry.ini", text);
        Registry registry(folder / "registry.ini");
        EXPECT_THROW(registry.ReadString("A", "v"), OsError) << text;
        // Writing has to fail too: a new file built from a partly read one would lose what the
        // damaged one still holds.
        EXPECT_THROW(registry.WriteString("A", "v", "x"), OsError) << text;
    }
}

TEST(Registry, DefaultLocationFollowsXdgConfigHome)
{
    const char* saved = ::getenv("XDG_CONFIG_HOME");
    // Copied before the first setenv, which may invalidate the pointer from getenv. From then on
    // saved only tells whether the variable was set.
    std::string keep = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/zel-config", 1);
    EXPECT_EQ(Registry::DefaultFile(), fs::path("/tmp/zel-config/zelvora/registry.ini"));
    ::setenv("XDG_CONFIG_HOME", "relativo", 1);  // not absolute: ignored, as the XDG rules say
    ::setenv("HOME", ::getenv("HOME") ? ::getenv("HOME") : "/root", 1);
    // With the relative folder ignored, the place is .config under HOME.
    EXPECT_EQ(Registry::DefaultFile(), fs::path(::getenv("HOME")) / ".config/zelvora/registry.ini");
    if (saved)
        ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}
