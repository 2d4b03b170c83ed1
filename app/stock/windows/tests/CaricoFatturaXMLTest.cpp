// Received e-invoices dropped on the goods receipt: each ".xml" goes to the
// program's import, other files are left alone, and the window moves to the last
// receipt.
#include <gtest/gtest.h>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_FCaricoMerci.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

namespace {

class CaricoFatturaXML : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        Ambiente(messaggi);
        // Stands in for the program's import: it records the file and adds a receipt. The file is
        // pushed first, so size() is already 1 for the first one, giving receipt 901 numbered R-1,
        // then 902 numbered R-2.
        a.ImportaFatturaXML = [this](const std::string& file) {
            importati.push_back(file);
            Esegui(0, {"INSERT INTO CARICO (ID_CARICO, CS, DATDOC, NDOCALFA, NOTE) VALUES (" +
                       std::to_string(900 + importati.size()) + ", 'C', '2026-03-01', 'R-" +
                       std::to_string(importati.size()) + "', 'Import XML')"});
        };
        zelvora::ImpostaAmbienteMagazzino(a);
    }
    std::vector<std::string> importati;
};

TEST_F(CaricoFatturaXML, DroppedXmlFilesAreImportedAndTheLastReceiptShown) {
    auto* fc = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::CreaFinestraUnaVolta("TFCaricoMerci"));
    ASSERT_NE(fc, nullptr);
    fc->Show();
    ASSERT_TRUE(fc->OnDropFiles);
    // The upper-case extension must be accepted like the lower-case one, and the text file between
    // them must not stop the second import.
    fc->DropFiles({"/tmp/IT01234567890_00001.XML", "/tmp/note.txt", "/tmp/IT01234567890_00002.xml"});
    EXPECT_EQ(importati, (std::vector<std::string>{"/tmp/IT01234567890_00001.XML", "/tmp/IT01234567890_00002.xml"}));
    // R-2 belongs to receipt 902, the last one added, so the window has moved past R-1.
    EXPECT_EQ(fc->NDOCALFA->Text(), "R-2");
    fc->Close();
    app.ProcessPosted();
}

}  // namespace
