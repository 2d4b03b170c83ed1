// The Melvani invoice list on a template copy: the file's columns, the staging of
// taxable amount and stamp duty and their posting through IMP_PN in one transaction.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/journal/U_ImportaDocumentiMelvani.h"
#include "app/journal/testing/FixturePN.h"

namespace zelvora::test {
namespace {

namespace fs = std::filesystem;

class ImportaMelvaniTest : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        file = (Company().Folder() / "fatture.csv").string();
        std::ofstream(file, std::ios::binary)
            << "\"0001\";\"15/01/2024\";\"Rossi\";\"Mario\";\"x\";\"y\";\"RSSMRA80A01H501U\";\"Via Roma 1\";\"00100\";"
               "\"Roma\";\"RM\";\"1.000,50\";\"\";\"\";\"0\"\r\n"
               "0002;16/01/2024;Verdi;Anna;;;VRDNNA80A41H501X;Via Po 2;10100;Torino;TO;100,00;;;2,00\r\n";
        imp.ID_CAUS = 1;
        imp.CCO_BOLLO = "900201";
        imp.ID_IVA_IMPONIBILE = 7;
        imp.ID_IVA_BOLLO = 11;  // the template's exclusion under art. 15
    }
    std::string file;
    TImpostazioniMelvani imp;
};

TEST_F(ImportaMelvaniTest, EachInvoiceBecomesAnEntryWithItsStampDutyApart) {
    const std::vector<TRigaMelvani> righe = LeggiFileMelvani(file);
    ASSERT_EQ(righe.size(), 2u);
    EXPECT_EQ(righe[0].NUMERO, "0001");
    EXPECT_EQ(righe[0].CFIS, "RSSMRA80A01H501U");
    EXPECT_EQ(righe[0].PROV, "RM");
    EXPECT_EQ(righe[0].IMPONIBILE, C("1000.50"));
    EXPECT_EQ(righe[1].BOLLO, C("2"));
    EXPECT_EQ(righe[1].DATA, zel::EncodeDate(2024, 1, 16));
    const std::vector<int> nreg = ImportaMelvani(amb, imp, righe);
    ASSERT_EQ(nreg.size(), 2u);
    EXPECT_EQ(Intero("Select Count(*) From PN Where NDOCALFA In ('0001', '0002') And ID_CAUS = 1"), 2);
    // Without stamp: the total, one revenue line, one VAT row.
    EXPECT_EQ(Intero("Select Count(*) From PNCONT L Join PN P On P.ID_PN = L.ID_PN Where P.NDOCALFA = '0001'"), 2);
    EXPECT_EQ(Intero("Select Count(*) From REIV R Join PN P On P.ID_PN = R.ID_PN Where P.NDOCALFA = '0001'"), 1);
    // With stamp: two revenue lines, two VAT rows, the total of both.
    EXPECT_EQ(Intero("Select Count(*) From PNCONT L Join PN P On P.ID_PN = L.ID_PN Where P.NDOCALFA = '0002' "
                     "And L.DARAV = 'A'"), 2);
    EXPECT_EQ(Valuta("Select L.CIFRA From PNCONT L Join PN P On P.ID_PN = L.ID_PN Where P.NDOCALFA = '0002' "
                     "And L.DARAV = 'D'"), C("102"));
    EXPECT_EQ(Intero("Select Count(*) From REIV R Join PN P On P.ID_PN = R.ID_PN Where P.NDOCALFA = '0002' "
                     "And R.ID_IVA In (7, 11) And R.IMPOSTA = 0"), 2);
    EXPECT_EQ(Intero("Select Count(*) From IMP_DOC"), 0);
    // Each entry names its buyer and charges the buyer's own account, never the
    // causal's placeholder: Rossi is the firm's customer by fiscal code, Verdi a new one.
    const int verdi = Intero("Select ID_CLI From CCC Where CFIS = 'VRDNNA80A41H501X'");
    EXPECT_EQ(Testo("Select RAG From CCC Where ID_CLI = " + std::to_string(verdi)), "Verdi Anna");
    EXPECT_EQ(Testo("Select CCON From CCC Where ID_CLI = " + std::to_string(verdi)).find_first_of("xX "),
              std::string::npos);
    for (const auto& [numero, cliente] : {std::pair{"0001", 7}, std::pair{"0002", verdi}}) {
        const std::string pn = "From PN P Where P.NDOCALFA = '" + std::string(numero) + "'";
        EXPECT_EQ(Testo("Select P.TSOGG || '|' || P.NSOGG " + pn), "0|" + std::to_string(cliente)) << numero;
        EXPECT_EQ(Testo("Select L.CCO From PNCONT L Join PN P On P.ID_PN = L.ID_PN Where P.NDOCALFA = '" +
                        std::string(numero) + "' And L.DARAV = 'D'"),
                  Testo("Select CCON From CCC Where ID_CLI = " + std::to_string(cliente)))
            << numero;
    }
    // The same file again finds the customers it made.
    ImportaMelvani(amb, imp, righe);
    EXPECT_EQ(Intero("Select Count(*) From CCC Where CFIS In ('RSSMRA80A01H501U', 'VRDNNA80A41H501X')"), 2);
    EXPECT_EQ(Intero("Select Count(*) From PN Where NDOCALFA = '0002' And NSOGG = " + std::to_string(verdi)), 2);
}

TEST_F(ImportaMelvaniTest, ABuyerWithoutAnAccountIsRefusedNamingWhatIsMissing) {
    struct Caso {
        const char* riga;
        const char* prima;  // SQL run before the import, or empty
        const char* ccoImponibile;
        const char* messaggio;
    };
    const Caso casi[] = {
        // no fiscal code: no customer to charge, and the causal's first row is the customers' group
        {"0003;17/01/2024;Neri;Luca;;;;;;;;10,00;;;0\r\n", "", "900102", "Cliente mancante per il documento 0003 (Neri Luca)"},
        // the firm's customer of that code has lost its sub-account
        {"0004;17/01/2024;Rossi;Mario;;;RSSMRA80A01H501U;;;;;10,00;;;0\r\n", "UPDATE CCC SET CCON = NULL WHERE ID_CLI = 7",
         "900102", "Sottoconto mancante per il documento 0004: il cliente Rossi non ha il sottoconto nella sua scheda"},
        // the window's revenue account emptied: no line goes without its account
        {"0005;17/01/2024;Verdi;Anna;;;VRDNNA80A41H501X;;;;;10,00;;;0\r\n", "", "",
         "Sottoconto dei ricavi mancante per il documento 0005"},
    };
    for (const Caso& c : casi) {
        if (*c.prima) Esegui({c.prima});
        imp.CCO_IMPONIBILE = c.ccoImponibile;
        std::ofstream(file, std::ios::binary) << c.riga;
        try {
            ImportaMelvani(amb, imp, LeggiFileMelvani(file));
            ADD_FAILURE() << c.riga;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.messaggio), std::string::npos) << e.what();
        }
        EXPECT_EQ(Intero("Select Count(*) From PN"), 0) << c.riga;
        EXPECT_EQ(Intero("Select Count(*) From IMP_DOC"), 0) << c.riga;
    }
    // nor does a refused file keep the customer it made for its buyer
    EXPECT_EQ(Intero("Select Count(*) From CCC Where CFIS = 'VRDNNA80A41H501X'"), 0);
}

TEST_F(ImportaMelvaniTest, AFailedPostingLeavesNothingStagedNorPosted) {
    imp.ID_CAUS = 999;  // no such causal: IMP_PN refuses
    EXPECT_THROW(ImportaMelvani(amb, imp, LeggiFileMelvani(file)), std::exception);
    EXPECT_EQ(Intero("Select Count(*) From IMP_DOC"), 0);
    EXPECT_EQ(Intero("Select Count(*) From IMP_DOC_DET"), 0);
    EXPECT_EQ(Intero("Select Count(*) From PN Where NDOCALFA In ('0001', '0002')"), 0);
    // A number the file spells wrongly is named with its line.
    std::ofstream(file, std::ios::binary) << "0003;17/01/2024;Neri;Luca;;;;;;;;12a,00;;;\r\n";
    try {
        LeggiFileMelvani(file);
        ADD_FAILURE() << "read";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Riga 1: importo non valido \"12a,00\"");
    }
}

TEST_F(ImportaMelvaniTest, SettingsAreReadWithTheirDefaultsAndWrittenOneByOne) {
    const std::string ini = (Company().Folder() / "melvani.ini").string();
    TImpostazioniMelvani d = LeggiImpostazioniMelvani(ini);
    EXPECT_EQ(d.CCO_IMPONIBILE, "900102");
    EXPECT_EQ(d.ID_CAUS, 1);
    ScriviImpostazioneMelvani(ini, "FILE_IMP", file);
    ScriviImpostazioneMelvani(ini, "ID_CAUS", "4");
    d = LeggiImpostazioniMelvani(ini);
    EXPECT_EQ(d.FILE_IMP, file);
    EXPECT_EQ(d.ID_CAUS, 4);
}

}  // namespace
}  // namespace zelvora::test
