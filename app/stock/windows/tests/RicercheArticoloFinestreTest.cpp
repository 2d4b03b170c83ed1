// The item card's lookups opened the way the user does (tools list, the stock
// page's supplier button, the "Codice numerico" label with the beta switch) on a
// copy of the template company: what they list and the item they hand back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FRicercheArticolo.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"
#include "platform/ui/Headless.h"

using namespace zel::ui;

namespace {

// Opens the item card on a seeded company and exercises three lookups reached from it: by
// location, by supplier purchases and the experimental filtered search. Scheda shows the card on
// an item, Digita imitates typing and stops one millisecond before the delayed search fires, and
// Righe turns chosen grid columns into strings to compare. Time is virtual, so a test must advance
// the timers itself to see results. The tests also follow the way back, from a selected row to the
// item shown in the card.
class RicercheArticolo : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        CartellaProgramma();
        // Vecchio has D = 1 and serves as the item that must not be listed. Clearing GIACENZA
        // before the inserts leaves just the locations given here, with lower case and empty ones
        // among them.
        Esegui(0, {"INSERT INTO MAGAZZINO (ID_M, MAGAZZINO, PREDEFINITO) VALUES (2, 'Negozio', 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (10, 10, 'Vite', 1, -1, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (11, 11, 'Dado', 1, -1, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (12, 12, 'Vecchio', 1, -1, 1)",
                   "DELETE FROM GIACENZA",
                   // Vite at A1B3 in both warehouses and at A1X; Dado at B3; the deleted item at A13.
                   "INSERT INTO GIACENZA (ID_AAA, ID_M, UBICAZ, GIACENZA) VALUES (10, 1, 'A1B3', 1)",
                   "INSERT INTO GIACENZA (ID_AAA, ID_M, UBICAZ, GIACENZA) VALUES (10, 2, 'A1B3', 1)",
                   "INSERT INTO GIACENZA (ID_AAA, ID_M, UBICAZ, GIACENZA) VALUES (10, 2, 'A1X', 1)",
                   "INSERT INTO GIACENZA (ID_AAA, ID_M, UBICAZ, GIACENZA) VALUES (11, 1, 'b3', 1)",
                   "INSERT INTO GIACENZA (ID_AAA, ID_M, UBICAZ, GIACENZA) VALUES (11, 2, '', 1)",
                   "INSERT INTO GIACENZA (ID_AAA, ID_M, UBICAZ, GIACENZA) VALUES (12, 1, 'A13', 1)"});
        Ambiente(messaggi);
    }
    void TearDown() override {
        // The base teardown comes first, with ZELVORA_DIR still set; the variable is then removed
        // so that it does not carry over to later tests in the process.
        FinestreMagazzinoDiProva::TearDown();
        ::unsetenv("ZELVORA_DIR");
    }
    zelvora::TFArticoli* Scheda(int id) {
        auto* f = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
        f->Show();
        f->Mostra(id);
        return f;
    }
    static std::vector<std::string> Righe(TDBGrid& g, std::initializer_list<int> colonne) {
        std::vector<std::string> v;
        for (int r = 0; r < g.RowCount(); ++r) {
            std::string s;
            // The bar goes in only when something is already collected: an empty last cell gives
            // "Bulloneria Spa|9|", but an empty first cell leaves no bar at all.
            for (int c : colonne) s += (s.empty() ? "" : "|") + g.CellText(r, c);
            v.push_back(s);
        }
        return v;
    }
    // Types into a box as the user does: the search runs 200 ms after the key is released.
    static void Digita(TEdit& e, const std::string& testo) {
        // The key code is the same whatever the text, even for an empty one. The handlers take it
        // together with the text already set, so what counts is the event and the content of the
        // box.
        Word k = 'A';
        e.SetText(testo);
        if (e.OnKeyDown) e.OnKeyDown(&e, k, {});
        if (e.OnKeyUp) e.OnKeyUp(&e, k, {});
        // Stops at 199 ms so that a caller can check that nothing has run yet; one more Advance(1)
        // reaches 200 and starts the search.
        VirtualTimers().Advance(199);
    }
};

TEST_F(RicercheArticolo, TheLocationSearchMatchesThePatternListsALocationOnceAndShowsTheItem) {
    zelvora::TFArticoli* ed = Scheda(10);
    ed->cxUtility->SetItemIndex(ed->cxUtility->Items().IndexOf("Ricerca per ubicazione"));
    ed->BtnUtility->Click();
    auto* u = dynamic_cast<zelvora::TFUbicazRicerca*>(zelvora::IstanzaFinestra("TFUbicazRicerca"));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->Caption(), "Ricerca per Ubicazione");
    // Lower case against stored upper case, with * for any run of characters. A1X lacks the final
    // 3, b3 the leading a1, and A13 would match with an empty run but belongs to the deleted item.
    Digita(*u->Serch, "a1*3");
    EXPECT_EQ(u->Griglia->RowCount(), 0);  // not before the 200 ms
    VirtualTimers().Advance(1);
    // A1B3 is stored for both warehouses and still gives one row.
    EXPECT_EQ(Righe(*u->Griglia, {1, 4}), (std::vector<std::string>{"A1B3|Vite"}));
    // No text: every item with a location, once per distinct location.
    Digita(*u->Serch, "");
    VirtualTimers().Advance(1);
    EXPECT_EQ(Righe(*u->Griglia, {1, 4}), (std::vector<std::string>{"A1B3|Vite", "A1X|Vite", "b3|Dado"}));
    // "<<<" on Dado's row: the card shows it, the search stays open.
    u->Griglia->SetRow(2);
    // The click handler receives just the column, so the row has to be selected first. Rows count
    // from 0: row 2 is Dado, while the card was opened on Vite.
    u->Griglia->OnCellClick(u->Griglia->Columns(0));
    EXPECT_EQ(ed->DES->Text(), "Dado");
    EXPECT_EQ(zelvora::IstanzaFinestra("TFUbicazRicerca"), u);
}

TEST_F(RicercheArticolo, TheStockPagesSupplierButtonListsTheItemsLoadsFromSuppliersNewestFirst) {
    // Load 902 has kind CM and no supplier, so it must stay out of the list. Document 901 has rows
    // for both items, which lets the later reload for item 11 find something.
    Esegui(0, {"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
               "INSERT INTO FORN (ID_FOR, RAG) VALUES (8, 'Bulloneria Spa')",
               "INSERT INTO CARICO (ID_CARICO, CS, DATDOC, NDOC, NDOCALFA, ID_FOR) VALUES (900, 'C', '2026-02-01', 5, 'A', 7)",
               "INSERT INTO CARICO (ID_CARICO, CS, DATDOC, NDOC, ID_FOR) VALUES (901, 'C', '2026-03-01', 9, 8)",
               "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (902, 'CM', '2026-04-01')",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 'C', 4, 2, 1)",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (901, 10, 'C', 6, 3, 1)",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (901, 11, 'C', 1, 3, 1)",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (902, 10, 'CM', 1, 1, 1)"});
    // Created before the card so that it serves as the main window. It ends at 0 + 100, and the
    // purchases window is expected 3 below that, at 103.
    auto* principale = app.CreateForm<TForm>();
    principale->SetBounds(0, 0, 800, 100);
    zelvora::TFArticoli* ed = Scheda(10);
    ASSERT_TRUE(ed->butAcqFornitori->Enabled());
    ed->butAcqFornitori->Click();
    // This local hides the fixture's environment a for the rest of the test.
    auto* a = dynamic_cast<zelvora::TFAcquistatoDaFornitori*>(zelvora::IstanzaFinestra("TFAcquistatoDaFornitori"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->FID_AAA, 10);
    // Shown below the main window.
    EXPECT_EQ(a->Top(), 103);
    // The March load comes before the February one. Document 9 has no letter part, hence the empty
    // text after its last bar.
    EXPECT_EQ(Righe(*a->Griglia, {0, 1, 2}), (std::vector<std::string>{"Bulloneria Spa|9|", "Ferramenta Srl|5|A"}));
    // Another item: the same window reloads.
    ed->Mostra(11);
    // The pointer taken after the first click is used again below, so this click must refill the
    // open window and not create another.
    ed->butAcqFornitori->Click();
    EXPECT_EQ(Righe(*a->Griglia, {0}), (std::vector<std::string>{"Bulloneria Spa"}));
    // An unsaved item has no purchases to show.
    ed->BtnNuovo->Click();
    EXPECT_FALSE(ed->butAcqFornitori->Enabled());
}

// Without the company database the purchases window says so and closes.
TEST_F(RicercheArticolo, ThePurchasesWindowClosesWithoutTheDatabase) {
    zelvora::TSQLConnection assente;
    assente.SetDatabase((azienda.DataRoot() / "manca.fdb").string());
    // A copy, so that pointing the data connection at the absent file leaves the fixture's own
    // environment unchanged for restoring it at the end.
    zelvora::TAmbienteMagazzino senza = a;
    senza.Record.Dati = &assente;
    zelvora::ImpostaAmbienteMagazzino(senza);
    TForm* f = zelvora::CreaFinestraUnaVolta("TFAcquistatoDaFornitori");
    ASSERT_NE(f, nullptr);
    dynamic_cast<zelvora::TFAcquistatoDaFornitori&>(*f).Apri(10);
    f->Show();
    // Showing the window finds no database; once the pending messages are processed it is no
    // longer registered, so f must not be used from here on.
    app.ProcessMessages();
    ASSERT_EQ(avvisi.size(), 1u);
    // rfind with position 0 tests for a prefix: the rest of the message may vary, and is printed
    // if the check fails.
    EXPECT_EQ(avvisi[0].rfind("Non riesco ad aprire il database", 0), 0u) << avvisi[0];
    EXPECT_EQ(zelvora::IstanzaFinestra("TFAcquistatoDaFornitori"), nullptr);
    // Puts the fixture's environment back before the local connection is destroyed at the end of
    // the test body, as teardown runs after that.
    zelvora::ImpostaAmbienteMagazzino(a);
}

TEST_F(RicercheArticolo, TheExperimentalSearchNeedsTheBetaSwitchFiltersAndShowsTheItem) {
    // FILTRO_CAT pairs a chosen category with each one it covers: 50 covers 50 and 51, 51 covers
    // itself. Each item differs in what it carries: Vite has a brand and category 51, Dado a
    // supplier and category 50, Vite lunga none of these.
    Esegui(0, {"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
               "INSERT INTO MARCA (ID_MARCA, MARCA) VALUES (3, 'Acme')",
               "INSERT INTO CAT (ID_CAT, PADRE) VALUES (50, NULL)", "INSERT INTO CAT (ID_CAT, PADRE) VALUES (51, 50)",
               "INSERT INTO CAT_DES (ID_CAT, ID_LING, D_BREVE) VALUES (50, 0, 'Minuteria')",
               "INSERT INTO CAT_DES (ID_CAT, ID_LING, D_BREVE) VALUES (51, 0, 'Viti')",
               "INSERT INTO FILTRO_CAT (FCAT, ID_CAT) VALUES (50, 50)", "INSERT INTO FILTRO_CAT (FCAT, ID_CAT) VALUES (51, 51)",
               "INSERT INTO FILTRO_CAT (FCAT, ID_CAT) VALUES (50, 51)",
               "UPDATE AAA SET ID_MARCA = 3, ID_CAT = 51 WHERE ID_AAA = 10",
               "UPDATE AAA SET FOR_PRE = 7, ID_CAT = 50 WHERE ID_AAA = 11",
               "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (13, 13, 'Vite lunga', 1, -1, 0)"});
    auto* main = app.CreateForm<zelvora::TFormMain>();
    ASSERT_NE(main->VariabiliINI(), nullptr);
    zelvora::TFArticoli* ed = Scheda(10);
    // With the switch off the click on the label must open nothing. The same click is repeated
    // below with the switch on.
    main->VariabiliINI()->SetBeta(false);
    ed->LabCODN->OnClick(ed->LabCODN);
    EXPECT_EQ(zelvora::IstanzaFinestra("TFRicercaArticoliElabolata"), nullptr);
    main->VariabiliINI()->SetBeta(true);
    ed->LabCODN->OnClick(ed->LabCODN);
    auto* r = dynamic_cast<zelvora::TFRicercaArticoliElabolata*>(zelvora::IstanzaFinestra("TFRicercaArticoliElabolata"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nRisultato(), 100);
    // No text: every live item, by description.
    r->Cerca();
    EXPECT_EQ(Righe(*r->cxGRisultato, {3}), (std::vector<std::string>{"Dado", "Vite", "Vite lunga"}));
    Digita(*r->cxXXX, "vi");
    VirtualTimers().Advance(1);
    EXPECT_EQ(Righe(*r->cxGRisultato, {3}), (std::vector<std::string>{"Vite", "Vite lunga"}));
    r->cxMARCA->SetItemIndex(r->cxMARCA->Items().IndexOf("Acme"));
    // The handler is called by hand after the selection is set from code. Text and brand apply
    // together: "vi" alone finds two items, and Acme leaves Vite.
    r->cxMARCAChange();
    EXPECT_EQ(Righe(*r->cxGRisultato, {3}), (std::vector<std::string>{"Vite"}));
    r->cxMARCA->SetItemIndex(0);
    r->cxXXX->SetText("");
    r->cxFornitore->SetItemIndex(r->cxFornitore->Items().IndexOf("Ferramenta Srl"));
    // The brand's handler serves for the supplier too, since it searches with all the current
    // filters. The brand, back at index 0, and the emptied text no longer restrict anything.
    r->cxMARCAChange();
    EXPECT_EQ(Righe(*r->cxGRisultato, {3}), (std::vector<std::string>{"Dado"}));
    // The category filter takes the subtree: "Minuteria" holds Viti.
    r->cxFornitore->SetItemIndex(0);
    r->Categorie->SetFocusedNode(r->Categorie->Root().Items(0));
    r->cxAttiva->SetChecked(true);
    r->cxAttivaClick();
    EXPECT_EQ(Righe(*r->cxGRisultato, {3}), (std::vector<std::string>{"Dado", "Vite"}));
    // With the filter active, moving the focus in the tree is enough to refresh the list; no
    // handler is called here.
    r->Categorie->SetFocusedNode(r->Categorie->Root().Items(0)->Items(0));
    EXPECT_EQ(Righe(*r->cxGRisultato, {3}), (std::vector<std::string>{"Vite"}));
    // "Ok" shows the item in the card; with the card closed it changes nothing.
    r->Categorie->SetFocusedNode(r->Categorie->Root().Items(0));
    // Back on "Minuteria" the first row is Dado, an item other than the one in the card, so the
    // next check can tell that "Ok" changed it.
    r->cxGRisultato->SetRow(0);
    r->cxOk->Click();
    EXPECT_EQ(ed->DES->Text(), "Dado");
    ed->Close();
    // The card has been closed and its pointer must not be used again; clearing it makes that
    // plain.
    ed = nullptr;
    r->cxOk->Click();
    EXPECT_NE(zelvora::IstanzaFinestra("TFRicercaArticoliElabolata"), nullptr);
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// The packet size once the user changes it: that many rows at a time as the
// grid asks for more; 0 every row at once; a text that is no number changes nothing.
TEST_F(RicercheArticolo, TheExperimentalSearchReadsThePacketSizeTheUserSets) {
    // Three more items bring the live ones to five, an odd number, so that packets of two end with
    // a short one.
    Esegui(0, {"INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (13, 13, 'Vite a', 1, -1, 0)",
               "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (14, 14, 'Vite b', 1, -1, 0)",
               "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (15, 15, 'Vite c', 1, -1, 0)"});
    auto* main = app.CreateForm<zelvora::TFormMain>();
    ASSERT_NE(main->VariabiliINI(), nullptr);
    main->VariabiliINI()->SetBeta(true);
    zelvora::TFArticoli* ed = Scheda(10);
    ed->LabCODN->OnClick(ed->LabCODN);
    auto* r = dynamic_cast<zelvora::TFRicercaArticoliElabolata*>(zelvora::IstanzaFinestra("TFRicercaArticoliElabolata"));
    ASSERT_NE(r, nullptr);
    TDBGrid& g = *r->cxGRisultato;
    r->Cerca();
    // All five fit in the default size of 100, so the grid has nothing more to fetch.
    EXPECT_EQ(g.RowCount(), 5);
    EXPECT_FALSE(g.CanFetchMore());
    // Goes through the user's way of entering text, which applies the size and reloads at once: no
    // call to Cerca follows.
    r->cxNumero->UserSetText("2");
    EXPECT_EQ(r->nRisultato(), 2);
    EXPECT_EQ(Righe(g, {3}), (std::vector<std::string>{"Dado", "Vite"}));
    ASSERT_TRUE(g.CanFetchMore());
    // Each fetch adds a packet to the rows already there: 2, then 4, then 5 with the last one, in
    // the same order as a full load.
    g.FetchMore();
    EXPECT_EQ(g.RowCount(), 4);
    while (g.CanFetchMore()) g.FetchMore();
    EXPECT_EQ(Righe(g, {3}), (std::vector<std::string>{"Dado", "Vite", "Vite a", "Vite b", "Vite c"}));
    r->cxNumero->UserSetText("0");
    EXPECT_EQ(g.RowCount(), 5);
    EXPECT_FALSE(g.CanFetchMore());
    r->cxNumero->UserSetText("tanti");
    // Still the 0 set just before: a text that cannot be read as a number keeps the previous size
    // and does not go back to 100.
    EXPECT_EQ(r->nRisultato(), 0);
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

}  // namespace
