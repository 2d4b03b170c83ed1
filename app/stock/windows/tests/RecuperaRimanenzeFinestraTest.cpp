// "Rimanenze Finali/Iniziali" of the movement summary on a company with two
// years: the comparison of the previous year's closing stock with the open
// year's opening stock, its alignment, and the quick rebuild.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/U_Magazzino.h"
#include "app/stock/U_Rimanenze.h"
#include "app/stock/windows/U_FRecuperaRimanenze.h"
#include "app/stock/windows/U_FRiepilogoCarico.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

namespace {

// Seeds a company with two yearly databases, index 1 for the year that closes and index 0 for the
// open one, drives the stock windows against them and reads the open year back through separate
// connections. SetUp fills both years before the program variables are loaded and the environment
// is registered; Apri then reaches the comparison window through the movement summary. Iniziali
// returns the opening rows, while Giacenze sets the kept stock beside the sum of the movements, so
// a test can tell wrong rows from wrong stock. Confirmations land in messaggi and warnings in
// avvisi, which several tests expect to stay empty.
class RecuperaRimanenze : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        CartellaProgramma();
        // Both databases get the same warehouse and the same three item ids, because the expected
        // results pair closing and opening stock by item: the screw is 20 in either year.
        for (int anno : {0, 1})
            Esegui(anno, {"INSERT INTO MAGAZZINO (ID_M, MAGAZZINO, PREDEFINITO) VALUES (2, 'Negozio', 0)",
                          "INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_M, ID_PADRE, D, ACQ) VALUES (20, 20, 'VITE', 'Vite', 1, -1, 0, 2.5)",
                          "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D, ACQ) VALUES (21, 21, 'Dado', 1, -1, 0, 1)",
                          "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D, ACQ) VALUES (22, 22, 'Rondella', 1, -1, 0, 1.5)"});
        // The year before closes with 10 in the main warehouse and -4 in the shop for the screw, 5 washers.
        Esegui(1, {"INSERT INTO CARICO (ID_CARICO, DATDOC, CS) VALUES (900, '2025-03-01', 'C')",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (900, 20, 'C', 10, 2.5, 1)",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (900, 20, 'C', -4, 2.5, 2)",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (900, 22, 'C', 5, 1.5, 1)"});
        // The open year's opening stock: the screw wrong, the nut without closing stock, the washers right.
        Esegui(0, {"UPDATE APP SET VARIE = '01/01/2026' WHERE ID = 8",
                   "INSERT INTO CARICO (ID_CARICO, DATDOC, CS) VALUES (950, '2026-01-01', 'RM')",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (950, 20, 'RM', 3, 2.5, 2)",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (950, 21, 'RM', 7, 1, 1)",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (950, 22, 'RM', 5, 1.5, 1)"});
        Ambiente(messaggi);
        const fs::path cartella = azienda.DataRoot() / "programma";
        fs::create_directories(cartella / "Res");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before TVarGlob is built on the folder.
        std::ofstream(cartella / "Res" / "Data.ini") << "[Aziende]\n1=Azienda 1\n";
        g = std::make_unique<zelvora::TVarGlob>(cartella.string() + "/", ag);
        ad.Dati = &dati;
        ad.VarGlob = g.get();
        // Both callbacks append to avvisi, so whatever the data layer reports through either of
        // them shows up in the tests that turn each warning into a failure.
        ad.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        ad.Messaggio = ad.Avviso;
        v = std::make_unique<zelvora::TVariabiliDB>(ad);
        // Runs after the seeding above, so the 01/01/2026 in APP is already stored when the values
        // are loaded.
        v->CaricaValori();
        // The lambda reads v when it is called, not when it is assigned. The pointer it hands out
        // stays owned by the fixture.
        a.VarDB = [this] { return v.get(); };
        zelvora::ImpostaAmbienteMagazzino(a);
    }
    void TearDown() override {
        // The base class tears down while ZELVORA_DIR is still set. Unsetting it afterwards keeps
        // the value from reaching the next test in the same process.
        FinestreMagazzinoDiProva::TearDown();
        ::unsetenv("ZELVORA_DIR");
    }
    // The window as "Riepilogo movimenti"'s button "Rimanenze Finali/Iniziali" opens it.
    zelvora::TFRecuperaRimanenze* Apri() {
        // The main form is created on the first call and reused if a test calls Apri again.
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        main->Azione("RiepilogoCarico")->Execute();
        auto* r = dynamic_cast<zelvora::TFRiepilogoCarico*>(zelvora::IstanzaFinestra("TFRiepilogoCarico"));
        if (!r) return nullptr;
        r->BtnRimanenze->Click();
        // A window that is not open, or is of another class, gives null here, so callers assert on
        // the result before using it.
        return dynamic_cast<zelvora::TFRecuperaRimanenze*>(zelvora::IstanzaFinestra("TFRecuperaRimanenze"));
    }
    // The open year's opening stock: "item/warehouse/quantity/price" by item and warehouse.
    std::vector<std::string> Iniziali() {
        // A connection of its own sees what has been committed and nothing still pending
        // elsewhere. A match therefore also proves that the window committed its work.
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(t, "SELECT ID_AAA, ID_M, CAST(QUAN AS NUMERIC(18,2)), CAST(PREZZO AS NUMERIC(18,2)) "
                                 "FROM CARICO_DET WHERE CS = 'RM' ORDER BY ID_AAA, ID_M");
        // This local hides the fixture's member v inside the method.
        std::vector<std::string> v;
        while (st.Next())
            v.push_back(st.GetString(0) + "/" + st.GetString(1) + "/" + st.GetCurrency(2).ToString() + "/" +
                        st.GetCurrency(3).ToString());
        return v;
    }

    // Each item's stock as the program keeps it against the movements behind it:
    // "item: total | warehouse=rows/movements ...", for the three items.
    std::vector<std::string> Giacenze() {
        zel::db::Connection c(azienda.Params(0));
        zel::db::Transaction t(c, zel::db::TransactionAccess::ReadOnly);
        std::vector<std::string> v;
        for (int id : {20, 21, 22}) {
            zel::db::Statement tot(t, "SELECT CAST(COALESCE(GIACENZA, 0) AS NUMERIC(18,2)) FROM AAA WHERE ID_AAA = :A");
            tot.Set("A", id);
            std::string r = std::to_string(id) + ": " + (tot.Next() ? tot.GetCurrency(0).ToString() : "?") + " |";
            // The UNION takes warehouses that have a stock row or a movement, so one whose
            // movements were deleted still prints, as 2=0/0. COALESCE on CP matters because NULL
            // <> -1 is not true in SQL and would drop rows without a CP.
            zel::db::Statement st(
                t, "SELECT M.ID_M, "
                   "(SELECT CAST(COALESCE(SUM(G.GIACENZA), 0) AS NUMERIC(18,2)) FROM GIACENZA G "
                   " WHERE G.ID_AAA = :A AND G.ID_M = M.ID_M), "
                   "(SELECT CAST(COALESCE(SUM(R.QUAN), 0) AS NUMERIC(18,2)) FROM CARICO_DET R "
                   " WHERE R.ID_AAA = :A AND R.ID_M = M.ID_M AND COALESCE(R.CP, 0) <> -1 "
                   " AND TRIM(R.CS) IN ('S', 'C', 'PR', 'PS', 'CM', 'SM', 'RM', 'SP')) "
                   "FROM MAGAZZINO M WHERE M.ID_M IN (SELECT ID_M FROM GIACENZA WHERE ID_AAA = :A "
                   " UNION SELECT ID_M FROM CARICO_DET WHERE ID_AAA = :A) ORDER BY M.ID_M");
            st.Set("A", id);
            // The left figure is the stock kept in GIACENZA and the right one the sum of the rows
            // behind it; 1=6/6 agrees, while 1=0/6 would mean rows written without moving the
            // stock.
            while (st.Next())
                r += " " + st.GetString(0) + "=" + st.GetCurrency(1).ToString() + "/" + st.GetCurrency(2).ToString();
            v.push_back(r);
        }
        return v;
    }

    // Declaration order matters: members are destroyed in reverse, so v goes before ad and g,
    // which it was built on, and g before ag.
    zelvora::TAmbienteVarGlob ag;
    std::unique_ptr<zelvora::TVarGlob> g;
    zelvora::TAmbienteDati ad;
    std::unique_ptr<zelvora::TVariabiliDB> v;
    zelvora::TFormMain* main = nullptr;
};

// Closing stock of 10 and -4 nets to 6 in warehouse 1, against an opening 3 in warehouse 2.
// Aligning must replace that 3 with 6, drop the nut's 7, which has no closing stock, and leave the
// washers alone. The nut is expected to lose its row although the grid does not list it.
TEST_F(RecuperaRimanenze, TheComparisonNetsNegativeWarehousesAndTheAlignmentWritesOnlyWhatDiffers) {
    zelvora::TFRecuperaRimanenze* f = Apri();
    ASSERT_NE(f, nullptr);
    // Remembers the row's id, because a row deleted and written again with the same figures would
    // look identical in Iniziali.
    const std::string rondella = Valore(0, "SELECT ID_CARICO_DET FROM CARICO_DET WHERE ID_AAA = 22");
    f->cxCaricaDati->Click();
    // +10 / -4: one row of 6 in the main warehouse; the shop's opening row stands alone against 0.
    std::vector<std::string> righe;
    // Columns 0, 3, 4 and 5 are description, warehouse, closing and opening quantity. The checks
    // below compare just the leading description and warehouse, hence the lengths 7 for "Vite|1|"
    // and 11 for "Rondella|1|".
    for (int r = 0; r < f->gConfronto->RowCount(); ++r)
        righe.push_back(f->gConfronto->CellText(r, 0) + "|" + f->gConfronto->CellText(r, 3) + "|" +
                        f->gConfronto->CellText(r, 4) + "|" + f->gConfronto->CellText(r, 5));
    ASSERT_EQ(righe.size(), 3u);
    EXPECT_EQ(righe[0].substr(0, 7), "Vite|1|");
    EXPECT_EQ(righe[1].substr(0, 7), "Vite|2|");
    EXPECT_EQ(righe[2].substr(0, 11), "Rondella|1|");
    ASSERT_EQ(Iniziali().size(), 3u);  // the comparison writes nothing

    f->cxSistemaRimanenze->Click();
    EXPECT_EQ(Iniziali(), (std::vector<std::string>{"20/1/6/2.5", "22/1/5/1.5"}));
    EXPECT_EQ(Valore(0, "SELECT ID_CARICO_DET FROM CARICO_DET WHERE ID_AAA = 22"), rondella);  // agreed: untouched
    // The washers' row was kept, so a single distinct header means the screw's new row was put
    // under the same one.
    EXPECT_EQ(Valore(0, "SELECT COUNT(DISTINCT ID_CARICO) FROM CARICO_DET WHERE CS = 'RM'"), "1");
    // The opening stock is the stock: every figure agrees with the rows written.
    EXPECT_EQ(Giacenze(), (std::vector<std::string>{"20: 6 | 1=6/6 2=0/0", "21: 0 | 1=0/0", "22: 5 | 1=5/5"}));
    EXPECT_EQ(messaggi, (std::vector<std::string>{"Sistemate le rimanenze iniziali"}));
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// A caller that suspended the stock triggers for a bulk rebuild on the same
// transaction still gets an opening stock that is the stock.
TEST_F(RecuperaRimanenze, TheAlignmentMovesTheStockOnATransactionThatHadSuspendedIt) {
    zel::db::Connection precedente(azienda.Params(1)), aperto(azienda.Params(0));
    zel::db::Transaction p(precedente, zel::db::TransactionAccess::ReadOnly);
    zel::db::Transaction t(aperto);
    // Suspended before the comparison and the alignment. Were the effect still off while the rows
    // are written, item 20 would keep its seeded stock and read "20: 3 | 1=0/6 2=3/0".
    zelvora::SospendiEffettoGiacenza(t);
    const zelvora::TConfrontoAnni c = zelvora::ConfrontaAnni(p, t, 0, false, 2);
    zelvora::SistemaRimanenze(t, c, false, zel::EncodeDate(2026, 1, 1));
    // Both checks below open their own connections, so they need the commit to see the new rows.
    t.Commit();
    EXPECT_EQ(Iniziali(), (std::vector<std::string>{"20/1/6/2.5", "22/1/5/1.5"}));
    EXPECT_EQ(Giacenze(), (std::vector<std::string>{"20: 6 | 1=6/6 2=0/0", "21: 0 | 1=0/0", "22: 5 | 1=5/5"}));
}

TEST_F(RecuperaRimanenze, TheComparisonGridShowsItemStockAndPriceBands) {
    zelvora::TFRecuperaRimanenze* f = Apri();
    ASSERT_NE(f, nullptr);
    using B = std::vector<std::pair<std::string, std::vector<std::string>>>;
    // Four, three and three captions make columns 0 to 9, so the two fields checked below, 6 and
    // 9, are the "Diverse" columns that close the second and third band.
    EXPECT_EQ(BandeDi(*f->gConfronto), (B{{"Articolo", {"Descrizione", "Cod. Alfa", "Cod. Num", "Magazzino"}},
                                          {"Rimanenze", {"Finali", "Iniziali", "Diverse"}},
                                          {"Prezzi", {"finale", "Iniziale", "Diverse"}}}));
    EXPECT_EQ(f->gConfronto->Columns(6).FieldName, "DQ");
    EXPECT_EQ(f->gConfronto->Columns(9).FieldName, "DP");
}

TEST_F(RecuperaRimanenze, TheQuickRebuildPutsTheWholeClosingStockUnderOneHeaderAtTheYearStart) {
    // The batch exists in the closing year alone and no movement refers to it, so finding it in
    // the open year later shows that batches are copied on their own account.
    Esegui(1, {"INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, DATA) VALUES (40, 22, 'L40', '2025-02-01')"});
    // A second opening header with a wrong date, warehouse, quantity and price for the washers.
    // The rebuild has to remove it, not merely correct header 950.
    Esegui(0, {"INSERT INTO CARICO (ID_CARICO, DATDOC, CS) VALUES (960, '2025-12-31', 'RM')",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (960, 22, 'RM', 9, 1, 2)"});
    zelvora::TFRecuperaRimanenze* f = Apri();
    ASSERT_NE(f, nullptr);
    f->cxSistemaFast->Click();
    // Both boxes unchecked: one row per item with stock, in its own warehouse.
    EXPECT_EQ(Iniziali(), (std::vector<std::string>{"20/1/6/2.5", "22/1/5/1.5"}));
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM CARICO WHERE CS = 'RM'"), "1");
    // The surviving header is the one already dated at the year start: it is reused, not replaced
    // by a new id.
    EXPECT_EQ(Valore(0, "SELECT ID_CARICO FROM CARICO WHERE CS = 'RM' AND DATDOC = '2026-01-01'"), "950");
    EXPECT_EQ(Valore(0, "SELECT LOTTO FROM LOTTO WHERE ID_LOTTO = 40"), "L40");  // the missing batch came over
    EXPECT_EQ(Giacenze(), (std::vector<std::string>{"20: 6 | 1=6/6 2=0/0", "21: 0 | 1=0/0", "22: 5 | 1=5/5 2=0/0"}));
    EXPECT_EQ(messaggi, (std::vector<std::string>{"Fatto !"}));
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(RecuperaRimanenze, WithoutThePreviousYearNothingIsTouched) {
    // The open year keeps its real path and any other index points to a database that does not
    // exist. The changed environment is registered again before the windows are opened.
    a.Percorso = [this](int c) { return c == 0 ? azienda.Params(0).database : std::string("/nessuna/cartella/DB.FDB"); };
    zelvora::ImpostaAmbienteMagazzino(a);
    zelvora::TFRecuperaRimanenze* f = Apri();
    ASSERT_NE(f, nullptr);
    const std::vector<std::string> prima = Iniziali();
    f->cxSistemaFast->Click();
    f->cxCaricaDati->Click();
    EXPECT_EQ(Iniziali(), prima);
    // One warning for each of the two clicks, and no "Fatto !" in messaggi: both commands stop
    // before reporting success.
    EXPECT_EQ(avvisi, (std::vector<std::string>{"impossibile passare all'anno selezionato",
                                                "impossibile passare all'anno selezionato"}));
    EXPECT_TRUE(messaggi.empty());
}

TEST_F(RecuperaRimanenze, TheItemEditorsOpeningStockListWritesEachEditAndDeletionAtOnce) {
    auto* ed = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
    ASSERT_NE(ed, nullptr);
    ed->Show();
    ed->Mostra(20);
    ed->cxUtility->SetItemIndex(ed->cxUtility->Items().IndexOf("Rimanenze iniziali"));
    ed->BtnUtility->Click();
    auto* f = dynamic_cast<zelvora::TFRimanenzeIniziali*>(zelvora::IstanzaFinestra("TFRimanenzeIniziali"));
    ASSERT_NE(f, nullptr);
    zel::db::Dataset& r = f->Righe();
    // The card shows item 20, yet the list holds the opening rows of all three items.
    ASSERT_EQ(r.RecordCount(), 3);
    ASSERT_EQ(r.RowValue(1, "DES").GetIf<std::string>() ? *r.RowValue(1, "DES").GetIf<std::string>() : "", "Dado");
    // Record numbers start at 1, so this is Dado, and record 2, deleted below, is Rondella.
    r.SetRecNo(1);
    r.Edit();
    r.FieldByName("QUAN").SetValue(zel::Currency::FromInt(8));
    // The third decimal tests the rounding: the price becomes 1.26 and the value 8 x 1.26 = 10.08,
    // where the unrounded price would give 10.04.
    r.FieldByName("PREZZO").SetValue(zel::Currency::Parse("1.255"));
    r.Post();
    EXPECT_EQ(r.FieldByName("Valore").AsCurrency().ToString(), "10.08");  // 8 x 1.26
    r.SetRecNo(2);
    r.Delete();
    // Read while the list is still open: the edit and the deletion are already committed, without
    // any save step.
    EXPECT_EQ(Iniziali(), (std::vector<std::string>{"20/2/3/2.5", "21/1/8/1.26"}));
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(RecuperaRimanenze, ADoubleClickComparesTheItemBatchByBatchAndCorrectsOneBatch) {
    Esegui(0, {"INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO) VALUES (41, 20, 'L41')",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M, ID_LOTTO) VALUES (950, 20, 'RM', 2, 2.5, 1, 41)"});
    zelvora::TFRecuperaRimanenze* f = Apri();
    ASSERT_NE(f, nullptr);
    f->cxCaricaDati->Click();
    f->gConfronto->DblClick();  // the first row: the screw
    auto* c = dynamic_cast<zelvora::TFConfrontoRimanenze*>(zelvora::IstanzaFinestra("TFConfrontoRimanenze"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->LabArticolo->Caption(), "Vite");
    zel::db::Dataset& d = c->Confronto();
    // Each entry reads batch/warehouse/closing/opening, with 0 for no batch. An opening quantity
    // that holds no Currency value is printed as 0, so its pointer is never dereferenced when
    // null.
    std::vector<std::string> righe;
    for (int n = 1; n <= d.RecordCount(); ++n)
        righe.push_back(std::to_string(*d.RowValue(n, "ID_LOTTO").GetIf<std::int64_t>()) + "/" +
                        std::to_string(*d.RowValue(n, "ID_M").GetIf<std::int64_t>()) + "/" +
                        d.RowValue(n, "R_FINALE").GetIf<zel::Currency>()->ToString() + "/" +
                        (d.RowValue(n, "R_INIZIALE").GetIf<zel::Currency>() ? d.RowValue(n, "R_INIZIALE").GetIf<zel::Currency>()->ToString() : "0"));
    // Unlike the summary comparison, the batch view does not net warehouses: the shop's -4 stays
    // on its own row beside its opening 3.
    EXPECT_EQ(righe, (std::vector<std::string>{"0/1/10/0", "0/2/-4/3", "41/1/0/2"}));
    EXPECT_EQ(c->MovimentiAnnoInCorso().RecordCount(), 1);  // the shop's opening row, no batch

    // A negative closing quantity cannot become opening stock. The row is refused before any
    // question is asked, which is why domande holds two entries below and not three.
    d.SetRecNo(2);
    c->CorreggiRiga();
    EXPECT_EQ(messaggi.back(), "Rimanenze finali negative !");
    d.SetRecNo(3);
    c->CorreggiRiga();  // closing 0: the batch's opening rows go, none comes
    d.SetRecNo(1);
    c->CorreggiRiga();
    // The second question has two spaces after the colon because the batch name is empty.
    EXPECT_EQ(domande, (std::vector<std::string>{"Porto le rimanenze iniziali per il lotto: L41 A: 0?",
                                                 "Porto le rimanenze iniziali per il lotto:  A: 10?"}));
    // The refused shop row keeps its 3 and the batch's 2 are gone. The corrected row is expected
    // with price 0, where the alignment in the other tests writes 2.5.
    EXPECT_EQ(Iniziali(), (std::vector<std::string>{"20/1/10/0", "20/2/3/2.5", "21/1/7/1", "22/1/5/1.5"}));
    // The same row again: closing and opening are now both 10, so there is nothing left to write.
    c->CorreggiRiga();
    EXPECT_EQ(messaggi.back(), "niente da correggere");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(RecuperaRimanenze, ACorrectionWithoutOpeningStockGetsTheYearsHeader) {
    // Removes the opening rows and their header, so the correction finds no header to attach its
    // row to.
    Esegui(0, {"DELETE FROM CARICO_DET WHERE CS = 'RM'", "DELETE FROM CARICO WHERE CS = 'RM'"});
    zelvora::TFRecuperaRimanenze* f = Apri();
    ASSERT_NE(f, nullptr);
    f->cxCaricaDati->Click();
    f->gConfronto->DblClick();
    auto* c = dynamic_cast<zelvora::TFConfrontoRimanenze*>(zelvora::IstanzaFinestra("TFConfrontoRimanenze"));
    ASSERT_NE(c, nullptr);
    c->Confronto().SetRecNo(1);
    c->CorreggiRiga();
    EXPECT_EQ(Iniziali(), (std::vector<std::string>{"20/1/10/0"}));
    // The join checks the header as well as the row: it counts 1 only if the new row hangs from an
    // RM header dated at the start of the open year.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM CARICO_DET d JOIN CARICO h ON h.ID_CARICO = d.ID_CARICO "
                        "WHERE d.CS = 'RM' AND h.CS = 'RM' AND h.DATDOC = '2026-01-01'"), "1");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

}  // namespace
