/*
 * Pins down the JSON model from its text forms up to its containers. The string and number tests
 * encode and decode fixed cases, and compare random numbers with a round trip or with the standard
 * reader. The element tests then cover kinds, conversions, arrays and objects, including null
 * items and missing keys. The last one works on the dictionary under an object, where copies share
 * elements and ownership decides what stays alive. Random tests use fixed seeds, so a failure
 * comes back at the next run.
 */
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "libs/foundation/text/ZelXDK.Text.Json.h"
#include "platform/core/Errors.h"

using namespace ZelXDK::Text::Json;

TEST(JsonString, EncodesToPureAsciiWithUpperCaseEscapes) {
    struct Case {
        std::string text, json;
    } cases[] = {
        {"\t/\xC3\xA8", R"("\t\/\u00E8")"},
        {"\xC3\xA9/", R"("\u00E9\/")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {std::string("\x01\x1F\x7F", 3), "\"\\u0001\\u001F\x7F\""},
        {"\xE2\x82\xAC", R"("\u20AC")"},
        {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},  // beyond the basic plane: two escapes
        {"", R"("")"},
    };
    // Every case goes both ways, so the escapes written here, the slash included, must also be
    // read back. Control characters below 0x20 are escaped, while 0x7F stays as it is.
    for (const auto& c : cases) {
        EXPECT_EQ(TIJsonString::Encode(c.text), c.json);
        EXPECT_EQ(TIJsonString::Decode(c.json), c.text);
    }
    // C3 starts a two-byte sequence and the text ends there, so it is not UTF-8.
    EXPECT_THROW(TIJsonString::Encode("bad \xC3"), zel::EncodingError);
}

TEST(JsonString, DecodeTakesEitherHexCaseAndRefusesMalformedLiterals) {
    EXPECT_EQ(TIJsonString::Decode(R"("\u00e8\u00E8")"), "\xC3\xA8\xC3\xA8");
    // The pair joins into one code point: 0xD83D gives 0x3D and 0xDE00 gives 0x200, so 0x10000 +
    // (0x3D << 10) + 0x200 is U+1F600.
    EXPECT_EQ(TIJsonString::Decode(R"("\ud83d\ude00")"), "\xF0\x9F\x98\x80");
    for (const char* bad : {R"("\x")", R"("\u12")", R"("\u12G4")", R"(abc)", R"("abc)", R"("\")"})
        EXPECT_THROW(TIJsonString::Decode(bad), EJsonException) << bad;
    // The syntax is fine here but the result is no character, hence an encoding error and not the
    // EJsonException of the malformed literals above.
    EXPECT_THROW(TIJsonString::Decode(R"("\uD800x")"), zel::EncodingError);  // lone surrogate
    EXPECT_THROW(TIJsonString::Decode("\"\xFF\""), zel::EncodingError);
}

// A literal without escapes is its own bytes (what follows its closing quote
// is left alone); one with escapes, unclosed or not UTF-8 is left to Decode.
TEST(JsonString, PlainLiteralTakesOnlyLiteralsThatAreTheirOwnText) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"("")", ""},
        {R"("abc",1)", "abc"},
        {"\"caff\xC3\xA8 \t\x7F 0123456789abcdef\"}", "caff\xC3\xA8 \t\x7F 0123456789abcdef"},
        {R"("a\nb")", std::nullopt},
        {R"("0123456789\/")", std::nullopt},
        {R"("abc)", std::nullopt},
        {"\"bad \xC3\"", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [json, text] : cases) {
        auto got = TIJsonString::PlainLiteral(json);
        // Has to stop the test on a mismatch, since got is dereferenced below whenever a text is
        // expected.
        ASSERT_EQ(got.has_value(), text.has_value()) << json;
        if (text) {
            EXPECT_EQ(*got, *text);
            EXPECT_EQ(got->data(), json.data() + 1);  // a view into the literal
        }
    }
}

TEST(JsonNumber, WritesTheShortestRoundTripTextWithAPoint) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {10, "10.0"},           {5, "5.0"},         {0.001, "0.001"},           {-2.5, "-2.5"},
        {2.71828, "2.71828"},   {3.14159, "3.14159"}, {1234.5678, "1234.5678"}, {0.1, "0.1"},
        {0, "0.0"},             {1e300, "1.0e+300"}, {1.5e-7, "1.5e-07"},       {1e17, "100000000000000000.0"},
        {-1.25e20, "-1.25e+20"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TIJsonNumber::Encode(c.value), c.text);
        EXPECT_EQ(TIJsonNumber::Decode(c.text), c.value);
    }
    std::mt19937_64 gen(7);
    // Random bit patterns reach every range of exponents, subnormals included, which random
    // decimal values would hardly touch. Infinities and NaNs are skipped because Encode refuses
    // them, as checked after the loop.
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = gen();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d)) continue;
        std::string text = TIJsonNumber::Encode(d);
        ASSERT_NE(text.find('.'), std::string::npos) << text;
        ASSERT_EQ(TIJsonNumber::Decode(text), d) << text;
    }
    EXPECT_THROW(TIJsonNumber::Encode(std::numeric_limits<double>::quiet_NaN()), EJsonException);
    EXPECT_THROW(TIJsonNumber::Encode(std::numeric_limits<double>::infinity()), EJsonException);
}

TEST(JsonNumber, ShortDecimalsReadAsTheStandardReaderReadsThem) {
    // Decimals of up to 17 digits with the point anywhere, signs and leading
    // zeros: the same double as std::from_chars, to the bit.
    std::mt19937_64 gen(11);
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + static_cast<int>(gen() % 17);
        std::string text;
        for (int k = 0; k < digits; ++k) text += static_cast<char>('0' + gen() % 10);
        // The point may land before the first digit or after the last. A leading one sometimes
        // gets a zero in front, so both ".5" and "0.5" are tried; a trailing one gets another
        // digit.
        text.insert(gen() % (text.size() + 1), ".");
        if (text.front() == '.' && gen() % 2) text.insert(0, "0");
        if (text.back() == '.') text += std::to_string(gen() % 10);
        if (gen() % 3 == 0) text.insert(0, "-");
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const double got = TIJsonNumber::Decode(text);
        // Comparing bytes also tells -0.0 from 0.0, which == would call equal.
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text;
    }
    EXPECT_TRUE(std::signbit(TIJsonNumber::Decode("-0.0")));
    // std::from_chars takes no leading plus, so this form is checked apart from the random loop.
    EXPECT_EQ(TIJsonNumber::Decode("+12.5"), 12.5);
    EXPECT_EQ(TIJsonNumber::Decode("7"), 7);
    for (const char* bad : {".", "-.", "1..2", "1.-2", "--1"})
        EXPECT_THROW(TIJsonNumber::Decode(bad), zel::ConvertError) << bad;
}

TEST(JsonNumber, DecodersRefuseWhatIsNoNumberOfTheirKind) {
    EXPECT_EQ(TIJsonNumber::Decode("+1e+3"), 1000);
    // Too small a value becomes zero, while one too large, 1e999 below, is refused.
    EXPECT_EQ(TIJsonNumber::Decode("1e-400"), 0);
    for (const char* bad : {"", "-", "abc", "1.2.3", "inf", "nan", "1e999", "0x10", " 1"})
        EXPECT_THROW(TIJsonNumber::Decode(bad), zel::ConvertError) << bad;
    EXPECT_EQ(TIJsonInteger::Decode("007"), 7);
    // The lowest 64-bit value is accepted; 9223372036854775808, one above the highest, is refused
    // below.
    EXPECT_EQ(TIJsonInteger::Decode("-9223372036854775808"), INT64_MIN);
    for (const char* bad : {"", "-", "1.0", "9223372036854775808", "12a"})
        EXPECT_THROW(TIJsonInteger::Decode(bad), zel::ConvertError) << bad;
}

TEST(JsonElements, KindsAndConversions) {
    // Both calls return the same pointer, so the true element is shared.
    EXPECT_EQ(TIJsonTrue::Create(), TIJsonTrue::Create());
    auto f = TIJsonFalse::Create();
    EXPECT_FALSE(f->IsJsTrue());
    EXPECT_TRUE(f->IsJsFalse());
    EXPECT_TRUE(TIJsonInteger::Create(1)->IsJsNumber());
    EXPECT_FALSE(TIJsonNumber::Create(1.0)->IsJsInteger());
    // The argument's type picks the kind: the same Create makes an integer element from an int64
    // and a float element from a double.
    EXPECT_TRUE(TIJsonNumber::Create(std::int64_t{3})->IsJsInteger());
    auto s = TIJsonString::Create("x");
    try {
        s->AsJsArray();
        FAIL();
    } catch (const zel::ConvertError& e) {
        EXPECT_STREQ(e.what(), "Tentativo di conversione da TIJsonString a IJsonArray.");
    }
    IJsonValuePtr v;
    EXPECT_TRUE(s->TryCast(v));
    EXPECT_EQ(v->GetAsString(), "x");
    EXPECT_EQ(TIJsonNumber::Create(1e-3)->ToJson(), "0.001");
}

TEST(JsonElements, ValueConversionsStrictAndLenient) {
    auto str12 = TIJsonString::Create("12")->AsJsValue();
    // With false a string is parsed as a number; with true it gives no value.
    EXPECT_EQ(str12->TryAsInteger(false), 12);
    EXPECT_EQ(str12->TryAsInteger(true), std::nullopt);
    // The fraction is cut toward zero, so -2.9 gives -2 and not -3, even with the flag that turns
    // strings away.
    EXPECT_EQ(TIJsonNumber::Create(-2.9)->AsJsValue()->TryAsInteger(true), -2);
    EXPECT_EQ(TIJsonString::Create("TRUE")->AsJsValue()->TryAsBoolean(false), true);
    EXPECT_EQ(TIJsonInteger::Create(7)->AsJsValue()->TryAsBoolean(false), true);
    EXPECT_EQ(TIJsonInteger::Create(0)->AsJsValue()->TryAsBoolean(false), false);
    // Integers convert to booleans, but a float does not, even when it is exactly 1.
    EXPECT_EQ(TIJsonNumber::Create(1.0)->AsJsValue()->TryAsBoolean(false), std::nullopt);
    EXPECT_EQ(TIJsonString::Create("2.5")->AsJsValue()->TryAsFloat(false), 2.5);
    EXPECT_EQ(TIJsonNumber::Create(1e30)->AsJsValue()->TryAsInteger(true), std::nullopt);  // out of range
}

TEST(JsonElements, ArraysAndObjectsWriteCompactText) {
    auto arr = TIJsonArray::Create({TIJsonInteger::Create(1), nullptr, TIJsonString::Create("a")});
    EXPECT_EQ(arr->ToJson(), R"([1,null,"a"])");
    EXPECT_EQ(TIJsonArray::Create()->ToJson(), "[]");
    EXPECT_EQ(TIJsonObject::Create()->ToJson(), "{}");
    // Removing past the end returns null and changes nothing, whereas a negative index raises.
    EXPECT_EQ(arr->Remove(5), nullptr);
    EXPECT_EQ(arr->Count(), 3);
    EXPECT_THROW(arr->Remove(-1), ZelXDK::SysUtils::EListError);
    // With three items, index 3 would append, so 4 is the first one out of range.
    EXPECT_THROW(arr->Insert(4, nullptr), ZelXDK::SysUtils::EListError);
    EXPECT_THROW(arr->GetItem(3), ZelXDK::SysUtils::EArgumentException);

    auto obj = TIJsonObject::Create(false, {{"k", nullptr}});
    EXPECT_EQ(obj->ToJson(), R"({"k":null})");
    // Starts out non-null, so that the null found afterwards proves TryGetItem wrote it: the key
    // exists and its value is null.
    IJsonElementPtr e = TIJsonTrue::Create();
    EXPECT_TRUE(obj->TryGetItem("k", e));
    EXPECT_EQ(e, nullptr);
    auto d = TIJsonInteger::Create(1);
    // The default also replaces a null value that is present, not just a missing key.
    EXPECT_EQ(obj->GetItemOrDefault("k", d), d);
    EXPECT_EQ(obj->GetItemOrDefault("x", nullptr), nullptr);
    try {
        obj->GetItem("x");
        FAIL();
    } catch (const ZelXDK::SysUtils::EArgumentException& ex) {
        EXPECT_EQ(ex.Message(), "L'elemento richiesto non esiste in questo TIJsonObject.");
    }
}

TEST(JsonElements, CaseInsensitiveObjectsKeepTheFirstSpelling) {
    for (int size : {0, 20}) {  // below and above the size where a hash index is kept
        auto ci = TIJsonObject::Create(true);
        auto cs = TIJsonObject::Create(false);
        for (int i = 0; i < size; ++i) {
            ci->Replace("k" + std::to_string(i), nullptr);
            cs->Replace("k" + std::to_string(i), nullptr);
        }
        auto a = TIJsonInteger::Create(1), b = TIJsonInteger::Create(2);
        ci->Replace("Name", a);
        ci->Replace("NAME", b);
        cs->Replace("Name", a);
        cs->Replace("NAME", b);
        // The second Replace finds "Name" when case is ignored, so it swaps the value and leaves
        // the key; the case-sensitive object gets two entries.
        EXPECT_EQ(ci->Count(), size + 1);
        EXPECT_EQ(ci->GetKeys().back(), "Name");
        EXPECT_EQ(ci->GetItem("name"), b);
        EXPECT_EQ(cs->Count(), size + 2);
        EXPECT_EQ(ci->Remove("nAmE"), b);
        EXPECT_EQ(ci->Count(), size);
    }
}

TEST(JsonElements, AnObjectCopiesMovesAndTakesTheContentsOfAChildItOwns) {
    auto outer = TIJsonObject::Create();
    for (int i = 0; i < 14; ++i) outer->Replace("k" + std::to_string(i), TIJsonInteger::Create(i));
    auto inner = TIJsonObject::Create();
    inner->Replace("x", TIJsonString::Create("y"));
    outer->Replace("child", inner);

    TJsonDictionary copy = outer->GetAsDictRO();
    EXPECT_EQ(copy.Count(), 15);
    // Together with the next check this shows that the copy can still look keys up, and does so by
    // exact case.
    EXPECT_EQ(copy.Find("K13"), nullptr);
    ASSERT_NE(copy.Find("k13"), nullptr);
    // The copy holds the same element pointers, not clones, so it is one more owner of the child.
    EXPECT_EQ(copy.Find("child")->second, inner);
    TJsonDictionary moved = std::move(copy);
    // The moved-from dictionary must be empty and still usable, not merely destructible.
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(moved.Find("k7")->second->ToJson(), "7");

    // The only owner of the child is the pair the assignment replaces.
    TJsonDictionary& innerDict = inner->GetAsDict();
    inner.reset();
    // This dictionary still shares the child through the earlier copy, so it has to let go as
    // well.
    moved = TJsonDictionary();
    // The source lives inside a pair that this assignment destroys. Its contents must be taken out
    // before the old pairs are released, or innerDict would dangle in the middle of the move.
    outer->GetAsDict() = std::move(innerDict);
    EXPECT_EQ(outer->ToJson(), R"({"x":"y"})");
}
