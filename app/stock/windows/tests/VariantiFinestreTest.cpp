// The variant windows reached as the user reaches them, on a template copy: the
// item card's "Genera varianti" making children from the matrix.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FCaricoMerci.h"
#include "app/stock/windows/U_FPopColori.h"
#include "app/stock/windows/U_FRicercaVarianti.h"
#include "app/stock/windows/U_FGestioneVarianti.h"
#include "app/stock/windows/U_FArticoliVarianti.h"
#include "app/stock/windows/U_FGeneraCodAlfa.h"
#include "app/stock/windows/U_FUtilityArticoli.h"
#include "app/stock/windows/U_FTaglieColori.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"
#include "app/stock/U_Articoli.h"
#include "platform/core/ScopeGuard.h"
#include "platform/graphics/Graphics.h"

using namespace zel::ui;

namespace {

// Exercises the variant windows from the buttons and lists that open them, then reads the outcome
// back from the database. The base fixture seeds sizes, colours and item 10; derived fixtures add
// children for the receipt picker and the editor, or loose items for the tools window. ID_PADRE
// carries the state followed throughout: -1 for an item without children, 0 for a parent, a
// positive key for a child of that item. Windows are looked up by class name after the click that
// opens them, and messages are processed before checking that one has gone.
class VariantiFinestre : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        // The two size families let a test see the size list change with the family. Item 10
        // belongs to family 2, costs 6 and has one price row of 15; the tests derive their
        // expected prices from these figures.
        Esegui(0, {"INSERT INTO TIPO_TAGLIA (ID_TIPO_TAGLIA, TIPO_TAGLIA) VALUES (2, 'Adulto')",
                   "INSERT INTO TIPO_TAGLIA (ID_TIPO_TAGLIA, TIPO_TAGLIA) VALUES (3, 'Bambino')",
                   "INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA, ID_TIPO_TAGLIA, ORD) VALUES (31, 'S', 2, 1)",
                   "INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA, ID_TIPO_TAGLIA, ORD) VALUES (32, 'M', 2, 2)",
                   "INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA, ID_TIPO_TAGLIA, ORD) VALUES (33, '4 anni', 3, 1)",
                   "INSERT INTO COLORI (ID_COLORI, COLORE, COD_COLORE) VALUES (41, 'Rosso', 255)",
                   "INSERT INTO COLORI (ID_COLORI, COLORE) VALUES (42, 'Blu')",
                   "INSERT INTO ALTRO (ID_ALTRO, ALTRO) VALUES (51, 'Lucido')",
                   "INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, ID_TIPO_TAGLIA, D) "
                   "VALUES (10, 10, 'Maglia', 'MAGLIA', 1, -1, 6, 2, 0)",
                   "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9001, 10, 1, 15)"});
        Ambiente(messaggi);
    }
    // Starting point of most tests: the other windows open from this card's controls, so it must
    // be on item 10 before their buttons are clicked.
    zelvora::TFArticoli* Scheda() {
        auto* ed = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
        ed->Show();
        ed->Mostra(10);
        return ed;
    }
    // Looks the window up on each call instead of keeping a pointer, because confirming closes and
    // frees it. Null then means that no generator is open.
    static zelvora::TFTaglieColori* Generatore() {
        return dynamic_cast<zelvora::TFTaglieColori*>(zelvora::IstanzaFinestra("TFTaglieColori"));
    }
    // Toggles rather than sets, so a second call with the same text would untick it. A missing
    // text is recorded as a failure without stopping the test.
    static void Spunta(TCheckListBox* l, const std::string& voce) {
        for (int i = 0; i < l->Items().Count(); ++i)
            if (l->Items()[i] == voce) return l->UserToggle(i);
        ADD_FAILURE() << voce << " not listed";
    }
    // Returns the entries in the order listed, ticked or not.
    static std::vector<std::string> Voci(TCheckListBox* l) {
        std::vector<std::string> v;
        for (int i = 0; i < l->Items().Count(); ++i) v.push_back(l->Items()[i]);
        return v;
    }
};

TEST_F(VariantiFinestre, TheItemCardsButtonMakesTheChildrenTickedInTheMatrix) {
    zelvora::TFArticoli* ed = Scheda();
    ed->BtnGeneraVarianti->Click();
    zelvora::TFTaglieColori* g = Generatore();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->Visible());
    EXPECT_EQ(g->Caption(), "Taglie & Colori -> Maglia");
    EXPECT_EQ(g->cxTipoTaglia->Text(), "Adulto") << "the item's size family";
    EXPECT_EQ(Voci(g->cxGtaglia), (std::vector<std::string>{"S", "M"}));
    // Index 1 is "Bambino", which has the single size "4 anni". Going back to 0 restores S and M,
    // the sizes the matrix below relies on.
    g->cxTipoTaglia->UserSelect(1);
    EXPECT_EQ(Voci(g->cxGtaglia), std::vector<std::string>{"4 anni"});
    g->cxTipoTaglia->UserSelect(0);

    g->cxGtagliaIncludi->Click();  // every size of the family
    Spunta(g->cxGcolori, "Rosso");
    Spunta(g->cxGcolori, "Blu");
    Spunta(g->cxGaltro, "Lucido");
    g->cxMatrice->Click();
    // A row per ticked colour, and a column for the colour followed by one per included size: 2
    // rows and 1 + 2 columns.
    ASSERT_EQ(g->Griglia->RowCount(), 2);
    ASSERT_EQ(g->Griglia->ColumnCount(), 3);
    EXPECT_EQ(g->Griglia->Columns(1).Title, "S");
    EXPECT_EQ(g->Griglia->FixedColumnCount(), 1) << "the colours stay at the left";
    EXPECT_EQ(g->Griglia->BandSpans(), (std::vector<TBandSpan>{{0, 0, 1}, {1, 1, 2}})) << "then the band of the sizes";
    EXPECT_EQ(g->Griglia->CellText(0, 0), "Rosso");
    EXPECT_EQ(g->Griglia->CellStyle(0, 0).Color, static_cast<TColor>(255)) << "painted with its colour";
    // The blank entry at index 0 stands for "no other variation" and "Lucido" is index 1. The
    // toggles below use these positions.
    EXPECT_EQ(Voci(g->cxCella), (std::vector<std::string>{"", "Lucido"}));
    EXPECT_EQ(g->cxCella->Columns(), 1);
    g->cxSpinEdit1->UserSelect(2);  // "N° colonne altra variante": 3
    EXPECT_EQ(g->cxCella->Columns(), 3);

    // The same button ticks everything and then clears everything. The second click matters:
    // without it the toggles below would untick boxes instead of ticking them.
    g->cxTutto->Click();  // every box of every cell...
    EXPECT_EQ(g->Griglia->CellText(1, 2), "- Lucido");
    g->cxTutto->Click();  // ...then none
    EXPECT_EQ(g->Griglia->CellText(1, 2), "");
    // The box list belongs to the focused cell, so each cell is clicked before its box is toggled.
    // Column 0 holds the colour name, hence the start at 1.
    for (int r = 0; r < 2; ++r)
        for (int c = 1; c <= 2; ++c) {
            g->Griglia->UserCellClick(r, c);
            g->cxCella->UserToggle(0);  // no other variation
        }
    // Red M now has both boxes ticked and yields two children. Its text names "Lucido" alone
    // because the blank entry shows nothing.
    g->Griglia->UserCellClick(0, 2);
    g->cxCella->UserToggle(1);  // red M also in "Lucido"
    EXPECT_EQ(g->Griglia->CellText(0, 2), "- Lucido");

    // Four cells with the blank box plus red M in "Lucido" make five children.
    g->cxArticoli->Click();
    app.ProcessMessages();
    EXPECT_EQ(Generatore(), nullptr) << "closed and freed";
    // The inner ORDER BY fixes the sequence that LIST joins. The blank box is stored as ID_ALTRO 0
    // and "Lucido" as its key 51.
    EXPECT_EQ(Valore(0, "SELECT LIST(T.TAGLIA || '/' || C.COLORE || '/' || A.ID_ALTRO) FROM (SELECT * FROM AAA "
                        "WHERE ID_PADRE = 10 ORDER BY ID_COLORI, ID_TAGLIA, ID_ALTRO) A "
                        "JOIN TAGLIE T ON T.ID_TAGLIA = A.ID_TAGLIA JOIN COLORI C ON C.ID_COLORI = A.ID_COLORI"),
              "S/Rosso/0,M/Rosso/0,M/Rosso/51,S/Blu/0,M/Blu/0");
    // Each child must take over the parent's description and its price of 15; a child without the
    // price row would drop out of the count.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA A WHERE A.ID_PADRE = 10 AND A.DES = 'Maglia' AND "
                        "(SELECT CAST(LISTINO AS INTEGER) FROM LISTINI_AAA L WHERE L.ID_AAA = A.ID_AAA) = 15"),
              "5");
    // Making children turns the item from -1 into a parent, 0.
    EXPECT_EQ(Valore(0, "SELECT ID_PADRE FROM AAA WHERE ID_AAA = 10"), "0");
    // The card has a row per pair of colour and other value: red alone, red "Lucido" and blue
    // alone.
    EXPECT_EQ(ed->GrigliaMatrice->RowCount(), 3) << "the card shows its new children";
    for (const std::string& t : avvisi) ADD_FAILURE() << t;

    // The same matrix again adds nothing.
    ed->BtnGeneraVarianti->Click();
    // The first generator was freed, so the pointer has to be fetched again. "Lucido" stays
    // unticked this time, which leaves red S and red M without other variation; both exist already
    // and the count stays 5.
    g = Generatore();
    ASSERT_NE(g, nullptr);
    g->cxGtagliaIncludi->Click();
    Spunta(g->cxGcolori, "Rosso");
    g->cxMatrice->Click();
    g->cxTutto->Click();
    g->cxArticoli->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE ID_PADRE = 10"), "5");
}

// With no size included the matrix has just its colour column, so "all" finds no cell to tick. The
// item must keep ID_PADRE -1: it becomes a parent when a child is made, not when the window is
// confirmed.
TEST_F(VariantiFinestre, AnEmptyMatrixMakesNothingAndStillCloses) {
    zelvora::TFArticoli* ed = Scheda();
    ed->BtnGeneraVarianti->Click();
    zelvora::TFTaglieColori* g = Generatore();
    ASSERT_NE(g, nullptr);
    Spunta(g->cxGcolori, "Rosso");
    g->cxMatrice->Click();  // no size included
    EXPECT_EQ(g->Griglia->ColumnCount(), 1);
    g->cxTutto->Click();
    g->cxArticoli->Click();
    app.ProcessMessages();
    EXPECT_EQ(Generatore(), nullptr);
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE ID_PADRE = 10"), "0");
    EXPECT_EQ(Valore(0, "SELECT ID_PADRE FROM AAA WHERE ID_AAA = 10"), "-1");
}

// Each new entry must appear in its list without reopening the window: "Opaco" beside "Lucido",
// and "Junior" as the third family. The query also asks for a positive key, so a row saved with
// key 0 would fail.
TEST_F(VariantiFinestre, NewSizesAndOtherValuesAreSavedWithTheirKeys) {
    Scheda()->BtnGeneraVarianti->Click();
    zelvora::TFTaglieColori* g = Generatore();
    ASSERT_NE(g, nullptr);
    g->NuovaFamiglia->SetText("Junior");
    g->BtnNuovaFamiglia->Click();
    g->NuovoAltro->SetText("Opaco");
    g->BtnNuovoAltro->Click();
    const std::vector<std::string> altri = Voci(g->cxGaltro);
    EXPECT_EQ(altri.size(), 2u);
    EXPECT_NE(std::find(altri.begin(), altri.end(), "Opaco"), altri.end());
    EXPECT_EQ(g->cxTipoTaglia->Items().Count(), 3);
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ALTRO WHERE ALTRO = 'Opaco' AND ID_ALTRO > 0"), "1");
}

class PickerVarianti : public VariantiFinestre {
protected:
    // The base data comes first because the children refer to item 10 and to its sizes and
    // colours. They are inserted directly, so the parent's ID_PADRE must be set to 0 by hand, a
    // step the generator would otherwise have done.
    void SetUp() override {
        VariantiFinestre::SetUp();
        // Red S, red M, blue S (and a deleted blue M); the parent has a code to type.
        Esegui(0, {"INSERT INTO FORN (ID_FOR, RAG, D) VALUES (7, 'Tessuti Srl', 0)",
                   "UPDATE AAA SET ID_PADRE = 0 WHERE ID_AAA = 10",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, ACQ, D) "
                   "VALUES (61, 61, 'Maglia', 1, 10, 31, 41, 0, 6, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, ACQ, D) "
                   "VALUES (62, 62, 'Maglia', 1, 10, 32, 41, 0, 6, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, ACQ, D) "
                   "VALUES (63, 63, 'Maglia', 1, 10, 31, 42, 0, 6, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, ACQ, D) "
                   "VALUES (64, 64, 'Maglia', 1, 10, 32, 42, 0, 6, 1)"});
    }
    // Opens a new goods receipt with supplier and document number filled in, so a test has only to
    // add rows and, if it needs to, save.
    zelvora::TFCaricoMerci* Carico() {
        auto* fc = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::CreaFinestraUnaVolta("TFCaricoMerci"));
        fc->Show();
        fc->BtnNuovo->Click();
        fc->ID_FOR->SetText("7");
        fc->NDOC->SetText("12");
        return fc;
    }
    // Null once the picker is closed, which the tests use to tell that it has gone. Calling it
    // again after each opening avoids holding a pointer to a freed window.
    static zelvora::TFPopColori* Picker() {
        return dynamic_cast<zelvora::TFPopColori*>(zelvora::IstanzaFinestra("TFPopColori"));
    }
};

TEST_F(PickerVarianti, AReceiptRowOfTheParentBecomesARowPerQuantityTypedAndMovesTheChildrensStock) {
    zelvora::TFCaricoMerci* fc = Carico();
    // The children were inserted without a CODA, so "MAGLIA" leads to the parent, and adding a
    // parent is what opens the picker.
    fc->Articolo->SetText("MAGLIA");
    fc->Quantita->SetText("1");
    fc->BtnAggiungi->Click();
    zelvora::TFPopColori* p = Picker();
    ASSERT_NE(p, nullptr) << "a parent opens the picker";
    EXPECT_TRUE(p->Visible());
    EXPECT_EQ(p->Caption(), "Taglie & Colori -> Maglia");
    EXPECT_EQ(p->LabNota->Caption(), "Inserire le quantità di carico nelle caselle");
    ASSERT_EQ(p->Griglia->ColumnCount(), 3) << "one other value: no \"Altro\" column";
    EXPECT_EQ(p->Griglia->FixedColumnCount(), 1) << "the colours stay at the left";
    EXPECT_EQ(p->Griglia->BandSpans(), (std::vector<TBandSpan>{{0, 0, 1}, {1, 1, 2}})) << "then the band of the sizes";
    EXPECT_EQ(p->Griglia->Bands(1).Caption, "Taglie");
    EXPECT_EQ(p->Griglia->Columns(1).Title, "S");
    ASSERT_EQ(p->Griglia->RowCount(), 2);
    // "0" marks a combination that has a child row, even a deleted one. A combination with no
    // child shows an empty text instead, as the next test checks.
    EXPECT_EQ(p->Griglia->CellText(1, 2), "0") << "the deleted blue M is still a cell";
    EXPECT_EQ(p->Griglia->CellStyle(0, 1).Color, static_cast<TColor>(255));

    // Row 0, column 2 is red M. The label joins size, colour and other value; the last is missing
    // here, which leaves the trailing space.
    p->GrigliaFocusedItemChanged(0, 2);
    EXPECT_EQ(p->LabVariante->Caption(), "M Rosso ");
    // Red S gets 3 and blue S gets 2, while red M is emptied. Two cells carry a quantity, so the
    // parent's single row of 1 gives way to two rows.
    EXPECT_TRUE(p->Griglia->UserEditCell(0, 1, "3"));
    EXPECT_TRUE(p->Griglia->UserEditCell(1, 1, "2"));
    EXPECT_TRUE(p->Griglia->UserEditCell(0, 2, ""));
    p->cxBOK->Click();
    app.ProcessMessages();
    EXPECT_EQ(Picker(), nullptr);

    ASSERT_EQ(fc->Carico().Righe().size(), 2u) << "the parent's row replaced";
    fc->BtnSalva->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    // Ordering by the row key makes the list predictable. The quantity 1 typed for the parent must
    // not turn up in it.
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_AAA || ':' || CAST(QUAN AS INTEGER)) FROM "
                        "(SELECT * FROM CARICO_DET ORDER BY ID_CARICO_DET)"),
              "61:3,63:2");
    // Stock moves only for the children that received a quantity: the parent and red M stay at 0.
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_AAA || ':' || CAST(GIACENZA AS INTEGER)) FROM "
                        "(SELECT * FROM AAA WHERE ID_AAA IN (10, 61, 62, 63) ORDER BY ID_AAA)"),
              "10:0,61:3,62:0,63:2");
}

TEST_F(PickerVarianti, CancellingOrConfirmingNothingLeavesTheReceiptAsItIsOrEmpty) {
    // Item 64 was the only child for blue M. Moving it to another size leaves that cell without a
    // child, so it must refuse the 4 typed below.
    Esegui(0, {"UPDATE AAA SET ID_TAGLIA = 33 WHERE ID_AAA = 64"});  // blue M has no child now
    zelvora::TFCaricoMerci* fc = Carico();
    fc->Articolo->SetText("MAGLIA");
    fc->BtnAggiungi->Click();
    ASSERT_NE(Picker(), nullptr);
    Picker()->cxBAnnulla->Click();
    app.ProcessMessages();
    ASSERT_EQ(fc->Carico().Righe().size(), 1u) << "\"Annulla\" touches nothing";

    // A second parent row joins the one kept by "Annulla". Confirming without any quantity must
    // remove this second row alone, so one row of item 10 remains.
    fc->Articolo->SetText("MAGLIA");
    fc->BtnAggiungi->Click();
    ASSERT_NE(Picker(), nullptr);
    Picker()->Griglia->UserEditCell(1, 2, "4");
    EXPECT_EQ(Picker()->Griglia->CellText(1, 2), "") << "a combination without a child takes nothing";
    Picker()->cxBOK->Click();
    app.ProcessMessages();
    ASSERT_EQ(fc->Carico().Righe().size(), 1u) << "the parent's second row is gone, nothing added";
    EXPECT_EQ(fc->Carico().Righe()[0].ID_AAA, 10);
}

// The picker must recognise the row it was opened for by more than its position. Once the parent's
// row is removed, "VITE" moves from index 1 to index 0, where the parent was; replacing by index
// would destroy it.
TEST_F(PickerVarianti, ARowRemovedWhileThePickerIsOpenIsNotReplacedNorIsTheRowInItsPlace) {
    // Item 70 has ID_PADRE -1, so adding it opens no picker of its own and the one for "Maglia"
    // stays the one in use.
    Esegui(0, {"INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D) VALUES (70, 70, 'Vite', 'VITE', 1, -1, 1, 0)"});
    zelvora::TFCaricoMerci* fc = Carico();
    fc->Articolo->SetText("MAGLIA");
    fc->BtnAggiungi->Click();
    ASSERT_NE(Picker(), nullptr);
    fc->Articolo->SetText("VITE");  // the picker is modeless: the user goes on
    fc->BtnAggiungi->Click();
    fc->Griglia->SetRow(0);
    fc->BtnCancellaRiga->Click();  // the parent's row, asked and removed
    ASSERT_EQ(fc->Carico().Righe().size(), 1u);
    // The quantity is accepted by the grid, so the unchanged row count shows that confirming
    // discards it when the row it was meant for is gone.
    ASSERT_TRUE(Picker()->Griglia->UserEditCell(0, 1, "3"));
    Picker()->cxBOK->Click();
    ASSERT_EQ(fc->Carico().Righe().size(), 1u);
    EXPECT_EQ(fc->Carico().Righe()[0].ID_AAA, 70) << "the row now in its place is kept";
}

TEST_F(PickerVarianti, WithTheBetaSwitchTheDescriptionLabelShowsTheCardsChildrenInTheSearch) {
    // The main window holds the workstation's switches and reads the resources.
    CartellaProgramma();
    // Runs on every way out of the test, a failed ASSERT included, so the variable doesn't leak
    // into later tests of the same process.
    zel::ScopeGuard ripristina([] { ::unsetenv("ZELVORA_DIR"); });
    auto* main = app.CreateForm<zelvora::TFormMain>();
    ASSERT_NE(main->VariabiliINI(), nullptr);
    zelvora::TFArticoli* ed = Scheda();
    // The same click is tried with the switch off and then on, so the switch alone explains the
    // difference.
    main->VariabiliINI()->SetBeta(false);
    ed->LabDES->OnClick(ed->LabDES);
    EXPECT_EQ(zelvora::IstanzaFinestra("TFRicercaVarianti"), nullptr) << "an ordinary workstation opens nothing";
    main->VariabiliINI()->SetBeta(true);
    ed->LabDES->OnClick(ed->LabDES);
    auto* r = dynamic_cast<zelvora::TFRicercaVarianti*>(zelvora::IstanzaFinestra("TFRicercaVarianti"));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->Visible());
    EXPECT_EQ(r->Griglia->RowCount(), 3) << "the live children, the deleted one left out";
    // No row receives them: "Inserisci" only closes.
    ASSERT_TRUE(r->Griglia->UserEditCell(0, 3, "2"));
    // The search was opened from the card, not from a document, so the 2 typed has nowhere to go.
    // The count of 4 includes the deleted child and shows that nothing was created or removed.
    r->cxInserisci->Click();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFRicercaVarianti"), nullptr);
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE ID_PADRE = 10"), "4");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

class EditorVarianti : public PickerVarianti {
protected:
    // Child 62 is left without a price row on purpose, so a copy of the prices can be seen to
    // update existing rows and add none. The other two start at 9 over a cost of 6, a markup of 50
    // %.
    void SetUp() override {
        PickerVarianti::SetUp();
        Esegui(0, {"UPDATE AAA SET ID_IVA = 1, RICARICO = 0 WHERE ID_AAA IN (61, 62, 63)",
                   "UPDATE AAA SET CODN = '8001' WHERE ID_AAA = 10",
                   "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9061, 61, 1, 9)",
                   "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9063, 63, 1, 9)"});
    }
    // Goes through the card, so the editor opens on the children of item 10. The result is null if
    // the window did not open, which is why the tests assert it first.
    zelvora::TFGestioneVarianti* Editor() {
        Scheda()->BtnGestioneVarianti->Click();
        return dynamic_cast<zelvora::TFGestioneVarianti*>(zelvora::IstanzaFinestra("TFGestioneVarianti"));
    }
    // Finds a column by its field so that the tests don't depend on the column order. It gives -1
    // when the field has no column.
    static int Colonna(TDBGrid* g, const std::string& campo) {
        for (int i = 0; i < g->ColumnCount(); ++i)
            if (g->Columns(i).FieldName == campo) return i;
        return -1;
    }
};

TEST_F(EditorVarianti, TheItemCardOpensTheLiveChildrenAndTheCopiesReachThemAfterTheQuestion) {
    zelvora::TFGestioneVarianti* g = Editor();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->Visible());
    EXPECT_EQ(g->Caption(), "Gestione varianti");
    EXPECT_EQ(g->DES->Text(), "Maglia");
    EXPECT_EQ(g->GrigliaVarianti->RowCount(), 3) << "the deleted child is left out";
    using B = std::vector<std::pair<std::string, std::vector<std::string>>>;
    EXPECT_EQ(BandeDi(*g->GrigliaVarianti), (B{{"Colonne fisse", {"Descrizione", "Taglia", "Colore", "Altro"}}}));
    EXPECT_EQ(g->GrigliaVarianti->FixedColumnCount(), 4) << "the child's names stay at the left";
    EXPECT_FALSE(g->cxCopiaMarca->Visible()) << "no brand to copy";
    // The price grid follows the focused child: 61, the first row, is in focus on opening.
    EXPECT_EQ(g->ChiaveListini(), 61);
    EXPECT_EQ(g->GrigliaListini->Columns(3).Title, "Ricarico");
    ASSERT_EQ(g->GrigliaListini->RowCount(), 1);
    // (9 - 6) / 6 = 50 %.
    EXPECT_EQ(g->GrigliaListini->CellText(0, 3), "50,00") << "9 over a purchase price of 6";

    g->cxRicarichi->Click();  // the parent's 15 on list 1
    g->cxCopiaCODN->Click();
    // The questions are compared in click order, which also proves that each copy asks exactly
    // once.
    EXPECT_EQ(domande, (std::vector<std::string>{"Copiare i listini negli articoli figli?",
                                                 "Copiare il codice numerico negli articoli figli?"}));
    // The two existing rows go from 9 to the parent's 15. Child 62 is in the filter but brings no
    // row.
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_AAA || ':' || CAST(LISTINO AS INTEGER)) FROM "
                        "(SELECT * FROM LISTINI_AAA WHERE ID_AAA IN (61, 62, 63) ORDER BY ID_AAA)"),
              "61:15,63:15")
        << "no row for the child without the list";
    // Four and not three: the numeric code also reaches the deleted child 64, which the grid
    // doesn't list. The parent itself is outside this count because its ID_PADRE is 0.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE ID_PADRE = 10 AND CODN = '8001'"), "4");
    EXPECT_EQ(g->GrigliaVarianti->CellText(0, Colonna(g->GrigliaVarianti, "CODN")), "8001") << "reloaded";
    EXPECT_EQ(g->GrigliaListini->CellText(0, 1), "15,00");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(EditorVarianti, AChildAddedInTheEditorIsWrittenAtOnceAndADuplicateIsRefused) {
    zelvora::TFGestioneVarianti* g = Editor();
    ASSERT_NE(g, nullptr);
    // Red S is already child 61, so adding it must warn and write nothing.
    g->NuovaTaglia->SetItemIndex(g->NuovaTaglia->Items().IndexOf("S"));
    g->NuovoColore->SetItemIndex(g->NuovoColore->Items().IndexOf("Rosso"));
    g->cxNuovaVariante->Click();
    ASSERT_EQ(avvisi, std::vector<std::string>{"La variante esiste già."}) << "red S is live";
    g->NuovaTaglia->SetItemIndex(g->NuovaTaglia->Items().IndexOf("M"));
    // Emptied so that the loop below reports only what the second attempt raises, not the
    // duplicate just expected.
    avvisi.clear();
    // Index 0 is the blank entry and is stored as ID_COLORI 0, the value the query below looks
    // for.
    g->NuovoColore->SetItemIndex(0);  // M without a colour
    g->cxNuovaVariante->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    EXPECT_EQ(g->GrigliaVarianti->RowCount(), 4);
    EXPECT_EQ(Valore(0, "SELECT CODA || '|' || (SELECT COUNT(*) FROM LISTINI_AAA L WHERE L.ID_AAA = A.ID_AAA) FROM AAA A "
                        "WHERE ID_PADRE = 10 AND ID_TAGLIA = 32 AND ID_COLORI = 0"),
              "MAGLIA|1")
        << "the parent's code and price row";
    // The price grid must already stand on the new child, so that a price typed next goes to it
    // and not to the child focused before.
    EXPECT_EQ(g->ChiaveListini(), g->DsVarianti->DataSet()->FieldByName("ID_AAA").AsInteger()) << "focused";
}

TEST_F(EditorVarianti, TheFocusedChildsDescriptionsAndSuppliersAreWrittenAtOnce) {
    zelvora::TFGestioneVarianti* g = Editor();
    ASSERT_NE(g, nullptr);
    ASSERT_GT(g->GrigliaDescrizioni->RowCount(), 0) << "a row per language";
    zel::db::Dataset& des = *g->DsAAA_DES->DataSet();
    // Typing in the cell only changes the dataset; Post writes it. Row 0 is expected to be the
    // language with the lowest key, which is what the query reads.
    ASSERT_TRUE(g->GrigliaDescrizioni->UserEditCell(0, 2, "Cotone pettinato"));
    des.Post();
    EXPECT_EQ(Valore(0, "SELECT CAST(ESTESA AS VARCHAR(40)) FROM AAA_DES WHERE ID_AAA = 61 AND ID_LING = "
                        "(SELECT MIN(ID_LING) FROM LING)"),
              "Cotone pettinato");

    // Makes supplier 7 the default of child 61, so that the row added below for the same supplier
    // can show its "X".
    Esegui(0, {"UPDATE AAA SET FOR_PRE = 7 WHERE ID_AAA = 61"});
    zel::db::Dataset& forn = *g->DsAAA_FOR->DataSet();
    forn.Append();
    forn.FieldByName("ID_FOR").SetValue(7);
    forn.FieldByName("CODF").SetValue(std::string("T-61"));
    // Dates are typed day first: "02/03/2026" must be stored as 2026-03-02. A day above 12
    // wouldn't tell a swap so plainly.
    forn.FieldByName("DATACQ").SetValue(std::string("02/03/2026"));
    forn.FieldByName("ACQ").SetValue(zel::Currency::FromInt(5));
    EXPECT_EQ(forn.FieldByName("RAG").AsString(), "Tessuti Srl") << "the supplier's name beside it";
    forn.Post();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    EXPECT_EQ(Valore(0, "SELECT ID_FOR || '|' || CODF || '|' || DATACQ || '|' || CAST(ACQ AS INTEGER) FROM AAA_FOR "
                        "WHERE ID_AAA = 61 AND ID_AAA_FOR > 0"),
              "7|T-61|2026-03-02|5");
    // The one supplier row belongs to child 61, so a count still at 1 shows that the copy neither
    // removed it nor spread it to the other children.
    g->cxCopiaFornitore->Click();  // the parent has none: nothing changes
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA_FOR"), "1");
    EXPECT_EQ(g->GrigliaFornitori->CellText(0, 5), "X") << "the child's default supplier";
}

TEST_F(EditorVarianti, PricesAndThePurchasePriceTypedAreWrittenAtOnceAndAFailureIsShown) {
    zelvora::TFGestioneVarianti* g = Editor();
    ASSERT_NE(g, nullptr);
    zel::db::Dataset& listini = *g->DsListiniColori->DataSet();
    // A markup of 100 % on the cost of 6 gives a price of 12, and 12 x 1.22 = 14.64 with VAT.
    // Typing the markup therefore rewrites the price, which is what the table stores.
    ASSERT_TRUE(g->GrigliaListini->UserEditCell(0, Colonna(g->GrigliaListini, "PERC"), "100"));
    listini.Post();
    EXPECT_EQ(Valore(0, "SELECT CAST(LISTINO AS NUMERIC(9,2)) FROM LISTINI_AAA WHERE ID_LAAA = 9061"), "12.00");
    EXPECT_EQ(g->GrigliaListini->CellText(0, 2), "14,64") << "VAT included at 22 %";

    zel::db::Dataset& figli = *g->DsVarianti->DataSet();
    // The markup stays at 100 % and the price follows the cost: 8 x 2 = 16. If the price were the
    // one kept, the table would still say 12.
    ASSERT_TRUE(g->GrigliaVarianti->UserEditCell(0, Colonna(g->GrigliaVarianti, "ACQ"), "8"));
    figli.Post();
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS INTEGER) || '/' || (SELECT CAST(LISTINO AS NUMERIC(9,2)) FROM LISTINI_AAA "
                        "WHERE ID_LAAA = 9061) FROM AAA WHERE ID_AAA = 61"),
              "8/16.00")
        << "the markup kept over the new purchase price";
    EXPECT_EQ(g->GrigliaListini->CellText(0, 1), "16,00");
    EXPECT_TRUE(avvisi.empty());

    // Thirty characters don't fit CODA, so the write fails. One warning must appear, and the
    // stored code must stay empty even though the grid had accepted the text.
    ASSERT_TRUE(g->GrigliaVarianti->UserEditCell(0, Colonna(g->GrigliaVarianti, "CODA"), std::string(30, 'X')));
    figli.Post();
    ASSERT_EQ(avvisi.size(), 1u) << "shown without any debug switch";
    // Compares the beginning only; what follows the prefix is left open.
    EXPECT_EQ(avvisi[0].rfind("Modifica non registrata: ", 0), 0u);
    EXPECT_EQ(Valore(0, "SELECT COALESCE(CODA, '') FROM AAA WHERE ID_AAA = 61"), "");
}

TEST_F(EditorVarianti, TheToolsListOpensTheTreeWhoseRepairAsksFirstAndWhoseNodesOpenTheParent) {
    // Child 65 gives the repair two things to do: its description differs from the parent's, and
    // it repeats red S. Its ID_ALTRO is NULL where child 61 has 0, and the two must still count as
    // the same combination.
    Esegui(0, {"INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, D) "
               "VALUES (65, 65, 'Altra', 1, 10, 31, 41, NULL, 0)"});  // red S again
    zelvora::TFArticoli* ed = Scheda();
    ed->cxUtility->SetItemIndex(ed->cxUtility->Items().IndexOf("Lista articoli con varianti"));
    ed->BtnUtility->Click();
    auto* t = dynamic_cast<zelvora::TFArticoliVarianti*>(zelvora::IstanzaFinestra("TFArticoliVarianti"));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->Visible());
    ASSERT_EQ(t->cxTree->Root().Count(), 1);
    TTreeListNode* padre = t->cxTree->Root().Items(0);
    EXPECT_EQ(padre->Text(0), "Maglia");
    // Children 61, 62, 63 and 65; the deleted 64 is not shown.
    EXPECT_EQ(padre->Count(), 4) << "the deleted child left out";

    // Takes the card off item 10 first, so that finding it there after the click proves that the
    // node moved it.
    ed->Mostra(11);
    t->cxTree->SetFocusedNode(padre->Items(1));
    t->cxVai->Click();
    EXPECT_EQ(ed->Editor().Articolo().ID_AAA(), 10) << "a child shows its parent";

    t->cxManutenzione->Click();
    ASSERT_EQ(domande.size(), 1u) << "asked before anything changes";
    // Five rows had this parent, the deleted 64 among them. Merging 65 into 61 leaves four.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE ID_PADRE = 10"), "4") << "65 merged into 61";
    EXPECT_EQ(Valore(0, "SELECT DES FROM AAA WHERE ID_AAA = 61"), "Maglia");
    EXPECT_EQ(messaggi, (std::vector<std::string>{"Descrizioni aggiornate", "Sistemati i doppi"}));
    // The tree drops from four children to three, so it was read again after the repair and
    // doesn't keep a node for the merged child.
    EXPECT_EQ(t->cxTree->Root().Items(0)->Count(), 3) << "reloaded";
}

TEST_F(EditorVarianti, TheCodeGeneratorBuildsEveryChildsCodeInTheColumnOrderShownCutAtTwenty) {
    // Only M and red receive a code; S and blue have none. The colour is also renamed in capitals,
    // so a code built from its description can be told from one built from its CODICE "RO".
    Esegui(0, {"UPDATE TAGLIE SET CODICE = 'M' WHERE ID_TAGLIA = 32", "UPDATE COLORI SET CODICE = 'RO' WHERE ID_COLORI = 41",
               "UPDATE COLORI SET COLORE = 'ROSSO' WHERE ID_COLORI = 41"});
    zelvora::TFGestioneVarianti* g = Editor();
    ASSERT_NE(g, nullptr);
    g->cxGeneraCodAlfa->Click();
    auto* c = dynamic_cast<zelvora::TFGeneraCodAlfa*>(zelvora::IstanzaFinestra("TFGeneraCodAlfa"));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->Visible());
    EXPECT_EQ(c->Caption(), "Generatore codice alfa Numerico");
    EXPECT_EQ(c->Padre(), 10);
    EXPECT_FALSE(c->Schema->CanEditCell(0)) << "the labels stay";
    // Column 1 is free text, column 2 the size and column 3 the colour. A size or colour cell says
    // which of its two texts to use; a cell left blank adds nothing.
    ASSERT_TRUE(c->Schema->UserEditCell(0, 1, "TS"));
    ASSERT_TRUE(c->Schema->UserEditCell(0, 2, "Codice"));
    ASSERT_TRUE(c->Schema->UserEditCell(0, 3, "Descrizione"));  // "Altro" left unchosen
    c->cxGenera->Click();
    auto codici = [&] {
        return Valore(0, "SELECT LIST(ID_AAA || ':' || COALESCE(CODA, '')) FROM (SELECT * FROM AAA WHERE ID_PADRE = 10 ORDER BY ID_AAA)");
    };
    // For 62: "TS" + size code "M" + "ROSSO". For 61 the size S has no code, so its part is
    // skipped without a gap or an error.
    EXPECT_EQ(codici(), "61:TSROSSO,62:TSMROSSO,63:TSBlu,64:TSMBlu") << "no size code, no size part; the deleted child too";
    EXPECT_EQ(messaggi.back(), "Codici generati");

    // The parts follow the columns as displayed, so the same choices now give "TS" + "ROSSO" +
    // "M".
    c->Schema->MoveColumn(3, 2);  // "Colore" dragged before "Taglia"
    c->cxGenera->Click();
    EXPECT_EQ(Valore(0, "SELECT CODA FROM AAA WHERE ID_AAA = 62"), "TSROSSOM");

    // The 18 letters plus "ROSSO" and "M" would take 24 characters. Twenty are kept, so only "RO"
    // of the colour survives and the size is lost.
    ASSERT_TRUE(c->Schema->UserEditCell(0, 1, "ABCDEFGHIJKLMNOPQR"));
    c->cxGenera->Click();
    EXPECT_EQ(Valore(0, "SELECT CODA FROM AAA WHERE ID_AAA = 62"), "ABCDEFGHIJKLMNOPQRRO")
        << "cut at 20";

    // After the move, column 2 is the colour. "Colore" is neither of the two accepted choices, so
    // generation must stop before writing: the code from the previous run is still there.
    ASSERT_TRUE(c->Schema->UserEditCell(0, 2, "Colore"));
    c->cxGenera->Click();
    ASSERT_FALSE(avvisi.empty());
    EXPECT_EQ(avvisi.back(), "Valore non valido per Colore: indicare Descrizione o Codice");
    EXPECT_EQ(Valore(0, "SELECT CODA FROM AAA WHERE ID_AAA = 62"), "ABCDEFGHIJKLMNOPQRRO") << "nothing written";
}

class UtilityArticoli : public VariantiFinestre {
protected:
    // Items 80, 81 and 82 start as unrelated items with ID_PADRE -1. Their alphabetic and numeric
    // codes all differ, so a test can type either kind and know which item it means.
    void SetUp() override {
        VariantiFinestre::SetUp();
        Esegui(0, {"INSERT INTO MARCA (ID_MARCA, MARCA) VALUES (5, 'Acme')",
                   "INSERT INTO AAA (ID_AAA, N, DES, CODA, CODN, ID_M, ID_PADRE, ACQ, D) VALUES (80, 80, 'Felpa', 'FELPA', '800', 1, -1, 4, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, CODA, CODN, ID_M, ID_PADRE, D) VALUES (81, 81, 'felpa s', 'F1', '801', 1, -1, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, CODA, CODN, ID_M, ID_PADRE, D) VALUES (82, 82, 'felpa blu', 'F2', '802', 1, -1, 0)"});
    }
    // Reaches the window through the card's tools list, as the tree test does; the entry is found
    // by its text, so its position may change.
    zelvora::TFUtilityArticoli* Utility() {
        zelvora::TFArticoli* ed = Scheda();
        ed->cxUtility->SetItemIndex(ed->cxUtility->Items().IndexOf("Utility Articoli"));
        ed->BtnUtility->Click();
        return dynamic_cast<zelvora::TFUtilityArticoli*>(zelvora::IstanzaFinestra("TFUtilityArticoli"));
    }
    // Entering the grid appends the row the cells are typed in.
    static void Riga(zelvora::TFUtilityArticoli* u, TDBGrid* g, int r, const std::vector<std::pair<int, std::string>>& celle) {
        u->cxGrid1Enter();
        // A failed ASSERT leaves this helper only, and the calling test carries on with the rows
        // typed so far. Rows must be filled in order, since each call appends the next one.
        for (const auto& [c, t] : celle) ASSERT_TRUE(g->UserEditCell(r, c, t)) << r << "," << c;
    }
};

TEST_F(UtilityArticoli, TheToolsEntryMakesTheListedItemsChildrenOfTheParentSkippingTheParentItself) {
    zelvora::TFUtilityArticoli* u = Utility();
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(u->Visible());
    EXPECT_EQ(u->Caption(), "Utility Articoli");
    EXPECT_EQ(u->Pagine->ActivePage(), u->TabVarianti);
    // No parent is chosen yet, so the click must answer with the message instead of touching any
    // item.
    u->cxRendiFigli->Click();
    EXPECT_EQ(messaggi, (std::vector<std::string>{"Scegliere l'articolo padre !"}));

    u->CodicePadre->SetText("800");
    EXPECT_EQ(u->PadreScelto(), 80);
    // An item can be given by numeric code ("801") or by alphabetic code ("F2"). The size typed as
    // "s" must match "S", so case doesn't count.
    Riga(u, u->cxGrid1, 0, {{0, "801"}, {3, "s"}});
    Riga(u, u->cxGrid1, 1, {{0, "FELPA"}});  // the parent itself
    Riga(u, u->cxGrid1, 2, {{0, "F2"}, {4, "Blu"}});
    EXPECT_EQ(u->cxGrid1->CellText(2, 2), "felpa blu") << "the item of the code typed";
    u->cxRendiFigli->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    EXPECT_EQ(messaggi.back(), "fatto");
    // Item 80 becomes a parent (0) and is not made a child of itself although it was listed. The
    // other two take its description, with size 31 for one and colour 42 for the other; what
    // wasn't typed stays 0.
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_AAA || ':' || ID_PADRE || ':' || DES || ':' || COALESCE(ID_TAGLIA, 0) || ':' ||"
                        " COALESCE(ID_COLORI, 0)) FROM (SELECT * FROM AAA WHERE ID_AAA IN (80, 81, 82) ORDER BY ID_AAA)"),
              "80:0:Felpa:0:0,81:80:Felpa:31:0,82:80:Felpa:0:42");
    EXPECT_EQ(u->cxGrid1->RowCount(), 0) << "emptied";

    // "Verde" is in no colour row. The conversion must report it by name rather than create the
    // colour.
    Riga(u, u->cxGrid1, 0, {{0, "F1"}, {4, "Verde"}});
    u->CodicePadre->SetText("800");
    u->cxRendiFigli->Click();
    ASSERT_FALSE(avvisi.empty());
    EXPECT_EQ(avvisi.back(), "Colore sconosciuto: Verde");
}

TEST_F(UtilityArticoli, TickedChildrenMoveToTheCandidateOfTheirCodeOrUnderANewParentCopiedFromTheChild) {
    // Both children get code "FX" and brand 5. Item 90 shares them but is marked deleted, and 91
    // shares the code with another brand, so a search by brand should offer 90 alone.
    Esegui(0, {"UPDATE AAA SET ID_PADRE = 0 WHERE ID_AAA = 80",
               "UPDATE AAA SET ID_PADRE = 80, CODA = 'FX', ID_MARCA = 5, ID_TAGLIA = 31, GIACENZA = 3 WHERE ID_AAA IN (81, 82)",
               "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9081, 81, 1, 12)",
               "INSERT INTO AAA (ID_AAA, N, DES, CODA, CODN, ID_M, ID_PADRE, ID_MARCA, D) VALUES (90, 90, 'Altro padre', 'FX', '900', 1, -1, 5, 1)",
               "INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ID_MARCA, D) VALUES (91, 91, 'Altra marca', 'FX', 1, -1, 6, 0)"});
    zelvora::TFUtilityArticoli* u = Utility();
    ASSERT_NE(u, nullptr);
    u->btnPadriFigli->Click();
    EXPECT_EQ(u->Pagine->ActivePage(), u->TabPadriFigli);
    ASSERT_EQ(u->gPadri->RowCount(), 1);
    EXPECT_EQ(u->gPadri->CellText(0, 2), "Felpa");
    ASSERT_EQ(u->gFigli->RowCount(), 2);

    u->btnCerca->Click();  // by brand: 91 is another brand's
    ASSERT_EQ(u->gCerca->RowCount(), 1);
    // Even with no child ticked the candidate changes: its D goes from 1 to 0 and its numeric code
    // "900" is cleared. It then leaves the list of candidates.
    u->btnAssocia->Click();  // nothing ticked: the candidate only revived
    EXPECT_EQ(Valore(0, "SELECT D || ':' || COALESCE(CODN, '') FROM AAA WHERE ID_AAA = 90"), "0:");
    EXPECT_EQ(u->gCerca->RowCount(), 0);

    // Taken before the click on an unticked row, so the comparison doesn't depend on how many
    // items the template holds.
    const std::string prima = Valore(0, "SELECT COUNT(*) FROM AAA");
    u->gFigli->SetRow(1);
    u->btnCreaNuovo->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA"), prima) << "an unticked row does nothing";
    ASSERT_TRUE(u->gFigli->UserEditCell(0, 0, "1"));
    ASSERT_TRUE(u->gFigli->UserEditCell(1, 0, "1"));
    // The focused row chooses the child copied into the new parent, here 81 "felpa s"; the ticks
    // choose which children move under it.
    u->gFigli->SetRow(0);
    u->btnCreaNuovo->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    // The copy keeps the description of 81, so that key is excluded to find the new item. An empty
    // result means that no copy was made, and the later queries would have no key to use.
    const std::string nuovo = Valore(0, "SELECT LIST(ID_AAA) FROM AAA WHERE DES = 'felpa s' AND ID_AAA <> 81");
    ASSERT_NE(nuovo, "");
    // The copy must not carry over what belongs to the single variant: size 31, the stock of 3 and
    // the numeric code are all gone. ID_PADRE is -1 here, not the 80 of the child it was copied
    // from.
    EXPECT_EQ(Valore(0, "SELECT ID_PADRE || ':' || DES || ':' || COALESCE(CODN, '') || ':' || COALESCE(ID_TAGLIA, 0) || ':' ||"
                        " CAST(COALESCE(GIACENZA, 0) AS INTEGER) FROM AAA WHERE ID_AAA = " + nuovo),
              "-1:felpa s::0:0");
    EXPECT_EQ(Valore(0, "SELECT CAST(LISTINO AS INTEGER) FROM LISTINI_AAA WHERE ID_LISTINO = 1 AND ID_AAA = " + nuovo), "12")
        << "with the child's price rows";
    // Both ticked children now point to the new item, though only one of them was in focus.
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_PADRE) FROM AAA WHERE ID_AAA IN (81, 82)"), nuovo + "," + nuovo);
    EXPECT_EQ(u->gFigli->RowCount(), 0) << "reloaded: moved away";
}

}  // namespace

namespace {

TEST_F(EditorVarianti, TheExtraFieldsPageShowsTheParentsValuesWithoutEditingThem) {
    // The column is added in a call of its own, ahead of the inserts that name it, because
    // Firebird makes a new column usable only after the change is committed.
    Esegui(0, {"ALTER TABLE AAA_AGG ADD NOTA VARCHAR(20)"});
    // Child 61 has a different value on purpose: if the page followed the focused child it would
    // show "altro".
    Esegui(0, {"INSERT INTO AAA_AGG (ID_AAA_AGG, ID_AAA, NOTA) VALUES (1, 10, 'scaffale 3')",
               "INSERT INTO AAA_AGG (ID_AAA_AGG, ID_AAA, NOTA) VALUES (2, 61, 'altro')"});
    zelvora::TFGestioneVarianti* g = Editor();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->PagAggiuntivi->Caption(), "Campi aggiuntivi");
    // The panel may hold other controls too, so only the edit boxes are collected. The table
    // gained one extra column, hence one box.
    std::vector<TEdit*> caselle;
    for (int i = 0; i < g->sbAggiuntivi->ControlCount(); ++i)
        if (auto* e = dynamic_cast<TEdit*>(g->sbAggiuntivi->Controls(i))) caselle.push_back(e);
    ASSERT_EQ(caselle.size(), 1u);
    EXPECT_EQ(caselle[0]->Text(), "scaffale 3") << "the parent's, whichever child is focused";
    EXPECT_TRUE(caselle[0]->ReadOnly());
    // Moves the focus to another child to check that the box keeps the parent's value and isn't
    // refilled from the child.
    g->GrigliaVarianti->SetRow(1);
    EXPECT_EQ(caselle[0]->Text(), "scaffale 3");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(EditorVarianti, TheImagesPageShowsTheFocusedChildsPictures) {
    namespace fs = std::filesystem;
    const fs::path cartella = azienda.DataRoot() / "foto";
    fs::create_directories(cartella);
    // The first argument picks the picture slot and the second the item. The two children use
    // different slots, so a picture left over from the child focused before would show in a slot
    // that must be empty.
    TBitmap(4, 3, 0xFFFF0000u).SaveToFile((cartella / zelvora::NomeImmagineArticolo(2, 61, ".bmp")).string());
    TBitmap(4, 3, 0xFF00FF00u).SaveToFile((cartella / zelvora::NomeImmagineArticolo(1, 63, ".bmp")).string());
    // The folder must be set and handed to the stock environment before the editor opens, because
    // the first child's pictures are checked right after opening.
    a.Record.BmpDir = cartella.string() + "/";
    zelvora::ImpostaAmbienteMagazzino(a);
    zelvora::TFGestioneVarianti* g = Editor();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->PagImmagini->Caption(), "Immagini");
    ASSERT_EQ(g->ChiaveListini(), 61);
    EXPECT_TRUE(g->Foto1->Picture().Empty());
    EXPECT_FALSE(g->Foto2->Picture().Empty()) << "the child's second picture";
    EXPECT_TRUE(g->Foto3->Picture().Empty());
    // The page only displays here, so its four picture buttons must be disabled.
    for (zelvora::ZelBitBtn* b : {g->cxCancellaFoto, g->cxApriFoto, g->cxCopiaFoto, g->cxIncollaFoto}) EXPECT_FALSE(b->Enabled());
    // Walks down until child 63 is in focus, without assuming its row. If no row matches, the loop
    // ends at the last one and the ASSERT below stops the test.
    for (int r = 0; r < g->GrigliaVarianti->RowCount() && g->ChiaveListini() != 63; ++r) g->GrigliaVarianti->SetRow(r);
    ASSERT_EQ(g->ChiaveListini(), 63);
    EXPECT_FALSE(g->Foto1->Picture().Empty()) << "another child, its own pictures";
    EXPECT_TRUE(g->Foto2->Picture().Empty());
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

}  // namespace
