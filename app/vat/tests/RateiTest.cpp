// Accruals and deferrals: the day split of a line across the fiscal year, the
// four kinds over a company's journal, the print's marked lines and the folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/vat/U_Ratei.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

namespace {

using zel::Currency;
using zel::EncodeDate;
using zelvora::QuoteRateo;

// Checks how a line's amount is divided among the previous, current and next fiscal year, and how
// the journal lines needing such a division are found and printed. QuoteRateo is tested alone on
// dates and amounts; CaricaRatei then has to deliver the same figures from rows stored in a
// company copy. RateiDaStampare works on an in-memory dataset and CartellaRatei on a temporary
// directory, so neither needs a database. Eur, S and E supply whole-euro amounts and the bounds of
// fiscal year 2025 to the tests that need them.
constexpr Currency Eur(long long e) { return Currency::FromRaw(e * Currency::Scale); }
const zel::TDateTime S = EncodeDate(2025, 1, 1), E = EncodeDate(2025, 12, 31);

TEST(QuoteRateo, SplitsByDaysAndTheYearsShareTakesTheRounding) {
    // The suffix 3 marks the part before the year, 1 the part inside it and 2 the part after it.
    // Raw values count ten-thousandths, so 3024700 is 302.47. In the first case 92 of 365 days
    // precede the year: 1200 × 92 / 365 = 302.4657, rounded to 302.47, and the year keeps 1200 −
    // 302.47 = 897.53.
    struct Caso {
        const char* nome;
        zel::TDateTime dal, al;
        Currency cifra;
        int giorni, g3, g1, g2;
        Currency c3, c1, c2;
    } casi[] = {
        {"from last year", EncodeDate(2024, 10, 1), EncodeDate(2025, 9, 30), Eur(1200), 365, 92, 273, 0,
         Currency::FromRaw(3024700), Currency::FromRaw(8975300), Currency()},
        {"into next year", EncodeDate(2025, 7, 1), EncodeDate(2026, 6, 30), Eur(1200), 365, 0, 184, 181, Currency(),
         Currency::FromRaw(6049300), Currency::FromRaw(5950700)},
        {"both boundaries", EncodeDate(2024, 12, 1), EncodeDate(2026, 1, 31), Eur(1000), 427, 31, 365, 31,
         Currency::FromRaw(726000), Currency::FromRaw(8548000), Currency::FromRaw(726000)},
        {"starts on the first day", S, EncodeDate(2026, 12, 31), Eur(730), 730, 0, 365, 365, Currency(),
         Eur(365), Eur(365)},
        {"ends on the last day", EncodeDate(2024, 1, 1), E, Eur(731), 731, 366, 365, 0, Eur(366),
         Eur(365), Currency()},
        {"inside the year", EncodeDate(2025, 3, 1), EncodeDate(2025, 3, 31), Eur(100), 31, 0, 31, 0, Currency(),
         Eur(100), Currency()},
        {"wholly last year", EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 31), Eur(100), 31, 31, 0, 0,
         Eur(100), Currency(), Currency()},
        {"reversed dates: absolute count", EncodeDate(2025, 9, 30), EncodeDate(2024, 10, 1), Eur(1200), 365, 0, 365,
         0, Currency(), Eur(1200), Currency()},
        {"half a cent away from zero", EncodeDate(2024, 12, 31), EncodeDate(2025, 1, 1), Currency::FromRaw(100), 2, 1, 1,
         0, Currency::FromRaw(100), Currency(), Currency()},
        {"a credit note's negative line", EncodeDate(2024, 10, 1), EncodeDate(2025, 9, 30), Eur(-1200), 365, 92,
         273, 0, Currency::FromRaw(-3024700), Currency::FromRaw(-8975300), Currency()},
    };
    for (const Caso& c : casi) {
        const auto q = QuoteRateo(c.dal, c.al, S, E, c.cifra);
        // Both end dates count: 1 October to 31 December is 92 days, and a period from 31 December
        // to 1 January is 2 days long.
        EXPECT_EQ(q.Giorni, c.giorni) << c.nome;
        EXPECT_EQ(q.G3, c.g3) << c.nome;
        EXPECT_EQ(q.G1, c.g1) << c.nome;
        EXPECT_EQ(q.G2, c.g2) << c.nome;
        EXPECT_EQ(q.Cifra3, c.c3) << c.nome;
        // The year's share is what the two rounded outer shares leave. With 0.01 over two days,
        // the earlier day's 0.005 rounds up to 0.01 and the year gets zero.
        EXPECT_EQ(q.Cifra1, c.c1) << c.nome;
        EXPECT_EQ(q.Cifra2, c.c2) << c.nome;
        // The three shares must add up to the line exactly, for negative amounts and reversed
        // dates as well, or the split would create or lose cents.
        EXPECT_EQ(q.Cifra3 + q.Cifra1 + q.Cifra2, c.cifra) << c.nome;
    }
}

TEST(Ratei, EachKindListsTheLinesOfItsSideCrossingItsBoundaryWithTheSubjectOfTheEntry) {
    zel::testing::CompanyCopy azienda{{0}};
    {
        // The inner scope closes the writing connection and its transaction before the reading
        // ones are opened.
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c);
        for (const char* s : {
                 "INSERT INTO CCC (ID_CLI, N, RAG, URAG, D) VALUES (8001, 8001, 'Rossi Srl', 'ROSSI SRL', 0)",
                 "INSERT INTO FORN (ID_FOR, N, RAG, URAG, D) VALUES (8001, 8001, 'Assicura Spa', 'ASSICURA SPA', 0)",
                 "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, TSOGG, NSOGG, CAUSALE) VALUES (9001, 1, '2025-01-10', '2025-01-10', 'P1', 1, 8001, 'Polizza')",
                 // Insurance paid from last October: accrued expense and, debit, counted under "Ratei Passivi".
                 "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA, DAL, AL) VALUES (9101, 9001, '900101', 'D', 1200, '2024-10-01', '2025-09-30')",
                 "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, TSOGG, NSOGG, CAUSALE) VALUES (9002, 2, '2025-01-20', '2025-01-20', 'F9', 0, 8001, 'Canone')",
                 // A rent received across both boundaries: credit, under "Ratei Attivi" and "Risconti Passivi".
                 "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA, DAL, AL) VALUES (9102, 9002, '900101', 'A', 1000, '2024-12-01', '2026-01-31')",
                 // No competence period, or one inside the year: never listed.
                 "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9103, 9002, '900101', 'A', 50)",
                 "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA, DAL, AL) VALUES (9104, 9002, '900101', 'A', 70, '2025-02-01', '2025-02-28')",
             })
            t.Execute(s);
        // Without the commit, the second connection would not see the inserted rows.
        t.Commit();
    }
    zel::db::Connection c(azienda.Params(0));
    zel::db::Transaction t(c, zel::db::TransactionAccess::ReadOnly);
    // Expected counts by kind. The debit line crosses only the start of the year and counts under
    // kind 1; the credit line crosses both ends and counts under kinds 0 and 3. Kind 2 stays empty
    // because no debit line runs past 31 December.
    const int attesi[4] = {1, 1, 0, 1};
    for (int tipo = 0; tipo < 4; ++tipo) {
        zel::db::Dataset rr = zelvora::CaricaRatei(t, zelvora::Query1Ratei, tipo, S, E);
        EXPECT_EQ(rr.RecordCount(), attesi[tipo]) << zelvora::TipiRatei[tipo];
    }
    zel::db::Dataset passivi = zelvora::CaricaRatei(t, zelvora::Query1Ratei, 1, S, E);
    ASSERT_EQ(passivi.RecordCount(), 1);
    // Lines arrive already marked for printing.
    EXPECT_EQ(passivi.FieldByName("STAMPA").AsInteger(), 1);
    // Customer and supplier share the id 8001, so the right name proves that TSOGG chose the
    // table: 1 reads FORN, 0 reads CCC.
    EXPECT_EQ(passivi.FieldByName("Soggetto").AsString(), "Assicura Spa");
    EXPECT_EQ(passivi.FieldByName("G3").AsInteger(), 92);
    // The same figures as the first case of the split test: 92 days and 302.47 out of 1200.
    EXPECT_EQ(passivi.FieldByName("Cifra3").AsCurrency(), Currency::FromRaw(3024700));
    // InizioEs is the day after the end of the year passed in, whereas FineEs is that end itself.
    EXPECT_EQ(passivi.FieldByName("InizioEs").AsDateTime(), EncodeDate(2026, 1, 1));
    EXPECT_EQ(passivi.FieldByName("FineEs").AsDateTime(), E);
    EXPECT_FALSE(passivi.FieldByName("DES").IsNull());
    zel::db::Dataset risconti = zelvora::CaricaRatei(t, zelvora::Query1Ratei, 3, S, E);
    ASSERT_EQ(risconti.RecordCount(), 1);
    EXPECT_EQ(risconti.FieldByName("Soggetto").AsString(), "Rossi Srl");
    // 31 of the period's 427 days fall after the year: 1000 × 31 / 427 = 72.599, rounded to 72.60.
    EXPECT_EQ(risconti.FieldByName("Cifra2").AsCurrency(), Currency::FromRaw(726000));
    // Kinds run from 0 to 3; the first number beyond them throws instead of producing a query.
    EXPECT_THROW(zelvora::SqlRatei(zelvora::Query1Ratei, 4), std::out_of_range);
}

TEST(Ratei, ThePrintTakesTheMarkedLinesByAccountAndDocumentDate) {
    zel::db::Dataset rr = zel::db::Dataset::CreateInMemory(
        {{"STAMPA", zel::db::FieldType::Integer}, {"CCO", zel::db::FieldType::String, 10}, {"DATDOC", zel::db::FieldType::Date}});
    // Loaded out of order on purpose. B has the earliest date among the marked lines yet must come
    // last, because the account is compared before the date.
    rr.LoadRow({1, "B", EncodeDate(2025, 1, 2)});
    rr.LoadRow({0, "A", EncodeDate(2025, 1, 1)});
    rr.LoadRow({1, "A", EncodeDate(2025, 3, 1)});
    rr.LoadRow({1, "A", EncodeDate(2025, 2, 1)});
    zel::db::Dataset p = zelvora::RateiDaStampare(rr);
    ASSERT_EQ(p.RecordCount(), 3);
    // RowValue counts rows from 1.
    EXPECT_EQ(p.RowValue(1, "DATDOC"), zel::db::Value(EncodeDate(2025, 2, 1)));
    EXPECT_EQ(p.RowValue(2, "DATDOC"), zel::db::Value(EncodeDate(2025, 3, 1)));
    EXPECT_EQ(p.RowValue(3, "CCO"), zel::db::Value("B"));
    EXPECT_EQ(rr.RecordCount(), 4) << "the window's lines stay as they are";
    zel::db::Dataset nessuna = zel::db::Dataset::CreateInMemory(rr.GetFieldDefs());
    // With no marked line the result is an empty dataset, not an error.
    nessuna.LoadRow({0, "A", EncodeDate(2025, 1, 1)});
    EXPECT_EQ(zelvora::RateiDaStampare(nessuna).RecordCount(), 0);
}

TEST(Ratei, TheTemplatesFolderIsTheFirstFiftyFolderElseTheReportFolder) {
    zel::testing::TempDir d;
    const std::string root = d.Path().string() + "/";
    // With no folder beginning with 50, the root comes back unchanged.
    EXPECT_EQ(zelvora::CartellaRatei(root), root);
    std::filesystem::create_directories(root + "50-Ratei e risconti");
    std::filesystem::create_directories(root + "50-Z altri");
    std::filesystem::create_directories(root + "43-Bilanci");
    // Two folders begin with 50 and the first by name wins; the result ends with a slash, ready
    // for a file name to be appended.
    EXPECT_EQ(zelvora::CartellaRatei(root), root + "50-Ratei e risconti/");
}

}  // namespace
