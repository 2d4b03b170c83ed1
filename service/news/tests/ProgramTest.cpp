// The service program as installed runs the news module: its first fetch from the
// configured feed fills the cache, and its route answers over the program's pipe.
#include <gtest/gtest.h>

#include "FeedServer.h"
#include "platform/ini/IniFile.h"
#include "service/testing/SvcTestSupport.h"

TEST(NewsProgramTest, TheServiceProgramFetchesTheConfiguredFeed) {
    NewsTest::FeedServer feed;
    feed.Publish(R"([{"url":"https://news.test/a","title":"Nuova versione","brief":"Tutte le novità"}])");
    ShtcTest::RuntimeDir();
    SvcTest::Program prog;
    std::filesystem::create_directories(prog.ws.path / "ZelSvc" / "Conf");
    std::ofstream(prog.ws.path / "ZelSvc" / "Conf" / "news.ini") << "[News]\nchannel=" << feed.Url("/news.json") << "\n";
    auto options = prog.Options();
    options.environment["CURL_CA_BUNDLE"] = feed.CaFile();
    prog.proc = zel::os::Process::Start(prog.Argv({"--local"}), options);
    ShtcTest::LogCapture log;
    auto c = SvcTest::Connect(prog.ws.path, log);
    EXPECT_EQ(c->Send(SvcTest::Request("HEAD", "/news/ricevi")->AsReadOnly())->GetStatusCode(), 200);
    // The cache is written once the item is recorded, read (old news on a first fetch).
    const auto cache = prog.ws.path / "ZelSvc" / "Data" / "news.cache";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (zel::ini::TIniFile(cache.string()).ReadString("https://news.test/a", "read", "") != "1" &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    zel::ini::TIniFile ini(cache.string());
    EXPECT_EQ(ini.ReadString("https://news.test/a", "title", ""), "Nuova versione");
    EXPECT_EQ(ini.ReadString("https://news.test/a", "read", ""), "1");
    EXPECT_LT(c->Send(SvcTest::Request("STOP", "/")->AsReadOnly())->GetStatusCode(), 300);
    EXPECT_EQ(prog.proc.Wait(std::chrono::seconds(30)), 0);
}
