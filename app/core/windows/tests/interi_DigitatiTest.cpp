// The one rule for a whole number typed in a box: the Italian and keypad forms
// are read, anything else is refused rather than cut to its leading digits or 0.
#include <gtest/gtest.h>

#include <optional>

#include "app/core/windows/U_ImportiDigitati.h"

namespace {

TEST(InteroDigitato, ReadsWholeNumbersAndRefusesEverythingElse) {
    const struct {
        const char* testo;
        std::optional<int> atteso;
    } casi[] = {
        {"", 0},          {"   ", 0},         {"12", 12},        {" 7 ", 7},        {"-3", -3},
        {"1.000", 1000},  {"1.500.000", 1500000}, {"0", 0},      {"2,0", 2},        {"12x", std::nullopt},
        {"x12", std::nullopt}, {"2,5", std::nullopt}, {"0.5", std::nullopt}, {"1e3", std::nullopt},
        {"1,000.00", std::nullopt}, {"3000000000", std::nullopt}, {"abc", std::nullopt}, {"1 2", 12},
    };
    for (const auto& c : casi) EXPECT_EQ(zelvora::InteroDigitato(c.testo), c.atteso) << '"' << c.testo << '"';
}

TEST(InteroDigitato, TheWarningNamesTheFieldAndTheText) {
    EXPECT_EQ(zelvora::ValoreNonValido("Giorno", " 12x "), "Valore non valido per Giorno: 12x");
}

}  // namespace
