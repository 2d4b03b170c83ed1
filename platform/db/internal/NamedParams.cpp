/*
 * Rewrites SQL with named parameters into the positional form in one left-to-right pass. The first
 * words of the statement decide whether names are replaced at all; then quoted text and comments
 * are copied whole, and each name found outside them becomes a question mark. The names are kept
 * beside the SQL in the order of the marks, so values can be bound by position.
 */
#include "platform/db/internal/NamedParams.h"

#include <cctype>

#include "platform/db/Identifier.h"

namespace zel::db::internal {

namespace {

bool IsNameStart(char c) { return IsIdentifierStart(c); }
bool IsNameChar(char c) { return IsIdentifierChar(c); }

// Length of the literal, quoted identifier or comment starting at i, 0 if none.
size_t SkipOpaque(std::string_view s, size_t i) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
        size_t j = i + 1;
        while (j < s.size()) {
            if (s[j] == c) {
                // 'it''s' is one literal of 7 characters: stopping at the inner quote would expose
                // its tail as SQL.
                if (j + 1 < s.size() && s[j + 1] == c) { j += 2; continue; }  // doubled quote
                return j + 1 - i;
            }
            ++j;
        }
        return s.size() - i;  // unterminated: let the engine report it
    }
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
        size_t j = s.find('\n', i);
        return (j == std::string_view::npos ? s.size() : j) - i;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
        size_t j = s.find("*/", i + 2);
        return (j == std::string_view::npos ? s.size() : j + 2) - i;
    }
    return 0;
}

std::string Upper(std::string_view s) {
    std::string r(s);
    for (auto& ch : r) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return r;
}

// First two words of the statement, upper case, skipping blanks and comments.
std::string LeadingWords(std::string_view s) {
    std::string out;
    size_t i = 0;
    int words = 0;
    while (i < s.size() && words < 2) {
        if (std::isspace(static_cast<unsigned char>(s[i]))) { ++i; continue; }
        // Quotes are not skipped here: they fall through to the word scan, match no name character
        // and end it.
        if (size_t n = SkipOpaque(s, i); n && s[i] != '\'' && s[i] != '"') { i += n; continue; }
        size_t j = i;
        while (j < s.size() && IsNameChar(s[j])) ++j;
        if (j == i) break;
        if (!out.empty()) out += ' ';
        out += Upper(s.substr(i, j - i));
        i = j;
        ++words;
    }
    return out;
}

bool HasPsqlBody(std::string_view sql) {
    const std::string w = LeadingWords(sql);
    const std::string first = w.substr(0, w.find(' '));
    // EXECUTE alone is not enough: EXECUTE PROCEDURE P(:A) still has its parameter replaced.
    return first == "CREATE" || first == "ALTER" || first == "RECREATE" || w == "EXECUTE BLOCK";
}

}  // namespace

ParsedSql ParseNamedParams(std::string_view sql) {
    ParsedSql out;
    const bool substitute = !HasPsqlBody(sql);
    out.sql.reserve(sql.size());
    size_t i = 0;
    while (i < sql.size()) {
        if (size_t n = SkipOpaque(sql, i)) {
            out.sql.append(sql.substr(i, n));
            i += n;
            continue;
        }
        const char c = sql[i];
        if (c == '?') {
            // Recorded even when names are left alone, so positions has one entry per mark outside
            // quotes and comments.
            out.positions.emplace_back();
            out.sql += c;
            ++i;
            continue;
        }
        if (substitute && c == ':' && i + 1 < sql.size() && IsNameStart(sql[i + 1]) &&
            (i == 0 || !IsNameChar(sql[i - 1]))) {
            size_t j = i + 1;
            while (j < sql.size() && IsNameChar(sql[j])) ++j;
            // A repeated name gets one entry per use: A=:id OR B=:ID gives A=? OR B=? with ID, ID.
            out.positions.push_back(Upper(sql.substr(i + 1, j - i - 1)));
            out.sql += '?';
            i = j;
            continue;
        }
        out.sql += c;
        ++i;
    }
    return out;
}

}  // namespace zel::db::internal
