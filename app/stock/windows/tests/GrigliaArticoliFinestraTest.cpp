// The item table as the user reaches it: the item card's "Tabella" on a copy of the
// template company; the lists' names over the price columns, "<<<" back to the card,
// the stay-open box kept in the program's INI, the table closed with the card.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/reports/windows/U_EsportaGriglia.h"
#include "app/reports/windows/U_FinestreReport.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FGrigliaArticoli.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"
#include "platform/ini/IniFile.h"

using namespace zel::ui;

namespace {

// Opens the item card on item 11, presses its table button and checks what the table lists, how it
// filters and how a click on its key column moves the card. SetUp seeds three named lists and
// three items, one of them deleted, and makes the copied company the program folder, so the INI
// read back is the test's own. Apri creates the card once and reuses it; rows and columns are then
// looked up by description and field name. Each test ends by turning collected warnings into
// failures.
class GrigliaArticoli : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        // The trailing slash matters: the INI names are appended to root directly, here and in the
        // tests.
        root = azienda.DataRoot().string() + "/";
        ::setenv("ZELVORA_DIR", root.c_str(), 1);
        griglie = root + "griglie.ini";
        // No list 3: its column has no caption and its prices are 0.
        Esegui(0, {"DELETE FROM LISTINI_AAA", "DELETE FROM NOME_LISTINI",
                   "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CASSA, ECOM, CLIENTE, ACQ, PREDEFINITO) VALUES (1, 'Base', 1, 0, -1, 1, 1)",
                   "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CASSA, ECOM, CLIENTE, ACQ, PREDEFINITO) VALUES (2, 'Ingrosso', 0, 0, -1, 0, 0)",
                   "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CASSA, ECOM, CLIENTE, ACQ, PREDEFINITO) VALUES (4, 'Fiera', 0, 0, -1, 0, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D) VALUES (10, 10, 'Vite', 'V1', 1, -1, 2, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D) VALUES (11, 11, 'Tassello', 'T1', 1, -1, 1, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D) VALUES (12, 12, 'Chiodo', 'C1', 1, -1, 4, 1)",
                   "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (10, 1, 5.5)",
                   "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (10, 4, 7)"});
        // The lambda captures this, so the path is read when the program asks for it, not when it
        // is assigned.
        a.FileGriglie = [this] { return griglie; };
        Ambiente(messaggi);
        zelvora::RegistraFinestreReport();
        // A later test counts the dialogs shown and expects exactly one, so the record has to
        // start empty.
        ScriptedDialogPort().ClearRecords();
    }
    void TearDown() override {
        // The base closes down first, while the program folder is still set; dropping the variable
        // earlier would change the folder under it.
        FinestreMagazzinoDiProva::TearDown();
        ::unsetenv("ZELVORA_DIR");
    }
    // The card on item 11 and its "Tabella".
    zelvora::TFGrigliaArticoli* Apri() {
        // Only the first call creates the card and puts it on item 11. A later call keeps the item
        // the card is on. Chiudi does not reset the pointer, so Apri is not for use after the card
        // itself has been closed.
        if (!card) {
            card = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
            card->Show();
            card->Mostra(11);
        }
        EXPECT_EQ(card->Tabella->Hint(), "Vista tabellare");
        card->Tabella->Click();
        // Null when no table is open, which is why callers assert on the result before using it.
        return dynamic_cast<zelvora::TFGrigliaArticoli*>(zelvora::IstanzaFinestra("TFGrigliaArticoli"));
    }
    static int Colonna(TDBGrid& g, const std::string& campo) {
        for (int i = 0; i < g.ColumnCount(); ++i)
            if (g.Columns(i).FieldName == campo) return i;
        return -1;
    }
    // Matches the whole displayed text and returns the first hit among the rows now shown. A
    // filter changes the numbering, so look the row up again after one.
    static int Riga(TDBGrid& g, const std::string& des) {
        for (int r = 0; r < g.RowCount(); ++r)
            if (g.CellText(r, Colonna(g, "DES")) == des) return r;
        return -1;
    }
    // A closed window leaves the registry only once messages have run; two passes also cover a
    // window closed as a consequence of the first.
    void Chiudi(TForm* f) {
        f->Close();
        app.ProcessMessages();
        app.ProcessMessages();
    }

    std::string root, griglie;
    zelvora::TFArticoli* card = nullptr;
};

TEST_F(GrigliaArticoli, TheCardsTableShowsLiveItemsWithTheListsPricesAndExports) {
    zelvora::TFGrigliaArticoli* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Tabella articoli");
    TDBGrid& g = *f->gArticoli;
    // Counted in the database because the template may bring items of its own. COALESCE makes an
    // item with a null D count as live.
    EXPECT_EQ(g.RowCount(), std::stoi(Valore(0, "SELECT COUNT(*) FROM AAA WHERE COALESCE(D, 0) = 0")));
    EXPECT_EQ(Riga(g, "Chiodo"), -1) << "a deleted item is not listed";
    const int vite = Riga(g, "Vite");
    ASSERT_GE(vite, 0);
    // L4 guards against closing the gap: with list 3 absent, "Fiera" must still stand over L4 and
    // not slide to L3.
    const std::vector<std::pair<const char*, const char*>> titoli = {
        {"L1", "Base"}, {"L2", "Ingrosso"}, {"L3", ""}, {"L4", "Fiera"}, {"L5", ""}};
    for (const auto& [campo, titolo] : titoli) EXPECT_EQ(g.Columns(Colonna(g, campo)).Title, titolo) << campo;
    EXPECT_EQ(g.CellText(vite, Colonna(g, "L1")), "5,5");
    EXPECT_EQ(g.CellText(vite, Colonna(g, "L3")), "0");
    EXPECT_EQ(g.CellText(vite, Colonna(g, "L4")), "7");
    // The key column shows the arrow text instead of 10; it is the cell the other test clicks.
    EXPECT_EQ(g.CellText(vite, Colonna(g, "ID_AAA")), "<<<");
    EXPECT_FALSE(g.Columns(Colonna(g, "ID_PADRE")).Visible);
    const std::vector<int> scelte = g.ChooserColumns();
    EXPECT_EQ(std::count(scelte.begin(), scelte.end(), Colonna(g, "ID_AAA")), 0) << "\"Trova\" not offered";
    EXPECT_FALSE(g.CanEditCell(Colonna(g, "DES")));

    // Sorting and filtering only once every row is loaded.
    EXPECT_FALSE(g.ColumnSorting());
    // False means the filter was refused, so the rows stay as they were.
    EXPECT_FALSE(g.UserSetColumnFilter(Colonna(g, "DES"), "v*"));
    f->cxCD->SetChecked(true);
    // The handler is called explicitly after each change of the box.
    f->CDClick();
    EXPECT_TRUE(g.ColumnSorting());
    // A filter, without regard to case and with "*" for any text; unticking drops it.
    ASSERT_TRUE(g.UserSetColumnFilter(Colonna(g, "DES"), "*SSEL*"));
    ASSERT_EQ(g.RowCount(), 1);
    EXPECT_EQ(g.CellText(0, Colonna(g, "DES")), "Tassello");
    // Vite (V1) passes this filter but not "*SSEL*", and Tassello (T1) the reverse. Zero rows
    // proves both apply; had the second replaced the first, Vite would show.
    ASSERT_TRUE(g.UserSetColumnFilter(Colonna(g, "CODA"), "v*"));
    EXPECT_EQ(g.RowCount(), 0) << "the filters of two columns combine";
    f->cxCD->SetChecked(false);
    f->CDClick();
    EXPECT_EQ(g.RowCount(), std::stoi(Valore(0, "SELECT COUNT(*) FROM AAA WHERE COALESCE(D, 0) = 0")));
    f->cxCD->SetChecked(true);
    f->CDClick();

    f->BtnEsporta->Click();
    auto* esporta = dynamic_cast<zelvora::TFEsportaGriglia*>(zelvora::IstanzaFinestra("TFEsportaGriglia"));
    ASSERT_NE(esporta, nullptr);
    EXPECT_EQ(esporta->Nome, "Tabella articoli");

    // The layout is kept under its view name; the card takes the table with it.
    Chiudi(card);
    EXPECT_EQ(zelvora::IstanzaFinestra("TFGrigliaArticoli"), nullptr) << "closed with the item card";
    // Read through a fresh TIniFile after the table has closed. From here on f and g refer to a
    // closed window and must not be used.
    EXPECT_TRUE(zel::ini::TIniFile(griglie).SectionExists("GrigliaArticoli2"));
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(GrigliaArticoli, FindShowsTheItemOnTheCardSavingAPendingEditAndStaysOpenWhenTicked) {
    zelvora::TFGrigliaArticoli* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->cbRimaniAperto->Checked()) << "griArticoli defaults to 1";
    TDBGrid& g = *f->gArticoli;

    // The card's item edited and not saved: "<<<" saves it before moving; a refused
    // save keeps the card on its edit.
    card->DES->SetText("Tassello 8 mm");
    // Kept so the field can be put back to a valid number after the refused save.
    const std::string acq = card->ACQ->Text();
    card->ACQ->SetText("due");
    // The reply is queued before the click, because the error dialog opens while the click is
    // being handled.
    ScriptedDialogPort().Answer(mrOk);
    g.UserCellClick(Riga(g, "Vite"), Colonna(g, "ID_AAA"));
    EXPECT_EQ(card->Editor().Articolo().ID_AAA(), 11);
    EXPECT_EQ(card->DES->Text(), "Tassello 8 mm");
    EXPECT_EQ(Valore(0, "SELECT DES FROM AAA WHERE ID_AAA = 11"), "Tassello");
    EXPECT_EQ(ScriptedDialogPort().Shown().size(), 1u) << "the bad number is shown";
    card->ACQ->SetText(acq);
    g.UserCellClick(Riga(g, "Vite"), Colonna(g, "ID_AAA"));
    // The description edit survived the refusal, so with the number restored the same click saves
    // "Tassello 8 mm" to item 11 and then moves the card to item 10.
    EXPECT_EQ(Valore(0, "SELECT DES FROM AAA WHERE ID_AAA = 11"), "Tassello 8 mm");
    EXPECT_EQ(card->Editor().Articolo().ID_AAA(), 10);
    EXPECT_EQ(card->DES->Text(), "Vite");
    ASSERT_EQ(zelvora::IstanzaFinestra("TFGrigliaArticoli"), f) << "ticked: the table stays";

    // Unticked: the card shows the item and the table closes, keeping the choice.
    f->cbRimaniAperto->SetChecked(false);
    // Riga compares the whole text, so this relies on the table still showing the description it
    // loaded before the save; a refreshed row would read "Tassello 8 mm" and give -1.
    g.UserCellClick(Riga(g, "Tassello"), Colonna(g, "ID_AAA"));
    app.ProcessMessages();
    app.ProcessMessages();
    EXPECT_EQ(card->Editor().Articolo().ID_AAA(), 11);
    EXPECT_EQ(zelvora::IstanzaFinestra("TFGrigliaArticoli"), nullptr);
    // The default passed is 1, so reading 0 proves the key was really written.
    EXPECT_EQ(zel::ini::TIniFile(root + "Zelvora.ini").ReadInteger("FGrigliaArticoli", "griArticoli", 1), 0);
    f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->cbRimaniAperto->Checked());
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

}  // namespace
