// The file attached to a journal entry: its name, its folder by fiscal year, the
// files found for an entry and the copy that never overwrites.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/journal/U_AllegatiPN.h"
#include "testing/TempDir.h"

namespace zelvora::test {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// code under test opens it.
void Scrivi(const fs::path& p, const std::string& testo) {
    std::ofstream(p, std::ios::binary) << testo;
}

std::string Leggi(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Six digits are a minimum, not a limit: 1234567 keeps its seven. The folder's closing slash is
// added when missing and not doubled when present.
TEST(AllegatiPN, TheNameIsTheIdPaddedToSixDigitsAndAnEarlierYearHasItsSubfolder) {
    EXPECT_EQ(NomeFileAllegato(123), "PN000123");
    EXPECT_EQ(NomeFileAllegato(123456), "PN123456");
    EXPECT_EQ(NomeFileAllegato(1234567), "PN1234567");
    EXPECT_EQ(CartellaAllegati("/az/Img", cdDati), "/az/Img/");
    EXPECT_EQ(CartellaAllegati("/az/Img/", cdAnno1), "/az/Img/Anno1/");
    EXPECT_EQ(CartellaAllegati("/az/Img/", 3), "/az/Img/Anno3/");
}

TEST(AllegatiPN, TheEntrysFilesAreFoundWithAnyExtensionAndNoOtherEntrys) {
    zel::testing::TempDir t;
    const fs::path c = t.Path();
    // PN0001234.pdf begins with the wanted name and XPN000123.pdf contains it, so a plain prefix
    // or substring match would fail here.
    for (const char* f : {"PN000123.pdf", "PN000123.jpg", "PN000123", "PN0001234.pdf", "PN000124.pdf", "XPN000123.pdf"})
        Scrivi(c / f, "x");
    fs::create_directory(c / "PN000123.d");  // a folder is never an attachment
    const std::string cartella = c.string() + "/";
    const std::vector<std::string> v = FileAllegati(cartella, 123);
    ASSERT_EQ(v.size(), 3u);
    // Checking by position also fixes the order of the result, by name.
    EXPECT_EQ(fs::path(v[0]).filename(), "PN000123");
    EXPECT_EQ(fs::path(v[1]).filename(), "PN000123.jpg");
    EXPECT_EQ(fs::path(v[2]).filename(), "PN000123.pdf");
    EXPECT_EQ(FileAllegati(cartella, 124).size(), 1u);
    EXPECT_TRUE(FileAllegati(cartella + "Anno1/", 123).empty()) << "a missing folder holds nothing";
}

TEST(AllegatiPN, TheCopyTakesTheEntrysNameMakesTheFolderAndNeverOverwrites) {
    zel::testing::TempDir t;
    Scrivi(t.Path() / "fattura.PDF", "primo");
    Scrivi(t.Path() / "altra.PDF", "secondo");
    // Neither Img nor Anno1 exists yet, so the copy must make both levels.
    const std::string cartella = (t.Path() / "Img" / "Anno1").string() + "/";
    const std::string dest = AggiungiAllegato(cartella, 7, (t.Path() / "fattura.PDF").string());
    EXPECT_EQ(fs::path(dest).filename(), "PN000007.PDF");
    EXPECT_EQ(Leggi(dest), "primo");
    // The second source has the same extension and so the same target, whose path comes back
    // without an error.
    EXPECT_EQ(AggiungiAllegato(cartella, 7, (t.Path() / "altra.PDF").string()), dest);
    EXPECT_EQ(Leggi(dest), "primo") << "the file already there stays";
    EXPECT_THROW(AggiungiAllegato(cartella, 0, (t.Path() / "altra.PDF").string()), std::runtime_error);
    // Entry 8 has no file yet, so the failure comes from the missing source and not from a name
    // already taken.
    EXPECT_THROW(AggiungiAllegato(cartella, 8, (t.Path() / "manca.pdf").string()), std::runtime_error);
}

}  // namespace
}  // namespace zelvora::test
