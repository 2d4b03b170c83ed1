// A register's day posted to the journal on a copy of the template company:
// the VAT breakdown, the lines by payment account, and the save with its link,
// all or nothing and never twice.
#include <gtest/gtest.h>

#include "app/journal/U_NumerazionePN.h"
#include "app/pos/U_Corrispettivi.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"

namespace zelvora {
namespace {

using test::C;

class CorrispettiviTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // The template's till (name 39) posts its days with causal 10: cash 421000,
        // revenue 900103, VAT 250101; the payment kinds 1-3 take 421000, 420001, 422000.
        cassa = 39;
    }
    // A receipt of the register on 10/03/2026 with one line per (VAT, gross) and its payments (kind, amount).
    void Scontrino(std::vector<std::pair<int, const char*>> righe, std::vector<std::pair<int, const char*>> incassi,
                   const char* giorno = "2026-03-10") {
        const int id = ++ultimo;
        std::vector<std::string> sql{"INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, DATDOC, NUMDOC, ID_CLI) VALUES (" +
                                     std::to_string(id) + ", 11, " + std::to_string(cassa) + ", '" + giorno + "', " +
                                     std::to_string(id) + ", -2)"};
        for (auto [iva, importo] : righe)
            sql.push_back("INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_IVA, IMPORTO) VALUES (" + std::to_string(id * 10 + int(sql.size())) +
                          ", " + std::to_string(id) + ", " + std::to_string(iva) + ", " + importo + ")");
        for (auto [tipo, cifra] : incassi)
            sql.push_back("INSERT INTO DOCMAST_INCASSO (ID_DOCMAST_INCASSO, ID_DOC, ID_TIPO_INCASSO, CIFRA) VALUES (" +
                          std::to_string(id * 10 + int(sql.size())) + ", " + std::to_string(id) + ", " + std::to_string(tipo) +
                          ", " + cifra + ")");
        Esegui(sql);
    }
    TChiusuraCassa Giorno() {
        std::vector<TChiusuraCassa> v;
        Lettura(dati, [&](zel::db::Transaction& tr) { v = ElencoChiusure(tr); });
        for (const auto& c : v)
            if (c.ID_NOMEDOC == cassa && c.DATDOC == zel::EncodeDate(2026, 3, 10)) return c;
        ADD_FAILURE() << "day not listed";
        return {};
    }
    std::vector<TIvaCorrispettivi> Iva(const TChiusuraCassa& c) {
        std::vector<TIvaCorrispettivi> v;
        Lettura(dati, [&](zel::db::Transaction& tr) { v = CaricaIva(tr, c.DATDOC, c.ID_NOMEDOC); });
        return v;
    }
    // The account lines as "side account amount".
    static std::vector<std::string> Righe(const TScritturaCorrispettivi& s) {
        std::vector<std::string> v;
        for (const auto& r : s.PNCONT) v.push_back(r.DARAV + " " + r.CCO + " " + r.CIFRA.ToString());
        std::sort(v.begin(), v.end());
        return v;
    }
    int cassa = 0, ultimo = 900000;
};

TEST_F(CorrispettiviTest, TheVatBreakdownSplitsEachRateExactly) {
    Scontrino({{7, "12.20"}}, {});
    Scontrino({{7, "10.00"}, {14, "5.00"}}, {});  // 22 % and exempt
    Scontrino({{7, "1.00"}}, {}, "2026-03-11");  // another day
    const auto v = Iva(Giorno());
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].ID_IVA, 14);  // rate order
    EXPECT_EQ(v[0].IMPOSTA, C("0"));
    EXPECT_EQ(v[0].IMPONIBILE, C("5"));
    EXPECT_EQ(v[1].IMPORTO, C("22.20"));
    EXPECT_EQ(v[1].IMPOSTA, C("4"));
    EXPECT_EQ(v[1].IMPONIBILE, C("18.20"));

    // Alone, 10,00 at 22 % holds 1,80 (1,8033) and 8,20.
    Esegui({"DELETE FROM DOCDET WHERE IMPORTO <> 10", "DELETE FROM DOCDET WHERE ID_IVA <> 7"});
    const auto d = Iva(Giorno());
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].IMPOSTA, C("1.80"));
    EXPECT_EQ(d[0].IMPONIBILE, C("8.20"));
}

TEST_F(CorrispettiviTest, TakingsGoToTheAccountsOfTheirPaymentKinds) {
    // Cash goes to the causal's first account, as does kind 7, which no longer
    // exists: one line on it; cards and cheques go to their own accounts.
    Scontrino({{7, "12.20"}}, {{1, "5.00"}, {2, "7.20"}});
    Scontrino({{7, "24.40"}}, {{7, "4.40"}, {3, "20.00"}});
    const TChiusuraCassa c = Giorno();
    const TScritturaCorrispettivi s = GeneraScrittura(amb, c, Iva(c));
    EXPECT_EQ(s.CAUSALE, "Corrispettivi");
    EXPECT_EQ(s.RIVA, 3);
    EXPECT_EQ(s.DATREG, zel::EncodeDate(2026, 3, 10));
    EXPECT_EQ(Righe(s), (std::vector<std::string>{"A 250101 6.6", "A 900103 30", "D 420001 7.2", "D 421000 9.4", "D 422000 20"}));
    EXPECT_TRUE(s.Pareggia());
    EXPECT_EQ(s.PNCONT[0].CCO + " " + s.PNCONT[0].DES, "420001 Banca c/c");  // the account's name from the chart
}

TEST_F(CorrispettiviTest, ADayWithoutPaymentsPutsTheGrossOnTheFirstAccount) {
    Scontrino({{7, "10.00"}}, {});
    const TChiusuraCassa c = Giorno();
    EXPECT_EQ(Righe(GeneraScrittura(amb, c, Iva(c))),
              (std::vector<std::string>{"A 250101 1.8", "A 900103 8.2", "D 421000 10"}));
}

// A takings causal that lacks one of its three accounts posts no day: the refusal
// names the causal, the row and the window where it is mended.
TEST_F(CorrispettiviTest, ACausalWithoutItsThreeAccountsIsRefusedNamingWhatIsMissing) {
    Scontrino({{7, "10.00"}}, {{1, "10.00"}});
    const struct {
        std::vector<std::string> modifica;  // what a user changed in the window
        const char* rifiuto;
    } casi[] = {
        {{"DELETE FROM CAUSCOL WHERE ID_CAUS = 10 AND CCO = '250101'"},
         "La causale dei corrispettivi \"Corrispettivi\" ha 2 righe: le servono il conto dell'incasso, quello dei ricavi "
         "e quello dell'IVA, in quest'ordine. Completarla in \"Causali contabili\"."},
        {{"UPDATE CAUSCOL SET CCO = '909999' WHERE ID_CAUS = 10 AND CCO = '900103'"},
         "La causale dei corrispettivi \"Corrispettivi\" usa come conto dei ricavi il sottoconto 909999, che manca nel "
         "piano dei conti: inserirlo in \"Piano dei Conti\" o correggere la causale in \"Causali contabili\"."},
        {{"UPDATE NOMEDOC SET ID_CAUS = 77 WHERE ID_NOMEDOC = 39"},
         "La causale dei corrispettivi N° 77 non esiste: scegliere quella del registratore nelle \"Chiusure registratore "
         "cassa\"."},
    };
    for (const auto& k : casi) {  // each on top of the one before
        Esegui(k.modifica);
        const TChiusuraCassa c = Giorno();
        try {
            GeneraScrittura(amb, c, Iva(c));
            ADD_FAILURE() << k.modifica[0] << ": posted";
        } catch (const EScritturaPN& e) {
            EXPECT_EQ(std::string(e.what()), k.rifiuto);
        }
        EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 0);
    }
}

TEST_F(CorrispettiviTest, SavingWritesEntryAndLinkOnceAndShowsTheDayPosted) {
    Scontrino({{7, "12.20"}}, {{1, "12.20"}});
    TChiusuraCassa c = Giorno();
    EXPECT_EQ(c.STATO, 0);
    TScritturaCorrispettivi s = GeneraScrittura(amb, c, Iva(c));
    s.CAUSALE = "Incasso del 10 marzo";
    SalvaScrittura(dati, s, c);
    EXPECT_EQ(c.STATO, 1);
    EXPECT_EQ(c.INFO, "Fatto");
    ASSERT_GT(c.ID_PN, 0);
    const std::string pn = std::to_string(c.ID_PN);
    EXPECT_EQ(Testo("SELECT CAUSALE FROM PN WHERE ID_PN = " + pn), "Incasso del 10 marzo");
    EXPECT_EQ(Intero("SELECT NREG FROM PN WHERE ID_PN = " + pn), c.NREG);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PNCONT WHERE ID_PN = " + pn), 3);
    EXPECT_EQ(Valuta("SELECT IMPOSTA FROM REIV WHERE ID_PN = " + pn), C("2.20"));
    EXPECT_EQ(Intero("SELECT ID_PN FROM CHIUSURE_CASSA WHERE ID_CHIUSURE_CASSA = " + std::to_string(c.ID_CHIUSURE_CASSA)),
              c.ID_PN);
    EXPECT_EQ(Giorno().STATO, 1);

    // The same day again, from a list read before the save: refused, nothing more written.
    TChiusuraCassa vecchia = c;
    vecchia.STATO = 0;
    vecchia.ID_CHIUSURE_CASSA = 0;
    TScritturaCorrispettivi ancora = GeneraScrittura(amb, vecchia, Iva(vecchia));
    EXPECT_THROW(
        try { SalvaScrittura(dati, ancora, vecchia); } catch (const EScritturaPN& e) {
            EXPECT_STREQ(e.what(), "I corrispettivi di questo giorno sono già stati registrati in prima nota");
            throw;
        },
        EScritturaPN);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CHIUSURE_CASSA"), 1);
    EXPECT_EQ(vecchia.STATO, 0);
}

TEST_F(CorrispettiviTest, ARefusedOrFailedSaveWritesNothing) {
    // Paid less than rung up: debit and credit differ.
    Scontrino({{7, "12.20"}}, {{1, "10.00"}});
    TChiusuraCassa c = Giorno();
    TScritturaCorrispettivi s = GeneraScrittura(amb, c, Iva(c));
    EXPECT_FALSE(s.Pareggia());
    EXPECT_EQ(s.TotDARE(), C("10"));
    EXPECT_EQ(s.TotAVERE(), C("12.20"));
    EXPECT_THROW(SalvaScrittura(dati, s, c), EScritturaPN);

    // Balanced, but the link row is refused by the database: the entry goes too.
    Esegui({"UPDATE DOCMAST_INCASSO SET CIFRA = 12.20"});
    Esegui({"CREATE EXCEPTION E_NO_LINK 'no link'"});
    Esegui({"CREATE TRIGGER T_NO_LINK FOR CHIUSURE_CASSA BEFORE INSERT AS BEGIN EXCEPTION E_NO_LINK; END"});
    s = GeneraScrittura(amb, c, Iva(c));
    EXPECT_THROW(SalvaScrittura(dati, s, c), std::exception);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CHIUSURE_CASSA"), 0);
    EXPECT_EQ(c.STATO, 0);

    // Once the link can be written the day posts.
    Esegui({"DROP TRIGGER T_NO_LINK"});
    SalvaScrittura(dati, s, c);
    EXPECT_EQ(c.STATO, 1);
}

}  // namespace
}  // namespace zelvora
