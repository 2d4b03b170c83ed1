// The periodic settlement and the extraction it follows, on copies of the
// template company: the arithmetic as a table, the scripted first quarter of
// 2025 through the real extraction procedures, the refresh rules and the
// cash-basis VAT of the year before.
#include <gtest/gtest.h>

#include "app/records/U_ObjOpzIva.h"
#include "app/records/testing/Fixture.h"
#include "app/vat/U_EstrazioneIva.h"
#include "app/vat/U_LiquidazioneIva.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace {

using zel::Currency;
using zel::EncodeDate;
using zelvora::test::C;

TEST(CalcolaLiquidazione, CaptionsInterestAndThreshold) {
    struct Caso {
        const char* nome;
        const char* tipo;
        const char *V, *Cr, *A, *debPrec, *credPrec, *perc, *maxIva;
        int prorata;
        const char *totPeriodo, *labPeriodo, *ivaTotale, *labTotale, *interessi, *pagare;
    };
    const Caso casi[] = {
        {"sales equal purchases", "M", "100", "0", "100", "0", "0", "0", "0", 0,
         "0", "Iva periodo a Credito", "0", "Iva Totale a Credito", "0", "0"},
        {"quarter debt at 1%", "T", "100", "0", "0", "0", "0", "1", "0", 0,
         "100", "Iva periodo a Debito", "100", "Iva periodo a Debito", "1", "101"},
        {"monthly debt has no interest", "M", "100", "0", "0", "0", "0", "1", "0", 0,
         "100", "Iva periodo a Debito", "100", "Iva periodo a Debito", "0", "100"},
        {"debt with interest equal to MAX_IVA", "T", "20", "5.74", "0", "0", "0", "1", "26", 0,
         "25.74", "Iva periodo a Debito", "25.74", "Debito da portare alla liquidazione successiva", "0.26", "26"},
        {"one cent over MAX_IVA", "T", "20", "5.75", "0", "0", "0", "1", "26", 0,
         "25.75", "Iva periodo a Debito", "25.75", "Iva periodo a Debito", "0.26", "26.01"},
        {"carried credit turns the debt", "M", "50", "0", "20", "0", "40", "0", "0", 0,
         "30", "Iva periodo a Debito", "10", "Iva Totale a Credito", "0", "10"},
        {"carried debt and prorata caption", "M", "10", "0", "30", "25", "0", "0", "0", 30,
         "20", "Iva periodo a Credito Prorata 30%", "5", "Iva periodo a Debito", "0", "5"},
    };
    // A new L for each row keeps one case's figures out of the next, and the streamed name tells
    // which row failed.
    for (const Caso& c : casi) {
        zelvora::TLiquidazioneIva L;
        L.FTIPO = c.tipo;
        L.FIVA_VENDITE = C(c.V);
        L.FIVA_CORRISPETTIVI = C(c.Cr);
        L.FIVA_ACQUISTO = C(c.A);
        L.FDEBITO_PREC = C(c.debPrec);
        L.FCREDITO_PREC = C(c.credPrec);
        L.FPERC_INTERESSE = C(c.perc);
        L.FMAX_IVA = C(c.maxIva);
        // The percentage changes the caption alone at this stage: the 30% row still subtracts its
        // full 30 of purchases, so FIVA_ACQUISTO must already be reduced when it gets here.
        L.FPRORATA_PERC = static_cast<std::int16_t>(c.prorata);
        zelvora::CalcolaLiquidazione(L);
        EXPECT_EQ(L.FIVA_TOT_PERIODO, C(c.totPeriodo)) << c.nome;
        EXPECT_EQ(L.FLAB_IVA_PERIODO, c.labPeriodo) << c.nome;
        EXPECT_EQ(L.FIVA_TOTALE, C(c.ivaTotale)) << c.nome;
        EXPECT_EQ(L.FLAB_IVA_TOTALE, c.labTotale) << c.nome;
        EXPECT_EQ(L.FINTERESSI, C(c.interessi)) << c.nome;
        EXPECT_EQ(L.FIVA_PAGARE, C(c.pagare)) << c.nome;
    }
}

// A month's last day must map to the last day of the same month a year earlier, not to the same
// day number: 28 February 2025 becomes 29 February 2024. Keeping the 28 would leave the leap day's
// entries out of the period.
TEST(PeriodoAnnoPrima, FebruaryEndsOnItsLastDay) {
    auto [dal, al] = zelvora::PeriodoAnnoPrima(EncodeDate(2025, 2, 1), EncodeDate(2025, 2, 28));
    EXPECT_EQ(dal, EncodeDate(2024, 2, 1));
    EXPECT_EQ(al, EncodeDate(2024, 2, 29));
    // Going back from a leap year, ends outside February keep their day. std::tie assigns to the
    // two variables bound above.
    std::tie(dal, al) = zelvora::PeriodoAnnoPrima(EncodeDate(2024, 3, 31), EncodeDate(2024, 5, 31));
    EXPECT_EQ(dal, EncodeDate(2023, 3, 31));
    EXPECT_EQ(al, EncodeDate(2023, 5, 31));
}

// The scripted quarter's entries on the template's registers (1 sales, 2 purchases, 3 daily
// takings) and VAT 7 (22 %) and 8 (10 %); its options' 1 % quarterly interest and 25,82 minimum.
std::vector<std::string> Quarter() {
    // VAT by register is 220 + 50 = 270 for sales, 22 for takings and 176 for purchases, so the
    // quarter owes 292 - 176 = 116. By month that is 270 of debt, 22 of debt and 176 of credit,
    // which the monthly test relies on; April's 11 belongs to no first-quarter sum. A changed
    // amount here moves the expected values of nearly every test on this fixture.
    return {
        "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG) VALUES (9001, 1, '2025-01-15', '2025-01-15', '1', 1, 1, 0)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9001, 9001, 7, 1000, 220, 1220)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9002, 9001, 8, 500, 50, 550)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, RIVA, NPROT, TSOGG) VALUES (9002, 2, '2025-02-10', '2025-02-10', 3, 1, 2)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9003, 9002, 7, 100, 22, 122)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG) VALUES (9003, 3, '2025-03-05', '2025-03-01', 'A7', 2, 1, 1)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9004, 9003, 7, 800, 176, 976)",
        // outside the quarter
        "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG) VALUES (9004, 4, '2025-04-01', '2025-04-01', '2', 1, 2, 0)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9005, 9004, 7, 50, 11, 61)",
    };
}

// Holds the steps shared by the settlement tests: the quarter's entries are loaded once per test,
// and Estrai can then run as often as a test needs, for the same period or for successive ones.
class Liquidazione : public zelvora::test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui(Quarter());
    }
    // Extracts the period and refreshes its settlement in one unit of work. The order matters,
    // because the settlement sums what the extraction has just gathered. The refreshed row is also
    // stored, which is why a later month finds what an earlier one left without any save in
    // between. Warnings are collected in avvisi for the test to check.
    zelvora::TLiquidazioneIva Estrai(zelvora::TPeriodoIva p) {
        zelvora::TOpzIva o(amb);
        zelvora::TLiquidazioneIva L;
        zelvora::UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
            zelvora::EstraiIva(tr, p.Dal, p.Al, true, [this](const std::string& t) { avvisi.push_back(t); });
            L = zelvora::AggiornaLiquidazione(tr, p, zelvora::OpzioniLiquidazione(o));
        });
        return L;
    }
    zelvora::TPeriodoIva q1{EncodeDate(2025, 1, 1), EncodeDate(2025, 3, 31), "I Trimestre", 'T'};
};

// Follows one quarter from entries to stored row: 270 + 22 - 176 = 116, less the typed credit of
// 16 leaves 100, 1 % interest adds 1, and 101 is due, well above the 25.82 minimum.
TEST_F(Liquidazione, ScriptedFirstQuarterIsSettledAndStored) {
    zelvora::TLiquidazioneIva L = Estrai(q1);
    EXPECT_EQ(L.FIVA_VENDITE, C("270"));
    EXPECT_EQ(L.FIVA_CORRISPETTIVI, C("22"));
    EXPECT_EQ(L.FIVA_ACQUISTO, C("176"));
    EXPECT_EQ(L.FPERC_INTERESSE, C("1"));
    EXPECT_EQ(L.FMAX_IVA, C("25.82"));
    // The credit carried from the previous period, typed on the tab.
    L.FCREDITO_PREC = C("16");
    // Total, interest and amount due all depend on the credit just typed, so they are worked out
    // again before the row is saved.
    zelvora::CalcolaLiquidazione(L);
    zelvora::UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { zelvora::SalvaLiquidazione(tr, L); });
    // The next extraction keeps the carried credit and refreshes the sums.
    L = Estrai(q1);
    // The period figure leaves carried amounts out, so it stays 116 while the stored total is 100.
    EXPECT_EQ(L.FIVA_TOT_PERIODO, C("116"));
    EXPECT_EQ(L.FLAB_IVA_PERIODO, "Iva periodo a Debito");
    EXPECT_EQ(Valuta("SELECT IVA_TOTALE FROM LIQUIDAZIONE_IVA WHERE DAL = '2025-01-01' AND AL = '2025-03-31'"), C("100"));
    EXPECT_EQ(Valuta("SELECT INTERESSI FROM LIQUIDAZIONE_IVA WHERE DAL = '2025-01-01'"), C("1"));
    EXPECT_EQ(Valuta("SELECT IVA_PAGARE FROM LIQUIDAZIONE_IVA WHERE DAL = '2025-01-01'"), C("101"));
    // Settling the same period twice must update its row, not add a second one.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LIQUIDAZIONE_IVA"), 1);
    EXPECT_EQ(L.titolo(), "I Trimestre 01/01/2025 - 31/03/2025");
    EXPECT_TRUE(avvisi.empty());
}

// Monthly: January's debt is paid, February's 22.00 is too small and March's credit
// is a credit; each reaches the next month, which shows what it leaves.
TEST_F(Liquidazione, AMonthsCreditOrSmallDebtIsCarriedToTheNextMonth) {
    // The last day is found as the day before the next month's first, so month lengths need no
    // table. It serves months 1 to 11; for December m + 1 would be 13.
    const auto mese = [](int m, const char* nome) {
        return zelvora::TPeriodoIva{EncodeDate(2025, m, 1), zel::IncDay(EncodeDate(2025, m + 1, 1), -1), nome, 'M'};
    };
    // January owes 270, above the minimum, so it is paid and leaves nothing to February.
    zelvora::TLiquidazioneIva L = Estrai(mese(1, "Gennaio"));
    EXPECT_EQ(L.FCREDITO_PREC, Currency());  // the year's first period: nothing before it here
    EXPECT_EQ(zelvora::EtichettaIvaPagare(L), "Iva da pagare");
    // February has just the takings' 22 and, being monthly, no interest. As 22 is below 25.82 it
    // is carried instead of paid.
    L = Estrai(mese(2, "Febbraio"));
    EXPECT_EQ(L.FDEBITO_PREC, Currency());
    EXPECT_EQ(L.FLAB_IVA_TOTALE, "Debito da portare alla liquidazione successiva");
    EXPECT_EQ(zelvora::EtichettaIvaPagare(L), "Iva da riportare");
    // No sales in March: 0 - 176 + 22 of carried debt = -154, shown as 154 with the credit
    // caption.
    L = Estrai(mese(3, "Marzo"));
    EXPECT_EQ(L.FDEBITO_PREC, C("22"));
    EXPECT_EQ(L.FIVA_TOTALE, C("154"));
    EXPECT_EQ(L.FLAB_IVA_TOTALE, "Iva Totale a Credito");
    EXPECT_EQ(zelvora::EtichettaIvaPagare(L), "Iva a credito");
    // April's 11 of sales VAT less the 154 carried leaves a credit of 143.
    L = Estrai(mese(4, "Aprile"));
    EXPECT_EQ(L.FCREDITO_PREC, C("154"));
    EXPECT_EQ(L.FIVA_TOTALE, C("143"));
    // A carried amount the user corrects stays at the next extraction.
    L.FCREDITO_PREC = C("100");
    zelvora::UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { zelvora::SalvaLiquidazione(tr, L); });
    // March still leaves 154, but the stored 100 wins over a newly carried amount.
    EXPECT_EQ(Estrai(mese(4, "Aprile")).FCREDITO_PREC, C("100"));
    EXPECT_EQ(Valuta("SELECT CREDITO_PREC FROM LIQUIDAZIONE_IVA WHERE DAL = '2025-04-01'"), C("100"));
}

// Separates what a refresh takes again from the options from what it keeps from the stored row.
// The two periods at the end expect zero interest although the options say 1 %: the rate depends
// on the period's type and end as well.
TEST_F(Liquidazione, RefreshResetsInterestAndKeepsWhatTheUserTyped) {
    // A hand-typed interest, notes and MAX_IVA 0 before the next extraction.
    zelvora::TLiquidazioneIva L = Estrai(q1);
    L.FPERC_INTERESSE = C("3");
    L.FANNOTAZIONI = "nota";
    L.FALTRI_CREDITI = C("5");
    L.FMAX_IVA = Currency();
    zelvora::UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { zelvora::SalvaLiquidazione(tr, L); });
    L = Estrai(q1);
    EXPECT_EQ(L.FPERC_INTERESSE, C("1"));
    EXPECT_EQ(L.FANNOTAZIONI, "nota");
    EXPECT_EQ(L.FALTRI_CREDITI, C("5"));
    // A stored zero is replaced by the options' minimum.
    EXPECT_EQ(L.FMAX_IVA, C("25.82"));
    // A quarter ending in December and a month never get interest.
    for (zelvora::TPeriodoIva p : {zelvora::TPeriodoIva{EncodeDate(2025, 10, 1), EncodeDate(2025, 12, 31), "IV Trimestre", 'T'},
                                   zelvora::TPeriodoIva{EncodeDate(2025, 1, 1), EncodeDate(2025, 1, 31), "Gennaio", 'M'}})
        EXPECT_EQ(Estrai(p).FPERC_INTERESSE, Currency()) << p.Periodo;
}

// The flag on VAT 7 is set before the extraction. All 176 of purchase VAT is at that rate, so 50 %
// leaves 88.
TEST_F(Liquidazione, ProrataMakesPurchasesVatPartlyNonDeductible) {
    Esegui({"UPDATE IVA SET ID_PRORATA = 1 WHERE ID_IVA = 7"});
    zelvora::TLiquidazioneIva L = Estrai(q1);
    // CambiaProrata both updates L in place and writes the row, so the checks below look at each.
    // The queries need no WHERE, as q1's settlement is the table's one row.
    zelvora::UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { zelvora::CambiaProrata(tr, L, 50); });
    EXPECT_EQ(L.FIVA_ACQUISTO, C("88"));
    EXPECT_EQ(L.FLAB_IVA_PERIODO, "Iva periodo a Debito Prorata 50%");
    EXPECT_EQ(Intero("SELECT PRORATA_PERC FROM LIQUIDAZIONE_IVA"), 50);
    EXPECT_EQ(Valuta("SELECT IVA_ACQUISTO FROM LIQUIDAZIONE_IVA"), C("88"));
}

// With COMPETENZADF set, the purchase counts by DATDOC: 20 February is inside the period while the
// registration date of 2 April is not, so the 176 can come in through the document date alone.
TEST_F(Liquidazione, EntriesByDocumentDateWarnUnlessThePeriodStartsIn2021) {
    // The purchase registered in March for a February document.
    Esegui({"UPDATE PN SET COMPETENZADF = 1, DATDOC = '2025-02-20', DATREG = '2025-04-02' WHERE ID_PN = 9003"});
    zelvora::TLiquidazioneIva L = Estrai({EncodeDate(2025, 2, 1), EncodeDate(2025, 2, 28), "Febbraio", 'M'});
    EXPECT_EQ(L.FIVA_ACQUISTO, C("176"));
    EXPECT_EQ(avvisi, std::vector<std::string>{zelvora::MsgCompetenzaDataDocumento});
    EXPECT_TRUE(zelvora::CompetenzaPeriodo(EncodeDate(2025, 1, 1)));
    EXPECT_FALSE(zelvora::CompetenzaPeriodo(EncodeDate(2021, 1, 1)));
}

// The cash-basis VAT: this year's database and the one before it.
class IvaPerCassa : public ::testing::Test {
protected:
    // Writes to one of the two databases, 0 for this year and 1 for the year before. It commits
    // because Estrai opens its own connection and must find the rows there.
    void Esegui(int anno, const std::vector<std::string>& sql) {
        zel::db::Connection c(azienda.Params(anno));
        zel::db::Transaction t(c);
        for (const auto& s : sql) t.Execute(s);
        t.Commit();
    }
    // Runs the ordinary extraction first, then adds the cash-basis rows to it. Results are read
    // back inside the same transaction, which is never committed. The vectors are appended to, so
    // a second call in one test adds to what the first one collected.
    int Estrai(zel::TDateTime dal, zel::TDateTime al) {
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c);
        zelvora::EstraiIva(t, dal, al, false, {});
        // The zelvora:: prefix is required: inside this class the bare name means the fixture
        // itself.
        const int n = zelvora::IvaPerCassa(t, dal, al, anno, [this](const std::string& m) { avvisi.push_back(m); });
        // Rows added for cash-basis invoices carry the invoice's ID_PN negated, which sets them
        // apart from ordinary entries.
        zel::db::Statement r(t, "SELECT ID_IVA, IMPOSTA, IMPOSTADET FROM REIV_REGISTRI_IVA WHERE ID_PN < 0 ORDER BY ID_IVA");
        while (r.Next()) righe.push_back(std::to_string(r.GetInt(0)) + " " + r.GetCurrency(1).ToString() + " " + r.GetCurrency(2).ToString());
        zel::db::Statement p(t, "SELECT ID_PN, NREG, REGISTRO, TIPO, ESIGIBILE, IMPOSTA FROM PN_REGISTRI_IVA WHERE ID_PN < 0");
        while (p.Next()) pn.push_back(std::to_string(p.GetInt(0)) + " " + std::to_string(p.GetInt(1)) + " " + p.GetString(2) + " " +
                                      std::to_string(p.GetInt(3)) + " " + std::to_string(p.GetInt(4)) + " " + p.GetCurrency(5).ToString());
        zel::db::Statement s(t, "SELECT SUM(IMPOSTA_DET) FROM LIQUIDAZIONE_RIEPILOGO(:DAL, :AL) WHERE TIPO = 2");
        s.Set("DAL", dal).Set("AL", al);
        // A SUM over no rows gives one row holding null, so vendite then keeps its initial value.
        if (s.Next() && !s.IsNull(0)) vendite = s.GetCurrency(0);
        return n;
    }
    zel::testing::CompanyCopy azienda{{0, 1}};
    int aperture = 0;
    bool annoRotto = false;
    // Stands in for opening another year's database. The connection lives only during the call, so
    // f must finish its reading before it returns; the transaction is read-only because last year
    // is consulted, not changed.
    zelvora::CLetturaAnno anno = [this](zelvora::TCartellaDati cartella, const std::function<void(zel::db::Transaction&)>& f) {
        // Counted before the possible throw, so a failed opening is counted too.
        ++aperture;
        if (annoRotto) throw std::runtime_error("anno mancante");
        zel::db::Connection c(azienda.Params(cartella));
        zel::db::Transaction t(c, zel::db::TransactionAccess::ReadOnly);
        f(t);
    };
    std::vector<std::string> avvisi, righe, pn;
    Currency vendite;
};

// The invoice of March 2024 falls due in March 2025 for the part still unpaid, rate by rate. At
// VAT 7 that is 220 - 55 paid in 2024 = 165, at VAT 8 the whole 10. The payment of 10 April 2025
// would bring the 165 to zero if it were counted.
TEST_F(IvaPerCassa, ResidualOfLastYearsInvoiceAddsOneRowPerRate) {
    // Last year: on the template's sales register, a cash-basis invoice of March 2024 at two rates, a quarter paid in 2024.
    Esegui(1, {"INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, IVA_PER_CASSA) VALUES (500, 17, '2024-03-10', '2024-03-10', '5', 1, 5, 0, 1)",
               "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (1, 500, 7, 1000, 220, 1220)",
               "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (2, 500, 8, 100, 10, 110)",
               "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, TSOGG) VALUES (501, 30, '2024-06-10', '2024-06-10', 0)",
               "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (3, 501, 7, 250, 55, 305)",
               "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, IVA_PER_CASSA, DATDOC, ID_PN_SCADFA, PAGATO) VALUES (1, 500, 0, 1, '2024-03-10', 501, 1)"});
    // This year: the open instalment carried over; a payment after the period is ignored.
    Esegui(0, {"INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, TSOGG) VALUES (601, 4, '2025-04-10', '2025-04-10', 0)",
               "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (61, 601, 7, 750, 165, 915)",
               "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, IVA_PER_CASSA, DATDOC, ID_PN_SCADFA, PAGATO) VALUES (2, 500, 1, 1, '2024-03-10', 601, 1)"});
    // The return value counts invoices, not rows: one invoice, two rates.
    EXPECT_EQ(Estrai(EncodeDate(2025, 3, 1), EncodeDate(2025, 3, 31)), 1);
    EXPECT_EQ(righe, (std::vector<std::string>{"7 165 165", "8 10 10"}));
    // The heading takes the negated id, the invoice's NREG 17 and the sum over both rates, 165 +
    // 10 = 175.
    EXPECT_EQ(pn, std::vector<std::string>{"-500 17 Registro IVA vendite 2 1 175"});
    EXPECT_EQ(vendite, C("175"));
    EXPECT_EQ(aperture, 1);
    EXPECT_TRUE(avvisi.empty());
}

// Last year is opened just when this year holds an instalment with ANNO 1. If that opening throws,
// the error stays inside IvaPerCassa: the caller gets 0 and a message, and the extraction goes on.
TEST_F(IvaPerCassa, NoCarriedInstalmentNeverOpensLastYearAndAFailureIsReported) {
    EXPECT_EQ(Estrai(EncodeDate(2025, 3, 1), EncodeDate(2025, 3, 31)), 0);
    EXPECT_EQ(aperture, 0);
    Esegui(0, {"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, IVA_PER_CASSA, DATDOC) VALUES (2, 500, 1, 1, '2024-03-10')"});
    annoRotto = true;
    EXPECT_EQ(Estrai(EncodeDate(2025, 3, 1), EncodeDate(2025, 3, 31)), 0);
    EXPECT_EQ(aperture, 1);
    EXPECT_EQ(avvisi, std::vector<std::string>{zelvora::MsgAnnoPrecedente});
}

}  // namespace
