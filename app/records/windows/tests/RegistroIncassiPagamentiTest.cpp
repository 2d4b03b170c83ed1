// The register of collections and payments through its window, on a company copy:
// the other income components and the printing of the two registers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_RegistroIncassiPagamenti.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/records/windows/testing/RisposteDiProva.h"
#include "app/records/windows/testing/SchedeDiProva.h"
#include "app/reports/U_ModuloReport.h"
#include "platform/core/DateTime.h"
#include "platform/os/Process.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;
namespace fs = std::filesystem;

namespace {

// Two tests drive the register window on a company copy and check what it stores and prints. Setup
// installs a report module built on the fixture's own connection and message callbacks; its ports
// show and print nothing, they record preview titles in anteprime and the text of printed PDFs in
// stampe. The tests open the window by its registered name, act through its click handlers, then
// compare its state, rows read back with SQL, the messages shown and the two vectors. The module
// has to be installed before a window prints and is withdrawn in teardown.
class Registro : public zelvora::test::TSchedeDiProva {
protected:
    void SetUp() override {
        PreparaModuli();
        const fs::path root = azienda.DataRoot();
        // The program's report host over this company, its report folder holding the shipped templates.
        reportDir = (root / "Report").string() + "/";
        // reportDir ends in a slash because folder and file names are appended to it as plain
        // text, here and in the expected paths of the tests.
        fs::create_directories(reportDir + "39-Scadenziario");
        // The templates are copied so that a test can delete one from this company's folder and
        // leave the shipped files alone.
        for (const char* n : {"Registro Incassi.zrp", "Registro Pagamenti.zrp"})
            fs::copy_file(fs::path(ZEL_RECORDS_REPORT_DIR) / "39-Scadenziario" / n, reportDir + "39-Scadenziario/" + n);
        modulo.Amb = {&dati, nullptr, a.Record.Avviso, a.Record.Avviso};
        zelvora::TRepView::Porte porte;
        porte.Avviso = a.Record.Avviso;
        porte.Anteprima = [this](std::shared_ptr<zel::report::PreparedReport>, const zelvora::TOpzioniAnteprima& o) {
            anteprime.push_back(o.Titolo);
        };
        // The PDF is turned into text inside the callback by the external tool pdftotext, which
        // the machine running the tests needs; the final "-" sends the text to standard output,
        // where Run picks it up.
        porte.Stampa = [this](const std::string& pdf, const std::string& coda, int copie) {
            stampe.push_back(zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText);
            EXPECT_EQ(coda, "");
            EXPECT_EQ(copie, 1);
        };
        // The report folder is supplied by a callback that reads reportDir when it is called, so
        // the fixture must outlive the module's use of it.
        modulo.RepView = std::make_unique<zelvora::TRepView>(
            modulo.Amb, [this] { zelvora::TDatiReport d; d.ReportDir = reportDir; return d; }, porte);
        zelvora::ImpostaModuloReport(&modulo);
    }
    void TearDown() override {
        // The shared pointer refers to a member of this fixture, so it is cleared before the
        // fixture goes and leaves it dangling.
        zelvora::ImpostaModuloReport(nullptr);
        TSchedeDiProva::TearDown();
    }
    // The cast gives null when no window was created or it is of another class, so callers assert
    // first. The caller also deletes the window.
    zelvora::TFRegistroIncassiPagamenti* Apri() {
        return dynamic_cast<zelvora::TFRegistroIncassiPagamenti*>(
            zelvora::CreaFinestraUnaVolta("TFContabilitaSemplificataRegistroIncassiPagamenti"));
    }
    std::vector<std::string> anteprime, stampe;
    std::string reportDir;
    zelvora::TModuloReport modulo;
};

// One window goes through the whole life of its rows, and each part starts from the state the part
// before left, so the steps cannot be reordered.
TEST_F(Registro, IncomeComponentsAreAddedByKindAndAFailedPostKeepsTheRowAndTheWindowOpen) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->AltriComponentiClick();
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagAltri);
    f->NuovoAltroClick();
    EXPECT_EQ(f->frmStato(), zelvora::stInsert);
    EXPECT_EQ(f->DATA->Text(), zel::DateToStr(zel::Date())) << "a new row is dated today";
    f->DESCRIZIONE->SetText("Plusvalenza cessione");
    // The shared money editor refuses what is not an amount; nothing is posted.
    f->CIFRA->SetText("12a");
    f->SalvaAltroClick();
    EXPECT_EQ(f->frmStato(), zelvora::stInsert);
    EXPECT_EQ(Testo("select count(*) from ALTRI_COMPONENTI_REDDITO"), "0");
    ASSERT_NE(f->CIFRA->RepositoryItem(), nullptr) << "the shared money editor";
    ASSERT_FALSE(risposte->testi.empty());
    EXPECT_EQ(risposte->testi.back(), "La cifra 12a non è valida.");
    f->CIFRA->SetText("1.234,50");
    f->SalvaAltroClick();
    EXPECT_EQ(f->frmStato(), zelvora::stBrowse);
    // The row is joined into one string so that a single comparison covers it. Today's date
    // becomes 'oggi' and a positive key 'k', which keeps the expected text the same on every run;
    // the typed 1.234,50 must come back as 1234.50.
    EXPECT_EQ(Testo("select MODALITA || '|' || DESCRIZIONE || '|' || CIFRA || '|' || "
                    "iif(DATA = current_date, 'oggi', DATA) || '|' || iif(ID_ACR > 0, 'k', '-') "
                    "from ALTRI_COMPONENTI_REDDITO"),
              "A|Plusvalenza cessione|1234.50|oggi|k");
    ASSERT_EQ(f->lbAltri->Items().Count(), 1);

    // A passive row: the kind follows the list; the active one is not listed there.
    f->rgModalita->SetItemIndex(1);
    f->ModalitaCambiata();
    EXPECT_EQ(f->lbAltri->Items().Count(), 0);
    f->NuovoAltroClick();
    f->DESCRIZIONE->SetText(std::string(300, 'x'));  // longer than the column
    f->CIFRA->SetText("80");
    f->SalvaAltroClick();
    ASSERT_FALSE(risposte->testi.empty());
    // rfind from position 0 can match only at the start, so this checks that the message opens
    // with the table name and a line break, whatever text follows.
    EXPECT_EQ(risposte->testi.back().rfind("ALTRI_COMPONENTI_REDDITO\r\n", 0), 0u) << risposte->testi.back();
    EXPECT_EQ(f->frmStato(), zelvora::stInsert);
    EXPECT_EQ(f->DESCRIZIONE->Text(), std::string(300, 'x')) << "the row stays for correction";
    EXPECT_EQ(Testo("select count(*) from ALTRI_COMPONENTI_REDDITO"), "1");
    // Neither the kind nor the page changes under the unsaved row, nor does the window close.
    f->rgModalita->SetItemIndex(0);
    f->ModalitaCambiata();
    EXPECT_EQ(f->rgModalita->ItemIndex(), 1);
    f->IncassiPagamentiClick();
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagAltri);
    EXPECT_EQ(f->DESCRIZIONE->Text(), std::string(300, 'x'));
    // The flag starts at the opposite of the expected answer, here and in the second call below,
    // so a handler that left it untouched would fail the test.
    bool chiudibile = true;
    f->PuoChiudere(chiudibile);
    EXPECT_FALSE(chiudibile);
    EXPECT_EQ(risposte->testi.back(), "Salvare le modifiche prima di chiudere la finestra !");
    f->DESCRIZIONE->SetText("Minusvalenza");
    f->SalvaAltroClick();
    EXPECT_EQ(Testo("select MODALITA || '|' || CIFRA from ALTRI_COMPONENTI_REDDITO where DESCRIZIONE = 'Minusvalenza'"),
              "P|80.00");
    chiudibile = false;
    f->PuoChiudere(chiudibile);
    EXPECT_TRUE(chiudibile);

    // Editing a listed row updates it; deleting removes it at once.
    ASSERT_EQ(f->lbAltri->Items().Count(), 1);
    f->lbAltri->SetItemIndex(0);
    f->AltroClick();
    f->CIFRA->SetText("95,10");
    EXPECT_EQ(f->frmStato(), zelvora::stEdit);
    f->SalvaAltroClick();
    EXPECT_EQ(Testo("select CIFRA from ALTRI_COMPONENTI_REDDITO where MODALITA = 'P'"), "95.10");
    // Nothing is selected again after the save: the deletion acts on the row just edited.
    f->EliminaAltroClick();
    EXPECT_EQ(Testo("select count(*) from ALTRI_COMPONENTI_REDDITO where MODALITA = 'P'"), "0");

    f->IncassiPagamentiClick();
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagRate);
    delete f;
}

TEST_F(Registro, TheRegistersPrintTheIncludedInstalmentsAndComponentsWithTotals) {
    Esegui("insert into CCC (ID_CLI, N, RAG, URAG, CCON, D) values (9001, 9001, 'Rossi Srl', 'ROSSI SRL', '3000009001', 0)");
    Esegui("insert into SCADFA (ID_SCADFA, CF, PAGATO, ID_CHI, IMPOR, NDOC, DATDOC, SCAD) values "
           "(9001, 0, 1, 9001, 100.25, 'F101', '2026-02-10', '2026-03-10')");
    Esegui("insert into SCADFA (ID_SCADFA, CF, PAGATO, ID_CHI, IMPOR, NDOC, DATDOC, SCAD) values "
           "(9002, 0, 1, 9001, 200, 'F102', '2026-02-11', '2026-03-11')");
    Esegui("insert into SCADFA (ID_SCADFA, CF, PAGATO, ID_CHI, IMPOR, NDOC, DATDOC, SCAD, ESCLUDI_SEMP) values "
           "(9003, 0, 1, 9001, 999, 'F103', '2026-02-12', '2026-03-12', 1)");
    Esegui("insert into ALTRI_COMPONENTI_REDDITO (ID_ACR, MODALITA, DATA, DESCRIZIONE, CIFRA) values "
           "(1, 'A', '2026-05-02', 'Rimborso assicurazione', 50)");
    Esegui("insert into ALTRI_COMPONENTI_REDDITO (ID_ACR, MODALITA, DATA, DESCRIZIONE, CIFRA) values "
           "(2, 'P', '2026-05-03', 'Spese bancarie', 12)");
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FREGISTRO_INCASSI, reportDir + "39-Scadenziario/Registro Incassi.zrp");
    f->StampaClick();
    ASSERT_EQ(stampe.size(), 1u) << (risposte->testi.empty() ? "" : risposte->testi.back());
    const std::string& t = stampe[0];
    EXPECT_NE(t.find("Registro Incassi"), std::string::npos) << t;
    EXPECT_NE(t.find("F101"), std::string::npos) << t;
    EXPECT_NE(t.find("F102"), std::string::npos) << t;
    EXPECT_EQ(t.find("F103"), std::string::npos) << "an excluded instalment is not in the register\n" << t;
    // The two included instalments give 100.25 + 200 = 300.25. Counting the excluded 999 would
    // give 1299.25, and adding the component's 50 would give 350.25.
    EXPECT_NE(t.find("300,25"), std::string::npos) << "the collections' total\n" << t;
    EXPECT_NE(t.find("Rimborso assicurazione"), std::string::npos) << t;
    EXPECT_EQ(t.find("Spese bancarie"), std::string::npos) << t;
    f->VideoClick();
    EXPECT_EQ(anteprime, std::vector<std::string>{"Registro Incassi"});

    // Payments: the suppliers' template; once missing, the message names it.
    f->rgIncassiPagamenti->SetItemIndex(1);
    f->TipoCambiato();
    f->StampaClick();
    ASSERT_EQ(stampe.size(), 2u);
    EXPECT_NE(stampe[1].find("Registro Pagamenti"), std::string::npos) << stampe[1];
    EXPECT_NE(stampe[1].find("Spese bancarie"), std::string::npos) << stampe[1];
    EXPECT_EQ(stampe[1].find("F101"), std::string::npos) << stampe[1];
    // The window gives the template's full path, so this removes the copy made in setup.
    fs::remove(f->FREGISTRO_PAGAMENTI);
    f->VideoClick();
    ASSERT_FALSE(risposte->testi.empty());
    EXPECT_EQ(risposte->testi.back(), "Manca il report :" + reportDir + "39-Scadenziario/Registro Pagamenti.zrp");
    // The one title is that of the earlier collections preview; the refused one added nothing.
    EXPECT_EQ(anteprime.size(), 1u);
    delete f;
}

}  // namespace
