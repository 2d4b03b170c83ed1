/*
 * Checks the SHTC stream format in both directions against fixed bytes and fixed error texts,
 * using the plain suite with null keys so that frames can be written by hand. Plain joins a client
 * and a server middleware through one suite and key: requests are written by the client and read
 * by the server, responses the other way round. RequestWithHeader and ResponseWithHeader build
 * frames without the writers, so readers and writers are tested apart. The tables pair an input
 * with its exact outcome, and MessageOf turns a raised exception into the text to compare.
 */
#include <gtest/gtest.h>

#include "ShtcTestSupport.h"
#include "libs/svcframework/shtc/Zel.SHTC.Crypto.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Middlewares.Impl.h"

using namespace Zel::SHTC;
using namespace ShtcTest;
using Crypto::Impl::TIZelSHTCCryptoNullPrivateKey;
using Crypto::Impl::TIZelSHTCCryptoPlainSuite;

namespace {

// The members are initialised in the order they are declared, and each one uses those above it:
// keys needs suite, and client, server and user need both. Moving one up would make it read a
// member not yet built.
struct Plain {
    Crypto::IZelSHTCCryptoSuitePtr suite = TIZelSHTCCryptoPlainSuite::Create();
    Crypto::IZelSHTCCryptoPrivateKeyPtr keys = suite->GenerateKeys();
    Client::IZelSHTCClientMiddlewarePtr client = Client::Impl::TIZelSHTCClientMiddleware::Create(nullptr, suite, keys);
    Server::IZelSHTCServerMiddlewarePtr server = [this] {
        auto mw = Server::Impl::TIZelSHTCServerMiddleware::Create(nullptr);
        // The server looks up the suite byte of a frame among its registered suites. With this one
        // only ID 0 is known, so a frame with suite byte 3 is refused as not registered.
        mw->RegisterCryptoConf(Server::TRZelSHTCServerCryptoConf::Create(suite, keys));
        return mw;
    }();
    // Stands in for what ReadRequest would fill in, so that a response can be written without a
    // request before it.
    Routing::TRZelSHTCUserCryptoConf user{suite, keys->GetPublicCounterpart()};

    // Returns the whole stream from its first byte, wherever the writer left the position. A null
    // request gives the bare handshake.
    std::vector<std::uint8_t> Request(const IZelSHTCRequestPtr& req) {
        Zel::Classes::TMemoryStream out;
        client->WriteRequest(req, out, keys->GetPublicCounterpart(), true);
        return StreamBytes(out);
    }
    std::vector<std::uint8_t> Response(const IZelSHTCResponsePtr& rsp) {
        Zel::Classes::TMemoryStream out;
        server->WriteResponse(nullptr, rsp, out, user);
        return StreamBytes(out);
    }
    IZelSHTCResponsePtr ReadResponse(const std::vector<std::uint8_t>& bytes) {
        auto s = StreamOf(bytes);
        Crypto::IZelSHTCCryptoPublicKeyPtr key;
        return client->ReadResponse(nullptr, *s, key);
    }
};

// Frame layout: two start bytes, version 1, suite 0, a two-byte key length of zero, then the
// header as one chunk with its length low byte first, a zero length that ends the header, and the
// body as it is. A text of 300 bytes gets the length 2C 01. The text must have 1 to 65535 bytes:
// an empty one would read as the end mark, and a longer one does not fit the two bytes.
std::vector<std::uint8_t> ResponseWithHeader(const std::string& json, const std::vector<std::uint8_t>& body = {}) {
    auto out = Bytes({0x54, 0x7D, 0x01, 0x00, 0x00, 0x00, int(json.size() & 0xFF), int(json.size() >> 8)});
    out.insert(out.end(), json.begin(), json.end());
    out.insert(out.end(), {0x00, 0x00});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The same layout as a response, except for 7C as the second start byte and no body after the end
// mark.
std::vector<std::uint8_t> RequestWithHeader(const std::string& json) {
    auto out = Bytes({0x54, 0x7C, 0x01, 0x00, 0x00, 0x00, int(json.size() & 0xFF), int(json.size() >> 8)});
    out.insert(out.end(), json.begin(), json.end());
    out.insert(out.end(), {0x00, 0x00});
    return out;
}

}  // namespace

TEST(ShtcStream, HandshakeBytesBothWays) {
    Plain p;
    // With no header chunk, the last two zeros are the end mark straight after the empty key.
    EXPECT_EQ(p.Request(nullptr), Bytes({0x54, 0x7C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(p.Response(nullptr), Bytes({0x54, 0x7D, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}));
    Routing::TRZelSHTCUserCryptoConf conf;
    auto s = StreamOf(p.Request(nullptr));
    // A handshake is a valid frame without a message, so both readers answer null and raise
    // nothing.
    EXPECT_EQ(p.server->ReadRequest(*s, conf), nullptr);
    EXPECT_EQ(p.ReadResponse(p.Response(nullptr)), nullptr);
}

TEST(ShtcStream, PostRequestGoldenBytesAndRoundTrip) {
    Plain p;
    auto req = Impl::TIZelSHTCRequest::Create();
    const std::string json = R"({"method":"POST","resource":"/","headers":{},"params":{}})";
    // A fresh request is a POST to "/". The comparison is byte for byte, so it also fixes the
    // member order, the lack of white space and the presence of the empty objects.
    EXPECT_EQ(p.Request(req->AsReadOnly()), RequestWithHeader(json));

    req->SetResource("/sdi/invia");
    req->GetParamsW()->AddOrSetValue("id", "7");
    // The literal is split because a hex escape takes in every hex digit that follows, and the b
    // would become part of it. The text is three bytes, C3 A0 62, for two characters, hence the
    // content-length of 3 below.
    req->SetContent("\xC3\xA0" "b", "text/plain");
    auto s = StreamOf(p.Request(req->AsReadOnly()));
    Routing::TRZelSHTCUserCryptoConf conf;
    auto back = p.server->ReadRequest(*s, conf);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetResource(), "/sdi/invia");
    EXPECT_EQ(back->GetParams()->Get("id"), "7");
    EXPECT_EQ(back->GetHeaders()->Get("content-length"), "3");
    EXPECT_EQ(Text(back->GetContentStream()), "\xC3\xA0" "b");
    // ReadRequest reports through conf which suite the frame named, here the one with ID 0.
    EXPECT_EQ(conf._suite->GetSuiteID(), 0);
}

TEST(ShtcStream, ResponseReaderTable) {
    Plain p;
    const std::string violation = "Violazione del protocollo nella risposta (codice di stato).";
    // The first two rows fix where a body ends: without content-length it runs to the end of the
    // stream, giving "abcd", and with content-length 3 it stops at "abc". A status must be a JSON
    // number that fits sixteen bits; 70000 would otherwise wrap to 4464. Version 0 in a response
    // means that the server refused the request, while version 2 is an unsupported one. In the
    // last row the key length is 1 and the payload 7, which a null key cannot have.
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string error;
        // Rows that expect an error leave status and body at 0 and "", and the loop does not look
        // at them.
        std::uint16_t status;
        std::string body;
    } cases[] = {
        {ResponseWithHeader(R"({"status":201,"headers":{}})", Bytes({'a', 'b', 'c', 'd'})), "", 201, "abcd"},
        {ResponseWithHeader(R"({"status":200,"headers":{"content-length":"3"}})", Bytes({'a', 'b', 'c', 'd'})), "",
         200, "abc"},
        {ResponseWithHeader(R"({"status":70000,"headers":{}})"), violation, 0, ""},
        {ResponseWithHeader(R"({"status":-1,"headers":{}})"), violation, 0, ""},
        {ResponseWithHeader(R"({"status":"200","headers":{}})"), violation, 0, ""},
        {ResponseWithHeader(R"({"headers":{}})"), violation, 0, ""},
        // The version byte is looked at before the suite byte.
        {Bytes({0x54, 0x7D, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00}), "Richiesta SHTC rifiutata dal server di destinazione.",
         0, ""},
        {Bytes({0x54, 0x7D, 0x02, 0x00}), "Versione del protocollo SHTC non supportata (2, prevista: 1)", 0, ""},
        {Bytes({0x54, 0x7C, 0x01, 0x00}), "Prevista sequenza di inizio risposta SHTC sullo stream.", 0, ""},
        {Bytes({0x54, 0x7D, 0x01, 0x05}), "Suite crittografica non supportata dal server di destinazione: "
                                          "TIZelSHTCCryptoPlainSuite", 0, ""},
        {Bytes({0x54, 0x7D, 0x01, 0x00, 0x01, 0x00, 0x07, 0x00, 0x00}),
         "Specificato payload non vuoto per importazione di chiave nulla.", 0, ""},
    };
    for (const auto& c : cases) {
        IZelSHTCResponsePtr rsp;
        // An empty error in the row means that nothing may be raised, since MessageOf then returns
        // "". If the reader raises, rsp stays null.
        EXPECT_EQ(MessageOf([&] { rsp = p.ReadResponse(c.bytes); }), c.error);
        if (c.error.empty()) {
            // Ends the test here, because the next lines would dereference a null response.
            ASSERT_NE(rsp, nullptr);
            EXPECT_EQ(rsp->GetStatusCode(), c.status);
            EXPECT_EQ(Text(rsp->GetContentStream()), c.body);
        }
    }
}

TEST(ShtcStream, RequestReaderTable) {
    Plain p;
    // Each row breaks one thing. An object or array is refused where a text is expected, and a
    // missing member gets the same kind of error as one of the wrong type. Version 0 has no
    // special meaning in a request, unlike in a response. The last row stops after the version
    // byte, so reading the suite byte fails in the stream itself.
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string error;
    } cases[] = {
        {RequestWithHeader(R"({"method":"GET","resource":"/x","headers":{"h":{"n":1}},"params":{}})"),
         "Violazione del protocollo nella richiesta (intestazione: h)"},
        {RequestWithHeader(R"({"method":"GET","resource":"/x","headers":{},"params":{"p":[1]}})"),
         "Violazione del protocollo nella richiesta (parametro: p)"},
        {RequestWithHeader(R"({"method":{},"resource":"/x","headers":{},"params":{}})"),
         "Violazione del protocollo nella richiesta (metodo)."},
        {RequestWithHeader(R"({"method":"GET","headers":{},"params":{}})"),
         "Violazione del protocollo nella richiesta (percorso risorsa)"},
        {RequestWithHeader(R"({"method":"GET","resource":"/","headers":[],"params":{}})"),
         "Violazione del protocollo nella richiesta (intestazioni)"},
        {RequestWithHeader(R"({"method":"GET","resource":"/","headers":{}})"),
         "Violazione del protocollo nella richiesta (parametri)"},
        {Bytes({0x54, 0x7C, 0x00, 0x00}), "Versione del protocollo SHTC non supportata (0, prevista: 1)"},
        {Bytes({0x54, 0x7D, 0x01, 0x00}), "Prevista sequenza di inizio richiesta SHTC sullo stream."},
        {Bytes({0x54, 0x7C, 0x01, 0x03}), "Suite crittografica non registrata (ID: 0x3)."},
        {Bytes({0x54, 0x7C, 0x01}), "Errore di lettura del flusso"},
    };
    for (const auto& c : cases) {
        auto s = StreamOf(c.bytes);
        Routing::TRZelSHTCUserCryptoConf conf;
        EXPECT_EQ(MessageOf([&] { p.server->ReadRequest(*s, conf); }), c.error);
    }
}

TEST(ShtcStream, HeaderOverTheCapIsRefusedBeforeItIsRead) {
    Plain p;
    // With the cap of 1048576 named in the message, the loop adds 17 chunks: sixteen make 1048560
    // bytes, 16 short of the cap, and the seventeenth crosses it.
    std::vector<std::uint8_t> bytes = Bytes({0x54, 0x7C, 0x01, 0x00, 0x00, 0x00});
    // Chunks of 65535 bytes announced past the cap; the stream ends early.
    for (std::size_t sent = 0; sent <= Middlewares::MaxHeaderSize; sent += 65535) {
        bytes.insert(bytes.end(), {0xFF, 0xFF});
        bytes.insert(bytes.end(), 65535, ' ');
    }
    // No end mark follows the chunks. A reader that checked the size only after the last chunk
    // would run off the stream and report a read error instead of the cap.
    auto s = StreamOf(bytes);
    Routing::TRZelSHTCUserCryptoConf conf;
    EXPECT_EQ(MessageOf([&] { p.server->ReadRequest(*s, conf); }),
              "Sezione \"intestazione\" dello stream SHTC troppo grande (oltre 1048576 byte).");
}

namespace {
// A different class with the ID of the plain suite, which is all the clash needs. Its Encrypt and
// Decrypt do nothing and report 0 bytes.
class TIZelSHTCCryptoOtherSuite final : public Zel::Core::TIZelBase, public Crypto::IZelSHTCCryptoSuite {
public:
    std::uint8_t GetSuiteID() const override { return 0; }
    std::uint64_t Encrypt(const Crypto::IZelSHTCCryptoKey&, Zel::Classes::TStream&, Zel::Classes::TStream&,
                          std::uint64_t) override { return 0; }
    std::uint64_t Decrypt(const Crypto::IZelSHTCCryptoKey&, Zel::Classes::TStream&, Zel::Classes::TStream&,
                          std::uint64_t) override { return 0; }
    Crypto::IZelSHTCCryptoPrivateKeyPtr GenerateKeys() override { return TIZelSHTCCryptoNullPrivateKey::Create(); }
    Crypto::IZelSHTCCryptoPublicKeyPtr ImportPubKey(const std::vector<std::uint8_t>&) override { return nullptr; }
};
}  // namespace

TEST(ShtcStream, SuiteRegistrationByClass) {
    Plain p;
    // A second instance of the same class under the same ID is accepted and adds no entry. Only
    // another class claiming a taken ID is refused, with both class names in the message.
    p.server->RegisterCryptoConf(Server::TRZelSHTCServerCryptoConf::Create(TIZelSHTCCryptoPlainSuite::Create(), p.keys));
    EXPECT_EQ(p.server->GetCryptoConfigs()->Count(), 1u);
    EXPECT_EQ(MessageOf([&] {
                  p.server->RegisterCryptoConf(Server::TRZelSHTCServerCryptoConf::Create(
                      std::make_shared<TIZelSHTCCryptoOtherSuite>(), p.keys));
              }),
              "Impossibile registrate la suite TIZelSHTCCryptoOtherSuite dal momento che l'ID 0 è già stato "
              "assegnato alla suite TIZelSHTCCryptoPlainSuite.");
}

TEST(ShtcCrypto, PlainSuiteAndNullKeys) {
    auto suite = TIZelSHTCCryptoPlainSuite::Create();
    auto keys = suite->GenerateKeys();
    EXPECT_EQ(keys->GetFingerprint(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(keys->GetPublicCounterpart()->GetPayload().size(), 0u);
    auto pub = suite->ImportPubKey({});
    Crypto::IZelSHTCCryptoPrivateKeyPtr asPrivate;
    Crypto::IZelSHTCCryptoPublicKeyPtr asPublic;
    // An imported key is public only, even though a null key has nothing to hide. A failed
    // conversion returns false and does not raise.
    EXPECT_FALSE(pub->TryAsPrivate(asPrivate));
    EXPECT_TRUE(pub->TryAsPublic(asPublic));
    // The conversion hands back the same object, not a copy.
    EXPECT_EQ(asPublic, pub);
    EXPECT_EQ(MessageOf([&] { suite->ImportPubKey({1}); }),
              "Specificato payload non vuoto per importazione di chiave nulla.");
    auto source = StreamOf(Bytes({1, 2, 3}));
    Zel::Classes::TMemoryStream target;
    // A count of 0 must move no bytes and must not be taken for "everything". The order matters:
    // the next call finds all three bytes only if this one consumed none.
    EXPECT_EQ(suite->Decrypt(*keys, *source, target, 0), 0u);
    EXPECT_EQ(suite->Decrypt(*keys, *source, target, Crypto::ToTheEnd), 3u);
    // The plain suite takes null keys only. The source has been read to its end by now, yet the
    // error expected is about the key and not about a missing byte.
    Crypto::Impl::TIZelSHTCCryptoPublicKeyBase someKey(std::vector<std::uint8_t>{9});
    EXPECT_EQ(MessageOf([&] { suite->Encrypt(someKey, *source, target, 1); }), "Prevista chiave nulla.");
}

namespace {
// A request read back: method, resource, then each header and parameter as
// "name=value" in the order the request holds them; or the reader's error.
std::string ReadBack(Plain& p, const std::string& json) {
    auto s = StreamOf(RequestWithHeader(json));
    Routing::TRZelSHTCUserCryptoConf conf;
    IZelSHTCRequestPtr req;
    std::string error = MessageOf([&] { req = p.server->ReadRequest(*s, conf); });
    // The reader's error takes the place of the request, so one string column in the tables covers
    // both outcomes.
    if (!error.empty()) return error;
    if (!req) return "(nessuna richiesta)";
    std::string out = req->GetMethod() + " " + req->GetResource();
    auto add = [&](const TZelStrDictRO& dict) {
        // PairAt walks the dictionary in its own order, which the tests check as well; looking
        // values up by name would hide it.
        for (std::size_t i = 0; i < dict.Count(); ++i) out += " " + dict.PairAt(i).first + "=" + dict.PairAt(i).second;
        // The mark closes each dictionary even when it is empty, so "GET /;;" has neither headers
        // nor parameters, and " a=1; p=v;" shows which pair is a header.
        out += ";";
    };
    add(*req->GetHeaders());
    add(*req->GetParams());
    return out;
}

// Nested(2, "1") gives [[1]]. With an empty inner text the innermost array is empty, which matters
// where the depth is counted.
std::string Nested(int arrays, const std::string& inner) {
    return std::string(std::size_t(arrays), '[') + inner + std::string(std::size_t(arrays), ']');
}
}  // namespace

// A header is read as a parsed JSON document reads: a repeated member or item
// is the last one, items come in name order, values other than texts as the
// JSON library writes them, nesting bounded at the same points.
TEST(ShtcStream, TheRequestHeaderReadsAsItsJsonDocument) {
    Plain p;
    // The members that a valid header needs besides the method, so a row can put something before,
    // between or after them.
    const std::string rest = R"("resource":"/","headers":{},"params":{})";
    // Every value counts as a level, and 17 levels are allowed. Under "x" the outer object is
    // level 1, so 16 empty arrays reach level 17 and pass, while a 1 inside them would be level
    // 18. Without the outer object 17 arrays pass the depth check and fail only for lack of a
    // method. The check also holds for members that are otherwise ignored, and for those that come
    // after all the needed ones.
    const std::string deep = "Intestazione SHTC troppo annidata.";
    // Only the last of repeated members is judged: a bad "headers" followed by a good one passes,
    // and the reverse is refused. Null reads as an empty text and 1e2 as 100.0.
    // 18446744073709551615 is the largest unsigned 64-bit integer and keeps its digits; one more
    // becomes a floating-point number.
    const struct {
        // Syntax errors give the column of the offending character. In the row ending in " x" the
        // object takes 56 characters and the blank one, so the x is at 58. An array where a name
        // must stand is a syntax error, not a nesting one, however deep it goes.
        std::string json, read;
    } cases[] = {
        {R"({"method":"GET","method":"PUT","resource":"/x","headers":{"b":"2","a":1,"b":true},"params":{}})",
         "PUT /x a=1 b=true;;"},
        {R"({"method":"GET","resource":"/","headers":{"h":{}},"headers":{"h":"ok"},"params":{}})", "GET / h=ok;;"},
        {R"({"method":"GET","resource":"/","headers":{"h":"ok"},"headers":{"h":[]},"params":{}})",
         "Violazione del protocollo nella richiesta (intestazione: h)"},
        {R"({"method":"GET","resource":"/","headers":{},"params":{"f":1.5,"e":1e2,"n":null,"u":18446744073709551615,"i":-3,"big":18446744073709551616}})",
         "GET /; big=1.8446744073709552e+19 e=100.0 f=1.5 i=-3 n= u=18446744073709551615;"},
        {R"({"method":"G\u00e0","resource":"/\"q\"","headers":{"k\n":"\ud83d\ude00"},"params":{},"x":{"method":1}})",
         "G\xC3\xA0 /\"q\" k\n=\xF0\x9F\x98\x80;;"},
        {R"({"x":)" + Nested(16, "") + R"(,"method":"GET",)" + rest + "}", "GET /;;"},
        {R"({"x":)" + Nested(17, "") + R"(,"method":"GET",)" + rest + "}", deep},
        {R"({"x":)" + Nested(16, "1") + R"(,"method":"GET",)" + rest + "}", deep},
        {R"({"x":)" + Nested(16, "{}") + R"(,"method":"GET",)" + rest + "}", deep},
        {R"({"x":)" + Nested(15, R"({"k":1})") + R"(,"method":"GET",)" + rest + "}", deep},
        {R"({"method":"GET",)" + rest + R"(,"x":)" + Nested(20, "") + R"(})", deep},
        {Nested(17, ""), "Violazione del protocollo nella richiesta (metodo)."},
        {Nested(18, ""), deep},
        {R"([{"method":"GET","resource":"/","headers":{},"params":{}}])",
         "Violazione del protocollo nella richiesta (metodo)."},
        {R"("GET")", "Violazione del protocollo nella richiesta (metodo)."},
        {R"({"method":"GET",)" + rest + R"(} x)",
         "Intestazione SHTC non leggibile: [json.exception.parse_error.101] parse error at line 1, column 58: "
         "syntax error while parsing value - invalid literal; last read: '\"params\":{}} x'; expected end of input"},
        {R"({"method":"GET","resource":"/","headers":{},"params":{},)" + Nested(20, ""),
         "Intestazione SHTC non leggibile: [json.exception.parse_error.101] parse error at line 1, column 57: "
         "syntax error while parsing object key - unexpected '['; expected string literal"},
        {"\xEF\xBB\xBF" R"({"method":"GET",)" + rest + "}", "GET /;;"},
        {" ", "Intestazione SHTC non leggibile: [json.exception.parse_error.101] parse error at line 1, column 2: "
              "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadBack(p, c.json), c.read) << c.json;
}

// A header of plain texts and numbers reads as the same header does through the
// JSON library's own reader (a leading BOM sends it there); one that is not
// well-formed is refused with the library's message.
TEST(ShtcStream, APlainHeaderReadsAsThroughTheJsonLibrary) {
    Plain p;
    // Put before a row, the mark changes only the path through the reader, not the header itself.
    const std::string bom = "\xEF\xBB\xBF";
    // The rows cover what a direct reader could get wrong: repeated names, white space around
    // every token, an empty name, a "method" inside another member, and a raw 7F byte, which JSON
    // allows in a text. 9999999999999999999 is above the signed 64-bit maximum but fits an
    // unsigned one, so its digits stay exact.
    const struct {
        std::string json, read;
    } cases[] = {
        {R"({"method":"GET","resource":"/x","headers":{"b":"2","a":"1","b":"3"},"params":{"p":"v"}})",
         "GET /x a=1 b=3; p=v;"},
        {" \t\r\n{ \"method\" : \"PUT\" ,\"resource\":\"/\", \"headers\" : { } , "
         "\"params\":{ \"n\" : 0 , \"m\":9999999999999999999,\"\":\"\" } } \n",
         "PUT /; = m=9999999999999999999 n=0;"},
        {R"({"method":"GET","method":"POST","x":{"method":"no"},"resource":"/r","headers":{},"params":{},"resource":"/s"})",
         "POST /s;;"},
        {"{\"headers\":{},\"params\":{},\"method\":\"GET\",\"resource\":\"/~\x7f\"}", "GET /~\x7f;;"},
        {R"({"method":"GET","resource":"/","headers":{"h":{}},"params":{}})",
         "Violazione del protocollo nella richiesta (intestazione: h)"},
        {R"({"method":7,"resource":"/","headers":{},"params":{}})", "7 /;;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadBack(p, c.json), c.read) << c.json;
        // Both paths are held to the same expected text, so a difference between them fails one of
        // the two lines.
        EXPECT_EQ(ReadBack(p, bom + c.json), c.read) << c.json;
    }
    // In turn: a leading zero, a comma with no member after it, a missing brace, a brace too many,
    // a raw line break inside a text, and two documents in one header.
    for (const std::string bad : {R"({"method":"GET","resource":"/","headers":{},"params":{"n":01}})",
                                  R"({"method":"GET",})", R"({"method":"GET")", R"({"method":"GET"}})", "{\"m\":\"a\nb\"}",
                                  "{}{}"}) {
        // rfind from position 0 that returns 0 means "starts with". Only the start is compared,
        // because the column and the detail differ from row to row.
        EXPECT_EQ(ReadBack(p, bad).rfind("Intestazione SHTC non leggibile: [json.exception.parse_error.101]", 0), 0u)
            << bad << ": " << ReadBack(p, bad);
    }
}

// Header text is the JSON library's own: texts escaped as it escapes them, and
// a text that is not UTF-8 refused.
TEST(ShtcStream, HeaderTextIsWrittenAsTheJsonLibraryWritesIt) {
    Plain p;
    const std::string odd = "a\"b\\c\x01\x1f\x7f\b\f\n\r\t\xC3\xA0\xF0\x9F\x98\x80/";
    auto req = Impl::TIZelSHTCRequest::Create();
    req->SetMethod(odd);
    req->SetResource("/" + odd);
    // Added before "a" on purpose: a writer that sorted the names would give other bytes than the
    // expected ones.
    req->GetHeadersW()->AddOrSetValue("z" + odd, odd);
    req->GetHeadersW()->AddOrSetValue("a", "");
    req->GetParamsW()->AddOrSetValue(odd, "1");
    // ordered_json keeps the order of insertion. The default json type sorts names and would put
    // "headers" before "method".
    nlohmann::ordered_json expected = nlohmann::ordered_json::object();
    expected["method"] = odd;
    expected["resource"] = "/" + odd;
    expected["headers"] = nlohmann::ordered_json::object();
    expected["headers"]["z" + odd] = odd;
    expected["headers"]["a"] = "";
    expected["params"] = nlohmann::ordered_json::object();
    expected["params"][odd] = "1";
    EXPECT_EQ(p.Request(req->AsReadOnly()), RequestWithHeader(expected.dump()));

    auto rsp = Impl::TIZelSHTCResponse::Create();
    rsp->SetStatusCode(404);
    rsp->GetHeadersW()->AddOrSetValue("x-e", odd);
    nlohmann::ordered_json status = nlohmann::ordered_json::object();
    // The status is a number in the header; the reader refuses it as a text.
    status["status"] = 404;
    status["headers"] = nlohmann::ordered_json::object();
    status["headers"]["x-e"] = odd;
    EXPECT_EQ(p.Response(rsp->AsReadOnly()), ResponseWithHeader(status.dump()));

    // In turn: a sequence cut short, an overlong form of the slash, a surrogate (U+D800), and
    // U+110000, one past the last code point, after valid text.
    for (const std::string bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "ok\xF4\x90\x80\x80"}) {
        auto r = Impl::TIZelSHTCRequest::Create();
        r->GetParamsW()->AddOrSetValue("p", bad);
        // The error comes while writing, so the sender learns of the bad text and no peer has to
        // refuse it.
        EXPECT_EQ(MessageOf([&] { p.Request(r->AsReadOnly()); }), "Intestazione o parametro SHTC non in UTF-8 valido.");
    }
}
