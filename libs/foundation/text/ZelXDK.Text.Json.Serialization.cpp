/*
 * Converts values described by TTypeInfo to JSON and back. JsonSerializer asks the options for a
 * converter, which writes the value or fills the destination. Arrays, nullable holders and objects
 * hand their parts back to JsonSerializer with the options in use, so nested values go through the
 * same choice. On reading, a converter starts with the reader on the first token of its value and
 * leaves it on the last one. While objects are written, a detector carried inside the options
 * records the instances on the current path, so a cycle ends in an exception. Failures are
 * reported by throwing, which can leave the destination or the output partly filled.
 */
#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "libs/foundation/core/ZelXDK.Text.h"
#include "libs/foundation/text/internal/JsonArena.h"
#include "platform/core/Errors.h"

namespace ZelXDK::Text::Json::Serialization {

namespace {

// [[noreturn]] lets the switch branches that call this end without a break, a return or a value.
[[noreturn]] void Unexpected(const TRJsonReader& r, const TTypeInfo& type) {
    throw EJsonReaderException::CreateInvalidToken(r._currToken, nullptr, type.Name);
}

// Also raised by ConvertUp and ConvertDown when a step in the chain of base types is missing, not
// only when the options offer no converter.
[[noreturn]] void NoConverter(const TTypeInfo& type) {
    throw EJsonException("Nessun convertitore definito per il tipo \"" + type.Name + "\".");
}

// The text is normally the token as it was read, so the message shows the digits of the document
// and not a value already cut or rounded.
[[noreturn]] void OutOfRange(std::string_view text, const TTypeInfo& type) {
    throw EJsonReaderException("Il valore " + std::string(text) + " non rientra nell'intervallo del tipo " + type.Name +
                               ".");
}

// The JSON name of a member under a policy; the two built-in policies use the
// names worked out when the type was described.
std::string_view MemberJsonName(const TMemberInfo& m, const IJsonNamingPolicy& policy, std::string& buffer) {
    // typeid on a reference gives the dynamic type, and the comparison is exact: a class derived
    // from a built-in policy does not take the shortcut and has its own GetName called.
    const std::type_info& t = typeid(policy);
    if (t == typeid(TIJsonPascalCaseNamingPolicy)) return m.PascalName;
    if (t == typeid(TIJsonCamelCaseNamingPolicy)) return m.CamelName;
    // The returned view points into the caller's buffer here, so it holds only until the next call
    // that uses the same buffer. Callers use the name at once.
    buffer = policy.GetName(m.Kind == TEMemberKind::Field ? TEJsonNamingKind::FieldName : TEJsonNamingKind::PropName,
                            m.Name);
    return buffer;
}

// ---- Scalars ----------------------------------------------------------------

class TIJsonBoolConverter final : public IJsonConverter {
public:
    bool CanConvert(const TTypeInfo& type, const IJsonSerializationOptions&) const override {
        return type.Kind == TETypeKind::Boolean;
    }
    void Write(const TValue& v, TRJsonWriter& w, const IJsonSerializationOptionsPtr&) const override {
        w.WriteBoolean(*static_cast<const bool*>(v.Ptr));
    }
    void Read(const TTypeInfo& type, TRJsonReader& r, void* dest, const IJsonSerializationOptionsPtr&) const override {
        bool& out = *static_cast<bool*>(dest);
        switch (r._currToken) {
            case TEJsonToken::True: out = true; break;
            case TEJsonToken::False: out = false; break;
            // Any non-zero integer counts as true: 0 gives false, 2 gives true. Null, strings and
            // fractional numbers are refused.
            case TEJsonToken::Integer: out = TIJsonInteger::Decode(r._currValue) != 0; break;
            default: Unexpected(r, type);
        }
    }
};

// Reading gathers every accepted token into one 128-bit value and leaves the check against the
// width and sign of the target to Store. The wide type is needed because no 64-bit type covers
// both the negative signed range and the upper half of the unsigned one.
class TIJsonIntConverter final : public IJsonConverter {
public:
    bool CanConvert(const TTypeInfo& type, const IJsonSerializationOptions&) const override {
        return type.Kind == TETypeKind::Integer;
    }
    void Write(const TValue& v, TRJsonWriter& w, const IJsonSerializationOptionsPtr&) const override {
        const TTypeInfo& t = *v.Type;
        // Unsigned 64-bit values take their own path, because the signed cast below would turn
        // 18446744073709551615 into -1. Every narrower type fits in a signed 64-bit number.
        if (!t.Signed && t.Size == 8) return w.WriteNumber(*static_cast<const std::uint64_t*>(v.Ptr));
        w.WriteNumber(static_cast<std::int64_t>(Load(t, v.Ptr)));
    }
    void Read(const TTypeInfo& type, TRJsonReader& r, void* dest, const IJsonSerializationOptionsPtr&) const override {
        __int128 value = 0;
        switch (r._currToken) {
            case TEJsonToken::True: value = 1; break;
            case TEJsonToken::False: value = 0; break;
            case TEJsonToken::Number: {
                // A fractional number is cut towards zero, not rounded: 3.9 gives 3 and -3.9 gives
                // -3.
                double d = std::trunc(TIJsonNumber::Decode(r._currValue));
                // The limits are -2^63 inclusive and 2^64 exclusive, both exact as doubles. The
                // test comes before the casts because casting a double outside the target range is
                // undefined, and it is written as a negation so that NaN fails it too.
                if (!(d >= -9223372036854775808.0 && d < 18446744073709551616.0)) OutOfRange(r._currValue, type);
                // Negative values go through the signed type, the others through the unsigned one,
                // since values from 2^63 up fit only there. For -0.5 the truncation gives -0.0,
                // which is not below zero and ends up as 0.
                value = d < 0 ? static_cast<__int128>(static_cast<std::int64_t>(d))
                              : static_cast<__int128>(static_cast<std::uint64_t>(d));
                break;
            }
            case TEJsonToken::Integer: {
                const std::string& s = r._currValue;
                // Only a non-negative text for an unsigned 64-bit target is parsed here, to reach
                // the whole range up to 18446744073709551615. A negative text for such a target is
                // decoded below and then refused by Store, whose lower limit is 0.
                if (!s.empty() && s[0] != '-' && !type.Signed && type.Size == 8) {
                    std::uint64_t u = 0;
                    auto res = std::from_chars(s.data(), s.data() + s.size(), u);
                    if (res.ec == std::errc::result_out_of_range) OutOfRange(s, type);
                    // from_chars stops at the first character it cannot use and still reports
                    // success, so the end position must be checked as well. Otherwise "12x" would
                    // be read as 12.
                    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
                        throw zel::ConvertError("'" + s + "' non è un valore intero valido.");
                    value = u;
                } else {
                    try {
                        value = TIJsonInteger::Decode(s);
                    } catch (const zel::ConvertError&) {
                        // Digits beyond the 64-bit range are a range error, not a malformed number.
                        std::size_t from = (!s.empty() && s[0] == '-') ? 1 : 0;
                        // The sign is skipped before the digits are checked, and at least one
                        // digit must follow it. "-99999999999999999999" is therefore reported as
                        // out of range, while a lone "-" or "12x" keeps its original conversion
                        // error.
                        if (s.size() > from && s.find_first_not_of("0123456789", from) == std::string::npos)
                            OutOfRange(s, type);
                        throw;
                    }
                }
                break;
            }
            default: Unexpected(r, type);
        }
        Store(type, dest, value, r._currValue);
    }

private:
    // Widens the stored integer without changing its value, choosing the C++ type by size and
    // sign. A size other than 1, 2 or 4 is read as eight bytes.
    static __int128 Load(const TTypeInfo& t, const void* p) {
        switch (t.Size) {
            case 1: return t.Signed ? __int128{*static_cast<const std::int8_t*>(p)} : __int128{*static_cast<const std::uint8_t*>(p)};
            case 2: return t.Signed ? __int128{*static_cast<const std::int16_t*>(p)} : __int128{*static_cast<const std::uint16_t*>(p)};
            case 4: return t.Signed ? __int128{*static_cast<const std::int32_t*>(p)} : __int128{*static_cast<const std::uint32_t*>(p)};
            default: return t.Signed ? __int128{*static_cast<const std::int64_t*>(p)} : __int128{*static_cast<const std::uint64_t*>(p)};
        }
    }
    // Checks the range and then writes with the exact width of the target. Nothing is written when
    // the value does not fit, so the destination keeps what it had.
    static void Store(const TTypeInfo& t, void* p, __int128 v, std::string_view text) {
        int bits = t.Size * 8;
        __int128 lo = t.Signed ? -(__int128{1} << (bits - 1)) : 0;
        // The limits are worked out in 128 bits. One signed byte gives -128 to 127, one unsigned
        // byte 0 to 255. For eight unsigned bytes the shift is by 64, which a 64-bit type could
        // not do.
        __int128 hi = t.Signed ? (__int128{1} << (bits - 1)) - 1 : (__int128{1} << bits) - 1;
        if (v < lo || v > hi) {
            if (text.empty() || text == "true" || text == "false") text = v ? "1" : "0";
            OutOfRange(text, t);
        }
        switch (t.Size) {
            // The void casts give both arms of the conditional the same type; the assignments
            // alone yield references to different integer types.
            case 1: t.Signed ? void(*static_cast<std::int8_t*>(p) = static_cast<std::int8_t>(v)) : void(*static_cast<std::uint8_t*>(p) = static_cast<std::uint8_t>(v)); break;
            case 2: t.Signed ? void(*static_cast<std::int16_t*>(p) = static_cast<std::int16_t>(v)) : void(*static_cast<std::uint16_t*>(p) = static_cast<std::uint16_t>(v)); break;
            case 4: t.Signed ? void(*static_cast<std::int32_t*>(p) = static_cast<std::int32_t>(v)) : void(*static_cast<std::uint32_t*>(p) = static_cast<std::uint32_t>(v)); break;
            default: t.Signed ? void(*static_cast<std::int64_t*>(p) = static_cast<std::int64_t>(v)) : void(*static_cast<std::uint64_t*>(p) = static_cast<std::uint64_t>(v)); break;
        }
    }
};

class TIJsonFloatConverter final : public IJsonConverter {
public:
    bool CanConvert(const TTypeInfo& type, const IJsonSerializationOptions&) const override {
        return type.Kind == TETypeKind::Float;
    }
    void Write(const TValue& v, TRJsonWriter& w, const IJsonSerializationOptionsPtr&) const override {
        // A double is left to the writer. A single is formatted here, because widened to double it
        // would show digits it does not hold: 0.1f would come out as 0.10000000149011612.
        if (v.Type->Size == 8) return w.WriteNumber(*static_cast<const double*>(v.Ptr));
        // A single is written as the shortest text that reads back to the same single.
        float f = *static_cast<const float*>(v.Ptr);
        // JSON has no notation for NaN or infinity, so they are refused before any text is
        // produced.
        if (!std::isfinite(f)) throw EJsonException("Un numero non finito non ha una forma JSON.");
        char buf[48];
        float a = std::fabs(f);
        // Plain notation is used for magnitudes from 1e-5 up to but not including 1e18, and an
        // exponent outside that range. Zero is named separately because it lies below the lower
        // limit. The range also keeps the plain form short enough for the buffer.
        bool fixed = a == 0 || (a >= 1e-5f && a < 1e18f);
        auto res = std::to_chars(buf, buf + sizeof buf, f, fixed ? std::chars_format::fixed : std::chars_format::scientific);
        std::string s(buf, static_cast<std::size_t>(res.ptr - buf));
        std::size_t e = s.find('e');
        std::size_t mantissaEnd = e == std::string::npos ? s.size() : e;
        // Puts a fraction into a mantissa that has none, before the exponent if there is one: "3"
        // becomes "3.0" and "1e+20" becomes "1.0e+20".
        if (s.find('.') == std::string::npos || s.find('.') > mantissaEnd) s.insert(mantissaEnd, ".0");
        w.WriteRaw(s);
    }
    void Read(const TTypeInfo& type, TRJsonReader& r, void* dest, const IJsonSerializationOptionsPtr&) const override {
        double d = 0;
        switch (r._currToken) {
            case TEJsonToken::True: d = 1; break;
            case TEJsonToken::False: d = 0; break;
            case TEJsonToken::Number:
            // An integer token is decoded as a floating number too, so 5 and 5.0 fill the target
            // alike.
            case TEJsonToken::Integer: d = TIJsonNumber::Decode(r._currValue); break;
            default: Unexpected(r, type);
        }
        if (type.Size == 8) {
            *static_cast<double*>(dest) = d;
        } else {
            if (std::fabs(d) > FLT_MAX) OutOfRange(r._currValue, type);
            *static_cast<float*>(dest) = static_cast<float>(d);
        }
    }
};

// Null reads as an empty string, so after reading the two cannot be told apart. A number is
// accepted and its token text is kept as it stands, without passing through a numeric type. The
// booleans are refused.
class TIJsonStringConverter final : public IJsonConverter {
public:
    bool CanConvert(const TTypeInfo& type, const IJsonSerializationOptions&) const override {
        return type.Kind == TETypeKind::String;
    }
    void Write(const TValue& v, TRJsonWriter& w, const IJsonSerializationOptionsPtr&) const override {
        w.WriteString(*static_cast<const std::string*>(v.Ptr));
    }
    void Read(const TTypeInfo& type, TRJsonReader& r, void* dest, const IJsonSerializationOptionsPtr&) const override {
        auto& out = *static_cast<std::string*>(dest);
        switch (r._currToken) {
            case TEJsonToken::Null: out.clear(); break;
            case TEJsonToken::String:
            case TEJsonToken::Number:
            case TEJsonToken::Integer: out = r._currValue; break;
            default: Unexpected(r, type);
        }
    }
};

// The result counts days, with the time of day as the fraction: 0 seconds gives 25569.0, 43200
// gives 25569.5 and 86400 gives 25570.0.
zel::TDateTime UnixSecondsToUtc(std::int64_t seconds) {
    return zel::TDateTime{25569.0 + static_cast<double>(seconds) / 86400.0};
}

// Handles date values held in local time. An integer is taken as seconds in UTC, while a string is
// handed to the ISO 8601 parser with the flag false, the same flag that Write passes.
class TIJsonDateTimeConverter final : public IJsonConverter {
public:
    bool CanConvert(const TTypeInfo& type, const IJsonSerializationOptions&) const override {
        return type.Kind == TETypeKind::DateTime;
    }
    void Write(const TValue& v, TRJsonWriter& w, const IJsonSerializationOptionsPtr&) const override {
        w.WriteString(Text::DateTimeToIso8601(*static_cast<const zel::TDateTime*>(v.Ptr), false));
    }
    void Read(const TTypeInfo& type, TRJsonReader& r, void* dest, const IJsonSerializationOptionsPtr&) const override {
        auto& out = *static_cast<zel::TDateTime*>(dest);
        switch (r._currToken) {
            case TEJsonToken::Integer:
                // The seconds are first marked as UTC and only then turned into local time, so the
                // stored value depends on the time zone of the machine that reads the document.
                out = Text::TUtcDateTime::Create(UnixSecondsToUtc(TIJsonInteger::Decode(r._currValue)), true).AsLocal();
                break;
            case TEJsonToken::String: out = Text::Iso8601ToDateTime(r._currValue, false); break;
            default: Unexpected(r, type);
        }
    }
};

// Differs from the plain date converter in that the result stays in UTC: integers are not moved to
// local time, and strings are parsed with the flag true before being wrapped as UTC.
class TIJsonUtcDateTimeConverter final : public IJsonConverter {
public:
    bool CanConvert(const TTypeInfo& type, const IJsonSerializationOptions&) const override {
        return type.Kind == TETypeKind::UtcDateTime;
    }
    void Write(const TValue& v, TRJsonWriter& w, const IJsonSerializationOptionsPtr&) const override {
        w.WriteString(static_cast<const Text::TUtcDateTime*>(v.Ptr)->ToIso8601());
    }
    void Read(const TTypeInfo& type, TRJsonReader& r, void* dest, const IJsonSerializationOptionsPtr&) const override {
        auto& out = *static_cast<Text::TUtcDateTime*>(dest);
        switch (r._currToken) {
            case TEJsonToken::Integer:
                out = Text::TUtcDateTime::Create(UnixSecondsToUtc(TIJsonInteger::Decode(r._currValue)), true);
                break;
            case TEJsonToken::String:
                out = Text::TUtcDateTime::Create(Text::Iso8601ToDateTime(r._currValue, true), true);
                break;
            default: Unexpected(r, type);
        }
    }
};

class TIJsonGuidConverter final : public IJsonConverter {
public:
    bool CanConvert(const TTypeInfo& type, const IJsonSerializationOptions&) const override {
        return type.Kind == TETypeKind::Guid;
    }
    void Write(const TValue& v, TRJsonWriter& w, const IJsonSerializationOptionsPtr&) const override {
        w.WriteString(static_cast<const TGUID*>(v.Ptr)->ToString());
    }
    void Read(const TTypeInfo& type, TRJsonReader& r, void* dest, const IJsonSerializationOptionsPtr&) const override {
        if (r._currToken != TEJsonToken::String) Unexpected(r, type);
        std::string s = r._currValue;
        // Brings the accepted spellings to the braced form of 38 characters before parsing.
        // Thirty-two characters are cut into groups of 8, 4, 4, 4 and 12, thirty-six only get
        // braces, and round brackets are swapped for braces. Other text reaches TGUID::Parse as it
        // is. The work is done on a copy, so the reader's token stays intact.
        if (s.size() == 32) {
            s = "{" + s.substr(0, 8) + "-" + s.substr(8, 4) + "-" + s.substr(12, 4) + "-" + s.substr(16, 4) + "-" +
                s.substr(20) + "}";
        } else if (s.size() == 36) {
            s = "{" + s + "}";
        } else if (s.size() == 38 && s.front() == '(' && s.back() == ')') {
            s.front() = '{';
            s.back() = '}';
        }
        *static_cast<TGUID*>(dest) = TGUID::Parse(s);
    }
};

// The policy decides only the written form: without one the ordinal is written, with one the
// constant's name. Reading accepts both forms whichever way the converter was built.
class TIJsonEnumConverter final : public IJsonConverter {
public:
    explicit TIJsonEnumConverter(IJsonNamingPolicyPtr namingPolicy) : _namingPolicy(std::move(namingPolicy)) {}
    bool CanConvert(const TTypeInfo& type, const IJsonSerializationOptions&) const override {
        return type.Kind == TETypeKind::Enumeration;
    }
    void Write(const TValue& v, TRJsonWriter& w, const IJsonSerializationOptionsPtr&) const override {
        std::int64_t ordinal = v.Type->GetOrdinal(v.Ptr);
        if (!_namingPolicy) return w.WriteNumber(ordinal);
        const auto& names = v.Type->EnumNames;
        // Guards the index into the names. A variable can hold a number that belongs to no
        // constant, and such a value is refused here, though without a policy it is written as a
        // plain number.
        if (ordinal < 0 || ordinal >= static_cast<std::int64_t>(names.size()))
            throw EJsonException("Il valore " + std::to_string(ordinal) + " non appartiene all'enumerazione " +
                                 v.Type->Name + ".");
        w.WriteString(_namingPolicy->GetName(TEJsonNamingKind::Constant, names[static_cast<std::size_t>(ordinal)]));
    }
    void Read(const TTypeInfo& type, TRJsonReader& r, void* dest, const IJsonSerializationOptionsPtr&) const override {
        const auto& names = type.EnumNames;
        if (r._currToken == TEJsonToken::Integer) {
            std::int64_t ordinal = TIJsonInteger::Decode(r._currValue);
            // The names double as the range check: with three names the valid ordinals are 0 to 2,
            // and 3 is refused.
            if (ordinal < 0 || ordinal >= static_cast<std::int64_t>(names.size())) OutOfRange(r._currValue, type);
            type.SetOrdinal(dest, ordinal);
            return;
        }
        if (r._currToken != TEJsonToken::String) Unexpected(r, type);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The token is compared with the declared names, not with what the policy would
            // produce, and without regard to ASCII case. If two names differ only in case, the
            // first one declared is taken.
            if (SameTextAscii(names[i], r._currValue)) {
                type.SetOrdinal(dest, static_cast<std::int64_t>(i));
                return;
            }
        }
        throw EJsonReaderException("Il valore \"" + r._currValue + "\" non appartiene all'enumerazione " + type.Name +
                                   ".");
    }

private:
    IJsonNamingPolicyPtr _namingPolicy;
};

// ---- Arrays and nullable holders --------------------------------------------

class TIJsonArrayConverter final : public IJsonConverter {
public:
    bool CanConvert(const TTypeInfo& type, const IJsonSerializationOptions&) const override {
        return type.Kind == TETypeKind::DynArray || type.Kind == TETypeKind::StaticArray;
    }
    void Write(const TValue& v, TRJsonWriter& w, const IJsonSerializationOptionsPtr& opts) const override {
        const TTypeInfo& t = *v.Type;
        const TTypeInfo& elem = t.Element();
        // The accessors of the type description take a pointer to non-const. The array is only
        // measured and read here.
        void* p = const_cast<void*>(v.Ptr);
        w.WriteBeginArray();
        std::size_t n = t.ArrayLength(p);
        // The options received are passed on, not the defaults: they may carry the circular
        // reference detector, and dropping it would break the path between an object and the ones
        // inside its arrays.
        for (std::size_t i = 0; i < n; ++i) JsonSerializer::Serialize(TValue(&elem, t.ArrayItem(p, i)), w, opts);
        w.WriteEndArray();
    }
    void Read(const TTypeInfo& type, TRJsonReader& r, void* dest, const IJsonSerializationOptionsPtr& opts) const override {
        if (r._currToken != TEJsonToken::BeginArray) Unexpected(r, type);
        const TTypeInfo& elem = type.Element();
        // The old content goes first, so the result holds nothing from before. In a fixed array,
        // positions that the document does not reach keep what ArrayClear leaves in them.
        type.ArrayClear(dest);
        std::size_t count = 0;
        for (;;) {
            // Running out of tokens before the closing bracket means that the document was cut
            // short.
            if (!r.Next()) throw EJsonReaderException::CreateIncomplete();
            if (r._currToken == TEJsonToken::EndArray) return;
            void* item;
            // A dynamic array grows by one item for each value and the value is read straight into
            // the new place. The pointer is used up before the next append, so it does not matter
            // if growth moves the items.
            if (type.Kind == TETypeKind::DynArray) {
                item = type.ArrayAppend(dest);
            } else {
                // A fixed array of length 3 accepts up to three values; the fourth finds count at
                // 3 and is refused before anything is written. Fewer values are not an error.
                if (count >= static_cast<std::size_t>(type.StaticLength))
                    throw EJsonReaderException("Troppi elementi per " + type.Name + ".");
                item = type.ArrayItem(dest, count);
            }
            ++count;
            JsonSerializer::Deserialize(&elem, r, item, opts);
        }
    }
};

class TIJsonNullableConverter final : public IJsonConverter {
public:
    bool CanConvert(const TTypeInfo& type, const IJsonSerializationOptions&) const override {
        return type.Kind == TETypeKind::Nullable;
    }
    void Write(const TValue& v, TRJsonWriter& w, const IJsonSerializationOptionsPtr& opts) const override {
        const TTypeInfo& t = *v.Type;
        // A holder without a value is written as null. Otherwise the inner value sits at item 0
        // and is written by the converter of its own type, leaving no trace of the holder in the
        // text.
        if (!t.HasValue(v.Ptr)) return w.WriteNull();
        JsonSerializer::Serialize(TValue(&t.Element(), t.ArrayItem(const_cast<void*>(v.Ptr), 0)), w, opts);
    }
    void Read(const TTypeInfo& type, TRJsonReader& r, void* dest, const IJsonSerializationOptionsPtr& opts) const override {
        if (r._currToken == TEJsonToken::Null) return type.ResetValue(dest);
        // EmplaceValue runs first and supplies the place that the inner converter fills, so the
        // holder must already count as having a value while that value is being read.
        JsonSerializer::Deserialize(&type.Element(), r, type.EmplaceValue(dest), opts);
    }
};

// ---- Document elements ------------------------------------------------------

class TIJsonElementConverter final : public TIJsonConverter<IJsonElementPtr> {
protected:
    void OnWrite(const IJsonElementPtr& e, TRJsonWriter& w, const IJsonSerializationOptionsPtr& opts) const override {
        // A null pointer stands for JSON null. Without indentation the writer takes the whole tree
        // in one call; the walk below is used only for indented output, where the writer must be
        // told of each begin, end and property.
        if (!e || !w.Indented()) return w.WriteElement(e.get());
        switch (e->Kind()) {
            case TEJsonElementKind::Array: {
                w.WriteBeginArray();
                // Children come back to this method and not to the serializer, so no converter is
                // looked up for each node. The reference casts throw std::bad_cast if the kind and
                // the class of an element disagree.
                for (const auto& item : dynamic_cast<const IJsonArray&>(*e)) OnWrite(item, w, opts);
                w.WriteEndArray();
                return;
            }
            case TEJsonElementKind::Object: {
                w.WriteBeginObject();
                for (const auto& [key, item] : dynamic_cast<const IJsonObject&>(*e)) {
                    w.WriteProperty(key);
                    OnWrite(item, w, opts);
                }
                w.WriteEndObject();
                return;
            }
            case TEJsonElementKind::True: return w.WriteBoolean(true);
            case TEJsonElementKind::False: return w.WriteBoolean(false);
            case TEJsonElementKind::Integer:
                return w.WriteNumber(dynamic_cast<const IJsonNumber&>(*e).GetAsInteger());
            case TEJsonElementKind::Number: return w.WriteNumber(dynamic_cast<const IJsonNumber&>(*e).GetAsFloat());
            case TEJsonElementKind::String:
                // Tries the usual string class first, to use its value directly. Other elements of
                // string kind are asked through the general interface.
                if (const auto* s = dynamic_cast<const TIJsonString*>(e.get())) return w.WriteString(s->Value());
                return w.WriteString(dynamic_cast<const IJsonValue&>(*e).GetAsString());
        }
    }
    IJsonElementPtr OnRead(const TTypeInfo&, TRJsonReader& r, const IJsonSerializationOptionsPtr& opts) const override {
        return ReadElement(r, opts->GetPropCaseInsensitive());
    }

public:
    // One Scratch serves the whole tree: it is made at this outermost call and handed down the
    // recursion. ReadMembers also calls this to step over a value that no member wants.
    static IJsonElementPtr ReadElement(TRJsonReader& r, bool caseInsensitive) {
        Scratch scratch;
        return ReadElement(r, caseInsensitive, scratch);
    }

private:
    // Children wait on one stack per parse until their container closes, which then takes
    // exactly its own: a container's storage is allocated once, not grown item by item.
    // The elements of a document with a container come out of one arena (made at
    // its first container, so that a lone value costs no more than itself).
    struct Scratch {
        std::vector<IJsonElementPtr> items;
        std::vector<TJsonDictionary::Pair> pairs;
        TJsonArena* arena = nullptr;

        Scratch() = default;
        // A copy would close the same arena a second time when destroyed.
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;
        // Runs after a successful read and also when an exception leaves the parse, so children
        // still waiting on the stacks are released either way.
        ~Scratch() {
            // The children first: they may count on the arena.
            items.clear();
            pairs.clear();
            if (arena) arena->Close();
        }
        void UseArena() {
            // Nested containers find the arena already there and share it.
            if (!arena) arena = TJsonArena::Create();
        }
        // Before the first container an element gets an ordinary allocation; afterwards the object
        // and its reference counts come from the arena in one piece. Containers must therefore
        // call UseArena before they read their children.
        template <class T, class... A>
        std::shared_ptr<T> Make(A&&... args) {
            if (!arena) return std::make_shared<T>(std::forward<A>(args)...);
            return std::allocate_shared<T>(TJsonArenaAllocator<T>(arena), std::forward<A>(args)...);
        }
    };

    // Builds the element that starts at the current token and stops on its last token. On a normal
    // return both stacks have the size they had on entry, and the marks below rely on that.
    static IJsonElementPtr ReadElement(TRJsonReader& r, bool caseInsensitive, Scratch& scratch) {
        switch (r._currToken) {
            case TEJsonToken::Null: return nullptr;
            case TEJsonToken::True: return TIJsonTrue::Create();
            case TEJsonToken::False: return TIJsonFalse::Create();
            case TEJsonToken::Number: return scratch.Make<TIJsonNumber>(TIJsonNumber::Decode(r._currValue));
            case TEJsonToken::Integer: return scratch.Make<TIJsonInteger>(TIJsonInteger::Decode(r._currValue));
            // Takes the text out of the reader instead of copying it; the reader's value must not
            // be used again before the next token.
            case TEJsonToken::String: return scratch.Make<TIJsonString>(std::move(r._currValue));
            case TEJsonToken::BeginObject: {
                scratch.UseArena();
                // Entries from the mark upwards belong to this object. For {"a":{"b":1},"c":2} the
                // outer mark is 0 and "a" goes to index 0; the inner object has mark 1, takes "b"
                // from index 1 and cuts the stack back to 1; "c" then goes to index 1 and the
                // outer object takes indexes 0 and 1.
                const std::size_t mark = scratch.pairs.size();
                for (;;) {
                    if (!r.Next()) throw EJsonReaderException::CreateIncomplete();
                    if (r._currToken == TEJsonToken::EndObject) break;
                    if (r._currToken != TEJsonToken::PropertyName) Unexpected(r, TypeOf<IJsonElementPtr>());
                    // The key waits in its place; the value's own members go after it.
                    const std::size_t at = scratch.pairs.size();
                    scratch.pairs.emplace_back(std::move(r._currValue), nullptr);
                    if (!r.Next()) throw EJsonReaderException::CreateIncomplete();
                    // A closing token or another name where the value should be falls into the
                    // default branch of the nested call and is refused there.
                    IJsonElementPtr value = ReadElement(r, caseInsensitive, scratch);
                    // The entry is found again by index because reading the value may have added
                    // pairs and moved the whole vector; a reference taken earlier could dangle.
                    scratch.pairs[at].second = std::move(value);
                }
                auto object = scratch.Make<TIJsonObject>(caseInsensitive);
                // Nothing is pushed between taking these pointers and using them, so they stay
                // valid. The arena is not null here, since UseArena ran on entering the object.
                TJsonReadDictionary::Assign(object->GetAsDict(), scratch.pairs.data() + mark,
                                                           scratch.pairs.data() + scratch.pairs.size(), *scratch.arena);
                // Removes this object's pairs and uncovers the enclosing object's, restoring the
                // size found on entry.
                scratch.pairs.resize(mark);
                return object;
            }
            case TEJsonToken::BeginArray: {
                scratch.UseArena();
                // Works like the object's mark, but with no reserved place: an item is pushed only
                // after it has been read. For [1,[2,3]] the inner array takes 2 and 3 from indexes
                // 1 and 2, cuts the stack to size 1, and is then pushed at index 1 itself.
                const std::size_t mark = scratch.items.size();
                for (;;) {
                    if (!r.Next()) throw EJsonReaderException::CreateIncomplete();
                    if (r._currToken == TEJsonToken::EndArray) break;
                    // A property name has no place directly inside an array.
                    if (r._currToken == TEJsonToken::PropertyName) Unexpected(r, TypeOf<IJsonElementPtr>());
                    IJsonElementPtr item = ReadElement(r, caseInsensitive, scratch);
                    scratch.items.push_back(std::move(item));
                }
                auto array = scratch.Make<TIJsonArray>();
                // The items are moved, so their reference counts are not touched, and the
                // iterators let the list know the number of items in advance.
                array->GetAsList().assign(std::make_move_iterator(scratch.items.begin() + static_cast<std::ptrdiff_t>(mark)),
                                          std::make_move_iterator(scratch.items.end()));
                scratch.items.resize(mark);
                return array;
            }
            // Reached by closing tokens and property names where a value must start.
            default: Unexpected(r, TypeOf<IJsonElementPtr>());
        }
    }
};

// ---- Objects ----------------------------------------------------------------

// Instance pointers of the actual class and of each ancestor.
class AncestorPointers {
public:
    // Index 0 is the actual class, 1 its base and so on, matching the Level of a flat member. Each
    // step casts from the pointer before it, because a base part may lie at another address than
    // the whole object. The walk ends early where a type has no UpCast, so users must compare
    // Level with size().
    AncestorPointers(const TTypeInfo& actual, void* instance) {
        Push(instance);
        for (const TTypeInfo* t = &actual; t->Base() && t->UpCast; t = t->Base()) Push(t->UpCast(Back()));
    }
    std::size_t size() const noexcept { return _count; }
    void* operator[](std::size_t i) const noexcept { return i < kInline ? _inline[i] : _more[i - kInline]; }

private:
    // Six levels fit without touching the heap; index 6 is the first one kept in the vector, at
    // its position 0.
    static constexpr std::size_t kInline = 6;
    void Push(void* p) {
        if (_count < kInline)
            _inline[_count] = p;
        else
            _more.push_back(p);
        ++_count;
    }
    void* Back() const noexcept { return (*this)[_count - 1]; }

    void* _inline[kInline] = {};
    std::vector<void*> _more;
    std::size_t _count = 0;
};

// What the callback of a property setter needs, passed through a void pointer. It points at local
// variables of ReadMembers, so it is valid only while that Set call runs.
struct FillContext {
    TRJsonReader* reader;
    const TTypeInfo* type;
    const IJsonSerializationOptionsPtr* opts;
};

// The writing counterpart, used with a property getter and valid only during that Get call.
struct UseContext {
    TRJsonWriter* writer;
    const TTypeInfo* type;
    const IJsonSerializationOptionsPtr* opts;
};

// Writes and reads records, classes and interfaces member by member. Writing covers public fields
// and readable published properties; reading is wider and accepts fields from protected up and any
// writable property.
class TIJsonObjConverter final : public IJsonConverter {
public:
    bool CanConvert(const TTypeInfo& type, const IJsonSerializationOptions&) const override {
        return type.Kind == TETypeKind::Record || type.Kind == TETypeKind::Class || type.Kind == TETypeKind::Interface;
    }

    void Write(const TValue& v, TRJsonWriter& w, const IJsonSerializationOptionsPtr& opts) const override {
        IJsonNamingPolicyPtr policy = opts->GetPropNamingPolicy();
        if (!policy) throw SysUtils::EArgumentNilException("TIJsonObjConverter.Write\\opts.PropertyNamingPolicy");
        const TTypeInfo* actual = v.Type;
        void* instance;
        bool byRef = v.Type->Kind != TETypeKind::Record;
        if (byRef) {
            // Instance is given the address of actual and can replace the declared type with that
            // of the object found, so the members written below are those of the actual class.
            instance = v.Type->Instance(v.Ptr, &actual);
            if (!instance) return w.WriteNull();
        } else {
            instance = const_cast<void*>(v.Ptr);
        }
        // The path starts at the first object: records by value cannot close a cycle.
        IJsonSerializationOptionsPtr ctxOpts = opts;
        // A detector already present in the options means that an outer object started the path.
        // The outermost object finds none and wraps the options in a new one, which nested objects
        // then find through ctxOpts.
        IJsonCircularRefContext* ctx = byRef ? opts->TryCast<IJsonCircularRefContext>() : nullptr;
        if (byRef && !ctx) {
            auto detector = std::make_shared<TIJsonCircularRefDetectorOptions>(opts);
            ctx = detector.get();
            // ctx is a bare pointer; moving the detector into ctxOpts keeps it alive until this
            // method returns.
            ctxOpts = std::move(detector);
        }
        w.WriteBeginObject();
        // Records hold no references of their own; only objects can close a cycle.
        if (byRef) ctx->BeginRef(instance, *actual);
        try {
            AncestorPointers levels(*actual, instance);
            std::string nameBuffer;
            for (const auto& fm : actual->FlatMembers()) {
                const TMemberInfo& m = *fm.Member;
                // A member whose class could not be reached by the casts has no valid instance
                // pointer and is left out.
                if (fm.Level >= static_cast<int>(levels.size())) continue;
                void* obj = levels[static_cast<std::size_t>(fm.Level)];
                if (m.Kind == TEMemberKind::Field) {
                    if (m.Visibility < TEVisibility::Public) continue;
                    w.WriteProperty(MemberJsonName(m, *policy, nameBuffer));
                    JsonSerializer::Serialize(TValue(&m.Type(), m.Address(obj)), w, ctxOpts);
                } else {
                    if (!m.CanRead || m.Visibility < TEVisibility::Published) continue;
                    w.WriteProperty(MemberJsonName(m, *policy, nameBuffer));
                    UseContext uc{&w, &m.Type(), &ctxOpts};
                    // The getter hands the value to a callback, so a value that exists only during
                    // the call can be written before it goes away. The lambda captures nothing;
                    // what it needs travels through uc.
                    m.Get(obj, [](void* c, const void* value) {
                        auto& u = *static_cast<UseContext*>(c);
                        JsonSerializer::Serialize(TValue(u.type, value), *u.writer, *u.opts);
                    }, &uc);
                }
            }
        } catch (...) {
            // The path must be restored on failure as well, since the detector may belong to the
            // caller and be used again afterwards.
            if (byRef) ctx->EndRef(instance);
            throw;
        }
        // Only objects still being written stay on the path. The same object may therefore appear
        // twice side by side, but not inside itself.
        if (byRef) ctx->EndRef(instance);
        w.WriteEndObject();
    }

    void Read(const TTypeInfo& type, TRJsonReader& r, void* dest, const IJsonSerializationOptionsPtr& opts) const override {
        if (r._currToken == TEJsonToken::Null) {
            if (type.Kind == TETypeKind::Record)
                type.ResetRecord(dest);
            else
                type.ResetValue(dest);
            return;
        }
        if (r._currToken != TEJsonToken::BeginObject) Unexpected(r, type);
        // The token has not been consumed: the implementation class is read from the same opening
        // brace.
        if (type.Kind == TETypeKind::Interface) return ReadInterface(type, r, dest, opts);
        void* instance;
        if (type.Kind == TETypeKind::Class) {
            if (!type.CreateInstance)
                throw EJsonException("Il tipo " + type.Name + " non può essere creato da dati JSON.");
            // The new object is owned by the holder at dest; instance is only a view of it used to
            // fill the members.
            instance = type.CreateInstance(dest);
        } else {
            // Members missing from the document end up with the values of a reset record and not
            // with old content.
            type.ResetRecord(dest);
            instance = dest;
        }
        try {
            ReadMembers(type, instance, r, opts);
        } catch (...) {
            // A half-filled object is not left in the holder. A record has no holder to empty and
            // keeps the members read before the failure.
            if (type.Kind == TETypeKind::Class) type.ResetValue(dest);
            throw;
        }
    }

private:
    static void ReadInterface(const TTypeInfo& type, TRJsonReader& r, void* dest, const IJsonSerializationOptionsPtr& opts) {
        // The options have the first word on the implementation; the one attached to the
        // interface's description is used only if they name none.
        const TTypeInfo* impl = opts->TryGetDefaultImplementation(type);
        if (!impl && type.ImplementationFn) impl = type.ImplementationFn();
        if (!impl)
            throw EJsonException("Nessuna implementazione definita per la deserializzazione dell'interfaccia " +
                                 type.Name + ".");
        const TImplementedInterface* link = nullptr;
        // Descriptions are compared by address, so the class must list this very interface among
        // its own entries.
        for (const auto& i : impl->Interfaces)
            if (i.Interface() == &type) link = &i;
        if (!link)
            throw EJsonException("La classe " + impl->Name + " non implementa l'interfaccia " + type.Name + ".");
        // The object is built in a temporary holder of the class type and then assigned to the
        // interface, so dest stays untouched if reading fails.
        std::shared_ptr<void> holder = impl->NewValue();
        JsonSerializer::Deserialize(impl, r, holder.get(), opts);
        link->Assign(dest, holder.get());
    }

    // Expects the reader on the opening brace and returns with it on the closing one. A name that
    // occurs twice in the document is applied twice, in order.
    static void ReadMembers(const TTypeInfo& type, void* instance, TRJsonReader& r, const IJsonSerializationOptionsPtr& opts) {
        IJsonNamingPolicyPtr policy = opts->GetPropNamingPolicy();
        if (!policy) throw SysUtils::EArgumentNilException("opts.PropertyNamingPolicy");
        bool ci = opts->GetPropCaseInsensitive();
        AncestorPointers levels(type, instance);
        const auto& members = type.FlatMembers();
        std::string nameBuffer;
        for (;;) {
            if (!r.Next()) throw EJsonReaderException::CreateIncomplete();
            if (r._currToken == TEJsonToken::EndObject) return;
            if (r._currToken != TEJsonToken::PropertyName) Unexpected(r, type);
            // The name is taken out now because the next token replaces the reader's value.
            std::string name = std::move(r._currValue);
            if (!r.Next() || r._currToken == TEJsonToken::EndObject || r._currToken == TEJsonToken::PropertyName)
                throw EJsonReaderException::CreateIncomplete();
            // The shared buffer is enough because each name is compared before the next one is
            // worked out.
            auto matches = [&](const TMemberInfo& m) {
                std::string_view jn = MemberJsonName(m, *policy, nameBuffer);
                return ci ? SameTextAscii(jn, name) : jn == name;
            };
            const TTypeInfo::TFlatMember* found = nullptr;
            // Writable properties are searched before fields, so when a property and a field have
            // the same JSON name the value goes through the property's setter. Within each search
            // the first match in the flat member order wins.
            for (const auto& fm : members)
                if (fm.Member->Kind == TEMemberKind::Property && fm.Member->CanWrite && matches(*fm.Member)) {
                    found = &fm;
                    break;
                }
            if (!found)
                for (const auto& fm : members)
                    if (fm.Member->Kind == TEMemberKind::Field && fm.Member->Visibility >= TEVisibility::Protected &&
                        matches(*fm.Member)) {
                        found = &fm;
                        break;
                    }
            // The value has to be consumed even though nobody wants it: otherwise the names inside
            // a nested object would be taken for members of this one.
            if (!found || found->Level >= static_cast<int>(levels.size())) {
                // A member nobody declared: read whole and dropped.
                TIJsonElementConverter::ReadElement(r, ci);
                continue;
            }
            const TMemberInfo& m = *found->Member;
            void* obj = levels[static_cast<std::size_t>(found->Level)];
            if (m.Kind == TEMemberKind::Field) {
                JsonSerializer::Deserialize(&m.Type(), r, m.Address(obj), opts);
            } else {
                FillContext fc{&r, &m.Type(), &opts};
                // Set calls back with the place to fill, and the value is read from the document
                // inside that call. The reader therefore moves past the value during Set, not
                // before it.
                m.Set(obj, [](void* c, void* value) {
                    auto& f = *static_cast<FillContext*>(c);
                    JsonSerializer::Deserialize(f.type, *f.reader, value, *f.opts);
                }, &fc);
            }
        }
    }
};

struct Defaults {
    IJsonNamingPolicyPtr pascal = std::make_shared<TIJsonPascalCaseNamingPolicy>();
    IJsonNamingPolicyPtr camel = std::make_shared<TIJsonCamelCaseNamingPolicy>();
    // Members are initialised in the order of declaration, so this must stay above the list that
    // contains it.
    std::shared_ptr<TIJsonElementConverter> element = std::make_shared<TIJsonElementConverter>();
    // GetConverter searches from the back, so the last entry is asked first. The element converter
    // is placed there to be asked before the object converter, which goes by kind alone and comes
    // last in the search.
    std::vector<IJsonConverterPtr> converters{
        std::make_shared<TIJsonObjConverter>(),     std::make_shared<TIJsonArrayConverter>(),
        std::make_shared<TIJsonEnumConverter>(nullptr), std::make_shared<TIJsonStringConverter>(),
        std::make_shared<TIJsonGuidConverter>(),    std::make_shared<TIJsonFloatConverter>(),
        std::make_shared<TIJsonIntConverter>(),     std::make_shared<TIJsonBoolConverter>(),
        std::make_shared<TIJsonUtcDateTimeConverter>(), std::make_shared<TIJsonDateTimeConverter>(),
        std::make_shared<TIJsonNullableConverter>(),
        element};
};

// A local static is built on first use, once even with several threads, so static objects in other
// source files can use the defaults during their own initialisation.
const Defaults& TheDefaults() {
    static const Defaults d;
    return d;
}

}  // namespace

// ---- Naming -----------------------------------------------------------------

std::string TIJsonPascalCaseNamingPolicy::GetName(TEJsonNamingKind kind, std::string_view name) const {
    // Fields and properties go through separate helpers; names of other kinds, such as enumeration
    // constants, come back unchanged.
    switch (kind) {
        case TEJsonNamingKind::FieldName: return JsonPascalFieldName(name);
        case TEJsonNamingKind::PropName: return JsonPascalPropName(name);
        default: return std::string(name);
    }
}

// The camel case step works on the Pascal result, so both policies treat member names alike up to
// that point. Constants go through it as well.
std::string TIJsonCamelCaseNamingPolicy::GetName(TEJsonNamingKind kind, std::string_view name) const {
    return JsonAsCamelCase(TIJsonPascalCaseNamingPolicy::GetName(kind, name));
}

// ---- Options ----------------------------------------------------------------

TIJsonSerializationOptions::TIJsonSerializationOptions()
    : _converters(TJsonDefaults::Converters()), _propNamingPolicy(std::make_shared<TIJsonPascalCaseNamingPolicy>()) {}

// The callback changes the options before the caller receives them, and an empty function simply
// leaves the defaults.
std::shared_ptr<TIJsonSerializationOptions> TIJsonSerializationOptions::Create(
    const std::function<void(TIJsonSerializationOptions&)>& configure) {
    auto o = std::make_shared<TIJsonSerializationOptions>();
    if (configure) configure(*o);
    return o;
}

// The indent goes through the same check as the setter, so characters other than spaces and tabs
// raise an exception here.
std::shared_ptr<TIJsonSerializationOptions> TIJsonSerializationOptions::WithIndentation(std::string indent) {
    auto o = std::make_shared<TIJsonSerializationOptions>();
    o->SetWriteIndented(true);
    o->SetWriteIndentedUsing(std::move(indent));
    return o;
}

// Searching from the back lets a converter added later override the built-in ones. Null entries
// are skipped. The pointer returned is owned by the list, so it is valid only while the converter
// stays registered.
const IJsonConverter* TIJsonSerializationOptions::GetConverter(const TTypeInfo* type) const {
    if (!type) throw SysUtils::EArgumentNilException("TIJsonSerializationOptions.GetConverter\\rtType");
    for (auto it = _converters.rbegin(); it != _converters.rend(); ++it)
        if (*it && (*it)->CanConvert(*type, *this)) return it->get();
    return nullptr;
}

const TTypeInfo* TIJsonSerializationOptions::TryGetDefaultImplementation(const TTypeInfo& interfaceType) const {
    std::string name = interfaceType.QualifiedName();
    std::size_t dot = name.rfind('.');
    // The prefix goes after the last dot, or at the front if there is none: "Unit.IFoo" is looked
    // up as "Unit.TIFoo" and "IFoo" as "TIFoo". A name that is not registered, or is not a public
    // class, gives null and leaves the choice to the caller.
    name.insert(dot == std::string::npos ? 0 : dot + 1, "T");
    const TTypeInfo* t = TJsonTypeRegistry::FindByName(name);
    return (t && t->Kind == TETypeKind::Class && t->IsPublic) ? t : nullptr;
}

void TIJsonSerializationOptions::SetWriteIndentedUsing(std::string value) {
    // The check comes before the assignment, so a refused value leaves the old indent in place. An
    // empty string passes.
    if (value.find_first_not_of(" \t") != std::string::npos)
        throw SysUtils::EArgumentException("Sono ammessi soltanto caratteri di spaziatura e tabulazione.");
    _writeIndentedUsing = std::move(value);
}

TIJsonContextualOptions::TIJsonContextualOptions(IJsonSerializationOptionsPtr parent) : _parent(std::move(parent)) {
    // The member is tested and not the parameter, which has already been moved from.
    if (!_parent) throw SysUtils::EArgumentNilException("TIJsonContextualOptions\\parent");
}

// Adds the instance only if it is not on the path yet; on false the path is unchanged. The vector
// holds one entry for each object currently open, so the search is as long as the nesting is deep.
bool TIJsonCircularRefDetectorOptions::TryBeginRef(const void* instance) {
    for (const void* p : _pointers)
        if (p == instance) return false;
    _pointers.push_back(instance);
    return true;
}

void TIJsonCircularRefDetectorOptions::BeginRef(const void* instance, const TTypeInfo& type) {
    if (!TryBeginRef(instance)) {
        char addr[32];
        std::snprintf(addr, sizeof addr, "%016llX",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(instance)));
        throw EJsonException("Rilevato un riferimento circolare durante la serializzazione di " + type.Name + " (" +
                             addr + ").");
    }
}

// Searches from the end, where the most recently opened object is, so with properly nested calls
// the first step already finds it. An instance that is not on the path is ignored.
void TIJsonCircularRefDetectorOptions::EndRef(const void* instance) {
    for (auto it = _pointers.end(); it != _pointers.begin();) {
        --it;
        if (*it == instance) {
            _pointers.erase(it);
            return;
        }
    }
}

// Gives outside code access to the enumeration converter, whose class is local here. Appended to a
// list of options, it is asked before the built-in one that writes ordinals.
IJsonConverterPtr MakeJsonEnumConverter(IJsonNamingPolicyPtr namingPolicy) {
    return std::make_shared<TIJsonEnumConverter>(std::move(namingPolicy));
}

const std::vector<IJsonConverterPtr>& TJsonDefaults::Converters() { return TheDefaults().converters; }
const IJsonNamingPolicyPtr& TJsonDefaults::PascalCase() { return TheDefaults().pascal; }
const IJsonNamingPolicyPtr& TJsonDefaults::CamelCase() { return TheDefaults().camel; }
const IJsonConverter& TJsonDefaults::ElementConverter() { return *TheDefaults().element; }

const IJsonSerializationOptionsPtr& TJsonDefaults::Options() {
    // Kept apart from Defaults because the constructor of the options reads the default
    // converters: built inside Defaults, it would enter that initialisation again before it had
    // finished.
    static const IJsonSerializationOptionsPtr options = std::make_shared<TIJsonSerializationOptions>();
    return options;
}

// ---- Holder conversions -----------------------------------------------------

namespace Detail {

// Climbs one base at a time, with a new holder for each step: from C to A with B between them, a B
// is made from the C and an A from the B. When both types are the same no step runs and the result
// is empty, so the caller must go on using its own holder.
std::shared_ptr<void> ConvertUp(const TTypeInfo& from, const void* holder, const TTypeInfo& to) {
    std::shared_ptr<void> current;
    const void* ptr = holder;
    for (const TTypeInfo* t = &from; t != &to; t = t->Base()) {
        const TTypeInfo* b = t->Base();
        // Without a base the target is not an ancestor; without ToBase the step cannot be made.
        if (!b || !t->ToBase) NoConverter(from);
        std::shared_ptr<void> next = b->NewValue();
        t->ToBase(ptr, next.get());
        // The previous holder is released only here, after ToBase has finished reading from it
        // through ptr.
        current = std::move(next);
        ptr = current.get();
    }
    return current;
}

// The opposite way: the steps are collected from the target upwards and then run backwards. From A
// to C the chain is C, B; a temporary B is made first and C is written into dest. With equal types
// the chain is empty and dest is not touched.
void ConvertDown(const TTypeInfo& to, void* dest, const TTypeInfo& from, const void* holder) {
    std::vector<const TTypeInfo*> chain;  // to ... from (exclusive)
    for (const TTypeInfo* t = &to; t != &from; t = t->Base()) {
        // The pointer becomes null when the climb passes the root without meeting the source type,
        // so the two types are unrelated.
        if (!t || !t->FromBase) NoConverter(to);
        chain.push_back(t);
    }
    std::shared_ptr<void> current;
    const void* ptr = holder;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const TTypeInfo* t = *it;
        bool last = t == &to;
        std::shared_ptr<void> next = last ? nullptr : t->NewValue();
        void* target = last ? dest : next.get();
        // A false result means that the object is not of the narrower type. Only the last step is
        // given dest, so a failure in an earlier one leaves it alone.
        if (!t->FromBase(target, ptr))
            throw EJsonException("Il valore letto non è del tipo " + to.Name + ".");
        if (!last) {
            // The older temporary must outlive the FromBase call that reads it, so it is replaced
            // only afterwards.
            current = std::move(next);
            ptr = current.get();
        }
    }
}

}  // namespace Detail

// ---- Entry points -----------------------------------------------------------

TRJsonWriter::TRJsonWriter(IO::TZelTextWriter& txtWr, const IJsonSerializationOptions* opts)
    : TRJsonWriter(txtWr, opts && opts->GetWriteIndented(), opts ? opts->GetWriteIndentedUsing() : std::string("  ")) {}

void JsonSerializer::Serialize(const TValue& value, TRJsonWriter& writer, const IJsonSerializationOptionsPtr& opts) {
    // A JSON null is not passed as a null pointer: it comes from a holder that exists and is
    // empty, so a missing address is an error of the caller.
    if (!value.Type || !value.Ptr) throw SysUtils::EArgumentNilException("JsonSerializer.Serialize\\value");
    // Null options select the shared defaults. The converter receives the resolved pointer, so it
    // can use the options without testing them and hand them to nested values.
    const IJsonSerializationOptionsPtr& o = opts ? opts : TJsonDefaults::Options();
    const IJsonConverter* c = o->GetConverter(value.Type);
    if (!c) NoConverter(*value.Type);
    c->Write(value, writer, o);
}

void JsonSerializer::Deserialize(const TTypeInfo* type, TRJsonReader& reader, void* dest,
                                 const IJsonSerializationOptionsPtr& opts) {
    if (!type) throw SysUtils::EArgumentNilException("JsonSerializer.Deserialize\\rtType");
    const IJsonSerializationOptionsPtr& o = opts ? opts : TJsonDefaults::Options();
    // The choice depends on the requested type alone; whether the current token suits it is
    // checked by the converter.
    const IJsonConverter* c = o->GetConverter(type);
    if (!c) NoConverter(*type);
    c->Read(*type, reader, dest, o);
}

std::string JsonSerializer::SerializeToString(const TValue& value, const IJsonSerializationOptionsPtr& opts,
                                              std::size_t capacity) {
    const IJsonSerializationOptionsPtr& o = opts ? opts : TJsonDefaults::Options();
    IO::TZelStringWriter text;
    // The capacity is only a hint to avoid repeated growth of the buffer; 0 leaves the buffer as
    // it is, and longer text still fits.
    if (capacity > 0) text.DirectBuffer()->reserve(capacity);
    TRJsonWriter writer(text, o.get());
    Serialize(value, writer, o);
    return text.TakeText();
}

void JsonSerializer::Deserialize(const TTypeInfo* type, std::string_view json, void* dest,
                                 const IJsonSerializationOptionsPtr& opts) {
    // Empty text is treated as a missing argument and reported before a reader is built.
    if (json.empty()) throw SysUtils::EArgumentNilException("JsonSerializer.Deserialize\\json");
    TRJsonReader reader(json);
    Deserialize(type, reader, dest, opts);
}

}  // namespace ZelXDK::Text::Json::Serialization
