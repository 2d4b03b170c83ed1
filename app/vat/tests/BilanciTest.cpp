// The balance sheets: the print request per kind and level, the previous period,
// the rounding, the templates' folder, and the European balance sheet computed on
// copies of the template company, on its classified chart in both years.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/vat/S_Bilanci.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

namespace {

using zel::Currency;
using zel::EncodeDate;
using zelvora::TTipoBil;

// Amounts are given as text so that expected values are exact decimals, not rounded binary
// fractions.
Currency C(const char* s) { return Currency::Parse(s); }

// The list position and the printed level are different numbers: positions 0 to 5 must come out as
// levels 1, 2, 3, 4, 6 and 10, each with its own TipoBil name. Dates go in as dd/mm/yyyy and come
// out as yyyy-mm-dd. The same day at both ends is accepted, while a start one day after the end is
// refused.
TEST(Bilanci, TheRequestGivesEachKindsTemplatesAndTheVariablesOrARefusal) {
    struct Caso {
        TTipoBil tipo;
        int livello;
        const char *dal, *al, *errore;
        std::vector<std::string> modelli, variabili;
    } casi[] = {
        {TTipoBil::Progressivo, 4, "01/01/2025", "31/12/2025", "", {"Bilancio progressivo.zrp"},
         {"TipoBil=Sottoconto", "Livello=6", "Dal=2025-01-01", "Al=2025-12-31"}},
        {TTipoBil::SezioniContrapposte, 0, "01/03/2025", "31/03/2025", "", {"Bilancio a sezioni contrapposte.zrp"},
         {"TipoBil=Categoria", "Livello=1", "Dal=2025-03-01", "Al=2025-03-31"}},
        {TTipoBil::UE, 5, "01/01/2025", "01/01/2025", "", {"Bilancio IV direttiva CEE.zrp"},
         {"TipoBil=Sottoconto con dettaglio", "Livello=10", "Dal=2025-01-01", "Al=2025-01-01"}},
        {TTipoBil::ScopertoClienti, 3, "01/01/2025", "31/12/2025", "", {"Scoperto clienti.zrp"},
         {"TipoBil=Conto", "Livello=4", "Dal=2025-01-01", "Al=2025-12-31"}},
        {TTipoBil::ScopertoFornitori, 2, "01/01/2025", "31/12/2025", "", {"Scoperto fornitori.zrp"},
         {"TipoBil=Capoconto", "Livello=3", "Dal=2025-01-01", "Al=2025-12-31"}},
        {TTipoBil::LibroInventari, 1, "01/01/2025", "31/12/2025", "", {"Libro inventari 1.zrp", "Libro inventari 2.zrp"},
         {"TipoBil=Gruppo", "Livello=2", "Dal=2025-01-01", "Al=2025-12-31"}},
        {TTipoBil::Fiscale, 4, "01/01/2025", "31/12/2025", "", {"Bilancio fiscale.zrp"}, {}},
        {TTipoBil::StudiSettore, 4, "01/01/2025", "31/12/2025", "", {"Studi di settore.zrp"}, {}},
        {TTipoBil::Progressivo, 4, "", "31/12/2025", "Inserire una data valida.", {}, {}},
        {TTipoBil::Progressivo, 4, "31/02/2025", "31/12/2025", "Inserire una data valida.", {}, {}},
        {TTipoBil::Progressivo, 4, "02/01/2025", "01/01/2025", "La data iniziale è successiva alla data finale.", {}, {}},
    };
    // The cases share one path: a refusal is expected to carry its message and no templates, an
    // accepted request an empty message.
    for (const Caso& c : casi) {
        zelvora::TRichiestaBilancio r{c.tipo, c.livello, c.dal, c.al};
        const auto s = zelvora::PreparaBilancio(r);
        EXPECT_EQ(s.Errore, c.errore) << c.dal;
        EXPECT_EQ(s.Modelli, c.modelli) << static_cast<int>(c.tipo);
        // Variables are compared just for cases that list some, so the tax and sector study
        // requests, like the refusals, are checked on message and templates alone.
        if (!c.variabili.empty()) EXPECT_EQ(s.Variabili, c.variabili);
    }
    // The level follows the kind: on for 0 and 1, off for 2 to 4, unchanged after.
    const std::optional<bool> attese[] = {true, true, false, false, false, std::nullopt, std::nullopt, std::nullopt};
    // The kinds are reached by casting 0 to 7, so reordering TTipoBil changes what this table
    // means. An empty optional stands for leaving the control as it was, which is different from
    // false.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(zelvora::LivelloAttivo(static_cast<TTipoBil>(i)), attese[i]) << i;
}

// The previous period starts on the same day a year earlier but ends on the day before the given
// start, so its length follows the calendar: from 01/02/2025 it runs 01/02/2024 to 31/01/2025, and
// from 01/03/2024 it ends on 29 February.
TEST(Bilanci, ThePreviousPeriodIsTwelveMonthsBackAndUnitsRoundHalfToEven) {
    struct Periodo {
        zel::TDateTime dal, pDal, pAl;
    } periodi[] = {
        {EncodeDate(2025, 1, 1), EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31)},
        {EncodeDate(2024, 1, 1), EncodeDate(2023, 1, 1), EncodeDate(2023, 12, 31)},
        {EncodeDate(2025, 2, 1), EncodeDate(2024, 2, 1), EncodeDate(2025, 1, 31)},
        {EncodeDate(2024, 3, 1), EncodeDate(2023, 3, 1), EncodeDate(2024, 2, 29)},
    };
    for (const Periodo& p : periodi) {
        const auto [d, a] = zelvora::PeriodoPrecedente(p.dal);
        EXPECT_EQ(d, p.pDal) << zel::DateToStr(p.dal);
        EXPECT_EQ(a, p.pAl) << zel::DateToStr(p.dal);
    }
    // Exact halves go to the even unit on both sides of zero (2.5 to 2, 3.5 to 4, -2.5 to -2). The
    // values next to a half show that the tie rule does not reach them: 2.4999 gives 2 and 2.5001
    // gives 3.
    const std::pair<const char*, const char*> arrotondati[] = {
        {"2.5", "2"}, {"3.5", "4"}, {"-2.5", "-2"}, {"-3.5", "-4"}, {"2.4999", "2"}, {"2.5001", "3"}, {"-0.6", "-1"}, {"0", "0"}};
    for (const auto& [v, r] : arrotondati) EXPECT_EQ(zelvora::ArrotondaUnitaPari(C(v)), C(r)) << v;
}

// With no matching folder the answer is an empty string. Of two matching folders the later name
// wins, and the result ends with a slash so that a template name can be appended directly.
TEST(Bilanci, TheFolderIsTheLastOneBeginningWith43) {
    zel::testing::TempDir dir;
    const std::string base = dir.Path().string() + "/";
    EXPECT_EQ(zelvora::CartellaBilanci(base), "");
    for (const char* d : {"43-Bilanci", "30-Schede contabili", "43-Bilanci vecchi"}) std::filesystem::create_directories(base + d);
    // This plain file sorts after both folders and also begins with 43, so it would be chosen if
    // files were not left out.
    std::ofstream(base + "43-un file") << "x";
    EXPECT_EQ(zelvora::CartellaBilanci(base), base + "43-Bilanci vecchi/");
}

// Holds a private copy of two company folders, 0 for the open year and 1 for the year before, with
// a small balanced set of entries in each. The tests add accounts or lines, run the computation
// and read the resulting rows back through new connections, so what they check is what was
// committed.
class BilancioUE : public ::testing::Test {
protected:
    void SetUp() override {
        // Lets the computation reach another year's database: it opens a connection for the folder
        // asked for, runs the given work and commits it. Without the commit, the classifications
        // written into the earlier year's chart would be lost with the connection.
        anno = [this](zelvora::TCartellaDati c, const std::function<void(zel::db::Transaction&)>& f) {
            zel::db::Connection conn(azienda.Params(c));
            zel::db::Transaction t(conn);
            f(t);
            t.Commit();
        };
        // The template's classified chart, and a sub-account of the firm's own
        // without a row in each year, which inherits its parent's: the building
        // under 1202 in the open year, the second bank under 4200 the year before.
        Esegui(0, {"INSERT INTO PDC_IT (CCO, DES) VALUES ('120250', 'Fabbricato di via Roma')",
                   "INSERT INTO PN (ID_PN, NREG, DATREG, CAUSALE) VALUES (8001, 1, '2025-03-10', 'Movimenti')",
                   "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8001, 8001, '120250', 'D', 1000.30)",
                   "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8002, 8001, '420001', 'D', 500.30)",
                   "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8003, 8001, '910000', 'D', 599.80)",
                   "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8004, 8001, '500000', 'A', 1000)",
                   "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8005, 8001, '770000', 'A', 300)",
                   "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8006, 8001, '900101', 'A', 800.40)"});
        // The year before has one entry, 100 into the bank against 100 of revenue, which gives a
        // profit of 100 and the SALDOP figures expected below.
        Esegui(1, {"INSERT INTO PDC_IT (CCO, DES) VALUES ('420002', 'Banca due')",
                   "INSERT INTO PN (ID_PN, NREG, DATREG, CAUSALE) VALUES (8101, 1, '2024-06-10', 'Incasso')",
                   "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8101, 8101, '420002', 'D', 100)",
                   "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8102, 8101, '900101', 'A', 100)"});
    }
    // All statements share one transaction, so a failing one leaves the folder without the earlier
    // ones.
    void Esegui(int cartella, const std::vector<std::string>& sql) {
        zel::db::Connection c(azienda.Params(cartella));
        zel::db::Transaction t(c);
        for (const auto& s : sql) t.Execute(s);
        t.Commit();
    }
    // Commits before returning because Riga reads the BIL rows on a connection of its own and
    // would not see pending work.
    zelvora::TEsitoBilancioUE Calcola(int classificazione = 0) {
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c);
        auto e = zelvora::CalcolaBilancioUE(t, anno, EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31), classificazione);
        t.Commit();
        return e;
    }
    // SALDO and SALDOP of the layout row.
    std::pair<Currency, Currency> Riga(int ordinamento) {
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(t, "SELECT SALDO, SALDOP FROM BIL WHERE ORDINAMENTO = :O");
        st.Set("O", ordinamento);
        EXPECT_TRUE(st.Next()) << ordinamento;
        return {st.GetCurrency(0), st.GetCurrency(1)};
    }
    // Each test gets a new copy, so rows added by one do not reach another.
    zel::testing::CompanyCopy azienda{{0, 1}};
    zelvora::CLetturaAnno anno;
};

// The computation writes into BIL and into the charts, so the second run starts from tables the
// first has already filled. Equal figures show that amounts are replaced and not added up, and
// that accounts classified by the first run give the same result.
TEST_F(BilancioUE, AClassifiedChartGivesTheSectionTotalsTheBalancingRowsAndTheSameFiguresTwice) {
    for (int volta = 0; volta < 2; ++volta) {
        const auto e = Calcola();
        // The streamed front() is evaluated just when the expectation fails, that is when the list
        // has an element, so an empty list is never dereferenced.
        EXPECT_TRUE(e.DaClassificare.empty()) << e.DaClassificare.front().CCOPROG;
        EXPECT_TRUE(e.Avvisi.empty()) << e.Avvisi.front();
        // The open year's entry gives 1,000.30 + 500.30 of assets, 1,000 + 300 of capital and
        // debts, and 800.40 - 599.80 = 200.60 of profit. In units the liabilities are 1,000 + 300
        // + 201 = 1,501 against 1,500, hence the -1, and equity is 1,000 + 201 - 1 = 1,200. In the
        // income statement 800 - 600 = 200, so 0.60 is missing from the exact result.
        struct Attesa {
            int riga;
            const char *saldo, *saldop;
        } attese[] = {
            {14, "1000", "0"},     // 1,000.30 inherited from 1202, in units
            {63, "500", "100"},    // the bank; last year's through its parent
            {36, "1000", "0"},     {66, "500", "100"},   {70, "1500", "100"},
            {77, "1000", "0"},     {119, "300", "0"},    // credit balances shown positive
            {85, "201", "100"},    // the profit of 200.60, rounded
            {83, "-1", "0"},       // assets 1,500 against 1,501: the other reserves balance them
            {86, "1200", "100"},   {125, "1500", "100"},
            {301, "800", "100"},   {311, "600", "0"},    {306, "800", "100"}, {329, "600", "0"}, {330, "200", "100"},
            {392, "0.6", "0"},     // the result's rounding difference goes to the extraordinary income
            {403, "0", "0"},       {404, "0.6", "0"},    {405, "200.6", "100"}, {414, "0", "0"},
            {415, "200.6", "100"},
        };
        for (const Attesa& a : attese) {
            const auto [s, p] = Riga(a.riga);
            EXPECT_EQ(s, C(a.saldo)) << "row " << a.riga << " run " << volta;
            EXPECT_EQ(p, C(a.saldop)) << "row " << a.riga << " run " << volta;
        }
    }
    // The children took their parent's row in both years' charts.
    for (const auto& [cartella, cco, ricld] : {std::tuple{0, "120250", 15}, std::tuple{1, "420002", 67}}) {
        // Each chart is read in its own folder, which shows that the inherited row was stored in
        // the earlier year too. RICLD is not the ORDINAMENTO used above: 120250 carries 15 while
        // its amount appears in row 14.
        zel::db::Connection c(azienda.Params(cartella));
        zel::db::Transaction t(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(t, std::string("SELECT RICLD FROM PDC_IT WHERE CCO = '") + cco + "'");
        ASSERT_TRUE(st.Next()) << cco;
        EXPECT_EQ(st.GetInt(0), ricld) << cco;
    }
}

// Covers the two ways to stop: accounts missing from the open year's classification, and accounts
// missing from the year before, told apart by AnnoPrecedente. The memo account 010100 has lines
// but no classification, and must not be listed in either run.
TEST_F(BilancioUE, UnclassifiedAccountsStopTheComputationWithTheirYearAndOrderAccountsAreNeverListed) {
    // The firm's own memo account (the template ships none).
    Esegui(0, {"INSERT INTO PDC_IT (CCO, DES) VALUES ('010100', 'Beni di terzi')",
               "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8007, 8001, '010100', 'D', 5)",
               "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8008, 8001, '010100', 'A', 5)"});
    // "Riclassificazione 1" lists every used account without RICL1; order accounts never.
    auto e = Calcola(1);
    std::vector<std::string> codici;
    for (const auto& c : e.DaClassificare) codici.push_back(c.CCOPROG);
    // The comparison covers order as well, so the list is expected sorted by code. 420002 is
    // absent because it has lines in the other year alone.
    EXPECT_EQ(codici, (std::vector<std::string>{"120250", "420001", "500000", "770000", "900101", "910000"}));
    // The amount still has its cents, 500.30 and not 500, because the stop comes before the
    // rounding to units.
    EXPECT_FALSE(e.AnnoPrecedente);
    // The amounts were still placed by RICLD before the stop.
    EXPECT_EQ(Riga(63).first, C("500.3"));

    // The open year classified, last year's sub-account without a row: it stops on the year before.
    // The firm's own sub-account, under no classified parent.
    Esegui(1, {"INSERT INTO PDC_IT (CCO, DES) VALUES ('910100', 'Spese varie')",
               "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8103, 8101, '910100', 'D', 1)",
               "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8104, 8101, '420002', 'A', 1)"});
    // The open year passes this time, and 420002 takes its row from 4200, so 910100 is the one
    // account left and the stop is attributed to the earlier year.
    e = Calcola(0);
    // Asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(e.DaClassificare.size(), 1u);
    EXPECT_EQ(e.DaClassificare[0].CCOPROG, "910100");
    EXPECT_TRUE(e.AnnoPrecedente);
}

TEST_F(BilancioUE, ProfitsThatDisagreeAndOrderAccountsOutOfBalanceAreWarnedWithoutStopping) {
    // A one-sided line on an order account and a cost whose counterpart is an order account.
    // The firm's own memo account.
    Esegui(0, {"INSERT INTO PDC_IT (CCO, RICLD, DES) VALUES ('010100', 0, 'Beni di terzi')",
               "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8007, 8001, '010100', 'D', 10)",
               "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8008, 8001, '910000', 'A', 10)"});
    // The 10 credited to 910000 lowers the costs from 599.80 to 589.80, so the income statement
    // gives 210.60, while assets less capital and debts still give 200.60. The memo account takes
    // the debit, which leaves the order accounts out of balance by 10.
    const auto e = Calcola();
    EXPECT_TRUE(e.DaClassificare.empty());
    // Both warnings are expected in this order, with the order accounts first.
    EXPECT_EQ(e.Avvisi, (std::vector<std::string>{zelvora::MsgContiOrdine, zelvora::MsgUtileDiverso}));
    // The rows are computed despite the warnings, and the result shown is the income statement's
    // own.
    EXPECT_EQ(Riga(415).first, C("210.6"));
}

}  // namespace
