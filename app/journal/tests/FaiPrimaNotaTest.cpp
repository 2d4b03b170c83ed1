// Posting a saved document into the journal: the lines on their own (tables of
// documents), then invoices saved through the document editor's own save on a
// copy of the template company. Every entry a database test leaves must balance.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/core/U_Avvisi.h"
#include "app/documents/U_Documento.h"
#include "app/journal/U_FaiPrimaNota.h"
#include "app/journal/testing/FixtureAnni.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"
#include "testing/CompanyTemplate.h"

namespace zelvora {
namespace {

using test::C;

// Renders the lines in vector order as side, account and amount to two decimals, joined by a bar,
// so one string comparison checks order, sides and cents together. An empty vector gives an empty
// string. Inside the database fixtures the name Testo finds their own query helper instead of this
// one.
std::string Testo(const std::vector<TRigaScrittura>& righe) {
    std::string t;
    for (const TRigaScrittura& r : righe) {
        if (!t.empty()) t += "|";
        t += r.DA + " " + r.cco + " " + r.cifra.ToFixed(2);
    }
    return t;
}

// Builds one revenue group from decimal strings. The negative part is passed with its own sign, as
// in "-30", and an empty account means the group falls on the default revenue account when the
// lines are made.
TGruppoRicavi Gruppo(const char* cco, const char* p, const char* n = "0", const char* aliva = "22") {
    TGruppoRicavi g;
    g.CCO = cco;
    g.ALIVA = C(aliva);
    g.ImponibileP = C(p);
    g.ImponibileN = C(n);
    return g;
}

// An invoice of one 100.00 row at 22 % to customer 7, posted with causal 5.
TDocumentoPN Fattura() {
    TDocumentoPN d;
    d.ID_DOC = 1;
    d.ID_CLI = 7;
    d.CCON = "3000000007";
    d.ID_TIPODOC = 3;
    d.ID_CAUS = 5;
    // The row order carries the meaning: customer, revenue, VAT. The customer row has no account
    // here, and the posted line shows the customer's CCON in its place.
    d.Modello = {{"", "D"}, {"580100", "A"}, {"260100", "A"}};
    // With no account on the group, its 100.00 ends up on 580100, the account of the template's
    // second row.
    d.Ricavi = {Gruppo("", "100")};
    d.TOTIMPONIBILE = C("100");
    d.TOTIVA = C("22");
    d.TOTALEFATTURA = d.TOTALEDAPAGARE = C("122");
    return d;
}

TEST(RigheScrittura, DocumentsGiveBalancedLinesOnTheTemplateSides) {
    const struct {
        const char* caso;
        std::function<void(TDocumentoPN&)> prepara;
        const char* righe;
    } casi[] = {
        {"invoice", [](TDocumentoPN&) {}, "D 3000000007 122.00|A 580100 100.00|A 260100 22.00"},
        {"split payment: customer without VAT, VAT on both sides",
         [](TDocumentoPN& d) { d.TipoRegistro = 5; },
         "D 3000000007 100.00|A 580100 100.00|A 260100 22.00|D 260100 22.00"},
        {"credit note posted with causal 1: every side reversed",
         [](TDocumentoPN& d) { d.ID_TIPODOC = 4, d.ID_CAUS = 1; },
         "A 3000000007 122.00|D 580100 100.00|D 260100 22.00"},
        {"credit note with a causal of its own keeps the template's sides",
         [](TDocumentoPN& d) { d.ID_TIPODOC = 4; }, "D 3000000007 122.00|A 580100 100.00|A 260100 22.00"},
        {"deduction AD1T -20: its account in debit, the customer in credit",
         [](TDocumentoPN& d) { d.ADT[0] = C("-20"), d.AD_CCO[0] = "4100"; },
         "D 3000000007 122.00|A 580100 100.00|A 260100 22.00|D 4100 20.00|A 3000000007 20.00"},
        {"charge AD2T 5 without an account of its own is not posted",
         [](TDocumentoPN& d) { d.ADT[1] = C("5"); }, "D 3000000007 122.00|A 580100 100.00|A 260100 22.00"},
        {"row accounts and the head discount shared over them",
         [](TDocumentoPN& d) {
             // The discount of 15 on 150 is shared in proportion: 10.00 on 5801 and 5.00 on 5802.
             // Revenue stays gross and the discount is posted on the other side of the same
             // account. The taxable total is 135, VAT 29.70, and both sides add up to 179.70:
             // 164.70 + 10 + 5 against 100 + 50 + 29.70.
             d.Ricavi = {Gruppo("5801", "100"), Gruppo("5802", "50")};
             d.TOTSCONTO = C("15");
             d.TOTIMPONIBILE = C("135");
             d.TOTIVA = C("29.70");
             d.TOTALEFATTURA = C("164.70");
         },
         "D 3000000007 164.70|A 5801 100.00|D 5801 10.00|A 5802 50.00|D 5802 5.00|A 260100 29.70"},
        {"a negative row goes on the opposite side",
         [](TDocumentoPN& d) {
             // The taxable total is 100 - 30 = 70, so VAT is 15.40. The two parts are not netted
             // into one line: 85.40 + 30.00 in debit equals 100.00 + 15.40 in credit.
             d.Ricavi = {Gruppo("", "100", "-30")};
             d.TOTIMPONIBILE = C("70");
             d.TOTIVA = C("15.40");
             d.TOTALEFATTURA = C("85.40");
         },
         "D 3000000007 85.40|A 580100 100.00|D 580100 30.00|A 260100 15.40"},
        {"no customer: the template's own account",
         [](TDocumentoPN& d) { d.ID_CLI = 0, d.Modello[0].CCO = "300099"; },
         "D 300099 122.00|A 580100 100.00|A 260100 22.00"},
    };
    // Each case starts from a fresh invoice, so what one case changes cannot reach the next. The
    // totals are set by hand in the cases and must agree with the rows, because the lines are also
    // checked for balance.
    for (const auto& c : casi) {
        TDocumentoPN d = Fattura();
        c.prepara(d);
        const std::vector<TRigaScrittura> righe = RigheScrittura(d);
        EXPECT_EQ(Testo(righe), c.righe) << c.caso;
        EXPECT_EQ(VerificaScrittura(righe), "") << c.caso;
    }
}

TEST(RigheScrittura, RevenueSplitRoundsOnceAndAddsUpToTheTaxableTotal) {
    // Discount 10 over three equal amounts: 3.33 each, the cent left goes to the first largest.
    TDocumentoPN d = Fattura();
    // Each share is 10 * 100 / 300, rounded to 3.33. The three make 9.99, and the missing 0.01
    // turns the first share into 3.34.
    d.Ricavi = {Gruppo("X", "100"), Gruppo("Y", "100"), Gruppo("Z", "100")};
    d.TOTSCONTO = C("10");
    // 300 less the discount of 10, so the taxable total already agrees with the rows and the
    // discount correction is the one thing traced.
    d.TOTIMPONIBILE = C("290");
    std::vector<std::string> traccia;
    // The second argument is the account for amounts that carry none of their own; here all three
    // groups have one. The callback receives a text when a rounding difference is corrected.
    auto cm = RipartisciRicavi(d, "580100", [&](const std::string& t) { traccia.push_back(t); });
    ASSERT_EQ(cm.size(), 3u);
    EXPECT_EQ(cm[0].SCONTO, C("3.34"));
    EXPECT_EQ(cm[1].SCONTO, C("3.33"));
    EXPECT_EQ(cm[2].SCONTO, C("3.33"));
    ASSERT_EQ(traccia.size(), 1u);
    EXPECT_EQ(traccia[0], "* Correzione sconto\r\nSconto (0.01) :=totSCONTO(10) - Somma_sconto(9.99)");

    // VAT-inclusive rows: gross 100 at 22 % is 81.97 net.
    d = Fattura();
    // With VAT-inclusive rows the amount is read from ImportoP, which is why the taxable part of
    // the group can stay at 0. The net is 100 / 1.22 = 81.967, rounded to 81.97, and equals the
    // taxable total, so there is no difference to spread.
    d.IvaInc = true;
    d.Ricavi = {Gruppo("", "0")};
    d.Ricavi[0].ImportoP = C("100");
    d.TOTIMPONIBILE = C("81.97");
    cm = RipartisciRicavi(d, "580100");
    ASSERT_EQ(cm.size(), 1u);
    EXPECT_EQ(cm[0].CIFRA_P, C("81.97"));

    // Expenses by account (an empty one on the default), and a taxable total the
    // rows miss by a cent: the difference lands on the largest and is traced.
    d = Fattura();
    // The 5.00 goes to its own account 5810, while the 2.00 has none and joins the row's 100.00 on
    // 580100. That makes 102 + 5 = 107, one cent short of the 107.01 set below, and the cent
    // raises the larger amount to 102.01.
    d.SP[0] = C("5"), d.SP_CCO[0] = "5810", d.PAG_SP = C("2");
    d.TOTSPESE = C("7");
    d.TOTIMPONIBILE = C("107.01");
    // The trace still holds the discount correction from the first part, which would upset the
    // count below.
    traccia.clear();
    cm = RipartisciRicavi(d, "580100", [&](const std::string& t) { traccia.push_back(t); });
    ASSERT_EQ(cm.size(), 2u);
    EXPECT_EQ(cm[0].CCO, "580100");
    EXPECT_EQ(cm[0].CIFRA_P, C("102.01"));
    EXPECT_EQ(cm[1].CCO, "5810");
    EXPECT_EQ(cm[1].CIFRA_P, C("5"));
    ASSERT_EQ(traccia.size(), 1u);
    // Finding the text at position 0 makes this a prefix test; what follows the difference in the
    // trace is left open.
    EXPECT_EQ(traccia[0].rfind("* Correzione IMPONIBILE\r\nDIFF (0.01)", 0), 0u) << traccia[0];
}

TEST(RigheScrittura, WrongEntriesAreRefusedBeforeAnythingIsWritten) {
    // Each entry fails for one reason: no lines, a line without a side, a line without an account,
    // and sides that differ by a cent (122 against 121.99), which shows that the balance has no
    // tolerance. The messages are matched by their beginning.
    const struct {
        std::vector<TRigaScrittura> righe;
        const char* inizio;
    } casi[] = {
        {{}, "Non ci sono sottoconti"},
        {{{"3000000007", "D", C("122"), ""}, {"580100", "", C("122"), ""}}, "Dare avere indefinito in scrittura !"},
        {{{"3000000007", "D", C("122"), ""}, {"", "A", C("122"), ""}}, "Sottoconto mancante in scrittura !"},
        {{{"3000000007", "D", C("122"), ""}, {"580100", "A", C("121.99"), ""}},
         "Attenzione la scrittura non pareggia controllare la causale contabile associata !"},
    };
    for (const auto& c : casi) {
        const std::string m = VerificaScrittura(c.righe);
        EXPECT_EQ(m.rfind(c.inizio, 0), 0u) << m;
    }
    TDocumentoPN d = Fattura();
    // Without the VAT row the template has two rows instead of three, and building the lines
    // throws rather than returning a partial entry. The refusal as the user sees it, from the
    // causal in the database, is tested further down.
    d.Modello.pop_back();
    EXPECT_THROW(RigheScrittura(d), EPrimaNota);

    // The last argument chooses the side of the letters: 0 puts them after the number, 1 before
    // it. In the database the choice comes from NUMERAZIONE.PRE_POST.
    EXPECT_EQ(NDocAlfaPN(15, "/A", 0), "15/A");
    EXPECT_EQ(NDocAlfaPN(15, "A/", 1), "A/15");
}

// The template's sales invoice (name 10 on series 2, causal 1: customer D,
// 900101 A, 250101 A, register 1), its credit note (44, causal 4), its DDT (1)
// and VAT 7 at 22 %; on top the firm's own: its invoice counter at 15/A, a term
// in two instalments (9002) and customer 7 on the template's 30-day term 2.
const int kFattura = 10, kNota = 44, kDdt = 1, kIva = 7;
// Written in the format of the fixture's Righe, so tests can compare an entry's stored lines with
// it directly.
const char* const kRigheFattura = "D 3000000007 122.00|A 900101 100.00|A 250101 22.00";

// Shared by both database fixtures, which run it on different databases: the company's single one
// below, and the previous year's in the two-year tests. Many expected values rest on these rows,
// so a change here shows up in both sets of tests.
const std::vector<std::string>& Impostazioni() {
    static const std::vector<std::string> sql{
        "UPDATE NUMERAZIONE SET NUM = 15, CAR = '/A' WHERE ID_NUM = 2",
        "INSERT INTO PAGAMEN (ID_PAG, PAGAME, RATE, PAGIVA, INIZ_GG, INT_MM) VALUES (9002, '30 60', 2, 0, 30, 1)",
        "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG) VALUES (7, 'Rossi', '3000000007', 2)",
    };
    return sql;
}

// Documents are saved through TDocumento with its callbacks wired to lists, and the tests then
// read the resulting rows with SQL. Warnings collect in avvisi and entries opened for checking in
// aperte; TearDown then checks the balance of whatever entries remain.
class FaiPrimaNotaTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui(Impostazioni());
        doc.Rec = amb;
        // Goes to the same list that receives the warnings of the posting itself, so a test that
        // expects no warning, or exactly one, covers both channels.
        doc.Attenzione = [this](const std::string& t) { avvisi.push_back(t); };
        // Questions are answered yes, so a save never stops to wait for a user.
        doc.Domanda = [](const std::string&, const std::string&) { return true; };
        doc.VerificaPrimaNota = [this](int id) { aperte.push_back(id); };
    }
    // Must run before the base TearDown, while the test's database can still be read. It looks at
    // all entries in PN, so a test that inserts one by hand without lines has to delete it again
    // before it ends.
    void TearDown() override {
        // Whatever a test posted balances and has its lines.
        std::vector<int> voci;
        Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "Select ID_PN From PN");
            while (s.Next()) voci.push_back(static_cast<int>(s.GetInt64(0)));
            for (int id : voci) EXPECT_EQ(ControlloQuadratura(tr, id), "") << "entry " << id;
        });
        RecordTest::TearDown();
    }
    // A new document of name `nome` for customer 7, one row of `prezzo` at 22 %, saved.
    int Salva(int nome, const char* prezzo, const std::function<void(TDocumento&)>& prima = {}) {
        TDocumento d(doc);
        d.Nuovo(nome, zel::EncodeDate(2026, 3, 10));
        d.ImpostaCliente(7);
        d.AggiungiRigaLibera("Riga", C(prezzo), C("1"), kIva);
        // Runs after the customer and the row are in place and just before the save, so a test can
        // still change the head, for example to add a discount.
        if (prima) prima(d);
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void
        // and this one returns the document's key.
        EXPECT_TRUE(d.Salvataggio()) << (messaggi.empty() ? "" : messaggi.back());
        return d.Testa().ID_DOC();
    }
    // Reopens the document, lets `cambia` edit it and saves.
    void Modifica(int id, const std::function<void(TDocumento&)>& cambia) {
        // Uses a new object opened by key, so the edit starts from what was stored. A failed
        // ASSERT leaves this helper but not the calling test, which goes on with its own checks.
        TDocumento d(doc);
        ASSERT_TRUE(d.Apri(id));
        ASSERT_TRUE(d.ModificaDocumento());
        cambia(d);
        ASSERT_TRUE(d.Salvataggio()) << (messaggi.empty() ? "" : messaggi.back());
    }
    // Reads the stored lines in key order and writes them like the free Testo above, so table
    // results and expected strings have one format. An entry without lines, or one that doesn't
    // exist, gives an empty string.
    std::string Righe(int idPn) {
        std::string t;
        Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "Select DARAV, CCO, CIFRA From PNCONT Where ID_PN = :P Order By ID_PNCONT");
            s.Set("P", idPn);
            while (s.Next()) {
                if (!t.empty()) t += "|";
                t += s.GetString(0) + " " + s.GetString(1) + " " + s.GetCurrency(2).ToFixed(2);
            }
        });
        return t;
    }
    // Meant for documents with at most one entry. Where a test adds a second one, it reads the key
    // beforehand.
    int Entry(int idDoc) { return static_cast<int>(Intero("SELECT ID_PN FROM PN WHERE ID_DOC = " + std::to_string(idDoc))); }

    TAmbienteDocumento doc;
    // Keys of the entries the posting asked to open for checking, in the order of the calls.
    std::vector<int> aperte;
};

TEST_F(FaiPrimaNotaTest, SavedInvoicePostsItsEntryAndRepostingKeepsItsNumbers) {
    const int id = Salva(kFattura, "100");
    const int pn = Entry(id);
    ASSERT_GT(pn, 0);
    const std::string p = std::to_string(pn);
    EXPECT_EQ(Righe(pn), kRigheFattura);
    // The counter stands at 15 with the letters "/A", which by default follow the number.
    EXPECT_EQ(Testo("SELECT NDOCALFA FROM PN WHERE ID_PN = " + p), "15/A");
    EXPECT_EQ(Intero("SELECT RIVA FROM PN WHERE ID_PN = " + p), 1);
    EXPECT_EQ(Valuta("SELECT TOTOP FROM PN WHERE ID_PN = " + p), C("122"));
    EXPECT_EQ(Testo("SELECT CAUSALE FROM PN WHERE ID_PN = " + p), "Fattura di vendita");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN WHERE NPROT IS NULL AND ID_PN = " + p), 1);
    EXPECT_EQ(Valuta("SELECT IMPOSTA FROM REIV WHERE ID_PN = " + p), C("22"));
    EXPECT_EQ(Valuta("SELECT IMPONIBILE FROM REIV WHERE ID_PN = " + p), C("100"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM SCADFA WHERE ID_PN = " + p), 1);
    EXPECT_EQ(Valuta("SELECT IMPOR FROM SCADFA WHERE ID_PN = " + p), C("122"));
    // The customer's term 2 is one instalment at 30 days, so an invoice of 10 March 2026 falls due
    // on 9 April.
    EXPECT_EQ(Intero("SELECT DATEDIFF(DAY FROM CAST('2026-03-10' AS DATE) TO SCAD) FROM SCADFA WHERE ID_PN = " + p), 30);
    // Number and due-date key are noted before any re-posting, because comparing amounts alone
    // could not tell a row that was kept from one written again.
    const std::int64_t nreg = Intero("SELECT NREG FROM PN WHERE ID_PN = " + p);
    const std::int64_t scad = Intero("SELECT ID_SCADFA FROM SCADFA WHERE ID_PN = " + p);

    // Unchanged: the same entry, number and due date.
    Modifica(id, [](TDocumento&) {});
    EXPECT_EQ(Entry(id), pn);
    EXPECT_EQ(Intero("SELECT NREG FROM PN WHERE ID_PN = " + p), nreg);
    EXPECT_EQ(Intero("SELECT ID_SCADFA FROM SCADFA WHERE ID_PN = " + p), scad);
    EXPECT_EQ(Righe(pn), kRigheFattura);

    // A new amount: lines and due dates follow, the entry keeps its key and number.
    Modifica(id, [](TDocumento& d) { d.CambiaQuantita(0, C("2")); });
    // Quantity 2 doubles everything: 200.00 net, 44.00 VAT, 244.00 in all. A single entry for the
    // document and a single VAT row show that the re-posting replaces the old content instead of
    // adding to it.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN WHERE ID_DOC = " + std::to_string(id)), 1);
    EXPECT_EQ(Entry(id), pn);
    EXPECT_EQ(Intero("SELECT NREG FROM PN WHERE ID_PN = " + p), nreg);
    EXPECT_EQ(Righe(pn), "D 3000000007 244.00|A 900101 200.00|A 250101 44.00");
    EXPECT_EQ(Valuta("SELECT SUM(IMPOR) FROM SCADFA WHERE ID_PN = " + p), C("244"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM REIV WHERE ID_PN = " + p), 1);
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
}

TEST_F(FaiPrimaNotaTest, RepostingFollowsTheSameRulesAsTheFirstPosting) {
    // Both settings are in place before the first save. With PRE_POST at 1 the letters come first,
    // giving /A15 where the other tests get 15/A, and the entry carries the cash-basis flag.
    Esegui({"UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (96, '1') MATCHING (ID)",
            "UPDATE NUMERAZIONE SET PRE_POST = 1 WHERE ID_NUM = 2"});
    const int id = Salva(kFattura, "100");
    const std::string p = std::to_string(Entry(id));
    EXPECT_EQ(Testo("SELECT NDOCALFA FROM PN WHERE ID_PN = " + p), "/A15");
    EXPECT_EQ(Intero("SELECT IVA_PER_CASSA FROM PN WHERE ID_PN = " + p), 1);
    // A deferred-VAT register never takes the cash-basis flag, on a re-post as on the first.
    Esegui({"UPDATE REGISTRI_IVA SET TIPO = 4 WHERE ID_REG = 1"});
    // Nothing in the document changes, so the flag's move from 1 to 0 can come only from reading
    // the register again while re-posting.
    Modifica(id, [](TDocumento&) {});
    EXPECT_EQ(Testo("SELECT NDOCALFA FROM PN WHERE ID_PN = " + p), "/A15");
    EXPECT_EQ(Intero("SELECT IVA_PER_CASSA FROM PN WHERE ID_PN = " + p), 0);
}

// What the totals debug window receives while a document is saved and posted.
struct Osservatore : IDebugTotali {
    // The totals of each calculation are kept in order, so the last element is the final one. The
    // trace, by contrast, holds just the lines since the latest posting began.
    std::vector<zel::Currency> fatture;
    std::vector<std::string> traccia;
    int scritture = 0;
    void Totali(const TRisultatoTotali& r) override { fatture.push_back(r.TOTALEFATTURA); }
    void InizioScrittura() override {
        ++scritture;
        traccia.clear();
    }
    void Traccia(const std::string& riga) override { traccia.push_back(riga); }
};

TEST_F(FaiPrimaNotaTest, DebugWatcherSeesTheTotalsAndEachPostingClearsTheTrace) {
    Osservatore o;
    // A leftover line is planted first. If the list is empty at the end, the start of the posting
    // has cleared it; a list that began empty would prove nothing.
    o.traccia = {"riga di una scrittura precedente"};
    ImpostaDebugTotali(&o);
    // The registered pointer refers to a local variable, so it has to be withdrawn on every way
    // out, including a failed ASSERT. The guard is declared after the watcher and is therefore
    // destroyed before it.
    struct Sgancia {
        ~Sgancia() { ImpostaDebugTotali(nullptr); }
    } sgancia;
    const int id = Salva(kFattura, "100");
    ASSERT_GT(Entry(id), 0);
    ASSERT_FALSE(o.fatture.empty());
    // A save may calculate the totals more than once, so the last result is the one compared.
    EXPECT_EQ(o.fatture.back(), C("122"));
    EXPECT_EQ(o.scritture, 1);
    // An invoice of 100.00 plus 22.00 has no rounding difference to correct, so this posting
    // leaves no trace line of its own.
    EXPECT_TRUE(o.traccia.empty());
    EXPECT_TRUE(debug.empty());  // the trace no longer goes to the debug box
}

// Each name posts with its own causal: a sales invoice on the sales causal, a credit
// note on its own mirrored one; a name without causal is refused, never posted with
// another causal (the template's causal 1 would post it balanced).
TEST_F(FaiPrimaNotaTest, EachDocumentPostsWithTheCausalOfItsName) {
    // A name of the firm's own that has no causal yet.
    Esegui({"INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM, ID_CAUS, IVA) VALUES (9401, 'Fattura in prova', 2, 2, NULL, 0)"});
    const struct {
        const char* caso;
        int nome;
        const char* righe;  // empty: no entry
        int causale;
        const char* avviso;  // empty: none
    } casi[] = {
        {"invoice: customer in debit, revenue and sales VAT in credit", kFattura, kRigheFattura, 1, ""},
        {"credit note: its own causal mirrors the invoice", kNota, "A 3000000007 122.00|D 900101 100.00|D 250101 22.00",
         4, ""},
        {"name without causal: refused with the reason, the document saved without entry", 9401, "", 0,
         "Il tipo di documento \"Fattura in prova\" non ha la causale contabile: la scrittura di prima nota non "
         "è stata fatta.\r\nImpostare la causale contabile del documento in \"Impostazioni documenti\" e salvare di "
         "nuovo il documento"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        // Warnings are compared as a whole list per case, so one left from the case before would
        // make the next fail.
        avvisi.clear();
        const int id = Salva(c.nome, "100");
        const int pn = Entry(id);
        EXPECT_EQ(Righe(pn), c.righe);
        // The refused case has no entry, and so no causal to look up.
        if (pn > 0) {
            EXPECT_EQ(Intero("SELECT ID_CAUS FROM PN WHERE ID_PN = " + std::to_string(pn)), c.causale);
        }
        EXPECT_EQ(avvisi, *c.avviso ? std::vector<std::string>{c.avviso} : std::vector<std::string>{});
    }
    // Counts through the document's name, independently of how the helper reports a missing entry.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN P JOIN DOCMAST D ON D.ID_DOC = P.ID_DOC WHERE D.ID_NOMEDOC = 9401"), 0);

    // Once the name has its causal, saving the refused document again posts it with that one.
    Esegui({"UPDATE NOMEDOC SET ID_CAUS = 1 WHERE ID_NOMEDOC = 9401"});
    // The loop doesn't keep the keys, but one document was saved under this name, so the highest
    // key is the refused one.
    const int rifiutato = static_cast<int>(Intero("SELECT MAX(ID_DOC) FROM DOCMAST WHERE ID_NOMEDOC = 9401"));
    avvisi.clear();
    Modifica(rifiutato, [](TDocumento&) {});
    EXPECT_EQ(Righe(Entry(rifiutato)), kRigheFattura);
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
}

TEST_F(FaiPrimaNotaTest, HeadDiscountPostsABalancedEntry) {
    // The head discount is a percentage: 10 % of 100.00 leaves 90.00 taxable and 19.80 VAT, a
    // total of 109.80. Debit is 109.80 + 10.00 and credit 100.00 + 19.80, both 119.80.
    const int id = Salva(kFattura, "100", [](TDocumento& d) { d.Testa().SetSCONTO("10"); });
    ASSERT_EQ(Valuta("SELECT TOTSCONTO FROM DOCMAST WHERE ID_DOC = " + std::to_string(id)), C("10"));
    EXPECT_EQ(Righe(Entry(id)), "D 3000000007 109.80|A 900101 100.00|D 900101 10.00|A 250101 19.80");
}

TEST_F(FaiPrimaNotaTest, SplitPaymentInvoiceChargesTheCustomerAndDueDatesWithoutVat) {
    // Type 5 is what makes the register split payment, as in the table of documents above. The
    // causal's rows are entered in the order customer, revenue, VAT, and '3000xx' gives way to the
    // customer's own account in the posted line.
    Esegui({
        // The firm's own split-payment register and causal, on the template's accounts.
        "INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO, NPROT) VALUES (902, 'Scissione', 5, 1)",
        "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA) VALUES (906, 'Fattura split payment', 0, 902)",
        "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (9061, 906, '3000xx', 'D')",
        "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (9062, 906, '900101', 'A')",
        "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (9063, 906, '250101', 'A')",
        "UPDATE NOMEDOC SET ID_CAUS = 906 WHERE ID_NOMEDOC = 10",
    });
    const int id = Salva(kFattura, "100");
    const int pn = Entry(id);
    // The customer owes 122 - 22 = 100. VAT stands on both sides of its account and cancels out
    // there, yet the VAT register below still records 22, while the due dates add up to 100.
    EXPECT_EQ(Righe(pn), "D 3000000007 100.00|A 900101 100.00|A 250101 22.00|D 250101 22.00");
    EXPECT_EQ(Valuta("SELECT IMPOSTA FROM REIV WHERE ID_PN = " + std::to_string(pn)), C("22"));
    EXPECT_EQ(Valuta("SELECT SUM(IMPOR) FROM SCADFA WHERE ID_PN = " + std::to_string(pn)), C("100"));
}

TEST_F(FaiPrimaNotaTest, CreditNoteStoresNegativeVatAndDueDates) {
    const int id = Salva(kNota, "100");
    const std::string p = std::to_string(Entry(id));
    // The sign is handled in two ways: the entry's lines keep positive amounts on reversed sides,
    // whereas the VAT row and the due dates store negative amounts.
    EXPECT_EQ(Valuta("SELECT IMPOSTA FROM REIV WHERE ID_PN = " + p), C("-22"));
    EXPECT_EQ(Valuta("SELECT IMPORTO FROM REIV WHERE ID_PN = " + p), C("-122"));
    EXPECT_EQ(Valuta("SELECT SUM(IMPOR) FROM SCADFA WHERE ID_PN = " + p), C("-122"));
    // Posting it again finds its due dates unchanged.
    const std::int64_t scad = Intero("SELECT ID_SCADFA FROM SCADFA WHERE ID_PN = " + p);
    Modifica(id, [](TDocumento&) {});
    EXPECT_EQ(Intero("SELECT ID_SCADFA FROM SCADFA WHERE ID_PN = " + p), scad);
}

TEST_F(FaiPrimaNotaTest, AFailureInTheMiddleOfThePostingLeavesNothing) {
    Esegui({"CREATE EXCEPTION E_GUASTO_PROVA 'scadenze guaste'"});
    // The trigger raises the exception when a due date is inserted, so the failure comes from the
    // database during the posting, not from a check made beforehand. The exception is created
    // first because the trigger names it.
    Esegui({"CREATE TRIGGER T_GUASTO_PROVA FOR SCADFA ACTIVE BEFORE INSERT POSITION 10 AS BEGIN EXCEPTION E_GUASTO_PROVA; END"});
    // Written out instead of calling Salva, which expects the save to succeed.
    TDocumento d(doc);
    d.Nuovo(kFattura, zel::EncodeDate(2026, 3, 10));
    d.ImpostaCliente(7);
    d.AggiungiRigaLibera("Riga", C("100"), C("1"), kIva);
    EXPECT_FALSE(d.Salvataggio());
    ASSERT_FALSE(messaggi.empty());
    EXPECT_NE(messaggi.back().find("scadenze guaste"), std::string::npos) << messaggi.back();
    // Whole tables are counted, the document's as well as the journal's: a database error undoes
    // the save together with its posting. A refused posting behaves differently and leaves the
    // document saved.
    for (const char* t : {"DOCMAST", "DOCDET", "CAST_IVA", "PN", "PNCONT", "REIV", "SCADFA"})
        EXPECT_EQ(Intero(std::string("SELECT COUNT(*) FROM ") + t), 0) << t;
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2"), 15);  // no number taken either
}

TEST_F(FaiPrimaNotaTest, TheDueDatesTakeTheAgentOfTheDocument) {
    // The agent is given to the customer before the document is created. The document takes it
    // from there, and the due dates must carry the same one.
    Esegui({"INSERT INTO AGENTI (ID_AGE, RAG) VALUES (5, 'Neri')", "UPDATE CCC SET ID_AGE = 5 WHERE ID_CLI = 7"});
    const std::string id = std::to_string(Salva(kFattura, "100"));
    ASSERT_EQ(Intero("SELECT ID_AGE FROM DOCMAST WHERE ID_DOC = " + id), 5);
    const std::string pn = std::to_string(Entry(std::stoi(id)));
    // Without this check the next one would also pass with no due dates at all. COALESCE there
    // makes a missing agent count as a wrong one, since in SQL a comparison with NULL is not true.
    EXPECT_GT(Intero("SELECT COUNT(*) FROM SCADFA WHERE ID_PN = " + pn), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM SCADFA WHERE COALESCE(ID_AGE, 0) <> 5 AND ID_PN = " + pn), 0);
}

TEST_F(FaiPrimaNotaTest, RefusedPostingIsShownAndWritesNoEntry) {
    // The revenue row loses its side, so the finished lines fail the check and the posting is
    // refused. The document itself is kept, and the reason reaches the user as one warning.
    Esegui({"UPDATE CAUSCOL SET DA = NULL WHERE ID_CAUS = 1 AND CCO = '900101'"});
    const int id = Salva(kFattura, "100");
    EXPECT_GT(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_DOC = " + std::to_string(id)), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 0);
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0].rfind("Dare avere indefinito in scrittura !", 0), 0u) << avvisi[0];

    // Now the causal has two rows instead of three. The function is called directly so that its
    // result can be seen: -1 stands for a refusal, while the cases that simply don't post return
    // 0.
    Esegui({"DELETE FROM CAUSCOL WHERE ID_CAUS = 1 AND CCO = '250101'"});
    avvisi.clear();
    EXPECT_EQ(FAIPRIMA_NOTA(TAmbienteFaiPrimaNota{amb, {}}, id), -1);
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_NE(avvisi[0].find("non ha le tre righe"), std::string::npos);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 0);
}

TEST_F(FaiPrimaNotaTest, LockedEntryIsLeftAsItIsAndOpenedForChecking) {
    const int id = Salva(kFattura, "100");
    const int pn = Entry(id);
    Esegui({"UPDATE PN SET BLOCCO = 1 WHERE ID_PN = " + std::to_string(pn)});
    // The save goes through with the doubled quantity, but the locked entry keeps its lines and
    // its due date of 122.00, so document and entry now differ. That is why the user is warned and
    // the entry is handed over for checking.
    Modifica(id, [](TDocumento& d) { d.CambiaQuantita(0, C("2")); });
    EXPECT_EQ(Righe(pn), kRigheFattura);
    EXPECT_EQ(Valuta("SELECT SUM(IMPOR) FROM SCADFA WHERE ID_PN = " + std::to_string(pn)), C("122"));
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_NE(avvisi[0].find("la scrittura è stata bloccata dalla contabilità!!!"), std::string::npos);
    EXPECT_EQ(aperte, std::vector<int>{pn});
}

TEST_F(FaiPrimaNotaTest, PaidDueDatesAreKeptWhenThePaymentTermChanges) {
    const int id = Salva(kFattura, "100");
    const std::string p = std::to_string(Entry(id));
    // Marked as paid directly in the table, without a payment entry, because the posting looks at
    // this flag.
    Esegui({"UPDATE SCADFA SET PAGATO = 1 WHERE ID_PN = " + p});
    const std::int64_t scad = Intero("SELECT ID_SCADFA FROM SCADFA WHERE ID_PN = " + p);
    Modifica(id, [](TDocumento& d) { d.ImpostaPagamento(9002); });
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM SCADFA WHERE ID_PN = " + p), 1);
    EXPECT_EQ(Intero("SELECT ID_SCADFA FROM SCADFA WHERE ID_PN = " + p), scad);
    // The entry takes the new term even though its due dates stay as they were, one row with the
    // same key instead of two instalments.
    EXPECT_EQ(Intero("SELECT ID_PAG FROM PN WHERE ID_PN = " + p), 9002);
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Ci sono scadenze già pagate!\r\nCancellare le scritture di prima nota relative ai pagamenti");

    // Open again, the new term gives its two instalments.
    Esegui({"UPDATE SCADFA SET PAGATO = 0 WHERE ID_PN = " + p});
    // The document is already on term 9002 and so was its entry. Setting the entry back to 2 makes
    // the two differ again, so an unchanged save has a new term to apply.
    Esegui({"UPDATE PN SET ID_PAG = 2 WHERE ID_PN = " + p});
    Modifica(id, [](TDocumento&) {});
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM SCADFA WHERE ID_PN = " + p), 2);
    EXPECT_EQ(Valuta("SELECT SUM(IMPOR) FROM SCADFA WHERE ID_PN = " + p), C("122"));
}

TEST_F(FaiPrimaNotaTest, TypesThatDoNotPostAndDocumentsWithTwoEntriesWriteNothing) {
    // A delivery note's type has no posting: the result is 0 and no entry or warning is expected
    // from it.
    const int ddt = Salva(kDdt, "100");
    EXPECT_EQ(FAIPRIMA_NOTA(TAmbienteFaiPrimaNota{amb, {}}, ddt), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 0);

    const int id = Salva(kFattura, "100");
    // Read while the document still has a single entry, before the second is added.
    const int pn = Entry(id);
    Esegui({"INSERT INTO PN (ID_PN, ID_DOC, NREG) VALUES (999001, " + std::to_string(id) + ", 1)"});
    EXPECT_EQ(FAIPRIMA_NOTA(TAmbienteFaiPrimaNota{amb, {}}, id), 0);
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "In prima nota c'è più di una scrittura che si riferisce a questo documento !");
    EXPECT_EQ(Righe(pn), kRigheFattura);
    // The added entry has no lines, and the check in TearDown would fail on it.
    Esegui({"DELETE FROM PN WHERE ID_PN = 999001"});
}

// The previous year open (Anno1) beside the current one (Dati), where the open
// due dates of a posting live on as copies.
class FaiPrimaNotaAnni : public test::DueAnniTest {
protected:
    void SetUp() override {
        test::DueAnniTest::SetUp();
        // This hook is set outside the fixture's own objects and its function captures this, so
        // TearDown has to reset it before the fixture is gone.
        ImpostaAvvisiUtente({[this](const std::string& t) { avvisi.push_back(t); }, nullptr});
        zel::db::Transaction tr(anno1.Connessione());
        for (const std::string& q : Impostazioni()) tr.Execute(q);
        tr.Commit();
        // Documents are saved in the previous year, which is why the shared settings were run on
        // that database and not on the current one.
        doc.Rec.Dati = &anno1;
        // Three channels feed one list, so these tests search it for a message instead of counting
        // its elements.
        doc.Rec.Avviso = doc.Attenzione = doc.Rec.Messaggio = [this](const std::string& t) { avvisi.push_back(t); };
        doc.Domanda = [](const std::string&, const std::string&) { return true; };
        // Hands out a new connection at each call and gives its ownership to the caller. It points
        // at the current year's database, where the copies of the due dates are written.
        doc.AnnoSeguente = [this] {
            auto c = std::make_unique<TSQLConnection>();
            const zel::db::ConnectionParams p = copia->Params(0);
            c->SetDatabase(p.database);
            c->SetUser_Name(p.user);
            c->SetPassword(p.password);
            return c;
        };
    }
    void TearDown() override {
        // Comes first, so that no warning can reach the list while the base fixture is taken down.
        ImpostaAvvisiUtente({});
        test::DueAnniTest::TearDown();
    }
    void Modifica(int id, const std::function<void(TDocumento&)>& cambia) {
        TDocumento d(doc);
        ASSERT_TRUE(d.Apri(id));
        ASSERT_TRUE(d.ModificaDocumento());
        cambia(d);
        ASSERT_TRUE(d.Salvataggio());
    }

    TAmbienteDocumento doc;
    std::vector<std::string> avvisi;
};

TEST_F(FaiPrimaNotaAnni, PostingInThePreviousYearKeepsTheCopiesAndRespectsAPaidOne) {
    TDocumento d(doc);
    d.Nuovo(kFattura, zel::EncodeDate(2026, 3, 10));
    d.ImpostaCliente(7);
    d.AggiungiRigaLibera("Riga", C("100"), C("1"), kIva);
    ASSERT_TRUE(d.Salvataggio()) << (avvisi.empty() ? "" : avvisi.back());
    const int id = d.Testa().ID_DOC();
    const std::string pn = Testo(anno1, "SELECT ID_PN FROM PN WHERE ID_DOC = " + std::to_string(id));
    // Rows with ANNO 0 are the year's own due dates. In the current year's database the copy has
    // ANNO 1 and names its original in ID_SCADFA_OLD.
    const std::string scad = Testo(anno1, "SELECT ID_SCADFA FROM SCADFA WHERE ANNO = 0 AND ID_PN = " + pn);
    ASSERT_FALSE(scad.empty());
    EXPECT_EQ(Testo(dati, "SELECT COUNT(*) FROM SCADFA WHERE ANNO = 1 AND ID_SCADFA_OLD = " + scad), "1");
    EXPECT_EQ(Testo(dati, "SELECT COUNT(*) FROM CCC_OLD WHERE ID_CLI = 7"), "1");

    // A new amount: the copy follows the new due date.
    Modifica(id, [](TDocumento& x) { x.CambiaQuantita(0, C("2")); });
    // The key is read again because a new amount may give the due date a new one. The copy must
    // then point to it, and the single row counted below shows that no older copy is left beside
    // it.
    const std::string nuova = Testo(anno1, "SELECT ID_SCADFA FROM SCADFA WHERE ANNO = 0 AND ID_PN = " + pn);
    EXPECT_EQ(Testo(dati, "SELECT COUNT(*) FROM SCADFA WHERE ANNO = 1"), "1");
    EXPECT_EQ(Testo(dati, "SELECT IMPOR FROM SCADFA WHERE ANNO = 1 AND ID_SCADFA_OLD = " + nuova), "244.00");

    // Collected in the current year: the previous year's due date is not replaced.
    {
        // The payment is recorded in the other year's database and committed, so that the posting
        // can see it through its own connection.
        zel::db::Transaction tr(dati.Connessione());
        tr.Execute("UPDATE SCADFA SET PAGATO = 1 WHERE ANNO = 1");
        tr.Commit();
    }
    avvisi.clear();
    // Term 9002 would replace the due date with two instalments. As the copy is paid, the original
    // keeps its key and the paid copy remains, and the user gets both the next-year warning and
    // the general one about paid due dates.
    Modifica(id, [](TDocumento& x) { x.ImpostaPagamento(9002); });
    EXPECT_EQ(Testo(anno1, "SELECT ID_SCADFA FROM SCADFA WHERE ANNO = 0 AND ID_PN = " + pn), nuova);
    EXPECT_EQ(Testo(dati, "SELECT COUNT(*) FROM SCADFA WHERE ANNO = 1 AND PAGATO = 1"), "1");
    EXPECT_NE(std::find(avvisi.begin(), avvisi.end(), "Scadenza saldata nell'anno successivo !"), avvisi.end());
    EXPECT_NE(std::find(avvisi.begin(), avvisi.end(),
                        "Ci sono scadenze già pagate!\r\nCancellare le scritture di prima nota relative ai pagamenti"),
              avvisi.end());
}

TEST_F(FaiPrimaNotaAnni, DeletingTheDocumentTakesTheCopiesAlongAndAPaidCopyStopsIt) {
    // Creates and saves one invoice in the previous year and returns its key. The document object
    // is gone when it returns, so the deletions below work on a newly opened one.
    auto salvato = [this] {
        TDocumento d(doc);
        d.Nuovo(kFattura, zel::EncodeDate(2026, 3, 10));
        d.ImpostaCliente(7);
        d.AggiungiRigaLibera("Riga", C("100"), C("1"), kIva);
        EXPECT_TRUE(d.Salvataggio()) << (avvisi.empty() ? "" : avvisi.back());
        return d.Testa().ID_DOC();
    };
    const int primo = salvato();
    ASSERT_EQ(Testo(dati, "SELECT COUNT(*) FROM SCADFA WHERE ANNO = 1"), "1");
    {
        TDocumento d(doc);
        ASSERT_TRUE(d.Apri(primo));
        // A successful deletion returns the document's key. The entry and the copy in the other
        // year must go with it.
        EXPECT_EQ(d.Cancellazione(), primo);
    }
    EXPECT_EQ(Testo(anno1, "SELECT COUNT(*) FROM DOCMAST WHERE ID_DOC = " + std::to_string(primo)), "0");
    EXPECT_EQ(Testo(anno1, "SELECT COUNT(*) FROM PN"), "0");
    EXPECT_EQ(Testo(dati, "SELECT COUNT(*) FROM SCADFA WHERE ANNO = 1"), "0") << "no copy left behind";

    // Its copy collected in the current year: the document and its entry stay.
    const int secondo = salvato();
    {
        zel::db::Transaction tr(dati.Connessione());
        tr.Execute("UPDATE SCADFA SET PAGATO = 1 WHERE ANNO = 1");
        tr.Commit();
    }
    avvisi.clear();
    {
        TDocumento d(doc);
        ASSERT_TRUE(d.Apri(secondo));
        // The result is not looked at here; the rows still present in both years show that the
        // deletion was stopped.
        d.Cancellazione();
    }
    EXPECT_EQ(Testo(anno1, "SELECT COUNT(*) FROM DOCMAST WHERE ID_DOC = " + std::to_string(secondo)), "1");
    EXPECT_EQ(Testo(anno1, "SELECT COUNT(*) FROM PN"), "1");
    EXPECT_EQ(Testo(dati, "SELECT COUNT(*) FROM SCADFA WHERE ANNO = 1 AND PAGATO = 1"), "1");
    EXPECT_NE(std::find(avvisi.begin(), avvisi.end(), "Scadenza saldata nell'anno successivo !"), avvisi.end());
}

}  // namespace
}  // namespace zelvora
