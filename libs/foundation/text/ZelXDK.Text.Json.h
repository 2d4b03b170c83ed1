#pragma once
// The JSON document model: shared, reference-counted elements of five scalar
// kinds (true, false, string, number, integer) and two containers (array,
// object). JSON null is an absent element (an empty pointer). Every element
// writes itself as compact JSON text; the scalar classes own the text forms of
// their values, which the token reader and writer use too.
//
// Text form: strings pure ASCII (every character below 32 or above 127 as
// \uXXXX with upper-case digits, the slash escaped); floating-point numbers as
// the shortest text that reads back to the same double, always with a decimal
// point; integers as plain digits.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "libs/foundation/core/ZelXDK.Exceptions.h"

namespace ZelXDK::Text::Json {

// Common base of the JSON reader's and the serializer's errors.
class EJsonException : public Exceptions::EZelException {
public:
    using Exceptions::EZelException::EZelException;
};

class IJsonElement;
class IJsonValue;
class IJsonBoolean;
class IJsonString;
class IJsonNumber;
class IJsonInteger;
class IJsonContainer;
class IJsonArray;
class IJsonObject;
class IJsonArrayWritable;
class IJsonObjectWritable;
class TJsonArena;
struct TJsonReadDictionary;
using IJsonElementPtr = std::shared_ptr<IJsonElement>;
using IJsonValuePtr = std::shared_ptr<IJsonValue>;
using IJsonBooleanPtr = std::shared_ptr<IJsonBoolean>;
using IJsonStringPtr = std::shared_ptr<IJsonString>;
using IJsonNumberPtr = std::shared_ptr<IJsonNumber>;
using IJsonIntegerPtr = std::shared_ptr<IJsonInteger>;
using IJsonContainerPtr = std::shared_ptr<IJsonContainer>;
using IJsonArrayPtr = std::shared_ptr<IJsonArray>;
using IJsonObjectPtr = std::shared_ptr<IJsonObject>;
using IJsonArrayWritablePtr = std::shared_ptr<IJsonArrayWritable>;
using IJsonObjectWritablePtr = std::shared_ptr<IJsonObjectWritable>;

enum class TEJsonElementKind : std::uint8_t { True, False, String, Number, Integer, Array, Object };

class IJsonElement : public std::enable_shared_from_this<IJsonElement> {
public:
    virtual ~IJsonElement() = default;

    virtual TEJsonElementKind Kind() const noexcept = 0;
    // The implementing class's name ("TIJsonString"), as conversion errors show it.
    virtual const char* ClassName() const noexcept = 0;

    bool IsJsValue() const noexcept { return Kind() < TEJsonElementKind::Array; }
    bool IsJsBool() const noexcept { return Kind() <= TEJsonElementKind::False; }
    bool IsJsString() const noexcept { return Kind() == TEJsonElementKind::String; }
    bool IsJsNumber() const noexcept {
        return Kind() == TEJsonElementKind::Number || Kind() == TEJsonElementKind::Integer;
    }
    bool IsJsInteger() const noexcept { return Kind() == TEJsonElementKind::Integer; }
    bool IsJsContainer() const noexcept { return Kind() >= TEJsonElementKind::Array; }
    bool IsJsArray() const noexcept { return Kind() == TEJsonElementKind::Array; }
    bool IsJsObject() const noexcept { return Kind() == TEJsonElementKind::Object; }
    bool IsJsTrue() const noexcept { return Kind() == TEJsonElementKind::True; }
    bool IsJsFalse() const noexcept { return Kind() == TEJsonElementKind::False; }

    // Raise zel::ConvertError "Tentativo di conversione da <class> a <interface>."
    IJsonValuePtr AsJsValue();
    IJsonContainerPtr AsJsContainer();
    IJsonBooleanPtr AsJsBool();
    IJsonStringPtr AsJsString();
    IJsonNumberPtr AsJsNumber();
    IJsonIntegerPtr AsJsInteger();
    IJsonArrayPtr AsJsArray();
    IJsonObjectPtr AsJsObject();
    // Null when the element is of another kind.
    IJsonValuePtr TryAsJsValue();
    IJsonContainerPtr TryAsJsContainer();
    IJsonBooleanPtr TryAsJsBool();
    IJsonStringPtr TryAsJsString();
    IJsonNumberPtr TryAsJsNumber();
    IJsonIntegerPtr TryAsJsInteger();
    IJsonArrayPtr TryAsJsArray();
    IJsonObjectPtr TryAsJsObject();
    template <class I>
    bool TryCast(std::shared_ptr<I>& destination) {
        destination = std::dynamic_pointer_cast<I>(shared_from_this());
        return destination != nullptr;
    }

    // Compact JSON text.
    std::string ToJson() const;
    std::string ToString() const { return ToJson(); }
    // Appends the compact text.
    virtual void AppendJson(std::string& out) const = 0;
};

class IJsonValue : public virtual IJsonElement {
public:
    // true/false, a string's contents (unquoted), a number's text form.
    virtual std::string GetAsString() const = 0;
    virtual std::optional<bool> TryAsBoolean(bool strict) const;
    virtual std::optional<double> TryAsFloat(bool strict) const;
    virtual std::optional<std::int64_t> TryAsInteger(bool strict) const;
};

class IJsonBoolean : public virtual IJsonValue {
public:
    bool GetValue() const noexcept { return Kind() == TEJsonElementKind::True; }
};
class IJsonTrue : public virtual IJsonBoolean {};
class IJsonFalse : public virtual IJsonBoolean {};
class IJsonString : public virtual IJsonValue {};

class IJsonNumber : public virtual IJsonValue {
public:
    virtual double GetAsFloat() const = 0;
    // The integer, or the number truncated toward zero; zel::ConvertError when
    // the number is outside the signed 64-bit range or not finite.
    virtual std::int64_t GetAsInteger() const = 0;
};
class IJsonInteger : public virtual IJsonNumber {};

class IJsonContainer : public virtual IJsonElement {
public:
    virtual std::int32_t GetCount() const noexcept = 0;
};

class IJsonArray : public virtual IJsonContainer {
public:
    virtual bool TryGetItem(std::int32_t key, IJsonElementPtr& element) const = 0;
    // Raises EArgumentException "L'elemento richiesto non esiste in questo TIJsonArray."
    IJsonElementPtr GetItem(std::int32_t key) const;
    IJsonElementPtr GetItemOrDefault(std::int32_t key, IJsonElementPtr def) const;
    virtual const std::vector<IJsonElementPtr>& GetAsListRO() const noexcept = 0;
    auto begin() const { return GetAsListRO().begin(); }
    auto end() const { return GetAsListRO().end(); }
};

class IJsonArrayWritable : public virtual IJsonArray {
public:
    virtual void Add(IJsonElementPtr element) = 0;
    virtual void AddRange(const std::vector<IJsonElementPtr>& elements) = 0;
    // Index errors raise SysUtils::EListError; the array is unchanged.
    virtual void Insert(std::int32_t index, IJsonElementPtr element) = 0;
    virtual void InsertRange(std::int32_t index, const std::vector<IJsonElementPtr>& elements) = 0;
    virtual void Replace(std::int32_t key, IJsonElementPtr element) = 0;
    // The removed element; null and no change for an index >= Count.
    virtual IJsonElementPtr Remove(std::int32_t index) = 0;
    virtual std::vector<IJsonElementPtr>& GetAsList() noexcept = 0;
};

// Keys equal ignoring the case of A-Z.
bool SameTextAscii(std::string_view a, std::string_view b) noexcept;

// The storage of an object: keys in the order they were first added, each
// with its element (which may be null); letter case of A-Z ignored when asked.
class TJsonDictionary {
public:
    using Pair = std::pair<std::string, IJsonElementPtr>;
    explicit TJsonDictionary(bool caseInsensitive = false) : _caseInsensitive(caseInsensitive) {}
    TJsonDictionary(const TJsonDictionary& other);
    TJsonDictionary& operator=(const TJsonDictionary& other);
    TJsonDictionary(TJsonDictionary&& other) noexcept;
    TJsonDictionary& operator=(TJsonDictionary&& other) noexcept;
    ~TJsonDictionary();

    bool CaseInsensitive() const noexcept { return _caseInsensitive; }
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(_count); }
    // Null when the key is missing.
    const Pair* Find(std::string_view key) const;
    // Adds the key or replaces its element, keeping the key's first spelling.
    void Set(std::string_view key, IJsonElementPtr element);
    void Set(std::string&& key, IJsonElementPtr element);
    void Reserve(std::size_t n);
    // Replaces the contents with the pairs taken in order, as Set would take
    // them one by one; the pairs are moved from.
    void Assign(Pair* first, Pair* last);
    bool Erase(std::string_view key, IJsonElementPtr* removed = nullptr);
    void Clear();
    const Pair* begin() const noexcept { return _items; }
    const Pair* end() const noexcept { return _items + _count; }

private:
    // The reader, which lays an object's pairs beside its elements.
    friend struct TJsonReadDictionary;
    using Index = std::unordered_map<std::string, std::size_t>;
    std::string IndexKey(std::string_view key) const;
    void Append(std::string&& key, IJsonElementPtr element);
    std::ptrdiff_t IndexOf(std::string_view key) const;
    bool SameKey(std::string_view a, std::string_view b) const noexcept {
        return _caseInsensitive ? SameTextAscii(a, b) : a == b;
    }
    void Reindex();
    void Grow(std::size_t capacity);
    void FreeItems() noexcept;

    // The pairs, on the heap or, for an object read from text, among the
    // elements of its document (then _arena counts on that memory).
    Pair* _items = nullptr;
    std::uint32_t _count = 0;
    std::uint32_t _capacity = 0;
    TJsonArena* _arena = nullptr;
    // Built once the object grows; most objects are small and never need one,
    // and without it an object element fits the allocator's smallest bins.
    std::unique_ptr<Index> _index;
    bool _caseInsensitive;
};

class IJsonObject : public virtual IJsonContainer {
public:
    using Pair = TJsonDictionary::Pair;
    virtual bool TryGetItem(std::string_view key, IJsonElementPtr& element) const = 0;
    // Raises EArgumentException "L'elemento richiesto non esiste in questo TIJsonObject."
    IJsonElementPtr GetItem(std::string_view key) const;
    IJsonElementPtr GetItemOrDefault(std::string_view key, IJsonElementPtr def) const;
    virtual std::vector<std::string> GetKeys() const = 0;
    virtual const TJsonDictionary& GetAsDictRO() const noexcept = 0;
    auto begin() const { return GetAsDictRO().begin(); }
    auto end() const { return GetAsDictRO().end(); }
};

class IJsonObjectWritable : public virtual IJsonObject {
public:
    virtual void Replace(std::string_view key, IJsonElementPtr element) = 0;
    void Replace(const Pair& pair) { Replace(pair.first, pair.second); }
    virtual void ReplaceRange(const std::vector<Pair>& pairs) = 0;
    // The removed element; null and no change when the key is missing.
    virtual IJsonElementPtr Remove(std::string_view key) = 0;
    virtual TJsonDictionary& GetAsDict() noexcept = 0;
};

// ---- Classes ------------------------------------------------------------------

class TIJsonElementBase : public virtual IJsonElement {};

class TIJsonValueBase : public TIJsonElementBase, public virtual IJsonValue {
public:
    std::string AsString() const { return GetAsString(); }
};

class TIJsonTrue final : public TIJsonValueBase, public virtual IJsonTrue {
public:
    // The one shared instance.
    static IJsonElementPtr Create();
    TEJsonElementKind Kind() const noexcept override { return TEJsonElementKind::True; }
    const char* ClassName() const noexcept override { return "TIJsonTrue"; }
    std::string GetAsString() const override { return "true"; }
    void AppendJson(std::string& out) const override { out += "true"; }
};

class TIJsonFalse final : public TIJsonValueBase, public virtual IJsonFalse {
public:
    static IJsonElementPtr Create();
    TEJsonElementKind Kind() const noexcept override { return TEJsonElementKind::False; }
    const char* ClassName() const noexcept override { return "TIJsonFalse"; }
    std::string GetAsString() const override { return "false"; }
    void AppendJson(std::string& out) const override { out += "false"; }
};

// The shared true or false element.
IJsonElementPtr JsonBoolean(bool value);

class TIJsonString final : public TIJsonValueBase, public virtual IJsonString {
public:
    explicit TIJsonString(std::string&& value) noexcept : _asString(std::move(value)) {}
    explicit TIJsonString(const std::string& value) : _asString(value) {}
    static IJsonElementPtr Create(std::string value) { return std::make_shared<TIJsonString>(std::move(value)); }
    TEJsonElementKind Kind() const noexcept override { return TEJsonElementKind::String; }
    const char* ClassName() const noexcept override { return "TIJsonString"; }
    std::string GetAsString() const override { return _asString; }
    const std::string& Value() const noexcept { return _asString; }
    void AppendJson(std::string& out) const override { AppendEncoded(out, _asString); }

    // The only string escaper: quotes, \b \t \n \f \r \" \/ \\, every other
    // character below 32 or above 127 as \uXXXX (upper-case; two escapes
    // beyond the basic plane). Text that is not UTF-8 raises zel::EncodingError.
    static std::string Encode(std::string_view text);
    static void AppendEncoded(std::string& out, std::string_view text);
    // How many of text's leading bytes the escaper writes as they are; when
    // that is all of them, the literal is the text between quotes.
    static std::size_t PlainPrefix(std::string_view text) noexcept;
    // A complete literal, quotes included. A malformed literal raises
    // EJsonException; a lone surrogate or bytes that are not UTF-8 raise
    // zel::EncodingError.
    static std::string Decode(std::string_view jsStr);
    // The text of the string literal `json` starts with when the literal has no
    // escapes: its bytes, once they are UTF-8, as the reader takes them. None
    // for a literal with escapes, one that is not UTF-8 or not closed.
    static std::optional<std::string_view> PlainLiteral(std::string_view json) noexcept;

private:
    std::string _asString;
};

class TIJsonNumber final : public TIJsonValueBase, public virtual IJsonNumber {
public:
    explicit TIJsonNumber(double value) : _asFloat(value) {}
    static IJsonElementPtr Create(double value) { return std::make_shared<TIJsonNumber>(value); }
    // An integer makes an integer element.
    static IJsonElementPtr Create(std::int64_t value);
    TEJsonElementKind Kind() const noexcept override { return TEJsonElementKind::Number; }
    const char* ClassName() const noexcept override { return "TIJsonNumber"; }
    std::string GetAsString() const override { return Encode(_asFloat); }
    double GetAsFloat() const override { return _asFloat; }
    std::int64_t GetAsInteger() const override;
    double AsFloat() const noexcept { return _asFloat; }
    void AppendJson(std::string& out) const override { AppendEncoded(out, _asFloat); }

    // The shortest text that reads back to the same double, always with a
    // point: 10 gives "10.0", 0.001 "0.001", 1e300 "1.0e+300". A value that is
    // not finite raises EJsonException (JSON has no text for it).
    static std::string Encode(double value);
    static void AppendEncoded(std::string& out, double value);
    static std::string Encode(std::int64_t value) { return std::to_string(value); }
    // Optional sign, digits, point, signed or unsigned exponent, nothing else;
    // anything else, or a value beyond the double range, raises zel::ConvertError.
    static double Decode(std::string_view jsStr);

private:
    double _asFloat;
};

class TIJsonInteger final : public TIJsonValueBase, public virtual IJsonInteger {
public:
    explicit TIJsonInteger(std::int64_t value) : _asInt(value) {}
    static IJsonElementPtr Create(std::int64_t value) { return std::make_shared<TIJsonInteger>(value); }
    TEJsonElementKind Kind() const noexcept override { return TEJsonElementKind::Integer; }
    const char* ClassName() const noexcept override { return "TIJsonInteger"; }
    std::string GetAsString() const override { return Encode(_asInt); }
    double GetAsFloat() const override { return static_cast<double>(_asInt); }
    std::int64_t GetAsInteger() const override { return _asInt; }
    std::int64_t AsInteger() const noexcept { return _asInt; }
    void AppendJson(std::string& out) const override;

    static std::string Encode(std::int64_t value) { return std::to_string(value); }
    // A signed 64-bit integer (optional sign, digits); anything else or a value
    // out of range raises zel::ConvertError.
    static std::int64_t Decode(std::string_view jsStr);

private:
    std::int64_t _asInt;
};

class TIJsonArray final : public TIJsonElementBase, public virtual IJsonArrayWritable {
public:
    TIJsonArray() = default;
    explicit TIJsonArray(std::vector<IJsonElementPtr> items) : _list(std::move(items)) {}
    static std::shared_ptr<TIJsonArray> Create(std::initializer_list<IJsonElementPtr> items);
    static std::shared_ptr<TIJsonArray> Create(const std::function<void(TIJsonArray&)>& configure = nullptr);
    // Adopts the caller's elements.
    static std::shared_ptr<TIJsonArray> Wrap(std::vector<IJsonElementPtr> list);

    TEJsonElementKind Kind() const noexcept override { return TEJsonElementKind::Array; }
    const char* ClassName() const noexcept override { return "TIJsonArray"; }
    std::int32_t GetCount() const noexcept override { return static_cast<std::int32_t>(_list.size()); }
    std::int32_t Count() const noexcept { return GetCount(); }
    bool TryGetItem(std::int32_t key, IJsonElementPtr& element) const override;
    const std::vector<IJsonElementPtr>& GetAsListRO() const noexcept override { return _list; }
    void Add(IJsonElementPtr element) override { _list.push_back(std::move(element)); }
    void AddRange(const std::vector<IJsonElementPtr>& elements) override { InsertRange(GetCount(), elements); }
    void Insert(std::int32_t index, IJsonElementPtr element) override;
    void InsertRange(std::int32_t index, const std::vector<IJsonElementPtr>& elements) override;
    void Replace(std::int32_t key, IJsonElementPtr element) override;
    IJsonElementPtr Remove(std::int32_t index) override;
    std::vector<IJsonElementPtr>& GetAsList() noexcept override { return _list; }
    void AppendJson(std::string& out) const override;

private:
    std::vector<IJsonElementPtr> _list;
};

class TIJsonObject final : public TIJsonElementBase, public virtual IJsonObjectWritable {
public:
    explicit TIJsonObject(bool caseInsensitive = false) : _dict(caseInsensitive) {}
    static std::shared_ptr<TIJsonObject> Create(bool caseInsensitive = false,
                                                const std::function<void(TIJsonObject&)>& configure = nullptr);
    static std::shared_ptr<TIJsonObject> Create(bool caseInsensitive, const std::vector<Pair>& pairs);
    static std::shared_ptr<TIJsonObject> Create(const std::vector<Pair>& pairs) { return Create(false, pairs); }
    static std::shared_ptr<TIJsonObject> Wrap(TJsonDictionary dictionary);

    TEJsonElementKind Kind() const noexcept override { return TEJsonElementKind::Object; }
    const char* ClassName() const noexcept override { return "TIJsonObject"; }
    std::int32_t GetCount() const noexcept override { return _dict.Count(); }
    std::int32_t Count() const noexcept { return GetCount(); }
    bool TryGetItem(std::string_view key, IJsonElementPtr& element) const override;
    std::vector<std::string> GetKeys() const override;
    const TJsonDictionary& GetAsDictRO() const noexcept override { return _dict; }
    using IJsonObjectWritable::Replace;
    void Replace(std::string_view key, IJsonElementPtr element) override { _dict.Set(key, std::move(element)); }
    void ReplaceRange(const std::vector<Pair>& pairs) override;
    IJsonElementPtr Remove(std::string_view key) override;
    TJsonDictionary& GetAsDict() noexcept override { return _dict; }
    void AppendJson(std::string& out) const override;

private:
    TJsonDictionary _dict;
};

}  // namespace ZelXDK::Text::Json
