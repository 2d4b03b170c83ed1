// The promotional-articles spreadsheet on a template copy: columns by header,
// prices and descriptions, parent and children with colour and size, a second
// run adding nothing, a bad sheet or a failing row writing nothing.
#include <filesystem>
#include <fstream>

#include "app/stock/U_Articoli.h"
#include "app/stock/U_ImportaPardeline.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora::test {
namespace {

// Both A[0] and A[2] hold a price and A[2] is the one used: 1.5 less 10 % is 1.35, less a further
// 5 % is 1.2825. The discounts are chained; added up to 15 % they would give 1.275.
TEST(Pardeline, PricesAndDescription) {
    TRigaPardeline r;
    r.A[0] = C("2");
    r.A[2] = C("1.5");
    EXPECT_EQ(PrezzoAcquistoPardeline(r, "10+5"), C("1.2825"));
    EXPECT_EQ(PrezzoAcquistoPardeline(r, ""), C("1.5"));
    // The array counts from 0, so L[1] and L[7] are the sheet's columns L2 and L8.
    r.L[1] = C("5");
    r.L[7] = C("3");
    EXPECT_EQ(PrezziListinoPardeline(r), std::make_pair(C("5"), C("3")));
    r.DES = "Penna";
    r.PrintCode = "P1";
    r.PrintSize = "40x10";
    r.ICT = "T";
    EXPECT_EQ(DescrizioneComposta(r), "Penna [P1] MS40x10 ICTT");
    // The 79 characters plus the print code, size and ICT parts would run past 80, so the text is
    // cut there.
    r.DES = std::string(79, 'x');
    EXPECT_EQ(DescrizioneComposta(r).size(), 80u);
}

TEST(Pardeline, SheetsRefused) {
    EXPECT_THROW(RighePardeline({{"CODALFA", "DES"}, {"M1-05XL", "x"}}, "p.xls"), EPardeline);
    try {
        // Lower-case headers and the comma in "1,5" are accepted, so the error comes from the last
        // cell. It is named as in a spreadsheet, with the header as row 1: third column, third
        // row, C3.
        RighePardeline({{"cod_padre", "codalfa", "a1"}, {"M1", "M1-05XL", "1,5"}, {"M1", "M1-05L", "due"}}, "p.xls");
        ADD_FAILURE();
    } catch (const EPardeline& e) {
        EXPECT_STREQ(e.what(), "File p.xls, cella C3: prezzo non valido \"due\"");
    }
}

// Gives each test a picture folder, a destination folder and the supplier, category and sizes the
// import refers to. Foglio turns CSV text into rows and Importa writes them in one unit of work,
// so a test can alter the rows between the two calls. imp is shared by both steps of a test and,
// apart from the picture folder, keeps its defaults.
class PardelineArchivio : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        cartella = (Company().DataRoot() / "foto").string();
        bmp = (Company().DataRoot() / "bmp").string();
        std::filesystem::create_directories(cartella);
        std::filesystem::create_directories(bmp);
        // The picture's name has an underscore where the item code M100-05XL has a hyphen.
        // M100-07L gets no file, so one picture is expected later.
        std::ofstream(cartella + "/M100_05XL.jpg") << "jpeg";
        // MATCHING updates the row if the template already holds that key, where a plain INSERT
        // would fail on a duplicate.
        Esegui({"UPDATE OR INSERT INTO FORN (ID_FOR, RAG, D) VALUES (181, 'Pardeline', 0) MATCHING (ID_FOR)",
                "UPDATE OR INSERT INTO CAT (ID_CAT, PADRE) VALUES (640, -1) MATCHING (ID_CAT)",
                "UPDATE OR INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA) VALUES (17, 'Unica') MATCHING (ID_TAGLIA)",
                "UPDATE OR INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA) VALUES (18, 'XL') MATCHING (ID_TAGLIA)"});
        imp.CartellaImmagini = cartella;
    }
    std::vector<TRigaPardeline> Foglio(const std::string& csv) {
        const std::filesystem::path f = Company().DataRoot() / "pardeline.csv";
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before LeggiFoglio opens the file.
        std::ofstream(f) << csv;
        return RighePardeline(LeggiFoglio(f), "pardeline.csv");
    }
    TEsitoPardeline Importa(const std::vector<TRigaPardeline>& righe) {
        TEsitoPardeline e;
        UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
            // A failed ASSERT leaves just this lambda: the import is skipped and the caller gets
            // an empty result.
            ASSERT_EQ(ControllaImpostazioniPardeline(tr, imp), "");
            e = ImportaPardeline(tr, {}, righe, imp, "10+5", bmp);
        });
        return e;
    }
    std::int64_t Righe(const std::string& t) { return Intero("SELECT COUNT(*) FROM " + t); }
    std::string cartella, bmp;
    TImpostazioniPardeline imp;
};

// Two children share the parent M100, and only the first names a colour. The last row has a
// description but no codes: it is read as a row, yet creates no item.
const char* kFoglio =
    "COD_PADRE;CODALFA;DES;PrintSize;ICT;PrintCode;DES_EST;L1;L2;L8;A1;A3;DES_en;DES_EST_en;Colore\n"
    "M100;M100-05XL;Penna;40x10;T;P1;Penna a sfera;0;5;3;2,00;1,50;Pen;Ball pen;Rosso\n"
    "M100;M100-07L;Penna;40x10;T;P1;Penna a sfera;0;5;3;2,00;1,50;Pen;Ball pen;\n"
    ";;vuota;;;;;;;;;;;;\n";

TEST_F(PardelineArchivio, ParentOnceChildrenWithColourSizePricesAndPictureThenARerunAddsNothing) {
    const std::int64_t articoli = Righe("AAA"), colori = Righe("COLORI"), taglie = Righe("TAGLIE");
    const auto righe = Foglio(kFoglio);
    ASSERT_EQ(righe.size(), 3u);
    const TEsitoPardeline e = Importa(righe);
    EXPECT_EQ(e.Padri, 1);
    EXPECT_EQ(e.Figli, 2);
    EXPECT_EQ(Righe("AAA"), articoli + 3);
    const std::int64_t padre = Intero("SELECT ID_AAA FROM AAA WHERE CODA = 'M100'");
    const std::int64_t figlio = Intero("SELECT ID_AAA FROM AAA WHERE CODA = 'M100-05XL'");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AAA WHERE ID_PADRE = " + std::to_string(padre)), 2);
    EXPECT_GT(Intero("SELECT N FROM AAA WHERE ID_AAA = " + std::to_string(padre)), 0);
    EXPECT_EQ(Valuta("SELECT ACQ FROM AAA WHERE ID_AAA = " + std::to_string(figlio)), C("1.2825"));
    // The colour's code is the 05 of M100-05XL, while its name comes from the Colore column.
    EXPECT_EQ(Testo("SELECT C.CODICE FROM AAA A JOIN COLORI C ON C.ID_COLORI = A.ID_COLORI WHERE A.ID_AAA = " +
                    std::to_string(figlio)),
              "05");
    EXPECT_EQ(Intero("SELECT ID_TAGLIA FROM AAA WHERE ID_AAA = " + std::to_string(figlio)), 18) << "XL exists";
    EXPECT_EQ(Intero("SELECT ID_COLORI FROM AAA WHERE CODA = 'M100-07L'"), 0) << "no colour name: no colour";
    EXPECT_EQ(Righe("COLORI"), colori + 1);
    EXPECT_EQ(Righe("TAGLIE"), taglie + 1) << "L created, XL found";
    const std::string f = "(SELECT ID_AAA FROM AAA WHERE CODA = 'M100-05XL')";
    // Lists 3 and 4 take columns L2 and L8, and list 5 takes the discounted purchase price.
    EXPECT_EQ(Valuta("SELECT LISTINO FROM LISTINI_AAA WHERE ID_LISTINO = 3 AND ID_AAA = " + f), C("5"));
    EXPECT_EQ(Valuta("SELECT LISTINO FROM LISTINI_AAA WHERE ID_LISTINO = 4 AND ID_AAA = " + f), C("3"));
    EXPECT_EQ(Valuta("SELECT LISTINO FROM LISTINI_AAA WHERE ID_LISTINO = 5 AND ID_AAA = " + f), C("1.2825"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LISTINI_AAA WHERE ID_AAA = " + f), 6);
    EXPECT_EQ(Testo("SELECT DES FROM AAA_DES WHERE ID_LING = 0 AND ID_AAA = " + f), "Penna [P1] MS40x10 ICTT");
    EXPECT_EQ(Testo("SELECT ESTESA FROM AAA_DES WHERE ID_LING = 1 AND ID_AAA = " + f), "Ball pen");
    // The import just lists the pictures; they are copied by a separate call after the unit of
    // work has ended.
    ASSERT_EQ(e.Immagini.size(), 1u);
    EXPECT_TRUE(CopiaImmaginiPardeline(e.Immagini).empty());
    EXPECT_TRUE(std::filesystem::exists(bmp + "/" + NomeImmagineArticolo(1, static_cast<int>(figlio), ".jpg")));

    const std::int64_t listini = Righe("LISTINI_AAA"), descrizioni = Righe("AAA_DES");
    const TEsitoPardeline again = Importa(Foglio(kFoglio));
    EXPECT_EQ(again.Padri + again.Figli, 0);
    // The two children count as updated, the parent does not.
    EXPECT_EQ(again.Aggiornati, 2);
    EXPECT_EQ(Righe("AAA"), articoli + 3);
    EXPECT_EQ(Righe("LISTINI_AAA"), listini);
    EXPECT_EQ(Righe("AAA_DES"), descrizioni);
}

TEST_F(PardelineArchivio, AFailingRowOrABadPictureNameWritesNothing) {
    const std::int64_t articoli = Righe("AAA");
    auto righe = Foglio(kFoglio);
    // righe[0] is sheet row 2, so this is row 3, the A3 of the message. The row before it is
    // valid, so the unchanged item count shows that its parent and child were rolled back too.
    righe[1].CODALFA = "M100-../../x";
    try {
        Importa(righe);
        ADD_FAILURE();
    } catch (const EPardeline& e) {
        EXPECT_NE(std::string(e.what()).find("riga A3 (M100-../../x)"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Righe("AAA"), articoli);
    UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
        imp.ID_CAT = 64000;
        EXPECT_EQ(ControllaImpostazioniPardeline(tr, imp), "La categoria 64000 non esiste");
        // The valid category is put back first, so the next message can come from the missing
        // folder.
        imp.ID_CAT = 640;
        imp.CartellaImmagini = cartella + "/manca";
        EXPECT_NE(ControllaImpostazioniPardeline(tr, imp).find("non esiste"), std::string::npos);
    });
}

}  // namespace
}  // namespace zelvora::test
