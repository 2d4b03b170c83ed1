/*
 * Round-trips described C++ types through JsonSerializer and checks the JSON text, the values read
 * back and the errors raised. Each fixture type is paired with a DescribeJsonType overload that
 * gives its name, members and visibility, and the tests drive these types through
 * SerializeToString and Deserialize. Calls without options use the defaults; others pass an
 * options object that changes naming, indentation or converters. Texts are mostly compared
 * exactly, Italian messages included, so a change in wording, member order or number format shows
 * up here. The last two tests cover elements that outlive their document and options shared
 * between threads.
 */
#include <array>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libs/foundation/text/ZelXDK.Json.h"
#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.h"
#include "platform/core/Errors.h"

using namespace ZelXDK::Text::Json;
using namespace ZelXDK::Text::Json::Serialization;
using V = TEVisibility;

namespace fixture {

enum class TEColor { Red, Green, DarkBlue };
// A name's position in Values is its ordinal, so this list must keep the order of the enumeration:
// DarkBlue is third in both and is written as 2.
void DescribeJsonType(TJsonDescriber<TEColor>& d) { d.Name("TEColor", "Test.Unit").Values({"Red", "Green", "DarkBlue"}); }

struct TRPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    // Receives what the Sum setter is given. It is not described as a field, so it does not appear
    // in the JSON text.
    int computed = 0;
};
// Sum is a property beside two fields. Records write their fields only, so a point of 1 and 2
// gives X and Y but no Sum of 3.
void DescribeJsonType(TJsonDescriber<TRPoint>& d) {
    d.Name("TRPoint", "Test.Unit")
        .Field("X", &TRPoint::X)
        .Field("Y", &TRPoint::Y)
        .Property("Sum", [](const TRPoint& p) { return p.X + p.Y; }, [](TRPoint& p, int v) { p.computed = v; },
                  V::Public);
}

// No member is described, so whatever key an input object holds is unknown here and its value has
// to be skipped.
struct TREmpty {};
void DescribeJsonType(TJsonDescriber<TREmpty>& d) { d.Name("TREmpty", "Test.Unit"); }

// The numeric members start at 0, and the range test relies on it: it reads one member from JSON
// and then adds up Id, Small and Count.
struct TRAll {
    bool Flag = false;
    std::int8_t Small = 0;
    std::uint32_t Count = 0;
    std::uint64_t Big = 0;
    std::int64_t Id = 0;
    double Ratio = 0;
    float Single = 0;
    std::string Name;
    TEColor Color = TEColor::Red;
    std::vector<std::int64_t> List;
    std::array<std::int32_t, 2> Pair{};
    // An empty optional stands for null in both directions: null reads as empty, and empty is
    // written as null.
    std::optional<std::string> Note;
    ZelXDK::TGUID Guid;
    zel::TDateTime When;
    IJsonElementPtr Extra;
};
void DescribeJsonType(TJsonDescriber<TRAll>& d) {
    d.Name("TRAll", "Test.Unit")
        .Field("Flag", &TRAll::Flag)
        .Field("Small", &TRAll::Small)
        .Field("Count", &TRAll::Count)
        .Field("Big", &TRAll::Big)
        .Field("Id", &TRAll::Id)
        .Field("Ratio", &TRAll::Ratio)
        .Field("Single", &TRAll::Single)
        .Field("Name", &TRAll::Name)
        .Field("Color", &TRAll::Color)
        .Field("List", &TRAll::List)
        .Field("Pair", &TRAll::Pair)
        .Field("Note", &TRAll::Note)
        .Field("Guid", &TRAll::Guid)
        .Field("When", &TRAll::When)
        .Field("Extra", &TRAll::Extra);
}

class TBase {
public:
    // Makes the class polymorphic, which C++ requires before an object's real type can be found
    // through a base pointer. One test writes a TDerived through a pointer to TBase and expects
    // the derived members.
    virtual ~TBase() = default;
    std::string Pub = "p";      // public field: written
    std::string _prot = "q";    // protected field: read, not written
    std::string _priv = "r";    // private field: neither
    std::string _hidden;        // behind a private property
};
// All these members are public in C++; the visibility given here is what the serializer goes by.
// Shown is written because it is V::Published, while the property named Public is only V::Public
// and is left out. Both have a null setter, so neither has a way to take a value from JSON.
void DescribeJsonType(TJsonDescriber<TBase>& d) {
    d.Name("TBase", "Test.Unit")
        .Field("Pub", &TBase::Pub)
        .Field("_prot", &TBase::_prot, V::Protected)
        .Field("_priv", &TBase::_priv, V::Private)
        .Property("Hidden", [](const TBase& b) { return b._hidden; }, [](TBase& b, std::string v) { b._hidden = v; },
                  V::Private)
        .Property("Shown", [](const TBase& b) { return b.Pub + "!"; }, nullptr, V::Published)
        .Property("Public", [](const TBase&) { return 1; }, nullptr, V::Public);
}

class TDerived : public TBase {
public:
    std::int64_t Extra = 5;
    // Lets an object point at itself, which is how the circular reference test builds its loop.
    std::shared_ptr<TDerived> Next;
};
// Base brings in the members described for TBase. Own fields come before inherited ones in the
// output, so Extra and Next stand ahead of Pub.
void DescribeJsonType(TJsonDescriber<TDerived>& d) {
    d.Name("TDerived", "Test.Unit").Base<TBase>().Field("Extra", &TDerived::Extra).Field("Next", &TDerived::Next);
}

struct TRWithChar {
    // There is no converter for char, so a record holding one is refused both when written and
    // when read.
    char C = 'x';
};
void DescribeJsonType(TJsonDescriber<TRWithChar>& d) { d.Name("TRWithChar", "Test.Unit").Field("C", &TRWithChar::C); }

class IShape {
public:
    virtual ~IShape() = default;
    virtual int Sides() const = 0;
};
class TShapeImpl : public IShape {
public:
    int Sides() const override { return _sides; }
    int _sides = 0;
};
void DescribeJsonType(TJsonDescriber<IShape>& d) { d.Name("IShape", "Test.Unit").Interface(); }
// This description does not by itself make TShapeImpl the default for IShape: reading a Shape is
// still refused in the interface test.
void DescribeJsonType(TJsonDescriber<TShapeImpl>& d) {
    d.Name("TShapeImpl", "Test.Unit").Implements<IShape>().Field("_sides", &TShapeImpl::_sides, V::Protected);
}
struct TRHolder {
    std::shared_ptr<IShape> Shape;
    std::vector<TREmpty> Empties;
    // Follows the two composite members, so a right value here also shows that what came before it
    // was consumed to its end.
    std::int32_t After = 0;
};
void DescribeJsonType(TJsonDescriber<TRHolder>& d) {
    d.Name("TRHolder", "Test.Unit")
        .Field("Shape", &TRHolder::Shape)
        .Field("Empties", &TRHolder::Empties)
        .Field("After", &TRHolder::After);
}

// Described only for the concurrency test, so that its first use happens on many threads at once.
struct TRConcurrent {
    std::vector<std::string> Items;
    std::optional<TRPoint> Point;
};
void DescribeJsonType(TJsonDescriber<TRConcurrent>& d) {
    d.Name("TRConcurrent", "Test.Unit").Field("Items", &TRConcurrent::Items).Field("Point", &TRConcurrent::Point);
}

}  // namespace fixture

using namespace fixture;

namespace {
// Runs f and returns the text of what it throws. The marker returned after a normal end matches no
// expected message, so a missing error fails the comparison with a readable text. Exceptions not
// derived from std::exception pass through.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}
}  // namespace

// A property name can lose one Set and then one Get: SetGetX gives X, while GetSetX gives SetX.
// The prefix stays when a lower-case letter or nothing follows it, so Settings and a bare Set are
// kept whole. The jset_ prefix goes in either case.
TEST(JsonNaming, PascalAndCamelCaseRules) {
    TIJsonPascalCaseNamingPolicy pascal;
    TIJsonCamelCaseNamingPolicy camel;
    using K = TEJsonNamingKind;
    // Fields lose a leading underscore unless it is the whole name; properties keep theirs, so
    // Get_Value gives _Value, and constants keep their Get. Camel case lowers the first letter
    // alone, as in uRLPath, and leaves a non-ASCII first letter as it is. The literal with bytes
    // C3 88 is split in two because b and e are hex digits and would otherwise be read as part of
    // the escape.
    struct Case {
        K kind;
        const char* name;
        const char* pascal;
        const char* camel;
    } cases[] = {
        {K::PropName, "GetSetX", "SetX", "setX"}, {K::PropName, "SetGetX", "X", "x"},
        {K::PropName, "Settings", "Settings", "settings"}, {K::PropName, "Set", "Set", "set"},
        {K::PropName, "jset_Name", "Name", "name"}, {K::PropName, "JSET_Name", "Name", "name"},
        {K::PropName, "Get_Value", "_Value", "_Value"}, {K::FieldName, "_", "_", "_"},
        {K::FieldName, "_count", "count", "count"}, {K::PropName, "ID", "ID", "iD"},
        {K::PropName, "URLPath", "URLPath", "uRLPath"}, {K::PropName, "\xC3\x88" "bello", "\xC3\x88" "bello", "\xC3\x88" "bello"},
        {K::Constant, "GetX", "GetX", "getX"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pascal.GetName(c.kind, c.name), c.pascal) << c.name;
        EXPECT_EQ(camel.GetName(c.kind, c.name), c.camel) << c.name;
    }
}

TEST(JsonSerializer, RecordsWriteFieldsOnlyAndRoundTripEveryScalarKind) {
    EXPECT_EQ(JsonSerializer::SerializeToString(TRPoint{1, 2, 0}), R"({"X":1,"Y":2})");
    TRAll all;
    all.Flag = true;
    all.Small = -5;
    // Above 2147483647, the signed 32-bit maximum, so passing through a signed 32-bit integer
    // would change it.
    all.Count = 4000000000u;
    // The largest unsigned 64-bit value. Neither a signed 64-bit integer nor a double can hold it
    // exactly, so it has to stay unsigned in both directions.
    all.Big = 18446744073709551615ull;
    all.Id = INT64_MIN;
    all.Ratio = 2.71828;
    // Widened to double this is about 0.1000000015, so the expected text 0.1 requires formatting
    // at single precision.
    all.Single = 0.1f;
    all.Name = "a/\xC3\xA8";
    all.Color = TEColor::DarkBlue;
    all.List = {1, 2};
    all.Pair = {7, 8};
    all.Note = "n";
    all.Guid = ZelXDK::TGUID::Parse("{0123ABCD-4567-89AB-CDEF-0123456789AB}");
    all.When = zel::EncodeDateTime(2024, 3, 1, 10, 20, 30, 123);
    all.Extra = TIJsonArray::Create({TIJsonInteger::Create(1), TIJsonObject::Create(false, {{"k", nullptr}})});
    std::string json = JsonSerializer::SerializeToString(all);
    // The comma is part of the search text, so a number with further digits would not match.
    EXPECT_NE(json.find(R"("Big":18446744073709551615,)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("Ratio":2.71828,"Single":0.1,"Name":"a\/\u00E8","Color":2,"List":[1,2],"Pair":[7,8],"Note":"n","Guid":"{0123ABCD-4567-89AB-CDEF-0123456789AB}")"),
              std::string::npos)
        << json;
    auto back = JsonSerializer::Deserialize<TRAll>(json);
    // Writing the copy again compares all the described members at once, so TRAll needs no
    // equality operator. The checks after it look at values that a text comparison alone would not
    // prove exact.
    EXPECT_EQ(JsonSerializer::SerializeToString(back), json);
    EXPECT_EQ(back.Big, all.Big);
    EXPECT_EQ(back.Ratio, 2.71828);
    EXPECT_EQ(back.When, all.When);
    // Members missing from the text keep their defaults, so this input touches Note and Extra
    // alone.
    auto none = JsonSerializer::Deserialize<TRAll>(R"({"Note":null,"Extra":null})");
    EXPECT_FALSE(none.Note.has_value());
    EXPECT_EQ(JsonSerializer::SerializeToString(none.Note), "null");
}

TEST(JsonSerializer, IntegersAreRangeCheckedAndTruncated) {
    struct Case {
        const char* json;
        std::int64_t value;
    } ok[] = {{R"({"Id":2.9})", 2}, {R"({"Id":-2.9})", -2}, {R"({"Id":true})", 1}, {R"({"Small":-128})", -128},
              {R"({"Count":4294967295})", 4294967295}};
    for (const auto& c : ok) {
        auto r = JsonSerializer::Deserialize<TRAll>(c.json);
        // Each text sets one of the three members and leaves the others at 0, so the sum is that
        // member's value. Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2. The cast
        // keeps 4294967295 positive in a signed 64-bit sum.
        EXPECT_EQ(r.Id + r.Small + static_cast<std::int64_t>(r.Count), c.value) << c.json;
    }
    // Some of these miss the range by just one: 9223372036854775808 is one above the int64 maximum
    // and 18446744073709551616 one above the uint64 maximum. Single refuses 1e+300 because a float
    // ends near 3.4e38. The second ErrorOf call runs only when the check fails, to build its
    // message.
    for (const char* bad : {R"({"Small":300})", R"({"Count":-1})", R"({"Big":-1})", R"({"Id":9223372036854775808})",
                            R"({"Big":18446744073709551616})", R"({"Id":1e+30})", R"({"Single":1e+300})"})
        EXPECT_NE(ErrorOf([&] { JsonSerializer::Deserialize<TRAll>(bad); }).find("non rientra nell'intervallo"),
                  std::string::npos)
            << bad << ": " << ErrorOf([&] { JsonSerializer::Deserialize<TRAll>(bad); });
    // A lone minus gets through the reader and fails in the conversion to a number; x starts no
    // token, so there the reader itself fails. Hence the two exception types.
    EXPECT_THROW(JsonSerializer::Deserialize<TRAll>(R"({"Id":-})"), zel::ConvertError);
    EXPECT_THROW(JsonSerializer::Deserialize<TRAll>(R"({"Id":x})"), EJsonReaderException);
}

TEST(JsonSerializer, EnumerationsByOrdinalOrNameAndUnknownNamesRefused) {
    // Names are matched without regard to case.
    EXPECT_EQ(JsonSerializer::Deserialize<TEColor>("\"darkblue\""), TEColor::DarkBlue);
    EXPECT_EQ(JsonSerializer::Deserialize<TEColor>("1"), TEColor::Green);
    EXPECT_EQ(ErrorOf([] { JsonSerializer::Deserialize<TEColor>("\"Purple\""); }),
              "Il valore \"Purple\" non appartiene all'enumerazione TEColor.");
    // The ordinals run from 0 to 2, so 3 belongs to no value.
    EXPECT_THROW(JsonSerializer::Deserialize<TEColor>("3"), EJsonReaderException);
    // A converter put in the options takes the place of the default one, so DarkBlue is written as
    // a name passed through the camel case policy and not as 2.
    auto named = TIJsonSerializationOptions::Create([](TIJsonSerializationOptions& o) {
        o.GetConverters().push_back(MakeJsonEnumConverter(TJsonDefaults::CamelCase()));
    });
    EXPECT_EQ(JsonSerializer::SerializeToString(TEColor::DarkBlue, named), "\"darkBlue\"");
}

TEST(JsonSerializer, ClassMembersFollowVisibilityAndFieldsComeFirst) {
    TDerived d;
    d._hidden = "h";
    // Fields come first, the derived class's before the base's, and the published property Shown
    // comes after them. Hidden is private and Public merely public, so neither is written.
    EXPECT_EQ(JsonSerializer::SerializeToString(std::make_shared<TDerived>(d)),
              R"({"Extra":5,"Next":null,"Pub":"p","Shown":"p!"})");
    // The fields are addressed as prot and priv because the default naming drops a field's leading
    // underscore. The Unknown value is nested so that skipping it means passing over inner arrays
    // and objects.
    auto r = JsonSerializer::Deserialize<std::shared_ptr<TDerived>>(
        R"({"Extra":6,"prot":"Q","priv":"R","Hidden":"H","Pub":"P","Unknown":{"a":[1,{"b":[]}]}})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Extra, 6);
    EXPECT_EQ(r->_prot, "Q");   // protected field read
    // Still the initial value, although the text gave R for it.
    EXPECT_EQ(r->_priv, "r");   // private field never read
    EXPECT_EQ(r->_hidden, "H"); // private property read
    EXPECT_EQ(r->Pub, "P");
    // A derived object behind a base pointer is written whole.
    std::shared_ptr<TBase> asBase = r;
    EXPECT_NE(JsonSerializer::SerializeToString(asBase).find(R"("Extra":6)"), std::string::npos);
    EXPECT_EQ(JsonSerializer::Deserialize<std::shared_ptr<TDerived>>("null"), nullptr);
}

TEST(JsonSerializer, CircularReferencesAreRefusedButSharedObjectsWrittenTwice) {
    auto a = std::make_shared<TDerived>();
    // The object now holds itself, so writing it without a check would never end.
    a->Next = a;
    EXPECT_NE(ErrorOf([&] { JsonSerializer::SerializeToString(a); })
                  .find("Rilevato un riferimento circolare durante la serializzazione di TDerived ("),
              std::string::npos);
    // Breaks the loop, which also lets the reference count reach zero at the end of the test. The
    // same object may then stand twice in a list: having been written before is no error, being
    // met again inside itself is.
    a->Next = nullptr;
    std::vector<std::shared_ptr<TDerived>> twice{a, a};
    EXPECT_EQ(JsonSerializer::SerializeToString(twice),
              R"([{"Extra":5,"Next":null,"Pub":"p","Shown":"p!"},{"Extra":5,"Next":null,"Pub":"p","Shown":"p!"}])");
}

TEST(JsonSerializer, UnknownMembersAndEmptyRecordsAreSkippedWhole) {
    // Unknown values must be consumed up to their matching bracket. Stopping early at an inner one
    // would put the reader out of step, and the three Empties or the After value would come out
    // wrong.
    auto h = JsonSerializer::Deserialize<TRHolder>(
        R"({"x":{"y":[1,2,{"z":null}]},"Empties":[{},{"a":[1,{"b":2}]},{"c":"d"}],"After":3,"s":"t"})");
    EXPECT_EQ(h.Empties.size(), 3u);
    EXPECT_EQ(h.After, 3);
}

TEST(JsonSerializer, CaseInsensitiveNamesAndCamelCase) {
    auto opts = TIJsonSerializationOptions::Create([](TIJsonSerializationOptions& o) {
        o.SetPropNamingPolicy(TJsonDefaults::CamelCase());
        o.SetPropCaseInsensitive(true);
    });
    // With case ignored, X and y both find their members although the policy names them x and y.
    auto p = JsonSerializer::Deserialize<TRPoint>(R"({"X":1,"y":2})", opts);
    EXPECT_EQ(p.X + p.Y, 3);
    EXPECT_EQ(JsonSerializer::SerializeToString(p, opts), R"({"x":1,"y":2})");
    // Without options case matters: x matches nothing and is skipped, so X keeps its default 0.
    auto strict = JsonSerializer::Deserialize<TRPoint>(R"({"x":1,"Y":2})");
    EXPECT_EQ(strict.X, 0);
}

TEST(JsonSerializer, InterfacesAreReadAsTheirImplementation) {
    // No default implementation by name and no attribute: refused.
    EXPECT_EQ(ErrorOf([] { JsonSerializer::Deserialize<TRHolder>(R"({"Shape":{"sides":3}})"); }),
              "Nessuna implementazione definita per la deserializzazione dell'interfaccia IShape.");
    auto opts = TIJsonSerializationOptions::Create();
    EXPECT_EQ(opts->TryGetDefaultImplementation(TypeOf<std::shared_ptr<IShape>>()), nullptr);
    // The implementation is registered before the options are asked for it; the next check then
    // expects the look-up by interface to give this very type.
    JsonRegister<std::shared_ptr<ZelXDK::Json::TIJsonInterpolatedException>>();
    // Addresses are compared, so this also requires TypeOf to return the same object for a type
    // each time.
    EXPECT_EQ(opts->TryGetDefaultImplementation(TypeOf<ZelXDK::Json::IJsonInterpolatedExceptionPtr>()),
              &TypeOf<std::shared_ptr<ZelXDK::Json::TIJsonInterpolatedException>>());
    auto jex = JsonSerializer::Deserialize<ZelXDK::Json::IJsonInterpolatedExceptionPtr>(R"({"Message":"m"})");
    EXPECT_EQ(jex->GetMessage(), "m");
}

TEST(JsonSerializer, ArraysNullsAndUnconvertibleTypes) {
    EXPECT_EQ(JsonSerializer::SerializeToString(std::vector<std::int64_t>{}), "[]");
    // A list has no null form, unlike an optional or a shared pointer, so null is refused and not
    // read as an empty list.
    EXPECT_EQ(ErrorOf([] { JsonSerializer::Deserialize<TRAll>(R"({"List":null})"); }),
              "Token \"null\" non previsto durante la conversione a TArray<Int64>");
    // Pair has room for two elements, and a third is an error rather than being dropped.
    EXPECT_THROW(JsonSerializer::Deserialize<TRAll>(R"({"Pair":[1,2,3]})"), EJsonReaderException);
    EXPECT_EQ(ErrorOf([] { JsonSerializer::SerializeToString(TRWithChar{}); }),
              "Nessun convertitore definito per il tipo \"Char\".");
    EXPECT_EQ(ErrorOf([] { JsonSerializer::Deserialize<TRWithChar>(R"({"C":"x"})"); }),
              "Nessun convertitore definito per il tipo \"Char\".");
}

TEST(JsonSerializer, ScalarConvertersFromTheirTokens) {
    // A number read into a string keeps the text of its token, so the trailing zero of 12.50
    // survives.
    EXPECT_EQ(JsonSerializer::Deserialize<std::string>("12.50"), "12.50");
    EXPECT_EQ(JsonSerializer::Deserialize<std::string>("null"), "");
    EXPECT_EQ(JsonSerializer::Deserialize<bool>("7"), true);
    EXPECT_EQ(JsonSerializer::Deserialize<double>("false"), 0.0);
    auto g = ZelXDK::TGUID::Parse("{0123ABCD-4567-89AB-CDEF-0123456789AB}");
    // Besides the braced form, a GUID may come as 32 bare hex digits or in parentheses, in lower
    // case as well. All three spell the same value.
    EXPECT_EQ(JsonSerializer::Deserialize<ZelXDK::TGUID>("\"0123abcd456789abcdef0123456789ab\""), g);
    EXPECT_EQ(JsonSerializer::Deserialize<ZelXDK::TGUID>("\"(0123abcd-4567-89ab-cdef-0123456789ab)\""), g);
    EXPECT_THROW(JsonSerializer::Deserialize<ZelXDK::TGUID>("\"nope\""), zel::ConvertError);
    // A number read as a date counts from the Unix epoch, so 0 must give 1 January 1970 in UTC.
    auto epoch = JsonSerializer::Deserialize<zel::TDateTime>("0");
    EXPECT_EQ(ZelXDK::Text::TUtcDateTime(epoch).AsUtc(), zel::EncodeDate(1970, 1, 1));
    // The offset is applied on reading and the value written back in UTC: 10:00 at +01:00 becomes
    // 09:00Z.
    auto utc = JsonSerializer::Deserialize<ZelXDK::Text::TUtcDateTime>("\"2024-03-01T10:00:00.000+01:00\"");
    EXPECT_EQ(JsonSerializer::SerializeToString(utc), "\"2024-03-01T09:00:00.000Z\"");
    EXPECT_EQ(ErrorOf([] { JsonSerializer::Deserialize<std::int64_t>("[1]"); }),
              "Token \"inizio array\" non previsto durante la conversione a Int64");
}

TEST(JsonSerializer, EntryPointsAndOptions) {
    // Reading stops after the first complete value, so the 2 that follows raises no error.
    EXPECT_EQ(JsonSerializer::Deserialize<std::int64_t>("1 2"), 1);
    EXPECT_EQ(ErrorOf([] { JsonSerializer::Deserialize<std::int64_t>("   "); }),
              "Raggiunta prematuramente la fine del flusso.");
    // An empty text counts as a missing argument, while blanks alone are a stream that ends too
    // soon. The two raise different errors.
    EXPECT_THROW(JsonSerializer::Deserialize<std::int64_t>(""), ZelXDK::SysUtils::EArgumentNilException);
    ZelXDK::IO::TZelStringWriter text;
    TRJsonWriter writer(text);
    EXPECT_THROW(JsonSerializer::Serialize(TValue(), writer), ZelXDK::SysUtils::EArgumentNilException);
    // The given string is used once per level of depth, here one tab. Indented output also puts a
    // blank after the colon and ends lines with CR LF.
    EXPECT_EQ(JsonSerializer::SerializeToString(TRPoint{1, 2, 0}, TIJsonSerializationOptions::WithIndentation("\t")),
              "{\r\n\t\"X\": 1,\r\n\t\"Y\": 2\r\n}");
    EXPECT_EQ(ErrorOf([] { TIJsonSerializationOptions::WithIndentation("-"); }),
              "Sono ammessi soltanto caratteri di spaziatura e tabulazione.");
    EXPECT_THROW(TIJsonContextualOptions(nullptr), ZelXDK::SysUtils::EArgumentNilException);
}

namespace {
// Marks the text in a different way in each direction, so a result shows whether this converter
// ran: n is written as <n>, and x is read as read:x.
class TIUpperStringConverter final : public TIJsonConverter<std::string> {
protected:
    void OnWrite(const std::string& v, TRJsonWriter& w, const IJsonSerializationOptionsPtr&) const override {
        w.WriteString("<" + v + ">");
    }
    std::string OnRead(const TTypeInfo&, TRJsonReader& r, const IJsonSerializationOptionsPtr&) const override {
        // The converter is called with the reader already on the value's token, so it takes the
        // current text without moving on.
        return "read:" + r._currValue;
    }
};
}  // namespace

TEST(JsonSerializer, AnAddedConverterWinsOverTheDefaults) {
    auto opts = TIJsonSerializationOptions::Create(
        [](TIJsonSerializationOptions& o) { o.GetConverters().push_back(std::make_shared<TIUpperStringConverter>()); });
    // The converter is reached through a string member of a record, so it must apply to nested
    // values and not just to the outermost one.
    TRAll a;
    a.Name = "n";
    EXPECT_NE(JsonSerializer::SerializeToString(a, opts).find(R"("Name":"<n>")"), std::string::npos);
    EXPECT_EQ(JsonSerializer::Deserialize<TRAll>(R"({"Name":"x"})", opts).Name, "read:x");
}

TEST(JsonSerializer, ElementInterfacesCheckTheKindRead) {
    auto obj = JsonSerializer::Deserialize<IJsonObjectPtr>(R"({"a":[1,2.5,"s",true,null]})");
    EXPECT_EQ(obj->ToJson(), R"({"a":[1,2.5,"s",true,null]})");
    // The text is valid JSON, but an array cannot be handed out as an object pointer, so the read
    // fails instead of returning null.
    EXPECT_THROW(JsonSerializer::Deserialize<IJsonObjectPtr>("[1]"), EJsonException);
    EXPECT_EQ(JsonSerializer::SerializeToString(obj, TIJsonSerializationOptions::WithIndentation("  ")),
              "{\r\n  \"a\": [\r\n    1,\r\n    2.5,\r\n    \"s\",\r\n    true,\r\n    null\r\n  ]\r\n}");
}

TEST(JsonSerializer, ARepeatedKeyKeepsItsFirstPlaceAndTakesTheLastValue) {
    auto ci = TIJsonSerializationOptions::Create([](TIJsonSerializationOptions& o) { o.SetPropCaseInsensitive(true); });
    std::string many = "{", manyOut = "{";
    // Builds thirteen distinct keys and then repeats k3 at the end with 99. The expected text has
    // 99 in the fourth place, where k3 first stood, and no fourteenth member.
    for (int i = 0; i < 13; ++i) {
        many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        manyOut += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\":" + (i == 3 ? "99" : std::to_string(i));
    }
    many += "\"k3\":99}";
    manyOut += "}";
    struct Case {
        std::string json;
        bool caseInsensitive;
        std::string expected;
    } cases[] = {
        {R"({"a":1,"b":2,"a":3})", false, R"({"a":3,"b":2})"},
        {R"({"Key":1,"kEY":2})", false, R"({"Key":1,"kEY":2})"},
        {R"({"Key":1,"kEY":2})", true, R"({"Key":2})"},
        {R"({"x":{"a":1,"a":[1,{"a":0,"a":2}]}})", false, R"({"x":{"a":[1,{"a":2}]}})"},
        {many, false, manyOut},
    };
    for (const auto& c : cases) {
        // Null options mean the defaults, under which Key and kEY are two members. With case
        // ignored they are one, which keeps the first spelling and the last value.
        auto e = JsonSerializer::Deserialize<IJsonElementPtr>(c.json, c.caseInsensitive ? ci : nullptr);
        EXPECT_EQ(e->ToJson(), c.expected) << c.json;
    }
    auto big = JsonSerializer::Deserialize<IJsonObjectPtr>(many);
    // Looking up by name must agree with the written text: k3 gives the later value, and k12, the
    // last distinct key, is still found.
    EXPECT_EQ(big->GetItem("k3")->ToJson(), "99");
    EXPECT_EQ(big->GetItem("k12")->ToJson(), "12");
}

TEST(JsonSerializer, ElementsReadTogetherOutliveTheirDocumentOnAnyThreadAndStayWritable) {
    std::string doc = "[";
    // The text is compared with the serializer's own output, so it has to be in that exact form,
    // with no blanks between tokens and no character that needs an escape.
    for (int i = 0; i < 20000; ++i)
        doc += std::string(i ? "," : "") + R"({"id":)" + std::to_string(i) + R"(,"name":"Articolo di prova )" +
               std::to_string(i) + R"(","p":)" + std::to_string(i % 100) + R"(.5,"tag":["a",null,true],"dim":{"h":)" +
               std::to_string(i % 17) + "}}";
    doc += "]";
    auto root = JsonSerializer::Deserialize<IJsonArrayPtr>(doc);
    EXPECT_EQ(root->ToJson(), doc);
    // 12345 % 17 is 3, which is the h expected in this object further down.
    auto dim = std::dynamic_pointer_cast<IJsonObjectWritable>(root->GetItem(12345)->AsJsObject()->GetItem("dim"));
    auto tag = std::dynamic_pointer_cast<IJsonArrayWritable>(root->GetItem(0)->AsJsObject()->GetItem("tag"));
    IJsonElementPtr name = root->GetItem(19999)->AsJsObject()->GetItem("name");
    IJsonElementPtr last = root->GetItem(19999);
    ASSERT_TRUE(dim && tag && name);
    // Drops the array while dim, tag, name and last still point into it. From here on those
    // pointers alone must keep their elements usable.
    root.reset();

    // Replace adds a key that is not there yet, so the ten new members line up after h in the
    // order they were given.
    for (int i = 0; i < 10; ++i) dim->Replace("k" + std::to_string(i), TIJsonInteger::Create(i));
    tag->Add(TIJsonString::Create("z"));
    EXPECT_EQ(dim->ToJson(), R"({"h":3,"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9})");
    EXPECT_EQ(tag->ToJson(), R"(["a",null,true,"z"])");
    std::string seen;
    // The pointer is moved into the thread and reset there, so that reference is released on a
    // thread other than the one that read the document.
    std::thread elsewhere([&seen, e = std::move(last)]() mutable {
        seen = e->ToJson();
        e.reset();
    });
    // The join must come before seen is compared, since the other thread writes it without a lock.
    elsewhere.join();
    EXPECT_EQ(seen, R"({"id":19999,"name":"Articolo di prova 19999","p":99.5,"tag":["a",null,true],"dim":{"h":7}})");
    EXPECT_EQ(name->ToJson(), R"("Articolo di prova 19999")");

    // Read again over the memory the first document gave back, and a document that breaks off after it.
    EXPECT_EQ(JsonSerializer::Deserialize<IJsonElementPtr>(doc)->ToJson(), doc);
    // Cutting seven characters leaves the text ending in an open quote inside the last dim object,
    // so the failure comes after almost all elements were built.
    EXPECT_THROW(JsonSerializer::Deserialize<IJsonElementPtr>(doc.substr(0, doc.size() - 7)), EJsonException);
    // A read after the failed one must work as usual, here with a single string as the whole
    // document.
    EXPECT_EQ(JsonSerializer::Deserialize<IJsonElementPtr>(R"("alone")")->ToJson(), R"("alone")");
}

TEST(JsonSerializer, OneOptionsObjectServesManyThreads) {
    auto opts = TIJsonSerializationOptions::Create([](TIJsonSerializationOptions& o) {
        o.SetPropNamingPolicy(TJsonDefaults::CamelCase());
        o.SetPropCaseInsensitive(true);
    });
    std::vector<std::thread> threads;
    // One slot per thread, so the counters need no lock.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                TRConcurrent c{{"a", std::to_string(t), std::to_string(i)}, TRPoint{t, i, 0}};
                // Odd threads share opts and even ones use the defaults, so both are in use at the
                // same time. Reading back must use the same choice, as the member names differ in
                // case.
                std::string json = JsonSerializer::SerializeToString(c, t % 2 ? opts : nullptr);
                auto back = JsonSerializer::Deserialize<TRConcurrent>(json, t % 2 ? opts : nullptr);
                if (back.Items != c.Items || !back.Point || back.Point->Y != i) ++failures[static_cast<std::size_t>(t)];
            }
        });
    // All threads must have ended before the counters are read.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}
