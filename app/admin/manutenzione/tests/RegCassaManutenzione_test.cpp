// The cash-register page's rules: the models' pages, the NCR codes both ways, and
// the NCR file exchange on a company database copied from the template.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/admin/manutenzione/U_RegCassaManutenzione.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/Installazione.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using zelvora::test::Installazione;

// PaginaModello takes the position in the list, while ComandoScontrinoProva at the end takes the
// stored type, one less: its argument 1 belongs to list entry 2 and its argument 4 to entry 5.
TEST(RegCassaModelliTest, TheStoredTypeIsTheIndexLessOneAndEachModelShowsItsTests) {
    ASSERT_EQ(ModelliRegCassa().size(), 9u);
    EXPECT_EQ(ModelliRegCassa()[4], "Ditron con WinEcrCom");
    EXPECT_EQ(ModelliRegCassa()[0], "Nessun registratore di cassa collegato");
    struct Caso {
        int indice;
        std::array<bool, 5> visibili, abilitati;
        bool porta, velocita, gruppo;
        std::string bottone;
    };
    // The five flags follow the order of the check boxes on the page: opening, test1, test2,
    // test3, closing. Where the opening box shows (1, 5 and 8) it alone starts enabled, because
    // the window enables the others once the port is open. An empty {} stands for five false
    // values.
    const Caso casi[] = {
        {0, {}, {}, false, false, true, ""},
        {1, {1, 1, 1, 1, 1}, {1, 0, 0, 0, 0}, true, false, true, ""},
        {2, {0, 1, 0, 1, 0}, {0, 1, 0, 0, 0}, true, true, false, "Pannello di controllo"},
        {3, {0, 1, 0, 1, 0}, {0, 1, 0, 0, 0}, false, false, true, ""},
        {4, {0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}, false, false, true, ""},
        {5, {1, 0, 1, 0, 1}, {1, 0, 0, 0, 0}, true, false, true, ""},
        {6, {}, {}, false, false, true, ""},
        {7, {0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}, false, false, false, "Directory per file comandi"},
        {8, {1, 0, 1, 0, 1}, {1, 0, 0, 0, 0}, true, false, true, ""},
    };
    for (const Caso& c : casi) {
        const TPaginaModello p = PaginaModello(c.indice);
        EXPECT_EQ(p.Visibili, c.visibili) << c.indice;
        EXPECT_EQ(p.Abilitati, c.abilitati) << c.indice;
        EXPECT_EQ(p.Porta, c.porta) << c.indice;
        EXPECT_EQ(p.Velocita, c.velocita) << c.indice;
        EXPECT_EQ(p.GruppoVisibile, c.gruppo) << c.indice;
        EXPECT_EQ(p.Bottone, c.bottone) << c.indice;
    }
    EXPECT_EQ(PaginaModello(3).Test2, TAzioneTest2::ImportaScarichiNcr);
    EXPECT_EQ(PaginaModello(3).Test4, TAzioneTest4::EsportaArticoliNcr);
    EXPECT_EQ(PaginaModello(3).CaptionGruppo, "Operazioni su registratore di cassa");
    EXPECT_EQ(PaginaModello(1).CaptionTest2, "Invio messaggio su display");
    EXPECT_EQ(ComandoScontrinoProva(1), "PLUD,CODE 80050674,:POCKET COFFEE,NUMBER 1,PRICE 123;");
    EXPECT_EQ(ComandoScontrinoProva(4), "DISP,:Vino rosso;SALE,N1,P123;");
}

TEST(CodiceNcrTest, TheItemFileDropsTheCheckDigitAndPadsToTwelveTheReportsGetItBack) {
    struct Caso {
        const char *codn, *ncr, *ritorno;
    };
    // The digit put back is the EAN check digit. For 1234567 the weights 3 and 1 alternate from
    // the left: 3+2+9+4+15+6+21 = 60, so the digit is 0. The way back is not unique: 12345670 and
    // 1234567 share one NCR code, and 57 returns as eight digits, 00000574.
    const Caso casi[] = {
        {"8001234567897", "800123456789", "8001234567897"},  // 13: its last character goes, no padding
        {"0123456789012", "012345678901", "0123456789012"},  // a leading zero stays a zero
        {"12345670", "000001234567", "12345670"},            // EAN-8: five zeros, back as EAN-8
        {"1234567", "000001234567", "12345670"},             // 7: kept whole, five zeros
        {"57", "000000000057", "00000574"},
    };
    for (const Caso& c : casi) {
        EXPECT_EQ(CodiceNcr(c.codn), c.ncr) << c.codn;
        EXPECT_EQ(CodiceDaNcr(c.ncr), c.ritorno) << c.ncr;
    }
    // Letters or an empty field give no code at all, instead of a made-up one.
    EXPECT_EQ(CodiceDaNcr("12AB"), std::nullopt);
    EXPECT_EQ(CodiceDaNcr(""), std::nullopt);
}

TEST(CodiceNcrTest, ASalesLineGivesItsFourthFifthAndSixthFields) {
    // Fields are split at the colons and trimmed; what stands before the fourth and after the
    // sixth is ignored, whatever its spacing.
    const TRigaScaricoNcr r = LeggiRigaScaricoNcr("01: 0002 :x: 800123456789 : 3 :250:9:9");
    EXPECT_EQ(r.Codice, "800123456789");
    EXPECT_EQ(r.Quantita, "3");
    EXPECT_EQ(r.Prezzo, "250");
    // The price goes out in hundredths with halves rounded up, 1.225 to 123, and the description
    // is cut to 12 characters. A colon inside a description becomes a space, since it would
    // otherwise start a new field.
    EXPECT_EQ(RigaFilePlu({"8001234567897", "Acqua minerale naturale", zel::Currency::Parse("1.225"), 1}),
              "800123456789:123:1:Acqua minera:0:0:0");
    EXPECT_EQ(RigaFilePlu({"1234567", "Vino: rosso", zel::Currency::Parse("6.10"), 8}),
              "000001234567:610:8:Vino  rosso:0:0:0");
}

// Gives each test a company database of its own with two live items and one, 9003, whose D flag is
// set. Each item costs 1.00 on price list 1, so the amounts expected below show the VAT alone:
// 1.22 for ID_IVA 1 and 1.10 for ID_IVA 8.
class ScambioNcrTest : public ::testing::Test {
protected:
    void SetUp() override {
        dati = std::make_unique<zel::db::Connection>(ins.Params(1));
        zel::db::Transaction tr(*dati);
        for (auto [id, codn, des, iva] : {std::tuple{9001, "8001234567897", "Acqua", 1},
                                          std::tuple{9002, "12345670", "Caffe", 8},
                                          std::tuple{9003, "999", "Cancellato", 1}}) {
            tr.Execute("INSERT INTO AAA (ID_AAA, CODN, DES, ID_IVA, D, ID_M) VALUES (:ID, :CODN, :DES, :IVA, :D, 1)",
                       {{"ID", id}, {"CODN", std::string(codn)}, {"DES", std::string(des)}, {"IVA", iva},
                        {"D", id == 9003 ? 1 : 0}});
            tr.Execute("INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (1, :ID, :P)",
                       {{"ID", id}, {"P", zel::Currency::Parse("1.00")}});
        }
        // The rows must be committed here, because Somma reads in a separate transaction.
        tr.Commit();
        // The closing slash is part of the value: the tests append bare file names to it.
        cartella = (ins.Dir() / "Az1" / "Report").string() + "/";
    }
    // Binary mode keeps the \r\n line ends, which the tests compare byte for byte.
    std::string Leggi(const fs::path& f) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Reads the first column of the first row. A NULL, such as a SUM over no rows, counts as zero.
    zel::Currency Somma(const std::string& sql) {
        zel::db::Transaction tr(*dati, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, sql);
        s.Next();
        return s.IsNull(0) ? zel::Currency{} : s.GetCurrency(0);
    }
    Installazione ins;
    // Declared after ins, so it is destroyed first and the connection closes before the
    // installation it points into goes away.
    std::unique_ptr<zel::db::Connection> dati;
    std::string cartella;
};

// The line of item 9002 comes before that of 9001, so the order follows the code and not the ID.
// Item 9003 must be absent from both the returned lines and the file.
TEST_F(ScambioNcrTest, TheItemFileHoldsTheLiveItemsOfTheTillsListWithVat) {
    const std::vector<std::string> righe = EsportaArticoliNcr(*dati, cartella);
    ASSERT_EQ(righe.size(), 2u);
    EXPECT_EQ(righe[0], "000001234567:110:8:Caffe:0:0:0");
    EXPECT_EQ(righe[1], "800123456789:122:1:Acqua:0:0:0");
    EXPECT_EQ(Leggi(cartella + "fileplu.dat"), righe[0] + "\r\n" + righe[1] + "\r\n");
}

TEST_F(ScambioNcrTest, TwoReportsBecomeOneUnloadAndBothFilesOld) {
    std::ofstream(cartella + "rappoecr1.g", std::ios::binary) << "1:2:3:800123456789:2:122\r\n1:2:3:000001234567:1:110\r\n";
    std::ofstream(cartella + "rappoecr2.g", std::ios::binary) << "1:2:3:000000000111:1:50\r\n";
    // A leftover from an earlier import: renaming the new report has to replace it, which the
    // content check further down proves.
    std::ofstream(cartella + "rappoecr2.old", std::ios::binary) << "vecchio";
    std::vector<std::string> letti, avvisi;
    const TEsitoScarichiNcr e = ImportaScarichiNcr(
        *dati, cartella, 41, zel::TDateTime(46000), [&](const std::string& f) { letti.push_back(f); },
        [&](const std::string& a) { avvisi.push_back(a); });
    EXPECT_EQ(letti.size(), 2u);
    // The line with code 111 is counted among those read but not among those written: its item
    // does not exist, so it only produces the warning, with the code rebuilt as 00001113.
    EXPECT_EQ(e.Righe.size(), 3u);
    EXPECT_EQ(e.RigheScritte, 2);
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "L'articolo con codice 00001113 non è presente in archivio!");
    EXPECT_FALSE(fs::exists(cartella + "rappoecr1.g"));
    EXPECT_FALSE(fs::exists(cartella + "rappoecr2.g"));
    EXPECT_TRUE(fs::exists(cartella + "rappoecr1.old"));
    EXPECT_EQ(Leggi(cartella + "rappoecr2.old"), "1:2:3:000000000111:1:50\r\n");
    ASSERT_GT(e.Movimento, 0);
    const std::string m = std::to_string(e.Movimento);
    EXPECT_EQ(Somma("SELECT COUNT(*) FROM CARICO WHERE ID_CARICO = " + m + " AND ID_CLI = -2 AND CS = 'S' AND NDOC = 0"),
              zel::Currency::FromInt(1));
    // Sales are stored as negative quantities: 2 and 1 sold add up to -3, and the stock of item
    // 9001 drops to -2. The 122 of the report comes back as the price 1.22.
    EXPECT_EQ(Somma("SELECT SUM(QUAN) FROM CARICO_DET WHERE ID_CARICO = " + m + " AND ID_M = 1 AND CS = 'S'"),
              zel::Currency::FromInt(-3));
    EXPECT_EQ(Somma("SELECT PREZZO FROM CARICO_DET WHERE ID_CARICO = " + m + " AND ID_AAA = 9001"),
              zel::Currency::Parse("1.22"));
    EXPECT_EQ(Somma("SELECT GIACENZA FROM AAA WHERE ID_AAA = 9001"), zel::Currency::FromInt(-2));
}

TEST_F(ScambioNcrTest, AFailedImportLeavesTheReportsInPlace) {
    {
        // The database refuses the second row, after the header and the first row.
        zel::db::Transaction tr(*dati);
        tr.Execute("CREATE EXCEPTION E_PROVA 'rifiutata'");
        tr.Execute("CREATE TRIGGER T_PROVA FOR CARICO_DET BEFORE INSERT AS BEGIN "
                   "IF (NEW.ID_AAA = 9001) THEN EXCEPTION E_PROVA; END");
        tr.Commit();
    }
    // The accepted item comes first on purpose: a row has to be written before the failure, or the
    // zero stock of 9002 at the end would not prove that it was undone.
    std::ofstream(cartella + "rappoecr1.g", std::ios::binary)
        << "1:2:3:000001234567:1:110\r\n1:2:3:800123456789:2:122\r\n";
    // Empty handlers are passed, so the failure has to reach the caller as an exception.
    EXPECT_ANY_THROW(ImportaScarichiNcr(*dati, cartella, 41, zel::TDateTime(46000), {}, {}));
    EXPECT_TRUE(fs::exists(cartella + "rappoecr1.g"));
    EXPECT_FALSE(fs::exists(cartella + "rappoecr1.old"));
    EXPECT_EQ(Somma("SELECT COUNT(*) FROM CARICO WHERE ID_CLI = -2"), zel::Currency{});
    EXPECT_EQ(Somma("SELECT GIACENZA FROM AAA WHERE ID_AAA = 9002"), zel::Currency{});
}

}  // namespace
}  // namespace zelvora
