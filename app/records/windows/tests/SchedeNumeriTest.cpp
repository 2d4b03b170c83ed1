// Numbers and codes typed on the registry cards are stored as the user typed them
// (Italian form or the keypad's point); what cannot be read is refused with a
// message, the card stays in edit and nothing is written.
#include <gtest/gtest.h>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/recCCC.h"
#include "app/records/windows/U_Clienti.h"
#include "app/records/windows/U_Pagamenti.h"
#include "app/records/windows/U_SchedeSemplici.h"
#include "app/records/windows/testing/SchedeDiProva.h"

using namespace zel::ui;

namespace {

// The save tests drive a card as a user would: they take the window from the registry, put raw
// text in its boxes, click Salva, then look at the last message in risposte, the form's state and
// the table itself. A refused save must leave stInsert and no row. Mending just the bad box and
// saving again must reach stBrowse, and only then is Chiave() used to find the row. The last test
// checks the same reading of numbers through a calculation instead of a save.
class SchedeNumeri : public zelvora::test::TSchedeDiProva {
protected:
    void SetUp() override {
        a.ApriScheda = zelvora::ApriSchedaAnagrafica;
        PreparaModuli();
    }
    // Reads the first column of the first row. No row and a NULL both give the default-constructed
    // Currency, so a caller cannot tell the two apart.
    zel::Currency Importo(const std::string& sql) {
        zel::Currency v;
        zelvora::Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, sql);
            if (st.Next() && !st.IsNull(0)) v = st.GetCurrency(0);
        });
        return v;
    }
    // The name must belong to a TEdit on the form, because the cast gives null for a missing
    // component and for one of another type. EXPECT_NE is used since gtest's ASSERT macros need a
    // function that returns void.
    TEdit* Casella(TForm* f, const char* nome) {
        auto* e = dynamic_cast<TEdit*>(f->FindComponent(nome));
        EXPECT_NE(e, nullptr) << nome;
        return e;
    }
    // Expected amounts are compared as Currency, not as text, so "1500" matches however many
    // decimals the column holds.
    static zel::Currency C(const char* t) { return zel::Currency::Parse(t); }
};

TEST_F(SchedeNumeri, VatAndAgentCardsKeepTheDecimalPointAndRefuseWhatTheyCannotRead) {
    auto* iva = dynamic_cast<zelvora::TFAliquoteIva*>(zelvora::CreaFinestraUnaVolta("TFAliquoteIva"));
    ASSERT_NE(iva, nullptr);
    iva->NAV->new_->Click();
    iva->IV_A->SetText("Ventidue e mezzo");
    iva->ALIVA->SetText("22.5");
    // Only this box is unreadable. The valid 22.5 beside it must not reach the table either, which
    // the count of 0 below proves.
    iva->IVAINDETR->SetText("8x");
    iva->NAV->Salva->Click();
    EXPECT_EQ(risposte->testi.back(), "Valore non valido: 8x");
    EXPECT_EQ(iva->frmStato(), zelvora::stInsert) << "refused: still being typed";
    EXPECT_EQ(iva->IVAINDETR->Text(), "8x") << "the text stays for the user to mend";
    EXPECT_EQ(Testo("select count(*) from IVA where IV_A = 'Ventidue e mezzo'"), "0");
    // ALIVA is not typed again, so the 22.5 found after this save also shows that the refusal left
    // the other boxes alone.
    iva->IVAINDETR->SetText("5,5");
    iva->NAV->Salva->Click();
    ASSERT_EQ(iva->frmStato(), zelvora::stBrowse);
    const std::string k = std::to_string(iva->Chiave());
    EXPECT_EQ(Importo("select ALIVA from IVA where ID_IVA = " + k), C("22.5")) << "was 100 %";
    EXPECT_EQ(Importo("select IVAINDETR from IVA where ID_IVA = " + k), C("5.5"));
    delete iva;

    auto* age = dynamic_cast<zelvora::TFAgenti*>(zelvora::CreaFinestraUnaVolta("TFAgenti"));
    ASSERT_NE(age, nullptr);
    age->NAV->new_->Click();
    age->RAG->SetText("Agente Uno");
    // These four boxes cover the forms a number can take. A lone point before one digit is a
    // decimal point (5.5), but before three digits it groups thousands (1.500 is 1500). A comma
    // after the point marks decimals (1.500,00 is 1500), while the reverse order, 1,500.00, is
    // refused.
    Casella(age, "PROVV")->SetText("5.5");
    Casella(age, "BUDGET")->SetText("1.500,00");
    Casella(age, "FATTUR")->SetText("1.500");
    Casella(age, "PROVM")->SetText("1,500.00");
    age->NAV->Salva->Click();
    EXPECT_EQ(risposte->testi.back(), "Importo non valido in PROVM: 1,500.00");
    EXPECT_EQ(age->frmStato(), zelvora::stInsert);
    // An empty box is accepted, so clearing the refused text is enough for the save to go through.
    Casella(age, "PROVM")->SetText("");
    age->NAV->Salva->Click();
    ASSERT_EQ(age->frmStato(), zelvora::stBrowse);
    const std::string a = std::to_string(age->Chiave());
    EXPECT_EQ(Importo("select PROVV from AGENTI where ID_AGE = " + a), C("5.5")) << "was 55";
    EXPECT_EQ(Importo("select BUDGET from AGENTI where ID_AGE = " + a), C("1500"));
    EXPECT_EQ(Importo("select FATTUR from AGENTI where ID_AGE = " + a), C("1500"));
    delete age;
}

TEST_F(SchedeNumeri, CustomerCardStoresItsTypedAmountsAndAPublicOfficeCode) {
    auto* f = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(f, nullptr);
    // This is the only card in these tests that is shown, and the only one whose boxes are checked
    // for focus.
    f->Show();
    f->NAV->new_->Click();
    f->cbGruppo->SetItemIndex(0);
    // The test calls the change handler itself after setting the index, rather than counting on
    // SetItemIndex to run it.
    f->GruppoCambiato();
    f->RAG->SetText("Comune di Prova");
    f->MAFAT->SetText("8x");
    f->NAV->Salva->Click();
    EXPECT_EQ(risposte->testi.back(), "Valore non valido: 8x");
    EXPECT_EQ(f->frmStato(), zelvora::stInsert);
    EXPECT_TRUE(f->MAFAT->Focused()) << "the box keeps the focus";
    EXPECT_EQ(Testo("select count(*) from CCC where RAG = 'Comune di Prova'"), "0");

    // The discount chain keeps its syntax; each term is read by the same rule.
    f->MAFAT->SetText("1.500,00");
    // The first term is readable and the second is not. The message quotes the whole chain, not
    // just the bad term.
    f->SCONTO->SetText("10+5x");
    f->NAV->Salva->Click();
    EXPECT_EQ(risposte->testi.back(), "Valore non valido: 10+5x") << "was saved as 10 %";
    EXPECT_EQ(f->frmStato(), zelvora::stInsert);
    EXPECT_TRUE(f->SCONTO->Focused());
    // A chain longer than the column is refused whole, never cut.
    f->SCONTO->SetText("10+10+10+10+10+10+10+10");
    // Eight two-digit terms and seven plus signs make 23 characters. Every term is valid, so only
    // the limit of 20 can refuse this chain.
    f->NAV->Salva->Click();
    EXPECT_EQ(risposte->testi.back(), "Lo sconto può avere al massimo 20 caratteri: 10+10+10+10+10+10+10+10");
    EXPECT_EQ(f->frmStato(), zelvora::stInsert);
    EXPECT_TRUE(f->SCONTO->Focused());
    EXPECT_EQ(Testo("select count(*) from CCC where RAG = 'Comune di Prova'"), "0");
    // One with a decimal term is stored whole (it was cut to "10+5,").
    f->SCONTO->SetText("10+5,5");
    f->NUMERIC1->SetText("1.500");
    // A public administration's office code has 6 characters: typed, it is kept.
    f->DestRag->SetText("Ufficio tecnico");
    // Typed in lower case, the code is expected in the table as UF3ABC.
    f->DestSdi->SetText("uf3abc");
    f->NuovaDestinazione();
    // No code is typed for this second destination, so one found on its row could only have come
    // from the first.
    f->DestRag->SetText("Biblioteca");
    f->NuovaDestinazione();
    f->NAV->Salva->Click();
    // The list may be empty when the save fails without a message, and back() on an empty vector
    // is undefined, hence the test before it.
    ASSERT_EQ(f->frmStato(), zelvora::stBrowse) << (risposte->testi.empty() ? "" : risposte->testi.back());
    const std::string k = std::to_string(f->Chiave());
    EXPECT_EQ(Importo("select MAFAT from CCC where ID_CLI = " + k), C("1500")) << "was 0";
    EXPECT_EQ(Importo("select NUMERIC1 from CCC where ID_CLI = " + k), C("1500")) << "was 1.50";
    EXPECT_EQ(Testo("select SCONTO from CCC where ID_CLI = " + k), "10+5,5");
    zelvora::TAmbienteRecord amb;
    amb.Dati = &dati;
    zelvora::rCCC letto;
    // Loading through the record class as well as by SQL would reveal a chain that is whole in the
    // column but cut when read.
    letto.Carica(amb, f->Chiave());
    EXPECT_EQ(letto.SCONTO(), "10+5,5") << "read back whole";
    EXPECT_EQ(Testo("select CODICE_UNIVOCO_UFFICIO from DESTINAS where RAG = 'Ufficio tecnico' and ID_CLI = " + k),
              "UF3ABC");
    EXPECT_EQ(Testo("select coalesce(CODICE_UNIVOCO_UFFICIO, '') from DESTINAS where RAG = 'Biblioteca' and ID_CLI = " + k),
              "")
        << "a 6-character code is not passed on to the next destination";
    // After the save the box shows the stored amount in the card's own format: typed as 1.500,00,
    // it returns with two decimals and no thousands point.
    EXPECT_EQ(f->MAFAT->Text(), "1500,00");
    delete f;
}

// The payment term's day and month boxes refuse what is no whole number, naming
// the box, instead of storing 0 (or leaving it as a prefix on leaving the box).
TEST_F(SchedeNumeri, PaymentTermRefusesDaysThatAreNoWholeNumber) {
    auto* f = dynamic_cast<zelvora::TFPagamenti*>(zelvora::CreaFinestraUnaVolta("TFPagamenti"));
    ASSERT_NE(f, nullptr);
    f->NAV->new_->Click();
    f->PAGAME->SetText("RB 30 gg");
    f->RATE->SetText("1");
    // The text begins with a readable 30, so a reader that stopped at the first bad character
    // would wrongly accept it.
    f->INIZ_GG->SetText("30x");
    f->NAV->Salva->Click();
    EXPECT_EQ(risposte->testi.back(), "Valore non valido per Inizio scadenza, giorni: 30x");
    EXPECT_EQ(f->frmStato(), zelvora::stInsert) << "refused: still being typed";
    EXPECT_EQ(Testo("select count(*) from PAGAMEN where PAGAME = 'RB 30 gg'"), "0");
    f->INIZ_GG->SetText("30");
    f->NAV->Salva->Click();
    ASSERT_EQ(f->frmStato(), zelvora::stBrowse);
    EXPECT_EQ(Testo("select INIZ_GG from PAGAMEN where ID_PAG = " + std::to_string(f->Chiave())), "30");
    delete f;
}

// The payment term's test page reads its amounts as every other box does.
TEST_F(SchedeNumeri, PaymentTermTestPageReadsTheTypedAmountsAndRefusesWhatItCannotRead) {
    auto* f = dynamic_cast<zelvora::TFPagamenti*>(zelvora::CreaFinestraUnaVolta("TFPagamenti"));
    ASSERT_NE(f, nullptr);
    f->NAV->new_->Click();
    f->PAGAME->SetText("Rimessa diretta");
    // With a single instalment, each accepted case below must list exactly one row, and the sum of
    // the rows equals the amount.
    f->RATE->SetText("1");
    f->NAV->Salva->Click();
    ASSERT_GT(f->Chiave(), 0);
    f->TestData->SetText("10/01/2026");
    // Each row gives two typed texts and the total expected on the labels: 1.000 and 220,50 make
    // 1.220,50. An empty second box counts as zero, so 1000.5 alone gives 1.000,50.
    const struct {
        const char *imponibile, *iva;
        const char* totale;  // null: refused
    } casi[] = {
        {"1.000,00", "220", "1.220,00"},  // was 220,00
        {"1.000", "220,50", "1.220,50"},
        {"1000.5", "", "1.000,50"},
        {"8x", "220", nullptr},
        {"1000", "1,500.00", nullptr},
    };
    // The cases share one form and their order matters: 8x follows an accepted case, so the
    // refusal must also clear the total and the instalment left by that calculation.
    for (const auto& c : casi) {
        const std::string caso = std::string(c.imponibile) + " + " + c.iva;
        f->TestImponibile->SetText(c.imponibile);
        f->TestIva->SetText(c.iva);
        // Messages pile up across cases, so the count before the click is what tells a new one
        // from an old one.
        const std::size_t messaggi = risposte->testi.size();
        f->CalcolaClick();
        if (c.totale) {
            EXPECT_EQ(risposte->testi.size(), messaggi) << caso << ": " << risposte->testi.back();
            EXPECT_EQ(f->lblImporto->Caption(), std::string("Importo ") + c.totale) << caso;
            EXPECT_EQ(f->lblSomma->Caption(), std::string("Totale ") + c.totale) << caso;
            EXPECT_EQ(f->lbRate->Items().Count(), 1) << caso;
        } else {
            ASSERT_GT(risposte->testi.size(), messaggi) << caso;
            // Picks the text the message should quote. Wrapping it in std::string compares
            // characters, not pointers. A new refused case with another bad first amount would
            // need this choice extended.
            const std::string rifiutato = std::string(c.imponibile) == "8x" ? "8x" : c.iva;
            EXPECT_EQ(risposte->testi.back(), "Valore non valido: " + rifiutato) << caso;
            EXPECT_EQ(f->lblImporto->Caption(), "Importo") << caso << ": no guessed sum";
            EXPECT_EQ(f->lbRate->Items().Count(), 0) << caso;
            EXPECT_EQ(f->lblSomma->Caption(), "") << caso;
        }
    }
    delete f;
}

}  // namespace
