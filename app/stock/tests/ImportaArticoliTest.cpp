// The item import on a template copy: the sheet read into staging rows, the
// matching, the decimals, and the run written in one transaction.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/stock/U_ImportaArticoli.h"
#include "app/stock/U_ListinoMetel.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora {
namespace {

using zel::Currency;

TEST(RigheImportArticoli, ColumnsByTheirHeaderNamesAndABadNumberNamesItsCell) {
    // Headers match without regard to case, and the unknown "Altro" is ignored. Numbers are in
    // Italian form, with a dot for thousands and a comma for decimals.
    const TFoglio f{{"codalfa", "Articolo", "PzzoAcq", "Iva", "Altro"},
                    {"ab1", "Vite", "1.234,50", "", "x"},
                    {"", "", "", "", ""},
                    {"ab2", "Dado", "2", "22", ""}};
    const std::vector<TRigaImportArticolo> r = RigheImportArticoli(f);
    ASSERT_EQ(r.size(), 2u) << "an empty row is skipped";
    EXPECT_EQ(r[0].CodAlfa, "ab1");
    EXPECT_EQ(r[0].PzzoAcq, Currency::Parse("1234.5"));
    EXPECT_FALSE(r[0].Iva.has_value()) << "empty: the default rate";
    EXPECT_EQ(r[1].Iva, Currency::FromInt(22));
    // Riga is the row number in the sheet, with the header as 1 and skipped rows counted, so a
    // message points at the row the user sees.
    EXPECT_EQ(r[1].Riga, 4);
    try {
        // The bad value is in the second column of the third sheet row, hence B3 in the message.
        RigheImportArticoli({{"Articolo", "PzzoAcq"}, {"Vite", "1"}, {"Dado", "12a"}});
        ADD_FAILURE() << "accepted";
    } catch (const EFoglio& e) {
        EXPECT_EQ(std::string(e.what()), "Valore non numerico nella cella B3 (PzzoAcq): 12a");
    }
    EXPECT_THROW(RigheImportArticoli({{"Nome", "Prezzo"}, {"Vite", "1"}}), EFoglio) << "no known column";
}

// The two numbers are the old and the new count of decimals, and each call works on the values the
// rows hold at that moment. Going from 0 to 2 divides by 100, going from 2 to 0 multiplies by 100.
TEST(RigheImportArticoli, DecimalsAreAppliedAgainEachTimeAndUndoneGoingBack) {
    std::vector<TRigaImportArticolo> r(1);
    r[0].PzzoAcq = Currency::FromInt(1234);
    r[0].Lis[1] = Currency::FromInt(500);
    SistemaDecimali(r, 0, 2);
    EXPECT_EQ(r[0].PzzoAcq, Currency::Parse("12.34"));
    EXPECT_EQ(r[0].Lis[0], Currency{}) << "0 stays 0";
    SistemaDecimali(r, 0, 2);
    EXPECT_EQ(r[0].PzzoAcq, Currency::Parse("0.1234")) << "divided again";
    // Two divisions and one multiplication leave a single division in force: Lis[1] goes 500, 5,
    // 0.05 and back to 5.
    SistemaDecimali(r, 2, 0);
    EXPECT_EQ(r[0].PzzoAcq, Currency::Parse("12.34"));
    EXPECT_EQ(r[0].Lis[1], Currency::FromInt(5));
}

TEST(FileEsterni, TextAndPictureByTheKeyWithoutCaseAndNeverOutsideTheFolder) {
    namespace fs = std::filesystem;
    // The process number in the name keeps test runs at the same time out of each other's folder.
    const fs::path base = fs::temp_directory_path() / ("zel_fileest_" + std::to_string(::getpid()));
    const fs::path cartella = base / "files";
    fs::create_directories(cartella);
    auto scrivi = [](const fs::path& p, const std::string& t) { std::ofstream(p, std::ios::binary) << t; };
    // The byte E0 is "à" in Windows-1252, and the text has to come out as UTF-8.
    scrivi(cartella / "123.txt", "Vite a testa \xe0 croce");  // Windows-1252
    scrivi(cartella / "F_123.JPG", "x");
    scrivi(cartella / "VITE.txt", "Per il codice alfanumerico");
    // This file lies one level above the configured folder, exactly where the key "../segreto"
    // would lead.
    scrivi(base / "segreto.txt", "fuori");
    TImpostazioniFileEsterni imp;
    imp.Cartella = cartella.string();
    // The blanks around the prefix are ignored and the extension matches whatever its case, so the
    // file found is "F_123.JPG".
    imp.Prefisso = " F_ ";
    imp.Estensione = ".Jpg";
    const TFileEsterni file(imp);
    struct Caso {
        const char *codn, *des, *img;
    };
    // Only 123 has files. The other keys leave the text already read from the sheet and set no
    // picture, whether the file is simply absent, the key is empty or it contains path parts.
    for (const Caso& c : {Caso{"123", "Vite a testa \u00e0 croce", "F_123.JPG"}, Caso{"124", "letta", ""},
                          Caso{"../segreto", "letta", ""}, Caso{"..", "letta", ""}, Caso{"x/../../segreto", "letta", ""},
                          Caso{"a\\b", "letta", ""}, Caso{"", "letta", ""}}) {
        TRigaImportArticolo r;
        r.CodNum = c.codn;
        // VITE.txt exists, so a fall back from the numeric code to this one would replace "letta"
        // and be noticed.
        r.CodAlfa = "VITE";
        r.DesEstesa = "letta";
        file.Leggi(r);
        EXPECT_EQ(r.DesEstesa, c.des) << c.codn;
        EXPECT_EQ(r.PathImmagine.empty() ? "" : fs::path(r.PathImmagine).filename().string(), c.img) << c.codn;
    }
    // From here the key is CodAlfa, and the lower case "vite" has to find VITE.txt.
    imp.CodiceNumerico = false;
    TRigaImportArticolo r;
    r.CodAlfa = "vite";
    TFileEsterni(imp).Leggi(r);
    EXPECT_EQ(r.DesEstesa, "Per il codice alfanumerico");
    imp.Cartella = (base / "manca").string();
    // The folder is checked on construction, before a row is read. The braces matter: with
    // parentheses the statement would declare a new variable called imp instead of building an
    // object from this one.
    EXPECT_THROW(TFileEsterni{imp}, std::runtime_error);
    fs::remove_all(base);
}

// Adds to the stock fixture the data the import tests count on, and runs matching and writing as
// one step. Item 10 has code VITE, purchase price 10 and lists 1 and 2 at 15 and 20. Item 11 is
// known by a code of supplier 8, while the import runs for supplier 7. Tests change imp before
// calling Importa.
class ImportaArticoli : public test::StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        // List 3 is left as the only default list, and neither item has a price in it, so a row
        // that appears there was added by the import.
        Esegui({"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Fornitore')",
                "UPDATE NOME_LISTINI SET PREDEFINITO = 0",
                "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, PREDEFINITO) VALUES (3, 'Terzo', 1)"
                " MATCHING (ID_LISTINO)",
                "UPDATE AAA SET CODA = 'VITE', ACQ = 10 WHERE ID_AAA = 10",
                "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9001, 10, 1, 15)",
                "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9002, 10, 2, 20)",
                "INSERT INTO AAA_FOR (ID_AAA, ID_FOR, CODF, ACQ) VALUES (11, 8, 'F-BUL', 1)"});
        imp.ID_FOR = 7;
        imp.ID_IVA = 8;  // the template's 10 %, chosen for the rows without a rate
        imp.ID_M = 2;
    }
    // Matching fills the ID of the rows in place and the writing relies on it, so both run in one
    // transaction on the same data. The caller's rows keep their IDs afterwards, those of new
    // items included. The progress values of successive calls pile up in avanzamento.
    TEsitoImport Importa(std::vector<TRigaImportArticolo>& righe) {
        TEsitoImport e;
        UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
            CercaArticoli(tr, righe, TChiaviImport::Default);
            e = ImportaArchivi(tr, righe, imp, [&](int p) { avanzamento.push_back(p); });
        });
        return e;
    }
    TImpostazioniImport imp;
    std::vector<int> avanzamento;
};

// A list long enough to be matched against the codes read once finds each row the
// item one look-up a row finds: the first by key of its codes, a supplier's code
// only when no code matched, removed items never.
TEST_F(ImportaArticoli, ALongListIsMatchedAsRowByRow) {
    // Codes repeat on purpose: CODA restarts after 250 items and CODF after 200, and each seventh
    // item is removed. A0 belongs to items 2000 and 2250, and as 2000 is removed the match is
    // 2250. A1 belongs to 2001 and 2251, and the lower key wins.
    Esegui({"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 300) DO BEGIN "
            "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D, CODA, CODN) VALUES (2000 + :I, 2000 + :I, 'X', 1, -1, "
            "IIF(MOD(:I, 7) = 0, 1, 0), 'A' || MOD(:I, 250), 'N' || :I); "
            "INSERT INTO AAA_FOR (ID_AAA, ID_FOR, CODF) VALUES (2000 + :I, 7, 'F' || MOD(:I, 200)); "
            "I = I + 1; END END"});
    std::vector<TRigaImportArticolo> lunga(10000);
    for (std::size_t i = 0; i < lunga.size(); ++i) {
        TRigaImportArticolo& r = lunga[i];
        const int k = static_cast<int>(i % 400);
        // Lower case and a trailing blank must not prevent a match. As k runs to 399, past the
        // last stored codes, there are misses too, and some rows carry no code at all.
        if (i % 3 == 0) r.CodAlfa = "a" + std::to_string(k) + " ";
        if (i % 3 == 1) r.CodNum = "N" + std::to_string(k);
        if (i % 5 == 0) r.CodFor = "F" + std::to_string(k);
    }
    // Copied before the matching, so that both ways start from rows without an ID.
    std::vector<TRigaImportArticolo> una = lunga;
    Lettura(dati, [&](zel::db::Transaction& tr) {
        CercaArticoli(tr, lunga, TChiaviImport::Default);
        for (TRigaImportArticolo& r : una) CercaArticolo(tr, r, TChiaviImport::Default);
    });
    int trovate = 0;
    for (std::size_t i = 0; i < lunga.size(); ++i) {
        ASSERT_EQ(std::pair(lunga[i].ID, lunga[i].D), std::pair(una[i].ID, una[i].D)) << "row " << i;
        trovate += lunga[i].ID > 0;
    }
    // Guards against the two ways agreeing only because neither finds much.
    EXPECT_GT(trovate, 3000);
}

TEST_F(ImportaArticoli, ANewItemAtVatInclusivePricesItsListsSupplierRowAndOneLoadMovement) {
    imp.IvaInclusa = true;
    // At 22 % the prices without VAT are 12.20 / 1.22 = 10 and 24.40 / 1.22 = 20. The second row
    // leaves rate, prices and codes empty to exercise the defaults, and repeats the unit in
    // another case and the same brand.
    std::vector<TRigaImportArticolo> r = RigheImportArticoli(
        {{"CodAlfa", "CodNum", "Articolo", "Iva", "PzzoAcq", "Lis1", "Um", "MARCA", "QtaCarico", "CodFor", "DesEstesa"},
         {"dado8", "8001", " Dado 8 ", "22", "12,20", "24,40", "pz", "Acme", "5", "F-D8", "Dado in acciaio"},
         {"", "", "Senza prezzo", "", "", "", "PZ", "Acme", "0", "", ""}});
    const TEsitoImport e = Importa(r);
    EXPECT_EQ(e.Nuovi, 2);
    ASSERT_GT(r[0].ID, 0);
    const std::string k = std::to_string(r[0].ID);
    EXPECT_EQ(Valuta("SELECT ACQ FROM AAA WHERE ID_AAA = " + k), Currency::FromInt(10)) << "12.20 less 22 %";
    // The code is stored in upper case, the description without its outer blanks, and the import's
    // supplier goes on the item.
    EXPECT_EQ(Testo("SELECT CODA || '|' || CODN || '|' || DES || '|' || FOR_PRE FROM AAA WHERE ID_AAA = " + k),
              "DADO8|8001|Dado 8|7");
    EXPECT_EQ(Intero("SELECT ID_IVA FROM AAA WHERE ID_AAA = " + k),
              Intero("SELECT MIN(ID_IVA) FROM IVA WHERE ARTICOLI = 1 AND D = 0 AND ALIVA = 22"))
        << "the first item VAT code of the row's rate";
    EXPECT_EQ(Intero("SELECT ID_IVA FROM AAA WHERE ID_AAA = " + std::to_string(r[1].ID)), 8) << "no rate: the default";
    // The rows are sorted in the inner query because LIST itself promises no order.
    EXPECT_EQ(Testo("SELECT LIST(ID_LISTINO || ':' || CAST(LISTINO AS NUMERIC(9,2))) FROM (SELECT * FROM LISTINI_AAA"
                      " WHERE ID_AAA = " + k + " ORDER BY ID_LISTINO)"),
              "1:20.00,3:0.00") << "the default list 3 gets its row at 0";
    EXPECT_EQ(Testo("SELECT ID_FOR || ':' || CODF || ':' || CAST(ACQ AS NUMERIC(9,2)) FROM AAA_FOR WHERE ID_AAA = " + k),
              "7:F-D8:10.00");
    EXPECT_EQ(Testo("SELECT ESTESA FROM AAA_DES WHERE ID_LING = 0 AND ID_AAA = " + k), "Dado in acciaio");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM UM WHERE UPPER(UM) = 'PZ'"), 1) << "created once, found again";
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM MARCA WHERE MARCA = 'Acme'"), 1);
    ASSERT_GT(e.ID_CARICO, 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO_DET WHERE ID_CARICO = " + std::to_string(e.ID_CARICO)), 1)
        << "no row for a quantity of 0";
    // The load of 5 goes to the ID_M set in the import settings.
    EXPECT_EQ(GiacenzaM(r[0].ID, 2), Currency::FromInt(5));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AAA_FOR WHERE ID_AAA = " + std::to_string(r[1].ID)), 0)
        << "no code, no price: no supplier row";
    // Progress is a percentage reported after each of the two rows.
    EXPECT_EQ(avanzamento, (std::vector<int>{50, 100}));
}

TEST_F(ImportaArticoli, AMatchedItemsListsFollowItsNewPurchasePriceBeforeTheFilesOwn) {
    // The first row matches item 10 by code, the second item 11 through supplier 8's code although
    // the import is for supplier 7, and the third matches nothing.
    std::vector<TRigaImportArticolo> r = RigheImportArticoli(
        {{"CodAlfa", "PzzoAcq", "Lis2", "Lis4", "CodFor", "Articolo"},
         {"vite", "12", "30", "9", "", ""},
         {"", "2", "", "", "F-BUL", "Bullone nuovo"},
         {"", "", "", "", "", "Niente"}});
    imp.Modalita = TModalitaImport::Aggiorna;
    const TEsitoImport e = Importa(r);
    EXPECT_EQ(e.Aggiornati, 2) << "matched by code, then by another supplier's code";
    EXPECT_EQ(e.Nuovi, 0) << "\"Aggiorna\" adds nothing";
    // The purchase price goes from 10 to 12, a factor of 1.2, so list 1 goes from 15 to 18. List 2
    // would become 24, but the file's 30 is written afterwards and wins; in the opposite order it
    // would end at 36. The default list 3 is not added to an existing item either.
    EXPECT_EQ(Testo("SELECT LIST(ID_LISTINO || ':' || CAST(LISTINO AS NUMERIC(9,2))) FROM (SELECT * FROM LISTINI_AAA"
                      " WHERE ID_AAA = 10 ORDER BY ID_LISTINO)"),
              "1:18.00,2:30.00") << "x 1.2, then list 2 from the file; no row added for list 4";
    EXPECT_EQ(Testo("SELECT DES FROM AAA WHERE ID_AAA = 10"), "Vite") << "an empty description is kept";
    EXPECT_EQ(Testo("SELECT DES FROM AAA WHERE ID_AAA = 11"), "Bullone nuovo");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AAA_FOR WHERE ID_AAA = 10"), 0) << "no supplier row is added";
    // The sheet has no quantity column, so no load document is made and its ID stays 0.
    EXPECT_EQ(e.ID_CARICO, 0);
}

TEST_F(ImportaArticoli, ARowWithoutAPurchasePriceLeavesTheStoredOnesAloneAndLoadsAtTheItemsOwn) {
    // Item 10 needs a row for the import's own supplier, or there would be no stored supplier
    // price to protect.
    Esegui({"INSERT INTO AAA_FOR (ID_AAA, ID_FOR, CODF, ACQ) VALUES (10, 7, 'F-VITE', 10)"});
    std::vector<TRigaImportArticolo> r =
        RigheImportArticoli({{"CodAlfa", "PzzoAcq", "Lis1", "QtaCarico"}, {"VITE", "", "16", "3"}});
    // An absent price is kept apart from a price of 0: taken as 0 it would overwrite the stored
    // prices and value the load at nothing.
    ASSERT_FALSE(r[0].PzzoAcq) << "an empty cell is no price";
    const TEsitoImport e = Importa(r);
    EXPECT_EQ(Testo("SELECT CAST(ACQ AS NUMERIC(9,2)) FROM AAA WHERE ID_AAA = 10"), "10.00");
    EXPECT_EQ(Testo("SELECT CAST(ACQ AS NUMERIC(9,2)) FROM AAA_FOR WHERE ID_AAA = 10"), "10.00")
        << "a list price alone does not zero the supplier's purchase price";
    EXPECT_EQ(Testo("SELECT CAST(LISTINO AS NUMERIC(9,2)) FROM LISTINI_AAA WHERE ID_LAAA = 9001"), "16.00");
    // The three pieces are loaded at 10, the purchase price stored on the item, since the row
    // gives none.
    EXPECT_EQ(Testo("SELECT CAST(PREZZO AS NUMERIC(9,2)) || ':' || CAST(QUAN AS NUMERIC(9,2)) FROM CARICO_DET"
                    " WHERE ID_CARICO = " + std::to_string(e.ID_CARICO)),
              "10.00:3.00");
}

TEST_F(ImportaArticoli, VariantRowsShareOneParentAndAFailingRowLeavesNothingWritten) {
    // A size or a colour makes a row a variant. Its description names the parent, compared in
    // upper case, so "Maglia" and "maglia" lead to the same one.
    std::vector<TRigaImportArticolo> r = RigheImportArticoli(
        {{"CodAlfa", "Articolo", "Taglia", "Colore"}, {"M1", "Maglia", "S", ""}, {"M2", "maglia", "M", "Rosso"}});
    // NUMERO holds the next number to hand out, so the first item written takes this very value.
    const std::int64_t contatore = Intero("SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'AAA'");
    Importa(r);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AAA WHERE UDES = 'MAGLIA' AND ID_PADRE = 0"), 1);
    // Parent and children take the item counter's next numbers in turn, and it moves past them.
    EXPECT_EQ(Testo("SELECT LIST(N) FROM (SELECT N FROM AAA WHERE UDES = 'MAGLIA' ORDER BY ID_AAA)"),
              std::to_string(contatore) + "," + std::to_string(contatore + 1) + "," + std::to_string(contatore + 2));
    // Three numbers are used, one for the parent and two for its children.
    EXPECT_EQ(Intero("SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'AAA'"), contatore + 3);
    EXPECT_EQ(Testo("SELECT LIST(T.TAGLIA) FROM (SELECT A.ID_AAA, T.TAGLIA FROM AAA A JOIN TAGLIE T ON T.ID_TAGLIA = A.ID_TAGLIA"
                      " WHERE A.ID_PADRE = (SELECT ID_AAA FROM AAA WHERE UDES = 'MAGLIA' AND ID_PADRE = 0) ORDER BY A.ID_AAA) T"),
              "S,M");

    const std::int64_t prima = Intero("SELECT COUNT(*) FROM AAA");
    std::vector<TRigaImportArticolo> g = RigheImportArticoli({{"CodAlfa", "Articolo"}, {"NUOVO", "Nuovo"}, {"ALTRO", "Altro"}});
    try {
        // ImportaArchivi is called directly, without the matching step, because the ID planted in
        // the second row has to reach it unchanged.
        UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
            g[1].ID = 999999;  // matched, then gone
            ImportaArchivi(tr, g, imp);
        });
        ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Riga 3: l'articolo 999999 non esiste più");
    }
    // NUOVO comes before the failing row and is valid by itself, so the count shows that the whole
    // transaction was undone.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AAA"), prima) << "the first row rolled back with it";

    // The rows of g have no rate of their own, so they need the default VAT code, and without one
    // the import is refused.
    imp.ID_IVA = 0;
    try {
        Importa(g);
        ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Inserire l'iva di default");
    }
}

// A row's look-ups (its code, its supplier's code, its variant parent) go by their
// indexes: a row that finds the last of many items costs what one finding the first
// costs, where walking the items in key order to the first match read them all.
TEST_F(ImportaArticoli, ARowCostsTheSameForTheLastOfManyItemsAsForTheFirst) {
    // The items have keys from 100000 on, and their codes and descriptions end in the distance
    // from it: C0, F0 and "Padre 0" are 100000, C19999 is 119999.
    MoltiArticoli(20000);
    struct Caso {
        const char* colonna;
        std::string prefisso, medio;
    };
    // A write now and then costs a few pages more (an index page split, old versions collected on
    // the way), while a walk of the key's index costs every look-up at the end of the table: each
    // end's cost is the least of three neighbouring items'.
    for (const Caso& c : {Caso{"CodAlfa", "C", "C10000"}, Caso{"CodFor", "F", "F10000"},
                          Caso{"Articolo", "Padre ", "Padre 10000"}}) {
        // A size is what makes the import look for a parent by description. The other two cases
        // leave it empty, so their rows are matched by code and update the item.
        const bool variante = std::string(c.colonna) == "Articolo";
        // Cost is the number of pages read during a whole import of one row, matching and writing
        // together. The sheet is read before the counter is taken, so it does not weigh on it.
        auto costo = [&](const std::string& valore) {
            TFoglio f{{c.colonna, "Taglia", "PzzoAcq"}, {valore, variante ? "S" : "", "4"}};
            std::vector<TRigaImportArticolo> r = RigheImportArticoli(f);
            const std::int64_t prima = PagineLette();
            Importa(r);
            EXPECT_EQ(avvisi, std::vector<std::string>{}) << valore;
            return PagineLette() - prima;
        };
        // Starting from 19997, the three items tried are 19997, 19998 and 19999, the last ones
        // there are.
        auto minimo = [&](int da) {
            std::int64_t m = costo(c.prefisso + std::to_string(da));
            for (int i = da + 1; i < da + 3; ++i) m = std::min(m, costo(c.prefisso + std::to_string(i)));
            return m;
        };
        // Without this first run the first item would carry the one-time costs and hide a slower
        // look-up of the last. An item in the middle leaves both ends untouched for the measure.
        costo(c.medio);  // the statements and the size made once
        const std::int64_t primo = minimo(0), ultimo = minimo(19997);
        // Three pages of tolerance absorb small differences, while a walk over 20000 items costs
        // far more.
        EXPECT_LE(ultimo, primo + 3) << c.colonna << ": first item " << primo << " pages, last " << ultimo;
    }
    // The matched items took the price; each parent got its child.
    for (int id : {100000, 119999})
        EXPECT_EQ(Valuta("SELECT ACQ FROM AAA WHERE ID_AAA = " + std::to_string(id)), Currency::FromInt(4)) << id;
    // Each parent was named by one imported row, 110000 by the warm-up run, so each has exactly
    // one child.
    for (int padre : {100000, 119999, 110000})
        EXPECT_EQ(Intero("SELECT COUNT(*) FROM AAA WHERE ID_PADRE = " + std::to_string(padre)), 1) << padre;

    // A price list's rows, by their numeric code or else their supplier's code.
    for (const bool perFornitore : {false, true}) {
        auto costo = [&](int i) {
            // The conditional yields the member itself, not a copy, so the assignment fills CodFor
            // or CodNum and leaves the other empty. That decides which look-up is measured.
            std::vector<TRigaMetel> r(1);
            (perFornitore ? r[0].CodFor : r[0].CodNum) = (perFornitore ? "F" : "N") + std::to_string(i);
            const std::int64_t prima = PagineLette();
            Lettura(dati, [&](zel::db::Transaction& tr) { CercaArticoliMetel(tr, r); });
            // Checking the match as well keeps a look-up that finds nothing from passing as a
            // cheap one.
            EXPECT_EQ(r[0].ID, 100000 + i) << i;
            return PagineLette() - prima;
        };
        // Run once unmeasured for the same reason as above, and again for each kind of code.
        costo(10000);
        const std::int64_t primo = std::min({costo(0), costo(1), costo(2)}),
                           ultimo = std::min({costo(19997), costo(19998), costo(19999)});
        EXPECT_LE(ultimo, primo + 3) << (perFornitore ? "CodFor" : "CodNum") << ": first item " << primo
                                     << " pages, last " << ultimo;
    }
}

// New rows go to the database in blocks, an update or a variant row among them in its
// own turn: keys and numbers follow the rows, and each row gets its prices and its
// load, at the file's purchase price or at the item's own. A row the database refuses
// inside a block is named, and nothing is written.
TEST_F(ImportaArticoli, ManyNewRowsAreWrittenInTurnWithTheRowsWrittenAlone) {
    TFoglio f{{"CodAlfa", "Articolo", "PzzoAcq", "Lis1", "QtaCarico", "Taglia"}};
    for (int i = 1; i <= 25; ++i) {
        const std::string n = std::to_string(i);
        // Row 13 updates the existing item VITE and row 18 is a variant needing a parent, so both
        // interrupt the run of plain new rows. Each fifth row has no purchase price and each third
        // loads 2 pieces; row 15 is both.
        f.push_back({i == 13 ? "VITE" : "B" + n, "Bullone " + n, i % 5 == 0 ? "" : n, std::to_string(2 * i),
                     i % 3 == 0 ? "2" : "", i == 18 ? "XL" : ""});
    }
    std::vector<TRigaImportArticolo> r = RigheImportArticoli(f);
    // With the key generator moved on, new items have keys above 100, and the queries below use
    // that limit to tell them from the fixture's.
    Intero("SELECT GEN_ID(G_AAA, 100) FROM RDB$DATABASE");  // past the fixture's items 10 and 11
    const std::int64_t contatore = Intero("SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'AAA'");
    const TEsitoImport e = Importa(r);
    // The parent created for row 18 is not counted among the new items, though it takes a number
    // of its own.
    EXPECT_EQ(e.Nuovi, 24);
    EXPECT_EQ(e.Aggiornati, 1);
    const std::string nuovi = "SELECT ID_AAA, N, CODA FROM AAA WHERE ID_AAA > 100";
    // Codes listed in key order must follow the sheet. B13 is missing because that row updated
    // VITE, and the parent is left out by the test on CODA, as it has no code.
    std::string attesi;
    for (int i = 1; i <= 25; ++i)
        if (i != 13) attesi += (attesi.empty() ? "B" : ",B") + std::to_string(i);
    EXPECT_EQ(Testo("SELECT LIST(CODA) FROM (" + nuovi + " AND CODA IS NOT NULL ORDER BY ID_AAA)"), attesi);
    // Counts the pairs in which the item with the lower key has the higher number; a single item
    // out of turn would give at least one.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM (" + nuovi + ") A JOIN (" + nuovi + ") B ON A.ID_AAA < B.ID_AAA AND A.N > B.N"), 0)
        << "numbers in the order of the keys";
    EXPECT_EQ(Intero("SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'AAA'"), contatore + 25) << "24 items and a parent";
    // Rows written in blocks must get their keys back too, since the prices and loads are tied to
    // the item through them.
    for (const TRigaImportArticolo& x : r) EXPECT_GT(x.ID, 0) << "row " << x.Riga;
    EXPECT_EQ(Intero("SELECT ID_AAA FROM AAA WHERE CODA = 'B25'"), r.back().ID);
    // List 1 from the file and the default list 3, for every new item but the parent.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LISTINI_AAA L JOIN (" + nuovi + ") A ON A.ID_AAA = L.ID_AAA"), 48);
    // r[21] is the row with i = 22, whose list price is 2 * 22 = 44. It comes after the update and
    // the variant, so prices shifted by one row would show here.
    EXPECT_EQ(Valuta("SELECT LISTINO FROM LISTINI_AAA WHERE ID_LISTINO = 1 AND ID_AAA = " + std::to_string(r[21].ID)),
              Currency::FromInt(44));
    // Rows 3, 6 ... 24 load 2 each; row 15 has no purchase price and loads at its item's, 0.
    EXPECT_EQ(Testo("SELECT COUNT(*) || ' ' || SUM(PREZZO) FROM CARICO_DET WHERE ID_CARICO = " + std::to_string(e.ID_CARICO)),
              "8 93.00000");
    // The load also reaches the stock total kept on the item, here for the last row that loads.
    EXPECT_EQ(Valuta("SELECT GIACENZA FROM AAA WHERE CODA = 'B24'"), Currency::FromInt(2));

    const std::int64_t prima = Intero("SELECT COUNT(*) FROM AAA");
    // A list price beyond what the price column holds.
    TFoglio g{{"CodAlfa", "Articolo", "Lis1"}};
    // The bad price is in the eighth data row, which is sheet row 9, with good rows before and
    // after it. The error must name that row and not the start or end of the block.
    for (int i = 1; i <= 15; ++i) g.push_back({"C" + std::to_string(i), "Chiodo", i == 8 ? "900000000000000" : "1"});
    std::vector<TRigaImportArticolo> c = RigheImportArticoli(g);
    try {
        Importa(c);
        ADD_FAILURE() << "accepted";
    } catch (const std::exception& x) {
        // Only the start of the message is compared, because the rest is the database's own text.
        EXPECT_EQ(std::string(x.what()).rfind("Riga 9: ", 0), 0u) << x.what();
    }
    // The seven good rows before the refused one must be gone as well.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AAA"), prima);
}

}  // namespace
}  // namespace zelvora
