// Collections and payments of due dates: the entry the generator prepares, its
// VAT lines for cash-basis invoices, the settling (in full, in part, without an
// entry), the spreading of a collected total, advances, manual due dates and the
// ledger's maintenance, on a template company.
#include <gtest/gtest.h>

#include "app/journal/U_ControlliScadenze.h"
#include "app/journal/U_GenPagamenti.h"
#include "app/journal/U_NumerazionePN.h"
#include "app/journal/U_Scadenzario.h"
#include "app/journal/testing/FixturePN.h"
#include "platform/db/Statement.h"

namespace zelvora::test {
namespace {

// Amounts are written as text, so no floating-point literal enters an expected value.
zel::Currency C(const char* s) { return zel::Currency::Parse(s); }

// The fixture carries a due date through its whole life: Scadenza stores the row, Generatore
// prepares an entry for it in memory, and ScriviScrittura writes that entry and settles the row
// inside the job supplied by Lavoro. Until that write the database is unchanged, so tests inspect
// the generator first and query the tables afterwards.
class GenPagamenti : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        // Causal 20 credits the customer and debits account 100100; causal 21 has the same
        // accounts with the sides swapped. The mask 3000xx becomes the subject's own account,
        // 3000000007 for customer 7. Payment term 1 leads to causal 20 for customers, which is how
        // a generator finds it without being told.
        Esegui({
            "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMDOC, TPAG, ACC, TINC_PAG) VALUES (20, 'Incasso', 0, 0, 0, 0, 0, 1)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (20, 20, '3000xx', 'A')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (21, 20, '100100', 'D')",
            "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMDOC, TPAG, ACC, TINC_PAG) VALUES (21, 'Pagamento NC', 0, 0, 0, 0, 0, 1)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (22, 21, '3000xx', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (23, 21, '100100', 'A')",
            "UPDATE PAGAMEN SET ID_CAUS_CLIENTE = 20 WHERE ID_PAG = 1",
            "INSERT INTO PDC_IT (ID_PDC, CCO, DES) VALUES (9003, '100100', 'Cassa')",
        });
        // The causal taken when a single credit note is settled, in place of the payment term's.
        imp.Pagamento_NC = 21;
        // A fixed day keeps the date checks independent of the clock.
        imp.Oggi = zel::EncodeDate(2024, 6, 10);
        imp.InizioEsercizio = zel::EncodeDate(2024, 1, 1);
        imp.FineEsercizio = zel::EncodeDate(2024, 12, 31);
    }
    // An open due date of customer 7 (Rossi) with no journal entry behind it.
    int Scadenza(const char* impor, const char* ndoc, const char* scad = "2024-03-31", int idPn = -1) {
        // Keys run from 801, clear of the 880s and 900s that some tests insert by hand.
        const int id = ++chiave;
        // The amount goes into the SQL as a bare number, so "-50" makes a credit note.
        // ID_PN_SCADFA -1 means that no entry has settled the row, and ID_PN -1 that no invoice
        // entry stands behind it.
        Esegui({"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, ID_PAG, ID_PN_SCADFA) "
                "VALUES (" + std::to_string(id) + ", " + std::to_string(idPn) + ", 0, '" + scad + "', 0, 0, " + impor +
                ", 7, '" + ndoc + "', 1, -1)"});
        return id;
    }
    std::unique_ptr<TGenPagamenti> Generatore(TTipoPag tipo, const std::vector<std::pair<int, zel::Currency>>& voci) {
        auto g = std::make_unique<TGenPagamenti>(dati, 0, nullptr, imp);
        // The due dates are loaded first, because inizializza prepares the entry from them.
        g->Carica(voci);
        g->inizializza(tipo);
        return g;
    }
    // Wraps LavoroScadenze around whatever job the generator passes in, on the fixture's company.
    // The returned function captures this and is meant to be used within the test that asked for
    // it.
    std::function<void(const std::function<void(TAnnoSeguente&)>&)> Lavoro() {
        return [this](const std::function<void(TAnnoSeguente&)>& f) { LavoroScadenze(dati, nullptr, f); };
    }
    // Flattens the lines to "account:side:amount " in their order, so one comparison covers
    // accounts, sides, amounts and sequence. The blank after the last line belongs to the expected
    // text.
    static std::string Righe(const TGenPagamenti& g) {
        std::string s;
        for (const TRigaPagamento& r : g.Righe()) s += r.CCO + ":" + r.DARAV + ":" + r.CIFRA.ToFixed(2) + " ";
        return s;
    }
    std::string RigaScadenza(int id) {
        // Coalesce is needed because joining a NULL RIF would make the whole text NULL.
        return Testo("Select PAGATO || '|' || IMPOR || '|' || Coalesce(RIF, '') From SCADFA Where ID_SCADFA = " +
                     std::to_string(id));
    }

    TImpostazioniPagamenti imp;
    int chiave = 800;
};

TEST_F(GenPagamenti, APartSettledSplitsTheDueDateIntoASettledAndAnOpenRow) {
    const int id = Scadenza("100", "F1");
    auto g = Generatore(TTipoPag::tpAcconto, {{id, C("40")}});
    EXPECT_EQ(g->Pn().ID_CAUS(), 20);  // the payment term's causal
    EXPECT_EQ(g->Pn().CAUSALE(), "Incasso Rossi");
    // The amount is the 40 being paid, not the due date's 100, and it stands on both sides.
    EXPECT_EQ(Righe(*g), "3000000007:A:40.00 100100:D:40.00 ");
    // An empty text means that no fault was found.
    EXPECT_EQ(g->ControllaScrittura(nullptr), "");
    const int pn = g->ScriviScrittura(Lavoro());
    EXPECT_EQ(Valuta("Select Sum(CIFRA) From PNCONT Where DARAV = 'D' And ID_PN = " + std::to_string(pn)), C("40"));
    // The registration number is also left in the generator's own entry, where a caller can read
    // it after the write.
    EXPECT_EQ(Intero("Select NREG From PN Where ID_PN = " + std::to_string(pn)), g->Pn().NREG());
    // The original row keeps its key but shrinks to the 40 paid; the 60 still owed goes to a new
    // row.
    EXPECT_EQ(RigaScadenza(id), "1|40.00|Scadenza saldata con un acconto");
    EXPECT_EQ(Intero("Select ID_PN_SCADFA From SCADFA Where ID_SCADFA = " + std::to_string(id)), pn);
    // The new row inherits the due date and the document number, so the remainder is still
    // recognised as part of F1.
    EXPECT_EQ(Testo("Select PAGATO || '|' || IMPOR || '|' || RIF || '|' || SCAD || '|' || NDOC From SCADFA Where "
                    "ID_SCADFA <> " + std::to_string(id)),
              "0|60.00|Scadenza creata con un acconto|2024-03-31|F1");
    // Settled parts and open parts add up to the due date's amount.
    EXPECT_EQ(Valuta("Select Sum(IMPOR) From SCADFA"), C("100"));
}

// The invoice's entry keeps its due dates while a collection settles them; the
// collection deleted, they are owed again, in full and in part, and the invoice's
// entry may go.
TEST_F(GenPagamenti, DeletingACollectionReopensItsDueDatesAndAnInvoiceWaitsForIt) {
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG) VALUES (700, 70, '2024-03-01', 1, 0, 7)"});
    const int a = Scadenza("100", "F1", "2024-03-31", 700), b = Scadenza("50", "F1", "2024-04-30", 700);
    // The first is paid in full and the second for 20 of its 50, so entry 700 ends with three
    // rows: 100 and 20 settled, 30 open.
    auto g = Generatore(TTipoPag::tpSaldAcconto, {{a, C("100")}, {b, C("20")}});
    const int pn = g->ScriviScrittura(Lavoro());
    // Turns the refusal into its text and a successful deletion into "", so both outcomes compare
    // the same way. Only EScritturaPN is caught; another exception fails the test.
    const auto elimina = [&](int id) -> std::string {
        try {
            LavoroScadenze(dati, nullptr, [&](TAnnoSeguente& anni) { EliminaScrittura(anni, id, false); });
        } catch (const EScritturaPN& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(elimina(700), kScritturaConScadenzePagate);
    // The refused deletion must not have removed any row.
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where ID_PN = 700"), 3);
    EXPECT_EQ(elimina(pn), "");
    EXPECT_EQ(Intero("Select Count(*) From PN Where ID_PN = " + std::to_string(pn)), 0);
    // Reopening clears both the settled flag and the link to the deleted collection.
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where PAGATO = 1 Or ID_PN_SCADFA > 0"), 0);
    // 100 + 50 are owed again. The sum is checked and not the number of rows, so it holds whether
    // or not the split parts are joined again.
    EXPECT_EQ(Valuta("Select Sum(IMPOR) From SCADFA Where ID_PN = 700"), C("150"));
    // With nothing settled any more the invoice's entry can go, and its due dates go with it.
    EXPECT_EQ(elimina(700), "");
    EXPECT_EQ(Intero("Select Count(*) From SCADFA"), 0);
}

TEST_F(GenPagamenti, ACreditNoteAmongInvoicesGoesOnTheOtherSide) {
    const int a = Scadenza("100", "F1", "2024-03-01"), b = Scadenza("80", "F2", "2024-04-01"),
              n = Scadenza("-50", "NC3", "2024-05-01");
    auto g = Generatore(TTipoPag::tpSaldAcconto, {{a, C("100")}, {b, C("80")}, {n, C("-50")}});
    // Each due date has its own line on the customer's account. The negative one is written as a
    // positive 50 on the opposite side, so cash receives 100 + 80 - 50 = 130.
    EXPECT_EQ(Righe(*g), "3000000007:A:100.00 3000000007:A:80.00 3000000007:D:50.00 100100:D:130.00 ");
    EXPECT_EQ(g->Pn().CAUSALE(), "Incasso Rossi Saldo FT. N° F1,F2,NC3");
    const int pn = g->ScriviScrittura(Lavoro());
    // The credit note is settled by the same entry as the two invoices.
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where PAGATO = 1 And ID_PN_SCADFA = " + std::to_string(pn)), 3);
}

TEST_F(GenPagamenti, ASingleCreditNoteTakesTheCreditNoteCausalAndItsSides) {
    const int n = Scadenza("-50", "NC3");
    auto g = Generatore(TTipoPag::tpSingolo, {{n, C("-50")}});
    // The negative amount selects Pagamento_NC, although the due date's term would lead to causal
    // 20.
    EXPECT_EQ(g->Pn().ID_CAUS(), 21);
    // Causal 21 already has its sides swapped, so the amount is written as a positive 50.
    EXPECT_EQ(Righe(*g), "3000000007:D:50.00 100100:A:50.00 ");
    g->ScriviScrittura(Lavoro());
    // The stored amount keeps its minus sign, and RIF stays empty because nothing was split.
    EXPECT_EQ(RigaScadenza(n), "1|-50.00|");
}

TEST_F(GenPagamenti, ConsideredPaidWithoutAnEntryWritesNone) {
    const int id = Scadenza("100", "F1");
    auto g = Generatore(TTipoPag::tpSingolo, {{id, C("100")}});
    EXPECT_EQ(g->DomandaChiusura(), "Consideri pagata questa scadenza?");
    g->SaldaSenzaScrittura(Lavoro());
    // Settled, yet still linked to no entry: this is what tells it from a due date paid through
    // the journal.
    EXPECT_EQ(Intero("Select ID_PN_SCADFA From SCADFA Where ID_SCADFA = " + std::to_string(id)), -1);
    EXPECT_EQ(Intero("Select PAGATO From SCADFA Where ID_SCADFA = " + std::to_string(id)), 1);
    EXPECT_EQ(Intero("Select Count(*) From PN"), 0);
}

TEST_F(GenPagamenti, ChecksStopTheFirstFaultAndASettledDueDateIsNotSettledTwice) {
    const int id = Scadenza("100", "F1");
    auto g = Generatore(TTipoPag::tpSingolo, {{id, C("100")}});
    // Credit becomes 90 against a debit of 100, so the entry no longer balances.
    g->SetAvere(0, C("90"));
    EXPECT_EQ(g->ControllaScrittura(nullptr), "la scrittura non pareggia");
    g->SetAvere(0, C("100"));
    // 1 July lies after the fixture's today, 10 June. This raises a question and not a fault, so a
    // yes lets the entry through.
    g->Pn().SetDATDOC(zel::EncodeDate(2024, 7, 1));
    bool chiesto = false;
    // The comma expression first records that the question was put, then answers yes.
    EXPECT_EQ(g->ControllaScrittura([&](const std::string&) { return chiesto = true, true; }), "");
    EXPECT_TRUE(chiesto);
    g->SetCausale(0);
    // The date is still 1 July, yet the missing causal is what comes back.
    EXPECT_EQ(g->ControllaScrittura(nullptr), "Manca la causale!");
    g->SetCausale(20);
    g->ScriviScrittura(Lavoro());
    // A second generator on the same due date writes nothing at all.
    auto h = Generatore(TTipoPag::tpSingolo, {{id, C("100")}});
    // A generator can still be prepared for a settled due date; the refusal comes when it writes,
    // and the count below shows that no second entry is left behind.
    EXPECT_THROW(h->ScriviScrittura(Lavoro()), EScadenze);
    EXPECT_EQ(Intero("Select Count(*) From PN"), 1);
}

TEST_F(GenPagamenti, CashBasisCollectionsRecordTheirShareThenTheBalance) {
    // IVA_PER_CASSA on the invoice is what makes its collections carry VAT lines; the REIV row
    // gives the 100 + 22 to be shared out.
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA, IVA_PER_CASSA) VALUES (700, 1, "
            "'2024-02-01', 1, 0, 7, 1, 1)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (700, 700, 22, 100, 22, 122)"});
    // The invoice's 122 falls due in two halves of 61.
    const int a = Scadenza("61", "F9", "2024-03-01", 700), b = Scadenza("61", "F9", "2024-04-01", 700);
    // Flattens the VAT lines to "taxable/tax/total ", again with a blank after each.
    const auto iva = [](const TGenPagamenti& g) {
        std::string s;
        for (const TIvaPagamento& v : g.Iva())
            s += v.IMPONIBILE.ToFixed(2) + "/" + v.IMPOSTA.ToFixed(2) + "/" + v.IMPORTO.ToFixed(2) + " ";
        return s;
    };
    auto g = Generatore(TTipoPag::tpSingolo, {{a, C("61")}});
    EXPECT_TRUE(g->Visualizza());
    EXPECT_TRUE(g->IvaPerCassa());
    EXPECT_EQ(g->Pn().RIVA(), 1);
    // 61 of 122 is one half, hence 50.00 taxable and 11.00 tax.
    EXPECT_EQ(iva(*g), "50.00/11.00/61.00 ");
    // Written before the second generator is built, so that the second is prepared with the first
    // share already stored.
    g->ScriviScrittura(Lavoro());
    auto h = Generatore(TTipoPag::tpSingolo, {{b, C("61")}});
    EXPECT_EQ(iva(*h), "50.00/11.00/61.00 ");
    h->ScriviScrittura(Lavoro());
    // The invoice's own row is left out; the two collections together must record exactly its 22
    // of tax.
    EXPECT_EQ(Valuta("Select Sum(IMPOSTA) From REIV Where ID_PN <> 700"), C("22"));
}

TEST(RipartisciIva, TheLastRateTakesTheRemainderAndZeroRatesRecordNothing) {
    // 4 % and 22 % and an exempt line; 60.00 of 200.00 collected.
    const std::vector<TIvaOrigine> righe{{0, C("50"), C("0"), C("50"), C("0")},
                                         {4, C("50"), C("2"), C("52"), C("4")},
                                         {22, C("80.33"), C("17.67"), C("98"), C("22")}};
    const auto v = RipartisciIvaProporzionale(righe, C("60"), C("200"));
    // The exempt line gives no result row, but its share of 50 x 0.3 = 15.00 still counts against
    // the 60 collected.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].IMPORTO, C("15.60"));  // 52 x 0.3
    // 15.60 includes the tax: 15.60 / 1.04 = 15.00 taxable, leaving 0.60.
    EXPECT_EQ(v[0].IMPOSTA, C("0.60"));
    EXPECT_EQ(v[1].IMPORTO, C("29.40"));  // 60 - 15.00 - 15.60
    // Taxable and tax must add up to the line's total, whichever of them takes the rounding.
    EXPECT_EQ(v[1].IMPONIBILE + v[1].IMPOSTA, C("29.40"));
}

TEST_F(GenPagamenti, SpreadingPaysTheOldestFirstAndCreditNotesInFull) {
    // The rows stand from the oldest to the newest, and the spreading follows that order.
    std::vector<TRigaSaldo> r{{1, C("100")}, {2, C("50")}, {3, C("-30")}};
    ASSERT_TRUE(SpalmaIncasso(r, C("100")));
    EXPECT_EQ(r[0].Soldi, C("100"));
    // The credit note adds its 30 to the 100 collected, so 130 is available: 100 for the first row
    // and 30 for the second.
    EXPECT_EQ(r[1].Soldi, C("30"));
    EXPECT_EQ(r[2].Soldi, C("-30"));
    const auto gruppi = GruppiSaldo(r);
    ASSERT_EQ(gruppi.size(), 1u);
    zel::Currency somma;
    for (const auto& [id, c] : gruppi[0]) somma += c;
    // 100 + 30 - 30 gives back the amount collected.
    EXPECT_EQ(somma, C("100"));
    // Without the credit note less is spread; nothing to spread is refused.
    r = {{1, C("100")}, {2, C("50")}, {3, C("-30"), {}, false}};
    SpalmaIncasso(r, C("100"));
    // The third row is now switched off, so only 100 is available and the first row takes it
    // whole.
    EXPECT_EQ(r[1].Soldi, C("0"));
    std::vector<TRigaSaldo> vuota{{1, C("100")}};
    // A zero total returns false.
    EXPECT_FALSE(SpalmaIncasso(vuota, C("0")));
    // A due date both deferred-VAT and cash-basis is settled once, on its own.
    std::vector<TRigaSaldo> iva{{1, C("10"), C("10"), true, true, true}, {2, C("5"), C("5"), true, false, true}};
    // The rows differ in one flag only, and that is enough to keep them out of the same entry.
    EXPECT_EQ(GruppiSaldo(iva).size(), 2u);
}

TEST_F(GenPagamenti, AnAdvanceIsWithinTheDueDateAndOfItsSign) {
    EXPECT_EQ(ControllaAcconto(C("100"), C("0")), "inserire un valore per l'acconto");
    EXPECT_EQ(ControllaAcconto(C("100"), C("-10")), "l'acconto deve avere lo stesso segno dell'importo della scadenza");
    // One cent over is refused, while the full amount is accepted, as the first write below shows.
    EXPECT_EQ(ControllaAcconto(C("100"), C("100.01")), "l'acconto non può essere maggiore dell'importo della scadenza");
    // For a negative due date the comparison works on size: -20 is within -50.
    EXPECT_EQ(ControllaAcconto(C("-50"), C("-20")), "");
    const int a = Scadenza("100", "F1"), b = Scadenza("100", "F2");
    // An advance equal to the whole amount settles the row without leaving a remainder of zero.
    Generatore(TTipoPag::tpAcconto, {{a, C("100")}})->ScriviScrittura(Lavoro());
    Generatore(TTipoPag::tpAcconto, {{b, C("99.99")}})->ScriviScrittura(Lavoro());
    EXPECT_EQ(Intero("Select Count(*) From SCADFA"), 3);  // a in full, b split
    EXPECT_EQ(Valuta("Select IMPOR From SCADFA Where PAGATO = 0"), C("0.01"));
}

TEST_F(GenPagamenti, AManualDueDateTakesItsSignFromIncassoOrPagamento) {
    struct Caso {
        const char* importo;
        int scelta;
        const char* atteso;
    } casi[] = {{"100", 1, "100"}, {"100", -1, "-100"}, {"-50", 1, "50"}};
    // The choice alone decides the sign: -50 entered with 1 becomes 50, and 100 entered with -1
    // becomes -100.
    for (const Caso& c : casi) EXPECT_EQ(SegnoScadenzaManuale(C(c.importo), c.scelta), C(c.atteso)) << c.importo;
    rSCADFA s;
    // Both faults come back together, in this order, so the user can mend them in one go.
    EXPECT_EQ(ControllaScadenzaManuale(s),
              (std::vector<std::string>{"Manca la data di scadenza !", "Manca l'importo della scadenza !"}));
    s.SetSCAD(zel::EncodeDate(2024, 9, 30));
    s.SetIMPOR(C("100"));
    s.SetID_CHI(7);
    int id = 0;
    LavoroScadenze(dati, nullptr, [&](TAnnoSeguente& a) { id = SalvaScadenza(a, s); });
    // A manual due date has no entry behind it, hence ID_PN -1 and ANNO 0.
    EXPECT_EQ(Testo("Select ID_PN || '|' || ANNO || '|' || IMPOR From SCADFA Where ID_SCADFA = " + std::to_string(id)),
              "-1|0|100.00");
    // Settled, it is neither changed in amount nor deleted.
    Esegui({"Update SCADFA Set PAGATO = 1 Where ID_SCADFA = " + std::to_string(id)});
    s.SetIMPOR(C("90"));
    EXPECT_THROW(LavoroScadenze(dati, nullptr, [&](TAnnoSeguente& a) { SalvaScadenza(a, s); }), EScadenze);
    EXPECT_THROW(LavoroScadenze(dati, nullptr, [&](TAnnoSeguente& a) { CancellaScadenzaAperta(a, id); }), EScadenze);
    // The refused save and the refused deletion both leave the stored row at 100.
    EXPECT_EQ(Valuta("Select IMPOR From SCADFA Where ID_SCADFA = " + std::to_string(id)), C("100"));
}

TEST_F(GenPagamenti, TheLedgerListsByItsFiltersAndTheMaintenanceCleansIt) {
    const int a = Scadenza("100", "F1", "2024-03-01");
    Scadenza("0", "F0", "2024-03-02");
    // Each row is one case for the maintenance: a settled flag of -1, a zero amount (F0), an open
    // row linked to a collection (880), a row of an entry that does not exist (881) and a sound
    // settled one (882).
    Esegui({"Update SCADFA Set PAGATO = -1 Where ID_SCADFA = " + std::to_string(a),
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, ID_PN_SCADFA) VALUES "
            "(880, -1, 0, '2024-05-01', 0, 0, 20, 7, 55)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI) VALUES "
            "(881, 4242, 0, '2024-05-01', 0, 0, 20, 7)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI) VALUES "
            "(882, -1, 0, '2025-01-01', 1, 1, 30, 9)"});
    Lettura(dati, [&](zel::db::Transaction& tr) {
        TFiltriScadenzario f;
        f.PAGATO = 0;
        // The three are F0, 880 and 881.
        EXPECT_EQ(LeggiScadenzario(tr, f).RecordCount(), 3);  // PAGATO -1 is neither
        // An unset filter does not restrict, so from here only the supplier side counts and 882
        // alone is left.
        f.PAGATO.reset();
        f.CF = 1;
        zel::db::Dataset d = LeggiScadenzario(tr, f);
        ASSERT_EQ(d.RecordCount(), 1);
        EXPECT_EQ(d.FieldByName("SOGGETTO").AsString(), "Bianchi");
        // Each year appears once, in ascending order, although four rows fall in 2024.
        EXPECT_EQ(AnniScadenze(tr), (std::vector<int>{2024, 2025}));
    });
    {
        // The block ends the transaction before the queries below look at the result.
        zel::db::Transaction tr(dati.Connessione());
        ManutenzioneScadenzario(tr);
        tr.Commit();
    }
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where Coalesce(IMPOR, 0) = 0"), 0);
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where PAGATO = -1"), 0);
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where PAGATO = 0 And ID_PN_SCADFA > 0"), 0);
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where ID_SCADFA = 881"), 0);
    // Of five rows, F0 and 881 are gone; the one marked -1 and 880 are put right and kept.
    EXPECT_EQ(Intero("Select Count(*) From SCADFA"), 3);
}

TEST_F(GenPagamenti, DuplicatesGoButNeverASettledOne) {
    // Rows built here differ only in key, settled flag and linked entry, so they count as
    // duplicates of one another.
    const auto doppia = [&](int id, int pagato, int derivata) {
        return "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, DATDOC, ID_PN_SCADFA) "
               "VALUES (" + std::to_string(id) + ", -1, 0, '2024-03-31', " + std::to_string(pagato) + ", 0, 10, 7, 'D1', "
               "'2024-03-01', " + std::to_string(derivata) + ")";
    };
    Esegui({doppia(901, 0, 57), doppia(902, 0, -1)});
    zel::db::Transaction tr(dati.Connessione());
    const std::vector<TGruppoDoppi> g = GruppiDoppi(tr);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(MembriDoppi(tr, g[0]).size(), 2u);
    // 901 is linked to entry 57, so it is refused even though a twin exists.
    EXPECT_EQ(CancellaDoppio(tr, g[0], 901),
              "Scadenza legata a una scrittura in prima nota di incasso/pagamento non si può cancellare");
    EXPECT_EQ(CancellaDoppio(tr, g[0], 902), "");
    // With 902 gone 901 is the last of its group, and the refusal now has another text although
    // the link to 57 is still there.
    EXPECT_EQ(CancellaDoppio(tr, g[0], 901), "Attenzione non si può cancellare questa scadenza");
    // Three more: the settled second one stays, with nobody else.
    tr.Execute(doppia(903, 0, -1));
    // Unlinked, 901 is an ordinary open duplicate that the mass deletion may take.
    tr.Execute("Update SCADFA Set ID_PN_SCADFA = -1 Where ID_SCADFA = 901");
    tr.Execute(doppia(904, 1, -1));
    tr.Execute(doppia(905, 0, -1));
    // Of 901, 903, 904 and 905 only the settled 904 stays, so three are deleted.
    EXPECT_EQ(CancellaDoppi(tr), 3);
    tr.Commit();
    // List joins the remaining keys into one text, which reads as a number only if a single row is
    // left.
    EXPECT_EQ(Intero("Select List(ID_SCADFA) From SCADFA"), 904);
}

TEST_F(GenPagamenti, DueDatesOfChangedTermsAreListedAndOnlyUnpaidOnesRedated) {
    // "30-60-90" from 10 January: 9 February, 9 March, 9 April; two stored, the paid one wrong.
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, NDOCALFA, DATDOC, ID_PAG) VALUES "
            "(920, 3, '2024-01-10', 1, 0, 7, 'F20', '2024-01-10', 2)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI) VALUES (921, 920, 0, '2024-02-01', 1, 0, 10, 7)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI) VALUES (922, 920, 0, '2024-03-01', 0, 0, 10, 7)"});
    zel::db::Transaction tr(dati.Connessione());
    std::vector<TRigaDate> r = ControllaDateScadenze(tr);
    // The term yields three dates and two rows are stored, so the list has an entry for the
    // missing one too, with key 0.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2].ID_SCADFA, 0);
    EXPECT_EQ(r[0].DOCUMENTO, "N° F20 Del: 10/01/2024 30-60-90");
    // Its stored date, 1 February, differs from the computed 9 February, but a paid row is refused
    // all the same.
    EXPECT_EQ(CorreggiDataScadenza(tr, r[0]), "Non posso cambiare la data a una scadenza già incassata/pagata !");
    EXPECT_EQ(CorreggiDataScadenza(tr, r[1]), "");
    EXPECT_EQ(CorreggiDataScadenza(tr, r[2]), "");  // nothing stored to correct
    tr.Commit();
    EXPECT_EQ(Testo("Select SCAD From SCADFA Where ID_SCADFA = 921"), "2024-02-01");
    // 1 March was stored where the term gives 9 March, so the correction has to move it.
    EXPECT_EQ(Testo("Select SCAD From SCADFA Where ID_SCADFA = 922") != "2024-03-01", true);
}

TEST_F(GenPagamenti, TheLedgerCheckListsSubjectsWhoseOpenDueDatesMissTheirBalance) {
    // The customer's account ends at 150 - 50 = 100 in debit; the third line is the counterpart on
    // another account.
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG) VALUES (930, 5, '2024-02-01', 6, 0, 7)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9301, 930, '3000000007', 'D', 150)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9302, 930, '3000000007', 'A', 50)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9303, 930, '580100', 'A', 100)"});
    Scadenza("100", "C1");
    Esegui({"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI) VALUES (940, -1, 0, '2024-03-01', 0, 1, 30, 9)"});
    zel::db::Transaction tr(dati.Connessione());
    // No opening entry exists from 1 January on, which is the situation in which a previous
    // balance has to be supplied.
    EXPECT_FALSE(ScrittureAperture(tr, imp.InizioEsercizio));
    EXPECT_TRUE(ControlloScadenzario(tr, 0, nullptr).empty());  // 100.00 against 150.00 - 50.00
    // Supplier 9 has 30 open and no journal line at all, so the two sides differ and the subject
    // is listed.
    const auto f = ControlloScadenzario(tr, 1, nullptr);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].SOGGETTO, "Bianchi");
    EXPECT_EQ(f[0].SCADENZARIO, C("30"));
    // Without the opening entries the previous year's balance counts.
    const auto c = ControlloScadenzario(tr, 0, [](const std::string&) { return TSommeConto{C("20"), C("0")}; });
    ASSERT_EQ(c.size(), 1u);
    // The callback supplies 20 debit and 0 credit: 20 + 150 - 50 = 120, which no longer matches
    // the open 100.
    EXPECT_EQ(c[0].SCHEDA_CONTABILE, C("120"));
    // The quick filter, in code: a quote in a document number is only a character.
    struct Caso {
        int voce;
        const char* documento;
        const char* ndoc;
        int anno;
        bool atteso;
    } casi[] = {{0, "", "X", 0, true}, {1, "", "X", 0, false}, {1, "", "X", 1, true}, {2, "F'1", "F'1", 0, true},
                {2, "F'1", "F1", 0, false}};
    for (const Caso& k : casi) {
        const TFiltroVeloce fv{k.voce, k.documento};
        EXPECT_EQ(fv.Scadenza(k.anno, k.ndoc), k.atteso) << k.voce << k.ndoc;
        // A ledger line shows an opening by its description where a due date has a year other than
        // 0, so both forms of the filter must agree.
        EXPECT_EQ(fv.Scheda(k.anno ? "Apertura conti" : "Vendita", k.ndoc), k.atteso) << k.voce << k.ndoc;
    }
}

}  // namespace
}  // namespace zelvora::test
