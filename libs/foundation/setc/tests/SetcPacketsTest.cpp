// Packets on the wire: golden lines, the reader's protocol errors, conventions,
// the line bound, and a bounded replay of a packet corpus with mutations.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <limits>
#include <thread>
#include <tuple>
#include <vector>
#include <signal.h>
#include <unistd.h>
#include <cstring>

#include "libs/foundation/setc/internal/SetcPacketLines.h"
#include "libs/foundation/setc/internal/SetcRecycling.h"
#include "libs/foundation/setc/internal/SetcStreams.h"
#include "libs/foundation/setc/tests/SetcTestSupport.h"

using namespace setc_test;
namespace S = ZelXDK::Text::Json::Serialization;

namespace {

// Resolves requests of "test.text" as text; everything else stays unresolved.
class TContext : public ISetcSerializationContext {
public:
    const S::TTypeInfo* ResolvePayloadType(std::optional<std::int64_t>, const std::string& convention) override {
        return convention == "test.text" || convention == "string" ? &S::TypeOf<std::string>() : nullptr;
    }
};

TContext gContext;

std::string Line(const ISetcPacketPtr& packet) { return TISetcJsonSerializer::PacketToLine(packet, &gContext); }
ISetcPacketPtr Read(const std::string& line) { return TISetcJsonSerializer::LineToPacket(line, &gContext); }

}  // namespace

TEST(SetcPackets, GoldenLines) {
    EXPECT_EQ(Line(TISetcRspOkPacket::Create(12)), R"({"$setc.ok":12})");
    EXPECT_EQ(Line(TISetcRspAbortPacket::Create(12)), R"({"$setc.abort":12})");
    EXPECT_EQ(Line(TISetcRspFailPacket::Create(-3)), R"({"$setc.fail":-3})");
    EXPECT_EQ(Line(TISetcReqPacket::Create(1, TISetcPayload::CreateFrom(TRSetcRemoteConventionsReq{}))),
              R"({"$setc.req":1,"SetcRemoteConventionsReq":{}})");
    EXPECT_EQ(Line(TISetcRspOkPacket::Create(
                  1, TISetcPayload::CreateFrom(TRSetcRemoteConventionsRsp{{"a", "$b"}}))),
              R"({"$setc.ok":1,"SetcRemoteConventionsRsp":{"conventions":["a","$b"]}})");
    EXPECT_EQ(Line(TISetcReqPacket::Create(7, TISetcPayload::CreateFrom(std::string("\xC3\xA8/"), "test.text"))),
              R"({"$setc.req":7,"test.text":"\u00E8\/"})");
    EXPECT_EQ(TISetcReqPacket::Create(12, TISetcPayload::CreateFrom(std::string("x"), "test.text"))->ToString(),
              "$setc.req:12 <test.text:string>");
}

TEST(SetcPackets, FailLineCarriesTheRemoteErrorAndReadsBack) {
    auto error = TISetcRemoteError::Serialize(std::make_exception_ptr(SysUtils::EArgumentException("Valore errato")));
    const std::string line = Line(TISetcRspFailPacket::Create(12, error));
    EXPECT_EQ(line.rfind(R"({"$setc.fail":12,"SetcRemoteError":{"convention":"ArgumentException","message":"Valore errato","interpolated":{)", 0),
              0u)
        << line;
    EXPECT_NE(line.find(R"("asString":)"), std::string::npos);
    EXPECT_EQ(line.substr(line.size() - 14), R"("inner":null}})");

    auto packet = std::dynamic_pointer_cast<TISetcRspFailPacket>(Read(line));
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->GetTransaction(), 12);
    ASSERT_TRUE(packet->GetError());
    EXPECT_EQ(packet->GetError()->GetConvention(), "ArgumentException");
    EXPECT_EQ(packet->GetError()->GetMessage(), "Valore errato");
    ASSERT_TRUE(packet->GetError()->GetInterpolated());
    EXPECT_EQ(packet->GetError()->GetInterpolated()->GetMessage(), "Valore errato");
    EXPECT_EQ(packet->GetPayload()->GetConvention(), "SetcRemoteError");
}

TEST(SetcPackets, ReaderRefusesBadLinesWithItsProtocolErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {R"([1])", "Previsto inizio pacchetto SeTC."},
        {R"({})", "Prevista intestazione pacchetto SeTC."},
        {R"({"$setc.ok":"5"})", "Previsto ID transazione SeTC (int64)."},
        {R"({"$setc.ok":5.0})", "Previsto ID transazione SeTC (int64)."},
        {R"({"$setc.ok":5)", "Previsto corpo pacchetto SeTC."},
        {R"({"foo":5})", "Tipo pacchetto SeTC (foo) non supportato."},
        {R"({"$SETC.REQ":5,"test.text":"x"})", "Tipo pacchetto SeTC ($SETC.REQ) non supportato."},
        {R"({"$setc.abort":5,"x":1})", "Prevista fine pacchetto SeTC."},
        {R"({"$setc.ok":5,"a":1,"b":2})", "Prevista fine pacchetto SeTC."},
        {R"({"$setc.req":5})", "Previsto payload della richiesta SeTC."},
        {R"({"$setc.req":5,"1x":{}})", "Convenzione SeTC non valida"},
        {R"({"$setc.req":5,"a-b":{}})", "Convenzione SeTC non valida"},
        {R"({)", "Raggiunta prematuramente la fine del flusso."},
        {R"({"$setc.ok":99999999999999999999})", nullptr},  // not 64 bits: the conversion error inside
        {R"({"$setc.req":1,"test.text":{}})", nullptr},      // a payload of the wrong type
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        try {
            Read(line);
            ADD_FAILURE() << "accepted";
        } catch (const ESetcProtocolViolation& e) {
            EXPECT_EQ(e.Message(), std::string("Errore durante la deserializzazione della linea JSON:\n") + line);
            auto chain = Chain(std::current_exception());
            ASSERT_GE(chain.size(), 2u);
            if (expected) {
                EXPECT_NE(std::find(chain.begin(), chain.end(), expected), chain.end()) << chain[1];
            }
        }
    }
}

TEST(SetcPackets, ReaderAcceptsTheFourKindsAndUnknownConventions) {
    EXPECT_EQ(Read(""), nullptr);
    EXPECT_EQ(Read(" \t "), nullptr);
    auto ok = std::dynamic_pointer_cast<TISetcRspOkPacket>(Read(R"({"$setc.ok":-7})"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->GetTransaction(), -7);
    EXPECT_FALSE(ok->GetPayload());
    auto fail = std::dynamic_pointer_cast<TISetcRspFailPacket>(Read(R"({"$setc.fail":5})"));
    ASSERT_TRUE(fail);
    EXPECT_FALSE(fail->GetError());
    EXPECT_TRUE(std::dynamic_pointer_cast<TISetcRspAbortPacket>(Read(R"({"$setc.abort":0})")));
    // Blanks between tokens change nothing.
    auto spaced = Read(R"(  { "$setc.req" : 3 , "test.text" : "x" }  )");
    EXPECT_EQ(Line(spaced), R"({"$setc.req":3,"test.text":"x"})");
    for (const char* value : {R"({"a":[1,{}]})", "[1,2]", R"("t")", "12", "null", "1.5"}) {
        auto req = std::dynamic_pointer_cast<TISetcReqPacket>(Read(std::string(R"({"$setc.req":4,"$sys.x":)") + value + "}"));
        ASSERT_TRUE(req) << value;
        EXPECT_TRUE(req->GetPayload()->GetIsUnresolved());
        EXPECT_EQ(req->GetPayload()->ToString(), "$sys.x:?");
    }
}

namespace {

// What reading a line gives, comparable between readers: the packet with its
// payload written back by the serializer, or the chain of errors.
std::string Outcome(const std::function<ISetcPacketPtr()>& read, bool wrapped) {
    try {
        ISetcPacketPtr packet = read();
        if (!packet) return "null";
        auto payloaded = std::dynamic_pointer_cast<ISetcPayloadedPacket>(packet);
        const bool unresolved = payloaded && payloaded->GetPayload() && payloaded->GetPayload()->GetIsUnresolved();
        return packet->ToString() + " " + (unresolved ? "?" : ZelXDK::SeTC::Internal::GeneralPacketLine(packet, &gContext));
    } catch (...) {
        auto chain = Chain(std::current_exception());
        if (wrapped && !chain.empty()) chain.erase(chain.begin());  // the line's own wrapper
        std::string text = "error:";
        for (const auto& message : chain) text += " | " + message;
        return text;
    }
}

}  // namespace

// The usual packets are coded and read without the serializer: the lines are
// the serializer's byte for byte, and every line the direct reader does not
// take reads, or fails, exactly as the serializer reads it.
TEST(SetcPackets, DirectLinesAreTheSerializersOnEveryKind) {
    namespace I = ZelXDK::SeTC::Internal;
    auto text = [](std::int64_t id, std::string value, std::string_view convention = "test.text") {
        return TISetcReqPacket::Create(id, TISetcPayload::CreateFrom(std::move(value), convention));
    };
    std::string large(200'000, 'x');
    large += "\"\\\n\xC3\xA8";
    auto error = TISetcRemoteError::Serialize(std::make_exception_ptr(SysUtils::EArgumentException("Valore \"errato\"")));
    struct TCase {
        ISetcPacketPtr packet;
        bool direct;  // the direct writer takes it
    };
    const TCase packets[] = {
        {text(1, "ping"), true},
        {text(2, ""), true},
        {text(3, "a\"b\\c/d\b\f\n\r\t\x01\x1f\x7f"), true},
        {text(4, "caff\xC3\xA8 \xE2\x82\xAC \xF0\x9F\x98\x80"), true},
        {text(5, large), true},
        {text(std::numeric_limits<std::int64_t>::min(), "min", "$sys.text"), true},
        {TISetcRspOkPacket::Create(std::numeric_limits<std::int64_t>::max(), TISetcPayload::CreateFrom(std::string("pong"), "string")), true},
        {TISetcRspOkPacket::Create(0), true},
        {TISetcRspAbortPacket::Create(-12), true},
        {TISetcRspFailPacket::Create(7), true},
        {TISetcRspFailPacket::Create(8, error), false},
        {TISetcReqPacket::Create(9, TISetcPayload::CreateFrom(TRSetcRemoteConventionsReq{})), false},
        {TISetcRspOkPacket::Create(10, TISetcPayload::CreateFrom(std::int64_t{42}, "test.number")), false},
    };
    std::vector<std::string> lines;
    for (const auto& [packet, direct] : packets) {
        SCOPED_TRACE(packet->ToString());
        const std::string general = I::GeneralPacketLine(packet, &gContext);
        // Appended after what the buffer holds; a packet it does not take leaves the buffer as it was.
        std::string appended = "x";
        EXPECT_EQ(I::AppendDirectPacketLine(appended, *packet), direct);
        EXPECT_EQ(appended, direct ? "x" + general : "x");
        EXPECT_EQ(Line(packet), general);
        EXPECT_EQ(TISetcJsonSerializer::PacketToLine(packet, nullptr), general);
        lines.push_back(general);
    }
    // Text that is not UTF-8 fails as the serializer fails it.
    auto broken = text(11, "\xC3");
    EXPECT_EQ(Outcome([&] { Line(broken); return nullptr; }, false),
              Outcome([&] { I::GeneralPacketLine(broken, &gContext); return nullptr; }, false));
    EXPECT_NE(Outcome([&] { Line(broken); return nullptr; }, false), "null");

    // The lines in the direct form, and what it leaves to the serializer.
    const std::string taken[] = {lines[0], lines[1], lines[6], lines[7], lines[8], lines[9],
                                 R"({"$setc.req":1,"test.text":"a b"})", R"({"$setc.req":1," test.text ":"x"})",
                                 // Unescaped text is its own bytes once they are UTF-8, as the JSON reader takes it.
                                 "{\"$setc.req\":1,\"test.text\":\"caff\xC3\xA8\"}", "{\"$setc.req\":1,\"test.text\":\"a\tb\x7f\"}"};
    for (const auto& line : taken) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(I::DirectLinePacket(line, gContext));
    }
    const std::string others[] = {
        lines[2], lines[3], lines[4], lines[5], lines[10], lines[11], lines[12],
        R"({ "$setc.req":1,"test.text":"x"})", R"({"$setc.req" :1,"test.text":"x"})",
        R"({"$setc.req":1,"test.text":"a\u0041\/"})", "{\"$setc.req\":1,\"test.text\":\"\xC3\"}",
        "{\"$setc.req\":1,\"test.\xC3\xA8\":\"x\"}",
        R"({"$SETC.REQ":1,"test.text":"x"})", R"({"$setc.nak":1})", R"({"$setc\u002Eok":1})",
        R"({"$setc.okx":1})", R"({"$setc.o":1})", R"({"$setc.":1})", R"({"$setc.ok"1})", R"({"$setc.abort"})",
        R"({"$setc.req")", R"({"$setc.re)", R"({"$setc)", R"({"$setc.req":,"test.text":"x"})",
        R"({"$setc.ok":01})", R"({"$setc.ok":-0})", R"({"$setc.ok":+1})", R"({"$setc.ok":1.0})", R"({"$setc.ok":1e3})",
        R"({"$setc.ok":9223372036854775808})", R"({"$setc.ok":-9223372036854775809})",
        R"({"$setc.ok":99999999999999999999})", R"({"$setc.ok":-})", R"({"$setc.ok":"1"})",
        R"({"$setc.ok":1}x)", R"({"$setc.ok":1}})", R"({"$setc.ok":1)", R"({"$setc.ok":1,)", R"({"$setc.ok")",
        R"({"$setc.req":1})", R"({"$setc.abort":1,"test.text":"x"})", R"({"$setc.fail":1,"test.text":"x"})",
        R"({"$setc.ok":1,"test.text":null})", R"({"$setc.ok":1,"test.text":5})", R"({"$setc.ok":1,"test.text":{}})",
        R"({"$setc.req":1,"1x":"x"})", R"({"$setc.req":1,"a-b":"x"})", R"({"$setc.req":1,"":"x"})",
        R"({"$setc.req":1,"other":"x"})", R"({"$setc.req":1,"test.text":"x","test.text":"y"})",
        R"({"$setc.req":1,"test.text":"x")", R"({"$setc.req":1,"test.text":"x)", R"([1])", R"({})", "{",
    };
    for (const auto& line : others) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(I::DirectLinePacket(line, gContext));
    }
    auto readsAsTheSerializer = [](const std::string& line) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Outcome([&] { return Read(line); }, true),
                  Outcome([&] { return I::GeneralLinePacket(line, &gContext); }, false));
    };
    std::for_each(std::begin(taken), std::end(taken), readsAsTheSerializer);
    std::for_each(std::begin(others), std::end(others), readsAsTheSerializer);
}

// Each context codes with options of its own, and threads coding for one
// context at once share them: what a line reads as follows the context alone.
// Lines are built in a buffer the writing thread keeps: a small line after a
// large one, and a line written from inside the write of another, stay whole.
TEST(SetcPackets, WrittenLinesStayWholeAfterALargeOneAndInsideAnotherWrite) {
    auto text = [](std::int64_t id, std::string value) {
        return TISetcReqPacket::Create(id, TISetcPayload::CreateFrom(std::move(value), "test.text"));
    };
    class TNestingWriter final : public IO::TZelTextWriter {
    public:
        std::string lines, nested;
        ISetcPacketPtr inside;
        void WriteText(std::string_view text) override {
            if (auto packet = std::exchange(inside, nullptr)) {
                auto sink = std::make_shared<std::string>();
                TISetcJsonSerializer().Serialize(packet, &gContext, {}, TRSetcOutput::Create(sink));
                nested += *sink;
            }
            lines.append(text);
        }
    };
    auto writer = std::make_shared<TNestingWriter>();
    auto output = TRSetcOutput::Create(std::shared_ptr<IO::TZelTextWriter>(writer));
    TISetcJsonSerializer serializer;
    const std::string large(100'000, 'x');
    const std::string nl = writer->NewLine();
    serializer.Serialize(text(1, large), &gContext, {}, output);
    serializer.Serialize(text(2, "ping"), &gContext, {}, output);
    writer->inside = text(4, "dentro, una riga che non entra nel buffer corto");
    serializer.Serialize(text(3, "fuori"), &gContext, {}, output);
    EXPECT_EQ(writer->lines, R"({"$setc.req":1,"test.text":")" + large + "\"}" + nl +
                                 R"({"$setc.req":2,"test.text":"ping"})" + nl + R"({"$setc.req":3,"test.text":"fuori"})" + nl);
    EXPECT_EQ(writer->nested, R"({"$setc.req":4,"test.text":"dentro, una riga che non entra nel buffer corto"})" + nl);
}

TEST(SetcPackets, ThreadsCodingAtOnceEachReadByTheirOwnContext) {
    class TBlind : public ISetcSerializationContext {
    public:
        const S::TTypeInfo* ResolvePayloadType(std::optional<std::int64_t>, const std::string&) override {
            return nullptr;
        }
    };
    TBlind blind;
    EXPECT_NE(gContext.JsonOptions(), blind.JsonOptions());
    ASSERT_EQ(gContext.JsonOptions(), gContext.JsonOptions());

    constexpr int kThreads = 4, kRounds = 300;
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ISetcSerializationContext& context = t % 2 ? static_cast<ISetcSerializationContext&>(blind) : gContext;
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();  // all code together
            for (int i = 0; i < kRounds; ++i) {
                std::string line = R"({"$setc.req":)" + std::to_string(i) + R"(,"test.text":"n)" + std::to_string(i) + R"("})";
                auto req = std::dynamic_pointer_cast<TISetcReqPacket>(TISetcJsonSerializer::LineToPacket(line, &context));
                if (!req || req->GetTransaction() != i) {
                    ++wrong;
                    continue;
                }
                if (&context == &blind) {
                    if (!req->GetPayload()->GetIsUnresolved()) ++wrong;
                } else if (req->GetPayload()->GetIsUnresolved() ||
                           TISetcJsonSerializer::PacketToLine(req, &context) != line) {
                    ++wrong;
                }
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(SetcPackets, UnresolvedPayloadIsNeverWritten) {
    EXPECT_THROW(Line(TISetcReqPacket::Create(1, TISetcPayload::Unresolved("x"))), SysUtils::EArgumentException);
    EXPECT_THROW(TISetcReqPacket::Create(1, nullptr), SysUtils::EArgumentNilException);
}

TEST(SetcConventions, NormalisingAndNamingTable) {
    EXPECT_EQ(NormalizeConvention("  a.b_1 \t", false), "a.b_1");
    EXPECT_EQ(NormalizeConvention("$$x", true), "$$x");
    const std::pair<const char*, const char*> bad[] = {
        {"$x", "La convenzione \"$x\" non è conforme al set di caratteri previsto."},
        {"a-b", "La convenzione \"a-b\" non è conforme al set di caratteri previsto."},
        {"1x", "La convenzione \"1x\" non può iniziare con un numero."},
        {".x", "La convenzione \".x\" non può iniziare con un punto."},
        {"  ", "La convenzione SeTC dev'essere una stringa non vuota"},
    };
    for (const auto& [text, message] : bad) {
        try {
            NormalizeConvention(text, false);
            ADD_FAILURE() << text;
        } catch (const SysUtils::EArgumentException& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    EXPECT_EQ(ConventionOf<TRSetcRemoteConventionsReq>(), "SetcRemoteConventionsReq");
    EXPECT_EQ(ConventionOf<ISetcRemoteErrorPtr>(), "SetcRemoteError");
    EXPECT_EQ(ConventionOf<std::shared_ptr<TISetcRemoteError>>(), "SetcRemoteError");
    EXPECT_EQ(ConventionOf<std::string>(), "string");
    EXPECT_EQ(ConventionOf<std::string>(" my.conv "), "my.conv");
    EXPECT_EQ(ConventionOfException(ESetcUnsupportedRequest("x")), "$UnsupportedRequest");
    EXPECT_EQ(ConventionOfException(ESetcRequestFailed(nullptr, nullptr, nullptr)), "SetcRequestFailedException");
    EXPECT_EQ(ConventionOfException(SysUtils::Exception("x")), "Exception");
    EXPECT_EQ(ConventionOfException(SysUtils::EInvalidOperation("x")), "InvalidOperationException");
}

TEST(SetcExceptions, RemoteExceptionTextNamesTheSender) {
    ESetcRemoteException bare(nullptr, nullptr);
    EXPECT_EQ(bare.ToString(), "[ESetcRemoteException] Errore segnalato dalla controparte remota.\r\n  Sollevata da: ");
    auto error = TISetcRemoteError::Serialize(std::make_exception_ptr(SysUtils::EInvalidOperation("guasto")));
    ESetcRequestFailed failed(nullptr, error, nullptr);
    EXPECT_EQ(failed.Message(), "guasto");
    EXPECT_EQ(failed.GetConvention(), "InvalidOperationException");
    EXPECT_EQ(failed.ToString(), error->ToString() + "\r\n  Sollevata da: ");
    EXPECT_EQ(Chain(failed.InnerException()).front(), "guasto");
    EXPECT_EQ(ESetcUnsupportedRequest("x").Message(), "Nessun mapper registrato per richieste di tipo \"x\".");
}

TEST(SetcRequests, ExpectedConventionFollowsTheType) {
    auto payload = TISetcPayload::CreateFrom(std::string("x"), "a");
    EXPECT_EQ(TISetcRequest::Create(payload, "", &S::TypeOf<TRSetcRemoteConventionsRsp>())->GetExpectedResponseConvention(),
              "SetcRemoteConventionsRsp");
    EXPECT_EQ(TISetcRequest::Create(payload, "given", &S::TypeOf<std::string>())->GetExpectedResponseConvention(), "given");
    EXPECT_EQ(TISetcRequest::Create(payload, "given")->GetExpectedResponseConvention(), "given");
    EXPECT_EQ(TISetcRequest::Create(payload, "given")->GetExpectedResponseType(), nullptr);
}

TEST(SetcRequests, ARequestMadeFromAValueIsThePayloadsRequest) {
    const auto value = TRSetcValue::From(std::string("x"));
    for (auto [convention, rspConvention, rspType] :
         {std::tuple<std::string_view, std::string_view, const S::TTypeInfo*>{"a", "", &S::TypeOf<TRSetcRemoteConventionsRsp>()},
          {"", "given", &S::TypeOf<std::string>()},
          {" b.c ", "given", nullptr},
          {"", "", nullptr}}) {
        auto made = TISetcRequest::CreateFor(value, convention, rspConvention, rspType);
        auto plain = TISetcRequest::Create(TISetcPayload::Create(value, convention), rspConvention, rspType);
        EXPECT_EQ(made->GetExpectedResponseConvention(), plain->GetExpectedResponseConvention());
        EXPECT_EQ(made->GetExpectedResponseType(), plain->GetExpectedResponseType());
        ISetcPayloadPtr payload = made->GetPayload();
        made.reset();  // the payload keeps what it needs
        EXPECT_EQ(payload->GetConvention(), plain->GetPayload()->GetConvention());
        EXPECT_EQ(payload->GetValue().As<std::string>(), "x");
    }
    EXPECT_THROW(TISetcRequest::CreateFor(TRSetcValue{}, "a"), SysUtils::EArgumentNilException);
    EXPECT_THROW(TISetcRequest::CreateFor(value, "1a"), SysUtils::EArgumentException);
}

TEST(SetcEndpoints, LinesAreBoundedAndViewsShared) {
    auto in = TRSetcInput::CreateFromText("a\nb");
    EXPECT_EQ(&in.TextReader(), &TRSetcInput(in).TextReader());
    EXPECT_EQ(in.TextReader().ReadLine(), "a");
    EXPECT_EQ(in.TextReader().ReadLine(), "b");

    auto builder = std::make_shared<std::string>();
    auto out = TRSetcOutput::Create(builder);
    out.TextWriter().WriteLine(std::string("x"));
    EXPECT_EQ(*builder, "x\r\n");
    EXPECT_THROW(TRSetcInput::Create(std::shared_ptr<IO::TZelTextReader>()), SysUtils::EArgumentNilException);

    // A line longer than the bound is refused as a protocol violation; the
    // lines before it still arrive.
    auto bytes = std::make_shared<IO::TMemoryStream>(std::string("{\"$setc.ok\":1}\r\n") + std::string(100, 'x') + "\r\n");
    auto bounded = TRSetcInput::Create(bytes, 64);
    TISetcJsonSerializer serializer;
    EXPECT_TRUE(serializer.Deserialize(&gContext, bounded, {}));
    EXPECT_THROW(serializer.Deserialize(&gContext, bounded, {}), ESetcProtocolViolation);
}

namespace {
// Gives at most `step` bytes a read, as a pipe does when the peer writes slowly.
class TTrickle final : public IO::TStream {
public:
    TTrickle(std::string data, std::int64_t step) : _data(std::move(data)), _step(step) {}
    std::int64_t Read(void* buffer, std::int64_t count) override {
        auto n = std::min<std::int64_t>({count, _step, static_cast<std::int64_t>(_data.size() - _at)});
        std::memcpy(buffer, _data.data() + _at, static_cast<std::size_t>(n));
        _at += static_cast<std::size_t>(n);
        return n;
    }
    void Write(const void*, std::int64_t) override {}
    std::int64_t Seek(std::int64_t, IO::TSeekOrigin) override { return static_cast<std::int64_t>(_at); }

private:
    std::string _data;
    std::int64_t _step;
    std::size_t _at = 0;
};
}  // namespace

// The bound holds for a line wherever it falls in a read (first, between
// others, last, spread over reads), and a line of exactly the bound passes.
TEST(SetcEndpoints, TheLineBoundHoldsWhereverTheLineFallsInARead) {
    struct TCase {
        std::string data;
        std::vector<std::string> lines;  // read before the refusal, or all of them
        bool refused;
    };
    const TCase cases[] = {
        {"abcd\nefgh\r\nij\rkl", {"abcd", "efgh", "ij", "kl"}, false},
        {"abcde\nx\n", {}, true},
        {"ab\nabcde\nx\n", {"ab"}, true},
        {"ab\ncd\r\nabcdefgh", {"ab", "cd"}, true},
        {"\n\r\n\rabcd", {"", "", "", "abcd"}, false},
        // A run that goes on over reads with no line end in them.
        {"ab\rcdefg\n", {"ab"}, true},
        {"ab\rcdef\nxy", {"ab", "cdef", "xy"}, false},
    };
    for (const auto& c : cases)
        for (std::int64_t step : {1, 3, 4096}) {
            TRSetcInput in = TRSetcInput::Create(std::make_shared<TTrickle>(c.data, step), 4);
            std::vector<std::string> got;
            bool refused = false;
            try {
                while (in.TextReader().Peek() >= 0) got.push_back(in.TextReader().ReadLine());
            } catch (const IO::EInOutError& e) {
                refused = true;
                EXPECT_EQ(e.Message(), "Linea SeTC più lunga di 4 byte.");
            }
            EXPECT_EQ(got, c.lines) << c.data << " step " << step;
            EXPECT_EQ(refused, c.refused) << c.data << " step " << step;
        }
}

// The binary views sit on the endpoint's own stream view: what one writes the
// other reads, one view per endpoint, made once.
TEST(SetcEndpoints, BinaryViewsShareTheStreamView) {
    auto stream = std::make_shared<IO::TMemoryStream>(std::string());
    auto out = TRSetcOutput::Create(stream);
    EXPECT_EQ(&out.BinaryWriter(), &TRSetcOutput(out).BinaryWriter());
    out.BinaryWriter().WriteInt32(-2);
    out.BinaryWriter().WriteInt64(0x0102030405060708LL);
    out.BinaryWriter().WriteString(std::string(200, 'z') + "è");
    out.BinaryWriter().WriteBytes({9, 8});
    out.BinaryWriter().WriteByte(7);
    stream->Seek(0, IO::TSeekOrigin::Beginning);
    auto in = TRSetcInput::Create(stream);
    auto& reader = in.BinaryReader();
    EXPECT_EQ(&reader, &TRSetcInput(in).BinaryReader());
    EXPECT_EQ(reader.ReadInt32(), -2);
    EXPECT_EQ(reader.ReadInt64(), 0x0102030405060708LL);
    EXPECT_EQ(reader.ReadString(), std::string(200, 'z') + "è");
    EXPECT_EQ(reader.ReadBytes(2), (std::vector<std::uint8_t>{9, 8}));
    EXPECT_EQ(reader.ReadByte(), 7);
    EXPECT_THROW(reader.ReadByte(), IO::EInOutError);
    // A text input reads its bytes in binary too; a builder output writes through its stream view.
    EXPECT_EQ(TRSetcInput::CreateFromText("AB").BinaryReader().ReadBytes(2), (std::vector<std::uint8_t>{'A', 'B'}));
    // A reader that has no stream under it has no binary view.
    auto noStream = TRSetcInput::Create(std::shared_ptr<IO::TZelTextReader>(std::make_shared<IO::TZelStringReader>("x")));
    EXPECT_THROW(noStream.BinaryReader(), SysUtils::EInvalidOperation);
}

// Every corpus line and bounded mutations of it: a packet, no packet, or the
// protocol violation; nothing else, never a crash.
TEST(SetcPackets, CorpusReplayOnlyYieldsPacketsOrProtocolErrors) {
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(ZEL_TEST_DATA_DIR) + "/corpus")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 10u);
    auto check = [](const std::string& line) {
        try {
            ISetcPacketPtr p = Read(line);
            if (p) Read(Line(p));  // what was read writes back to a readable line
        } catch (const ESetcProtocolViolation&) {
        } catch (const SysUtils::EArgumentException&) {
            // an unresolved payload cannot be written back
        }
    };
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    std::size_t runs = 0;
    for (const auto& line : lines) {
        check(line);
        for (std::size_t cut = 0; cut < line.size(); cut += 3) check(line.substr(0, cut));
        for (int i = 0; i < 40 && !line.empty(); ++i) {
            std::string m = line;
            m[next() % m.size()] = static_cast<char>(next() % 128);
            if (next() % 3 == 0) m.insert(next() % m.size(), line.substr(next() % line.size(), 8));
            check(m);
            ++runs;
        }
    }
    EXPECT_GT(runs, 100u);
}

// The standard input's stream over a pipe: bytes already there, bytes that come
// while it waits, a closed writer and an interrupt, each whatever the order in
// which the reading thread and this one run.
TEST(SetcStreams, TheDescriptorStreamReadsWaitsEndsAndIsInterrupted) {
    enum class TThen { Nothing, Write, Close, Interrupt };
    struct TCase {
        const char* before;
        TThen then;
        std::int64_t expected;
    };
    const TCase cases[] = {
        {"abc", TThen::Nothing, 3},
        {"", TThen::Write, 1},
        {"", TThen::Close, 0},
        {"", TThen::Interrupt, 0},
        {"abc", TThen::Interrupt, 0},  // an interrupted stream reads no more, even bytes waiting
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.then));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        Internal::TInterruptibleFdStream stream(fds[0]);
        ASSERT_EQ(::write(fds[1], c.before, std::strlen(c.before)), static_cast<ssize_t>(std::strlen(c.before)));
        if (c.then == TThen::Interrupt && *c.before) stream.Interrupt();
        char buffer[16];
        std::int64_t got = -1;
        std::thread reader([&] { got = stream.Read(buffer, sizeof buffer); });
        switch (c.then) {
            case TThen::Nothing: break;
            case TThen::Write: ASSERT_EQ(::write(fds[1], "x", 1), 1); break;
            case TThen::Close: ::close(fds[1]), fds[1] = -1; break;
            case TThen::Interrupt: stream.Interrupt(); break;
        }
        reader.join();
        EXPECT_EQ(got, c.expected);
        if (got > 0) {
            EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), c.then == TThen::Write ? "x" : c.before);
        }
        ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
    }
}

// A read that waits in the kernel and its wake: bytes that are there, the end of
// the input, a wake asked before the read, and one asked while the reader
// starts, run many times so that it falls before the read as well as during
// its wait. A woken read takes no byte and leaves no signal pending for its
// thread.
TEST(SetcStreams, AReadWaitingInTheKernelEndsAtItsWakeBeforeOrDuringTheWait) {
    enum class TThen { Nothing, WakeFirst, WakeMeanwhile, Close };
    struct TCase {
        const char* before;
        TThen then;
        int rounds;
        std::int64_t expected;  // -1: woken
    };
    const TCase cases[] = {
        {"abc", TThen::Nothing, 1, 3},
        {"abc", TThen::WakeFirst, 1, -1},
        {"", TThen::WakeMeanwhile, 200, -1},
        {"", TThen::Close, 1, 0},
    };
    auto wakePending = [] {
        sigset_t pending;
        ::sigpending(&pending);
        for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
            if (sigismember(&pending, s)) return true;
        return false;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.then));
        for (int round = 0; round < c.rounds; ++round) {
            int fds[2];
            ASSERT_EQ(::pipe(fds), 0);
            Internal::TReadWake wake;
            ASSERT_EQ(::write(fds[1], c.before, std::strlen(c.before)), static_cast<ssize_t>(std::strlen(c.before)));
            if (c.then == TThen::WakeFirst) wake.Wake();
            char buffer[16];
            std::int64_t got = -2;
            bool leftPending = false;
            std::thread reader([&] {
                got = wake.Read(fds[0], buffer, sizeof buffer);
                leftPending = wakePending();
            });
            switch (c.then) {
                case TThen::WakeMeanwhile:
                    wake.Wake();
                    // A lost wake would take this byte instead of hanging.
                    EXPECT_EQ(::write(fds[1], "x", 1), 1);
                    break;
                case TThen::Close: ::close(fds[1]), fds[1] = -1; break;
                default: break;
            }
            reader.join();
            ASSERT_EQ(got, c.expected) << "round " << round;
            EXPECT_FALSE(leftPending);
            if (got > 0) {
                EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), c.before);
            }
            if (got == -1 && *c.before) {  // the bytes wait for the next read
                EXPECT_EQ(wake.Read(fds[0], buffer, sizeof buffer), static_cast<std::int64_t>(std::strlen(c.before)));
            }
            ::close(fds[0]);
            if (fds[1] >= 0) ::close(fds[1]);
        }
    }
}

// A thread keeps a few blocks it gave back and serves its next takes of that
// size from them, one object a block; a block taken on one thread and given
// back on another joins the second one's store. Objects in kept blocks stay
// whole while others come and go beside them.
TEST(SetcRecycling, AThreadsBlocksServeOneObjectAtATime) {
    namespace R = ZelXDK::SeTC::Internal::Recycling;
    constexpr std::size_t kSize = 200;
    std::vector<void*> first;
    for (int i = 0; i < 4; ++i) first.push_back(R::Take(kSize));
    EXPECT_EQ(std::set<void*>(first.begin(), first.end()).size(), first.size());
    for (void* b : first) std::memset(b, 0x5A, kSize);
    for (void* b : first) R::Give(b, kSize);
    std::vector<void*> again;
    for (int i = 0; i < 4; ++i) again.push_back(R::Take(kSize - 5));  // the same class of sizes
    EXPECT_EQ(std::set<void*>(again.begin(), again.end()), std::set<void*>(first.begin(), first.end()));

    void* fromOther = nullptr;
    std::thread([&] { fromOther = R::Take(kSize); }).join();
    R::Give(fromOther, kSize);
    EXPECT_EQ(R::Take(kSize), fromOther);
    R::Give(fromOther, kSize);
    for (void* b : again) R::Give(b, kSize);

    // Packets made on one thread and released on another, many at once.
    namespace I = ZelXDK::SeTC::Internal;
    std::vector<std::shared_ptr<std::string>> made;
    for (int round = 0; round < 50; ++round) {
        std::thread([&] {
            for (int i = 0; i < 20; ++i)
                made.push_back(I::MakeRecycled<std::string>(std::to_string(round * 100 + i)));
        }).join();
        for (int i = 0; i < 20; i += 2) made[made.size() - 20 + i].reset();
        auto extra = I::MakeRecycled<std::string>("x");
        for (int i = 1; i < 20; i += 2) EXPECT_EQ(*made[made.size() - 20 + i], std::to_string(round * 100 + i));
    }
}
