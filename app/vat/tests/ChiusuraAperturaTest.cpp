// The year-end closing and the opening of the accounts on copies of the template
// company with two fiscal years: the closed year in Anno1, the open one in Dati.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/journal/U_NumerazionePN.h"
#include "app/records/recPN.h"
#include "app/vat/S_Apertura.h"
#include "app/vat/S_Chiusura.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"

namespace {

using zel::Currency;

// One line of a test entry: account, side ("D" debit, "A" credit) and amount as text, which
// Registra parses. The pointers own nothing, so they are meant for string literals.
struct Riga {
    const char* cco;
    const char* da;
    const char* cifra;
};

// An ordinary entry of causal 1 dated in the middle of the year.
void Registra(zel::db::Connection& c, std::vector<Riga> righe, const char* data) {
    zel::db::Transaction tr(c);
    zelvora::rPN pn;
    // Causal 1 keeps these movements out of Scritture5, which selects causal 5, so the lists
    // compared in the tests hold closing and opening entries alone.
    pn.FID_CAUS = 1;
    pn.SetDATREG(zel::StrToDate(data));
    pn.SetCAUSALE("movimento");
    std::vector<zelvora::rPNCONT> v;
    for (const Riga& r : righe) {
        zelvora::rPNCONT l;
        l.SetCCO(r.cco);
        l.SetDARAV(r.da);
        l.SetCIFRA(Currency::Parse(r.cifra));
        v.push_back(l);
    }
    pn.SetPNCONT(v);
    zelvora::ScriviScrittura(tr, pn);
    // ScriviScrittura works inside the caller's transaction. Without this commit the entry would
    // be rolled back and the closing, run later on the same connection, would find nothing to
    // close.
    tr.Commit();
}

// Runs one statement in a transaction of its own and commits it, so consecutive calls build on
// each other: the exception made by one call exists when the next creates the trigger that raises
// it.
void Esegui(zel::db::Connection& c, const std::string& sql) {
    zel::db::Transaction tr(c);
    zel::db::Statement(tr, sql).Execute();
    tr.Commit();
}

// Sets the start of the fiscal year, kept as dd/mm/yyyy text in row 8 of APP. The closing date
// follows from it: 01/01/2023 gives entries dated 31/12/2023. The text is pasted into the SQL, so
// it must hold no quotes.
void Inizio(zel::db::Connection& c, const char* data) {
    Esegui(c, std::string("UPDATE APP SET VARIE = '") + data + "' WHERE ID = 8");
}

// The causal-5 entries, one text each: "date | causal | total | line, line ...".
std::vector<std::string> Scritture5(zel::db::Connection& c) {
    zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    // Ordering by key gives the order of writing, which the tests rely on when they pick an entry
    // by position, such as [2] for the result of the year.
    zel::db::Statement st(tr, "SELECT ID_PN, DATREG, CAUSALE, TOTOP FROM PN WHERE ID_CAUS = 5 ORDER BY ID_PN");
    std::vector<std::string> v;
    while (st.Next()) {
        // The text ends with the bar and no blank, and each line then adds its own leading blank.
        // A header without lines therefore ends in "0.00 |".
        std::string s = zel::DateToStr(st.GetDateTime(1)) + " | " + st.GetString(2) + " | " + st.GetCurrency(3).ToFixed(2) + " |";
        // The inner query runs in the same transaction while the outer cursor is still open, and
        // sorts by line key so that the text of an entry is the same on each run.
        zel::db::Statement r(tr, "SELECT CCO, DARAV, CIFRA FROM PNCONT WHERE ID_PN = :P ORDER BY ID_PNCONT");
        r.Set("P", st.GetInt(0));
        while (r.Next()) s += " " + r.GetString(0) + " " + r.GetString(1) + " " + r.GetCurrency(2).ToFixed(2);
        v.push_back(s);
    }
    return v;
}

// Accounts whose balance is not zero.
std::vector<std::string> SaldiAperti(zel::db::Connection& c) {
    zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    // Debits and credits cancel in the sum, so an account closed exactly drops out through HAVING.
    // An empty result means that no account is left open.
    zel::db::Statement st(tr, "SELECT CCO, SUM(DAREAVERE) FROM CHIUSURA GROUP BY CCO HAVING SUM(DAREAVERE) <> 0");
    std::vector<std::string> v;
    while (st.Next()) v.push_back(st.GetString(0) + " " + st.GetCurrency(1).ToFixed(2));
    return v;
}

// GoogleTest builds a new fixture for each test, so each starts from its own copy of both years
// and may close, spoil or alter them freely.
class ChiusuraApertura : public ::testing::Test {
protected:
    void SetUp() override {
        anno1.Open(azienda.Params(1));
        dati.Open(azienda.Params(0));
        // Two consecutive years: the closings fall on 31/12/2023 in anno1 and the openings on
        // 01/01/2024 in dati.
        Inizio(anno1, "01/01/2023");
        Inizio(dati, "01/01/2024");
    }
    // Customer, supplier, bank: a profit of 400.00.
    void Movimenti() {
        // The balances left by these three entries recur in the expected texts: customer 1000 -
        // 400 = 600 debit, supplier 600 credit, bank 400 debit, and 1000 of revenue less 600 of
        // costs.
        Registra(anno1, {{"3000000001", "D", "1000"}, {"801000", "A", "1000"}}, "10/03/2023");
        Registra(anno1, {{"901000", "D", "600"}, {"7000000001", "A", "600"}}, "11/03/2023");
        Registra(anno1, {{"180100", "D", "400"}, {"3000000001", "A", "400"}}, "12/03/2023");
    }
    // Declared before the connections, so it is destroyed after them: the databases are closed
    // before their copy goes away.
    zel::testing::CompanyCopy azienda{{0, 1}};
    zel::db::Connection anno1, dati;
};

TEST_F(ChiusuraApertura, SevenClosingsZeroEveryAccountAndFiveOpeningsMirrorThemOnce) {
    Movimenti();
    const zelvora::TEsitoChiusura c = zelvora::EseguiChiusura(anno1);
    ASSERT_TRUE(c.Fatta) << c.Messaggio;
    // The order matters: costs and revenues must reach 000000 before the result can be taken from
    // it (600 - 1000 + 400 = 0), and the result must sit on 508000 before the liabilities close.
    // Account 020000 also ends at zero: 600 - 600 + 400 - 400.
    const std::vector<std::string> chiusure = {
        "31/12/2023 | Giro conto costi a perdite e profitti | 600.00 | 000000 D 600.00 901000 A 600.00",
        "31/12/2023 | Giro conto ricavi a perdite e profitti | 1000.00 | 000000 A 1000.00 801000 D 1000.00",
        "31/12/2023 | Chiusura ril. utile o perdita | 400.00 | 000000 D 400.00 508000 A 400.00",
        "31/12/2023 | Chiusura conti clienti | 600.00 | 020000 D 600.00 3000000001 A 600.00",
        "31/12/2023 | Chiusura conti fornitori | 600.00 | 020000 A 600.00 7000000001 D 600.00",
        "31/12/2023 | Chiusura conti accesi alle attività | 400.00 | 020000 D 400.00 180100 A 400.00",
        "31/12/2023 | Chiusura conti accesi alle passività | 400.00 | 020000 A 400.00 508000 D 400.00",
    };
    EXPECT_EQ(Scritture5(anno1), chiusure);
    EXPECT_EQ(SaldiAperti(anno1), std::vector<std::string>{});

    // A second run names the first closing entry and writes nothing.
    int primo = 0;
    {
        // The braces end this reading transaction before the second closing starts. The message
        // quotes the registration number NREG, not the key returned in ID_PN, hence the lookup.
        zel::db::Transaction tr(anno1, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(tr, "SELECT NREG FROM PN WHERE ID_PN = :P");
        st.Set("P", c.ID_PN.front());
        ASSERT_TRUE(st.Next());
        primo = st.GetInt(0);
    }
    const zelvora::TEsitoChiusura di_nuovo = zelvora::EseguiChiusura(anno1);
    EXPECT_FALSE(di_nuovo.Fatta);
    EXPECT_EQ(di_nuovo.Messaggio, "Le chiusure sono già state eseguite, verifica le registrazioni in Prima Nota dalla n° " +
                                      std::to_string(primo) + " in poi !");
    EXPECT_EQ(Scritture5(anno1).size(), 7u);

    // The first argument is the year written to, the second the closed year that is read.
    const zelvora::TEsitoApertura a = zelvora::EseguiApertura(dati, anno1);
    ASSERT_TRUE(a.Fatta) << a.Messaggio;
    // Here the total counts both sides, 400 + 400 = 800, while a closing shows one side. Account
    // 010000 nets to zero over the first four entries, and the fifth moves the profit from 508000
    // to 507000.
    const std::vector<std::string> aperture = {
        "01/01/2024 | Apertura conti accesi alle attività | 800.00 | 010000 A 400.00 180100 D 400.00",
        "01/01/2024 | Apertura conti accesi alle passività | 800.00 | 010000 D 400.00 508000 A 400.00",
        "01/01/2024 | Apertura conti Clienti | 1200.00 | 010000 A 600.00 3000000001 D 600.00",
        "01/01/2024 | Apertura conti Fornitori | 1200.00 | 010000 D 600.00 7000000001 A 600.00",
        "01/01/2024 | Destinazione dell'utile | 800.00 | 507000 A 400.00 508000 D 400.00",
    };
    EXPECT_EQ(Scritture5(dati), aperture);
    EXPECT_EQ(zelvora::EseguiApertura(dati, anno1).Messaggio, "L'apertura è già stata eseguita !");
    EXPECT_EQ(Scritture5(dati).size(), 5u);
}

TEST_F(ChiusuraApertura, ALossGoesTo508100AndOpensAgainst507000AZeroResultWritesAnEmptyEntry) {
    // Costs of 700 against revenue of 250 make a loss of 450, and the bank ends 450 in credit.
    Registra(anno1, {{"901000", "D", "700"}, {"180100", "A", "700"}}, "10/03/2023");
    Registra(anno1, {{"180100", "D", "250"}, {"801000", "A", "250"}}, "11/03/2023");
    // The assertion has to stop the test on failure, because the next line indexes the list
    // without a bounds check.
    ASSERT_TRUE(zelvora::EseguiChiusura(anno1).Fatta);
    EXPECT_EQ(Scritture5(anno1)[2], "31/12/2023 | Chiusura ril. utile o perdita | 450.00 | 000000 A 450.00 508100 D 450.00");
    EXPECT_EQ(SaldiAperti(anno1), std::vector<std::string>{});
    ASSERT_TRUE(zelvora::EseguiApertura(dati, anno1).Fatta);
    // A loss turns the sides round: 507000 is debited and 508100 credited, again with both sides
    // in the total, 2 x 450 = 900.
    EXPECT_EQ(Scritture5(dati)[4], "01/01/2024 | Destinazione dell'utile | 900.00 | 507000 D 450.00 508100 A 450.00");

    // The open year, with costs equal to revenues: no result, a header without lines.
    Registra(dati, {{"901000", "D", "100"}, {"801000", "A", "100"}}, "10/03/2024");
    ASSERT_TRUE(zelvora::EseguiChiusura(dati).Fatta);
    const std::vector<std::string> v = Scritture5(dati);
    // Five openings plus seven closings. The openings were written first, so the third closing,
    // the result, sits at 5 + 2 = 7.
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[7], "31/12/2024 | Chiusura ril. utile o perdita | 0.00 |");
}

TEST_F(ChiusuraApertura, AFailureInTheFifthEntryLeavesNoClosingAtAll) {
    Movimenti();
    Esegui(anno1, "CREATE EXCEPTION E_PROVA 'fornitori rifiutati'");
    // The trigger rejects the header of the fifth closing, when four entries are already written
    // in the transaction. The empty list at the end shows that those four went with it.
    Esegui(anno1,
           "CREATE TRIGGER T_PROVA FOR PN BEFORE INSERT AS BEGIN "
           "IF (NEW.CAUSALE = 'Chiusura conti fornitori') THEN EXCEPTION E_PROVA; END");
    const zelvora::TEsitoChiusura c = zelvora::EseguiChiusura(anno1);
    EXPECT_FALSE(c.Fatta);
    // rfind with position 0 can match only at the start of the text, so this is a prefix test. The
    // database's own message follows the prefix.
    EXPECT_EQ(c.Messaggio.rfind("Errore durante la chiusura dei conti, nessuna scrittura è stata registrata:", 0), 0u)
        << c.Messaggio;
    EXPECT_NE(c.Messaggio.find("fornitori rifiutati"), std::string::npos);
    EXPECT_EQ(Scritture5(anno1), std::vector<std::string>{});
}

TEST_F(ChiusuraApertura, RefusalsLeaveBothYearsAsTheyWere) {
    Movimenti();
    // Neither runs without the year's start.
    Esegui(anno1, "UPDATE APP SET VARIE = '' WHERE ID = 8");
    EXPECT_EQ(zelvora::EseguiChiusura(anno1).Messaggio,
              "Manca la data di inizio dell'esercizio: la chiusura non può essere eseguita !");
    // The open year still has its start date, so the opening also depends on the date stored in
    // the closed year.
    EXPECT_EQ(zelvora::EseguiApertura(dati, anno1).Messaggio,
              "Manca la data di inizio dell'esercizio: l'apertura non può essere eseguita !");
    // The date is put back so that the next refusal can come only from the missing closings.
    Inizio(anno1, "01/01/2023");
    EXPECT_EQ(zelvora::EseguiApertura(dati, anno1).Messaggio, "Le chiusure non sono state eseguite nell'anno precedente !");

    ASSERT_TRUE(zelvora::EseguiChiusura(anno1).Fatta);
    // A closing entry deleted by hand: the places of the others no longer say which is which.
    Esegui(anno1, "DELETE FROM PN WHERE ID_PN = (SELECT MAX(ID_PN) FROM PN WHERE ID_CAUS = 5)");
    // Seven closings less the deleted one leave six. The opening checks their number before it
    // trusts their order.
    EXPECT_EQ(zelvora::EseguiApertura(dati, anno1).Messaggio,
              "Nell'anno precedente le scritture di chiusura del 31/12/2023 sono 6 invece di 7: verifica le "
              "registrazioni in Prima Nota, l'apertura non può essere eseguita !");

    // The open year already closed.
    ASSERT_TRUE(zelvora::EseguiChiusura(dati).Fatta);
    const size_t chiuse = Scritture5(dati).size();
    // The closed year still counts six closings, yet the message concerns the open year: this
    // check comes before that count.
    EXPECT_EQ(zelvora::EseguiApertura(dati, anno1).Messaggio,
              "L'apertura non può essere eseguita perchè è già stata fatta la chiusura dei conti !");
    EXPECT_EQ(Scritture5(dati).size(), chiuse);
    EXPECT_EQ(Scritture5(anno1).size(), 6u);
}

// Each account closes by its nature in the chart, not by its first digit: the
// template's sales post revenue to 900101 (a revenue, though it begins with 9); a
// firm's own cost account 680000 classified among the costs of services; assets and
// liabilities by their balance-sheet row whatever their balance (a bank in overdraft
// under 4200 stays with the assets), an account classified nowhere by its balance's
// side. The balance sheets read the same natures.
TEST_F(ChiusuraApertura, AccountsCloseByTheirNatureInTheChart) {
    Esegui(anno1, "INSERT INTO PDC_IT (CCO, DES, RICLD) VALUES ('680000', 'Consulenze della bottega', 128)");
    Esegui(anno1, "INSERT INTO PDC_IT (CCO, DES) VALUES ('420002', 'Banca due')");
    // The four entries leave customer 122 - 100 = 22 debit, supplier 61 credit, 250101 22 credit,
    // 250201 11 debit, 420001 100 debit, 420002 30 credit and 350000 30 debit. Revenue 100 less
    // cost 50 gives a profit of 50.
    Registra(anno1, {{"3000000001", "D", "122"}, {"900101", "A", "100"}, {"250101", "A", "22"}}, "10/03/2023");
    Registra(anno1, {{"680000", "D", "50"}, {"250201", "D", "11"}, {"7000000001", "A", "61"}}, "11/03/2023");
    Registra(anno1, {{"420001", "D", "100"}, {"3000000001", "A", "100"}}, "12/03/2023");
    Registra(anno1, {{"350000", "D", "30"}, {"420002", "A", "30"}}, "13/03/2023");
    ASSERT_TRUE(zelvora::EseguiChiusura(anno1).Fatta);
    // The overdrawn 420002 is debited among the assets, so their total is 11 + 30 + 100 - 30 =
    // 111. The liabilities are 22 + 50 = 72, and 020000 balances: 22 - 61 + 111 - 72 = 0.
    const std::vector<std::string> chiusure = {
        "31/12/2023 | Giro conto costi a perdite e profitti | 50.00 | 000000 D 50.00 680000 A 50.00",
        "31/12/2023 | Giro conto ricavi a perdite e profitti | 100.00 | 000000 A 100.00 900101 D 100.00",
        "31/12/2023 | Chiusura ril. utile o perdita | 50.00 | 000000 D 50.00 508000 A 50.00",
        "31/12/2023 | Chiusura conti clienti | 22.00 | 020000 D 22.00 3000000001 A 22.00",
        "31/12/2023 | Chiusura conti fornitori | 61.00 | 020000 A 61.00 7000000001 D 61.00",
        "31/12/2023 | Chiusura conti accesi alle attività | 111.00 | 020000 D 111.00 250201 A 11.00 350000 A 30.00 "
        "420001 A 100.00 420002 D 30.00",
        "31/12/2023 | Chiusura conti accesi alle passività | 72.00 | 020000 A 72.00 250101 D 22.00 508000 D 50.00",
    };
    EXPECT_EQ(Scritture5(anno1), chiusure);
    EXPECT_EQ(SaldiAperti(anno1), std::vector<std::string>{});

    zel::db::Transaction tr(anno1, zel::db::TransactionAccess::ReadOnly);
    // DISTINCT reduces the rows of an account to one, and the sorted subquery fixes the order in
    // which LIST joins them, without which the text could not be compared.
    zel::db::Statement st(tr, "SELECT LIST(CCO || ' ' || TIPOCONTO, ', ') FROM (SELECT DISTINCT CCO, TIPOCONTO FROM "
                              "BILANCI(10, '2023-01-01', '2023-12-31') WHERE CCO IN ('900101', '680000', '250101', '420002') "
                              "ORDER BY CCO)");
    ASSERT_TRUE(st.Next());
    // Assets and liabilities share the letter P, costs and revenues the letter E: 900101 is E
    // despite its first digit.
    EXPECT_EQ(st.GetString(0), "250101 P, 420002 P, 680000 E, 900101 E");
}

// Without causal 5 the year's entries would be posted under no causal: neither runs.
TEST_F(ChiusuraApertura, WithoutCausal5NeitherClosingNorOpeningRuns) {
    Movimenti();
    // The closed year keeps its causal and closes normally, so the refusals below come from the
    // row deleted in the open year.
    ASSERT_TRUE(zelvora::EseguiChiusura(anno1).Fatta);
    Esegui(dati, "DELETE FROM CAUS WHERE ID_CAUS = 5");
    const std::string manca = "Manca la causale contabile 5 delle chiusure e aperture dei conti: inserirla in "
                              "\"Causali contabili\" (nessuna scrittura è stata registrata).";
    EXPECT_EQ(zelvora::EseguiApertura(dati, anno1).Messaggio, manca);
    EXPECT_EQ(zelvora::EseguiChiusura(dati).Messaggio, manca);
    EXPECT_EQ(Scritture5(dati), std::vector<std::string>{});
}

}  // namespace
