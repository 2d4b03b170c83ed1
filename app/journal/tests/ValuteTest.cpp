// Currencies on a template copy: saving with the counter and six-decimal rates,
// deleting, and the replacement of the old list by ISO code.
#include <gtest/gtest.h>

#include "app/journal/U_Valute.h"
#include "app/records/testing/Fixture.h"
#include "platform/db/Transaction.h"

namespace zelvora::test {
namespace {

class Valute : public RecordTest {
protected:
    // Connects the currency logic to the test database through three callbacks: reading, writing
    // and notices. Each write runs in a transaction of its own, and the commit is reached only if
    // the callback returns normally.
    TSistemaValute Sistema() {
        return TSistemaValute([this](const auto& f) { Lettura(dati, f); },
                              [this](const auto& f) {
                                  TTransazioneDati t(dati);
                                  f(t.Tr());
                                  t.Commit();
                              },
                              [this](const std::string& t) { avvisi.push_back(t); });
    }
    // Saves through the real key generator and returns the new key, or 0 when nothing was saved.
    // The currency is passed by reference because saving fills in its number N.
    int Salva(TValuta& v, bool ins) {
        // The key generator of the open year (Dati) alone: no year before it here.
        TConnessioniCartelle cartelle(Company().Params(0), [this](TCartellaDati k) {
            return k == cdDati ? Company().Params(0).database : std::string("/nessuna");
        });
        TGeneratori gen;
        gen.Connessione = [&cartelle](TCartellaDati k) { return cartelle(k); };
        gen.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        TTransazioneDati t(dati);
        const int id = SalvaValuta(t.Tr(), gen, v, ins);
        t.Commit();
        return id;
    }
};

TEST_F(Valute, ANewCurrencyTakesTheCounterAndKeepsSixDecimalsAndDeletingTheLastGivesItBack) {
    const std::int64_t n0 = Intero("SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'VALUTE'");
    TValuta vuota;
    // A name made of blanks counts as empty: nothing is saved, no error is raised and the counter
    // must not move.
    vuota.DIVISA = "  ";
    EXPECT_EQ(Salva(vuota, true), 0);
    EXPECT_EQ(Intero("SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'VALUTE'"), n0);
    TValuta v;
    v.DIVISA = "Franco svizzero";
    v.CODICE = "chf";
    v.CAMBIO = "0,945123";
    const int id = Salva(v, true);
    ASSERT_GT(id, 0);
    // The currency takes the counter's value as it was before the save.
    EXPECT_EQ(v.N, n0);
    TValuta letta;
    // Read back from the database because saving normalises the values: the decimal comma becomes
    // a point with all six decimals kept, and the code becomes upper case.
    Lettura(dati, [&](zel::db::Transaction& tr) { letta = *LeggiValuta(tr, id); });
    EXPECT_EQ(letta.CAMBIO, "0.945123");
    EXPECT_EQ(letta.CODICE, "CHF");
    // Text that is not a number is refused with an exception before the commit in Salva is
    // reached.
    v.CAMBIO = "uno";
    EXPECT_THROW(Salva(v, false), std::invalid_argument);
    EXPECT_EQ(DomandaCancellaValuta("Franco svizzero "), "Cancellare la valuta: Franco svizzero ?");
    {
        TTransazioneDati t(dati);
        CancellaValuta(t.Tr(), id);
        t.Commit();
    }
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM VALUTE WHERE ID_VAL = " + std::to_string(id)), 0);
    // The deleted currency held the last number, so the counter is back at n0 and the next one can
    // reuse it.
    EXPECT_EQ(Intero("SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'VALUTE'"), n0);
}

TEST_F(Valute, OldCurrenciesAreMappedByIsoCodeAndTheRestIsLeftToTheUser) {
    // Rows 1 to 3 are the currencies to keep, 11 to 15 the old ones. Customers 501, 502, 503 and
    // 505 use old ones, 504 already uses a current one, and 14 is used by nobody. Both default
    // tables point to currency 1 so that they do not refer to a deleted row.
    Esegui({"DELETE FROM VALUTE",
            "UPDATE OR INSERT INTO VALUTE (ID_VAL, DIVISA, CODICE, CP) VALUES (1, 'Euro', 'EUR', 2) MATCHING (ID_VAL)",
            "UPDATE OR INSERT INTO VALUTE (ID_VAL, DIVISA, CODICE, CP) VALUES (2, 'Dollaro USA', 'USD', 2) MATCHING (ID_VAL)",
            "UPDATE OR INSERT INTO VALUTE (ID_VAL, DIVISA, CODICE, CP) VALUES (3, 'Sterlina', 'GBP', 2) MATCHING (ID_VAL)",
            "UPDATE OR INSERT INTO VALUTE (ID_VAL, DIVISA, CODICE, CP) VALUES (11, 'USD', NULL, 0) MATCHING (ID_VAL)",
            "UPDATE OR INSERT INTO VALUTE (ID_VAL, DIVISA, CODICE, CP) VALUES (12, 'Lira sterlina', 'GBP', 0) MATCHING (ID_VAL)",
            "UPDATE OR INSERT INTO VALUTE (ID_VAL, DIVISA, CODICE, CP) VALUES (13, 'Boliviano boliviano', 'BOB', 0) MATCHING (ID_VAL)",
            "UPDATE OR INSERT INTO VALUTE (ID_VAL, DIVISA, CODICE, CP) VALUES (14, 'Vecchia non usata', 'XXX', 0) MATCHING (ID_VAL)",
            "UPDATE OR INSERT INTO VALUTE (ID_VAL, DIVISA, CODICE, CP) VALUES (15, 'EUR Euro', NULL, 0) MATCHING (ID_VAL)",
            "INSERT INTO CCC (ID_CLI, RAG, ID_VAL) VALUES (501, 'Rossi', 11)",
            "INSERT INTO CCC (ID_CLI, RAG, ID_VAL) VALUES (505, 'Gialli', 15)",
            "INSERT INTO CCC (ID_CLI, RAG, ID_VAL) VALUES (502, 'Bianchi', 12)",
            "INSERT INTO CCC (ID_CLI, RAG, ID_VAL) VALUES (503, 'Verdi', 13)",
            "INSERT INTO CCC (ID_CLI, RAG, ID_VAL) VALUES (504, 'Neri', 3)",
            "UPDATE AAA_DEFAULT SET ID_VAL = 1", "UPDATE CCC_DEFAULT SET ID_VAL = 1"});
    TSistemaValute s = Sistema();
    // Loading already rewrites the customers whose currency can be matched and returns just those
    // that need a choice by the user.
    std::vector<TValutaDaScegliere> lista = s.CaricaValuteUsate();
    // USD and the old euro by name, GBP by code; the boliviano is never turned into euro silently.
    EXPECT_EQ(Intero("SELECT ID_VAL FROM CCC WHERE ID_CLI = 501"), 2);
    // The old row 15 has no code and the name 'EUR Euro', so the match cannot depend on the two
    // names being equal.
    EXPECT_EQ(Intero("SELECT ID_VAL FROM CCC WHERE ID_CLI = 505"), 1);
    EXPECT_EQ(Intero("SELECT ID_VAL FROM CCC WHERE ID_CLI = 502"), 3);
    EXPECT_EQ(Intero("SELECT ID_VAL FROM CCC WHERE ID_CLI = 504"), 3);
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].OLD_ID_VAL, 13);
    EXPECT_EQ(lista[0].CODICE, "BOB");
    // "Ok" without a choice keeps the row.
    s.Conferma(lista);
    EXPECT_EQ(lista.size(), 1u);
    // One notice in all after loading and an unanswered confirmation.
    EXPECT_EQ(avvisi, std::vector<std::string>{MsgScegliereValuta});
    // Only the old currencies nobody uses may go.
    EXPECT_EQ(s.ValuteVecchieInutilizzate(), 4);
    // Once a choice is made, the confirmation moves customer 503 to it and takes the row out of
    // the list. That frees 13, so the deletion below removes five and leaves the three current
    // currencies.
    lista[0].NEW_ID_VAL = 1;
    s.Conferma(lista);
    EXPECT_TRUE(lista.empty());
    EXPECT_EQ(Intero("SELECT ID_VAL FROM CCC WHERE ID_CLI = 503"), 1);
    EXPECT_EQ(s.CancellaValuteVecchie(), 5);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM VALUTE"), 3);
}

TEST_F(Valute, WithoutACurrentUsdTheOldOneIsListedWithTheMessage) {
    // Only the euro is current here, so the old USD row has nothing to be mapped to.
    Esegui({"DELETE FROM VALUTE", "UPDATE OR INSERT INTO VALUTE (ID_VAL, DIVISA, CODICE, CP) VALUES (1, 'Euro', 'EUR', 2) MATCHING (ID_VAL)",
            "UPDATE OR INSERT INTO VALUTE (ID_VAL, DIVISA, CP) VALUES (11, 'USD', 0) MATCHING (ID_VAL)",
            "INSERT INTO CCC (ID_CLI, RAG, ID_VAL) VALUES (501, 'Rossi', 11)",
            "UPDATE AAA_DEFAULT SET ID_VAL = 1", "UPDATE CCC_DEFAULT SET ID_VAL = 1"});
    TSistemaValute s = Sistema();
    const auto lista = s.CaricaValuteUsate();
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].OLD_ID_VAL, 11);
    // In this case the notice comes from the loading itself, without any confirmation.
    EXPECT_EQ(avvisi, std::vector<std::string>{MsgScegliereValuta});
    // A currency without a match leaves the customer as it was until the user chooses.
    EXPECT_EQ(Intero("SELECT ID_VAL FROM CCC WHERE ID_CLI = 501"), 11);
}

}  // namespace
}  // namespace zelvora::test
