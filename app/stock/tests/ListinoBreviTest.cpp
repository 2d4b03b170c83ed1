// The distributor's XML price list on a template copy: what a product becomes,
// the date of the file's name, and a file refused or failing half way leaving
// nothing written.
#include <stdexcept>

#include "app/stock/U_ListinoBrevi.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora::test {
namespace {

// The eight digits after the prefix are day, month and year, so 15032021 is 15 March 2021. A name
// without them, with a letter among them or with an impossible date such as 31 February falls back
// to the date passed in and raises no error.
TEST(ListinoBreviFile, NameDateAndDroppedFiles) {
    const zel::TDateTime oggi = zel::EncodeDate(2026, 12, 19);
    EXPECT_EQ(DataListinoBrevi("/tmp/x/brvlist_15032021.xml", oggi), zel::EncodeDate(2021, 3, 15));
    EXPECT_EQ(DataListinoBrevi("brvlist.xml", oggi), oggi);
    EXPECT_EQ(DataListinoBrevi("brvlist_31022021.xml", oggi), oggi);  // no such day
    EXPECT_EQ(DataListinoBrevi("brvlist_1a032021.xml", oggi), oggi);
    // The extension may be in either case, but the prefix must be lower case, and it is looked for
    // in the file's own name, not in the folders above it.
    EXPECT_TRUE(FileListinoBrevi("/a/brvlist_15032021.XML"));
    EXPECT_FALSE(FileListinoBrevi("/a/BRVLIST_15032021.xml"));
    EXPECT_FALSE(FileListinoBrevi("/a/brvlist_15032021.txt"));
    EXPECT_FALSE(FileListinoBrevi("/brvlist/listino.xml"));
}

TEST(ListinoBreviFile, RefusedDocuments) {
    // This document is well formed and has its articoli element; what sets it apart is the DOCTYPE
    // with an entity, and it is refused.
    const char* dtd =
        "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaa\">]><l><articoli><p><codice>&a;</codice></p>"
        "</articoli></l>";
    EXPECT_THROW(LeggiListinoBrevi(dtd, "brvlist_1.xml"), EListinoBrevi);
    // Well-formed XML without an articoli element is an error too, not an empty price list.
    EXPECT_THROW(LeggiListinoBrevi("<l><altro/></l>", "brvlist_1.xml"), EListinoBrevi);
    EXPECT_THROW(LeggiListinoBrevi("<l><articoli>", "brvlist_1.xml"), EListinoBrevi);
    try {
        // A price must be a number to its last character: "1x" is not read as 1. The message
        // counts products from 1 and adds the code, so the entry can be found in the file.
        LeggiListinoBrevi("<l><articoli><p><codice>K1</codice><prezzo_netto>1x</prezzo_netto></p></articoli></l>",
                          "brvlist_1.xml");
        ADD_FAILURE();
    } catch (const EListinoBrevi& e) {
        EXPECT_STREQ(e.what(), "File brvlist_1.xml, prodotto 1 (codice K1): prezzo_netto non valido \"1x\"");
    }
}

TEST(ListinoBreviFile, ProductFields) {
    // The products are the children of articoli whatever their element is called: p here, articolo
    // in kListino.
    const auto p = LeggiListinoBrevi(
        "<l><articoli>"
        "<p><codice>ABCDEFGHIJKLMNOPQRSTUVWXYZ</codice><link>http://x</link><prezzo_listino>19,90</prezzo_listino>"
        "<prezzo_netto>12.34</prezzo_netto></p>"
        "<p><descrizione>senza codice</descrizione><link>http://y</link><prezzo_netto>1,5</prezzo_netto></p>"
        "</articoli></l>",
        "brvlist_1.xml");
    ASSERT_EQ(p.size(), 2u);
    // The 26 letters are cut to the first 20, A to T.
    EXPECT_EQ(p[0].Codice, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(p[0].Char1, "19,90");  // the list price replaces the link
    EXPECT_EQ(p[0].PrezzoNetto, C("12.34"));
    // A product without a code is still returned, marked by ConCodice, and it is left to the
    // import to pass over it.
    EXPECT_FALSE(p[1].ConCodice);
    EXPECT_EQ(p[1].Char1, "http://y");
    // Both the decimal comma, here 1,5, and the decimal point of the first product are understood.
    EXPECT_EQ(p[1].PrezzoNetto, C("1.5"));
}

// Sets up two default lists, 1 and 2, next to list 3, which is not one, and gives item 11 the code
// ESISTE so that a product can match an existing item. Importa reads the XML before it opens the
// unit of work, so a document that is refused does not touch the database.
class ListinoBrevi : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        // The default flag is cleared on all lists first; otherwise a default list of the template
        // would add price rows to the counts.
        Esegui({"UPDATE NOME_LISTINI SET PREDEFINITO = 0",
                "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, PREDEFINITO) VALUES (1, 'L1', 1) MATCHING (ID_LISTINO)",
                "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, PREDEFINITO) VALUES (2, 'L2', 1) MATCHING (ID_LISTINO)",
                "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, PREDEFINITO) VALUES (3, 'L3', 0) MATCHING (ID_LISTINO)",
                "UPDATE AAA SET CODA = 'ESISTE' WHERE ID_AAA = 11"});
    }
    TEsitoBrevi Importa(const std::string& xml) {
        const auto prodotti = LeggiListinoBrevi(xml, "brvlist_15032021.xml");
        TEsitoBrevi e;
        UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
            // 181 is the supplier that ends up in the new item's FOR_PRE. The date is passed on
            // its own and is not taken from the file name here.
            e = ImportaListinoBrevi(tr, {}, prodotti, {181, 1, 1, 1, 1}, zel::EncodeDate(2021, 3, 15));
        });
        return e;
    }
    std::int64_t Righe(const std::string& tabella) { return Intero("SELECT COUNT(*) FROM " + tabella); }
};

// The byte e0 is an accented a in the declared ISO-8859-1 and must reach the database as the UTF-8
// pair c3 a0. Brand and category differ in case between products, and so do the codes esiste and
// ESISTE. The last product has no code.
const char* kListino =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><listino><testa/><articoli>"
    "<articolo><codice>NB-1</codice><ean>8001234567890</ean><produttore>Acme</produttore>"
    "<categoria_merceologica_primaria>Informatica</categoria_merceologica_primaria>"
    "<categoria_merceologica_secondaria>Notebook</categoria_merceologica_secondaria>"
    "<descrizione>Portatile \xe0 15\"</descrizione><sconto>10%</sconto><prezzo_netto>450.50</prezzo_netto>"
    "<codiceproduttore>AC-15</codiceproduttore></articolo>"
    "<articolo><codice>esiste</codice><produttore>ACME</produttore>"
    "<categoria_merceologica_primaria>INFORMATICA</categoria_merceologica_primaria>"
    "<categoria_merceologica_secondaria>Mouse</categoria_merceologica_secondaria>"
    "<descrizione>Mouse</descrizione><prezzo_netto>7,25</prezzo_netto></articolo>"
    "<articolo><codice>ESISTE</codice><produttore>Acme</produttore>"
    "<categoria_merceologica_primaria>Informatica</categoria_merceologica_primaria>"
    "<categoria_merceologica_secondaria>Mouse</categoria_merceologica_secondaria>"
    "<descrizione>Mouse ottico</descrizione><prezzo_netto>8</prezzo_netto></articolo>"
    "<articolo><descrizione>Senza codice</descrizione></articolo>"
    "</articoli></listino>";

TEST_F(ListinoBrevi, CreatesAndUpdatesItemsWithBrandCategoryAndDefaultLists) {
    const std::int64_t contatore = Intero("SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'AAA'");
    const std::int64_t articoli = Righe("AAA"), marche = Righe("MARCA"), categorie = Righe("CAT");
    const TEsitoBrevi e = Importa(kListino);
    // Of the four products, NB-1 and esiste are new, ESISTE updates item 11, and the one without a
    // code is counted nowhere. Brands and categories, unlike codes, are matched without regard to
    // case.
    EXPECT_EQ(e.Importati, 2);  // NB-1 and "esiste" (codes are compared as they are)
    EXPECT_EQ(e.Aggiornati, 1);
    EXPECT_EQ(Righe("AAA"), articoli + 2);
    EXPECT_EQ(Righe("MARCA"), marche + 1) << "Acme, ACME: one brand";
    EXPECT_EQ(Righe("CAT"), categorie + 3) << "Informatica once, with Notebook and Mouse";
    const std::string nb = "(SELECT ID_AAA FROM AAA WHERE CODA = 'NB-1')";
    EXPECT_EQ(Testo("SELECT DES FROM AAA WHERE CODA = 'NB-1'"), "Portatile \xc3\xa0 15\"");
    EXPECT_EQ(Testo("SELECT CODN FROM AAA WHERE CODA = 'NB-1'"), "8001234567890");
    EXPECT_EQ(Valuta("SELECT ACQ FROM AAA WHERE CODA = 'NB-1'"), C("450.50"));
    EXPECT_EQ(Testo("SELECT CHAR2 || '|' || CHAR3 FROM AAA WHERE CODA = 'NB-1'"), "10%|AC-15");
    EXPECT_EQ(Intero("SELECT FOR_PRE FROM AAA WHERE CODA = 'NB-1'"), 181);
    // The item is placed in the secondary category, not in the primary one.
    EXPECT_EQ(Testo("SELECT D.D_BREVE FROM AAA A JOIN CAT_DES D ON D.ID_CAT = A.ID_CAT WHERE A.CODA = 'NB-1'"), "Notebook");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LISTINI_AAA WHERE ID_AAA = " + nb + " AND ID_LISTINO IN (1, 2)"), 2);
    // Two rows in lists 1 and 2 and two in all: list 3, which is not a default list, gets none.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LISTINI_AAA WHERE ID_AAA = " + nb), 2);
    EXPECT_EQ(Testo("SELECT DES FROM AAA WHERE ID_AAA = 11"), "Mouse ottico");
    EXPECT_EQ(Valuta("SELECT ACQ FROM AAA WHERE ID_AAA = 11"), C("8"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LISTINI_AAA WHERE ID_AAA = 11"), 0) << "an update adds no price rows";
    EXPECT_EQ(Intero("SELECT COUNT(DISTINCT N) FROM AAA WHERE CODA IN ('NB-1', 'esiste')"), 2);
    // The counter moves on by one for each new item; the update takes no number.
    EXPECT_EQ(Intero("SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'AAA'"), contatore + 2);

    const std::int64_t listini = Righe("LISTINI_AAA");
    // On the second run esiste is found as well, so all three products with a code are updates and
    // nothing is added.
    const TEsitoBrevi again = Importa(kListino);
    EXPECT_EQ(again.Importati, 0);
    EXPECT_EQ(again.Aggiornati, 3);
    EXPECT_EQ(Righe("AAA"), articoli + 2);
    EXPECT_EQ(Righe("LISTINI_AAA"), listini);
    EXPECT_EQ(Righe("CAT"), categorie + 3);
}

TEST_F(ListinoBrevi, AFailingProductLeavesNothingWritten) {
    const std::int64_t articoli = Righe("AAA"), marche = Righe("MARCA");
    // A trigger of ours refuses the second item as the database would refuse a bad row.
    Esegui({"CREATE EXCEPTION E_PROVA 'rifiutato'",
            "CREATE TRIGGER T_PROVA FOR AAA BEFORE INSERT AS BEGIN IF (NEW.CODA = 'NO') THEN EXCEPTION E_PROVA; END"});
    try {
        // The first product is valid and brings a new brand, so an item and a brand have been
        // written by the time the second is refused. Both counts must return to their starting
        // values.
        Importa("<l><articoli><p><codice>SI</codice><produttore>Nuova</produttore></p>"
                "<p><codice>NO</codice></p></articoli></l>");
        ADD_FAILURE();
    } catch (const EListinoBrevi& e) {
        // The database's refusal arrives as EListinoBrevi, with the product's position and code
        // added.
        EXPECT_NE(std::string(e.what()).find("prodotto 2 (codice NO)"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Righe("AAA"), articoli);
    EXPECT_EQ(Righe("MARCA"), marche);
}

}  // namespace
}  // namespace zelvora::test
