// In-house points on a copy of the template company: a customer's balance, the
// choice of prizes against it, the contribution with and without VAT, and the
// prize line of the receipt.
#include <gtest/gtest.h>

#include "app/pos/U_PremiPunti.h"
#include "app/pos/U_RegCassaModello.h"
#include "app/records/testing/Fixture.h"

namespace zelvora {
namespace {

using test::C;

// Each test starts with item 701 at VAT code 7 and customer 8, on top of what the template company
// holds.
class PremiPuntiTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, CODA, ID_IVA, D) VALUES (701, 'Borsa', 'BORSA', 7, 0) MATCHING (ID_AAA)",
            "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30, ID_LISTINO, ID_LISTINO2) VALUES (8, 'Bianchi', '3000000008', 1, 0, 1, 0)",
        });
    }
};

// The saved points are passed in and the receipts' lines added: 15 + 120 + 80 - 100 = 115. The
// 1000 points belong to customer 9 and must not count. Customer 7 has no receipts here, and the
// missing sum has to come out as 0.
TEST_F(PremiPuntiTest, TheBalanceIsTheSavedPointsOfTheCustomerPlusTheReceipts) {
    Esegui({"INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI) VALUES (9001, 11, 8)",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI) VALUES (9002, 11, 8)",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI) VALUES (9003, 11, 9)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, TOT_PUNTI) VALUES (9101, 9001, 701, 120)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, TOT_PUNTI) VALUES (9102, 9001, 701, 80)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, TOT_PUNTI) VALUES (9103, 9002, 701, -100)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, TOT_PUNTI) VALUES (9104, 9003, 701, 1000)"});
    zel::db::Transaction tr(dati.Connessione());
    EXPECT_EQ(SaldoPuntiCliente(tr, 8, C("15")), C("115"));
    EXPECT_EQ(SaldoPuntiCliente(tr, 7, C("0")), C("0"));
}

// Scegli accepts a choice even beyond the balance; the excess shows in a negative Resto and in the
// text of Rifiuto, which the caller has to check. Here 500 - 300 - 250 = -50.
TEST(SceltaPremi, PrizesAreChosenOnceInOrderAndNeverBeyondTheBalance) {
    std::vector<TPremioPunti> premi(3);
    premi[0].SOGLIA_PUNTI = C("250");
    premi[1].SOGLIA_PUNTI = C("300");
    premi[2].SOGLIA_PUNTI = C("50");
    TSceltaPremi s(C("500"), premi);
    s.Scegli(1, true);
    s.Scegli(0, true);
    EXPECT_EQ(s.Resto(), C("-50"));
    EXPECT_EQ(s.Rifiuto(), "Punti esauriti, scegliere meno premi !");
    s.Scegli(0, false);
    EXPECT_EQ(s.Resto(), C("200"));
    // Taking back the 250 leaves 200, and an empty text means the choice can go ahead.
    EXPECT_EQ(s.Rifiuto(), "");
    s.Scegli(2, true);
    s.Scegli(2, false);
    s.Scegli(2, true);
    // Choosing a prize already chosen changes nothing: 300 + 50 = 350 points are used, not 400.
    s.Scegli(2, true);
    EXPECT_EQ(s.Lista(), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(s.PuntiUsati(), C("350"));
}

// Net is 12.20 / 1.22 = 10, and back again 10 x 1.22 = 12.20. The last argument is the number of
// decimals: 0.99 x 1.22 = 1.2078 is rounded to 1.21.
TEST(PrezzoPremio, TheContributionWithAndWithoutVat) {
    EXPECT_EQ(PrezzoNettoPremio(C("12.20"), C("22")), C("10"));
    EXPECT_EQ(PrezzoIvatoPremio(C("10"), C("22"), 2), C("12.20"));
    EXPECT_EQ(PrezzoIvatoPremio(C("0.99"), C("22"), 2), C("1.21"));
}

// A prize line spends its points per piece; the same prize again is one more piece.
TEST_F(PremiPuntiTest, APrizeLineSpendsItsPointsAndKeepsItsContributionsVat) {
    TAmbienteCassa a;
    a.Documento.Rec = RecordTest::amb;
    a.Documento.Attenzione = [this](const std::string& t) { avvisi.push_back(t); };
    TRegCassaModello m(a);
    m.AggiungiPremio(701, 0, C("300"), C("12.20"));
    // The points arrive with the opposite sign and another second argument, yet they join the same
    // line and are still spent, at -300 each.
    m.AggiungiPremio(701, 5, C("-300"), C("12.20"));
    ASSERT_EQ(m.DOCDET().size(), 1u);
    const TRigaScontrino& r = m.DOCDET()[0];
    EXPECT_EQ(r.CS, "P");
    EXPECT_EQ(r.PREMIO, 1);
    EXPECT_EQ(r.QUANTITA, C("2"));
    EXPECT_EQ(r.PUNTI, C("-300"));
    EXPECT_EQ(r.TOT_PUNTI, C("-600"));
    // Two pieces at 12.20 make 24.40, and taking out the 22 % VAT leaves 20 taxable.
    EXPECT_EQ(r.IMPORTO, C("24.40"));
    EXPECT_EQ(r.IMPONIBILE, C("20"));
    // The head carries the points of the whole receipt, negative when it spends them.
    EXPECT_EQ(m.DOCMAST()->DOCUMENTO_PUNTI, -600);
}

}  // namespace
}  // namespace zelvora
