#include <gtest/gtest.h>

#include "ShtcTestSupport.h"
#include "libs/svcframework/shtc/Zel.SHTC.Crypto.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Middlewares.Impl.h"

using namespace Zel::SHTC;
using namespace ShtcTest;
using Crypto::Impl::TIZelSHTCCryptoNullPrivateKey;
using Crypto::Impl::TIZelSHTCCryptoPlainSuite;

namespace {

struct Plain {
    Crypto::IZelSHTCCryptoSuitePtr suite = TIZelSHTCCryptoPlainSuite::Create();
    Crypto::IZelSHTCCryptoPrivateKeyPtr keys = suite->GenerateKeys();
    Client::IZelSHTCClientMiddlewarePtr client = Client::Impl::TIZelSHTCClientMiddleware::Create(nullptr, suite, keys);
    Server::IZelSHTCServerMiddlewarePtr server = [this] {
        auto mw = Server::Impl::TIZelSHTCServerMiddleware::Create(nullptr);
        mw->RegisterCryptoConf(Server::TRZelSHTCServerCryptoConf::Create(suite, keys));
        return mw;
    }();
    Routing::TRZelSHTCUserCryptoConf user{suite, keys->GetPublicCounterpart()};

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

std::vector<std::uint8_t> ResponseWithHeader(const std::string& json, const std::vector<std::uint8_t>& body = {}) {
    auto out = Bytes({0x54, 0x7D, 0x01, 0x00, 0x00, 0x00, int(json.size() & 0xFF), int(json.size() >> 8)});
    out.insert(out.end(), json.begin(), json.end());
    out.insert(out.end(), {0x00, 0x00});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<std::uint8_t> RequestWithHeader(const std::string& json) {
    auto out = Bytes({0x54, 0x7C, 0x01, 0x00, 0x00, 0x00, int(json.size() & 0xFF), int(json.size() >> 8)});
    out.insert(out.end(), json.begin(), json.end());
    out.insert(out.end(), {0x00, 0x00});
    return out;
}

}  // namespace

TEST(ShtcStream, HandshakeBytesBothWays) {
    Plain p;
    EXPECT_EQ(p.Request(nullptr), Bytes({0x54, 0x7C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(p.Response(nullptr), Bytes({0x54, 0x7D, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}));
    Routing::TRZelSHTCUserCryptoConf conf;
    auto s = StreamOf(p.Request(nullptr));
    EXPECT_EQ(p.server->ReadRequest(*s, conf), nullptr);
    EXPECT_EQ(p.ReadResponse(p.Response(nullptr)), nullptr);
}

TEST(ShtcStream, PostRequestGoldenBytesAndRoundTrip) {
    Plain p;
    auto req = Impl::TIZelSHTCRequest::Create();
    const std::string json = R"({"method":"POST","resource":"/","headers":{},"params":{}})";
    EXPECT_EQ(p.Request(req->AsReadOnly()), RequestWithHeader(json));

    req->SetResource("/sdi/invia");
    req->GetParamsW()->AddOrSetValue("id", "7");
    req->SetContent("\xC3\xA0" "b", "text/plain");
    auto s = StreamOf(p.Request(req->AsReadOnly()));
    Routing::TRZelSHTCUserCryptoConf conf;
    auto back = p.server->ReadRequest(*s, conf);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetResource(), "/sdi/invia");
    EXPECT_EQ(back->GetParams()->Get("id"), "7");
    EXPECT_EQ(back->GetHeaders()->Get("content-length"), "3");
    EXPECT_EQ(Text(back->GetContentStream()), "\xC3\xA0" "b");
    EXPECT_EQ(conf._suite->GetSuiteID(), 0);
}

TEST(ShtcStream, ResponseReaderTable) {
    Plain p;
    const std::string violation = "Violazione del protocollo nella risposta (codice di stato).";
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string error;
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
        EXPECT_EQ(MessageOf([&] { rsp = p.ReadResponse(c.bytes); }), c.error);
        if (c.error.empty()) {
            ASSERT_NE(rsp, nullptr);
            EXPECT_EQ(rsp->GetStatusCode(), c.status);
            EXPECT_EQ(Text(rsp->GetContentStream()), c.body);
        }
    }
}

TEST(ShtcStream, RequestReaderTable) {
    Plain p;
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
    std::vector<std::uint8_t> bytes = Bytes({0x54, 0x7C, 0x01, 0x00, 0x00, 0x00});
    // Chunks of 65535 bytes announced past the cap; the stream ends early.
    for (std::size_t sent = 0; sent <= Middlewares::MaxHeaderSize; sent += 65535) {
        bytes.insert(bytes.end(), {0xFF, 0xFF});
        bytes.insert(bytes.end(), 65535, ' ');
    }
    auto s = StreamOf(bytes);
    Routing::TRZelSHTCUserCryptoConf conf;
    EXPECT_EQ(MessageOf([&] { p.server->ReadRequest(*s, conf); }),
              "Sezione \"intestazione\" dello stream SHTC troppo grande (oltre 1048576 byte).");
}

namespace {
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
    EXPECT_FALSE(pub->TryAsPrivate(asPrivate));
    EXPECT_TRUE(pub->TryAsPublic(asPublic));
    EXPECT_EQ(asPublic, pub);
    EXPECT_EQ(MessageOf([&] { suite->ImportPubKey({1}); }),
              "Specificato payload non vuoto per importazione di chiave nulla.");
    auto source = StreamOf(Bytes({1, 2, 3}));
    Zel::Classes::TMemoryStream target;
    EXPECT_EQ(suite->Decrypt(*keys, *source, target, 0), 0u);
    EXPECT_EQ(suite->Decrypt(*keys, *source, target, Crypto::ToTheEnd), 3u);
    Crypto::Impl::TIZelSHTCCryptoPublicKeyBase someKey(std::vector<std::uint8_t>{9});
    EXPECT_EQ(MessageOf([&] { suite->Encrypt(someKey, *source, target, 1); }), "Prevista chiave nulla.");
}
