// Item rules on a template copy: defaults, the editor's save, duplicate warnings,
// soft deletion, category paths.
#include <functional>

#include "app/stock/U_Articoli.h"
#include "app/stock/U_Categorie.h"
#include "app/stock/U_GestioneVarianti.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora::test {
namespace {

class Articoli : public StockTest {};

TEST_F(Articoli, AnEqualDefaultWritesNothing) {
    Esegui({"UPDATE OR INSERT INTO AAA_DEFAULT (ID_AAA_DEFAULT, ID_IVA, PREFISSO_EAN, CODICE_AUTOMATICO) "
            "VALUES (1, 5, '20', 0) MATCHING (ID_AAA_DEFAULT)"});
    TTransazioneDati t(dati);
    TDefaultArticoli d(t.Tr());
    EXPECT_EQ(d.ID_IVA(), 5);
    // Another workstation changes the row meanwhile: an equal value must not overwrite it.
    {
        zel::db::Transaction altra(Db());
        altra.Execute("UPDATE AAA_DEFAULT SET ID_IVA = 7 WHERE ID_AAA_DEFAULT = 1");
        altra.Commit();
    }
    EXPECT_FALSE(d.SetID_IVA(t.Tr(), 5));
    EXPECT_TRUE(d.SetCODICE_AUTOMATICO(t.Tr(), 1));
    EXPECT_FALSE(d.SetPREFISSO_EAN(t.Tr(), "20"));
    t.Commit();
    EXPECT_EQ(Intero("SELECT ID_IVA FROM AAA_DEFAULT"), 7);
    EXPECT_EQ(Intero("SELECT CODICE_AUTOMATICO FROM AAA_DEFAULT"), 1);
}

TEST_F(Articoli, ANewItemTakesKeyNumberBarcodeAndDefaultPrices) {
    Esegui({"UPDATE OR INSERT INTO AAA_DEFAULT (ID_AAA_DEFAULT, ID_IVA, ID_M, PREFISSO_EAN, CODICE_AUTOMATICO) "
            "VALUES (1, 1, 2, '20', 1) MATCHING (ID_AAA_DEFAULT)",
            "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, PREDEFINITO, CLIENTE) VALUES (1, 'Pubblico', 1, -1) MATCHING (ID_LISTINO)",
            "UPDATE NUMERATORI SET NUMERO = 40 WHERE TABELLA = 'AAA'"});
    TEditorArticolo ed(amb);
    ed.Nuovo();
    EXPECT_EQ(ed.Articolo().N(), 40);  // shown, not consumed
    EXPECT_EQ(Intero("SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'AAA'"), 40);
    EXPECT_EQ(ed.Articolo().ID_M(), 2);
    ASSERT_EQ(ed.Articolo().LISTINI().size(), 1u);
    ed.Articolo().SetDES("Chiave inglese");
    const int id = ed.Salva();
    ASSERT_GT(id, 0) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(Intero("SELECT N FROM AAA WHERE ID_AAA = " + std::to_string(id)), 40);
    EXPECT_EQ(Intero("SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'AAA'"), 41);
    EXPECT_EQ(Testo("SELECT CODN FROM AAA WHERE ID_AAA = " + std::to_string(id)), CodiceAutomatico("20", id));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LISTINI_AAA WHERE ID_AAA = " + std::to_string(id)), 1);
    // A second save updates the same row.
    ed.Articolo().SetDES("Chiave a brugola");
    EXPECT_EQ(ed.Salva(), id);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AAA WHERE DES STARTING WITH 'Chiave'"), 1);
}

TEST_F(Articoli, DuplicateCodesWarnButDeletedItemsDoNot) {
    Esegui({"UPDATE AAA SET CODA = 'VT1', CODN = '123' WHERE ID_AAA = 10",
            "INSERT INTO AAA (ID_AAA, N, DES, CODA, CODN, D) VALUES (12, 12, 'Vecchio', 'OLD', '999', 1)"});
    TEditorArticolo ed(amb);
    ed.Carica(11);
    EXPECT_EQ(ed.CambioCODA("vt1").value_or(""), "Codice alfanumerico già inserito! nell' articolo: 10");
    EXPECT_EQ(ed.Articolo().CODA(), "VT1");
    EXPECT_EQ(ed.CambioCODN("1a23").value_or(""), "Codice numerico già inserito! nell' articolo: 10");
    EXPECT_EQ(ed.Articolo().CODN(), "123");
    EXPECT_FALSE(ed.CambioCODA("OLD").has_value());
    EXPECT_FALSE(ed.CambioCODN("999").has_value());
    // The save still succeeds with a duplicate.
    ed.CambioCODA("VT1");
    EXPECT_EQ(ed.Salva(), 11);
    ed.Cancella();
    EXPECT_EQ(Intero("SELECT D FROM AAA WHERE ID_AAA = 11"), 1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AAA WHERE ID_AAA = 11"), 1);
}

TEST_F(Articoli, CategoryPathsStopAtMissingParentsAndLoops) {
    TTransazioneDati t(dati);
    zel::db::Transaction& tr = t.Tr();
    const int casa = NuovaCategoria(tr, -1, "Casa", "");
    const int cucina = NuovaCategoria(tr, casa, "Cucina", "");
    const int pentole = NuovaCategoria(tr, cucina, "Pentole", "");
    EXPECT_EQ(PercorsoCategoria(tr, pentole), "Casa->Cucina->Pentole");
    const int orfana = NuovaCategoria(tr, 9999, "Orfana", "");
    EXPECT_EQ(PercorsoCategoria(tr, orfana), "Orfana");
    const int a = NuovaCategoria(tr, -1, "A", ""), b = NuovaCategoria(tr, a, "B", "");
    tr.Execute("UPDATE CAT SET PADRE = :B WHERE ID_CAT = :A", {{"A", a}, {"B", b}});
    EXPECT_EQ(PercorsoCategoria(tr, b), "A->B");
    EXPECT_EQ(ImpostaEcommerceCategoria(tr, b, true).size(), 2u);
    EXPECT_EQ(ImpostaEcommerceCategoria(tr, casa, false).size(), 3u);
    // A category with subcategories is kept; a leaf goes and its items lose it.
    tr.Execute("UPDATE AAA SET ID_CAT = :C WHERE ID_AAA = 10", {{"C", pentole}});
    EXPECT_EQ(CancellaCategoria(tr, cucina), TEsitoCancellaCategoria::HaSottocategorie);
    EXPECT_NE(DomandaCancellaCategoria(tr, pentole).find("anche se usato negli articoli"), std::string::npos);
    int usata = 0;
    EXPECT_EQ(CancellaCategoria(tr, pentole, &usata), TEsitoCancellaCategoria::Cancellata);
    EXPECT_EQ(usata, 1);
    t.Commit();
    EXPECT_EQ(Intero("SELECT ID_CAT FROM AAA WHERE ID_AAA = 10"), 0);
}

// An item typed by its code or its barcode, its description in a language and a
// parent's first supplier row for its variants are found by their indexes: the last
// of many items costs what the first costs, where walking the keys in order to the
// first match read them all.
TEST_F(Articoli, LookUpsCostTheSameForTheLastOfManyItemsAsForTheFirst) {
    MoltiArticoli(20000);
    Esegui({"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 20000) DO BEGIN "
            "INSERT INTO AAA_DES (ID_AAA_DES, ID_AAA, ID_LING, DES) VALUES (100000 + :I, 100000 + :I, 2, 'D' || :I); "
            "I = I + 1; END END"});
    struct Caso {
        const char* nome;
        std::function<int(zel::db::Transaction&, int)> trova;  // the item found for the i-th
    };
    const Caso casi[] = {
        {"codice", [](zel::db::Transaction& tr, int i) { return ArticoloCodiceDigitato(tr, "c" + std::to_string(i)); }},
        {"barcode", [](zel::db::Transaction& tr, int i) { return ArticoloCodiceDigitato(tr, "N" + std::to_string(i)); }},
        {"descrizione", [](zel::db::Transaction& tr, int i) {
             return LeggiDescrizione(tr, 100000 + i, 2).DES == "D" + std::to_string(i) ? 100000 + i : 0;
         }},
        {"fornitore del padre", [](zel::db::Transaction& tr, int i) {
             CopiaNeiFigli(tr, 100000 + i, TCopiaVarianti::Fornitore, {}, {});  // no child shown: only the read
             return 100000 + i;
         }},
    };
    for (const Caso& c : casi) {
        auto costo = [&](int i) {
            const std::int64_t prima = PagineLette();
            Lettura(dati, [&](zel::db::Transaction& tr) { EXPECT_EQ(c.trova(tr, i), 100000 + i) << c.nome << i; });
            return PagineLette() - prima;
        };
        costo(10000);  // the statement prepared once
        const std::int64_t primo = costo(0), ultimo = costo(19999);
        EXPECT_LE(ultimo, primo + 3) << c.nome << ": first item " << primo << " pages, last " << ultimo;
    }
}

}  // namespace
}  // namespace zelvora::test
