// The shared search drop-downs and the memo drop-down, headless, on a company
// copied from the template: the program's post-connect step hangs one drop-down
// on each popup item, an editor bound to an item lists, searches as the user
// types and delivers the key; the drop-down's size is kept in Ricerche.INI; a
// record in browse state gets no drop-down; the memo drop-down writes or drops
// its text.
#include <gtest/gtest.h>

#include "app/core/U_FunzioniGlobali.h"

#include <cstdlib>
#include <filesystem>

#include "app/core/U_Eccezioni.h"
#include "app/core/windows/U_CAP.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_RicercaImpostazioni.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "platform/db/Statement.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

namespace fs = std::filesystem;
using namespace zel::ui;

namespace {

// The members are initialised in the order they are declared, and that order matters: the company
// copy comes first, then dir, which is computed from it, then the connection and the application,
// and the form only once the application exists. New members that depend on others must be placed
// after them.
struct PopRicerca : ::testing::Test {
    zel::testing::CompanyCopy azienda{{0}};
    // The initialiser does more than compute a path: it also sets ZELVORA_DIR and copies the
    // resources, so both are in place before the members below are constructed.
    std::string dir = [this] {
        std::string d = azienda.DataRoot().string() + "/";
        ::setenv("ZELVORA_DIR", d.c_str(), 1);
        zelvora::test::CopiaRisorse(d);
        return d;
    }();
    zelvora::TSQLConnection dati;
    // Collected by the callbacks installed in SetUp: avvisi receives notices and messages, domande
    // the questions asked of the user.
    std::vector<std::string> avvisi, domande;
    // The answer given to every question. False stands for "Annulla"; a test sets it to true to
    // confirm.
    bool risposta = false;
    TApplication app;
    // Time moves only when a test advances it, so a delayed search runs at a known point instead
    // of depending on the speed of the machine.
    std::shared_ptr<VirtualTimerService> tempo = std::make_shared<VirtualTimerService>();
    std::unique_ptr<zelvora::TModuliCondivisi> moduli;
    zelvora::TAmbienteDopoConnessione passi;
    Owned<zelvora::TFComuniForm> comuni;
    Owned<TForm> form{CreateForm<TForm>(nullptr)};
    zel::db::Dataset riga{zel::db::FieldDefs{{"ID_CLI", zel::db::FieldType::Integer},
                                             {"NOTE", zel::db::FieldType::String, 200}}};
    TDataSource* src = new TDataSource(form.get());

    // The customers are committed before the modules are connected, so the searches find them
    // whichever transaction they read in. The three names are chosen so that "Ross" matches two of
    // them and "Zeta" none.
    void SetUp() override {
        dati.SetDatabase(azienda.Params(0).database);
        {
            zelvora::TTransazioneDati t(dati);
            t.Tr().Execute("INSERT INTO CCC (ID_CLI, N, RAG, URAG, PROV, D) VALUES (1, 1, 'Rossi Forniture', 'ROSSI FORNITURE', 'MI', 0)");
            t.Tr().Execute("INSERT INTO CCC (ID_CLI, N, RAG, URAG, PROV, D) VALUES (2, 2, 'Bianchi Srl', 'BIANCHI SRL', 'TO', 0)");
            t.Tr().Execute("INSERT INTO CCC (ID_CLI, N, RAG, URAG, PROV, D) VALUES (3, 3, 'Rossetti Spa', 'ROSSETTI SPA', 'RM', 0)");
            t.Tr().Execute("UPDATE RICERCAD SET NUOVO = 1 WHERE IDRICERCAM = 2 AND CAMPO = 'RAG'");
            t.Commit();
        }
        app.SetTimerService(tempo);
        zelvora::TAmbienteComuni a;
        a.Record.Dati = &dati;
        a.Record.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        // Both callbacks fill the same list, so a test that expects avvisi to be empty rules out
        // messages as well as notices.
        a.Record.Messaggio = a.Record.Avviso;
        a.Timer.Avvia = [this](unsigned ms, std::function<void()> tick) { return app.TimerService().Start(ms, std::move(tick)); };
        a.Timer.Ferma = [this](int id) { app.TimerService().Stop(id); };
        // Every permission is granted, so a refusal never hides the question about creating a
        // missing record.
        a.Permesso = [](zelvora::TNuovoDa) { return true; };
        a.Chiedi = [this](const std::string& t) {
            domande.push_back(t);
            return risposta;
        };
        moduli = std::make_unique<zelvora::TModuliCondivisi>(a);
        // The global pointer does not own the modules; TearDown sets it back to null before they
        // are destroyed.
        zelvora::ImpostaModuliCondivisi(moduli.get());
        // As the program does: the window part first, then the post-connect step.
        comuni.reset(zelvora::CreaFComuni(nullptr, *moduli, dir));
        moduli->Collega(passi);
        passi.CreaPopRicerca();
        // Append followed by Post leaves one stored row with null fields, in browse state. The
        // search drop-down can still open on it because the data source puts the row in edit by
        // itself, unless a test turns AutoEdit off.
        riga.Append();
        riga.Post();
        src->SetDataSet(&riga);
    }
    // Teardown runs from the users to what they use: the form's editors refer to items of comuni,
    // comuni was built on moduli, and moduli works on the connection. Resetting in another order
    // would leave references to destroyed objects.
    void TearDown() override {
        form.reset();
        comuni.reset();
        zelvora::ImpostaModuliCondivisi(nullptr);
        moduli.reset();
        dati.Close();
        ::unsetenv("ZELVORA_DIR");
    }
    // Builds an editor on the fixture's row, bound to the given field and shared item. The form
    // owns it, so callers must not delete it.
    TDBPopupEdit* Editor(const char* item, const char* campo) {
        auto* e = new TDBPopupEdit(form.get());
        e->SetParent(form.get());
        e->SetBounds(10, 10, 150, 21);
        e->SetDataSource(src);
        e->SetDataField(campo);
        e->SetRepositoryItem(comuni->Item(item));
        return e;
    }
    // Popup items carrying a search drop-down.
    int Cadute() {
        // The cast gives null both for an item without a popup control and for one whose control
        // is of another kind, so neither is counted.
        int n = 0;
        for (TEditRepositoryItem* i : comuni->Componenti->Items())
            n += dynamic_cast<zelvora::TPannelloRicerca*>(i->PopupControl) != nullptr;
        return n;
    }
    // Imitates typing: the text is set first, then one key press and release is sent so that the
    // panel reacts to it. The whole text goes in at once, so "Ross" causes one search and not
    // four.
    void Digita(zelvora::TPannelloRicerca& p, const std::string& testo) {
        p.innerXXX->SetText(testo);
        Word k = 'A';
        p.XXXKeyDown(k, {});
        // Set again so that the release carries the same key whatever the press handler did with
        // the variable.
        k = 'A';
        p.XXXKeyUp(k, {});
        // Lets the timer behind the delayed search expire, so the result can be checked as soon as
        // the helper returns.
        tempo->Advance(100);
    }
};

}  // namespace

TEST_F(PopRicerca, TheCustomerDropDownListsSearchesAndDeliversTheKey) {
    EXPECT_EQ(Cadute(), 13);
    EXPECT_GE(comuni->Item("cxPopPDC_6")->PopupWidth, 200);
    TDBPopupEdit* e = Editor("cxPopCCC", "ID_CLI");
    ASSERT_TRUE(e->DropDown());
    auto* p = dynamic_cast<zelvora::TPannelloRicerca*>(comuni->Item("cxPopCCC")->PopupControl);
    ASSERT_NE(p, nullptr);
    // There is one panel per shared item, not one per editor: opening the drop-down moves it under
    // the editor that asked.
    EXPECT_EQ(p->Parent(), e);
    EXPECT_EQ(p->innerGrid->RowCount(), 3) << "the drop-down lists the table when it opens";

    Digita(*p, "Ross");
    // "Ross" keeps Rossetti and Rossi out of the three customers. ROSSETTI sorts before ROSSI, so
    // row 1 is Rossi Forniture, whose key is 1.
    ASSERT_EQ(p->innerGrid->RowCount(), 2);
    p->innerGrid->SetRow(1);  // ordered by the search field: Rossetti, Rossi
    Word invio = VK_RETURN;
    p->GrigliaKeyDown(invio, {});
    EXPECT_EQ(riga.FieldByName("ID_CLI").AsInteger(), 1);
    EXPECT_FALSE(e->DroppedDown()) << "a delivered key closes the drop-down";
    // The search text is emptied after a choice, so the next editor to use the shared panel does
    // not start from it.
    EXPECT_EQ(p->innerXXX->Text(), "");
    EXPECT_TRUE(avvisi.empty());

    // The same shared search from an editor with no data: the row of the first
    // window never receives this choice.
    auto* libero = new TPopupEdit(form.get());
    libero->SetParent(form.get());
    libero->SetRepositoryItem(comuni->Item("cxPopCCC"));
    ASSERT_TRUE(libero->DropDown());
    EXPECT_EQ(p->Parent(), libero);
    // The panel now serves libero, which has no data source. The choice has no field to go to, and
    // riga must keep the key 1 delivered earlier.
    p->innerGrid->SetRow(0);
    invio = VK_RETURN;
    p->GrigliaKeyDown(invio, {});
    EXPECT_EQ(riga.FieldByName("ID_CLI").AsInteger(), 1);
}

TEST_F(PopRicerca, AResizedDropDownKeepsItsSizeAcrossConnections) {
    TDBPopupEdit* e = Editor("cxPopCCC", "ID_CLI");
    ASSERT_TRUE(e->DropDown());
    // With nothing saved yet the drop-down opens at 300 by 260, so the different values read later
    // can only come from the resize.
    EXPECT_EQ(e->PopupWindowWidth(), 300);
    EXPECT_EQ(e->PopupWindowHeight(), 260);
    e->UserResizePopup(420, 310);
    e->CloseUp();
    // Opened after CloseUp, so the values read are those on disk once the drop-down has closed.
    // The section is the name of the search.
    zel::ini::TIniFile ini(dir + "Ricerche.INI");
    EXPECT_EQ(ini.ReadInteger("CCC", "W", 0), 420);
    EXPECT_EQ(ini.ReadInteger("CCC", "H", 0), 310);

    // Kept only to compare addresses. The step below replaces the searches, so this pointer must
    // not be followed afterwards.
    const zelvora::TRicerca* prima = moduli->Comuni().Ricerca("CCC");
    passi.CreaPopRicerca();  // a new connection: new searches, new drop-downs
    EXPECT_NE(moduli->Comuni().Ricerca("CCC"), prima);
    // Still 13: the new panels take the place of the old ones on the same items instead of adding
    // to them.
    EXPECT_EQ(Cadute(), 13);
    // The editor made before the reconnection still works, because it refers to the shared item
    // and finds the new panel through it.
    ASSERT_TRUE(e->DropDown());
    EXPECT_EQ(e->PopupWindowWidth(), 420);
    EXPECT_EQ(e->PopupWindowHeight(), 310);
    e->CloseUp();
}

TEST_F(PopRicerca, ARecordInBrowseStateGetsNoDropDown) {
    TDBPopupEdit* e = Editor("cxPopCCC", "ID_CLI");
    // SetUp posted the row, so it is in browse state, and without AutoEdit opening the editor
    // cannot move it to edit.
    src->SetAutoEdit(false);
    EXPECT_FALSE(e->DropDown());
    EXPECT_TRUE(avvisi.empty()) << "silently";
}

TEST_F(PopRicerca, NothingFoundClosesTheDropDownBeforeAskingToCreate) {
    TDBPopupEdit* e = Editor("cxPopCCC", "ID_CLI");
    ASSERT_TRUE(e->DropDown());
    auto* p = dynamic_cast<zelvora::TPannelloRicerca*>(comuni->Item("cxPopCCC")->PopupControl);
    // No customer starts with Zeta, so the search comes back empty. The drop-down must already be
    // closed when the question appears, and risposta is false, so nothing is created and the key
    // stays null.
    Digita(*p, "Zeta");
    EXPECT_FALSE(e->DroppedDown());
    ASSERT_EQ(domande.size(), 1u);
    EXPECT_EQ(domande[0], "Ragione Sociale: Zeta non è presente nell'archivio dei clienti vuoi aggiungerlo?");
    EXPECT_TRUE(riga.FieldByName("ID_CLI").IsNull()) << "\"Annulla\" leaves the row as it was";
}

TEST_F(PopRicerca, TheMemoDropDownWritesOnOkAndDropsOnAnnulla) {
    TDBPopupEdit* e = Editor("PopMemo", "NOTE");
    ASSERT_TRUE(e->DropDown());
    comuni->MemoX->SetText("Consegna al piano terra");
    // F5 inside the memo confirms the text, as the OK button does in the grid test below.
    Word f5 = VK_F5;
    comuni->MemoXKeyDown(f5, {});
    EXPECT_FALSE(e->DroppedDown());
    EXPECT_EQ(riga.FieldByName("NOTE").AsString(), "Consegna al piano terra");
    EXPECT_EQ(e->Text(), "Consegna al piano terra");
    EXPECT_EQ(riga.State(), zel::db::DataSetState::Edit) << "posted and back in edit state";

    ASSERT_TRUE(e->DropDown());
    // The memo is filled from the field at each opening, so a text abandoned in an earlier
    // drop-down does not come back.
    EXPECT_EQ(comuni->MemoX->Text(), "Consegna al piano terra");
    comuni->MemoX->SetText("altro");
    // "altro" was only in the memo; cancelling closes the drop-down without touching the field.
    comuni->AnnullaMemoClick();
    EXPECT_FALSE(e->DroppedDown());
    EXPECT_EQ(riga.FieldByName("NOTE").AsString(), "Consegna al piano terra");
    EXPECT_TRUE(fs::exists(dir + "Zelvora.ini")) << "the memo drop-down's size is kept";

    src->SetAutoEdit(false);
    EXPECT_FALSE(e->DropDown());
}

// In a grid the memo drop-down edits the field of the cell's column on the cell's row.
TEST_F(PopRicerca, TheMemoDropDownOfAGridCellEditsThatRowsField) {
    zel::db::Dataset righe{zel::db::FieldDefs{{"MEMO", zel::db::FieldType::String, 200}}};
    righe.LoadRow({"prima"});
    righe.LoadRow({"seconda"});
    // Makes the second row current, so an edit that wrongly went to the first row would show in
    // the last check.
    righe.Last();
    auto* s = new TDataSource(form.get());
    s->SetDataSet(&righe);
    auto* g = new TDBGrid(form.get());
    g->SetParent(form.get());
    g->SetDataSource(s);
    g->AddColumn("MEMO", "Descrizione", 200).RepositoryItem = comuni->Item("PopMemo");
    // The shared item was assigned after the column had been added, so the grid is told to take
    // the change into account.
    g->ColumnsChanged();
    form->Show();
    ASSERT_TRUE(g->ShowEditor(0));
    ASSERT_TRUE(g->InplaceEditor()->DropDown());
    // The text comes from the current row of the grid's own dataset, not from the fixture's riga.
    EXPECT_EQ(comuni->MemoX->Text(), "seconda");
    comuni->MemoX->SetText("seconda riga, più lunga");
    comuni->OkMemoClick();
    EXPECT_FALSE(g->InplaceEditor()->DroppedDown());
    EXPECT_EQ(righe.FieldByName("MEMO").AsString(), "seconda riga, più lunga");
    // The cell editor is closed before the cursor moves, so the first row is read without an edit
    // still open on the second.
    g->HideEditor();
    righe.First();
    EXPECT_EQ(righe.FieldByName("MEMO").AsString(), "prima");
}

// A causal the list lacks, not created: the field and the editor are emptied.
TEST_F(PopRicerca, ACausalTheListLacksIsClearedWhenNotCreated) {
    zel::db::Dataset mov{zel::db::FieldDefs{{"ID_CAUS", zel::db::FieldType::Integer}}};
    mov.Append();
    // The field starts with a value, so finding it null at the end proves that it was cleared and
    // not merely left unset.
    mov.FieldByName("ID_CAUS").SetValue(zel::db::Value(77));
    auto* s = new TDataSource(form.get());
    s->SetDataSet(&mov);
    auto* lk = new TLookupEdit(form.get());
    lk->SetParent(form.get());
    lk->SetDataSource(s);
    lk->SetDataField("ID_CAUS");
    lk->SetRepositoryItem(comuni->Lookup("LkCausali"));
    lk->UserSetText("Causale inventata");
    // Leaving the editor is what triggers the check of the typed text against the list. With
    // risposta false the causal is not created, and both the field and the text are emptied.
    lk->DoExit();
    ASSERT_EQ(domande.size(), 1u);
    EXPECT_EQ(domande[0], "Causale contabile Causale inventata non in archivio, aggiungerla?");
    EXPECT_TRUE(mov.FieldByName("ID_CAUS").IsNull());
    EXPECT_EQ(lk->Text(), "");
}

TEST_F(PopRicerca, MoneyEditorsReportABadAmountThemselves) {
    TEditRepositoryItem* euro = comuni->Item("Euro2");
    // Validate receives the text by reference and may rewrite it, while the returned string is the
    // error to show. For "12a" it empties the text, returns no error and reports through avvisi,
    // so the user sees one message and not two.
    std::string t = "12a";
    EXPECT_EQ(euro->Validate(nullptr, t), "") << "the standard error is suppressed";
    EXPECT_EQ(t, "");
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "La cifra 12a non è valida.");
    // This one is a well-formed number, so the standard range error is returned instead of being
    // suppressed.
    t = "2000000000";
    EXPECT_NE(euro->Validate(nullptr, t), "") << "beyond the maximum";
    TEditRepositoryItem* qta = comuni->Item("Qta");
    t = "abc";
    EXPECT_EQ(qta->Validate(nullptr, t), "");
    // A quantity falls back to "0", where the money editor leaves the text empty.
    EXPECT_EQ(t, "0");
    EXPECT_EQ(avvisi.back(), "Il valore abc è troppo grande");
    // The connection's step gives the company's decimals to the money and quantity editors.
    passi.ImpostaEditorNumeri(3, zelvora::MascheraDecimaliSegno(3), 1, zelvora::MascheraDecimaliSegno(1));
    // The money editors get 3 decimals and the quantity ones 1, so the masks end in 0.000 and 0.0.
    // The part before the semicolon formats positive amounts, the part after it negative ones.
    EXPECT_EQ(comuni->Item("EuroN")->DecimalPlaces, 3);
    EXPECT_EQ(comuni->Item("EuroN")->DisplayFormat, " ,0.000;- ,0.000");
    EXPECT_EQ(comuni->Item("Qta")->EditFormat, " ,0.0;- ,0.0");
}

TEST_F(PopRicerca, LookupItemsOpenOnlyWhileEditingAndAddAMissingUnitWhenConfirmed) {
    {
        zelvora::TTransazioneDati t(dati);
        // Guarantees at least one unit in the list whatever the template holds. MATCHING makes the
        // statement update unit 901 if it already exists.
        t.Tr().Execute("UPDATE OR INSERT INTO UM (ID_UM, UM) VALUES (901, 'PZ') MATCHING (ID_UM)");
        t.Commit();
    }
    zel::db::Dataset articolo{zel::db::FieldDefs{{"ID_UM", zel::db::FieldType::Integer},
                                                 {"COD_TD", zel::db::FieldType::String, 4}}};
    articolo.Append();
    // Posted, so the record is in browse state for the first check.
    articolo.Post();
    auto* srcArt = new TDataSource(form.get());
    srcArt->SetDataSet(&articolo);
    auto* um = new TLookupEdit(form.get());
    um->SetParent(form.get());
    um->SetRepositoryItem(comuni->Lookup("LkUM"));
    um->SetDataSource(srcArt);
    um->SetDataField("ID_UM");

    // srcArt keeps AutoEdit on, yet the list stays shut: a lookup item wants the record already in
    // edit, while the search drop-down opens on a browsing row and lets the source start the edit.
    EXPECT_FALSE(um->DropDown()) << "a record in browse state gets no list";
    articolo.Edit();
    ASSERT_TRUE(um->DropDown());
    EXPECT_GT(um->List().RowCount(), 0);
    um->CloseUp();

    um->UserSetText("Scatola");
    // First pass with risposta still false: the unknown unit is asked about, refused and cleared.
    // The second pass repeats the same text with the answer turned to true.
    um->DoExit();
    ASSERT_EQ(domande.size(), 1u);
    EXPECT_EQ(domande[0], "unità di misura Scatola non in archivio, aggiungerlo?");
    EXPECT_TRUE(articolo.FieldByName("ID_UM").IsNull()) << "\"Annulla\" leaves no unit";
    EXPECT_EQ(um->Text(), "");

    risposta = true;
    um->UserSetText("Scatola");
    um->DoExit();
    EXPECT_FALSE(articolo.FieldByName("ID_UM").IsNull());
    EXPECT_EQ(um->Text(), "Scatola");
    // A second connection sees only committed rows, so finding the unit here proves that adding it
    // did not wait for the article to be saved.
    zelvora::TSQLConnection verifica;
    verifica.SetDatabase(azienda.Params(0).database);
    zelvora::TTransazioneDati t(verifica);
    zel::db::Statement st(t.Tr(), "SELECT ID_UM FROM UM WHERE UM = 'Scatola'");
    ASSERT_TRUE(st.Next()) << "added at once, without a card";
    // The field must hold the key of the row just added, not merely some value that is not null.
    EXPECT_EQ(st.GetInt(0), articolo.FieldByName("ID_UM").AsInteger());

    // An e-invoice code list: the document type shows its code and description.
    passi.ApriFEPA();
    auto* td = new TLookupEdit(form.get());
    td->SetParent(form.get());
    td->SetRepositoryItem(comuni->Item("lkFEPA_TIPO_DOCUMENTO"));
    td->SetDataSource(srcArt);
    td->SetDataField("COD_TD");
    articolo.FieldByName("COD_TD").SetValue("TD01");
    // rfind with position 0 returns 0 only when the text starts with the prefix, so the
    // description that follows the code is left free.
    EXPECT_EQ(td->Text().rfind("TD01 - ", 0), 0u) << td->Text();

    // The printer list, asked of the print system when a window takes it: the default last.
    zel::db::Dataset* stampanti = comuni->Lookup("LkStampanti")->ListSource->DataSet();
    // The list has at least one row even where no printer is installed, because the entry for the
    // default is always expected.
    ASSERT_GE(stampanti->RecordCount(), 1);
    // Rows are numbered from 1, so RecordCount is the index of the last one. The default printer
    // is the row with key -1.
    EXPECT_EQ(stampanti->RowValue(stampanti->RecordCount(), "ID"), zel::db::Value(-1));
}

TEST_F(PopRicerca, TheChooserChangesTheFieldAndTheSettingsButtonReloadsAndCloses) {
    TDBPopupEdit* e = Editor("cxPopCCC", "ID_CLI");
    ASSERT_TRUE(e->DropDown());
    auto* p = dynamic_cast<zelvora::TPannelloRicerca*>(comuni->Item("cxPopCCC")->PopupControl);
    // "Intelligente": a digit searches the counter, whose column comes first.
    Digita(*p, "2");
    // Only Bianchi has counter 2, so the single row shows that the digit was searched in the
    // counter and not in the name.
    ASSERT_EQ(p->innerGrid->RowCount(), 1);
    EXPECT_EQ(p->innerGrid->Columns(0).TitleCaption(), "Contatore");
    // The position is looked up by caption so that the test does not depend on the order of the
    // chooser; a missing entry gives a negative index.
    const int ragione = p->innerCAMPI->Items().IndexOf("Ragione Sociale");
    ASSERT_GE(ragione, 0);
    p->innerCAMPI->UserSelect(ragione);
    EXPECT_EQ(p->StatusBar1->SimpleText(), "Ragione Sociale");
    EXPECT_EQ(p->innerGrid->Columns(0).TitleCaption(), "Ragione Sociale");
    EXPECT_EQ(p->innerGrid->RowCount(), 3) << "a new field lists the table";

    auto runner = std::make_shared<ScriptedModalRunner>();
    app.SetModalRunner(runner);
    // Queues a handler for the next modal window, so the settings dialog is answered without a
    // user.
    runner->Expect([](TForm& f) {
        EXPECT_EQ(f.Caption(), "Impostazioni ricerca su: Clienti");
        f.SetModalResult(mrCancel);
    });
    p->innerBoton->Click();
    // Nothing left pending means the dialog was really shown and its caption checked; otherwise
    // the handler would have been skipped silently.
    EXPECT_EQ(runner->Pending(), 0);
    EXPECT_FALSE(e->DroppedDown()) << "the definition is read again and the drop-down closes";
    // Runs anything posted by the click now, while the panel and the modules still exist, rather
    // than during teardown.
    app.ProcessPosted();
}

namespace {

// Answers the postal-code lookup with "Annulla" and records that it was shown.
class LookupCap : public IModalRunner {
public:
    void RunModal(TForm& form) override {
        // Only the postal-code window counts as an opening. Any other form is cancelled at once,
        // so an unexpected dialog cannot block the test.
        if (auto* c = dynamic_cast<zelvora::TFCAP*>(&form)) {
            aperture++;
            c->No->Click();
            return;
        }
        form.SetModalResult(mrCancel);
    }
    // Nothing to end: RunModal returns by itself as soon as the form has been answered.
    void EndModal(TForm&) override {}
    int aperture = 0;
};

TEST_F(PopRicerca, TheProvinceButtonOpensThePostalCodeLookupOnlyWhileEditing) {
    // The folder may already exist from the fixture, in which case this does nothing. The copy
    // below skips existing files, so those already there are kept.
    fs::create_directories(dir + "Res");
    for (const auto& e : fs::directory_iterator(fs::path(ZEL_TEST_DATA_DIR) / "../../../../data/Res"))
        fs::copy_file(e.path(), dir + "Res/" + e.path().filename().string(), fs::copy_options::skip_existing);
    zelvora::TZelForm::Rilascia();
    zelvora::RegistraFinestraCap();
    auto lookup = std::make_shared<LookupCap>();
    app.SetModalRunner(lookup);
    zel::db::Dataset indirizzo{zel::db::FieldDefs{{"CAP", zel::db::FieldType::String, 5},
                                                  {"PROV", zel::db::FieldType::String, 2},
                                                  {"LOCALITA", zel::db::FieldType::String, 50}}};
    indirizzo.Append();
    indirizzo.Post();
    auto* ds = new TDataSource(form.get());
    ds->SetDataSet(&indirizzo);
    TDBPopupEdit* prov = Editor("BotCap", "PROV");
    // Editor binds to src, whose row has no PROV field, so the editor is moved to the address
    // record before it is used.
    prov->SetDataSource(ds);
    prov->ButtonClick();  // browsing: nothing
    EXPECT_EQ(lookup->aperture, 0);
    indirizzo.Edit();
    prov->ButtonClick();
    EXPECT_EQ(lookup->aperture, 1);
    // Cancelling the lookup must leave the edit that was in progress open, neither posted nor
    // cancelled.
    EXPECT_EQ(indirizzo.State(), zel::db::DataSetState::Edit);
    // indirizzo ends with this test while ds belongs to the form and lives until TearDown, so the
    // link is cut first.
    ds->SetDataSet(nullptr);
    // The registration made above outlasts the fixture, so it is taken back here and later tests
    // do not find the window registered.
    zelvora::RimuoviFinestra("TFCAP");
    zelvora::TZelForm::Rilascia();
}

}  // namespace

TEST_F(PopRicerca, TheSharedPicturesComeFromTheResourceFolder) {
    EXPECT_EQ(comuni->Mago->Picture().Format(), TPictureFormat::Bitmap);
    EXPECT_EQ(comuni->Mago->Picture().Bitmap().Width(), 32);
    for (TImage* png : {comuni->Lock, comuni->Unlock, comuni->imgVerde, comuni->imgGiallo, comuni->imgRosso})
        EXPECT_EQ(png->Picture().Format(), TPictureFormat::Png) << png->Name();
    // Compares the stored bytes, so loading the same file for both padlocks would be noticed even
    // though each is a valid picture.
    EXPECT_NE(comuni->Lock->Picture().Encoded(), comuni->Unlock->Picture().Encoded());
}

TEST_F(PopRicerca, AMissingRequiredPictureStopsTheCreationAMissingLightDoesNot) {
    for (const char* file : {"mago.bmp", "lucchetto_C.png", "lucchetto_A.png"}) {
        // Each round starts from a fresh, complete folder and removes a single file, so the
        // exception can only be about that one.
        zel::testing::TempDir altra;
        const std::string d = altra.Path().string() + "/";
        zelvora::test::CopiaRisorse(d);
        fs::remove(d + "Res/" + file);
        try {
            Owned<zelvora::TFComuniForm> f(new zelvora::TFComuniForm(nullptr, *moduli, d));
            // Reached only if the constructor did not throw, so a silent success is reported with
            // the name of the file.
            ADD_FAILURE() << file << ": created without it";
        } catch (const zelvora::EZelvora& e) {
            // The message must name both the file and the folder searched, since that is all the
            // user has to go on.
            EXPECT_EQ(std::string(e.what()), "Immagine \"" + std::string(file) +
                                                 "\" non trovata nella cartella delle risorse " + d +
                                                 "Res/: reinstallare il programma.");
        }
    }
    zel::testing::TempDir senzaLuci;
    const std::string d = senzaLuci.Path().string() + "/";
    zelvora::test::CopiaRisorse(d);
    fs::remove(d + "Res/sfRosso.png");
    Owned<zelvora::TFComuniForm> f(new zelvora::TFComuniForm(nullptr, *moduli, d));
    // A missing light leaves its own image empty and does not stop the loading of the others.
    EXPECT_TRUE(f->imgRosso->Picture().Empty());
    EXPECT_FALSE(f->imgVerde->Picture().Empty());
    EXPECT_FALSE(f->Lock->Picture().Empty());
}
