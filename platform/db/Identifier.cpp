/*
 * Decides by ASCII ranges alone whether a name can stand unquoted in SQL, and folds accepted names
 * to upper case.
 */
#include "platform/db/Identifier.h"

#include <fmt/format.h>

#include "platform/db/DbError.h"

namespace zel::db {

bool IsPlainIdentifier(std::string_view name) {
    if (name.empty() || name.size() > 63 || !IsIdentifierStart(name[0])) return false;
    for (char c : name)
        if (!IsIdentifierChar(c)) return false;
    return true;
}

std::string PlainIdentifier(std::string_view name, std::string_view what) {
    if (!IsPlainIdentifier(name))
        throw DbError(ErrorCategory::Usage, fmt::format("{} '{}' is not a plain identifier", what, name));
    std::string out(name);
    // Non-ASCII bytes were refused above, so subtracting 32 suffices: 'a' (97) becomes 'A' (65).
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

}  // namespace zel::db
