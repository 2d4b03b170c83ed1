// The news module in the service, against a local HTTPS feed (lighttpd): what the
// cache records, which notifications each fetch raises, the routes, and the start.
#include <gtest/gtest.h>

#include <cstdlib>

#include "FeedServer.h"
#include "NewsService.h"
#include "platform/ini/IniFile.h"

using namespace NewsTest;

namespace {

// Two items in feed order; the tests find them again in the cache by their url. The first also has
// a numeric "extra" field that no check expects back, so an unknown field must not spoil the item.
const std::string kTwo =
    R"([{"url":"https://news.test/a","title":"Nuova versione","brief":"Tutte le novità","extra":1},)"
    R"({"url":"https://news.test/b","title":"Chiusura estiva","brief":"Assistenza chiusa in agosto"}])";

// Declare it before the NewsService: locals go in reverse order, so the feed then outlives the
// service that fetches from it.
struct Fixture {
    FeedServer feed;
    // Runs after the feed member is built, since the CA file comes from it. The 1 overwrites the
    // value that an earlier test's fixture left in the process environment.
    Fixture() { ::setenv("CURL_CA_BUNDLE", feed.CaFile().c_str(), 1); }
};

// Leaves out entries with an empty title, such as a withdrawal that carries just an unpersist key,
// so that a test can count announcements alone.
std::vector<Shown> Items(const std::vector<Shown>& all) {
    std::vector<Shown> out;
    for (const auto& s : all)
        if (!s.title.empty()) out.push_back(s);
    return out;
}

}  // namespace

TEST(NewsTest, TheFirstFetchIsOldNewsAndLaterOnlyNewItemsAreAnnounced) {
    Fixture f;
    f.feed.Publish(kTwo);
    // The lambda gets the workspace path and writes the channel there, so that the service finds
    // its settings when it starts.
    NewsService svc([&](const auto& ws) { SetChannel(ws, f.feed.Url("/news.json")); });
    // First fetch, no cache yet: everything recorded as read, nothing announced.
    EXPECT_TRUE(Items(svc.Take()).empty());
    // The same object is read again after the later cycle and after the PUT, so the checks below
    // count on each read seeing the file as it then is.
    zel::ini::TIniFile cache(svc.Cache().string());
    EXPECT_EQ(cache.ReadSections(), (std::vector<std::string>{"https://news.test/a", "https://news.test/b"}));
    EXPECT_EQ(cache.ReadString("https://news.test/a", "title", ""), "Nuova versione");
    EXPECT_EQ(cache.ReadString("https://news.test/b", "brief", ""), "Assistenza chiusa in agosto");
    EXPECT_EQ(cache.ReadString("https://news.test/a", "read", ""), "1");

    // The feed has not changed since: the server answers 304 to If-Modified-Since.
    const std::string before = [&] {
        // Binary mode, so that the comparison below is byte for byte and a rewrite that changes
        // just the layout would also show.
        std::ifstream in(svc.Cache(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    svc.Cycle();
    EXPECT_TRUE(svc.Take().empty());
    std::ifstream in(svc.Cache(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);

    // One new item and a changed title: one announcement, with a tray balloon.
    f.feed.Publish(R"([{"url":"https://news.test/a","title":"Nuova versione 2","brief":"Tutte le novità"},)"
                   R"({"url":"https://news.test/c","title":"Webinar","brief":"Iscriviti"},)"
                   R"({"url":"https://news.test/b","title":"Chiusura estiva","brief":"Assistenza chiusa in agosto"}])",
                   std::chrono::seconds(3600));
    svc.Cycle();
    // Both lists are needed: the counts use the filtered one, while the withdrawal checked further
    // down has no title and is found in the full one.
    auto all = svc.Take();
    auto items = Items(all);
    // An ASSERT, because the lines below index the first element and would read past the end of an
    // empty list.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].severity, 3);
    EXPECT_EQ(items[0].title, "Webinar");
    EXPECT_EQ(items[0].body, "Iscriviti");
    EXPECT_EQ(items[0].subtitle, "News di Zelvora - https://news.test/c");
    EXPECT_EQ(items[0].tags, std::vector<std::string>{"news"});
    EXPECT_FALSE(items[0].silent);
    EXPECT_EQ(items[0].openLink, "https://news.test/c");
    // The text names the method, route and id that the end of this test sends by hand, as a click
    // on the balloon would.
    EXPECT_EQ(items[0].callback, "PUT /news/ricevi id=https://news.test/c (activation)");
    // A successful fetch withdraws the error notification of an earlier one.
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().unpersist, "news.error");
    // The url is an item's identity: a new title under a known url updates the stored text, keeps
    // read=1 and raises no announcement.
    EXPECT_EQ(cache.ReadString("https://news.test/a", "title", ""), "Nuova versione 2");
    EXPECT_EQ(cache.ReadString("https://news.test/a", "read", ""), "1");
    EXPECT_EQ(cache.ReadString("https://news.test/c", "read", ""), "0");

    // Activating it calls the service's own route, which marks it read.
    auto local = svc.app->GetExtension<ZelSvc::Host::TIZelSvc>()->LocalClient();
    auto put = SvcTest::Request("PUT", "/news/ricevi");
    put->GetParamsW()->AddOrSetValue("id", "https://news.test/c");
    EXPECT_EQ(local->Send(put->AsReadOnly())->GetStatusCode(), 200);
    EXPECT_EQ(cache.ReadString("https://news.test/c", "read", ""), "1");
}

TEST(NewsTest, AFailedFetchShowsOneReplaceableErrorUntilAFetchWorks) {
    Fixture f;
    f.feed.Publish("[]");
    // The channel names a path for which the feed answers 404, so the very first fetch fails.
    NewsService svc([&](const auto& ws) { SetChannel(ws, f.feed.Url("/manca.json")); });
    auto shown = svc.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].severity, 3);
    EXPECT_EQ(shown[0].title, "Impossibile collegarsi al feed delle notizie");
    EXPECT_EQ(shown[0].subtitle, "News di Zelvora");
    EXPECT_EQ(shown[0].body, "Errore HTTP/404 durante l'accesso a " + f.feed.Url("/manca.json") + ".");
    EXPECT_EQ(shown[0].tags, (std::vector<std::string>{"error", "news"}));
    EXPECT_EQ(shown[0].persist, "news.error");
    EXPECT_TRUE(shown[0].silent);
    // The same text as the notification's body, here without the closing full stop, must also
    // reach the log as a warning.
    EXPECT_TRUE(svc.Warned("Errore HTTP/404 durante l'accesso a " + f.feed.Url("/manca.json")));

    // What the feed holds when it is not a list of items.
    struct Case {
        // The error is the expected beginning of the notification's body, not the whole of it: the
        // first one ends in a colon, after which comes a detail that the test leaves open.
        std::string body, error;
    } cases[] = {
        {"<html>", "Il feed delle notizie non è JSON valido: "},
        {R"({"url":"x"})", "Il feed delle notizie non è un vettore JSON."},
        {R"([1])", "Notizia non valida nel feed: un elemento non è un oggetto."},
        {R"([{"url":"https://news.test/a","title":"Senza breve"}])", "Notizia senza il campo \"brief\" nel feed."},
    };
    // The settings change under the running service, so the next cycle has to read the channel
    // again for the cases below to reach it.
    SetChannel(svc.ws.path, f.feed.Url("/news.json"));
    for (const auto& c : cases) {
        f.feed.Publish(c.body, std::chrono::seconds(3600));
        svc.Cycle();
        shown = svc.Take();
        ASSERT_EQ(shown.size(), 1u) << c.body;
        // rfind with position 0 finds the text just at the start, which makes it a starts-with
        // test.
        EXPECT_EQ(shown[0].body.rfind(c.error, 0), 0u) << shown[0].body;
        EXPECT_EQ(shown[0].persist, "news.error");
    }

    // A permanent redirect is followed at once; an empty list is a good fetch that
    // records nothing and withdraws the error.
    f.feed.Publish("[]", std::chrono::seconds(7200));
    SetChannel(svc.ws.path, f.feed.Url("/vecchio.json"));
    svc.Cycle();
    shown = svc.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].unpersist, "news.error");
    EXPECT_EQ(shown[0].severity, 0);
    // Nothing in this test may have created the cache, not even the case whose item had a url and
    // a title but no brief.
    EXPECT_FALSE(std::filesystem::exists(svc.Cache()));
}

TEST(NewsTest, AtStartTheOldCacheIsMovedAndUnreadItemsAreShownAgainSilently) {
    Fixture f;
    f.feed.Publish("[]");
    NewsService svc([&](const auto& ws) {
        SetChannel(ws, f.feed.Url("/news.json"));
        // Three items, one for each state: unread, read and without a read key. Just the first is
        // expected back, so a missing key counts as read here.
        WriteText(ws / "ZelSvc" / "Data" / "news.ini",
                  "[https://news.test/x]\ntitle=Da leggere\nbrief=Breve\nread=0\n"
                  "[https://news.test/y]\ntitle=Letta\nbrief=B\nread=1\n"
                  "[https://news.test/z]\ntitle=Senza stato\nbrief=B\n");
    });
    // After the start the old file is gone from its place, which tells a move from a copy.
    EXPECT_FALSE(std::filesystem::exists(svc.ws.path / "ZelSvc" / "Data" / "news.ini"));
    auto items = Items(svc.Take());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "Da leggere");
    EXPECT_EQ(items[0].body, "Breve");
    EXPECT_EQ(items[0].subtitle, "News di Zelvora - https://news.test/x");
    EXPECT_EQ(items[0].severity, 3);
    // The item was announced before, so it returns without a balloon; title, body and callback are
    // those of a new one.
    EXPECT_TRUE(items[0].silent);
    EXPECT_EQ(items[0].callback, "PUT /news/ricevi id=https://news.test/x (activation)");
}

TEST(NewsTest, AnOldCacheBesideTheNewOneStaysAndTheMoveIsReported) {
    Fixture f;
    f.feed.Publish("[]");
    NewsService svc([&](const auto& ws) {
        SetChannel(ws, f.feed.Url("/news.json"));
        // The old cache holds an unread item on purpose: were it read in spite of the failed move,
        // the last check would find an announcement.
        WriteText(ws / "ZelSvc" / "Data" / "news.ini", "[https://news.test/x]\nread=0\n");
        WriteText(ws / "ZelSvc" / "Data" / "news.cache", "[https://news.test/y]\nread=1\n");
    });
    EXPECT_TRUE(std::filesystem::exists(svc.ws.path / "ZelSvc" / "Data" / "news.ini"));
    EXPECT_TRUE(svc.Warned("Errore durante la migrazione della cache: "));
    EXPECT_TRUE(Items(svc.Take()).empty());
}

TEST(NewsTest, MarkingReadNeedsTheIdAndTheServiceItself) {
    Fixture f;
    f.feed.Publish("[]");
    NewsService svc([&](const auto& ws) { SetChannel(ws, f.feed.Url("/news.json")); });
    auto local = svc.app->GetExtension<ZelSvc::Host::TIZelSvc>()->LocalClient();
    // Without the id parameter the route answers 400, with the exception's class and text in a
    // header.
    auto r = local->Send(SvcTest::Request("PUT", "/news/ricevi")->AsReadOnly());
    EXPECT_EQ(r->GetStatusCode(), 400);
    EXPECT_EQ(SvcTest::Header(r, "x-shtc-error"), "[EZelSHTCReqException] Parametro \"id\" richiesto.");
    auto put = SvcTest::Request("PUT", "/news/ricevi");
    put->GetParamsW()->AddOrSetValue("id", "https://news.test/ignota");
    // Another program on the pipe may not mark items.
    EXPECT_EQ(svc.client->Send(put->AsReadOnly())->GetStatusCode(), 403);
    // The request refused over the pipe is sent unchanged through the local client, so the client
    // alone makes the difference between 403 and 200.
    EXPECT_EQ(local->Send(put->AsReadOnly())->GetStatusCode(), 200);
    zel::ini::TIniFile cache(svc.Cache().string());
    // An id that no feed has listed is accepted too: its section is created with the read mark and
    // nothing else.
    EXPECT_EQ(cache.ReadSectionValues("https://news.test/ignota"),
              (std::vector<std::pair<std::string, std::string>>{{"read", "1"}}));
}
