// The school-fee sheet on a template copy: the columns read, parents and pupils
// found or added, one invoice per row with a line per amount, rows without parent
// or with an invoice already there left out, and the schools' settings file.
#include <gtest/gtest.h>

#include "app/journal/U_importaQuilvane.h"
#include "app/journal/testing/FixturePN.h"

namespace zelvora::test {
namespace {

class ImportaQuilvaneTest : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        Esegui({"INSERT INTO AAA (ID_AAA, CODA, DES, CCO, ID_IVA) VALUES (9301, 'ISCR', 'Iscrizione anno', '900102', 7)",
                "INSERT INTO AAA (ID_AAA, CODA, DES, CCO, ID_IVA) VALUES (9302, 'MENSA', 'Buoni pasto', '900201', 7)",
                "INSERT INTO DESTINAS (ID_CLI, RAG) VALUES (7, 'LUCA ROSSI')"});
        scuola.SCUOLA = "Primaria";
        scuola.Voce(TVoceScuola::Retta).CCO = "900101";
        ImpostaArticoloScuola(amb, scuola.Voce(TVoceScuola::Iscrizione), 9301);
        ImpostaArticoloScuola(amb, scuola.Voce(TVoceScuola::BuoniPasto), 9302);
    }
    TFoglio Foglio() {
        return {{"Numero", "Genitore", "", "Indirizzo", "Cod. fisc.", "Alunno", "Desc. retta", "Retta", "Iscrizione",
                 "Pasto", "Spese", "Accessori"},
                {"101", "Mario Rossi", "", "Via Roma 1", "RSSMRA80A01H501U", "LUCA ROSSI", "Retta di marzo", "1.250,00",
                 "50", "", "0", "12,50"},
                {"102", "Mario Rossi", "", "Via Roma 1", "RSSMRA80A01H501U", "ANNA ROSSI", "", "300,00", "", "", "", ""},
                {"103", "Ignoto", "", "", "XXXXXX00X00X000X", "PIERO", "", "10", "", "", "", ""},
                {"104", "Mario Rossi", "", "", "RSSMRA80A01H501U", "LUCA ROSSI", "", "0", "0", "0", "0", "0"}};
    }
    TScuola scuola;
};

TEST_F(ImportaQuilvaneTest, EachRowBecomesAnInvoiceOfItsAmountsOnce) {
    std::vector<TRigaQuilvane> righe = RigheQuilvane(Foglio());
    ASSERT_EQ(righe.size(), 4u);
    EXPECT_EQ(righe[0].RETTA, C("1250"));
    EXPECT_EQ(righe[0].ACCESSORI, C("12.5"));
    EXPECT_EQ(righe[0].DESC_RETTA, "Retta di marzo");
    CompletaRigheQuilvane(amb, righe);
    EXPECT_EQ(righe[0].ID_CLI, 7);
    EXPECT_EQ(righe[2].ID_CLI, 0);
    // The pupil already there is found; the new one is added while reading.
    EXPECT_EQ(righe[0].ID_DES, righe[3].ID_DES);
    EXPECT_EQ(Intero("Select Count(*) From DESTINAS Where ID_CLI = 7 And RAG = 'ANNA ROSSI'"), 1);
    EXPECT_EQ(righe[1].ID_DES, Intero("Select ID_DES From DESTINAS Where RAG = 'ANNA ROSSI'"));
    Esegui({"INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, NUMDOC, ID_CLI) VALUES (9400, 10, 102, 7)"});
    CompletaRigheQuilvane(amb, righe);
    EXPECT_EQ(righe[1].ID_DOC, 9400);

    const TEsitoQuilvane e = CreaFattureQuilvane(amb, scuola, zel::EncodeDate(2024, 3, 31), 7, righe);
    EXPECT_EQ(e.Create, 2);  // 101 and 104; 102 is there, 103 has no parent
    EXPECT_EQ(e.Saltate, std::vector<std::string>{
                             "Fattura 103: nessun cliente con codice fiscale \"XXXXXX00X00X000X\" (Ignoto)"});
    // The rows know their invoices at once: a second run makes nothing.
    EXPECT_GT(righe[0].ID_DOC, 0);
    EXPECT_EQ(CreaFattureQuilvane(amb, scuola, zel::EncodeDate(2024, 3, 31), 7, righe).Create, 0);
    const std::string doc = std::to_string(righe[0].ID_DOC);
    EXPECT_EQ(Intero("Select ID_DES From DOCMAST Where ID_DOC = " + doc), righe[0].ID_DES);
    // The tuition as a free row with its description, enrolment and meals' items, the accessory services free.
    EXPECT_EQ(Intero("Select Count(*) From DOCDET Where ID_DOC = " + doc), 3);
    EXPECT_EQ(Testo("Select MEMO From DOCDET Where ID_DOC = " + doc + " And ID_AAA = -1 And CCO = '900101'"),
              "Retta di marzo");
    EXPECT_EQ(Intero("Select Count(*) From DOCDET Where ID_DOC = " + doc + " And ID_AAA = 9301 And MEMO = 'ISCRIZIONE'"), 1);
    EXPECT_EQ(Testo("Select MEMO From DOCDET Where ID_DOC = " + doc + " And ID_AAA = -1 And CCO Is Distinct From '900101'"),
              "Spese accessorie");
    // All five amounts 0: an invoice without lines.
    EXPECT_EQ(Intero("Select Count(*) From DOCDET Where ID_DOC = " + std::to_string(righe[3].ID_DOC)), 0);
}

// The template's free-row VAT setting is 0 (none): the lines take the item's code or
// the items' default (22 %) under the customer's treatment, never a code 0; a company
// without either gets no invoice and is told which setting to fill.
TEST_F(ImportaQuilvaneTest, WithoutTheFreeRowVatSettingTheLinesTakeTheItemsCode) {
    Esegui({"UPDATE AAA SET ID_IVA = 10 WHERE ID_AAA = 9302"});
    std::vector<TRigaQuilvane> righe = RigheQuilvane(Foglio());
    righe.resize(2);
    righe[1].RETTA = zel::Currency();
    righe[1].PASTO = C("20");
    CompletaRigheQuilvane(amb, righe);
    const TEsitoQuilvane e = CreaFattureQuilvane(amb, scuola, zel::EncodeDate(2024, 3, 31), 0, righe);
    EXPECT_EQ(e.Create, 2);
    EXPECT_TRUE(e.Saltate.empty());
    const std::string doc = std::to_string(righe[0].ID_DOC);
    const struct {
        const char* righe;
        int iva;
        const char* importo;
    } casi[] = {
        {"ID_AAA = -1 And MEMO = 'Retta di marzo'", kIva22, "1525"},  // free row: the items' default 22 %
        {"ID_AAA = 9301", kIva22, "61"},                               // the item's own 22 %
        {"MEMO = 'Spese accessorie'", kIva22, "15.25"},
    };
    for (const auto& c : casi) {
        const std::string dove = " From DOCDET Where ID_DOC = " + doc + " And " + c.righe;
        EXPECT_EQ(Intero("Select ID_IVA" + dove), c.iva) << c.righe;
        EXPECT_EQ(Valuta("Select IMPORTO" + dove), C(c.importo)) << c.righe;
    }
    // The meals' item keeps its 4 %.
    EXPECT_EQ(Intero("Select ID_IVA From DOCDET Where ID_AAA = 9302 And ID_DOC = " + std::to_string(righe[1].ID_DOC)),
              10);
    // An exempt customer: its treatment replaces the rate, as in the document editor.
    EXPECT_EQ(IvaRigaQuilvane(amb, 0, 0, 14), 14);
    EXPECT_EQ(IvaRigaQuilvane(amb, kIva10, 10, 14), kIva10) << "a code set for free rows is taken as it is";

    Esegui({"UPDATE AAA_DEFAULT SET ID_IVA = NULL", "DELETE FROM DOCDET", "DELETE FROM DOCMAST"});
    CompletaRigheQuilvane(amb, righe);
    const TEsitoQuilvane senza = CreaFattureQuilvane(amb, scuola, zel::EncodeDate(2024, 3, 31), 0, righe);
    EXPECT_EQ(senza.Create, 1) << "the row of item lines only is invoiced";
    EXPECT_EQ(senza.Saltate, std::vector<std::string>{"Fattura 101: " + std::string(MsgQuilvaneSenzaIva)});
    EXPECT_EQ(Intero("Select Count(*) From DOCMAST Where NUMDOC = 101"), 0);
}

TEST_F(ImportaQuilvaneTest, TheSchoolsAreKeptInTheirFileAndABadAmountIsNamed) {
    const std::string file = (Company().Folder() / kFileScuole).string();
    EXPECT_TRUE(LeggiScuole(file).empty());
    scuola.ID = 1;
    scuola.SCUOLA = "Primaria \"Verdi\" & C.";
    ScriviScuole(file, {scuola});
    const std::vector<TScuola> lette = LeggiScuole(file);
    ASSERT_EQ(lette.size(), 1u);
    EXPECT_EQ(lette[0].SCUOLA, scuola.SCUOLA);
    EXPECT_EQ(lette[0].Voce(TVoceScuola::Iscrizione).ID_AAA, 9301);
    EXPECT_EQ(lette[0].Voce(TVoceScuola::Iscrizione).DES, "Iscrizione anno");
    EXPECT_EQ(lette[0].Voce(TVoceScuola::BuoniPasto).CCO, "900201");
    TFoglio f = Foglio();
    f[2][8] = "3x";
    try {
        RigheQuilvane(f);
        ADD_FAILURE() << "read";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cella I3: importo non valido \"3x\"");
    }
}

}  // namespace
}  // namespace zelvora::test
