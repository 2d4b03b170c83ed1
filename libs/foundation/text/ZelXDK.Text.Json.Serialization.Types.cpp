/*
 * Keeps the process-wide lookup of type descriptions, derives the JSON names of members and
 * flattens a type's inherited members for the converters. Descriptions arrive through Add once
 * they are filled in, and are then found by C++ type or by qualified name. Scalars made by
 * BuildScalar are returned to the caller without being registered here. Lookups share one lock,
 * while each description builds its own member list on first request.
 */
#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.Types.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <shared_mutex>
#include <unordered_map>

namespace ZelXDK::Text::Json::Serialization {

namespace {

struct Registry {
    std::shared_mutex lock;
    std::unordered_map<std::type_index, const TTypeInfo*> byType;
    std::map<std::string, const TTypeInfo*, std::less<>> byName;
};

// A local static is constructed on first call, thread-safely, so registration also works during
// static initialisation of other units.
Registry& TheRegistry() {
    static Registry r;
    return r;
}

// A name equal to the prefix does not match, so stripping never yields an empty name and Strip can
// read the character after the prefix.
bool StartsWithCase(std::string_view s, std::string_view prefix, bool ignoreCase) {
    if (s.size() <= prefix.size()) return false;
    return ignoreCase ? SameTextAscii(s.substr(0, prefix.size()), prefix) : s.substr(0, prefix.size()) == prefix;
}

// Removes the prefix when the name is longer and starts with it; with
// `checkNext` the character after it must not be a lower-case ASCII letter.
std::string_view Strip(std::string_view s, std::string_view prefix, bool ignoreCase, bool checkNext) {
    if (!StartsWithCase(s, prefix, ignoreCase)) return s;
    char next = s[prefix.size()];
    if (checkNext && next >= 'a' && next <= 'z') return s;
    return s.substr(prefix.size());
}

}  // namespace

// Only the address is stored, so the description must outlive the registry's users. With emplace,
// the first entry for a type or name wins and later duplicates are ignored.
void TJsonTypeRegistry::Add(const TTypeInfo& type) {
    Registry& r = TheRegistry();
    std::unique_lock guard(r.lock);
    r.byType.emplace(type.CppType, &type);
    r.byName.emplace(type.QualifiedName(), &type);
}

const TTypeInfo* TJsonTypeRegistry::Find(const std::type_info& cppType) {
    Registry& r = TheRegistry();
    std::shared_lock guard(r.lock);
    auto it = r.byType.find(std::type_index(cppType));
    return it == r.byType.end() ? nullptr : it->second;
}

const TTypeInfo* TJsonTypeRegistry::FindByName(std::string_view qualifiedName) {
    Registry& r = TheRegistry();
    std::shared_lock guard(r.lock);
    auto it = r.byName.find(qualifiedName);
    return it == r.byName.end() ? nullptr : it->second;
}

std::string JsonPascalFieldName(std::string_view name) { return std::string(Strip(name, "_", true, false)); }

// The strips run in sequence, each on the previous result: "jget_GetName" becomes "GetName", then
// "Name". "Settings" stays whole because a lower-case "t" follows "Set".
std::string JsonPascalPropName(std::string_view name) {
    std::string_view s = Strip(name, "jset_", true, false);
    s = Strip(s, "jget_", true, false);
    s = Strip(s, "Set", false, true);
    s = Strip(s, "Get", false, true);
    return std::string(s);
}

std::string JsonAsCamelCase(std::string_view name) {
    std::string s(name);
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] + 32);
    return s;
}

int TTypeInfo::Levels() const {
    // Called for its side effect: _levels is set while the flat list is built.
    FlatMembers();
    return _levels;
}

const std::vector<TTypeInfo::TFlatMember>& TTypeInfo::FlatMembers() const {
    // The list holds pointers into each Members vector, so no member may be added to this type or
    // its ancestors afterwards.
    std::call_once(_flatOnce, [this] {
        std::vector<const TTypeInfo*> chain;
        for (const TTypeInfo* t = this; t; t = t->Base()) chain.push_back(t);
        _levels = static_cast<int>(chain.size());
        for (TEMemberKind kind : {TEMemberKind::Field, TEMemberKind::Property})
            for (std::size_t level = 0; level < chain.size(); ++level)
                for (const TMemberInfo& m : chain[level]->Members)
                    if (m.Kind == kind) _flat.push_back({&m, static_cast<int>(level)});
    });
    return _flat;
}

namespace Detail {

std::string DemangledName(const std::type_info& type) {
    int status = 0;
    char* d = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string full = (status == 0 && d) ? d : type.name();
    std::free(d);
    // Drop the namespace: the unit name is given by the description.
    std::size_t depth = 0, cut = std::string::npos;
    // Only a "::" outside angle brackets moves the cut, so "A::Box<B::Item>" gives "Box<B::Item>".
    for (std::size_t i = 0; i < full.size(); ++i) {
        char c = full[i];
        if (c == '<') ++depth;
        if (c == '>' && depth > 0) --depth;
        if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') cut = i + 1;
    }
    return cut == std::string::npos ? full : full.substr(cut + 1);
}

TTypeInfo* BuildScalar(TETypeKind kind, const char* name, const std::type_info& type, std::uint8_t size,
                       bool isSigned, std::shared_ptr<void> (*newValue)()) {
    auto* info = new TTypeInfo;
    info->Kind = kind;
    info->Name = name;
    info->UnitName = "System";
    info->CppType = type;
    info->Size = size;
    info->Signed = isSigned;
    info->NewValue = newValue;
    return info;
}

}  // namespace Detail

}  // namespace ZelXDK::Text::Json::Serialization
