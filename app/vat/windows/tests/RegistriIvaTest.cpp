// "Iva periodica" headless, opened by the main window's command on a company
// copied from the template: the first quarter of 2025 extracted, its registers
// and settlement shown, the carried credit typed and saved.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/records/windows/testing/RisposteDiProva.h"
#include "app/vat/windows/U_RegistriIva.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "app/vat/windows/U_LiquidazioneTelematicaIva.h"
#include "app/vat/windows/LiquidazioneTelemativaIvaNew.h"
#include "app/vat/windows/U_NomeRegistriIva.h"
#include "app/vat/windows/U_ControlloSchedaContabile.h"
#include "app/vat/windows/U_PrimaNotaSingola.h"
#include "app/vat/windows/U_SchedeContabili.h"
#include "app/vat/windows/S_Bilanci.h"
#include "app/vat/windows/U_Ratei.h"
#include "app/vat/windows/U_RegistriIvaStampaDefinitiva.h"
#include "app/vat/windows/U_RegistroIvaPaginaManuale.h"
#include "platform/report/Output.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/reports/U_ModuloReport.h"
#include "platform/os/Process.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Headless.h"
#include "testing/TempDir.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;
using zel::Currency;
using zel::EncodeDate;

namespace {

class RegistriIva : public ::testing::Test {
protected:
    // The order matters: folder and connection come first, then the environment is filled in and
    // handed over, the windows are registered, and the quarter is inserted last, before a test
    // creates any form. Derived fixtures call this first because their own rows build on these
    // keys.
    void SetUp() override {
        const std::filesystem::path root = azienda.DataRoot();
        zelvora::test::UsaCartellaProgramma(root);
        dati.SetDatabase(azienda.Params(0).database);
        app.SetModalRunner(risposte);
        a.Record.Dati = &dati;
        // Warnings and plain messages end up in the same vector. A test that compares avvisi with
        // a one-element list therefore also proves that no other notice of either kind was raised
        // before.
        a.Record.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.Record.Messaggio = a.Record.Avviso;
        // Opens a fresh read-only connection for the year folder it is asked for and lends the
        // transaction to the callback. Both are gone when the call returns, so nothing read
        // through the transaction may be kept as a live cursor.
        a.Anno = [this](zelvora::TCartellaDati c, const std::function<void(zel::db::Transaction&)>& f) {
            zel::db::Connection conn(azienda.Params(c));
            zel::db::Transaction t(conn, zel::db::TransactionAccess::ReadOnly);
            f(t);
        };
        // The writing counterpart. Commit comes after the callback has returned normally, so an
        // exception thrown inside it skips the commit. The form's changes are then visible to the
        // test's own connections as soon as the call is over.
        a.ScritturaAnno = [this](zelvora::TCartellaDati c, const std::function<void(zel::db::Transaction&)>& f) {
            zel::db::Connection conn(azienda.Params(c));
            zel::db::Transaction t(conn);
            f(t);
            t.Commit();
        };
        // The financial year is fixed so that captions, period lists and accrual shares do not
        // depend on the day the tests run.
        a.Esercizio = [] { return std::make_pair(EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31)); };
        // 20 April is chosen with care: it falls in the fourth month, so "Aprile" is the period
        // opened by default, and just after the first quarter, so that quarter is the one proposed
        // for the communication.
        a.Oggi = [] { return EncodeDate(2025, 4, 20); };
        a.Azienda = [] { return std::make_pair(std::string("01234567890"), std::string("IT01234567890")); };
        // Questions are recorded and answered yes. Tests count or compare domande to prove both
        // that a confirmation was asked and that an action which needs none stayed silent.
        a.Domanda = [this](const std::string& t) { domande.push_back(t); return true; };
        zelvora::ImpostaAmbienteRegistriIva(a);
        // Opening by class name, as the tests do with "TFRegistriIva", needs the windows
        // registered first.
        zelvora::RegistraFinestreRegistriIva();
        zelvora::TAmbienteComuni comuni;
        comuni.Record = a.Record;
        comuni.Permesso = [](zelvora::TNuovoDa) { return true; };
        comuni.Chiedi = [](const std::string&) { return true; };
        // Held on the heap by the fixture, while the global setter receives just the raw pointer.
        // TearDown must clear that global before this object is destroyed.
        moduli = std::make_unique<zelvora::TModuliCondivisi>(comuni);
        zelvora::ImpostaModuliCondivisi(moduli.get());
        // The quarter on the template's registers (1 sales, 2 purchases, 3 daily takings), the causals
        // that post to them (1 sales invoice, 6 purchase invoice, 10 takings) and VAT 7 (22 %) and
        // 8 (10 %); the firm pays quarterly, at the template's 1 % interest and 25,82 minimum.
        Esegui({
            "UPDATE REGISTRI_IVA_OPZIONI SET REGIME_IVA = 'T'",
            "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, ID_CAUS) VALUES (9001, 1, '2025-01-15', '2025-01-15', '1', 1, 1, 0, 1)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9001, 9001, 7, 1000, 220, 1220)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9002, 9001, 8, 500, 50, 550)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, RIVA, NPROT, TSOGG, ID_CAUS) VALUES (9002, 2, '2025-02-10', '2025-02-10', 3, 1, 2, 10)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9003, 9002, 7, 100, 22, 122)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, ID_CAUS) VALUES (9003, 3, '2025-03-05', '2025-03-01', 'A7', 2, 1, 1, 6)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9004, 9003, 7, 800, 176, 976)",
        });
    }
    // Undoes the process-wide state: the shared modules pointer, the open connection and the
    // ZELVORA_DIR variable. Tests share one process, so a leftover would point the next one at
    // this test's objects or folder.
    void TearDown() override {
        zelvora::ImpostaModuliCondivisi(nullptr);
        dati.Close();
        ::unsetenv("ZELVORA_DIR");
    }
    // Runs the statements in order in one transaction on this year's database and commits at the
    // end. If one throws, none is committed. Later statements may rely on earlier ones, for
    // example a VAT line on its entry.
    void Esegui(const std::vector<std::string>& sql) {
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c);
        for (const auto& s : sql) t.Execute(s);
        t.Commit();
    }
    // The template's cash account in both years, last year's lines 100 in debit and 40 in credit.
    void CassaConAnnoPrecedente() {
        zel::db::Connection c(azienda.Params(1));
        zel::db::Transaction t(c);
        t.Execute("INSERT INTO PN (ID_PN, NREG, DATREG, TSOGG) VALUES (801, 1, '2024-05-01', 2)");
        t.Execute("INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (801, 801, '421000', 'D', 100)");
        t.Execute("INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (802, 801, '421000', 'A', 40)");
        t.Commit();
    }
    // Reads the first column of the first row on its own connection, so it sees what the window
    // has committed and not what it merely displays. No row, NULL and a stored zero all come back
    // as zero. Counts are read this way too, and are then compared with Currency::FromInt.
    Currency Valuta(const std::string& sql) {
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(t, sql);
        return st.Next() && !st.IsNull(0) ? st.GetCurrency(0) : Currency();
    }
    // The item of the period of type `tipo` starting on `dal`.
    static int Voce(zelvora::TFRegistriIva* f, char tipo, zel::TDateTime dal) {
        const auto& righe = f->Periodi().Righe;
        for (std::size_t i = 0; i < righe.size(); ++i)
            if (righe[i].TIPO == tipo && righe[i].DAL == dal) return static_cast<int>(i);
        return -1;
    }

    // Folder 0 is the current year and folder 1 the previous one. Members are destroyed in reverse
    // order, so the application and its forms go first and the database copy, declared first, goes
    // last. Keep it above whatever uses its files.
    zel::testing::CompanyCopy azienda{{0, 1}};
    zelvora::TSQLConnection dati;
    std::shared_ptr<zelvora::test::TRisposteDiProva> risposte = std::make_shared<zelvora::test::TRisposteDiProva>();
    zelvora::TAmbienteRegistriIva a;
    std::vector<std::string> avvisi, domande;
    std::unique_ptr<zelvora::TModuliCondivisi> moduli;
    // Declared last so that it is destroyed first, while the modules, the recording vectors and
    // the connection object that forms and callbacks refer to still exist.
    TApplication app;
};

// Follows one settlement from the menu command to the database: default period, change to the
// quarter, totals, manual credit, save, and then a refused save. The later steps need the quarter
// selected and the first save done, because the exact notice list checked at the end assumes no
// earlier warning.
TEST_F(RegistriIva, TheCommandOpensThePeriodOfTodayAndTheQuarterIsSettled) {
    { std::FILE* ini = std::fopen((azienda.DataRoot() / "Res/Data.ini").c_str(), "w"); std::fclose(ini); }
    auto* main = app.CreateForm<zelvora::TFormMain>();
    main->ApriFinestraNew("FRegistriIva");
    // The command takes the name without the leading T, while the lookup uses the class name. The
    // lookup returns null when no such window is open, so the cast result has to be checked before
    // use.
    auto* f = dynamic_cast<zelvora::TFRegistriIva*>(zelvora::IstanzaFinestra("TFRegistriIva"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Caption(), "Iva periodica");
    EXPECT_EQ(f->cxDate->Caption(), "Esercizio: 01/01/2025 - 31/12/2025");
    // 20 April: the fourth month of the year is chosen and extracted at once.
    EXPECT_EQ(f->cxDate->Items()[f->cxDate->ItemIndex()], "Aprile");
    EXPECT_EQ(f->Liquidazione().FPERIODO, "Aprile");

    // Selecting the item by code also runs the change handling: the two date fields and the
    // extraction follow at once, with no further click.
    f->cxDate->SetItemIndex(Voce(f, 'T', EncodeDate(2025, 1, 1)));
    EXPECT_EQ(f->cxDAL->Date(), EncodeDate(2025, 1, 1));
    EXPECT_EQ(f->cxAL->Date(), EncodeDate(2025, 3, 31));
    // The registers by printing register; the purchases ordered by date and protocol.
    ASSERT_EQ(f->cxRegistri->Items().Count(), 3);
    EXPECT_EQ(f->cxRegistri->Items()[0], "Registro IVA acquisti");
    EXPECT_EQ(f->PN().RecordCount(), 1);
    // The seeded quarter holds four VAT lines, no two with the same register and rate: sales at 22
    // % and 10 %, takings at 22 % and purchases at 22 %.
    EXPECT_EQ(f->LIQ().RecordCount(), 4);
    // Sales VAT is 220 + 50 = 270 and takings VAT is 22. Purchases take away 176, so the period
    // closes at 270 + 22 - 176 = 116, a debit.
    EXPECT_EQ(f->IVA_VENDITE->Text(), "270,00");
    EXPECT_EQ(f->IVA_CORRISPETTIVI->Text(), "22,00");
    EXPECT_EQ(f->IVA_ACQUISTO->Text(), "176,00");
    EXPECT_EQ(f->IVA_TOT_PERIODO->Text(), "116,00");
    EXPECT_EQ(f->LAB_IVA_PERIODO->Caption(), "Iva periodo a Debito");

    // The credit carried from the last period, typed by hand.
    EXPECT_TRUE(f->CREDITO_PREC->ReadOnly());
    f->btnLiqModifica->Click();
    EXPECT_FALSE(f->CREDITO_PREC->ReadOnly());
    EXPECT_FALSE(f->PERC_INTERESSE->ReadOnly());
    // The totals are recalculated while typing, before saving: 116 - 16 = 100, 1 % interest on
    // that is 1, and 101 is to be paid. Both fields are editable just between "Modifica" and
    // "Salva".
    f->CREDITO_PREC->UserSetText("16");
    EXPECT_EQ(f->IVA_TOTALE->Text(), "100,00");
    EXPECT_EQ(f->INTERESSI->Text(), "1,00");
    EXPECT_EQ(f->IVA_PAGARE->Text(), "101,00");
    f->btnLiqSalva->Click();
    EXPECT_TRUE(f->CREDITO_PREC->ReadOnly());
    // Read back from the table through another connection, which proves that saving stored the
    // derived totals along with the typed credit.
    EXPECT_EQ(Valuta("SELECT IVA_TOTALE FROM LIQUIDAZIONE_IVA WHERE DAL = '2025-01-01' AND AL = '2025-03-31'"), Currency::FromInt(100));
    EXPECT_EQ(Valuta("SELECT IVA_PAGARE FROM LIQUIDAZIONE_IVA WHERE DAL = '2025-01-01' AND AL = '2025-03-31'"), Currency::FromInt(101));
    EXPECT_EQ(Valuta("SELECT CREDITO_PREC FROM LIQUIDAZIONE_IVA WHERE DAL = '2025-01-01' AND AL = '2025-03-31'"), Currency::FromInt(16));

    // A text that is no amount is refused and stays in edit.
    f->btnLiqModifica->Click();
    // "8x" starts like a number but is not one as a whole. The save must be refused with one
    // notice, and the save button must stay enabled so the user can correct the text.
    f->DEBITO_PREC->UserSetText("8x");
    f->btnLiqSalva->Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{"Importo non valido nella liquidazione."});
    EXPECT_TRUE(f->btnLiqSalva->Enabled());
    f->Close();
    // Closing alone is not enough to make the window disappear from the registry here: the posted
    // messages have to be processed first, and after that the lookup finds nothing.
    app.ProcessPosted();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFRegistriIva"), nullptr);
}

// Under the entries the focused one's VAT lines and due dates; ">>>" opens the settling entry.
// In debug mode the period table follows the period chosen.
TEST_F(RegistriIva, TheFocusedEntryShowsItsVatLinesAndDueDatesAndDebugModeThePeriodTable) {
    // Three cases are prepared: 9101 is paid and names entry 9003 as the one that settled it, 9102
    // belongs to the same invoice but is unpaid, and 9103 is the unpaid due date of the purchase.
    Esegui({"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_PN_SCADFA) VALUES (9101, 9001, 0, '2025-02-15', 1, 0, 1000, 9003)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR) VALUES (9102, 9001, 0, '2025-03-15', 0, 0, 770)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR) VALUES (9103, 9003, 0, '2025-04-05', 0, 1, 976)"});
    {
        std::FILE* ini = std::fopen((azienda.DataRoot() / "Res/Data.ini").c_str(), "w");
        std::fprintf(ini, "[General]\nDataRoot=%s/\n[Aziende]\n1=Prima\n", azienda.DataRoot().c_str());
        std::fclose(ini);
    }
    { std::FILE* d = std::fopen((azienda.DataRoot() / "Zelvora.debug").c_str(), "w"); std::fclose(d); }
    // Built after the ini file and the Zelvora.debug marker have been written, since it is
    // constructed from that folder and the next line requires debug mode to be on.
    zelvora::TVarGlob g(azienda.DataRoot().string(), {});
    ASSERT_TRUE(g.Debug());
    const std::string file = azienda.DbFile(0).string();
    // The global settings name the database by an alias, while the copy lives in a temporary file.
    // The resolver maps that one alias to the file and leaves other names as they are. File and
    // alias are captured by value, so it does not depend on these locals.
    dati.Risolutore = [file, alias = g.dbPath(0)](const std::string& d) { return d == alias ? file : d; };
    // The window environment now holds pointers to dati and to the local g, which is why the test
    // replaces it with an empty one before g goes out of scope.
    zelvora::ImpostaAmbienteFinestre({&dati, &g, nullptr});
    zelvora::TAmbientePrimaNota pn;
    pn.Record = a.Record;
    zelvora::ImpostaAmbientePrimaNota(pn);
    zelvora::RegistraFinestraPrimaNotaSingola();
    auto* f = dynamic_cast<zelvora::TFRegistriIva*>(zelvora::CreaFinestraUnaVolta("TFRegistriIva"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->grdPERIODI->Visible());
    const int q1 = Voce(f, 'T', EncodeDate(2025, 1, 1));
    f->cxDate->SetItemIndex(q1);
    // Compares the table's current row with the period list, not with a fixed number: the ID comes
    // from the generated periods, and the point is that both cursors stand on the same period.
    EXPECT_EQ(f->PERIODI().FieldByName("ID").AsInteger(), f->Periodi().Righe[static_cast<std::size_t>(q1)].ID);
    EXPECT_EQ(f->PERIODI().FieldByName("DAL").AsDateTime(), EncodeDate(2025, 1, 1));
    f->cxRegistri->UserSelect(1);
    ASSERT_EQ(f->cxRegistri->Items()[1], "Registro IVA vendite");
    ASSERT_EQ(f->PN().RecordCount(), 1);
    EXPECT_EQ(f->tsRegistroIva->Caption(), "Registro iva");
    EXPECT_EQ(f->tsScadenze->Caption(), "Scadenze");
    EXPECT_EQ(f->grdREIV->RowCount(), 2);
    // The footers sum the focused invoice's two lines: 1000 + 500 taxable and 220 + 50 VAT.
    EXPECT_EQ(f->grdREIV->FooterText(2), "1.500,00");
    EXPECT_EQ(f->grdREIV->FooterText(3), "270,00");
    ASSERT_EQ(f->grdSCADFA->RowCount(), 2);
    // The due dates come in order of date, so the paid one of 15 February is row 0. The click at
    // the end of the test relies on that position.
    EXPECT_EQ(f->SCADFA().FieldByName("ID_SCADFA").AsInteger(), 9101);
    // The purchases register: its own single due date.
    f->cxRegistri->UserSelect(0);
    EXPECT_EQ(f->grdREIV->RowCount(), 1);
    ASSERT_EQ(f->grdSCADFA->RowCount(), 1);
    EXPECT_EQ(f->SCADFA().FieldByName("ID_SCADFA").AsInteger(), 9103);
    EXPECT_EQ(zelvora::IstanzaFinestra("TFPrimaNotaSingola"), nullptr);
    // The same cell is clicked twice with different results. The purchase's due date has no
    // settling entry and must open nothing; after going back to the sales register, row 0 is 9101,
    // which names entry 9003 and opens it.
    f->grdSCADFA->UserCellClick(0, 5);  // not settled: nothing to open
    EXPECT_EQ(zelvora::IstanzaFinestra("TFPrimaNotaSingola"), nullptr);
    f->cxRegistri->UserSelect(1);
    f->grdSCADFA->UserCellClick(0, 5);
    EXPECT_NE(zelvora::IstanzaFinestra("TFPrimaNotaSingola"), nullptr);
    if (zel::ui::TForm* w = zelvora::IstanzaFinestra("TFPrimaNotaSingola")) w->Close();
    f->Close();
    app.ProcessPosted();
    // Clears the pointers to g, a local that dies at the end of this body, before TearDown or
    // another test can reach them.
    zelvora::ImpostaAmbienteFinestre({});
}

// The checks run inside the modal dialog's step, in the order a user would follow: read-only
// first, then renaming and moving one register, then trying the blocked one. Afterwards the
// database is read directly, so that the grid's own state cannot hide a lost or an unwanted write.
TEST_F(RegistriIva, ImpostazioniRenamesAndMovesRegisters) {
    // The program refuses to touch register 21, which the template does not ship: the firm's own.
    Esegui({"INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO) VALUES (21, 'Bloccato', 2)"});
    auto* f = dynamic_cast<zelvora::TFRegistriIva*>(zelvora::CreaFinestraUnaVolta("TFRegistriIva"));
    ASSERT_NE(f, nullptr);
    f->cxDate->SetItemIndex(Voce(f, 'T', EncodeDate(2025, 1, 1)));
    // Rows are looked up by name because renaming and moving registers changes their position. A
    // result of -1 means the register is not listed under the chosen kind, which the test uses as
    // a check in its own right.
    const auto riga = [](TDBGrid* g, const std::string& nome) {
        for (int r = 0; r < g->RowCount(); ++r)
            if (g->CellText(r, 0) == nome) return r;
        return -1;
    };
    // A failed ASSERT inside the step leaves just the lambda, and a dialog that does not open
    // would run no checks at all. This flag is how the outer test notices both cases.
    bool aperta = false;
    risposte->passo = [&](TForm& form) {
        auto* n = dynamic_cast<zelvora::TFNomeRegistriIva*>(&form);
        ASSERT_NE(n, nullptr);
        aperta = true;
        EXPECT_EQ(n->Caption(), "Registri iva");
        EXPECT_EQ(n->Tipo(), 1);
        EXPECT_TRUE(n->btnAcquisti->Down());
        EXPECT_FALSE(n->gRegIva->Columns(1).Visible);
        EXPECT_GE(riga(n->gRegIva, "Registro IVA acquisti"), 0);
        // Read-only until "Modifica".
        EXPECT_FALSE(n->gRegIva->UserEditCell(riga(n->gRegIva, "Registro IVA acquisti"), 0, "Acquisti nuovi"));

        n->btnCorrispettivi->Click();
        EXPECT_TRUE(n->btnCorrispettivi->Down());
        EXPECT_FALSE(n->btnAcquisti->Down());
        // Takings are the kind for which the second column, normal or special, is shown; for
        // purchases it was hidden a few lines above.
        EXPECT_TRUE(n->gRegIva->Columns(1).Visible);
        const int r = riga(n->gRegIva, "Registro dei corrispettivi");
        ASSERT_GE(r, 0);
        EXPECT_EQ(n->gRegIva->CellText(r, 1), "Normale");
        n->btnModifica->Click();
        EXPECT_TRUE(n->gRegIva->UserEditCell(r, 0, "Scontrini"));
        // Writing 5 in the kind column changes the register's type from normal to special takings.
        // After saving it leaves the current list, giving -1 there, and appears under "Speciali".
        EXPECT_TRUE(n->gRegIva->UserEditCell(r, 1, "5"));
        n->btnSalva->Click();
        EXPECT_EQ(riga(n->gRegIva, "Scontrini"), -1);
        n->btnSpeciali->Click();
        ASSERT_GE(riga(n->gRegIva, "Scontrini"), 0);
        EXPECT_EQ(n->gRegIva->CellText(riga(n->gRegIva, "Scontrini"), 1), "Speciale");

        n->btnVendite->Click();
        n->btnModifica->Click();
        // The grid lets the user type over the blocked register, and the refusal comes at save
        // time: one notice, the old name back in the grid, and the grid read-only again.
        EXPECT_TRUE(n->gRegIva->UserEditCell(riga(n->gRegIva, "Bloccato"), 0, "Altro"));
        n->btnSalva->Click();
        EXPECT_GE(riga(n->gRegIva, "Bloccato"), 0);
        EXPECT_FALSE(n->gRegIva->UserEditCell(riga(n->gRegIva, "Bloccato"), 0, "Altro"));
    };
    f->btnImpostazioni->Click();
    EXPECT_TRUE(aperta);
    EXPECT_EQ(avvisi, std::vector<std::string>{"Questo registro iva non è modificabile."});
    {
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c, zel::db::TransactionAccess::ReadOnly);
        // Reads both registers in key order: 3 must carry its new name and type, and 21 its old
        // name.
        zel::db::Statement st(t, "SELECT REGISTRO, TIPO FROM REGISTRI_IVA WHERE ID_REG IN (3, 21) ORDER BY ID_REG");
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.GetString(0), "Scontrini");
        EXPECT_EQ(st.GetInt(1), 5);
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.GetString(0), "Bloccato");
    }
    f->Close();
    app.ProcessPosted();
}

// Starts from a saved settlement, because the communication takes its amounts from it. Then come
// creation, saving, the file written to disk and deletion, each depending on the step before.
TEST_F(RegistriIva, TheQuartersCommunicationIsComputedAndWrittenWhereTheUserChose) {
    auto* f = dynamic_cast<zelvora::TFRegistriIva*>(zelvora::CreaFinestraUnaVolta("TFRegistriIva"));
    ASSERT_NE(f, nullptr);
    f->cxDate->SetItemIndex(Voce(f, 'T', EncodeDate(2025, 1, 1)));
    // The carried credit is typed and saved first, so that the communication has a credit of 16
    // and an amount due of 101 to report instead of the bare 116.
    f->btnLiqModifica->Click();
    f->CREDITO_PREC->UserSetText("16");
    f->btnLiqSalva->Click();
    f->btnLiquidazioneTelematicaIva->Click();
    auto* l = dynamic_cast<zelvora::TFLiquidazioneTelematicaIva*>(zelvora::IstanzaFinestra("TFLiquidazioneTelematicaIva"));
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->Visible());
    EXPECT_EQ(l->lblRegime->Caption(), "Regime Iva: Trimestrale");
    // "Aggiungi" asks in its dialog; "Ok" without a quarter creates nothing.
    risposte->passo = [](TForm& form) {
        auto* d = dynamic_cast<zelvora::TFLiquidazioneTelemativaIvaNew*>(&form);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->cxPeriodo->ItemIndex(), 0) << "in April the first quarter is proposed";
        // Clears the proposed quarter to reach the refusal. The notice must be the only one, and
        // Corrente stays 0, the value that stands for no communication selected.
        d->cxPeriodo->SetItemIndex(-1);
        d->btnOK->Click();
    };
    l->btnAggiungi->Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{zelvora::MsgSelezionaTrimestre});
    EXPECT_EQ(l->Corrente(), 0);
    // The second time the proposed quarter is accepted as it is. The cast is to a reference, so a
    // different dialog would throw instead of being dereferenced as null.
    risposte->passo = [](TForm& form) { dynamic_cast<zelvora::TFLiquidazioneTelemativaIvaNew&>(form).btnOK->Click(); };
    l->btnAggiungi->Click();
    // Removed once the dialog has been answered, so that a later modal window is not handed to a
    // step that expects this form.
    risposte->passo = nullptr;
    ASSERT_GT(l->Corrente(), 0);
    EXPECT_EQ(l->LiqTel().FieldByName("ELABORAZIONE_N").AsLargeInt(), 1);
    ASSERT_EQ(l->LiqTelDet().RecordCount(), 1);
    // Sales and takings VAT together are 270 + 22 = 292. Purchases do not reduce this field; they,
    // the credit and the interest are reflected in the amount due of 101.
    EXPECT_EQ(l->LiqTelDet().FieldByName("IVA_ESIGIBILE").AsCurrency(), Currency::FromInt(292));
    EXPECT_EQ(l->LiqTelDet().FieldByName("CREDITO_ANNO_PRECEDENTE").AsCurrency(), Currency::FromInt(16));
    EXPECT_EQ(l->LiqTelDet().FieldByName("IVA_VERSARE").AsCurrency(), Currency::FromInt(101));
    EXPECT_FALSE(l->btnStampa->Enabled()) << "a new communication is saved first";
    l->btnSalva->Click();
    EXPECT_TRUE(l->btnStampa->Enabled());

    // "Stampa": a cancelled dialog writes nothing; a chosen file gives the quarter's folder beside it.
    zel::testing::TempDir dir;
    auto dialoghi = std::make_shared<ScriptedFileDialogs>();
    // The answers are used in order: the first click gets a cancelled dialog and the second a
    // path. The chosen file name is arbitrary, because just its folder is used.
    dialoghi->Answers = {std::nullopt, (dir.Path() / "qualsiasi.xml").string()};
    SetFileDialogPort(dialoghi);
    l->btnStampa->Click();
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    l->btnStampa->Click();
    // The dialog port is process-wide, so it is reset as soon as the two clicks are done. The
    // local shared pointer keeps the recorded requests readable afterwards.
    SetFileDialogPort(nullptr);
    ASSERT_EQ(dialoghi->Asked.size(), 2u);
    EXPECT_EQ(dialoghi->Asked[0].FileName, "IT01234567890_LI_25101.xml");
    // Expected path: the folder of the chosen file, then a subfolder for the year and quarter,
    // then the name the program had proposed. The name picked in the dialog does not appear in it.
    const auto file = dir.Path() / "Iva 2025 1 Trim" / "IT01234567890_LI_25101.xml";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml.find("<iv:PartitaIVA>01234567890</iv:PartitaIVA>"), std::string::npos) << xml;
    // Amounts in the file use a comma and two decimals with no thousands separator, unlike the
    // figures shown in the windows.
    EXPECT_NE(xml.find("<iv:ImportoDaVersare>101,00</iv:ImportoDaVersare>"), std::string::npos);

    l->btnElimina->Click();
    EXPECT_EQ(domande, std::vector<std::string>{"Cancellare la liquidazione selezionata?"});
    EXPECT_EQ(l->Corrente(), 0);
    // Deleting the communication must take its detail rows with it. The count is read through
    // Valuta, so zero rows is an empty Currency.
    EXPECT_EQ(Valuta("SELECT COUNT(*) FROM LIQUIDAZIONE_TELEMATICA_DET"), Currency());
}

// The two years are separate databases whose keys can coincide. Last year gets an entry with key
// 9003, which the fixture already uses for this year's purchase, so a deletion on the wrong
// connection would show in the last check.
TEST_F(RegistriIva, AnEntryOfLastYearIsShownAndDeletedInItsOwnDatabase) {
    {
        zel::db::Connection c(azienda.Params(1));
        zel::db::Transaction t(c);
        t.Execute("INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, TSOGG) VALUES (9003, 77, '2024-03-05', '2024-03-05', 1)");
        t.Commit();
    }
    zelvora::TAmbientePrimaNota pn;
    pn.Record = a.Record;
    pn.Dialoghi.Avviso = a.Record.Avviso;
    // The single-entry window asks through its own environment, which has to be set before the
    // window is created. Its question is also recorded and answered yes.
    pn.Dialoghi.Domanda = [this](const std::string& t, const std::string&, const std::string&) {
        domande.push_back(t);
        return true;
    };
    zelvora::ImpostaAmbientePrimaNota(pn);
    zelvora::RegistraFinestraPrimaNotaSingola();
    auto* f = dynamic_cast<zelvora::TFPrimaNotaSingola*>(zelvora::CreaFinestraNuova("TFPrimaNotaSingola"));
    ASSERT_NE(f, nullptr);
    zelvora::IFinestraPrimaNotaSingola* i = f;
    // The key alone does not identify the entry; the connection parameters passed with it say
    // which year's database to read and later delete from.
    ASSERT_TRUE(i->Apri(9003, azienda.Params(1)));
    i->SetEtichetta("Scrittura di prima nota relativa a: 1 anni fa");
    f->Show();
    EXPECT_EQ(f->Editor().PN().Pn.NREG(), 77);
    EXPECT_EQ(f->TxT1->Caption(), "Scrittura di prima nota relativa a: 1 anni fa");
    // The window is opened on one given entry, so the button for moving to the next one is hidden.
    EXPECT_FALSE(f->NAV->seguente->Visible());
    f->NAV->cancella->Click();
    // The window closes itself after the deletion. The posted work has to run before the lookup
    // can find it gone.
    app.ProcessPosted();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFPrimaNotaSingola"), nullptr);
    zel::db::Connection c(azienda.Params(1));
    zel::db::Transaction t(c, zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement st(t, "SELECT COUNT(*) FROM PN WHERE ID_PN = 9003");
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.GetInt(0), 0);
    // This year's entry of the same key is untouched.
    EXPECT_EQ(Valuta("SELECT COUNT(*) FROM PN WHERE ID_PN = 9003"), Currency::FromInt(1));
}

// The card adds a virtual opening line as long as the new year has no opening entry of its own,
// and drops it afterwards. Otherwise the same balance could be counted twice, once virtually and
// once from the journal.
TEST_F(RegistriIva, TheAccountCardCarriesLastYearsBalanceUntilTheYearIsOpened) {
    CassaConAnnoPrecedente();
    Esegui({"INSERT INTO CCC (ID_CLI, RAG) VALUES (7001, 'Rossi Srl')",
            "INSERT INTO PN (ID_PN, NREG, DATREG, TSOGG, NSOGG, CAUSALE) VALUES (901, 5, '2025-02-03', 0, 7001, 'Incasso')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (901, 901, '421000', 'D', 25)"});
    zelvora::RegistraFinestraControlloSchedaContabile();
    auto* f = dynamic_cast<zelvora::TFControlloSchedaContabile*>(zelvora::CreaFinestraNuova("TFControlloSchedaContabile"));
    ASSERT_NE(f, nullptr);
    zelvora::IFinestraSchedaContabile* s = f;
    // Account and period are set before Apri, which reads the lines and builds the caption from
    // them.
    s->Imposta("421000", EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31));
    s->Apri();
    EXPECT_EQ(f->Caption(), "Scheda contabile: 421000-Cassa contanti dal:01/01/2025 al:31/12/2025");
    auto& cds = f->cds();
    // One virtual line plus the collection of 3 February. The virtual line comes first and carries
    // 100 - 40 = 60 in debit with nothing in credit.
    ASSERT_EQ(cds.RecordCount(), 2);
    cds.First();
    EXPECT_EQ(cds.FieldByName("CAUSALE").AsString(), "Apertura Virtuale");
    EXPECT_EQ(cds.FieldByName("DARE").AsCurrency(), Currency::FromInt(60));
    EXPECT_EQ(cds.FieldByName("AVERE").AsCurrency(), Currency());
    cds.Next();
    // The subject is resolved from the entry: type 0 with number 7001 leads to the customer of
    // that key, shown by name and as "Cliente".
    EXPECT_EQ(cds.FieldByName("SOGGETTO").AsString(), "Rossi Srl");
    EXPECT_EQ(cds.FieldByName("TIPO_SOGGETTO").AsString(), "Cliente");
    // Once the year has its opening entry (causal 5 on its first day) the card is the journal's alone.
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG) VALUES (900, 1, '2025-01-01', 5, 2)"});
    f->cxRefresh->Click();
    // The opening entry inserted here has no line on the cash account, so the count falls from 2
    // to 1. The mere presence of the entry switches the virtual line off, not an amount in it.
    EXPECT_EQ(f->cds().RecordCount(), 1);
    f->Close();
}

// A busy account's card opens on its first page: the footer is the whole period's
// from the start, the lines come in the card's order page after page with the same
// progressives as when read at once, and sorting reads the rest first.
TEST_F(RegistriIva, ACardReadPageByPageShowsTheWholePeriodsTotalsAndTheRunningBalanceOfEveryLine) {
    CassaConAnnoPrecedente();
    // Two entries on one day ordered by number (the unnumbered one first), one entry
    // with two of the account's lines keyed against their insertion, and an entry on
    // either side of the period.
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, CAUSALE) VALUES (811, 3, '2025-01-10', 'Tre')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8113, 811, '421000', 'D', 100)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8111, 811, '421000', 'A', 30)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, CAUSALE) VALUES (812, 1, '2025-01-10', 'Uno')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8121, 812, '421000', 'D', 50)",
            "INSERT INTO PN (ID_PN, DATREG, CAUSALE) VALUES (819, '2025-01-10', 'Senza numero')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8191, 819, '421000', 'D', 1)",
            "INSERT INTO PN (ID_PN, NREG, DATREG) VALUES (813, 7, '2025-02-01')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8131, 813, '421000', 'A', 20)",
            "INSERT INTO PN (ID_PN, NREG, DATREG) VALUES (814, 2, '2025-03-05')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8141, 814, '421000', 'D', 5.5)",
            "INSERT INTO PN (ID_PN, NREG, DATREG) VALUES (818, 4, '2025-06-30')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8181, 818, '421000', 'D', 12.25)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8182, 818, '580100', 'D', 1)",
            "INSERT INTO PN (ID_PN, NREG, DATREG) VALUES (816, 8, '2024-12-31')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8161, 816, '421000', 'D', 1000)",
            "INSERT INTO PN (ID_PN, NREG, DATREG) VALUES (817, 9, '2026-01-02')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8171, 817, '421000', 'A', 999)"});
    zelvora::RegistraFinestraControlloSchedaContabile();
    // The paging step is set before Apri, since that is the call that loads the first lines. An
    // empty step keeps the class's defaults, under which this small card is read at once.
    const auto apri = [](zelvora::TPassoSchedaContabile passo) {
        auto* f = dynamic_cast<zelvora::TFControlloSchedaContabile*>(zelvora::CreaFinestraNuova("TFControlloSchedaContabile"));
        f->Passo = passo;
        f->Imposta("421000", EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31));
        f->Apri();
        return f;
    };
    // Finds a column by its field name so the checks do not depend on the grid's column order.
    const auto colonna = [](zel::ui::TDBGrid& g, const std::string& campo) {
        for (int i = 0; i < g.ColumnCount(); ++i)
            if (g.Columns(i).FieldName == campo) return i;
        return -1;
    };
    // One card line reduced to what must match: its key, the progressive debit and credit, and the
    // running balance as displayed. The defaulted comparison lets whole cards be compared as
    // vectors.
    struct Riga {
        std::string id, pdare, pavere, saldo;
        bool operator==(const Riga&) const = default;
    };
    const auto righe = [&](zelvora::TFControlloSchedaContabile& f) {
        zel::ui::TDBGrid& g = *f.gSchedaContabile;
        std::vector<Riga> v;
        for (int r = 0; r < g.RowCount(); ++r)
            f.cds().ReadRow(r + 1, [&](const zel::db::Dataset& d) {
                v.push_back({d.FieldByName("ID_PNCONT").IsNull() ? "virtuale" : d.FieldByName("ID_PNCONT").AsString(),
                             d.FieldByName("PDARE").AsString(), d.FieldByName("PAVERE").AsString(),
                             g.CellText(r, colonna(g, "SLD"))});
            });
        return v;
    };
    // Collects the footer as text: the number of entry lines, the two totals and the final
    // balance.
    const auto piede = [&](zel::ui::TDBGrid& g) {
        std::vector<std::string> v;
        for (const char* c : {"ID_PN", "DARE", "AVERE", "SLD"}) v.push_back(g.FooterText(colonna(g, c)));
        return v;
    };

    // Read at once (few lines): the card's order and its progressives.
    auto* tutta = apri({});
    EXPECT_FALSE(tutta->gSchedaContabile->CanFetchMore());
    // On 10 January the unnumbered entry comes first, then number 1, then number 3 with its lines
    // by key, 8111 before 8113. The balance runs 60 + 1 = 61, + 50 = 111, - 30 = 81, + 100 = 181,
    // - 20 = 161, + 5,50 = 166,50, + 12,25 = 178,75. PDARE and PAVERE start after the virtual
    // line, so its 60 is not in them.
    const std::vector<Riga> attese = {{"virtuale", "", "", "60,00"},       {"8191", "1", "0", "61,00"},
                                      {"8121", "51", "0", "111,00"},       {"8111", "51", "30", "81,00"},
                                      {"8113", "151", "30", "181,00"},     {"8131", "151", "50", "161,00"},
                                      {"8141", "156,5", "50", "166,50"},   {"8181", "168,75", "50", "178,75"}};
    EXPECT_EQ(righe(*tutta), attese);
    const std::vector<std::string> totali = piede(*tutta->gSchedaContabile);
    // Seven lines are counted, without the virtual one, but its 60 is in the debit total: 168,75 +
    // 60 = 228,75. Less 50 in credit this gives 178,75, the last line's balance. The entries of 31
    // December 2024 and 2 January 2026 add nothing.
    EXPECT_EQ(totali, (std::vector<std::string>{"7", " 228,75", " 50,00", " 178,75"}));
    tutta->Close();
    app.ProcessPosted();

    // Two lines a page: the first page ends after the entry that reaches them.
    auto* f = apri({.Pagina = 2, .Poche = 0});
    zel::ui::TDBGrid& g = *f->gSchedaContabile;
    // The virtual line does not count towards the page: it is followed by the two single-line
    // entries 819 and 812, which makes three rows.
    EXPECT_EQ(g.RowCount(), 3);
    EXPECT_TRUE(g.CanFetchMore());
    EXPECT_EQ(piede(g), totali) << "the period's totals before its lines are read";
    EXPECT_TRUE(g.FetchMore());
    // The next page holds entry 811, whose two lines are kept together: 3 + 2 = 5 rows.
    EXPECT_EQ(g.RowCount(), 5) << "an entry's lines stay on one page";
    // FetchMore returns false once there is nothing left to read, which ends the loop. The body is
    // empty because the fetch is the whole work.
    while (g.FetchMore()) {
    }
    EXPECT_EQ(righe(*f), attese);
    EXPECT_EQ(piede(g), totali);

    // Sorting a card read in part reads the rest first: the running balance follows
    // the order shown, the footer does not move.
    f->cxRefresh->Click();
    ASSERT_TRUE(g.CanFetchMore());
    g.UserTitleClick(colonna(g, "DARE"));
    EXPECT_FALSE(g.CanFetchMore());
    ASSERT_EQ(g.RowCount(), 8);
    // In ascending debit order the lines without a debit come first. The running balance is worked
    // out again for that order: -30, then -30 - 20 = -50. The final 178,75 is the same in whatever
    // order the lines are added.
    EXPECT_EQ(g.CellText(0, colonna(g, "SLD")), "-30,00") << "the first credit line";
    EXPECT_EQ(g.CellText(1, colonna(g, "SLD")), "-50,00");
    EXPECT_EQ(g.CellText(7, colonna(g, "SLD")), "178,75");
    EXPECT_EQ(piede(g), totali);
    f->Close();
}

// "Schede contabili" through the main window's command, printing with the shipped
// card templates through the program's report host.
class SchedeContabili : public RegistriIva {
protected:
    void SetUp() override {
        RegistriIva::SetUp();
        namespace fs = std::filesystem;
        reportDir = (azienda.DataRoot() / "Report").string() + "/";
        fs::create_directories(reportDir);
        // The destination's parent folder is created first because the copy makes just the last
        // folder. Working on a copy lets a test delete a template without touching the shipped
        // one.
        fs::copy(fs::path(ZEL_VAT_REPORT_DIR) / "30-Schede contabili", reportDir + "30-Schede contabili");
        modulo.Amb = {&dati, nullptr, a.Record.Avviso, a.Record.Avviso};
        zelvora::TRepView::Porte porte;
        porte.Avviso = a.Record.Avviso;
        // The preview is recorded by title alone; its pages are not rendered here.
        porte.Anteprima = [this](std::shared_ptr<zel::report::PreparedReport>, const zelvora::TOpzioniAnteprima& o) {
            anteprime.push_back(o.Titolo);
        };
        // The PDF is converted while the callback still has it, with the layout kept so that
        // figures stay on the line of their description. The external pdftotext tool has to be
        // available.
        porte.Stampa = [this](const std::string& pdf, const std::string&, int) {
            stampe.push_back(zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText);
        };
        modulo.RepView = std::make_unique<zelvora::TRepView>(
            modulo.Amb, [this] { zelvora::TDatiReport d; d.ReportDir = reportDir; return d; }, porte);
        zelvora::ImpostaModuloReport(&modulo);
        // The invoice's 1770 to Rossi is 1220 + 550, against 1500 of revenue. The collection of
        // 770,25 leaves 999,75. Verdi has a line of its own, so that a print restricted to one
        // customer can be told from a print of both.
        Esegui({"INSERT INTO CCC (ID_CLI, N, RAG, URAG, CCON, PIVA, D) VALUES (7001, 7001, 'Rossi Srl', 'ROSSI SRL', '3000007001', '01234567890', 0)",
                "INSERT INTO CCC (ID_CLI, N, RAG, URAG, CCON, D) VALUES (7002, 7002, 'Verdi Spa', 'VERDI SPA', '3000007002', 0)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9101, 9001, '3000007001', 'D', 1770)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9102, 9001, '900101', 'A', 1500)",
                "INSERT INTO PN (ID_PN, NREG, DATREG, TSOGG, NSOGG, CAUSALE) VALUES (9010, 10, '2025-02-20', 0, 7001, 'Incasso fattura 1')",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9103, 9010, '3000007001', 'A', 770.25)",
                "INSERT INTO PN (ID_PN, NREG, DATREG, TSOGG, NSOGG, CAUSALE) VALUES (9011, 11, '2025-03-01', 0, 7002, 'Acconto Verdi')",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9104, 9011, '3000007002', 'A', 99)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9105, 9011, '900101', 'A', 12.5)"});
    }
    // The global report module points to a member of this fixture, so it is cleared before the
    // base class tears down the rest.
    void TearDown() override {
        zelvora::ImpostaModuloReport(nullptr);
        RegistriIva::TearDown();
    }
    // Goes through the main window's command, as a user would, and returns null if the window did
    // not open.
    zelvora::TFSchedeContabili* Apri() {
        auto* main = app.CreateForm<zelvora::TFormMain>();
        main->ApriFinestraNew("FSchedeContabili");
        return dynamic_cast<zelvora::TFSchedeContabili*>(zelvora::IstanzaFinestra("TFSchedeContabili"));
    }
    std::string reportDir;
    zelvora::TModuloReport modulo;
    std::vector<std::string> anteprime, stampe;
};

// Walks through the choices of the window in sequence: no account, one account, the customers, the
// sub-accounts, a period in the wrong order, a deleted template, and at last the card on screen.
// The sizes of stampe build on one another, so a print added or dropped in the middle shifts the
// later checks.
TEST_F(SchedeContabili, OneCustomersCardPrintsItsLinesWithTheRunningBalanceAndAllCardsPrintEveryAccount) {
    { std::FILE* ini = std::fopen((azienda.DataRoot() / "Res/Data.ini").c_str(), "w"); std::fclose(ini); }
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Schede contabili");
    EXPECT_EQ(f->Inizio->Text(), "01/01/2025");
    EXPECT_EQ(f->Fine->Text(), "31/12/2025");
    EXPECT_EQ(f->subdir, reportDir + "30-Schede contabili/");
    EXPECT_TRUE(f->Landscape->Checked());
    // No account yet: refused; the table view does nothing.
    f->BtnStampa->Click();
    EXPECT_EQ(risposte->testi, std::vector<std::string>{"Scegliere un sottoconto"});
    EXPECT_TRUE(stampe.empty());

    f->R().Edit();
    // The account is set through the edited record and not through a control. The label with the
    // account's name has to follow that change.
    f->R().FieldByName("CCO").SetValue(zel::db::Value(std::string("3000007001")));
    EXPECT_EQ(f->lblConto->Caption(), "3000007001 Rossi Srl");
    f->BtnStampa->Click();
    ASSERT_EQ(stampe.size(), 1u) << (risposte->testi.empty() ? "" : risposte->testi.back());
    const std::string& t = stampe[0];
    EXPECT_NE(t.find("Schede contabili Clienti"), std::string::npos) << t;
    EXPECT_NE(t.find("dal 01/01/2025 al 31/12/2025"), std::string::npos) << t;
    EXPECT_NE(t.find("Rossi Srl"), std::string::npos) << t;
    EXPECT_NE(t.find("Incasso fattura 1"), std::string::npos) << t;
    // 1770 in debit less the 770,25 collected.
    EXPECT_NE(t.find("999,75"), std::string::npos) << "the running balance after the collection\n" << t;
    EXPECT_EQ(t.find("Verdi Spa"), std::string::npos) << "one account only\n" << t;

    // All customers, in portrait; the table view is off.
    f->Filtra->SetItemIndex(1);
    EXPECT_FALSE(f->btnTabella->Enabled());
    EXPECT_TRUE(f->Soggetto->Visible());
    f->Protrait->Click();
    f->BtnVideo->Click();
    EXPECT_EQ(anteprime, std::vector<std::string>{"Schede contabili ClientiV"});
    f->BtnStampa->Click();
    ASSERT_EQ(stampe.size(), 2u);
    EXPECT_NE(stampe[1].find("Rossi Srl"), std::string::npos) << stampe[1];
    EXPECT_NE(stampe[1].find("Verdi Spa"), std::string::npos) << stampe[1];
    // By document number the layout is landscape.
    f->Ordina->Click();
    EXPECT_TRUE(f->Landscape->Checked());
    // With the document number order on, a click on portrait is turned back to landscape.
    f->Protrait->Click();
    EXPECT_TRUE(f->Landscape->Checked());

    // The sub-accounts, with a period that ends before its start: refused.
    f->Soggetto->SetItemIndex(2);
    f->Ordina->Click();
    // The end now falls before the start of 1 January 2025, so the print is refused with a
    // message. The date is put right two lines further on, as the following prints need it.
    f->Fine->SetText("31/12/2024");
    f->BtnStampa->Click();
    EXPECT_EQ(risposte->testi.back(), "La data iniziale è successiva alla data finale.");
    f->Fine->SetText("31/12/2025");
    f->BtnStampa->Click();
    ASSERT_EQ(stampe.size(), 3u) << risposte->testi.back();
    EXPECT_NE(stampe[2].find("Merci c/vendite"), std::string::npos) << stampe[2];
    // The revenue account collects 1500 from the invoice and 12,50 from the Verdi entry, printed
    // as 1.512,50.
    EXPECT_NE(stampe[2].find("1.512,50"), std::string::npos) << stampe[2];

    // A folder without the template: the message names it.
    std::filesystem::remove(f->subdir + "Schede contabili sottoconti.zrp");
    f->BtnStampa->Click();
    EXPECT_EQ(risposte->testi.back(), "Il report: " + f->subdir + "Schede contabili sottoconti.zrp non esiste !");

    // One account: the card opens on screen over the same period.
    f->Filtra->SetItemIndex(0);
    // The card's window class must be registered before the click that opens it.
    zelvora::RegistraFinestraControlloSchedaContabile();
    f->btnTabella->Click();
    auto* c = dynamic_cast<zelvora::TFControlloSchedaContabile*>(zelvora::IstanzaFinestra("TFControlloSchedaContabile"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Conto, "3000007001");
    // The invoice and its collection: two lines, with no virtual opening for this account.
    EXPECT_EQ(c->cds().RecordCount(), 2);
    c->Close();
    f->Close();
}

// "Ratei e Risconti" through the main window's command over a company's journal,
// printing the marked lines with the shipped template.
class Ratei : public SchedeContabili {
protected:
    void SetUp() override {
        SchedeContabili::SetUp();
        std::filesystem::copy(std::filesystem::path(ZEL_VAT_REPORT_DIR) / "50-Ratei e risconti",
                              reportDir + "50-Ratei e risconti");
        Esegui({"INSERT INTO FORN (ID_FOR, N, RAG, URAG, D) VALUES (7101, 7101, 'Assicura Spa', 'ASSICURA SPA', 0)",
                "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, TSOGG, NSOGG, CAUSALE) VALUES (9020, 20, '2025-01-10', '2025-01-10', 'P1', 1, 7101, 'Polizza incendio')",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA, DAL, AL) VALUES (9120, 9020, '900101', 'D', 1200, '2024-10-01', '2025-09-30')",
                "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, TSOGG, NSOGG, CAUSALE) VALUES (9021, 21, '2025-01-12', '2025-01-12', 'P2', 1, 7101, 'Polizza furto')",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA, DAL, AL) VALUES (9121, 9021, '900101', 'D', 1000, '2024-12-01', '2026-01-31')"});
    }
};

// Checks each kind's selection and the split by days, then that the marks decide what is printed.
// The kind is changed twice, and each count refers to the list loaded for the current kind.
TEST_F(Ratei, TheCommandListsTheKindsLinesWithTheirSharesAndPrintsOnlyTheMarkedOnes) {
    auto* main = app.CreateForm<zelvora::TFormMain>();
    main->ApriFinestraNew("FRatei");
    auto* f = dynamic_cast<zelvora::TFRatei*>(zelvora::IstanzaFinestra("TFRatei"));
    ASSERT_NE(f, nullptr) << (risposte->testi.empty() ? "" : risposte->testi.back());
    EXPECT_EQ(f->Caption(), "Ratei e Risconti");
    EXPECT_EQ(f->CartellaReport, reportDir + "50-Ratei e risconti/");
    EXPECT_EQ(f->cbNomeReport->Text(), "Ratei e risconti.zrp");
    // "Ratei Attivi": no credit line starts before the year.
    EXPECT_EQ(f->Tipo->ItemIndex(), 0);
    EXPECT_EQ(f->RR().RecordCount(), 0);
    EXPECT_EQ(f->Colonna("Cifra3")->Title, "Rateo");
    EXPECT_EQ(f->Colonna("Cifra2")->Title, "Risconto");

    f->Tipo->SetItemIndex(1);
    // The handler is called directly after setting the index, so the list is reloaded for the new
    // kind before it is read.
    f->TipoPropertiesChange();
    ASSERT_EQ(f->RR().RecordCount(), 2);
    // Moves the cursor to the fire policy, whose values the next lines read from the current
    // record.
    ASSERT_TRUE(f->RR().Locate("ID_PN", zel::db::Value(9020)));
    EXPECT_EQ(f->RR().FieldByName("G3").AsInteger(), 92);
    // The policy runs 365 days, 92 of them in 2024 (31 + 30 + 31). 1200 x 92 / 365 = 302,47
    // belongs to last year, and 1200 - 302,47 = 897,53 to this one. Raw values carry four
    // decimals, so 302,47 is 3024700.
    EXPECT_EQ(f->RR().FieldByName("Cifra3").AsCurrency(), Currency::FromRaw(3024700));
    EXPECT_EQ(f->RR().FieldByName("Cifra1").AsCurrency(), Currency::FromRaw(8975300));
    EXPECT_EQ(f->RR().FieldByName("Soggetto").AsString(), "Assicura Spa");
    // A lambda called on the spot, so that the column's position can be searched for and still be
    // kept as a constant.
    const int g3 = [&] { for (int i = 0; i < f->gRatei->ColumnCount(); ++i) if (f->gRatei->Columns(i).FieldName == "G3") return i; return -1; }();
    ASSERT_GE(g3, 0);
    EXPECT_NE(f->gRatei->CellStyle(0, g3).Color, clNone) << "the days before the year are highlighted for accruals";

    f->BtnStampa->Click();
    ASSERT_EQ(stampe.size(), 1u) << (risposte->testi.empty() ? "" : risposte->testi.back());
    EXPECT_NE(stampe[0].find("Ratei Passivi"), std::string::npos) << stampe[0];
    EXPECT_NE(stampe[0].find("Polizza incendio"), std::string::npos) << stampe[0];
    EXPECT_NE(stampe[0].find("302,47"), std::string::npos) << stampe[0];
    // The theft policy runs 427 days (31 + 365 + 31), of which 31 are in 2024: 1000 x 31 / 427 =
    // 72,60. With 302,47 the account's total is 375,07.
    EXPECT_NE(stampe[0].find("72,60"), std::string::npos) << stampe[0];
    EXPECT_NE(stampe[0].find("375,07"), std::string::npos) << "the account's total of the accrued shares\n" << stampe[0];

    // The header clears every mark: the print has no lines; a second click marks them again.
    f->gRateiSTAMPAHeaderClick();
    // A mark is stored as 1 or 0, so the sum of the column is the number of marked lines: first 0,
    // then 2 after the second click.
    EXPECT_EQ(f->RR().SumCurrency("STAMPA"), Currency());
    f->BtnStampa->Click();
    ASSERT_EQ(stampe.size(), 2u);
    EXPECT_EQ(stampe[1].find("Polizza"), std::string::npos) << stampe[1];
    f->gRateiSTAMPAHeaderClick();
    EXPECT_EQ(f->RR().SumCurrency("STAMPA"), Currency::FromRaw(2 * Currency::Scale));

    // "Risconti Attivi": only the line running into next year, its share after the year.
    f->Tipo->SetItemIndex(2);
    f->TipoPropertiesChange();
    ASSERT_EQ(f->RR().RecordCount(), 1);
    // The share after the year is again 31 days of 427, 72,60. This year keeps what is left once
    // both ends are removed: 1000 - 72,60 - 72,60 = 854,80.
    EXPECT_EQ(f->RR().FieldByName("Cifra2").AsCurrency(), Currency::FromRaw(726000));
    EXPECT_EQ(f->RR().FieldByName("Cifra1").AsCurrency(), Currency::FromRaw(8548000));

    // A template that is gone: the message, nothing printed.
    std::filesystem::remove(f->CartellaReport + "Ratei e risconti.zrp");
    f->BtnAnteprima->Click();
    EXPECT_EQ(risposte->testi.back(), "Il report selezionato non esiste !\nSelezionane un altro");
    EXPECT_TRUE(anteprime.empty());

    // "N° conto" opens the account card of the line's account.
    zelvora::RegistraFinestraControlloSchedaContabile();
    f->gRateiCCOPropertiesButtonClick();
    auto* c = dynamic_cast<zelvora::TFControlloSchedaContabile*>(zelvora::IstanzaFinestra("TFControlloSchedaContabile"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Conto, "900101");
    c->Close();
    f->Close();
}

// "Bilanci" through the main window's command, printing a small journal with the
// shipped balance-sheet templates through the program's report host.
class Bilanci : public SchedeContabili {
protected:
    void SetUp() override {
        SchedeContabili::SetUp();
        std::filesystem::copy(std::filesystem::path(ZEL_VAT_REPORT_DIR) / "43-Bilanci", reportDir + "43-Bilanci");
        // Must come first: it removes the lines put in by the base fixtures, so that the balance
        // contains just the sale. The 1220 on the bank equals 1000 of revenue plus 220 of VAT.
        Esegui({"DELETE FROM PNCONT",
                // The firm's own sub-account, classified nowhere yet, beside the template's bank and revenue.
                "INSERT INTO PDC_IT (CCO, DES) VALUES ('269900', 'Erario c/iva Bilancio')",
                "INSERT INTO PN (ID_PN, NREG, DATREG, CAUSALE) VALUES (9201, 21, '2025-03-10', 'Vendita')",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9201, 9201, '420001', 'D', 1220)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9202, 9201, '900101', 'A', 1000)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9203, 9201, '269900', 'A', 220)"});
    }
    zelvora::TFBilanci* ApriBilanci() {
        auto* main = app.CreateForm<zelvora::TFormMain>();
        main->ApriFinestraNew("FBilanci");
        return dynamic_cast<zelvora::TFBilanci*>(zelvora::IstanzaFinestra("TFBilanci"));
    }
    // The printed line that holds `testo`.
    static std::string Riga(const std::string& pdf, const std::string& testo) {
        const auto i = pdf.find(testo);
        if (i == std::string::npos) return {};
        const auto a = pdf.rfind('\n', i), b = pdf.find('\n', i);
        // For "a\nTotali 5\nb" the text is found at 2 and the line breaks at 1 and 10, so 8
        // characters from position 2 give "Totali 5". On the first line a is npos, and the
        // unsigned b - a - 1 wraps round to b, the right length.
        return pdf.substr(a == std::string::npos ? 0 : a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    }
};

// Two parts in sequence: the balances that need no classification, and then the European one,
// which is refused for this year's account, then for last year's, and is printed once both are
// classified.
TEST_F(Bilanci, TheProgressiveBalanceBalancesTheBookJoinsItsPartsAndTheEuropeanOneWaitsForTheClassification) {
    { std::FILE* ini = std::fopen((azienda.DataRoot() / "Res/Data.ini").c_str(), "w"); std::fclose(ini); }
    auto* f = ApriBilanci();
    ASSERT_NE(f, nullptr) << (risposte->testi.empty() ? "" : risposte->testi.back());
    EXPECT_EQ(f->Caption(), "Bilanci");
    EXPECT_EQ(f->BilDal->Text(), "01/01/2025");
    EXPECT_EQ(f->BilAl->Text(), "31/12/2025");
    EXPECT_EQ(f->SubDir, reportDir + "43-Bilanci/");
    EXPECT_EQ(f->TipoBil->ItemIndex(), 0);
    EXPECT_EQ(f->TipoBilancio->Text(), "Sottoconto");
    EXPECT_TRUE(f->TipoBilancio->Enabled());

    f->BtnStampa->Click();
    ASSERT_EQ(stampe.size(), 1u) << (risposte->testi.empty() ? "" : risposte->testi.back());
    const std::string& t = stampe[0];
    EXPECT_NE(t.find("Bilancio progressivo"), std::string::npos) << t;
    EXPECT_NE(t.find("livello Sottoconto"), std::string::npos) << t;
    EXPECT_NE(Riga(t, "Banca c/c").find("1.220,00"), std::string::npos) << t;
    // A balance in credit is printed with a minus sign.
    EXPECT_NE(Riga(t, "Merci c/vendite").find("-1.000,00"), std::string::npos) << t;
    // Debit equals credit, and the result of the period.
    const std::string totali = Riga(t, "Totali");
    EXPECT_NE(totali.find("1.220,00"), std::string::npos) << t;
    // Searches again from just after the first match, so that two separate columns, debit and
    // credit, must both show 1.220,00.
    EXPECT_NE(totali.find("1.220,00", totali.find("1.220,00") + 1), std::string::npos) << t;
    // The 8 is the length of "1.220,00". Without skipping it, the search would match the "0,00" at
    // the end of that very figure and not the difference column.
    EXPECT_NE(totali.find("0,00", totali.rfind("1.220,00") + 8), std::string::npos) << t;
    // The result is 1000 and not 1220, because the VAT is owed and is not revenue.
    EXPECT_NE(Riga(t, "Risultato d'esercizio").find("1.000,00"), std::string::npos) << t;

    // The inventory book: its two parts in one document; the level stays on.
    f->TipoBil->SetItemIndex(5);
    EXPECT_TRUE(f->TipoBilancio->Enabled());
    f->BtnVideo->Click();
    EXPECT_EQ(anteprime, std::vector<std::string>{"Libro inventari 1"});
    f->BtnStampa->Click();
    ASSERT_EQ(stampe.size(), 2u);
    EXPECT_NE(stampe[1].find("Banca c/c"), std::string::npos) << stampe[1];
    EXPECT_NE(stampe[1].find("Libro degli inventari - Conto economico"), std::string::npos) << stampe[1];
    EXPECT_NE(stampe[1].find("Merci c/vendite"), std::string::npos) << stampe[1];

    // A date that does not read is refused.
    f->BilAl->SetText("31/13/2025");
    f->BtnStampa->Click();
    EXPECT_EQ(risposte->testi.back(), "Inserire una data valida.");
    f->BilAl->SetText("31/12/2025");

    // A classification chooses the European balance sheet, which has no level.
    f->Classificazione->UserSelect(1);
    EXPECT_EQ(f->TipoBil->ItemIndex(), 2);
    f->TipoBil->SetItemIndex(0);
    f->Classificazione->UserSelect(0);
    // Going back to the first classification chooses the European balance sheet again, although
    // another kind was set in between. Level selection is off for it.
    EXPECT_EQ(f->TipoBil->ItemIndex(), 2);
    EXPECT_FALSE(f->TipoBilancio->Enabled());
    // Emptied so that the next check can compare the complete list of messages raised by this one
    // print.
    risposte->testi.clear();
    f->BtnStampa->Click();
    EXPECT_EQ(stampe.size(), 2u) << "nothing printed with an account unclassified";
    EXPECT_EQ(risposte->testi, (std::vector<std::string>{zelvora::PromemoriaClassificazione, zelvora::MsgRipetereStampa}));
    EXPECT_EQ(f->Pagine->ActivePage(), f->Pagina2);
    EXPECT_EQ(f->lblClassificazione->Caption(), "Classificazione sottoconti anno in corso");
    // Of the three accounts in the sale just 269900 is listed, as the other two already have their
    // classification in the template.
    ASSERT_EQ(f->BIL().RecordCount(), 1);
    EXPECT_EQ(f->BIL().FieldByName("CCOPROG").AsString(), "269900");
    // The user classifies it on the page (a debt, row D.9+) and prints again.
    f->BIL().Edit();
    f->BIL().FieldByName("CLASSIFICAZIONE").SetValue(zel::db::Value(100));
    // Posting the row is what saves it: the chart of accounts is read right after, with no save
    // button pressed.
    f->BIL().Post();
    EXPECT_EQ(f->gBIL->CellText(0, 2), "D.9+  Debiti verso imprese controllate esigibili oltre l'esercizio successivo") << "the row shown by code and description";
    EXPECT_EQ(Valuta("SELECT RICLD FROM PDC_IT WHERE CCO = '269900'"), Currency::FromInt(100));
    // Last year's cash, unclassified in last year's chart: the list is last year's, saved there.
    auto annoPrima = [this](const std::string& sql) {
        zel::db::Connection c(azienda.Params(1));
        zel::db::Transaction t(c);
        zel::db::Statement st(t, sql);
        st.Execute();
        const Currency v = st.HasResultSet() && st.Next() && !st.IsNull(0) ? st.GetCurrency(0) : Currency();
        t.Commit();
        return v;
    };
    annoPrima("INSERT INTO PDC_IT (CCO, DES) VALUES ('259900', 'Cassa Bilancio')");  // the firm's own, unclassified
    annoPrima("INSERT INTO PN (ID_PN, NREG, DATREG, CAUSALE) VALUES (9301, 1, '2024-05-01', 'Vendita')");
    annoPrima("INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9301, 9301, '259900', 'D', 50)");
    annoPrima("INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9302, 9301, '900101', 'A', 50)");
    // Back to the first page, so that the check on the active page below shows that this print,
    // and not the previous one, moved to the classification page.
    f->Pagine->SetActivePage(f->Pagina1);
    f->BtnStampa->Click();
    EXPECT_EQ(stampe.size(), 2u);
    EXPECT_EQ(f->Pagine->ActivePage(), f->Pagina2);
    EXPECT_EQ(f->lblClassificazione->Caption(), "Classificazione sottoconti anno precedente");
    ASSERT_EQ(f->BIL().RecordCount(), 1);
    EXPECT_EQ(f->BIL().FieldByName("CCOPROG").AsString(), "259900");
    f->BIL().Edit();
    f->BIL().FieldByName("CLASSIFICAZIONE").SetValue(zel::db::Value(68));
    f->BIL().Post();
    EXPECT_EQ(annoPrima("SELECT RICLD FROM PDC_IT WHERE CCO = '259900'"), Currency::FromInt(68));
    // This year's chart has no account 259900, so the query finds no row and Valuta gives zero.
    // The classification went to last year's database alone.
    EXPECT_EQ(Valuta("SELECT RICLD FROM PDC_IT WHERE CCO = '259900'"), Currency());
    f->BtnStampa->Click();
    ASSERT_EQ(stampe.size(), 3u) << risposte->testi.back();
    // SALDOP holds last year's figures and SALDO this year's: 50 from the 2024 sale here, 1220 and
    // 1000 from the sale of March 2025 further down.
    EXPECT_EQ(Valuta("SELECT SALDOP FROM BIL WHERE ORDINAMENTO = 64"), Currency::FromInt(50));
    EXPECT_EQ(Valuta("SELECT SALDOP FROM BIL WHERE ORDINAMENTO = 415"), Currency::FromInt(50));
    const std::string& ue = stampe[2];
    EXPECT_NE(ue.find("Bilancio IV direttiva CEE"), std::string::npos) << ue;
    EXPECT_EQ(Valuta("SELECT SALDO FROM BIL WHERE ORDINAMENTO = 70"), Currency::FromInt(1220)) << ue;
    EXPECT_EQ(Valuta("SELECT SALDO FROM BIL WHERE ORDINAMENTO = 125"), Currency::FromInt(1220));
    EXPECT_EQ(Valuta("SELECT SALDO FROM BIL WHERE ORDINAMENTO = 85"), Currency::FromInt(1000));
    EXPECT_EQ(Valuta("SELECT SALDO FROM BIL WHERE ORDINAMENTO = 415"), Currency::FromInt(1000));
    EXPECT_NE(ue.find("1.220,00"), std::string::npos) << ue;
    EXPECT_NE(ue.find("1.000,00"), std::string::npos) << ue;
    EXPECT_NE(ue.find("220,00"), std::string::npos) << ue;

    // A folder without the template: the message names it.
    std::filesystem::remove(f->SubDir + "Bilancio IV direttiva CEE.zrp");
    f->BtnStampa->Click();
    EXPECT_EQ(risposte->testi.back(), "Il report: " + f->SubDir + "Bilancio IV direttiva CEE.zrp non esiste !");
    f->Close();
}

// Covers the kinds the previous test leaves out, with a table of kind and expected texts. The
// added entries keep the revenue unchanged, so the result is still 1000, and give one open
// customer and one open supplier.
TEST_F(Bilanci, EveryOtherKindPrintsItsTemplateOverTheSameJournal) {
    { std::FILE* ini = std::fopen((azienda.DataRoot() / "Res/Data.ini").c_str(), "w"); std::fclose(ini); }
    // A customer and a supplier with open accounts, beside the sale.
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, CAUSALE) VALUES (9202, 22, '2025-04-10', 'Fattura')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9204, 9202, '3000007001', 'D', 610)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9205, 9202, '420001', 'A', 610)",
            "INSERT INTO FORN (ID_FOR, N, RAG, URAG, CCON, D) VALUES (7101, 7101, 'Bianchi Forniture', 'BIANCHI FORNITURE', '7000007101', 0)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, CAUSALE) VALUES (9203, 23, '2025-04-11', 'Acquisto')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9206, 9203, '420001', 'D', 90)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9207, 9203, '7000007101', 'A', 90)"});
    auto* f = ApriBilanci();
    ASSERT_NE(f, nullptr);
    // The index in the window's list of kinds, and texts that must all appear in that print. The
    // bank's 700,00 is 1220 - 610 + 90, after the two entries added above.
    struct Caso {
        int tipo;
        std::vector<std::string> attesi;
    } casi[] = {
        {1, {"Bilancio a sezioni contrapposte", "Attività", "Banca c/c", "700,00", "Passività", "Erario",
             "Ricavi", "1.000,00", "Risultato d'esercizio"}},
        {3, {"Scoperto clienti", "Rossi Srl", "610,00"}},
        {4, {"Scoperto fornitori", "Bianchi Forniture", "90,00"}},
        {6, {"Bilancio fiscale", "Stato patrimoniale", "Conto economico", "Merci c/vendite", "1.000,00"}},
        {7, {"Studi di settore", "Merci c/vendite", "1.000,00"}},
    };
    for (const Caso& c : casi) {
        f->TipoBil->SetItemIndex(c.tipo);
        // The count is taken before the click, so the check holds wherever the case stands in the
        // table and an old print cannot be taken for the new one.
        const std::size_t prima = stampe.size();
        f->BtnStampa->Click();
        ASSERT_EQ(stampe.size(), prima + 1) << c.tipo << " " << (risposte->testi.empty() ? "" : risposte->testi.back());
        for (const std::string& a : c.attesi) EXPECT_NE(stampe.back().find(a), std::string::npos) << a << "\n" << stampe.back();
    }
    // The customers' balance lists only the open customers.
    f->TipoBil->SetItemIndex(3);
    f->BtnStampa->Click();
    EXPECT_EQ(stampe.back().find("Bianchi Forniture"), std::string::npos) << stampe.back();
    f->Close();
}

// Needs no window and no database, so it uses no fixture. The clause begins with a space because
// it is meant to follow a query, and it is empty when no register type is set. Document numbers
// are text: padding with zeros to 20 characters puts '2' before '10', which plain text order would
// not.
TEST(OrdineRegistro, ByRegisterType) {
    using zelvora::TRegIva;
    EXPECT_EQ(zelvora::OrdineRegistro(TRegIva::riNone), "");
    EXPECT_EQ(zelvora::OrdineRegistro(TRegIva::riAcquisti), " Order By DATREG,NPROT");
    EXPECT_EQ(zelvora::OrdineRegistro(TRegIva::riCorrispettivi), " Order By DATREG");
    EXPECT_EQ(zelvora::OrdineRegistro(TRegIva::riSplitPayment), " Order By DATREG,LPAD(NDOCALFA, 20, '0')");
}

}  // namespace

// "Stampe definitive" of "Iva periodica" through the main window's command, with
// the shipped VAT templates printed by the program's report host and read back.
class StampeDefinitiveIva : public RegistriIva {
protected:
    void SetUp() override {
        RegistriIva::SetUp();
        namespace fs = std::filesystem;
        reportDir = (azienda.DataRoot() / "Report").string() + "/";
        fs::create_directories(reportDir);
        fs::copy(fs::path(ZEL_VAT_REPORT_DIR) / "41-Obblighi iva", reportDir + "41-Obblighi iva");
        modulo.Amb = {&dati, nullptr, a.Record.Avviso, a.Record.Avviso};
        zelvora::TRepView::Porte porte;
        porte.Avviso = a.Record.Avviso;
        // The preview is read back as its PDF, then closed by the user.
        porte.Anteprima = [this](std::shared_ptr<zel::report::PreparedReport> p, const zelvora::TOpzioniAnteprima& o) {
            // The temporary folder has to live until pdftotext has read the file; both disappear
            // at the end of the callback.
            zel::testing::TempDir d;
            const std::string pdf = (d.Path() / "anteprima.pdf").string();
            zel::report::WritePdf(*p, pdf);
            anteprime.push_back(zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText);
            // Stands for the user closing the preview. The question whether the print went well
            // comes at that point, so the text is stored first and the callback called last.
            if (o.Chiusa) o.Chiusa();
        };
        porte.Stampa = [this](const std::string& pdf, const std::string&, int) {
            stampe.push_back(zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText);
        };
        modulo.RepView = std::make_unique<zelvora::TRepView>(
            modulo.Amb, [this] { zelvora::TDatiReport d; d.ReportDir = reportDir; return d; }, porte);
        zelvora::ImpostaModuloReport(&modulo);
        // The firm's own second sales register, on its own protocol, holds January's first invoice.
        Esegui({"UPDATE REGISTRI_IVA_OPZIONI SET REGIME_IVA = 'M', STAMPA_REGISTRI = 'M', STAMPA_LIQUIDAZIONE = 1",
                "INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO, NPROT, P_NPROT) VALUES (91, 'Vendite Q', 2, 2, 91)",
                "UPDATE PN SET RIVA = 91 WHERE ID_PN = 9001",
                "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, ID_CAUS) VALUES (9011, 11, '2025-01-20', '2025-01-20', 'V1', 1, 1, 0, 1)",
                "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9011, 9011, 7, 100, 22, 122)"});
    }
    // Clears the global pointer to this fixture's report module before the common teardown.
    void TearDown() override {
        zelvora::ImpostaModuloReport(nullptr);
        RegistriIva::TearDown();
    }
    // Focuses the row of register `reg` of the month `mese`.
    static void Vai(zelvora::TFRegistriIva* f, int reg, int mese) {
        auto& p = f->PAGINE();
        for (p.First(); !p.Eof(); p.Next())
            if (p.FieldByName("ID_REG").AsInteger() == reg && zel::MonthOf(p.FieldByName("DAL").AsDateTime()) == mese) return;
        ADD_FAILURE() << "no row " << reg << " of month " << mese;
    }
    // Gives -1 when there is no row or the value is NULL, so a stored 0 can be told from nothing
    // at all.
    std::int64_t Intero(const std::string& sql) {
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(t, sql);
        return st.Next() && !st.IsNull(0) ? st.GetInt64(0) : -1;
    }
    std::string reportDir;
    zelvora::TModuloReport modulo;
    std::vector<std::string> anteprime, stampe;
};

// Goes through January's final prints in the order the window imposes: both sales registers, then
// the settlement. After each one it checks the page numbers, the state of the entries and which
// row may be printed next. The reprint and the regeneration at the end rely on those recorded
// prints.
TEST_F(StampeDefinitiveIva, JanuarysSalesOneEndingOnPageTwelveStartsTheSettlementOnThirteen) {
    { std::FILE* ini = std::fopen((azienda.DataRoot() / "Res/Data.ini").c_str(), "w"); std::fclose(ini); }
    auto* main = app.CreateForm<zelvora::TFormMain>();
    main->ApriFinestraNew("FRegistriIva");
    auto* f = dynamic_cast<zelvora::TFRegistriIva*>(zelvora::IstanzaFinestra("TFRegistriIva"));
    ASSERT_NE(f, nullptr);
    f->cxPc->SetActivePage(f->tsStampe);
    // January: the template's sales register, Vendite Q and the settlement; then one register and the settlement a month.
    ASSERT_EQ(f->grdPAGINE->RowCount(), 7);
    EXPECT_EQ(f->grdPAGINE->CellText(0, 1), "Registro IVA vendite");
    EXPECT_EQ(f->grdPAGINE->CellText(2, 1), "LIQUIDAZIONE");
    EXPECT_EQ(f->grdPAGINE->CellText(0, 0), "Gennaio");
    EXPECT_EQ(f->grdPAGINE->CellText(0, 6), "No");
    EXPECT_TRUE(f->btnStampaDef->Enabled());
    EXPECT_FALSE(f->btnRistampa->Enabled());

    // Register 1 continues on page 12, set by hand; closing while editing is refused.
    Vai(f, 1, 1);
    risposte->passo = [&](TForm& form) {
        auto* m = dynamic_cast<zelvora::TFRegistroIvaPaginaManuale*>(&form);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Caption(), "Cambia numero pagina");
        EXPECT_TRUE(m->INIZIO_PAG->ReadOnly());
        EXPECT_FALSE(m->btnSalva->Enabled());
        m->btnModifica->Click();
        m->INIZIO_PAG->UserSetText("12");
        // The attempt to close is refused while the page is being edited, and the form stays
        // usable: the save that follows still works on it.
        m->Close();
        EXPECT_EQ(risposte->testi.back(), "Salvare le modifiche prima di chiudere la finestra !");
        m->btnSalva->Click();
    };
    f->btnCambiaPagine->Click();
    risposte->passo = nullptr;
    EXPECT_EQ(Intero("SELECT INIZIO_PAG FROM REGISTRI_IVA_PAGINE WHERE ID_REG = 1"), 12);

    f->btnStampaDef->Click();
    ASSERT_EQ(stampe.size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_NE(stampe[0].find("Pagina 2025/12"), std::string::npos) << stampe[0];
    EXPECT_NE(stampe[0].find("Registro iva Registro IVA vendite"), std::string::npos) << stampe[0];
    EXPECT_NE(stampe[0].find("122,00"), std::string::npos) << stampe[0];
    EXPECT_EQ(stampe[0].find("provvisoria"), std::string::npos) << stampe[0];
    EXPECT_EQ(stampe[0].find("Vendite Q"), std::string::npos) << "one printing register\n" << stampe[0];
    EXPECT_EQ(domande.back(), "La stampa/anteprima è andata a buon fine?");
    // One page starting at 12 also ends at 12. That moves the start of January's settlement to 13,
    // which is recorded at once, before the second register is printed.
    EXPECT_EQ(Intero("SELECT FINE_PAG FROM REGISTRI_IVA_PAGINE WHERE ID_REG = 1 AND DEFINITIVO = 1"), 12);
    EXPECT_EQ(Intero("SELECT INIZIO_PAG FROM REGISTRI_IVA_PAGINE WHERE ID_REG = 999 AND EXTRACT(MONTH FROM DAL) = 1"), 13);
    // The printed register's entry goes to 1, while the entry of the other sales register stays at
    // 0.
    EXPECT_EQ(Intero("SELECT STAMIVA FROM PN WHERE ID_PN = 9011"), 1);
    EXPECT_EQ(Intero("SELECT STAMIVA FROM PN WHERE ID_PN = 9001"), 0);
    EXPECT_FALSE(f->btnStampaDef->Enabled()) << "the printed row only reprints";
    EXPECT_TRUE(f->btnRistampa->Enabled());

    // The settlement waits for Vendite Q.
    Vai(f, 999, 1);
    EXPECT_FALSE(f->btnStampaDef->Enabled());
    Vai(f, 91, 1);
    ASSERT_TRUE(f->btnStampaDef->Enabled());
    f->btnStampaDef->Click();
    ASSERT_EQ(stampe.size(), 2u);
    // The line break after the number matters: without it, "2025/1" would also match 2025/12.
    // Register 91 has its own numbering and starts from 1.
    EXPECT_NE(stampe[1].find("Pagina 2025/1\n"), std::string::npos) << stampe[1];
    // The moved invoice in full: 1220 + 550.
    EXPECT_NE(stampe[1].find("1.770,00"), std::string::npos) << stampe[1];

    // The settlement through its preview: the carried credit typed before it, the question when it closes.
    Vai(f, 999, 1);
    ASSERT_TRUE(f->btnAnteprimaDef->Enabled());
    bool dialogo = false;
    risposte->passo = [&](TForm& form) {
        auto* d = dynamic_cast<zelvora::TFRegistriIvaStampaDefinitiva*>(&form);
        ASSERT_NE(d, nullptr);
        dialogo = true;
        EXPECT_EQ(d->Caption(), "Liquidazione iva");
        d->CREDITO_PREC->UserSetText("10");
        // 292 of sales VAT less the credit of 10, with no interest added for a monthly settlement.
        EXPECT_EQ(d->IVA_PAGARE->Text(), "282,00");
        d->btnChiudi->Click();
    };
    f->btnAnteprimaDef->Click();
    risposte->passo = nullptr;
    EXPECT_TRUE(dialogo);
    ASSERT_EQ(anteprime.size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_NE(anteprime[0].find("Pagina 2025/13"), std::string::npos) << anteprime[0];
    EXPECT_NE(anteprime[0].find("282,00"), std::string::npos) << anteprime[0];
    EXPECT_EQ(Valuta("SELECT CREDITO_PREC FROM LIQUIDAZIONE_IVA WHERE DAL = '2025-01-01' AND AL = '2025-01-31'"), Currency::FromInt(10));
    // The settlement takes page 13 alone, so February's starts on 14. The second register, printed
    // in between on its own numbering, has not changed this.
    EXPECT_EQ(Intero("SELECT FINE_PAG FROM REGISTRI_IVA_PAGINE WHERE ID_REG = 999 AND DEFINITIVO = 1"), 13);
    EXPECT_EQ(Intero("SELECT INIZIO_PAG FROM REGISTRI_IVA_PAGINE WHERE ID_REG = 999 AND EXTRACT(MONTH FROM DAL) = 2"), 14);
    // With January settled, February's register of takings is opened for printing.
    EXPECT_EQ(Intero("SELECT ABILITA FROM REGISTRI_IVA_PAGINE WHERE ID_REG = 3"), 1);
    // The minimum of the two entries proves that both registers' invoices moved on to 2, not just
    // one.
    EXPECT_EQ(Intero("SELECT MIN(STAMIVA) FROM PN WHERE ID_PN IN (9001, 9011)"), 2);

    // A reprint asks nothing and records nothing.
    const std::size_t chieste = domande.size();
    Vai(f, 1, 1);
    f->btnRistampa->Click();
    // The reprint goes to the preview. Neither the questions nor the start page of the settlement
    // change.
    EXPECT_EQ(anteprime.size(), 2u);
    EXPECT_EQ(domande.size(), chieste);
    EXPECT_EQ(Intero("SELECT INIZIO_PAG FROM REGISTRI_IVA_PAGINE WHERE ID_REG = 999 AND EXTRACT(MONTH FROM DAL) = 1"), 13);

    // Regenerating starts the year over.
    f->btnRigeneraRegistri->Click();
    EXPECT_EQ(domande.back(), "Vuoi eseguire la ristampa dell'IVA ?");
    // Regenerating removes the final state from pages and entries alike, and the seven rows are
    // built again.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM REGISTRI_IVA_PAGINE WHERE DEFINITIVO = 1"), 0);
    EXPECT_EQ(Intero("SELECT MAX(STAMIVA) FROM PN"), 0);
    EXPECT_EQ(f->grdPAGINE->RowCount(), 7);
    f->Close();
}

// Provisional prints follow the period chosen in the selector and can be repeated freely. The same
// print is reached from two sets of buttons, and both must give the same message once the template
// has been removed.
TEST_F(StampeDefinitiveIva, TheProvisionalRegisterPrintsThePeriodChosen) {
    auto* f = dynamic_cast<zelvora::TFRegistriIva*>(zelvora::CreaFinestraUnaVolta("TFRegistriIva"));
    ASSERT_NE(f, nullptr);
    f->cxDate->SetItemIndex(Voce(f, 'M', EncodeDate(2025, 1, 1)));
    f->btnStampaREG->Click();
    ASSERT_EQ(stampe.size(), 1u) << (risposte->testi.empty() ? "" : risposte->testi.back());
    EXPECT_NE(stampe[0].find("stampa provvisoria"), std::string::npos) << stampe[0];
    EXPECT_NE(stampe[0].find("Pagina 2025/1"), std::string::npos) << stampe[0];
    // The selector's own buttons do the same.
    f->btnRegistriStampa->Click();
    ASSERT_EQ(stampe.size(), 2u);
    EXPECT_NE(stampe[1].find("Pagina 2025/1"), std::string::npos) << stampe[1];
    f->btnRegistriVideo->Click();
    ASSERT_EQ(anteprime.size(), 1u);
    EXPECT_NE(anteprime[0].find("stampa provvisoria"), std::string::npos) << anteprime[0];
    // Emptied so that the settlement's preview is the one element checked next.
    anteprime.clear();
    f->btnLiqVideo->Click();
    ASSERT_EQ(anteprime.size(), 1u);
    EXPECT_NE(anteprime[0].find("Liquidazione iva Gennaio - stampa provvisoria"), std::string::npos) << anteprime[0];
    // A missing template is named.
    std::filesystem::remove(reportDir + "41-Obblighi iva/REGISTRO IVA.zrp");
    f->btnVideoREG->Click();
    EXPECT_EQ(risposte->testi.back(), "Il report " + reportDir + "41-Obblighi iva/REGISTRO IVA.zrp non esiste !");
    // Emptied so that the following message is known to come from the second button and not from
    // the first.
    risposte->testi.clear();
    f->btnRegistriStampa->Click();
    ASSERT_FALSE(risposte->testi.empty());
    EXPECT_EQ(risposte->testi.back(), "Il report " + reportDir + "41-Obblighi iva/REGISTRO IVA.zrp non esiste !");
    EXPECT_EQ(stampe.size(), 2u);
    f->Close();
}

// Forces a database error in the middle of the recording, after the paper has already come out.
// Nothing of the recording may remain, or the row would count as final without its entries being
// marked.
TEST_F(StampeDefinitiveIva, ARefusedRecordingIsShownAndTheRowStaysPrintable) {
    Esegui({"CREATE EXCEPTION E_PROVA_STAMIVA 'registro bloccato'"});
    // Run in a separate call so that the exception is already committed when the trigger refers to
    // it. It fires just when STAMIVA becomes 1, which is the mark set by a final register print;
    // other updates of an entry pass.
    Esegui({"CREATE TRIGGER T_PROVA_STAMIVA FOR PN BEFORE UPDATE AS BEGIN IF (NEW.STAMIVA = 1) THEN EXCEPTION E_PROVA_STAMIVA; END"});
    auto* f = dynamic_cast<zelvora::TFRegistriIva*>(zelvora::CreaFinestraUnaVolta("TFRegistriIva"));
    ASSERT_NE(f, nullptr);
    f->cxPc->SetActivePage(f->tsStampe);
    Vai(f, 1, 1);
    f->btnStampaDef->Click();
    ASSERT_EQ(stampe.size(), 1u);
    ASSERT_FALSE(risposte->testi.empty());
    // rfind with start 0 can match just at the beginning, so this checks the message's opening.
    // The database's own text follows it and is checked next.
    EXPECT_EQ(risposte->testi.back().rfind("La stampa definitiva non è stata registrata:\n", 0), 0u) << risposte->testi.back();
    EXPECT_NE(risposte->testi.back().find("registro bloccato"), std::string::npos);
    // Neither the final flag nor an end page is left behind, and the same row can be printed
    // again.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM REGISTRI_IVA_PAGINE WHERE DEFINITIVO = 1 OR FINE_PAG <> 0"), 0);
    EXPECT_TRUE(f->btnStampaDef->Enabled());
    f->Close();
}

// Changing the options is free until something has been printed as final. After that it needs two
// confirmations, one to start editing and one to save, and the second clears the recorded prints.
TEST_F(StampeDefinitiveIva, ChangedOptionsAfterAFinalPrintAskAndStartThePrintsOver) {
    auto* f = dynamic_cast<zelvora::TFRegistriIva*>(zelvora::CreaFinestraUnaVolta("TFRegistriIva"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->cxREPORT_REGISTRI->Text(), "REGISTRO IVA.fr3");
    EXPECT_EQ(f->cxSTAMPA_LIQUIDAZIONE->ItemIndex(), 1);
    EXPECT_FALSE(f->cxREGIME_IVA->Enabled());
    // Unchanged options ask nothing and leave the pages alone.
    f->btnModificaOpzIva->Click();
    f->btnSalvaOpzIVa->Click();
    EXPECT_TRUE(domande.empty());
    // The page table is still empty here; the rows that Vai looks for are there once the prints
    // tab has been shown.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM REGISTRI_IVA_PAGINE"), 0);

    f->cxPc->SetActivePage(f->tsStampe);
    Vai(f, 1, 1);
    f->btnStampaDef->Click();
    ASSERT_EQ(Intero("SELECT COUNT(*) FROM REGISTRI_IVA_PAGINE WHERE DEFINITIVO = 1"), 1);
    const std::size_t chieste = domande.size();
    f->btnModificaOpzIva->Click();
    ASSERT_EQ(domande.size(), chieste + 1);
    EXPECT_EQ(domande.back(), "Ci sono dei registri stampati in via definitiva,\nmodificando alcuni valori sarà necessario ristamparli!\nEntrare in modifica?");
    EXPECT_TRUE(f->cxREGIME_IVA->Enabled());
    // Monthly settlement with quarterly registers is refused.
    f->cxSTAMPA_REGISTRI->UserSelect(1);
    EXPECT_EQ(risposte->testi.back(), "la stampa dei registri trimestrali è incompatibilie con la stampa della liquidazione mensile");
    EXPECT_EQ(f->cxSTAMPA_REGISTRI->ItemIndex(), 0);
    f->cxSTAMPA_LIQUIDAZIONE->UserSelect(0);
    f->btnSalvaOpzIVa->Click();
    EXPECT_EQ(domande.back(), "Si dovranno ristampare i registri già stampati in via definitiva,\nSalvare le modifiche fatte?");
    EXPECT_EQ(Intero("SELECT STAMPA_LIQUIDAZIONE FROM REGISTRI_IVA_OPZIONI"), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM REGISTRI_IVA_PAGINE WHERE DEFINITIVO = 1"), 0);
    // With the settlement option at 0 the January settlement starts from page 1 and no longer
    // continues the sales register's numbering.
    EXPECT_EQ(Intero("SELECT INIZIO_PAG FROM REGISTRI_IVA_PAGINE WHERE ID_REG = 999 AND EXTRACT(MONTH FROM DAL) = 1"), 1)
        << "the settlement numbers its own pages";
    EXPECT_EQ(Intero("SELECT MAX(STAMIVA) FROM PN"), 0);
    EXPECT_FALSE(f->cxREGIME_IVA->Enabled());
    EXPECT_TRUE(f->btnModificaOpzIva->Enabled());
    f->Close();
}

// Lists the templates of the folder that the window's own buttons do not already use. A copy of
// the register template under another name gives a file that is certain to print and must appear
// in the list.
TEST_F(StampeDefinitiveIva, TheOldPrintsTabListsTheFoldersOtherTemplates) {
    std::filesystem::copy_file(reportDir + "41-Obblighi iva/REGISTRO IVA.zrp", reportDir + "41-Obblighi iva/Verifica registro.zrp");
    auto* f = dynamic_cast<zelvora::TFRegistriIva*>(zelvora::CreaFinestraUnaVolta("TFRegistriIva"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->subDir, reportDir + "41-Obblighi iva/");
    // Outside debug mode the two option templates are not listed; the folder's others are.
    std::vector<std::string> elenco;
    for (int i = 0; i < f->lstReport->Items().Count(); ++i) elenco.push_back(f->lstReport->Items()[i]);
    // The whole list is compared, so both the contents and the order count. The selection below
    // takes index 2, the copied template.
    ASSERT_EQ(elenco, (std::vector<std::string>{"LiquidazioniIvaPeriodiche.zrp", "LiquidazioniIvaPeriodiche_int.zrp",
                                                "Verifica registro.zrp"}));
    f->BtnVideo->Click();
    EXPECT_EQ(risposte->testi.back(), "Selezionare un report");
    // The period must be chosen before printing: the template's heading shows its name and its two
    // dates.
    f->cxDate->SetItemIndex(Voce(f, 'M', EncodeDate(2025, 1, 1)));
    f->lstReport->UserSelect(2);
    f->BtnVideo->Click();
    ASSERT_EQ(anteprime.size(), 1u) << risposte->testi.back();
    EXPECT_NE(anteprime[0].find("Gennaio dal 01/01/2025 al 31/01/2025"), std::string::npos) << anteprime[0];
    f->Close();
}
