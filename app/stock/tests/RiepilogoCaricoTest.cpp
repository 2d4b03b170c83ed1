// The movement summary's rows and filters on a template copy: receipts and a sales
// document, newest first, the document-number match, the party shown per origin.
#include <map>

#include "app/stock/U_RiepilogoCarico.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora::test {
namespace {

// Reads the stock movement summary and checks its rows, filters, chooser lists and filter texts.
// Before each test two supplier receipts and one sales document are inserted, together with a unit
// of measure and a batch. Righe runs the summary with a set of filters and collects one column in
// reading order, so a comparison covers both the selection and the sorting.
class Riepilogo : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        Esegui({"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
                "INSERT INTO CCC (ID_CLI, RAG) VALUES (8, 'Rossi')",
                "UPDATE OR INSERT INTO UM (ID_UM, UM) VALUES (93, 'PZX') MATCHING (ID_UM)",
                "UPDATE AAA SET ID_UM = 93 WHERE ID_AAA = 10",
                "INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, NSERIE, DATA, ALTRO) VALUES (40, 10, 'L1', 'S9', '2026-01-15', 'x')",
                "INSERT INTO CARICO (ID_CARICO, ID_FOR, NDOC, NDOCALFA, DATDOC, CS) VALUES (100, 7, 12, 'A', '2026-03-01', 'C')",
                "INSERT INTO CARICO (ID_CARICO, ID_FOR, NDOC, DATDOC, CS) VALUES (101, 7, 12, '2026-02-01', 'C')",
                "INSERT INTO CARICO_DET (ID_CARICO_DET, ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M, ID_LOTTO) "
                "VALUES (1000, 100, 10, 'C', 5, 2.5, 1, 40)",
                "INSERT INTO CARICO_DET (ID_CARICO_DET, ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) "
                "VALUES (1010, 101, 11, 'C', 3, 1, 2)",
                "INSERT INTO DOCMAST (ID_DOC, ID_CLI, NUMDOC, ALFADOC, DATDOC, CS) VALUES (500, 8, 12, 'a', '2026-03-10', 'S')",
                "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, PREZZO, ID_M) VALUES (501, 500, 10, 'S', 2, 4, 1)"});
        // The sale's movement row, as the document's save writes it.
        if (Intero("SELECT COUNT(*) FROM CARICO_DET WHERE ID_DOCDET = 501") == 0)
            Esegui({"INSERT INTO CARICO_DET (ID_CARICO_DET, ID_CARICO, ID_DOCDET, ID_AAA, CS, QUAN, PREZZO, ID_M) "
                    "VALUES (1020, 0, 501, 10, 'S', -2, 4, 1)"});
    }
    // The rows' movement keys, in the order read.
    std::vector<std::string> Righe(const TFiltriRiepilogoCarico& f, const char* campo = "NUMDOC") {
        std::vector<std::string> v;
        Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Dataset d = LeggiRiepilogoCarico(tr, f);
            // Values are copied out as text while the read transaction is still open.
            for (d.First(); !d.Eof(); d.Next()) v.push_back(d.FieldByName(campo).AsString());
        });
        return v;
    }
};

TEST_F(Riepilogo, WithoutFiltersEveryRowNewestFirstWithItsPartyAndAmount) {
    std::vector<std::map<std::string, std::string>> righe;
    std::vector<zel::Currency> imponibili;
    Lettura(dati, [&](zel::db::Transaction& tr) {
        zel::db::Dataset d = LeggiRiepilogoCarico(tr, {});
        for (d.First(); !d.Eof(); d.Next()) {
            std::map<std::string, std::string> r;
            // The amount is kept as currency, so 12.5 is compared as a number and not by the way
            // it is formatted.
            imponibili.push_back(d.FieldByName("IMPONIBILE").AsCurrency());
            for (const char* c : {"NUMDOC", "CF", "ART", "UM", "DESCRIZIONECS", "NOMEDOC", "MAGAZZINO"})
                r[c] = d.FieldByName(c).AsString();
            righe.push_back(r);
        }
    });
    // The checks below index three rows, so a wrong count must stop the test here.
    ASSERT_EQ(righe.size(), 3u);
    EXPECT_EQ(righe[0]["NUMDOC"], "12a");
    EXPECT_EQ(righe[0]["CF"], "Rossi");  // a sale shows its customer
    EXPECT_EQ(righe[0]["DESCRIZIONECS"], "Scarico da vendita");
    EXPECT_EQ(righe[1]["NUMDOC"], "12A");
    EXPECT_EQ(righe[1]["CF"], "Ferramenta Srl");  // a receipt its supplier
    EXPECT_EQ(righe[1]["UM"], "PZX");
    // 5 at 2.50. The sale's amount is negative because its movement holds -2 pieces at 4.
    EXPECT_EQ(imponibili[1], C("12.5"));
    // The trailing blanks belong to the expected value: the item text is not trimmed.
    EXPECT_EQ(righe[1]["ART"], "Vite   ");
    EXPECT_EQ(righe[2]["NUMDOC"], "12");
    EXPECT_EQ(righe[2]["MAGAZZINO"], "Negozio");
    EXPECT_EQ(imponibili[0], C("-8"));
}

TEST_F(Riepilogo, EachFilterKeepsItsRows) {
    struct Caso {
        const char* nome;
        TFiltriRiepilogoCarico f;
        std::vector<std::string> attesi;
    };
    // Filters combine with AND: supplier 7 has receipts in both warehouses, and adding warehouse 2
    // leaves only "12". A number without letters does not match the same number with letters.
    const Caso casi[] = {
        {"12A: letters without regard to case", {.NDOC = "12A"}, {"12a", "12A"}},
        {"12: no letters", {.NDOC = "12"}, {"12"}},
        {"supplier", {.ID_FOR = 7}, {"12A", "12"}},
        {"customer of the sale", {.ID_CLI = 8}, {"12a"}},
        {"item", {.ID_AAA = 11}, {"12"}},
        {"batch", {.ID_LOTTO = 40}, {"12A"}},
        {"warehouse", {.ID_M = 1}, {"12a", "12A"}},
        {"kind", {.CS = "S"}, {"12a"}},
        {"two at once", {.ID_FOR = 7, .ID_M = 2}, {"12"}},
    };
    for (const Caso& c : casi) EXPECT_EQ(Righe(c.f), c.attesi) << c.nome;
}

TEST_F(Riepilogo, ChoosersListWhatTheMovementsHoldAndBoxesShowTheChoice) {
    Lettura(dati, [&](zel::db::Transaction& tr) {
        // The first entry carries no code and so means no filter. The others are kinds present
        // among the movements, here C and S.
        EXPECT_EQ(TipiMovimentoRiepilogo(tr), (std::vector<TTipoMovimento>{
                                                  {"Tutti", std::nullopt}, {"Carico", "C"}, {"Scarico da vendita", "S"}}));
        EXPECT_EQ(MagazziniRiepilogo(tr), (std::vector<TVoce>{{"Magazzino", 1}, {"Negozio", 2}}));
        // The batch text joins its labelled parts, with the date written day first.
        EXPECT_EQ(TestoFiltroScelto(tr, TFiltroScelto::Lotto, 40), "Lotto: L1 N°serie: S9  Data: 15/01/2026 Altro: x");
        EXPECT_EQ(TestoFiltroScelto(tr, TFiltroScelto::Cliente, 8), "Rossi");
        EXPECT_EQ(TestoFiltroScelto(tr, TFiltroScelto::Fornitore, 7), "Ferramenta Srl");
        EXPECT_EQ(TestoFiltroScelto(tr, TFiltroScelto::Articolo, 11), "Bullone");
    });
    // Empty parts vanish together with their labels, and a zero date counts as empty; the space
    // after the serial number stays.
    EXPECT_EQ(TestoLotto("", "S9", zel::TDateTime(), ""), "N°serie: S9 ");
    // An empty box gives no filter at all, not a search for an empty number.
    EXPECT_EQ(FiltroNumeroDocumento(""), std::nullopt);
    // Twenty digits and two letters come back as the first 19 digits: the excess is cut off,
    // letters included, without an error.
    EXPECT_EQ(FiltroNumeroDocumento("12345678901234567890AB"), "1234567890123456789");
}

}  // namespace
}  // namespace zelvora::test
