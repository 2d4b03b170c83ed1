// Document templates: placeholders, the customer's values, storage and the rows a
// template puts into a document, on a copy of the template company.
#include <gtest/gtest.h>

#include "app/documents/U_TemplateDoc.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"

namespace zelvora {
namespace {

// The parse result is dereferenced unchecked, so each literal passed here must be a valid amount.
zel::Currency C(const char* t) { return *zel::Currency::TryParse(t); }

// Both lists hold a tag for the name, and the customer's must win: <NOME> becomes "Rossi Srl", not
// the template's "Bianchi". The cases also fix that letter case is ignored, that a known tag with
// an empty value leaves nothing ("Consegna a ."), and that an unknown tag stays in the text as
// typed.
TEST(TemplateDoc, PlaceholdersAreReplacedEverywhereAndCustomerTagsComeFirst) {
    const std::vector<TTagCliente> cliente{{1, "CCC", "Cliente", "RAG", "Nome", "Rossi Srl"},
                                           {2, "CCC", "Cliente", "LOCALITA", "Citta", ""}};
    const std::vector<TTagModello> modello{{1, 1, "nome", "Bianchi"}, {2, 1, "Mese", "marzo"}};
    const struct {
        const char *testo, *atteso;
    } casi[] = {
        {"Canone <Mese> per <NOME>, <nome>", "Canone marzo per Rossi Srl, Rossi Srl"},
        {"Consegna a <citta>.", "Consegna a ."},
        {"Nessun segnaposto <Altro>", "Nessun segnaposto <Altro>"},
        {"<MESE><mese>", "marzomarzo"},
    };
    for (const auto& c : casi) EXPECT_EQ(TestoElaborato(c.testo, cliente, modello), c.atteso) << c.testo;
}

class TemplateDocDb : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // The tags are cleared before the two inserts so that exactly these exist, with keys 1 and
        // 2 free. The first names its column in lower case ('rag'), the second in upper case.
        Esegui({
            "INSERT INTO CCC (ID_CLI, RAG, LOCALITA, ID_PAG, ID_PAG30) VALUES (8, 'Bianchi Srl', 'Como', 0, 0)",
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA) VALUES (501, 'Vite', 7) MATCHING (ID_AAA)",
            "DELETE FROM TMPL_CCC_TAG",  // the test's own customer tags
            "INSERT INTO TMPL_CCC_TAG (ID_TMPL_CCC_TAG, TABELLA, ALIAS_TABELLA, CAMPO, TAG) VALUES (1, 'CCC', 'Cliente', 'rag', 'Cliente')",
            "INSERT INTO TMPL_CCC_TAG (ID_TMPL_CCC_TAG, TABELLA, ALIAS_TABELLA, CAMPO, TAG) VALUES (2, 'CCC', 'Cliente', 'LOCALITA', 'Citta')",
        });
        doc.Rec = amb;
        doc.Attenzione = [this](const std::string& t) { avvisi.push_back(t); };
    }
    TAmbienteDocumento doc;
};

TEST_F(TemplateDocDb, ATemplateFilledForACustomerGoesIntoTheDocument) {
    // The model starts with key 0, and SalvaModello writes the new key back into m. It must
    // therefore be saved before the rows and tags that copy that key.
    TModelloDoc m{0, "Canone mensile", ""};
    SalvaModello(dati, m);
    ASSERT_GT(m.ID_TMPL_DOC, 0);
    TRigaModello libera;
    libera.ID_TMPL_DOC = m.ID_TMPL_DOC;
    libera.RL = "Assistenza <mese> per <cliente> di <CITTA>";
    libera.QTA = C("1");
    libera.PREZZO = C("80");
    SalvaRigaModello(dati, libera);
    TRigaModello articolo;
    articolo.ID_TMPL_DOC = m.ID_TMPL_DOC;
    articolo.ID_AAA = 501;
    articolo.QTA = C("3");
    articolo.PREZZO = C("2.5");
    SalvaRigaModello(dati, articolo);
    // ORD was never set here: saving gives the row its position, second after the free-text one.
    EXPECT_EQ(articolo.ORD, 2);
    TTagModello mese{0, m.ID_TMPL_DOC, "Mese", "aprile"};
    SalvaTagModello(dati, mese);
    // A template tag named as a customer tag is never applied.
    TTagModello ombra{0, m.ID_TMPL_DOC, "CLIENTE", "altro"};
    SalvaTagModello(dati, ombra);

    TAnteprimaModello a(amb);
    // The template and the customer are both chosen before Genera, which fills in the
    // placeholders: <mese> comes from the template's tag, <cliente> and <CITTA> from customer 8.
    a.Apri();
    a.ScegliModello(m.ID_TMPL_DOC);
    ASSERT_EQ(a.Righe().size(), 2u);
    EXPECT_EQ(a.Descrizione(1), "Vite");
    EXPECT_TRUE(a.ScegliCliente(8).empty());
    a.Genera();
    EXPECT_EQ(a.Descrizione(0), "Assistenza aprile per Bianchi Srl di Como");

    TDocumento d(doc);
    d.Nuovo(10, zel::EncodeDate(2026, 3, 10));  // the template's "Fattura"
    d.ImpostaCliente(8);
    EXPECT_TRUE(InserisciNelDocumento(d, a).empty());
    ASSERT_EQ(d.Righe().size(), 2u);
    EXPECT_EQ(d.Righe()[0].MEMO(), "Assistenza aprile per Bianchi Srl di Como");
    // Quantity times price, with no discount: 1 x 80 = 80 here, and 3 x 2.5 = 7.5 for the article
    // row.
    EXPECT_EQ(d.Righe()[0].IMPONIBILE(), C("80"));
    EXPECT_EQ(d.Righe()[1].ID_AAA(), 501);
    EXPECT_EQ(d.Righe()[1].IMPONIBILE(), C("7.5"));

    // Deleted with its rows and tags.
    CancellaModello(dati, m.ID_TMPL_DOC);
    // Counts can't be negative, so a zero sum means both tables are empty. They are counted whole,
    // so rows of another template would also fail this.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM TMPL_DOC_DET") + Intero("SELECT COUNT(*) FROM TMPL_DOC_TAG"), 0);
}

TEST_F(TemplateDocDb, ACustomerTagNamingNoColumnIsRefusedAndItsTableKeepsItsValues) {
    std::vector<TTagCliente> tag = TagClienti(dati);
    ASSERT_EQ(tag.size(), 2u);
    // The values are written into the tags in place; an empty result means no errors.
    ASSERT_TRUE(ValoriTagCliente(dati, tag, 8).empty());
    EXPECT_EQ(tag[0].VALORE, "Bianchi Srl");
    // A column text that is SQL, not a column: nothing runs, the values stay.
    tag[1].CAMPO = "RAG FROM CCC UNION SELECT PASSWORD";
    // Customer 0 is passed instead of 8, so the name still found in tag[0] is left from the first
    // call, not read again. One bad column holds back the valid tag of the same table too.
    const std::vector<std::string> errori = ValoriTagCliente(dati, tag, 0);
    ASSERT_EQ(errori.size(), 1u);
    EXPECT_NE(errori[0].find("non esiste nella tabella CCC"), std::string::npos);
    EXPECT_EQ(tag[0].VALORE, "Bianchi Srl");
}

}  // namespace
}  // namespace zelvora
