// The clipboard payload of a sales document and of a supplier order, read back as
// rows of another sales document, on a copy of the template company.
#include <gtest/gtest.h>

#include "app/records/U_Appunti.h"
#include "app/records/testing/Fixture.h"
#include "platform/db/Transaction.h"

namespace zelvora::test {
namespace {

// Within this unnamed namespace it hides the fixture's function of the same name. The result is
// dereferenced at once, so pass only text that parses as an amount.
zel::Currency C(const char* t) { return *zel::Currency::TryParse(t); }

class AppuntiTest : public RecordTest {
protected:
    // Document 100 has a priced row for item 10 and a free text row marked by item -1. The priced
    // row carries an invoice key and a QLORDA of 1, values a pasted row must drop, and code S,
    // which differs from the target's C.
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({
            "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CLIENTE) VALUES (50, 'Negozio', 0) MATCHING (ID_LISTINO)",
            "INSERT INTO AAA (ID_AAA, N, DES, ID_IVA, CCO, ACQ, IMBAL, PESO, ID_UM, D) VALUES (10, 10, 'Vite', 7, '580100', 4, 2, 0.5, 1, 0)",
            "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO, PROVV) VALUES (9050, 50, 10, 10, 5)",
            // A new customer's VAT code 7: no treatment, each row keeps its own.
            "INSERT INTO CCC (ID_CLI, RAG, ID_IVA, ID_LISTINO) VALUES (7, 'Rossi', 7, 50)",
            "INSERT INTO DOCMAST (ID_DOC, ID_CLI, CS) VALUES (100, 7, 'S')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, ID_IVA, CS, PREZZO, QUANTITA, IMPONIBILE, IMPORTO, ID_FATT, "
            "QLORDA, ORD, SCONTO) VALUES (1001, 100, 10, 7, 'S', 12.5, 2, 25, 30.5, 55, 1, 1, '10+5')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, ID_IVA, CS, MEMO, ORD) "
            "VALUES (1002, 100, -1, 8, 'S', 'Nota a]]>b: è così', 2)",
        });
    }
    std::string Copia(int id, const std::vector<TColonnaAggiuntiva>& agg = {}) {
        std::string t;
        Lettura(dati, [&](zel::db::Transaction& tr) { t = CopiaDocumento(tr, id, agg); });
        return t;
    }
    TIncollaDocumento Incolla(const std::string& testo, int ordMassimo,
                              const std::vector<TColonnaAggiuntiva>& agg = {}) {
        TIncollaDocumento e;
        Lettura(dati, [&](zel::db::Transaction& tr) {
            // The target is a document with key 0 for customer 7. OrdMassimo is the highest
            // position already taken there, so pasted rows are numbered from the next one.
            TDestinazioneIncolla d = DestinazioneIncolla(tr, 0, 7);
            d.CS = "C";
            d.OrdMassimo = ordMassimo;
            e = RigheDocumentoDaAppunti(amb, tr, testo, d, agg);
        });
        return e;
    }
};

TEST_F(AppuntiTest, ADocumentsRowsComeBackAfterTheTargetsRowsAsTheyWere) {
    const std::string testo = Copia(100);
    EXPECT_EQ(TipoAppunti(testo), TTipoAppunti::Documento);
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(testo.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DOCUMENTO>\r\n<DOCMAST>\r\n", 0), 0u);
    // Text in UTF-8 as declared, a "]]>" inside split across two sections; a decimal
    // comma without trailing zeros beyond the column's scale; null as nothing.
    EXPECT_NE(testo.find("<memo><![CDATA[Nota a]]]]><![CDATA[>b: è così]]></memo>"), std::string::npos);
    EXPECT_NE(testo.find("<quantita>2,0000</quantita>"), std::string::npos);
    EXPECT_NE(testo.find("<id_lotto></id_lotto>"), std::string::npos);

    const TIncollaDocumento e = Incolla(testo, 3);
    ASSERT_TRUE(e.Errori.empty());
    ASSERT_EQ(e.Righe.size(), 2u);
    const rDOCDET& a = e.Righe[0].Riga;
    const rDOCDET& b = e.Righe[1].Riga;
    // With 3 as the highest position in the target, the two rows take 4 and 5.
    EXPECT_EQ(a.ORD(), 4);
    EXPECT_EQ(b.ORD(), 5);
    EXPECT_EQ(a.ID_DOCDET(), 0) << "a new row";
    EXPECT_EQ(a.CS(), "C") << "the target's movement code";
    EXPECT_EQ(a.ID_FATT(), 0) << "not invoiced";
    EXPECT_EQ(a.QLORDA(), zel::Currency());
    EXPECT_EQ(a.PREZZO(), 12.5);
    // Amounts are carried over, not worked out again: 2 at 12.5 with 10+5 off would give 21.375,
    // while the source row says 25.
    EXPECT_EQ(a.IMPONIBILE(), C("25"));
    EXPECT_EQ(a.SCONTO(), "10+5");
    EXPECT_EQ(b.ID_AAA(), -1);
    EXPECT_EQ(b.MEMO(), "Nota a]]>b: è così");
    // The text row keeps its own VAT code, 8, because the customer's code 7 imposes no treatment.
    EXPECT_EQ(b.ID_IVA(), kIva10);
}

TEST_F(AppuntiTest, ASupplierOrderRowIsPricedAgainForTheDocumentsCustomer) {
    // The order says price 7 while the customer's list says 10, so the result shows which was
    // used. Item -5 points to the text in RL with the same key, and the firm's code 8 differs from
    // the real item's 7.
    Esegui({"INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD) VALUES (80, 1, 12)",
            "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, PREZZO, SCONTOCAL, SCONTO) VALUES (81, 80, 10, 3, 7, 10, '10')",
            "INSERT INTO RL (ID_RL, RL) VALUES (-5, 'Trasporto urgente')",
            "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN) VALUES (82, 80, -5, 1)",
            "UPDATE APP SET VARIE = '8' WHERE ID = 68",  // the firm's VAT code of free rows: "Iva 10%"
            "UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (5, '2') MATCHING (ID)"});
    std::string testo;
    Lettura(dati, [&](zel::db::Transaction& tr) { testo = CopiaOrdineFornitore(tr, 80); });
    EXPECT_EQ(TipoAppunti(testo), TTipoAppunti::OrdineFornitore);
    const TIncollaDocumento e = Incolla(testo, 0);
    ASSERT_EQ(e.Righe.size(), 2u);
    // 10.00 on the customer's list, 3 pieces, 10 % off, 22 % VAT, 5 % commission.
    const rDOCDET& r = e.Righe[0].Riga;
    EXPECT_EQ(r.PREZZO(), 10.0) << "the list's price, not the order's";
    // 3 pieces at 10.00 make 30.00, less 10 % is 27.00. VAT of 5.94 brings it to 32.94, one piece
    // with VAT is 12.2, and the commission is 5 % of 27.00, that is 1.35.
    EXPECT_EQ(r.IMPONIBILE(), C("27.00"));
    EXPECT_EQ(r.IMPORTO(), C("32.94"));
    EXPECT_EQ(r.PREZZOIVATO(), 12.2);
    EXPECT_EQ(r.PROV(), C("1.35"));
    EXPECT_EQ(r.ID_IVA(), kIva22);
    // 50 is the key of the customer's price list, the one that supplied the price.
    EXPECT_EQ(r.FIX(), 50);
    // A part-filled package counts as a whole one: 3 pieces in packages of 2 need 2. The weight
    // follows the pieces, 3 times 0.5.
    EXPECT_EQ(r.COLLI(), 2) << "packages of 2";
    EXPECT_EQ(r.TOT_PESO(), C("1.5"));
    EXPECT_EQ(r.CS(), "C");
    EXPECT_EQ(r.ORD(), 1);
    // The free-text row: its text, the free rows' VAT code, nothing priced.
    const rDOCDET& l = e.Righe[1].Riga;
    // The negative key of the text is not kept: the row becomes an ordinary free row with item -1
    // and the text in its memo.
    EXPECT_EQ(l.ID_AAA(), -1);
    EXPECT_EQ(l.MEMO(), "Trasporto urgente");
    EXPECT_EQ(l.ID_IVA(), kIva10);
    EXPECT_EQ(l.IMPORTO(), zel::Currency());
}

// A customer without a VAT treatment (the card's default): the pasted row keeps
// its item's code, as a row typed in the editor does; 0 would lose its VAT.
TEST_F(AppuntiTest, ARowPastedForACustomerWithoutTreatmentKeepsItsItemsVatCode) {
    // This customer differs from customer 7 in its VAT code, 0 instead of 7; the price list is the
    // same.
    Esegui({"INSERT INTO CCC (ID_CLI, RAG, ID_IVA, ID_LISTINO) VALUES (9, 'Verdi', 0, 50)",
            "INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD) VALUES (80, 1, 12)",
            "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, PREZZO) VALUES (81, 80, 10, 3, 7)"});
    TIncollaDocumento e;
    Lettura(dati, [&](zel::db::Transaction& tr) {
        TDestinazioneIncolla d = DestinazioneIncolla(tr, 0, 9);
        d.CS = "C";
        e = RigheDocumentoDaAppunti(amb, tr, CopiaOrdineFornitore(tr, 80), d, {});
    });
    ASSERT_EQ(e.Righe.size(), 1u);
    EXPECT_EQ(e.Righe[0].Riga.ID_IVA(), kIva22);
    // No discount on this order row: 3 at 10.00 is 30.00, plus 6.60 of VAT.
    EXPECT_EQ(e.Righe[0].Riga.IMPORTO(), C("36.60"));
}

TEST_F(AppuntiTest, ExtraColumnsGoByNameAndARowTheCompanyCannotTakeIsLeftOutAndSaid) {
    // The new column is committed by itself, before the next call prepares a statement that names
    // it.
    Esegui({"ALTER TABLE DOCDET_AGG ADD NOTA_RIGA VARCHAR(40)"});
    Esegui({"INSERT INTO DOCDET_AGG (ID_DOCDET_AGG, ID_DOCDET, NOTA_RIGA) VALUES (1, 1001, 'fragile')"});
    TColonnaAggiuntiva nota;
    nota.Nome = "NOTA_RIGA";
    const std::string testo = Copia(100, {nota});
    // The tag is the column's name in lower case, while the pasted row below is looked up by the
    // name as defined.
    EXPECT_NE(testo.find("<nota_riga><![CDATA[fragile]]></nota_riga>"), std::string::npos);

    const TIncollaDocumento e = Incolla(testo, 0, {nota});
    ASSERT_EQ(e.Righe.size(), 2u);
    EXPECT_EQ(e.Righe[0].Aggiuntivi.at("NOTA_RIGA"), "fragile");

    // A target without that column, and one without the item: the rows are left out, each said.
    Esegui({"DELETE FROM DOCDET WHERE ID_DOCDET = 1001", "DELETE FROM AAA WHERE ID_AAA = 10"});
    // No extra columns are passed, so even the free row is refused: its payload names NOTA_RIGA
    // too. That makes two errors for two rows.
    const TIncollaDocumento senza = Incolla(testo, 0);
    EXPECT_TRUE(senza.Righe.empty());
    ASSERT_EQ(senza.Errori.size(), 2u);
    EXPECT_NE(senza.Errori[0].find("NOTA_RIGA"), std::string::npos);
    // With the column known again, only the row of item 10 fails. Item -1 needs no item in the
    // archive, so the free row is still returned, and the error counts rows from 1.
    const TIncollaDocumento articolo = Incolla(testo, 0, {nota});
    ASSERT_EQ(articolo.Righe.size(), 1u) << "the free row still comes";
    ASSERT_EQ(articolo.Errori.size(), 1u);
    EXPECT_EQ(articolo.Errori[0], "Riga 1: l'articolo 10 non esiste in questa azienda");
}

TEST_F(AppuntiTest, AMalformedPayloadIsRefusedAndAnotherKindGivesNothing) {
    // Text cut off in the middle of a row throws, so no partial list of rows comes back.
    EXPECT_ANY_THROW(Incolla("<?xml version=\"1.0\"?>\r\n<DOCUMENTO>\r\n<DOCDET><row>", 0));
    std::string articolo;
    Lettura(dati, [&](zel::db::Transaction& tr) { articolo = CopiaArticolo(tr, 10); });
    // An item's payload is well formed but of another kind: the result is an empty list, without
    // an exception.
    EXPECT_TRUE(Incolla(articolo, 0).Righe.empty());
    EXPECT_EQ(FormatoAppunti(TTipoAppunti::OrdineFornitore), std::string("ORDINE_FORNITORI_STR"));
}

}  // namespace
}  // namespace zelvora::test
