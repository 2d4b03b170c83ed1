/*
 * Runs TPrestaConnection against a FakeShop, a server whose handler lambda decides the answers and
 * which records the requests it receives. Connect builds the usual connection; a test then calls
 * CheckApi or RequestXml and looks at both ends, the text or exception on the client side and
 * Requests() on the server side. The request counts matter as much as the results, since they show
 * whether a failed call was repeated. Messages and log are searched for the key, and the size and
 * time limits are checked both as read from the environment and as applied to an answer.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <curl/curl.h>

#include "eshop/PrestaConnection.h"
#include "eshop/testing/FakeShop.h"
#include "testing/TempDir.h"

using namespace Zel2Prestashop;
using eshop_test::FakeShop;
using eshop_test::HttpAnswer;
using eshop_test::HttpRequest;

namespace {

// The smallest body these tests use as a good API answer: a prestashop root holding an api
// element.
const char* kApi =
    R"(<?xml version="1.0" encoding="UTF-8"?><prestashop xmlns:xlink="http://www.w3.org/1999/xlink">)"
    R"(<api shopName="Prova"><products xlink:href="x"/></api></prestashop>)";

// The function-local static is built on first use and then shared, so the certificate a FakeShop
// presents and the CaFile a connection trusts come from the same authority.
const eshop_test::TestCa& Ca() {
    static eshop_test::TestCa ca;
    return ca;
}

// Setting CaFile is what lets the connection accept the fake shop's certificate. The 10 ms
// RetryDelay keeps tests that go through several attempts short.
TPrestaConnection Connect(const FakeShop& shop, const std::string& key = "SEGRETO12345") {
    TPrestaConnection c(shop.Url(), key, {}, "Zel2Prestashop/1.4");
    c.CaFile = Ca().CaFile();
    c.RetryDelay = std::chrono::milliseconds(10);
    return c;
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

TEST(PrestaConnection, RequestUrls) {
    TPrestaConnection c("shop.example/", "K1 /", {}, "ua");
    // The trailing slash of the address and the leading one of the resource do not double up, and
    // a missing scheme becomes https. The key is form-encoded: in "K1 /" the space turns into +
    // and the slash into %2F.
    EXPECT_EQ(c.BuildUrl("/products", {TPrestaRESTParam::Display()}),
              "https://shop.example/api/products?display=full&ws_key=K1+%2F");
    EXPECT_EQ(UrlEncode("a b/\xC3\xA7"), "a+b%2F%C3%A7");
    EXPECT_EQ(UrlEncode("!'()*-._~Az9"), "!'()*-._~Az9");
    // The webservice reads limit as start,count, so the arguments come out swapped: Limit(100,
    // 200) asks for 100 items from position 200.
    EXPECT_EQ(TPrestaRESTParam::Limit(100, 200).Value, "200,100");
    EXPECT_EQ(TPrestaRESTParam::Display({"id", "name"}).Value, "[id,name]");
    EXPECT_EQ(TPrestaRESTParam::FilterValue("id", 3).Name, "filter[id]");
    EXPECT_EQ(TPrestaRESTParam::FilterValue("id", 3).Value, "[3]");
}

TEST(PrestaConnection, ChecksTheApiOverHttpsAndKeepsTheKeyOutOfTheLog) {
    FakeShop shop(&Ca(), [](const HttpRequest& r) {
        HttpAnswer a;
        // Only a target that starts with the full key gets the good body, so CheckApi succeeding
        // proves that the key was sent. The comma keeps both 404 assignments inside the else
        // branch.
        if (r.target.rfind("/api/?ws_key=SEGRETO12345", 0) == 0) a.body = kApi;
        else a.code = 404, a.status = "Not Found";
        return a;
    });
    zel::testing::TempDir dir;
    TPrestaConnection c = Connect(shop);
    c.SetLog((dir.Path() / "shop.log").string());
    c.CheckApi();
    // ASSERT rather than EXPECT, because the next lines index Requests()[0] and must not run on an
    // empty list.
    ASSERT_EQ(shop.Requests().size(), 1u);
    EXPECT_EQ(shop.Requests()[0].headers["user-agent"], "Zel2Prestashop/1.4");
    EXPECT_EQ(shop.Requests()[0].headers["accept"], "application/xml");
    const std::string log = ReadAll(c.LogPath());
    EXPECT_EQ(log.find("SEGRETO12345"), std::string::npos) << log;
    // The log keeps the first five characters of the key, so SEGRETO12345 shows up as <SEGRE...>
    // and a reader can still tell which key was in use.
    EXPECT_NE(log.find("<SEGRE...>"), std::string::npos) << log;
    EXPECT_NE(log.find("rest: Got 200 OK"), std::string::npos) << log;

    // Certificates are checked: without the test authority the shop is not trusted.
    TPrestaConnection untrusted(shop.Url(), "SEGRETO12345", {}, "ua");
    untrusted.RetryDelay = std::chrono::milliseconds(10);
    try {
        untrusted.CheckApi();
        FAIL();
    } catch (const EPrestaException& e) {
        // The quoted URL ends at ws_key= with the value left out. The last part is fetched from
        // curl instead of being written here, so the test does not depend on the library's
        // wording.
        EXPECT_EQ(e.Message(), "Errore di comunicazione con il negozio (" + shop.Url() + "/api/?ws_key=): " +
                                   curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION));
    }
}

TEST(PrestaConnection, HttpErrors) {
    FakeShop shop(&Ca(), [](const HttpRequest& r) {
        HttpAnswer a;
        a.body = "<prestashop><errors><error><message>no</message></error></errors></prestashop>";
        if (r.target.rfind("/api/products", 0) == 0) a.code = 403, a.status = "Forbidden";
        else a.code = 500, a.status = "Internal Server Error";
        return a;
    });
    TPrestaConnection c = Connect(shop);
    // A 403 is given a text of its own about the API key, while a 500 keeps the reason phrase from
    // the status line as its short message.
    struct Case {
        std::string resource;
        int code;
        std::string shortMessage;
    } cases[] = {{"/products", 403, "Errore di autenticazione; verificare la chiave API fornita."},
                 {"/categories", 500, "Internal Server Error"}};
    for (const Case& k : cases) {
        try {
            c.RequestXml("GET", k.resource, "");
            FAIL();
        } catch (const EPrestaHTTPException& e) {
            EXPECT_EQ(e.HttpErrorCode(), k.code);
            EXPECT_EQ(e.ShortMessage(), k.shortMessage);
            EXPECT_EQ(e.Message().find("SEGRETO12345"), std::string::npos);
            // The shop's error body is still available to the caller through HttpErrorData.
            EXPECT_NE(e.HttpErrorData().find("<message>no</message>"), std::string::npos);
        }
    }
    EXPECT_EQ(shop.Requests().size(), 2u) << "an error status is never retried";
    // Customers' data never reaches a message or the log.
    zel::testing::TempDir dir;
    c.SetLog((dir.Path() / "shop.log").string());
    try {
        c.RequestXml("GET", "/addresses", "");
        FAIL();
    } catch (const EPrestaHTTPException& e) {
        EXPECT_EQ(e.Message().find("<message>no</message>"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(ReadAll(c.LogPath()).find("<message>no</message>"), std::string::npos);
    // A wrong key passes through the API check unchanged.
    EXPECT_THROW(c.CheckApi(), EPrestaHTTPException);
}

TEST(PrestaConnection, RetriesOnlyWhatMayBeRepeated) {
    FakeShop shop(&Ca(), [](const HttpRequest&) {
        HttpAnswer a;
        a.body = kApi;
        return a;
    });
    TPrestaConnection c = Connect(shop);
    shop.DropNext(3);
    // Three dropped attempts and a fourth that is answered: the GET succeeds and four requests are
    // recorded, so dropped ones count too.
    EXPECT_NE(c.RequestXml("GET", "/", "").find("<api"), std::string::npos);
    EXPECT_EQ(shop.Requests().size(), 4u);

    shop.DropNext(4);
    // Four drops use up every attempt of one GET, which takes the total from 4 to 8. A fifth
    // attempt would have been answered and nothing would be thrown.
    EXPECT_THROW(c.RequestXml("GET", "/", ""), EPrestaException);
    EXPECT_EQ(shop.Requests().size(), 8u);

    // A POST that went out may have been carried out: it is not sent again.
    shop.DropNext(1);
    EXPECT_THROW(c.RequestXml("POST", "/categories", "<prestashop/>"), EPrestaException);
    EXPECT_EQ(shop.Requests().size(), 9u);
    // The recorded body shows that the POST had reached the shop before the connection was
    // dropped, which is the case where repeating it could create a duplicate.
    EXPECT_EQ(shop.Requests().back().body, "<prestashop/>");
}

TEST(PrestaConnection, PlainHttpOnlyOnLoopback) {
    // A null authority makes the fake shop serve plain HTTP on its local address.
    FakeShop shop(nullptr, [](const HttpRequest&) {
        HttpAnswer a;
        a.body = kApi;
        return a;
    });
    TPrestaConnection local(shop.Url(), "K", {}, "ua");
    local.CheckApi();

    TPrestaConnection remote("http://shop.example", "K", {}, "ua");
    try {
        remote.CheckApi();
        FAIL();
    } catch (const EPrestaException& e) {
        EXPECT_NE(e.Message().find("HTTPS"), std::string::npos);
    }
}

TEST(PrestaConnection, NotAShop) {
    FakeShop shop(&Ca(), [](const HttpRequest&) {
        HttpAnswer a;
        // Well-formed markup with status 200, so the refusal comes from the content and not from
        // an HTTP error. The cause must survive as the inner exception.
        a.body = "<html><body/></html>";
        return a;
    });
    TPrestaConnection c = Connect(shop);
    try {
        c.CheckApi();
        FAIL();
    } catch (const EPrestaException& e) {
        EXPECT_EQ(e.Message(), "Non è stata trovata un API di Prestashop compatibile all'URL specificato.");
        EXPECT_TRUE(e.InnerException());
    }
}

TEST(PrestaConnection, CancelledTokenStopsBeforeSending) {
    FakeShop shop(&Ca(), [](const HttpRequest&) { return HttpAnswer{}; });
    auto cts = ZelXDK::Threading::CancellationTokenSource::Create();
    cts.Cancel();
    // CaFile is left unset here: a request that did go out would fail certificate verification
    // with a different exception, so EAbort shows that the token was looked at first.
    TPrestaConnection c(shop.Url(), "K", cts.GetCancellationToken(), "ua");
    EXPECT_THROW(c.RequestXml("GET", "/", ""), zel::SysUtils::EAbort);
    EXPECT_TRUE(shop.Requests().empty());
}

// An answer that never ends, one announced beyond the limit and one that drips
// a byte at a time are each cut off with their own message, and never retried.
TEST(PrestaConnection, AnswersAreBoundedInSizeAndTime) {
    // Both writers loop until write returns false, so they end only when the connection is cut
    // off.
    const auto endless = [](const std::function<bool(const std::string&)>& write) {
        const std::string chunk(65536, 'x');
        while (write(chunk)) {
        }
    };
    // One byte every 200 ms gives about ten bytes in two seconds. Data keeps arriving, so only a
    // limit on the whole answer can stop it, not one on silence.
    const auto drip = [](const std::function<bool(const std::string&)>& write) {
        while (write("<")) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
    struct Case {
        const char* name;
        HttpAnswer answer;
        std::string message;
    } cases[] = {
        {"senza fine", {200, "OK", "text/xml", "", endless}, "La risposta del negozio supera il limite di 1 MB"},
        {"annunciata troppo grande", {200, "OK", "text/xml", std::string(2 << 20, 'x'), {}},
         "La risposta del negozio supera il limite di 1 MB"},
        {"un byte alla volta", {200, "OK", "text/xml", "", drip},
         "Il negozio non ha completato la risposta entro 2 secondi"},
        {"errore senza fine", {500, "Internal Server Error", "text/html", "", endless},
         "La risposta del negozio supera il limite di 1 MB"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new shop for each case keeps the request count below specific to that case.
        FakeShop shop(&Ca(), [&](const HttpRequest&) { return k.answer; });
        TPrestaConnection c = Connect(shop);
        // These two values appear in the expected messages as 1 MB and 2 secondi; the announced
        // body of 2 << 20 bytes is twice the limit.
        c.Limits.MaxAnswerBytes = 1 << 20;
        c.Limits.Timeout = std::chrono::seconds(2);
        const auto start = std::chrono::steady_clock::now();
        try {
            c.RequestXml("GET", "/products", "");
            FAIL();
        } catch (const EPrestaException& e) {
            EXPECT_EQ(e.Message().find(k.message), 0u) << e.Message();
            EXPECT_NE(e.Message().find("/api/products?ws_key="), std::string::npos) << e.Message();
            // Searching for the first part of the key also catches one that was only partly
            // masked.
            EXPECT_EQ(e.Message().find("SEGRETO"), std::string::npos) << e.Message();
        }
        // The bound is far looser than the two-second limit so that a slow machine does not fail
        // the test, yet an unbounded read would.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(shop.Requests().size(), 1u);
    }
}

TEST(PrestaConnection, LimitsFromTheEnvironment) {
    // The destructor clears both variables even when a failed assertion leaves the test early, so
    // later tests in the process read the defaults. The first check below needs them unset at the
    // start.
    struct Env {
        ~Env() {
            ::unsetenv("PS_HTTP_MAXMB");
            ::unsetenv("PS_HTTP_TIMEOUT");
        }
    } restore;
    TPrestaLimits d = TPrestaLimits::FromEnvironment();
    // The variable counts megabytes and the field bytes: 128 << 20 is 134217728.
    EXPECT_EQ(d.MaxAnswerBytes, 128u << 20);
    EXPECT_EQ(d.Timeout, std::chrono::seconds(300));
    ::setenv("PS_HTTP_MAXMB", "16", 1);
    ::setenv("PS_HTTP_TIMEOUT", "30", 1);
    d = TPrestaLimits::FromEnvironment();
    EXPECT_EQ(d.MaxAnswerBytes, 16u << 20);
    EXPECT_EQ(d.Timeout, std::chrono::seconds(30));
    // Zero is below the minimum, -5 is negative, 10s has trailing text and the last value does not
    // fit in 64 bits. Each must be refused, not clamped or cut short.
    for (const char* bad : {"0", "-5", "10s", "99999999999999999999"}) {
        ::setenv("PS_HTTP_TIMEOUT", bad, 1);
        try {
            TPrestaLimits::FromEnvironment();
            FAIL() << bad;
        } catch (const EPrestaException& e) {
            EXPECT_EQ(e.Message().find("Invocazione non corretta, PS_HTTP_TIMEOUT deve essere un numero intero da 1 a"), 0u)
                << e.Message();
        }
    }
}
