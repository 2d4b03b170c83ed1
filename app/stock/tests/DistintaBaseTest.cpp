// Bills of materials on a template copy: the explosion opens commercial kits and
// checks industrial ones as units, the cost climbs the levels, a loop is refused
// on entry and stops the walks when the rows come from elsewhere, and a copy adds.
#include "app/stock/U_DistintaBase.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora::test {
namespace {

// 100 "Bici" = 2 x 101 "Ruota" (industrial, made and stocked) + 1 x 102 "Kit freni"
// (commercial) = 2 x 10 "Vite" + 1 x 11 "Bullone"; 101 itself = 3 x 10.
class Distinta : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        Esegui({"INSERT INTO AAA (ID_AAA, N, DES, UDES, ID_M, ID_PADRE, ACQ, D, DISTBASE) VALUES (100, 100, 'Bici', 'BICI', 1, -1, 0, 0, 0)",
                "INSERT INTO AAA (ID_AAA, N, DES, UDES, ID_M, ID_PADRE, ACQ, D, DISTBASE) VALUES (101, 101, 'Ruota', 'RUOTA', 2, -1, 0, 0, 1)",
                "INSERT INTO AAA (ID_AAA, N, DES, UDES, ID_M, ID_PADRE, ACQ, D, DISTBASE) VALUES (102, 102, 'Kit freni', 'KIT FRENI', 1, -1, 0, 0, 0)",
                "UPDATE AAA SET GIACENZA = 5 WHERE ID_AAA = 10", "UPDATE AAA SET GIACENZA = 1 WHERE ID_AAA = 11",
                "UPDATE AAA SET GIACENZA = 3 WHERE ID_AAA = 101", "UPDATE AAA SET GIACENZA = 0 WHERE ID_AAA = 102"});
        Scrivi([](zel::db::Transaction& tr) {
            AggiungiComponente(tr, 101, 10, C("3"));
            AggiungiComponente(tr, 102, 10, C("2"));
            AggiungiComponente(tr, 102, 11, C("1"));
            AggiungiComponente(tr, 100, 101, C("2"));
            AggiungiComponente(tr, 100, 102, C("1"));
        });
    }
    void Scrivi(const std::function<void(zel::db::Transaction&)>& f) {
        TTransazioneDati t(dati);
        f(t.Tr());
        t.Commit();
    }
    template <class T>
    T Leggi(const std::function<T(zel::db::Transaction&)>& f) {
        T v{};
        Lettura(dati, [&](zel::db::Transaction& tr) { v = f(tr); });
        return v;
    }
    std::vector<TNodoDistinta> Esplodi(int id, const char* q) {
        return Leggi<std::vector<TNodoDistinta>>([&](zel::db::Transaction& tr) { return EsplodiDistinta(tr, id, C(q)); });
    }
};

TEST_F(Distinta, AnIndustrialComponentIsAUnitAndACommercialOneIsOpened) {
    const auto albero = Esplodi(100, "2");
    ASSERT_EQ(albero.size(), 4u);
    // Ruota: 4 needed, 3 in stock, short; its own components are not listed.
    EXPECT_EQ(albero[0].ID_AAA, 101);
    EXPECT_EQ(albero[0].TIPO, 1);
    EXPECT_EQ(albero[0].Q, C("4"));
    EXPECT_TRUE(albero[0].Corto);
    // Kit freni: its own node, never checked (no stock), then its parts under it.
    EXPECT_EQ(albero[1].ID_AAA, 102);
    EXPECT_EQ(albero[1].TIPO, 0);
    EXPECT_FALSE(albero[1].Corto);
    EXPECT_EQ(albero[1].ID_PADRE, -1);
    EXPECT_EQ(albero[2].ID_AAA, 10);
    EXPECT_EQ(albero[2].ID_PADRE, albero[1].ID);
    EXPECT_EQ(albero[2].Q, C("4"));
    EXPECT_FALSE(albero[2].Corto) << "5 in stock for 4";
    EXPECT_EQ(albero[3].ID_AAA, 11);
    EXPECT_EQ(albero[3].Q, C("2"));
    EXPECT_TRUE(albero[3].Corto);
    EXPECT_TRUE(DistintaCorta(albero));

    // The same kit made industrial is checked as one unit against its own stock.
    Esegui({"UPDATE AAA SET DISTBASE = 1 WHERE ID_AAA = 102"});
    const auto industriale = Esplodi(100, "1");
    ASSERT_EQ(industriale.size(), 2u);
    EXPECT_EQ(industriale[1].TIPO, 1);
    EXPECT_TRUE(industriale[1].Corto);

    // Quantity 0: nothing is needed, nothing is short; an item without rows has an empty tree.
    EXPECT_FALSE(DistintaCorta(Esplodi(100, "0")));
    EXPECT_TRUE(Esplodi(10, "3").empty());
}

TEST_F(Distinta, TheCostClimbsTheLevelsAndAPriceLessBillCostsNothing) {
    Esegui({"UPDATE AAA SET ACQ = 4 WHERE ID_AAA = 10"});
    // Ruota 3 x 4 = 12, Kit 2 x 4 + 1 x 1 = 9, Bici 2 x 12 + 9 = 33.
    EXPECT_EQ(Valuta("SELECT ACQ FROM AAA WHERE ID_AAA = 101"), C("12"));
    EXPECT_EQ(Valuta("SELECT ACQ FROM AAA WHERE ID_AAA = 102"), C("9"));
    EXPECT_EQ(Valuta("SELECT ACQ FROM AAA WHERE ID_AAA = 100"), C("33"));
    const auto righe = Leggi<std::vector<TRigaDistinta>>([](zel::db::Transaction& tr) { return RigheDistinta(tr, 100); });
    EXPECT_EQ(CostoDistinta(righe, 2), C("33"));
    Esegui({"UPDATE AAA SET ACQ = 0 WHERE ID_AAA IN (10, 11)"});
    EXPECT_EQ(Valuta("SELECT ACQ FROM AAA WHERE ID_AAA = 100"), C("0"));
}

TEST_F(Distinta, AComponentThatIsTheParentOrContainsItIsRefused) {
    for (auto [padre, componente] : {std::pair{100, 100}, {101, 100}, {10, 102}, {10, 100}}) {
        TTransazioneDati t(dati);
        EXPECT_THROW(AggiungiComponente(t.Tr(), padre, componente, C("1")), EDistintaCiclica) << padre << "<-" << componente;
    }
    // Changing a row's component into an ancestor is refused as well; a harmless one is taken with its warehouse.
    const int riga = Leggi<int>([](zel::db::Transaction& tr) { return RigheDistinta(tr, 102)[0].ID_DIS; });
    {
        TTransazioneDati t(dati);
        EXPECT_THROW(CambiaComponente(t.Tr(), riga, 100), EDistintaCiclica);
    }
    Scrivi([&](zel::db::Transaction& tr) { CambiaComponente(tr, riga, 101); });
    EXPECT_EQ(Intero("SELECT ID_M FROM DISTINTA WHERE ID_DIS = " + std::to_string(riga)), 2);

    // A loop written behind the program's back: the walks list the repeated item once and stop.
    Esegui({"INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN) VALUES (11, 100, 1)"});
    const auto albero = Esplodi(100, "1");
    EXPECT_LT(albero.size(), 20u);
    const auto lista = Leggi<std::vector<TVoceDistinte>>([](zel::db::Transaction& tr) { return ListaDistinte(tr); });
    EXPECT_LT(lista.size(), 60u);
}

TEST_F(Distinta, ACopyAddsTheFirstLevelRowsAndTheListShowsEveryLevel) {
    Esegui({"INSERT INTO AAA (ID_AAA, N, DES, UDES, ID_M, ID_PADRE, ACQ, D) VALUES (103, 103, 'Tandem', 'TANDEM', 1, -1, 0, 0)",
            "INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES (103, 11, 4, 1)"});
    Scrivi([](zel::db::Transaction& tr) { EXPECT_EQ(CopiaDistinta(tr, 100, 103), 2); });
    const auto righe = Leggi<std::vector<TRigaDistinta>>([](zel::db::Transaction& tr) { return RigheDistinta(tr, 103); });
    ASSERT_EQ(righe.size(), 3u);
    EXPECT_EQ(righe[0].ID_AAA, 11);
    EXPECT_EQ(righe[1].ID_AAA, 101);
    EXPECT_EQ(righe[1].QUAN, C("2"));
    EXPECT_EQ(righe[1].ID_M, 2);
    EXPECT_EQ(righe[2].ID_AAA, 102);
    // A copy that would loop writes nothing.
    {
        TTransazioneDati t(dati);
        EXPECT_THROW(CopiaDistinta(t.Tr(), 100, 10), EDistintaCiclica);
    }

    const auto padri = Leggi<std::vector<TPadreDistinta>>([](zel::db::Transaction& tr) { return PadriDistinta(tr); });
    ASSERT_EQ(padri.size(), 4u);
    EXPECT_EQ(padri[0].DES, "Bici");
    EXPECT_EQ(padri[1].DES, "Kit freni");
    const auto lista = Leggi<std::vector<TVoceDistinte>>([](zel::db::Transaction& tr) { return ListaDistinte(tr); });
    // Bici: Ruota (Vite), Kit freni (Vite, Bullone) -> 6 nodes, the top one with no parent.
    ASSERT_GE(lista.size(), 6u);
    EXPECT_EQ(lista[0].DES, "Bici");
    EXPECT_EQ(lista[0].PADRE, -1);
    EXPECT_EQ(lista[1].DES, "Ruota");
    EXPECT_EQ(lista[1].PADRE, lista[0].ID);
    EXPECT_EQ(lista[2].DES, "Vite");
    EXPECT_EQ(lista[2].PADRE, lista[1].ID);
    EXPECT_EQ(TipoDistinta(lista[1].DISTBASE), "Industriale");
}

}  // namespace
}  // namespace zelvora::test
