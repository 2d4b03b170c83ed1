/*
 * Checks request and response objects on their own, with no server or pipe. The tests set content,
 * headers or status through the outgoing side and read the effect back through the getters, which
 * shows how headers and stream position together decide the content length. Others follow an
 * exception into a status and error header and out again as an exception, and build messages from
 * interop records with UTF-16 text. Expected messages are compared word for word, so a changed
 * text in the library has to be changed here too.
 */
#include <gtest/gtest.h>

#include "ShtcTestSupport.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"

using namespace Zel::SHTC;
using namespace ShtcTest;

TEST(ShtcMessages, NewRequestIsPostOnRootWithNothingElse) {
    auto req = Impl::TIZelSHTCRequest::Create();
    EXPECT_EQ(req->GetMethod(), "POST");
    EXPECT_EQ(req->GetResource(), "/");
    EXPECT_EQ(req->GetHeaders()->Count(), 0u);
    EXPECT_EQ(req->GetParams()->Count(), 0u);
    // With neither header nor content the length is 0 rather than an error.
    EXPECT_EQ(req->GetContentLength(), 0u);
    auto rsp = Impl::TIZelSHTCResponse::Create();
    EXPECT_EQ(rsp->GetStatusCode(), 200);
    EXPECT_EQ(rsp->GetStatusReason(), "SHTC");
}

TEST(ShtcMessages, TextContentIsUtf8WithTypeAndLength) {
    auto req = Impl::TIZelSHTCRequest::Create();
    // The literal is split because "b" is a hex digit: written together, the escape would run on
    // as \xA0b.
    req->SetContent("\xC3\xA0" "b", "text/plain");  // "àb"
    EXPECT_EQ(StreamBytes(*req->GetContentStream()->GetInstance()), Bytes({0xC3, 0xA0, 0x62}));
    EXPECT_EQ(req->GetHeaders()->Get("content-type"), "text/plain");
    EXPECT_EQ(req->GetHeaders()->Get("content-length"), "3");
    EXPECT_EQ(req->GetContentLength(), 3u);
}

TEST(ShtcMessages, JsonContentLengthFollowsTheStream) {
    auto rsp = Impl::TIZelSHTCResponse::Create();
    rsp->SetContent(TZelJson{{"a", 1}});  // {"a":1}
    // The missing header matters: if it were set, the length would stay fixed while the stream is
    // being read.
    EXPECT_FALSE(rsp->GetHeaders()->ContainsKey("content-length"));
    EXPECT_EQ(rsp->GetHeaders()->Get("content-type"), "application/json");
    EXPECT_EQ(rsp->GetContentLength(), 7u);
    std::uint8_t two[2];
    // Reading moves the position from 0 to 2, so 7 bytes become 5.
    rsp->GetContentStream()->GetInstance()->ReadBuffer(two, 2);
    EXPECT_EQ(rsp->GetContentLength(), 5u);
    rsp->GetHeadersW()->AddOrSetValue("content-length", "abc");
    EXPECT_EQ(rsp->GetContentLength(), 5u);  // not a number: size minus position
}

// The type is the text before the first ";", compared exactly. Letter case counts and blanks are
// kept, so "application/json ;" is refused with the blank still inside the quotes. A missing
// header is accepted.
TEST(ShtcMessages, JsonContentTypeTable) {
    const std::string refusal =
        "Impossibile leggere il contenuto come JSON, dal momento che il relativo content-type è impostato su ";
    struct Case {
        const char* type;  // nullptr: no header
        std::string error;
    } cases[] = {
        {nullptr, ""},
        {"application/json", ""},
        {"text/json", ""},
        {"application/json; charset=utf-8", ""},
        {"Application/json", refusal + "\"Application/json\""},
        {"application/json ; charset=utf-8", refusal + "\"application/json \""},
        {"text/plain", refusal + "\"text/plain\""},
    };
    for (const auto& c : cases) {
        auto req = Impl::TIZelSHTCRequest::Create();
        req->SetContent(TZelJson{{"k", "v"}});
        // SetContent has already written "application/json", so the case without a header must
        // remove it explicitly.
        if (c.type) req->GetHeadersW()->AddOrSetValue("content-type", c.type);
        else req->GetHeadersW()->Remove("content-type");
        // An empty text stands for no exception, which is how the accepted rows are told from the
        // refused ones.
        std::string error = MessageOf([&] {
            auto json = req->GetJsonContent();
            EXPECT_EQ((*json->GetInstance())["k"], "v");
        });
        EXPECT_EQ(error, c.error) << (c.type ? c.type : "(none)");
    }
}

TEST(ShtcMessages, StatusSeverityAndExpectSuccessful) {
    LogCapture log;
    auto req = Impl::TIZelSHTCRequest::Create();
    struct Case {
        std::uint16_t status;
        Zel::Logging::TZelLogSeverity severity;
    } cases[] = {{199, Zel::Logging::ZelLogNorm}, {204, Zel::Logging::ZelLogOkay}, {404, Zel::Logging::ZelLogWarn}};
    // One status for each severity: 199 is neutral, 204 is a success and 404 a warning. The
    // request is a fresh one, hence "POST /" in each line.
    for (const auto& c : cases) {
        auto rsp = Impl::TIZelSHTCResponse::Create();
        rsp->SetStatusCode(c.status);
        rsp->LogInto(*log.Logger(), *req);
        EXPECT_EQ(log.Entries().back()->GetSeverity(), c.severity) << c.status;
        EXPECT_EQ(log.Entries().back()->GetMessage(), std::to_string(c.status) + " - POST / ");
    }
    auto rsp = Impl::TIZelSHTCResponse::Create();
    rsp->SetStatusCode(404);
    // Caught by hand because the status inside the exception is checked as well as its text.
    try {
        rsp->ExpectSuccessful();
        FAIL();
    } catch (const EZelSHTCReqException& ex) {
        EXPECT_EQ(ex.StatusCode(), 404);
        EXPECT_STREQ(ex.what(), "Errore 404 durante l'esecuzione della richiesta.");
    }
}

TEST(ShtcMessages, ExceptionsBecomeStatusAndErrorHeader) {
    auto plain = Impl::TIZelSHTCResponse::Create(EZelSHTCException("guasto"));
    EXPECT_EQ(plain->GetStatusCode(), 500);
    EXPECT_EQ(plain->GetHeaders()->Get("x-shtc-error"), "[EZelSHTCException] guasto");
    auto req = Impl::TIZelSHTCResponse::Create(EZelSHTCReqException(400, "M"));
    EXPECT_EQ(req->GetStatusCode(), 400);
    EXPECT_EQ(req->GetHeaders()->Get("x-shtc-error"), "[EZelSHTCReqException] M");
    // The header text comes back as the message, class name included, so the cause survives the
    // trip from server to caller.
    EXPECT_EQ(MessageOf([&] { req->ExpectSuccessful(); }), "[EZelSHTCReqException] M");
    // A record holding neither response nor exception throws as well, so GetResponse never hands
    // back null for it.
    EXPECT_EQ(MessageOf([] { TRZelSHTCResponse().GetResponse(); }), "Risposta SHTC non pervenuta");
}

TEST(ShtcMessages, UnmarshalFromInteropRecords) {
    const char16_t* keys[] = {u"content-type", u"x-citt\u00E0"};
    // One character outside the basic plane: two UTF-16 units here, which must become the four
    // UTF-8 bytes expected below.
    const char16_t* vals[] = {u"text/plain", u"\U0001F600"};
    const std::uint8_t block[] = {'-', 'o', 'k'};
    Interop::TRZelSHTCRequestInterop rec{};
    rec.Resource = u"/sdi/invia";
    rec.Method = u"GET";
    rec.Headers = {nullptr, keys, vals, 2};
    // Null arrays are fine as long as the count is 0.
    rec.Params = {nullptr, nullptr, nullptr, 0};
    // The last value is the start position. Position 1 in a block of 3 skips the "-" and leaves
    // the 2 bytes "ok".
    rec.ContentStream = {nullptr, Zel::IO::TRZelBufferPtr::Create(block, 3), 1};
    auto req = Impl::TIZelSHTCRequest::Unmarshal(rec);
    EXPECT_EQ(req->GetMethod(), "GET");
    EXPECT_EQ(req->GetResource(), "/sdi/invia");
    EXPECT_EQ(req->GetHeaders()->Get("x-citt\xC3\xA0"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(req->GetContentLength(), 2u);
    EXPECT_EQ(Text(req->GetContentStream()), "ok");

    Interop::TRZelSHTCResponseInterop rsp{};
    rsp.StatusCode = 404;
    rsp.ContentStream = {nullptr, Zel::IO::TRZelBufferPtr::Create(block, 3), 0};
    auto back = Impl::TIZelSHTCResponse::Unmarshal(rsp);
    EXPECT_EQ(back->GetStatusCode(), 404);
    // Unlike a created response, whose reason is "SHTC", one built from a record has none.
    EXPECT_EQ(back->GetStatusReason(), "");
    EXPECT_EQ(back->GetContentLength(), 3u);
}
