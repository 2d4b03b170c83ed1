// The depreciation plan by type: amounts, percentages, dates, the closing row.
#include <gtest/gtest.h>

#include "app/vat/U_PianoAmmortamento.h"

namespace {

using zel::Currency;
using zel::EncodeDate;

// Builds depreciation plans from an amount, a start date, a type and two percentages, and compares
// them row by row with tables worked out by hand. C turns decimal text into Currency for amounts
// and percentages alike, so the comparisons are exact. The tests cover the split over the years,
// the row that closes the plan, the degenerate inputs and the rounding to cents.
Currency C(const char* s) { return Currency::Parse(s); }

TEST(PianoAmmortamento, EachTypeDepreciatesTheWholeAmountInItsYears) {
    // quote and perc hold one entry per expected row. Type 0 halves the first year: 20 % of 1000
    // gives 100, four times 200, then the remaining 100. Type 1 doubles the rate after the first
    // year, and what is left caps the row: at 60 % the second takes 400, not 1200.
    struct Caso {
        int tipo;
        const char *importo, *o, *x;
        std::vector<const char*> quote, perc;
    };
    const Caso casi[] = {
        {0, "1000", "20", "0", {"100", "200", "200", "200", "200", "100"}, {"10", "20", "20", "20", "20", "10"}},
        {1, "1000", "20", "0", {"200", "400", "400"}, {"20", "40", "40"}},
        {1, "1000", "60", "0", {"600", "400"}, {"60", "40"}},
        {2, "1000", "20", "40", {"300", "400", "300"}, {"30", "40", "30"}},
        {3, "1000", "25", "0", {"250", "250", "250", "250"}, {"25", "25", "25", "25"}},
        {3, "1000", "100", "0", {"1000"}, {"100"}},
        {4, "1000", "0", "0", {"1000"}, {"100"}},
        // Half of 15 % is 7.50 %, on the amount as on the percentage.
        {0, "1000", "15", "0", {"75", "150", "150", "150", "150", "150", "150", "25"},
         {"7.5", "15", "15", "15", "15", "15", "15", "2.5"}},
        // A yearly amount that rounds to nothing closes the plan with the rest.
        {0, "0.01", "20", "0", {"0", "0.01"}, {"10", "90"}},
        {0, "500", "0", "0", {"0", "500"}, {"0", "100"}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::to_string(c.tipo) + " " + c.importo + " " + c.o);
        const auto righe = zelvora::PianoAmmortamento(C(c.importo), EncodeDate(2023, 5, 10), c.tipo, C(c.o), C(c.x));
        // Must stop the test on a mismatch, because the loop indexes quote and perc by row and
        // back() needs a row to exist.
        ASSERT_EQ(righe.size(), c.quote.size());
        for (std::size_t i = 0; i < righe.size(); ++i) {
            EXPECT_EQ(righe[i].N, static_cast<int>(i) + 1);
            // Rows are dated at the end of each calendar year, starting with the year of the 10
            // May date passed in.
            EXPECT_EQ(righe[i].data, EncodeDate(2023 + static_cast<int>(i), 12, 31));
            EXPECT_EQ(righe[i].importo, C(c.quote[i])) << i;
            EXPECT_EQ(righe[i].Aliq, C(c.perc[i])) << i;
        }
        EXPECT_EQ(righe.back().Acc, C(c.importo));
        EXPECT_EQ(righe.back().Residuo, Currency());
    }
}

TEST(PianoAmmortamento, NoAmountGivesTheFirstRowOnlyAndAnUnknownTypeNothing) {
    const auto zero = zelvora::PianoAmmortamento(Currency(), EncodeDate(2023, 1, 1), 0, C("20"), Currency());
    // A zero amount still yields one row, which the next check reads.
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_EQ(zero[0].importo, Currency());
    EXPECT_TRUE(zelvora::PianoAmmortamento(C("1000"), EncodeDate(2023, 1, 1), 5, C("20"), Currency()).empty());
}

TEST(PianoAmmortamento, AmountsRoundTheExactProductToCents) {
    // 333.33 × 0.125 / 2 = 20.8331 → 20.83; 333.33 × 0.125 = 41.66625 → 41.67.
    const auto righe = zelvora::PianoAmmortamento(C("333.33"), EncodeDate(2023, 1, 1), 0, C("12.5"), Currency());
    ASSERT_GE(righe.size(), 2u);
    EXPECT_EQ(righe[0].importo, C("20.83"));
    // The percentage is half of 12.5 itself, not worked back from the rounded amount: 20.83 /
    // 333.33 would give about 6.2491.
    EXPECT_EQ(righe[0].Aliq, C("6.25"));
    EXPECT_EQ(righe[1].importo, C("41.67"));
}

}  // namespace
