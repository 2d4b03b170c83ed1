// Handheld-terminal files read into preview rows, and the rows carried into a
// goods movement and a sales document saved on a copy of the template company.
#include <gtest/gtest.h>

#include <fstream>

#include "app/documents/U_Documento.h"
#include "app/documents/U_ImportaTerminale.h"
#include "app/records/testing/Fixture.h"
#include "app/stock/U_CaricoMerci.h"
#include "platform/core/DateTime.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

using test::C;

// An unreadable text gives nullopt, while an empty one is a valid 0, so the caller can tell a
// blank field from a broken one. The point never groups thousands: "1.500" is one and a half. A
// second separator, as in "1,2,3", makes the text unreadable instead of being skipped.
TEST(QuantitaTerminale, PointAndCommaBothMarkTheDecimals) {
    struct Caso {
        const char* testo;
        std::optional<zel::Currency> attesa;
    } casi[] = {
        {"1.5", C("1.5")}, {"1,5", C("1.5")}, {"  3 ", C("3")}, {"", C("0")}, {"000012", C("12")},
        {"1.500", C("1.5")}, {"x2", std::nullopt}, {"1,2,3", std::nullopt},
    };
    for (const Caso& k : casi) EXPECT_EQ(QuantitaTerminale(k.testo), k.attesa) << k.testo;
}

// The template's "Fattura" (10); the items carry its "Iva 22%" (7).
constexpr int kFattura = 10;

// Item 811 has D = 1 and item 810 has D = 0. The fixed formats find both, while the CUSTOM reader
// matches only 810, so changing D here alters what several tests expect.
class ImportaTerminale : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({
            "INSERT INTO CCC (ID_CLI, RAG, CCON, PIVA, ID_PAG, ID_PAG30) VALUES (8, 'Bianchi Srl', '3000000008', '01234567890', 0, 0)",
            "INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
            "INSERT INTO AAA (ID_AAA, N, CODN, CODA, DES, ID_IVA, D) VALUES (810, 810, '8001234567890', 'VITE', 'Vite', 7, 0)",
            "INSERT INTO AAA (ID_AAA, N, CODN, CODA, DES, ID_IVA, D) VALUES (811, 811, '12345', 'DADO', 'Dado', 7, 1)",
        });
    }
    // The file is written in binary so that "\r\n" and "\n" reach the reader exactly as the case
    // spells them. The stream is a temporary: it is flushed and closed at the end of its
    // statement, before the reading starts. A second call with the same name replaces the file.
    TLetturaTerminale Leggi(TTerminale tipo, const std::string& contenuto, const char* nome = "lettura.txt") {
        const auto f = dir.Path() / nome;
        std::ofstream(f, std::ios::binary) << contenuto;
        return LeggiFileTerminale(dati, tipo, f);
    }
    // Flattens the rows into one string, so a single comparison checks their number, order and
    // content. A row prints as "811 12345/DADO 1 lotto SN9|". The batch shows only when the row
    // has a batch key, so a row that carries just the batch text prints without it. The
    // description is left out and needs its own check.
    static std::string Righe(const TLetturaTerminale& l) {
        std::string s;
        for (const TRigaTerminale& r : l.Righe)
            s += std::to_string(r.ID_AAA) + " " + r.CODN + "/" + r.CODA + " " + r.Q.ToString() +
                 (r.ID_LOTTO > 0 ? " lotto " + r.LOTTO + r.NSERIE : "") + "|";
        return s;
    }
    // Googletest builds a new fixture object for each test, so files written by one test are not
    // there for the next.
    zel::testing::TempDir dir;
};

// Each kind's small file: the rows it gives and where its reading stops.
TEST_F(ImportaTerminale, EachKindsFileGivesItsPreviewRows) {
    // In DENSO the code fills the first 13 characters and the quantity is the rest:
    // "8001234567890000003" is item 8001234567890, quantity 3. FORMULA takes the third and fourth
    // fields between bars and drops quotes and blanks around the code. CIPHERLAB has code,
    // quantity, batch and serial number, and its quantity 0 becomes 1. An unknown code gives key
    // -99 and keeps its text in the first two kinds, but gives key 0 and no code in CIPHERLAB.
    struct Caso {
        const char* nome;
        TTerminale tipo;
        const char* contenuto;
        const char* righe;
        const char* errore;
    } casi[] = {
        {"denso", TTerminale::Denso,
         "8001234567890000003\r\n"
         "12345        1,5\r\n"
         "12345        1.5\n"
         "8001234567890\n"          // shorter than 14 characters: quantity 0
         "             000007\n"    // no code: skipped
         "   \n"
         "99999        2\n",
         "810 8001234567890/VITE 3|811 12345/DADO 1.5|811 12345/DADO 1.5|810 8001234567890/VITE 0|"
         "-99 99999/ 2|",
         ""},
        {"denso stops at a bad quantity", TTerminale::Denso, "12345        2\n12345        2x\n12345        4\n",
         "811 12345/DADO 2|", "Riga 2: quantità non valida: '2x'"},
        {"formula", TTerminale::Formula,
         "01/03/2026|09:10|\"8001234567890\"|1,5\n"
         "01/03/2026|09:11| 77 |3\n"
         "01/03/2026|09:12||4\n"
         "01/03/2026|09:13|12345|\n",
         "810 8001234567890/VITE 1.5|-99 77/ 3|811 12345/DADO 0|", ""},
        {"cipherlab", TTerminale::Cipherlab,
         "VITE,0,L1,\n"
         "8001234567890,2,L1,\n"
         "12345,1,,SN9\n"
         "NESSUNO,3,L2,\n",
         "810 8001234567890/VITE 1 lotto L1|810 8001234567890/VITE 2 lotto L1|811 12345/DADO 1 lotto SN9|0 / 3|",
         ""},
    };
    for (const Caso& k : casi) {
        const TLetturaTerminale l = Leggi(k.tipo, k.contenuto);
        EXPECT_EQ(Righe(l), k.righe) << k.nome;
        EXPECT_EQ(l.Errore, k.errore) << k.nome;
    }
    const TLetturaTerminale denso = Leggi(TTerminale::Denso, "99999        2\n");
    ASSERT_EQ(denso.Righe.size(), 1u);
    EXPECT_EQ(denso.Righe[0].DES, "< Articolo non presente in archivio >");
    // The batch code read twice is one batch; the unknown item's batch is none.
    EXPECT_EQ(Intero("Select Count(*) From LOTTO Where LOTTO = 'L1' And ID_AAA = 810"), 1);
    EXPECT_EQ(Intero("Select Count(*) From LOTTO Where LOTTO = 'L2'"), 0);
    // Reading alone has written these batches, as no transfer has run yet. A serial number without
    // a batch code is enough to make one.
    EXPECT_EQ(Intero("Select Count(*) From LOTTO Where NSERIE = 'SN9' And ID_AAA = 811"), 1);
    EXPECT_NE(Leggi(TTerminale::Custom, "x;1\n", "a.csv").Errore, "") << "not read, and said so";
}

// Into a goods movement: known items only; unknown codes never become an item or
// a movement.
TEST_F(ImportaTerminale, AGoodsMovementTakesTheKnownItemsOnly) {
    // The two kinds of unknown row are both needed: the reader gives NESSUNO key 0, and the row
    // added below carries kCodiceNonTrovato. A filter that tested only one of the two would let
    // the other through.
    const TLetturaTerminale l = Leggi(TTerminale::Cipherlab, "VITE,4,L1,\nNESSUNO,3,,\n12345,2,,\n");
    ASSERT_EQ(l.Errore, "");
    std::vector<TRigaTerminale> righe = l.Righe;
    righe.push_back({kCodiceNonTrovato, "99999", "", kArticoloNonPresente, C("5")});
    // The file has no price column, so the price is set on the row, and it must arrive unchanged
    // in the movement.
    righe[0].PREZZO = C("2.50");
    // Counted before the transfer and compared at the end, which proves that no item was added
    // without relying on how many the template holds.
    const auto articoli = Intero("Select Count(*) From AAA");
    TCaricoMerci c(amb);
    TrasferisciInCarico(c, righe, 7, "CM", zel::EncodeDate(2026, 3, 1));
    // Four rows go in; the one with key 0 and the one with kCodiceNonTrovato are dropped before
    // the save.
    ASSERT_EQ(c.Righe().size(), 2u);
    EXPECT_EQ(c.Salva({}), TEsitoSalvaCarico::Salvato) << (avvisi.empty() ? "" : avvisi.back());
    const int id = c.Testata().ID_CARICO;
    EXPECT_EQ(Intero("Select ID_FOR From CARICO Where ID_CARICO = " + std::to_string(id)), 7);
    EXPECT_EQ(Testo("Select Trim(CS) From CARICO Where ID_CARICO = " + std::to_string(id)), "CM");
    EXPECT_EQ(Intero("Select Count(*) From CARICO_DET Where ID_CARICO = " + std::to_string(id)), 2);
    EXPECT_EQ(Valuta("Select QUAN From CARICO_DET Where ID_AAA = 810 And ID_CARICO = " + std::to_string(id)), C("4"));
    EXPECT_EQ(Valuta("Select PREZZO From CARICO_DET Where ID_AAA = 810 And ID_CARICO = " + std::to_string(id)), C("2.50"));
    EXPECT_EQ(Testo("Select L.LOTTO From CARICO_DET R Join LOTTO L On L.ID_LOTTO = R.ID_LOTTO Where R.ID_AAA = 810"), "L1");
    EXPECT_EQ(Valuta("Select QUAN From CARICO_DET Where ID_AAA = 811 And ID_CARICO = " + std::to_string(id)), C("2"));
    // Not limited to this movement, so a stray row under another key would be caught too.
    EXPECT_EQ(Intero("Select Count(*) From CARICO_DET Where ID_AAA <= 0"), 0);
    EXPECT_EQ(Intero("Select Count(*) From AAA"), articoli);
}

// Into a sales document: item rows for known items, a text row for an unknown code
// read with quantity 0, nothing for an unknown code with a quantity.
TEST_F(ImportaTerminale, ASalesDocumentTakesKnownItemsAndTextRows) {
    // The customer and the document type are both required, and either one at 0 gives the same
    // message. An empty text means the transfer may go on.
    EXPECT_EQ(ControllaVenditaTerminale(0, kFattura), "Scegliere il cliente e il tipo di documento");
    EXPECT_EQ(ControllaVenditaTerminale(8, 0), "Scegliere il cliente e il tipo di documento");
    EXPECT_EQ(ControllaVenditaTerminale(8, kFattura), "");
    // The first two fields are plain letters here: the reader does not check them as a date and a
    // time. The three rows cover a known item, an unknown code with quantity 5 and an unknown code
    // with quantity 0.
    const TLetturaTerminale l = Leggi(TTerminale::Formula, "d|o|8001234567890|3\nd|o|77|5\nd|o|78|0\n");
    ASSERT_EQ(l.Righe.size(), 3u);
    std::vector<TRigaTerminale> righe = l.Righe;
    righe[2].CODA = "Da verificare";  // typed in the grid
    const auto articoli = Intero("Select Count(*) From AAA");
    // The document talks to the user only through these callbacks. Warnings are collected so that
    // a failed save can show the last one, and every question is answered yes so that the save
    // never waits.
    TAmbienteDocumento a;
    a.Rec = amb;
    a.Attenzione = [this](const std::string& t) { avvisi.push_back(t); };
    a.Domanda = [](const std::string&, const std::string&) { return true; };
    TDocumento d(a);
    TrasferisciInVendita(d, righe, 8, kFattura, zel::EncodeDate(2026, 3, 10));
    // Code 77 has a quantity but no item, so it is dropped. What remains is the row of item 810
    // and the text row made from code 78.
    ASSERT_EQ(d.Righe().size(), 2u);
    ASSERT_TRUE(d.Salvataggio()) << (messaggi.empty() ? (avvisi.empty() ? "" : avvisi.back()) : messaggi[0]);
    const std::string doc = std::to_string(d.Testa().ID_DOC());
    EXPECT_EQ(Intero("Select ID_CLI From DOCMAST Where ID_DOC = " + doc), 8);
    EXPECT_EQ(Intero("Select ID_NOMEDOC From DOCMAST Where ID_DOC = " + doc), kFattura);
    EXPECT_EQ(Valuta("Select QUANTITA From DOCDET Where ID_AAA = 810 And ID_DOC = " + doc), C("3"));
    // A text row may have a null item key or one that is not positive; Coalesce makes both count.
    EXPECT_EQ(Intero("Select Count(*) From DOCDET Where ID_DOC = " + doc + " And Coalesce(ID_AAA, -1) <= 0"), 1);
    EXPECT_EQ(Intero("Select Count(*) From DOCDET Where ID_DOC = " + doc + " And ID_AAA > 0 And ID_AAA <> 810"), 0);
    EXPECT_EQ(Intero("Select Count(*) From CARICO_DET Where ID_AAA <= 0"), 0);
    EXPECT_EQ(Intero("Select Count(*) From AAA"), articoli);
}

// CUSTOM files through the template: each field from its column, matches on
// not-deleted items, CODA's result winning.
TEST_F(ImportaTerminale, ACustomFileIsReadThroughItsTemplate) {
    const auto modello = dir.Path() / "customImp.imp";
    // A column is given by number from 1 or by letter, so E is the fifth. A sheet name in brackets
    // does not disturb a CSV: "[Foglio1]F" still reads the sixth column. SkipLines=1 drops the
    // heading line, which would otherwise be read as data.
    std::ofstream(modello) << "[CSV_MAP]\nCODN=1\nCODA=2\nDES=3\nQ=4\nPREZZO=E\nRICARICO=[Foglio1]F\nLOTTO=7\n"
                              "[CSV_OPTIONS]\nSkipLines=1\nDelimiter=;\n";
    const auto file = dir.Path() / "listino.csv";
    std::ofstream(file) << "codn;coda;des;q;prezzo;ricarico;lotto\n"
                           "8001234567890;;Vite;2;10;;\n"
                           ";NUOVO1;Bullone;3;10,50;30;L9\n"
                           "12345;;Dado cancellato;1;;;\n"
                           "8001234567890;ALTRO;Vite altra;1;;;\n"
                           ";;;5;;;\n"
                           ";;Solo descrizione;1;;;\n";
    const TLetturaTerminale l = LeggiFileCustom(dati, file, modello, "");
    EXPECT_EQ(l.Errore, "");
    // Six data lines give five rows. Item 12345 is marked deleted, so its row has key 0. In the
    // fourth line CODN finds 810 but CODA finds nothing, and the CODA result stands. The line with
    // only a quantity is dropped, while a description alone is enough to keep a row.
    EXPECT_EQ(Righe(l), "810 8001234567890/ 2|0 /NUOVO1 3|0 12345/ 1|0 8001234567890/ALTRO 1|0 / 1|");
    ASSERT_EQ(l.Righe.size(), 5u);
    EXPECT_EQ(l.Righe[1].PREZZO, C("10.5"));
    EXPECT_EQ(l.Righe[1].RICARICO, "30");
    // The batch stays as text with no batch key, which is why the string above does not show it.
    // The transfer turns the text into a batch.
    EXPECT_EQ(l.Righe[1].LOTTO, "L9");
    EXPECT_TRUE(l.Righe[1].Custom);
    // The configured name's format, the template's sections.
    EXPECT_NE(LeggiFileCustom(dati, file, modello, "terminale.xls").Errore, "") << "no XLS_MAP";
    // A missing template, and just below a configured name without an extension, come back as an
    // error text and not as an exception.
    EXPECT_NE(LeggiFileCustom(dati, file, dir.Path() / "manca.imp", "").Errore, "");
    EXPECT_NE(LeggiFileCustom(dati, file, modello, "senza").Errore, "");
}

// The template's own enclosing character: a field holding the separator, the
// character doubled for itself, the usual double quote kept as text.
TEST_F(ImportaTerminale, ACustomCsvTemplatesQuoteEnclosesFields) {
    const auto modello = dir.Path() / "customImp.imp";
    std::ofstream(modello) << "[CSV_MAP]\nCODA=1\nDES=2\nQ=3\n[CSV_OPTIONS]\nDelimiter=;\nQuote='\n";
    const auto file = dir.Path() / "listino.csv";
    // The second line has no enclosing characters and ends its description with a double quote.
    // With the usual quote still active that character could not simply stay in the text.
    std::ofstream(file) << "'N1';'Vite; testa ''piana''';2\nN2;Dado 5\";3\n";
    const TLetturaTerminale l = LeggiFileCustom(dati, file, modello, "");
    EXPECT_EQ(l.Errore, "");
    ASSERT_EQ(l.Righe.size(), 2u);
    EXPECT_EQ(l.Righe[0].CODA, "N1");
    EXPECT_EQ(l.Righe[0].DES, "Vite; testa 'piana'");
    EXPECT_EQ(l.Righe[0].Q, C("2"));
    EXPECT_EQ(l.Righe[1].DES, "Dado 5\"");
    // Written back as read.
    const TModelloCustom m = *LeggiModelloCustom(modello, ".csv");
    EXPECT_EQ(m.Quote, '\'');
    const auto copia = dir.Path() / "copia.imp";
    // The template was read with the extension in small letters and is written in capitals, so the
    // sections must not depend on its case.
    ScriviModelloCustom(copia, ".CSV", m);
    EXPECT_EQ(LeggiModelloCustom(copia, ".CSV")->Quote, '\'');
}

TEST(PrezzoRicaricato, TheMarkupChainRaisesThePrice) {
    EXPECT_EQ(PrezzoRicaricato(C("10"), "30", 2), C("13"));
    EXPECT_EQ(PrezzoRicaricato(C("10"), "10+10", 2), C("11.9")) << "chained as discounts chain";
    EXPECT_EQ(PrezzoRicaricato(C("10"), "150", 2), C("10")) << "a part above 99 counts 0";
    EXPECT_EQ(PrezzoRicaricato(C("10.555"), "", 2), C("10.56"));
}

// The CUSTOM goods transfer: new items made from the rows marked new, priced with
// the markup, their batch found or made; rows of other kinds never become items.
TEST_F(ImportaTerminale, ACustomGoodsTransferCreatesTheNewItems) {
    std::vector<TRigaTerminale> righe(4);
    // The values follow the member order of the struct: the price comes after three batch texts,
    // then the discount and then the markup. Inserting a member in the middle would shift them
    // without a compile error wherever the types still fit.
    righe[0] = {810, "8001234567890", "", "Vite", C("2"), 0, "L1", "", "", C("1")};
    righe[1] = {0, "", "NUOVO1", "Bullone", C("3"), 0, "L9", "", "", C("10"), "", "30"};
    righe[2] = {0, "", "", kArticoloNonPresente, C("1")};                      // CIPHERLAB: unknown
    righe[3] = {kCodiceNonTrovato, "99999", "", kArticoloNonPresente, C("1")};  // DENSO: unknown
    // The second and third rows both have key 0. Only this flag separates a new item to create
    // from a CIPHERLAB code that was not found.
    righe[0].Custom = righe[1].Custom = true;
    const auto articoli = Intero("Select Count(*) From AAA");
    TCaricoMerci c(amb);
    TrasferisciInCaricoCustom(amb, c, righe, 7, "CM", zel::EncodeDate(2026, 3, 1), 2);
    ASSERT_EQ(c.Righe().size(), 2u);
    EXPECT_EQ(c.Salva([](const std::string&) { return true; }), TEsitoSalvaCarico::Salvato) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(Intero("Select Count(*) From AAA"), articoli + 1);
    const int nuovo = static_cast<int>(Intero("Select ID_AAA From AAA Where CODA = 'NUOVO1'"));
    // The later queries are built on this key, so the test stops here if the item was not created.
    ASSERT_GT(nuovo, 0);
    EXPECT_EQ(Testo("Select DES From AAA Where ID_AAA = " + std::to_string(nuovo)), "Bullone");
    // Price 10 with markup 30 gives 13, and the same figure goes into price list 1 and into the
    // movement row.
    EXPECT_EQ(Valuta("Select LISTINO From LISTINI_AAA Where ID_LISTINO = 1 And ID_AAA = " + std::to_string(nuovo)), C("13"));
    EXPECT_EQ(Valuta("Select PREZZO From CARICO_DET Where ID_AAA = " + std::to_string(nuovo)), C("13"));
    EXPECT_EQ(Testo("Select L.LOTTO From CARICO_DET R Join LOTTO L On L.ID_LOTTO = R.ID_LOTTO Where R.ID_AAA = " +
                    std::to_string(nuovo)), "L9");
    EXPECT_EQ(Intero("Select Count(*) From CARICO_DET Where ID_AAA <= 0"), 0);
    // The batch is found again by its code; an empty text matches nothing.
    const int l1 = static_cast<int>(Intero("Select ID_LOTTO From CARICO_DET Where ID_AAA = 810"));
    EXPECT_EQ(TrovaOCreaLotto(amb, 810, "L1", "", ""), l1);
    EXPECT_NE(TrovaOCreaLotto(amb, 810, "L2", "", ""), l1);
    EXPECT_EQ(TrovaOCreaLotto(amb, 810, "", "", ""), 0);
}

// The CUSTOM sales transfer saves the document with the rows' prices and discounts.
TEST_F(ImportaTerminale, ACustomSalesTransferSavesTheDocument) {
    std::vector<TRigaTerminale> righe(2);
    // The markup of 20% is worked into the price, 10 to 12, while the discount of 10 stays in its
    // own column and does not lower the price.
    righe[0] = {810, "8001234567890", "", "Vite", C("2"), 0, "", "", "", C("10"), "10", "20"};
    righe[1] = {kCodiceNonTrovato, "99999", "", kArticoloNonPresente, C("0")};
    righe[0].Custom = true;
    TAmbienteDocumento a;
    a.Rec = amb;
    a.Attenzione = [this](const std::string& t) { avvisi.push_back(t); };
    a.Domanda = [](const std::string&, const std::string&) { return true; };
    TDocumento d(a);
    std::vector<std::string> avanzamento;
    // This call also saves: the document has its key when it returns, with no separate save as in
    // the plain sales transfer.
    ASSERT_TRUE(TrasferisciInVenditaCustom(amb, d, righe, 8, kFattura, false, zel::EncodeDate(2026, 3, 10), 2,
                                           [&](int f, int t) { avanzamento.push_back(std::to_string(f) + "/" + std::to_string(t)); }))
        << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(avanzamento, (std::vector<std::string>{"1/2", "2/2"})) << "a row left out counts as done";
    const std::string doc = std::to_string(d.Testa().ID_DOC());
    ASSERT_GT(d.Testa().ID_DOC(), 0);
    EXPECT_EQ(Intero("Select Count(*) From DOCDET Where ID_DOC = " + doc), 1);
    EXPECT_EQ(Valuta("Select PREZZO From DOCDET Where ID_DOC = " + doc), C("12"));
    EXPECT_EQ(Testo("Select Trim(SCONTO) From DOCDET Where ID_DOC = " + doc), "10");
    EXPECT_EQ(Valuta("Select QUANTITA From DOCDET Where ID_DOC = " + doc), C("2"));
}

}  // namespace
}  // namespace zelvora
