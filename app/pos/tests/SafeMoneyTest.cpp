// The till's side of the cash-handling machine on a real folder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/pos/U_SafeMoney.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that the "\r\n" endings checked below arrive unchanged on any platform; a
// file that is missing gives an empty string, not an error.
std::string Leggi(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SafeMoney, AmountsInNineDigitsOfCents) {
    // 12.50 is 1250 cents, so five zeros are put in front to reach nine digits.
    EXPECT_EQ(ImportoSafeMoney(zel::Currency::Parse("12.50")), "000001250");
    EXPECT_EQ(ImportoSafeMoney(zel::Currency()), "000000000");
    EXPECT_EQ(ImportoSafeMoney(zel::Currency::Parse("12345678.90")), "1234567890");  // longer: unpadded
}

TEST(SafeMoney, WithoutTheFolderNothingIsWrittenAndNobodyWaits) {
    zel::testing::TempDir d;
    bool atteso = false;
    const std::string assente = (d.Path() / "manca").string();
    // The lambda assigns and returns in one go: the flag would stay set if the wait were entered
    // even once.
    EXPECT_TRUE(PagamentoSafeMoney(assente, 1, zel::Currency::FromInt(5), [&] { return atteso = true; }));
    EXPECT_TRUE(PagamentoSafeMoney("", 1, zel::Currency::FromInt(5), [&] { return atteso = true; }));
    AnnullaSafeMoney(assente);
    EXPECT_FALSE(atteso);
    EXPECT_FALSE(fs::exists(assente));
}

TEST(SafeMoney, APaymentSeenWhileGivingUpIsNotWithdrawn) {
    zel::testing::TempDir d;
    const std::string c = d.Path().string();
    // The machine pays just as the cashier presses "Annulla".
    EXPECT_TRUE(PagamentoSafeMoney(c, 1, zel::Currency::FromInt(3), [&] {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the callback returns false.
        std::ofstream(d.Path() / "paid.txt") << "ok";
        return false;
    }));
    EXPECT_FALSE(fs::exists(d.Path() / "void.txt"));
    EXPECT_EQ(Leggi(d.Path() / "tobepaid.txt"), "000000300\r\n");
    // Not paid: withdrawn, and the payment stops.
    EXPECT_FALSE(PagamentoSafeMoney(c, 1, zel::Currency::FromInt(3), [] { return false; }));
    EXPECT_EQ(Leggi(d.Path() / "void.txt"), "000000000\r\n");
    // The first payment's paid.txt must not survive, or this second payment would count as paid.
    EXPECT_FALSE(fs::exists(d.Path() / "paid.txt"));
}

}  // namespace
}  // namespace zelvora
