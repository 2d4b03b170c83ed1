// The batch windows reached as the user reaches them, on a template copy: the item
// card's "Apri lotti Articolo" (zeroing, merging, one batch edited) and the tools
// entry "Manutenzione Lotti, N°serie" (duplicates, batches of several items).
#include <gtest/gtest.h>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FLotti.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

using namespace zel::ui;

namespace {

// Each test starts from item 10's card and reaches a batch window through its buttons. Questions,
// warnings and messages are collected in domande, avvisi and messaggi, so the tests can check both
// what was asked and what was written.
class LottiFinestre : public FinestreMagazzinoDiProva {
protected:
    // Item 10 has 5 + 3 - 2 = 6 in stock. Batch 602 also carries 7 of item 11, which lets the
    // tests show that work on one item leaves the other's lines alone.
    void SetUp() override {
        // Item 10: batch 601 "A" with 5, 602 "A" with 3 (also sold by item 11), 603 "B" with −2.
        Esegui(0, {"INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D) VALUES (10, 10, 'Vite', 'VT', 1, -1, 2, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D) VALUES (11, 11, 'Dado', 'DA', 1, -1, 3, 0)",
                   "INSERT INTO LOTTO (ID_LOTTO, LOTTO) VALUES (601, 'A')",
                   "INSERT INTO LOTTO (ID_LOTTO, LOTTO) VALUES (602, 'A')",
                   "INSERT INTO LOTTO (ID_LOTTO, LOTTO) VALUES (603, 'B')",
                   "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900, 'CM', '2026-01-10')",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 601, 'CM', 5, 1, 1)",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 602, 'CM', 3, 1, 1)",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 603, 'SM', -2, 1, 1)",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 11, 602, 'CM', 7, 1, 1)"});
        Ambiente(messaggi);
    }
    zelvora::TFArticoli* Scheda() {
        auto* ed = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
        ed->Show();
        ed->Mostra(10);
        return ed;
    }
    // ASSERT cannot be used in a function that returns a value, so this only records the failure
    // and each caller has to check the pointer again.
    zelvora::TFLottiArticolo* LottiDellaScheda() {
        Scheda()->BtnApriLotti->Click();
        auto* f = dynamic_cast<zelvora::TFLottiArticolo*>(zelvora::IstanzaFinestra("TFLottiArticolo"));
        EXPECT_NE(f, nullptr);
        return f;
    }
    static int Colonna(TDBGrid* g, const std::string& campo) {
        for (int i = 0; i < g->ColumnCount(); ++i)
            if (g->Columns(i).FieldName == campo) return i;
        return -1;
    }
    // The grid row showing batch `lotto` (-1: none).
    static int Riga(TDBGrid* g, const std::string& lotto) {
        // The search moves the grid's current row, because the key is read from the dataset's
        // current record. It ends on the row found, or on the last one when there is none, and
        // leaving a row also posts its pending edit.
        for (int r = 0; r < g->RowCount(); ++r) {
            g->SetRow(r);
            if (std::to_string(g->DataSource()->DataSet()->FieldByName("ID_LOTTO").AsInteger()) == lotto) return r;
        }
        return -1;
    }
    // "?" stands for a batch that is not listed, so it cannot be mistaken for one listed with
    // quantity 0.
    static std::string Quantita(TDBGrid* g, const std::string& lotto) {
        const int r = Riga(g, lotto);
        return r < 0 ? "?" : g->CellText(r, Colonna(g, "Q"));
    }
};

TEST_F(LottiFinestre, TheStockPageOpensTheItemsBatchesWithTheirMovements) {
    zelvora::TFLottiArticolo* f = LottiDellaScheda();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->CODA->Caption(), "VT");
    EXPECT_EQ(f->DES->Caption(), "Vite");
    EXPECT_EQ(f->gLOTTI->RowCount(), 3);
    EXPECT_EQ(Quantita(f->gLOTTI, "602"), "3") << "item 11's 7 are its own";
    f->gLOTTI->SetRow(Riga(f->gLOTTI, "601"));
    ASSERT_EQ(f->gMovimenti->RowCount(), 1) << "the focused batch's movements";
    EXPECT_EQ(f->gMovimenti->FooterText(Colonna(f->gMovimenti, "QUAN")), "5");
}

// The adjustment always goes against the balance: 601 with 5 gets an SM line of -5, and 603 with
// -2 gets a CM line of +2. A batch already at 0 gets neither a question nor a line.
TEST_F(LottiFinestre, ZeroingAsksAndWritesTheAdjustmentOfItsSign) {
    zelvora::TFLottiArticolo* f = LottiDellaScheda();
    ASSERT_NE(f, nullptr);
    f->gLOTTI->SetRow(Riga(f->gLOTTI, "601"));
    f->BtnAzzera->Click();
    EXPECT_EQ(domande, std::vector<std::string>{"Azzerare giacenza lotto?"});
    EXPECT_EQ(Valore(0, "SELECT H.CS || ' ' || R.QUAN || ' ' || H.NOTE FROM CARICO_DET R JOIN CARICO H "
                        "ON H.ID_CARICO = R.ID_CARICO WHERE R.ID_LOTTO = 601 AND H.ID_CARICO <> 900"),
              "SM -5.0000 Retifica manuale");
    EXPECT_EQ(Quantita(f->gLOTTI, "601"), "0") << "the list read again";
    f->gLOTTI->SetRow(Riga(f->gLOTTI, "603"));
    f->BtnAzzera->Click();
    EXPECT_EQ(Valore(0, "SELECT R.CS || ' ' || R.QUAN FROM CARICO_DET R WHERE R.ID_LOTTO = 603 AND R.ID_CARICO <> 900"),
              "CM 2.0000");
    domande.clear();
    f->gLOTTI->SetRow(Riga(f->gLOTTI, "601"));
    f->BtnAzzera->Click();
    EXPECT_TRUE(domande.empty()) << "nothing to zero, nothing asked";
    // 6 - 5 + 2 leaves 3, which is exactly batch 602.
    EXPECT_EQ(Valore(0, "SELECT GIACENZA FROM AAA WHERE ID_AAA = 10"), "3.0000");
}

// Ticking "OK" on 602 takes it away from 601, as there can be one target only. 601 is then ticked
// "SCEGLI", so its lines move to 602.
TEST_F(LottiFinestre, OneTargetTickedOkReceivesTheBatchesTickedScegliOfThisItemOnly) {
    zelvora::TFLottiArticolo* f = LottiDellaScheda();
    ASSERT_NE(f, nullptr);
    TDBGrid* g = f->gLOTTI;
    ASSERT_TRUE(g->UserEditCell(Riga(g, "601"), Colonna(g, "OK"), "True"));
    ASSERT_TRUE(g->UserEditCell(Riga(g, "602"), Colonna(g, "OK"), "True"));  // posts 601's tick
    ASSERT_TRUE(g->UserEditCell(Riga(g, "601"), Colonna(g, "SCEGLI"), "True"));  // 602's: 601 loses "Ok"
    // Moving to 603 posts the tick just made on 601. 603 was never ticked, so its cell serves
    // below as the sample of an unticked one.
    g->SetRow(Riga(g, "603"));
    EXPECT_EQ(g->CellText(Riga(g, "601"), Colonna(g, "OK")), g->CellText(Riga(g, "603"), Colonna(g, "OK")));
    EXPECT_NE(g->CellText(Riga(g, "602"), Colonna(g, "OK")), g->CellText(Riga(g, "603"), Colonna(g, "OK")));
    f->cxSistemaLottoSingolo->Click();
    EXPECT_EQ(domande, std::vector<std::string>{"Sostituire i lotti?"});
    EXPECT_EQ(messaggi, std::vector<std::string>{"Fatto !"});
    // 602 now holds its own 3 plus 5 from 601. Item 11's 7 stay as they were, and the list is down
    // to 602 and 603.
    EXPECT_EQ(Valore(0, "SELECT SUM(QUAN) FROM CARICO_DET WHERE ID_AAA = 10 AND ID_LOTTO = 602"), "8.0000");
    EXPECT_EQ(Valore(0, "SELECT SUM(QUAN) FROM CARICO_DET WHERE ID_AAA = 11 AND ID_LOTTO = 602"), "7.0000");
    EXPECT_EQ(f->gLOTTI->RowCount(), 2);
}

TEST_F(LottiFinestre, ModificaEditsTheBatchModallyAndRefusesToCloseUnsaved) {
    zelvora::TFLottiArticolo* f = LottiDellaScheda();
    ASSERT_NE(f, nullptr);
    f->gLOTTI->SetRow(Riga(f->gLOTTI, "603"));
    bool rifiutato = false;
    // The handler is registered before the click because BtnModifica does not return until the
    // modal window is done; the steps run inside that call.
    runner->Expect([&](TForm& form) {
        auto& l = dynamic_cast<zelvora::TFLOTTO&>(form);
        EXPECT_EQ(l.LOTTO->Text(), "B");
        l.LOTTO->SetText("B2");
        l.DATA->SetText("04/03/2026");
        // Closing with unsaved changes has to be refused: ModalResult stays mrNone and a warning
        // is given.
        l.Close();
        rifiutato = form.ModalResult() == mrNone;
        l.cxSalva->Click();
        // This second change is cancelled, so the database must still show B2, the text saved
        // before it.
        l.LOTTO->SetText("dimenticato");
        l.cxAnnulla->Click();
    });
    f->BtnModifica->Click();
    // Nothing pending means the handler really ran; otherwise its checks would have been skipped
    // without notice.
    EXPECT_EQ(runner->Pending(), 0);
    EXPECT_TRUE(rifiutato);
    EXPECT_EQ(avvisi, std::vector<std::string>{"Salvare le modifiche prima di chiudere la finestra !"});
    EXPECT_EQ(Valore(0, "SELECT LOTTO || ' ' || DATA FROM LOTTO WHERE ID_LOTTO = 603"), "B2 2026-03-04");
    const int r = Riga(f->gLOTTI, "603");
    EXPECT_EQ(f->gLOTTI->CellText(r, Colonna(f->gLOTTI, "LOTTO")), "B2") << "the list read again";
}

// Goes through the three pages in turn. The merge on the duplicates page changes what the
// shared-batch page finds, so the order of the steps matters.
TEST_F(LottiFinestre, TheToolsEntryFindsAndMergesDuplicatesAndListsSharedBatches) {
    zelvora::TFArticoli* ed = Scheda();
    ed->cxUtility->SetItemIndex(ed->cxUtility->Items().IndexOf("Manutenzione Lotti, N°serie"));
    ed->BtnUtility->Click();
    auto* g = dynamic_cast<zelvora::TFGestioneLotti*>(zelvora::IstanzaFinestra("TFGestioneLotti"));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->Visible());
    EXPECT_EQ(g->Pagine->ActivePage(), g->TabAnalizza);
    ed->BtnUtility->Click();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFGestioneLotti"), g) << "one instance";

    g->cxAnalizzaLotti->Click();
    // Item 11 appears only through its line on 602, hence one batch for it against three for item
    // 10.
    ASSERT_EQ(g->gAAA->RowCount(), 2);
    g->gAAA->SetRow(0);  // "Dado" first by description
    EXPECT_EQ(g->gLotti->RowCount(), 1);
    g->gAAA->SetRow(1);
    EXPECT_EQ(g->gLotti->RowCount(), 3);

    g->btnDoppi->Click();
    EXPECT_EQ(g->Pagine->ActivePage(), g->TabDoppi);
    g->cxTrovaDoppi->Click();
    EXPECT_EQ(g->gDoppi->RowCount(), 0) << "nothing ticked, nothing searched";
    g->cxLOTTO->Click();
    // By code and date 601 and 602 are alike, both "A" with no date, while 603 is "B". That makes
    // one group of two batches, with item 10's lines of 5 and 3 as its movements.
    g->cxDATA->Click();  // both without a date: still alike
    g->cxTrovaDoppi->Click();
    ASSERT_EQ(g->gDoppi->RowCount(), 1);
    EXPECT_EQ(g->gLottiDoppi->RowCount(), 2);
    EXPECT_EQ(g->gMovimentiLottiDoppi->RowCount(), 2);
    // The lines of 602 move to 601, giving 5 + 3 = 8 there. Only item 10's lines move, so 602 has
    // to remain for item 11.
    g->cxSistemaTutti->Click();
    EXPECT_EQ(messaggi, std::vector<std::string>{"Fatto"});
    EXPECT_EQ(g->gDoppi->RowCount(), 0) << "searched again";
    EXPECT_EQ(Valore(0, "SELECT SUM(QUAN) FROM CARICO_DET WHERE ID_AAA = 10 AND ID_LOTTO = 601"), "8.0000");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM LOTTO WHERE ID_LOTTO = 602"), "1") << "item 11 still uses it";

    // 601 now holds item 10's lines only; give item 11 a line of it too.
    Esegui(0, {"INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 11, 601, 'CM', 1, 1, 1)"});
    g->btnMultipli->Click();
    ASSERT_EQ(g->gMultipli->RowCount(), 1);
    EXPECT_EQ(g->gMovimentiMultipli->RowCount(), 3) << "every item's movements of 601";
    g->btnAnalizza->Click();
    EXPECT_EQ(g->gMultipli->RowCount(), 0) << "closed on leaving the page";
}

}  // namespace
