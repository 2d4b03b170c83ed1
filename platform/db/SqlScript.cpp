/*
 * Cuts an SQL script into statements and runs them. SplitSqlScriptLines scans the text once,
 * passing over quoted text and comments so that terminators inside them do not count, and
 * classifies the pieces it cuts. SplitSqlScript keeps just the plain statements, dropping commits
 * and rollbacks, and RunSqlScript executes that list with one transaction per statement.
 */
#include "platform/db/SqlScript.h"

#include <algorithm>
#include <cctype>

#include "platform/db/Transaction.h"
#include "platform/db/internal/Fb.h"

namespace zel::db {

namespace {

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// Upper-cases the text and reduces runs of blanks to one space, so "set   term ^" becomes "SET
// TERM ^". The result serves matching only, since quoted text is changed too.
std::string UpperWords(std::string_view s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) { space = !out.empty(); continue; }
        if (space) out += ' ';
        space = false;
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Statement text without leading comments, for recognising tool commands.
std::string_view SkipLeadingComments(std::string_view s) {
    for (;;) {
        size_t i = 0;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        s.remove_prefix(i);
        if (s.substr(0, 2) == "--") {
            auto n = s.find('\n');
            s = n == std::string_view::npos ? std::string_view{} : s.substr(n + 1);
        } else if (s.substr(0, 2) == "/*") {
            auto n = s.find("*/");
            s = n == std::string_view::npos ? std::string_view{} : s.substr(n + 2);
        } else {
            return s;
        }
    }
}

bool IsToolCommand(const std::string& upper) {
    // SET GENERATOR and SET STATISTICS are SQL for the engine; other SET lines are taken as
    // commands of the script tool. The trailing blanks in the patterns keep longer words from
    // matching.
    if (upper.rfind("SET ", 0) == 0)
        return upper.rfind("SET GENERATOR ", 0) != 0 && upper.rfind("SET STATISTICS ", 0) != 0;
    return upper == "COMMIT" || upper == "COMMIT WORK" || upper == "ROLLBACK" || upper == "ROLLBACK WORK" ||
           upper.rfind("CONNECT ", 0) == 0 || upper.rfind("CREATE DATABASE ", 0) == 0 ||
           upper.rfind("INPUT ", 0) == 0;
}

}  // namespace

std::vector<std::string> SplitSqlScript(std::string_view script) {
    std::vector<std::string> out;
    for (auto& s : SplitSqlScriptLines(script))
        if (s.step == SqlScriptStep::Statement) out.push_back(std::move(s.text));
    return out;
}

std::vector<SqlScriptStatement> SplitSqlScriptLines(std::string_view script) {
    std::vector<SqlScriptStatement> out;
    std::string term = ";";
    size_t start = 0, i = 0;
    auto emit = [&](size_t end) {
        std::string_view raw = script.substr(start, end - start);
        std::string text = Trim(raw);
        std::string head = UpperWords(SkipLeadingComments(text));
        if (head.rfind("SET TERM ", 0) == 0) {
            // Read from text and not from head, whose upper case would alter a terminator
            // containing letters. "SET TERM ^" loses SET, then TERM, and leaves "^".
            std::string body = Trim(SkipLeadingComments(text));  // "SET <blanks> TERM <blanks> x"
            body = Trim(std::string_view(body).substr(3));
            term = Trim(std::string_view(body).substr(4));
            if (term.empty()) internal::ThrowUsage("SET TERM without a terminator");
        } else if (!head.empty()) {
            const SqlScriptStep step = head == "COMMIT" || head == "COMMIT WORK"       ? SqlScriptStep::Commit
                                       : head == "ROLLBACK" || head == "ROLLBACK WORK" ? SqlScriptStep::Rollback
                                                                                        : SqlScriptStep::Statement;
            if (step == SqlScriptStep::Statement && IsToolCommand(head)) return;
            // The line counts from the first non-blank character, which may begin a leading
            // comment: in "A;\n\nB" two newlines precede B, so its line is 3.
            size_t first = start;
            while (first < end && std::isspace(static_cast<unsigned char>(script[first]))) ++first;
            const int line = 1 + static_cast<int>(std::count(script.begin(), script.begin() + first, '\n'));
            out.push_back({std::move(text), line, step});
        }
    };
    while (i < script.size()) {
        const char c = script[i];
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < script.size()) {
                if (script[j] == c) {
                    // A doubled quote stays inside the literal, as in 'it''s'. An unclosed literal
                    // runs to the end of the script.
                    if (j + 1 < script.size() && script[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            i = j + 1;
            continue;
        }
        if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            auto n = script.find('\n', i);
            i = n == std::string_view::npos ? script.size() : n + 1;
            continue;
        }
        if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
            // Searching from i + 2 keeps the opening star from also serving as the closing one.
            auto n = script.find("*/", i + 2);
            i = n == std::string_view::npos ? script.size() : n + 2;
            continue;
        }
        if (script.compare(i, term.size(), term) == 0) {
            emit(i);
            i += term.size();
            start = i;
            continue;
        }
        ++i;
    }
    // The last statement needs no terminator; blanks or comments left over are dropped by emit.
    if (start < script.size()) emit(script.size());
    return out;
}

void RunSqlScript(Connection& connection, std::string_view script) {
    for (const auto& sql : SplitSqlScript(script)) {
        // A failure stops the script, with the statements before it already committed.
        Transaction tr(connection);
        tr.Execute(sql);
        tr.Commit();
    }
}

}  // namespace zel::db
