// The fixed-column price list: header, prices and multiplier, codes and dates
// cut on the bytes of a Windows-1252 line, unreadable lines listed by number,
// and the staged rows matched to items on a template copy.
#include "app/stock/U_ListinoMetel.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora::test {
namespace {

// Resizing cuts as well as pads: a value longer than its column loses its tail, so the fields
// after it keep their offsets.
std::string Pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// A product line from its fields, each padded to its columns.
std::string Prodotto(const std::string& ean, const std::string& des, const std::string& rivenditore,
                     const std::string& pubblico, const std::string& molt, const std::string& data = "20240131",
                     const std::string& codFor = "ART-1") {
    // The order and widths here are the record layout the parser cuts by, 177 bytes in all. A
    // width changed here shifts every later field. The literal 00010 is the pack quantity, read
    // back below as Imballo 10.
    return Pad("ABB", 3) + Pad(codFor, 16) + Pad(ean, 13) + Pad(des, 43) + "00010" + Pad("", 16) + " " +
           Pad(rivenditore, 11) + Pad(pubblico, 11) + Pad(molt, 6) + "EUR" + "PZ " + "  " + Pad(data, 8) +
           Pad("FAM-SC", 18) + Pad("FAM-ST", 18);
}

const std::string kTesta = Pad("  LISTINO METEL", 20) + Pad("ABB", 156);

TEST(ListinoMetel, Prices) {
    struct Caso {
        const char *prezzo, *molt, *atteso;
    };
    // The last two of the 11 columns are decimals, and the price is divided by the multiplier
    // before rounding: 12355 is 123.55, over 10 gives 12.355, stored as 12.36. A blank inside the
    // decimals is not a zero, so "1 5" at the end reads 1.5 and not 1.05.
    for (const Caso& c : {Caso{"00000012345", "000001", "123.45"}, Caso{"00000012345", "100", "1.23"},
                          Caso{"00000012355", "000010", "12.36"}, Caso{"000000001 5", "1", "1.5"}}) {
        const auto v = PrezzoMetel(c.prezzo, c.molt, 2);
        ASSERT_TRUE(v) << c.prezzo;
        EXPECT_EQ(*v, C(c.atteso)) << c.prezzo << " / " << c.molt;
    }
    // A zero or empty multiplier, a stray letter or an empty price gives no value at all, which
    // callers can tell from a price of zero.
    for (const Caso& c : {Caso{"00000012345", "000000", ""}, Caso{"0000001234X", "1", ""},
                          Caso{"00000012345", "", ""}, Caso{"", "1", ""}})
        EXPECT_FALSE(PrezzoMetel(c.prezzo, c.molt, 2)) << c.prezzo << " / " << c.molt;
}

TEST(ListinoMetel, LinesAreCutOnBytesAndBadLinesListed) {
    const std::string file = kTesta + "\r\n" +
                             Prodotto("8012345678901", "Interruttore \xe0 levetta", "00000012345", "00000020000",
                                      "000001") + "\r\n" +
                             Prodotto("0000000000000", "Presa", "00000010000", "00000030000", "000100") + "\r\n" +
                             Prodotto("8012345678902", "Senza data", "00000010000", "00000010000", "000001", "") +
                             "\r\n";
    const TListinoMetel l = LeggiListinoMetel(file, false, 2);
    ASSERT_EQ(l.Righe.size(), 2u);
    const TRigaMetel& a = l.Righe[0];
    EXPECT_EQ(a.MARCA, "ABB");
    EXPECT_EQ(a.CodFor, "ART-1");
    EXPECT_EQ(a.CodNum, "8012345678901");
    // The accented letter is one byte in the file and two in UTF-8, so converting first would push
    // the prices and everything after them one column off.
    EXPECT_EQ(a.Articolo, "Interruttore \xc3\xa0 levetta") << "cut on bytes, then converted";
    EXPECT_EQ(a.Imballo, C("10"));
    EXPECT_EQ(a.PzzoAcq, C("123.45"));
    EXPECT_EQ(a.Lis1, C("200"));
    EXPECT_EQ(a.Um, "PZ");
    EXPECT_EQ(a.CHAR3, "31/01/2024");
    EXPECT_EQ(a.CHAR1, "FAM-SC");
    EXPECT_EQ(a.CHAR2, "FAM-ST");
    EXPECT_EQ(l.Righe[1].CodNum, "") << "a zero EAN stages no code";
    // 10000 is 100.00, and the multiplier 100 brings it to 1; the public price goes from 300.00 to
    // 3 the same way.
    EXPECT_EQ(l.Righe[1].PzzoAcq, C("1"));
    EXPECT_EQ(l.Righe[1].Lis1, C("3"));
    ASSERT_EQ(l.Errori.size(), 1u);
    // The blank date rejects this line alone. Its number is 3 because the header is not counted.
    EXPECT_EQ(l.Errori[0].rfind("3 -> ABB", 0), 0u) << l.Errori[0];

    // With the flag true the purchase price stays unset, while the public price is still read.
    const TListinoMetel senza = LeggiListinoMetel(file, true, 2);
    EXPECT_FALSE(senza.Righe[0].PzzoAcq);
    EXPECT_EQ(senza.Righe[0].Lis1, C("200"));

    // A wrong header refuses the whole file by exception instead of adding to Errori.
    try {
        LeggiListinoMetel(Pad("LISTINO PREZZI", 20) + "\n" + Prodotto("1", "x", "1", "1", "1"), false, 2);
        ADD_FAILURE();
    } catch (const EListinoMetel& e) {
        EXPECT_STREQ(e.what(), "Il file scelto non è un Listino Metel");
    }
}

class ListinoMetelArticoli : public StockTest {};

TEST_F(ListinoMetelArticoli, RowsFindTheirItemByEanElseBySupplierCode) {
    Esegui({"UPDATE AAA SET CODN = '8012345678901' WHERE ID_AAA = 10",
            "INSERT INTO AAA (ID_AAA, N, DES, CODN, ID_PADRE, D) VALUES (12, 12, 'Tolto', '8012345678909', -1, 1)",
            "INSERT INTO AAA_FOR (ID_AAA_FOR, ID_AAA, ID_FOR, CODF) VALUES (900, 11, 3, 'ART-2')"});
    std::vector<TRigaMetel> righe(4);
    righe[0].CodNum = "8012345678901";
    righe[1].CodFor = "ART-2";  // zero EAN: the supplier code decides
    righe[2].CodNum = "8012345678909";  // a deleted item is not found
    righe[3].CodFor = "NESSUNO";
    // The search fills ID and D in the rows passed in. D on a row means an item was found, unlike
    // AAA.D, which marks a deleted item.
    UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { CercaArticoliMetel(tr, righe); });
    EXPECT_EQ(righe[0].ID, 10);
    EXPECT_TRUE(righe[0].D);
    EXPECT_EQ(righe[1].ID, 11);
    EXPECT_TRUE(righe[1].D);
    EXPECT_EQ(righe[2].ID, 0);
    EXPECT_FALSE(righe[2].D);
    EXPECT_EQ(righe[3].ID, 0);
}

}  // namespace
}  // namespace zelvora::test
