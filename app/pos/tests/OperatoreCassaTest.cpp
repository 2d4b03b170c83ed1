// The drawer counts of the till operators: totals, the CSV log and the coins
// carried from a closing to the next opening.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/pos/U_OperatoreCassa.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

// The counters run from the largest denomination to the smallest, so index 7 is the 2 euro coin
// and 9 the 50 cent one. 3 x 2 + 5 x 0,50 = 8,5: the text uses a comma and drops trailing zeros,
// and an empty drawer gives "0".
TEST(OperatoreCassa, TotalsInThePlainNotation) {
    TConteggioCassa c;
    c.N[0] = 1;   // 500
    c.N[14] = 2;  // 0,01
    EXPECT_EQ(NumeroSemplice(c.Totale()), "500,02");
    TConteggioCassa m;
    m.N[7] = 3;  // 2 euro
    m.N[9] = 5;  // 0,50
    EXPECT_EQ(NumeroSemplice(m.Totale()), "8,5");
    EXPECT_EQ(NumeroSemplice(TConteggioCassa{}.Totale()), "0");
}

// The header is written only when the log is new, so the second count adds just its own line. The
// totals are 2 x 20 = 40 and 500 + 3 x 2 + 5 x 0,50 = 508,5.
TEST(OperatoreCassa, AnOpeningAndAClosingLogTwoLinesUnderOneHeaderAndCarryTheCoins) {
    zel::testing::TempDir dir;
    const std::string csv = dir.File("7.csv"), ini = dir.File("7.ini");
    // First opening: no coin file, every counter at 0.
    EXPECT_EQ(LeggiMonete(ini).N, TConteggioCassa{}.N);
    TConteggioCassa apertura;
    apertura.N[4] = 2;  // 2 x 20
    // A TDateTime is days with the time as a fraction, so date and time are simply added.
    AccodaConteggio(csv, zel::TDateTime{zel::EncodeDate(2026, 3, 10).Val + zel::EncodeTime(8, 30, 0, 0).Val}, apertura);
    TConteggioCassa chiusura;
    chiusura.N[0] = 1;
    chiusura.N[7] = 3;
    chiusura.N[9] = 5;
    AccodaConteggio(csv, zel::TDateTime{zel::EncodeDate(2026, 3, 10).Val + zel::EncodeTime(19, 0, 5, 0).Val}, chiusura);
    ScriviMonete(ini, chiusura);

    std::ifstream in(csv);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(),
              "Data;500;200;100;50;20;10;5;2;1;50c;20c;10c;5c;2c;1c;Totale\r\n"
              "10/03/2026 08:30:00;0;0;0;0;2;0;0;0;0;0;0;0;0;0;0;40\r\n"
              "10/03/2026 19:00:05;1;0;0;0;0;0;0;3;0;5;0;0;0;0;0;508,5\r\n");
    // The next opening proposes the coins only.
    const TConteggioCassa dopo = LeggiMonete(ini);
    EXPECT_EQ(dopo.N[7], 3);
    EXPECT_EQ(dopo.N[9], 5);
    // The 500 note was in the closing count but is not carried over, unlike the coins.
    EXPECT_EQ(dopo.N[0], 0);
}

// The folder "manca" does not exist. The failure has to reach the caller as an exception, or a
// count would be lost unnoticed.
TEST(OperatoreCassa, AFolderThatCannotBeWrittenIsAnError) {
    zel::testing::TempDir dir;
    EXPECT_THROW(AccodaConteggio(dir.File("manca/7.csv"), zel::Now(), {}), std::runtime_error);
}

}  // namespace
}  // namespace zelvora

namespace zelvora {
namespace {

// Hashing the same phrase twice gives two texts, so a stored password can only be checked through
// VerificaPasswordOperatore, never by comparing hashes. The result must not exceed the 50
// characters of the column.
TEST(OperatoreCassa, PasswordsAreSaltedHashesThatFitTheColumn) {
    const std::string a = HashPasswordOperatore("segreta"), b = HashPasswordOperatore("segreta");
    EXPECT_NE(a, b);  // salted
    EXPECT_LE(a.size(), 50u);
    EXPECT_EQ(a.find("segreta"), std::string::npos);
    EXPECT_FALSE(PasswordOperatoreInChiaro(a));
    // Stored value, typed phrase, expected outcome. Values still stored in clear are compared as
    // they are, while an empty stored password is not opened by an empty phrase.
    const struct {
        std::string memorizzata, digitata;
        bool ok;
    } casi[] = {
        {a, "segreta", true}, {a, "Segreta", false}, {a, "", false},
        {"vecchia", "vecchia", true}, {"vecchia", "vecchi", false},  // still in clear
        {"", "", false}, {"$p5$rotta", "x", false},
    };
    for (const auto& c : casi) EXPECT_EQ(VerificaPasswordOperatore(c.memorizzata, c.digitata), c.ok) << c.memorizzata;
}

}  // namespace
}  // namespace zelvora
