#pragma once
// The JSON serializer: values of described types (see
// ZelXDK.Text.Json.Serialization.Types.h) to JSON text and back, through the
// converters of the options' list (the last one that accepts a type wins).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.Tokens.h"
#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.Types.h"

namespace ZelXDK::Text::Json::Serialization {

enum class TEJsonNamingKind : std::uint8_t { Constant = 0, FieldName = 1, PropName = 2 };

class IJsonNamingPolicy {
public:
    virtual ~IJsonNamingPolicy() = default;
    virtual std::string GetName(TEJsonNamingKind kind, std::string_view name) const = 0;
};
using IJsonNamingPolicyPtr = std::shared_ptr<IJsonNamingPolicy>;

// Fields lose a leading "_"; properties lose "jset_", "jget_" (any case), then
// "Set" and "Get" when no lower-case letter follows; each strip at most once.
class TIJsonPascalCaseNamingPolicy : public IJsonNamingPolicy {
public:
    std::string GetName(TEJsonNamingKind kind, std::string_view name) const override;
};

// The Pascal-case name with a leading A-Z lowered ("ID" gives "iD").
class TIJsonCamelCaseNamingPolicy : public TIJsonPascalCaseNamingPolicy {
public:
    std::string GetName(TEJsonNamingKind kind, std::string_view name) const override;
    static std::string AsCamelCase(std::string_view text) { return JsonAsCamelCase(text); }
};

class IJsonSerializationOptions;
using IJsonSerializationOptionsPtr = std::shared_ptr<IJsonSerializationOptions>;

class IJsonConverter {
public:
    virtual ~IJsonConverter() = default;
    virtual bool CanConvert(const TTypeInfo& type, const IJsonSerializationOptions& opts) const = 0;
    virtual void Write(const TValue& value, TRJsonWriter& writer, const IJsonSerializationOptionsPtr& opts) const = 0;
    // Reads the value that starts at the reader's current token into `dest`
    // (storage of `type`); ends on the value's last token.
    virtual void Read(const TTypeInfo& type, TRJsonReader& reader, void* dest,
                      const IJsonSerializationOptionsPtr& opts) const = 0;
};
using IJsonConverterPtr = std::shared_ptr<IJsonConverter>;

class IJsonSerializationOptions {
public:
    virtual ~IJsonSerializationOptions() = default;
    // Scans the converter list from its end; null when none accepts the type.
    // A null type raises EArgumentNilException "TIJsonSerializationOptions.GetConverter\rtType".
    virtual const IJsonConverter* GetConverter(const TTypeInfo* type) const = 0;
    virtual const std::vector<IJsonConverterPtr>& GetConvertersRO() const = 0;
    virtual IJsonNamingPolicyPtr GetPropNamingPolicy() const = 0;
    virtual bool GetPropCaseInsensitive() const = 0;
    virtual bool GetWriteIndented() const = 0;
    virtual const std::string& GetWriteIndentedUsing() const = 0;
    // The public class "T" + name of the interface in the interface's unit, when described.
    virtual const TTypeInfo* TryGetDefaultImplementation(const TTypeInfo& interfaceType) const = 0;

    // The options seen through another interface: this object, or the parent
    // of a contextual wrapper.
    template <class I>
    I* TryCast() {
        for (IJsonSerializationOptions* o = this; o; o = o->Parent())
            if (auto* p = dynamic_cast<I*>(o)) return p;
        return nullptr;
    }

protected:
    virtual IJsonSerializationOptions* Parent() const noexcept { return nullptr; }
};

class IJsonSerializationOptionsWritable : public virtual IJsonSerializationOptions {
public:
    virtual std::vector<IJsonConverterPtr>& GetConverters() = 0;
    virtual void SetPropNamingPolicy(IJsonNamingPolicyPtr policy) = 0;
    virtual void SetPropCaseInsensitive(bool value) = 0;
    virtual void SetWriteIndented(bool value) = 0;
    // Blanks and tabs only, else EArgumentException
    // "Sono ammessi soltanto caratteri di spaziatura e tabulazione." (old value kept).
    virtual void SetWriteIndentedUsing(std::string value) = 0;
};

class TIJsonSerializationOptions final : public IJsonSerializationOptionsWritable {
public:
    // Defaults: a copy of the default converters, Pascal case, case-sensitive,
    // compact, two blanks of indentation.
    TIJsonSerializationOptions();
    static std::shared_ptr<TIJsonSerializationOptions> Create(
        const std::function<void(TIJsonSerializationOptions&)>& configure = nullptr);
    static std::shared_ptr<TIJsonSerializationOptions> WithIndentation(std::string indent);

    const IJsonConverter* GetConverter(const TTypeInfo* type) const override;
    const std::vector<IJsonConverterPtr>& GetConvertersRO() const override { return _converters; }
    IJsonNamingPolicyPtr GetPropNamingPolicy() const override { return _propNamingPolicy; }
    bool GetPropCaseInsensitive() const override { return _propCaseInsensitive; }
    bool GetWriteIndented() const override { return _writeIndented; }
    const std::string& GetWriteIndentedUsing() const override { return _writeIndentedUsing; }
    const TTypeInfo* TryGetDefaultImplementation(const TTypeInfo& interfaceType) const override;

    std::vector<IJsonConverterPtr>& GetConverters() override { return _converters; }
    void SetPropNamingPolicy(IJsonNamingPolicyPtr policy) override { _propNamingPolicy = std::move(policy); }
    void SetPropCaseInsensitive(bool value) override { _propCaseInsensitive = value; }
    void SetWriteIndented(bool value) override { _writeIndented = value; }
    void SetWriteIndentedUsing(std::string value) override;

private:
    std::vector<IJsonConverterPtr> _converters;
    IJsonNamingPolicyPtr _propNamingPolicy;
    bool _propCaseInsensitive = false;
    bool _writeIndented = false;
    std::string _writeIndentedUsing = "  ";
};

// Answers every question by asking its parent; converters derive from it to
// pass per-call state down to nested values.
class TIJsonContextualOptions : public virtual IJsonSerializationOptions {
public:
    // A null parent raises EArgumentNilException "TIJsonContextualOptions\parent".
    explicit TIJsonContextualOptions(IJsonSerializationOptionsPtr parent);

    const IJsonConverter* GetConverter(const TTypeInfo* type) const override { return _parent->GetConverter(type); }
    const std::vector<IJsonConverterPtr>& GetConvertersRO() const override { return _parent->GetConvertersRO(); }
    IJsonNamingPolicyPtr GetPropNamingPolicy() const override { return _parent->GetPropNamingPolicy(); }
    bool GetPropCaseInsensitive() const override { return _parent->GetPropCaseInsensitive(); }
    bool GetWriteIndented() const override { return _parent->GetWriteIndented(); }
    const std::string& GetWriteIndentedUsing() const override { return _parent->GetWriteIndentedUsing(); }
    const TTypeInfo* TryGetDefaultImplementation(const TTypeInfo& interfaceType) const override {
        return _parent->TryGetDefaultImplementation(interfaceType);
    }

protected:
    IJsonSerializationOptions* Parent() const noexcept override { return _parent.get(); }

private:
    IJsonSerializationOptionsPtr _parent;
};

// Converter of one C++ type T; also accepts types whose base chain reaches T.
template <class T>
class TIJsonConverter : public IJsonConverter {
public:
    bool CanConvert(const TTypeInfo& type, const IJsonSerializationOptions&) const override {
        for (const TTypeInfo* t = &type; t; t = t->Base())
            if (t == &TypeOf<T>()) return true;
        return false;
    }
    void Write(const TValue& value, TRJsonWriter& writer, const IJsonSerializationOptionsPtr& opts) const override {
        if (value.Type == &TypeOf<T>()) return OnWrite(*static_cast<const T*>(value.Ptr), writer, opts);
        std::shared_ptr<void> up = UpTo(*value.Type, value.Ptr);
        OnWrite(*static_cast<const T*>(up.get()), writer, opts);
    }
    void Read(const TTypeInfo& type, TRJsonReader& reader, void* dest,
              const IJsonSerializationOptionsPtr& opts) const override {
        T value = OnRead(type, reader, opts);
        if (&type == &TypeOf<T>()) {
            *static_cast<T*>(dest) = std::move(value);
            return;
        }
        DownFrom(type, &value, dest);
    }

protected:
    virtual void OnWrite(const T& value, TRJsonWriter& writer, const IJsonSerializationOptionsPtr& opts) const = 0;
    virtual T OnRead(const TTypeInfo& type, TRJsonReader& reader, const IJsonSerializationOptionsPtr& opts) const = 0;

private:
    std::shared_ptr<void> UpTo(const TTypeInfo& type, const void* holder) const;
    void DownFrom(const TTypeInfo& type, const void* holder, void* dest) const;
};

namespace Detail {
// Walks holder conversions along the base chain (see TTypeInfo::ToBase).
std::shared_ptr<void> ConvertUp(const TTypeInfo& from, const void* holder, const TTypeInfo& to);
void ConvertDown(const TTypeInfo& to, void* dest, const TTypeInfo& from, const void* holder);
}  // namespace Detail

template <class T>
std::shared_ptr<void> TIJsonConverter<T>::UpTo(const TTypeInfo& type, const void* holder) const {
    return Detail::ConvertUp(type, holder, TypeOf<T>());
}

template <class T>
void TIJsonConverter<T>::DownFrom(const TTypeInfo& type, const void* holder, void* dest) const {
    Detail::ConvertDown(type, dest, TypeOf<T>(), holder);
}

// The circular-reference path of one top-level write.
class IJsonCircularRefContext : public virtual IJsonSerializationOptions {
public:
    virtual bool TryBeginRef(const void* instance) = 0;
    // Raises EJsonException "Rilevato un riferimento circolare durante la
    // serializzazione di %s (%p)." when the instance is already on the path.
    virtual void BeginRef(const void* instance, const TTypeInfo& type) = 0;
    virtual void EndRef(const void* instance) = 0;
};

class TIJsonCircularRefDetectorOptions final : public TIJsonContextualOptions, public IJsonCircularRefContext {
public:
    using TIJsonContextualOptions::TIJsonContextualOptions;
    bool TryBeginRef(const void* instance) override;
    void BeginRef(const void* instance, const TTypeInfo& type) override;
    void EndRef(const void* instance) override;

private:
    std::vector<const void*> _pointers;
};

// The default converter list, in order of registration (a later one wins):
// objects (records, classes, interfaces), arrays, enumerations (ordinals),
// text, TGUID, floating point, integers (range-checked into the member's own
// type), Boolean, TUtcDateTime, zel::TDateTime, nullable holders (std::optional
// and Nullable), document
// elements (IJsonElement and its interfaces).

// An enumeration converter that writes names through a naming policy (the
// default list has one without policy: ordinals).
IJsonConverterPtr MakeJsonEnumConverter(IJsonNamingPolicyPtr namingPolicy);

class TJsonDefaults {
public:
    static const std::vector<IJsonConverterPtr>& Converters();
    static const IJsonNamingPolicyPtr& PascalCase();
    static const IJsonNamingPolicyPtr& CamelCase();
    // Made on first use and kept for the life of the process.
    static const IJsonSerializationOptionsPtr& Options();
    // The element converter on its own (used to skip unknown members).
    static const IJsonConverter& ElementConverter();
};

class JsonSerializer {
public:
    // A value without type raises EArgumentNilException "JsonSerializer.Serialize\value".
    static void Serialize(const TValue& value, TRJsonWriter& writer, const IJsonSerializationOptionsPtr& opts = nullptr);
    // Reads from the reader's current token into dest (storage of type).
    static void Deserialize(const TTypeInfo* type, TRJsonReader& reader, void* dest,
                            const IJsonSerializationOptionsPtr& opts = nullptr);
    // `capacity`: room taken for the text at once (a text of known size is not grown step by step).
    static std::string SerializeToString(const TValue& value, const IJsonSerializationOptionsPtr& opts = nullptr,
                                         std::size_t capacity = 0);
    // An empty text raises EArgumentNilException "JsonSerializer.Deserialize\json".
    // What follows the first complete value is not read.
    static void Deserialize(const TTypeInfo* type, std::string_view json, void* dest,
                            const IJsonSerializationOptionsPtr& opts = nullptr);

    template <class T>
    static std::string SerializeToString(const T& value, const IJsonSerializationOptionsPtr& opts = nullptr) {
        return SerializeToString(TValue::From(value), opts);
    }
    template <class T>
    static void Serialize(const T& value, TRJsonWriter& writer, const IJsonSerializationOptionsPtr& opts = nullptr) {
        Serialize(TValue::From(value), writer, opts);
    }
    template <class T>
    static T Deserialize(std::string_view json, const IJsonSerializationOptionsPtr& opts = nullptr) {
        T value{};
        Deserialize(&TypeOf<T>(), json, &value, opts);
        return value;
    }
    template <class T>
    static T Deserialize(TRJsonReader& reader, const IJsonSerializationOptionsPtr& opts = nullptr) {
        T value{};
        Deserialize(&TypeOf<T>(), reader, &value, opts);
        return value;
    }
};

}  // namespace ZelXDK::Text::Json::Serialization
