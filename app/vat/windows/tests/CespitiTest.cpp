// The asset register headless, opened by the main window's "Cespiti" on a copy
// of the template company: an asset with the defaults of its category, type 4,
// saved; a sale movement deleted frees its purchase; the categories window from
// its two buttons; an asset deleted with its movements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/testing/Fixture.h"
#include "app/records/windows/U_RicercaPop.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/records/windows/testing/RisposteDiProva.h"
#include "app/vat/windows/U_Cespiti.h"
#include "app/vat/windows/U_CespitiCategorie.h"
#include "app/vat/windows/U_CespitiRicerca.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/vat/windows/U_AggiungiSottoconto.h"
#include "app/vat/windows/U_CESPITI_CAUSALI.h"
#include "app/vat/windows/U_CespitiImporta.h"
#include "app/vat/windows/U_SimulazioneAmmortamentoCespiti.h"
#include "app/vat/windows/U_CespitiMovimento.h"
#include "app/vat/windows/U_CespitiVendita.h"
#include "app/vat/windows/U_CespitiVenditaPreview.h"
#include "app/vat/windows/U_PreAmmortamentoCespiti.h"
#include "app/vat/windows/U_PrimaNotaSingola.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/U_GlobaliZel.h"
#include "app/journal/windows/U_PN.h"
#include "platform/db/OpenDataset.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_Stampa.h"
#include "platform/os/Process.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Headless.h"

using namespace zel::ui;
using zelvora::test::C;

namespace {

// Opens the register through the main window's command, clicks and types as a user would, then
// compares the controls with what SQL reads back from the company's database. Three channels
// replace the user: `risposte` answers modal questions and keeps their texts in `testi`, its
// `passo` hook operates modal windows, and `ricerche` gathers the notices returned by `Avvisi()`.
// Searches run on the virtual timer `tempo`. A closed window is freed when `app.ProcessPosted()`
// runs, so tests call it before they look for the instance to be gone or open it again.
class Cespiti : public zelvora::test::RecordTest {
protected:
    // The base fixture comes first because the company copy and `dati` are used by the lines after
    // it. The modal runner and the timer are installed before any window exists, and
    // `Res/Data.ini` is left as an empty file before the main form is created. Tests that need
    // company settings write that file again.
    void SetUp() override {
        RecordTest::SetUp();
        app.SetModalRunner(risposte);
        app.SetTimerService(tempo);
        ricerche = std::make_unique<zelvora::test::TRicercheDiProva>(dati, app, Company().DataRoot().string() + "/");
        { std::FILE* ini = std::fopen((Company().DataRoot() / "Res/Data.ini").c_str(), "w"); std::fclose(ini); }
        // Registration makes the class names known to `IstanzaFinestra` and to the main window's
        // commands, so it has to precede `Apri()`. The journal entry window and the document
        // windows have registrations of their own, called by the tests that need them.
        zelvora::RegistraFinestreCespiti();
        main = app.CreateForm<zelvora::TFormMain>();
    }
    // Deletes whatever windows a test left open, the register last, after the windows opened from
    // it. A window that was closed and processed is no longer found and is skipped.
    // `TFPrimaNotaSingola` and `TFStampa` are not in the list: tests that open them must delete
    // them. `ricerche` goes before the base class tears down what it was built on.
    void TearDown() override {
        for (const char* c : {"TFCespitiImporta", "TFSimulazioneAmmortamentoCespiti", "TFAggiungiSottoconto", "TFCESPITI_CAUSALI", "TFDocumentiAccompagnatori", "TFCespitiVendita", "TFCespitiVenditaPreview", "TFCespitiMovimento", "TFPreAmmortamentoCespiti", "TFCespitiRicerca", "TFCespitiCategorie", "TFCespiti"})
            if (TForm* f = zelvora::IstanzaFinestra(c)) delete f;
        ricerche.reset();
        RecordTest::TearDown();
    }
    // The command is named "FCespiti" but the instance is looked up by its class, "TFCespiti". If
    // the window was not created the result is null, hence the `ASSERT_NE` after each call. It may
    // be called again in one test once the earlier window is closed and processed, which is how
    // saved layouts are checked.
    zelvora::TFCespiti* Apri() {
        main->ApriFinestraNew("FCespiti");
        return dynamic_cast<zelvora::TFCespiti*>(zelvora::IstanzaFinestra("TFCespiti"));
    }
    // The user picks the account named `testo` in a box's drop-down.
    void Scegli(TDBPopupEdit* box, const std::string& testo) {
        // A failed `ASSERT_` inside this helper leaves the helper alone, not the test that called
        // it. After a failure here the test goes on with the box unchanged, so the first message
        // in the log is the one to read.
        ASSERT_TRUE(box->DropDown());
        auto* p = dynamic_cast<zelvora::TPannelloRicerca*>(box->PopupControl);
        ASSERT_NE(p, nullptr);
        // `Digita` gets the virtual timer along with the text, so the search runs without real
        // waiting.
        zelvora::test::TRicercheDiProva::Digita(*p, *tempo, testo);
        // The text must match exactly one account, because the next line takes row 0 whatever it
        // is. When adding a test, choose a name or code that is unique in the template's chart:
        // "121000" is used for the asset account for that reason.
        ASSERT_EQ(p->innerGrid->RowCount(), 1) << testo;
        zelvora::test::TRicercheDiProva::Scegli(*p, 0);
    }
    // Notices shown through the shared modules arrive here, while questions and messages shown by
    // modal boxes arrive in `risposte->testi`. A check on the wrong list passes or fails for no
    // good reason, so look at which of the two the window uses.
    const std::vector<std::string>& Avvisi() const { return ricerche->avvisi; }

    TApplication app;
    std::shared_ptr<zelvora::test::TRisposteDiProva> risposte = std::make_shared<zelvora::test::TRisposteDiProva>();
    std::shared_ptr<VirtualTimerService> tempo = std::make_shared<VirtualTimerService>();
    // Declared after `app`, which it refers to, so that even without the reset in `TearDown` it
    // would be destroyed first.
    std::unique_ptr<zelvora::test::TRicercheDiProva> ricerche;
    // A plain pointer set in `SetUp` by `app.CreateForm`; the fixture does not delete it.
    zelvora::TFormMain* main = nullptr;
};

// Follows one asset through its whole life in the register, so each block depends on the state the
// block before it left: the same record is created, edited, given a picture, and at the end joined
// by a second asset.
TEST_F(Cespiti, TheCommandOpensTheRegisterAndANewAssetTakesItsCategorysDefaults) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Caption(), "Cespiti");
    EXPECT_FALSE(f->DES_CAT->DropDown()) << "no search while browsing";
    f->NAV->new_->Click();
    EXPECT_EQ(f->frmStato(), zelvora::stInsert);
    f->DESCRIZIONE->SetText("Tornio 'CNC'");
    // Only the four-character accounts offered to assets are categories: the
    // template's plant category proposes its accounts and rates.
    Scegli(f->DES_CAT, "Impianti generici");
    EXPECT_EQ(f->DES_CAT->Text(), "1210 - Impianti generici");
    EXPECT_EQ(f->DES_CONTOAMMORTAMENTO->Text(), "941101 - Ammortamento impianti generici");
    EXPECT_EQ(f->DES_CONTOFONDOAMM->Text(), "191000 - Fondo ammortamento impianti generici");
    EXPECT_EQ(f->DES_PLUS->Text(), "900400 - Plusvalenze da alienazioni");
    EXPECT_EQ(f->DES_CESPITE->Text(), "") << "the asset account is the asset's own";
    EXPECT_EQ(f->ALIQORDINARIA->Text(), "10");
    EXPECT_EQ(f->ALIQACCELERATA->Text(), "0");
    // The category left this account empty, so it is picked by hand, here by its code instead of
    // its name.
    Scegli(f->DES_CESPITE, "121000");
    // Dates are typed day first: 10/05/2023 is 10 May and is stored as 2023-05-10.
    f->ENTRATAFUNZIONE->SetText("10/05/2023");
    f->NAV->Salva->Click();
    EXPECT_TRUE(Avvisi().empty()) << Avvisi().front();
    EXPECT_EQ(f->frmStato(), zelvora::stBrowse);
    // There is no WHERE, so this relies on the new asset being the single row of the table. The
    // loss account 950100 was never touched on screen: it came with the category, like the gain
    // account. The last 0 is the depreciation type a new asset starts with.
    EXPECT_EQ(Testo("SELECT DESCRIZIONE || '/' || CCO_CAT || '/' || CCO_CESPITE || '/' || CCO_CONTOAMMORTAMENTO || '/' || "
                    "CCO_CONTOFONDOAMM || '/' || CCO_PLUS || '/' || CCO_MINUS || '/' || ENTRATAFUNZIONE || '/' || "
                    "TIPOAMMORTAMENTO FROM CESPITI"),
              "Tornio 'CNC'/1210/121000/941101/191000/900400/950100/2023-05-10/0");
    EXPECT_EQ(Valuta("SELECT ALIQORDINARIA FROM CESPITI"), C("10"));

    // Type 4 depreciates at 100 %; a category without a row (the firm deleted it)
    // empties the accounts and zeroes the rates.
    f->NAV->Edit->Click();
    // The type is chosen by its position in the list and that position is the number stored, so 4
    // here is also the 4 in the query below.
    f->TIPOAMMORTAMENTO->UserSelect(4);
    EXPECT_EQ(f->ALIQORDINARIA->Text(), "100");
    EXPECT_EQ(f->ALIQACCELERATA->Text(), "100");
    f->NAV->Salva->Click();
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CESPITI WHERE TIPOAMMORTAMENTO = 4 AND ALIQORDINARIA = 100 AND ALIQACCELERATA = 100"), 1);
    // The row is removed behind the register's back with plain SQL. The chart still has account
    // 1230, so the search goes on offering it, and choosing it exercises the path where no
    // defaults are found.
    Esegui({"DELETE FROM CATCESPITI WHERE CCO_CATEGORIA = '1230'"});
    f->NAV->Edit->Click();
    Scegli(f->DES_CAT, "Mobili e arredi");
    EXPECT_EQ(f->DES_CONTOAMMORTAMENTO->Text(), "");
    EXPECT_EQ(f->DES_PLUS->Text(), "");
    EXPECT_EQ(f->ALIQORDINARIA->Text(), "0");
    f->NAV->Salva->Click();
    // The category changed to 1230 and the depreciation account became null, but 121000 is still
    // there: a change of category does not touch the asset account, even when it clears the
    // others.
    EXPECT_EQ(Testo("SELECT CCO_CAT || '/' || COALESCE(CCO_CONTOAMMORTAMENTO, '-') || '/' || CCO_CESPITE FROM CESPITI"),
              "1230/-/121000");

    // A picture chosen from a file keeps its extension as typed; removed, the file goes.
    const std::string foto = (Company().DataRoot() / "foto.BMP").string();
    {
        const auto bmp = zel::ui::TBitmap(2, 2, 0xFF336699u).SaveToBmp();
        std::ofstream(foto, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    }
    // The scripted port hands out its answers in turn and records what was asked. The first click,
    // made outside editing, must leave `Asked` empty and the answer unused, because the second
    // click needs that same answer.
    auto dialoghi = std::make_shared<zel::ui::ScriptedFileDialogs>();
    dialoghi->Answers.push_back(foto);
    zel::ui::SetFileDialogPort(dialoghi);
    f->btnApriImmagine->Click();
    EXPECT_TRUE(dialoghi->Asked.empty()) << "no picture outside editing";
    f->NAV->Edit->Click();
    f->btnApriImmagine->Click();
    // The port is global, so it is put back as soon as the picture is chosen; otherwise later
    // tests would get this script.
    zel::ui::SetFileDialogPort(nullptr);
    EXPECT_TRUE(Avvisi().empty()) << Avvisi().front();
    const std::string id = std::to_string(f->Cespite().ID_CES);
    // The name is "C", the key padded with zeros to six digits, and the extension: key 12 gives
    // C000012.BMP. The padding is computed as `6 - id.size()` on an unsigned type, so it holds for
    // keys of up to six digits.
    const std::string nome = "C" + std::string(6 - id.size(), '0') + id + ".BMP";
    // Read while the asset is still being edited: `Salva` is clicked further down, so the
    // picture's name reaches the database at the moment of choosing and does not wait for the rest
    // of the record.
    EXPECT_EQ(Testo("SELECT IMG_CESPITE FROM CESPITI"), nome);
    EXPECT_FALSE(f->Immagine->Picture().Empty());
    const std::string dir = f->CartellaImmagini();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(std::filesystem::exists(dir + nome));
    // Copying comes before deleting because the paste further on needs a bitmap on the clipboard,
    // and the picture is gone from the asset by then.
    f->btnCopiaImmagine->Click();
    EXPECT_FALSE(zel::ui::Clipboard().AsPicture().Empty());
    f->btnCancellaImmagine->Click();
    EXPECT_FALSE(std::filesystem::exists(dir + nome));
    EXPECT_EQ(Testo("SELECT COALESCE(IMG_CESPITE, '-') FROM CESPITI"), "-");
    // Pasted: the clipboard's bitmap as ".bmp".
    f->btnIncollaImmagine->Click();
    // Same key and same padding as before, but the extension is now lower case, since there is no
    // file name to take it from.
    EXPECT_EQ(Testo("SELECT IMG_CESPITE FROM CESPITI"), "C" + std::string(6 - id.size(), '0') + id + ".bmp");
    f->NAV->Salva->Click();

    // Entering the movement grid saves a new asset first: its movements need its key.
    f->NAV->new_->Click();
    f->DESCRIZIONE->SetText("Muletto");
    // Calls the grid's enter event directly, as moving the focus into it would. The unsaved asset
    // goes from insert to edit state in passing: it now has a row and a key, yet stays open for
    // changes.
    f->gAmmortamento->DoEnter();
    EXPECT_TRUE(f->ingrid);
    EXPECT_EQ(f->frmStato(), zelvora::stEdit);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CESPITI WHERE DESCRIZIONE = 'Muletto'"), 1);
    // The key held by the window must be the one in the database, since movements entered next
    // would be stored under it.
    EXPECT_EQ(f->Cespite().ID_CES, Intero("SELECT ID_CES FROM CESPITI WHERE DESCRIZIONE = 'Muletto'"));
    f->gAmmortamento->DoExit();
    EXPECT_FALSE(f->ingrid);
    f->NAV->Salva->Click();

    // A blank description drops what was typed.
    f->NAV->new_->Click();
    f->DESCRIZIONE->SetText("   ");
    f->NAV->Salva->Click();
    // Two assets, the lathe and "Muletto": the third, with a description of blanks, left no row,
    // and no question had to be answered.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CESPITI"), 2);
    f->Close();
    app.ProcessPosted();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFCespiti"), nullptr);
}

// In an account box's search the keys are the search's, as in the journal's: Down
// from the text to the results, Enter takes the row (not the next field).
TEST_F(Cespiti, DownAndEnterInAnAccountSearchTakeTheResult) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->NAV->new_->Click();
    f->DESCRIZIONE->SetText("Tornio");
    // Each tuple holds the box, the text to type and the text expected in the box afterwards. The
    // category search and the asset account search are both tried because they offer accounts of
    // different length, 1210 and 121000.
    for (const auto& [box, testo, scelto] :
         {std::tuple{f->DES_CAT, "Impianti generici", "1210 - Impianti generici"},
          std::tuple{f->DES_CESPITE, "121000", "121000 - Impianti generici"}}) {
        ASSERT_TRUE(box->DropDown());
        auto* p = dynamic_cast<zelvora::TPannelloRicerca*>(box->PopupControl);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(f->ActiveControl(), p->innerXXX) << "the search's text has the focus";
        zelvora::test::TRicercheDiProva::Digita(*p, *tempo, testo);
        ASSERT_EQ(p->innerGrid->RowCount(), 1) << testo;
        Word giu = VK_DOWN;
        // The key goes through the form's dispatcher with the control that has the focus, so the
        // form's own handling of Enter and Down gets its chance to interfere. Calling the search
        // panel directly would not show that. The key is a variable because handlers take it by
        // reference and may set it to 0.
        f->DispatchKeyDown(p->innerXXX, giu, {});
        ASSERT_EQ(f->ActiveControl(), p->innerGrid) << testo;
        Word invio = VK_RETURN;
        f->DispatchKeyDown(p->innerGrid, invio, {});
        EXPECT_FALSE(box->DroppedDown()) << testo;
        EXPECT_EQ(box->Text(), scelto);
        EXPECT_EQ(f->ActiveControl(), box) << "the user goes on in the box";
    }
    // Enter was pressed twice and the asset is still being inserted: the key neither saved nor
    // left the record.
    EXPECT_EQ(f->frmStato(), zelvora::stInsert);
    f->NAV->Salva->Click();
    EXPECT_EQ(Testo("SELECT CCO_CAT || '/' || CCO_CESPITE FROM CESPITI"), "1210/121000");
}

// Three movements of one asset: 9001 is a purchase already sold by 9003, through `ID_AMM_VEND`,
// 9002 is a purchase still held, and 9003 is the sale with its document. Fixed keys make the links
// readable, and `RATA` 0 marks movements that are not instalments.
TEST_F(Cespiti, DeletingASaleFreesItsPurchasesAndDeletingTheAssetItsMovements) {
    Esegui({"INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO) VALUES (901, 'Furgone', 0)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, VARIAZIONE_IMPORTO, ID_AMM_VEND, RATA) "
            "VALUES (9001, 901, '2023-05-10', 1, 1000, 9003, 0)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, VARIAZIONE_IMPORTO, RATA) "
            "VALUES (9002, 901, '2023-06-10', 1, 500, 0)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, VARIAZIONE_IMPORTO, RATA, NUMDOC, DATADOC, SOGGETTO) "
            "VALUES (9003, 901, '2024-03-01', 2, -1000, 0, '12', '2024-03-01', 'Rossi')"});
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Cespite().ID_CES, 901);
    ASSERT_EQ(f->Movimenti().RecordCount(), 3);
    ASSERT_TRUE(f->Movimenti().Locate("ID_AMM", zel::db::Value(9003)));
    // The text is put together from the number, the date and the party of the document, with the
    // date in day-first form.
    EXPECT_EQ(f->Movimenti().FieldByName("DOCUMENTO").AsString(), "12 01/03/2024 Rossi");
    EXPECT_EQ(f->Movimenti().FieldByName("OPERAZIONE").AsString(), "Vendita");
    f->btnCancellaMovimento->Click();
    ASSERT_EQ(risposte->testi.size(), 1u);
    EXPECT_EQ(risposte->testi[0], "Cancellare il movimento selezionato?");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AMMORTAMENTO WHERE ID_AMM = 9003"), 0);
    // The link is set to 0, not to null, so queries that look for unsold purchases have to accept
    // both.
    EXPECT_EQ(Intero("SELECT ID_AMM_VEND FROM AMMORTAMENTO WHERE ID_AMM = 9001"), 0);
    // The seeded rows had no updated value, so this figure was computed by the deletion: 1000 of
    // the first purchase plus 500 of the second gives 1500 on the later one. The sale's -1000 no
    // longer counts.
    EXPECT_EQ(Valuta("SELECT IMPORTO_AGGIORNATO FROM AMMORTAMENTO WHERE ID_AMM = 9002"), C("1500"));
    EXPECT_EQ(f->Movimenti().RecordCount(), 2);

    // The grid sums the value changes and provisions; a sold purchase's description is green.
    Esegui({"UPDATE AMMORTAMENTO SET ACC_ESERCIZIO = 150, ID_PNCONT = 77 WHERE ID_AMM = 9002"});
    // The update above went straight to the database, so the register has to read its movements
    // again before the footer and the colours can show it.
    f->RefreshDati();
    EXPECT_EQ(f->gAmmortamento->FooterText(7), " 1.500,00");
    EXPECT_EQ(f->gAmmortamento->FooterText(10), " 150,00");
    ASSERT_TRUE(f->Movimenti().Locate("ID_AMM", zel::db::Value(9002)));
    // Record numbers start at 1 and grid rows at 0. The same subtraction is needed further on for
    // the cell click.
    const int r = f->Movimenti().RecNo() - 1;
    // Row 9002 was given a journal line, 77, and has no sale link, so the green seen here is that
    // of a posted movement.
    EXPECT_EQ(f->gAmmortamento->CellStyle(r, -1).Color, 0x8000) << "posted to the journal";

    // The grid's "X", once shown, deletes its row.
    ASSERT_EQ(f->gAmmortamento->Columns(0).Title, "X");
    EXPECT_FALSE(f->gAmmortamento->Columns(0).Visible);
    f->gAmmortamento->Columns(0).Visible = true;
    // Changing `Visible` on the column is followed by this call so that the grid takes the new set
    // of columns into account before a cell is clicked.
    f->gAmmortamento->ColumnsChanged();
    ASSERT_TRUE(f->Movimenti().Locate("ID_AMM", zel::db::Value(9001)));
    f->gAmmortamento->UserCellClick(f->Movimenti().RecNo() - 1, 0);
    ASSERT_EQ(risposte->testi.size(), 2u);
    // The column asks with its own wording, different from the button's, although both delete a
    // movement.
    EXPECT_EQ(risposte->testi[1], "Cancellare riga da cespite?");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AMMORTAMENTO WHERE ID_AMM = 9001"), 0);

    f->NAV->cancella->Click();
    ASSERT_EQ(risposte->testi.size(), 3u);
    EXPECT_EQ(risposte->testi[2], "Cancellare il cespite Furgone ?");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CESPITI WHERE ID_CES = 901"), 0);
    // Movement 9002 was still there before the asset was deleted; without this check it could stay
    // behind with no asset to belong to.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AMMORTAMENTO WHERE ID_CES = 901"), 0);
}

// The movement grid's bands caption its amounts; the description and the note of a
// movement are typed in the shared memo editor and written at once. The account
// panels' splitters widen the left-hand accounts and "O" sets them back.
TEST_F(Cespiti, TheMovementGridHasItsBandsItsMemosAndTheAccountsTheirWidth) {
    Esegui({"INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO) VALUES (901, 'Furgone', 0)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, VARIAZIONE_IMPORTO, RATA) "
            "VALUES (9001, 901, '2023-05-10', 1, 1000, 0)"});
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Cespite().ID_CES, 901);
    TDBGrid& g = *f->gAmmortamento;
    std::vector<std::string> bande;
    for (int b = 0; b < g.BandCount(); ++b) bande.push_back(g.Bands(b).Caption);
    // The first and last bands have no caption, but they count in the numbering: "Valore del bene"
    // is band 1, "Fondo di ammortamento" 2 and "Art.16, comma4" 3. The column checks below use
    // those positions.
    EXPECT_EQ(bande, (std::vector<std::string>{"", "Valore del bene", "Fondo di ammortamento", "Art.16, comma4", ""}));
    // Finds a column by its field so that the checks survive a change of column order. It must
    // return a reference, so an unknown field records a failure and gives back column 0; the
    // checks after that will then fail too.
    const auto colonna = [&](const std::string& campo) -> TColumn& {
        for (int c = 0; c < g.ColumnCount(); ++c)
            if (g.Columns(c).FieldName == campo) return g.Columns(c);
        ADD_FAILURE() << campo;
        return g.Columns(0);
    };
    EXPECT_EQ(colonna("IMPORTO_AGGIORNATO").Band, 1);
    EXPECT_EQ(colonna("IMPORTO_AGGIORNATO").Title, "Importo\naggiornato");
    EXPECT_EQ(colonna("TOT_ACC").Band, 2);
    EXPECT_EQ(colonna("IMP_NON_AMM").Band, 3);
    EXPECT_EQ(colonna("RESIDUO_AMM").Title, "Residuo\nda ammortizzare");
    ASSERT_NE(zelvora::FComuni(), nullptr);
    // The note and the description share one editor item, compared here by identity. What is
    // changed in that item therefore shows in both columns.
    EXPECT_EQ(colonna("NOTE").RepositoryItem, zelvora::FComuni()->Item("PopMemo"));
    EXPECT_EQ(colonna("DESCRIZIONE").RepositoryItem, zelvora::FComuni()->Item("PopMemo"));

    // The memo's text is the movement's at once.
    for (int c = 0; c < g.ColumnCount(); ++c)
        if (g.Columns(c).FieldName == "NOTE") {
            // The editor is opened by column index, which `colonna` does not give, hence the loop.
            // The order matters: show the cell's editor, drop it down, type in the shared memo,
            // confirm, and then hide the editor.
            ASSERT_TRUE(g.ShowEditor(c));
            ASSERT_TRUE(g.InplaceEditor()->DropDown());
            zelvora::TFComuniForm* comuni = zelvora::FComuni();
            ASSERT_NE(comuni, nullptr);
            comuni->MemoX->SetText("Targa AB123CD\r\nrevisione a maggio");
            comuni->OkMemoClick();
            g.HideEditor();
        }
    // Neither the register's edit nor its save button was used, so the text can only have been
    // written by the memo's confirmation. The line break typed as CR LF is kept as it is.
    EXPECT_EQ(Testo("SELECT NOTE FROM AMMORTAMENTO WHERE ID_AMM = 9001"), "Targa AB123CD\r\nrevisione a maggio");

    auto* sinistra = f->Find<TPanel>("PanSx1");
    auto* divisore = f->Find<TSplitter>("Divisore1");
    ASSERT_NE(sinistra, nullptr);
    ASSERT_NE(divisore, nullptr);
    EXPECT_EQ(sinistra->Width(), 325);
    // The splitter moves by a distance, not to a position: 325 plus 120 gives the 445 expected.
    divisore->MoveSplitter(120);
    EXPECT_EQ(sinistra->Width(), 445);
    f->btnO->Click();
    EXPECT_EQ(sinistra->Width(), 325);
    // The asset account's box sits in the panel that was widened, so it is the accounts that gain
    // the room.
    EXPECT_EQ(f->DES_CESPITE->Parent(), sinistra);
}

// The purchase of 800 has two instalments, 80 and 160, computed on the old value, and a movement
// of operation 4 that is no instalment. Raising the value to 1000 must replace the first two and
// leave the last one.
TEST_F(Cespiti, ANewUpdatedValueRecalculatesThePlanFromItsMovementAndSavesIt) {
    Esegui({"INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO, ALIQORDINARIA, ENTRATAFUNZIONE) "
            "VALUES (901, 'Pressa', 0, 20, '2023-05-10')",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, VARIAZIONE_IMPORTO, RATA) "
            "VALUES (9001, 901, '2023-05-10', 1, 800, 0)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, ACC_ESERCIZIO, PERC, RATA) "
            "VALUES (9002, 901, '2023-12-31', 3, 80, 10, 1)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, ACC_ESERCIZIO, PERC, RATA) "
            "VALUES (9003, 901, '2024-12-31', 3, 160, 20, 2)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, VARIAZIONE_IMPORTO, RATA) "
            "VALUES (9004, 901, '2024-06-01', 4, 200, 0)"});
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->Movimenti().Locate("ID_AMM", zel::db::Value(9001)));
    // As the grid writes the typed value.
    f->Movimenti().Edit();
    // Setting the field is enough to start the recalculation, but the question is asked from a
    // posted event, so nothing can be checked until the next line has run. The test does not post
    // the row itself.
    f->Movimenti().FieldByName("IMPORTO_AGGIORNATO").SetValue(C("1000"));
    app.ProcessPosted();
    ASSERT_EQ(risposte->testi, std::vector<std::string>{"ricalcolo l'ammortamento"});
    EXPECT_EQ(Valuta("SELECT IMPORTO_AGGIORNATO FROM AMMORTAMENTO WHERE ID_AMM = 9001"), C("1000"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AMMORTAMENTO WHERE ID_AMM IN (9002, 9003)"), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AMMORTAMENTO WHERE ID_AMM = 9004"), 1) << "a movement of RATA 0 stays";
    zel::db::Dataset piano;
    // The rows are read inside a read transaction into a dataset declared outside it, which is
    // then walked after the transaction has ended.
    zelvora::Lettura(dati, [&](zel::db::Transaction& tr) {
        piano = zel::db::OpenDataset(tr, "SELECT RATA, DATA, ID_OP, DESCRIZIONE, ACC_ESERCIZIO, PERC, TOT_ACC, RESIDUO_AMM "
                                         "FROM AMMORTAMENTO WHERE ID_CES = 901 AND RATA >= 1 ORDER BY RATA");
    });
    // The plan of 1000 at 20 %: the first year counts half, 10 % or 100, then four years take 200
    // each, and the last takes the 100 that remain. That makes six instalments from 2023 to 2028.
    // The 200 of movement 9004 does not enter the base.
    const char* quote[] = {"100", "200", "200", "200", "200", "100"};
    ASSERT_EQ(piano.RecordCount(), 6);
    int i = 0;
    for (piano.First(); !piano.Eof(); piano.Next(), ++i) {
        EXPECT_EQ(piano.FieldByName("RATA").AsInteger(), i + 1);
        EXPECT_EQ(piano.FieldByName("ID_OP").AsInteger(), 3);
        EXPECT_EQ(piano.FieldByName("DESCRIZIONE").AsString(), "AMM.TO " + std::to_string(2023 + i));
        EXPECT_EQ(piano.FieldByName("ACC_ESERCIZIO").AsCurrency(), C(quote[i]));
    }
    piano.Last();
    // On the last instalment the accumulated depreciation equals the whole value and the residual
    // is exactly zero, so no cents are lost on the way.
    EXPECT_EQ(piano.FieldByName("TOT_ACC").AsCurrency(), C("1000"));
    EXPECT_EQ(piano.FieldByName("RESIDUO_AMM").AsCurrency(), zel::Currency());
    // Six new instalments plus the purchase and movement 9004; the register shows them without
    // being told to refresh.
    EXPECT_EQ(f->Movimenti().RecordCount(), 8);
}

TEST_F(Cespiti, TheJournalButtonOpensTheEntryOfTheMovementAndTheGridsKeepTheirLayout) {
    {
        // Replaces the empty file made by `SetUp`, this time with a data root and one company. It
        // is written and closed before `TVarGlob` is built on the same folder.
        std::FILE* ini = std::fopen((Company().DataRoot() / "Res/Data.ini").c_str(), "w");
        std::fprintf(ini, "[General]\nDataRoot=%s/\n[Aziende]\n1=Prima\n", Company().DataRoot().c_str());
        std::fclose(ini);
    }
    zelvora::TVarGlob g(Company().DataRoot().string(), {});
    // The year's alias is the open company's database, as the server's alias list says.
    const std::string file = Company().DbFile(0).string();
    // Only the alias of the year is translated; any other database name passes through unchanged.
    // The file and the alias are captured by value, so the function does not depend on the locals
    // of this test.
    dati.Risolutore = [file, alias = g.dbPath(0)](const std::string& d) { return d == alias ? file : d; };
    // The windows' environment receives the address of the local `g`, which is why the last line
    // of the test sets an empty environment again.
    zelvora::ImpostaAmbienteFinestre({&dati, &g, nullptr});
    zelvora::TAmbientePrimaNota pn;
    // The record environment is the one the shared modules already use, so messages from the
    // journal window end up in the same places.
    pn.Record = zelvora::ModuliCondivisi()->Comuni().Ambiente().Record;
    zelvora::ImpostaAmbientePrimaNota(pn);
    zelvora::RegistraFinestraPrimaNotaSingola();
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, TSOGG) VALUES (9101, 41, '2024-12-31', '2024-12-31', 2)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, DARAV, CIFRA, CCO) VALUES (9201, 9101, 'D', 100, '941101')",
            "INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO) VALUES (901, 'Furgone', 0)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, ACC_ESERCIZIO, RATA, ID_PNCONT, ANNO) "
            "VALUES (9001, 901, '2024-12-31', 3, 100, 1, 9201, 0)"});
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->NAV->bPrimaNota->Visible());
    f->NAV->bPrimaNota->Click();
    auto* v = dynamic_cast<zelvora::TFPrimaNotaSingola*>(zelvora::IstanzaFinestra("TFPrimaNotaSingola"));
    ASSERT_NE(v, nullptr);
    // The registration number tells that the right entry was reached through its line, since the
    // movement itself stores no entry key.
    EXPECT_EQ(v->Editor().PN().Pn.NREG(), 41);
    // Deleted here because the fixture's clean-up does not know this window.
    delete v;

    // A column made wider is so at the next opening, the last one with its title on two lines too.
    const auto colonna = [&](const char* campo) -> TColumn& {
        // Captures `f` by reference, so after the register is opened again the same function
        // searches the new window's grid.
        for (int i = 0; i < f->gAmmortamento->ColumnCount(); ++i)
            if (f->gAmmortamento->Columns(i).FieldName == campo) return f->gAmmortamento->Columns(i);
        throw std::runtime_error(std::string("no column ") + campo);
    };
    // Two columns are changed: one by position, and one whose title has a line break, which a
    // stored layout could easily lose.
    f->gAmmortamento->Columns(4).Width = 333;
    colonna("RESIDUO_AMM").Width = 111;
    f->Close();
    // Without this the old window would still exist, and the next `Apri()` would not show whether
    // the widths came back from storage.
    app.ProcessPosted();
    // A changed layout is kept without asking anything on closing.
    EXPECT_TRUE(risposte->testi.empty()) << risposte->testi.front();
    f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->gAmmortamento->Columns(4).Width, 333);
    EXPECT_EQ(colonna("RESIDUO_AMM").Width, 111);
    EXPECT_EQ(colonna("RESIDUO_AMM").Title, "Residuo\nda ammortizzare");
    zelvora::ImpostaAmbienteFinestre({});
}

TEST_F(Cespiti, TheOperationsAndTheCategoriesWindow) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->btnOperazioni->Click();
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagOperazioni);
    // A new operation is written at once, after the seeded ones.
    zel::db::Dataset& op = f->Operazioni();
    op.Append();
    op.FieldByName("DESCRIZIONE").SetValue(std::string("Manutenzione straordinaria"));
    // Posting the dataset writes the operation with no save button involved. Its key is not given:
    // it has to come out above 5, so that the built-in operations, such as 1 for "Acquisto", keep
    // the numbers the movements refer to.
    op.Post();
    EXPECT_EQ(Testo("SELECT DESCRIZIONE FROM OPERAZIONICES WHERE ID_OP = 1"), "Acquisto");
    EXPECT_GT(Intero("SELECT ID_OP FROM OPERAZIONICES WHERE DESCRIZIONE = 'Manutenzione straordinaria'"), 5);

    f->btnCategorie->Click();
    auto* cat = dynamic_cast<zelvora::TFCespitiCategorie*>(zelvora::IstanzaFinestra("TFCespitiCategorie"));
    ASSERT_NE(cat, nullptr);
    EXPECT_TRUE(cat->Visible());
    EXPECT_EQ(cat->frmStato(), zelvora::stBrowse);
    // "+" beside the category does nothing while the window is open ...
    f->btnCespiti->Click();
    f->NAV->new_->Click();
    // The categories window is already open, so the click must neither make a second one nor put
    // the open one into insertion, where a record being looked at would be lost from view.
    f->btnPiuCategoria->Click();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFCespitiCategorie"), cat);
    EXPECT_EQ(cat->frmStato(), zelvora::stBrowse);
    cat->Close();
    // The close becomes effective here; clicking "+" before this would still find the old window
    // and do nothing.
    app.ProcessPosted();
    // ... and otherwise opens it on a new category.
    f->btnPiuCategoria->Click();
    cat = dynamic_cast<zelvora::TFCespitiCategorie*>(zelvora::IstanzaFinestra("TFCespitiCategorie"));
    ASSERT_NE(cat, nullptr);
    EXPECT_EQ(cat->frmStato(), zelvora::stInsert);
    EXPECT_TRUE(cat->btnSalva->Enabled());
}

}  // namespace

namespace {

// The register's search: the filters' lists from the assets, exact values ANDed,
// Delete clearing a filter, "<<<" showing the asset in the register when it is open.
TEST_F(Cespiti, TheSearchFindsAssetsByExactValuesAndShowsOneInTheRegister) {
    // The four assets are built so that each filter separates them differently: two share category
    // 1210, two share the rate 12.5, one name is the beginning of another, and 9104 has a category
    // that is not in the chart, with no date and no rate.
    Esegui({"INSERT INTO CESPITI (ID_CES, DESCRIZIONE, CCO_CAT, CCO_CESPITE, CCO_CONTOAMMORTAMENTO, TIPOAMMORTAMENTO, "
            "ALIQORDINARIA, ENTRATAFUNZIONE) VALUES (9101, 'Tornio', '1210', '121000', '941101', 0, 12.5, '2023-05-10')",
            "INSERT INTO CESPITI (ID_CES, DESCRIZIONE, CCO_CAT, CCO_CESPITE, CCO_CONTOAMMORTAMENTO, TIPOAMMORTAMENTO, "
            "ALIQORDINARIA, ENTRATAFUNZIONE) VALUES (9102, 'Tornio CNC', '1210', '121000', '941101', 2, 25, '2024-01-15')",
            "INSERT INTO CESPITI (ID_CES, DESCRIZIONE, CCO_CAT, CCO_CESPITE, TIPOAMMORTAMENTO, ALIQORDINARIA) "
            "VALUES (9103, 'Scrivania', '1230', '121000', 0, 12.5)",
            "INSERT INTO CESPITI (ID_CES, DESCRIZIONE, CCO_CAT, TIPOAMMORTAMENTO) VALUES (9104, 'Senza conto', '9999', 0)"});
    auto* reg = Apri();
    ASSERT_NE(reg, nullptr);
    ASSERT_TRUE(reg->NAV->cerca->Visible());
    reg->NAV->cerca->Click();
    auto* f = dynamic_cast<zelvora::TFCespitiRicerca*>(zelvora::IstanzaFinestra("TFCespitiRicerca"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Caption(), "Ricerca cespiti");
    // A category without a chart row is not offered.
    EXPECT_EQ(f->cbCategoria->Items().Text(), "1210 - Impianti generici\n1230 - Mobili e arredi\n");
    // Four descriptions, including that of 9104: its unknown category keeps it out of the category
    // list, not out of the search.
    EXPECT_EQ(f->cbDescrizione->Items().Count(), 4);
    EXPECT_EQ(f->cbEntrata->Items().Text(), "10/05/2023\n15/01/2024\n");
    // Two entries for three assets with a rate: equal rates are listed once, and the missing one
    // adds nothing. They are shown with a decimal comma.
    EXPECT_EQ(f->cbAliqOrd->Items().Text(), "12,5\n25\n");
    // The assets use types 0 and 2 alone, so these four entries do not come from the data, unlike
    // the other lists.
    EXPECT_EQ(f->cbAmmortamento->Items().Count(), 4);
    EXPECT_FALSE(f->Risultato().Active()) << "empty until the first search";

    // Collects the keys found and sorts them, so the expectations do not depend on the order of
    // the results. It leaves the dataset's cursor at the end.
    auto chiavi = [f] {
        std::vector<int> v;
        auto& r = f->Risultato();
        for (r.First(); !r.Eof(); r.Next()) v.push_back(static_cast<int>(r.FieldByName("ID_CES").AsLargeInt()));
        std::sort(v.begin(), v.end());
        return v;
    };
    // Clicking the category's label starts a search with the filters as they are; choosing a value
    // in a list starts one by itself, as the next lines show.
    f->lblCategoria->Click();
    EXPECT_EQ(chiavi(), (std::vector<int>{9101, 9102, 9103, 9104})) << "no filter: every asset";
    f->cbCategoria->UserSelect(0);
    EXPECT_EQ(chiavi(), (std::vector<int>{9101, 9102}));
    f->cbDescrizione->UserSelect(f->cbDescrizione->Items().IndexOf("Tornio"));
    EXPECT_EQ(chiavi(), (std::vector<int>{9101})) << "the whole text, not a prefix";
    // Position 1 is the rate 25, while the one asset left by the other filters has 12.5. No row
    // satisfies all three conditions.
    f->cbAliqOrd->UserSelect(1);
    EXPECT_EQ(chiavi(), (std::vector<int>{})) << "filters combine";
    zel::ui::Word canc = zel::ui::VK_DELETE;
    // Delete empties the box it is given and searches again at once, so asset 9101 is back without
    // a further click.
    f->FiltroKeyDown(f->cbAliqOrd, canc, {});
    EXPECT_EQ(f->cbAliqOrd->Text(), "");
    EXPECT_EQ(chiavi(), (std::vector<int>{9101}));
    EXPECT_EQ(canc, 0) << "consumed";
    // The handler has set the variable to 0, so it must be loaded again before the key is sent a
    // second time.
    canc = zel::ui::VK_DELETE;
    f->FiltroKeyDown(f->cbDescrizione, canc, {});
    // The category filter is still on 1210; adding type 2 leaves 9102.
    f->cbAmmortamento->UserSelect(2);
    EXPECT_EQ(chiavi(), (std::vector<int>{9102}));
    f->cbEntrata->UserSelect(1);
    EXPECT_EQ(chiavi(), (std::vector<int>{9102}));
    ASSERT_EQ(f->cxGCespiti->RowCount(), 1);
    EXPECT_EQ(f->cxGCespiti->CellText(0, 0), "<<<");
    EXPECT_EQ(f->cxGCespiti->CellText(0, 5), "Accelerato");
    EXPECT_EQ(f->cxGCespiti->CellText(0, 6), "941101 - Ammortamento impianti generici");

    f->cxGCespiti->UserCellClick(0, 0);
    // The register must move to the clicked asset while staying in browse state, so looking
    // something up does not open it for changes.
    EXPECT_EQ(reg->Chiave(), 9102);
    EXPECT_EQ(reg->DESCRIZIONE->Text(), "Tornio CNC");
    EXPECT_EQ(reg->frmStato(), zelvora::stBrowse);

    // With the register closed "<<<" does nothing.
    delete reg;
    // Deleting the window also takes it out of the registry, so the click that follows really
    // finds no register and must not open one.
    ASSERT_EQ(zelvora::IstanzaFinestra("TFCespiti"), nullptr);
    f->cxGCespiti->UserCellClick(0, 0);
    EXPECT_EQ(zelvora::IstanzaFinestra("TFCespiti"), nullptr);
    delete f;
}

}  // namespace

namespace {

// "Ridotto", the register's sixth type, is stored as 5 and has no rate: a new
// updated value keeps its instalments and saves the value alone, said plainly.
TEST_F(Cespiti, TheReducedTypeIsOfferedAndSavedButRecalculatesNoPlan) {
    // Same starting point as the recalculation test, but with a single instalment, so that the
    // only difference that matters is the type set further down.
    Esegui({"INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO, ALIQORDINARIA, ENTRATAFUNZIONE) "
            "VALUES (901, 'Pressa', 0, 20, '2023-05-10')",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, VARIAZIONE_IMPORTO, RATA) "
            "VALUES (9001, 901, '2023-05-10', 1, 800, 0)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, ACC_ESERCIZIO, PERC, RATA) "
            "VALUES (9002, 901, '2023-12-31', 3, 80, 10, 1)"});
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->TIPOAMMORTAMENTO->Items().Count(), 6);
    EXPECT_EQ(f->TIPOAMMORTAMENTO->Items()[5], "Ridotto");
    f->NAV->Edit->Click();
    f->TIPOAMMORTAMENTO->UserSelect(5);
    EXPECT_EQ(f->ALIQORDINARIA->Text(), "20") << "only type 4 sets the rates";
    f->NAV->Salva->Click();
    EXPECT_EQ(Intero("SELECT TIPOAMMORTAMENTO FROM CESPITI WHERE ID_CES = 901"), 5);
    // Loads the asset again from the database, so the position read next is the stored type and
    // not what was left on screen.
    f->MostraCespite(901);
    EXPECT_EQ(f->TIPOAMMORTAMENTO->ItemIndex(), 5);

    ASSERT_TRUE(f->Movimenti().Locate("ID_AMM", zel::db::Value(9001)));
    f->Movimenti().Edit();
    f->Movimenti().FieldByName("IMPORTO_AGGIORNATO").SetValue(C("1000"));
    app.ProcessPosted();
    // The question comes before the type is looked at: the user agrees to the recalculation and is
    // then told that there is no plan.
    ASSERT_EQ(risposte->testi, std::vector<std::string>{"ricalcolo l'ammortamento"});
    EXPECT_EQ(Valuta("SELECT IMPORTO_AGGIORNATO FROM AMMORTAMENTO WHERE ID_AMM = 9001"), C("1000"));
    // The instalment of 80 was computed on the old value of 800 and is deliberately left alone,
    // because there would be nothing to put in its place.
    EXPECT_EQ(Valuta("SELECT ACC_ESERCIZIO FROM AMMORTAMENTO WHERE ID_AMM = 9002"), C("80")) << "the instalment stays";
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AMMORTAMENTO WHERE ID_CES = 901"), 2);
    ASSERT_EQ(Avvisi().size(), 1u);
    EXPECT_NE(Avvisi().back().find("senza piano"), std::string::npos) << Avvisi().back();
}

// The depreciation run from the register's two buttons: one entry and one
// instalment per asset at the year end, each asset in a transaction of its own;
// a second run adds nothing.
TEST_F(Cespiti, TheDepreciationRunPostsOneEntryAndOneInstalmentPerAssetOnce) {
    // The run takes its date from row 82 of APP. The four assets cover its outcomes: 901 gets an
    // entry, 902 has nothing left to depreciate, 903 has a type outside the list, and 904 reaches
    // the preview but fails when written.
    Esegui({"UPDATE APP SET VARIE = '31/12/2024' WHERE ID = 82",
            "INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO, ALIQORDINARIA, ENTRATAFUNZIONE, "
            "CCO_CONTOAMMORTAMENTO, CCO_CONTOFONDOAMM) VALUES (901, 'Pressa', 0, 20, '2024-03-01', '941101', '191000')",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, VARIAZIONE_IMPORTO, RATA) "
            "VALUES (9001, 901, '2024-03-01', 1, 10000, 0)",
            // Fully depreciated.
            "INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO, ALIQORDINARIA, ENTRATAFUNZIONE, "
            "CCO_CONTOAMMORTAMENTO, CCO_CONTOFONDOAMM) VALUES (902, 'Sedia', 4, 100, '2023-03-01', '941101', '191000')",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, VARIAZIONE_IMPORTO, RATA) "
            "VALUES (9002, 902, '2023-03-01', 1, 300, 0)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, ACC_ESERCIZIO, PERC, RATA) "
            "VALUES (9003, 902, '2023-12-31', 3, 300, 100, 1)",
            // No type the run knows.
            "INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO, ALIQORDINARIA, ENTRATAFUNZIONE) "
            "VALUES (903, 'Strano', 7, 20, '2024-03-01')",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, VARIAZIONE_IMPORTO, RATA) "
            "VALUES (9004, 903, '2024-03-01', 1, 500, 0)",
            // Anticipated, without its accounts: its entry is refused and undone alone.
            "INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO, ALIQORDINARIA, ENTRATAFUNZIONE, "
            "CCO_CONTOAMMORTAMENTO, CCO_CONTOFONDOAMM) VALUES (904, 'Muletto', 1, 10, '2024-03-01', '941101', '191000')",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, VARIAZIONE_IMPORTO, RATA) "
            "VALUES (9005, 904, '2024-03-01', 1, 2000, 0)"});
    auto* reg = Apri();
    ASSERT_NE(reg, nullptr);
    reg->MostraCespite(901);
    reg->btnOperazioni->Click();
    reg->btnGeneraAmmortamento->Click();
    auto* f = dynamic_cast<zelvora::TFPreAmmortamentoCespiti*>(zelvora::IstanzaFinestra("TFPreAmmortamentoCespiti"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Caption(), "Anteprima scritture ammortamento");
    // The unknown type is reported by the asset's name and the run goes on: assets after it are
    // still prepared.
    ASSERT_EQ(risposte->testi, std::vector<std::string>{"Metodo ammortamento sconosciuto per cespite:Strano"});
    zel::db::Dataset& s = f->Scritture();
    // Two rows out of four assets: 903 was reported, while 902 is left out silently, its 300 being
    // already covered by the instalment of 2023.
    ASSERT_EQ(s.RecordCount(), 2);
    s.First();
    EXPECT_EQ(s.FieldByName("ID_CES").AsInteger(), 901);
    EXPECT_EQ(s.FieldByName("DESCRIZIONE").AsString(), "Amm.to Pressa");
    EXPECT_EQ(zel::DateToStr(s.FieldByName("DATA").AsDateTime()), "31/12/2024");
    EXPECT_EQ(s.FieldByName("DES1").AsString(), "941101 - Ammortamento impianti generici");
    EXPECT_EQ(s.FieldByName("DES2").AsString(), "191000 - Fondo ammortamento impianti generici");
    // 10000 at 20 %, halved in the first year, gives 10 % or 1000. The amount is a debit on the
    // first account and a credit on the second, so `A1` stays null.
    EXPECT_EQ(s.FieldByName("D1").AsCurrency(), C("1000"));
    EXPECT_TRUE(s.FieldByName("A1").IsNull());
    EXPECT_EQ(s.FieldByName("A2").AsCurrency(), C("1000"));
    EXPECT_EQ(s.FieldByName("ammDESCRIZIONE").AsString(), "1° Q.ta Amm. 2024");
    EXPECT_EQ(s.FieldByName("ammPERC").AsCurrency(), C("10"));
    s.Next();
    EXPECT_EQ(s.FieldByName("ID_CES").AsInteger(), 904);
    // Asset 904 has the ordinary accounts filled in, but type 1 does not use them: the text is
    // just the separator between an empty code and an empty description.
    EXPECT_EQ(s.FieldByName("DES1").AsString(), " - ") << "the anticipated type's accounts are empty";

    f->btnInserisci->Click();
    // Three texts so far: the unknown type from the preview, the confirmation, and the failure of
    // 904. The failure names the asset and does not stop the others.
    ASSERT_EQ(risposte->testi.size(), 3u);
    EXPECT_EQ(risposte->testi[1], "Procedo con l' inserimento dei dati?");
    EXPECT_NE(risposte->testi[2].find("Scrittura dell'ammortamento non riuscita per Amm.to Muletto"), std::string::npos)
        << risposte->testi[2];
    app.ProcessPosted();
    // The preview closes itself after writing, even though one of its assets was refused.
    EXPECT_EQ(zelvora::IstanzaFinestra("TFPreAmmortamentoCespiti"), nullptr);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 1) << "the refused asset left no entry";
    EXPECT_EQ(Testo("SELECT CAUSALE || '/' || DATREG || '/' || TSOGG || '/' || COALESCE(ID_CAUS, 0) || '/' || NPROT "
                    "FROM PN"),
              "Amm.to Pressa/2024-12-31/2/0/0");
    // The two lines of the entry balance: 1000 debit on the depreciation account and 1000 credit
    // on its fund.
    EXPECT_EQ(Testo("SELECT LIST(DARAV || CCO || ':' || CIFRA, ' ') FROM (SELECT * FROM PNCONT ORDER BY ID_PNCONT)"),
              "D941101:1000.00 A191000:1000.00");
    // The instalment is linked to the debit line of the entry, not to the credit one. Accumulated
    // depreciation is 1000 and the residual 9000, the 10000 of the purchase less this instalment.
    EXPECT_EQ(Testo("SELECT A.DESCRIZIONE || '/' || A.DATA || '/' || A.PERC || '/' || A.ACC_ESERCIZIO || '/' || A.RATA "
                    "|| '/' || A.ANNO || '/' || A.TOT_ACC || '/' || A.RESIDUO_AMM || '/' || P.DARAV FROM AMMORTAMENTO A "
                    "JOIN PNCONT P ON P.ID_PNCONT = A.ID_PNCONT WHERE A.ID_CES = 901 AND A.ID_OP = 3"),
              "1° Q.ta Amm. 2024/2024-12-31/10.000/1000.00/1/0/1000.00/9000.00/D");
    // Entry and instalment belong to the same transaction, so when the entry of 904 fails its
    // instalment is not left behind.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AMMORTAMENTO WHERE ID_CES = 904 AND ID_OP = 3"), 0);
    EXPECT_EQ(reg->Movimenti().RecordCount(), 2) << "the register shows the new instalment";

    // Again: nothing; one asset alone says why.
    Esegui({"DELETE FROM AMMORTAMENTO WHERE ID_CES = 904"});
    reg->btnGeneraAmmortamento->Click();
    f = dynamic_cast<zelvora::TFPreAmmortamentoCespiti*>(zelvora::IstanzaFinestra("TFPreAmmortamentoCespiti"));
    ASSERT_NE(f, nullptr);
    // With its movements deleted 904 has no value to depreciate, 901 already has its instalment
    // for the year, and 902 is complete, so the list is empty.
    EXPECT_EQ(f->Scritture().RecordCount(), 0);
    EXPECT_EQ(f->lblInfo->Caption(), "");
    // Asked for one asset, the preview explains an empty result in `lblInfo`; for the whole
    // register, as just seen, that label stays blank.
    f->GeneraAnteprima(901);
    EXPECT_EQ(f->lblInfo->Caption(), "ammortamento già registrato");
    f->GeneraAnteprima(902);
    EXPECT_EQ(f->lblInfo->Caption(), "Cespite già ammortizzato");
    EXPECT_EQ(f->Scritture().RecordCount(), 0);
    f->Close();
    app.ProcessPosted();
    reg->btnCespiti->Click();
    reg->btnTestScrittura->Click();
    f = dynamic_cast<zelvora::TFPreAmmortamentoCespiti*>(zelvora::IstanzaFinestra("TFPreAmmortamentoCespiti"));
    // This button passes the asset shown in the register to the preview, so the reason appears
    // without a call to `GeneraAnteprima` here.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->lblInfo->Caption(), "ammortamento già registrato") << "the asset shown, 901";
}

}  // namespace

namespace {

// The movement window from the register: a first movement is the purchase of its
// units (lire converted, blank or zero units skipped, all with the header's
// document); operation 3 proposes the next instalment; an instalment changed to
// another operation asks first, and "Annulla" writes nothing.
TEST_F(Cespiti, TheMovementWindowWritesAPurchaseAndTheProposedInstalment) {
    Esegui({"INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO, ALIQORDINARIA, ENTRATAFUNZIONE) "
            "VALUES (901, 'Officina', 0, 20, '2024-03-01')"});
    auto* reg = Apri();
    ASSERT_NE(reg, nullptr);
    reg->MostraCespite(901);
    bool visto = false;
    // The hook runs while the window is open modally, that is inside the button's click further
    // down. Its assertions leave the lambda alone, so `visto` is needed to be sure that it ran and
    // got past the type check.
    risposte->passo = [&](TForm& form) {
        auto* f = dynamic_cast<zelvora::TFCespitiMovimento*>(&form);
        ASSERT_NE(f, nullptr);
        visto = true;
        EXPECT_EQ(f->Caption(), "Movimento cespite");
        EXPECT_EQ(f->Pagine->ActivePage(), f->PagAcquisto) << "an asset without movements starts with its purchase";
        // The date proposed is the asset's entry into service, 1 March 2024, and the document
        // takes the same one.
        EXPECT_EQ(f->DATA->Text(), "01/03/2024");
        EXPECT_EQ(f->DATADOC->Text(), "01/03/2024");
        EXPECT_EQ(f->lblSoggetto->Caption(), "Fornitore");
        EXPECT_FALSE(f->DESCRIZIONE->Enabled());
        f->SOGGETTO->SetText("Rossi 'Macchine'");
        f->NUMDOC->SetText("12/A");
        zel::db::Dataset& a = f->Acquisto();
        // The empty list takes its first row by keyboard, as the other editing lists do: Down on
        // it (or on its last row) or Insert.
        for (const zel::ui::Word tasto : {zel::ui::VK_DOWN, zel::ui::VK_INSERT}) {
            // A fresh copy for each round, because the dispatcher takes the key by reference and
            // may clear it.
            zel::ui::Word k = tasto;
            f->DispatchKeyDown(f->gAcquisto, k, {});
            EXPECT_EQ(a.State(), zel::db::DataSetState::Insert) << tasto;
            // Cancelling the empty row must leave the list empty again, otherwise the second key
            // would not start from the same situation.
            a.Cancel();
            EXPECT_TRUE(a.IsEmpty());
        }
        // Appends one unit with its amount in lire or in euro, never both. The euro text is read
        // only when no lire are given, so it may be null in the other case.
        const auto riga = [&a](const char* des, const char* matricola, std::optional<long long> lire, const char* euro) {
            a.Append();
            a.FieldByName("DESCRIZIONE").SetValue(std::string(des));
            a.FieldByName("MATRICOLA").SetValue(std::string(matricola));
            if (lire) a.FieldByName("VARIAZIONE_IMPORTO_LIRE").SetValue(zel::db::Value(static_cast<std::int64_t>(*lire)));
            else a.FieldByName("VARIAZIONE_IMPORTO").SetValue(C(euro));
            a.Post();
        };
        // At the fixed rate of 1936.27 lire per euro, 1936270 lire are exactly 1000.00 euro.
        riga("Tornio", "T-1", 1936270, nullptr);
        riga("  ", "", std::nullopt, "50");
        riga("Fresa", "", std::nullopt, "0");
        riga("Trapano", "D-9", std::nullopt, "500");
        // 1000 + 50 + 0 + 500: the footer counts what is in the list, including the row with a
        // blank description that will not be saved.
        EXPECT_EQ(f->gAcquisto->FooterText(3), "1.550,00");
        f->btnSalva->Click();
    };
    reg->btnNuovoMovimento->Click();
    ASSERT_TRUE(visto);
    EXPECT_TRUE(risposte->testi.empty()) << risposte->testi.front();
    // Two rows survive of four. The updated value accumulates in the order of entry, 1000 and then
    // 1500, and both rows carry the document, date and party of the header. The apostrophes in the
    // party's name have to get through unchanged.
    EXPECT_EQ(Testo("SELECT LIST(DESCRIZIONE || ':' || VARIAZIONE_IMPORTO || ':' || COALESCE(VARIAZIONE_IMPORTO_LIRE, 0) || "
                    "':' || MATRICOLA || ':' || IMPORTO_AGGIORNATO || ':' || DATA || ':' || DATADOC || ':' || NUMDOC || ':' "
                    "|| SOGGETTO || ':' || ID_CHI || ':' || ID_OP, ' ') FROM (SELECT * FROM AMMORTAMENTO ORDER BY ID_AMM)"),
              "Tornio:1000.00:1936270:T-1:1000.00:2024-03-01:2024-03-01:12/A:Rossi 'Macchine':-1:1 "
              "Trapano:500.00:0:D-9:1500.00:2024-03-01:2024-03-01:12/A:Rossi 'Macchine':-1:1");
    EXPECT_EQ(reg->Movimenti().RecordCount(), 2);
    app.ProcessPosted();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFCespitiMovimento"), nullptr) << "freed once closed";

    // Operation 3 on a new movement: the next instalment, as RATA 1.
    visto = false;
    // Replaces the earlier hook, since the window is now expected to start differently: the asset
    // has movements, so it opens on the page for a single one.
    risposte->passo = [&](TForm& form) {
        auto* f = dynamic_cast<zelvora::TFCespitiMovimento*>(&form);
        ASSERT_NE(f, nullptr);
        visto = true;
        EXPECT_EQ(f->Pagine->ActivePage(), f->PagLibera);
        EXPECT_EQ(f->MATRICOLA->Items().Text(), "D-9\nT-1\n");
        // Positions start at 0, so 2 selects operation 3, the instalment. In the same way 1 is the
        // sale and 3 is operation 4.
        f->ID_OP->UserSelect(2);
        EXPECT_EQ(f->PERC->Text(), "10");
        // The base is the sum of the purchases, 1500, and the first year takes half of 20 %: 10 %
        // gives 150.
        EXPECT_EQ(f->ACC_ESERCIZIO->Text(), "150");
        EXPECT_EQ(f->DATA->Text(), "31/12/2024");
        EXPECT_EQ(f->DESCRIZIONE->Text(), "1° Q.ta Amm. 2024");
        EXPECT_FALSE(f->SOGGETTO->Enabled());
        f->btnSalva->Click();
    };
    reg->btnNuovoMovimento->Click();
    ASSERT_TRUE(visto);
    EXPECT_EQ(Testo("SELECT DESCRIZIONE || ':' || PERC || ':' || ACC_ESERCIZIO || ':' || RATA || ':' || DATA || ':' || TOT_ACC "
                    "|| ':' || RESIDUO_AMM FROM AMMORTAMENTO WHERE ID_OP = 3"),
              "1° Q.ta Amm. 2024:10.000:150.00:1:2024-12-31:150.00:1350.00");
    // The key is generated on saving, so it is read back to find the row in the register and to
    // check it at the end.
    const int rata = Intero("SELECT ID_AMM FROM AMMORTAMENTO WHERE ID_OP = 3");
    app.ProcessPosted();
    ASSERT_TRUE(reg->Movimenti().Locate("ID_AMM", zel::db::Value(rata)));

    // Changed to a revaluation it asks, clears the instalment; "Annulla" leaves the row as it was.
    visto = false;
    risposte->passo = [&](TForm& form) {
        auto* f = dynamic_cast<zelvora::TFCespitiMovimento*>(&form);
        ASSERT_NE(f, nullptr);
        visto = true;
        EXPECT_EQ(f->DESCRIZIONE->Text(), "1° Q.ta Amm. 2024");
        // The question appears during the selection itself, not on saving, and the amount is
        // emptied as soon as it is answered.
        f->ID_OP->UserSelect(3);
        ASSERT_EQ(risposte->testi.size(), 1u);
        EXPECT_EQ(risposte->testi[0], "Cancellare  l'ammortamento ?");
        EXPECT_EQ(f->ACC_ESERCIZIO->Text(), "");
        EXPECT_EQ(f->Pagine->ActivePage(), f->PagLibera) << "a movement being changed keeps the single page";
        f->btnAnnulla->Click();
    };
    reg->gAmmortamento->DblClick();
    ASSERT_TRUE(visto);
    EXPECT_EQ(risposte->testi.size(), 1u) << "no question closing by Annulla";
    // The cleared fields were never written: cancelling keeps both the operation and the 150 of
    // the stored row.
    EXPECT_EQ(Testo("SELECT ID_OP || ':' || ACC_ESERCIZIO FROM AMMORTAMENTO WHERE ID_AMM = " + std::to_string(rata)),
              "3:150.00");
}

// A sale entered in the movement window: the unsold purchases with their
// depreciation, the ticked ones handed to the preview as sale, fund and
// gain-or-loss rows; saved, every sold purchase's movements sum to zero.
TEST_F(Cespiti, ASaleThroughThePreviewWritesSaleFundAndGainRows) {
    // "Furgone A" was bought before both instalments, "Furgone B" after them, and "Venduto"
    // already has a sale link. So the 300 depreciated so far concerns the first one alone.
    Esegui({"INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO, ALIQORDINARIA, ENTRATAFUNZIONE) "
            "VALUES (902, 'Furgoni', 0, 20, '2023-01-10')",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, DESCRIZIONE, VARIAZIONE_IMPORTO, RATA) "
            "VALUES (9001, 902, '2023-01-10', 1, 'Furgone A', 1000, 0)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, ACC_ESERCIZIO, PERC, RATA) "
            "VALUES (9002, 902, '2023-12-31', 3, 100, 10, 1)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, ACC_ESERCIZIO, PERC, RATA) "
            "VALUES (9003, 902, '2024-12-31', 3, 200, 20, 2)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, DESCRIZIONE, VARIAZIONE_IMPORTO, RATA) "
            "VALUES (9004, 902, '2025-01-15', 1, 'Furgone B', 500, 0)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, DESCRIZIONE, VARIAZIONE_IMPORTO, RATA, ID_AMM_VEND) "
            "VALUES (9005, 902, '2023-01-10', 1, 'Venduto', 700, 0, 9999)"});
    auto* reg = Apri();
    ASSERT_NE(reg, nullptr);
    reg->MostraCespite(902);
    bool anteprima = false;
    // One hook serves two windows: saving the movement window opens the preview while the first is
    // still open, so the hook is entered again from within its own click. The type of the form
    // decides which part runs.
    risposte->passo = [&](TForm& form) {
        if (auto* p = dynamic_cast<zelvora::TFCespitiVenditaPreview*>(&form)) {
            anteprima = true;
            EXPECT_EQ(p->Caption(), "Anteprima vendita");
            zel::db::Dataset& r = p->Righe();
            std::vector<std::string> righe;
            for (r.First(); !r.Eof(); r.Next())
                righe.push_back(r.FieldByName("OP").AsString() + " " + r.FieldByName("DESCRIZIONE").AsString() + " " +
                                r.FieldByName("VARIAZIONE_IMPORTO").AsCurrency().ToString());
            // For "Furgone A" the rows are the price, -800, the fund used, -300, and the gain,
            // +100; with the purchase of 1000 they sum to zero. "Furgone B" goes at its residual
            // of 500, so it needs neither a fund row nor a gain row.
            EXPECT_EQ(righe, (std::vector<std::string>{"VE Furgone A -800", "AM Fondo Amm.to -300", "PM PlusValenza 100",
                                                       "VE Furgone B -500"}));
            r.First();
            EXPECT_EQ(r.FieldByName("VENDITA").AsCurrency(), C("-800"));
            // Typed positive, a fund row is still written as a decrease.
            r.Next();
            r.Edit();
            // The sign is corrected by the preview: the amount used of the fund stays 300 while
            // the row is stored as -300, as the final query shows.
            r.FieldByName("VARIAZIONE_IMPORTO").SetValue(C("300"));
            r.Post();
            EXPECT_EQ(r.FieldByName("AMMORTAMENTO").AsCurrency(), C("300"));
            p->btnSalva->Click();
            return;
        }
        auto* f = dynamic_cast<zelvora::TFCespitiMovimento*>(&form);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Pagine->ActivePage(), f->PagLibera);
        f->ID_OP->UserSelect(1);
        ASSERT_EQ(f->Pagine->ActivePage(), f->PagVendita);
        EXPECT_EQ(f->lblSoggetto->Caption(), "Cliente");
        zel::db::Dataset& v = f->Vendita();
        ASSERT_EQ(v.RecordCount(), 2) << "a purchase already sold is no candidate";
        ASSERT_TRUE(v.Locate("ID_AMM", zel::db::Value(9001)));
        EXPECT_EQ(v.FieldByName("AMMORTIZZATO").AsCurrency(), C("300"));
        EXPECT_EQ(v.FieldByName("RESIDUO").AsCurrency(), C("700"));
        // The price proposed is the residual, 1000 - 300 = 700, so a sale accepted as it stands
        // gives neither gain nor loss.
        EXPECT_EQ(v.FieldByName("PREZZO").AsCurrency(), C("700"));
        EXPECT_EQ(v.FieldByName("PLU_MIN").AsCurrency(), C("0"));
        v.Edit();
        // Price less residual, 800 - 700, gives the gain of 100, worked out again when the row
        // changes. `VENDI` 1 is the tick that hands the purchase to the preview.
        v.FieldByName("PREZZO").SetValue(C("800"));
        v.FieldByName("VENDI").SetValue(zel::db::Value(1));
        v.Post();
        EXPECT_EQ(v.FieldByName("PLU_MIN").AsCurrency(), C("100"));
        ASSERT_TRUE(v.Locate("ID_AMM", zel::db::Value(9004)));
        EXPECT_EQ(v.FieldByName("AMMORTIZZATO").AsCurrency(), C("0"));
        v.Edit();
        v.FieldByName("VENDI").SetValue(zel::db::Value(1));
        v.Post();
        // Changing the movement's date carries the document's date along, so it is typed once.
        f->DATA->SetText("15/03/2025");
        EXPECT_EQ(f->DATADOC->Text(), "15/03/2025");
        f->SOGGETTO->SetText("Bianchi");
        f->NUMDOC->SetText("7");
        f->btnSalva->Click();
    };
    reg->btnNuovoMovimento->Click();
    ASSERT_TRUE(anteprima);
    EXPECT_TRUE(risposte->testi.empty()) << risposte->testi.front();
    // The document number appears on the sale rows only; fund and gain rows have none.
    // `UTILIZZAZIONE` is filled on the fund row, where it holds the 300 taken from the fund.
    EXPECT_EQ(Testo("SELECT LIST(DESCRIZIONE || ':' || VARIAZIONE_IMPORTO || ':' || COALESCE(UTILIZZAZIONE, 0) || ':' || "
                    "DATA || ':' || COALESCE(NUMDOC, '-'), ' ') FROM (SELECT * FROM AMMORTAMENTO WHERE ID_OP = 2 "
                    "ORDER BY ID_AMM)"),
              "Furgone A:-800.00:0.00:2025-03-15:7 Fondo Amm.to:-300.00:300.00:2025-03-15:- "
              "PlusValenza:100.00:0.00:2025-03-15:- Furgone B:-500.00:0.00:2025-03-15:7");
    EXPECT_EQ(Valuta("SELECT SUM(VARIAZIONE_IMPORTO) FROM AMMORTAMENTO WHERE ID_OP = 2 OR ID_AMM IN (9001, 9004)"),
              C("0"));
    // Each sold purchase must point at a sale row with a negative amount, not at the fund or gain
    // row written with the same operation.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AMMORTAMENTO A JOIN AMMORTAMENTO V ON V.ID_AMM = A.ID_AMM_VEND "
                     "WHERE A.ID_AMM IN (9001, 9004) AND V.ID_OP = 2 AND V.VARIAZIONE_IMPORTO < 0"),
              2);
    // The running figures follow: value 700 left (the already sold one), fund 300 − 300.
    EXPECT_EQ(Valuta("SELECT FIRST 1 IMPORTO_AGGIORNATO FROM AMMORTAMENTO WHERE ID_CES = 902 AND VARIAZIONE_IMPORTO <> 0 "
                     "ORDER BY DATA DESC, ID_AMM DESC"),
              C("700"));
}

}  // namespace

namespace {

// The sale window from the register: a sales document saved by the document
// editor posts the sale on the asset account; then the sale movement, the fund
// moved onto the asset account and the gain, each entry a child of the sale's.
TEST_F(Cespiti, TheSaleWindowSellsThroughADocumentAndPostsFundAndGain) {
    // Furgone A and B cost 1000 each and have 600 of depreciation between them. Purchase 9106 is
    // already tied to a document row, and asset 904 lacks its gain and loss accounts. Clearing the
    // causals makes the first opening of the sale window complain.
    Esegui({"UPDATE APP SET VARIE = '01/01/2025' WHERE ID = 8",
            "UPDATE APP SET VARIE = '31/12/2025' WHERE ID = 82",
            // The firm's next invoice number and its suffix, as set in the documents' window;
            // its asset postings left to be chosen.
            "UPDATE NUMERAZIONE SET NUM = 15, CAR = '/A' WHERE ID_NUM = (SELECT ID_NUM FROM NOMEDOC WHERE ID_NOMEDOC = 10)",
            "UPDATE CESPITI_CAUSALI SET ID_CAUS = NULL",
            "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG) VALUES (8, 'Bianchi Srl', '3000000008', 0)",
            // Vans, on the accounts of the template's category of lorries.
            "INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO, ALIQORDINARIA, ENTRATAFUNZIONE, ID_IVA, CCO_CESPITE, "
            "CCO_CONTOAMMORTAMENTO, CCO_CONTOFONDOAMM, CCO_PLUS, CCO_MINUS) VALUES (903, 'Furgoni', 0, 20, '2023-01-10', 7, "
            "'123300', '941304', '193600', '900400', '950100')",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, DESCRIZIONE, VARIAZIONE_IMPORTO, RATA) "
            "VALUES (9101, 903, '2023-01-10', 1, 'Furgone A', 1000, 0)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, DESCRIZIONE, VARIAZIONE_IMPORTO, RATA) "
            "VALUES (9102, 903, '2023-01-10', 1, 'Furgone B', 1000, 0)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, ACC_ESERCIZIO, PERC, RATA) "
            "VALUES (9103, 903, '2023-12-31', 3, 200, 10, 1)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, ACC_ESERCIZIO, PERC, RATA) "
            "VALUES (9104, 903, '2024-12-31', 3, 400, 20, 2)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, DESCRIZIONE, VARIAZIONE_IMPORTO, RATA, ID_DOCDET) "
            "VALUES (9106, 903, '2023-01-10', 1, 'Già fatturato', 400, 0, 77)",
            "INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO, CCO_CESPITE, CCO_CONTOAMMORTAMENTO, CCO_CONTOFONDOAMM) "
            "VALUES (904, 'Senza conti', 0, '123300', '941304', '193600')",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, DESCRIZIONE, VARIAZIONE_IMPORTO, RATA) "
            "VALUES (9105, 904, '2024-01-10', 1, 'Sedia', 500, 0)"});
    zelvora::TAmbienteDocumenti ad;
    ad.Documento.Rec = zelvora::ModuliCondivisi()->Comuni().Ambiente().Record;
    std::vector<std::string> avvisiDoc;
    // The document editor's messages go to a list of their own, so a problem in the document can
    // be told from a refusal of the sale window, which lands in `risposte->testi`.
    ad.Documento.Rec.Avviso = [&avvisiDoc](const std::string& t) { avvisiDoc.push_back(t); };
    ad.Documento.Rec.Messaggio = ad.Documento.Rec.Avviso;
    ad.Documento.Attenzione = ad.Documento.Rec.Avviso;
    ad.Documento.Domanda = [](const std::string&, const std::string&) { return true; };
    // A fixed day within the accounting year 2025 set above, so the result does not depend on the
    // day the test is run.
    ad.Oggi = [] { return zel::EncodeDate(2025, 3, 15); };
    // The environment is complete before it is handed over, and the document windows are
    // registered after it.
    zelvora::ImpostaAmbienteDocumenti(ad);
    zelvora::RegistraFinestreDocumenti();

    auto* reg = Apri();
    ASSERT_NE(reg, nullptr);
    reg->btnOperazioni->Click();
    // The five postings come with the database; without their causals the sale says where to set them.
    reg->btnVendita->Click();
    auto* f = dynamic_cast<zelvora::TFCespitiVendita*>(zelvora::IstanzaFinestra("TFCespitiVendita"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(risposte->testi.size(), 1u);
    EXPECT_EQ(risposte->testi[0], "errore in getCausali\nManca la causale contabile per: Vendita cespite (impostarla in \"Causali per "
                                    "registrazioni cespiti\")");
    f->Close();
    app.ProcessPosted();
    // Emptied so that the counts below start again from zero.
    risposte->testi.clear();
    reg->btnCausali->Click();
    auto* k = dynamic_cast<zelvora::TFCESPITI_CAUSALI*>(zelvora::IstanzaFinestra("TFCESPITI_CAUSALI"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->Caption(), "Causali per registrazioni cespiti");
    zel::db::Dataset& kc = k->Causali();
    ASSERT_EQ(kc.RecordCount(), 5);
    EXPECT_FALSE(k->btnSalva->Enabled());
    k->btnEdit->Click();
    // The number grows with the rows, so the five postings get 13 to 17 in the order in which they
    // are listed. The children of the sale are later recognised by 14 and 15.
    int causale = 13;  // the template's causals of the asset postings
    for (kc.First(); !kc.Eof(); kc.Next(), ++causale) {
        kc.Edit();
        kc.FieldByName("ID_CAUS").SetValue(zel::db::Value(causale));
        // Posting changes the window's list; the database gets the values when `Salva` is clicked,
        // which is why closing in between is refused.
        kc.Post();
    }
    kc.First();
    EXPECT_EQ(kc.FieldByName("DESCON").AsString(), "Vendita cespite");
    k->Close();
    EXPECT_EQ(risposte->testi, std::vector<std::string>{"Salvare prima di chiudere"});
    EXPECT_EQ(zelvora::IstanzaFinestra("TFCESPITI_CAUSALI"), k) << "not closed unsaved";
    k->btnSalva->Click();
    EXPECT_EQ(Testo("SELECT LIST(ID_CAUS, ',') FROM (SELECT ID_CAUS FROM CESPITI_CAUSALI ORDER BY ID_CESPITI_CAUSALI)"),
              "13,14,15,16,17");
    k->Close();
    app.ProcessPosted();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFCESPITI_CAUSALI"), nullptr);
    risposte->testi.clear();

    reg->btnVendita->Click();
    f = dynamic_cast<zelvora::TFCespitiVendita*>(zelvora::IstanzaFinestra("TFCespitiVendita"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Caption(), "Vendita cespiti");
    // The same opening that complained before is now silent, because the causals have been saved.
    EXPECT_TRUE(risposte->testi.empty()) << risposte->testi.front();
    zel::db::Dataset& c = f->Cespiti();
    ASSERT_EQ(c.RecordCount(), 3) << "a purchase already on a document row is no candidate";
    // Without gain and loss accounts the tick does not stay.
    ASSERT_TRUE(c.Locate("ID_AMM", zel::db::Value(9105)));
    c.Edit();
    c.FieldByName("VENDI").SetValue(zel::db::Value(1));
    c.Post();
    // The tick is taken back when the row is posted, so this purchase cannot be counted as chosen
    // when the refusals below are tried.
    EXPECT_EQ(c.FieldByName("VENDI").AsInteger(), 0);
    ASSERT_EQ(risposte->testi.size(), 1u);
    EXPECT_EQ(risposte->testi[0],
              "Impossibile procedere con la vendita Perchè\nMancano i seguenti sottoconti:\n"
              "Manca il sottoconto della plusvalenza\nManca il sottoconto della Minusvalenza\n");
    // Refusals in order.
    f->cxVendiClick();
    EXPECT_EQ(risposte->testi.back(), "Scegliere il tipo di documento");
    // The number in brackets is the next one of that document type; 15 was set at the start of the
    // test.
    ASSERT_EQ(f->ID_NOMEDOC->Items().Text(), "Fattura (15)\nParcella (1)\n");
    f->ID_NOMEDOC->UserSelect(0);
    f->cxVendiClick();
    EXPECT_EQ(risposte->testi.back(), "Scegliere il cliente");
    {
        ASSERT_TRUE(f->CLIENTE->DropDown());
        // The customers' panel is a shared one, so it is fetched from `ricerche` by its name.
        zelvora::TPannelloRicerca* p = ricerche->Pannello("cxPopCCC");
        ASSERT_NE(p, nullptr);
        zelvora::test::TRicercheDiProva::Digita(*p, *tempo, "Bianchi");
        ASSERT_GE(p->innerGrid->RowCount(), 1);
        zelvora::test::TRicercheDiProva::Scegli(*p, 0);
    }
    f->cxVendiClick();
    // Nothing is ticked at this point: the one tick tried so far was undone. The checks run in a
    // fixed order, document type, customer and then goods, each message showing that the one
    // before is satisfied.
    EXPECT_EQ(risposte->testi.back(), "Scegliere cosa vendere !");
    EXPECT_EQ(f->Cliente, "Bianchi Srl");

    ASSERT_TRUE(c.Locate("ID_AMM", zel::db::Value(9101)));
    // The 600 of depreciation is shared by the two vans of equal cost, 300 each. The purchase
    // already on a document takes no part of it.
    EXPECT_EQ(c.FieldByName("AMMORTIZZATO").AsCurrency(), C("300"));
    EXPECT_EQ(c.FieldByName("PREZZO").AsCurrency(), C("700")) << "the residual";
    c.Edit();
    c.FieldByName("PREZZO").SetValue(C("800"));
    c.FieldByName("VENDI").SetValue(zel::db::Value(1));
    c.Post();
    EXPECT_EQ(c.FieldByName("PLU_MIN").AsCurrency(), C("100"));
    f->DATDOC->SetText("15/03/2025");
    // Remembers how many messages there were, since the refusals above are still in the list; a
    // sale that goes well must add none.
    const std::size_t domande = risposte->testi.size();
    f->cxVendiClick();
    EXPECT_EQ(risposte->testi.size(), domande) << risposte->testi.back();
    EXPECT_TRUE(avvisiDoc.empty()) << avvisiDoc.front();
    auto* editor = dynamic_cast<zelvora::TFDocumentiAccompagnatori*>(zelvora::IstanzaFinestra("TFDocumentiAccompagnatori"));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->Visible()) << "the editor shows the saved document";
    const int doc = editor->Documento().Testa().ID_DOC();
    ASSERT_GT(doc, 0);
    const std::string ds = std::to_string(doc);
    // The document row carries the price of 800, the residual of 700 as its cost, the asset
    // account and the VAT code of the asset, so that the editor can post it like any other row.
    EXPECT_EQ(Testo("SELECT MEMO || ':' || PREZZO || ':' || ACQ || ':' || CCO || ':' || ID_IVA FROM DOCDET WHERE ID_DOC = " + ds),
              "Furgone A:800.00000:700.00000:123300:7");
    const int pn = Intero("SELECT ID_PN FROM PN WHERE ID_DOC = " + ds);
    const std::string ps = std::to_string(pn);
    const int nreg = Intero("SELECT NREG FROM PN WHERE ID_PN = " + ps);
    // The sold purchase is tied to the document row, the same link that kept 9106 out of the
    // candidates.
    EXPECT_EQ(Intero("SELECT ID_DOCDET FROM AMMORTAMENTO WHERE ID_AMM = 9101"),
              Intero("SELECT ID_DOCDET FROM DOCDET WHERE ID_DOC = " + ds));
    // Each movement is joined to its own journal line: the sale to the credit of 800 on the asset
    // account, the fund to its debit of 300, the gain to its credit of 100. The description of the
    // sale quotes the document, the customer and the registration number.
    EXPECT_EQ(Testo("SELECT LIST(A.DESCRIZIONE || ':' || A.VARIAZIONE_IMPORTO || ':' || COALESCE(A.UTILIZZAZIONE, 0) || ':' || "
                    "P.CCO || P.DARAV || P.CIFRA, '|') FROM (SELECT * FROM AMMORTAMENTO WHERE ID_OP = 2 ORDER BY ID_AMM) A "
                    "JOIN PNCONT P ON P.ID_PNCONT = A.ID_PNCONT"),
              "Ns. Fatt.: 15/A Bianchi Srl\nFurgone A\n PN (" + std::to_string(nreg) +
                  "):-800.00:0.00:123300A800.00|FONDO AMM.TO:-300.00:300.00:193600D300.00|PLUSVALENZA:100.00:0.00:900400A100.00");
    EXPECT_EQ(Valuta("SELECT SUM(VARIAZIONE_IMPORTO) FROM AMMORTAMENTO WHERE ID_OP = 2 OR ID_AMM = 9101"), C("0"));
    // On asset account 123300 the sale credits 800, the first child credits 300 and the second
    // debits 100. That is 1000 in all, which closes the purchase cost of "Furgone A".
    EXPECT_EQ(Testo("SELECT LIST(X, ' ') FROM (SELECT N.ID_CAUS || '/' || N.CAUSALE || '/' || N.DATREG || '/' || "
                    "(SELECT LIST(R.DARAV || R.CCO || ':' || R.CIFRA, ',') FROM PNCONT R WHERE R.ID_PN = N.ID_PN) X "
                    "FROM PN N WHERE N.ID_PN_PADRE = " + ps + " ORDER BY N.ID_PN)"),
              "14/G/C Vendita Furgone A/2025-03-15/D193600:300.00,A123300:300.00 "
              "15/Plusvalenza Vendita Furgone A/2025-03-15/A900400:100.00,D123300:100.00");
    // The other purchase keeps its 700.00; the sold one is no candidate any longer.
    ASSERT_EQ(c.RecordCount(), 2);
    ASSERT_TRUE(c.Locate("ID_AMM", zel::db::Value(9102)));
    // The sale used up its own 300 of the fund; the other 300 still belong to "Furgone B", so its
    // residual remains 700.
    EXPECT_EQ(c.FieldByName("RESIDUO").AsCurrency(), C("700"));
    EXPECT_FALSE(c.Locate("ID_AMM", zel::db::Value(9101)));
}

}  // namespace

namespace {

// "+" beside an account: a new six-character sub-account offered to assets, its
// code into the asset being edited; bad codes refused with the window left open.
TEST_F(Cespiti, ThePlusButtonAddsASubAccountAndFillsTheAssetsField) {
    Esegui({"INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO, CCO_PLUS) VALUES (901, 'Pressa', 0, '900400')"});
    auto* reg = Apri();
    ASSERT_NE(reg, nullptr);
    // The asset is opened for editing first, because that is the condition for the new code to be
    // written into its field.
    reg->NAV->Edit->Click();
    bool visto = false;
    risposte->passo = [&](TForm& form) {
        auto* f = dynamic_cast<zelvora::TFAggiungiSottoconto*>(&form);
        ASSERT_NE(f, nullptr);
        visto = true;
        EXPECT_EQ(f->Caption(), "Aggiungi Sottoconto");
        EXPECT_EQ(f->cxTitolo->Caption(), "Conto plusvalenze");
        // The first four characters of 900400, the gain account already on the asset, proposed as
        // the start of the new code.
        EXPECT_EQ(f->cxCCO->Text(), "9004") << "the group of the account there";
        // Each case breaks one rule. Blanks around the code do not count towards its length, so "
        // 12345 " has five characters, and a code that exists already is refused even with another
        // description.
        const struct {
            const char *cco, *des, *errore;
        } casi[] = {{"", "Plus", "sottoconto vuoto"},
                    {" 12345 ", "Plus", "il sottoconto deve essere di 6 cifre"},
                    {"9004005", "Plus", "il sottoconto deve essere di 6 cifre"},
                    {"ABCDEF", "  ", "la descrizione è vuota"},
                    {"900400", "Altra descrizione", "sottoconto già inserito"}};
        for (const auto& c : casi) {
            f->cxCCO->SetText(c.cco);
            f->cxDES->SetText(c.des);
            f->btnInserisci->Click();
            ASSERT_FALSE(risposte->testi.empty()) << c.cco;
            EXPECT_EQ(risposte->testi.back(), c.errore) << c.cco;
            // No result is set after a refusal, so the window stays open and the next case can be
            // tried in it.
            EXPECT_EQ(f->ModalResult(), mrNone) << "stays open";
        }
        // The leading blank is dropped before the length is checked and before storing, and
        // letters are accepted: the rule is six characters, not six digits.
        f->cxCCO->SetText(" ABCDEF");
        f->cxDES->SetText("Plusvalenze nuove");
        f->btnInserisci->Click();
    };
    reg->btnPiuPlus->Click();
    ASSERT_TRUE(visto);
    EXPECT_EQ(risposte->testi.size(), 5u);
    // The account is flagged for assets, without which the register's searches would not offer it.
    EXPECT_EQ(Testo("SELECT DES || ':' || CESPITI FROM PDC_IT WHERE CCO = 'ABCDEF'"), "Plusvalenze nuove:1");
    EXPECT_EQ(reg->DES_PLUS->Text(), "ABCDEF - Plusvalenze nuove");
    reg->NAV->Salva->Click();
    EXPECT_EQ(Testo("SELECT CCO_PLUS FROM CESPITI WHERE ID_CES = 901"), "ABCDEF");

    // Not editing: the account is made, no field is filled.
    app.ProcessPosted();
    risposte->passo = [&](TForm& form) {
        auto* f = dynamic_cast<zelvora::TFAggiungiSottoconto*>(&form);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->cxTitolo->Caption(), "Conto minusvalenze");
        f->cxCCO->SetText("950101");
        f->cxDES->SetText("Minusvalenze nuove");
        f->btnInserisci->Click();
    };
    reg->btnPiuMinus->Click();
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PDC_IT WHERE CCO = '950101'"), 1);
    // The account exists but the asset's field is still null: the register was browsing, so the
    // window's result was not applied.
    EXPECT_EQ(Testo("SELECT COALESCE(CCO_MINUS, '-') FROM CESPITI WHERE ID_CES = 901"), "-");
}

}  // namespace

namespace {

// The simulation from the register: a missing rate refused, the list kept; the
// plan of the values typed in, summed in the footer, nothing stored.
TEST_F(Cespiti, TheSimulationShowsThePlanOfTheValuesTypedIn) {
    auto* reg = Apri();
    ASSERT_NE(reg, nullptr);
    reg->btnOperazioni->Click();
    reg->btnSimulazione->Click();
    auto* f = dynamic_cast<zelvora::TFSimulazioneAmmortamentoCespiti*>(
        zelvora::IstanzaFinestra("TFSimulazioneAmmortamentoCespiti"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Simulazione ammortamento");
    EXPECT_EQ(f->Tipo->Text(), "Ordinario");
    // Calls the handler directly on an empty plan, to see it refuse before anything has been
    // computed.
    f->btnInserisciClick();
    EXPECT_EQ(risposte->testi.back(), "Non è presente nessun ammortamento !");
    f->Importo->SetText("1000");
    f->Entrata->SetText("10/05/2023");
    f->btnCalcola->Click();
    // The amount and the date are already there, so the refusal concerns the rate alone.
    EXPECT_EQ(risposte->testi.back(), "Inserire l'aliquota ordinaria");
    f->Ordinaria->SetText("20");
    f->btnCalcola->Click();
    zel::db::Dataset& p = f->Piano();
    std::vector<std::string> righe;
    for (p.First(); !p.Eof(); p.Next())
        righe.push_back(zel::DateToStr(p.FieldByName("data").AsDateTime()) + " " + p.FieldByName("importo").AsCurrency().ToString());
    // 1000 at 20 % with the first year halved: 100, four times 200, and the remaining 100 in the
    // sixth year. These are the same figures the register's own plan gives for that value, each
    // dated at the year end.
    EXPECT_EQ(righe, (std::vector<std::string>{"31/12/2023 100", "31/12/2024 200", "31/12/2025 200", "31/12/2026 200",
                                               "31/12/2027 200", "31/12/2028 100"}));
    EXPECT_EQ(f->gAm->FooterText(3), "1.000,00");
    f->Tipo->UserSelect(2);
    f->btnCalcola->Click();
    EXPECT_EQ(risposte->testi.back(), "Inserire l'aliquota accellerata");
    // The second rate is checked before the old plan is emptied, so the six rows of the previous
    // computation are still there.
    EXPECT_EQ(p.RecordCount(), 6) << "a refused computation leaves the list";
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AMMORTAMENTO"), 0);
}

}  // namespace

namespace {

// The import from the previous year's database: blank descriptions not listed,
// a same-named open-year asset replaced once by both of its namesakes, missing
// accounts and VAT rates copied along, ANNO + 1, a purchase's sale link following
// the new keys.
TEST_F(Cespiti, TheImportCopiesAssetsOfThePreviousYearWithTheirMovements) {
    {
        std::FILE* ini = std::fopen((Company().DataRoot() / "Res/Data.ini").c_str(), "w");
        std::fprintf(ini, "[General]\nDataRoot=%s/\n[Aziende]\n1=Prima\n", Company().DataRoot().c_str());
        std::fclose(ini);
    }
    // A second copy of the template company plays the part of the previous year, with a database
    // file of its own.
    zel::testing::CompanyCopy anno{{0}, 2};
    // The title of the "Importa" column shows one of these two pictures, looked up in the data
    // folder's `Res`. They are copied over whatever the company copy may already contain.
    for (const char* figura : {"ck0.bmp", "ck1.bmp"})
        std::filesystem::copy_file(std::filesystem::path(ZEL_VAT_REPORT_DIR) / "../Res" / figura,
                                   Company().DataRoot() / "Res" / figura,
                                   std::filesystem::copy_options::overwrite_existing);
    zelvora::TVarGlob g(Company().DataRoot().string(), {});
    const std::string file = Company().DbFile(0).string(), precedente = anno.DbFile(0).string();
    // Two aliases are translated here: year 0 to the open company and year 1 to the second copy.
    // Any other name is left as it is.
    dati.Risolutore = [file, precedente, alias = g.dbPath(0), alias1 = g.dbPath(1)](const std::string& d) {
        return d == alias ? file : d == alias1 ? precedente : d;
    };
    zelvora::ImpostaAmbienteFinestre({&dati, &g, nullptr});
    {
        // This connection and its transaction live in a block of their own, so they are closed
        // before the import opens the same database.
        zel::db::Connection c(anno.Params(0));
        zel::db::Transaction tr(c);
        for (const char* sql :
             // The old year's own account and VAT code, which the import has to bring over.
             {"INSERT INTO PDC_IT (CCO, DES, CESPITI) VALUES ('992002', 'Ammortamento vecchio', 1)",
              "UPDATE OR INSERT INTO IVA (ID_IVA, IV_A, ALIVA) VALUES (77, 'X77', 7) MATCHING (ID_IVA)",
              "INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO, ALIQORDINARIA, CCO_CESPITE, CCO_CONTOAMMORTAMENTO, "
              "CCO_CONTOFONDOAMM) VALUES (11, 'Tornio', 0, 20, '121000', '992002', '992002')",
              "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, DESCRIZIONE, VARIAZIONE_IMPORTO, ANNO, RATA, ID_AMM_VEND) "
              "VALUES (501, 11, '2023-02-01', 1, 'Tornio 1', 1000, 0, 0, 503)",
              "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, ACC_ESERCIZIO, PERC, ANNO, RATA) "
              "VALUES (502, 11, '2023-12-31', 3, 100, 10, 1, 1)",
              "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, DESCRIZIONE, VARIAZIONE_IMPORTO, ANNO, RATA) "
              "VALUES (503, 11, '2024-06-01', 2, 'Venduto', -900, 0, 0)",
              "INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO) VALUES (12, 'Tornio', 0)",
              "INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO) VALUES (13, '   ', 0)",
              "INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO, ID_IVA) VALUES (14, 'Banco', 0, 77)"})
            tr.Execute(sql);
        // Without the commit the rows would be undone at the end of the block and the import would
        // find an unchanged template.
        tr.Commit();
    }
    Esegui({"INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO) VALUES (901, 'Tornio', 0)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, VARIAZIONE_IMPORTO, RATA) "
            "VALUES (9001, 901, '2024-01-01', 1, 55, 0)"});
    auto* reg = Apri();
    ASSERT_NE(reg, nullptr);
    reg->btnOperazioni->Click();
    reg->btnImporta->Click();
    auto* f = dynamic_cast<zelvora::TFCespitiImporta*>(zelvora::IstanzaFinestra("TFCespitiImporta"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Importa Cespiti");
    EXPECT_FALSE(f->Cespiti().Active() && !f->Cespiti().IsEmpty()) << "loaded only on request";
    f->btnApri->Click();
    ASSERT_TRUE(risposte->testi.empty()) << risposte->testi.front();
    zel::db::Dataset& l = f->Cespiti();
    ASSERT_EQ(l.RecordCount(), 3) << "a blank description is not listed";
    int presenti = 0;
    for (l.First(); !l.Eof(); l.Next()) presenti += l.FieldByName("PRESENTE").AsInteger();
    // `PRESENTE` is 0 or 1, so the sum counts the rows found in the open year. Both old assets
    // named "Tornio" match the single one there, and "Banco" matches none.
    EXPECT_EQ(presenti, 2);
    // The title of "Importa" ticks every row, then clears them, then ticks them again.
    const auto importati = [&] {
        int n = 0;
        for (l.First(); !l.Eof(); l.Next()) n += l.FieldByName("IMPORTA").AsInteger();
        return n;
    };
    // A reference to the column itself, so the later checks see the tag and the picture as each
    // click changes them.
    const TColumn& importa = f->gCespiti->Columns(2);
    ASSERT_EQ(importa.FieldName, "IMPORTA");
    EXPECT_EQ(importa.Tag, 0);
    EXPECT_EQ(importa.HeaderGlyph, TBitmap::LoadFromFile(g.ResDir() + "ck0.bmp"));
    f->gCespiti->UserTitleClick(2);
    EXPECT_EQ(importati(), 3);
    EXPECT_EQ(importa.HeaderGlyph, TBitmap::LoadFromFile(g.ResDir() + "ck1.bmp"));
    f->gCespiti->UserTitleClick(2);
    EXPECT_EQ(importati(), 0);
    EXPECT_EQ(importa.Tag, 0);
    f->gCespiti->UserTitleClick(2);
    // Read before `importati()` is called again, since that would move the cursor.
    EXPECT_EQ(l.RecNo(), 1) << "the list back on its first row";
    f->btnImporta->Click();
    EXPECT_EQ(risposte->testi, std::vector<std::string>{"Fatto !"});
    // The list of added accounts is a notice, while "Fatto !" comes from a message box, hence the
    // two different places. Account 992002 is used twice by the old asset and is named once.
    EXPECT_EQ(Avvisi(), std::vector<std::string>{"Sono stati aggiunti i seguenti sottoconti:\n992002 - Ammortamento vecchio\n"});
    // The old asset is replaced once, before the first namesake is copied. If it were done for
    // each, the second "Tornio" would delete the first.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CESPITI WHERE DESCRIZIONE = 'Tornio'"), 2) << "both namesakes, the old one gone";
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AMMORTAMENTO WHERE ID_CES = 901 OR ID_AMM = 9001"), 0);
    EXPECT_EQ(Testo("SELECT DES || ':' || CESPITI FROM PDC_IT WHERE CCO = '992002'"), "Ammortamento vecchio:1");
    // The VAT code is recognised by its `IV_A` and not by its key, so the expected key is read
    // from the open year instead of being taken as 77.
    EXPECT_EQ(Testo("SELECT C.ID_IVA || ':' || I.IV_A || ':' || I.ALIVA FROM CESPITI C JOIN IVA I ON I.ID_IVA = C.ID_IVA "
                    "WHERE C.DESCRIZIONE = 'Banco'"),
              Testo("SELECT ID_IVA FROM IVA WHERE IV_A = 'X77'") + ":X77:7.000");
    // Two assets have the same name now; the depreciation account tells the one with movements
    // from the other.
    const std::string t = std::to_string(Intero("SELECT ID_CES FROM CESPITI WHERE DESCRIZIONE = 'Tornio' AND "
                                                "CCO_CONTOAMMORTAMENTO = '992002'"));
    EXPECT_EQ(Intero("SELECT COALESCE(ID_IVA, -1) FROM CESPITI WHERE ID_CES = " + t), 0) << "no rate: 0";
    // In date order the years 0, 1 and 0 of the old database become 1, 2 and 1, because seen from
    // the open year each of them lies one year further back.
    EXPECT_EQ(Testo("SELECT LIST(ID_OP || '/' || ANNO, ' ') FROM (SELECT * FROM AMMORTAMENTO WHERE ID_CES = " + t +
                    " ORDER BY DATA)"),
              "1/1 3/2 2/1");
    // In the old year purchase 501 pointed at sale 503. The join asks that both rows belong to the
    // new asset, so a link left on the old key would not be counted.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AMMORTAMENTO A JOIN AMMORTAMENTO V ON V.ID_AMM = A.ID_AMM_VEND "
                     "WHERE A.ID_CES = " + t + " AND V.ID_CES = " + t + " AND V.DESCRIZIONE = 'Venduto'"),
              1) << "the sale link follows the new keys";
    // Reloaded: the imported assets are present.
    presenti = 0;
    for (l.First(); !l.Eof(); l.Next()) presenti += l.FieldByName("PRESENTE").AsInteger();
    EXPECT_EQ(presenti, 3);
    // The environment points at the local `g` and must be cleared before that goes out of scope.
    zelvora::ImpostaAmbienteFinestre({});
}

}  // namespace

namespace {

// The navigator's print through the program's report host over the shipped asset template.
TEST_F(Cespiti, ThePrintButtonListsTheRegisterTemplateAndPrintsEveryAssetWithItsMovements) {
    namespace fs = std::filesystem;
    const std::string reportDir = (Company().DataRoot() / "Report").string() + "/";
    fs::create_directories(reportDir);
    // The template's folder is copied with its name, since the print window lists what it finds in
    // there for this report.
    fs::copy(fs::path(ZEL_VAT_REPORT_DIR) / "49-Cespiti", reportDir + "49-Cespiti");
    std::vector<std::string> avvisi, stampe;
    zelvora::TModuloReport modulo;
    modulo.Amb = {&dati, nullptr, [&](const std::string& t) { avvisi.push_back(t); },
                  [&](const std::string& t) { avvisi.push_back(t); }};
    zelvora::TRepView::Porte porte;
    porte.Avviso = [&](const std::string& t) { avvisi.push_back(t); };
    // Takes the place of the printer: the PDF is turned into text by the `pdftotext` tool, which
    // must be installed, and the text is kept for the checks below.
    porte.Stampa = [&](const std::string& pdf, const std::string&, int) {
        stampe.push_back(zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText);
    };
    modulo.RepView = std::make_unique<zelvora::TRepView>(
        modulo.Amb, [&] { zelvora::TDatiReport d; d.ReportDir = reportDir; return d; }, porte);
    // The host is a local object registered by address, so the last line of the test takes it out
    // again before it is destroyed.
    zelvora::ImpostaModuloReport(&modulo);
    // The first asset has a category and two movements, the second has neither, so the report must
    // also print an asset without movements. Its type 5 must come out as "Ridotto".
    Esegui({"INSERT INTO CESPITI (ID_CES, DESCRIZIONE, CCO_CAT, TIPOAMMORTAMENTO, ALIQORDINARIA, ENTRATAFUNZIONE) "
            "VALUES (901, 'Tornio Q', '1210', 0, 20, '2023-05-10')",
            "INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO, ALIQORDINARIA) VALUES (902, 'Scaffale Q', 5, 10)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, DESCRIZIONE, VARIAZIONE_IMPORTO, IMPORTO_AGGIORNATO, RATA) "
            "VALUES (9901, 901, '2023-05-10', 1, 'Acquisto tornio', 10000, 10000, 0)",
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, DESCRIZIONE, PERC, ACC_ESERCIZIO, TOT_ACC, RESIDUO_AMM, RATA) "
            "VALUES (9902, 901, '2023-12-31', 3, 'Quota 2023', 10, 1000, 1000, 9000, 1)"});
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->NAV->Stampa->Visible());
    f->NAV->Stampa->Click();
    zelvora::TFStampa* s = nullptr;
    // The print window belongs to the application object, so it is looked for among its components
    // by type and caption. The loop stops at the first match.
    for (int i = 0; i < Application().ComponentCount() && !s; ++i)
        if (auto* x = dynamic_cast<zelvora::TFStampa*>(Application().Components(i)); x && x->Caption() == "Report Cespiti") s = x;
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->Visible());
    ASSERT_EQ(s->ListaReport->Items().Count(), 1);
    EXPECT_EQ(s->ListaReport->Items()[0], "Registro cespiti.zrp");
    // The template asks for no variables, so printing can start without filling anything in.
    EXPECT_TRUE(s->Variabili().empty());
    s->BtnStampa->Click();
    ASSERT_EQ(stampe.size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
    const std::string& t = stampe.back();
    for (const char* atteso : {"Registro cespiti", "901 - Tornio Q", "1210 Impianti generici", "Ordinario", "10/05/2023",
                               "Acquisto tornio", "10.000,00", "1.000,00", "9.000,00", "902 - Scaffale Q", "Ridotto"})
        EXPECT_NE(t.find(atteso), std::string::npos) << atteso << "\n" << t;
    // Compares where the two names appear in the text; both were found in the loop above, so
    // neither position is the "not found" value.
    EXPECT_LT(t.find("Tornio Q"), t.find("Scaffale Q")) << "assets in number order";
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    // Deleted by hand, as the fixture's list does not include the print window, and while the
    // report host is still registered.
    delete s;
    zelvora::ImpostaModuloReport(nullptr);
}

}  // namespace
