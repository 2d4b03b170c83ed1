/*
 * Checks the token layer below the serializer: TRJsonReader, which splits JSON text into tokens,
 * and TRJsonWriter, which produces it. The helpers read the same input once from memory and once
 * through a stream, since both ways must give the same tokens. The reader tests cover the loose
 * forms it accepts, those it refuses, the limit on nesting and the handling of bytes that are not
 * UTF-8. The writer tests send one sample to different outputs and compare the compact and the
 * indented text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.Tokens.h"
#include "platform/core/Errors.h"

using namespace ZelXDK::Text::Json;
using namespace ZelXDK::Text::Json::Serialization;
using ZelXDK::IO::TZelStringReader;
using ZelXDK::IO::TZelStringWriter;

namespace {

// "kind:text" for every token until the end of the input.
std::vector<std::string> Tokens(TRJsonReader& r) {
    std::vector<std::string> out;
    // Begins with Token() and no Next() before it, because a new reader already stands on its
    // first token. Calling Next() first would lose it.
    for (; r.Token() != TEJsonToken::EndOfInput; r.Next()) {
        std::string t = JsonTokenName(r.Token());
        // A token with empty text gets no colon, so an empty string is listed as the bare kind
        // name. The offset test below depends on this.
        if (!r.Value().empty()) t += ":" + r.Value();
        out.push_back(t);
    }
    return out;
}

std::vector<std::string> TokensOf(const std::string& json) {
    // Memory and stream readers must agree.
    TRJsonReader fromText(json);
    auto a = Tokens(fromText);
    TZelStringReader txt(json);
    TRJsonReader fromStream(&txt);
    EXPECT_EQ(a, Tokens(fromStream)) << json;
    return a;
}

// Reads the input to its end from memory and then from a stream. Both have to fail: if either gets
// through, the marker is returned. The text given back is the stream reader's. Only
// EJsonReaderException is caught, so encoding errors leave this function and are tested
// separately.
std::string ErrorOf(const std::string& json) {
    for (int mode = 0; mode < 2; ++mode) {
        try {
            TZelStringReader txt(json);
            TRJsonReader r = mode == 0 ? TRJsonReader(json) : TRJsonReader(&txt);
            while (r.Next()) {
            }
        } catch (const EJsonReaderException& e) {
            if (mode == 1) return e.Message();
            continue;
        }
        return "(no error)";
    }
    return "";
}

}  // namespace

TEST(TRJsonReader, ReadsTheLenientFormsPeersSend) {
    using V = std::vector<std::string>;
    EXPECT_EQ(TokensOf(R"({"k" : true})"), (V{"inizio oggetto", "proprietà:k", "true", "fine oggetto"}));
    // Commas between elements may be missing, and extra ones before an element are skipped, as the
    // next case shows.
    EXPECT_EQ(TokensOf("[1 2]"), (V{"inizio array", "intero:1", "intero:2", "fine array"}));
    EXPECT_EQ(TokensOf("[,1,,2]"), (V{"inizio array", "intero:1", "intero:2", "fine array"}));
    // A plus sign is dropped, while a minus is joined to its digits even across a blank. Leading
    // zeros stay, since the token keeps its text.
    EXPECT_EQ(TokensOf("+7"), (V{"intero:7"}));
    EXPECT_EQ(TokensOf("-0.5"), (V{"numerico:-0.5"}));
    EXPECT_EQ(TokensOf("1e+3"), (V{"numerico:1e+3"}));
    EXPECT_EQ(TokensOf("- 5"), (V{"intero:-5"}));
    EXPECT_EQ(TokensOf("007"), (V{"intero:007"}));
    EXPECT_EQ(TokensOf(R"("a\"b\\")"), (V{"stringa:a\"b\\"}));
    EXPECT_EQ(TokensOf("null false \"\xC3\xA8\""), (V{"null", "false", "stringa:\xC3\xA8"}));
    EXPECT_EQ(TokensOf(" \r\n\t "), V{});
}

TEST(TRJsonReader, RefusesTheStrictForms) {
    // Commas are skipped only on the way to another element. With a closing bracket next, the
    // bracket is the unexpected token.
    EXPECT_EQ(ErrorOf("[1,]"), "Token \"fine array\" non previsto");
    EXPECT_EQ(ErrorOf(R"({"a":1,})"), "Token \"fine oggetto\" non previsto");
    // An exponent needs its sign: 1e+3 is read, but here the 3 stands where the sign was expected
    // and is the character reported.
    EXPECT_EQ(ErrorOf("1e3"), "Carattere non valido nel flusso JSON (3 0x33).");
    EXPECT_EQ(ErrorOf("nxll"), "Carattere non valido nel flusso JSON (x 0x78).");
    // The end of the input inside a word is reported as character 0x0.
    EXPECT_EQ(ErrorOf("tru"), "Carattere non valido nel flusso JSON ( 0x0).");
    EXPECT_EQ(ErrorOf("falsE"), "Carattere non valido nel flusso JSON (E 0x45).");
    EXPECT_EQ(ErrorOf("[x]"), "Carattere non valido nel flusso JSON (x 0x78).");  // starts no token
    // The message gives the decoded character, 0xE8, and not the first of its two bytes, 0xC3.
    EXPECT_EQ(ErrorOf("[\xC3\xA8]"), "Carattere non valido nel flusso JSON (\xC3\xA8 0xE8).");
    EXPECT_EQ(ErrorOf(R"("open)"), "Raggiunta prematuramente la fine del flusso.");
    // The escaped quote does not close the literal, so the input ends inside it.
    EXPECT_EQ(ErrorOf(R"(["a\")"), "Raggiunta prematuramente la fine del flusso.");
    // Bytes that are not UTF-8 inside a literal, with or without escapes beside them.
    for (const char* bad : {"\"ok \xFF\"", "[\"\xC3\"]", "\"\\n\xC3(\""}) {
        // Takes the reader by value and runs it to the end, letting every exception out. ErrorOf
        // would not do here, as it expects a reader error.
        auto readAll = [](TRJsonReader r) {
            while (r.Next()) {
            }
        };
        EXPECT_THROW(readAll(TRJsonReader(std::string_view(bad))), zel::EncodingError) << bad;
        TZelStringReader txt(bad);
        EXPECT_THROW(readAll(TRJsonReader(&txt)), zel::EncodingError) << bad;
    }
}

TEST(TRJsonReader, NeverRecursesOnAPeersInput) {
    // A long run of commas is skipped without recursion.
    std::string commas = "[" + std::string(1000000, ',') + "1]";
    // The million commas leave no trace: the tokens are the opening bracket, the 1 and the closing
    // bracket.
    EXPECT_EQ(TokensOf(commas).size(), 3u);
    EXPECT_EQ(ErrorOf("[" + std::string(1000000, ',') + "]"), "Token \"fine array\" non previsto");
    // Nesting is bounded.
    std::string ok = std::string(TRJsonReader::MaxDepth, '[') + std::string(TRJsonReader::MaxDepth, ']');
    // Nesting to exactly MaxDepth is still accepted, with one token for each bracket.
    EXPECT_EQ(TokensOf(ok).size(), 2u * TRJsonReader::MaxDepth);
    // None of the brackets is closed, so the depth message also shows that the limit stops the
    // reader before the end of the input does.
    EXPECT_EQ(ErrorOf(std::string(100000, '[')), "Struttura JSON annidata oltre 256 livelli.");
    EXPECT_EQ(ErrorOf(std::string(100000, '{') ), "Struttura JSON annidata oltre 256 livelli.");
}

TEST(TRJsonReader, WithoutAReaderRaisesTheArgumentNilError) {
    try {
        // The cast selects the constructor that takes a stream. FAIL is reached only if that
        // constructor returns without throwing.
        TRJsonReader r(static_cast<ZelXDK::IO::TZelTextReader*>(nullptr));
        FAIL();
    } catch (const ZelXDK::SysUtils::EArgumentNilException& e) {
        EXPECT_EQ(e.Message(), "TRJsonReader.Create\\txtRd");
    }
}

TEST(TRJsonReader, OverAStreamReadsNoFurtherThanItsToken) {
    TZelStringReader txt(R"({"a":1} rest)");
    TRJsonReader r(&txt);
    while (r.Token() != TEJsonToken::EndObject) r.Next();
    // The blank before rest is still in the stream, so the reader takes the closing brace without
    // looking at the character after it. A caller can go on reading from that point.
    EXPECT_EQ(txt.ReadToEnd(), " rest");
}

namespace {
// Has a filled array and an empty object side by side, so separators, nesting and the empty form
// all show in one text.
void WriteSample(TRJsonWriter& w) {
    w.WriteBeginObject();
    w.WriteProperty("a");
    w.WriteBeginArray();
    w.WriteNumber(std::int64_t{1});
    w.WriteNumber(std::int64_t{2});
    w.WriteEndArray();
    w.WriteProperty("b");
    w.WriteBeginObject();
    w.WriteEndObject();
    w.WriteEndObject();
}

// A writer into memory that is not recognised as one: every token goes through WriteText.
class PlainWriter : public ZelXDK::IO::TZelTextWriter {
public:
    void WriteText(std::string_view t) override { text.append(t); }
    std::string text;
};
}  // namespace

TEST(TRJsonWriter, CompactAndIndentedWithTwoBlanksAndCrLf) {
    TZelStringWriter compact;
    TRJsonWriter c(compact);
    WriteSample(c);
    EXPECT_EQ(compact.Text(), R"({"a":[1,2],"b":{}})");

    // Even an empty object is broken over two lines when indented, with its closing brace at the
    // level of its member.
    const char* indented = "{\r\n  \"a\": [\r\n    1,\r\n    2\r\n  ],\r\n  \"b\": {\r\n  }\r\n}";
    TZelStringWriter direct;
    TRJsonWriter d(direct, true);
    WriteSample(d);
    EXPECT_EQ(direct.Text(), indented);
    // The same calls through the general path must give the same text as the direct path into
    // memory.
    PlainWriter plain;
    TRJsonWriter p(plain, true);
    WriteSample(p);
    EXPECT_EQ(plain.text, indented);
}

TEST(TRJsonWriter, ScalarsUseTheElementTextForms) {
    TZelStringWriter out;
    TRJsonWriter w(out);
    w.WriteBeginArray();
    w.WriteString("a/b");
    // A double with a whole value keeps its .0, which sets it apart from an integer in the text.
    w.WriteNumber(10.0);
    w.WriteNumber(std::int64_t{-3});
    w.WriteNumber(std::uint64_t{18446744073709551615ull});
    w.WriteBoolean(true);
    w.WriteNull();
    // Raw text is copied as it stands, but the writer still puts the separating comma before and
    // after it.
    w.WriteRaw("{}");
    w.WriteEndArray();
    EXPECT_EQ(out.Text(), R"(["a\/b",10.0,-3,18446744073709551615,true,null,{}])");

    TZelStringWriter ind;
    TRJsonWriter wi(ind, true);
    wi.WriteBeginObject();
    wi.WriteProperty("x");
    wi.WriteBeginArray();
    wi.WriteEndArray();
    wi.WriteEndObject();
    EXPECT_EQ(ind.Text(), "{\r\n  \"x\": [\r\n  ]\r\n}");
}

TEST(TRJsonReader, ReadsLiteralsAlikeWhereverTheirQuoteEscapeOrWideCharacterFalls) {
    // Text in memory is scanned a word at a time: a closing quote, an escape or
    // a wide character at every offset of literals around a word's length,
    // read as the stream reader reads them.
    const std::string marks[] = {"", "\\\"", "\\\\", "\\u00e8", "\xC3\xA8", "\xE2\x82\xAC"};
    // Lengths up to 18 go past two words of eight bytes. With 190 pairs of length and offset and
    // six marks, 1140 documents are read.
    for (std::size_t length = 0; length <= 18; ++length)
        for (std::size_t at = 0; at <= length; ++at)
            for (const std::string& mark : marks) {
                std::string body(length, 'x');
                body.insert(at, mark);
                // With length 2, at 1 and an escaped quote this gives ["x\"x","y":1]. The colon
                // turns the second literal into a property, which the reader accepts inside an
                // array, so both kinds of literal are tried at each offset.
                const std::string json = "[\"" + body + "\",\"" + std::string(at, 'y') + "\":1]";
                auto tokens = TokensOf(json);
                // Stops the test on a wrong count, because the lines below index into the list.
                ASSERT_EQ(tokens.size(), 5u) << json;
                EXPECT_EQ(tokens[1].substr(0, 7), "stringa") << json;
                // At offset 0 the name is empty, and Tokens then lists the kind without a colon.
                EXPECT_EQ(tokens[2], at ? "proprietà:" + std::string(at, 'y') : "proprietà") << json;
            }
}

TEST(TRJsonReader, RefusesBytesThatAreNotUtf8AtEveryOffsetOfALiteral) {
    for (std::size_t length = 0; length <= 18; ++length)
        for (std::size_t at = 0; at <= length; ++at)
            for (const char* bad : {"\xFF", "\xC3", "\xC3\\n"}) {
                // FF can never occur in UTF-8, and C3 needs a continuation byte after it. Here C3
                // is followed by an x, the closing quote or an escape, none of which is one.
                std::string body(length, 'x');
                body.insert(at, bad);
                const std::string json = "[\"" + body + "\"]";
                auto readAll = [](TRJsonReader r) {
                    while (r.Next()) {
                    }
                };
                // The view refers to json, which outlives the reader made from it.
                EXPECT_THROW(readAll(TRJsonReader(std::string_view(json))), zel::EncodingError) << json;
            }
}
