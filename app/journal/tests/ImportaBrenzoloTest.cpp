// The marketplace order file on a template copy: its records, buyers and items
// matched, the documents with their goods and charges, a buyer made once per file.
#include <gtest/gtest.h>

#include <fstream>

#include "app/journal/U_ImportaBrenzolo.h"
#include "app/journal/testing/FixturePN.h"

namespace zelvora::test {
namespace {

TEST(BrenzoloCampi, CodesAndNotesFollowTheirRules) {
    const std::vector<TImpostazioniBrenzolo::TRiga> prefissi{{1, "abc", 0}, {2, "X", 0}};
    // The prefix is found whatever its case, and the underscore goes with it while the hyphen
    // stays.
    EXPECT_EQ(CodiceDaSku("ABC_12-X", {{1, "abc", 0}}), "12-X");
    // Once the first abc is removed, "_abc_1" loses its underscores and is put in capitals.
    EXPECT_EQ(CodiceDaSku("abc_abc_1", {{1, "ABC", 0}}), "ABC1");  // the first occurrence only
    // Both prefixes are applied in turn, wherever they stand: X at the start, ABC at the end.
    EXPECT_EQ(CodiceDaSku("X1_ABC", prefissi), "1");
    std::string n, m, t;
    DividiNote("CONSEGNA AL PIANO;EBAY;TX9", n, m, t);
    EXPECT_EQ(n + "|" + m + "|" + t, "CONSEGNA AL PIANO|EBAY|TX9");
    // The same three strings are passed again, so the empty market and transaction prove that the
    // old values are cleared.
    DividiNote("SOLO NOTA", n, m, t);
    EXPECT_EQ(n + "|" + m + "|" + t, "SOLO NOTA||");
}

// The fixture prepares what the import matches against: items, settings and an order file. Reading
// the file only matches and flags; the documents, customers and new items are written by the later
// creation step.
class ImportaBrenzoloTest : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        // Items at the template's 22 % (7) and 10 % (8); the orders become the template's invoices (10).
        Esegui({"INSERT INTO AAA (ID_AAA, CODA, DES, ID_IVA) VALUES (9501, 'SPED', 'Spedizione', 7)",
                "INSERT INTO AAA (ID_AAA, CODA, DES, ID_IVA) VALUES (9502, '12-X', 'Maglia', 7)",
                "INSERT INTO AAA (ID_AAA, CODA, DES, ID_IVA) VALUES (9503, 'LIBRO', 'Libro', 8)"});
        // Setting 1 is the document type the orders become, setting 2 the item that carries the
        // charges.
        ScriviImpostazioneBrenzolo(amb, 1, 10);
        ScriviImpostazioneBrenzolo(amb, 2, 9501);
        // 'P' maps a payment name in the file to a payment term, 'C' lists a prefix to strip from
        // the item codes.
        ScriviRigaBrenzolo(amb, 'P', {0, "PayPal", 2});
        ScriviRigaBrenzolo(amb, 'C', {0, "abc", 0});
        file = (Company().Folder() / "ordini.csv").string();
        // Binary mode keeps the \r\n endings as written on every platform. An h record is an order
        // and an r record an item, tied to its order by the number in its last field; the x record
        // must be skipped. The stream is a temporary, so the file is closed at the end of the
        // statement.
        std::ofstream(file, std::ios::binary)
            << "h|1001|15/03/2024|Mario Bianchi|Via Roma 1|Scala B|00100|Roma|RM|IT|333123|m@x.it|||PayPal|10.00|"
               "120.00|0|0|0|Consegna al piano;EBAY;TX9|true|B1\r\n"
               "r|ABC_12-X|Maglia|2|55.00|x|1001\r\n"
               "r|zz_nuovo|Cappello nuovo|1|12.20|x|1001\r\n"
               "h|1002|16/03/2024|Mario Bianchi|Via Roma 1||00100|Roma|RM|IT||||||0|0|0|0|0||true|B1\r\n"
               "r|LIBRO|Libro|1|14.00|x|1002\r\n"
               "x|ignorato\r\n"
               "h|1003|17/03/2024|Rossi|||||||||||Bonifico|0|0|0|0|0||true|B2\r\n"
               "r|abc12-X|Maglia|1|55|x|1003\r\n";
    }
    std::string file;
};

TEST_F(ImportaBrenzoloTest, OrdersBecomeDocumentsWithTheirBuyersItemsAndCharges) {
    const TImpostazioniBrenzolo imp = LeggiImpostazioniBrenzolo(amb);
    ASSERT_EQ(imp.ID_NOMEDOC, 10);
    ASSERT_EQ(imp.Pagamenti.size(), 1u);
    TFileBrenzolo f = LeggiFileBrenzolo(amb, imp, file);
    ASSERT_EQ(f.Ordini.size(), 3u);
    ASSERT_EQ(f.Righe.size(), 4u);
    EXPECT_EQ(f.Ordini[0].NOME_COMPRATORE, "MARIO BIANCHI");
    EXPECT_EQ(f.Ordini[0].ID_PAG, 2);
    EXPECT_EQ(f.Ordini[0].MarketPlace, "EBAY");
    // Mario Bianchi matches no customer and is only flagged here, while Rossi is found as customer
    // 7.
    EXPECT_TRUE(f.Ordini[0].Cliente_nuovo);
    EXPECT_EQ(f.Ordini[2].ID_CLI, 7);
    EXPECT_EQ(f.Righe[0].ID_AAA, 9502);
    EXPECT_EQ(f.Righe[1].COD, "ZZNUOVO");
    // ZZNUOVO matches no item, so it is flagged for creation, which also raises ArticoliNuovi for
    // the whole file.
    EXPECT_TRUE(f.Righe[1].Articolo_nuovo);
    EXPECT_TRUE(f.ArticoliNuovi);
    // abc12-X has no underscore, yet reaches the same item as ABC_12-X.
    EXPECT_EQ(f.Righe[3].ID_AAA, 9502);

    // An empty list means that no order reported a problem.
    EXPECT_EQ(CreaDocumentiBrenzolo(amb, imp, f), std::vector<std::string>{});
    // One customer for the buyer's two orders, with the placeholder VAT number, its destination and contacts.
    EXPECT_EQ(Intero("Select Count(*) From CCC Where RAG = 'MARIO BIANCHI'"), 1);
    const std::string cli = std::to_string(Intero("Select ID_CLI From CCC Where RAG = 'MARIO BIANCHI'"));
    EXPECT_EQ(Testo("Select PIVA From CCC Where ID_CLI = " + cli), "IT  00000000000");
    // The second address line, "Scala B", becomes a destination of its own, stored in capitals.
    EXPECT_EQ(Intero("Select Count(*) From DESTINAS Where INDI = 'SCALA B' And ID_CLI = " + cli), 1);
    EXPECT_EQ(Intero("Select Count(*) From TELEFONI Where NUM = '333123' And ID_CHI = " + cli), 1);
    EXPECT_EQ(Intero("Select Count(*) From DOCMAST Where ID_NOMEDOC = 10 And ID_CLI = " + cli), 2);
    EXPECT_EQ(Testo("Select CODA From AAA Where DES = 'CAPPELLO NUOVO'"), "ZZNUOVO");
    const std::string doc = std::to_string(Intero("Select ID_DOC From DOCMAST Where ID_NOMEDOC = 10 And NUMDOC = 1001"));
    EXPECT_EQ(Intero("Select ID_PAG From DOCMAST Where ID_DOC = " + doc), 2);
    EXPECT_EQ(Testo("Select MARKETPLACE || '/' || TRANS_PAYPAL From DOCMAST_AGG Where ID_DOC = " + doc), "EBAY/TX9");
    // The charge of 10.00 at 22 %: 8.20 taxable, 10.00 with VAT.
    EXPECT_EQ(Valuta("Select IMPONIBILE From DOCDET Where ID_AAA = 9501 And ID_DOC = " + doc), C("8.20"));
    EXPECT_EQ(Valuta("Select IMPORTO From DOCDET Where ID_AAA = 9501 And ID_DOC = " + doc), C("10"));
    // Two pieces at 55.00 with VAT make 110.00, and 110 / 1.22 = 90.16.
    EXPECT_EQ(Valuta("Select IMPONIBILE From DOCDET Where ID_AAA = 9502 And ID_DOC = " + doc), C("90.16"));
    // The book's price is net of its own rate, not of 22 %.
    const std::string libro = std::to_string(Intero("Select ID_DOC From DOCMAST Where ID_NOMEDOC = 10 And NUMDOC = 1002"));
    EXPECT_EQ(Valuta("Select IMPORTO From DOCDET Where ID_DOC = " + libro), C("14"));
    // 14 / 1.10 = 12.73; at 22 % it would have been 11.48.
    EXPECT_EQ(Valuta("Select IMPONIBILE From DOCDET Where ID_DOC = " + libro), C("12.73"));
    // Read again, the orders are there already.
    const TFileBrenzolo g = LeggiFileBrenzolo(amb, imp, file);
    for (const TOrdineBrenzolo& o : g.Ordini) {
        EXPECT_TRUE(o.Ordine_Presente) << o.ID_ORDINE;
        // An order found among the documents is switched off for import, so reading the same file
        // twice does not offer it again.
        EXPECT_FALSE(o.Importa) << o.ID_ORDINE;
    }
}

}  // namespace
}  // namespace zelvora::test
