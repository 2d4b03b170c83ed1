// "Importa ordini fornitore" from the goods receipt editor, as the user reaches it
// through the main window's command: an open order line received in part becomes a
// new receipt shown in the editor, the line stays open for the rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FCaricoMerci.h"
#include "app/stock/windows/U_FCaricoSerie.h"
#include "app/stock/windows/U_FImportaOrdiniFornitori.h"
#include "app/stock/windows/U_FRiepilogoOrdineFornitore.h"
#include "app/reports/windows/U_ErrorForm.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

using namespace zel::ui;

namespace {

class ImportaOrdiniFinestra : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        CartellaProgramma();
        Esegui(0, {"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
                   "INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_M, ID_PADRE, ACQ, D) VALUES (10, 10, 'VITE', 'Vite', 1, -1, 2, 0)",
                   "INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, FLAG, DIRET) VALUES (900, 7, 41, '2026-04-01', 0, 0)",
                   "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP, PREZZO, STOP_ORDINE) "
                   "VALUES (901, 900, 10, 10, 0, 0, 1.5, 0)",
                   // a line left without its order by an older version
                   "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (990, 999, 10, 1, 0, 0)"});
        Ambiente(messaggi);
    }
    // The variable belongs to the whole process and would reach later tests, so it is removed, but
    // after the base class has finished its own cleanup.
    void TearDown() override {
        FinestreMagazzinoDiProva::TearDown();
        ::unsetenv("ZELVORA_DIR");
    }
    // Set by the tests that start from the main window; it stays null in the item card test.
    zelvora::TFormMain* main = nullptr;
};

// Receives 4 of the 10 ordered pieces, then follows the 4 into the receipt, the order line and the
// item's totals.
TEST_F(ImportaOrdiniFinestra, TheReceiptEditorsButtonReceivesALineIntoANewReceipt) {
    main = app.CreateForm<zelvora::TFormMain>();
    main->Azione("CaricoMerci")->Execute();
    // The window is found by its class name. The cast gives null both for a missing window and for
    // one of another type, so the assertion comes before any use.
    auto* carico = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::IstanzaFinestra("TFCaricoMerci"));
    ASSERT_NE(carico, nullptr);
    carico->BtnImportaOrdini->Click();
    auto* f = dynamic_cast<zelvora::TFImportaOrdiniFornitori*>(zelvora::IstanzaFinestra("TFImportaOrdiniFornitori"));
    // The last warning is added to the failure text, because a refusal to open is explained there;
    // the empty check keeps back() off an empty vector.
    ASSERT_NE(f, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Caption(), "Importa Ordini fornitori");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ORDFDET"), "1");  // the orphan line went
    ASSERT_EQ(f->GrigliaOrdini->RowCount(), 1);
    EXPECT_EQ(f->GrigliaOrdini->CellText(0, 0), "41");
    ASSERT_EQ(f->GrigliaRighe->RowCount(), 1);

    // Proposes the whole open quantity, 10 ordered less 0 received; the edit below lowers it to 4.
    f->RicevutoTuttoClick();
    EXPECT_EQ(f->Righe()[0].RICEVO_ORA, zel::Currency::FromInt(10));
    zel::db::Dataset& righe = *f->DsRighe->DataSet();
    righe.First();
    righe.Edit();
    righe.FieldByName("RICEVO_ORA").SetValue(zel::Currency::FromInt(4));
    // The quantity must be posted before BtnCarica, so that the load works on a finished row and
    // not on one still being edited.
    righe.Post();
    f->BtnCarica->Click();
    EXPECT_FALSE(f->Visible());
    // MAX gives one NULL row when nothing was written, so the test for an empty text on the next
    // line is what detects a missing receipt.
    const std::string id = Valore(0, "SELECT MAX(ID_CARICO) FROM CARICO_DET WHERE ID_ORDFDET = 901");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(std::to_string(carico->Carico().Testata().ID_CARICO), id);  // the editor shows it
    ASSERT_EQ(carico->Carico().Righe().size(), 1u);
    EXPECT_EQ(Valore(0, "SELECT CAST(RICEVUTA AS INTEGER) FROM ORDFDET WHERE ID_ORDFDET = 901"), "4");
    // The quantity on order falls by what arrived: 10 - 4 = 6. The stock below rises by the same 4
    // from nothing.
    EXPECT_EQ(Valore(0, "SELECT CAST(ORD_FOR AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "6");
    EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "4");
    carico->Close();
}

// Serial mode: the line's serials are typed in "N° Serie"; a known one is refused,
// the window cannot be closed before "Inserisci", and the line is received by the
// serials written.
TEST_F(ImportaOrdiniFinestra, SerialModeReceivesTheLineByTheSerialsEntered) {
    // Makes SN1 a serial already in the archive and gives item 10 a stock of 1, which counts in
    // the final total.
    Esegui(0, {"INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (800, 'C', '2026-04-02')",
               "INSERT INTO LOTTO (ID_LOTTO, NSERIE) VALUES (501, 'SN1')",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, QUAN, PREZZO, ID_M, CS) VALUES (800, 10, 501, 1, 2, 1, 'C')"});
    main = app.CreateForm<zelvora::TFormMain>();
    main->Azione("CaricoMerci")->Execute();
    auto* carico = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::IstanzaFinestra("TFCaricoMerci"));
    ASSERT_NE(carico, nullptr);
    carico->BtnImportaOrdini->Click();
    auto* f = dynamic_cast<zelvora::TFImportaOrdiniFornitori*>(zelvora::IstanzaFinestra("TFImportaOrdiniFornitori"));
    ASSERT_NE(f, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    // With this ticked, BtnCarica opens the serial window for the line instead of loading it
    // straight away.
    f->Seriale->SetChecked(true);
    zel::db::Dataset& righe = *f->DsRighe->DataSet();
    righe.First();
    righe.Edit();
    righe.FieldByName("RICEVO_ORA").SetValue(zel::Currency::FromInt(3));
    righe.Post();
    std::vector<std::string> mostrati;
    // Queued before the click because the serial window is modal: this body runs inside
    // BtnCarica->Click(), and the variables it captures by reference are still alive then.
    runner->Expect([&](TForm& w) {
        auto& s = dynamic_cast<zelvora::TFCaricoSerie&>(w);
        EXPECT_EQ(s.Label4->Caption(), "Vite");
        // Turned off so that the third serial does not close the window by itself and the refusals
        // below can be tried.
        s.cxAutoChiudi->SetChecked(false);
        EXPECT_EQ(s.LabStato->Caption(), "Seriali da Caricare: 3");
        // Answers one message box and keeps its text. The cast to a reference throws if another
        // kind of window appears.
        const auto avviso = [&](TForm& d) {
            mostrati.push_back(dynamic_cast<zelvora::TMsgDlg&>(d).Msg->Caption());
            d.SetModalResult(mrOk);
        };
        // Two boxes are expected, in this order: the known serial, then the missing one when
        // cxInserisciClick is called too early.
        runner->Expect(avviso);
        runner->Expect(avviso);
        // sn1 is refused although it is typed in small letters and stored as SN1. The other two
        // are taken, which leaves 3 - 2 = 1 to load.
        for (const char* t : {"sn1", "sn2", "sn3"}) {
            s.cxNserie->SetText(t);
            Word k = VK_RETURN;
            s.cxNserieKeyDown(k, {});
        }
        EXPECT_EQ(s.Lista->Items().Count(), 2);
        EXPECT_EQ(s.LabStato->Caption(), "Seriali da Caricare: 1");
        s.Close();
        EXPECT_EQ(s.ModalResult(), mrNone) << "not closed before the serials are written";
        s.cxInserisciClick();  // one missing: refused
        EXPECT_EQ(s.ModalResult(), mrNone);
        // Index 1 is SN3, after SN2. Removing it leaves one serial, so the two typed next bring
        // the list to the 3 required.
        s.Lista->SetItemIndex(1);
        s.CancellaClick();  // SN3 out again
        for (const char* t : {"sn4", "sn5"}) {
            s.cxNserie->SetText(t);
            Word k = VK_RETURN;
            s.cxNserieKeyDown(k, {});
        }
        s.cxInserisciClick();
        EXPECT_NE(s.ModalResult(), mrNone);
        EXPECT_EQ(s.Scritti(), 3);
    });
    f->BtnCarica->Click();
    EXPECT_EQ(mostrati, (std::vector<std::string>{"N° di serie già presente nell'archivio", "Mancano ancora: 1 N° di serie"}));
    // The text after << is evaluated on failure only, so front() is not called on an empty vector.
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    // Zero means the serial window and both message boxes really appeared.
    EXPECT_EQ(runner->Pending(), 0);
    EXPECT_FALSE(f->Visible());
    const std::string id = Valore(0, "SELECT MAX(ID_CARICO) FROM CARICO_DET WHERE ID_ORDFDET = 901");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(std::to_string(carico->Carico().Testata().ID_CARICO), id);
    // The inner query sorts before LIST joins the values, which fixes the order of the text. SN3
    // is missing because it was taken out, and the serials are stored in capitals.
    EXPECT_EQ(Valore(0, "SELECT LIST(L.NSERIE) FROM (SELECT L.NSERIE FROM CARICO_DET D JOIN LOTTO L ON L.ID_LOTTO = "
                        "D.ID_LOTTO WHERE D.ID_ORDFDET = 901 ORDER BY L.NSERIE) L"),
              "SN2,SN4,SN5");
    EXPECT_EQ(Valore(0, "SELECT CAST(RICEVUTA AS INTEGER) FROM ORDFDET WHERE ID_ORDFDET = 901"), "3");
    // 1 piece from receipt 800 plus the 3 received here.
    EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "4");
    carico->Close();
}

// With automatic closing the last serial writes the lines and closes the window.
TEST_F(ImportaOrdiniFinestra, AutomaticClosingWritesTheSerialsWithoutInserisci) {
    main = app.CreateForm<zelvora::TFormMain>();
    main->Azione("CaricoMerci")->Execute();
    auto* carico = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::IstanzaFinestra("TFCaricoMerci"));
    ASSERT_NE(carico, nullptr);
    carico->BtnImportaOrdini->Click();
    auto* f = dynamic_cast<zelvora::TFImportaOrdiniFornitori*>(zelvora::IstanzaFinestra("TFImportaOrdiniFornitori"));
    ASSERT_NE(f, nullptr);
    f->Seriale->SetChecked(true);
    zel::db::Dataset& righe = *f->DsRighe->DataSet();
    righe.First();
    righe.Edit();
    // One piece only, so the first serial entered is also the last one needed.
    righe.FieldByName("RICEVO_ORA").SetValue(zel::Currency::FromInt(1));
    righe.Post();
    runner->Expect([&](TForm& w) {
        auto& s = dynamic_cast<zelvora::TFCaricoSerie&>(w);
        s.cxAutoChiudi->SetChecked(true);
        s.cxNserie->SetText("ab-7");
        Word k = VK_RETURN;
        s.cxNserieKeyDown(k, {});
        // No button is pressed in this handler: the Enter key alone must set the modal result and
        // write the row.
        EXPECT_NE(s.ModalResult(), mrNone) << "closed";
        EXPECT_EQ(s.Scritti(), 1);
    });
    f->BtnCarica->Click();
    EXPECT_EQ(runner->Pending(), 0);
    // Compares the whole vector, so a second message would fail as well.
    EXPECT_EQ(messaggi, std::vector<std::string>{"Seriali per l'articolo Vite inseriti !"});
    EXPECT_EQ(Valore(0, "SELECT L.NSERIE FROM CARICO_DET D JOIN LOTTO L ON L.ID_LOTTO = D.ID_LOTTO WHERE D.ID_ORDFDET = 901"),
              "AB-7");
    EXPECT_EQ(Valore(0, "SELECT CAST(RICEVUTA AS INTEGER) FROM ORDFDET WHERE ID_ORDFDET = 901"), "1");
    carico->Close();
}

// The item card's "..." beside "Ordinato a fornitori": the item's order lines with
// their balance; asked again for a variant, the same window shows it.
TEST_F(ImportaOrdiniFinestra, TheItemCardShowsTheSupplierOrderLinesBehindItsQuantityOnOrder) {
    Esegui(0, {"DELETE FROM ORDFDET WHERE ID_ORDFDET = 990",
               "INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA) VALUES (5, 'XL')",
               "UPDATE AAA SET ID_PADRE = 0 WHERE ID_AAA = 10",
               "INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_M, ID_PADRE, ID_TAGLIA, D) VALUES (11, 11, 'VITE-XL', 'Vite', 1, 10, 5, 0)"});
    auto* card = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
    ASSERT_NE(card, nullptr);
    card->Show();
    card->Mostra(10);
    EXPECT_EQ(card->ORD_FOR->Text(), "10,00");
    card->butORD_FORClick();
    auto* f = dynamic_cast<zelvora::TFRiepilogoOrdineFornitore*>(zelvora::IstanzaFinestra("TFRiepilogoOrdineFornitore"));
    ASSERT_NE(f, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Caption(), "Ordinato a fornitore");
    EXPECT_EQ(f->CODA->Text(), "VITE");
    EXPECT_FALSE(f->PanelVarianti->Visible());
    // One order line and the closing SALDO row; column 8 holds the balance.
    ASSERT_EQ(f->Griglia->RowCount(), 2);
    EXPECT_EQ(f->Griglia->CellText(0, 0), "O");
    EXPECT_EQ(f->Griglia->CellText(0, 8), "");  // a line shows no balance
    EXPECT_EQ(f->Griglia->CellText(1, 0), "SALDO");
    EXPECT_EQ(f->Griglia->CellText(1, 6), "");  // the balance row: its name and balance only
    EXPECT_NE(f->Griglia->CellText(1, 8), "");

    // The pointer compared below proves that the open window is reused and not created a second
    // time.
    zelvora::ApriRiepilogoOrdineFornitore(11);
    EXPECT_EQ(zelvora::IstanzaFinestra("TFRiepilogoOrdineFornitore"), f);
    EXPECT_EQ(f->FID_AAA, 11);
    EXPECT_TRUE(f->PanelVarianti->Visible());
    EXPECT_EQ(f->TAGLIA->Text(), "XL");
    // Item 11 has no order lines, so the two rows shown for item 10 shrink to one.
    EXPECT_EQ(f->Griglia->RowCount(), 1);
    f->Close();
    card->Close();
}


// The line received 4 here while another user received 3 of it meanwhile: the shared
// reconcile dialog shows the line as this receipt would leave it (4), as stored (3)
// and as read (0), and its answer decides: "Salta" receives nothing and leaves no
// empty receipt, "Merge" receives the 4, "Correggi" with 5 receives the 2 still
// missing, closing the dialog writes nothing and keeps the window open.
struct CasoRiconciliazione {
    // Also the suffix of the generated test name, so it must be unique and made of letters, digits
    // or underscores.
    const char* nome;
    int azione;  // index in the dialog's group; -1: closed with "Annulla"
    // Typed into the dialog's first value column; an empty text means that no cell is edited.
    const char* corretto;
    const char* ricevuta;   // the line's received quantity afterwards
    const char* caricati;   // the receipt rows written for it
    bool aperta;            // the window still open
};

// Takes its database rows from the parent fixture, so every answer starts from the same untouched
// order.
class ImportaOrdiniRiconciliazione : public ImportaOrdiniFinestra,
                                     public ::testing::WithParamInterface<CasoRiconciliazione> {};

TEST_P(ImportaOrdiniRiconciliazione, ALineChangedMeanwhileGoesToTheReconcileDialog) {
    const CasoRiconciliazione& caso = GetParam();
    main = app.CreateForm<zelvora::TFormMain>();
    main->Azione("CaricoMerci")->Execute();
    auto* carico = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::IstanzaFinestra("TFCaricoMerci"));
    ASSERT_NE(carico, nullptr);
    carico->BtnImportaOrdini->Click();
    auto* f = dynamic_cast<zelvora::TFImportaOrdiniFornitori*>(zelvora::IstanzaFinestra("TFImportaOrdiniFornitori"));
    ASSERT_NE(f, nullptr);
    zel::db::Dataset& righe = *f->DsRighe->DataSet();
    righe.First();
    righe.Edit();
    righe.FieldByName("RICEVO_ORA").SetValue(zel::Currency::FromInt(4));
    righe.Post();
    // Must come after the window has read the line and before BtnCarica: the dataset still holds 0
    // received while the table now says 3, and that difference is the conflict.
    Esegui(0, {"UPDATE ORDFDET SET RICEVUTA = 3 WHERE ID_ORDFDET = 901"});  // another workstation

    // Runs inside BtnCarica->Click(). A failed ASSERT in here leaves the lambda, not the whole
    // test.
    runner->Expect([&caso](TForm& form) {
        auto& d = dynamic_cast<zelvora::TReconcileErrorForm&>(form);
        EXPECT_EQ(d.Caption(), "Errore di aggiornamento - ORDFDET");
        EXPECT_NE(d.MemoErrore->Text().find("modificata da un altro utente"), std::string::npos) << d.MemoErrore->Text();
        const TDBGrid& g = *d.GrigliaCampi;
        ASSERT_EQ(g.RowCount(), 1);  // the conflicting column only
        EXPECT_EQ(g.CellText(0, 0), "RICEVUTA");
        // 4 is the 0 read plus the 4 typed; the next two cells hold the stored 3 and the 0 first
        // read.
        EXPECT_EQ(g.CellText(0, 1), "4");
        EXPECT_EQ(g.CellText(0, 2), "3");
        EXPECT_EQ(g.CellText(0, 3), "0");
        if (caso.azione < 0) {
            d.BtnAnnulla->Click();
            return;
        }
        d.GruppoAzioni->SetItemIndex(caso.azione);
        // Tests the first character, so cases with an empty text leave the proposed value as it
        // is.
        if (*caso.corretto) EXPECT_TRUE(d.GrigliaCampi->UserEditCell(0, 1, caso.corretto));
        d.BtnOk->Click();
    });
    f->BtnCarica->Click();
    EXPECT_EQ(runner->Pending(), 0);
    EXPECT_EQ(Valore(0, "SELECT CAST(RICEVUTA AS INTEGER) FROM ORDFDET WHERE ID_ORDFDET = 901"), caso.ricevuta);
    // COALESCE turns the NULL sum of no rows into 0, which the cases without a receipt expect.
    EXPECT_EQ(Valore(0, "SELECT CAST(COALESCE(SUM(QUAN), 0) AS INTEGER) FROM CARICO_DET WHERE ID_ORDFDET = 901"),
              caso.caricati);
    // A quantity text starting with 0 means no receipt at all. This holds while no case expects a
    // quantity written with a leading zero.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM CARICO"), std::string(*caso.caricati == '0' ? "0" : "1"))
        << "no empty receipt";
    EXPECT_EQ(f->Visible(), caso.aperta);
    if (caso.aperta) {
        ASSERT_FALSE(avvisi.empty());
        EXPECT_NE(avvisi.back().find("Ordine non caricato"), std::string::npos) << avvisi.back();
    }
}

// Salta leaves the stored 3. Merge adds the 4 to it, 3 + 4 = 7, and writes 4 to the receipt.
// Correggi sets the total to 5, so 5 - 3 = 2 are written. Annulla leaves the 3 and keeps the
// window open with a warning.
INSTANTIATE_TEST_SUITE_P(Risposte, ImportaOrdiniRiconciliazione,
                         ::testing::Values(CasoRiconciliazione{"Salta", 0, "", "3", "0", false},
                                           CasoRiconciliazione{"Merge", 4, "", "7", "4", false},
                                           CasoRiconciliazione{"Correggi", 2, "5", "5", "2", false},
                                           CasoRiconciliazione{"Annulla", -1, "", "3", "0", true}),
                         [](const auto& i) { return std::string(i.param.nome); });
}  // namespace
