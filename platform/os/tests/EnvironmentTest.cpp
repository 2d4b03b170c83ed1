// Where the program's settings live and where its own files are found.
#include "platform/os/Environment.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/os/OsError.h"
#include "platform/os/tests/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using zel::os::test::TestFolder;

// Sets (or unsets) an environment variable for one test and puts it back.
class Variable {
public:
    Variable(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* v = ::getenv(name)) old_ = v;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~Variable()
    {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

void Touch(const fs::path& p)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

TEST(WorkFolder, TheNamedFolderElseTheUsersDataFolderNeverARelativeOne)
{
    ASSERT_FALSE(fs::exists(zel::os::ProgramFolder() / "Zelvora.ini"));  // the test's own folder has no settings
    struct Caso {
        std::optional<std::string> zelvoraDir, dataHome, home;
        std::string atteso;
    } casi[] = {
        {"/srv/zelvora", "/data", "/home/u", "/srv/zelvora"},
        {std::nullopt, "/data", "/home/u", "/data/zelvora"},
        {"relativa", "relativa", "/home/u", "/home/u/.local/share/zelvora"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/zelvora"},
    };
    for (const Caso& c : casi) {
        Variable z("ZELVORA_DIR", c.zelvoraDir), d("XDG_DATA_HOME", c.dataHome), h("HOME", c.home);
        EXPECT_EQ(zel::os::WorkFolder(), fs::path(c.atteso)) << c.atteso;
    }
    Variable z("ZELVORA_DIR", std::nullopt), d("XDG_DATA_HOME", std::nullopt), h("HOME", std::nullopt);
    EXPECT_THROW(zel::os::WorkFolder(), zel::os::OsError);
}

TEST(InstalledFile, TheWorkFolderOwnFirstElseTheInstalledPath)
{
    TestFolder work;
    Touch(work.Path() / "Res" / "Schema.xsd");
    EXPECT_EQ(zel::os::InstalledFile("Res/Schema.xsd", work.Path()), work.Path() / "Res" / "Schema.xsd");
    // Not in the work folder: the installed path, named even when it is missing.
    EXPECT_EQ(zel::os::InstalledFile("ZWH.bin", work.Path()), zel::os::ProgramFolder() / "ZWH.bin");
    Variable z("ZELVORA_DIR", work.Path().string());
    EXPECT_EQ(zel::os::InstalledFile("Res/Schema.xsd"), work.Path() / "Res" / "Schema.xsd");
}

}  // namespace
