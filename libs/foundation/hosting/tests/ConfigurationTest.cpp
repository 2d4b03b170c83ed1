/*
 * Tests the configuration providers one by one and then the root and record that combine them. The
 * command-line and environment providers read from data in memory, while the INI provider works on
 * a file in a temporary folder whose text is read back to see where a value was written. The root
 * tests set, reload and unset values to show which source wins at each step. Key lookups vary the
 * case on purpose, as keys are matched without regard to it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "libs/foundation/hosting/ZelXDK.Configuration.Providers.h"

using namespace ZelXDK::Configuration;
using namespace ZelXDK::Configuration::Providers;
namespace fs = std::filesystem;

namespace {
// One folder per process and test, removed with its content at the end of the scope. The name
// comes from the running test, so an object can only be made inside one, not as a global.
struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("zelconf-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};
// A file that cannot be opened reads as an empty string.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(CommandLineProvider, ParsesOptionsUntilTheFirstNonOptionAndKeepsTheRest) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> keys;
        std::vector<std::string> remainder;
    };
    // In order: "--" ends the options and is itself dropped; an option without a value goes to the
    // remainder; a plain word stops the parsing at once; dashes inside a name become dots, and the
    // word after an option is its value even if it begins with "--"; of two equal options the last
    // wins.
    const Case cases[] = {
        {{"--a", "1", "--", "--b", "2"}, {{"a", "1"}}, {"--b", "2"}},
        {{"--a"}, {}, {"--a"}},
        {{"x", "--a", "1"}, {}, {"x", "--a", "1"}},
        {{"--sign-input", "f.xml", "--Certs-Store-Path", "--x"}, {{"Sign.Input", "f.xml"}, {"certs.store.path", "--x"}}, {}},
        {{"--a", "1", "--a", "2"}, {{"A", "2"}}, {}},
    };
    for (const auto& c : cases) {
        TICommandLineConfigurationProvider p(c.args);
        for (const auto& [k, v] : c.keys) {
            std::string got;
            EXPECT_TRUE(p.TryGetValue(k, got)) << k;
            EXPECT_EQ(got, v) << k;
        }
        EXPECT_EQ(p.Remainder(), c.remainder);
    }
}

TEST(EnvironmentProvider, UnderscoresAndDotsReachTheSameKey) {
    // SIGN_INPUT is found as Sign.Input and other.key as OTHER.KEY. The entry with an empty name
    // must not be served.
    const std::map<std::string, std::string> env{{"SIGN_INPUT", "a"}, {"other.key", "b"}, {"", "skip"}};
    TIEnvironmentConfigurationProvider p(&env);
    std::string v;
    EXPECT_TRUE(p.TryGetValue("Sign.Input", v));
    EXPECT_EQ(v, "a");
    EXPECT_TRUE(p.TryGetValue("OTHER.KEY", v));
    EXPECT_EQ(v, "b");
    EXPECT_FALSE(p.TryGetValue("", v));
}

TEST(IniProvider, MapsDottedKeysToSectionsDeepestFirst) {
    // Each dot is a possible border between section and name, tried from the last to the first,
    // and at the end the whole key is a name outside any section.
    auto c = TIIniFileReadonlyConfigurationProvider::Candidates("a.b.c");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].Section, "a.b");
    EXPECT_EQ(c[0].Name, "c");
    EXPECT_EQ(c[1].Section, "a");
    EXPECT_EQ(c[1].Name, "b.c");
    EXPECT_EQ(c[2].Section, "");
    EXPECT_EQ(c[2].Name, "a.b.c");

    TempFolder dir;
    const auto ini = dir.path / "ZelSign.ini";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // provider opens the file.
    std::ofstream(ini) << "[UI]\nSelectedCertificate=X\n";
    TIIniFileConfigurationProvider p(ini.string());
    std::string v;
    EXPECT_TRUE(p.TryGetValue("ui.selectedcertificate", v));
    EXPECT_EQ(v, "X");
    // The key exists nowhere yet, so it goes to the deepest candidate: section Certs.Store, name
    // Path.
    p.SetValue("Certs.Store.Path", "file:///certs");
    EXPECT_NE(Slurp(ini).find("[Certs.Store]"), std::string::npos);
    EXPECT_NE(Slurp(ini).find("Path=file:///certs"), std::string::npos);
    p.SetValue("UI.SelectedCertificate", "Y");  // where it already lives
    EXPECT_NE(Slurp(ini).find("SelectedCertificate=Y"), std::string::npos);
    p.DelValue("UI.SelectedCertificate");
    EXPECT_FALSE(p.TryGetValue("UI.SelectedCertificate", v));
}

TEST(ConfigurationRoot, RunValuesWinThenProvidersInOrder) {
    const std::map<std::string, std::string> env{{"A_B", "env"}, {"C", "env-c"}};
    TempFolder dir;
    // The order of the list is the order of precedence. A.B is in both the command line and the
    // environment, and the first one gives "cli"; C is only in the environment.
    TProviderList providers{std::make_shared<TICommandLineConfigurationProvider>(std::vector<std::string>{"--a-b", "cli"}),
                            std::make_shared<TIEnvironmentConfigurationProvider>(&env),
                            std::make_shared<TIIniFileConfigurationProvider>((dir.path / "x.ini").string())};
    auto conf = TRConfiguration::Create(providers);
    EXPECT_EQ(conf.GetValue("A.B"), "cli");
    EXPECT_EQ(conf.GetValue("c"), "env-c");
    conf.SetValue("A.B", "run");
    EXPECT_EQ(conf.GetValue("a.b"), "run");
    // The writable provider got it too, and a section reads through the prefix.
    EXPECT_NE(Slurp(dir.path / "x.ini").find("B=run"), std::string::npos);
    EXPECT_EQ(conf.GetSection("A").GetValue("B"), "run");
    EXPECT_EQ(conf.GetSection("A").GetValue("Missing", "x"), "x");
    conf.AsInterface()->GetSection("A")->GetSection("B");  // a section of a section
    // Reload forgets the value set during the run. The INI file still holds "run", but the command
    // line comes before it, so "cli" is back.
    std::dynamic_pointer_cast<IConfigurationRoot>(conf.AsInterface())->Reload();
    EXPECT_EQ(conf.GetValue("A.B"), "cli");
    // Unsetting reaches the writable provider too, and the line leaves the file.
    conf.UnsetValue("A.B");
    EXPECT_EQ(Slurp(dir.path / "x.ini").find("B=run"), std::string::npos);
}

TEST(ConfigurationRecord, TypedReadsAreJsonAndEmptyRecordsRaise) {
    TProviderList none;
    auto conf = TRConfiguration::Create(none);
    conf.SetValue("Flag", std::string("yes"));
    // Starts as true so that the false checked below must have been written by the call. "yes" is
    // no JSON boolean: with a last argument of false the key counts as found and the value falls
    // back, with true the call raises.
    bool b = true;
    EXPECT_TRUE(conf.TryGetValue<bool>("flag", b, false));
    EXPECT_FALSE(b);
    EXPECT_ANY_THROW(conf.TryGetValue<bool>("flag", b, true));
    // A typed value is stored as its JSON text, so the same key reads as the string "true" and as
    // a boolean.
    conf.SetValue("Flag", true);
    EXPECT_EQ(conf.GetValue<std::string>("Flag", ""), "true");
    EXPECT_TRUE(conf.GetValue<bool>("Flag", false));
    EXPECT_FALSE(conf.GetValue<bool>("Missing", false));

    TRConfiguration empty;
    try {
        empty.GetValue("x");
        // Reached only if the read did not raise; it ends the test as failed.
        FAIL();
    } catch (const ZelXDK::SysUtils::EInvalidContainer& e) {
        EXPECT_STREQ(e.what(), "Tentativo di utilizzo di un TRConfiguration non assegnato.");
    }
    EXPECT_EQ(empty.AsInterface(false), nullptr);
}
