// The journal-entry template's save: asked first, all entries or none, and the
// received invoice marked only once its entries are written.
#include <gtest/gtest.h>

#include "app/journal/U_FormPN.h"
#include "app/journal/testing/FixturePN.h"

namespace zelvora::test {
namespace {

// The fixture gives each form a question callback that records what was asked in domande and
// replies with risposta. A test builds a form, fills it through Fattura or by hand, then calls the
// operation and reads back both the questions and the database. The callback captures this, so a
// form must not outlive its fixture.
class FormPNTest : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        // ACQUISITOPN starts empty, so a later 'Registrato' can only come from a save. Key 5 is
        // the one Fattura puts in idSDI.
        Esegui({"INSERT INTO SDI (ID_SDI, NOMEFILESDI, ACQUISITOPN) VALUES (5, 'IT0987_1.xml', '')"});
    }
    // A received invoice of supplier 9 generated into the template: 100 + 22.
    void Fattura(TFormPN& f, const std::string& dare) {
        TModelloPN& m = f.Dati();
        auto& s = m.Append();
        m.SetID_CAUS(6);
        m.SetNSOGG(9);
        m.SetDATDOC(zel::EncodeDate(2024, 3, 1));
        m.AddCosto("910000", C("100"), zel::Currency());
        // The VAT line and the totals below state the same 100 + 22 = 122; change them together.
        s.CAST_IVA.push_back({0, 7, C("100"), C("22"), C("122")});
        s.TOTALI.IMPORTO = C("122");
        s.TOTALI.IMPONIBILE = C("100");
        s.TOTALI.IMPOSTA = C("22");
        // A failed ASSERT leaves only this helper, not the calling test, which would go on with a
        // half-filled form.
        ASSERT_TRUE(m.GeneraScritturaDaFattura());
        // Set after the generation, so the amount overrides the generated cost line: "99" leaves
        // the entry one short of balancing.
        m.SetDARE(1, C(dare.c_str()));
        f.idSDI = 5;
    }
    // The callback reads risposta when the question is put, not when the form is built, so a test
    // may set the answer after calling Form().
    TFormPN Form() {
        return TFormPN(amb, [this](const std::string& t, const std::string&, const std::string&) {
            domande.push_back(t);
            return risposta;
        }, "M");
    }
    std::vector<std::string> domande;
    bool risposta = true;
};

TEST_F(FormPNTest, TheInvoiceIsMarkedOnlyAfterItsEntriesAreWritten) {
    struct Caso {
        const char* nome;
        const char* dare;  // the cost line, 100 balances
        bool risposta;
        bool salvata;
    };
    // The cases share one database, so the saved one comes last: its PN row and its mark would
    // spoil the expected 0 and '' of the others.
    for (const Caso& c : {Caso{"annullato", "100", false, false}, Caso{"non pareggia", "99", true, false},
                          Caso{"salvato", "100", true, true}}) {
        SCOPED_TRACE(c.nome);
        TFormPN f = Form();
        risposta = c.risposta;
        Fattura(f, c.dare);
        EXPECT_EQ(f.SalvaScritture(), c.salvata);
        EXPECT_EQ(domande.back(), "Salvare scritture in Prima Nota?");
        EXPECT_EQ(Intero("Select Count(*) From PN"), c.salvata ? 1 : 0);
        EXPECT_EQ(Testo("Select ACQUISITOPN From SDI Where ID_SDI = 5"), c.salvata ? "Registrato" : "");
    }
}

TEST_F(FormPNTest, NothingIsSavedWhileEditingAndALoadErrorIsReported) {
    TFormPN f = Form();
    Fattura(f, "100");
    f.Stato = TFormPN::TStato::stEdit;
    EXPECT_FALSE(f.SalvaScritture());
    EXPECT_TRUE(domande.empty());
    // Salva closes the editing without asking anything and brings the form back to browsing.
    EXPECT_TRUE(f.Salva());
    EXPECT_EQ(f.Stato, TFormPN::TStato::stBrowse);
    EXPECT_EQ(f.Posizione(), "1 di 1");

    // The last argument supplies the connection and throws here; Load must turn the exception into
    // a warning and leave the form without entries.
    TFormPN g(amb, {}, "M", 0, [](int) -> TSQLConnection& { throw std::runtime_error("cartella assente"); });
    g.Load({1}, 3);
    EXPECT_EQ(avvisi.back(), "Impossibile caricare i dati!!!");
    EXPECT_EQ(g.Posizione(), "0 di 0");
}

TEST_F(FormPNTest, ASubjectChosenWhileEditingGivesTheSubjectsLineItsAccount) {
    const std::string bianchi = Testo("Select CCON From FORN Where ID_FOR = 9");
    Esegui({"INSERT INTO FORN (ID_FOR, RAG, URAG, CCON, D) VALUES (12, 'Gialli Srl', 'GIALLI SRL', '7000000012', 0)"});
    struct Caso {
        const char* nome;
        int prima;  // the invoice's subject before the choice (0: not found yet)
    };
    for (const Caso& c : {Caso{"senza soggetto", 0}, Caso{"altro fornitore", 9}}) {
        SCOPED_TRACE(c.nome);
        TFormPN f = Form();
        Fattura(f, "100");
        TModelloPN& m = f.Dati();
        m.SetNSOGG(c.prima);
        m.SetCCO(0, c.prima ? bianchi : "");
        m.Corrente().PNCONT[1].R.SetCCO(bianchi);  // a line on the former account, whatever it is for
        EXPECT_FALSE(f.ScegliSoggetto(12));  // browsing
        f.Stato = TFormPN::TStato::stEdit;
        ASSERT_TRUE(f.ScegliSoggetto(12));
        const auto& s = m.Corrente();
        EXPECT_EQ(s.CF_SOGGETTO, "Gialli Srl");
        EXPECT_EQ(s.PNCONT[0].R.CCO(), "7000000012");
        // Another line follows the new subject only if it stood on the account of a known former
        // one: with 9 it moves to 7000000012, with 0 it keeps its account.
        EXPECT_EQ(s.PNCONT[1].R.CCO(), c.prima ? "7000000012" : bianchi);
    }
}

TEST_F(FormPNTest, APaymentTermChosenWhileEditingSpreadsWhatTheEntryOwes) {
    TFormPN f = Form();
    TModelloPN& m = f.Dati();
    auto& s = m.Append();
    m.SetID_CAUS(6);
    m.SetNSOGG(9);
    m.SetDATDOC(zel::EncodeDate(2024, 3, 1));
    // No VAT lines: the due date typed by hand holds what is owed.
    auto& d = m.AggiungiScadenza();
    d.R.SetSCAD(zel::EncodeDate(2024, 3, 31));
    d.R.SetIMPOR(C("122"));
    EXPECT_FALSE(f.ScegliPagamento(20));  // browsing
    // The refused choice must leave the typed due date as it was.
    ASSERT_EQ(s.SCADFA.size(), 1u);
    f.Stato = TFormPN::TStato::stEdit;
    ASSERT_TRUE(f.ScegliPagamento(20));
    zel::Currency totale;
    for (const auto& r : s.SCADFA) totale += r.R.IMPOR();
    // Term 20 replaces the single row with three, whose amounts must still add up to 122 with no
    // cent lost in the division.
    EXPECT_EQ(s.SCADFA.size(), 3u);
    EXPECT_EQ(totale, C("122"));
    // With VAT lines they decide, whatever the due dates said.
    m.AggiungiIva(7, C("50"), C("11"), C("61"));
    ASSERT_TRUE(f.ScegliPagamento(1));
    totale = zel::Currency();
    for (const auto& r : s.SCADFA) totale += r.R.IMPOR();
    // 50 + 11 of VAT lines give 61, which replaces the 122 spread before.
    EXPECT_EQ(totale, C("61"));
}

}  // namespace
}  // namespace zelvora::test
