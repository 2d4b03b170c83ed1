#pragma once
// One fuzz input through the JSON reader: as a document, token by token over a
// text reader, into a described record and as a remote exception. Errors of
// the input are expected; anything else (a crash, a hang, a round trip that
// changes the text) is a fault.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "libs/foundation/text/ZelXDK.Json.h"
#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.h"

namespace zel_json_fuzz {

enum class TEFuzzKind { None, Some, Many };
inline void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<TEFuzzKind>& d) {
    d.Name("TEFuzzKind", "Fuzz").Values({"None", "Some", "Many"});
}

struct TRFuzzRecord {
    std::int64_t Id = 0;
    std::uint8_t Small = 0;
    std::uint64_t Big = 0;
    double Value = 0;
    std::string Name;
    TEFuzzKind Kind = TEFuzzKind::None;
    std::vector<std::optional<std::int32_t>> List;
    std::vector<TRFuzzRecord> Children;
    ZelXDK::Text::Json::IJsonElementPtr Payload;
    ZelXDK::Json::IJsonInterpolatedExceptionPtr Error;
};
inline void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<TRFuzzRecord>& d) {
    d.Name("TRFuzzRecord", "Fuzz")
        .Field("Id", &TRFuzzRecord::Id)
        .Field("Small", &TRFuzzRecord::Small)
        .Field("Big", &TRFuzzRecord::Big)
        .Field("Value", &TRFuzzRecord::Value)
        .Field("Name", &TRFuzzRecord::Name)
        .Field("Kind", &TRFuzzRecord::Kind)
        .Field("List", &TRFuzzRecord::List)
        .Field("Children", &TRFuzzRecord::Children)
        .Field("Payload", &TRFuzzRecord::Payload)
        .Field("Error", &TRFuzzRecord::Error);
}

inline int FuzzOne(const std::uint8_t* data, std::size_t size) {
    namespace S = ZelXDK::Text::Json::Serialization;
    using ZelXDK::Text::Json::IJsonElementPtr;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.empty()) return 0;
    static const S::IJsonSerializationOptionsPtr setc = S::TIJsonSerializationOptions::Create([](auto& o) {
        o.SetPropNamingPolicy(S::TJsonDefaults::CamelCase());
        o.SetPropCaseInsensitive(true);
    });

    // A document read and written again reads back to the same text.
    try {
        auto e = S::JsonSerializer::Deserialize<IJsonElementPtr>(text);
        std::string once = S::JsonSerializer::SerializeToString(e);
        std::string twice = S::JsonSerializer::SerializeToString(S::JsonSerializer::Deserialize<IJsonElementPtr>(once));
        if (once != twice) std::abort();
    } catch (const std::exception&) {
    }
    // Token by token over a text reader (bounded: every token consumes input).
    try {
        ZelXDK::IO::TZelStringReader rd(text);
        S::TRJsonReader r(&rd);
        for (std::size_t i = 0; i <= text.size() && r.Next(); ++i) {
        }
    } catch (const std::exception&) {
    }
    try {
        auto rec = S::JsonSerializer::Deserialize<TRFuzzRecord>(text, setc);
        S::JsonSerializer::SerializeToString(rec, setc);
    } catch (const std::exception&) {
    }
    try {
        auto jex = S::JsonSerializer::Deserialize<ZelXDK::Json::IJsonInterpolatedExceptionPtr>(text, setc);
        ZelXDK::Json::EJsonInterpolatedException::TryRaise(jex);
    } catch (const std::exception&) {
    }
    return 0;
}

}  // namespace zel_json_fuzz
