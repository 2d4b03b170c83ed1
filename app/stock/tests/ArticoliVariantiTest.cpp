// The variant repair run on a template copy: orphans kept as ordinary items, what
// a parent passes on, duplicates merged with their movements and stock, and a
// second run that changes nothing.
#include <gtest/gtest.h>

#include "app/stock/U_ArticoliVarianti.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora {
namespace {

// Runs the variant repair on rows that each break a different rule, then reads the tables back.
// SetUp puts its rows on top of the items the stock fixture inserts, Ripara runs the repair in one
// unit of work and hands out its counts, and Articoli flattens the items into one string, so a
// single comparison shows what changed in any of them. The second test skips the repair and reads
// the tree from the rows as SetUp left them.
class ArticoliVarianti : public test::StockTest {
protected:
    void SetUp() override {
        // Item 10 comes from the base fixture, so the UPDATE of it below would match no row if
        // this call came later.
        StockTest::SetUp();
        // Parent 10 (supplier 7) with 61 and its duplicate 62 (null other, a load of 4
        // recorded as stock 9); deleted parent 20 with live child 71; parent 30 without
        // a description with child 81; 91 whose parent 999 is gone.
        Esegui({"INSERT INTO FORN (ID_FOR, RAG, D) VALUES (7, 'Tessuti', 0)",
                "UPDATE AAA SET ID_PADRE = 0, DES = 'Maglia', FOR_PRE = 7 WHERE ID_AAA = 10",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, D) VALUES (61, 61, 'Vecchia', 1, 10, 31, 41, 0, 0)",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, D) VALUES (62, 62, 'Maglia', 1, 10, 31, 41, NULL, 0)",
                "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900, 'C', '2026-01-10')",
                "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (900, 62, 'C', 4, 1, 1)",
                "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (900, 61, 'C', 1, 1, 1)",
                "UPDATE AAA SET GIACENZA = 9 WHERE ID_AAA = 62",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (20, 20, 'Tolta', 1, 0, 1)",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_TAGLIA, D) VALUES (71, 71, 'Tolta', 1, 20, 31, 0)",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, FOR_PRE, D) VALUES (30, 30, '', 1, 0, 7, 0)",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_TAGLIA, D) VALUES (81, 81, 'Sua', 1, 30, 31, 1)",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_TAGLIA, D) VALUES (91, 91, 'Sola', 1, 999, 31, 0)"});
    }
    TEsitoManutenzione Ripara() {
        TEsitoManutenzione e;
        UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { e = ManutenzioneVarianti(tr); });
        return e;
    }
    std::string Articoli() {
        // A null operand makes a whole SQL concatenation null and LIST skips nulls, so without
        // COALESCE an item with no supplier would drop out of the string. The filter leaves out
        // items 10 and 11 of the base fixture.
        return Testo("SELECT LIST(ID_AAA || ':' || ID_PADRE || ':' || COALESCE(DES, '') || ':' || D || ':' ||"
                     " COALESCE(FOR_PRE, 0)) FROM (SELECT * FROM AAA WHERE ID_AAA > 11 ORDER BY ID_AAA)");
    }
};

TEST_F(ArticoliVarianti, TheRunKeepsOrphansMergesDuplicatesAndPassesOnlyWhatAParentHas) {
    const TEsitoManutenzione e = Ripara();
    EXPECT_EQ(e.Orfani, 1);
    EXPECT_EQ(e.Uniti, 1) << "null and 0 other are the same combination";
    // 71 takes the deletion of its parent 20, but 81 stays deleted under the live parent 30:
    // deletion is passed down, revival is not. 81 also keeps "Sua" because 30 has no description
    // to give, yet takes its supplier 7.
    EXPECT_EQ(Articoli(), "20:0:Tolta:1:0,30:0::0:7,61:10:Maglia:0:7,71:20:Tolta:1:0,81:30:Sua:1:7,91:-1:Sola:0:0");
    EXPECT_EQ(Testo("SELECT LIST(ID_AAA) FROM CARICO_DET WHERE ID_CARICO = 900"), "61,61");
    Coerente(61, "the survivor's stock from the movements it took over");
    // 4 taken over from 62 plus its own 1; the wrong total of 9 stored on 62 plays no part.
    EXPECT_EQ(Giacenza(61), zel::Currency::FromInt(5));
    EXPECT_EQ(Testo("SELECT COUNT(*) FROM GIACENZA WHERE ID_AAA = 62"), "0");

    const std::string dopo = Articoli();
    const TEsitoManutenzione ancora = Ripara();
    EXPECT_EQ(ancora.Orfani, 0);
    EXPECT_EQ(ancora.Uniti, 0);
    EXPECT_EQ(Articoli(), dopo) << "a second run changes nothing";
}

TEST_F(ArticoliVarianti, TheTreeListsLiveParentsAndChildrenAndANodeOpensItsParent) {
    std::vector<TNodoVariante> nodi;
    Lettura(dati, [&](zel::db::Transaction& tr) { nodi = AlberoVarianti(tr); });
    std::vector<int> chiavi;
    for (const TNodoVariante& n : nodi) chiavi.push_back(n.ID_AAA);
    std::sort(chiavi.begin(), chiavi.end());
    // 20 and 81 are missing because they are deleted, 11 because its parent key is -1. 71 and 91
    // are listed although the parent of one is deleted and that of the other does not exist.
    EXPECT_EQ(chiavi, (std::vector<int>{10, 30, 61, 62, 71, 91}));
    for (const TNodoVariante& n : nodi)
        if (n.ID_AAA == 61) EXPECT_EQ(ArticoloDelNodo(n), 10);
        else if (n.ID_AAA == 10) EXPECT_EQ(ArticoloDelNodo(n), 10);
}

}  // namespace
}  // namespace zelvora
