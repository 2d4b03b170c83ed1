// "Iva annuale" opened by the main window's command on a company copied from the
// template: the whole fiscal year extracted into the registers' work tables and
// printed with the shipped annual templates through the program's report host.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/records/windows/testing/RisposteDiProva.h"
#include "app/reports/U_ModuloReport.h"
#include "app/vat/windows/S_IvaAnnuale.h"
#include "app/vat/windows/U_RegistriIva.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/os/Process.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;
using zel::EncodeDate;

namespace {

// Fixture for the annual window on a fresh company copy, with preview and printer replaced by
// ports that record what reaches them. Apri opens the window as the user's command does, Esegui
// adds entries from outside and Conta looks into the work tables from inside.
class IvaAnnuale : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        const fs::path root = azienda.DataRoot();
        zelvora::test::UsaCartellaProgramma(root);
        { std::FILE* ini = std::fopen((root / "Res/Data.ini").c_str(), "w"); std::fclose(ini); }
        dati.SetDatabase(azienda.Params(0).database);
        app.SetModalRunner(risposte);
        a.Record.Dati = &dati;
        // Notices join the texts kept by the scripted answers, so one list holds what the user was
        // told and the failure messages below can show its last entry.
        a.Record.Avviso = [this](const std::string& t) { risposte->testi.push_back(t); };
        a.Record.Messaggio = a.Record.Avviso;
        a.Esercizio = [] { return std::make_pair(EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31)); };
        a.Oggi = [] { return EncodeDate(2026, 2, 10); };
        zelvora::ImpostaAmbienteRegistriIva(a);
        zelvora::RegistraFinestreRegistriIva();
        zelvora::TAmbienteComuni comuni;
        comuni.Record = a.Record;
        comuni.Permesso = [](zelvora::TNuovoDa) { return true; };
        comuni.Chiedi = [](const std::string&) { return true; };
        moduli = std::make_unique<zelvora::TModuliCondivisi>(comuni);
        zelvora::ImpostaModuliCondivisi(moduli.get());

        // The trailing slash is needed, since the template folder's name is appended directly to
        // this string here and in the check on SubDir.
        reportDir = (root / "Report").string() + "/";
        fs::create_directories(reportDir);
        // Copying a directory without the recursive option brings over the files directly inside
        // it and no subfolders.
        fs::copy(fs::path(ZEL_VAT_REPORT_DIR) / "45-Iva annuale", reportDir + "45-Iva annuale");
        modulo.Amb = {&dati, nullptr, a.Record.Avviso, a.Record.Avviso};
        zelvora::TRepView::Porte porte;
        porte.Avviso = a.Record.Avviso;
        porte.Anteprima = [this](std::shared_ptr<zel::report::PreparedReport>, const zelvora::TOpzioniAnteprima& o) {
            anteprime.push_back(o.Titolo);
        };
        // The PDF is turned into text at once, with its layout kept, so the tests can search the
        // printed page for words and amounts. This needs pdftotext on the machine.
        porte.Stampa = [this](const std::string& pdf, const std::string&, int copie) {
            copiePerStampa.push_back(copie);
            stampe.push_back(zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText);
        };
        // The report folder is read through the fixture each time the host asks for it, not fixed
        // when the host is built.
        modulo.RepView = std::make_unique<zelvora::TRepView>(
            modulo.Amb, [this] { zelvora::TDatiReport d; d.ReportDir = reportDir; return d; }, porte);
        zelvora::ImpostaModuloReport(&modulo);

        // Register 1 gets 1000 + 500 + 2000 = 3500 taxable and 220 + 50 + 440 = 710 tax in 2025.
        // The entry of 30 December 2024 is on the same register with large amounts, so including
        // it by mistake would visibly change both totals.
        Esegui({
            // On the template's sales and purchase registers (1, 2) and causals (1, 6),
            // "Iva 22%" (7) and "Iva 10%" (8).
            "INSERT INTO CCC (ID_CLI, N, RAG, URAG, CCON, D) VALUES (7001, 7001, 'Rossi Srl', 'ROSSI SRL', '3000007001', 0)",
            // January and November of the fiscal year, December of the year before (left out).
            "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS) VALUES (9001, 1, '2025-01-15', '2025-01-15', 'V1', 1, 1, 0, 7001, 1)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9001, 9001, 7, 1000, 220, 1220)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9002, 9001, 8, 500, 50, 550)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS) VALUES (9002, 2, '2025-11-20', '2025-11-20', 'V2', 1, 2, 0, 7001, 1)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9003, 9002, 7, 2000, 440, 2440)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, ID_CAUS) VALUES (9003, 3, '2025-06-05', '2025-06-01', 'A7', 2, 1, 1, 6)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9004, 9003, 7, 800, 176, 976)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS) VALUES (9004, 4, '2024-12-30', '2024-12-30', 'V0', 1, 9, 0, 7001, 1)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9005, 9004, 7, 7777, 1710.94, 9487.94)",
        });
    }
    void TearDown() override {
        // The global pointers are cleared before the connection closes and before the members they
        // refer to are destroyed.
        zelvora::ImpostaModuloReport(nullptr);
        zelvora::ImpostaModuliCondivisi(nullptr);
        dati.Close();
        ::unsetenv("ZELVORA_DIR");
    }
    // Runs the statements in one transaction on a connection of its own. The commit makes them
    // visible to the window's connection.
    void Esegui(const std::vector<std::string>& sql) {
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c);
        for (const auto& s : sql) t.Execute(s);
        t.Commit();
    }
    // Read on the window's own connection: the work tables are private to it.
    int Conta(const std::string& sql) {
        // Stays -1 when the query returns no row, which keeps a missing totals row apart from a
        // real zero.
        int n = -1;
        zelvora::Lettura(dati, [&](zel::db::Transaction& t) {
            zel::db::Statement st(t, sql);
            n = st.Next() ? static_cast<int>(st.GetInt64(0)) : -1;
        });
        return n;
    }
    zelvora::TFIvaAnnuale* Apri() {
        // The main window is created once and reused, so a second call in the same test reopens
        // only the annual window.
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        main->ApriFinestraNew("FRegistriIvaAnnuale");
        return dynamic_cast<zelvora::TFIvaAnnuale*>(zelvora::IstanzaFinestra("TFIvaAnnuale"));
    }

    zel::testing::CompanyCopy azienda{{0}};
    zelvora::TSQLConnection dati;
    std::shared_ptr<zelvora::test::TRisposteDiProva> risposte = std::make_shared<zelvora::test::TRisposteDiProva>();
    zelvora::TAmbienteRegistriIva a;
    std::unique_ptr<zelvora::TModuliCondivisi> moduli;
    // Holds a plain pointer to dati, so it is declared after it and destroyed before it.
    zelvora::TModuloReport modulo;
    std::string reportDir;
    std::vector<std::string> anteprime, stampe;
    std::vector<int> copiePerStampa;
    TApplication app;
    zelvora::TFormMain* main = nullptr;
};

TEST_F(IvaAnnuale, TheCommandExtractsTheWholeYearAndPrintsTheAnnualTemplates) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr) << (risposte->testi.empty() ? "" : risposte->testi.back());
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Caption(), "Iva annuale");
    EXPECT_TRUE(f->Estratto());
    EXPECT_EQ(f->SubDir, reportDir + "45-Iva annuale/");
    // The list shows the template files of the folder with their extension, and the first is
    // selected from the start.
    ASSERT_EQ(f->ListaReport->Items().Count(), 2);
    EXPECT_EQ(f->ListaReport->Items()[0], "Registri iva annuali.zrp");
    EXPECT_EQ(f->ListaReport->Items()[1], "Riepilogo annuale per aliquota.zrp");
    EXPECT_EQ(f->ListaReport->ItemIndex(), 0);
    // January to December of the fiscal year, the year before left out.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM PN_REGISTRI_IVA"), 3);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM PN_REGISTRI_IVA WHERE ID_PN = 9004"), 0);
    // The total row of the sales register: 220 + 50 + 440 = 710. With the 2024 entry it would be
    // 2420.
    EXPECT_EQ(Conta("SELECT CAST(IMPOSTA AS INTEGER) FROM REGISTRI_IVA_TOTALI WHERE RIGA = '99' AND RIVA = 1"), 710);

    f->BtnStampa->Click();
    ASSERT_EQ(stampe.size(), 1u) << (risposte->testi.empty() ? "" : risposte->testi.back());
    EXPECT_EQ(copiePerStampa, std::vector<int>{1});
    const std::string& registri = stampe[0];
    EXPECT_NE(registri.find("Registro IVA vendite"), std::string::npos) << registri;
    EXPECT_NE(registri.find("Rossi Srl"), std::string::npos) << registri;
    EXPECT_NE(registri.find("20/11/2025"), std::string::npos) << registri;
    // 1000 + 500 + 2000, printed with the Italian separators.
    EXPECT_NE(registri.find("3.500,00"), std::string::npos) << "the sales register's taxable total\n" << registri;
    EXPECT_EQ(registri.find("30/12/2024"), std::string::npos) << registri;

    f->ListaReport->SetItemIndex(1);
    f->BtnStampa->Click();
    ASSERT_EQ(stampe.size(), 2u) << (risposte->testi.empty() ? "" : risposte->testi.back());
    const std::string& aliquote = stampe[1];
    // The two sales at 22 % are added across months: 1000 + 2000 = 3000 taxable and 220 + 440 =
    // 660 tax. The 10 % line of the January sale stays out of both.
    EXPECT_NE(aliquote.find("3.000,00"), std::string::npos) << "22 % on both sales\n" << aliquote;
    EXPECT_NE(aliquote.find("660,00"), std::string::npos) << aliquote;
    EXPECT_NE(aliquote.find("Registro IVA acquisti"), std::string::npos) << aliquote;
    EXPECT_NE(aliquote.find("176,00"), std::string::npos) << aliquote;
    f->BtnVideo->Click();
    // The preview is titled with the template's name without .zrp.
    EXPECT_EQ(anteprime, std::vector<std::string>{"Riepilogo annuale per aliquota"});

    // Nothing chosen: every button asks for a report.
    f->ListaReport->SetItemIndex(-1);
    f->BtnVideo->Click();
    f->BtnStampa->Click();
    f->BtnDesigner->Click();
    // The list is compared whole, so it also proves that the extraction, the two prints and the
    // preview reported nothing.
    EXPECT_EQ(risposte->testi, std::vector<std::string>(3, "Selezionare un report"));
    EXPECT_EQ(stampe.size(), 2u);

    // Reopened after a new entry, the extraction runs again.
    f->Close();
    // Closing alone is not enough: the window leaves the registry once the posted messages are
    // processed. Without this step the next opening could find the old instance.
    app.ProcessPosted();
    ASSERT_EQ(zelvora::IstanzaFinestra("TFIvaAnnuale"), nullptr);
    // Dated on the last day of the fiscal year, so it also checks that the end of the period is
    // included.
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS) VALUES (9005, 5, '2025-12-31', '2025-12-31', 'V3', 1, 3, 0, 7001, 1)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9006, 9005, 8, 100, 10, 110)"});
    f = Apri();
    ASSERT_NE(f, nullptr);
    // Three entries plus the new one. Had the second extraction added to the first instead of
    // replacing it, there would be 3 + 4 = 7.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM PN_REGISTRI_IVA"), 4);
    // The new sale adds 10 of tax to the earlier 710.
    EXPECT_EQ(Conta("SELECT CAST(IMPOSTA AS INTEGER) FROM REGISTRI_IVA_TOTALI WHERE RIGA = '99' AND RIVA = 1"), 720);
}

TEST_F(IvaAnnuale, AFailedExtractionOffersNothingToPrint) {
    // A database the upgrade has not reached yet.
    Esegui({"DROP PROCEDURE P_ESTRAI_IVA_ANNUALE"});
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    // The failure does not prevent the window from opening; Estratto tells the two outcomes apart.
    EXPECT_FALSE(f->Estratto());
    ASSERT_EQ(risposte->testi.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so the fixed words are
    // checked and the error detail after them is left free.
    EXPECT_EQ(risposte->testi[0].rfind("Estrazione dell'iva annuale non riuscita: ", 0), 0u) << risposte->testi[0];
    // The templates are in the folder as in the other test, yet none is listed. With nothing to
    // select, the print button gives the usual request for a report and prints nothing.
    EXPECT_EQ(f->ListaReport->Items().Count(), 0);
    f->BtnStampa->Click();
    EXPECT_EQ(risposte->testi.back(), "Selezionare un report");
    EXPECT_TRUE(stampe.empty());
}

}  // namespace
