/*
 * Converts and writes the elements of a JSON tree, and holds the storage behind its arrays and
 * objects. Writing goes through one buffer: ToJson starts a string, and arrays and objects pass it
 * down to their children through AppendJson. The text decoders raise on malformed input; the TryAs
 * conversions turn conversion errors into an empty result. Objects keep their pairs in insertion
 * order in a hand-managed block, taken from the heap or an arena, with a lookup index once they
 * are large enough. Code that changes the pairs must keep count, storage and index in step.
 */
#include "libs/foundation/text/ZelXDK.Text.Json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "libs/foundation/text/internal/JsonArena.h"
#include "libs/foundation/text/internal/JsonScan.h"
#include "libs/foundation/text/internal/Utf8.h"
#include "platform/core/Errors.h"

namespace ZelXDK::Text::Json {

namespace Utf8 = Internal::Utf8;

namespace {

[[noreturn]] void ConversionFailed(const IJsonElement& e, const char* target) {
    throw zel::ConvertError(std::string("Tentativo di conversione da ") + e.ClassName() + " a " + target + ".");
}

// Goes through shared_from_this, so the element must already be owned by a shared_ptr, otherwise
// std::bad_weak_ptr is thrown. The result shares ownership with the existing owners and is null
// when the element lacks the interface.
template <class I>
std::shared_ptr<I> Cast(IJsonElement& e) {
    return std::dynamic_pointer_cast<I>(e.shared_from_this());
}

// Independent of the locale. Bytes above 127 pass unchanged, so UTF-8 sequences stay intact, but
// accented letters keep their case.
char AsciiLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

const char kHex[] = "0123456789ABCDEF";

void AppendU(std::string& out, unsigned unit) {
    char buf[6] = {'\\', 'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15], kHex[(unit >> 4) & 15], kHex[unit & 15]};
    out.append(buf, 6);
}

// Accepts both letter cases; -1 marks a character that is not a hexadecimal digit.
int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool SameTextAscii(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// ---- IJsonElement -----------------------------------------------------------

std::string IJsonElement::ToJson() const {
    std::string out;
    AppendJson(out);
    return out;
}

// Defines two methods per name: TryAsJs gives null on the wrong kind of element, AsJs raises a
// ConvertError that names the element's class and the interface asked for.
#define ZEL_JSON_CASTS(Name, Iface)                                   \
    std::shared_ptr<Iface> IJsonElement::TryAsJs##Name() {            \
        return Cast<Iface>(*this);                                    \
    }                                                                 \
    std::shared_ptr<Iface> IJsonElement::AsJs##Name() {               \
        auto r = Cast<Iface>(*this);                                  \
        if (!r) ConversionFailed(*this, #Iface);                      \
        return r;                                                     \
    }
ZEL_JSON_CASTS(Value, IJsonValue)
ZEL_JSON_CASTS(Container, IJsonContainer)
ZEL_JSON_CASTS(Bool, IJsonBoolean)
ZEL_JSON_CASTS(String, IJsonString)
ZEL_JSON_CASTS(Number, IJsonNumber)
ZEL_JSON_CASTS(Integer, IJsonInteger)
ZEL_JSON_CASTS(Array, IJsonArray)
ZEL_JSON_CASTS(Object, IJsonObject)
#undef ZEL_JSON_CASTS

// ---- Values -----------------------------------------------------------------

std::optional<bool> IJsonValue::TryAsBoolean(bool strict) const {
    // Strict mode accepts real boolean elements only. Otherwise the text decides: "TRUE" is true,
    // "0" is false, "2" is true because it decodes to a non-zero integer, and "abc" gives no
    // value.
    if (IsJsBool()) return IsJsTrue();
    if (strict) return std::nullopt;
    std::string text = GetAsString();
    if (SameTextAscii(text, "true")) return true;
    if (SameTextAscii(text, "false")) return false;
    try {
        return TIJsonInteger::Decode(text) != 0;
    } catch (const zel::ConvertError&) {
        return std::nullopt;
    }
}

std::optional<double> IJsonValue::TryAsFloat(bool strict) const {
    // Number elements answer directly, in strict mode too; only the detour through the text is
    // barred by strict.
    if (auto n = dynamic_cast<const IJsonNumber*>(this)) return n->GetAsFloat();
    if (strict) return std::nullopt;
    try {
        return TIJsonNumber::Decode(GetAsString());
    } catch (const zel::ConvertError&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> IJsonValue::TryAsInteger(bool strict) const {
    if (auto n = dynamic_cast<const IJsonNumber*>(this)) {
        if (IsJsInteger()) return n->GetAsInteger();
        // A number with a fraction is accepted even in strict mode: a TIJsonNumber of 3.7 gives 3.
        // One beyond 64 bits, such as 1e19, gives no value instead of an error.
        try {
            return n->GetAsInteger();
        } catch (const zel::ConvertError&) {
            return std::nullopt;
        }
    }
    if (strict) return std::nullopt;
    try {
        return TIJsonInteger::Decode(GetAsString());
    } catch (const zel::ConvertError&) {
        return std::nullopt;
    }
}

IJsonElementPtr TIJsonTrue::Create() {
    // A single element is shared by all callers, so it can sit in several trees at once.
    // Initialization of a function-local static runs once, even when threads race for it.
    static const IJsonElementPtr instance = std::make_shared<TIJsonTrue>();
    return instance;
}

IJsonElementPtr TIJsonFalse::Create() {
    static const IJsonElementPtr instance = std::make_shared<TIJsonFalse>();
    return instance;
}

IJsonElementPtr JsonBoolean(bool value) { return value ? TIJsonTrue::Create() : TIJsonFalse::Create(); }

// ---- Strings ----------------------------------------------------------------

std::string TIJsonString::Encode(std::string_view text) {
    std::string out;
    // Room for the two quotes and unescaped text; escapes make the string grow further.
    out.reserve(text.size() + 2);
    AppendEncoded(out, text);
    return out;
}

namespace {
// The bytes written as they are: one look-up a byte of every text coded.
constexpr auto kPlainByte = [] {
    std::array<bool, 256> plain{};
    for (int c = 32; c <= 127; ++c) plain[c] = c != '"' && c != '/' && c != '\\';
    return plain;
}();
}  // namespace

// Gives the length of the leading run that needs no escape, which is the full size when nothing
// does. The unsigned cast keeps bytes above 127 from becoming negative indexes.
std::size_t TIJsonString::PlainPrefix(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && kPlainByte[static_cast<unsigned char>(text[i])]) ++i;
    return i;
}

// Alternates between copying a plain run whole and escaping the one character that stopped it. The
// output is pure ASCII whatever the input. Invalid UTF-8 raises EncodingError, and `out` then
// keeps what was appended before the bad byte.
void TIJsonString::AppendEncoded(std::string& out, std::string_view text) {
    out.push_back('"');
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t run = i + PlainPrefix(text.substr(i));
        out.append(p + i, run - i);
        i = run;
        if (i >= n) break;
        auto c = static_cast<unsigned char>(p[i]);
        switch (c) {
            case '\b': out += "\\b"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\f': out += "\\f"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '"': out += "\\\""; ++i; continue;
            case '/': out += "\\/"; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            default: break;
        }
        if (c < 32) {
            AppendU(out, c);
            ++i;
            continue;
        }
        char32_t cp;
        int len = Utf8::Decode(p + i, n - i, cp);
        if (len == 0) throw zel::EncodingError("SNoMappingForUnicodeCharacter");
        // Code points above 0xFFFF need a surrogate pair. For U+1F600, v is 0xF600: its upper bits
        // 0x3D give D83D and its lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            char32_t v = cp - 0x10000;
            AppendU(out, 0xD800 + static_cast<unsigned>(v >> 10));
            AppendU(out, 0xDC00 + static_cast<unsigned>(v & 0x3FF));
        } else {
            AppendU(out, static_cast<unsigned>(cp));
        }
        i += static_cast<std::size_t>(len);
    }
    out.push_back('"');
}

// The way without a copy: the result is a view into `json`, valid only as long as that text. No
// value is returned when an escape comes before the closing quote, a quote is missing or the UTF-8
// is invalid. Text after the closing quote is ignored, so "ab",1 gives ab.
std::optional<std::string_view> TIJsonString::PlainLiteral(std::string_view json) noexcept {
    if (json.empty() || json.front() != '"') return std::nullopt;
    const char* begin = json.data() + 1;
    const char* end = json.data() + json.size();
    unsigned char high = 0;
    const char* quote = Internal::Json::ScanToQuoteOrEscape(begin, end, high);
    if (quote >= end || *quote != '"') return std::nullopt;
    const std::string_view text(begin, static_cast<std::size_t>(quote - begin));
    // Pure ASCII is valid UTF-8, so the full check is run only when a byte with the top bit set
    // was seen.
    if ((high & 0x80) && !Utf8::IsValid(text)) return std::nullopt;
    return text;
}

std::string TIJsonString::Decode(std::string_view jsStr) {
    // The size test also rejects a lone quote, which would otherwise pass as both the opening and
    // the closing one.
    if (jsStr.size() < 2 || jsStr.front() != '"' || jsStr.back() != '"')
        throw EJsonException("Stringa JSON non valida: mancano le virgolette.");
    std::string_view body = jsStr.substr(1, jsStr.size() - 2);
    std::string out;
    out.reserve(body.size());
    const char* p = body.data();
    const std::size_t n = body.size();
    std::size_t i = 0;
    while (i < n) {
        // A quote here is a plain character of the text: only a backslash ends the run.
        unsigned char high = 0;
        const char* stop = Internal::Json::ScanToQuoteOrEscape(p + i, p + n, high);
        while (stop < p + n && *stop == '"') stop = Internal::Json::ScanToQuoteOrEscape(stop + 1, p + n, high);
        const std::size_t run = static_cast<std::size_t>(stop - p);
        // Checking each run on its own is sufficient, since a backslash is ASCII and cannot lie
        // inside a valid multi-byte sequence.
        if (high & 0x80) Utf8::Check(std::string_view(p + i, run - i));
        out.append(p + i, run - i);
        i = run;
        if (i >= n) break;
        // The body ends in a backslash with nothing after it to escape.
        if (i + 1 >= n) throw EJsonException("Stringa JSON non valida: sequenza di escape incompleta.");
        char e = p[i + 1];
        i += 2;
        switch (e) {
            case '"': out.push_back('"'); continue;
            case '\\': out.push_back('\\'); continue;
            case '/': out.push_back('/'); continue;
            case 'b': out.push_back('\b'); continue;
            case 'f': out.push_back('\f'); continue;
            case 'n': out.push_back('\n'); continue;
            case 'r': out.push_back('\r'); continue;
            case 't': out.push_back('\t'); continue;
            case 'u': break;
            default: throw EJsonException("Stringa JSON non valida: sequenza di escape sconosciuta.");
        }
        // Reads four hexadecimal digits at `at`; -1 when fewer than four characters remain or one
        // of them is not a digit.
        auto unit = [&](std::size_t at) -> int {
            if (at + 4 > n) return -1;
            int v = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                int h = HexValue(p[at + k]);
                if (h < 0) return -1;
                v = v * 16 + h;
            }
            return v;
        };
        int u = unit(i);
        if (u < 0) throw EJsonException("Stringa JSON non valida: sequenza \\u incompleta.");
        i += 4;
        char32_t cp = static_cast<char32_t>(u);
        if (u >= 0xD800 && u <= 0xDBFF) {
            int low = (i + 1 < n && p[i] == '\\' && p[i + 1] == 'u') ? unit(i + 2) : -1;
            if (low < 0xDC00 || low > 0xDFFF) throw zel::EncodingError("SNoMappingForUnicodeCharacter");
            cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
            i += 6;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            // A low surrogate with no high one before it has no code point.
            throw zel::EncodingError("SNoMappingForUnicodeCharacter");
        }
        Utf8::Append(out, cp);
    }
    return out;
}

// ---- Numbers ----------------------------------------------------------------

IJsonElementPtr TIJsonNumber::Create(std::int64_t value) { return std::make_shared<TIJsonInteger>(value); }

std::int64_t TIJsonNumber::GetAsInteger() const {
    // Truncates toward zero, so -2.9 gives -2. The upper bound is exclusive because the largest
    // int64 has no exact double: the nearest one is 2^63, already out of range.
    double t = std::trunc(_asFloat);
    if (!std::isfinite(t) || t < -9223372036854775808.0 || t >= 9223372036854775808.0)
        throw zel::ConvertError("Il numero " + Encode(_asFloat) + " non rientra in un intero a 64 bit.");
    return static_cast<std::int64_t>(t);
}

std::string TIJsonNumber::Encode(double value) {
    std::string out;
    AppendEncoded(out, value);
    return out;
}

// Writes the shortest digits that read back as the same double, and adds ".0" when there is no
// fraction, so a double never looks like an integer: 5 becomes 5.0. JSON has no infinity or NaN,
// hence the error.
void TIJsonNumber::AppendEncoded(std::string& out, double value) {
    if (!std::isfinite(value)) throw EJsonException("Un numero non finito non ha una forma JSON.");
    char buf[64];
    double a = std::fabs(value);
    // Zero and magnitudes from 1e-5 up to, but not including, 1e18 are written without an
    // exponent, which also keeps the text well within the 64 bytes of the buffer.
    bool fixed = a == 0 || (a >= 1e-5 && a < 1e18);
    auto r = std::to_chars(buf, buf + sizeof buf, value,
                           fixed ? std::chars_format::fixed : std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    if (fixed) {
        out.append(s);
        if (s.find('.') == std::string_view::npos) out.append(".0");
        return;
    }
    // The ".0" has to go before the exponent: 1e+18 becomes 1.0e+18.
    std::size_t e = s.find('e');
    std::string_view mantissa = s.substr(0, e);
    out.append(mantissa);
    if (mantissa.find('.') == std::string_view::npos) out.append(".0");
    out.append(s.substr(e));
}

namespace {

// Up to 15 digits around at most one point and nothing else: the digits read
// as an integer and the power of ten are both exact doubles, so one division
// gives the correctly rounded value. Anything else goes the general way.
std::optional<double> ShortDecimal(std::string_view s) noexcept {
    // Decimals never exceed the 15 digits allowed below, so index 15 is the last one needed.
    // Raising that limit means extending this table, and digits past 2^53 would no longer convert
    // exactly.
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    std::uint64_t mantissa = 0;
    // -1 means that no point was seen; from 0 up it counts the digits after the point. "12.50"
    // ends with mantissa 1250 and decimals 2, so the result is 1250 / 100 = 12.5.
    int digits = 0, decimals = -1;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            if (++digits > 15) return std::nullopt;
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
            if (decimals >= 0) ++decimals;
        } else if (c == '.' && decimals < 0) {
            decimals = 0;
        } else {
            return std::nullopt;
        }
    }
    // Text without digits, or with a point and nothing after it, is left to the general parser to
    // judge.
    if (digits == 0 || decimals == 0) return std::nullopt;
    double v = static_cast<double>(mantissa);
    if (decimals > 0) v /= kPow10[decimals];
    // The sign is applied last so that "-0" gives negative zero, which an integer mantissa could
    // not hold.
    return negative ? -v : v;
}

}  // namespace

double TIJsonNumber::Decode(std::string_view jsStr) {
    std::string_view s = jsStr;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (auto v = ShortDecimal(s)) return *v;
    std::string_view digits = (!s.empty() && s.front() == '-') ? s.substr(1) : s;
    auto bad = [&] { return zel::ConvertError("'" + std::string(jsStr) + "' non è un numero valido."); };
    // from_chars would also accept "inf" and "nan"; asking for a digit or a point first keeps them
    // out.
    if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.'))
        throw bad();
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // The whole text must be consumed, so "12abc" and "12 " are errors.
    if (r.ptr != s.data() + s.size()) throw bad();
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow has no double.
        std::size_t e = s.find_first_of("eE");
        if (e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-')
            return s.front() == '-' ? -0.0 : 0.0;
        throw bad();
    }
    if (r.ec != std::errc()) throw bad();
    return v;
}

// Accepts a whole decimal integer only: "1.0", "1e3", blanks, an empty text and values beyond 64
// bits all raise ConvertError.
std::int64_t TIJsonInteger::Decode(std::string_view jsStr) {
    std::string_view s = jsStr;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
        throw zel::ConvertError("'" + std::string(jsStr) + "' non è un valore intero valido.");
    return v;
}

void TIJsonInteger::AppendJson(std::string& out) const {
    // The longest value, -9223372036854775808, takes 20 characters, and to_chars adds no
    // terminator.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, _asInt);
    out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

// ---- Arrays -----------------------------------------------------------------

IJsonElementPtr IJsonArray::GetItem(std::int32_t key) const {
    IJsonElementPtr e;
    // Only a missing index raises; an item that is present but holds a null pointer is returned as
    // null.
    if (!TryGetItem(key, e))
        throw SysUtils::EArgumentException(std::string("L'elemento richiesto non esiste in questo ") + ClassName() + ".");
    return e;
}

// Unlike GetItem, treats a null pointer stored in the array as missing and returns the default for
// it.
IJsonElementPtr IJsonArray::GetItemOrDefault(std::int32_t key, IJsonElementPtr def) const {
    IJsonElementPtr e;
    if (TryGetItem(key, e) && e) return e;
    return def;
}

std::shared_ptr<TIJsonArray> TIJsonArray::Create(std::initializer_list<IJsonElementPtr> items) {
    return std::make_shared<TIJsonArray>(std::vector<IJsonElementPtr>(items));
}

std::shared_ptr<TIJsonArray> TIJsonArray::Create(const std::function<void(TIJsonArray&)>& configure) {
    auto a = std::make_shared<TIJsonArray>();
    if (configure) configure(*a);
    return a;
}

std::shared_ptr<TIJsonArray> TIJsonArray::Wrap(std::vector<IJsonElementPtr> list) {
    return std::make_shared<TIJsonArray>(std::move(list));
}

namespace {
[[noreturn]] void IndexOutOfRange(std::int32_t index) {
    throw SysUtils::EListError("Indice dell'elenco fuori dai limiti (" + std::to_string(index) + ").");
}
}  // namespace

bool TIJsonArray::TryGetItem(std::int32_t key, IJsonElementPtr& element) const {
    if (key < 0 || key >= GetCount()) {
        // Cleared on failure so that the caller is not left with the element of an earlier call.
        element.reset();
        return false;
    }
    element = _list[static_cast<std::size_t>(key)];
    return true;
}

void TIJsonArray::Insert(std::int32_t index, IJsonElementPtr element) {
    // An index equal to the count is allowed and appends; Replace below rejects it, since there is
    // no item to overwrite.
    if (index < 0 || index > GetCount()) IndexOutOfRange(index);
    _list.insert(_list.begin() + index, std::move(element));
}

void TIJsonArray::InsertRange(std::int32_t index, const std::vector<IJsonElementPtr>& elements) {
    if (index < 0 || index > GetCount()) IndexOutOfRange(index);
    _list.insert(_list.begin() + index, elements.begin(), elements.end());
}

void TIJsonArray::Replace(std::int32_t key, IJsonElementPtr element) {
    if (key < 0 || key >= GetCount()) IndexOutOfRange(key);
    _list[static_cast<std::size_t>(key)] = std::move(element);
}

// The two ends differ: a negative index raises EListError, while one at or past the end just
// returns null.
IJsonElementPtr TIJsonArray::Remove(std::int32_t index) {
    if (index < 0) IndexOutOfRange(index);
    if (index >= GetCount()) return nullptr;
    IJsonElementPtr e = std::move(_list[static_cast<std::size_t>(index)]);
    _list.erase(_list.begin() + index);
    return e;
}

void TIJsonArray::AppendJson(std::string& out) const {
    out.push_back('[');
    bool first = true;
    for (const auto& e : _list) {
        if (!first) out.push_back(',');
        first = false;
        // An empty pointer in the list is written as a JSON null, so it keeps its place and the
        // later indexes stay right.
        if (e)
            e->AppendJson(out);
        else
            out += "null";
    }
    out.push_back(']');
}

// ---- Objects ----------------------------------------------------------------

namespace {
// From this many pairs on, lookups use the index; below it they scan the pairs. Fill also relies
// on this limit, since its quick path builds no index.
constexpr std::size_t kIndexFrom = 12;
}

// Must fold keys in the way SameKey compares them, or lookups would change their answer once the
// index exists.
std::string TJsonDictionary::IndexKey(std::string_view key) const {
    std::string k(key);
    if (_caseInsensitive)
        for (char& c : k) c = AsciiLower(c);
    return k;
}

// The copy shares the child elements and duplicates only the pairs, always into heap storage. The
// count is set after the copy succeeds: if copying throws, uninitialized_copy has already
// destroyed its own pairs, and the handler must destroy none. The destructor does not run for a
// failed constructor, so the storage is freed here.
TJsonDictionary::TJsonDictionary(const TJsonDictionary& other) : _caseInsensitive(other._caseInsensitive) {
    Reserve(other._count);
    try {
        std::uninitialized_copy(other.begin(), other.end(), _items);
        _count = other._count;
        Reindex();
    } catch (...) {
        std::destroy_n(_items, _count);
        FreeItems();
        throw;
    }
}

TJsonDictionary& TJsonDictionary::operator=(const TJsonDictionary& other) {
    // The copy is made in full before anything is replaced, so a failure leaves this dictionary as
    // it was.
    if (this != &other) *this = TJsonDictionary(other);
    return *this;
}

// Leaves `other` empty, with no storage or arena to release. The index can move along as it is
// because it holds positions, not addresses.
TJsonDictionary::TJsonDictionary(TJsonDictionary&& other) noexcept
    : _items(std::exchange(other._items, nullptr)),
      _count(std::exchange(other._count, 0)),
      _capacity(std::exchange(other._capacity, 0)),
      _arena(std::exchange(other._arena, nullptr)),
      _index(std::move(other._index)),
      _caseInsensitive(other._caseInsensitive) {}

TJsonDictionary& TJsonDictionary::operator=(TJsonDictionary&& other) noexcept {
    if (this != &other) {
        // The old pairs go only once the new ones are in: one of them may own `other`.
        TJsonDictionary taken(std::move(other));
        std::swap(_items, taken._items);
        std::swap(_count, taken._count);
        std::swap(_capacity, taken._capacity);
        std::swap(_arena, taken._arena);
        std::swap(_index, taken._index);
        std::swap(_caseInsensitive, taken._caseInsensitive);
    }
    return *this;
}

TJsonDictionary::~TJsonDictionary() {
    // FreeItems gives back raw storage only, so the pairs must be destroyed first.
    std::destroy_n(_items, _count);
    FreeItems();
}

// `_arena` records where the block came from: arena storage is released through the arena, and
// must not reach operator delete. `_count` is left to the caller.
void TJsonDictionary::FreeItems() noexcept {
    if (_arena)
        _arena->Release();
    else
        ::operator delete(_items);
    _items = nullptr;
    _capacity = 0;
    _arena = nullptr;
}

// Moves the pairs to a larger heap block, even when the old one belonged to an arena. `capacity`
// must be at least the current count. Positions do not change, so the index stays valid.
void TJsonDictionary::Grow(std::size_t capacity) {
    if (capacity > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("TJsonDictionary");
    auto* items = static_cast<Pair*>(::operator new(capacity * sizeof(Pair)));
    std::uninitialized_move(_items, _items + _count, items);
    std::destroy_n(_items, _count);
    // Has to come before the assignments below, because FreeItems resets the pointer, capacity and
    // arena.
    FreeItems();
    _items = items;
    _capacity = static_cast<std::uint32_t>(capacity);
}

void TJsonDictionary::Reserve(std::size_t n) {
    if (n > _capacity) Grow(n);
}

// Rebuilds from scratch, and drops the index when fewer than kIndexFrom pairs remain.
void TJsonDictionary::Reindex() {
    _index.reset();
    if (_count < kIndexFrom) return;
    _index = std::make_unique<Index>();
    for (std::size_t k = 0; k < _count; ++k) _index->emplace(IndexKey(_items[k].first), k);
}

std::ptrdiff_t TJsonDictionary::IndexOf(std::string_view key) const {
    if (_index) {
        auto it = _index->find(IndexKey(key));
        return it == _index->end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
    }
    for (std::size_t i = 0; i < _count; ++i)
        if (SameKey(_items[i].first, key)) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

void TJsonDictionary::Assign(Pair* first, Pair* last) {
    // Clear and Reserve prepare what Fill needs on its quick path: no live pairs and room for the
    // whole range. The source pairs are moved from.
    Clear();
    Reserve(static_cast<std::size_t>(last - first));
    TJsonReadDictionary::Fill(*this, first, last);
}

// The pointer refers into the pair block, so appending or erasing pairs can invalidate it.
const TJsonDictionary::Pair* TJsonDictionary::Find(std::string_view key) const {
    auto i = IndexOf(key);
    return i < 0 ? nullptr : &_items[static_cast<std::size_t>(i)];
}

// An existing key keeps its position and its first spelling, and only the element changes: without
// case sensitivity, setting "ID" over "id" leaves the key "id".
void TJsonDictionary::Set(std::string_view key, IJsonElementPtr element) {
    auto i = IndexOf(key);
    if (i >= 0) {
        _items[static_cast<std::size_t>(i)].second = std::move(element);
        return;
    }
    Append(std::string(key), std::move(element));
}

// The key is moved only when it is new; when it already exists, the caller's string is left
// untouched.
void TJsonDictionary::Set(std::string&& key, IJsonElementPtr element) {
    auto i = IndexOf(key);
    if (i >= 0) {
        _items[static_cast<std::size_t>(i)].second = std::move(element);
        return;
    }
    Append(std::move(key), std::move(element));
}

// Does not look for duplicates: the caller must have checked that the key is absent. Capacity goes
// 4, 8, 16 and so on, and the twelfth pair triggers the first build of the index.
void TJsonDictionary::Append(std::string&& key, IJsonElementPtr element) {
    if (_count == _capacity) Grow(_capacity ? 2 * static_cast<std::size_t>(_capacity) : 4);
    ::new (static_cast<void*>(_items + _count)) Pair(std::move(key), std::move(element));
    ++_count;
    // The key is read back from the stored pair because the parameter has been moved from.
    if (_index)
        _index->emplace(IndexKey(_items[_count - 1].first), _count - 1);
    else if (_count >= kIndexFrom)
        Reindex();
}

bool TJsonDictionary::Erase(std::string_view key, IJsonElementPtr* removed) {
    auto i = IndexOf(key);
    if (i < 0) return false;
    // Taken out before the shift below overwrites it. When the key is not found, `removed` is left
    // unchanged.
    if (removed) *removed = std::move(_items[static_cast<std::size_t>(i)].second);
    // Moves the later pairs down by one to keep their order, then destroys the emptied last slot.
    // Their positions have changed, so the index must be rebuilt.
    std::move(_items + i + 1, _items + _count, _items + i);
    std::destroy_at(_items + --_count);
    Reindex();
    return true;
}

// Keeps the storage and its capacity for reuse, arena storage included.
void TJsonDictionary::Clear() {
    std::destroy_n(_items, _count);
    _count = 0;
    _index.reset();
}

void TJsonReadDictionary::Fill(TJsonDictionary& d, Pair* first, Pair* last) {
    // Keys of a small object are nearly always distinct: checked once among
    // themselves, they are moved in whole; a repeated key goes the way of Set.
    const auto n = static_cast<std::size_t>(last - first);
    // From kIndexFrom pairs on, Set is used because it builds the index as it goes. Below that, at
    // most 55 comparisons are made for 11 pairs.
    bool distinct = n < kIndexFrom;
    for (std::size_t i = 1; distinct && i < n; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (d.SameKey(first[j].first, first[i].first)) {
                distinct = false;
                break;
            }
    if (distinct) {
        std::uninitialized_move(first, last, d._items);
        d._count = static_cast<std::uint32_t>(n);
        return;
    }
    // With a repeated key the last value wins but keeps the first position: keys a, b, a with
    // values 1, 2, 3 give a=3, b=2.
    for (; first != last; ++first) d.Set(std::move(first->first), std::move(first->second));
}

void TJsonReadDictionary::Assign(TJsonDictionary& d, Pair* first, Pair* last, TJsonArena& arena) {
    d.Clear();
    const auto n = static_cast<std::size_t>(last - first);
    // A block that is already large enough is reused. Otherwise the old one can be freed directly,
    // as Clear has destroyed its pairs, and exactly n slots come from the arena.
    if (n > d._capacity) {
        d.FreeItems();
        d._items = static_cast<Pair*>(arena.Allocate(n * sizeof(Pair), alignof(Pair)));
        d._capacity = static_cast<std::uint32_t>(n);
        // Makes FreeItems release this block through the arena instead of deleting it.
        d._arena = &arena;
    }
    Fill(d, first, last);
}

IJsonElementPtr IJsonObject::GetItem(std::string_view key) const {
    IJsonElementPtr e;
    if (!TryGetItem(key, e))
        throw SysUtils::EArgumentException(std::string("L'elemento richiesto non esiste in questo ") + ClassName() + ".");
    return e;
}

IJsonElementPtr IJsonObject::GetItemOrDefault(std::string_view key, IJsonElementPtr def) const {
    IJsonElementPtr e;
    // As with arrays, a key that holds a null pointer also gives the default.
    if (TryGetItem(key, e) && e) return e;
    return def;
}

std::shared_ptr<TIJsonObject> TIJsonObject::Create(bool caseInsensitive,
                                                   const std::function<void(TIJsonObject&)>& configure) {
    auto o = std::make_shared<TIJsonObject>(caseInsensitive);
    if (configure) configure(*o);
    return o;
}

std::shared_ptr<TIJsonObject> TIJsonObject::Create(bool caseInsensitive, const std::vector<Pair>& pairs) {
    auto o = std::make_shared<TIJsonObject>(caseInsensitive);
    o->ReplaceRange(pairs);
    return o;
}

std::shared_ptr<TIJsonObject> TIJsonObject::Wrap(TJsonDictionary dictionary) {
    // The object takes its case rule from the dictionary, so its keys keep being compared as they
    // were when it was filled.
    auto o = std::make_shared<TIJsonObject>(dictionary.CaseInsensitive());
    o->_dict = std::move(dictionary);
    return o;
}

bool TIJsonObject::TryGetItem(std::string_view key, IJsonElementPtr& element) const {
    if (const auto* p = _dict.Find(key)) {
        element = p->second;
        return true;
    }
    element.reset();
    return false;
}

std::vector<std::string> TIJsonObject::GetKeys() const {
    std::vector<std::string> keys;
    keys.reserve(static_cast<std::size_t>(_dict.Count()));
    for (const auto& p : _dict) keys.push_back(p.first);
    return keys;
}

void TIJsonObject::ReplaceRange(const std::vector<Pair>& pairs) {
    // Adds or overwrites the given keys; pairs already in the object under other keys stay.
    for (const auto& p : pairs) _dict.Set(p.first, p.second);
}

// Null can mean either that the key was absent or that it held a null pointer.
IJsonElementPtr TIJsonObject::Remove(std::string_view key) {
    IJsonElementPtr removed;
    _dict.Erase(key, &removed);
    return removed;
}

void TIJsonObject::AppendJson(std::string& out) const {
    out.push_back('{');
    bool first = true;
    // Pairs come out in insertion order, with keys escaped like string values; an empty pointer is
    // written as null.
    for (const auto& [key, e] : _dict) {
        if (!first) out.push_back(',');
        first = false;
        TIJsonString::AppendEncoded(out, key);
        out.push_back(':');
        if (e)
            e->AppendJson(out);
        else
            out += "null";
    }
    out.push_back('}');
}

}  // namespace ZelXDK::Text::Json
