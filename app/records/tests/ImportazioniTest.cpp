// Imports of customers, suppliers and banks from files written at test time
// (a delimited text, a spreadsheet made with Debian's python3-openpyxl): staged, duplicates found,
// bad rows reported, a backup first, then one transaction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/records/U_Importazioni.h"
#include "app/records/recCCC.h"
#include "app/records/testing/Fixture.h"

namespace zelvora::test {
namespace {

namespace fs = std::filesystem;

// Imports customers, suppliers and banks from files and checks what is staged, what is refused and
// what is written. Carica reads and matches the rows without writing; Importa then asks the backup
// callback for its consent and inserts the rows in one transaction. Tests set up the existing
// records first, since duplicates are found against the database. Row numbers in the messages
// count the heading as row 1, so Righe()[1] is reported as "riga 3".
class ImportazioniTest : public RecordTest {
protected:
    fs::path Dir() {
        const fs::path d = fs::path(::testing::TempDir()) / ("imp_" + std::to_string(::getpid()));
        // Calling this again is harmless: a folder already there is left as it is, and the path is
        // the same for the whole process.
        fs::create_directories(d);
        return d;
    }
    // Looks for a fragment and not the whole message, so the wording around it can change without
    // breaking the tests.
    bool Scartata(const TEsitoImportazione& e, const std::string& pezzo) {
        for (const std::string& s : e.Scartate)
            if (s.find(pezzo) != std::string::npos) return true;
        return false;
    }
};

TEST(FoglioDati, DelimitedTextQuotesAndSeparators) {
    // One text covers the quoting rules: the leading byte order mark is dropped, a separator and a
    // line break inside quotes stay in the cell, and a doubled quote becomes one. The blank line
    // makes no row, leaving the heading and two rows.
    const TFoglio f = LeggiTestoDelimitato("\xEF\xBB\xBFRag;Indi\r\n\"Rossi; \"\"figli\"\"\";\"Via\nRoma\"\n\nBianchi;\n");
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[1][0], "Rossi; \"figli\"");
    EXPECT_EQ(f[1][1], "Via\nRoma");
    // The separator at the end of the line still opens a second, empty cell.
    EXPECT_EQ(f[2], (std::vector<std::string>{"Bianchi", ""}));
    EXPECT_EQ(LeggiTestoDelimitato("a,b\n1,2\n")[1][1], "2");
    EXPECT_THROW(LeggiTestoDelimitato("a;\"b\n"), EFoglio);
    EXPECT_THROW(LeggiFoglio("/nonesiste.csv"), EFoglio);
}

TEST_F(ImportazioniTest, CustomersFromCsvOneDuplicateBadRowsReportedBackupFirst) {
    Esegui({"insert into CCC (ID_CLI, N, RAG, URAG, PIVA, D) values (9001, 9001, 'Esistente', 'ESISTENTE', "
            "'IT 01234567890', 0)"});
    const fs::path f = Dir() / "clienti.csv";
    // The temporary stream closes at the end of the statement, so Carica finds the file complete.
    // The four rows are a good one, a duplicate by VAT number, one without a name and one with
    // letters in a number column.
    std::ofstream(f) << "Rag;Piva;Tel1;Cell;Email;Localita2;Numeric1;Colore\n"
                        "Nuovo Srl;;;333 1234;nuovo@esempio.it;Milano;5;rosso\n"
                        "Altro;01234567890;;;;;;\n"
                        ";;0123;;;;;\n"
                        "Numeri;;;;;;abc;\n";
    TImportazione imp(amb, TTipoImportazione::Clienti);
    imp.Carica(f);
    // A column the import doesn't know is skipped and listed, and doesn't stop the rest.
    EXPECT_EQ(imp.ColonneIgnorate(), std::vector<std::string>{"Colore"});
    ASSERT_EQ(imp.Righe().size(), 4u);
    EXPECT_TRUE(imp.Righe()[1].Doppio);
    EXPECT_EQ(imp.Righe()[1].ID, 9001) << "the VAT number matches the stored form with IT and a blank";
    // Without a default VAT rate nothing happens, no backup either.
    bool backup = false;
    // The assignment inside the callback records that it was called and gives consent at once. It
    // must stay unset here, because the import stops before asking.
    auto esito = imp.Importa({}, [&] { return backup = true; });
    EXPECT_TRUE(esito.Annullata);
    EXPECT_FALSE(backup);
    const std::int64_t prima = Intero("select count(*) from CCC");
    const std::int64_t contatore = Intero("select NUMERO from NUMERATORI where TABELLA = 'CCC'");
    esito = imp.Importa({1, 1, 0, 0}, [&] {
        // True just when the table still has its starting count, which proves that the backup
        // comes before the first insert.
        backup = Intero("select count(*) from CCC") == prima;  // before any write
        return true;
    });
    EXPECT_TRUE(backup);
    EXPECT_FALSE(esito.Annullata);
    EXPECT_EQ(esito.Importate, 1);
    EXPECT_TRUE(Scartata(esito, "riga 3: Altro già presente")) << ::testing::PrintToString(esito.Scartate);
    EXPECT_TRUE(Scartata(esito, "riga 4: nome vuoto"));
    EXPECT_TRUE(Scartata(esito, "riga 5: Numeri: Numeric1 non numerico"));
    EXPECT_EQ(Intero("select count(*) from CCC"), prima + 1);
    // The counter moves by one, as the table does: the three refused rows use up no number.
    EXPECT_EQ(Intero("select NUMERO from NUMERATORI where TABELLA = 'CCC'"), contatore + 1);
    const std::string id = std::to_string(Intero("select ID_CLI from CCC where RAG = 'Nuovo Srl'"));
    // The account code is derived from the new key, so the expected value is calculated from the
    // key read back.
    EXPECT_EQ(Testo("select CCON from CCC where ID_CLI = " + id), CalcolaCCON("3000", std::stoi(id)));
    // The phone, e-mail and address columns go to their own tables, tied to the customer by the
    // new key. The empty Tel1 makes no phone row: the subquery must return a single one.
    EXPECT_EQ(Testo("select TIPO || '=' || NUM from TELEFONI where CHI = 'C' and ID_CHI = " + id), "Cell=333 1234");
    EXPECT_EQ(Testo("select DES from EMAIL where CHI = 'C' and ID_CHI = " + id), "E-Mail");
    EXPECT_EQ(Intero("select count(*) from DESTINAS where P = 1 and LOCALITA = 'Milano' and ID_CLI = " + id), 1);
    // A refused backup writes nothing.
    imp.Righe()[1].ID = 0;
    // Consent refused means cancelled, with the table still at the count left by the import above.
    esito = imp.Importa({1, 1, 0, 0}, [] { return false; });
    EXPECT_TRUE(esito.Annullata);
    EXPECT_EQ(Intero("select count(*) from CCC"), prima + 1);
}

// A spreadsheet program saves "CSV" here in Windows-1252: once refused whole by the
// database ("Malformed string"), now read as such, its numbers as typed.
TEST_F(ImportazioniTest, AWindowsCsvKeepsItsAccentsAndItsNumbers) {
    const fs::path f = Dir() / "clienti_windows.csv";
    // Binary mode keeps the bytes as written: E8, F9 and EC are è, ù and ì in Windows-1252. They
    // must come back from the database as the two-byte UTF-8 forms, such as C3 A8.
    std::ofstream(f, std::ios::binary) << "Rag;Localita;Numeric1\r\nCaff\xE8 Per\xF9;Forl\xEC;1.500\r\n";
    TImportazione imp(amb, TTipoImportazione::Clienti);
    imp.Carica(f);
    const auto e = imp.Importa({1, 1, 0, 0}, [] { return true; });
    ASSERT_FALSE(e.Annullata) << ::testing::PrintToString(e.Scartate);
    EXPECT_EQ(e.Importate, 1);
    EXPECT_EQ(Testo("select LOCALITA from CCC where RAG = 'Caff\xC3\xA8 Per\xC3\xB9'"), "Forl\xC3\xAC");
    // The dot in "1.500" groups thousands, so the value is 1500 and not one and a half. The cast
    // to integer keeps the column's decimals out of the text comparison.
    EXPECT_EQ(Testo("select cast(NUMERIC1 as integer) from CCC where RAG = 'Caff\xC3\xA8 Per\xC3\xB9'"), "1500");
}

TEST_F(ImportazioniTest, SuppliersAndBanksFromSpreadsheets) {
    // The supplier will be matched by tax code and the bank by name, so the names in the file can
    // differ from these in wording or case.
    Esegui({"insert into FORN (ID_FOR, N, RAG, URAG, CFIS, D) values (9001, 1, 'Vecchio', 'VECCHIO', 'RSSMRA80A01F205X', 0)",
            "insert into BAN (ID_BAN, N, AGE, D) values (9001, 1, 'Banca Uno', 0)"});
    const fs::path d = Dir();
    const std::string script =
        "import openpyxl, sys\n"
        "d = sys.argv[1]\n"
        "wb = openpyxl.Workbook(); ws = wb.active\n"
        "ws.append(['Rag', 'Cfis', 'Piva', 'Cell', 'Numeric1'])\n"
        "ws.append(['Fornitore Nuovo', None, '01234567890', '333', 7])\n"
        "ws.append(['Doppione', 'RSSMRA80A01F205X', None, None, None])\n"
        "ws.append([None, None, '99999999999', None, None])\n"
        "wb.save(d + '/fornitori.xlsx')\n"
        "wb = openpyxl.Workbook(); ws = wb.active\n"
        "ws.append(['Age', 'ABI', 'CAB'])\n"
        "ws.append(['banca uno', '01005', '12345'])\n"
        "ws.append(['Banca Due', 3069, None])\n"
        "wb.save(d + '/banche.xlsx')\n";
    const fs::path py = d / "fixture.py";
    std::ofstream(py) << script;
    // The rest reads the two workbooks this script saves, so a failed run must stop the test here.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + py.string() + " " + d.string()).c_str()), 0);

    TImportazione forn(amb, TTipoImportazione::Fornitori);
    forn.Carica(d / "fornitori.xlsx");
    ASSERT_EQ(forn.Righe().size(), 3u);
    // A number cell arrives as plain text, "7" without decimals.
    EXPECT_EQ(forn.Righe()[0].Campo("Numeric1"), "7");
    // The names differ, "Vecchio" and "Doppione": the match comes from the tax code.
    EXPECT_TRUE(forn.Righe()[1].Doppio);
    EXPECT_EQ(forn.Righe()[1].ID, 9001);
    // Suppliers go in with the first three defaults at 0, while customers are stopped when no
    // default VAT rate is given.
    auto e = forn.Importa({0, 0, 0, 1}, [] { return true; });
    EXPECT_EQ(e.Importate, 1);
    EXPECT_TRUE(Scartata(e, "riga 3: Doppione già presente"));
    EXPECT_TRUE(Scartata(e, "riga 4: nome vuoto"));
    const std::string id = std::to_string(Intero("select ID_FOR from FORN where RAG = 'Fornitore Nuovo'"));
    EXPECT_EQ(Testo("select CCON from FORN where ID_FOR = " + id), CalcolaCCON("7000", std::stoi(id)));
    // The phone type is "cell" here and "Cell" for customers; the comparison is case-sensitive, so
    // the two can't be exchanged.
    EXPECT_EQ(Testo("select TIPO from TELEFONI where CHI = 'F' and ID_CHI = " + id), "cell");
    EXPECT_EQ(Intero("select ID_PAG from FORN where ID_FOR = " + id), 1);

    TImportazione ban(amb, TTipoImportazione::Banche);
    ban.Carica(d / "banche.xlsx");
    ASSERT_EQ(ban.Righe().size(), 2u);
    EXPECT_TRUE(ban.Righe()[0].Doppio) << "same name in another case";
    // Banks need no defaults, and for them a duplicate is just a mark on the row: both rows are
    // inserted, leaving two banks with the same name.
    e = ban.Importa({}, [] { return true; });
    EXPECT_EQ(e.Importate, 2) << "a bank with the same name is still inserted";
    EXPECT_EQ(Intero("select count(*) from BAN where upper(AGE) = 'BANCA UNO'"), 2);
    EXPECT_EQ(Testo("select ABI from BAN where AGE = 'Banca Due'"), "3069");
    fs::remove_all(d);
}

TEST_F(ImportazioniTest, ADatabaseErrorWritesNothing) {
    TImportazione imp(amb, TTipoImportazione::Banche);
    // Rows can also be loaded from memory, with the first one as the heading.
    imp.Carica(TFoglio{{"Age"}, {"Prima"}, {"Seconda"}});
    const std::int64_t prima = Intero("select count(*) from BAN");
    // The exception is created by a call of its own, ahead of the trigger that names it.
    Esegui({"create exception E_TEST 'rifiutata'"});
    // The trigger refuses the second bank and lets the first through, so the failure comes when
    // one insert has already been made.
    Esegui({"create trigger T_TEST for BAN before insert as begin if (new.AGE = 'Seconda') then exception E_TEST; end"});
    const auto e = imp.Importa({}, [] { return true; });
    EXPECT_TRUE(e.Annullata);
    // The count returns to 0 although "Prima" had gone in, since the whole transaction is undone.
    // The message names record 3: the heading is 1, "Prima" 2, "Seconda" 3.
    EXPECT_EQ(e.Importate, 0);
    EXPECT_TRUE(Scartata(e, "record n° 3")) << ::testing::PrintToString(e.Scartate);
    EXPECT_EQ(Intero("select count(*) from BAN"), prima) << "the first row is not left behind";
}

}  // namespace
}  // namespace zelvora::test
