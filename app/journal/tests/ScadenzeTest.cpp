/*
 * Checks how a payment term turns an amount into instalments. The first tests call the calculation
 * alone, without a database, and compare amounts, dates, signs and copied columns against tables
 * of cases. The fixture tests then write the rows in a unit of work, taking the entry's data
 * either from a ledger record or from a document, and query what was stored. They also cover the
 * failures, where an error must leave no row behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/journal/U_Scadenze.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"

namespace zelvora::test {
namespace {

std::string D(const TDataNull& d) { return d ? zel::DateToStr(*d) : ""; }

// Amounts are kept as text and converted with C, so the cents are exact. The length of attese is
// also the expected number of instalments.
struct CasoImporti {
    int rate, pagiva;
    const char *imponibile, *iva;
    std::vector<const char*> attese;
};

TEST(ScadenzeScrittura, AmountsFollowTheVatModeAndTheFirstInstalmentTakesTheDifference) {
    // 100 in three is 33.33 each, and the missing cent goes to the first, 33.34. Mode 1 adds the
    // VAT to that first one (33.34 + 22 = 55.34). Mode 2 makes the VAT an instalment of its own
    // and splits 100 over the remaining two.
    const CasoImporti casi[] = {
        {3, 0, "100", "0", {"33.34", "33.33", "33.33"}},
        {3, 1, "100", "22", {"55.34", "33.33", "33.33"}},
        {3, 2, "100", "22", {"22", "50", "50"}},
        {2, 2, "100", "22", {"22", "100"}},
        {1, 2, "100", "22", {"122"}},      // one instalment ignores the VAT mode
        {3, 7, "100", "22", {"0", "0", "0"}},  // an unknown mode: dated instalments of nothing
        {3, -1, "100", "22", {"0", "0", "0"}},
        {0, 0, "100", "22", {}},
        {2, 0, "100.005", "0", {"50.01", "50"}},  // every amount to cents
    };
    for (const CasoImporti& c : casi) {
        TRegolaPagamento r;
        r.RATE = c.rate;
        r.PAGIVA = c.pagiva;
        // VAT comes before the taxable amount in this call, the reverse of the order in
        // CasoImporti; swapping them would still compile.
        const auto righe = ScadenzeScrittura(r, zel::EncodeDate(2026, 3, 10), C(c.iva), C(c.imponibile), {});
        // Fatal on purpose: the loop below indexes attese by the number of rows returned.
        ASSERT_EQ(righe.size(), c.attese.size()) << c.rate << "/" << c.pagiva;
        for (std::size_t i = 0; i < righe.size(); ++i) {
            EXPECT_EQ(righe[i].IMPOR(), C(c.attese[i])) << c.rate << "/" << c.pagiva << " #" << i;
            EXPECT_TRUE(righe[i].SCAD().has_value());
            EXPECT_EQ(righe[i].PAGATO(), 0);
            EXPECT_EQ(righe[i].ANNO(), 0);
        }
    }
}

struct CasoDate {
    const char* nome;
    TRegolaPagamento regola;
    zel::TDateTime inizio;
    std::vector<const char*> attese;
};

// The arguments are positional: the INIZ values place the first due date, and the INT values the
// step to each later one. PAGIVA and the August and Christmas shifts keep their defaults unless a
// test sets them.
TRegolaPagamento Regola(int rate, int inizGG, int inizMM, int inizFM, int inizFMGG, int intMM = 0, int intFM = 0,
                        int intFMGG = 0) {
    TRegolaPagamento r;
    r.RATE = rate;
    r.INIZ_GG = inizGG;
    r.INIZ_MM = inizMM;
    r.INIZ_FM = inizFM;
    r.INIZ_FM_GG = inizFMGG;
    r.INT_MM = intMM;
    r.INT_FM = intFM;
    r.INT_FM_GG = intFMGG;
    return r;
}

TEST(ScadenzeScrittura, DatesByMonthsMonthEndAndFixedDay) {
    // A date falling in August is moved to the 10th of month 9. The shift applies to the stored
    // date alone: from 20 August the first becomes 10 September, while the second is still counted
    // from 20 August and gives 20 September.
    TRegolaPagamento agosto = Regola(2, 0, 0, 0, 0, 1);
    agosto.SC_AGO_GG = 10;
    agosto.SC_AGO_MM = 9;
    // Month end is applied before the fixed day, which then falls in the next month: 31 January
    // plus one month is 28 February, and day 10 after it is 10 March. With 30 days from 15 January
    // the sum is 14 February, moved to the 28th, and the later ones go to the end of their own
    // months.
    const CasoDate casi[] = {
        {"31 Jan + 1 month", Regola(1, 0, 1, 0, 0), zel::EncodeDate(2023, 1, 31), {"28/02/2023"}},
        {"leap year", Regola(1, 0, 1, 0, 0), zel::EncodeDate(2024, 1, 31), {"29/02/2024"}},
        {"month end then day 10", Regola(1, 0, 1, 1, 10), zel::EncodeDate(2023, 1, 31), {"10/03/2023"}},
        {"one instalment takes the fixed day alone", Regola(1, 0, 0, 0, 10), zel::EncodeDate(2023, 1, 15), {"10/02/2023"}},
        {"several need month end for the fixed day", Regola(2, 0, 0, 0, 10, 1), zel::EncodeDate(2023, 1, 15),
         {"15/01/2023", "15/02/2023"}},
        {"30 days month end, then monthly", Regola(3, 30, 0, 1, 0, 1, 1), zel::EncodeDate(2023, 1, 15),
         {"28/02/2023", "31/03/2023", "30/04/2023"}},
        {"December rolls to January", Regola(2, 0, 0, 1, 5, 1), zel::EncodeDate(2023, 12, 3), {"05/01/2024", "05/02/2024"}},
        // stored 10 Sep, the next one still from 20 Aug
        {"August", agosto, zel::EncodeDate(2023, 8, 20), {"10/09/2023", "20/09/2023"}},
    };
    for (const CasoDate& c : casi) {
        const auto righe = ScadenzeScrittura(c.regola, c.inizio, {}, C("100"), {});
        ASSERT_EQ(righe.size(), c.attese.size()) << c.nome;
        for (std::size_t i = 0; i < righe.size(); ++i) EXPECT_EQ(D(righe[i].SCAD()), c.attese[i]) << c.nome << " #" << i;
    }
    // Dates on both sides of the Christmas period: 20 December and 5 January move to 10 January,
    // while 14 December and 8 January stay. From December the target is in the next year, from
    // January in the same one.
    const struct {
        zel::TDateTime da;
        const char* atteso;
    } feste[] = {{zel::EncodeDate(2023, 12, 20), "10/01/2024"},
                 {zel::EncodeDate(2024, 1, 5), "10/01/2024"},
                 {zel::EncodeDate(2024, 1, 8), "08/01/2024"},
                 {zel::EncodeDate(2023, 12, 14), "14/12/2023"}};
    for (const auto& f : feste) {
        TRegolaPagamento n = Regola(1, 0, 0, 0, 0);
        n.SC_NAT_GG = 10;
        n.SC_NAT_MM = 1;
        EXPECT_EQ(D(ScadenzeScrittura(n, f.da, {}, C("1"), {})[0].SCAD()), f.atteso) << zel::DateToStr(f.da);
    }
}

TEST(ScadenzeScrittura, SignsAndEntryColumns) {
    // Flag 1 gives minus the absolute value, so an amount already negative is not turned positive;
    // flag 0 leaves the amount as it is.
    EXPECT_EQ(SegnoImportoScadenza(1, C("10")), C("-10"));
    EXPECT_EQ(SegnoImportoScadenza(1, C("-10")), C("-10"));
    EXPECT_EQ(SegnoImportoScadenza(0, C("-10")), C("-10"));
    TRegolaPagamento r = Regola(2, 0, 0, 0, 0, 1);
    r.PAGIVA = 2;
    TScritturaScadenze pn;
    pn.ID_PN = 7;
    pn.CF = 1;
    pn.ID_CHI = 9;
    pn.NPROT = 12;
    pn.NDOC = "A/5";
    pn.DATDOC = zel::EncodeDate(2023, 5, 2);
    pn.ID_PAG = 4;
    pn.IVA_PER_CASSA = 1;
    pn.Negativo = true;
    pn.Assoluto = true;  // credit-note causal: every instalment negative, even a negative one
    // Mode 2 with two instalments gives -22 for the VAT and 100 for the rest before the sign rule.
    // Forcing the sign makes them -22 and -100; plain negation, tried below, makes them 22 and
    // -100.
    auto righe = ScadenzeScrittura(r, zel::EncodeDate(2023, 5, 2), C("-22"), C("100"), pn);
    ASSERT_EQ(righe.size(), 2u);
    EXPECT_EQ(righe[0].IMPOR(), C("-22"));
    EXPECT_EQ(righe[1].IMPOR(), C("-100"));
    EXPECT_EQ(righe[1].ID_PN(), 7);
    EXPECT_EQ(righe[1].CF(), 1);
    EXPECT_EQ(righe[1].ID_CHI(), 9);
    EXPECT_EQ(righe[1].NDOC(), "A/5");
    EXPECT_EQ(righe[1].IVA_PER_CASSA(), 1);
    pn.Assoluto = false;  // a document of type 4: the instalment negated
    righe = ScadenzeScrittura(r, zel::EncodeDate(2023, 5, 2), C("-22"), C("100"), pn);
    EXPECT_EQ(righe[0].IMPOR(), C("22"));
    EXPECT_EQ(righe[1].IMPOR(), C("-100"));
}

class ScadenzeDb : public RecordTest {
protected:
    // Customer 9001 has agent 3 and document 9001 has agent 5, so the stored ID_AGE shows which
    // source was used. Key 9001 is reused across the tables, so a mixed-up key would not be
    // noticed.
    void SetUp() override {
        RecordTest::SetUp();
        // The firm's own terms: three instalments, and one saved without a count.
        Esegui({"insert into PAGAMEN (ID_PAG, PAGAME, RATE, PAGIVA, INIZ_GG, INT_MM) values (9001, '3 rate', 3, 0, 30, 1)",
                "insert into PAGAMEN (ID_PAG, PAGAME, RATE, PAGIVA) values (9002, 'senza rate', null, 0)",
                "insert into CCC (ID_CLI, RAG, ID_AGE) values (9001, 'Cliente prova', 3)",
                "insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, ID_AGE, DATDOC) values (9001, 4, 9001, 5, '2023-03-10')",
                "insert into PN (ID_PN, ID_DOC, ID_CAUS, TSOGG, NSOGG, NDOCALFA, DATDOC, ID_PAG) values "
                "(9001, 9001, 1, 0, 9001, 'NC1', '2023-03-10', 9001)"});
    }
    // The entry's data is read in the same transaction that writes the due dates. The returned
    // rows carry their new keys, which the tests use to query them.
    std::vector<rSCADFA> Scrivi(const rPN& t, const char* iva, const char* imponibile) {
        std::vector<rSCADFA> r;
        UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
            r = ScriviScadenzeScrittura(tr, DatiScrittura(tr, t), C(iva), C(imponibile), zel::EncodeDate(2023, 3, 10));
        });
        return r;
    }
};

TEST_F(ScadenzeDb, AnEntryWritesOneOpenRowPerInstalment) {
    rPN t;
    t.SetID_PN(9001);
    t.SetTSOGG(0);
    t.SetNSOGG(9001);
    t.FID_CAUS = 4;  // the template's credit note
    t.SetNPROT(44);
    t.SetNDOCALFA("NC1");
    t.SetDATDOC(zel::EncodeDate(2023, 3, 10));
    t.SetID_PAG(9001);
    const auto righe = Scrivi(t, "0", "100");
    ASSERT_EQ(righe.size(), 3u);
    EXPECT_EQ(Intero("select count(*) from SCADFA where ID_PN = 9001 and ANNO = 0 and PAGATO = 0 and CF = 0 "
                     "and ID_CHI = 9001 and ID_AGE = 3 and NPROT = 44 and NDOC = 'NC1' and ID_PAG = 9001"),
              3);
    // The causal makes the instalments negative, and the first still carries the extra cent: 33.34
    // becomes -33.34.
    EXPECT_EQ(Valuta("select IMPOR from SCADFA where ID_SCADFA = " + std::to_string(righe[0].ID_SCADFA())), C("-33.34"));
    // 10 March plus 30 days is 9 April, and two steps of one month lead to 9 June.
    EXPECT_EQ(Testo("select SCAD from SCADFA where ID_SCADFA = " + std::to_string(righe[2].ID_SCADFA())), "2023-06-09");
}

TEST_F(ScadenzeDb, DocumentModeTakesTheDocumentsCustomerAgentAndType) {
    UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
        ScriviScadenzeScrittura(tr, DatiScritturaDaDocumento(tr, 9001), C("22"), C("100"), zel::EncodeDate(2023, 3, 10));
    });
    // Agent 5 is the document's, not the customer's 3, and in this mode the protocol number stays
    // null.
    EXPECT_EQ(Intero("select count(*) from SCADFA where ID_PN = 9001 and ID_AGE = 5 and ID_CHI = 9001 and NPROT is null"), 3);
    // VAT and taxable amount add up to 122. The entry's causal is the ordinary invoice, so the
    // minus sign comes from the document's type 4.
    EXPECT_EQ(Valuta("select sum(IMPOR) from SCADFA where ID_PN = 9001"), C("-122"));
    EXPECT_THROW(UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { DatiScritturaDaDocumento(tr, 424242); }), EScadenze);
}

TEST_F(ScadenzeDb, MissingTermsAndFailedRowsWriteNothing) {
    rPN t;
    t.SetID_PN(9001);
    t.SetNSOGG(9001);
    t.FID_CAUS = 1;  // the template's sales invoice
    t.SetID_PAG(424242);  // no such term: no instalments, no message
    EXPECT_TRUE(Scrivi(t, "22", "100").empty());
    // This term exists but its RATE is null, which is an error with a message, unlike the missing
    // term above, which gives an empty result.
    t.SetID_PAG(9002);
    try {
        Scrivi(t, "22", "100");
        FAIL() << "a term without instalments passed";
    } catch (const EScadenze& e) {
        EXPECT_STREQ(e.what(), "manca il n° di rate sul pagamento?!?");
    }
    // a row the database refuses undoes the whole unit of work
    std::vector<rSCADFA> righe(2);
    // The first row is acceptable and the second is not, so the final count of 0 proves that a row
    // already inserted was undone as well.
    righe[0].SetID_PN(9001);
    righe[1].SetID_PN(9001);
    righe[1].SetNDOC(std::string(20, 'x'));
    // The trigger refers to this exception by name, so it has to exist before the trigger is
    // created. The twenty x characters mark the one row to refuse.
    Esegui({"create exception E_PROVA 'rifiutata'"});
    Esegui({"create trigger T_PROVA for SCADFA before insert as begin if (new.NDOC = '" + std::string(20, 'x') +
            "') then exception E_PROVA; end"});
    try {
        UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { ScriviScadenze(tr, righe); });
        FAIL() << "the refused row passed";
    } catch (const EScadenze& e) {
        const std::string testo = e.what();
        // The message must start with the program's own heading and also carry the database's
        // text, so that the cause reaches the user.
        EXPECT_EQ(testo.rfind("Errore inserimento scadenze\n", 0), 0u) << testo;
        EXPECT_NE(testo.find("rifiutata"), std::string::npos) << testo;
    }
    EXPECT_EQ(Intero("select count(*) from SCADFA where ID_PN = 9001"), 0);
}

}  // namespace
}  // namespace zelvora::test
