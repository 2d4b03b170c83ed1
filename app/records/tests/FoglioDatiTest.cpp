// The sheet readers on the seed corpus of their fuzz targets: the crafted files
// that once took gigabytes or overflowed are refused naming the cell, ordinary
// files read as a user sees them, and every seed is replayed through the fuzz entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/records/U_FoglioDati.h"
#include "app/records/tests/fuzz/FoglioFuzzEntry.h"

namespace zelvora::test {
namespace {

namespace fs = std::filesystem;

fs::path Corpus(const std::string& nome) { return fs::path(ZEL_TEST_DATA_DIR) / "fuzz_corpus" / nome; }

std::string Rifiuto(const fs::path& f) {
    try {
        LeggiFoglio(f);
    } catch (const EFoglio& e) {
        return e.what();
    }
    return "letto";
}

using Righe = TFoglio;

TEST(FoglioDati, CraftedFilesAreRefusedNamingTheCell) {
    struct Caso {
        const char* file;
        const char* messaggio;
    };
    const Caso casi[] = {
        {"xlsx/colonna_AAAAA.xlsx", "File colonna_AAAAA.xlsx: la cella AAAAA1 è oltre l'ultima colonna di un foglio (XFD)"},
        {"xlsx/colonna_ZZZZZZ1.xlsx", "la cella ZZZZZZ1 è oltre l'ultima colonna"},
        {"xlsx/colonna_FXSHRXX1.xlsx", "la cella FXSHRXX1 è oltre l'ultima colonna"},
        {"xlsx/riga_oltre.xlsx", "la riga 2000000 è oltre l'ultima di un foglio (1048576)"},
        {"xlsx/testo_lungo.xlsx", "la cella A1 ha un testo di oltre 32767 caratteri"},
        {"xlsx/dtd.xlsx", "dichiara una DTD"},
        {"ods/righe_ripetute.ods", "File righe_ripetute.ods: il foglio supera 2000000 celle alla cella ARI123"},
        {"ods/colonne_oltre.ods", "la cella XFE1 è oltre l'ultima colonna"},
        {"ods/spazi.ods", "la cella A1 ha un testo di oltre 32767 caratteri"},
        {"csv/colonne_oltre.csv", "Testo delimitato: la cella XFE1 è oltre l'ultima colonna"},
        {"csv/virgolette_aperte.csv", "virgolette non chiuse nella riga 2"},
    };
    for (const Caso& c : casi) {
        const std::string m = Rifiuto(Corpus(c.file));
        EXPECT_NE(m.find(c.messaggio), std::string::npos) << c.file << ": " << m;
    }
}

TEST(FoglioDati, SpreadsheetsAndTextsReadAsTheUserSeesThem) {
    EXPECT_EQ(LeggiFoglio(Corpus("xlsx/clienti.xlsx")),
              (Righe{{"Rag", "Numeric1"}, {"Rossi & figli", "1500"}, {}, {"Bianchi", "2,5", "", "1"}}))
        << "shared and inline texts without phonetic guides; the missing row 3 stays a row";
    EXPECT_EQ(LeggiFoglio(Corpus("ods/clienti.ods")),
              (Righe{{"Rag", "Indi"}, {"Rossi  Srl", "1500"}, {}, {}, {"", "B5"}}))
        << "repeated empty rows keep their place, a merged cell its column, trailing empties take none";
    // A spreadsheet program's "CSV" here is Windows-1252: read as such (the database refused it whole).
    EXPECT_EQ(LeggiFoglio(Corpus("csv/clienti_cp1252.csv")),
              (Righe{{"Rag", "Localita", "Numeric1"}, {"Caffè Perù", "Forlì", "1.500"}, {"Rossi; \"figli\"", "Città", ""}}));
    EXPECT_EQ(LeggiFoglio(Corpus("csv/clienti_utf8_bom.csv")), (Righe{{"Rag", "Localita"}, {"Caffè", "Forlì"}}));
    EXPECT_EQ(LeggiTestoDelimitato("Rag\nForl\xC3\xAC\n"), (Righe{{"Rag"}, {"Forl\xC3\xAC"}})) << "UTF-8 without BOM";
    EXPECT_THROW(LeggiTestoDelimitato(std::string("\xFF\xFER\0a\0g\0", 8)), EFoglio) << "UTF-16 is refused, not garbled";
}

// A number cell reads with a decimal comma whatever the C library's locale (the test
// run's it_IT would otherwise put its own comma into the exponent form too).
TEST(FoglioDati, NumberCellsReadTheSameUnderTheDesktopLocale) {
    const std::string ods = R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">
<office:body><office:spreadsheet><table:table table:name="F"><table:table-row>
<table:table-cell office:value-type="float" office:value="2.125"/>
<table:table-cell office:value-type="float" office:value="0.00001"/>
<table:table-cell office:value-type="currency" office:value="1500"/>
<table:table-cell office:value-type="float" office:value="12345678901.5"/>
<table:table-cell office:value-type="float" office:value="1.5e20"/>
</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>)";
    EXPECT_EQ(internal::FoglioOds(ods, "numeri.ods"),
              (Righe{{"2,125", "0,00001", "1500", "1.23456789e+10", "1.5e+20"}}));
}

// Every seed through the fuzz entry, so each test run checks the corpus.
TEST(FoglioDati, FuzzCorpusIsHandledWithoutFault) {
    const std::pair<const char*, TFormatoFoglio> cartelle[] = {
        {"xlsx", TFormatoFoglio::Xlsx}, {"ods", TFormatoFoglio::Ods}, {"csv", TFormatoFoglio::Testo}};
    for (const auto& [cartella, formato] : cartelle) {
        std::size_t letti = 0;
        for (const auto& e : fs::directory_iterator(Corpus(cartella))) {
            if (!e.is_regular_file() || e.file_size() > (1u << 20)) continue;
            std::ifstream in(e.path(), std::ios::binary);
            const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(e.path().filename().string());
            EXPECT_TRUE(zel_foglio_fuzz::FuzzOne(formato, reinterpret_cast<const std::uint8_t*>(b.data()), b.size()));
            ++letti;
        }
        EXPECT_GT(letti, 0u) << cartella;
    }
}

}  // namespace
}  // namespace zelvora::test
