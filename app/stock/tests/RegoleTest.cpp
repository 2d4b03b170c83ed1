// Rules without a database: barcodes, picture names, prices, movement signs and
// kinds, stock valuation.
#include <gtest/gtest.h>

#include "app/stock/U_Articoli.h"
#include "app/stock/U_Magazzino.h"
#include "app/stock/U_ImmaginiArticolo.h"
#include "app/stock/U_Prezzi.h"

namespace zelvora {
namespace {

// Calls the stock rules directly with literal inputs and compares the values they return, so no
// fixture or connection takes part. Tests with several inputs loop over a local table of cases and
// add the inputs or the case name to the failure text, which tells which entry broke. Amounts are
// written as text and parsed into currency values by C. The functions that recalculate price rows
// change the vector they are given, so each test builds or copies its own rows. The variant test
// stands outside the namespace and therefore qualifies the names it uses.
zel::Currency C(const char* s) { return zel::Currency::Parse(s); }

TEST(CodiceArticolo, AutomaticBarcodes) {
    struct Caso {
        const char* prefisso;
        int id;
        // Prefix, then the key filled with zeros up to 12 digits: "20" and 1234 leave ten places,
        // giving 0000001234.
        const char* base;
        // Twelve digits plus the EAN-13 check digit. With no prefix the code has 8 where the base
        // has its first 0: 800000000057 weighs 8 + 5 + 3 x 7 = 34, so the check digit is 6.
        const char* codice;
    } casi[] = {
        {"", 57, "000000000057", "8000000000576"},
        {"20", 1234, "200000001234", "2000000012346"},
        // Prefix and key longer than 12: no zeros, CalcolaEan13 keeps 12 digits.
        {"2012345", 1234567, "20123451234567", "2012345123458"},
    };
    for (const Caso& c : casi) {
        EXPECT_EQ(BaseCodiceAutomatico(c.prefisso, c.id), c.base) << c.prefisso << c.id;
        EXPECT_EQ(CodiceAutomatico(c.prefisso, c.id), c.codice) << c.prefisso << c.id;
    }
}

// The button's result depends on the text already in the box: a valid EAN-13 is returned
// untouched, anything else is replaced only after the question is answered yes.
TEST(CodiceArticolo, TheButtonKeepsAValidCodeStartingWithZero) {
    // Counts the questions over the whole test, so the later check for 2 also proves that the
    // valid code asked nothing.
    int domande = 0;
    auto chiedi = [&](const std::string&, const std::string&) { ++domande; return true; };
    EXPECT_TRUE(Ean13Valido("0012345678905"));
    EXPECT_EQ(CodiceDaPulsante("0012345678905", 0, "", 1, chiedi), "0012345678905");
    EXPECT_EQ(domande, 0);
    // Other text goes through the question; weighed codes keep 7 characters.
    EXPECT_EQ(CodiceDaPulsante("57", 0, "", 1, chiedi), "8000000000576");
    // The full code for prefix 20 and key 1234 is 2000000012346; its first 7 characters remain. An
    // empty text is asked about too.
    EXPECT_EQ(CodiceDaPulsante("", 1, "20", 1234, chiedi), "2000000");
    EXPECT_EQ(domande, 2);
    // "Annulla" keeps the text.
    EXPECT_EQ(CodiceDaPulsante("57", 0, "", 1, [](const std::string&, const std::string&) { return false; }), "57");
}

// The key is filled with zeros to six digits, and a longer one is kept whole: 1234 becomes 001234,
// while 1234567 stays as it is.
TEST(CodiceArticolo, PictureNames) {
    EXPECT_EQ(NomeImmagineArticolo(1, 1234567, ".jpg"), "A11234567.jpg");
    EXPECT_EQ(NomeImmagineArticolo(2, 1234, ".jpg"), "A2001234.jpg");
}

TEST(CodiceArticolo, APastedPictureGetsAnAreaShapedLikeItWhenLargerThanTheBox) {
    struct Caso {
        int l, a, areaL, areaA;
    };
    // The box is 264 x 258. A picture of 1000 x 500 is limited by its width, 264 x 500 / 1000 =
    // 132; one of 264 x 300 by its height, 258 x 264 / 300 = 227 after rounding. Pictures that
    // fit, and the square one, get the whole box.
    for (const Caso& c : {Caso{1000, 500, 264, 132}, Caso{500, 1000, 129, 258}, Caso{264, 300, 227, 258},
                          Caso{100, 50, 264, 258}, Caso{300, 300, 264, 258}, Caso{264, 100, 264, 258}}) {
        EXPECT_EQ(AreaImmagineIncollata(c.l, c.a), std::make_pair(c.areaL, c.areaA)) << c.l << " x " << c.a;
    }
}

TEST(Prezzi, MarkupFollowsTheNewPurchasePrice) {
    std::vector<TRigaPrezzo> r{{1, C("13"), {}}, {2, C("0"), {}}};
    // Derives each row's percentage from its price and the purchase price of 10: 13 / 10 gives 30.
    // The next call relies on the percentages stored here.
    CalcolaPercentuali(r, TModoPrezzi::Ricarico, C("10"), 0);
    EXPECT_EQ(r[0].RS, C("30"));
    RicalcolaListiniDaAcquisto(r, TModoPrezzi::Ricarico, C("12"), 0);
    // 12 plus the stored 30% is 15.60; the markup is kept and the price moves.
    EXPECT_EQ(r[0].LISTINO, C("15.60"));
    EXPECT_EQ(r[1].LISTINO, C("0"));  // no markup, no price
    // A zero purchase price never divides.
    EXPECT_EQ(PercentualeRS(TModoPrezzi::Ricarico, false, C("5"), C("0"), {}), C("0"));
}

TEST(Prezzi, DiscountFromTheOfficialList) {
    std::vector<TRigaPrezzo> r{{1, C("50"), C("40")}, {2, C("40"), C("20")}, {3, C("0"), C("0")}};
    // The first row is the official list: it takes the price of 100, and its 40% discount gives
    // the returned purchase price of 60. The second row becomes 100 less 20%. The third, with
    // neither price nor discount, stays at zero instead of rising to 100.
    const zel::Currency acq = RicalcolaDaListinoUfficiale(r, 1, C("100"), 2);
    EXPECT_EQ(acq, C("60"));
    EXPECT_EQ(r[0].LISTINO, C("100"));
    EXPECT_EQ(r[1].LISTINO, C("80"));
    EXPECT_EQ(r[2].LISTINO, C("0"));
    // Percentages: official row (1 - acq/p), others (1 - p/official); zero official never divides.
    EXPECT_EQ(PercentualeRS(TModoPrezzi::Sconto, true, C("100"), C("60"), {}), C("40"));
    // For a list other than the official one the purchase price of 60 plays no part: 1 - 80 / 100
    // is 20%.
    EXPECT_EQ(PercentualeRS(TModoPrezzi::Sconto, false, C("80"), C("60"), C("100")), C("20"));
    EXPECT_EQ(PercentualeRS(TModoPrezzi::Sconto, false, C("80"), C("60"), C("0")), C("0"));
}

// A value typed in one row of the item card's price grid, and what follows from it.
TEST(Prezzi, ATypedPriceVatPriceOrPercentageMovesTheRowsAsItsModeSays) {
    using V = TValorePrezzo;
    using M = TModoPrezzi;
    struct Caso {
        const char* nome;
        M modo;
        // Position in the vector, counted from 0, not the list key that opens each row.
        std::size_t riga;
        V campo;
        const char* valore;
        std::vector<TRigaPrezzo> prima;
        // Every row is compared, so a case also proves which rows must not move.
        std::vector<TRigaPrezzo> dopo;
        const char* acquisto;  // the new purchase price, "" when it stays
        // Text for the user, empty when there is nothing to tell. A notice does not always mean
        // refusal: without an official price the typed 75 is still stored, only its discount stays
        // 0.
        const char* avviso;
    };
    // All cases run with a purchase price of 20 and VAT at 22%. Markup: 25 / 20 gives 25%, 30.50 /
    // 1.22 gives 25 net, and 20 plus 30% gives 26. Discount: an official 100 less 40% gives a
    // purchase price of 60, and the second list at 20% follows to 80.
    const Caso casi[] = {
        {"markup: a price gives its markup", M::Ricarico, 0, V::Prezzo, "25", {{1, C("0"), C("0")}},
         {{1, C("25"), C("25")}}, "", ""},
        {"markup: a VAT price gives the net price at four decimals", M::Ricarico, 0, V::PrezzoIvato, "30.50",
         {{1, C("0"), C("0")}}, {{1, C("25"), C("25")}}, "", ""},
        {"markup: a markup gives the price", M::Ricarico, 0, V::Percentuale, "30", {{1, C("0"), C("0")}},
         {{1, C("26"), C("30")}}, "", ""},
        {"markup: no markup, no price", M::Ricarico, 0, V::Percentuale, "0", {{1, C("26"), C("30")}},
         {{1, C("0"), C("0")}}, "", ""},
        {"discount: a new official price moves the purchase price and the other lists", M::Sconto, 0, V::Prezzo,
         "100", {{1, C("50"), C("40")}, {2, C("40"), C("20")}}, {{1, C("100"), C("40")}, {2, C("80"), C("20")}},
         "60", ""},
        {"discount: another list's price gives its discount", M::Sconto, 1, V::Prezzo, "75",
         {{1, C("100"), C("40")}, {2, C("80"), C("20")}}, {{1, C("100"), C("40")}, {2, C("75"), C("25")}}, "", ""},
        {"discount: the official discount moves only the purchase price", M::Sconto, 0, V::Percentuale, "50",
         {{1, C("100"), C("40")}, {2, C("80"), C("20")}}, {{1, C("100"), C("50")}, {2, C("80"), C("20")}}, "50", ""},
        {"discount: another list's discount gives its price", M::Sconto, 1, V::Percentuale, "10",
         {{1, C("100"), C("40")}, {2, C("80"), C("20")}}, {{1, C("100"), C("40")}, {2, C("90"), C("10")}}, "", ""},
        {"discount without an official price", M::Sconto, 1, V::Prezzo, "75", {{1, C("0"), C("0")}, {2, C("0"), C("0")}},
         {{1, C("0"), C("0")}, {2, C("75"), C("0")}}, "", "Listino ufficiale a zero !"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // CambioListino changes the rows in place, so it works on a copy of the case's starting
        // rows.
        std::vector<TRigaPrezzo> r = c.prima;
        const TCambioPrezzo e = CambioListino(r, c.riga, c.campo, C(c.valore), c.modo, C("20"), C("22"), 1, 2);
        // Stops the test before the loop below could index past the shorter vector.
        ASSERT_EQ(r.size(), c.dopo.size());
        for (std::size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].LISTINO, c.dopo[i].LISTINO) << i;
            EXPECT_EQ(r[i].RS, c.dopo[i].RS) << i;
        }
        // The new purchase price is optional; a missing one is compared as empty text, which keeps
        // "unchanged" distinct from a price of zero.
        EXPECT_EQ(e.Acquisto ? e.Acquisto->ToString() : "", c.acquisto);
        EXPECT_EQ(e.Avviso, c.avviso);
    }
    // A VAT rate that leaves nothing to divide by is refused.
    std::vector<TRigaPrezzo> r{{1, C("10"), C("0")}};
    // A rate of -100 makes the divisor 1 + rate / 100 zero. The notice comes back and the row
    // keeps its price of 10.
    EXPECT_EQ(CambioListino(r, 0, V::PrezzoIvato, C("5"), M::Ricarico, C("8"), C("-100"), 1, 2).Avviso,
              "Valore aliquota iva a zero !");
    EXPECT_EQ(r[0].LISTINO, C("10"));
}

TEST(Prezzi, ReceiptAndVatPrices) {
    // Chained discounts apply one after the other: 100 less 10% is 90, less 5% is 85.50, not the
    // 85 that a single 15% would give.
    EXPECT_EQ(PrezzoScontato(C("100"), "10+5"), C("85.50"));
    EXPECT_EQ(ScontoDaListino(C("10"), C("7.50")), C("25"));
    EXPECT_EQ(ScontoDaListino(C("0"), C("7.50")), C("0"));
    EXPECT_EQ(PrezzoIvato(C("10"), C("22"), 2), C("12.20"));
}

TEST(Movimenti, SignsAndLineKinds) {
    // S turns a positive quantity negative and C a negative one positive, whatever sign was typed;
    // with SM and SP a negative quantity stays negative.
    EXPECT_EQ(QuantitaConSegno("S", C("5")), C("-5"));
    EXPECT_EQ(QuantitaConSegno("C", C("-5")), C("5"));
    EXPECT_EQ(QuantitaConSegno("SM", C("-5")), C("-5"));
    EXPECT_EQ(QuantitaConSegno("SP", C("-3")), C("-3"));
    // With the flag set, S and C gain a D. Without it S1 passes unchanged, while FD yields no kind
    // at all.
    EXPECT_EQ(TipoMovimentoRiga("S", true), "SD");
    EXPECT_EQ(TipoMovimentoRiga("C", true), "CD");
    EXPECT_EQ(TipoMovimentoRiga("S1", false), "S1");
    EXPECT_EQ(TipoMovimentoRiga("FD", false), "");
}

TEST(Valutazione, FifoLifoAndAverage) {
    // Newest first: 4 at 2.00, then 10 at 1.00; stock 10.
    const std::vector<TStrato> nuoviPrima{{C("4"), C("2")}, {C("10"), C("1")}};
    // The same loads in the opposite order: ValoreStrati consumes layers as they come, so the
    // caller's sort order alone chooses between FIFO and LIFO.
    const std::vector<TStrato> vecchiPrima{{C("10"), C("1")}, {C("4"), C("2")}};
    // 4 at 2.00 plus the remaining 6 at 1.00 make 14. Oldest first, the layer of 10 at 1.00 covers
    // the whole stock.
    EXPECT_EQ(ValoreStrati(C("10"), nuoviPrima), C("14"));
    EXPECT_EQ(ValoreStrati(C("10"), vecchiPrima), C("10"));
    // Stock beyond all loads stays unvalued; negative stock at the first price; none at all is 0.
    EXPECT_EQ(ValoreStrati(C("100"), nuoviPrima), C("18"));
    EXPECT_EQ(ValoreStrati(C("-2"), nuoviPrima), C("-4"));
    EXPECT_EQ(ValoreStrati(C("5"), {}), C("0"));
    // The average is weighted by quantity: (10 x 1 + 10 x 3) / 20 = 2, times 5 in stock.
    EXPECT_EQ(ValoreCostoMedio(C("5"), {{C("10"), C("1")}, {C("10"), C("3")}}), C("10"));
    EXPECT_EQ(ValoreCostoMedio(C("5"), {}), C("0"));
    bool interrotto = false;
    std::vector<TStrato> molti(20, {C("1"), C("1")});
    // With a limit of 5 the value is 6, so six layers of 1 are counted before the walk stops and
    // sets the flag. A caller must read the flag to know that the value is partial.
    EXPECT_EQ(ValoreStrati(C("100"), molti, 5, &interrotto), C("6"));
    EXPECT_TRUE(interrotto);
}

}  // namespace
}  // namespace zelvora

TEST(Varianti, MatrixHasAColumnPerSizeAndARowPerColourAndAttribute) {
    using zelvora::TVariante;
    // Builds a child from its keys and texts; an id of 0 stands for one not saved yet.
    auto figlio = [](int id, int taglia, int colore, int altro, const char* t, const char* c, const char* a) {
        TVariante v;
        v.ID_AAA = id;
        v.ID_TAGLIA = taglia;
        v.ID_COLORI = colore;
        v.ID_ALTRO = altro;
        v.TAGLIA = t;
        v.COLORE = c;
        v.ALTRO = a;
        return v;
    };
    // No children: no rows, no size columns.
    EXPECT_TRUE(zelvora::MatriceVarianti({}).Righe.empty());
    // One attribute: the "Altro" column stays hidden; a deleted child keeps its cell,
    // one not saved yet has none.
    std::vector<TVariante> figli{figlio(11, 1, 5, 0, "S", "Rosso", ""), figlio(12, 2, 5, 0, "M", "Rosso", ""),
                                 figlio(0, 2, 6, 0, "M", "Blu", "")};
    figli[1].Cancellata = true;
    auto m = zelvora::MatriceVarianti(figli);
    EXPECT_FALSE(m.MostraAltro);
    ASSERT_EQ(m.Taglie.size(), 2u);
    // Only the red row exists: the blue child has no id, so it brings no row.
    ASSERT_EQ(m.Righe.size(), 1u);
    // Cells hold positions in the input vector, not ids, one per size column. Reordering the
    // children makes an existing matrix point at the wrong ones.
    EXPECT_EQ(m.Righe[0].Celle, (std::vector<int>{0, 1}));
    // Two attributes: a row per colour and attribute, the "Altro" column shown.
    figli = {figlio(11, 1, 5, 7, "S", "Rosso", "Lana"), figlio(12, 1, 5, 8, "S", "Rosso", "Cotone"),
             figlio(13, 2, 5, 8, "M", "Rosso", "Cotone")};
    m = zelvora::MatriceVarianti(figli);
    EXPECT_TRUE(m.MostraAltro);
    ASSERT_EQ(m.Righe.size(), 2u);
    EXPECT_EQ(m.Righe[0].ALTRO, "Lana");
    // -1 marks a combination with no child: wool exists in S only.
    EXPECT_EQ(m.Righe[0].Celle, (std::vector<int>{0, -1}));
    EXPECT_EQ(m.Righe[1].Celle, (std::vector<int>{1, 2}));
    // The same size, colour and attribute twice is refused; a deleted one does not count.
    zelvora::TVariante nuova = figlio(0, 1, 5, 7, "S", "Rosso", "Lana");
    // The check returns the message to show; empty text means that the variant may be added.
    EXPECT_NE(zelvora::ControllaNuovaVariante(figli, nuova), "");
    figli[0].Cancellata = true;
    EXPECT_EQ(zelvora::ControllaNuovaVariante(figli, nuova), "");
}
