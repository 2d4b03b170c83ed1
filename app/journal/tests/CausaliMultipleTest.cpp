// Automatisms as their editor and wizard write them: the markers a step brings,
// unique marker names, the clean-up at save, the reloaded account rows, the
// three purchase automatisms of the wizard, the editor's causal list.
#include <gtest/gtest.h>

#include "app/journal/U_CausaliMultiple.h"
#include "app/journal/testing/FixtureAutomatismi.h"
#include "app/journal/testing/FixtureMultipla.h"
#include "platform/db/Statement.h"

namespace zelvora::test {
namespace {

// Drives the automatism functions on a database seeded for each test and reads the resulting
// tables back with plain SQL. SetUp adds the fixture's causals and automatism 950, still without
// steps, to which the tests add steps and markers. Changes go through Scrivi, which commits before
// it returns, so the later reads through Nomi, Testo and Intero find them stored. Wizard extends
// the fixture with a complete set of choices for each purchase case. The expected names and counts
// follow from the seeded causals, so a change to that seed moves them too.
class CausaliMultiple : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        Esegui(CausaliAutomatismi());
        // ABILITA must be 1 here: the causal list test counts 950 as present beside the disabled
        // 951.
        Esegui({"INSERT INTO CAUS_W (ID_CAUS_W, CAUS_W, ABILITA) VALUES (950, 'Prova', 1)"});
    }
    // Runs f in one transaction and commits after it returns; if f throws, Commit is not reached.
    // The result is kept in a variable across the commit, so f cannot return void, which is why
    // some lambdas end in return 0.
    template <class F> auto Scrivi(F f) {
        TTransazioneDati t(dati);
        auto r = f(t.Tr());
        t.Commit();
        return r;
    }
    // Lists the marker names of automatism w in key order, which the tests take as the order of
    // insertion. dopo is an exclusive lower bound on the key, so a test can look at just the
    // markers added after a given moment.
    std::vector<std::string> Nomi(int w, const std::string& dopo = "0") {
        std::vector<std::string> r;
        Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select MARCATORE From CAUSM_MARCATORI Where ID_CAUS_W = " + std::to_string(w) +
                                          " And ID_CAUSM_MARCATORI > " + dopo + " Order By ID_CAUSM_MARCATORI");
            while (st.Next()) r.push_back(st.GetString(0));
        });
        return r;
    }
    // The highest marker key over all automatisms, as text ready for Nomi. An empty table gives 0,
    // which Nomi treats as no bound.
    std::string UltimoMarcatore() { return std::to_string(Intero("Select Coalesce(Max(ID_CAUSM_MARCATORI), 0) From CAUSM_MARCATORI")); }
};

TEST_F(CausaliMultiple, AStepBringsItsMarkersAndASecondStepOnlyItsOwnWithTheNextSuffix) {
    const int p1 = Scrivi([](auto& tr) { return AggiungiCausale(tr, 40, 950); });
    // The whole list is compared in order. Names that come back within one step are numbered from
    // 1, as in Tot, Tot1, Tot2, and the second Fornitore closes the list as Fornitore1.
    EXPECT_EQ(Nomi(950), (std::vector<std::string>{"Fornitore", "N_Prot", "Data_Doc", "N_Doc", "Imp", "Tot", "Iva", "IndIva",
                                                  "Tot1", "Imp1", "Iva1", "IndIva1", "Tot2", "Imp2", "Iva2", "IndIva2",
                                                  "Fornitore1"}));
    EXPECT_EQ(Testo("Select ALIAS From CAUSM_MARCATORI Where ID_CAUS_W = 950 And MARCATORE = 'Iva2'"), "sub-Iva2");
    EXPECT_EQ(Intero("Select Count(*) From CAUSCOLM Where ID_CAUSM = " + std::to_string(p1)), 5);
    EXPECT_EQ(Intero("Select ORD From CAUSM Where ID_CAUSM = " + std::to_string(p1)), 1);

    // Taken before the second step is added; read afterwards, it would hide that step's markers
    // from Nomi.
    const std::string dopo = UltimoMarcatore();
    const int p2 = Scrivi([](auto& tr) { return AggiungiCausale(tr, 1, 950); });
    // Numbering goes on per name across the steps of the automatism: Tot, Tot1 and Tot2 exist, so
    // the next is Tot3, while Data_Doc exists once and gives Data_Doc1. Cliente is new and stays
    // bare.
    EXPECT_EQ(Nomi(950, dopo), (std::vector<std::string>{"Cliente", "Data_Doc1", "N_Doc1", "Tot3", "Imp3", "Iva3", "IndIva3"}));
    EXPECT_EQ(Intero("Select ORD From CAUSM Where ID_CAUSM = " + std::to_string(p2)), 2);
    // 17 markers from the first step and 7 from the second, all in the same colour.
    EXPECT_EQ(Intero("Select Count(*) From CAUSM_MARCATORI Where ID_CAUS_W = 950 And COLORE = 25600"), 24);
}

TEST_F(CausaliMultiple, MarkerNamesByHandStayUniqueAndEmptyBoxesAddNothing) {
    // The typed text becomes the ALIAS and the name comes from the kind, so the same text three
    // times gives three different names.
    for (int i = 0; i < 3; ++i) Scrivi([](auto& tr) { return AggiungiMarcatoriUtente(tr, 950, 1, {"Cliente estero"}); });
    EXPECT_EQ(Nomi(950), (std::vector<std::string>{"Cliente", "Cliente1", "Cliente2"}));
    EXPECT_EQ(Testo("Select ALIAS From CAUSM_MARCATORI Where MARCATORE = 'Cliente2' And ID_CAUS_W = 950"), "Cliente estero");
    // Removing the middle name leaves two rows. A suffix taken from the row count would give
    // Cliente2 again, which is in use; the expected Cliente3 follows the highest suffix and does
    // not fill the gap.
    Esegui({"DELETE FROM CAUSM_MARCATORI WHERE ID_CAUS_W = 950 AND MARCATORE = 'Cliente1'"});
    EXPECT_EQ(Scrivi([](auto& tr) { return AggiungiMarcatoriUtente(tr, 950, 1, {"Altro"}); }),
              std::vector<std::string>{"Cliente3"});
    // For this kind the box position picks the name: the third box gives Tot even though the
    // second is empty. A box holding just a space counts as empty.
    EXPECT_EQ(Scrivi([](auto& tr) { return AggiungiMarcatoriUtente(tr, 950, 6, {"Imponibile", "", "Totale", " "}); }),
              (std::vector<std::string>{"Imp", "Tot"}));
    EXPECT_TRUE(Scrivi([](auto& tr) { return AggiungiMarcatoriUtente(tr, 950, 3, {""}); }).empty());
    // Cliente, Cliente2, Cliente3, Imp and Tot. Markers added by hand start unused, with a null
    // USATO counted as 0.
    EXPECT_EQ(Intero("Select Count(*) From CAUSM_MARCATORI Where ID_CAUS_W = 950 And COALESCE(USATO, 0) = 0"), 5);
}

TEST_F(CausaliMultiple, SavingKeepsOnlyTheMarkersInUse) {
    const int p = Scrivi([](auto& tr) { return AggiungiCausale(tr, 6, 950); });
    // Each edit puts a marker to use in a different place: a due date base, the value and the
    // subject of an account row, and a field of the step itself. The clean-up has to look at all
    // of them, or it would delete a marker still referred to.
    Scrivi([&](auto& tr) {
        AggiungiMarcatoriUtente(tr, 950, 6, {"Solo scadenze", "Mai usato"});
        AggiungiBaseScadenza(tr, p, "Imp2");  // the hand-added taxable marker
        auto righe = RighePasso(tr, p);
        righe[0].VALORE = "Tot1";
        righe[0].SOGGETTO = "Fornitore";
        SalvaRigaPasso(tr, righe[0]);
        auto passo = *LeggiPasso(tr, p);
        passo.NDOC = "N_Doc";
        SalvaPasso(tr, passo);
        return 0;
    });
    // The clean-up runs in a transaction of its own, after the edits are committed.
    Scrivi([](auto& tr) { PulisciMarcatori(tr, 950); return 0; });
    auto nomi = Nomi(950);
    // Sorted because the test is about which markers survive, not their key order. Imp, Iva and
    // Tot stay although the test does not assign them; the second hand-added marker is gone.
    std::sort(nomi.begin(), nomi.end());
    EXPECT_EQ(nomi, (std::vector<std::string>{"Fornitore", "Imp", "Imp2", "Iva", "N_Doc", "Tot", "Tot1"}));
    EXPECT_EQ(Intero("Select Count(*) From CAUSM_MARCATORI Where ID_CAUS_W = 950 And USATO = 1"), 7);
}

TEST_F(CausaliMultiple, ReloadingTheAccountRowsAddsANewTemplateRowOnceAndDropsAGoneOne) {
    const int p = Scrivi([](auto& tr) { return AggiungiCausale(tr, 6, 950); });
    // The firm adds a row to the purchase causal and drops its VAT row.
    const std::string iva = std::to_string(Intero("Select ID_CAUSCOL From CAUSCOL Where ID_CAUS = 6 And CCO = '250201'"));
    // This changes the template rows in CAUSCOL, while the step keeps its own copies in CAUSCOLM
    // until they are reloaded. The key of the VAT row was read beforehand, since the lookup by
    // account finds nothing after the delete.
    Esegui({"INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (299, 6, '911000', 'D')",
            "DELETE FROM CAUSCOL WHERE ID_CAUSCOL = " + iva});
    // The second pass shows that a reload can be repeated: row 299 is already in the step and must
    // not be added again.
    for (int i = 0; i < 2; ++i) Scrivi([&](auto& tr) { RicaricaSottoconti(tr, p); return 0; });
    // Two rows kept from the template plus the new 299.
    EXPECT_EQ(Intero("Select Count(*) From CAUSCOLM Where ID_CAUSM = " + std::to_string(p)), 3);
    EXPECT_EQ(Intero("Select Count(*) From CAUSCOLM Where ID_CAUSCOL = 299 And ID_CAUSM = " + std::to_string(p)), 1);
    EXPECT_EQ(Intero("Select Count(*) From CAUSCOLM Where ID_CAUSCOL = " + iva + " And ID_CAUSM = " + std::to_string(p)), 0);
    Scrivi([&](auto& tr) { CancellaPasso(tr, p); return 0; });
    EXPECT_EQ(Intero("Select Count(*) From CAUSCOLM Where ID_CAUSM = " + std::to_string(p)), 0);
}

class Wizard : public CausaliMultiple {
protected:
    // Builds choices with no gaps for the given case. The cases differ in the first causal, 41 or
    // 44, and share causals 42 and 43 and document 901.
    TSceltaWizard Scelta(TCasoWizard caso) {
        TSceltaWizard s;
        s.Caso = caso;
        s.Descrizione = DescrizioneCasoWizard(caso);
        s.Causali[0] = caso == TCasoWizard::ReverseCharge ? 41 : 44;
        s.Causali[1] = 42;
        s.Causali[2] = 43;
        s.ID_NOMEDOC = 901;
        Lettura(dati, [&](zel::db::Transaction& tr) {
            for (int c : s.Causali)
                for (TRigaAliquota a : RigheAliquotaCausale(tr, c)) s.Aliquote.push_back(a);
        });
        // The causal is tested before the account, so a row of causal 42 takes 50 whatever its
        // account. Elsewhere account 910000 takes 40 and the rest take 7.
        for (TRigaAliquota& a : s.Aliquote) a.ID_IVA = a.ID_CAUS == 42 ? 50 : a.CCO == "910000" ? 40 : 7;
        return s;
    }
    // Counts the rows of one automatism in a table. CAUSM_PAG is reached through its step, so it
    // needs the join. The name is compared as std::string because == on two char pointers would
    // compare addresses.
    std::int64_t Conta(const char* tabella, int w) {
        const std::string k = std::to_string(w);
        if (std::string(tabella) == "CAUSM_PAG")
            return Intero("Select Count(*) From CAUSM_PAG P Join CAUSM M On M.ID_CAUSM = P.ID_CAUSM Where M.ID_CAUS_W = " + k);
        return Intero("Select Count(*) From " + std::string(tabella) + " Where ID_CAUS_W = " + k);
    }
};

TEST_F(Wizard, TheThreePurchaseCasesGiveTheirMarkersStepsRowsAndDueDateBases) {
    struct Caso {
        TCasoWizard caso;
        std::int64_t marcatori, passi, righe, basi;
        int autofattura;
    };
    // The steps have 5, 3 and 2 account rows in the reverse charge, 10 in all; the other two cases
    // start from causal 44 with 3 rows, hence 3 + 3 + 2 = 8.
    for (const Caso& c : {Caso{TCasoWizard::ReverseCharge, 15, 3, 10, 3, 0}, Caso{TCasoWizard::Cee, 10, 3, 8, 1, 0},
                          Caso{TCasoWizard::ExtraCee, 10, 3, 8, 1, 1}}) {
        const TSceltaWizard s = Scelta(c.caso);
        Lettura(dati, [&](zel::db::Transaction& tr) { EXPECT_TRUE(ControllaScelte(tr, s).empty()); });
        // The three automatisms pile up in one database, so the checks below filter by the
        // returned key.
        const int w = Scrivi([&](auto& tr) { return GeneraAutomatismo(tr, s); });
        SCOPED_TRACE(s.Descrizione);
        EXPECT_EQ(Testo("Select CAUS_W From CAUS_W Where ID_CAUS_W = " + std::to_string(w)), s.Descrizione);
        EXPECT_EQ(Conta("CAUSM_MARCATORI", w), c.marcatori);
        EXPECT_EQ(Conta("CAUSM", w), c.passi);
        EXPECT_EQ(Conta("CAUSCOLM", w), c.righe);
        EXPECT_EQ(Conta("CAUSM_PAG", w), c.basi);
        EXPECT_EQ(Intero("Select Sum(AUTOFATTURA) From CAUSM Where ID_CAUS_W = " + std::to_string(w)), c.autofattura);
        EXPECT_EQ(Intero("Select ID_NOMEDOC From CAUSM Where ORD = 2 And ID_CAUS_W = " + std::to_string(w)), 901);
    }
    // The rates went into the causals; the self-invoice's revenue row keeps the
    // rate chosen for its own causal, not the first of the list.
    EXPECT_EQ(Intero("Select ID_IVA From CAUSCOL Where ID_CAUSCOL = 214"), 40);
    EXPECT_EQ(Intero("Select ID_IVA From CAUSCOL Where ID_CAUSCOL = 222"), 50);
    // The reverse-charge rows, in template order.
    EXPECT_EQ(Testo("Select List(R.VALORE || '/' || Coalesce(R.SOGGETTO, ''), ' ') From (Select R.VALORE, R.SOGGETTO From "
                    "CAUSCOLM R Join CAUSM M On M.ID_CAUSM = R.ID_CAUSM Join CAUS_W W On W.ID_CAUS_W = M.ID_CAUS_W Where "
                    "W.CAUS_W = 'Automatismo Reverse charge' Order By M.ORD, R.ID_CAUSCOL) R"),
              "Tot/Fornitore Imp1/ Iva1/ Imp2/ Iva2/ Tot1/Cliente Imp1/Cliente Iva1/ Iva1/Fornitore Iva1/Cliente");
}

TEST_F(Wizard, GapsAreListedAndAReplacedRateIsNamedFirst) {
    TSceltaWizard s = Scelta(TCasoWizard::Cee);
    // With the rest of the choices complete, clearing the document must give exactly one message.
    s.ID_NOMEDOC = 0;
    Lettura(dati, [&](zel::db::Transaction& tr) {
        EXPECT_EQ(ControllaScelte(tr, s), std::vector<std::string>{"Manca il documento per l'autofattura"});
        TSceltaWizard v;
        v.Caso = TCasoWizard::ReverseCharge;
        v.Causali[0] = 44;  // three rows where the reverse charge needs five
        v.Aliquote.push_back({202, 40, 0, "911000", "Costi per servizi"});
        // The order is part of the check: description, causals, rates, document. The first causal
        // is present but has the wrong number of rows, so it gets its own message instead of the
        // missing one.
        EXPECT_EQ(ControllaScelte(tr, v),
                  (std::vector<std::string>{"Manca la descrizione dell'automatismo",
                                            "La causale Acquisto Cee ha 3 righe: per Causale per la fattura di acquisto ne servono 5",
                                            "Manca la causale per: Causale per l'autofattura",
                                            "Manca la causale per: Causale per il giroconto iva",
                                            "Manca l'aliquota iva  per: Costi per servizi",
                                            "Manca il documento per l'autofattura"}));
        // Row 222 holds 22 % and would take 50.
        EXPECT_EQ(AliquoteSostituite(tr, s), std::vector<std::string>{"Autofattura - 900201: Iva 22%"});
    });
}

TEST_F(CausaliMultiple, TheEditorsCausalListHoldsEachEnabledAutomatismByItsNegativeKey) {
    Esegui(AutomatismoDiProva());
    Esegui({"INSERT INTO CAUS_W (ID_CAUS_W, CAUS_W, ABILITA) VALUES (951, 'Spento', 0)"});
    EXPECT_EQ(Testo("Select DESCON From CAUS_PLUS Where ID_CAUS = -901"), "Acquisto pagato");
    // Automatism 950 is enabled and appears as -950 even without steps; 951 is disabled and stays
    // out.
    EXPECT_EQ(Intero("Select Count(*) From CAUS_PLUS Where ID_CAUS In (-950, -951)"), 1);
    // Ordinary causals keep their positive key in the same list, so the sign tells the two kinds
    // apart.
    EXPECT_EQ(Intero("Select Count(*) From CAUS_PLUS Where ID_CAUS = 6"), 1);
}

}  // namespace
}  // namespace zelvora::test
