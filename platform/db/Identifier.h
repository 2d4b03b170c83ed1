#pragma once
// The one check for a name that goes into SQL text unquoted-safe: ASCII letters,
// digits, '_' and '$', not starting with a digit or '$', at most 63 bytes (what
// Firebird names when unquoted). Locale-independent: no <cctype>, whose answers
// change with the process locale.
#include <string>
#include <string_view>

namespace zel::db {

constexpr bool IsIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
constexpr bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9') || c == '$'; }

bool IsPlainIdentifier(std::string_view name);
// The name in upper case (as Firebird stores it), or DbError (Usage) naming `what`.
std::string PlainIdentifier(std::string_view name, std::string_view what);

}  // namespace zel::db
