// The price-list set-up as the user reaches it: the item card's options drawer
// ("Nome listini", "Per Categoria", "Per Fornitore") and the customer card's
// "Aggiungi articoli da categorie ", on a copy of the template company.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/U_Avvisi.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/U_Clienti.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/U_ObjUm.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/records/windows/testing/SchedeDiProva.h"
#include "app/stock/windows/U_FAggiornaListini.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FCambioListini.h"
#include "app/stock/windows/U_FCaricoMerci.h"
#include "app/stock/windows/U_FCassettoArticoli.h"
#include "app/stock/windows/U_FListiniCategorie.h"
#include "app/stock/windows/U_FListiniFornitori.h"
#include "app/stock/windows/U_FProvvigioniArticoli.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"
#include "platform/ui/FileDialogs.h"

using namespace zel::ui;

namespace {

// Checks the price-list tools and the other pages of the item card's drawer by pressing their
// buttons and reading the result back with SQL. These rows are run before each test by both
// fixtures, and most expected counts and prices are worked out from them: lists 1 and 3 are the
// default ones, category 2 lies under category 1, items 10 and 11 are live and item 12 is deleted.
// ListiniFinestre works through the item card and its drawer, with warning boxes answered in
// advance; ListiniCliente reaches the category window from the customer card.
const std::vector<std::string> righe = {
    "DELETE FROM LISTINI_AAA", "DELETE FROM NOME_LISTINI",
    "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CASSA, ECOM, CLIENTE, ACQ, PREDEFINITO) VALUES (1, 'Base', 1, 0, -1, 1, 1)",
    "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CASSA, ECOM, CLIENTE, ACQ, PREDEFINITO) VALUES (2, 'Ingrosso', 0, 0, -1, 0, 0)",
    "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CASSA, ECOM, CLIENTE, ACQ, PREDEFINITO) VALUES (3, 'Negozio', 0, 0, -1, 0, 1)",
    "INSERT INTO CAT (ID_CAT, PADRE) VALUES (1, -1)", "INSERT INTO CAT (ID_CAT, PADRE) VALUES (2, 1)",
    "INSERT INTO CAT_DES (ID_CAT, ID_LING, D_BREVE) VALUES (1, 0, 'Ferramenta')",
    "INSERT INTO CAT_DES (ID_CAT, ID_LING, D_BREVE) VALUES (2, 0, 'Viti')",
    "INSERT INTO FORN (ID_FOR, RAG, D) VALUES (5, 'Minuterie', 0)",
    "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D, ID_CAT, FOR_PRE) VALUES (10, 10, 'Vite', 1, -1, 2, 0, 1, 5)",
    "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D, ID_CAT, FOR_PRE) VALUES (11, 11, 'Tassello', 1, -1, 1, 0, 2, 5)",
    "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D, ID_CAT, FOR_PRE) VALUES (12, 12, 'Chiodo', 1, -1, 4, 1, 1, 5)"};

// Answers for warning boxes are queued before the click that raises them, while questions and
// plain messages are collected in domande and messaggi.
class ListiniFinestre : public FinestreMagazzinoDiProva {
protected:
    // The dialog port is shared between tests, so its records are cleared here; otherwise
    // Mostrati() would begin with the boxes of an earlier test.
    void SetUp() override {
        Esegui(0, righe);
        Ambiente(messaggi);
        ScriptedDialogPort().ClearRecords();
    }
    // The next warning box is answered; its text is read from Mostrati().
    void Avviso(std::vector<std::string>&) { ScriptedDialogPort().Answer(mrOk); }
    // Holds every box since SetUp, oldest first. Tests compare the whole vector when the exact
    // sequence matters and back() when only the last box does.
    static std::vector<std::string> Mostrati() {
        std::vector<std::string> v;
        for (const DialogRecord& d : ScriptedDialogPort().Shown()) v.push_back(d.request.text);
        return v;
    }
    // Opens the drawer as a user does, from the card showing item 10. The result is null if the
    // drawer did not open, so callers assert on it first.
    zelvora::TFCassettoArticoli* Cassetto() {
        auto* f = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
        f->Show();
        f->Mostra(10);
        f->BtnCassetto->Click();
        return dynamic_cast<zelvora::TFCassettoArticoli*>(zelvora::IstanzaFinestra("TFCassettoArticoli"));
    }
    // Number of item rows in price list l, as text because Valore returns text.
    std::string Righe(int l) { return Valore(0, "SELECT COUNT(*) FROM LISTINI_AAA WHERE ID_LISTINO = " + std::to_string(l)); }
};

// The steps build on each other: list 3 takes the official flag, a fourth list is added, the
// default lists are filled, then list 3 is deleted with its rows.
TEST_F(ListiniFinestre, TheDrawerEditsFlagsDeletesListsAndFillsTheDefaultLists) {
    auto* op = Cassetto();
    ASSERT_NE(op, nullptr);
    TDBGrid* g = op->GrigliaListini;
    // Grid rows 0 to 2 are lists 1 to 3, so row 2 below is Negozio.
    ASSERT_EQ(g->RowCount(), 3);
    EXPECT_EQ(g->CellText(2, 0), "Negozio");
    EXPECT_FALSE(g->Columns(2).Visible) << "the e-shop column is hidden";

    // "Listino ufficiale" on list 3 clears it on list 1.
    ASSERT_TRUE(g->UserEditCell(2, 4, "1"));
    // The change reaches the table at Post, and list 1 loses its flag in the same step, which
    // leaves one official list.
    g->DataSource()->DataSet()->Post();
    EXPECT_EQ(Valore(0, "SELECT ACQ FROM NOME_LISTINI WHERE ID_LISTINO = 1"), "0");
    EXPECT_EQ(Valore(0, "SELECT ACQ FROM NOME_LISTINI WHERE ID_LISTINO = 3"), "1");
    EXPECT_EQ(g->CellText(0, 4), "") << "the grid shows the stored flags";
    EXPECT_EQ(g->CellText(2, 4), "Sì");

    // A new list is stored when posted.
    op->BtnNuovoListino->Click();
    // The new list is row 3, after the three seeded ones.
    ASSERT_TRUE(g->UserEditCell(3, 0, "Fiera"));
    g->DataSource()->DataSet()->Post();
    // Nobody typed this value: the new list gets the same -1 as the general lists above, whereas
    // the customer's own list in the last fixture carries the customer's key.
    EXPECT_EQ(Valore(0, "SELECT CLIENTE FROM NOME_LISTINI WHERE LISTINO = 'Fiera'"), "-1");
    EXPECT_EQ(g->RowCount(), 4);

    // "Per tutti gli Articoli": every item in lists 1 and 3 (the default ones), once.
    op->BtnTuttiArticoli->Click();
    EXPECT_EQ(messaggi.back(), "Aggiunti i listini !");
    // Items 10, 11 and the deleted 12. List 2 stays empty because its PREDEFINITO is 0.
    EXPECT_EQ(Righe(1), "3");
    EXPECT_EQ(Righe(3), "3");
    EXPECT_EQ(Righe(2), "0");
    // A second run must skip the rows already there, so the count stays at 3 instead of becoming
    // 6.
    op->BtnTuttiArticoli->Click();
    EXPECT_EQ(Righe(1), "3");
    EXPECT_EQ(g->CellText(0, 5), "3") << "the item count per list";

    // The default list (1: ListinoDefault unset) cannot go; list 3 goes after asking.
    std::vector<std::string> avvisi2;
    Avviso(avvisi2);
    g->SetRow(0);
    op->BtnCancellaListino->Click();
    EXPECT_EQ(Mostrati(), std::vector<std::string>{"Impossibile cancellare il listino predefinito !"});
    g->SetRow(2);
    op->BtnCancellaListino->Click();
    // The fixture answers questions with yes, so the list goes, and its item rows go with it.
    EXPECT_EQ(domande.back(), "Cancellare il listino: Negozio?");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM NOME_LISTINI WHERE ID_LISTINO = 3"), "0");
    EXPECT_EQ(Righe(3), "0");

    // Gives every item the flag first, so the zero counted afterwards comes from the button.
    Esegui(0, {"UPDATE AAA SET CASSA = 1"});
    op->BtnNewCassa->Click();
    EXPECT_EQ(messaggi.back(), "Fatto");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE CASSA = 1"), "0");
}

// The category choice is exact here: a ticked parent does not bring in the items of its
// subcategories, unlike in the bulk price update further down.
TEST_F(ListiniFinestre, ByCategoryTheTickedCategoriesItemsGetRowsInTheTickedLists) {
    auto* op = Cassetto();
    ASSERT_NE(op, nullptr);
    op->BtnPerCategoria->Click();
    auto* f = dynamic_cast<zelvora::TFLIstiniCategorie*>(zelvora::IstanzaFinestra("TFLIstiniCategorie"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    ASSERT_EQ(f->Listini->Items().Count(), 3);
    ASSERT_EQ(f->Categorie->Items().Count(), 2);

    std::vector<std::string> testi;
    // Two answers, because a single click with nothing ticked raises both warnings.
    Avviso(testi);
    Avviso(testi);
    f->BtnAggiungi->Click();
    EXPECT_EQ(Mostrati(), (std::vector<std::string>{"Scegliere almeno una categoria", "Scegliere almeno un listino"}));

    f->Categorie->SetChecked(0, true);  // Ferramenta, not Viti below it
    // Ticks Negozio and then Ingrosso, at indexes 2 and 1.
    f->Listini->UserToggle(2);
    f->Listini->UserToggle(1);
    f->BtnAggiungi->Click();
    EXPECT_EQ(messaggi.back(), "Fatto !");
    EXPECT_EQ(Righe(3), "2") << "items 10 and the deleted 12";
    EXPECT_EQ(Righe(2), "2");
    // Item 11 belongs to category 2, whose parent is ticked but which is not ticked itself.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM LISTINI_AAA WHERE ID_AAA = 11"), "0");
    EXPECT_EQ(f->Progresso->Position(), 0);
    f->BtnAggiungi->Click();
    EXPECT_EQ(Righe(3), "2") << "a second run adds nothing";

    // Enter moves to the next control, Shift+Enter back; Esc closes.
    f->SetActiveControl(f->Listini);
    Word k = VK_RETURN;
    // The key handler is called directly, and k is set again before each call so that a handler
    // which clears it cannot affect the next step.
    f->TastoGiu(k, {});
    EXPECT_EQ(f->ActiveControl(), f->FindNextControl(f->Listini, true));
    k = VK_RETURN;
    f->TastoGiu(k, TShiftState(ssShift));
    EXPECT_EQ(f->ActiveControl(), f->Listini);
    k = VK_ESCAPE;
    f->TastoGiu(k, {});
    // The closed window is removed while messages are processed; before that the look-up could
    // still find it.
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFLIstiniCategorie"), nullptr);
}

// Unlike the category window, this one leaves out deleted items and reports one missing choice per
// click.
TEST_F(ListiniFinestre, BySupplierTheLiveItemsAreCountedAndGetRows) {
    auto* op = Cassetto();
    ASSERT_NE(op, nullptr);
    op->BtnPerFornitore->Click();
    auto* f = dynamic_cast<zelvora::TFListiniFornitori*>(zelvora::IstanzaFinestra("TFListiniFornitori"));
    ASSERT_NE(f, nullptr);
    std::vector<std::string> testi;
    Avviso(testi);
    f->BtnAggiungi->Click();
    // Index 1 is list 2. With a list chosen, the next click gets past the first check and stops at
    // the supplier.
    f->Listini->SetChecked(1, true);
    Avviso(testi);
    f->BtnAggiungi->Click();
    EXPECT_EQ(Mostrati(), (std::vector<std::string>{"scegliere un listino", "Scegliere il fornitore"}));

    ASSERT_EQ(f->Fornitore->Items().Count(), 2);
    f->Fornitore->SetItemIndex(1);
    // Called by hand after the index is set in code; the item count is read after it.
    f->FornitoreChange();
    // Three items name supplier 5, and item 12 is deleted.
    EXPECT_EQ(f->Conta->Text(), "2") << "the deleted item is not counted";
    f->BtnAggiungi->Click();
    EXPECT_EQ(messaggi.back(), "finito");
    EXPECT_EQ(f->LabInseriti->Caption(), "Inseriti n° 2");
    EXPECT_EQ(f->LabErrori->Caption(), "Errori n° 0");
    EXPECT_EQ(Righe(2), "2");
    f->BtnAggiungi->Click();
    // Both rows exist already, so the second run inserts none.
    EXPECT_EQ(f->LabInseriti->Caption(), "Inseriti n° 0");
    EXPECT_EQ(Righe(2), "2");
}

// Runs three updates in a row on the same prices; the last one starts from what the first two
// stored, so their order matters.
TEST_F(ListiniFinestre, TheItemCardsBulkUpdateRaisesPurchasePricesAndFillsLists) {
    Esegui(0, {"INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (10, 1, 5)",
               "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (11, 1, 3.333)",
               "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (10, 2, 0)",
               "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (11, 2, 0)",
               "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (10, 3, 0)",
               "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (11, 3, 0)"});
    auto* ed = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
    ed->Show();
    ed->Mostra(10);
    EXPECT_EQ(ed->Provvigioni->Hint(), "Aggiorna listini");
    ed->Provvigioni->Click();
    auto* f = dynamic_cast<zelvora::TFAggiornaListini*>(zelvora::IstanzaFinestra("TFAggiornaListini"));
    ASSERT_NE(f, nullptr);
    TDBGrid* g = f->Griglia;
    // Three lists and a last row, Acquisto, for the purchase price itself.
    ASSERT_EQ(g->RowCount(), 4);
    EXPECT_EQ(g->CellText(3, 0), "Acquisto");
    EXPECT_EQ(g->CellText(1, 1), "Ingrosso") << "each list starts from itself";
    // The fixed four decimals show whether a price was rounded: 3.333 would read 3.3330 and not
    // 3.3300.
    const auto prezzo = [this](int a, int l) {
        return Valore(0, "SELECT CAST(LISTINO AS NUMERIC(15,4)) FROM LISTINI_AAA WHERE ID_AAA = " + std::to_string(a) +
                             " AND ID_LISTINO = " + std::to_string(l));
    };

    // List 3 from the purchase price +30, category Ferramenta with Viti below it.
    g->SetRow(2);
    // Source 0 is the purchase price and source 1 is list 1; the handler call after it applies the
    // choice to the current row.
    f->Sorgente->SetItemIndex(0);
    f->SorgenteChange();
    f->Categoria->SetItemIndex(1);
    ASSERT_EQ(f->Categoria->Items()[1], "Ferramenta");
    ASSERT_TRUE(g->UserEditCell(2, 2, "30"));
    // Typing a percentage arms the row; applying it turns the text to Fatto.
    EXPECT_EQ(g->CellText(2, 3), "Applica");
    f->BtnApplica->Click();
    EXPECT_EQ(domande.back(), "Aggiornare Negozio?");
    // 2 x 1.30 = 2.60 for item 10. Item 11 costs 1 and becomes 1.30 although it is in Viti, so the
    // subcategory is included.
    EXPECT_EQ(prezzo(10, 3), "2.6000");
    EXPECT_EQ(prezzo(11, 3), "1.3000");
    EXPECT_EQ(g->CellText(2, 3), "Fatto");
    // Taken before the second click, to show that a finished row does not even ask.
    const std::size_t chieste = domande.size();
    f->BtnApplica->Click();
    EXPECT_EQ(domande.size(), chieste) << "a row done waits for a new percentage";

    // List 2 cloned from list 1 (rounded to the amount decimals), no limit.
    f->Categoria->SetItemIndex(0);
    g->SetRow(1);
    f->Sorgente->SetItemIndex(1);
    f->SorgenteChange();
    // With 0 % the prices are copied instead of raised; 5 stays 5 and 3.333 becomes 3.33.
    ASSERT_TRUE(g->UserEditCell(1, 2, "0"));
    f->BtnApplica->Click();
    EXPECT_EQ(messaggi.back(), "Clono il listino/prezzo scelto");
    EXPECT_EQ(prezzo(10, 2), "5.0000");
    EXPECT_EQ(prezzo(11, 2), "3.3300");

    // "Acquisto" from "P.zzo Acq." +10 with the lists too.
    g->SetRow(3);
    f->Sorgente->SetItemIndex(0);
    f->SorgenteChange();
    ASSERT_TRUE(g->UserEditCell(3, 2, "10"));
    f->BtnApplica->Click();
    // Answered yes by the fixture, so the price lists are raised with the purchase prices.
    EXPECT_EQ(domande.back(), "Aggiornare anche i listini");
    EXPECT_EQ(messaggi.back(), "Aggiornato listino");
    // 2 x 1.10 = 2.20.
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS NUMERIC(15,4)) FROM AAA WHERE ID_AAA = 10"), "2.2000");
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS NUMERIC(15,4)) FROM AAA WHERE ID_AAA = 12"), "4.0000") << "a deleted item";
    // 5 x 1.10 = 5.50 in list 1. List 3 starts from the 2.60 stored by the first update: 2.60 x
    // 1.10 = 2.86.
    EXPECT_EQ(prezzo(10, 1), "5.5000");
    EXPECT_EQ(prezzo(10, 3), "2.8600");

    ed->Close();
    app.ProcessMessages();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFAggiornaListini"), nullptr) << "closed with the item card";
}

// Commissions of Ferramenta's items (not Viti's), then of their rows in a ticked
// list; "Annulla" to the items still asks for the list.
TEST_F(ListiniFinestre, TheDrawersCommissionToolSetsTheCategorysItemsAndTheirListRows) {
    // All three rows start with commission 1, so a row that must not change is recognised by it:
    // item 11 is in the other category and list 3 is not ticked.
    Esegui(0, {"INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO, PROVV) VALUES (10, 2, 5, 1)",
               "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO, PROVV) VALUES (11, 2, 5, 1)",
               "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO, PROVV) VALUES (10, 3, 5, 1)"});
    auto* op = Cassetto();
    ASSERT_NE(op, nullptr);
    op->BtnProvvigioni->Click();
    auto* f = dynamic_cast<zelvora::TFProvvigioniArticoli*>(zelvora::IstanzaFinestra("TFProvvigioniArticoli"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Categoria->Items()[2], "Ferramenta->Viti");
    f->Categoria->SetItemIndex(1);
    f->Provvigione->SetText("7,5");
    // Row 1 is Ingrosso; column 1 is its commission and column 2 its tick. A commission of 0 is a
    // real value to store, not an empty one.
    ASSERT_TRUE(f->Griglia->UserEditCell(1, 1, "0"));
    ASSERT_TRUE(f->Griglia->UserEditCell(1, 2, "1"));
    f->BtnAssocia->Click();
    // Guards the index size() - 2 used on the next line.
    ASSERT_GE(domande.size(), 2u);
    EXPECT_EQ(domande[domande.size() - 2], "Associo la provvigione del 7,5\n Alla categoria: Ferramenta");
    EXPECT_EQ(domande.back(), "Associo la provvigione del 0\n Alla categoria: Ferramenta e al listino Ingrosso");
    EXPECT_EQ(Valore(0, "SELECT CAST(PROVVIG AS NUMERIC(15,2)) FROM AAA WHERE ID_AAA = 10"), "7.50");
    EXPECT_EQ(Valore(0, "SELECT CAST(PROVVIG AS NUMERIC(15,2)) FROM AAA WHERE ID_AAA = 12"), "7.50") << "a deleted item too";
    // Compared with NE because the seeded item has no commission set; it just must not have
    // received this one.
    EXPECT_NE(Valore(0, "SELECT CAST(PROVVIG AS NUMERIC(15,2)) FROM AAA WHERE ID_AAA = 11"), "7.50");
    EXPECT_EQ(Valore(0, "SELECT CAST(PROVV AS INTEGER) FROM LISTINI_AAA WHERE ID_AAA = 10 AND ID_LISTINO = 2"), "0");
    EXPECT_EQ(Valore(0, "SELECT CAST(PROVV AS INTEGER) FROM LISTINI_AAA WHERE ID_AAA = 11 AND ID_LISTINO = 2"), "1");
    EXPECT_EQ(Valore(0, "SELECT CAST(PROVV AS INTEGER) FROM LISTINI_AAA WHERE ID_AAA = 10 AND ID_LISTINO = 3"), "1");

    // The items' question answered "Annulla": the list is still asked and set.
    int chiesta = 0;
    // False for the first question and true for those after it, because the counter is compared
    // before it is raised.
    a.Chiedi = [&chiesta](const std::string&) { return chiesta++ > 0; };
    zelvora::ImpostaAmbienteMagazzino(a);
    f->Close();
    app.ProcessMessages();
    op->BtnProvvigioni->Click();
    // The first window was closed and its pointer must not be used again, so the new one is looked
    // up.
    f = dynamic_cast<zelvora::TFProvvigioniArticoli*>(zelvora::IstanzaFinestra("TFProvvigioniArticoli"));
    f->Categoria->SetItemIndex(1);
    f->Provvigione->SetText("9");
    ASSERT_TRUE(f->Griglia->UserEditCell(1, 1, "4"));
    ASSERT_TRUE(f->Griglia->UserEditCell(1, 2, "1"));
    f->BtnAssocia->Click();
    // Two questions in all: refusing the first did not end the run.
    EXPECT_EQ(chiesta, 2);
    // Still the 7.50 of the first run, because the 9 was refused, while the list row below takes
    // the new 4.
    EXPECT_EQ(Valore(0, "SELECT CAST(PROVVIG AS NUMERIC(15,2)) FROM AAA WHERE ID_AAA = 10"), "7.50");
    EXPECT_EQ(Valore(0, "SELECT CAST(PROVV AS INTEGER) FROM LISTINI_AAA WHERE ID_AAA = 10 AND ID_LISTINO = 2"), "4");
}

// A receipt row ticked "Aggiorno listini?" with the automatic update off opens the
// review; a retyped markup and the purchase price are stored with the supplier row.
TEST_F(ListiniFinestre, AReceiptWithoutAutomaticUpdateOpensTheReviewOfTheNewPurchasePrice) {
    // CODA lets the receipt find the item by VT. List 1 is 50 % above the purchase price of 2 and
    // list 2 equals it, which gives one row with a proposal and one without.
    Esegui(0, {"UPDATE AAA SET CODA = 'VT', ID_IVA = 7 WHERE ID_AAA = 10",
               "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (10, 1, 3)",
               "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (10, 2, 2)"});
    // A precondition: with this setting at 1 the update would be automatic and the review would
    // not open.
    EXPECT_NE(Valore(0, "SELECT VARIE FROM APP WHERE ID = 48"), "1");
    auto* fc = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::CreaFinestraUnaVolta("TFCaricoMerci"));
    fc->BtnNuovo->Click();
    fc->ID_FOR->SetText("5");
    fc->NDOC->SetText("5");
    fc->Articolo->SetText("VT");
    fc->Quantita->SetText("1");
    fc->Listino->SetText("3,333");
    // This tick sends the row to the review when the receipt is saved.
    fc->AggiornaListini->SetChecked(true);
    fc->BtnAggiungi->Click();
    fc->BtnSalva->Click();
    auto* r = dynamic_cast<zelvora::TFCambioListini*>(zelvora::IstanzaFinestra("TFCambioListini"));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->Visible());
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS NUMERIC(15,2)) FROM AAA WHERE ID_AAA = 10"), "2.00") << "nothing stored yet";
    // The typed 3,333 is rounded to 3,33. The difference from the old 2,00 is 1,33, and 1,33 /
    // 2,00 = 66,50 %.
    EXPECT_EQ(r->nACQ->Caption(), "3,33");
    EXPECT_EQ(r->dACQ->Caption(), "1,33");
    EXPECT_EQ(r->dpACQ->Caption(), "66,50%");
    EXPECT_EQ(r->Modo->Caption(), "Ricarico");
    TDBGrid* g = r->Griglia;
    ASSERT_EQ(g->RowCount(), 2);
    using B = std::vector<std::pair<std::string, std::vector<std::string>>>;
    EXPECT_EQ(BandeDi(*g), (B{{"Vecchio listino", {"Prezzo", "P.zzo ivato", "Percentuale"}},
                              {"Nuovo listino", {"Prezzo", "P.zzo ivato", "Ricarico"}}}));
    EXPECT_EQ(g->Columns(0).TitleCaption(), "Nome listino");
    EXPECT_EQ(g->Columns(0).Band, -1) << "the list name stands beside the bands";
    // The old markup is kept on the new price: 3.33 x 1.50 = 4.995, shown as 5,00. The price with
    // tax below is 5,00 plus 22 %, so 6,10.
    EXPECT_EQ(g->CellText(0, 4), "5,00") << "markup 50 % over 3.33, rounded";
    EXPECT_EQ(g->CellText(0, 5), "6,10");
    EXPECT_EQ(g->CellText(1, 4), "") << "a price equal to the purchase price has no proposal";
    // Column 6 is the new markup. Typing 100 recalculates the price in the same row: 3.33 x 2 =
    // 6.66.
    ASSERT_TRUE(g->UserEditCell(0, 6, "100"));
    EXPECT_EQ(g->CellText(0, 4), "6,66");
    // Stores the purchase price and the list prices together, then closes the window.
    r->BtnEntrambi->Click();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFCambioListini"), nullptr) << "closed after storing";
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS NUMERIC(15,2)) FROM AAA WHERE ID_AAA = 10"), "3.33");
    EXPECT_EQ(Valore(0, "SELECT CAST(LISTINO AS NUMERIC(15,2)) FROM LISTINI_AAA WHERE ID_AAA = 10 AND ID_LISTINO = 1"), "6.66");
    // List 2 had no proposal, so it keeps its old price.
    EXPECT_EQ(Valore(0, "SELECT CAST(LISTINO AS NUMERIC(15,2)) FROM LISTINI_AAA WHERE ID_AAA = 10 AND ID_LISTINO = 2"), "2.00");
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS NUMERIC(15,2)) FROM AAA_FOR WHERE ID_AAA = 10 AND ID_FOR = 5"), "3.33");
    // Turns each warning collected on the way into a failure with its own text.
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// Edits the review in two places and closes it without a store button; prices and supplier row
// must stay as they were.
TEST_F(ListiniFinestre, TheReviewClosedByItsCloseBoxStoresNothing) {
    Esegui(0, {"INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (10, 1, 3)"});
    auto* r = dynamic_cast<zelvora::TFCambioListini*>(zelvora::CreaFinestraUnaVolta("TFCambioListini"));
    ASSERT_NE(r, nullptr);
    // Queued by hand as a receipt would do it: item 10, supplier 5, new price 4 and the date. This
    // comes before Show so the grid has its row.
    r->Accoda({{10, 5, zel::Currency::FromInt(4), zel::EncodeDate(2026, 3, 2)}});
    r->Show();
    // Would give 4 x 1.80 = 7.20, so a store by mistake would be seen against the 3.00 checked
    // below.
    ASSERT_TRUE(r->Griglia->UserEditCell(0, 6, "80"));
    r->CODF->SetText("X-1");
    r->Close();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFCambioListini"), nullptr);
    EXPECT_EQ(Valore(0, "SELECT CAST(LISTINO AS NUMERIC(15,2)) FROM LISTINI_AAA WHERE ID_AAA = 10"), "3.00");
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS NUMERIC(15,2)) FROM AAA WHERE ID_AAA = 10"), "2.00");
    // The supplier code typed above must not create a supplier row either.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA_FOR WHERE ID_AAA = 10"), "0");
}

// The customer card opens the category window on its own list, ticked, and shows
// the rows the run added.
// The backup the code tools run first, counted.
struct BackupDiProva : TForm, zelvora::IAutoBackup {
    using TForm::TForm;
    // Only counts; the tests compare the number before and after a tool runs.
    void Autobackup() override { ++eseguiti; }
    // Static because the window is created through the registered factory and the test never holds
    // the object. It keeps its value for the whole process.
    static inline int eseguiti = 0;
};

// The drawer's one-shot tools: item numbers renumbered, EAN-13 codes built from
// the prefix or completed, each code tool asked and run after the backup.
TEST_F(ListiniFinestre, TheDrawersToolsRenumberItemsAndBuildTheirEan13Codes) {
    std::vector<std::string> chiesto;
    bool risposta = false;
    // Replaces the question callback with one that records the text and returns risposta, which
    // the test changes on the way. It refers to local variables, so it is removed again at the end
    // of the test.
    zelvora::ImpostaAvvisiUtente({{}, [&](const std::string& titolo, const std::string& testo) {
                                      chiesto.push_back(titolo + " " + testo);
                                      return risposta;
                                  }});
    // Item 5 has 12 digits between blanks, item 9 has a code too short to complete, and the last
    // two have none.
    Esegui(0, {"INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D, CODN) VALUES (5, 50, 'Dado', 1, -1, 0, ' 400638133393 ')",
               "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D, CODN) VALUES (9, 90, 'Rondella', 1, -1, 0, '12345')",
               "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (123, 7, 'Bullone', 1, -1, 0)",
               "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (12345, 8, 'Perno', 1, -1, 0)"});
    auto* op = Cassetto();
    ASSERT_NE(op, nullptr);
    // Shows every item as key:number and, after the slash, the stored counter, so one comparison
    // covers both.
    const auto numeri = [this] {
        return Valore(0, "SELECT LIST(ID_AAA || ':' || N, ' ') FROM (SELECT ID_AAA, N FROM AAA ORDER BY ID_AAA)") + " / " +
               Valore(0, "SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'AAA'");
    };
    // Live items 1, 2, 3 ... in key order, the deleted one (12) keeps its number.
    op->BtnNumerazioneSenzaBuchi->Click();
    // Six live items take 1 to 6 and the counter moves to 7, the next free number.
    EXPECT_EQ(numeri(), "5:1 9:2 10:3 11:4 12:12 123:5 12345:6 / 7");
    EXPECT_EQ(messaggi.back(), "Sistemata la numerazione");
    op->BtnNumerazioneOld->Click();
    // This tool copies the key into the number, so the counter follows the highest key: 12345 + 1.
    EXPECT_EQ(numeri(), "5:5 9:9 10:10 11:11 12:12 123:123 12345:12345 / 12346");

    const auto codici = [this] {
        // COALESCE is needed because joining a NULL code gives NULL, which LIST leaves out; the
        // item would vanish from the text.
        return Valore(0, "SELECT LIST(ID_AAA || ':' || COALESCE(CODN, '-'), ' ') FROM (SELECT ID_AAA, CODN FROM AAA ORDER BY ID_AAA)");
    };
    // Completing: only the 12-character codes (blanks trimmed) get their check digit.
    const std::string prima = codici();
    op->BtnCalcolaEan13->Click();
    // Stops here if nothing was asked, since the next line reads the first entry.
    ASSERT_EQ(chiesto.size(), 1u);
    EXPECT_EQ(chiesto[0], "Attenzione ! Verrà calcolato il codice di controllo Ean 13 per i codici di 12 caratteri presenti, proseguire?");
    EXPECT_EQ(codici(), prima) << "answered no";
    EXPECT_EQ(BackupDiProva::eseguiti, 0);
    // Without the backup window nothing is rewritten.
    risposta = true;
    // The code question is now answered yes, so the tool goes on and stops at the missing backup
    // window, whose box needs this answer.
    ScriptedDialogPort().Answer(mrOk);
    op->BtnCalcolaEan13->Click();
    EXPECT_EQ(Mostrati().back(), "Backup non disponibile: nessun codice modificato");
    EXPECT_EQ(codici(), prima);
    // From here the tool finds a backup window under this name, so the same click now reaches the
    // codes.
    zelvora::RegistraFinestra("TFBackup", [](TComponent* o) { return new BackupDiProva(o); });
    op->BtnCalcolaEan13->Click();
    EXPECT_EQ(BackupDiProva::eseguiti, 1);
    // The digits in odd places add up to 20, those in even places to 23. 20 + 3 x 23 = 89, and 1
    // is missing to the next ten, so the check digit is 1.
    EXPECT_EQ(Valore(0, "SELECT CODN FROM AAA WHERE ID_AAA = 5"), "4006381333931");
    EXPECT_EQ(Valore(0, "SELECT CODN FROM AAA WHERE ID_AAA = 9"), "12345");
    EXPECT_EQ(messaggi.back(), "Fatto");
    // A 12-character code that is not a number stops the tool with every code as it was.
    Esegui(0, {"UPDATE AAA SET CODN = '4006381333AB' WHERE ID_AAA = 123",
               "UPDATE AAA SET CODN = '400638133393' WHERE ID_AAA = 5"});
    ScriptedDialogPort().Answer(mrOk);
    op->BtnCalcolaEan13->Click();
    EXPECT_EQ(Mostrati().back(), "Nessun codice modificato: L'articolo 123 ha un codice non numerico: 4006381333AB");
    // Item 5 comes before item 123 and could have been completed, yet it keeps its 12 digits: the
    // tool changes all codes or none.
    EXPECT_EQ(Valore(0, "SELECT CODN FROM AAA WHERE ID_AAA = 5"), "400638133393");

    // Building: prefix, zeros up to 12 digits, the key, the check digit, on every
    // item (the deleted one too); a prefix and key over 12 digits are cut to 12.
    struct Caso {
        // Prefix typed in the drawer, the item whose code is read back, and the 13 digits expected
        // for it.
        std::string prefisso;
        int ID_AAA;
        std::string codice;
    };
    // 800 and key 123 give 800000000123, then check digit 8 from 10 + 3 x 4 = 22. 123456789 and
    // 12345 make 14 digits, cut to 123456789123, then check digit 1 from 27 + 3 x 24 = 99.
    for (const Caso& c : {Caso{"800", 123, "8000000001238"}, Caso{"800", 12, "8000000000125"},
                          Caso{"123456789", 12345, "1234567891231"}}) {
        op->PREFISSO_EAN->SetText(c.prefisso);
        // Called directly, in place of the user leaving the field.
        op->ValoreExit();
        // The counter already holds earlier runs, so the check below is for one more and not for a
        // fixed number.
        const int backup = BackupDiProva::eseguiti;
        op->BtnCreaEan13->Click();
        EXPECT_EQ(chiesto.back(), "Attenzione ! Tutti i codici numerici presenti negli articoli verranno sostituiti con "
                                  "quelli creati in automatico, proseguire?");
        EXPECT_EQ(BackupDiProva::eseguiti, backup + 1);
        EXPECT_EQ(Valore(0, "SELECT CODN FROM AAA WHERE ID_AAA = " + std::to_string(c.ID_AAA)), c.codice) << c.prefisso;
    }
    // The NULL test is separate because comparing the length of a NULL code yields neither true
    // nor false, and such an item would not be counted.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE CHAR_LENGTH(CODN) <> 13 OR CODN IS NULL"), "0");
    // Takes the test window out of the registry, so later tests do not find it.
    zelvora::RimuoviFinestra("TFBackup");
    zelvora::ImpostaAvvisiUtente({});
}

// The drawer's variant tables: rows stored when posted with keys from their
// procedures, the sizes those of the current type, a row in use never deleted.
TEST_F(ListiniFinestre, TheDrawersVariantTablesStoreRowsAndKeepThoseInUse) {
    auto* op = Cassetto();
    ASSERT_NE(op, nullptr);
    // The first page at opening; the tabs hidden, the pages chosen by the latching buttons.
    EXPECT_EQ(op->Pagine->ActivePage(), op->PagCampi);
    EXPECT_TRUE(op->BtnCampi->Down());
    for (int i = 0; i < op->Pagine->PageCount(); ++i) EXPECT_FALSE(op->Pagine->Pages(i)->TabVisible());
    // Showing the page reads the tables again.
    Esegui(0, {"DELETE FROM TAGLIE", "DELETE FROM TIPO_TAGLIA", "DELETE FROM COLORI", "DELETE FROM ALTRO"});
    // The tables were emptied by SQL while the drawer was already open, so the empty grid below
    // shows that this click reads them again.
    op->BtnVarianti->Click();
    EXPECT_EQ(op->Pagine->ActivePage(), op->PagVarianti);
    EXPECT_TRUE(op->BtnVarianti->Down());
    EXPECT_FALSE(op->BtnCampi->Down());
    EXPECT_EQ(op->GrigliaColori->RowCount(), 0);
    // Adds a row, fills one cell of it, which is the last in the grid, and posts. A failed ASSERT
    // ends the helper, not the test.
    const auto scrivi = [](TDBGrid* g, TButton* nuovo, int colonna, const std::string& testo) {
        nuovo->Click();
        ASSERT_TRUE(g->UserEditCell(g->RowCount() - 1, colonna, testo));
        g->DataSource()->DataSet()->Post();
    };
    scrivi(op->GrigliaTipiTaglia, op->BtnNuovoTipoTaglia, 0, "Abbigliamento");
    scrivi(op->GrigliaTipiTaglia, op->BtnNuovoTipoTaglia, 0, "Scarpe");
    // Back to the first type, because new sizes are stored under the current one.
    op->GrigliaTipiTaglia->SetRow(0);
    EXPECT_EQ(op->GrigliaTaglie->Columns(0).Title, "Abbigliamento");
    scrivi(op->GrigliaTaglie, op->BtnNuovaTaglia, 0, "S");
    scrivi(op->GrigliaTaglie, op->BtnNuovaTaglia, 0, "M");
    // In the colour grid the name is column 1 and the code column 0; the code is added in a second
    // edit.
    scrivi(op->GrigliaColori, op->BtnNuovoColore, 1, "Rosso");
    ASSERT_TRUE(op->GrigliaColori->UserEditCell(0, 0, "7"));
    op->GrigliaColori->DataSource()->DataSet()->Post();
    scrivi(op->GrigliaAltro, op->BtnNuovoAltro, 0, "Lino");
    EXPECT_EQ(Valore(0, "SELECT LIST(T.TAGLIA || '/' || TT.TIPO_TAGLIA, ',') FROM TAGLIE T "
                        "JOIN TIPO_TAGLIA TT ON TT.ID_TIPO_TAGLIA = T.ID_TIPO_TAGLIA"),
              "S/Abbigliamento,M/Abbigliamento");
    EXPECT_EQ(Valore(0, "SELECT COLORE || ' ' || COD_COLORE FROM COLORI WHERE ID_COLORI > 0"), "Rosso 7");
    // Counts keys above 0, which shows that both new types were given one.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM TIPO_TAGLIA WHERE ID_TIPO_TAGLIA > 0"), "2");
    // The other type lists none of these sizes.
    op->GrigliaTipiTaglia->SetRow(1);
    // The sizes grid follows the type selected beside it; the title changes with it.
    EXPECT_EQ(op->GrigliaTaglie->RowCount(), 0);
    EXPECT_EQ(op->GrigliaTaglie->Columns(0).Title, "Scarpe");
    op->GrigliaTipiTaglia->SetRow(0);
    ASSERT_EQ(op->GrigliaTaglie->RowCount(), 2);

    // A deleted item still uses its values: each delete refused, nothing changed.
    Esegui(0, {"UPDATE AAA SET ID_TAGLIA = (SELECT ID_TAGLIA FROM TAGLIE WHERE TAGLIA = 'S'), "
               "ID_COLORI = (SELECT ID_COLORI FROM COLORI WHERE COLORE = 'Rosso'), "
               "ID_ALTRO = (SELECT ID_ALTRO FROM ALTRO WHERE ALTRO = 'Lino') WHERE ID_AAA = 12"});
    struct Caso {
        // The grid, its delete button and the exact text of the refusal.
        TDBGrid* griglia;
        TButton* cancella;
        std::string rifiuto;
    };
    // The type is refused because sizes belong to it, the other three because item 12 uses them
    // even though it is deleted.
    for (const Caso& c : {Caso{op->GrigliaTipiTaglia, op->BtnCancellaTipoTaglia,
                               "Impossibile cancellare il tipo taglia: Abbigliamento perchè associato a taglie !"},
                          Caso{op->GrigliaTaglie, op->BtnCancellaTaglia,
                               "Impossibile cancellare la taglia: S perchè usato negli articoli !"},
                          Caso{op->GrigliaColori, op->BtnCancellaColore,
                               "Impossibile cancellare il colore: Rosso perchè usato negli articoli !"},
                          Caso{op->GrigliaAltro, op->BtnCancellaAltro,
                               "Impossibile cancellare la variante: Lino perchè usato negli articoli !"}}) {
        c.griglia->SetRow(0);
        // Taken before the click, so an unchanged count shows that the row was kept in the grid
        // too.
        const int righe = c.griglia->RowCount();
        ScriptedDialogPort().Answer(mrOk);
        c.cancella->Click();
        EXPECT_EQ(Mostrati().back(), c.rifiuto);
        EXPECT_EQ(c.griglia->RowCount(), righe);
    }
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM TAGLIE"), "2");
    // Unused, they go.
    Esegui(0, {"UPDATE AAA SET ID_TAGLIA = NULL, ID_COLORI = NULL, ID_ALTRO = NULL"});
    // Row 0 is S, so M is what remains. No answer is queued, because a free value goes without a
    // warning.
    op->GrigliaTaglie->SetRow(0);
    op->BtnCancellaTaglia->Click();
    op->GrigliaColori->SetRow(0);
    op->BtnCancellaColore->Click();
    EXPECT_EQ(Valore(0, "SELECT LIST(TAGLIA) FROM TAGLIE"), "M");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM COLORI"), "0");
    EXPECT_EQ(op->GrigliaTaglie->RowCount(), 1);
}

// Brands and seasons: stored when posted with keys from their procedures, edited
// in place, deleted with "X".
TEST_F(ListiniFinestre, TheDrawersBrandsAndSeasonsAreStoredWhenPosted) {
    Esegui(0, {"DELETE FROM MARCA", "DELETE FROM STAGIONE"});
    // The shared brand list another window has open sees a new brand at once.
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    // Opened before the drawer and kept by reference, so the count read later shows the list
    // following changes it did not make itself.
    zel::db::Dataset& lista = zelvora::ModuliCondivisi()->DatiComuni().Apri("MARCA");
    EXPECT_EQ(lista.RecordCount(), 0);
    auto* op = Cassetto();
    ASSERT_NE(op, nullptr);
    TDBGrid* m = op->GrigliaMarche;
    op->BtnNuovaMarca->Click();
    // Columns 0, 1 and 2 are CODA, CODN and MARCA; the stored text checked below gives them in
    // another order, name first.
    ASSERT_TRUE(m->UserEditCell(0, 0, "ACM"));
    ASSERT_TRUE(m->UserEditCell(0, 1, "801"));
    ASSERT_TRUE(m->UserEditCell(0, 2, "Acme"));
    m->DataSource()->DataSet()->Post();
    // Only the name is filled in, so both codes may be NULL; COALESCE keeps the brand in the
    // joined text.
    op->BtnNuovaMarca->Click();
    ASSERT_TRUE(m->UserEditCell(1, 2, "Brico"));
    m->DataSource()->DataSet()->Post();
    EXPECT_EQ(Valore(0, "SELECT LIST(MARCA || ':' || COALESCE(CODA, '') || ':' || COALESCE(CODN, ''), ',') "
                        "FROM (SELECT * FROM MARCA ORDER BY ID_MARCA)"),
              "Acme:ACM:801,Brico::");
    EXPECT_EQ(Valore(0, "SELECT COUNT(DISTINCT ID_MARCA) FROM MARCA WHERE ID_MARCA > 0"), "2");
    // The shared list was not reopened: posting in the drawer refreshed it.
    EXPECT_EQ(lista.RecordCount(), 2);
    // An edit keeps the row's key.
    const std::string chiave = Valore(0, "SELECT ID_MARCA FROM MARCA WHERE MARCA = 'Brico'");
    ASSERT_TRUE(m->UserEditCell(1, 2, "Brico Casa"));
    m->DataSource()->DataSet()->Post();
    EXPECT_EQ(Valore(0, "SELECT ID_MARCA FROM MARCA WHERE MARCA = 'Brico Casa'"), chiave);
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM MARCA"), "2");
    // Row 0 is Acme; the renamed Brico Casa must stay.
    m->SetRow(0);
    op->BtnCancellaMarca->Click();
    EXPECT_EQ(Valore(0, "SELECT LIST(MARCA) FROM MARCA"), "Brico Casa");
    EXPECT_EQ(m->RowCount(), 1);

    TDBGrid* s = op->GrigliaStagioni;
    for (const char* nome : {"Estate 2026", "Inverno 2026"}) {
        op->BtnNuovaStagione->Click();
        ASSERT_TRUE(s->UserEditCell(s->RowCount() - 1, 0, nome));
        s->DataSource()->DataSet()->Post();
    }
    EXPECT_EQ(Valore(0, "SELECT COUNT(DISTINCT ID_STAGIONE) FROM STAGIONE WHERE ID_STAGIONE > 0"), "2");
    s->SetRow(0);
    op->BtnCancellaStagione->Click();
    EXPECT_EQ(Valore(0, "SELECT LIST(STAGIONE) FROM STAGIONE"), "Inverno 2026");
    // Nothing in this test may raise a warning box, the two deletes included.
    EXPECT_TRUE(Mostrati().empty()) << Mostrati().front();
}

// Warehouses: a new one stored with its key, renamed and made the default in
// place; one still holding items or movements is kept.
TEST_F(ListiniFinestre, TheDrawersWarehousesAreStoredAndThoseInUseKept) {
    auto* op = Cassetto();
    ASSERT_NE(op, nullptr);
    TDBGrid* g = op->GrigliaMagazzini;
    // The template company has its own warehouses, so rows are counted from here. It is also the
    // index of the row added next.
    const int prima = g->RowCount();
    ASSERT_GE(prima, 1);
    op->BtnNuovoMagazzino->Click();
    ASSERT_TRUE(g->UserEditCell(prima, 0, "Deposito"));
    g->DataSource()->DataSet()->Post();
    const std::string id = Valore(0, "SELECT ID_M FROM MAGAZZINO WHERE MAGAZZINO = 'Deposito'");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM MAGAZZINO WHERE ID_M = " + id), "1");
    // Column 1 is the default flag, stored by a second post on the same row.
    ASSERT_TRUE(g->UserEditCell(prima, 1, "1"));
    g->DataSource()->DataSet()->Post();
    EXPECT_EQ(Valore(0, "SELECT PREDEFINITO FROM MAGAZZINO WHERE ID_M = " + id), "1");
    EXPECT_EQ(g->RowCount(), prima + 1);

    // Warehouse 1 holds the items: refused, nothing changed.
    g->SetRow(0);
    ScriptedDialogPort().Answer(mrOk);
    op->BtnCancellaMagazzino->Click();
    // The name is read from the table because the test does not set it itself.
    EXPECT_EQ(Mostrati().back(), "Impossibile cancellare il magazzino: " +
                                     Valore(0, "SELECT MAGAZZINO FROM MAGAZZINO WHERE ID_M = 1") +
                                     " perchè usato negli articoli o nei movimenti !");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM MAGAZZINO WHERE ID_M = 1"), "1");
    // The new warehouse has no items or movements, so it goes although it was made the default.
    g->SetRow(prima);
    op->BtnCancellaMagazzino->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM MAGAZZINO WHERE ID_M = " + id), "0");
    EXPECT_EQ(g->RowCount(), prima);
}

// Units: stored when posted with their base unit, factor and kind; the shared
// unit list sees them; one still in use is kept. The unit's values then reach a
// row through its look-up object.
TEST_F(ListiniFinestre, TheDrawersUnitsAreStoredWithTheirBaseUnitAndThoseInUseKept) {
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    // Opened first, so that the drawer's posts must show up in a list that is already open.
    zel::db::Dataset& lista = zelvora::ModuliCondivisi()->DatiComuni().Apri("UM");
    const int prima = lista.RecordCount();
    auto* op = Cassetto();
    ASSERT_NE(op, nullptr);
    op->BtnUM->Click();
    EXPECT_EQ(op->Pagine->ActivePage(), op->PagUM);
    TDBGrid* g = op->GrigliaUM;
    ASSERT_EQ(g->RowCount(), prima);
    // Adds one unit from pairs of column and text. The columns used are 0 name, 2 factor, 3 base
    // unit, 4 kind and 5 the extra value.
    const auto nuova = [&](const std::vector<std::pair<int, std::string>>& celle) {
        op->BtnNuovaUM->Click();
        for (const auto& [c, t] : celle) ASSERT_TRUE(g->UserEditCell(g->RowCount() - 1, c, t));
        g->DataSource()->DataSet()->Post();
    };
    // Kg comes first because the key it gets is typed as the base unit of g.
    nuova({{0, "Kg"}, {4, "1"}});
    const std::string kg = Valore(0, "SELECT ID_UM FROM UM WHERE UM = 'Kg'");
    ASSERT_FALSE(kg.empty());
    nuova({{0, "g"}, {2, "0,001"}, {3, kg}, {4, "1"}, {5, "2,5"}});
    // The comma typed in 0,001 and 2,5 becomes a decimal point in the table, and the base unit is
    // stored as the key of Kg.
    EXPECT_EQ(Valore(0, "SELECT CAST(CONV AS VARCHAR(20)) || ':' || PID_UM || ':' || TIPO || ':' || "
                        "CAST(ALTRO AS NUMERIC(18,2)) FROM UM WHERE UM = 'g'"),
              "0.001:" + kg + ":1:2.50");
    // The last row is g and the one before it Kg; both indexes are used again for the deletes.
    const int r = g->RowCount() - 1;
    EXPECT_EQ(g->CellText(r, 1), "Corrisponde a");
    // The grid shows the base unit's name and the kind's text, not the key and number that were
    // typed.
    EXPECT_EQ(g->CellText(r, 3), "Kg");
    EXPECT_EQ(g->CellText(r, 4), "Peso");
    EXPECT_EQ(lista.RecordCount(), prima + 2);
    // An edit keeps the row's key.
    const std::string id = Valore(0, "SELECT ID_UM FROM UM WHERE UM = 'g'");
    ASSERT_TRUE(g->UserEditCell(r, 0, "gr"));
    g->DataSource()->DataSet()->Post();
    EXPECT_EQ(Valore(0, "SELECT ID_UM FROM UM WHERE UM = 'gr'"), id);

    // Built after the rename and read by key, so it must give the new name along with the stored
    // factor, base unit and kind.
    const zelvora::TDbUM u(a.Record, std::stoi(id));
    EXPECT_EQ(u.UM(), "gr");
    EXPECT_EQ(u.CONV(), zel::Currency::Parse("0.001"));
    EXPECT_EQ(u.PID_UM(), std::stoi(kg));
    EXPECT_EQ(u.TIPO(), 1);
    EXPECT_EQ(u.ALTRO(), zel::Currency::Parse("2.5"));

    // Kg is the base of gr, gr is an item's unit: both kept; unused, gr goes.
    Esegui(0, {"UPDATE AAA SET ID_UM = " + id + " WHERE ID_AAA = 12"});
    // The warning box is the program's own here (the shared resources are loaded).
    std::vector<std::string> box;
    // First Kg, refused because gr is based on it, then gr, refused because the deleted item 12
    // uses it. Both get the same wording.
    for (int riga : {r - 1, r}) {
        g->SetRow(riga);
        // This box is a real form, not one of the scripted dialog port, so its text is gathered
        // from its labels; the last label found is the message.
        runner->Expect([&box](TForm& f) {
            for (int k = 0; k < f.ComponentCount(); ++k)
                if (auto* l = dynamic_cast<TLabel*>(f.Components(k))) box.push_back(l->Caption());
            f.SetModalResult(mrOk);
        });
        op->BtnCancellaUM->Click();
        ASSERT_FALSE(box.empty());
        EXPECT_EQ(box.back(), std::string("Impossibile cancellare l'unità di misura: ") + (riga == r ? "gr" : "Kg") +
                                  " perchè usata negli articoli o nei documenti !");
    }
    EXPECT_EQ(g->RowCount(), prima + 2);
    // With the item released nothing refers to gr any more, and the delete goes through.
    Esegui(0, {"UPDATE AAA SET ID_UM = NULL WHERE ID_AAA = 12"});
    g->SetRow(r);
    op->BtnCancellaUM->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM UM WHERE ID_UM = " + id), "0");
    // Only Kg is left of the two added units.
    EXPECT_EQ(lista.RecordCount(), prima + 1);
    // A unit typed into a unit list elsewhere and added there shows in the page.
    const int righe = g->RowCount();
    // The callback answers yes to the question about adding the unit. The drawer's grid is not
    // touched, yet it must show the new row.
    ASSERT_TRUE(zelvora::ModuliCondivisi()->DatiComuni().AggiungiUM("Pz", [](const std::string&) { return true; }));
    EXPECT_EQ(g->RowCount(), righe + 1);
    EXPECT_EQ(g->CellText(righe, 0), "Pz");
    EXPECT_EQ(runner->Pending(), 0);
    EXPECT_TRUE(Mostrati().empty()) << Mostrati().front();
}

// A colour's background picture: loaded from a picture file into the colour's
// row, shown for the current colour, cleared; a file that is no picture is
// refused with nothing stored.
TEST_F(ListiniFinestre, TheDrawersColourBackgroundIsLoadedShownAndCleared) {
    Esegui(0, {"DELETE FROM COLORI", "INSERT INTO COLORI (ID_COLORI, COLORE) VALUES (901, 'Rosso')",
               "INSERT INTO COLORI (ID_COLORI, COLORE) VALUES (902, 'Verde')"});
    const std::string png = std::string(ZEL_STOCK_RES_DIR) + "/Backup.png";
    const std::string testo = (azienda.DataRoot() / "nota.txt").string();
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the window reads it.
    std::ofstream(testo) << "non un'immagine";
    // The test keeps a share in the object so that it can change the scripted file names after
    // handing it over.
    auto scelte = std::make_shared<ScriptedFileDialogs>();
    SetFileDialogPort(scelte);
    auto* op = Cassetto();
    ASSERT_NE(op, nullptr);
    op->BtnVarianti->Click();
    op->GrigliaColori->SetRow(0);
    EXPECT_TRUE(op->ImgSfondo->Picture().Empty());
    scelte->Answers = {png};
    op->BtnSfondo->Click();
    // The stored length must equal the file's size, so the picture was not converted to another
    // format or size on the way.
    const std::string lunghezza = std::to_string(std::filesystem::file_size(png));
    EXPECT_EQ(Valore(0, "SELECT OCTET_LENGTH(SFONDO) FROM COLORI WHERE ID_COLORI = 901"), lunghezza);
    EXPECT_EQ(op->ImgSfondo->Picture().Format(), TPictureFormat::Png);
    // Moving to Verde must clear the picture of Rosso from the screen.
    op->GrigliaColori->SetRow(1);
    EXPECT_TRUE(op->ImgSfondo->Picture().Empty()) << "Verde has none";
    ScriptedDialogPort().Answer(mrOk);
    scelte->Answers = {testo};
    // Verde is still the current row, so the count of 1 below is the picture of Rosso alone.
    op->BtnSfondo->Click();
    ASSERT_FALSE(Mostrati().empty());
    // Checks the beginning of the text only; the reason given after the file name is left open.
    EXPECT_EQ(Mostrati().back().rfind("Sfondo non salvato: " + testo, 0), 0u) << Mostrati().back();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM COLORI WHERE SFONDO IS NOT NULL"), "1");
    op->GrigliaColori->SetRow(0);
    EXPECT_FALSE(op->ImgSfondo->Picture().Empty());
    op->BtnCancellaSfondo->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM COLORI WHERE SFONDO IS NOT NULL"), "0");
    EXPECT_TRUE(op->ImgSfondo->Picture().Empty());
    // Puts the file dialog port back, since it would otherwise keep the scripted one for later
    // tests.
    SetFileDialogPort(nullptr);
}

// Closing the drawer frees it and refreshes the shared lists other windows pick
// from; the item card takes its open drawer with it.
TEST_F(ListiniFinestre, ClosingTheDrawerRefreshesTheSharedListsAndTheCardClosesIt) {
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    // Both lists are open before the drawer, as another window would hold them.
    zel::db::Dataset& colori = zelvora::ModuliCondivisi()->DatiComuni().Apri("COLORI");
    zel::db::Dataset& listini = zelvora::ModuliCondivisi()->DatiComuni().Apri("NomeListini");
    const int c = colori.RecordCount(), l = listini.RecordCount();
    auto* op = Cassetto();
    ASSERT_NE(op, nullptr);
    // Written by SQL, past the open lists, so they can show the new rows only after being read
    // again when the drawer closes.
    Esegui(0, {"INSERT INTO COLORI (ID_COLORI, COLORE) VALUES (901, 'Ocra')",
               "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CLIENTE) VALUES (9, 'Fiera', -1)"});
    // A unit still being typed is stored, not lost.
    op->BtnUM->Click();
    op->BtnNuovaUM->Click();
    // Left unposted on purpose: closing the drawer has to post it.
    ASSERT_TRUE(op->GrigliaUM->UserEditCell(op->GrigliaUM->RowCount() - 1, 0, "Cf"));
    op->Close();
    // The drawer is freed while messages are processed, so the look-up and the counts come after
    // it.
    app.ProcessMessages();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFCassettoArticoli"), nullptr);
    EXPECT_EQ(colori.RecordCount(), c + 1);
    EXPECT_EQ(listini.RecordCount(), l + 1);
    // Only the name was typed, so the factor stays empty rather than being given a default.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM UM WHERE UM = 'Cf' AND CONV IS NULL"), "1");

    ASSERT_NE(Cassetto(), nullptr);
    // Closes the card and not the drawer, which must go with it.
    zelvora::IstanzaFinestra("TFArticoli")->Close();
    app.ProcessMessages();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFCassettoArticoli"), nullptr) << "closed with the item card";
}

// Runs the same rows in the fixture of the customer card and adds customer 9001 with a price list
// of its own, number 7.
class ListiniCliente : public zelvora::test::TSchedeDiProva {
protected:
    void SetUp() override {
        PreparaModuli();
        for (const std::string& s : righe) Esegui(s);
        Esegui("INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CLIENTE) VALUES (7, 'Lis. Rossi', 9001)");
        // List 7 is the customer's first list and the general list 1 the second; the category
        // window must offer only the first.
        Esegui("insert into CCC (ID_CLI, N, RAG, URAG, CCON, D, ID_LISTINO, ID_LISTINO2) "
               "values (9001, 9001, 'Rossi', 'ROSSI', '3000009001', 0, 7, 1)");
        zelvora::TAmbienteMagazzino m;
        m.Record.Dati = &dati;
        m.Record.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        // Messages and warnings end up in the same vector, so the closing message of the run is
        // looked for in avvisi.
        m.Record.Messaggio = m.Record.Avviso;
        zelvora::ImpostaAmbienteMagazzino(m);
        // Makes the stock windows known by name; without it the card's button has no category
        // window to open.
        zelvora::RegistraFinestreMagazzino();
    }
};

TEST_F(ListiniCliente, TheCardsButtonTicksItsListAndReloadsThePage) {
    auto* c = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(c, nullptr);
    // The card opens on the seeded customer without being told which one to show.
    ASSERT_EQ(c->Chiave(), 9001);
    c->btnListiniCategorie->Click();
    auto* f = dynamic_cast<zelvora::TFLIstiniCategorie*>(zelvora::IstanzaFinestra("TFLIstiniCategorie"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Listini->Items().Count(), 1) << "the customer's own lists only";
    EXPECT_EQ(f->Listini->Items()[0], "Lis. Rossi");
    EXPECT_TRUE(f->Listini->Checked(0));
    // Empty before the run, so the single row found afterwards comes from the reload.
    EXPECT_EQ(c->lbListino->Items().Count(), 0);
    // Item 11 is the one item in Viti, hence one row in list 7.
    f->Categorie->SetChecked(1, true);  // Viti
    f->BtnAggiungi->Click();
    EXPECT_EQ(Testo("SELECT COUNT(*) FROM LISTINI_AAA WHERE ID_LISTINO = 7"), "1");
    EXPECT_EQ(c->lbListino->Items().Count(), 1) << "the card's list is reloaded";
    EXPECT_EQ(avvisi.back(), "Fatto !");
    f->Close();
    // Lets the category window go first; the card is then deleted by the test itself.
    app.ProcessMessages();
    delete c;
}

}  // namespace
