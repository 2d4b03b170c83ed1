// The PDF of a posted document beside its journal entry: names, folders, and a
// real print through the report host with the template the document prints with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/documents/U_Documento.h"
#include "app/journal/U_FaiPrimaNotaPdf.h"
#include "app/records/testing/Fixture.h"
#include "app/reports/U_RepView.h"
#include "platform/os/Process.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using test::C;

TEST(PdfPrimaNota, NamesAndFolders) {
    EXPECT_EQ(NomePdfPrimaNota(123), "PN000123.pdf");
    EXPECT_EQ(NomePdfPrimaNota(1234567), "PN1234567.pdf");

    zel::testing::TempDir dir;
    const std::string bmp = dir.Path().string();
    EXPECT_EQ(CartellaPdfPrimaNota(bmp, cdDati), bmp + "/");
    EXPECT_FALSE(fs::exists(dir.Path() / "Anno1"));
    EXPECT_EQ(CartellaPdfPrimaNota(bmp + "/", 1), bmp + "/Anno1/");
    EXPECT_TRUE(fs::is_directory(dir.Path() / "Anno1"));  // created on first use
}

class PdfPrimaNotaDb : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({
            // The template's "Fattura" (10) on its series "Fatture", at 12 as the numbering window sets it.
            "UPDATE NUMERAZIONE SET NUM = 12 WHERE ID_NUM = 2",
            "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG) VALUES (7, 'Rossi Mario', '3000000007', 1)",
        });
        const fs::path cartella = dir.Path() / "Report" / "02-Fatture";
        fs::create_directories(cartella);
        fs::copy_file(fs::path(ZEL_JOURNAL_REPORT_DIR) / "02-Fatture" / "Fattura.zrp", cartella / "Fattura.zrp");
        datiReport.ReportDir = (dir.Path() / "Report").string() + "/";
        datiReport.Azienda = {{"Ragione sociale", "Figli d'Italia"}};
        ambReport.Dati = &dati;
    }
    // An invoice of one 100.00 row saved (and posted) through the document model.
    std::pair<int, int> Fattura() {
        TAmbienteDocumento a;
        a.Rec = amb;
        TDocumento d(a);
        d.Nuovo(10, zel::EncodeDate(2026, 3, 15));
        d.ImpostaCliente(7);
        d.AggiungiRigaLibera("Viti inox", C("100"), C("1"), 7);  // "Iva 22%"
        EXPECT_TRUE(d.Salvataggio());
        return {d.Testa().ID_DOC(), d.ScritturaPostata()};
    }

    zel::testing::TempDir dir;
    TAmbienteDati ambReport;
    TDatiReport datiReport;
};

TEST_F(PdfPrimaNotaDb, PostedInvoiceIsPrintedBesideItsEntry) {
    const auto [idDoc, idPn] = Fattura();
    ASSERT_GT(idPn, 0);
    TRepView host(ambReport, [this] { return datiReport; }, {});
    const std::string bmp = (dir.Path() / "Immagini").string() + "/";
    const std::string pdf = SalvaPdf(host, amb, bmp, 1, idDoc, idPn);
    EXPECT_EQ(pdf, bmp + "Anno1/" + NomePdfPrimaNota(idPn));
    ASSERT_TRUE(fs::is_regular_file(pdf));
    // Customers' data: readable by the program's user only.
    EXPECT_EQ(fs::status(pdf).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string testo = zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText;
    EXPECT_NE(testo.find("Fattura n. 12"), std::string::npos) << testo;
    EXPECT_NE(testo.find("Viti inox"), std::string::npos) << testo;
    EXPECT_TRUE(avvisi.empty());

    // Without the name's template nothing is written, and the user is told why.
    Esegui({"UPDATE NOMEDOC SET REPORT = 'Manca.zrp' WHERE ID_NOMEDOC = 10"});
    fs::remove(pdf);
    EXPECT_EQ(SalvaPdf(host, amb, bmp, cdDati, idDoc, idPn), "");
    EXPECT_FALSE(fs::exists(bmp + NomePdfPrimaNota(idPn)));
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], " il report selezionato: Manca.zrp non esiste! per cui non posso associare il pdf del "
                         "documento alla scrittura di prima nota");
}

}  // namespace
}  // namespace zelvora
