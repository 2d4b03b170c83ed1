// The item import as the user reaches it: the item card's import button, a CSV
// file read into the staging grid, "Importa Archivi" writing it and closing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FImportaArticoli.h"
#include "app/stock/windows/U_FImportaTechData.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"
#include "platform/ui/FileDialogs.h"

namespace fs = std::filesystem;
using namespace zel::ui;

namespace {

// Imports items from files, from the card's button to the rows written in the database. Finestra
// opens the card, presses the button and chooses the VAT rate; a CSV or a fixed-column list then
// fills the staged rows, which Righe exposes and the grid Gimp shows, and cxImportaArchivi writes
// them. Before writing, the import needs a backup from whatever window is registered as TFBackup,
// so the fixture registers this fake one. Its counter and failure switch are static because the
// factory creates the window and the tests hold no pointer to it.
struct BackupDiProva : TForm, zelvora::IAutoBackup {
    using TForm::TForm;
    void Autobackup() override {
        // Throws before counting, so fatti holds successful backups only.
        if (fallisce) throw std::runtime_error("disco pieno");
        ++fatti;
    }
    static inline int fatti = 0;
    static inline bool fallisce = false;
};

class ImportaArticoliFinestra : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        // Purchase price 10 and list price 15 are the starting figures for the price checks below.
        Esegui(0, {"INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D) VALUES (10, 10, 'Vite', 'VITE', 1, -1, 10, 0)",
                   "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9001, 10, 1, 15)"});
        Ambiente(messaggi);
        // Statics outlive the fixture, so what an earlier test left in them is cleared.
        BackupDiProva::fatti = 0;
        BackupDiProva::fallisce = false;
        zelvora::RegistraFinestra("TFBackup", [](TComponent* o) { return new BackupDiProva(o); });
        fs::create_directories(cartella);
    }
    void TearDown() override {
        // The registration is undone so that the fake does not stay on for later tests.
        zelvora::RimuoviFinestra("TFBackup");
        fs::remove_all(cartella);
        FinestreMagazzinoDiProva::TearDown();
    }
    // Writes the text and returns the full path. The name may include a sub-folder, but that
    // folder must already exist.
    std::string File(const std::string& nome, const std::string& testo) {
        const fs::path p = cartella / nome;
        std::ofstream(p) << testo;
        return p.string();
    }
    zelvora::TFImportaArticoli* Finestra() {
        auto* ed = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
        ed->Show();
        ed->Imbuto->Click();
        auto* f = dynamic_cast<zelvora::TFImportaArticoli*>(zelvora::IstanzaFinestra("TFImportaArticoli"));
        // Null goes back to the test, whose ASSERT_NE reports it, instead of failing here on the
        // next line.
        if (!f) return nullptr;
        f->cxIva->SetItemIndex(f->cxIva->Items().IndexOf("Iva 22%"));  // the template's
        return f;
    }
    // The process number keeps test runs going on at the same time out of each other's folder;
    // TearDown deletes it with its contents.
    const fs::path cartella = fs::temp_directory_path() / ("zel_impaaa_" + std::to_string(::getpid()));
};

TEST_F(ImportaArticoliFinestra, TheCardsButtonReadsTheFileMatchesItsRowsAndImportsThemAtVatInclusivePrices) {
    zelvora::TFImportaArticoli* f = Finestra();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Caption(), "Importa articoli");
    // The first row's code is in lower case and its list price empty: it must still match VITE and
    // leave the list to be worked out. The second is a new item with both prices.
    f->NomeFile->SetText(File("listino.csv", "CodAlfa;Articolo;PzzoAcq;Lis1;Iva\n"
                                             "vite;Vite;14,64;;22\n"
                                             "DADO;Dado esagonale zincato M8 passo grosso;12,20;24,40;22\n"));
    // The file's prices are taken to include 22 % VAT: 14.64 / 1.22 = 12 and 12.20 / 1.22 = 10.
    f->cxIvaInclusa->SetChecked(true);
    f->cxAttivaWizard->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    ASSERT_EQ(f->Gimp->RowCount(), 2);
    EXPECT_EQ(f->Gimp->CellText(0, 0), "X") << "the existing item matched";
    EXPECT_EQ(f->Gimp->CellText(1, 0), "");
    // The columns read fitted to what they show: the longest description, else the title.
    const TFont& font = f->Gimp->Font();
    // The width is that of the widest text plus 16. Here the description is longer than its title,
    // while in the next column the title is longer than "vite" or "DADO".
    EXPECT_EQ(f->Gimp->Columns(1).Width, TextWidth(font, "Dado esagonale zincato M8 passo grosso") + 16);
    EXPECT_EQ(f->Gimp->Columns(2).Width, TextWidth(font, "Cod. alfanumerico") + 16);
    // With no backup window registered the import must refuse, and the rows stay staged for the
    // next attempt.
    zelvora::RimuoviFinestra("TFBackup");
    f->cxImportaArchivi->Click();
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Backup non eseguito: importazione annullata"}));
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE CODA = 'DADO'"), "0") << "nothing without the backup";
    avvisi.clear();
    zelvora::RegistraFinestra("TFBackup", [](TComponent* o) { return new BackupDiProva(o); });
    // A backup window exists again but throws; its message becomes the second line of the warning.
    BackupDiProva::fallisce = true;
    f->cxImportaArchivi->Click();
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Backup non eseguito: importazione annullata\ndisco pieno"}));
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE CODA = 'DADO'"), "0") << "nothing after a failed backup";
    avvisi.clear();
    BackupDiProva::fallisce = false;
    // The third press uses the same window and rows: neither refusal closed the one or lost the
    // other.
    f->cxImportaArchivi->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    EXPECT_EQ(BackupDiProva::fatti, 1) << "the backup first";
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS NUMERIC(9,2)) FROM AAA WHERE CODA = 'DADO'"), "10.00") << "12.20 less 22 %";
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS NUMERIC(9,2)) FROM AAA WHERE ID_AAA = 10"), "12.00");
    // The row's Lis1 cell is empty, so the stored list price follows the purchase price: 15 x 12 /
    // 10 = 18.
    EXPECT_EQ(Valore(0, "SELECT CAST(LISTINO AS NUMERIC(9,2)) FROM LISTINI_AAA WHERE ID_LAAA = 9001"), "18.00")
        << "10 -> 12: the list x 1.2";
    EXPECT_EQ(f->Progresso->Position(), 100);
    ASSERT_FALSE(messaggi.empty());
    EXPECT_EQ(messaggi.back(), "Articoli inseriti: 1, aggiornati: 1");
    // The window is hidden but can still be read, since no messages have been run since it closed.
    EXPECT_FALSE(f->Visible()) << "closed at the end";
    // The items' statistics measured on what the import left: two items.
    EXPECT_EQ(Valore(0, "SELECT CAST(RDB$STATISTICS AS NUMERIC(9,2)) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'PK_AAA'"),
              "0.50");
}

TEST_F(ImportaArticoliFinestra, ABadCellIsNamedAndDecimalsAreFixedAgainOnRequest) {
    zelvora::TFImportaArticoli* f = Finestra();
    ASSERT_NE(f, nullptr);
    f->NomeFile->SetText(File("errato.csv", "Articolo;PzzoAcq\nVite;1\nDado;12a\n"));
    f->cxAttivaWizard->Click();
    ASSERT_EQ(avvisi.size(), 1u);
    // B3 counts as a spreadsheet does: second column, third line with the heading as the first.
    EXPECT_EQ(avvisi[0], "Non riesco ad importare !\nValore non numerico nella cella B3 (PzzoAcq): 12a");
    // The good row before the bad cell is dropped as well; reading is all or nothing.
    EXPECT_EQ(f->Gimp->RowCount(), 0);

    f->NomeFile->SetText(File("decimali.csv", "Articolo;PzzoAcq\nDado;1234\n"));
    EXPECT_FALSE(f->cxSistemaDecimali->Enabled());
    f->cxDecimali->SetText("2");
    EXPECT_TRUE(f->cxSistemaDecimali->Enabled()) << "once the decimals are changed";
    // With two decimals the figure 1234 is staged as 12.34.
    f->cxAttivaWizard->Click();
    ASSERT_EQ(f->Righe().size(), 1u);
    EXPECT_EQ(f->Righe()[0].PzzoAcq, zel::Currency::Parse("12.34"));
    // Works on the staged value, not on the file's figure: 12.34 / 100 = 0.1234.
    f->cxSistemaDecimali->Click();
    EXPECT_EQ(f->Righe()[0].PzzoAcq, zel::Currency::Parse("0.1234")) << "divided again";
    f->cxDecimali->SetText("0");
    f->cxSistemaDecimali->Click();
    // Going from 2 decimals to 0 undoes the last division only: 0.1234 returns to 12.34, not to
    // the 1234 of the file.
    EXPECT_EQ(f->Righe()[0].PzzoAcq, zel::Currency::Parse("12.34"));
    EXPECT_EQ(f->Caption(), "Importa articoli");
    f->Close();
}

// A missing column is reported as a failure by name, but the search still returns -1 and the
// calling test goes on.
int Colonna(const TDBGrid* g, const std::string& campo) {
    for (int i = 0; i < g->ColumnCount(); ++i)
        if (g->Columns(i).FieldName == campo) return i;
    ADD_FAILURE() << "no column " << campo;
    return -1;
}

// Cuts as well as fills: a longer text loses its end, so the fields after it keep their columns.
std::string Pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// A product line of the wholesalers' fixed-column list, each field on its columns.
std::string Metel(const std::string& ean, const std::string& codFor, const std::string& des, const std::string& rivenditore,
                  const std::string& pubblico, const std::string& data = "20240131") {
    // The supplier's code comes before the EAN here, the reverse of the parameters. The widths add
    // up to 177. Prices are eleven digits with the last two as decimals, so "00000001200" is
    // 12.00, and "00010" ends up as the item's packing of 10.
    return Pad("ABB", 3) + Pad(codFor, 16) + Pad(ean, 13) + Pad(des, 43) + "00010" + Pad("", 16) + " " +
           Pad(rivenditore, 11) + Pad(pubblico, 11) + "000001" + "EUR" + "PZ " + "  " + Pad(data, 8) +
           Pad("FAM-SC", 18) + Pad("FAM-ST", 18);
}

TEST_F(ImportaArticoliFinestra, TheMetelMenusStageTheListAndWithoutPurchasePricesLeaveTheStoredOnesAlone) {
    // Item 10 can be found by its EAN in CODN. Item 11 has no code and can be found only through
    // supplier 7's code PR-9.
    Esegui(0, {"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Grossista')",
               "UPDATE AAA SET CODN = '8012345678901' WHERE ID_AAA = 10",
               "INSERT INTO AAA (ID_AAA, N, DES, CODN, ID_M, ID_PADRE, ACQ, D) VALUES (11, 11, 'Presa', '', 1, -1, 4, 0)",
               "INSERT INTO AAA_FOR (ID_AAA, ID_FOR, CODF, ACQ) VALUES (10, 7, 'VT-1', 10)",
               "INSERT INTO AAA_FOR (ID_AAA, ID_FOR, CODF, ACQ) VALUES (11, 7, 'PR-9', 4)",
               "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9002, 11, 1, 6)"});
    // A heading line and three products. The last has no date, which makes it unreadable, while
    // the two before it must still be staged.
    const std::string file =
        File("listino.txt", Pad("  LISTINO METEL  ", 20) + Pad("ABB", 156) + "\r\n" +
                                Metel("8012345678901", "VT-X", "Vite inox", "00000001200", "00000002000") + "\r\n" +
                                Metel("0000000000000", "PR-9", "Presa", "00000000500", "00000000900") + "\r\n" +
                                Metel("8012345678903", "NEW-1", "Senza data", "00000000100", "00000000200", "") + "\r\n");
    // Shared with the dialog port, so the test can change the answers between clicks.
    auto scelte = std::make_shared<ScriptedFileDialogs>();
    SetFileDialogPort(scelte);
    zelvora::TFImportaArticoli* f = Finestra();
    ASSERT_NE(f, nullptr);
    // The supplier must be known before reading, as its codes are used to match rows.
    f->cxForn->SetText("7");

    // An empty answer is a cancelled file dialog.
    scelte->Answers = {std::nullopt};
    f->Metel_no_acq->Click();
    EXPECT_EQ(f->Gimp->RowCount(), 0) << "nothing chosen, nothing read";
    scelte->Answers = {file};
    f->Metel_no_acq->Click();
    ASSERT_EQ(avvisi.size(), 1u);
    // The 3 is the third product; the heading line above it is not counted.
    EXPECT_EQ(avvisi[0].substr(0, 22), "Righe non lette:\n3 -> ") << "one list of the unreadable lines";
    avvisi.clear();
    ASSERT_EQ(f->Righe().size(), 2u);
    // The supplier's code VT-X differs from the stored VT-1, so only the EAN can have matched.
    EXPECT_EQ(f->Righe()[0].ID, 10) << "by its EAN";
    EXPECT_EQ(f->Righe()[1].ID, 11) << "a zero EAN: by the supplier's code";
    // The price is absent rather than zero, and that is what keeps the import from overwriting the
    // stored one.
    EXPECT_FALSE(f->Righe()[0].PzzoAcq);
    EXPECT_EQ(f->Gimp->CellText(0, 0), "X");
    EXPECT_EQ(f->Gimp->CellText(0, Colonna(f->Gimp, "PzzoAcq")), "") << "no purchase price shown";
    f->cxImportaArchivi->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS NUMERIC(9,2)) FROM AAA WHERE ID_AAA = 10"), "10.00");
    // The public price of the file, 20.00, replaces the stored 15.
    EXPECT_EQ(Valore(0, "SELECT CAST(LISTINO AS NUMERIC(9,2)) FROM LISTINI_AAA WHERE ID_LAAA = 9001"), "20.00");
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS NUMERIC(9,2)) FROM AAA_FOR WHERE ID_AAA = 10"), "10.00")
        << "the supplier's price is not zeroed";
    EXPECT_EQ(Valore(0, "SELECT CAST(LISTINO AS NUMERIC(9,2)) FROM LISTINI_AAA WHERE ID_LAAA = 9002"), "9.00");
    // The second line's packing, first family and date reach the item, the date turned from
    // 20240131 to day/month/year.
    EXPECT_EQ(Valore(0, "SELECT IMBAL || ':' || CHAR1 || ':' || CHAR3 FROM AAA WHERE ID_AAA = 11"),
              "10.0000:FAM-SC:31/01/2024");

    app.ProcessMessages();  // the closed window goes
    // With purchase prices the list follows the new one (4 -> 5: x 1.25 before the file's own 9.00 -> 9.00).
    zelvora::TFImportaArticoli* g = Finestra();
    ASSERT_NE(g, nullptr);
    // This is a new window, so the supplier has to be entered again.
    g->cxForn->SetText("7");
    scelte->Answers = {file};
    g->Metel1->Click();
    // The undated line is reported once more; that expected warning is dropped before the import
    // is checked.
    avvisi.clear();
    ASSERT_EQ(g->Righe().size(), 2u);
    EXPECT_EQ(g->Righe()[0].PzzoAcq, zel::Currency::Parse("12.00"));
    g->cxImportaArchivi->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS NUMERIC(9,2)) FROM AAA WHERE ID_AAA = 10"), "12.00");
    // Item 11's "00000000500" is 5.00, replacing the supplier's 4 now that purchase prices are
    // read.
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS NUMERIC(9,2)) FROM AAA_FOR WHERE ID_AAA = 11"), "5.00");
    // The port is shared by the program, so the scripted one is removed before other tests run.
    SetFileDialogPort(nullptr);
}

TEST_F(ImportaArticoliFinestra, TheTechDataMenuPreviewsTheDistributorsFileAndWritesNothing) {
    std::string testo = "Codice;Descrizione;Prezzo\n";
    // Sixty rows are more than the preview holds, so the cut can be seen: its last row, index 49,
    // is "Cavo 50".
    for (int i = 1; i <= 60; ++i) testo += "TD" + std::to_string(i) + ";Cavo " + std::to_string(i) + ";1,50\n";
    const std::string file = File("techdata.csv", testo);
    auto scelte = std::make_shared<ScriptedFileDialogs>();
    SetFileDialogPort(scelte);
    zelvora::TFImportaArticoli* f = Finestra();
    ASSERT_NE(f, nullptr);
    f->TechData->Click();
    auto* t = dynamic_cast<zelvora::TFImportaTechData*>(zelvora::IstanzaFinestra("TFImportaTechData"));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->Visible());
    EXPECT_EQ(t->Caption(), "Importa Tech Data");
    // Taken before the file is opened, to prove that the preview adds no items.
    const std::string prima = Valore(0, "SELECT COUNT(*) FROM AAA");
    scelte->Answers = {file};
    t->Apri->Click();
    for (const std::string& a : avvisi) ADD_FAILURE() << a;
    EXPECT_EQ(t->Anteprima->RowCount(), zelvora::TFImportaTechData::kRigheAnteprima);
    ASSERT_EQ(t->Anteprima->ColumnCount(), 3);
    EXPECT_EQ(t->Anteprima->Columns(1).TitleCaption(), "Descrizione");
    EXPECT_EQ(t->Anteprima->CellText(0, 0), "TD1");
    EXPECT_EQ(t->Anteprima->CellText(49, 1), "Cavo 50");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA"), prima);

    // The extension announces a workbook but the content is plain text, so opening it has to fail
    // with a message.
    File("rotto.xlsx", "not a workbook");
    scelte->Answers = {(cartella / "rotto.xlsx").string()};
    t->Apri->Click();
    ASSERT_EQ(avvisi.size(), 1u);
    // Only the beginning is compared; the rest is the reader's own explanation.
    EXPECT_EQ(avvisi[0].rfind("Non riesco ad importare !\n", 0), 0u) << avvisi[0];
    t->Close();
    f->Close();
    SetFileDialogPort(nullptr);
}

TEST_F(ImportaArticoliFinestra, TheStagingGridIsEditedTheDefaultsAndTheFieldListApplyAndTheCardClosesIt) {
    // One category, unit and currency, all under key 700, to serve as the window's defaults.
    Esegui(0, {"INSERT INTO CAT (ID_CAT, PADRE, CAT1, CAT2, ORDINE) VALUES (700, -1, 1, 0, 700)",
               "INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE) VALUES (700, 700, 0, 'Ferramenta')",
               "INSERT INTO UM (ID_UM, UM, TIPO) VALUES (700, 'CF', 0)",
               "INSERT INTO VALUTE (ID_VAL, N, DIVISA) VALUES (700, 700, 'Franco')"});
    zelvora::TFImportaArticoli* f = Finestra();
    ASSERT_NE(f, nullptr);
    f->NomeFile->SetText(File("listino.csv", "CodAlfa;Articolo;PzzoAcq\nVITE;Vite nuova;11\nDADO;Dado;2\nRONDELLA;Rondella;1\n"));
    f->cxAttivaWizard->Click();
    TDBGrid* g = f->Gimp;
    ASSERT_EQ(g->RowCount(), 3);
    // The match flag and the columns present in the file are shown; fields the file lacks stay
    // hidden.
    for (const char* c : {"D", "Articolo", "CodAlfa", "PzzoAcq"}) EXPECT_TRUE(g->Columns(Colonna(g, c)).Visible) << c;
    for (const char* c : {"Lis1", "MARCA", "QtaCarico"}) EXPECT_FALSE(g->Columns(Colonna(g, c)).Visible) << c;
    EXPECT_EQ(g->Columns(Colonna(g, "Articolo")).Title, "Descrizione Articolo");

    ASSERT_TRUE(g->UserEditCell(1, Colonna(g, "PzzoAcq"), "3,50"));
    ASSERT_TRUE(g->UserEditCell(1, Colonna(g, "CodAlfa"), "dado-m6"));
    // Removes RONDELLA. The new row then takes index 2, where the edits for "Bullone" go.
    g->SetRow(2);
    f->BtnEliminaRiga->Click();
    f->BtnNuovaRiga->Click();
    ASSERT_TRUE(g->UserEditCell(2, Colonna(g, "Articolo"), "Bullone"));
    ASSERT_TRUE(g->UserEditCell(2, Colonna(g, "CodAlfa"), "BUL"));
    EXPECT_FALSE(g->UserEditCell(0, Colonna(g, "D"), "")) << "the match flag is the search's";
    ASSERT_EQ(f->Righe().size(), 3u);
    EXPECT_EQ(f->Righe()[1].PzzoAcq, zel::Currency::Parse("3.5"));
    EXPECT_EQ(f->Righe()[2].Articolo, "Bullone");
    EXPECT_EQ(f->Righe()[2].Riga, 4) << "numbered after the rows left";

    ASSERT_TRUE(f->ID_CAT->UserSetKeyValue(zel::db::Value(700)));
    ASSERT_TRUE(f->ID_UM->UserSetKeyValue(zel::db::Value(700)));
    ASSERT_TRUE(f->ID_VAL->UserSetKeyValue(zel::db::Value(700)));
    const int articolo = f->cxCampi->Items().IndexOf("Articolo");
    ASSERT_GE(articolo, 0);
    EXPECT_TRUE(f->cxCampi->Checked(articolo));
    // Unticking the description keeps it from overwriting existing items: item 10 stays "Vite"
    // although the file says "Vite nuova".
    f->cxCampi->UserToggle(articolo);
    f->cxImportaArchivi->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    EXPECT_EQ(Valore(0, "SELECT DES || ':' || CAST(ACQ AS NUMERIC(9,2)) || ':' || ID_CAT FROM AAA WHERE ID_AAA = 10"),
              "Vite:11.00:700") << "the description kept, the default category taken";
    // A new item gets its description even with the field unticked. The code typed as "dado-m6" is
    // stored in capitals, and the three defaults fill what the file did not give.
    EXPECT_EQ(Valore(0, "SELECT DES || ':' || CAST(ACQ AS NUMERIC(9,2)) || ':' || ID_CAT || ':' || ID_UM || ':' || ID_VAL"
                        " FROM AAA WHERE CODA = 'DADO-M6'"),
              "Dado:3.50:700:700:700");
    // Only BUL counts: RONDELLA was deleted from the grid and DADO was renamed before the import.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE CODA IN ('BUL', 'RONDELLA', 'DADO')"), "1");
    app.ProcessMessages();

    // The card outlives the import window, and its button opens a new one.
    auto* ed = dynamic_cast<zelvora::TFArticoli*>(zelvora::IstanzaFinestra("TFArticoli"));
    ASSERT_NE(ed, nullptr);
    ed->Imbuto->Click();
    ASSERT_NE(zelvora::IstanzaFinestra("TFImportaArticoli"), nullptr);
    ed->Close();
    app.ProcessMessages();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFImportaArticoli"), nullptr) << "closed with the item card";
}

TEST_F(ImportaArticoliFinestra, ExternalFilesGiveTheRowsTheirExtendedDescriptionAndPicture) {
    fs::create_directories(cartella / "files");
    File("files/8001.txt", "Descrizione lunga");
    File("files/IMG8001.png", "png");
    fs::create_directories(cartella / "bmp");
    a.Record.BmpDir = (cartella / "bmp").string();
    // The folder was changed after SetUp had installed the environment, so it is installed again
    // before the window opens.
    zelvora::ImpostaAmbienteMagazzino(a);
    zelvora::TFImportaArticoli* f = Finestra();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->cxCartella->Enabled());
    // Set to the second choice first, so that the return to 0 can only come from ticking the box.
    f->cxCodiceFiles->SetItemIndex(1);
    f->cxAttiva->SetChecked(true);
    EXPECT_TRUE(f->cxCartella->Enabled());
    EXPECT_EQ(f->cxCodiceFiles->ItemIndex(), 0) << "the numeric code links the files";
    f->cxCartella->SetText((cartella / "manca").string());
    // The second code climbs out of the folder: its row is staged, but without a picture.
    f->NomeFile->SetText(File("listino.csv", "CodNum;Articolo\n8001;Chiodo\n../8001;Altro\n"));
    f->cxAttivaWizard->Click();
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Non riesco ad importare !\nLa cartella dei files esterni non esiste: " + (cartella / "manca").string());
    avvisi.clear();
    f->cxCartella->SetText((cartella / "files").string());
    // The prefix applies to the picture, IMG8001.png; the description is found as 8001.txt without
    // it. The extension ".Png" also matches in lower case.
    f->cxPrefisso->SetText("IMG");
    f->cxEstensione->SetText(".Png");
    f->cxAttivaWizard->Click();
    ASSERT_EQ(f->Righe().size(), 2u);
    EXPECT_EQ(f->Righe()[0].DesEstesa, "Descrizione lunga");
    // The mark sits in the column directly after the path.
    EXPECT_EQ(f->Gimp->CellText(0, Colonna(f->Gimp, "PathImmagine") + 1), "X") << "the picture column";
    EXPECT_EQ(f->Righe()[1].PathImmagine, "") << "a key leaving the folder reads nothing";
    f->cxImportaArchivi->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    EXPECT_EQ(Valore(0, "SELECT D.ESTESA FROM AAA_DES D JOIN AAA A ON A.ID_AAA = D.ID_AAA WHERE A.CODN = '8001'"),
              "Descrizione lunga");
    std::string id = Valore(0, "SELECT ID_AAA FROM AAA WHERE CODN = '8001'");
    // Pads the number to six digits: "57" gets four zeros and the file is A1000057.png. The min
    // keeps the unsigned subtraction from wrapping when the number is longer than six.
    id.insert(0, 6 - std::min<std::size_t>(6, id.size()), '0');
    EXPECT_TRUE(fs::exists(cartella / "bmp" / ("A1" + id + ".png"))) << "the picture copied after the run";
}

TEST_F(ImportaArticoliFinestra, TheDefaultVatLabelOpensThePromotionalArticlesImporter) {
    zelvora::TFImportaArticoli* f = Finestra();
    ASSERT_NE(f, nullptr);
    // Checked before the click, so the window found afterwards must have been opened by it.
    ASSERT_EQ(zelvora::IstanzaFinestra("TFImportaPardeline"), nullptr);
    // The label's handler is called directly, with the label as sender.
    f->LabIva->OnClick(f->LabIva);
    TForm* p = zelvora::IstanzaFinestra("TFImportaPardeline");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->Visible());
    p->Close();
    f->Close();
}

}  // namespace

// "Fornitore" through the shared supplier search: the picked supplier's key and name shown,
// and its purchase price row written by the import.
TEST_F(ImportaArticoliFinestra, TheSupplierIsPickedInTheSharedSearchAndTakesThePurchaseRows) {
    Esegui(0, {"INSERT INTO FORN (ID_FOR, RAG, D) VALUES (7, 'Ferramenta Srl', 0)"});
    auto tempo = std::make_shared<VirtualTimerService>();
    // The search waits on a timer; with a virtual one Digita can type and move time on without
    // real waiting.
    app.SetTimerService(tempo);
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    const std::string file = File("articoli.csv", "Articolo;CodAlfa;CodFor;PzzoAcq\nDado;DADO;DD-7;12\n");
    zelvora::TFImportaArticoli* f = Finestra();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->cxForn->DropDown());
    zelvora::TPannelloRicerca* p = ricerche.Pannello("cxPopFORN");
    // The panel is shared between windows, so it must be attached to this window's field before
    // anything is typed.
    ASSERT_EQ(p->Editor(), f->cxForn);
    zelvora::test::TRicercheDiProva::Digita(*p, *tempo, "Ferr");
    ASSERT_EQ(p->innerGrid->RowCount(), 1);
    // Enter on the result takes it: the window's own Enter (to the next field) leaves it to the search.
    Word invio = VK_RETURN;
    // The key goes through the form with the result grid as its target, the path on which the form
    // could take Enter for itself.
    f->DispatchKeyDown(p->innerGrid, invio, {});
    EXPECT_FALSE(f->cxForn->DroppedDown());
    EXPECT_EQ(f->cxForn->Text(), "7");
    EXPECT_EQ(f->RagForn->Caption(), "Ferramenta Srl");

    f->NomeFile->SetText(file);
    f->cxAttivaWizard->Click();
    ASSERT_EQ(f->Righe().size(), 1u);
    f->cxImportaArchivi->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    // The item's key is assigned by the import, so the row is reached through the code. The VAT
    // box was not ticked, so 12 is stored as it stands.
    EXPECT_EQ(Valore(0, "SELECT F.CODF || ':' || CAST(F.ACQ AS NUMERIC(9,2)) FROM AAA_FOR F JOIN AAA A ON A.ID_AAA = "
                        "F.ID_AAA WHERE A.CODA = 'DADO' AND F.ID_FOR = 7"),
              "DD-7:12.00");
}

// The import's picture comes from the installed resources, and its place stays empty without it.
TEST_F(ImportaArticoliFinestra, TheWindowShowsTheInstalledImportPictureWhenThereIsOne) {
    // Ties the variable to a scope, so it is removed even when an ASSERT leaves the test early.
    struct Cartella {
        explicit Cartella(const fs::path& p) { ::setenv("ZELVORA_DIR", (p.string() + "/").c_str(), 1); }
        ~Cartella() { ::unsetenv("ZELVORA_DIR"); }
    };
    const fs::path root = cartella / "programma";
    zelvora::test::CopiaRisorse(root.string() + "/");
    // Set before the window is created, so that its picture is looked for in the copied resources.
    const Cartella programma(root);
    zelvora::TFImportaArticoli* f = Finestra();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->ImgImporta->Picture().Format(), TPictureFormat::Bitmap);
    EXPECT_EQ(f->ImgImporta->Picture().Bitmap().Width(), 64);
    EXPECT_TRUE(f->ImgImporta->Visible());
    // Deleted rather than closed, so it is gone at once and the next Finestra builds a new window
    // that looks for the picture again.
    delete f;

    fs::remove(root / "Res" / "ImpAAA.bmp");
    f = Finestra();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->ImgImporta->Picture().Empty());
}
