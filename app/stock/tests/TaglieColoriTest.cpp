// The children the variant generator makes, on a template copy: what a new child
// inherits, the parent's link, reactivation and the re-run that adds nothing.
#include <gtest/gtest.h>

#include "app/stock/U_TaglieColori.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora {
namespace {

// Item 10 is the parent under test, and the ids seeded here are the ones the expected strings are
// built from. GoogleTest runs SetUp before each TEST_F, so no test relies on children another one
// generated.
class TaglieColori : public test::StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        // Item 10 gets codes so a test can show they are not inherited, and price list 2 a NULL
        // price to show what children take instead.
        Esegui({"INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA) VALUES (31, 'S')",
                "INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA) VALUES (32, 'M')",
                "INSERT INTO COLORI (ID_COLORI, COLORE) VALUES (41, 'Rosso')",
                "INSERT INTO COLORI (ID_COLORI, COLORE) VALUES (42, 'Blu')",
                "INSERT INTO ALTRO (ID_ALTRO, ALTRO) VALUES (51, 'Lucido')",
                "UPDATE AAA SET CODA = 'MAGLIA', CODN = '123', DES = 'Maglia', ID_CAT = 3, SCONTO1 = 5, ACQ = 7,"
                " RICARICO = 1, ID_IVA = 1 WHERE ID_AAA = 10",
                "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9001, 10, 1, 15)",
                "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9002, 10, 2, NULL)"});
    }
    // Runs one generation for parent 10 as a single unit of work; the result leaves the callback
    // through the captured `e`.
    TEsitoGenerazione Genera(const std::vector<TCombinazione>& c) {
        TEsitoGenerazione e;
        UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { e = GeneraFigli(tr, {}, 10, c); });
        return e;
    }
    std::string Figli() {
        // The inner ORDER BY fixes the order of the list. A NULL in any part makes the whole
        // concatenation NULL and LIST skips it, so a child shows up here only with all four values
        // set.
        return Testo("SELECT LIST(ID_TAGLIA || '/' || ID_COLORI || '/' || ID_ALTRO || '/' || D) FROM "
                     "(SELECT * FROM AAA WHERE ID_PADRE = 10 ORDER BY ID_TAGLIA, ID_COLORI, ID_ALTRO)");
    }
};

TEST(CellaMatrice, EveryTickedBoxIsOneCombinationTheFirstBeingNoOtherVariation) {
    const std::vector<int> caselle{0, 51, 52};
    // Character i ticks box i: "101" ticks positions 0 and 2, giving 0 and 52 and skipping 51. The
    // call takes colour then size, while the combination holds size then colour.
    EXPECT_EQ(CombinazioniCella(41, 31, "101", caselle),
              (std::vector<TCombinazione>{{31, 41, 0}, {31, 41, 52}}));
    EXPECT_EQ(CombinazioniCella(41, 31, "1", caselle), (std::vector<TCombinazione>{{31, 41, 0}}));
    EXPECT_TRUE(CombinazioniCella(41, 31, "", caselle).empty()) << "an untouched cell";
    EXPECT_TRUE(CombinazioniCella(41, 31, "000", caselle).empty());
    EXPECT_EQ(CombinazioniCella(41, 31, "0011", caselle), (std::vector<TCombinazione>{{31, 41, 52}}))
        << "characters past the boxes are ignored";
}

TEST_F(TaglieColori, NewChildrenInheritTheParentWithoutItsCodesAndTakeItsPriceRows) {
    EXPECT_EQ(Testo("SELECT ID_PADRE FROM AAA WHERE ID_AAA = 10"), "-1");
    const TEsitoGenerazione e = Genera({{31, 41, 0}, {32, 41, 51}});
    // ASSERT and not EXPECT, since Aggiunti[0] is read further down.
    ASSERT_EQ(e.Aggiunti.size(), 2u);
    EXPECT_TRUE(e.Riattivati.empty());
    EXPECT_EQ(Testo("SELECT ID_PADRE FROM AAA WHERE ID_AAA = 10"), "0") << "the first child makes it a parent";
    EXPECT_EQ(Figli(), "31/41/0/0,32/41/51/0");
    const std::string k = std::to_string(e.Aggiunti[0]);
    // COALESCE keeps a NULL code from turning the whole string NULL; the two dashes show that the
    // child has no code, though the parent has MAGLIA and 123.
    EXPECT_EQ(Testo("SELECT DES || '|' || ID_CAT || '|' || SCONTO1 || '|' || CAST(ACQ AS INTEGER) || '|' || RICARICO"
                    " || '|' || ID_IVA || '|' || COALESCE(CODA, '-') || '|' || COALESCE(CODN, '-') || '|' ||"
                    " CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = " + k),
              "Maglia|3|5.000|7|1|1|-|-|0");
    EXPECT_EQ(Testo("SELECT LIST(ID_LISTINO || ':' || CAST(LISTINO AS NUMERIC(9,2))) FROM "
                    "(SELECT * FROM LISTINI_AAA WHERE ID_AAA = " + k + " ORDER BY ID_LISTINO)"),
              "1:15.00,2:0.00")
        << "one row per parent row, a missing price as 0";
}

TEST_F(TaglieColori, ADeletedCombinationIsReactivatedNullsMatchAsZeroAndARerunAddsNothing) {
    // Row 60 is a deleted child (D = 1) with a NULL other variation, row 61 a live one with 0. The
    // parent is marked by hand because these rows bypass the generator.
    Esegui({"INSERT INTO AAA (ID_AAA, N, DES, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, D) "
            "VALUES (60, 60, 'Maglia', 10, 31, 41, NULL, 1)",
            "INSERT INTO AAA (ID_AAA, N, DES, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, D) "
            "VALUES (61, 61, 'Maglia', 10, 32, 41, 0, 0)",
            "UPDATE AAA SET ID_PADRE = 0 WHERE ID_AAA = 10"});
    const std::vector<TCombinazione> matrice{{31, 41, 0}, {32, 41, 0}, {31, 42, 0}, {32, 42, 0}};
    // Of the four combinations, 31/41/0 finds row 60 and revives it, 32/41/0 finds row 61 already
    // live, and the two with colour 42 are created: 2 + 2 = 4 children.
    const TEsitoGenerazione e = Genera(matrice);
    EXPECT_EQ(e.Riattivati, std::vector<int>{60});
    EXPECT_EQ(e.Aggiunti.size(), 2u) << "only the blue ones are new";
    EXPECT_EQ(Testo("SELECT COUNT(*) FROM AAA WHERE ID_PADRE = 10"), "4");
    EXPECT_EQ(Testo("SELECT D FROM AAA WHERE ID_AAA = 60"), "0");

    // Counted after the first run, so the second must add no price row either.
    const std::string prezzi = Testo("SELECT COUNT(*) FROM LISTINI_AAA");
    const TEsitoGenerazione ancora = Genera(matrice);
    EXPECT_TRUE(ancora.Aggiunti.empty());
    EXPECT_TRUE(ancora.Riattivati.empty());
    EXPECT_EQ(Testo("SELECT COUNT(*) FROM AAA WHERE ID_PADRE = 10"), "4");
    EXPECT_EQ(Testo("SELECT COUNT(*) FROM LISTINI_AAA"), prezzi);
}

TEST_F(TaglieColori, NothingToMakeLeavesAnOrdinaryItemOrdinary) {
    EXPECT_TRUE(Genera({}).Aggiunti.empty());
    EXPECT_EQ(Testo("SELECT ID_PADRE FROM AAA WHERE ID_AAA = 10"), "-1");
}

TEST_F(TaglieColori, NewListRowsTakeTheirKeysFromTheProcedures) {
    int f = 0, t = 0, a = 0;
    UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
        f = NuovaFamigliaTaglie(tr, "Adulto");
        t = NuovaTaglia(tr, "XL");
        a = NuovoAltro(tr, "Opaco");
    });
    EXPECT_GT(f, 0);
    // The size is made without naming the family created just before it, so its ID_TIPO_TAGLIA
    // reads 0 here.
    EXPECT_EQ(Testo("SELECT TAGLIA || '|' || COALESCE(ID_TIPO_TAGLIA, 0) FROM TAGLIE WHERE ID_TAGLIA = " +
                    std::to_string(t)), "XL|0");
    EXPECT_EQ(Testo("SELECT ALTRO FROM ALTRO WHERE ID_ALTRO = " + std::to_string(a)), "Opaco");
}

}  // namespace
}  // namespace zelvora
