// The discount check's list and its release on a copy of the template company.
#include <gtest/gtest.h>

#include "app/documents/U_ControlloSconti.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"

namespace zelvora {
namespace {

using test::C;

// Deferred invoices: two whose rows already carry the customer's 5 % while the head
// discounts again (listed), and one of each kind the check must leave alone.
std::vector<std::string> FattureScontoDoppio() {
    const auto fattura = [](int id, int tipo, int num, const char* data, const char* scontoC, const char* totSconto,
                            const char* cp) {
        return "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC, SCONTO_CLI, SCONTO_CLI_C, SCONTO_CLI_TIPO, "
               "SCONTOC, SCONTO, TOTSCONTO, CP) VALUES (" +
               std::to_string(id) + ", " + std::to_string(tipo) + ", " + std::to_string(num) + ", '" + data +
               "', '5', " + scontoC + ", 0, 0, '5', " + totSconto + ", " + cp + ")";
    };
    const auto riga = [](int id, int fattura, const char* scontoCal) {
        return "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT, ID_AAA, MEMO, QUANTITA, PREZZO, SCONTOCAL) VALUES (" +
               std::to_string(id) + ", " + std::to_string(fattura) + ", " + std::to_string(fattura) +
               ", -1, 'riga', 1, 100, " + scontoCal + ")";
    };
    return {
        fattura(201, 10, 5, "2026-03-31", "5", "4.75", "0"),  // listed
        riga(2011, 201, "5"),
        fattura(202, 10, 6, "2026-03-31", "5", "9.50", "null"),  // listed: CP never set
        riga(2021, 202, "0"),
        riga(2022, 202, "5"),
        fattura(203, 10, 7, "2026-03-31", "5", "4.75", "99"),  // already taken as correct
        riga(2031, 203, "5"),
        fattura(204, 10, 8, "2026-03-31", "5", "4.75", "0"),  // the rows carry another rate
        riga(2041, 204, "3"),
        fattura(205, 10, 9, "2026-03-31", "5", "0", "0"),  // no head discount
        riga(2051, 205, "5"),
        fattura(206, 3, 10, "2026-03-31", "5", "4.75", "0"),  // an immediate invoice
        riga(2061, 206, "5"),
        fattura(207, 10, 11, "2026-03-31", "0", "4.75", "0"),  // the customer has no discount
        riga(2071, 207, "0"),
    };
}

class ControlloScontiTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui(FattureScontoDoppio());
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
