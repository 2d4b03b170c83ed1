// The item pictures' tools opened from the item card's tools list on a copy of
// the template company: a folder of pictures linked to the items by their codes
// and copied into their slots, the maintenance of the captions (beta), and the
// debug thumbnail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_FotoJpeg.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/U_Thumb.h"
#include "app/stock/windows/U_FImmaginiArticoli.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

namespace fs = std::filesystem;
using namespace zel::ui;

namespace {

// Carries picture files to items through the card's tools list: the import window matches the
// files of one folder to item codes, then copies them into the company's picture folder under
// names made of the slot and the item number. The maintenance window goes the other way and fills
// the items' captions from files already there. Scheda opens the card on item 10 and Voce runs a
// tool by its text, after which the test fetches the tool's window from the registry. Picture
// folder and beta or debug settings have to be in place before the card is opened.
class ImmaginiArticoli : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        CartellaProgramma();
        foto = azienda.DataRoot() / "foto";
        origine = azienda.DataRoot() / "origine";
        fs::create_directories(foto);
        // Creates origine along with the sub-folder; the sub-folder is there to prove that the
        // listing skips directories.
        fs::create_directories(origine / "sottocartella");
        Esegui(0, {"INSERT INTO AAA (ID_AAA, N, CODN, DES, ID_M, ID_PADRE, D) VALUES (10, 10, 'IMG12345', 'Vite', 1, -1, 0)",
                   "INSERT INTO AAA (ID_AAA, N, CODN, DES, ID_M, ID_PADRE, D) VALUES (11, 11, '7002', 'Dado', 1, -1, 0)",
                   "INSERT INTO AAA (ID_AAA, N, CODN, DES, ID_M, ID_PADRE, D) VALUES (12, 12, 'TOLTO', 'Tolto', 1, -1, 1)"});
        // Set before Ambiente; the test that changes it later has to install the environment
        // again.
        a.Record.BmpDir = foto.string() + "/";
        Ambiente(messaggi);
    }
    void TearDown() override {
        FinestreMagazzinoDiProva::TearDown();
        ::unsetenv("ZELVORA_DIR");
    }
    // Writes JPEG bytes whatever the extension says, so the .png and .gif files made with it are
    // pictures in name only.
    static void ScriviJpeg(const fs::path& p, int w, int h) {
        const std::vector<std::uint8_t> j = zelvora::CodificaJpeg(TBitmap(w, h, 0xFF00FF00u), 80);
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the method returns.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(j.data()), static_cast<std::streamsize>(j.size()));
    }
    zelvora::TFArticoli* Scheda() {
        auto* f = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
        f->Show();
        f->Mostra(10);
        return f;
    }
    // Returns void because ASSERT_GE needs it. A failed assertion leaves only this method, so each
    // caller still checks that the tool's window exists.
    static void Voce(zelvora::TFArticoli& ed, const std::string& voce) {
        const int i = ed.cxUtility->Items().IndexOf(voce);
        ASSERT_GE(i, 0) << voce;
        ed.cxUtility->SetItemIndex(i);
        ed.BtnUtility->Click();
    }
    fs::path foto, origine;
};

// Resizing the import window: its background 20 pixels narrower and 44 lower, the list following.
TEST_F(ImmaginiArticoli, TheImportWindowsBackgroundFollowsItsSize) {
    zelvora::TFArticoli* ed = Scheda();
    Voce(*ed, "Importa immagini");
    auto* w = dynamic_cast<zelvora::TFImportaImmagini*>(zelvora::IstanzaFinestra("TFImportaImmagini"));
    ASSERT_NE(w, nullptr);
    // Both margins are measured before the resize; finding them unchanged afterwards shows that
    // the list grew with the background.
    const int margineDestro = w->Sfondo->Width() - w->Griglia->Left() - w->Griglia->Width();
    const int margineBasso = w->Sfondo->Height() - w->Griglia->Top() - w->Griglia->Height();
    w->SetBounds(w->Left(), w->Top(), 700, 400);
    // 700 - 20 = 680 wide, and 400 - 44 = 356 high.
    EXPECT_EQ(w->Sfondo->Width(), 680);
    EXPECT_EQ(w->Sfondo->Height(), 356);
    EXPECT_EQ(w->Sfondo->Width() - w->Griglia->Left() - w->Griglia->Width(), margineDestro);
    EXPECT_EQ(w->Sfondo->Height() - w->Griglia->Top() - w->Griglia->Height(), margineBasso);
}

TEST_F(ImmaginiArticoli, AFolderOfPicturesIsLinkedByCodeAndCopiedIntoTheChosenSlot) {
    // Without its underscores the name is IMG12345, the code of item 10. The upper-case extension
    // also checks that the copy ends in ".jpg".
    ScriviJpeg(origine / "IMG_12345_.JPG", 8, 4);
    TBitmap(4, 3, 0xFFFF0000u).SaveToFile((origine / "7002.bmp").string());
    ScriviJpeg(origine / "TOLTO.jpg", 2, 2);    // a deleted item links nothing
    ScriviJpeg(origine / "ignoto.jpg", 2, 2);   // no item
    std::ofstream(origine / "7002.txt") << "x";  // no picture: never copied
    // An older picture of the slot: the card would keep showing it before a new .jpg.
    ScriviJpeg(foto / "A2000010.png", 2, 2);
    zelvora::TFArticoli* ed = Scheda();
    Voce(*ed, "Importa immagini");
    auto* w = dynamic_cast<zelvora::TFImportaImmagini*>(zelvora::IstanzaFinestra("TFImportaImmagini"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->cxCampo->Text(), "Cod. Numerico");
    w->Cartella->SetText(origine.string());
    // The character to drop from file names before they are compared with the codes.
    w->Sostituisci->SetText("_");
    // Index 1 is the second slot, hence the "A2" in the names expected below.
    w->cxSlot->SetItemIndex(1);  // "Due"
    // Without a linking code nothing is listed.
    w->cxCampo->SetItemIndex(-1);
    w->BtnImporta->Click();
    EXPECT_EQ(avvisi.back(), "scegliere il campo per collegare i files esterni");
    EXPECT_TRUE(w->Righe().empty());
    w->cxCampo->SetItemIndex(0);
    w->BtnImporta->Click();
    ASSERT_EQ(w->Righe().size(), 5u);  // the sub-folder is not a file
    std::vector<std::string> abbinati;
    // Flattens each row to "file=code:item", so one comparison covers order, derived code and
    // match together.
    for (const auto& r : w->Righe()) abbinati.push_back(r.NomeFile + "=" + r.Codice + ":" + std::to_string(r.ID_AAA));
    // The order is by character code: digits, then capitals, then lower case, which puts "ignoto"
    // after "TOLTO". Item 0 means no match, and the deleted item gets it too. Two files may match
    // the same item, as both 7002 files do.
    EXPECT_EQ(abbinati, (std::vector<std::string>{"7002.bmp=7002:11", "7002.txt=7002:11", "IMG_12345_.JPG=IMG12345:10",
                                                   "TOLTO.jpg=TOLTO:0", "ignoto.jpg=ignoto:0"}));
    // The destination is "A", the slot and the item number padded to six digits: slot 2 and item
    // 10 give A2000010. The extension is added by the copy.
    EXPECT_EQ(w->Righe()[2].fileDest, (foto / "A2000010").string());
    w->BtnCopia->Click();
    EXPECT_TRUE(fs::exists(foto / "A2000010.jpg"));
    // The slot's older picture is removed when the new one arrives under another extension.
    EXPECT_FALSE(fs::exists(foto / "A2000010.png"));
    EXPECT_TRUE(fs::exists(foto / "A2000011.jpg"));  // the bitmap as JPEG
    std::vector<bool> importati;
    for (const auto& r : w->Righe()) importati.push_back(r.importato);
    // In the order of the rows: 7002.bmp and IMG_12345_.JPG were copied. 7002.txt matched item 11
    // but is no picture, and the last two had no item.
    EXPECT_EQ(importati, (std::vector<bool>{true, false, true, false, false}));
    // "<<<" shows the row's item in the card.
    w->Griglia->SetRow(0);
    // The handler receives only the column, so the row has to be set first. Row 0 is 7002.bmp,
    // item 11, while the card was opened on item 10.
    w->Griglia->OnCellClick(w->Griglia->Columns(0));
    EXPECT_EQ(ed->DES->Text(), "Dado");
    // The warning provoked on purpose above is let through; any other one fails the test.
    for (const std::string& t : avvisi)
        if (t != "scegliere il campo per collegare i files esterni") ADD_FAILURE() << t;
}

TEST_F(ImmaginiArticoli, TheMaintenanceIsForBetaAndFillsCaptionsFromTheFiles) {
    {
        // This first card is opened before the settings are switched on, so tool and thumbnail
        // must both be absent. A second card is opened afterwards to see them appear.
        zelvora::TFArticoli* ed = Scheda();
        EXPECT_LT(ed->cxUtility->Items().IndexOf("Utility immagini"), 0);
        EXPECT_FALSE(ed->imgTEST->Visible());
        ed->Close();
    }
    auto* main = app.CreateForm<zelvora::TFormMain>();
    main->VariabiliINI()->SetBeta(true);
    main->VariabiliINI()->SetDebug(true);
    ScriviJpeg(foto / "A1000010.jpg", 400, 200);
    ScriviJpeg(foto / "A3000010.gif", 2, 2);  // named .gif: found by name only
    ScriviJpeg(foto / "A2000011.png", 2, 2);
    std::ofstream(foto / "A1999999.jpg") << "x";  // no such item
    // Slot 3 gets a caption beforehand although a file A3000010.gif exists too, to tell listing
    // from searching.
    Esegui(0, {"UPDATE AAA SET IMG3 = 'tenuta.jpg' WHERE ID_AAA = 10"});
    zelvora::TFArticoli* ed = Scheda();
    // The debug thumbnail of slot 1.
    ASSERT_TRUE(ed->imgTEST->Visible());
    ed->imgTESTClick();
    EXPECT_FALSE(ed->imgTEST->Picture().Empty());
    Voce(*ed, "Utility immagini");
    auto* m = dynamic_cast<zelvora::TFArticoliImmagini*>(zelvora::IstanzaFinestra("TFArticoliImmagini"));
    ASSERT_NE(m, nullptr);
    m->BtnManutenzione->Click();
    EXPECT_EQ(messaggi.back(), "Fatto");
    ASSERT_EQ(m->GrigliaArticoli->RowCount(), 2);  // the live items
    // Columns 4, 5 and 6 are slots 1, 2 and 3. Slot 1 had no caption and shows the file found;
    // slot 3 keeps its stored caption even though a file is there.
    EXPECT_EQ(m->GrigliaArticoli->CellText(0, 4) + "|" + m->GrigliaArticoli->CellText(0, 6), "A1000010.jpg|tenuta.jpg");
    EXPECT_EQ(m->GrigliaArticoli->CellText(1, 5), "A2000011.png");
    // The "-" shows the caption is still null: the maintenance filled the grid without writing to
    // the item.
    EXPECT_EQ(Valore(0, "SELECT COALESCE(IMG1, '-') FROM AAA WHERE ID_AAA = 10"), "-");  // the list only
    // "Cerca Immagini": each item's file name goes into the caption of its slot, the others kept.
    m->BtnCerca->Click();
    // Counts all four files, including A1999999.jpg, which belongs to no item.
    EXPECT_EQ(m->GrigliaFile->RowCount(), 4);
    // The search does write, and slot 3's "tenuta.jpg" gives way to the file's name. IMG2 is
    // wrapped in COALESCE because joining a null would make the whole text null.
    EXPECT_EQ(Valore(0, "SELECT IMG1 || '|' || COALESCE(IMG2, '') || '|' || IMG3 FROM AAA WHERE ID_AAA = 10"),
              "A1000010.jpg||A3000010.gif");
    EXPECT_EQ(Valore(0, "SELECT IMG2 FROM AAA WHERE ID_AAA = 11"), "A2000011.png");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

}  // namespace

namespace {

// The program gives the stock windows no picture folder of their own: they use
// the company's, from the main window's settings (not the working directory).
TEST_F(ImmaginiArticoli, WithoutAFolderOfTheirOwnThePicturesGoToTheCompanysFolder) {
    a.Record.BmpDir.clear();
    // SetUp has already installed the environment with a folder, so the cleared one must be
    // installed again.
    zelvora::ImpostaAmbienteMagazzino(a);
    auto* main = app.CreateForm<zelvora::TFormMain>();
    ASSERT_NE(main->VarGlob(), nullptr);
    const fs::path cartella = main->VarGlob()->BmpDir();
    ASSERT_FALSE(cartella.empty());
    // The company's folder may not exist yet in the copy.
    fs::create_directories(cartella);
    ScriviJpeg(origine / "IMG12345.jpg", 4, 4);
    zelvora::TFArticoli* ed = Scheda();
    Voce(*ed, "Importa immagini");
    auto* w = dynamic_cast<zelvora::TFImportaImmagini*>(zelvora::IstanzaFinestra("TFImportaImmagini"));
    ASSERT_NE(w, nullptr);
    w->Cartella->SetText(origine.string());
    // Field and slot are left at their defaults: the file name equals the numeric code, and the
    // first slot gives "A1".
    w->BtnImporta->Click();
    w->BtnCopia->Click();
    EXPECT_TRUE(fs::exists(cartella / "A1000010.jpg")) << cartella;
    // A relative path: with an empty folder name the copy would have landed in the working
    // directory.
    EXPECT_FALSE(fs::exists("A1000010.jpg"));
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(ImmaginiArticoli, TheDebugThumbnailOfAGifPictureIsAGif) {
    auto* main = app.CreateForm<zelvora::TFormMain>();
    main->VariabiliINI()->SetBeta(true);
    main->VariabiliINI()->SetDebug(true);
    // Twice as wide as high, so that fitting it into the thumbnail leaves bands to be filled.
    const std::vector<std::uint8_t> gif = zelvora::CodificaGif(TBitmap(40, 20, 0xFFFF0000u));
    std::ofstream(foto / "A1000010.gif", std::ios::binary)
        .write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
    zelvora::TFArticoli* ed = Scheda();
    ASSERT_TRUE(ed->imgTEST->Visible());
    ed->imgTESTClick();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    EXPECT_EQ(ed->imgTEST->Picture().Format(), TPictureFormat::Gif);
    const std::vector<std::uint8_t>& b = ed->imgTEST->Picture().Encoded();
    const TBitmap m = zelvora::DecodificaGif(b, 0);
    // At 21 pixels wide a 40 x 20 picture is about 10 high. Centred, it covers y = 10, which must
    // be red, and leaves y = 2 to the white fill.
    EXPECT_EQ(m.Width(), 21);
    EXPECT_EQ(m.Pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(m.Pixel(10, 2), 0xFFFFFFFFu) << "the white fill above";
}

}  // namespace
