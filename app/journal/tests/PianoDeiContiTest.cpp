// The chart of accounts on a template copy: levels and parents, the save and
// delete checks, the missing ancestors, duplicated codes and the copy of a new
// account into the year before.
#include <gtest/gtest.h>

#include "app/journal/U_PianoDeiConti.h"
#include "app/records/testing/Fixture.h"
#include "app/records/U_Copiatore.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora::test {
namespace {

// Checks the chart of accounts in two ways: the rules that follow from the code alone run without
// a database, and the operations on PDC_IT run on a template copy. In the latter, rows are seeded
// by SQL or SalvaConto, changes made through Tr are committed, and results are read back with
// Lettura or a query. The copy between years opens its own connections to three year databases and
// learns the current folder through a callback.
TEST(LivelloConto, LevelParentNounCaptionAndKindFollowTheCode) {
    struct Caso {
        const char* codice;
        int L;
        const char* padre;
        const char* nome;
        const char* didascalia;
        const char* tipo;
    };
    // L is the number of characters. The parent is a shorter prefix: 400101 gives 4001 and
    // 3000000012 gives 3000, but 4001xx gives 40. Lengths 5 and 10 have no noun of their own and
    // fall back to the generic wording with an empty caption. The first digit sets the kind: 3 and
    // 4 Patrimoniale, 8 and 9 Economico, 0 D'ordine.
    const Caso casi[] = {
        {"4", 1, "P", "la Categoria", "Codice Categoria", "Patrimoniale"},
        {"40", 2, "4", "il Gruppo", "Codice Gruppo", "Patrimoniale"},
        {"400", 3, "40", "il Capoconto", "Codice Capoconto", "Patrimoniale"},
        {"4001", 4, "400", "il Conto", "Codice Conto", "Patrimoniale"},
        {"4001xx", 6, "40", "il Sottoconto", "Codice Sottoconto", "Patrimoniale"},
        {"400101", 6, "4001", "il Sottoconto", "Codice Sottoconto", "Patrimoniale"},
        {"3000000012", 10, "3000", "La riga selezionata", "", "Patrimoniale"},
        {"80011", 5, "", "La riga selezionata", "", "Economico"},
        {"9", 1, "P", "la Categoria", "Codice Categoria", "Economico"},
        {"01", 2, "0", "il Gruppo", "Codice Gruppo", "D'ordine"},
    };
    for (const Caso& c : casi) {
        const TLivelloConto lv = LivelloConto(c.codice);
        EXPECT_EQ(lv.L, c.L) << c.codice;
        EXPECT_EQ(lv.PADRE, c.padre) << c.codice;
        EXPECT_EQ(NomeLivello(c.codice), c.nome) << c.codice;
        EXPECT_EQ(DidascaliaCodice(c.codice), c.didascalia) << c.codice;
        EXPECT_EQ(TipoConto(c.codice), c.tipo) << c.codice;
    }
    EXPECT_EQ(DomandaCancellaConto("80011"), "Cancellare La riga selezionata: 80011?");
    for (const char* ok : {"4", "4001", "4001xx", "400101", "40,1"}) EXPECT_TRUE(CodiceAmmesso(ok)) << ok;
    // Refused are a letter such as a, a seventh character, an x at the start, a space and a
    // capital X; a small x at the end and a comma inside pass.
    for (const char* no : {"a", "4001xxx", "x001", "4001 1", "4001X1"}) EXPECT_FALSE(CodiceAmmesso(no)) << no;
    EXPECT_FALSE(ArticoliApplicabile("4001"));
    EXPECT_TRUE(ArticoliApplicabile("400101"));
}

TEST(LivelloConto, SaveChecksAskInOrderAndTheLastAnswerDecides) {
    std::vector<std::string> avvisi, domande;
    auto avviso = [&](const std::string& t) { avvisi.push_back(t); };
    TConto vuoto;
    // With neither code nor description the row is dropped without a question, even though the
    // callback would answer yes.
    EXPECT_EQ(ControllaSalvataggio(vuoto, false, avviso, [&](const std::string& d) { domande.push_back(d); return true; }),
              TEsitoConto::Annulla);
    EXPECT_TRUE(domande.empty());
    TConto c;
    c.CCO = "400101";
    c.DES = "Cassa";
    EXPECT_EQ(ControllaSalvataggio(c, false, avviso, {}), TEsitoConto::Salva);
    // A duplicate: the message, then "keep editing?"; "No" abandons the row.
    std::vector<bool> risposte = {false};
    EXPECT_EQ(ControllaSalvataggio(c, true, avviso, [&](const std::string& d) { domande.push_back(d); return false; }),
              TEsitoConto::Annulla);
    // avvisi has gathered messages since the start, so a single one also proves that the two calls
    // before gave none.
    EXPECT_EQ(avvisi, std::vector<std::string>{MsgContoDoppio});
    EXPECT_EQ(domande, std::vector<std::string>{"Continuare l'inserimento?"});
    domande.clear();
    c.DES = " ";
    int n = 0;
    // No description ("Sì": keep editing), then a duplicate ("No"): the last answer wins.
    EXPECT_EQ(ControllaSalvataggio(c, true, avviso, [&](const std::string& d) { domande.push_back(d); return n++ == 0; }),
              TEsitoConto::Annulla);
    EXPECT_EQ(domande.front(), "Impossibile salvare senza la descrizione. Continuare l'inserimento?");
    c.DES = "Cassa";
    c.CCO = "";
    // Only the code is missing here, so unlike the wholly empty account the user is asked, and yes
    // keeps the row open for editing.
    EXPECT_EQ(ControllaSalvataggio(c, false, avviso, [](const std::string&) { return true; }), TEsitoConto::Continua);
}

class PianoDeiConti : public RecordTest {
protected:
    // Runs f in a transaction and commits before handing back its result, so a later query in
    // another transaction sees the change. f must return a value, and when it throws, Commit is
    // not reached.
    template <class F>
    auto Tr(F f) {
        TTransazioneDati t(dati);
        auto r = f(t.Tr());
        t.Commit();
        return r;
    }
};

TEST_F(PianoDeiConti, ANewAccountTakesLevelAndParentAndADuplicateIsSeen) {
    TConto c;
    c.CCO = "4001xx";
    c.DES = "Clienti Italia";
    c.ARTICOLI = 1;
    c.STUD_SETT_AZ = 3;
    c.INDEDUCIBILITA_FISSA = C("12.5");
    const int id = Tr([&](zel::db::Transaction& tr) { return SalvaConto(tr, c); });
    ASSERT_GT(id, 0);
    // Level and parent were not set on c: SalvaConto works them out from the code, 6 and 40 for
    // 4001xx, in line with LivelloConto.
    EXPECT_EQ(Intero("SELECT L FROM PDC_IT WHERE ID_PDC = " + std::to_string(id)), 6);
    EXPECT_EQ(Testo("SELECT TRIM(PADRE) FROM PDC_IT WHERE ID_PDC = " + std::to_string(id)), "40");
    EXPECT_EQ(Testo("SELECT UDES FROM PDC_IT WHERE ID_PDC = " + std::to_string(id)), "CLIENTI ITALIA");
    TConto letto;
    Lettura(dati, [&](zel::db::Transaction& tr) {
        for (const TConto& c : LeggiConti(tr))
            if (c.ID_PDC == id) letto = c;
        // The last argument is the key of the row to leave out: with 0 the saved account counts as
        // a duplicate, with its own key it does not.
        EXPECT_TRUE(CodiceDoppio(tr, "4001xx", 0));
        EXPECT_FALSE(CodiceDoppio(tr, "4001xx", id));
    });
    EXPECT_EQ(letto.STUD_SETT_AZ, 3);
    EXPECT_FALSE(letto.STUD_SETT_PRO2.has_value());
    EXPECT_EQ(letto.INDEDUCIBILITA_FISSA, C("12.5"));
    EXPECT_EQ(letto.ARTICOLI, 1);
    // Editing keeps the key; the flag of items cannot stay on an account of 4 characters.
    letto.CCO = "4001";
    // letto carries its ID_PDC, so the same row is updated; parent and ARTICOLI follow the new
    // code, 40 becoming 400 and 1 becoming 0.
    Tr([&](zel::db::Transaction& tr) { return SalvaConto(tr, letto); });
    EXPECT_EQ(Intero("SELECT ARTICOLI FROM PDC_IT WHERE ID_PDC = " + std::to_string(id)), 0);
    EXPECT_EQ(Testo("SELECT TRIM(PADRE) FROM PDC_IT WHERE ID_PDC = " + std::to_string(id)), "400");
}

TEST_F(PianoDeiConti, ASubAccountUsedByACausalOrTheJournalIsNotDeleted) {
    // The template's 910000 is in the purchase causals; 911001 gets a journal line;
    // 911002 is used by neither.
    Esegui({"INSERT INTO PNCONT (ID_PNCONT, CCO, DARAV) VALUES (9000, '911001', 'A')"});
    Lettura(dati, [&](zel::db::Transaction& tr) {
        EXPECT_EQ(MotivoNonCancellabile(tr, "910000"),
                  "Impossibile cancellare il Sottoconto perchè usato nelle causali contabili");
        EXPECT_EQ(MotivoNonCancellabile(tr, "911001"), "Impossibile cancellare il Sottoconto perchè usato in prima nota");
        EXPECT_EQ(MotivoNonCancellabile(tr, "911002"), "");
        // Accounts of other levels are not checked: their sub-accounts stay.
        EXPECT_EQ(MotivoNonCancellabile(tr, "9100"), "");
        // Renaming a used sub-account would leave its lines pointing nowhere.
        EXPECT_EQ(MotivoCodiceBloccato(tr, "910000", "910001"),
                  "Impossibile cambiare il codice 910000 perchè usato nelle causali contabili");
        EXPECT_EQ(MotivoCodiceBloccato(tr, "910000", "910000"), "");
        EXPECT_EQ(MotivoCodiceBloccato(tr, "911002", "911009"), "");
    });
    EXPECT_EQ(DomandaCancellaConto("9100"), "Cancellare il Conto: 9100?");
}

TEST_F(PianoDeiConti, MissingAncestorsAreCreatedOnlyWithADescription) {
    // The template's group "7" is there, nothing under it on the road to 710203.
    std::vector<TContoMancante> righe;
    Lettura(dati, [&](zel::db::Transaction& tr) { righe = GeneraContiMancanti(tr, "710203"); });
    // One row per level from the top: 7, 71, 710, 7102, 710203. ASSERT stops here on a wrong count
    // because the indexes below rely on it.
    ASSERT_EQ(righe.size(), 5u);
    EXPECT_EQ(righe[0].CCO, "7");
    EXPECT_TRUE(righe[0].Esiste);
    EXPECT_EQ(righe[0].DES, "Debiti");
    EXPECT_EQ(righe[4].CCO, "710203");
    EXPECT_FALSE(righe[1].Esiste);
    righe[1].DES = "Fornitori";
    righe[3].DES = "Fornitori Italia";  // 3 and 5 stay without a description
    const auto nuovi = Tr([&](zel::db::Transaction& tr) { return AggiungiContiMancanti(tr, righe); });
    EXPECT_EQ(nuovi.size(), 2u);
    EXPECT_EQ(Testo("SELECT TRIM(PADRE) FROM PDC_IT WHERE CCO = '71'"), "7");
    // 7102 is stored although 710 above it was left out; the level depends on the code, not on the
    // rows present.
    EXPECT_EQ(Intero("SELECT L FROM PDC_IT WHERE CCO = '7102'"), 4);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PDC_IT WHERE CCO IN ('710', '710203')"), 0);
    // Accounts that exist by now are still listed: 7, 71, 710 and 7102 make four.
    Lettura(dati, [&](zel::db::Transaction& tr) { EXPECT_EQ(GeneraContiMancanti(tr, "7102").size(), 4u); });
}

TEST_F(PianoDeiConti, DuplicatedCodesLoseRowsButNeverTheLast) {
    // A code the firm entered twice.
    Esegui({"INSERT INTO PDC_IT (ID_PDC, CCO, DES) VALUES (9201, '550101', 'Uno')",
            "INSERT INTO PDC_IT (ID_PDC, CCO, DES) VALUES (9202, '550101', 'Due')"});
    std::vector<std::string> doppi;
    Lettura(dati, [&](zel::db::Transaction& tr) { doppi = CodiciDoppi(tr); });
    EXPECT_NE(std::find(doppi.begin(), doppi.end(), "550101"), doppi.end());
    // This deletion commits before the next begins, so the second call finds 9201 as the last row
    // with the code and refuses.
    EXPECT_TRUE(Tr([](zel::db::Transaction& tr) { return CancellaDoppio(tr, 9202); }));
    EXPECT_FALSE(Tr([](zel::db::Transaction& tr) { return CancellaDoppio(tr, 9201); }));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PDC_IT WHERE CCO = '550101'"), 1);
}

TEST(AnnoAdiacente, ANewAccountGoesToTheOtherYearOnlyFromDatiOrAnno1) {
    zel::testing::CompanyCopy az({0, 1, 2});
    // The copy takes a key of its own in the target: the code tells the row.
    auto conta = [&](int anno, int id) {
        zel::db::Connection c(az.Params(anno));
        zel::db::Transaction t(c);
        // The code is 66 followed by the id, so 9301 is looked up as 669301.
        zel::db::Statement st(t, "SELECT COUNT(*) FROM PDC_IT WHERE CCO = '66" + std::to_string(id) + "'");
        st.Next();
        return st.GetInt(0);
    };
    // Commits and closes its own connection, so the copy that follows can see the row.
    auto inserisci = [&](int anno, int id) {
        zel::db::Connection c(az.Params(anno));
        zel::db::Transaction t(c);
        t.Execute("INSERT INTO PDC_IT (ID_PDC, CCO, DES) VALUES (" + std::to_string(id) + ", '66" + std::to_string(id) + "', 'Nuovo')");
        t.Commit();
    };
    int cartella = 0;
    TAnnoAdiacente anni;
    // The callback reads cartella by reference: assigning the variable later switches the current
    // folder without rebuilding anni.
    anni.Cartella = [&] { return cartella; };
    anni.Percorso = [&](TCartellaDati k) { return az.Params(k).database; };
    anni.Principale = az.Params(0);
    // Works in two steps: copia(id) fixes the account and returns the callback that is later given
    // the copier.
    auto copia = [](int id) { return [id](TCopiatore& c) { return c.CopiaSottoconto(id); }; };
    inserisci(0, 9301);
    EXPECT_TRUE(CopiaAnnoAdiacente(anni, copia(9301)));
    EXPECT_EQ(conta(1, 9301), 1);
    cartella = 1;
    inserisci(1, 9302);
    EXPECT_TRUE(CopiaAnnoAdiacente(anni, copia(9302)));
    EXPECT_EQ(conta(0, 9302), 1);
    // A code the other year holds already (under a key of its own) is not copied twice.
    {
        zel::db::Connection c(az.Params(1));
        zel::db::Transaction t(c);
        t.Execute("INSERT INTO PDC_IT (ID_PDC, CCO, DES) VALUES (9400, '669305', 'Già qui')");
        t.Commit();
    }
    cartella = 0;
    inserisci(0, 9305);
    // True does not mean a row was written: the code 669305 is there under key 9400, and the count
    // stays at 1.
    EXPECT_TRUE(CopiaAnnoAdiacente(anni, copia(9305)));
    EXPECT_EQ(conta(1, 9305), 1);
    cartella = 2;
    inserisci(2, 9303);
    // Folder 2 is not a source: the call returns false and the new account does not reach folder
    // 1.
    EXPECT_FALSE(CopiaAnnoAdiacente(anni, copia(9303)));
    EXPECT_EQ(conta(1, 9303), 0);
    cartella = 0;
    // NoSync switches the copy off even from folder 0, where it worked before.
    anni.NoSync = true;
    inserisci(0, 9304);
    EXPECT_FALSE(CopiaAnnoAdiacente(anni, copia(9304)));
    EXPECT_EQ(conta(1, 9304), 0);
}

}  // namespace
}  // namespace zelvora::test
