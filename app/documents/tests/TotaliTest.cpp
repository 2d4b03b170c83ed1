// The totals engine on hand-made documents (no database) and Ctotali on a copy
// of the template company.
#include <gtest/gtest.h>

#include "app/documents/U_totali.h"
#include "app/records/testing/Fixture.h"

namespace zelvora {
namespace {

zel::Currency C(const char* s) { return zel::Currency::Parse(s); }

TDatiTotali Base() {
    TDatiTotali d;
    d.ID_CLI = 1;
    d.Aliquota = [](int id) {
        switch (id) {
            case 22: return TAliquotaTotali{C("22"), false, false};
            case 10: return TAliquotaTotali{C("10"), false, false};
            case 4: return TAliquotaTotali{C("4"), false, false};
            case 50: return TAliquotaTotali{C("0"), true, true};   // exempt, stamp charged
            case 51: return TAliquotaTotali{C("0"), true, false};  // exempt, stamp not charged
            default: return TAliquotaTotali{};
        }
    };
    d.BolloImporto = C("2");
    d.BolloSoglia = C("77.47");
    d.BolloIdIva = 50;
    return d;
}

TRigaTotali Riga(int iva, const char* imponibile, const char* importo = "0") {
    TRigaTotali r;
    r.ID_IVA = iva;
    r.IMPONIBILE = C(imponibile);
    r.IMPORTO = C(importo);
    return r;
}

TEST(Totali, VatIsComputedOncePerRateOnTheSum) {
    TDatiTotali d = Base();
    d.Righe = {Riga(22, "10.02"), Riga(22, "10.02")};
    const TRisultatoTotali r = CalcolaTotaliDocumento(d);
    ASSERT_EQ(r.AccIVA.size(), 1u);
    EXPECT_EQ(r.AccIVA[0].IMPONIBILE, C("20.04"));
    EXPECT_EQ(r.AccIVA[0].IVA, C("4.41"));  // per row it would be 2 x 2.20
    EXPECT_EQ(r.TOTALEFATTURA, C("24.45"));
    EXPECT_EQ(r.TOTALEDAPAGARE, C("24.45"));
}

TEST(Totali, VatInclusiveDocumentSplitsTheGross) {
    TDatiTotali d = Base();
    d.IvaInc = true;
    d.Righe = {Riga(22, "0", "122")};
    const TRisultatoTotali r = CalcolaTotaliDocumento(d);
    EXPECT_EQ(r.TOTIVA, C("22"));
    EXPECT_EQ(r.TOTIMPONIBILE, C("100"));
    EXPECT_EQ(r.TOTALEFATTURA, C("122"));
    EXPECT_EQ(r.TOTMERCE, C("100"));
}

TEST(Totali, DiscountsOnlyForACustomerAndAmountRemainderToLargestRate) {
    TDatiTotali d = Base();
    d.Righe = {Riga(22, "100"), Riga(10, "100"), Riga(4, "100.01")};
    d.SCONTOC = C("10");
    TRisultatoTotali r = CalcolaTotaliDocumento(d);
    ASSERT_EQ(r.AccIVA.size(), 3u);  // ascending code: 4, 10, 22
    // Shares 3.33 + 3.33 + 3.33 = 9.99: the cent goes to the largest goods (code 4).
    EXPECT_EQ(r.AccIVA[0].SCONTO, C("3.34"));
    EXPECT_EQ(r.AccIVA[1].SCONTO, C("3.33"));
    EXPECT_EQ(r.AccIVA[2].SCONTO, C("3.33"));
    EXPECT_EQ(r.TOTSCONTO, C("10"));

    d.SCONTOC = {};
    d.SCONTO = "10+5";
    d.ScontoCliente = "";
    r = CalcolaTotaliDocumento(d);
    EXPECT_EQ(r.AccIVA[2].SCONTO, C("14.5"));  // 14.5 % of 100
    EXPECT_EQ(r.AccIVA[2].IMPONIBILE, C("85.5"));

    d.ID_CLI = 0;  // no customer: not even the head's own discount
    r = CalcolaTotaliDocumento(d);
    EXPECT_EQ(r.TOTSCONTO, C("0"));
}

TEST(Totali, StampDutyAtTheThresholdAndOneCentAbove) {
    struct Caso {
        const char* esente;
        int iva;
        int tipo;
        const char* bollo;
        bool addebitato;
        const char* totale;
    } casi[] = {
        {"77.47", 50, 2, "0", true, "77.47"},     // equal to the threshold: no stamp
        {"77.48", 50, 2, "2", true, "79.48"},     // one cent more: stamp, charged
        {"77.48", 51, 2, "2", false, "77.48"},    // due but not charged: not in the totals
        {"77.48", 50, 1, "0", false, "77.48"},    // a type without stamp duty
    };
    for (const Caso& c : casi) {
        TDatiTotali d = Base();
        d.ID_TIPODOC = c.tipo;
        d.Righe = {Riga(c.iva, c.esente)};
        const TRisultatoTotali r = CalcolaTotaliDocumento(d);
        SCOPED_TRACE(c.esente);
        EXPECT_EQ(r.BOLLO_IMP, C(c.bollo));
        EXPECT_EQ(r.BolloAddebitato, c.addebitato);
        EXPECT_EQ(r.TOTALEFATTURA, C(c.totale));
        // The stamp never becomes goods: the goods total stays the rows' amount.
        EXPECT_EQ(r.TOTMERCE, C(c.esente));
    }
}

TEST(Totali, StampSitsOnItsOwnCodeOutsideTheTaxableGoods) {
    TDatiTotali d = Base();
    d.ID_TIPODOC = 2;
    d.Righe = {Riga(50, "100"), Riga(22, "100")};
    const TRisultatoTotali r = CalcolaTotaliDocumento(d);
    ASSERT_EQ(r.AccIVA.size(), 2u);
    EXPECT_EQ(r.AccIVA[0].ID_IVA, 22);
    EXPECT_EQ(r.AccIVA[0].IMPONIBILE, C("100"));  // the 22 % base has no stamp in it
    EXPECT_EQ(r.AccIVA[1].ID_IVA, 50);
    EXPECT_EQ(r.AccIVA[1].BOLLO, C("2"));
    EXPECT_EQ(r.TOTALEFATTURA, C("224"));
}

TEST(Totali, SplitPaymentPaysTotalLessVatPlusCharges) {
    TDatiTotali d = Base();
    d.Righe = {Riga(22, "100")};
    d.SplitPayment = true;
    d.SPESE_P_T = C("5");
    const TRisultatoTotali r = CalcolaTotaliDocumento(d);
    EXPECT_EQ(r.TOTALEFATTURA, C("122"));
    EXPECT_EQ(r.TOTALEDAPAGARE, C("105"));
}

TEST(Totali, ExpensesChargesAndTheRecalculationQuestion) {
    TDatiTotali d = Base();
    d.Righe = {Riga(22, "100")};
    d.SP_PER[0] = C("10");
    d.SP_IVA[0] = 10;  // a code with no goods gets its own row
    d.PAG_SP = C("6");
    d.PAG_IVA = 22;
    d.AD[0] = C("20");
    d.ADT[0] = C("7");  // typed by the user
    bool chiesto = false;
    d.ChiediRicalcoloSpesa = [&] { chiesto = true; return false; };
    TRisultatoTotali r = CalcolaTotaliDocumento(d);
    ASSERT_EQ(r.AccIVA.size(), 2u);
    EXPECT_EQ(r.AccIVA[0].ID_IVA, 22);
    EXPECT_EQ(r.AccIVA[0].SPESE, C("6"));
    EXPECT_EQ(r.AccIVA[1].SPESE, C("10"));
    EXPECT_EQ(r.TOTSPESE, C("16"));
    EXPECT_TRUE(chiesto);
    EXPECT_EQ(r.ADT[0], C("7"));  // "Annulla" keeps the typed amount
    d.ChiediRicalcoloSpesa = [] { return true; };
    r = CalcolaTotaliDocumento(d);
    EXPECT_EQ(r.ADT[0], C("20"));  // 20 % of the withholding base 100
    EXPECT_EQ(r.TOTALEDAPAGARE, r.TOTALEFATTURA + C("20"));
}

using CtotaliTest = test::RecordTest;

TEST_F(CtotaliTest, ComputesFromTheRecordAndGuardsReentry) {
    rDOCMAST d;
    d.Init(0);
    d.SetID_CLI(amb, 0);
    rDOCDET a;
    a.Init(0);
    a.SetID_IVA(7);  // the template's "Iva 22%"
    a.SetIMPONIBILE(C("10.02"));
    rDOCDET b = a;
    d.AggiungiRiga(a);
    d.AggiungiRiga(b);
    d.SetAD1(C("10"));
    d.SetAD1T(C("1"));
    TTotali t(amb);
    // A call made from inside a running one (a field-change event) changes nothing.
    bool interno = true;
    ASSERT_TRUE(t.Ctotali(d, [&] { interno = t.Ctotali(d); return true; }));
    EXPECT_TRUE(interno);
    ASSERT_EQ(d.CAST_IVA().size(), 1u);
    EXPECT_EQ(d.CAST_IVA()[0].IMPONIBILE(), C("20.04"));
    EXPECT_EQ(d.TOTIVA(), C("4.41"));
    // ... and the guard is down again: a later call computes.
    d.FDOCDET[0].FIMPONIBILE = C("20.04");
    ASSERT_TRUE(t.Ctotali(d));
    EXPECT_EQ(d.TOTIMPONIBILE(), C("30.06"));
}

}  // namespace
}  // namespace zelvora
