// The goods receipt's batch columns through the batch chooser, and the buttons of
// the receipt and the item card that hand their values to windows of their own
// (the quick batch entry, the serial-number series, the variant windows), on a
// company copied from the template.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FCaricoMerci.h"
#include "app/stock/windows/U_FSmartSerie.h"
#include "platform/db/Statement.h"
#include "platform/ini/IniFile.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

using namespace zel::ui;

namespace {

// Stands for the windows of the quick batch entry, the serial-number series and the
// variants, built elsewhere: what their openers hand over.
class TFinestraRicevente : public TForm,
                           public zelvora::IFinestraSmartSerie,
                           public zelvora::IFinestraCreaSeriale,
                           public zelvora::IFinestraTaglieColori,
                           public zelvora::IFinestraGestioneVarianti {
public:
    using TForm::TForm;
    // Each override only stores its argument, so a test can click an opener first and afterwards
    // compare what arrived with the item's or the row's values.
    void Imposta(const zelvora::TConsegnaSmartSerie& c) override { smart = c; }
    void Posiziona(int ID_NSERIE) override { nserie = ID_NSERIE; }
    void Prepara(const zelvora::TConsegnaTaglieColori& c) override { taglie = c; }
    void CaricaPadre(int ID_PADRE) override { padre = ID_PADRE; }
    zelvora::TConsegnaSmartSerie smart;
    zelvora::TConsegnaTaglieColori taglie;
    // -1 marks a key that was never handed over; the tests expect real keys such as 3 and 10, so a
    // missed call cannot look like a match.
    int nserie = -1, padre = -1;
};

// Drives the receipt window as a user would: Carico() opens a new receipt, Riga() adds a row
// through the entry fields, ApriLotto() drops the chooser down from a cell. The chooser then
// writes the batch onto that row, and BtnSalva stores the receipt. Warnings gather in avvisi,
// which the tests compare or expect to stay empty.
class LottiCarico : public FinestreMagazzinoDiProva {
protected:
    // The seed lines all belong to receipt 900, so the queries below exclude ID_CARICO 900 to see
    // only what a test saved. Item 10 starts with 4 + 2 = 6 in stock.
    void SetUp() override {
        // Item 10 has two batches in use ("10": 4 in stock, "9": 2); item 11 none.
        Esegui(0, {"INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D) VALUES (10, 10, 'Vite', 'VT', 1, -1, 2, 0)",
                "INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D) VALUES (11, 11, 'Dado', 'DA', 1, -1, 3, 0)",
                "INSERT INTO FORN (ID_FOR, RAG, D) VALUES (7, 'Ferramenta Srl', 0)",
                "INSERT INTO LOTTO (ID_LOTTO, LOTTO) VALUES (501, '10')",
                "INSERT INTO LOTTO (ID_LOTTO, LOTTO, NSERIE, ALTRO, DATA) VALUES (502, '9', 'S9', 'A9', '2026-03-04')",
                "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900, 'CM', '2026-01-10')",
                "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 501, 'CM', 4, 1, 1)",
                "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 502, 'CM', 2, 1, 1)"});
        Ambiente(avvisi);
    }
    // The next n warning boxes are answered "OK".
    static void Avvisi(int n) {
        // Earlier records are dropped first, so Mostrati() returns only the boxes shown after this
        // call.
        ScriptedDialogPort().ClearRecords();
        for (int i = 0; i < n; ++i) ScriptedDialogPort().Answer(mrOk);
    }
    // Copies the texts of the recorded boxes in the order they were shown. Avvisi() must come
    // before the clicks under test, or older boxes would be counted too.
    static std::vector<std::string> Mostrati() {
        std::vector<std::string> v;
        for (const DialogRecord& d : ScriptedDialogPort().Shown()) v.push_back(d.request.text);
        return v;
    }
    // The receipt comes back with its header filled and no rows. Supplier 7 is the one SetUp()
    // inserted.
    zelvora::TFCaricoMerci* Carico() {
        auto* fc = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::CreaFinestraUnaVolta("TFCaricoMerci"));
        fc->Show();
        fc->BtnNuovo->Click();
        fc->ID_FOR->SetText("7");
        fc->NDOC->SetText("31");
        return fc;
    }
    // The item is found by its CODA value ("VT" is item 10, "DA" item 11). Price fields are left
    // alone; tests that need a price fill the entry fields themselves.
    static void Riga(zelvora::TFCaricoMerci* fc, const char* codice, const char* quantita) {
        fc->Articolo->SetText(codice);
        fc->Quantita->SetText(quantita);
        fc->BtnAggiungi->Click();
    }
    // Looking a column up by field name keeps the tests independent of the column order. The
    // result is -1 when no column shows the field.
    static int Colonna(TDBGrid* g, const std::string& campo) {
        for (int i = 0; i < g->ColumnCount(); ++i)
            if (g->Columns(i).FieldName == campo) return i;
        return -1;
    }
    // Opens the batch chooser from a batch cell of row `riga`.
    static void ApriLotto(zelvora::TFCaricoMerci* fc, int riga, const std::string& campo) {
        // The row is set first because the editor opens on the current one. A failing ASSERT
        // leaves only this helper, and the calling test goes on after it.
        fc->Griglia->SetRow(riga);
        ASSERT_TRUE(fc->Griglia->ShowEditor(Colonna(fc->Griglia, campo)));
        ASSERT_TRUE(fc->Griglia->InplaceEditor()->DropDown());
    }
    // Every item's stock equals the sum of its counting movements.
    void StockCoerente() {
        // Counts the items whose stored GIACENZA differs from the sum, so "0" means both agree. IS
        // DISTINCT FROM also catches a null GIACENZA, which <> would let through, and COALESCE
        // gives an item without movements the sum 0.
        EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA A WHERE A.ID_AAA IN (10, 11) AND A.GIACENZA IS DISTINCT FROM "
                         "(SELECT COALESCE(SUM(R.QUAN), 0) FROM CARICO_DET R JOIN CS K ON K.CS = R.CS "
                         "WHERE R.ID_AAA = A.ID_AAA AND K.M <> 0)"),
                  "0");
    }

};

// Follows one batch from the cell to the database: the chooser writes it to LOTTO as soon as it is
// saved there, the row keeps its key, and the receipt's own save then links the detail line to it.
TEST_F(LottiCarico, AnItemWithoutBatchesGetsANewOneFromTheCellBeingEdited) {
    auto* fc = Carico();
    Riga(fc, "DA", "3");
    zelvora::TFCTRLLotto* l = fc->FCTRLLotto;
    ApriLotto(fc, 0, "LOTTONSERIE");
    EXPECT_EQ(l->PagLotto->ActivePage(), l->PagNuovo) << "no batch yet: the new-batch page";
    EXPECT_EQ(l->frmStato, zelvora::TFCTRLLotto::TStato::stInsert);
    EXPECT_EQ(l->CampoOrdine, "NSERIE");
    EXPECT_EQ(fc->ActiveControl(), l->cxDBNSERIE) << "the field of the column being edited";

    // No field has been filled yet, so the save has to be refused with a warning while the
    // drop-down stays open for typing.
    l->cxSalva->Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{"Impossibile salvare un lotto vuoto !"});
    EXPECT_TRUE(fc->Griglia->InplaceEditor()->DroppedDown()) << "the page stays";
    l->cxDBNSERIE->SetText("SN-1");
    l->cxDBDATA->SetText("01/02/2026");
    Word invio = VK_RETURN;
    l->cxDBDATAKeyDown(invio, {});  // Enter on the date saves a batch with something in it
    // The editor may be gone altogether or still there with its list closed. Both count as closed,
    // and the first test keeps a null editor from being used.
    EXPECT_FALSE(fc->Griglia->InplaceEditor() && fc->Griglia->InplaceEditor()->DroppedDown());
    // The key is read from the row in memory, before the receipt is saved. The query that follows
    // finds the batch already in LOTTO.
    const int lotto = fc->Carico().Righe()[0].ID_LOTTO;
    ASSERT_GT(lotto, 0);
    // The typed date is day first: 01/02/2026 is stored as 2026-02-01, the first of February.
    EXPECT_EQ(Valore(0, "SELECT NSERIE || '|' || DATA FROM LOTTO WHERE ID_LOTTO = " + std::to_string(lotto)),
              "SN-1|2026-02-01");
    // Hiding the editor ends the edit of the serial cell. It must neither write an old text back
    // nor drop the batch, hence the check on ID_LOTTO after it.
    fc->Griglia->HideEditor();
    EXPECT_EQ(fc->Griglia->CellText(0, Colonna(fc->Griglia, "LOTTONSERIE")), "SN-1");
    EXPECT_EQ(fc->Griglia->CellText(0, Colonna(fc->Griglia, "LOTTODATA")), "01/02/2026");
    EXPECT_EQ(fc->Carico().Righe()[0].ID_LOTTO, lotto) << "closing the cell keeps the batch";

    // Up to here only the batch is stored. This save writes the detail line, and with it the
    // quantity 3 that GEN_LOTTO reports for the item.
    fc->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT ID_LOTTO FROM CARICO_DET WHERE ID_AAA = 11"), std::to_string(lotto));
    EXPECT_EQ(Valore(0, "SELECT Q FROM GEN_LOTTO(11)"), "3.0000") << "the batch holds the received stock";
    StockCoerente();
}

// Item 10 already has batches, so the chooser opens on its list instead of the new-batch page. The
// test picks one with Enter, then tries the stock filters, then takes two at once.
TEST_F(LottiCarico, AnItemsBatchesAreListedInTheColumnsOrderAndChosenOneOrSeveral) {
    auto* fc = Carico();
    Riga(fc, "VT", "1");
    zelvora::TFCTRLLotto* l = fc->FCTRLLotto;
    ApriLotto(fc, 0, "LOTTO");
    EXPECT_EQ(l->PagLotto->ActivePage(), l->PagElenco);
    EXPECT_TRUE(l->cxLottitutti->Checked()) << "a receipt lists every batch";
    ASSERT_EQ(l->GLotto_Serie->RowCount(), 2);
    const int lotto = Colonna(l->GLotto_Serie, "LOTTO");
    // Compared as plain text "10" would come before "9", because '1' sorts below '9'; the expected
    // order is by number.
    EXPECT_EQ(l->GLotto_Serie->CellText(0, lotto), "9") << "codes compared by magnitude";
    EXPECT_EQ(l->GLotto_Serie->CellText(1, lotto), "10");

    // Enter on a batch puts it on the row with its date, serial and other text.
    l->GLotto_Serie->SetRow(0);
    Word invio = VK_RETURN;
    l->GLotto_SerieKeyDown(invio, {});
    fc->Griglia->HideEditor();
    const zelvora::TRigaCarico& r = fc->Carico().Righe()[0];
    // Batch 502 is the seeded "9". Its serial, other text and date have to reach the row along
    // with the key, the date shown day first as 04/03/2026.
    EXPECT_EQ(r.ID_LOTTO, 502);
    EXPECT_EQ(fc->Griglia->CellText(0, Colonna(fc->Griglia, "LOTTO")), "9");
    EXPECT_EQ(fc->Griglia->CellText(0, Colonna(fc->Griglia, "LOTTONSERIE")), "S9");
    EXPECT_EQ(fc->Griglia->CellText(0, Colonna(fc->Griglia, "LOTTOALTRO")), "A9");
    EXPECT_EQ(fc->Griglia->CellText(0, Colonna(fc->Griglia, "LOTTODATA")), "04/03/2026");

    // Filters: stock above 0 and 0 or less.
    ApriLotto(fc, 0, "LOTTO");
    // The two batches hold 4 and 2, both above 0. The filter for 0 or less therefore empties the
    // list, and the other one brings both back.
    l->cxLottiNegativi->Click();
    EXPECT_EQ(l->GLotto_Serie->RowCount(), 0);
    l->cxLottiPositivi->Click();
    EXPECT_EQ(l->GLotto_Serie->RowCount(), 2);
    // Two ticked: the row takes the first, a new row of the same item the second.
    l->GLotto_Serie->UserEditCell(0, 0, "0");
    // The second batch is ticked before the first, yet the checks below expect 502 on the current
    // row and 501 on the new one: the order of the list counts, not the order of ticking.
    l->GLotto_Serie->UserEditCell(1, 0, "1");
    l->GLotto_Serie->SetRow(0);
    l->GLotto_Serie->UserEditCell(0, 0, "1");
    l->cxInserisciLotti->Click();
    fc->Griglia->HideEditor();
    ASSERT_EQ(fc->Carico().Righe().size(), 2u);
    EXPECT_EQ(fc->Carico().Righe()[0].ID_LOTTO, 502);
    EXPECT_EQ(fc->Carico().Righe()[1].ID_AAA, 10);
    EXPECT_EQ(fc->Carico().Righe()[1].ID_LOTTO, 501);
    EXPECT_EQ(fc->Carico().Righe()[1].LOTTO, "10");
    fc->BtnSalva->Click();
    // The ordering sits in the inner select because LIST joins the values in the order it reads
    // them. Sorting by ID_CARICO_DET gives the order in which the lines were stored.
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_LOTTO) FROM (SELECT ID_LOTTO FROM CARICO_DET WHERE ID_CARICO <> 900 "
                     "ORDER BY ID_CARICO_DET)"),
              "502,501");
    // No warning is expected in this test, so each one collected becomes a failure that shows its
    // text.
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    StockCoerente();
}

// A batch dropped from a row leaves the row at once but leaves LOTTO only at the next save, and
// only if no other line uses it. The test reaches this by emptying a column, deleting a row and
// changing a row's item.
TEST_F(LottiCarico, EmptyingABatchColumnClearsTheBatchAndADeletedRowReleasesIt) {
    auto* fc = Carico();
    Riga(fc, "VT", "1");
    Riga(fc, "DA", "2");
    // Row 0 on batch "9"; row 1 on a batch of its own.
    ApriLotto(fc, 0, "LOTTO");
    // The double click takes the list's current batch, which is "9" (502), as the checks below
    // confirm.
    fc->FCTRLLotto->GLotto_SerieCellDblClick();
    fc->Griglia->HideEditor();
    ApriLotto(fc, 1, "LOTTO");
    fc->FCTRLLotto->cxDBLOTTO->SetText("X1");
    fc->FCTRLLotto->cxSalva->Click();
    fc->Griglia->HideEditor();
    // This batch is used by this receipt's second row alone, so it can disappear with that row.
    // Batch 502 is also on receipt 900 and has to survive.
    const int proprio = fc->Carico().Righe()[1].ID_LOTTO;
    ASSERT_GT(proprio, 0);
    fc->BtnSalva->Click();

    // While the quick entry writes the columns, emptying one clears only that one.
    fc->Smart = true;
    fc->Griglia->UserEditCell(0, Colonna(fc->Griglia, "LOTTOALTRO"), "");
    EXPECT_EQ(fc->Carico().Righe()[0].ID_LOTTO, 502);
    EXPECT_EQ(fc->Carico().Righe()[0].LOTTO, "9");
    EXPECT_EQ(fc->Carico().Righe()[0].LOTTOALTRO, "");
    fc->Smart = false;
    // The same action with the flag lowered, on the date this time, drops the whole batch: key 0
    // and all its texts empty.
    fc->Griglia->UserEditCell(0, Colonna(fc->Griglia, "LOTTODATA"), "");
    const zelvora::TRigaCarico& r = fc->Carico().Righe()[0];
    EXPECT_EQ(r.ID_LOTTO, 0) << "an emptied column clears the batch";
    // The joined string is empty only when all three texts are.
    EXPECT_EQ(r.LOTTO + r.LOTTONSERIE + r.LOTTOALTRO, "");
    EXPECT_EQ(fc->Griglia->CellText(0, Colonna(fc->Griglia, "LOTTO")), "");

    // The row with its own batch goes: so does the batch, at the save; "9" stays (other rows use it).
    fc->Griglia->SetRow(1);
    // Deleting the row changes only the receipt in memory. The first count still finds the batch;
    // the one after BtnSalva does not.
    fc->BtnCancellaRiga->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM LOTTO WHERE ID_LOTTO = " + std::to_string(proprio)), "1")
        << "nothing written before the save";
    fc->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM LOTTO WHERE ID_LOTTO = " + std::to_string(proprio)), "0");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM LOTTO WHERE ID_LOTTO = 502"), "1");
    // One line of this receipt is left, the one whose batch was cleared. COALESCE accepts a
    // missing batch stored either as null or as 0.
    EXPECT_EQ(Valore(0, "SELECT COALESCE(ID_LOTTO, 0) FROM CARICO_DET WHERE ID_CARICO <> 900"), "0");
    StockCoerente();

    // The row takes another item: its batch is let go as well.
    ApriLotto(fc, 0, "LOTTO");
    // Item 10 has batches, so the chooser opens on the list and the new-batch page has to be asked
    // for. Item 11 above had none and went there directly.
    fc->FCTRLLotto->cxNuovoLotto->Click();
    fc->FCTRLLotto->cxDBALTRO->SetText("solo qui");
    fc->FCTRLLotto->cxSalva->Click();
    fc->Griglia->HideEditor();
    const int altro = fc->Carico().Righe()[0].ID_LOTTO;
    ASSERT_GT(altro, 0);
    fc->BtnSalva->Click();
    // The item is changed through the receipt object instead of the grid. The row loses its batch
    // immediately, since a batch made for item 10 must not stay on a row of item 11, and LOTTO
    // follows at the save.
    fc->Carico().ScegliArticolo(0, 11);
    EXPECT_EQ(fc->Carico().Righe()[0].ID_LOTTO, 0);
    fc->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM LOTTO WHERE ID_LOTTO = " + std::to_string(altro)), "0");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    StockCoerente();
}

// Checks the hand-over in four steps: no row to hand over, no window registered, a recording
// window, and finally the writes an entry window makes on the receipt it was given.
TEST_F(LottiCarico, SmartLottoHandsTheRowToTheQuickBatchEntry) {
    auto* fc = Carico();
    fc->BtnSmartLotto->Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{"scegliere un articolo"});
    avvisi.clear();
    fc->Articolo->SetText("VT");
    fc->Quantita->SetText("2");
    // A list price of 10 less 20 percent gives the 8.00 expected as PREZZO further down.
    fc->Listino->SetText("10");
    fc->Sconto->SetText("20");
    fc->BtnAggiungi->Click();
    // The opener alone: the window built here stands aside (the next test drives it).
    zelvora::RimuoviFinestra("TFSmartSerie");
    // The message about a window that is not registered comes as a dialog box and not through
    // avvisi, so an answer has to be queued before the click.
    Avvisi(1);
    fc->BtnSmartLotto->Click();
    EXPECT_EQ(Mostrati(), std::vector<std::string>{"FSmartSerie non registrata"});

    TFinestraRicevente* w = nullptr;
    // The factory writes the new window into w through a reference to this local variable. It is
    // unregistered right after the click, so no later opening can run it once the test has ended.
    zelvora::RegistraFinestra("TFSmartSerie", [&](TComponent* o) { return w = new TFinestraRicevente(o); });
    fc->BtnSmartLotto->Click();
    zelvora::RimuoviFinestra("TFSmartSerie");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Visible());
    // The receipt window itself is handed over, which lets the entry write straight into its rows.
    EXPECT_EQ(w->smart.Carico, fc);
    EXPECT_EQ(w->smart.ID_AAA, 10);
    EXPECT_EQ(w->smart.DES, "Vite");
    EXPECT_EQ(w->smart.ID_M, 1);
    EXPECT_EQ(w->smart.LISTINO.ToFixed(2), "10.00");
    EXPECT_EQ(w->smart.SCONTO, "20");
    EXPECT_EQ(w->smart.PREZZO.ToFixed(2), "8.00");
    // The single answer queued by Avvisi(1) was used up by the box above.
    EXPECT_EQ(ScriptedDialogPort().Pending(), 0);

    // What the entry then does with two batches it made: the current row takes the
    // first with quantity 1, a new row the second, with the flag raised meanwhile.
    Esegui(0, {"INSERT INTO LOTTO (ID_LOTTO, NSERIE) VALUES (601, 'A-1')",
            "INSERT INTO LOTTO (ID_LOTTO, NSERIE) VALUES (602, 'A-2')"});
    zelvora::TFCaricoMerci* ricevente = w->smart.Carico;
    zel::db::Dataset& righe = *ricevente->DsRighe->DataSet();
    // The flag has to be up before the loop: each pass sets ID_LOTTO and then writes an empty
    // LOTTOALTRO, which would clear the batch again if Smart were false.
    ricevente->Smart = true;
    for (int lotto : {601, 602}) {
        // The first pass edits the row the receipt already had, turning its quantity 2 into 1. The
        // second appends a row, so the total quantity stays 2.
        if (lotto == 601) righe.Edit();
        else righe.Append();
        righe.FieldByName("ID_AAA").SetValue(w->smart.ID_AAA);
        righe.FieldByName("ID_M").SetValue(w->smart.ID_M);
        righe.FieldByName("LISTINO").SetValue(w->smart.LISTINO);
        righe.FieldByName("SCONTO").SetValue(w->smart.SCONTO);
        righe.FieldByName("PREZZO").SetValue(w->smart.PREZZO);
        righe.FieldByName("ID_LOTTO").SetValue(lotto);
        righe.FieldByName("QUAN").SetValue(zel::Currency::FromInt(1));
        righe.FieldByName("LOTTOALTRO").SetValue(std::string());
        righe.FieldByName("LOTTONSERIE").SetValue(lotto == 601 ? "A-1" : "A-2");
        righe.Post();
    }
    ricevente->Smart = false;
    // Two rows of 1 at 8.00 make 16,00, the same amount the single row of 2 stood for. The total
    // is read again after the save.
    EXPECT_EQ(fc->TOT_IMPONIBILE->Text(), "16,00");
    fc->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_LOTTO || ':' || CAST(QUAN AS INTEGER) || ':' || CAST(PREZZO AS NUMERIC(9,2))) "
                     "FROM (SELECT * FROM CARICO_DET WHERE ID_CARICO <> 900 ORDER BY ID_CARICO_DET)"),
              "601:1:8.00,602:1:8.00");
    EXPECT_EQ(fc->TOT_IMPONIBILE->Text(), "16,00");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    StockCoerente();
}

// The grid's layout is the workstation's: kept when the window closes and
// restored the next time, the notes column hidden until the user shows it.
TEST_F(LottiCarico, SmartSerieKeepsItsGridLayoutBetweenOpenings) {
    const std::string griglie = (azienda.DataRoot() / "griglie.ini").string();
    // The path is set before any window opens, so both openings of Smart Lotto share one layout
    // file. The lambda keeps its own copy of the string.
    a.FileGriglie = [griglie] { return griglie; };
    zelvora::ImpostaAmbienteMagazzino(a);
    auto* fc = Carico();
    fc->Articolo->SetText("VT");
    fc->Quantita->SetText("1");
    fc->BtnAggiungi->Click();
    // The helper returns a reference, so it cannot use ASSERT, which needs a void function. It
    // throws instead, and gtest reports the exception as a failure.
    const auto apri = [fc]() -> zel::ui::TDBGrid& {
        fc->BtnSmartLotto->Click();
        auto* s = dynamic_cast<zelvora::TFSmartSerie*>(zelvora::IstanzaFinestra("TFSmartSerie"));
        if (!s) throw std::runtime_error("Smart Lotto not open");
        return *s->cxGrid1;
    };
    const auto colonna = [](zel::ui::TDBGrid& g, const std::string& campo) -> zel::ui::TColumn& {
        for (int i = 0; i < g.ColumnCount(); ++i)
            if (g.Columns(i).FieldName == campo) return g.Columns(i);
        throw std::runtime_error("no column " + campo);
    };
    // A pointer is used because the grid belongs to the window. The first window goes away on
    // closing, and g must then be pointed at the grid of the second.
    zel::ui::TDBGrid* g = &apri();
    EXPECT_FALSE(colonna(*g, "NOTE").Visible);
    colonna(*g, "ALTRO").Visible = false;
    colonna(*g, "LOTTO").Width = 210;
    g->ColumnsChanged();
    zelvora::IstanzaFinestra("TFSmartSerie")->Close();
    // Messages are run so that the closing can finish. The check after it makes sure that the next
    // opening builds a new window rather than showing this one again.
    app.ProcessMessages();
    ASSERT_EQ(zelvora::IstanzaFinestra("TFSmartSerie"), nullptr);
    EXPECT_TRUE(zel::ini::TIniFile(griglie).SectionExists("cxGSmartLotto"));

    g = &apri();
    EXPECT_FALSE(colonna(*g, "ALTRO").Visible);
    EXPECT_EQ(colonna(*g, "LOTTO").Width, 210);
    // ALTRO and LOTTO were changed and have to come back as left; NSERIE and NOTE were not touched
    // and must keep their starting state, shown and hidden.
    EXPECT_TRUE(colonna(*g, "NSERIE").Visible);
    EXPECT_FALSE(colonna(*g, "NOTE").Visible);
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// Uses the real entry window: each posted row goes straight into LOTTO, while the receipt lines
// appear only at cxInserisciClick().
TEST_F(LottiCarico, SmartSerieWritesEachBatchAtOnceAndMakesOneLineEach) {
    auto* fc = Carico();
    fc->Articolo->SetText("VT");
    fc->Quantita->SetText("2");
    fc->Listino->SetText("10");
    fc->Sconto->SetText("20");
    fc->BtnAggiungi->Click();
    fc->BtnSmartLotto->Click();
    auto* s = dynamic_cast<zelvora::TFSmartSerie*>(zelvora::IstanzaFinestra("TFSmartSerie"));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->Visible());
    zel::db::Dataset& l = s->Lotti();
    s->cxGrid1Enter();
    ASSERT_EQ(l.State(), zel::db::DataSetState::Insert) << "an empty grid gets its first row";
    // Of the three serials tried below, S9 is refused, so the count has to grow by exactly 2.
    const std::string prima = Valore(0, "SELECT COUNT(*) FROM LOTTO");
    // S9 is item 10's already (batch 502): refused and the row dropped.
    for (const char* seriale : {"N-1", "S9", "N-2"}) {
        // Entering the grid has already started the first row, so the first pass must not append
        // another. Later passes append once the dataset is back in Browse.
        if (l.State() == zel::db::DataSetState::Browse) l.Append();
        l.FieldByName("LOTTO").SetValue(std::string("L7"));
        l.FieldByName("NSERIE").SetValue(std::string(seriale));
        l.Post();
    }
    EXPECT_EQ(avvisi, std::vector<std::string>{"il seriale:S9è già stato inserito.l'ultimo inserimento verrà cancellato!"});
    avvisi.clear();
    EXPECT_EQ(l.RecordCount(), 2);
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM LOTTO"), std::to_string(std::stoi(prima) + 2)) << "written at once";
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM LOTTO WHERE NSERIE = 'S9'"), "1");
    // The last row is N-2, so the delete leaves N-1, and N-3 takes its place below. N-3 has no
    // LOTTO code: a serial alone is enough for a batch.
    l.Last();
    l.Delete();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM LOTTO WHERE NSERIE = 'N-2'"), "0") << "a deleted row goes at once";
    l.Append();
    l.FieldByName("NSERIE").SetValue(std::string("N-3"));
    l.Post();

    s->cxInserisciClick();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFSmartSerie"), nullptr) << "closed";
    // The flag has to be down again, or emptying a batch column on the receipt would no longer
    // clear the batch.
    EXPECT_FALSE(fc->Smart);
    EXPECT_EQ(fc->TOT_IMPONIBILE->Text(), "16,00");
    fc->BtnSalva->Click();
    // The original row of quantity 2 has become one line per batch, each with quantity 1 and the
    // discounted 8.00.
    EXPECT_EQ(Valore(0, "SELECT LIST(L.NSERIE || ':' || CAST(D.QUAN AS INTEGER) || ':' || CAST(D.PREZZO AS NUMERIC(9,2))) "
                     "FROM (SELECT * FROM CARICO_DET WHERE ID_CARICO <> 900 ORDER BY ID_CARICO_DET) D "
                     "JOIN LOTTO L ON L.ID_LOTTO = D.ID_LOTTO"),
              "N-1:1:8.00,N-3:1:8.00");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    StockCoerente();
}

TEST_F(LottiCarico, TheItemCardOpensTheSeriesAndTheVariantWindowsWithItsValues) {
    // Item 10 gets series 3 and size type 2, the values the opened windows have to receive.
    Esegui(0, {"INSERT INTO NSERIE (ID_NSERIE, FISSA, LUNG, RIEMP, N, DES) VALUES (3, 'SN', 8, '0', 42, 'Seriali')",
            "UPDATE AAA SET ID_NSERIE = 3, ID_TIPO_TAGLIA = 2 WHERE ID_AAA = 10"});
    // The openers alone: the variant windows built here stand aside (VariantiFinestreTest drives them).
    for (const char* c : {"TFCreaSeriale", "TFTaglieColori", "TFGestioneVarianti"}) zelvora::RimuoviFinestra(c);
    auto* ed = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
    ed->Show();
    ed->Mostra(10);
    Avvisi(3);
    ed->BtnGeneratoreSeriale->Click();
    ed->BtnGeneraVarianti->Click();
    ed->BtnGestioneVarianti->Click();
    EXPECT_EQ(Mostrati(), (std::vector<std::string>{"FCreaSeriale non registrata", "FTaglieColori non registrata",
                                                "FGestioneVarianti non registrata"}));

    TFinestraRicevente* w = nullptr;
    // TFinestraRicevente implements the interface each of the three openers asks for, so one
    // factory serves all three names.
    for (const char* c : {"TFCreaSeriale", "TFTaglieColori", "TFGestioneVarianti"})
        zelvora::RegistraFinestra(c, [&](TComponent* o) { return w = new TFinestraRicevente(o); });
    ed->BtnGeneratoreSeriale->Click();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->nserie, 3) << "on the item's series";
    // w is reset before each click, so a non-null w proves that this click built a window.
    w = nullptr;
    ed->BtnGeneraVarianti->Click();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->taglie.ID_TIPO_TAGLIA, 2);
    EXPECT_EQ(w->taglie.ID_PADRE, 10);
    EXPECT_EQ(w->Caption(), "Taglie & Colori -> Vite");
    w = nullptr;
    ed->BtnGestioneVarianti->Click();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->padre, 10);

    // A new item: without a description nothing opens; with one it is saved first for its key.
    auto* generatore = dynamic_cast<TFinestraRicevente*>(zelvora::IstanzaFinestra("TFTaglieColori"));
    generatore->taglie = {};
    ed->BtnNuovo->Click();
    ed->BtnGeneraVarianti->Click();
    EXPECT_EQ(generatore->taglie.ID_PADRE, 0);
    EXPECT_TRUE(ed->Editor().IsNuovo());
    ed->DES->SetText("Maglia");
    ed->BtnGeneraVarianti->Click();
    // The key exists only because the opener saved the new item first. ID_PADRE has to carry it,
    // as variants need a stored parent.
    const int nuovo = ed->Editor().Articolo().ID_AAA();
    ASSERT_GT(nuovo, 0);
    EXPECT_EQ(Valore(0, "SELECT DES FROM AAA WHERE ID_AAA = " + std::to_string(nuovo)), "Maglia");
    EXPECT_EQ(generatore->taglie.ID_PADRE, nuovo);
    EXPECT_EQ(generatore->Caption(), "Taglie & Colori -> Maglia");
    // The factories refer to the local w, so they must not stay registered after the test.
    for (const char* c : {"TFCreaSeriale", "TFTaglieColori", "TFGestioneVarianti"}) zelvora::RimuoviFinestra(c);
    EXPECT_EQ(ScriptedDialogPort().Pending(), 0);
}

}  // namespace
