// The invoice-data files from "Liquidazione telematica iva", reached as a user
// does: "Iva periodica" from the main window's command, then its button, on a
// company copied from the template.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/records/windows/testing/RisposteDiProva.h"
#include "app/vat/U_Esterometro.h"
#include "app/vat/windows/U_LiquidazioneTelematicaIva.h"
#include "app/vat/windows/U_RegistriIva.h"
#include "platform/db/Transaction.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

using namespace zel::ui;
using zel::EncodeDate;

namespace {

// Reads the whole file into one string. A file that is missing or cannot be opened gives an empty
// string rather than an exception, so the searches below fail and print what was read.
std::string Leggi(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fixture that gives the test its own company copy and replaces everything the windows would ask
// of the outside world: dates, company data, questions, notices and the browser. The environment
// and the shared modules are registered before a window is opened, and the rows are committed
// before one reads them.
class EsterometroFinestra : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path root = azienda.DataRoot();
        zelvora::test::CopiaRisorse(root.string() + "/");
        ::setenv("ZELVORA_DIR", root.c_str(), 1);
        { std::FILE* ini = std::fopen((root / "Res/Data.ini").c_str(), "w"); std::fclose(ini); }
        dati.SetDatabase(azienda.Params(0).database);
        app.SetModalRunner(risposte);
        a.Record.Dati = &dati;
        a.Record.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        // Notices and messages share one list, so a check on its size or last entry covers both
        // kinds.
        a.Record.Messaggio = a.Record.Avviso;
        // The fiscal year and today fall in different years on purpose: a period worked out from
        // today would miss the 2025 entries.
        a.Esercizio = [] { return std::make_pair(EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31)); };
        // The first quarter's files are made in January of the next year.
        a.Oggi = [] { return EncodeDate(2026, 1, 10); };
        // The second value, with its IT prefix, is the one that begins the names of the files
        // written.
        a.Azienda = [] { return std::make_pair(std::string("01234567890"), std::string("IT01234567890")); };
        a.RagioneSociale = [] { return std::string("Alfa Srl"); };
        a.Domanda = [](const std::string&) { return true; };
        a.ApriUrl = [this](const std::string& u) { indirizzi.push_back(u); };
        zelvora::ImpostaAmbienteRegistriIva(a);
        zelvora::RegistraFinestreRegistriIva();
        zelvora::TAmbienteComuni comuni;
        comuni.Record = a.Record;
        comuni.Permesso = [](zelvora::TNuovoDa) { return true; };
        comuni.Chiedi = [](const std::string&) { return true; };
        moduli = std::make_unique<zelvora::TModuliCondivisi>(comuni);
        zelvora::ImpostaModuliCondivisi(moduli.get());
        // The rows go in through a separate connection, so the windows, which read through dati,
        // see them only after the commit.
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c);
        // Rates, registers and causals may already exist in the template, hence UPDATE OR INSERT
        // on their ids; the parties and entries are plainly inserted. There is one sale of 100 +
        // 22 = 122 and one purchase of 300 + 66 = 366, registered on 12 March and 3 February, both
        // inside the first quarter.
        for (const char* s : {
                 "UPDATE OR INSERT INTO IVA (ID_IVA, IV_A, ESTESA, ALIVA, IVAINDETR, TIVA, ID_PRORATA, D) VALUES (922, '22', 'Iva 22%', 22, 0, 0, 0, 0) MATCHING (ID_IVA)",
                 "UPDATE OR INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO, NPROT, P_NPROT) VALUES (91, 'Vendite E', 2, 1, 91) MATCHING (ID_REG)",
                 "UPDATE OR INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO, NPROT, P_NPROT) VALUES (92, 'Acquisti E', 1, 1, 92) MATCHING (ID_REG)",
                 "UPDATE OR INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA) VALUES (991, 'Vendita E', 0, 91) MATCHING (ID_CAUS)",
                 "UPDATE OR INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA) VALUES (992, 'Acquisto E', 1, 92) MATCHING (ID_CAUS)",
                 "INSERT INTO CCC (ID_CLI, N, RAG, URAG, CCON, PIVA, NAZIONE, D) VALUES (7001, 7001, 'Kunde GmbH', 'KUNDE GMBH', '3000007001', 'DE123456789', 'Germania', 0)",
                 "INSERT INTO FORN (ID_FOR, N, RAG, URAG, CCON, PIVA, NAZIONE, D) VALUES (8001, 8001, 'Fournisseur SA', 'FOURNISSEUR SA', '7000008001', 'FR12345678901', 'Francia', 0)",
                 "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS) VALUES (9001, 1, '2025-03-12', '2025-03-10', 'F1', 91, 1, 0, 7001, 991)",
                 "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9001, 9001, 922, 100, 22, 122)",
                 "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS) VALUES (9002, 2, '2025-02-03', '2025-02-01', 'FR-77', 92, 1, 1, 8001, 992)",
                 "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9002, 9002, 922, 300, 66, 366)"})
            t.Execute(s);
        t.Commit();
    }
    // The dialog port and the shared modules are set globally, so they are withdrawn here, while
    // the objects behind them still exist. The members are destroyed only after this returns.
    void TearDown() override {
        SetFileDialogPort(nullptr);
        zelvora::ImpostaModuliCondivisi(nullptr);
        dati.Close();
        ::unsetenv("ZELVORA_DIR");
    }

    // Members are destroyed in reverse order: app goes first and the company copy last, after the
    // connection and the modules that use it.
    zel::testing::CompanyCopy azienda{{0, 1}};
    zelvora::TSQLConnection dati;
    std::shared_ptr<zelvora::test::TRisposteDiProva> risposte = std::make_shared<zelvora::test::TRisposteDiProva>();
    zelvora::TAmbienteRegistriIva a;
    std::vector<std::string> avvisi, indirizzi;
    std::unique_ptr<zelvora::TModuliCondivisi> moduli;
    TApplication app;
};

TEST_F(EsterometroFinestra, TheFiscalYearsQuarterIsWrittenWhereTheUserChoseAndACancelWritesNothing) {
    auto* main = app.CreateForm<zelvora::TFormMain>();
    main->ApriFinestraNew("FRegistriIva");
    // The window is looked up by class name in the registry. If it did not open or has another
    // type, the cast gives null and the test stops here.
    auto* r = dynamic_cast<zelvora::TFRegistriIva*>(zelvora::IstanzaFinestra("TFRegistriIva"));
    ASSERT_NE(r, nullptr);
    r->btnLiquidazioneTelematicaIva->Click();
    auto* l = dynamic_cast<zelvora::TFLiquidazioneTelematicaIva*>(zelvora::IstanzaFinestra("TFLiquidazioneTelematicaIva"));
    ASSERT_NE(l, nullptr);
    // Drops whatever opening the windows may have reported, so the later counts concern the
    // buttons alone.
    avvisi.clear();
    // Months take indexes 0 to 11 and quarters 0 to 3, so 12 and 4 are the entries after the last
    // period and mean that none is chosen.
    EXPECT_EQ(l->EsterometroMese->ItemIndex(), 12);
    EXPECT_EQ(l->EsterometroTrimestre->ItemIndex(), 4);
    EXPECT_EQ(l->Edit1->Text(), "IT01234567890_DF_X0001.xml");

    // Neither month nor quarter: refused before anything is asked.
    auto dialoghi = std::make_shared<ScriptedFileDialogs>();
    SetFileDialogPort(dialoghi);
    l->btnEsterometro->Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{zelvora::MsgSelezionaPeriodoEsterometro});
    EXPECT_TRUE(dialoghi->Asked.empty());

    // Choosing one clears the other.
    l->EsterometroMese->UserSelect(1);
    // Picking a quarter must send the month back to 12, and picking a month must send the quarter
    // back to 4. The last pick, quarter 0, is January to March and stays in force for the run
    // below.
    l->EsterometroTrimestre->UserSelect(0);
    EXPECT_EQ(l->EsterometroMese->ItemIndex(), 12);
    l->EsterometroMese->UserSelect(2);
    EXPECT_EQ(l->EsterometroTrimestre->ItemIndex(), 4);
    l->EsterometroTrimestre->UserSelect(0);

    zel::testing::TempDir dir;
    // One answer is used per dialog: the first click is cancelled, the second gets a path.
    dialoghi->Answers = {std::nullopt, (dir.Path() / "scelto.xml").string()};
    l->btnEsterometro->Click();
    ASSERT_EQ(dialoghi->Asked.size(), 1u);
    EXPECT_EQ(dialoghi->Asked[0].FileName, "IT01234567890_DF_25101.xml");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "a cancelled dialog writes nothing";

    l->btnEsterometro->Click();
    // Only the folder of the chosen path counts. The files go into a subfolder named after the
    // period and keep their own names, 25101 for sales and 25102 for purchases, not scelto.xml.
    const auto cartella = dir.Path() / "Esterometro gennaio - marzo";
    const std::string vendite = Leggi(cartella / "IT01234567890_DF_25101.xml");
    const std::string acquisti = Leggi(cartella / "IT01234567890_DF_25102.xml");
    // January to March of the fiscal year 2025, though today is in 2026.
    EXPECT_NE(vendite.find("<Numero>F1</Numero>"), std::string::npos) << vendite;
    EXPECT_NE(vendite.find("<Denominazione>Alfa Srl</Denominazione>"), std::string::npos) << vendite;
    EXPECT_NE(vendite.find("@data 10/01/2026"), std::string::npos) << vendite;
    // The progressive inside the file matches the last part of its name.
    EXPECT_NE(acquisti.find("<ProgressivoInvio>25102</ProgressivoInvio>"), std::string::npos) << acquisti;
    EXPECT_NE(acquisti.find("<Numero>FR-77</Numero>"), std::string::npos) << acquisti;
    EXPECT_NE(acquisti.find("<IdPaese>FR</IdPaese>"), std::string::npos) << acquisti;
    // The errors page is brought forward even when the run finds nothing, with a single line
    // saying so.
    EXPECT_EQ(l->pcEsterometro->ActivePage(), l->tabErrori);
    EXPECT_EQ(l->Memo2->Lines().Count(), 1);
    EXPECT_EQ(l->Memo2->Lines()[0], zelvora::MsgNessunaAnomalia);
    EXPECT_TRUE(avvisi.size() == 1) << "only the refusal above was shown";
    // The file-check service opens after the run; the errors page's buttons open it and the sending service.
    EXPECT_EQ(indirizzi, std::vector<std::string>{zelvora::SitoControlloDatiFattura});
    l->W7TaskItem2->Click();
    EXPECT_EQ(indirizzi.back(), zelvora::SitoServiziIva);

    // The cancellation file: an identifier is required; the chosen name gives the progressive.
    l->W7TaskItem3->Click();
    EXPECT_EQ(avvisi.back(), zelvora::MsgIdFileDaAnnullare);
    l->Edit2->SetText("123456");
    // The two earlier answers are used up, so the script is filled again: one cancel, then a name
    // that differs from the proposed one.
    dialoghi->Answers = {std::nullopt, (dir.Path() / "IT01234567890_DF_25302.xml").string()};
    l->W7TaskItem3->Click();
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "IT01234567890_DF_X0001.xml"));
    EXPECT_EQ(dialoghi->Asked.back().FileName, "IT01234567890_DF_X0001.xml");
    l->W7TaskItem3->Click();
    // The progressive is taken from the name the user chose: IT01234567890_DF_25302.xml gives
    // 25302, although X0001 was proposed.
    const std::string ann = Leggi(dir.Path() / "IT01234567890_DF_25302.xml");
    EXPECT_NE(ann.find("<ProgressivoInvio>25302</ProgressivoInvio>"), std::string::npos) << ann;
    EXPECT_NE(ann.find("<IdFile>123456</IdFile>"), std::string::npos) << ann;
}

}  // namespace
