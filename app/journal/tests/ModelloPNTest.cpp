// The in-memory journal entry model: causal templates, subjects, due dates,
// loading and saving entries on a template copy.
#include <gtest/gtest.h>

#include <tuple>

#include "app/journal/U_ModelloPN.h"
#include "app/journal/testing/FixturePN.h"

namespace zelvora::test {
namespace {

// The tests build entries in a TModelloPN, whose setters act on the current entry and carry their
// consequences to lines, VAT rows and due dates. What was stored is then checked with SQL on the
// database copy.
class ModelloPNTest : public JournalTest {
protected:
    // A purchase invoice 100 + 22 of supplier `nsogg` (0: found from TOTALI).
    TScritturaModelloPN& Acquisto(TModelloPN& m, int nsogg) {
        auto& s = m.Append();
        m.SetID_CAUS(6);
        m.SetNSOGG(nsogg);
        m.SetNDOCALFA("F/77");
        m.SetDATDOC(zel::EncodeDate(2024, 3, 1));
        m.SetAVERE(0, C("122"));
        m.SetDARE(1, C("100"));
        m.SetDARE(2, C("22"));
        m.AggiungiIva(7, C("100"), C("22"), C("122"));
        // The payment term is set last: it splits these two amounts into instalments counted from
        // the document date, so all three must be there by then.
        s.IMPONIBILE_SCADENZE = C("100");
        s.IVA_SCADENZE = C("22");
        m.SetID_PAG(20);
        return s;
    }
};

TEST_F(ModelloPNTest, ACausalCopiesItsTemplateAndDropsVatLinesAndDueDates) {
    // An entry starts with defaults of its own, a registration date among them, before it has any
    // causal.
    TModelloPN m(amb, 1);
    auto& s = m.Append();
    EXPECT_EQ(s.Pn.IVA_PER_CASSA(), 1);
    EXPECT_TRUE(s.Pn.DATREG().has_value());
    m.SetID_CAUS(1);
    EXPECT_EQ(s.Pn.CAUSALE(), "Fattura di vendita");
    EXPECT_EQ(s.Pn.RIVA(), 1);
    EXPECT_EQ(s.LAB_SOGGETTO, "Cliente");
    EXPECT_EQ(s.REGISTRI_IVA_TIPO, static_cast<int>(riVendite));
    ASSERT_EQ(s.PNCONT.size(), 3u);
    EXPECT_EQ(s.PNCONT[1].R.CCO(), "900101");
    EXPECT_EQ(s.PNCONT[1].R.DARAV(), "A");
    EXPECT_EQ(s.PNCONT[1].PDC_IT_DES, "Merci c/vendite");
    EXPECT_EQ(s.CAUSCOL.size(), 3u);
    // Choosing the subject fills in its name and its own account, and a due date added later takes
    // the subject from the entry.
    m.SetNSOGG(7);
    EXPECT_EQ(s.CF_SOGGETTO, "Rossi");
    EXPECT_EQ(s.CF_CCON, "3000000007");
    m.AggiungiIva(7, C("100"), C("22"), C("122"));
    m.AggiungiScadenza();
    EXPECT_EQ(s.SCADFA[0].R.ID_CHI(), 7);

    // A second causal replaces the template lines instead of adding to them, so the count is three
    // again. The VAT row and the due date belonged to the earlier causal and go with it.
    m.SetID_CAUS(6);
    EXPECT_EQ(s.LAB_SOGGETTO, "Fornitore");
    EXPECT_EQ(s.REGISTRI_IVA_TIPO, static_cast<int>(riAcquisti));
    ASSERT_EQ(s.PNCONT.size(), 3u);
    // The template holds a placeholder account here; saving an entry puts the supplier's own
    // account in its place.
    EXPECT_EQ(s.PNCONT[0].R.CCO(), "7000xx");
    EXPECT_TRUE(s.REIV.empty());
    EXPECT_TRUE(s.SCADFA.empty());
}

TEST_F(ModelloPNTest, ANewPurchaseEntryFindsItsSupplierAndTakesTheProtocolEverywhere) {
    TModelloPN m(amb);
    auto& s = Acquisto(m, 0);
    ASSERT_EQ(s.SCADFA.size(), 3u);
    // 122 doesn't divide evenly by three, so the instalments must absorb the rounding and still
    // add up to the exact total.
    EXPECT_EQ(s.SCADFA[0].R.IMPOR() + s.SCADFA[1].R.IMPOR() + s.SCADFA[2].R.IMPOR(), C("122"));
    // With no subject set, the save looks the supplier up by VAT number; the country prefix and
    // the space don't prevent the match with supplier 9.
    m.Corrente().TOTALI.PIVA = "IT 09876543210";
    ASSERT_TRUE(m.SalvaScrittureDB()) << (avvisi.empty() ? "" : avvisi.back());
    const std::string id = std::to_string(m.Corrente().Pn.ID_PN());
    EXPECT_EQ(Intero("Select NSOGG From PN Where ID_PN = " + id), 9);
    // The register holds the next number to give: the entry and its due dates take 41, and the
    // counter moves on to 42.
    EXPECT_EQ(Intero("Select NPROT From PN Where ID_PN = " + id), 41);
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where NPROT = 41 And ID_CHI = 9 And ID_PN = " + id), 3);
    EXPECT_EQ(Testo("Select CCO From PNCONT Where DARAV = 'A' And ID_PN = " + id), "7000000009");
    EXPECT_EQ(Intero("Select NPROT From REGISTRI_IVA Where ID_REG = 2"), 42);
    // Saved again, the entry keeps its numbers and rows.
    ASSERT_TRUE(m.SalvaScrittureDB());
    // The entry now has its ID_PN, so the second save updates it. Treated as new, it would take
    // protocol 42 and double its three lines.
    EXPECT_EQ(Intero("Select NPROT From REGISTRI_IVA Where ID_REG = 2"), 42);
    EXPECT_EQ(Intero("Select Count(*) From PNCONT Where ID_PN = " + id), 3);
}

TEST_F(ModelloPNTest, AVatNumberThatOnlyContainsAnotherIsANewCustomer) {
    TModelloPN m(amb);
    auto& s = m.Append();
    m.SetID_CAUS(1);
    // Only two of the causal's three lines get an amount; 10 against 10 is enough to balance.
    m.SetDARE(0, C("10"));
    m.SetAVERE(1, C("10"));
    // A search by substring would charge this invoice to customer 7. The whole number has to
    // match, otherwise a customer is created with the name given in RAG.
    s.TOTALI.PIVA = "1234567890";  // inside customer 7's 01234567890
    s.TOTALI.RAG = "Verdi";
    ASSERT_TRUE(m.SalvaScrittureDB()) << (avvisi.empty() ? "" : avvisi.back());
    const int nsogg = m.Corrente().Pn.NSOGG();
    EXPECT_NE(nsogg, 7);
    EXPECT_EQ(Testo("Select RAG From CCC Where ID_CLI = " + std::to_string(nsogg)), "Verdi");
    // The new customer's account also replaces the placeholder on the line in memory, not just in
    // the database.
    EXPECT_EQ(m.Corrente().PNCONT[0].R.CCO(), Testo("Select CCON From CCC Where ID_CLI = " + std::to_string(nsogg)));
}

TEST_F(ModelloPNTest, LoadingReadsEverythingAndTriggersNothing) {
    TModelloPN scrivi(amb);
    Acquisto(scrivi, 9);
    ASSERT_TRUE(scrivi.SalvaScrittureDB());
    const int id = scrivi.Corrente().Pn.ID_PN();
    // The term now has one instalment while the stored entry has three due dates. If loading
    // recalculated anything, the count of three checked below would drop to one.
    Esegui({"Update PAGAMEN Set RATE = 1 Where ID_PAG = 20"});

    TModelloPN m(amb);
    int scroll = 0;
    m.OnAfterScroll = [&] { ++scroll; };
    // An id with no entry behind it is skipped without an error, so one entry is loaded out of two
    // ids. Loading doesn't fire OnAfterScroll either.
    m.Load({id, 424242}, 0);
    ASSERT_EQ(m.NumeroScritture(), 1);
    auto& s = m.Corrente();
    EXPECT_EQ(scroll, 0);
    EXPECT_EQ(s.Pn.NPROT(), 41);
    EXPECT_EQ(s.Pn.FCAUS_descon, "Fattura di acquisto");
    EXPECT_EQ(s.PAGAMEN_PAGAME, "30-60-90");
    EXPECT_EQ(s.REGISTRI_IVA_TIPO, static_cast<int>(riAcquisti));
    EXPECT_EQ(s.CF_SOGGETTO, "Bianchi");
    EXPECT_EQ(s.CONTROPARTITA_CCO, "910000");
    EXPECT_EQ(s.S_DARE(), C("122"));
    EXPECT_EQ(s.S_AVERE(), C("122"));
    ASSERT_EQ(s.REIV.size(), 1u);
    EXPECT_EQ(s.REIV[0].TestoIVA(), "Iva 22% Iva 22%");  // the template's code and its description
    EXPECT_EQ(s.SCADFA.size(), 3u);
    EXPECT_TRUE(m.ControlloScrittura());
    // After loading, a payment term change rebuilds the due dates.
    s.IMPONIBILE_SCADENZE = C("100");
    s.IVA_SCADENZE = C("22");
    // Setting the same term again is enough to rebuild, and this time the changed term is read:
    // one due date instead of three.
    m.SetID_PAG(20);
    EXPECT_EQ(s.SCADFA.size(), 1u);
    // One cent of difference, 121.99 against 122, already fails the check.
    m.SetAVERE(0, C("121.99"));
    EXPECT_FALSE(m.ControlloScrittura());
    EXPECT_EQ(avvisi.back(), "la scrittura non pareggia!!!");
}

// The save is all or nothing: the first entry balances, but the second one's refusal keeps both
// out of the database.
TEST_F(ModelloPNTest, ARefusedEntryLeavesNoEntryOfItsDatabaseWritten) {
    TModelloPN m(amb);
    Acquisto(m, 9);
    auto& b = Acquisto(m, 9);
    // Debits become 100 + 21.99 = 121.99 against a credit of 122.
    m.SetDARE(2, C("21.99"));
    EXPECT_EQ(b.ID_M, 2);
    EXPECT_FALSE(m.SalvaScrittureDB());
    EXPECT_EQ(avvisi.back(), "La registrazione non pareggia, non può essere salvata");
    EXPECT_EQ(Intero("Select Count(*) From PN"), 0);
    // The protocol counter is untouched too, so a refused save leaves no gap in the numbering, and
    // the first entry in memory still has no id.
    EXPECT_EQ(Intero("Select NPROT From REGISTRI_IVA Where ID_REG = 2"), 41);
    EXPECT_EQ(m.Scritture()[0].Pn.ID_PN(), 0);
}

TEST_F(ModelloPNTest, TheEntrysColumnsReachItsDueDatesAndTheirAgentStays) {
    TModelloPN scrivi(amb);
    Acquisto(scrivi, 9);
    ASSERT_TRUE(scrivi.SalvaScrittureDB()) << (avvisi.empty() ? "" : avvisi.back());
    const std::string id = std::to_string(scrivi.Corrente().Pn.ID_PN());
    // The stored due dates are altered behind the entry's back: a document number and a CF that
    // disagree with it, and an agent that the entry doesn't hold.
    Esegui({"Update SCADFA Set ID_AGE = 4, NDOC = 'vecchio', CF = 0 Where ID_PN = " + id});
    TModelloPN m(amb);
    m.Load({std::stoi(id)}, 0);
    // Changing one column of the entry rewrites all those it shares with its due dates, so CF
    // returns to 1 as well. ID_AGE has no source in the entry and must survive.
    m.SetNDOCALFA("F/78");
    for (const auto& d : m.Corrente().SCADFA) {
        EXPECT_EQ(d.R.NDOC(), "F/78");
        EXPECT_EQ(d.R.CF(), 1);
        EXPECT_EQ(d.R.ID_CHI(), 9);
        EXPECT_EQ(d.R.NPROT(), 41);
        EXPECT_EQ(d.R.ID_AGE(), 4);
    }
    ASSERT_TRUE(m.SalvaScrittureDB()) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where NDOC = 'F/78' And CF = 1 And ID_AGE = 4 And ID_PN = " + id), 3);
}

TEST_F(ModelloPNTest, PaidDueDatesAreNeverRegenerated) {
    TModelloPN m(amb);
    auto& s = Acquisto(m, 9);
    s.SCADFA[0].R.SetPAGATO(1);
    // A new document date would normally rebuild the due dates. The term would give three rows
    // again, so it is the warning that shows the refusal.
    m.SetDATDOC(zel::EncodeDate(2024, 4, 1));
    EXPECT_EQ(s.SCADFA.size(), 3u);
    EXPECT_NE(avvisi.back().find("già pagate"), std::string::npos);
}

TEST_F(ModelloPNTest, LinesAndDueDatesAreInsertedAndDeletedWhereAskedAndTheSaveFollows) {
    TModelloPN scrivi(amb);
    Acquisto(scrivi, 9);
    ASSERT_TRUE(scrivi.SalvaScrittureDB()) << (avvisi.empty() ? "" : avvisi.back());
    const int id = scrivi.Corrente().Pn.ID_PN();
    const std::string sid = std::to_string(id);

    // The cost split: 40.00 on a line put before it, 60.00 left on it.
    TModelloPN m(amb);
    m.Load({id}, 0);
    auto& s = m.Corrente();
    // The new line goes before index 1, which pushes the cost line to 2 and the VAT line to 3; the
    // amounts below use the shifted positions.
    auto& nuova = m.InserisciRiga(1, "900101");
    EXPECT_EQ(nuova.PDC_IT_DES, Testo("Select First 1 DES From PDC_IT Where CCO = '900101' Order By ID_PDC"));
    m.SetDARE(1, C("40"));
    m.SetDARE(2, C("60"));
    ASSERT_EQ(s.PNCONT.size(), 4u);
    EXPECT_EQ(s.PNCONT[2].R.CCO(), "910000");
    EXPECT_EQ(m.InserisciRiga(99, "").R.CCO(), "");  // past the last: appended
    // The appended line had index 4. Once it is gone the valid indexes are 0 to 3, so the same
    // call throws.
    m.EliminaRiga(4);
    EXPECT_THROW(m.EliminaRiga(4), std::out_of_range);

    // The first instalment settled: it stays; the second is replaced by one typed.
    Esegui({"Update SCADFA Set PAGATO = 1 Where ID_SCADFA = " + std::to_string(s.SCADFA[0].R.ID_SCADFA())});
    EXPECT_FALSE(m.EliminaScadenza(0));
    EXPECT_EQ(avvisi.back(), "Scadenza già pagata: impossibile cancellarla");
    ASSERT_TRUE(m.EliminaScadenza(1));
    // The inserted due date takes its subject from the entry; date and amount are left to the
    // caller.
    auto& d = m.InserisciScadenza(1);
    d.R.SetSCAD(zel::EncodeDate(2024, 5, 15));
    d.R.SetIMPOR(C("40.67"));
    EXPECT_EQ(d.R.ID_CHI(), 9);
    ASSERT_EQ(s.SCADFA.size(), 3u);
    ASSERT_TRUE(m.SalvaScrittureDB()) << (avvisi.empty() ? "" : avvisi.back());
    // Rows already stored keep their ids and the inserted line gets a new one, so by id it comes
    // last, although it stood second in memory.
    EXPECT_EQ(Testo("Select List(CCO || ':' || DARAV || Cast(CIFRA As VarChar(20)), ' ') From (Select CCO, DARAV, "
                    "CIFRA From PNCONT Where ID_PN = " + sid + " Order By ID_PNCONT)"),
              Testo("Select First 1 CCO From PNCONT Where ID_PN = " + sid + " And DARAV = 'A'") +
                  ":A122.00 910000:D60.00 " + Testo("Select First 1 CCO From PNCONT Where ID_PN = " + sid +
                                                   " And CIFRA = 22") + ":D22.00 900101:D40.00");
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where ID_PN = " + sid), 3);
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where ID_PN = " + sid +
                     " And SCAD = '2024-05-15' And IMPOR = 40.67 And ID_CHI = 9 And CF = 1"), 1);

    // A stored line deleted leaves the database with the save.
    TModelloPN r(amb);
    r.Load({id}, 0);
    ASSERT_EQ(r.Corrente().PNCONT.size(), 4u);
    // After reloading, the 900101 line is the fourth, index 3, and the cost line is back at index
    // 1, where it takes the full 100 again to keep the entry balanced.
    r.EliminaRiga(3);
    r.SetDARE(1, C("100"));
    ASSERT_TRUE(r.SalvaScrittureDB()) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(Intero("Select Count(*) From PNCONT Where ID_PN = " + sid), 3);
    EXPECT_EQ(Intero("Select Count(*) From PNCONT Where CCO = '900101' And ID_PN = " + sid), 0);
}

// An imported purchase invoice of supplier 9 on causal `caus`: its lines by
// account, its VAT summary and its totals, then the entry generated from them.
struct Fattura {
    std::vector<std::tuple<std::string, zel::Currency>> righe;
    std::vector<std::tuple<int, zel::Currency, zel::Currency>> riepilogo;  // rate, taxable, tax
};

// Subject, date and term are set before generating because the generation also produces the due
// dates. The outcome goes out through `generata`, since the function returns the entry.
TScritturaModelloPN& DaFattura(TModelloPN& m, const Fattura& f, bool& generata, int caus = 6) {
    auto& s = m.Append();
    m.SetID_CAUS(caus);
    m.SetNSOGG(9);
    m.SetDATDOC(zel::EncodeDate(2024, 3, 1));
    m.SetID_PAG(20);
    for (const auto& [cco, cifra] : f.righe) m.AddCosto(cco, cifra, zel::Currency());
    for (const auto& [iva, imponibile, imposta] : f.riepilogo) {
        // Each summary row feeds both the VAT list and the totals, so the invoice total always
        // agrees with its rates.
        s.CAST_IVA.push_back({0, iva, imponibile, imposta, imponibile + imposta});
        s.TOTALI.IMPONIBILE += imponibile;
        s.TOTALI.IMPOSTA += imposta;
    }
    s.TOTALI.IMPORTO = s.TOTALI.IMPONIBILE + s.TOTALI.IMPOSTA;
    generata = m.GeneraScritturaDaFattura();
    return s;
}

// Account, debit, credit of every line.
std::vector<std::tuple<std::string, zel::Currency, zel::Currency>> Righe(const TScritturaModelloPN& s) {
    std::vector<std::tuple<std::string, zel::Currency, zel::Currency>> v;
    for (const auto& r : s.PNCONT) {
        v.emplace_back(r.R.CCO(), r.DARE, r.AVERE);
        // An amount is held twice: as CIFRA with its side in DARAV, and as separate debit and
        // credit. The two forms must agree, and one side at least must be zero.
        EXPECT_EQ(r.R.CIFRA(), r.DARE.IsZero() ? r.AVERE : r.DARE);
        EXPECT_EQ(r.R.DARAV(), r.DARE.IsZero() ? "A" : "D");
        EXPECT_TRUE(r.DARE.IsZero() || r.AVERE.IsZero());
    }
    return v;
}

TEST_F(ModelloPNTest, AnImportedInvoiceBecomesABalancedEntryAfterItsCausalsFirstThreeRows) {
    TModelloPN m(amb);
    bool generata = false;
    // The two lines on 910000 merge into 150, in the place of the first. The supplier's credit is
    // 150 + 30 + 39.60 = 219.60, and the VAT line closes the entry.
    auto& s = DaFattura(m, {{{"910000", C("100")}, {"820200", C("30")}, {"910000", C("50")}}, {{7, C("180"), C("39.60")}}},
                        generata);
    ASSERT_TRUE(generata);
    const zel::Currency zero;
    EXPECT_EQ(Righe(s), (std::vector<std::tuple<std::string, zel::Currency, zel::Currency>>{
                            {"7000000009", zero, C("219.60")},
                            {"910000", C("150"), zero},
                            {"820200", C("30"), zero},
                            {"250201", C("39.60"), zero}}));
    EXPECT_EQ(s.PNCONT[0].PDC_IT_DES, "Bianchi");
    ASSERT_EQ(s.REIV.size(), 1u);
    EXPECT_EQ(s.REIV[0].TestoIVA(), "Iva 22% Iva 22%");  // the template's code and its description
    EXPECT_EQ(s.IMPONIBILE_SCADENZE, C("180"));
    EXPECT_EQ(s.IVA_SCADENZE, C("39.60"));
    ASSERT_EQ(s.SCADFA.size(), 3u);
    EXPECT_EQ(s.SCADFA[0].R.IMPOR() + s.SCADFA[1].R.IMPOR() + s.SCADFA[2].R.IMPOR(), C("219.60"));
    EXPECT_TRUE(m.ControlloScrittura());
    ASSERT_TRUE(m.SalvaScrittureDB()) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(Intero("Select Count(*) From PNCONT Where ID_PN = " + std::to_string(s.Pn.ID_PN())), 4);
}

TEST_F(ModelloPNTest, NegativeLinesNetOnTheirAccountAndAPrevailingNegativeGoesToTheOtherSide) {
    TModelloPN m(amb);
    bool generata = false;
    // 100 - 20 on one account, a credit of 30 alone on another, no tax: 50 in all.
    auto& s = DaFattura(m, {{{"910000", C("100")}, {"910000", C("-20")}, {"820200", C("-30")}}, {{7, C("50"), C("0")}}},
                        generata);
    ASSERT_TRUE(generata);
    const zel::Currency zero;
    // 910000 nets to 100 - 20 = 80 in debit; 820200 has only -30, so it becomes a credit of 30
    // instead of a negative debit. Debits of 80 equal credits of 50 + 30.
    EXPECT_EQ(Righe(s), (std::vector<std::tuple<std::string, zel::Currency, zel::Currency>>{
                            {"7000000009", zero, C("50")}, {"910000", C("80"), zero}, {"820200", zero, C("30")}}));
    // The negative part is gathered apart, as a positive figure, and netted when the lines are
    // generated.
    EXPECT_EQ(s.COSTI[0].CIFRA_N, C("20"));
    EXPECT_EQ(s.REIV.size(), 1u);  // no VAT account line, but the register line stays
    EXPECT_TRUE(m.ControlloScrittura());
}

TEST_F(ModelloPNTest, VatOfKindSixCountsInTheTaxableBaseOfTheDueDatesOnly) {
    // The firm's own split-payment rate (kind 6): the template ships none.
    Esegui({"INSERT INTO IVA (ID_IVA, IV_A, ESTESA, ALIVA, IVAINDETR, TIVA, ID_PRORATA, D) VALUES (66, '22S', "
            "'Iva 22% split', 22, 0, 6, 0, 0)"});
    TModelloPN m(amb);
    bool generata = false;
    auto& s = DaFattura(m, {{{"910000", C("150")}}, {{7, C("100"), C("22")}, {66, C("50"), C("11")}}}, generata);
    ASSERT_TRUE(generata);
    // Both taxable amounts count, 100 + 50, but of the taxes only the 22 does: the 11 at the kind
    // 6 rate isn't part of what the instalments have to pay.
    EXPECT_EQ(s.IMPONIBILE_SCADENZE, C("150"));
    EXPECT_EQ(s.IVA_SCADENZE, C("22"));
}

TEST_F(ModelloPNTest, ACausalWithFewerThanThreeRowsIsRefusedAndTheEntryStays) {
    TModelloPN m(amb);
    // Starting from true, the flag can only end up false if the generation itself reports the
    // refusal.
    bool generata = true;
    // The template's payment of VAT: two rows.
    auto& s = DaFattura(m, {{{"910000", C("100")}}, {{7, C("100"), C("22")}}}, generata, 20);
    EXPECT_FALSE(generata);
    EXPECT_NE(avvisi.back().find("almeno tre righe"), std::string::npos);
    ASSERT_EQ(s.PNCONT.size(), 2u);  // the causal's template, untouched
    EXPECT_EQ(s.PNCONT[0].R.CCO(), "250300");
    // The refusal comes before anything is written to the entry, so no VAT row is left behind.
    EXPECT_TRUE(s.REIV.empty());
}

}  // namespace
}  // namespace zelvora::test
