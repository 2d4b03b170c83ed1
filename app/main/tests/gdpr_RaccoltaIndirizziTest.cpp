// The privacy wizard's address-collection forms in the running program: a button
// of the last page previews the shipped template through the report host, the
// preview saves it as a PDF, and the PDF lists the company's records with the
// e-mail address each has on file. The user service and the worker are fakes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/windows/S_gdpr.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/WindowsForms.h"
#include "app/main/tests/InstallazioneDiProva.h"
#include "app/main/windows/Programma.h"
#include "app/reports/windows/U_Anteprima.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Process.h"
#include "app/records/windows/testing/RisposteDiProva.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;
using namespace zel::ui;

class RaccoltaIndirizzi : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const fs::path db = prova::InstallaProgramma(dir.Path(), condivisioni.Path());
        // The shipped templates, where the company's report folder keeps them.
        const fs::path varie = dir.Path() / "Az1" / "Report" / "99-Varie";
        fs::create_directories(varie);
        for (const auto& e : fs::directory_iterator(fs::path(ZEL_MAINWIN_RES_DIR) / ".." / "Report" / "99-Varie"))
            fs::copy_file(e.path(), varie / e.path().filename());
        zel::db::Connection c(prova::ParametriDb(db));
        zel::db::Transaction tr(c);
        for (const char* sql :
             {"INSERT INTO CCC (ID_CLI, RAG, INDI, CAP, LOCALITA, PROV) VALUES (97001, 'Bianchi Anna', 'Via Po 2', "
              "'10100', 'Torino', 'TO')",
              "INSERT INTO EMAIL (ID_EMAIL, EMAIL, CHI, ID_CHI, PRE) VALUES (97001, 'anna@example.it', 'C', 97001, 1)",
              "INSERT INTO CCC (ID_CLI, RAG) VALUES (97002, 'Verdi Carlo')",
              // another subject's address with the same key never reaches a customer
              "INSERT INTO EMAIL (ID_EMAIL, EMAIL, CHI, ID_CHI, PRE) VALUES (97002, 'fornitore@example.it', 'F', "
              "97002, 1)"})
            tr.Execute(sql);
        tr.Commit();
    }
    void TearDown() override {
        TZelForm::Rilascia();
        ::unsetenv("ZELVORA_DIR");
    }
    // Runs the program unattended, `passo` at its main window.
    void Esegui(std::function<void()> passo) {
        TOpzioniProgramma o;
        o.Servizio = std::make_shared<prova::ServizioFinto>();
        o.Worker = std::make_shared<prova::WorkerFinto>();
        o.Risposte = risposte;
        o.Messaggi = std::make_shared<prova::Messaggi>(testi);
        o.AllaFine = [&](TAvvioDati&, TFormMain&) { passo(); };
        ASSERT_EQ(prova::EseguiProgrammaDiProva(std::move(o)), 0);
    }
    TFAnteprima* Anteprima() {
        TFAnteprima* a = nullptr;
        for (int i = 0; i < Application().ComponentCount(); ++i)
            if (auto* f = dynamic_cast<TFAnteprima*>(Application().Components(i))) a = f;
        return a;
    }

    zel::testing::TempDir dir, condivisioni;
    // Message boxes are answered with OK and recorded; other modal windows are closed.
    std::shared_ptr<test::TRisposteDiProva> risposte = std::make_shared<test::TRisposteDiProva>();
    std::vector<std::string> testi;
};

TEST_F(RaccoltaIndirizzi, IlModuloDeiClientiVaInAnteprimaEInPdfConGliIndirizzi) {
    std::string pdf;
    Esegui([&] {
        Owned<TFGdpr> f(CreateForm<TFGdpr>(nullptr));
        f->Show();
        f->Pagine->SetActivePageIndex(5);
        f->PagineChange();
        f->BtnSuccessivoClick();  // Informativa
        ASSERT_TRUE(f->btnClienti->PerformClick());
        TFAnteprima* a = Anteprima();
        ASSERT_NE(a, nullptr) << (risposte->testi.empty() ? "" : risposte->testi.back());
        a->PdfClick();
        ASSERT_FALSE(testi.empty());
        const std::string salvato = "Salvato il file ";
        ASSERT_EQ(testi.back().rfind(salvato, 0), 0u) << testi.back();
        pdf = testi.back().substr(salvato.size());
        a->Close();
    });
    ASSERT_FALSE(pdf.empty());
    const std::string testo = zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText;
    fs::remove(pdf);
    for (const char* atteso : {"Raccolta indirizzi e-mail clienti", "Bianchi Anna", "Via Po 2 - 10100 Torino TO",
                               "E-mail in archivio: anna@example.it", "Verdi Carlo", "Nuova e-mail:", "Firma:"})
        EXPECT_NE(testo.find(atteso), std::string::npos) << atteso << "\n" << testo;
    EXPECT_EQ(testo.find("fornitore@example.it"), std::string::npos) << testo;
    EXPECT_LT(testo.find("Bianchi Anna"), testo.find("Verdi Carlo"));
}

// The suppliers' and agents' forms load and fill; a template gone from the folder is the known error.
TEST_F(RaccoltaIndirizzi, FornitoriEAgentiESenzaModuloLErrore) {
    int anteprime = 0;
    Esegui([&] {
        Owned<TFGdpr> f(CreateForm<TFGdpr>(nullptr));
        f->Show();
        f->Pagine->SetActivePageIndex(6);
        f->PagineChange();
        for (TButton* b : {f->btnFornitori, f->btnAgenti}) {
            ASSERT_TRUE(b->PerformClick());
            if (TFAnteprima* a = Anteprima()) {
                ++anteprime;
                a->Close();
            }
        }
        for (const auto& m : risposte->testi) EXPECT_EQ(m.find("Errore"), std::string::npos) << m;
        fs::remove(dir.Path() / "Az1" / "Report" / "99-Varie" / "GDPR raccolta indirizzi Agenti.zrp");
        ASSERT_TRUE(f->btnAgenti->PerformClick());
    });
    EXPECT_EQ(anteprime, 2);
    ASSERT_FALSE(risposte->testi.empty());
    EXPECT_EQ(risposte->testi.back(), "Errore durante l'apertura del report!");
}

}  // namespace
