// The discount check's list and its release on a copy of the template company.
#include <gtest/gtest.h>

#include "app/documents/U_ControlloSconti.h"
#include "app/documents/testing/ScontiDoppi.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"

namespace zelvora {
namespace {

using test::C;

class ControlloScontiTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui(test::FattureScontoDoppio());
    }
    std::vector<int> Elencate() {
        std::vector<int> v;
        for (const TFatturaSconti& f : FattureDaControllare(amb)) v.push_back(f.ID_DOC);
        return v;
    }
};

// Only deferred invoices whose rows already took the customer's rate while the head
// discounts again are listed: not one taken as correct, nor one whose rows carry
// another rate, nor one without head discount, nor an immediate invoice, nor a
// customer without discount.
TEST_F(ControlloScontiTest, OnlyInvoicesDiscountedTwiceAreListedWithTheirValues) {
    const std::vector<TFatturaSconti> v = FattureDaControllare(amb);
    ASSERT_EQ(Elencate(), (std::vector<int>{201, 202}));
    const TFatturaSconti& f = v[1];
    EXPECT_EQ(f.NUMDOC, 6);
    ASSERT_TRUE(f.DATDOC);
    EXPECT_EQ(*f.DATDOC, zel::EncodeDate(2026, 3, 31));
    EXPECT_EQ(f.SCONTO_CLI, "5");
    EXPECT_EQ(f.SCONTO_CLI_C, C("5"));
    EXPECT_EQ(f.SCONTO, "5");
    EXPECT_EQ(f.TOTSCONTO, C("9.50"));
    EXPECT_EQ(f.SCONTOCAL, C("5"));
    EXPECT_EQ(f.PROBLEMA, 1);
    EXPECT_EQ(DomandaFatturaCorretta(f), "cosiderare corretto il documento n°6 del:31/03/2026");
}

TEST_F(ControlloScontiTest, AnInvoiceTakenAsCorrectLeavesTheListForGood) {
    ConsideraCorretta(amb, 201);
    EXPECT_EQ(Intero("select CP from DOCMAST where ID_DOC = 201"), 99);
    EXPECT_EQ(Intero("select CP from DOCMAST where ID_DOC = 202"), 0);  // null: the other one untouched
    EXPECT_EQ(Elencate(), (std::vector<int>{202}));
}

}  // namespace
}  // namespace zelvora
