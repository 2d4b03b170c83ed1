/*
 * Checks editors that open something below themselves: popup edits sharing one panel, lookup edits
 * over a list dataset, and grid cells edited through a popup edit. Properties common to several
 * editors sit in repository items declared in the form text, and an editor or a grid column refers
 * to an item for its checks, its panel and its display. The tests act as the user through typed
 * text, keys and selections, then look at both the editor and the bound dataset. A refusal that
 * shows a dialog needs its answer queued beforehand.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Headless.h"
#include "platform/ui/Popups.h"

using namespace zel::ui;
namespace db = zel::db;

namespace {

// A repository with a currency item and a popup item whose panel two editors share.
const char* const kForm = R"(object Prova: TProvaPop
  Width = 400
  Height = 300
  object Pannello: TPanel
    Width = 120
    Height = 80
    object Dentro: TEdit
      Left = 2
      Top = 2
      Width = 100
      Height = 21
    end
  end
  object Componenti: TEditRepository
    object Euro2: TEditRepositoryCurrencyItem
      Properties.DisplayFormat = ' ,0.00;- ,0.00'
      Properties.MaxValue = 1999999999
      Properties.OnValidate = Euro2Validate
    end
    object cxPop: TEditRepositoryPopupItem
      Properties.PopupControl = Pannello
      Properties.PopupWidth = 300
      Properties.PopupHeight = 260
      Properties.DeleteClears = True
      Properties.OnInitPopup = PopInit
      Properties.OnCloseUp = PopChiuso
    end
    object Tipi: TEditRepositoryImageComboBoxItem
      Properties.Values = ('0=Nessuna' '1=Autenticazione')
    end
  end
  object Uno: TPopupEdit
    Left = 10
    Top = 10
    Width = 100
    Height = 21
    RepositoryItem = cxPop
  end
  object Due: TPopupEdit
    Left = 10
    Top = 40
    Width = 100
    Height = 21
    RepositoryItem = cxPop
  end
end
)";

// The handlers named in the form text are methods here, and they note what they receive in public
// fields so the tests can steer them and read them back.
class TProvaPop : public TForm {
public:
    explicit TProvaPop(TComponent* owner) : TForm(owner) { LoadForm(*this, Classe()); }
    // Both objects are static and built once, the text first because the class is constructed from
    // it. The names given to On and Component must match those written in the form text.
    static const TWindowClass& Classe() {
        static const TFormText text{"prova_pop.zfm", kForm};
        static const TWindowClassOf<TProvaPop> c = [] {
            TWindowClassOf<TProvaPop> c("TProvaPop", text);
            c.On("Euro2Validate", &TProvaPop::Euro2Validate)
                .On("PopInit", &TProvaPop::PopInit)
                .On("PopChiuso", &TProvaPop::PopChiuso)
                .Component("Pannello", &TProvaPop::Pannello)
                .Component("Componenti", &TProvaPop::Componenti)
                .Component("Uno", &TProvaPop::Uno)
                .Component("Due", &TProvaPop::Due);
            return c;
        }();
        return c;
    }
    // All three values are passed by reference and go back to the item's check. On entry err tells
    // whether the built-in check failed. When suoMessaggio is set, the handler notes its own
    // message, empties the text and clears err, so "12a" ends as an accepted empty text.
    void Euro2Validate(TObject*, std::string& testo, std::string& errore, bool& err) {
        if (err && suoMessaggio) {
            avvisi.push_back("La cifra " + testo + " non è valida.");
            testo.clear();
            err = false;
        }
        (void)errore;
    }
    void PopInit(TObject* sender, bool& consenti) {
        // Noted before the answer is given, so a refused opening still shows which editor asked.
        aperto = sender;
        consenti = permesso;
    }
    void PopChiuso(TObject* sender) {
        // The cast relies on this event being wired only to the popup item, whose senders are
        // popup edits.
        auto* e = static_cast<TCustomPopupEdit*>(sender);
        // Read during the event, so it holds the size at the moment of closing, with any resizing
        // by the user.
        chiuso = {e->PopupWindowWidth(), e->PopupWindowHeight()};
    }
    TPanel* Pannello = nullptr;
    TEditRepository* Componenti = nullptr;
    TPopupEdit* Uno = nullptr;
    TPopupEdit* Due = nullptr;
    bool permesso = true, suoMessaggio = false;
    TObject* aperto = nullptr;
    std::pair<int, int> chiuso{0, 0};
    std::vector<std::string> avvisi;
};

// The application is declared first, so it exists before the form is created and outlives it.
struct Popup : ::testing::Test {
    TApplication app;
    Owned<TProvaPop> form{CreateForm<TProvaPop>(nullptr)};
};

}  // namespace

TEST_F(Popup, SharedPanelDropsDownInTheEditorThatOpensAndKeepsItsSize) {
    TPanel* p = form->Pannello;
    EXPECT_FALSE(form->Uno->DroppedDown());

    form->permesso = false;
    EXPECT_FALSE(form->Uno->DropDown()) << "the init handler refuses silently";
    EXPECT_EQ(form->aperto, form->Uno);
    EXPECT_FALSE(form->Uno->DroppedDown());

    form->permesso = true;
    Word f4 = VK_F4;
    form->Uno->KeyDown(f4, {});
    ASSERT_TRUE(form->Uno->DroppedDown());
    EXPECT_EQ(p->Parent(), form->Uno);
    EXPECT_TRUE(p->Visible());
    // The size comes from PopupWidth and PopupHeight of the item, not from the 120 by 80 that the
    // panel has in the form text.
    EXPECT_EQ(p->Width(), 300);
    EXPECT_EQ(p->Height(), 260);

    // Changes the open window from 300 by 260 to 350 by 200, values that occur nowhere in the form
    // text, so the check in the close-up handler cannot pass by chance.
    form->Uno->UserResizePopup(350, 200);
    Word esc = VK_ESCAPE;
    form->Uno->KeyDown(esc, {});
    EXPECT_FALSE(form->Uno->DroppedDown());
    EXPECT_EQ(form->chiuso, std::make_pair(350, 200)) << "the close-up handler reads the size the user left";
    EXPECT_FALSE(p->Visible());

    // Opening from the second editor moves the panel to a new parent. It can therefore be down in
    // one editor at a time, and the first was closed before this.
    ASSERT_TRUE(form->Due->DropDown());
    EXPECT_EQ(p->Parent(), form->Due) << "one panel serves every editor of the item";
    form->Due->CloseUp();

    form->Due->SetText("abc");
    // Clearing by this key depends on DeleteClears, which the item sets in the form text.
    Word del = VK_DELETE;
    form->Due->KeyDown(del, {});
    EXPECT_EQ(form->Due->Text(), "") << "Delete clears";
}

TEST_F(Popup, RepositoryItemsCheckTypedTexts) {
    // The form text spells the name Euro2, so this lookup also shows that case is ignored.
    TEditRepositoryItem* euro = form->Componenti->Item("euro2");
    ASSERT_NE(euro, nullptr);
    EXPECT_EQ(euro->Kind(), ekCurrency);
    EXPECT_EQ(euro->Alignment, taRightJustify);
    struct Caso {
        std::string testo;
        // A comma starts the decimals and a dot may group thousands, but "12.5" passes too.
        // MaxValue itself, 1999999999, is allowed and one more is not; an empty text is no error,
        // while a letter or a second comma is.
        bool valido;
    } casi[] = {{"1.234,56", true}, {"12.5", true}, {"", true}, {"1999999999", true},
                {"2000000000", false}, {"12a", false}, {"1,2,3", false}};
    for (const auto& c : casi) {
        // Validate takes the text by reference and may change it, so each case works on a copy and
        // the failure message still shows what was typed. An empty return means accepted.
        std::string t = c.testo;
        EXPECT_EQ(euro->Validate(nullptr, t).empty(), c.valido) << c.testo;
    }

    form->suoMessaggio = true;  // the handler reports and empties the value itself
    std::string t = "12a";
    // The same "12a" was refused in the loop above; here the handler cleared the error, so no
    // message comes back and the text is empty.
    EXPECT_EQ(euro->Validate(nullptr, t), "");
    EXPECT_EQ(t, "");
    ASSERT_EQ(form->avvisi.size(), 1u);
    EXPECT_EQ(form->avvisi[0], "La cifra 12a non è valida.");

    TEditRepositoryItem* tipi = form->Componenti->Item("Tipi");
    EXPECT_EQ(tipi->DescriptionOf("1"), "Autenticazione");
    // A code missing from the item's values is shown as it is, not as a blank.
    EXPECT_EQ(tipi->DescriptionOf("7"), "7");
}

// Two datasets take part: the list supplies key and text, and the bound one stores only the key.
// Typing moves the list alone; leaving the editor or picking a row writes the key.
TEST(LookupEdit, TypingFindsTheRowLeavingStoresItsKeyAndUnknownTextAsksTheForm) {
    TApplication app;
    Owned<TForm> form{CreateForm<TForm>(nullptr)};
    db::Dataset lista({{"ID_PAG", db::FieldType::Integer}, {"PAGAME", db::FieldType::String, 30}});
    lista.LoadRow({1, "Rimessa diretta"});
    lista.LoadRow({2, "Bonifico 30 gg"});
    lista.LoadRow({3, "Riba 60 gg"});
    lista.First();
    db::Dataset clienti({{"ID_CLI", db::FieldType::Integer}, {"ID_PAG", db::FieldType::Integer}});
    clienti.LoadRow({7, 1});
    clienti.First();
    auto* srcLista = new TDataSource(form.get());
    srcLista->SetDataSet(&lista);
    auto* srcCli = new TDataSource(form.get());
    srcCli->SetDataSet(&clienti);

    auto* lk = new TLookupEdit(form.get());
    lk->SetParent(form.get());
    lk->SetListSource(srcLista);
    lk->SetKeyField("ID_PAG");
    lk->SetListField("PAGAME");
    lk->SetDataSource(srcCli);
    lk->SetDataField("ID_PAG");
    std::vector<std::string> nuovi;
    // Called for a text that matches no row; it only collects the text here, so the value must
    // stay what it was.
    lk->OnNewLookupDisplayText = [&](TObject*, const std::string& t) { nuovi.push_back(t); };
    EXPECT_EQ(lk->Text(), "Rimessa diretta") << "the bound key shows its row's text";

    lk->UserSetText("bon");
    // "bon" finds "Bonifico 30 gg", the second record, so the comparison ignores case.
    EXPECT_EQ(lista.RecNo(), 2) << "typing moves to the first row starting with the text";
    lk->UserSetText("bonifico 30 gg");
    // Leaving is what writes key 2 to the bound row. The editor then shows the list's own
    // spelling, with its capital, not the typed one.
    lk->DoExit();
    EXPECT_EQ(clienti.FieldByName("ID_PAG").AsInteger(), 2);
    EXPECT_EQ(lk->Text(), "Bonifico 30 gg");

    // No row has this text. Leaving restores the text of key 2 and passes "Contanti" to the
    // handler, and the bound field is not touched.
    lk->UserSetText("Contanti");
    lk->DoExit();
    EXPECT_EQ(nuovi, std::vector<std::string>{"Contanti"});
    EXPECT_EQ(lk->Text(), "Bonifico 30 gg") << "the typed text is undone before the form decides";
    EXPECT_EQ(clienti.FieldByName("ID_PAG").AsInteger(), 2);

    ASSERT_TRUE(lk->DropDown());
    EXPECT_EQ(lk->List().RowCount(), 3);
    // List rows count from 0, so key 2 is row 1.
    EXPECT_EQ(lk->List().Row(), 1) << "the list opens on the current key";
    // Picks the third row: it writes key 3 at once and closes the list, with no need to leave the
    // editor.
    lk->UserSelect(2);
    EXPECT_FALSE(lk->DroppedDown());
    EXPECT_EQ(clienti.FieldByName("ID_PAG").AsInteger(), 3);
    EXPECT_EQ(lk->KeyValue(), db::Value(3));
}

// The form's key preview treats Enter as "next", while an open list needs the same key to take a
// row. The test counts how often the preview sees it, first with the list open and then with it
// closed.
TEST(LookupEdit, AnOpenListTakesItsKeysBeforeTheWindowsKeyPreview) {
    TApplication app;
    Owned<TForm> form{CreateForm<TForm>(nullptr)};
    db::Dataset lista({{"ID_NUM", db::FieldType::Integer}, {"LK", db::FieldType::String, 30}});
    lista.LoadRow({1, "Riepilogo scontrini n\u00b01"});
    lista.LoadRow({2, "Fatture n\u00b01"});
    lista.LoadRow({3, "Note di credito n\u00b01"});
    lista.First();
    db::Dataset nomi({{"ID_NOMEDOC", db::FieldType::Integer}, {"ID_NUM", db::FieldType::Integer}});
    // The bound key starts as null, so the row on which the list opens can come only from the
    // typing.
    nomi.LoadRow({10, db::Value()});
    nomi.First();
    auto* srcLista = new TDataSource(form.get());
    srcLista->SetDataSet(&lista);
    auto* srcNomi = new TDataSource(form.get());
    srcNomi->SetDataSet(&nomi);
    auto* lk = new TLookupEdit(form.get());
    lk->SetParent(form.get());
    lk->SetListSource(srcLista);
    lk->SetKeyField("ID_NUM");
    lk->SetListField("LK");
    lk->SetDataSource(srcNomi);
    lk->SetDataField("ID_NUM");
    auto* dopo = new TEdit(form.get());
    dopo->SetParent(form.get());
    // The window moves on with Enter, as many of the program's windows do.
    form->SetKeyPreview(true);
    int avanti = 0;
    form->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        if (key == VK_RETURN) {
            ++avanti;
            // Zero marks the key as used, which keeps it from going on to the control.
            key = 0;
        }
    };
    form->SetActiveControl(lk);

    lk->UserSetText("Fatture");
    Word f4 = VK_F4;
    // Keys are sent through the form and not straight to the editor, since the order between
    // preview and open list is what is being checked.
    form->DispatchKeyDown(lk, f4, {});
    ASSERT_TRUE(lk->DroppedDown());
    EXPECT_EQ(lk->List().Row(), 1) << "the list opens where the typing led it";
    // Down and then up returns to row 1, so Enter below must take key 2. Both keys report as
    // handled while the list is open.
    for (Word k : {VK_DOWN, VK_UP}) {
        Word key = k;
        EXPECT_TRUE(form->DispatchKeyDown(lk, key, {}));
    }
    Word invio = VK_RETURN;
    EXPECT_TRUE(form->DispatchKeyDown(lk, invio, {}));
    EXPECT_EQ(avanti, 0) << "Enter took the row, not the window";
    EXPECT_FALSE(lk->DroppedDown());
    EXPECT_EQ(nomi.FieldByName("ID_NUM").AsInteger(), 2);
    EXPECT_EQ(lk->Text(), "Fatture n\u00b01");
    // A second write on leaving could replace the chosen row with the result of the earlier
    // typing; the key must still be 2.
    lk->DoExit();
    EXPECT_EQ(nomi.FieldByName("ID_NUM").AsInteger(), 2) << "leaving keeps the row taken";

    Word ancora = VK_RETURN;
    form->DispatchKeyDown(lk, ancora, {});
    EXPECT_EQ(avanti, 1) << "closed, Enter is the window's again";
}

// With AutoEdit off, a user action may not put the bound dataset into edit state. Typing and
// picking are both tried, because they reach the field by different ways.
TEST(LookupEdit, ABrowseOnlySourceKeepsTheValue) {
    TApplication app;
    Owned<TForm> form{CreateForm<TForm>(nullptr)};
    db::Dataset lista({{"ID", db::FieldType::Integer}, {"UM", db::FieldType::String, 10}});
    lista.LoadRow({1, "PZ"});
    lista.LoadRow({2, "KG"});
    lista.First();
    db::Dataset righe({{"ID_UM", db::FieldType::Integer}});
    righe.LoadRow({1});
    righe.First();
    auto* srcLista = new TDataSource(form.get());
    srcLista->SetDataSet(&lista);
    auto* srcRighe = new TDataSource(form.get());
    srcRighe->SetDataSet(&righe);
    srcRighe->SetAutoEdit(false);
    auto* lk = new TLookupEdit(form.get());
    lk->SetParent(form.get());
    lk->SetListSource(srcLista);
    lk->SetKeyField("ID");
    lk->SetListField("UM");
    lk->SetDataSource(srcRighe);
    lk->SetDataField("ID_UM");
    lk->UserSetText("KG");
    // The typed "KG" exists in the list, so it is turned down because of the source and not
    // because it is unknown.
    EXPECT_EQ(lk->Text(), "PZ");
    // Row 1 is key 2, yet the field must keep 1 and the dataset must stay in Browse.
    lk->UserSelect(1);
    EXPECT_EQ(righe.FieldByName("ID_UM").AsInteger(), 1);
    EXPECT_EQ(righe.State(), db::DataSetState::Browse);
}

TEST_F(Popup, ABoundEditorWritesOnlyAnAcceptedText) {
    db::Dataset righe({{"PREZZO", db::FieldType::String, 20}});
    // Append and Post leave one row with a null PREZZO, so the test can tell "nothing written"
    // from an empty text.
    righe.Append();
    righe.Post();
    auto* src = new TDataSource(form.get());
    src->SetDataSet(&righe);
    auto* e = new TDBPopupEdit(form.get());
    e->SetParent(form.get());
    e->SetDataSource(src);
    e->SetDataField("PREZZO");
    e->SetRepositoryItem(form->Componenti->Item("Euro2"));
    // The refused text brings up a dialog on leaving; without this answer DoExit would meet an
    // empty queue.
    ScriptedDialogPort().Answer(mrOk);
    e->UserSetText("12a");
    e->DoExit();
    ASSERT_EQ(ScriptedDialogPort().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Valore non valido: 12a");
    EXPECT_TRUE(righe.FieldByName("PREZZO").IsNull()) << "a refused text is not written";
    // The same editor accepts a new text after the refusal, and the string field receives it as
    // typed, with the comma.
    e->UserSetText("12,50");
    e->DoExit();
    EXPECT_EQ(righe.FieldByName("PREZZO").AsString(), "12,50");
}

TEST_F(Popup, GridColumnsCheckAndShowThroughTheirItems) {
    db::Dataset righe({{"IMPORTO", db::FieldType::String, 20}, {"TIPO", db::FieldType::String, 2}});
    righe.LoadRow({"10", "1"});
    righe.First();
    auto* src = new TDataSource(form.get());
    src->SetDataSet(&righe);
    auto* g = new TDBGrid(form.get());
    g->SetParent(form.get());
    g->SetDataSource(src);
    g->AddColumn("IMPORTO").RepositoryItem = form->Componenti->Item("Euro2");
    g->AddColumn("TIPO").RepositoryItem = form->Componenti->Item("Tipi");
    // The items are assigned after the columns were added, so the grid is told that its columns
    // changed.
    g->ColumnsChanged();
    EXPECT_EQ(g->CellText(0, 1), "Autenticazione") << "a coded value shows its description";

    ScriptedDialogPort().Answer(mrOk);
    // The grid reports the refusal as false, shows the message of the column's item and leaves
    // "10" in the field.
    EXPECT_FALSE(g->UserEditCell(0, 0, "12a"));
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Valore non valido: 12a");
    EXPECT_EQ(righe.FieldByName("IMPORTO").AsString(), "10");
    EXPECT_TRUE(g->UserEditCell(0, 0, "12,5"));
    EXPECT_EQ(righe.FieldByName("IMPORTO").AsString(), "12,5");
}

// A cell of a column with a popup item edits through a popup edit of its own:
// a typed character opens it over the cell, its keys reach the grid's events,
// Enter writes only what the grid's check accepts, Esc drops the text, and the
// drop-down shows the item's panel inside the cell editor.
TEST_F(Popup, APopupColumnEditsItsCellsInAPopupEditOfTheGrid) {
    db::Dataset righe({{"ARTICOLO", db::FieldType::String, 20}, {"QUAN", db::FieldType::String, 10}});
    righe.LoadRow({"vite", "1"});
    righe.LoadRow({"dado", "2"});
    righe.First();
    auto* src = new TDataSource(form.get());
    src->SetDataSet(&righe);
    auto* g = new TDBGrid(form.get());
    g->SetParent(form.get());
    g->SetDataSource(src);
    g->AddColumn("ARTICOLO", "Articolo", 100).RepositoryItem = form->Componenti->Item("cxPop");
    g->AddColumn("QUAN", "Quantità", 50);
    g->ColumnsChanged();
    std::vector<std::string> tasti;
    bool accetta = false;
    g->OnEditKeyUp = [&](TObject* s, TColumn& c, Word&, TShiftState) {
        // The editor is the sender, and its text already includes the key just pressed.
        tasti.push_back(c.FieldName + ":" + static_cast<TGridPopupEdit*>(s)->Text());
    };
    // Reads accetta at each call, so the same handler first refuses and later accepts.
    g->OnEditValueChanged = [&](TObject*, TColumn&, bool& a) { a = accetta; };
    form->Show();
    // Keys go to the active control of the form, so the grid needs the focus before the first one.
    g->SetFocus();
    g->SetSelectedIndex(1);
    form->PressKey('X');
    EXPECT_EQ(g->InplaceEditor(), nullptr) << "a column without a popup item keeps the grid's own editing";

    g->SetSelectedIndex(0);
    // The typed character starts a new text: the editor holds "b", not "vite" with a letter added.
    form->TypeText("b");
    // Usable only while this editor is open. InplaceEditor returns null once the edit ends, so the
    // later steps ask the grid again.
    TGridPopupEdit* e = g->InplaceEditor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(form->ActiveControl(), e);
    EXPECT_EQ(e->Text(), "b");
    EXPECT_EQ(e->Left(), 12 /* indicator */);
    form->PressKey('U');
    // The key code 'U' without Shift arrives as a small letter.
    EXPECT_EQ(e->Text(), "bu");
    ASSERT_FALSE(tasti.empty());
    EXPECT_EQ(tasti.back(), "ARTICOLO:bu");

    form->PressKey(VK_RETURN);  // refused by the check: nothing written, the editor closes
    EXPECT_EQ(g->InplaceEditor(), nullptr);
    EXPECT_EQ(form->ActiveControl(), g);
    EXPECT_EQ(righe.FieldByName("ARTICOLO").AsString(), "vite");

    accetta = true;
    form->TypeText("bullone");
    ASSERT_NE(g->InplaceEditor(), nullptr);
    ASSERT_TRUE(g->InplaceEditor()->DropDown());
    EXPECT_EQ(form->Pannello->Parent(), g->InplaceEditor()) << "the item's panel drops down in the cell";
    // The drop-down is closed first, so the Enter that follows ends the cell edit.
    g->InplaceEditor()->CloseUp();
    form->PressKey(VK_RETURN);
    EXPECT_EQ(righe.FieldByName("ARTICOLO").AsString(), "bullone");

    form->TypeText("x");
    form->PressKey(VK_ESCAPE);
    EXPECT_EQ(g->InplaceEditor(), nullptr);
    EXPECT_EQ(righe.FieldByName("ARTICOLO").AsString(), "bullone") << "Esc drops the text";

    // From here a click is enough to open the editor, and it starts with the cell's present text,
    // unlike an editor opened by typing.
    g->ImmediateEditor = true;
    g->UserCellClick(1, 0);
    ASSERT_NE(g->InplaceEditor(), nullptr) << "a click opens the editor at once";
    EXPECT_EQ(g->InplaceEditor()->Text(), "dado");
    EXPECT_EQ(g->InplaceEditor()->Top(), 20 + 18);
}
