// The checks of the shared money, quantity, date and tax-code editors, the
// drop-down sizes kept in an INI file and the shared styles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/records/U_EditorComuni.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;

// Tests the editors' checks on typed text, the storing of drop-down sizes and the lookup of styles
// by name. The money, quantity and date checks return the text to leave in the field plus an
// optional message; the tax-code check reports through a callback instead. No database is
// involved: the sizes go to a temporary INI file and the colours are passed in by the caller.
TEST(EditorComuni, MoneyAndQuantityEditorsTakeWhatTheyCanAndSayWhy) {
    struct Caso {
        std::string testo;
        std::optional<std::string> cifra;  // message of the money editor
        std::string dopoCifra;
        std::optional<std::string> qta;    // message of the quantity editor
        std::string dopoQta;
    } casi[] = {
        {"1.234,56", std::nullopt, "1.234,56", std::nullopt, "1.234,56"},
        {"12.5", std::nullopt, "12.5", std::nullopt, "12.5"},
        {"", std::nullopt, "", std::nullopt, "0"},
        {"12a", "La cifra 12a non è valida.", "", "Il valore 12a è troppo grande", "0"},
        {"99999999999999999999", "La cifra 99999999999999999999 non è valida.", "",
         "Il valore 99999999999999999999 è troppo grande", "0"},
    };
    for (const Caso& c : casi) {
        // Both editors get the same text and differ in what they leave behind. Refused text
        // becomes empty for money and "0" for quantity, and an empty field is accepted by both but
        // turns into "0" for quantity.
        TEsitoEditor e = ValidaCifra(c.testo);
        EXPECT_EQ(e.messaggio, c.cifra) << c.testo;
        EXPECT_EQ(e.testo, c.dopoCifra) << c.testo;
        TEsitoEditor q = ValidaQuantita(c.testo);
        EXPECT_EQ(q.messaggio, c.qta) << c.testo;
        EXPECT_EQ(q.testo, c.dopoQta) << c.testo;
    }
    // The dot groups thousands and the comma opens the decimals, so "1.234,56" is 1234.56.
    EXPECT_EQ(ImportoDigitato("1.234,56"), zel::Currency::Parse("1234.56"));
}

TEST(EditorComuni, FiscalYearDatesOutsideTheYearAreEmptied) {
    // Both ends belong to the year: 1 January and 31 December are accepted, the days just outside
    // are not.
    const zel::TDateTime inizio = zel::EncodeDate(2026, 1, 1), fine = zel::EncodeDate(2026, 12, 31);
    const char* msg = "Data non compresa nell'esercizio commerciale";
    struct Caso {
        const char* testo;
        bool accettata;
    } casi[] = {{"01/01/2026", true}, {"31/12/2026", true}, {"31/12/2025", false}, {"01/01/2027", false},
                {"", true}, {"32/13/2026", false}};
    for (const Caso& c : casi) {
        TEsitoEditor e = ValidaDataEsercizio(c.testo, inizio, fine);
        EXPECT_EQ(e.messaggio.has_value(), !c.accettata) << c.testo;
        if (!c.accettata) {
            // Text that is no date at all, such as 32/13/2026, gets the same message as a date
            // outside the year, and both empty the field. An empty field passes without a message.
            EXPECT_EQ(*e.messaggio, msg);
            EXPECT_EQ(e.testo, "");
        }
    }
}

TEST(EditorComuni, TaxCodesOfDigitsPassUncheckedOthersAreChecked) {
    std::vector<std::string> avvisi;
    // The callback collects the warnings, so a code that passes leaves the list unchanged. The
    // list is still empty before the last call, which makes the final count of 1 belong to that
    // call.
    auto avviso = [&](const std::string& t) { avvisi.push_back(t); };
    ValidaCodiceFiscale("01234567890", avviso);   // a company's code
    ValidaCodiceFiscale("  ", avviso);
    EXPECT_TRUE(avvisi.empty());
    ValidaCodiceFiscale("RSSMRA80A01H501X", avviso);  // wrong check letter
    EXPECT_EQ(avvisi.size(), 1u);
}

TEST(EditorComuni, DropDownSizesDefaultAndComeBackAsWritten) {
    // The process number in the folder name keeps test runs going on at the same time from sharing
    // one INI file.
    const fs::path dir = fs::temp_directory_path() / ("zel_pop_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string ini = (dir / "Ricerche.INI").string();
    // A missing file is no error: the size falls back to 300 by 260, as it does for a section not
    // yet written.
    EXPECT_EQ(LeggiDimensioniPop(ini, "CCC"), (TDimensioniPop{300, 260})) << "no file";
    ScriviDimensioniPop(ini, "CCC", {420, 310});
    EXPECT_EQ(LeggiDimensioniPop(ini, "CCC"), (TDimensioniPop{420, 310}));
    EXPECT_EQ(LeggiDimensioniPop(ini, "AAA"), (TDimensioniPop{300, 260})) << "another section";
    // The stream is a temporary, closed at the end of this statement, so the section is on disk
    // before the next read. A zero width and a height that isn't a number both give way to the
    // defaults.
    std::ofstream(ini, std::ios::app) << "[IVA]\nW=0\nH=abc\n";
    EXPECT_EQ(LeggiDimensioniPop(ini, "IVA"), (TDimensioniPop{300, 260})) << "a size nobody can use";
    fs::remove_all(dir);
}

TEST(EditorComuni, StylesTakeTheWorkstationColours) {
    // Four different numbers, so each expectation shows which of the grid colours a style took;
    // with equal ones a swapped field would go unnoticed.
    const TColoriGriglia c{1, 2, 3, 4};
    EXPECT_EQ(StileComune("EditPari", c)->Sfondo, 1);
    EXPECT_EQ(StileComune("EditAttivo", c)->Sfondo, 2);
    EXPECT_EQ(StileComune("BrowsePari", c)->Sfondo, 3);
    EXPECT_EQ(StileComune("BrowseAttivo", c)->Sfondo, 4);
    EXPECT_EQ(StileComune("StileGrigio", c)->Testo, 0xCFCFCF);
    EXPECT_TRUE(StileComune("StileTotali", c)->Grassetto);
    // The editors' style controllers: background, and the focused editor's.
    EXPECT_EQ(StileComune("Stile", c)->Sfondo, 3);
    EXPECT_EQ(StileComune("StileEdit", c)->Sfondo, 1);
    EXPECT_EQ(StileComune("StileEdit", c)->SfondoAttivo, 2);
    EXPECT_EQ(StileComune("StileBrowse", c)->Sfondo, 3);
    EXPECT_EQ(StileComune("StileBrowse", c)->SfondoAttivo, 4);
    // An unknown name gives an empty result, which callers must test before using the arrow on it.
    EXPECT_FALSE(StileComune("Inesistente", c));
}

}  // namespace
}  // namespace zelvora
