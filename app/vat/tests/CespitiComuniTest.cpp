// The depreciation calculator on a copy of the template company: instalment
// rates by type, the cap at the residual, the running value and fund, the
// depreciation charged on one purchase and account labels.
#include <gtest/gtest.h>

#include "app/records/testing/Fixture.h"
#include "app/vat/U_CespitiComuni.h"
#include "app/vat/U_PreAmmortamentoCespiti.h"
#include "app/vat/U_ObjCespiteCategoria.h"
#include "platform/core/Format.h"
#include "platform/db/Transaction.h"

namespace {

using zel::Currency;
using zel::EncodeDate;
using zelvora::TCespite;
using zelvora::TRAmmortamento;
using zelvora::test::C;

// Builds assets and their movements directly with SQL, so a test can set up any history, then asks
// the calculator for the next instalment or for a recalculation. Tests that need several years use
// Carica, which records each instalment so that the next request starts from it.
class Cespite : public zelvora::test::RecordTest {
protected:
    // An asset entered into service on 10/05/2023.
    void Asset(int id, int tipo, const char* o, const char* x = "0") {
        // Every asset gets the same description and service date; a test that needs another date
        // updates the row afterwards.
        Esegui({zel::Format("INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO, ALIQORDINARIA, ALIQACCELERATA, "
                            "ENTRATAFUNZIONE) VALUES (%d, 'Prova', %d, %s, %s, '2023-05-10')",
                            {id, tipo, o, x})});
    }
    void Riga(int idAmm, int idCes, const char* data, int op, const char* variazione, const char* acc = "0",
              const char* perc = "0", const char* utilizzo = "0", int rata = 0) {
        // The three running columns are filled with 5, a value no calculation here produces, so a
        // test can tell a rewritten row from one left alone.
        Esegui({zel::Format("INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, VARIAZIONE_IMPORTO, ACC_ESERCIZIO, PERC, "
                            "UTILIZZAZIONE, RATA, IMPORTO_AGGIORNATO, TOT_ACC, RESIDUO_AMM) "
                            "VALUES (%d, %d, '%s', %d, %s, %s, %s, %s, %d, 5, 5, 5)",
                            {idAmm, idCes, data, op, variazione, acc, perc, utilizzo, rata})});
    }
    // An empty result means that the calculator has no instalment to propose, which differs from
    // an instalment with a zero amount.
    std::optional<TRAmmortamento> Prossimo(int id) {
        std::optional<TRAmmortamento> r;
        zelvora::Lettura(dati, [&](zel::db::Transaction& tr) { r = TCespite::ProssimoAmmortamento(tr, id); });
        return r;
    }
    // Charges the next instalment as the run would, and returns it.
    TRAmmortamento Carica(int id, int idAmm) {
        // The amount, percentage, number and date come from the calculator itself, so an error in
        // one year also shows in the years after it. If there is no instalment the test is marked
        // as failed and an empty one is returned, without writing a row.
        const std::optional<TRAmmortamento> r = Prossimo(id);
        EXPECT_TRUE(r);
        if (!r) return {};
        Riga(idAmm, id, zel::FormatDateTime("yyyy-mm-dd", r->Data).c_str(), zelvora::OpAmmortamento, "0",
             r->quota.ToString().c_str(), r->Perc.ToString().c_str(), "0", r->Rata);
        return *r;
    }
    // Returns the column as text, so amounts are compared without trailing zeros: 600, not 600.00.
    std::string Amm(int idAmm, const char* colonna) {
        return Valuta(zel::Format("SELECT %s FROM AMMORTAMENTO WHERE ID_AMM = %d", {colonna, idAmm})).ToString();
    }
};

// The rate of 20 is halved to 10 in the year of entry, so 10,000 gives 1,000, dated on the last
// day of that year.
TEST_F(Cespite, AnOrdinaryAssetChargesHalfTheRateInItsFirstYear) {
    Asset(1, 0, "20");
    Riga(1, 1, "2023-05-10", zelvora::OpAcquisto, "10000");
    const std::optional<TRAmmortamento> r = Prossimo(1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->quota, C("1000"));
    EXPECT_EQ(r->Perc, C("10"));
    EXPECT_EQ(r->Rata, 1);
    EXPECT_EQ(r->Data, EncodeDate(2023, 12, 31));
    EXPECT_EQ(r->Descrizione, "1° Q.ta Amm. 2023");
}

// Each case runs one asset from purchase to full depreciation on a base of 1,000, so an amount is
// ten times its percentage. Type 0 charges half the rate first, then the full rate: 10 + 4 x 20
// leaves 10 for the sixth year. Type 3 has no halved first year, and type 4 takes the whole value
// at once.
TEST_F(Cespite, EachTypeChargesItsRatesYearAfterYearUpToTheResidual) {
    struct Caso {
        int tipo;
        const char *o, *x;
        std::vector<const char*> perc, quote;
    };
    const Caso casi[] = {
        {0, "20", "0", {"10", "20", "20", "20", "20", "10"}, {"100", "200", "200", "200", "200", "100"}},
        {1, "20", "0", {"20", "40", "40"}, {"200", "400", "400"}},
        {2, "20", "40", {"30", "40", "30"}, {"300", "400", "300"}},
        {3, "25", "0", {"25", "25", "25", "25"}, {"250", "250", "250", "250"}},
        {4, "100", "100", {"100"}, {"1000"}},
        // A rate the cap cuts in the middle: 100 less what was recorded.
        {3, "30", "0", {"30", "30", "30", "10"}, {"300", "300", "300", "100"}},
    };
    // The cases become assets 11 to 16, in table order; the checks after the loop rely on these
    // numbers.
    int id = 10;
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::to_string(c.tipo) + " " + c.o);
        ++id;
        Asset(id, c.tipo, c.o, c.x);
        // Movement numbers start at a hundred times the asset's, so asset 11 uses 1100 for the
        // purchase and 1101 to 1106 for its instalments, without meeting those of asset 12.
        Riga(id * 100, id, "2023-05-10", zelvora::OpAcquisto, "1000");
        for (std::size_t i = 0; i < c.perc.size(); ++i) {
            const TRAmmortamento r = Carica(id, id * 100 + 1 + static_cast<int>(i));
            EXPECT_EQ(r.Perc, C(c.perc[i])) << i;
            EXPECT_EQ(r.quota, C(c.quote[i])) << i;
            EXPECT_EQ(r.Rata, static_cast<int>(i) + 1);
            EXPECT_EQ(r.Data, EncodeDate(2023 + static_cast<int>(i), 12, 31));
        }
        // Fully depreciated: nothing more to charge.
        const std::optional<TRAmmortamento> fine = Prossimo(id);
        // A fully depreciated asset still yields a result, with a zero amount, and not an empty
        // optional.
        ASSERT_TRUE(fine);
        EXPECT_EQ(fine->quota, Currency());
        // The percentages must add up to exactly 100, so the last one is the remainder and not the
        // nominal rate.
        EXPECT_EQ(Valuta(zel::Format("SELECT SUM(PERC) FROM AMMORTAMENTO WHERE ID_CES = %d", {id})), C("100"));
    }
    // Asset 15 is the type 4 case, whose wording has neither number nor year. Asset 11 has six
    // instalments from 2023 to 2028, so the next is numbered 7 and dated 2029 even though it
    // charges nothing.
    EXPECT_EQ(Prossimo(15)->Descrizione, "Ammortamento totale ex art. 67/6°c.");
    EXPECT_EQ(Prossimo(11)->Descrizione, "7° Q.ta Amm. 2029");
}

// An addition bought in a later year is in its own first year: half the ordinary
// rate on it, the full rate on the rest (200.00 + 100.00, not 20 % of 2000.00).
TEST_F(Cespite, AnAdditionTakesTheFirstYearsRateInItsYear) {
    Asset(1, 0, "20");
    Riga(1, 1, "2023-05-10", zelvora::OpAcquisto, "1000");
    EXPECT_EQ(Carica(1, 2).quota, C("100"));
    Riga(3, 1, "2024-06-01", zelvora::OpAcquisto, "1000");
    const TRAmmortamento r = Carica(1, 4);
    EXPECT_EQ(r.quota, C("300"));
    // The percentage is worked back from the mixed amount over the whole base: 300 on 2,000 is 15,
    // which is neither of the two rates applied.
    EXPECT_EQ(r.Perc, C("15"));
    EXPECT_EQ(r.Data, EncodeDate(2024, 12, 31));
    // The year after, the whole base at the full rate.
    EXPECT_EQ(Carica(1, 5).quota, C("400"));
}

// Bought on 20/12/2025, in service on 01/02/2026: nothing at the end of 2025, its
// first instalment at the end of 2026.
TEST_F(Cespite, TheRunStartsAnAssetsDepreciationInTheYearItEntersService) {
    // Asset 1 has a service date after the purchase and asset 2 has none, so the two reasons for
    // not charging can be seen side by side.
    Asset(1, 0, "20");
    Esegui({"UPDATE CESPITI SET ENTRATAFUNZIONE = '2026-02-01' WHERE ID_CES = 1"});
    Riga(1, 1, "2025-12-20", zelvora::OpAcquisto, "1000");
    Asset(2, 0, "20");
    Esegui({"UPDATE CESPITI SET ENTRATAFUNZIONE = NULL WHERE ID_CES = 2"});
    Riga(2, 2, "2025-03-01", zelvora::OpAcquisto, "500");
    zelvora::TAnteprimaAmmortamento a;
    // Asked for 0, the run covers both assets: the missing date gives a warning, while the asset
    // not yet in service is left out without one.
    zelvora::Lettura(dati, [&](zel::db::Transaction& tr) { a = zelvora::GeneraAnteprimaAmmortamento(tr, 0, EncodeDate(2025, 12, 31)); });
    EXPECT_TRUE(a.Righe.empty());
    EXPECT_EQ(a.Avvisi, (std::vector<std::string>{"Manca la data di entrata in funzione del cespite:Prova"}));
    // Asked for that asset alone, the run explains the empty list through Info instead.
    zelvora::Lettura(dati, [&](zel::db::Transaction& tr) { a = zelvora::GeneraAnteprimaAmmortamento(tr, 1, EncodeDate(2025, 12, 31)); });
    EXPECT_TRUE(a.Righe.empty());
    EXPECT_EQ(a.Info, "Cespite non ancora entrato in funzione");
    // The instalment is the first one, at half rate, although the purchase was made the year
    // before: 10 % of 1,000 is 100.
    zelvora::Lettura(dati, [&](zel::db::Transaction& tr) { a = zelvora::GeneraAnteprimaAmmortamento(tr, 1, EncodeDate(2026, 12, 31)); });
    ASSERT_EQ(a.Righe.size(), 1u);
    EXPECT_EQ(a.Righe[0].ammDESCRIZIONE, "1° Q.ta Amm. 2026");
    EXPECT_EQ(a.Righe[0].ammQUOTA, C("100"));
}

// Without movements the base is zero, so the amount is zero, but the rate, number and date are
// still worked out from the asset's own row. A type the calculator does not know and an asset that
// does not exist both give no result.
TEST_F(Cespite, AnAssetWithoutMovementsOrWithAnUnknownTypeOrNoRow) {
    Asset(1, 1, "20");
    const std::optional<TRAmmortamento> r = Prossimo(1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->quota, Currency());
    EXPECT_EQ(r->Perc, C("20"));
    EXPECT_EQ(r->Rata, 1);
    EXPECT_EQ(r->Data, EncodeDate(2023, 12, 31));
    Asset(2, 5, "20");
    Riga(1, 2, "2023-05-10", zelvora::OpAcquisto, "1000");
    EXPECT_FALSE(Prossimo(2));
    EXPECT_FALSE(Prossimo(99));
}

TEST_F(Cespite, TheFundReleasedBySaleLeavesTheOtherPurchaseItsResidual) {
    // Two purchases of 1000.00, 300.00 charged on each, one sold at 800.00: the
    // sale takes its value out (-800.00, the fund's -300.00, the gain's +100.00).
    Asset(1, 4, "100", "100");
    Riga(1, 1, "2023-05-10", zelvora::OpAcquisto, "1000");
    Riga(2, 1, "2023-05-10", zelvora::OpAcquisto, "1000");
    Riga(3, 1, "2023-12-31", zelvora::OpAmmortamento, "0", "600", "30", "0", 1);
    // The three sale rows together take out 1,000, the cost of one purchase. The 300 in
    // UTILIZZAZIONE on the second row lowers the fund, which would otherwise stay at 600.
    Riga(4, 1, "2024-03-01", zelvora::OpVendita, "-800");
    Riga(5, 1, "2024-03-01", zelvora::OpVendita, "-300", "0", "0", "300");
    Riga(6, 1, "2024-03-01", zelvora::OpVendita, "100");
    const std::optional<TRAmmortamento> r = Prossimo(1);
    ASSERT_TRUE(r);
    // Remaining value 2,000 - 1,000 = 1,000, remaining fund 600 - 300 = 300, so 700 is left to
    // charge.
    EXPECT_EQ(r->quota, C("700"));
    EXPECT_EQ(r->Rata, 2);
    Riga(7, 1, "2024-12-31", zelvora::OpAmmortamento, "0", "700", "70", "0", 2);
    zelvora::UnitaDiLavoro(dati, [](zel::db::Transaction& tr) { TCespite::CalcolaAmmortamento(tr, 1); });
    // The recalculation goes by date: at the end of 2023 both purchases are still there, so the
    // residual is 2,000 - 600 = 1,400, untouched by the later sale.
    EXPECT_EQ(Amm(3, "TOT_ACC"), "600");
    EXPECT_EQ(Amm(3, "RESIDUO_AMM"), "1400");
    // After the sale the fund is 600 - 300 + 700 = 1,000, equal to the remaining value, so the
    // residual is 0.
    EXPECT_EQ(Amm(7, "TOT_ACC"), "1000");
    EXPECT_EQ(Amm(7, "RESIDUO_AMM"), "0");
}

// CalcolaValore fills IMPORTO_AGGIORNATO on the rows that change the value, and
// CalcolaAmmortamento fills TOT_ACC and RESIDUO_AMM on the instalments. The columns still at 5
// show which rows each of them skips.
TEST_F(Cespite, RunningValueAndFundRewriteOnlyTheRowsThatMoveThem) {
    Asset(1, 0, "20");
    Riga(1, 1, "2023-05-10", zelvora::OpAcquisto, "1000");
    Riga(2, 1, "2023-12-31", zelvora::OpAmmortamento, "0", "100", "10", "0", 1);
    Riga(3, 1, "2024-02-01", 5, "-200");
    zelvora::UnitaDiLavoro(dati, [](zel::db::Transaction& tr) {
        TCespite::CalcolaValore(tr, 1);
        TCespite::CalcolaAmmortamento(tr, 1);
    });
    EXPECT_EQ(Amm(1, "IMPORTO_AGGIORNATO"), "1000");
    EXPECT_EQ(Amm(2, "IMPORTO_AGGIORNATO"), "5");
    // 1,000 less the 200 of the later movement.
    EXPECT_EQ(Amm(3, "IMPORTO_AGGIORNATO"), "800");
    EXPECT_EQ(Amm(2, "TOT_ACC"), "100");
    EXPECT_EQ(Amm(2, "RESIDUO_AMM"), "900");
    EXPECT_EQ(Amm(1, "TOT_ACC"), "5");
    EXPECT_EQ(Amm(3, "RESIDUO_AMM"), "5");
}

// The percentages are applied to the amount passed in, not to the asset's own value, so the asset
// needs no purchase row here.
TEST_F(Cespite, ChargedOnAPurchaseSumsTheInstalmentsFromItsDate) {
    Asset(1, 0, "20");
    Riga(1, 1, "2022-12-31", zelvora::OpAmmortamento, "0", "50", "12.345", "0", 1);
    Riga(2, 1, "2023-12-31", zelvora::OpAmmortamento, "0", "100", "12.345", "0", 2);
    Riga(3, 1, "2024-12-31", zelvora::OpAmmortamento, "0", "100", "20", "0", 3);
    // This movement has a percentage but is not an instalment; counting it would add half the
    // amount to the sums below.
    Riga(4, 1, "2024-12-31", 4, "100", "0", "50");
    Currency da2023, tutte, nessuna;
    zelvora::Lettura(dati, [&](zel::db::Transaction& tr) {
        // The date is included: the instalment of 31/12/2023 counts, the one of 2022 does not.
        da2023 = TCespite::CalcolaAmmortato(tr, 1, C("1000.05"), EncodeDate(2023, 12, 31));
        tutte = TCespite::CalcolaAmmortato(tr, 1, C("10"), EncodeDate(2020, 1, 1));
        nessuna = TCespite::CalcolaAmmortato(tr, 1, C("1000"), EncodeDate(2025, 1, 1));
    });
    // 12.345 % is 0.1234 to four decimals (the half goes to even): 1000.05 × 0.1234
    // = 123.41; 1000.05 × 0.20 = 200.01.
    EXPECT_EQ(da2023, C("323.42"));
    // 10 × 0.1234 = 1.23, twice; 10 × 0.20 = 2.
    EXPECT_EQ(tutte, C("4.46"));
    EXPECT_EQ(nessuna, Currency());
}

// An empty code and a code missing from the chart give the same bare separator, without an error,
// so a caller cannot tell them apart by the label.
TEST_F(Cespite, AccountLabels) {
    zelvora::Lettura(dati, [](zel::db::Transaction& tr) {
        EXPECT_EQ(TCespite::DesPdc(tr, "121000"), "121000 - Impianti generici");
        EXPECT_EQ(TCespite::DesPdc(tr, ""), " - ");
        EXPECT_EQ(TCespite::DesPdc(tr, "999999"), " - ");
    });
}

}  // namespace

namespace {

// Sets one account to NULL on purpose, to show that a NULL column is read as an empty string while
// the rest of the row is still loaded.
TEST_F(Cespite, ACategoryRecordReadsItsRowOrNothing) {
    // The template's "Impianti specifici", with the accelerated rate the firm sets itself.
    Esegui({"UPDATE CATCESPITI SET ALIQACCELERATA = 24 WHERE CCO_CATEGORIA = '1211'",
            "UPDATE CATCESPITI SET CCO_MINUS = NULL WHERE CCO_CATEGORIA = '1211'"});
    zelvora::Lettura(dati, [](zel::db::Transaction& tr) {
        const zelvora::TdbCespiteCategoria c(tr, "1211");
        EXPECT_EQ(c.FID_CAT, 16);
        EXPECT_EQ(c.FCCO_CONTOCESPITE, "121100");
        EXPECT_EQ(c.FCCO_CONTOAMMORTAMENTO, "941102");
        EXPECT_EQ(c.FCCO_PLUS, "900400");
        EXPECT_EQ(c.FCCO_MINUS, "");
        EXPECT_EQ(c.FALIQORDINARIA, C("12"));
        EXPECT_EQ(c.FALIQACCELERATA, C("24"));
        // A code without a row leaves the record at zero and empty values and does not throw, so
        // FID_CAT equal to 0 is how a missing category shows.
        const zelvora::TdbCespiteCategoria nessuna(tr, "9999");
        EXPECT_EQ(nessuna.FID_CAT, 0);
        EXPECT_EQ(nessuna.FALIQORDINARIA, Currency());
        EXPECT_EQ(nessuna.FCCO_CONTOAMMORTAMENTO, "");
    });
}

}  // namespace
