/*
 * Pins down the general helpers for rounding, number formats, chained discounts, amounts in words,
 * EAN-13 codes, text clean-up, e-mail checks and folder names. Most tests run a table of inputs
 * and expected results through one function and print the input when a row fails. Rounding has the
 * finest cases, since the formatting helpers are expected to show amounts rounded by the same
 * rule.
 */
#include <gtest/gtest.h>

#include "app/core/U_FunzioniGlobali.h"
#include "platform/core/Errors.h"
#include "platform/core/Format.h"
#include "platform/core/SysUtils.h"

using namespace zelvora;
using zel::Currency;

namespace {
// Raw values count ten-thousandths, so C(1300) is 0.13.
Currency C(std::int64_t raw) { return Currency::FromRaw(raw); }
}  // namespace

TEST(Arrotonda, MetaLontanoDaZeroDecimaliENudge) {
    struct Caso {
        long double valore;
        int d;
        Currency atteso;
    } casi[] = {
        {0.125L, 2, C(1300)},          {-0.125L, 2, C(-1300)},        {0.135L, 2, C(1400)},
        {2.345L, 2, C(23500)},         {-2.345L, 2, C(-23500)},       {0.0L, 2, C(0)},
        {2.5L, 0, C(30000)},           {-2.5L, 0, C(-30000)},         {3.5L, 0, C(40000)},
        {0.05L, 1, C(1000)},           {1.0005L, 3, C(10010)},        {1.23456L, 4, C(12346)},
        {-0.4999L, 0, C(0)},           {1234.565L, 2, C(12345700)},
        // within 1e-11 under a half the nudge carries it over; further away it does not
        {1.00499999999999L, 2, C(10100)}, {1.004999999L, 2, C(10000)},
        // more decimals than the currency holds: the last step rounds to even
        {0.00015L, 5, C(2)},           {0.00025L, 5, C(2)},           {-0.00025L, 5, C(-2)},
    };
    for (const auto& c : casi) {
        EXPECT_EQ(Arrotonda(c.valore, c.d), c.atteso) << static_cast<double>(c.valore) << " d=" << c.d;
    }
    // Fixed-point amounts: the same results where the value has at most 4 decimals.
    for (const auto& c : casi) {
        // Keeps only rows whose value survives a trip through Currency. 1.23456 drops out because
        // it would come back as 1.2346.
        if (c.d <= 4 && Currency::FromDouble(static_cast<double>(c.valore)).ToDouble() == static_cast<double>(c.valore)) {
            // The inner call turns the value into a Currency, so the outer one takes a fixed-point
            // amount instead of a long double.
            EXPECT_EQ(Arrotonda(Arrotonda(c.valore, 4), c.d), c.atteso) << "Currency " << static_cast<double>(c.valore);
        }
    }
    EXPECT_EQ(ArrotondaImporto(0.125L, 2), C(1300));
    EXPECT_EQ(ArrotondaQuantita(-0.125L, 2), C(-1300));
    EXPECT_EQ(Arrotonda2(-0.125L), C(-1300));
}

TEST(Arrotonda, FuoriIntervalloODecimaliNonValidi) {
    EXPECT_THROW(Arrotonda(1e30L, 2), zel::OverflowError);
    EXPECT_THROW(Arrotonda(std::numeric_limits<long double>::quiet_NaN(), 2), zel::OverflowError);
    EXPECT_THROW(Arrotonda(1.0L, -1), zel::SysUtils::EArgumentOutOfRangeException);
    // Ten is the highest number of decimals that can pass; -1 and 11 are refused with an
    // exception, not clamped.
    EXPECT_THROW(Arrotonda(1.0L, 11), zel::SysUtils::EArgumentOutOfRangeException);
    // The largest amount would round up to the next whole unit, which no longer fits the type.
    EXPECT_THROW(Arrotonda(Currency::Max(), 0), zel::OverflowError);
}

TEST(Formatta, MaschereEZeri) {
    EXPECT_EQ(MascheraDecimali(2), "#,#0.00");
    EXPECT_EQ(MascheraDecimali(0), "#,#0.");
    // The first section puts a space where the second puts the minus sign, so positive and
    // negative amounts line up.
    EXPECT_EQ(MascheraDecimaliSegno(3), " ,0.000;- ,0.000");
    EXPECT_EQ(zel::FormatFloat(MascheraDecimaliSegno(2), -1234.5), "- 1.234,50");
    EXPECT_EQ(zel::FormatFloat(MascheraDecimaliSegno(2), 3), " 3,00");
    EXPECT_EQ(FormattaImporto(0, false, 2), "");
    EXPECT_EQ(FormattaImporto(0, true, 2), "0,00");
    // The zero test looks at the value before rounding: 0.001 is not zero, so it is shown as 0,00,
    // while an exact 0 gives an empty string.
    EXPECT_EQ(FormattaImporto(0.001L, false, 2), "0,00");
    EXPECT_EQ(FormattaImporto(1234.565L, true, 2), "1.234,57");
    EXPECT_EQ(FormattaImporto(-0.125L, true, 2), "-0,13");
    EXPECT_EQ(FormattaImporto(1234.5L, true, 0), "1.235");
    EXPECT_EQ(FormattaQuantita(1234.5L, true, 1), "1.234,5");
    EXPECT_EQ(Formatta2Decimali(0.125L, false), "0,13");
    EXPECT_EQ(FormattaImportoOTrattino(0), "-");
    EXPECT_EQ(FormattaImportoOTrattino(3), "3,00");
    EXPECT_DOUBLE_EQ(Potenza10Importo(2), 100.0);
}

TEST(ScontoComposto, Catene) {
    // Each term is read as every typed number is; a chain just typed with a term
    // that cannot be read is refused (LeggiScontoComposto), a stored one counts it as 0.
    struct {
        const char* testo;
        double atteso;
        bool leggibile;
    } casi[] = {{"10+5", 14.5, true},   {"10,5", 10.5, true},  {"150", 0, true},     {"sconto", 0, false},
                {"", 0, true},          {"+", 0, true},        {"10-5", 5.5, true},  {"50 50", 75, true},
                {"10 + 5", 14.5, true}, {"10+5,5", 14.95, true}, {"10+5.5", 14.95, true}, {"10+5x", 10, false},
                {"10+1,5.0", 10, false}};
    // Each term applies to what the previous ones left: 10+5 takes 100 to 90 and then to 85.5, a
    // discount of 14.5. A minus is a surcharge, so 10-5 gives 90 * 1.05 = 94.5, which is 5.5. A
    // comma is a decimal sign, not a separator, and 150 can be read but yields 0.
    for (const auto& c : casi) {
        EXPECT_NEAR(ScontoComposto(c.testo), c.atteso, 1e-9) << c.testo;
        const auto letto = LeggiScontoComposto(c.testo);
        EXPECT_EQ(letto.has_value(), c.leggibile) << c.testo;
        // Reading an empty optional is undefined, so the value is compared only when there is one.
        if (letto) EXPECT_NEAR(*letto, c.atteso, 1e-9) << c.testo;
    }
}

TEST(NumeroInLettere, ParoleItaliane) {
    struct {
        const char* numero;
        bool decimaliInLettere;
        const char* atteso;
    } casi[] = {
        {"1.234,50", false, "milleduecentotrentaquattro/50"},
        {"1.234,50", true, "milleduecentotrentaquattro/cinquanta"},
        {"0", false, "zero"},
        {"1000000", false, "unmilione"},
        {"1001000", false, "unmilionemille"},
        {"2000", false, "duemila"},
        {"21", false, "ventuno"},
        {"18", false, "diciotto"},
        {"108", false, "centootto"},
        {"38", false, "trentotto"},
        {"1000000000", false, "unmiliardo"},
        {"2500000000", false, "duemiliardicinquecentomilioni"},
        {",5", true, "zero/cinque"},
    };
    // Decimals follow a slash, in digits or in words, and the slash is missing when the input has
    // none. The vowel drops in trentotto but stays in centootto.
    for (const auto& c : casi)
        EXPECT_EQ(NumeroInLettere(c.numero, c.decimaliInLettere), c.atteso) << c.numero;
    EXPECT_EQ(CentinaiaInLettere("021"), "ventuno");
    // A group of three zeros adds no word, so a round million ends after unmilione; zero is
    // written only when the whole number is 0.
    EXPECT_EQ(CentinaiaInLettere("000"), "");
    EXPECT_THROW(NumeroInLettere("-5", false), zel::ConvertError);
    EXPECT_THROW(NumeroInLettere("12a", false), zel::ConvertError);
    // Thirteen digits are too many, while ten are accepted in the table above.
    EXPECT_THROW(NumeroInLettere("1234567890123", false), zel::ConvertError);
}

TEST(CalcolaEan13, CifraDiControllo) {
    // A short code is filled up to twelve digits behind a leading 8, giving 800000012345. With
    // weights 1 and 3 in turn the sum is 8 + 3 + 2 + 9 + 4 + 15 = 41, so the check digit is 9.
    EXPECT_EQ(CalcolaEan13("12345", false), "8000000123459");
    EXPECT_EQ(CalcolaEan13("4006381333931", false), "4006381333931");  // valid code keeps its digit
    // In a thirteen-digit code the last digit is computed again, so a wrong one is replaced
    // without an error.
    EXPECT_EQ(CalcolaEan13("4006381333930", false), "4006381333931");
    EXPECT_EQ(CalcolaEan13(" 12345 ", false), "8000000123459");
    EXPECT_THROW(CalcolaEan13("12A45", false), zel::ConvertError);

    std::string domanda;
    auto no = [&](const std::string& caption, const std::string& testo) {
        domanda = caption + "|" + testo;
        return false;
    };
    // When the user declines, the code comes back as typed, with neither filling nor check digit.
    EXPECT_EQ(CalcolaEan13("12345", true, no), "12345");
    EXPECT_EQ(domanda, "Attenzione !|Calcolo il checksum del codice in standard EAN ?");
    EXPECT_EQ(CalcolaEan13("12345", true, [](auto&, auto&) { return true; }), "8000000123459");
}

TEST(Testi, PuliziaEDivisione) {
    // Each separator becomes one space, CR and LF included, so the length of the text does not
    // change.
    EXPECT_EQ(SostituisciSeparatoriConSpazi("l'a.b,c\r\n"), "l a b c  ");
    EXPECT_EQ(SostituisciApostrofoTipografico("l\xE2\x80\x99uomo"), "l'uomo");
    EXPECT_EQ(MaiuscoloSenzaSpazi(" ab c\xC3\xA0 "), "ABC\xC3\x80");
    EXPECT_EQ(RaddoppiaApici("l'a'b"), "l''a''b");
    std::bitset<256> set;
    set.set('a').set(0xE0);  // 'a' and 'à'
    // The set is indexed by single-byte codes while the text is UTF-8, where à takes two bytes.
    // Whole characters are matched, and the euro sign, which is not in the set, stays intact.
    EXPECT_EQ(RimuoviCaratteri("banàna\xE2\x82\xAC", set), "bnn\xE2\x82\xAC");

    std::vector<std::string> lista{"vecchio"};
    // A separator inside quotes does not split, the quotes are dropped, and two separators in a
    // row give an empty entry. The previous contents of the list are replaced.
    DividiTesto(';', "a b;\"c;d\";;e", lista);
    EXPECT_EQ(lista, (std::vector<std::string>{"a b", "c;d", "", "e"}));
    DividiTesto(';', "", lista);
    EXPECT_TRUE(lista.empty());
}

TEST(Testi, ClassiEdEmail) {
    EXPECT_EQ(TipoPrimoCarattere("7"), 2);
    EXPECT_EQ(TipoPrimoCarattere("Ab"), 1);
    // A symbol gives 0 only when more text follows it; alone it gives -1, the same as an empty
    // string.
    EXPECT_EQ(TipoPrimoCarattere("*a"), 0);
    EXPECT_EQ(TipoPrimoCarattere("*"), -1);
    EXPECT_EQ(TipoPrimoCarattere(""), -1);

    struct {
        const char* indirizzo;
        bool valida;
    } casi[] = {{"mario@posta.it", true}, {"mario@a.it", false},     {"mario.@posta.it", false},
                {"mario@posta.i", false}, {"mario@posta.it@x", false}, {"@posta.it", false},
                {"mario@@posta.it", false}, {"ma..rio@posta.it", false}, {"mario", false},
                {"ma rio@posta.it", false}};
    // The refused rows include a one-letter domain, a one-letter ending and a dot just before the
    // at sign.
    for (const auto& c : casi)
        EXPECT_EQ(EmailValida(c.indirizzo), c.valida) << c.indirizzo;
    // An empty text has no wrong character and passes, so this check alone does not show that an
    // address is present.
    EXPECT_TRUE(CaratteriEmailValidi(""));

    EXPECT_EQ(ColoreTestoContrasto(0xFFFFFF), zel::ui::clBlack);
    EXPECT_EQ(ColoreTestoContrasto(0x000000), zel::ui::clWhite);
    EXPECT_EQ(TastoSeparatoreDecimale('.'), ',');
    EXPECT_EQ(TastoSeparatoreDecimale('5'), '5');
}

TEST(Enumerazioni, CartelleEVersioni) {
    EXPECT_EQ(CartellaAnnoToStr(0), "Dati");
    EXPECT_EQ(CartellaAnnoToStr(19), "Anno19");
    // Years run up to 19; 20 has no folder and gives an empty name.
    EXPECT_EQ(CartellaAnnoToStr(20), "");
    EXPECT_EQ(StrToCartellaAnno("anno7"), 7);
    // An unknown name falls back to 0, which is also the value for Dati, so the result alone does
    // not tell them apart.
    EXPECT_EQ(StrToCartellaAnno("Anno20"), 0);
    EXPECT_EQ(StrToCartellaAnno("DATI"), 0);
    EXPECT_EQ(VersioneServerToStr(svFirebird_25), "2.5");
    EXPECT_EQ(VersioneServerToStr(svUnknown), "Sconosciuta");
}
