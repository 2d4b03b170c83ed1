// The journal exports towards other accounting programs on a template copy: the
// mapping rows and their checks, the mapping file (read back with sqlite3), the
// TeamSystem record and the OSRA lines field by field, and the marking of what
// was written.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/journal/U_Bridge_OSRA.h"
#include "app/journal/U_Bridge_TeamSystem.h"
#include "app/journal/testing/FixturePN.h"
#include "platform/core/DateTime.h"
#include "platform/core/Encoding.h"

namespace zelvora::test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the CR LF pairs and the Windows-1252 bytes as they are on disk, which the size
// and offset checks count on. A file that can't be opened gives an empty string, so a missing
// export shows up as a size mismatch.
std::string Leggi(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Positions count from 1, as the layouts give them.
std::string Campo(const std::string& r, std::size_t da, std::size_t a) { return r.substr(da - 1, a - da + 1); }

// Returns what the command prints on standard output. Error output is not captured and the exit
// status is dropped, so a command that fails is noticed through the text its caller compares.
std::string Comando(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    // fgets stops at a newline or after 255 characters. A longer line arrives in pieces that the
    // loop joins again.
    std::array<char, 256> buf{};
    while (fgets(buf.data(), buf.size(), p)) out += buf.data();
    pclose(p);
    return out;
}

// Fixture with four entries inside the period and one outside it, chosen so that each takes
// another path through the exports. A test first calls MappeTeamSystem or MappeOSRA to give the
// accounts, causals and VAT codes their export codes, and then builds records from the same
// entries. The expected positions and amounts in the tests come from the rows inserted here, so
// changing a row means recomputing them.
class BridgeTest : public JournalTest {
protected:
    // Both ends also go into the dated folder name of TRAF2000. Entry 805, dated 1 April, falls
    // just after the end.
    const zel::TDateTime dal = zel::EncodeDate(2024, 1, 1), al = zel::EncodeDate(2024, 3, 31);

    void SetUp() override {
        JournalTest::SetUp();
        // Customer 7 loses its VAT number so that the zero-filled field can be tested, while
        // customer 12 and supplier 9 share a German one. The entries balance: 122 = 100 + 22 for
        // 801 and 803, 1234.50 + 271.59 = 1506.09 for 802, 50 = 50 for 804. Entry 803 is stored
        // with positive amounts; the minus signs expected in its record come from the export.
        Esegui({"UPDATE CCC SET PIVA = NULL WHERE ID_CLI = 7",
                "INSERT INTO CCC (ID_CLI, RAG, CCON, PIVA, CFIS, ID_PAG, NAZIONE) VALUES (12, 'Müller GmbH', "
                "'3000000012', 'DE123456789', '', 1, 'Germania')",
                "UPDATE FORN SET PIVA = 'DE123456789' WHERE ID_FOR = 9",
                // 1: sale to a customer without VAT number, document 0045/B
                "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, CAUSALE, RIVA, NDOCALFA, DATDOC) "
                "VALUES (801, 1, '2024-01-10', 1, 0, 7, 'Fattura di vendita', 1, '0045/B', '2024-01-10')",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8011, 801, '3000000007', 'D', 122)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8012, 801, '900101', 'A', 100)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8013, 801, '250101', 'A', 22)",
                "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (8011, 801, 7, 100, 22, 122)",
                // 2: purchase from a German supplier, FT 2024/000123, 40 % non-deductible VAT
                "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, CAUSALE, RIVA, NDOCALFA, DATDOC, NPROT) "
                "VALUES (802, 2, '2024-01-11', 6, 1, 9, 'Fattura di acquisto', 2, 'FT 2024/000123', '2024-01-05', 41)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8021, 802, '910000', 'D', 1234.50)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8022, 802, '250201', 'D', 271.59)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8023, 802, '7000000009', 'A', 1506.09)",
                "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (8021, 802, 40, 1234.50, "
                "271.59, 1506.09)",
                // 3: credit note of 100.00 to customer 12
                "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, CAUSALE, RIVA, NDOCALFA, DATDOC) "
                "VALUES (803, 3, '2024-01-12', 4, 0, 12, 'Nota di accredito', 1, '7', '2024-01-12')",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8031, 803, '900101', 'D', 100)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8032, 803, '250101', 'D', 22)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8033, 803, '3000000012', 'A', 122)",
                "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (8031, 803, 7, 100, 22, 122)",
                // 4: a giro without register, on a customer sub-account
                "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, CAUSALE, RIVA) "
                "VALUES (804, 4, '2024-02-01', 21, 0, 7, 'Giroconto', 0)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8041, 804, '421000', 'D', 50)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8042, 804, '3000000007', 'A', 50)",
                // outside the period: never selected
                "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, CAUSALE, RIVA) "
                "VALUES (805, 5, '2024-04-01', 21, 2, 0, 'Giroconto', 0)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8051, 805, '421000', 'D', 5)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8052, 805, '100200', 'A', 5)"});
    }
    // TeamSystem codes: causals 001 (sale), 011 (purchase), 002 (credit note), 030 (giro); VAT 7 and 40; accounts.
    void MappeTeamSystem() {
        // The imports must come first: they create the mapping rows of the causals, VAT codes and
        // accounts in use, and the updates below only fill in codes on rows that exist.
        TBridgeComuni bc(amb, amb.Avviso);
        bc.importaCausali(brTeamSystem);
        bc.importaIva(brTeamSystem);
        bc.importaSottoconti(brTeamSystem);
        // Plain accounts get a 9 in front, so 900101 becomes 9900101 and fills the seven positions
        // of an account field. The generic ones with an x, such as 3000xx, get 1, because a code
        // has to be numeric to pass PreControlloTeamSystem.
        Esegui({"UPDATE BRIDGE SET DITTA = 42, DIR_SALVATAGGIO = '" + Cartella() + "' WHERE ID_BRIDGE = 2",
                "UPDATE BRIDGE_CAUSALI SET CAUSALE_EXPORT_DARE = CASE ID_CAUS WHEN 1 THEN '001' WHEN 6 THEN '011' "
                "WHEN 4 THEN '002' ELSE '030' END WHERE ID_BRIDGE = 2",
                "UPDATE BRIDGE_IVA SET IVA_EXPORT = ID_IVA WHERE ID_BRIDGE = 2",
                "UPDATE BRIDGE_SOTTOCONTI SET CCO_EXPORT_DARE = IIF(CCO CONTAINING 'x', '1', '9' || CCO) WHERE ID_BRIDGE = 2"});
    }
    void MappeOSRA() {
        // OSRA is bridge 1 and TeamSystem bridge 2, so both sets of mappings can stand side by
        // side in one test.
        TBridgeComuni bc(amb, amb.Avviso);
        bc.importaCausali(brOSRA);
        bc.importaIva(brOSRA);
        bc.importaSottoconti(brOSRA);
        // The leading 1 or 2 tells which side's code was picked: causal 1 becomes 11 in debit and
        // 21 in credit. For the same reason account 910000 gets two different codes, 60101 and
        // 70101.
        Esegui({"UPDATE BRIDGE_CAUSALI SET CAUSALE_EXPORT_DARE = '1' || ID_CAUS, CAUSALE_EXPORT_AVERE = '2' || ID_CAUS "
                "WHERE ID_BRIDGE = 1",
                "UPDATE BRIDGE_IVA SET IVA_EXPORT = 'V' || ID_IVA WHERE ID_BRIDGE = 1",
                "UPDATE BRIDGE_SOTTOCONTI SET CCO_EXPORT_DARE = '60101', CCO_EXPORT_AVERE = '70101' "
                "WHERE ID_BRIDGE = 1 AND CCO = '910000'",
                "UPDATE BRIDGE_SOTTOCONTI SET CCO_EXPORT_DARE = '1401' WHERE ID_BRIDGE = 1 AND CCO = '3000xx'"});
    }
    // Can be called repeatedly, as create_directories accepts a folder that is already there.
    // Callers use it both as the stored save folder and as the place to look for the results.
    std::string Cartella() {
        const fs::path p = Company().Folder() / "export";
        fs::create_directories(p);
        return p.string();
    }
    // Builds the records for company 42 without marking anything, so a second call selects the
    // same entries until MarcaEsportate has run. The result is copied out of the lambda and
    // outlives the transaction. With modalita 0 all four entries of the period come back.
    TEsitoTeamSystem TeamSystem(int modalita = 0) {
        TEsitoTeamSystem e;
        Lettura(dati, [&](zel::db::Transaction& tr) { e = CostruisciTeamSystem(tr, 42, dal, al, modalita); });
        return e;
    }
};

TEST_F(BridgeTest, ImportsAddEachUsedCodeOnceAndChecksFindTheMissingOnes) {
    TBridgeComuni bc(amb, amb.Avviso);
    // An entry with causal 0, which must not produce a mapping row.
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, CAUSALE, RIVA) VALUES (806, 6, '2024-02-02', 0, 2, 'x', 0)"});
    // The second round proves that the imports can be repeated: the counts below would double if
    // existing rows were added again.
    for (int volta = 0; volta < 2; ++volta) {
        bc.importaCausali(brTeamSystem);
        bc.importaIva(brTeamSystem);
        bc.importaSottoconti(brTeamSystem);
    }
    EXPECT_EQ(Intero("Select Count(*) From BRIDGE_CAUSALI Where ID_BRIDGE = 2"), 4);  // 1, 4, 6, 21; never 0
    EXPECT_EQ(Intero("Select Count(*) From BRIDGE_CAUSALI Where ID_CAUS = 0"), 0);
    // Codes 7 and 40. Code 7 is used by both 801 and 803 but gets one row.
    EXPECT_EQ(Intero("Select Count(*) From BRIDGE_IVA Where ID_BRIDGE = 2"), 2);
    // The sub-accounts 3000000007/12 and 7000000009 bring the chart accounts of their first four characters.
    EXPECT_EQ(Intero("Select Count(*) From BRIDGE_SOTTOCONTI Where ID_BRIDGE = 2 And CCO = '3000xx'"), 1);
    // The ten-character sub-accounts themselves must not be listed. 3000000007 and 3000000012
    // share the characters 3000 and so fold into the single row 3000xx.
    EXPECT_EQ(Intero("Select Count(*) From BRIDGE_SOTTOCONTI Where ID_BRIDGE = 2 And Char_Length(CCO) = 10"), 0);
    EXPECT_EQ(Intero("Select Count(*) From BRIDGE_SOTTOCONTI Where ID_BRIDGE = 1"), 0);
    // The rows exist by now but carry no export code, which is what the check reports.
    EXPECT_FALSE(bc.controlloCausali(brTeamSystem));
    EXPECT_EQ(PreControlloTeamSystem(amb, amb.Avviso), "Mancano coodici causali contabili per l'esportazione\r\n");
    MappeTeamSystem();
    // Both values are filled in, so the two controllo calls below accept them. Only
    // PreControlloTeamSystem goes further and wants digits, which V1 and 58.01 fail.
    Esegui({"UPDATE BRIDGE_CAUSALI SET CAUSALE_EXPORT_DARE = 'V1' WHERE ID_BRIDGE = 2 AND ID_CAUS = 1",
            "UPDATE BRIDGE_SOTTOCONTI SET CCO_EXPORT_DARE = '58.01' WHERE ID_BRIDGE = 2 AND CCO = '900101'"});
    EXPECT_TRUE(bc.controlloCausali(brTeamSystem));
    EXPECT_TRUE(bc.controlloSottoconti(brTeamSystem));
    // A code that is not a number is named before anything is built.
    EXPECT_EQ(PreControlloTeamSystem(amb, amb.Avviso),
              "Causale Fattura di vendita: codice non numerico 'V1'\r\n"
              "Sottoconto 900101: codice non numerico '58.01'\r\n");
    // Findings come back as a bool or as the returned text; none of them goes through the warning
    // list.
    EXPECT_TRUE(avvisi.empty());
}

TEST_F(BridgeTest, TheMappingFileCarriesCodesToTheShownBridgeOnly) {
    MappeTeamSystem();
    const std::string file = PercorsoFileMappe(TBridgeRiga{2, "TeamSystem", Cartella()});
    EsportaFileMappe(amb, brTeamSystem, file);
    // The path stands in single quotes and the SQL in double quotes, so the shell leaves the
    // quoted literals inside the SQL alone. sqlite3 separates columns with a bar by default.
    EXPECT_EQ(Comando("sqlite3 '" + file + "' \"SELECT BRIDGE, MODALITA FROM BRIDGE\""), "TeamSystem|0\n");
    EXPECT_EQ(Comando("sqlite3 '" + file + "' \"SELECT ID_CAUS, CAUSALE_EXPORT_DARE FROM BRIDGE_CAUSALI ORDER BY ID_CAUS\""),
              "1|001\n4|002\n6|011\n21|030\n");
    EXPECT_EQ(Comando("sqlite3 '" + file + "' \"SELECT CCO_EXPORT_DARE FROM BRIDGE_SOTTOCONTI WHERE CCO = '900101'\""),
              "9900101\n");
    // Another installation: its own codes change, other bridges and missing rows stay as they are.
    Esegui({"UPDATE BRIDGE_CAUSALI SET CAUSALE_EXPORT_DARE = NULL WHERE ID_BRIDGE = 2",
            "DELETE FROM BRIDGE_SOTTOCONTI WHERE ID_BRIDGE = 2 AND CCO = '900101'",
            "INSERT INTO BRIDGE_CAUSALI (ID_BRIDGE, ID_CAUS, CAUSALE_EXPORT_DARE) VALUES (1, 1, 'OSRA')"});
    // The file still holds codes for causal 1 and account 900101. The import may update rows of
    // the chosen bridge, but it must neither touch the bridge 1 row of the same causal nor
    // recreate the deleted account.
    ImportaFileMappe(amb, brTeamSystem, file);
    EXPECT_EQ(Testo("Select CAUSALE_EXPORT_DARE From BRIDGE_CAUSALI Where ID_BRIDGE = 2 And ID_CAUS = 6"), "011");
    EXPECT_EQ(Testo("Select CAUSALE_EXPORT_DARE From BRIDGE_CAUSALI Where ID_BRIDGE = 1 And ID_CAUS = 1"), "OSRA");
    EXPECT_EQ(Intero("Select Count(*) From BRIDGE_SOTTOCONTI Where CCO = '900101'"), 0);
    // SQLite by default creates an empty database when it opens a path that does not exist, so a
    // missing file has to be refused explicitly.
    EXPECT_THROW(ImportaFileMappe(amb, brTeamSystem, Cartella() + "/manca.zelLite"), std::exception);
}

TEST_F(BridgeTest, TheTeamSystemRecordHoldsEachFieldWhereTheLayoutPutsIt) {
    MappeTeamSystem();
    ASSERT_EQ(PreControlloTeamSystem(amb, amb.Avviso), "");
    const TEsitoTeamSystem e = TeamSystem();
    // ID_PN runs parallel to Record, which is why the references below can use indexes 0 to 3 for
    // entries 801 to 804. The assertion stops the test before those indexes are used on a shorter
    // list.
    ASSERT_EQ(e.ID_PN, (std::vector<int>{801, 802, 803, 804}));
    EXPECT_TRUE(e.Rifiutate.empty());
    for (const std::string& r : e.Record) EXPECT_EQ(r.size(), 6999u);
    const std::string &vendita = e.Record[0], &acquisto = e.Record[1], &nota = e.Record[2], &giro = e.Record[3];
    // Amounts are in cents and padded with zeros: 100.00 in twelve positions is 000000010000, and
    // a minus sign takes one of them. Texts are cut or padded, so the causal name ends at "Fattura
    // di vend" after 15 characters. Revenue groups follow one another every 19 positions (735,
    // 754, 773), seven for the account and twelve for the amount. Account lines follow every 64
    // (973, 1037). The member r is a reference into e, so e must stay unchanged while the table is
    // used.
    const struct {
        const std::string& r;
        std::size_t da, a;
        const char* atteso;
    } casi[] = {
        {vendita, 1, 5, "00042"}, {vendita, 6, 7, "30"}, {vendita, 13, 44, "Rossi                           "},
        {vendita, 123, 133, "00000000000"}, {vendita, 134, 134, "S"}, {vendita, 137, 140, "0000"},
        {vendita, 107, 122, "RSSMRA80A01H501U"}, {vendita, 268, 270, "001"}, {vendita, 271, 285, "Fattura di vend"},
        {vendita, 372, 379, "10012024"}, {vendita, 388, 395, "00000000"}, {vendita, 396, 400, "00045"},
        {vendita, 475, 486, "000000010000"}, {vendita, 487, 489, "007"}, {vendita, 495, 505, "00000002200"},
        {vendita, 506, 517, "000000000000"}, {vendita, 723, 734, "000000012200"},
        // causal 001: revenue and VAT accounts in credit are positive
        {vendita, 735, 741, "9900101"}, {vendita, 742, 753, "000000010000"}, {vendita, 754, 760, "9250101"},
        {vendita, 773, 779, "0000000"}, {vendita, 887, 889, "999"}, {vendita, 973, 979, "0000000"},
        {vendita, 980, 980, " "}, {vendita, 5924, 5943, "00045               "}, {vendita, 6813, 6813, "X"},
        {vendita, 6997, 6999, "   "},
        // a foreign VAT number keeps its letters and gives its country
        {acquisto, 123, 133, "DE123456789"}, {acquisto, 134, 134, "N"}, {acquisto, 137, 140, "0094"},
        {acquisto, 141, 152, "DE123456789 "}, {acquisto, 388, 395, "00012300"}, {acquisto, 396, 400, "00041"},
        {acquisto, 6283, 6288, "3     "}, {acquisto, 487, 489, "040"},
        // causal 011: debit rows positive
        {acquisto, 735, 741, "9910000"}, {acquisto, 742, 753, "000000123450"},
        // ACC 1: the VAT amounts negated
        {nota, 475, 486, "-00000010000"}, {nota, 495, 505, "-0000002200"}, {nota, 723, 734, "-00000012200"},
        {nota, 137, 140, "0094"}, {nota, 13, 44, "Müller GmbH                     "},
        // no register: account lines, a customer sub-account as 9999999
        {giro, 973, 979, "9421000"}, {giro, 980, 980, "D"}, {giro, 981, 992, "000000005000"},
        {giro, 1037, 1043, "9999999"}, {giro, 1044, 1044, "A"}, {giro, 735, 741, "0000000"},
    };
    // The expected texts are UTF-8 in this source while the record holds Windows-1252. Positions
    // count bytes, and the ü of Müller takes two in UTF-8 but one in the record, so the comparison
    // needs the conversion.
    for (const auto& c : casi) {
        std::string atteso = zel::Utf8ToCp1252(c.atteso);
        EXPECT_EQ(Campo(c.r, c.da, c.a), atteso) << c.da << "-" << c.a;
    }
    // The streamed message is evaluated only if the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(e.Avvisi.empty()) << e.Avvisi.front();
}

TEST_F(BridgeTest, Causal020FillsOnlyTheDebitLinesAndOversizedEntriesAreRefused) {
    MappeTeamSystem();
    // Causal 6, the purchase, normally goes out as 011. With 020 the same entry 802 moves from the
    // revenue groups to the account lines.
    Esegui({"UPDATE BRIDGE_CAUSALI SET CAUSALE_EXPORT_DARE = '020' WHERE ID_BRIDGE = 2 AND ID_CAUS = 6"});
    TEsitoTeamSystem e = TeamSystem(2);  // purchases only
    ASSERT_EQ(e.Record.size(), 1u);
    const std::string& r = e.Record[0];
    // Account 9910000, side D and 123450 cents, written without a gap: 7 + 1 + 12 = 20 positions.
    EXPECT_EQ(Campo(r, 973, 992), "9910000D000000123450");
    EXPECT_EQ(Campo(r, 1037, 1056), "9250201D000000027159");  // the second debit keeps line 2
    // The third row of 802 is the supplier's credit and leaves its line empty. An empty line has
    // zeros in the numeric fields and a blank for the side.
    EXPECT_EQ(Campo(r, 1101, 1120), "0000000 000000000000");
    // 020: only the credit row gives a revenue group (the supplier's sub-account is not one).
    EXPECT_EQ(Campo(r, 735, 753), "0000000000000000000");
    // Nine VAT lines do not fit: the entry is listed and left for the next run.
    std::vector<std::string> righe;
    // Together with the VAT row from SetUp, entry 801 now has nine. The new rows carry zero
    // amounts and still count towards the limit of eight.
    for (int i = 0; i < 8; ++i)
        righe.push_back("INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (" +
                        std::to_string(8100 + i) + ", 801, 7, 0, 0, 0)");
    Esegui(righe);
    e = TeamSystem();
    // The refusal names the entry by its registration number 1, not by its key 801. Since 801 is
    // also missing from ID_PN, marking that list would leave it unexported.
    EXPECT_EQ(e.Rifiutate, std::vector<std::string>{"N° reg. 1: 9 righe iva (al massimo 8)"});
    EXPECT_EQ(e.ID_PN, (std::vector<int>{802, 803, 804}));
}

TEST_F(BridgeTest, Traf2000IsWrittenWholeInWindows1252AndItsEntriesAreMarked) {
    MappeTeamSystem();
    // Accented letters are one byte each in Windows-1252. The 14 characters of the name plus 18
    // blanks must still fill the 32 positions checked below.
    Esegui({"UPDATE CCC SET RAG = 'Società Perché' WHERE ID_CLI = 7"});
    TEsitoTeamSystem e = TeamSystem();
    ASSERT_EQ(e.Record.size(), 4u);
    const std::string file = SalvaTRAF2000(Cartella(), dal, al, e.Record);
    EXPECT_EQ(fs::path(file), fs::path(Cartella()) / "2024-01-01 - 2024-03-31" / "TRAF2000");
    const std::string testo = Leggi(file);
    // Each record takes 6999 bytes plus CR LF, 7001 in the file. Record i therefore starts at i *
    // 7001 and its line end is at i * 7001 + 6999.
    ASSERT_EQ(testo.size(), 4u * 7001u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(testo.substr(i * 7001 + 6999, 2), "\r\n");
    EXPECT_EQ(testo.substr(12, 32), "Societ\xE0 Perch\xE9                  ");
    // Marking is a separate step after the file has been written. It sets EXP to 1 on the listed
    // entries, and the next build then skips them.
    MarcaEsportate(amb, e.ID_PN);
    EXPECT_EQ(Intero("Select Count(*) From PN Where EXP = 1"), 4);
    EXPECT_TRUE(TeamSystem().Record.empty());
    // An empty run writes nothing but makes the dated folder.
    EXPECT_EQ(SalvaTRAF2000(Cartella(), dal, zel::EncodeDate(2024, 1, 31), {}), "");
    // The shorter period gives a folder name of its own, so this can't be the folder left by the
    // first save.
    EXPECT_TRUE(fs::is_directory(fs::path(Cartella()) / "2024-01-01 - 2024-01-31"));
}

TEST(TeamSystemCampi, VatNumbersDocumentNumbersAndNumbersFollowTheirRules) {
    // The Italian prefix goes together with the blank, whereas a foreign prefix is part of the
    // number. An empty number becomes eleven zeros, the width of the field.
    EXPECT_EQ(PartitaIvaTS("IT 01234567890"), "01234567890");
    EXPECT_EQ(PartitaIvaTS("ATU12345678"), "ATU12345678");  // letters of a foreign number stay
    EXPECT_EQ(PartitaIvaTS(""), "00000000000");
    EXPECT_TRUE(PartitaIvaEstera("de123456789"));
    // The country comes from the first two letters in either case: DE gives 94, and XX falls to
    // 799.
    EXPECT_EQ(Paese("de123456789"), 94);
    EXPECT_EQ(Paese("XX1"), 799);
    EXPECT_FALSE(PartitaIvaEstera("IT01234567890"));
    // With true, as for a purchase, the digits after the slash are kept with their zeros: 000123.
    // With false 0045/B gives 45, unless the last argument is not zero; then that number is used,
    // here 318. A text without digits gives 0.
    EXPECT_EQ(NumeroDocumentoTS("FT 2024/000123", true, 0), "000123");
    EXPECT_EQ(NumeroDocumentoTS("0045/B", false, 0), "45");
    EXPECT_EQ(NumeroDocumentoTS("0045/B", false, 318), "318");
    EXPECT_EQ(NumeroDocumentoTS("/", false, 0), "0");
    // The sign counts towards the width: -1234 in six positions has room for one zero. A number
    // that is too wide keeps its leading digits, so 1234567 in five becomes 12345.
    EXPECT_EQ(traf2000::N(-1234, 6), "-01234");
    EXPECT_EQ(traf2000::N(1234567, 5), "12345");
    // Halves go to the even cent: 12.5 becomes 12 and 13.5 becomes 14. Ordinary rounding up would
    // give 13 in the first case.
    EXPECT_EQ(traf2000::Centesimi(C("0.125")), 12);
    EXPECT_EQ(traf2000::Centesimi(C("0.135")), 14);
    EXPECT_EQ(traf2000::Centesimi(C("-100")), -10000);
    EXPECT_EQ(traf2000::A("àè", 3), "\xE0\xE8 ");
}

// Only a country code in front goes: an "IT" inside a personal code is part of it.
TEST_F(BridgeTest, BothExportsKeepAnItInsideAPersonalFiscalCode) {
    // LAITZN80A41H501X has IT as its second and third vowel-consonant pair, not in front, and must
    // come out whole. ITRSSMRA80A01H501U does start with it and loses two characters. Blanks go
    // wherever they stand, and a lower-case prefix counts too.
    const struct {
        const char *cf, *atteso;
    } casi[] = {
        {"LAITZN80A41H501X", "LAITZN80A41H501X"}, {"IT  RSSMRA80A01H501U", "RSSMRA80A01H501U"},
        {"it01234567890", "01234567890"},         {"ITRSSMRA80A01H501U", "RSSMRA80A01H501U"},
        {" RSS MRA80A01H501U ", "RSSMRA80A01H501U"}, {"BTTMRA80A01H501Q", "BTTMRA80A01H501Q"},
    };
    for (const auto& c : casi) EXPECT_EQ(CodiceFiscaleExport(c.cf), c.atteso) << c.cf;

    // The same code is now sent through both exports, to show that they apply the rule and not
    // just the helper. It serves as customer 7's code and, for OSRA, as the company's own.
    Esegui({"UPDATE CCC SET CFIS = 'LAITZN80A41H501X' WHERE ID_CLI = 7"});
    MappeTeamSystem();
    const TEsitoTeamSystem ts = TeamSystem(1);
    ASSERT_FALSE(ts.Record.empty());
    EXPECT_EQ(Campo(ts.Record[0], 107, 122), "LAITZN80A41H501X");
    MappeOSRA();
    TEsitoOSRA os;
    // The two dates after the identity are the fiscal year, July 2023 to June 2024; dal and al
    // select the entries within it.
    Lettura(dati, [&](zel::db::Transaction& tr) {
        os = CostruisciOSRA(tr, IdentitaOSRA("LAITZN80A41H501X", "", "Laitz"), zel::EncodeDate(2023, 7, 1),
                            zel::EncodeDate(2024, 6, 30), dal, al, 0);
    });
    ASSERT_FALSE(os.MOVIM.empty());
    EXPECT_EQ(Campo(os.MOVIM[0], 1, 16), "LAITZN80A41H501X");
    ASSERT_FALSE(os.CLISISP.empty());
    EXPECT_EQ(Campo(os.CLISISP[0], 7, 22), "LAITZN80A41H501X");
}

TEST_F(BridgeTest, TheOsraLinesHoldEachFieldWhereTheLayoutPutsIt) {
    MappeOSRA();
    TEsitoOSRA e;
    const TIdentitaOSRA az = IdentitaOSRA("IT 01234567890", "IT01234567890", "Zelvora Srl");
    EXPECT_EQ(az.zelCFISC, "01234567890");
    Lettura(dati, [&](zel::db::Transaction& tr) {
        e = CostruisciOSRA(tr, az, zel::EncodeDate(2023, 7, 1), zel::EncodeDate(2024, 6, 30), dal, al, 0);
    });
    // One MOVIM line per account row, 3 + 3 + 3 + 2 = 11, and one IVAMOV line per VAT row. The
    // order follows the entries, so index 3 is the first row of 802 and index 9 the first row of
    // 804.
    ASSERT_EQ(e.MOVIM.size(), 11u);
    ASSERT_EQ(e.IVAMOV.size(), 3u);
    for (const auto& r : e.MOVIM) EXPECT_EQ(r.size(), 215u);
    for (const auto& r : e.IVAMOV) EXPECT_EQ(r.size(), 169u);
    // Customers 7 and 12 and supplier 9. Customer 7 occurs in both 801 and 804 but is written
    // once.
    ASSERT_EQ(e.CLISISP.size(), 2u);
    ASSERT_EQ(e.FORSISP.size(), 1u);
    for (const auto& r : e.CLISISP) EXPECT_EQ(r.size(), 302u);
    EXPECT_EQ(e.FORSISP[0].size(), 302u);
    const std::string &cliente = e.MOVIM[0], &merci = e.MOVIM[3], &ivaAcq = e.IVAMOV[1];
    // The fiscal year 2023/2024 appears as 2324 and the date 10 January 2024 as 240110. Document
    // 0045/B is filled with zeros to seven characters, 00045/B, while the purchase shows its
    // protocol number 41. Amounts have thirteen positions in cents. The VAT percentage has two
    // decimals: 40 % non-deductible leaves 60.00, written 06000, against 10000 for the sale.
    // Customer 7 combines the mapped 1401 with its own code C00007.
    const struct {
        const std::string& r;
        std::size_t da, a;
        const char* atteso;
    } casi[] = {
        {cliente, 1, 16, "01234567890     "}, {cliente, 78, 79, "24"}, {cliente, 80, 83, "2324"},
        {cliente, 84, 85, "VN"}, {cliente, 86, 92, "0000001"}, {cliente, 93, 95, "001"}, {cliente, 96, 101, "240110"},
        {cliente, 102, 113, "1401C00007  "}, {cliente, 114, 117, "0301"}, {cliente, 118, 124, "00045/B"},
        {cliente, 125, 125, "1"}, {cliente, 130, 134, "00011"}, {cliente, 136, 136, "P"},
        {cliente, 137, 149, "0000000012200"}, {cliente, 150, 150, "D"},
        // 1234.50 in debit on 910000 mapped 60101 / 70101
        {merci, 102, 113, "60101       "}, {merci, 137, 149, "0000000123450"}, {merci, 150, 150, "D"},
        {merci, 84, 84, "A"}, {merci, 114, 115, "02"}, {merci, 118, 124, "0000041"}, {merci, 125, 125, "2"},
        // 40 % non-deductible on a purchase
        {ivaAcq, 134, 138, "06000"}, {ivaAcq, 78, 84, "0000002"}, {ivaAcq, 85, 86, "01"}, {ivaAcq, 87, 87, "P"},
        {ivaAcq, 88, 100, "0000000123450"}, {ivaAcq, 115, 119, "00016"}, {ivaAcq, 120, 122, "V40"},
        {ivaAcq, 125, 125, "N"}, {e.IVAMOV[0], 134, 138, "10000"}, {e.IVAMOV[0], 125, 125, "M"},
        {e.CLISISP[0], 1, 6, "C00007"}, {e.CLISISP[0], 34, 34, "P"}, {e.CLISISP[1], 34, 34, "E"},
        {e.FORSISP[0], 1, 6, "F00009"},
    };
    for (const auto& c : casi) EXPECT_EQ(Campo(c.r, c.da, c.a), c.atteso) << c.da << "-" << c.a << "\n" << c.r;
    // The 00200 causal in debit on a six-character account goes out in credit, negative.
    Esegui({"UPDATE BRIDGE_CAUSALI SET CAUSALE_EXPORT_DARE = '200' WHERE ID_BRIDGE = 1 AND ID_CAUS = 21"});
    // The codes are read while building, so the changed causal needs a new build. Assigning to e
    // replaces the strings that cliente, merci, ivaAcq and the table refer to; nothing from here
    // on may use them.
    Lettura(dati, [&](zel::db::Transaction& tr) {
        e = CostruisciOSRA(tr, az, zel::EncodeDate(2023, 7, 1), zel::EncodeDate(2024, 6, 30), dal, al, 0);
    });
    // The debit of 50 on account 421000. The earlier customer line in debit had P and D at these
    // two positions.
    const std::string& giro = e.MOVIM[9];
    EXPECT_EQ(Campo(giro, 130, 134), "00200");
    EXPECT_EQ(Campo(giro, 136, 136), "N");
    EXPECT_EQ(Campo(giro, 150, 150), "A");
    // Unlike TRAF2000, the four files go straight into the given folder, without a dated one in
    // between.
    ASSERT_TRUE(SalvaOSRA(Cartella(), e));
    for (const char* f : {"MOVIM", "IVAMOV", "CLISISP", "FORSISP"}) EXPECT_TRUE(fs::exists(fs::path(Cartella()) / f));
    // Each line has 215 characters plus CR LF, 217 in the file.
    EXPECT_EQ(Leggi(fs::path(Cartella()) / "MOVIM").size(), 11u * 217u);
}

}  // namespace
}  // namespace zelvora::test
