// The journal-entry editor's rules on a template copy: VAT slots into lines,
// due dates, the checks of a save and deletion, with the dialogs scripted.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "app/core/U_Avvisi.h"
#include "app/journal/U_NumerazionePN.h"
#include "app/journal/U_PrimaNota.h"
#include "app/journal/testing/FixtureAnni.h"
#include "app/journal/testing/FixturePN.h"

namespace zelvora::test {
namespace {

// Runs the editor against scripted dialogs. Notices and questions are recorded together in
// dialoghi, and the answers come from risposte, so a test can check both what was asked and what a
// yes or no leads to.
class PrimaNotaTest : public JournalTest {
protected:
    // The base class goes first because the update needs its database. PER_PN is the rate a new
    // VAT slot starts with, so the tests begin from rate 22 unless they change it.
    void SetUp() override {
        JournalTest::SetUp();
        Esegui({"Update APP Set PER_PN = 22 Where ID = 1"});
    }
    TDialoghiPN Dialoghi() {
        TDialoghiPN d;
        d.Avviso = [this](const std::string& t) { dialoghi.push_back(t); };
        // The text is recorded before the answer is taken. With no answer left the reply is no, so
        // a test that needs a yes must queue it in risposte beforehand.
        d.Domanda = [this](const std::string& t, const std::string&, const std::string&) {
            dialoghi.push_back(t);
            if (risposte.empty()) return false;
            const bool r = risposte.front();
            risposte.pop_front();
            return r;
        };
        d.Debug = [this](const std::string& t) { debug.push_back(t); };
        return d;
    }
    // Editors made in one test share the database and the dialog lists, but each has its own
    // settings and its own loaded entry.
    TPrimaNota Editor(TImpostazioniPN imp = {}) { return TPrimaNota(amb, Dialoghi(), imp); }
    // A new entry of `causale` for subject `nsogg` with the taxable `imponibile` in the first VAT slot.
    void Fattura(TPrimaNota& e, int causale, int nsogg, const char* imponibile) {
        // Inserimento builds the entry from CausaleDefault, so the causal has to be in place
        // before the call.
        e.CausaleDefault = causale;
        e.Inserimento();
        auto& m = e.Modello();
        m.Corrente().Pn.SetDATREG(zel::EncodeDate(2024, 3, 5));
        e.SetSoggetto(nsogg);
        m.SetNDOCALFA("5/A");
        m.Corrente().Pn.SetDATDOC(zel::EncodeDate(2024, 3, 5));
        // The payment and the document date are set before the slots are written back, since the
        // due dates depend on both. Payment 1 gives one due date; payment 2, used further down,
        // gives three.
        m.Corrente().Pn.SetID_PAG(1);
        // An ASSERT leaves just this helper, which is why it returns void. The calling test goes
        // on after a failure here.
        ASSERT_TRUE(e.ApriRegistroIva());
        e.SetImportoSlot(0, TCampoIva::Imponibile, C(imponibile));
        // Closing the register carries the slots into the entry. The tests read PNCONT, REIV and
        // SCADFA after this call.
        e.ButtaRegistroIva();
    }
    // Texts stay in the order they appeared: back() is the latest and front() the first since the
    // last clear.
    std::vector<std::string> dialoghi;
    // Answers to the coming questions, used up from the front.
    std::deque<bool> risposte;
};

TEST_F(PrimaNotaTest, ASalesInvoiceGoesFromTheSlotsToLinesVatAndDueDates) {
    auto e = Editor();
    Fattura(e, 1, 7, "100");
    auto& s = e.PN();
    ASSERT_EQ(s.PNCONT.size(), 3u);
    // The customer is debited the gross, 100 + 22, against the two credits that follow.
    EXPECT_EQ(s.PNCONT[0].DARE, C("122"));
    EXPECT_EQ(s.PNCONT[1].AVERE, C("100"));
    EXPECT_EQ(s.PNCONT[2].AVERE, C("22"));
    ASSERT_EQ(s.SCADFA.size(), 1u);
    EXPECT_EQ(s.SCADFA[0].R.IMPOR(), C("122"));
    // The number shown before the save must survive both the first save and a later edit, so it is
    // kept for comparison.
    const int provvisorio = s.Pn.NREG();
    ASSERT_TRUE(e.Salvataggio()) << (dialoghi.empty() ? "" : dialoghi.back());
    EXPECT_EQ(e.Stato, TPrimaNota::TStato::stBrowse);
    const std::string id = std::to_string(e.PN().Pn.ID_PN());
    EXPECT_EQ(e.PN().Pn.NREG(), provvisorio);
    EXPECT_EQ(Valuta("Select IMPORTO From REIV Where ID_IVA = 22 And ID_PN = " + id), C("122"));
    EXPECT_EQ(Valuta("Select Sum(IMPOR) From SCADFA Where ID_CHI = 7 And ID_PN = " + id), C("122"));
    EXPECT_EQ(Intero("Select Count(*) From PNCONT Where ID_PN = " + id), 3);

    // Editing keeps the numbers; an unbalanced line is refused with the message.
    ASSERT_TRUE(e.Modifica());
    // One cent is enough: debits stay at 122 while credits become 100.01 + 22 = 122.01.
    e.Modello().SetAVERE(1, C("100.01"));
    EXPECT_FALSE(e.Salvataggio());
    EXPECT_EQ(dialoghi.back(), "La registrazione non pareggia, non può essere salvata");
    // The refused save leaves the entry in editing, so it can be corrected and saved without
    // another Modifica.
    e.Modello().SetAVERE(1, C("100"));
    ASSERT_TRUE(e.Salvataggio());
    EXPECT_EQ(Intero("Select NREG From PN Where ID_PN = " + id), provvisorio);
}

TEST_F(PrimaNotaTest, SplitPaymentChargesAndReversesTheVatAndDueDatesAreOnTheTaxable) {
    auto e = Editor();
    Fattura(e, 7, 7, "100");
    auto& s = e.PN();
    // The fourth line debits the 22 that the third credits, so the customer owes just the taxable
    // amount. Debits are 100 + 22 and credits 100 + 22.
    ASSERT_EQ(s.PNCONT.size(), 4u);
    EXPECT_EQ(s.PNCONT[0].DARE, C("100"));
    EXPECT_EQ(s.PNCONT[1].AVERE, C("100"));
    EXPECT_EQ(s.PNCONT[2].AVERE, C("22"));
    EXPECT_EQ(s.PNCONT[3].R.CCO(), "260100");
    EXPECT_EQ(s.PNCONT[3].DARE, C("22"));
    ASSERT_EQ(s.SCADFA.size(), 1u);
    EXPECT_EQ(s.SCADFA[0].R.IMPOR(), C("100"));
    // The due dates (100) differ from the register total (122): the save asks first.
    risposte = {true};
    ASSERT_TRUE(e.Salvataggio()) << (dialoghi.empty() ? "" : dialoghi.back());
    EXPECT_EQ(dialoghi.back(), "Il totale nel registro iva è diverso dal totale nello scadenzario salvo lo stesso?");
}

TEST_F(PrimaNotaTest, ACreditNoteStoresNegativeVatAndDueDatesAndPositiveLines) {
    auto e = Editor();
    Fattura(e, 3, 7, "100");
    auto& s = e.PN();
    ASSERT_EQ(s.REIV.size(), 1u);
    // The slot was filled with a positive 100. The causal turns the sign in the VAT register and
    // the due dates, while the journal lines keep positive amounts and swap sides.
    EXPECT_EQ(s.REIV[0].R.IMPONIBILE(), C("-100"));
    EXPECT_EQ(s.REIV[0].R.IMPOSTA(), C("-22"));
    EXPECT_EQ(s.REIV[0].R.IMPORTO(), C("-122"));
    EXPECT_EQ(s.PNCONT[0].AVERE, C("122"));
    EXPECT_EQ(s.PNCONT[1].DARE, C("100"));
    EXPECT_EQ(s.SCADFA[0].R.IMPOR(), C("-122"));
    ASSERT_TRUE(e.Salvataggio()) << (dialoghi.empty() ? "" : dialoghi.back());
    // The sum has no filter on the entry, so it also relies on the database copy starting without
    // due dates.
    EXPECT_EQ(Valuta("Select Sum(IMPOR) From SCADFA"), C("-122"));

    // Clearing the slot deletes the VAT line on confirmation.
    ASSERT_TRUE(e.Modifica());
    ASSERT_TRUE(e.ApriRegistroIva());
    // The reopened slot carries the id of its stored VAT line. That link lets a zeroed slot be
    // matched to the line to remove.
    EXPECT_EQ(e.Per_Pn[0].ID_REIV, 1);
    e.SetImportoSlot(0, TCampoIva::Imponibile, C("0"));
    // No yes is queued, so the removal follows from closing the register and not from an answered
    // question.
    e.ButtaRegistroIva();
    EXPECT_TRUE(e.PN().REIV.empty());
}

TEST_F(PrimaNotaTest, NonDeductibleVatIsSplitOnTheVatLine) {
    auto e = Editor();
    e.CausaleDefault = 2;
    e.Inserimento();
    e.SetSoggetto(9);
    ASSERT_TRUE(e.ApriRegistroIva());
    e.SetRateSlot(0, 40);
    e.SetImportoSlot(0, TCampoIva::Imponibile, C("100"));
    // VAT on 100 is 22, of which 40 % is not deductible: 8.80. The remaining 13.20 is what
    // ImpostaCAL returns below.
    EXPECT_EQ(e.Per_Pn[0].V.ImpostaIND, C("8.80"));
    e.ButtaRegistroIva();
    ASSERT_EQ(e.PN().REIV.size(), 1u);
    EXPECT_EQ(e.PN().REIV[0].IMPOSTA_INDET, C("8.80"));
    EXPECT_EQ(e.PN().REIV[0].ImpostaCAL(), C("13.20"));
    // The slot's rate is remembered for the next entry.
    EXPECT_EQ(Intero("Select PER_PN From APP Where ID = 1"), 40);
    // A purchase of 31 Jan registered on 17 Feb (monthly regime) loses competence by document date.
    e.PN().Pn.SetCOMPETENZADF(1);
    e.PN().Pn.SetDATDOC(zel::EncodeDate(2023, 1, 31));
    // The two registration dates sit on either side of the limit: the 16th of the month after the
    // document keeps the flag, the 17th clears it. The check reads both dates from the entry, so
    // it is called after they are set.
    e.PN().Pn.SetDATREG(zel::EncodeDate(2023, 2, 16));
    e.ControllaCompetenzaDF();
    EXPECT_EQ(e.PN().Pn.COMPETENZADF(), 1);
    e.PN().Pn.SetDATREG(zel::EncodeDate(2023, 2, 17));
    e.ControllaCompetenzaDF();
    EXPECT_EQ(e.PN().Pn.COMPETENZADF(), 0);
}

TEST_F(PrimaNotaTest, DueDateBaseWithoutRegisterComesFromTheLines) {
    auto e = Editor();
    e.CausaleDefault = 6;
    e.Inserimento();
    auto& m = e.Modello();
    int i = 0;
    for (const char* c : {"122", "100", "22"}) {
        m.AggiungiRiga("100100");
        m.SetDARE(i++, C(c));
    }
    // All three lines are debits on the same account, so neither side nor account tells them
    // apart. The amounts must still come out as total 122, VAT 22 and taxable 100.
    e.GeneraScadenze();
    EXPECT_EQ(e.Importo, C("122"));
    EXPECT_EQ(e.Iva, C("22"));
    EXPECT_EQ(e.Imponibile, C("100"));
    // With two equal lines of 122 and no third one there is no VAT part, and the whole total
    // becomes the taxable base.
    m.Corrente().PNCONT.pop_back();
    m.SetDARE(1, C("122"));
    e.GeneraScadenze();
    EXPECT_EQ(e.Iva, C("0"));
    EXPECT_EQ(e.Imponibile, C("122"));
}

TEST_F(PrimaNotaTest, TheChecksOfASaveInTheirOrder) {
    // A new customer entry with nothing in it goes away silently.
    {
        auto e = Editor();
        e.Inserimento();
        // True means there is nothing left to save, not that a record was written: the editor is
        // closed afterwards and the reason goes to the debug log alone.
        EXPECT_TRUE(e.Salvataggio());
        // This check belongs in the first block, since the list is shared by the whole test and
        // the later blocks add to it.
        EXPECT_TRUE(dialoghi.empty());
        EXPECT_EQ(debug.back(), "Cancello scrittura perchè vuota");
        EXPECT_FALSE(e.Aperta());
    }
    // Without a register a missing document date only warns; with one it stops the save.
    {
        auto e = Editor();
        e.CausaleDefault = 8;
        e.Inserimento();
        e.Modello().SetCCO(0, "7000000009");
        e.Modello().SetDARE(0, C("50"));
        e.Modello().SetAVERE(1, C("50"));
        e.Modello().SetNDOCALFA("9");
        // The two lines balance at 50, so the save goes through and the missing date remains a
        // notice.
        ASSERT_TRUE(e.Salvataggio());
        EXPECT_EQ(dialoghi.back(), "Manca la data del documento!");
    }
    {
        auto e = Editor();
        Fattura(e, 1, 7, "100");
        e.Modello().Corrente().Pn.SetDATDOC(std::nullopt);
        EXPECT_FALSE(e.Salvataggio());
        EXPECT_EQ(dialoghi.back(), "Manca la data del documento!");
        // A registration date before the document date stops it, except on a cash-basis entry.
        e.Modello().Corrente().Pn.SetDATDOC(zel::EncodeDate(2024, 3, 6));
        EXPECT_FALSE(e.Salvataggio());
        EXPECT_EQ(dialoghi.back(), "La data di registrazione è precedente alla data del documento!");
        e.Modello().Corrente().Pn.SetIVA_PER_CASSA(1);
        EXPECT_TRUE(e.Salvataggio());
    }
    // Outside the fiscal year with the date limit on.
    {
        TImpostazioniPN imp;
        // The two year limits alone do not refuse a date; this flag turns them into a check. The
        // entry is dated 5 March 2024, outside 2023.
        imp.LimitaDate = true;
        imp.InizioEsercizio = zel::EncodeDate(2023, 1, 1);
        imp.FineEsercizio = zel::EncodeDate(2023, 12, 31);
        auto e = Editor(imp);
        Fattura(e, 1, 7, "100");
        EXPECT_FALSE(e.Salvataggio());
        EXPECT_EQ(dialoghi.back(), "La data di registrazione deve essere compresa tra il 01/01/2023 e il 31/12/2023");
    }
}

TEST_F(PrimaNotaTest, AZeroInvoiceIsAskedOnlyWhenEveryLineIsZeroAndIsStillChecked) {
    {
        auto e = Editor();
        e.CausaleDefault = 1;
        e.Inserimento();
        e.Modello().SetNSOGG(7);
        e.Modello().SetNDOCALFA("0/A");
        e.Modello().Corrente().Pn.SetDATDOC(zel::EncodeDate(2024, 3, 5));
        e.Modello().Corrente().Pn.SetDATREG(zel::EncodeDate(2024, 3, 5));
        // Answers the zero-invoice question. A yes does not skip the other checks, which is why
        // number, subject and both dates are filled in above.
        risposte = {true};
        ASSERT_TRUE(e.Salvataggio()) << (dialoghi.empty() ? "" : dialoghi.back());
        EXPECT_EQ(dialoghi.front(), "Vuoi salvare una fattura con saldo zero?");
        // No slot was filled, yet the save must leave a VAT line with amount zero, so that the
        // invoice still appears in the register.
        EXPECT_EQ(Intero("Select Count(*) From REIV Where IMPORTO = 0 And ID_PN = " + std::to_string(e.PN().Pn.ID_PN())), 1);
    }
    // The next block looks at front(), which would otherwise still be the question of the first
    // one.
    dialoghi.clear();
    {
        // Credits only: no zero-invoice question, and the balance refuses it.
        auto e = Editor();
        e.CausaleDefault = 1;
        e.Inserimento();
        e.Modello().SetNSOGG(7);
        // Debits total zero here. A zero test that looked at the debit side alone would take this
        // for an empty invoice and ask the question.
        e.Modello().SetAVERE(1, C("100"));
        EXPECT_FALSE(e.Salvataggio());
        EXPECT_EQ(dialoghi.front(), "La registrazione non pareggia, non può essere salvata");
    }
}

TEST_F(PrimaNotaTest, DeletionIsRefusedForPrintedOrLockedEntriesAndAsksWithTheNumber) {
    auto e = Editor();
    Fattura(e, 1, 7, "100");
    ASSERT_TRUE(e.Salvataggio());
    const int id = e.PN().Pn.ID_PN();
    const std::string sid = std::to_string(id);
    Esegui({"Update PN Set STAMIVA = 1 Where ID_PN = " + sid});
    // The flag was changed directly in the database, so the entry is loaded again for the editor
    // to see it. The same holds after the updates below.
    e.Apri(id);
    EXPECT_FALSE(e.Cancella());
    EXPECT_NE(dialoghi.back().find("Registro Iva"), std::string::npos);
    // The print flag is taken off in the same update, leaving the lock as the one reason for
    // refusal.
    Esegui({"Update PN Set STAMIVA = 0, BLOCCO = 1 Where ID_PN = " + sid});
    e.Apri(id);
    EXPECT_FALSE(e.Modifica());
    EXPECT_FALSE(e.Cancella());
    EXPECT_EQ(dialoghi.back(), "Scrittura bloccata da chi si occupa della contabilità");

    TImpostazioniPN imp;
    // The entry is still locked in the database. An editor without this right would stop at the
    // lock and not reach the due-date check.
    imp.PotereBlocco = true;
    auto f = Editor(imp);
    // A settled due date: refused before the question, the due date kept.
    Esegui({"Update SCADFA Set PAGATO = 1 Where ID_PN = " + sid});
    f.Apri(id);
    EXPECT_FALSE(f.Cancella());
    // The last text is the refusal and not the deletion question, which shows that the check comes
    // before the user is asked.
    EXPECT_EQ(dialoghi.back(), kScritturaConScadenzePagate);
    Esegui({"Update SCADFA Set PAGATO = 0 Where ID_PN = " + sid});
    f.Apri(id);
    EXPECT_FALSE(f.Cancella());  // not confirmed
    // The question shows the registration number NREG, not the key ID_PN. With no answer queued it
    // counts as a no and the entry stays.
    EXPECT_EQ(dialoghi.back(), "Cancellare scrittura di prima nota n° " + std::to_string(f.PN().Pn.NREG()) + "?");
    risposte = {true};
    EXPECT_TRUE(f.Cancella());
    // The counts have no filter: the test entry was the only one, and its due dates must go with
    // it.
    EXPECT_EQ(Intero("Select Count(*) From PN"), 0);
    EXPECT_EQ(Intero("Select Count(*) From SCADFA"), 0);
}

TEST_F(PrimaNotaTest, DueDatesOfAnEntryWithAPaidInstalmentAreKept) {
    auto e = Editor();
    Fattura(e, 1, 7, "100");
    ASSERT_TRUE(e.Salvataggio());
    const int id = e.PN().Pn.ID_PN();
    Esegui({"Update SCADFA Set PAGATO = 1 Where ID_PN = " + std::to_string(id)});
    e.Apri(id);
    ASSERT_TRUE(e.Modifica());
    // The payment has been recorded outside the editor. Regenerating must notice it, warn, and
    // leave the existing instalment in place.
    e.GeneraScadenze();
    EXPECT_NE(dialoghi.back().find("già pagate"), std::string::npos);
    ASSERT_EQ(e.PN().SCADFA.size(), 1u);
    EXPECT_EQ(e.PN().SCADFA[0].R.PAGATO(), 1);
    // Regenerating an unpaid entry changes nothing stored until the save.
    // Reopened by hand: the settling entry it still names no longer settles it.
    Esegui({"Update SCADFA Set PAGATO = 0, ID_PN_SCADFA = 57 Where ID_PN = " + std::to_string(id)});
    e.Apri(id);
    ASSERT_TRUE(e.Modifica());
    e.Modello().Corrente().Pn.SetID_PAG(2);
    e.GeneraScadenze();
    // Payment 2 makes three instalments in memory while the database still holds the single old
    // one. The save then replaces it, so the stored count ends at three and not four.
    EXPECT_EQ(e.PN().SCADFA.size(), 3u);
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where ID_PN = " + std::to_string(id)), 1);
    ASSERT_TRUE(e.Salvataggio());
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where ID_PN = " + std::to_string(id)), 3);
}

TEST_F(PrimaNotaTest, ANewEntryTakesItsDateFromTheFiscalYearThenFromTheLastOneSaved) {
    // Today is fixed ten days after the end of the 2023 fiscal year, so the proposed date must
    // fall back to 31 December 2023. The clock object has to stay alive for the whole test.
    zel::ScopedClock oggi(std::make_shared<zel::FixedClock>(zel::EncodeDate(2024, 1, 10)));
    TImpostazioniPN imp;
    imp.InizioEsercizio = zel::EncodeDate(2023, 1, 1);
    imp.FineEsercizio = zel::EncodeDate(2023, 12, 31);
    auto e = Editor(imp);
    e.CausaleDefault = 6;
    e.Inserimento();
    EXPECT_EQ(e.PN().Pn.DATREG(), TDataNull(zel::EncodeDate(2023, 12, 31)));
    e.PN().Pn.SetDATREG(zel::EncodeDate(2023, 11, 30));
    e.Modello().AggiungiRiga("100100");
    e.SetDare(0, C("10"));
    e.Modello().AggiungiRiga();
    // Giving the new line its account also fills in the balancing credit of 10, so the entry can
    // be saved without typing it.
    e.SetConto(1, "100200");
    ASSERT_TRUE(e.Salvataggio()) << (dialoghi.empty() ? "" : dialoghi.back());
    e.Inserimento();
    // The date of the entry just saved now wins over both today and the year end.
    EXPECT_EQ(e.PN().Pn.DATREG(), TDataNull(zel::EncodeDate(2023, 11, 30)));
    EXPECT_EQ(e.CausaleDefault, 6);
}

TEST_F(PrimaNotaTest, TheSubjectTakesTheGenericTemplateLineOnly) {
    // Causal 9 has the plain account 3000 on its first line, while causal 1 has the generic
    // 3000xx. UPDATE OR INSERT with MATCHING works whether or not the rows already exist.
    Esegui({"UPDATE OR INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMDOC, TPAG) VALUES (9, 'Incasso', 0, 0, 0, 0) MATCHING (ID_CAUS)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (30, 9, '3000', 'A') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (31, 9, '100100', 'D') MATCHING (ID_CAUSCOL)"});
    const struct {
        int causale;
        const char* atteso;
    } casi[] = {{1, "3000000007"}, {9, "3000"}};
    for (const auto& c : casi) {
        auto e = Editor();
        e.CausaleDefault = c.causale;
        e.Inserimento();
        e.SetSoggetto(7);
        // In 3000xx the placeholder gives way to the subject number, six digits wide: 7 becomes
        // 3000000007. The plain 3000 is a real account and must stay, even though the subject's
        // name is loaded in both cases.
        EXPECT_EQ(e.PN().PNCONT[0].R.CCO(), c.atteso) << c.causale;
        EXPECT_EQ(e.PN().CF_SOGGETTO, "Rossi");
    }
    // A supplier's cost account goes on line 2 of a purchase.
    auto e = Editor();
    // The supplier's account must be in the database before SetSoggetto, which puts it on the
    // purchase line.
    Esegui({"Update FORN Set CCO = '820200' Where ID_FOR = 9"});
    e.CausaleDefault = 2;
    e.Inserimento();
    e.SetSoggetto(9);
    EXPECT_EQ(e.PN().PNCONT[0].R.CCO(), "7000000009");
    EXPECT_EQ(e.PN().PNCONT[1].R.CCO(), "820200");
    // Changing the causal while editing rebuilds the lines from the new template.
    e.SetCausale(1);
    ASSERT_EQ(e.PN().PNCONT.size(), 3u);
    EXPECT_EQ(e.PN().PNCONT[0].R.CCO(), "3000xx");
    // The subject is dropped with the old lines. NSOGG names a supplier under causal 2 and a
    // customer under causal 1, so a 9 carried over would point to someone else.
    EXPECT_EQ(e.PN().Pn.NSOGG(), 0);
}

TEST_F(PrimaNotaTest, LinesBalanceAndRefuseNegativeAmounts) {
    auto e = Editor();
    e.CausaleDefault = 6;
    e.Inserimento();
    auto& m = e.Modello();
    m.AggiungiRiga("100100");
    ASSERT_TRUE(e.SetDare(0, C("100")));
    m.AggiungiRiga();
    // Choosing the account of an empty line proposes the missing side: 100 of debit so far gives a
    // credit of 100.
    e.SetConto(1, "100200");
    EXPECT_EQ(e.PN().PNCONT[1].R.DARAV(), "A");
    EXPECT_EQ(e.PN().PNCONT[1].AVERE, C("100"));
    // A negative debit keeps the old amount; a negative credit is cleared.
    EXPECT_FALSE(e.SetDare(0, C("-5")));
    EXPECT_EQ(e.PN().PNCONT[0].R.CIFRA(), C("100"));
    EXPECT_FALSE(e.SetAvere(1, C("-5")));
    EXPECT_EQ(e.PN().PNCONT[1].R.CIFRA(), C("0"));
    EXPECT_EQ(dialoghi.back(), "Non si può inserire un numero negativo in prima nota !");
    EXPECT_FALSE(e.ControllaPareggio());
    EXPECT_EQ(dialoghi.back(), "La registrazione non pareggia, non può essere salvata");
    e.PareggiaScrittura(1);
    EXPECT_EQ(e.PN().PNCONT[1].AVERE, C("100"));
    EXPECT_TRUE(e.ControllaPareggio());
    // The amount changes side and stays positive. Both lines are now debits, so the entry no
    // longer balances.
    e.InvertiDareAvere(1);
    EXPECT_EQ(e.PN().PNCONT[1].DARE, C("100"));
    EXPECT_EQ(e.PN().PNCONT[1].R.DARAV(), "D");
}

TEST_F(PrimaNotaTest, OnlyALoginWithTheRightLocksAndEditsLockedEntries) {
    TImpostazioniPN imp;
    imp.PotereBlocco = true;
    auto e = Editor(imp);
    Fattura(e, 1, 7, "100");
    // The lock is set on an entry not yet saved and reaches the database with the save.
    ASSERT_TRUE(e.CambiaBlocco());
    ASSERT_TRUE(e.Salvataggio());
    const int id = e.PN().Pn.ID_PN();
    EXPECT_EQ(Intero("Select BLOCCO From PN Where ID_PN = " + std::to_string(id)), 1);
    // This editor has the default settings, without the right: it can neither edit the entry nor
    // take the lock off.
    auto senza = Editor();
    senza.Apri(id);
    EXPECT_FALSE(senza.Modifica());
    EXPECT_FALSE(senza.CambiaBlocco());
    e.Apri(id);
    ASSERT_TRUE(e.Modifica());
    // The same call that set the lock takes it off, here within an edit and stored by the save
    // that follows.
    ASSERT_TRUE(e.CambiaBlocco());
    ASSERT_TRUE(e.Salvataggio());
    EXPECT_EQ(Intero("Select BLOCCO From PN Where ID_PN = " + std::to_string(id)), 0);
}

TEST_F(PrimaNotaTest, ASupplierInvoiceRegisteredTwiceIsTold) {
    auto e = Editor();
    Fattura(e, 2, 9, "100");
    ASSERT_TRUE(e.Salvataggio()) << (dialoghi.empty() ? "" : dialoghi.back());
    const int nreg = e.PN().Pn.NREG();
    auto f = Editor();
    f.CausaleDefault = 2;
    f.Inserimento();
    f.SetSoggetto(9);
    // Supplier 9, number 5/A and 5 March 2024 repeat what Fattura stored, so the second invoice
    // matches the first one.
    f.Modello().SetNDOCALFA("5/A");
    f.PN().Pn.SetDATDOC(zel::EncodeDate(2024, 3, 5));
    // Setting the date directly on the record does not run the check, so it is called by hand. The
    // message names the earlier entry by its NREG.
    f.ControllaDataDocumento();
    EXPECT_EQ(dialoghi.back(), "Fattura già registrata nella scrittura n° " + std::to_string(nreg));
}

}  // namespace
}  // namespace zelvora::test

namespace zelvora::test {
namespace {

// Working on the previous year (Anno1): the entry's due dates have their copies
// in the current year's database, replaced with them by the save and deleted
// with the entry.
class PrimaNotaAnni : public DueAnniTest {
protected:
    void SetUp() override {
        DueAnniTest::SetUp();
        // These notices go through a handler shared by the whole program, not through the editor's
        // dialogs. It holds a pointer to this fixture.
        ImpostaAvvisiUtente({[this](const std::string& t) { messaggi.push_back(t); }, nullptr});
    }
    void TearDown() override {
        // The handler must go before the fixture does, or a later notice would call into a
        // destroyed object.
        ImpostaAvvisiUtente({});
        DueAnniTest::TearDown();
    }
    // Texts sent to the shared handler, kept apart from the dialogs of the editor and the model.
    std::vector<std::string> messaggi;
};

TEST_F(PrimaNotaAnni, DueDateCopiesFollowTheEntryIntoTheFollowingYear) {
    for (TSQLConnection* c : {&anno1, &dati}) {
        Esegui(*c, DatiDiProva());
        Esegui(*c, {"Update APP Set PER_PN = 22 Where ID = 1"});
    }
    TAmbienteRecord amb;
    // The editor works on the previous year's database; dati is the current year and receives the
    // copies.
    amb.Dati = &anno1;
    std::vector<std::string> dialoghi;
    TDialoghiPN d;
    d.Avviso = [&](const std::string& t) { dialoghi.push_back(t); };
    d.Domanda = [&](const std::string& t, const std::string&, const std::string&) {
        dialoghi.push_back(t);
        return true;
    };
    TImpostazioniPN imp;
    // Gives the editor its way into the following year. LavoroScadenze runs the requested work
    // with both databases, so the copies can be checked and replaced.
    imp.LavoroAnni = [&](const std::function<void(TAnnoSeguente&)>& l) { LavoroScadenze(anno1, &dati, l); };
    // Reads the current year's database, where the test finds the copies under ANNO = 1. It
    // returns -1 when no row comes back, so a failed read cannot pass for a count of zero.
    auto Conta = [&](const std::string& sql) {
        std::int64_t n = -1;
        Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, sql);
            if (st.Next()) n = st.GetInt64(0);
        });
        return n;
    };
    {
        TPrimaNota e(amb, d, imp);
        e.CausaleDefault = 1;
        e.Inserimento();
        e.SetSoggetto(7);
        e.Modello().SetNDOCALFA("77");
        e.PN().Pn.SetDATREG(zel::EncodeDate(2023, 12, 20));
        e.PN().Pn.SetDATDOC(zel::EncodeDate(2023, 12, 20));
        e.PN().Pn.SetID_PAG(2);
        ASSERT_TRUE(e.ApriRegistroIva());
        e.SetImportoSlot(0, TCampoIva::Imponibile, zel::Currency::Parse("100"));
        e.ButtaRegistroIva();
        ASSERT_EQ(e.PN().SCADFA.size(), 3u);
        ASSERT_TRUE(e.Salvataggio()) << (dialoghi.empty() ? "" : dialoghi.back());
        const int id = e.PN().Pn.ID_PN();
        EXPECT_EQ(Conta("Select Count(*) From SCADFA Where ANNO = 1"), 3);

        // One instalment instead of three: the copies follow at the save.
        ASSERT_TRUE(e.Modifica());
        e.PN().Pn.SetID_PAG(1);
        e.GeneraScadenze();
        ASSERT_EQ(e.PN().SCADFA.size(), 1u);
        EXPECT_EQ(e.PN().SCADFA[0].R.IMPOR(), zel::Currency::Parse("122"));
        // GeneraScadenze has changed the entry in memory alone. The three copies of the first save
        // stay until the next one replaces them.
        EXPECT_EQ(Conta("Select Count(*) From SCADFA Where ANNO = 1"), 3);
        ASSERT_TRUE(e.Salvataggio());
        EXPECT_EQ(Conta("Select Count(*) From SCADFA Where ANNO = 1"), 1);
        // The cast lets Conta read the sum as a whole number. A single copy of 122 shows that the
        // full amount moved to the one instalment.
        EXPECT_EQ(Conta("Select Cast(Sum(IMPOR) As Integer) From SCADFA Where ANNO = 1"), 122);

        // Collected in the following year: the editor, its save and the entry
        // model all leave the due date alone.
        {
            // The payment is recorded in the current year alone, while the previous year's due
            // date still looks unpaid. The editor must therefore consult the following year, and
            // the commit makes the payment visible to it.
            TTransazioneDati t(dati);
            t.Tr().Execute("Update SCADFA Set PAGATO = 1 Where ANNO = 1");
            t.Commit();
        }
        e.Apri(id);
        ASSERT_TRUE(e.Modifica());
        const int scadenza = e.PN().SCADFA.at(0).R.ID_SCADFA();
        // Payment 2 would normally give three instalments, so a single one with the same id shows
        // that nothing was regenerated.
        e.PN().Pn.SetID_PAG(2);
        dialoghi.clear();
        e.GeneraScadenze();
        ASSERT_EQ(e.PN().SCADFA.size(), 1u);
        EXPECT_EQ(e.PN().SCADFA[0].R.ID_SCADFA(), scadenza);
        EXPECT_NE(dialoghi.back().find("già pagate"), std::string::npos);
        EXPECT_NE(std::find(messaggi.begin(), messaggi.end(), "Scadenza saldata nell'anno successivo !"), messaggi.end());
        // A zero id marks the due date as new, so the save would have to replace the stored one
        // and its paid copy. It must refuse instead.
        e.PN().SCADFA[0].R.SetID_SCADFA(0);  // replaced by hand
        EXPECT_FALSE(e.Salvataggio());
        EXPECT_NE(dialoghi.back().find("già pagate"), std::string::npos);
        EXPECT_EQ(Conta("Select Count(*) From SCADFA Where ANNO = 1 And PAGATO = 1"), 1);

        // Set before the model is built from this environment, so that the model's notices can be
        // checked in dialoghi too.
        amb.Avviso = [&](const std::string& t) { dialoghi.push_back(t); };
        // The model asks for its database by year: cdAnno1 leads to the previous year, any other
        // value to the current one.
        TModelloPN m(amb, 0, [&](int anno) -> TSQLConnection& { return anno == cdAnno1 ? anno1 : dati; });
        m.Load({id}, cdAnno1);
        dialoghi.clear();
        // Unlike the setter on the record, the model's SetDATDOC works on the due dates as well.
        // The paid copy has to stop that, just as in the editor.
        m.SetDATDOC(zel::EncodeDate(2023, 12, 21));
        ASSERT_EQ(m.Corrente().SCADFA.size(), 1u);
        EXPECT_EQ(m.Corrente().SCADFA[0].R.ID_SCADFA(), scadenza);
        EXPECT_NE(dialoghi.back().find("già pagate"), std::string::npos);
        m.Corrente().SCADFA[0].R.SetID_SCADFA(0);
        EXPECT_FALSE(m.SalvaScrittureDB());
        EXPECT_NE(dialoghi.back().find("già pagate"), std::string::npos);
        // Reopened in the following year: the model's save replaces the due date and its copy.
        {
            TTransazioneDati t(dati);
            t.Tr().Execute("Update SCADFA Set PAGATO = 0 Where ANNO = 1");
            t.Commit();
        }
        // The model still holds the due date with id zero from the refused save. With the copy
        // unpaid, the same save now stores it under a new id.
        ASSERT_TRUE(m.SalvaScrittureDB()) << dialoghi.back();
        const int nuova = m.Corrente().SCADFA[0].R.ID_SCADFA();
        EXPECT_NE(nuova, scadenza);
        // ID_SCADFA_OLD ties a copy to its due date in the previous year. No copy may keep the old
        // id, and exactly one must carry the new one.
        EXPECT_EQ(Conta("Select Count(*) From SCADFA Where ANNO = 1 And ID_SCADFA_OLD = " + std::to_string(scadenza)), 0);
        EXPECT_EQ(Conta("Select Count(*) From SCADFA Where ANNO = 1 And ID_SCADFA_OLD = " + std::to_string(nuova)), 1);

        // The model has replaced the due date outside the editor, so the entry is loaded again
        // before it is deleted. The deletion must also remove the copy in the current year.
        e.Apri(id);
        ASSERT_TRUE(e.Cancella());
        EXPECT_EQ(Conta("Select Count(*) From SCADFA Where ANNO = 1"), 0);
    }
}

}  // namespace
}  // namespace zelvora::test
