/*
 * Checks which names count as plain identifiers through a table of accepted and refused examples,
 * run under a UTF-8 locale, then that PlainIdentifier folds an accepted name to upper case and
 * raises a Usage error for a refused one.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "platform/db/DbError.h"
#include "platform/db/Identifier.h"

using namespace zel::db;

TEST(Identifier, PlainNamesPassAndAnythingThatCouldChangeTheSqlIsRefused) {
    struct Caso {
        std::string nome;
        bool ok;
    };
    // The last pair fixes the length limit: 63 characters pass, 64 do not.
    const Caso casi[] = {
        {"CLIENTI", true},  {"_ID", true},         {"RIGHE$2", true},        {"a", true},
        {"", false},        {"1ABC", false},       {"$X", false},            {"A B", false},
        {"T;DROP", false},  {"\"X\"", false},      {"A-B", false},           {"CITT\xC3\x80", false},
        {"\xE9T", false},   {std::string(63, 'A'), true},                    {std::string(64, 'A'), false},
    };
    // The answer must not follow the process locale (a Latin-1 letter is no identifier).
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    // Copied because the next setlocale call may overwrite the string returned by this one.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_CTYPE, "C.UTF-8");
    for (const Caso& c : casi) EXPECT_EQ(IsPlainIdentifier(c.nome), c.ok) << c.nome;
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(PlainIdentifier("righe_doc", "table"), "RIGHE_DOC");
    try {
        PlainIdentifier("a b", "table");
        ADD_FAILURE();
    } catch (const DbError& e) {
        EXPECT_EQ(e.Category(), ErrorCategory::Usage);
    }
}
