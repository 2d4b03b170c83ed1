// The promotional-articles importer's window on a template copy: a sheet read
// into the staging grid, the import with the settings of pardeline.ini, a key
// that does not exist refusing the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/windows/U_FImportaPardeline.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"
#include "platform/ini/IniFile.h"

using namespace zel::ui;

namespace {

// Gives each test a sheet of two variants under one parent, in a data folder that ZELVORA_DIR
// names while the test runs. ApriFile stages the sheet and the click on cxImporta runs the import;
// its summary lands in messaggi, its refusals in avvisi, and the tests read the tables back
// through Valore.
class PardelineFinestra : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        root = azienda.DataRoot().string();
        ::setenv("ZELVORA_DIR", root.c_str(), 1);
        Esegui(0, {"UPDATE OR INSERT INTO FORN (ID_FOR, RAG, D) VALUES (181, 'Pardeline', 0) MATCHING (ID_FOR)",
                   "UPDATE OR INSERT INTO CAT (ID_CAT, PADRE) VALUES (640, -1) MATCHING (ID_CAT)",
                   "UPDATE OR INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA) VALUES (17, 'Unica') MATCHING (ID_TAGLIA)"});
        std::filesystem::create_directories(root + "/bmp");
        a.Record.BmpDir = root + "/bmp/";
        Ambiente(messaggi);
        foglio = root + "/pardeline.csv";
        // The temporary stream closes at the end of the statement, so the sheet is complete on
        // disk before a test opens it.
        std::ofstream(foglio) << "cod_padre;codalfa;des;a1;a3;l2;colore\n"
                                 "M100;M100-05XL;Penna;2,00;1,50;5;Rosso\n"
                                 "M100;M100-07L;Penna;2,00;1,50;5;\n";
        // The file name has an underscore where the code M100-05XL has a dash. The content is no
        // real image: just the existence of the copy is checked.
        std::ofstream(root + "/M100_05XL.jpg") << "jpeg";
    }
    // The base tears down while ZELVORA_DIR is still set; unsetting it afterwards keeps it from
    // leaking into the next test of the process.
    void TearDown() override {
        FinestreMagazzinoDiProva::TearDown();
        ::unsetenv("ZELVORA_DIR");
    }
    zelvora::TFImportaPardeline* Apri() {
        auto* f = dynamic_cast<zelvora::TFImportaPardeline*>(zelvora::CreaFinestraUnaVolta("TFImportaPardeline"));
        f->Show();
        return f;
    }
    std::string root, foglio;
};

TEST_F(PardelineFinestra, TheSheetIsStagedAndImported) {
    zelvora::TFImportaPardeline* f = Apri();
    f->ApriFile(foglio);
    ASSERT_EQ(f->DsRighe->DataSet()->RecordCount(), 2);
    f->Sconto->SetText("10+5");
    f->cxImporta->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    ASSERT_EQ(messaggi.size(), 1u);
    EXPECT_EQ(messaggi[0], "Importatore Pardeline\r\nArticoli padre nuovi: 1\r\nVarianti nuove: 2\r\nVarianti aggiornate: 0");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA A JOIN AAA P ON P.ID_AAA = A.ID_PADRE WHERE P.CODA = 'M100'"), "2");
    // The cost starts from the a3 column and takes the two discounts in turn: 1,50 less 10% is
    // 1,35, less 5% is 1,2825.
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS NUMERIC(9,4)) FROM AAA WHERE CODA = 'M100-07L'"), "1.2825");
    const std::string figlio = Valore(0, "SELECT ID_AAA FROM AAA WHERE CODA = 'M100-05XL'");
    // The picture is named by the variant's id padded to six digits: id 123 gives A1000123.jpg.
    std::string nome = std::string(6 - figlio.size(), '0') + figlio;
    EXPECT_TRUE(std::filesystem::exists(root + "/bmp/A1" + nome + ".jpg")) << "the picture beside the sheet";
    f->Close();
}

TEST_F(PardelineFinestra, AKeyThatDoesNotExistWritesNothing) {
    // Written before the window opens, so that the import meets a category that SetUp has not
    // stored.
    zel::ini::TIniFile(zelvora::TFImportaPardeline::FileImpostazioni()).WriteInteger("Default", "ID_CAT", 64000);
    const std::string conta = Valore(0, "SELECT COUNT(*) FROM AAA");
    zelvora::TFImportaPardeline* f = Apri();
    f->ApriFile(foglio);
    f->cxImporta->Click();
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0].rfind("La categoria 64000 non esiste", 0), 0u) << avvisi[0];
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA"), conta);
    avvisi.clear();
    f->ApriFile(root + "/manca.xls");
    EXPECT_EQ(avvisi.size(), 1u) << "a missing file is told";
    // The rows staged from the earlier sheet do not survive a failed opening.
    EXPECT_TRUE(f->Righe().empty());
    f->Close();
}

}  // namespace
