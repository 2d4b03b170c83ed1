/*
 * Checks the discount, rounding, VAT and text helpers as plain functions, then the named counters
 * on a company database. The first three tests need no fixture, while the last two use RecordTest
 * for its connection and SQL helpers. Every number is drawn inside a unit of work, and the stored
 * row or the numbers drawn by two threads show whether the counter kept step.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/records/U_Tipi_Per_Rec.h"
#include "app/records/testing/Fixture.h"

namespace zelvora::test {
namespace {

TEST(MyDBTest, DiscountChainsReadAsOnePercentage) {
    // Each part applies to what the one before left: 10+5 leaves 90, then 85.5, so 14.5. A minus
    // adds back, so 10-5 leaves 94.5, and a comma is a decimal sign.
    const struct {
        const char* catena;
        double atteso;
    } casi[] = {{"10+5", 14.5}, {"10 5", 14.5}, {"10,5", 10.5}, {"20+10+5", 31.6}, {"50+60", 80}, {"100", 0},
                {"abc", 0},     {"10%", 0},     {"", 0},        {"+", 0},           {"-", 0},     {"10+", 10},
                {"10-5", 5.5},  {"-10", -10},   {"++", 0}};
    for (const auto& c : casi) EXPECT_NEAR(MyDB::ParSconto(c.catena), c.atteso, 1e-9) << c.catena;
}

TEST(MyDBTest, Euro2RoundsHalvesAwayFromZeroAndScorporoIvaTakesTheVatOutOfAGrossAmount) {
    EXPECT_EQ(MyDB::Euro2(0.125L), C("0.13"));
    EXPECT_EQ(MyDB::Euro2(-0.125L), C("-0.13"));
    EXPECT_EQ(MyDB::Euro2(2.675L), C("2.68"));
    EXPECT_EQ(MyDB::Euro2(1.0049999L), C("1.00"));
    // The VAT is gross minus gross / (1 + rate), rounded to cents: 10 - 10 / 1.22 = 1.803, so
    // 1.80.
    const struct {
        const char *lordo, *aliquota, *iva;
    } casi[] = {{"122", "0.22", "22"}, {"10", "0.22", "1.80"}, {"100", "0.04", "3.85"}, {"1", "0.22", "0.18"},
                {"0", "0.22", "0"}};
    for (const auto& c : casi) EXPECT_EQ(MyDB::ScorporoIva(C(c.lordo), C(c.aliquota)), C(c.iva)) << c.lordo;
}

TEST(MyDBTest, FixedCapacityTextsKeepTheirFirstCharacters) {
    EXPECT_EQ(Taglia("perché sì", 6), "perché");
    // A length of 0 means no limit.
    EXPECT_EQ(Taglia("abc", 0), "abc");
    EXPECT_EQ(Taglia("ab", 5), "ab");
}

using MyDBDatabaseTest = RecordTest;

TEST_F(MyDBDatabaseTest, CountersGiveTheNumberBeforeTheStepAndNothingForAnUnknownName) {
    Esegui({"UPDATE NUMERATORI SET NUMERO = 41 WHERE TABELLA = 'AAA'"});
    UnitaDiLavoro(dati, [](zel::db::Transaction& tr) {
        // The name is matched without regard to case.
        EXPECT_EQ(MyDB::newN(tr, "aaa"), 41);
        EXPECT_EQ(MyDB::newN(tr, "AAA"), 42);
        EXPECT_EQ(MyDB::newN(tr, "NESSUNO"), 0);
    });
    EXPECT_EQ(Intero("SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'AAA'"), 43);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM NUMERATORI WHERE TABELLA = 'NESSUNO'"), 0);
}

TEST_F(MyDBDatabaseTest, CountersFromTwoConnectionsNeverRepeat) {
    // Two workstations take numbers at the same time: each its own connection.
    std::vector<int> a, b;
    auto prendi = [this](std::vector<int>& presi) {
        TSQLConnection c;
        c.SetDatabase(Company().Params(0).database);
        for (int i = 0; i < 25; ++i)
            UnitaDiLavoro(c, [&](zel::db::Transaction& tr) { presi.push_back(MyDB::newN(tr, "CCC")); });
        c.Close();
    };
    std::thread t1(prendi, std::ref(a)), t2(prendi, std::ref(b));
    t1.join();
    t2.join();
    std::vector<int> tutti = a;
    tutti.insert(tutti.end(), b.begin(), b.end());
    std::sort(tutti.begin(), tutti.end());
    EXPECT_EQ(std::adjacent_find(tutti.begin(), tutti.end()), tutti.end());
    EXPECT_EQ(tutti.size(), 50u);
    // Fifty distinct numbers spanning 49 leave no gap either.
    EXPECT_EQ(tutti.back() - tutti.front(), 49);
}

}  // namespace
}  // namespace zelvora::test
