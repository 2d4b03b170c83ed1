// The item editor and the goods receipt window through the Qt backend on the
// offscreen platform, opened the way the dispatcher opens them (the window
// registry by class name), on a company copied from the template: a new item is
// saved with its automatic barcode, a receipt loads it, and screenshots of both
// windows are saved beside the test executable.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/U_Articoli.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FCaricoMerci.h"
#include "app/stock/windows/U_FControlloMagazzino.h"
#include "app/stock/windows/U_FImportaArticoli.h"
#include "app/stock/windows/U_FRiepilogoCarico.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "testing/qt/QtTestPlatform.h"

namespace fs = std::filesystem;
using namespace zel::ui;

namespace {

// Reads the first column of the first row through a read transaction. The result stays -1 when
// there is no row or the value is null, so an absent record is never mistaken for a stored zero.
std::int64_t Intero(zelvora::TSQLConnection& dati, const std::string& sql) {
    std::int64_t v = -1;
    zelvora::Lettura(dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        if (st.Next() && !st.IsNull(0)) v = st.GetInt64(0);
    });
    return v;
}

// The inner block ends before ZELVORA_DIR is unset, so the windows, the application and the
// connection are destroyed while the variable still names the company's folder. The item saved in
// the first half is the one the receipt loads, so the two halves can't be swapped.
TEST(MagazzinoQt, ItemEditorAndGoodsReceiptOpenFromTheRegistryAndWork) {
    zel::testing::CompanyCopy azienda({0});
    const fs::path root = azienda.DataRoot();
    zelvora::test::UsaCartellaProgramma(root);
    {
        // Declared before the application and the platform, so it is destroyed after them. The
        // environment keeps its address.
        zelvora::TSQLConnection dati;
        dati.SetDatabase(azienda.Params(0).database);
        {
            // The rows are committed in their own block, before any window exists to read them.
            zelvora::TTransazioneDati t(dati);
            // UPDATE OR INSERT with MATCHING works whether or not the template already holds row
            // 1. The prefix '20' written here is the one the test later hands to CodiceAutomatico
            // to work out the expected barcode.
            t.Tr().Execute("UPDATE OR INSERT INTO AAA_DEFAULT (ID_AAA_DEFAULT, ID_M, PREFISSO_EAN, CODICE_AUTOMATICO) "
                           "VALUES (1, 1, '20', 1) MATCHING (ID_AAA_DEFAULT)");
            t.Tr().Execute("UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, PREDEFINITO, CLIENTE) VALUES (1, 'Pubblico', 1, -1) MATCHING (ID_LISTINO)");
            t.Tr().Execute("INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')");
            t.Commit();
        }
        std::vector<std::string> avvisi;
        TApplication app;
        zel::testing::QtTestPlatform platform{app};
        // Fixed metrics give the windows the same screen on every machine. The second rectangle
        // leaves out 40 of the 1024 pixels of height.
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
        zelvora::TAmbienteMagazzino a;
        a.Record.Dati = &dati;
        a.Record.Avviso = [&](const std::string& t) { avvisi.push_back(t); };
        // Information boxes land in the same list as warnings, so either kind fails the test in
        // the loop near its end.
        a.Record.Messaggio = a.Record.Avviso;
        a.Chiedi = [](const std::string&) { return true; };
        std::vector<int> copiati;
        // Collects the id of each item the editor reports as newly created. One save must give
        // exactly one entry.
        a.CopiaNuovoArticolo = [&](int id) { copiati.push_back(id); };
        zelvora::ImpostaAmbienteMagazzino(a);
        zelvora::RegistraFinestreMagazzino();
        const std::string dir = ZEL_STOCK_ARTIFACT_DIR;

        // Item editor: the command "FArticoli" opens class TFArticoli.
        auto* fa = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
        // The cast gives null both when nothing was created and when the registry made another
        // class. An ASSERT is needed because the next lines dereference the pointer.
        ASSERT_NE(fa, nullptr);
        fa->Show();
        platform.ProcessEvents();
        fa->BtnNuovo->Click();
        fa->DES->SetText("Chiave inglese 12");
        fa->CODA->SetText("CH12");
        // The text is set from code without moving the focus, so the test runs the field's exit
        // handler itself.
        fa->CODAExit();
        // Amounts are typed with a decimal comma, as the user would.
        fa->ACQ->SetText("7,50");
        fa->BtnSalva->Click();
        // Taken after the save, when the item has its key. The barcode, the stock query and the
        // copied list are all compared with this id.
        const int id = fa->Editor().Articolo().ID_AAA();
        ASSERT_GT(id, 0);
        EXPECT_EQ(fa->CODN->Text(), zelvora::CodiceAutomatico("20", id));
        EXPECT_EQ(copiati, std::vector<int>{id});
        EXPECT_EQ(Intero(dati, "SELECT COUNT(*) FROM AAA WHERE CODA = 'CH12' AND D = 0"), 1);
        platform.ProcessEvents();
        zel::ui::qt::GrabToPng(platform, *fa, dir + "/magazzino_FArticoli.png");
        EXPECT_FALSE(QImage(QString::fromStdString(dir + "/magazzino_FArticoli.png")).isNull());
        EXPECT_EQ(zelvora::CreaFinestraUnaVolta("TFArticoli"), fa);  // shown again, not created twice

        // Goods receipt: a load of 5 from the supplier moves the item's stock.
        auto* fc = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::CreaFinestraUnaVolta("TFCaricoMerci"));
        ASSERT_NE(fc, nullptr);
        fc->Show();
        platform.ProcessEvents();
        fc->BtnNuovo->Click();
        fc->ID_FOR->SetText("7");
        // Leaving the supplier field turns the key 7 into the name inserted above.
        fc->FornitoreExit();
        EXPECT_EQ(fc->FORNITORE->Text(), "Ferramenta Srl");
        fc->NDOC->SetText("45");
        // The item is found by the alphanumeric code the editor has just saved.
        fc->Articolo->SetText("CH12");
        fc->Quantita->SetText("5");
        fc->BtnAggiungi->Click();
        EXPECT_EQ(fc->Griglia->RowCount(), 1);
        fc->BtnSalva->Click();
        EXPECT_GT(fc->Carico().Testata().ID_CARICO, 0);
        // GIACENZA is cast because the helper reads a 64-bit integer. The new item had no
        // movements, so a receipt of 5 must leave exactly 5.
        EXPECT_EQ(Intero(dati, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = " + std::to_string(id)), 5);
        platform.ProcessEvents();
        zel::ui::qt::GrabToPng(platform, *fc, dir + "/magazzino_FCaricoMerci.png");
        EXPECT_FALSE(QImage(QString::fromStdString(dir + "/magazzino_FCaricoMerci.png")).isNull());
        // The movement summary lists the receipt's row; the stock check shows its stock page.
        auto* fr = dynamic_cast<zelvora::TFRiepilogoCarico*>(zelvora::CreaFinestraUnaVolta("TFRiepilogoCarico"));
        ASSERT_NE(fr, nullptr);
        fr->Show();
        platform.ProcessEvents();
        EXPECT_EQ(fr->gRiepilogoCarico->RowCount(), 1);
        zel::ui::qt::GrabToPng(platform, *fr, dir + "/magazzino_FRiepilogoCarico.png");
        EXPECT_FALSE(QImage(QString::fromStdString(dir + "/magazzino_FRiepilogoCarico.png")).isNull());
        // The registry key is spelled with a single z in the second word, like the class itself.
        // The two strings must agree for the window to be found.
        auto* cm = dynamic_cast<zelvora::TFControlloMagazino*>(zelvora::CreaFinestraUnaVolta("TFControlloMagazino"));
        ASSERT_NE(cm, nullptr);
        cm->Show();
        cm->BGiacenza->Click();
        platform.ProcessEvents();
        zel::ui::qt::GrabToPng(platform, *cm, dir + "/magazzino_FControlloMagazino.png");
        EXPECT_FALSE(QImage(QString::fromStdString(dir + "/magazzino_FControlloMagazino.png")).isNull());
        // Each recorded text becomes a failure of its own, so the report shows them all and not
        // just their number.
        for (const std::string& t : avvisi) ADD_FAILURE() << t;
        // The windows close in the reverse of their opening order, and the posted work runs before
        // the connection they use is closed.
        cm->Close();
        fr->Close();
        fc->Close();
        fa->Close();
        app.ProcessPosted();
        dati.Close();
    }
    ::unsetenv("ZELVORA_DIR");
}

// Registered below under "TFBackup", so a request for that window and its IAutoBackup finds a form
// that makes no copy of the company.
struct BackupQt : TForm, zelvora::IAutoBackup {
    using TForm::TForm;
    void Autobackup() override {}
};

// The import window drawn by Qt while a fixed-column list fills its grid, columns
// shown and hidden, a row edited, and the run.
TEST(MagazzinoQt, TheItemImportShowsAMetelListAndImportsIt) {
    zel::testing::CompanyCopy azienda({0});
    const fs::path root = azienda.DataRoot();
    zelvora::test::UsaCartellaProgramma(root);
    // Fills a field with spaces up to its fixed width, and would cut a longer text. For example
    // "INT-1" in 16 columns gets 11 spaces, while "ABB" in 3 stays as it is.
    auto pad = [](std::string t, std::size_t n) {
        t.resize(n, ' ');
        return t;
    };
    const fs::path file = root / "listino.txt";
    // Fields are found by position, so every width counts: the header record is 176 characters
    // long, the item record 177. Binary mode keeps the "\r\n" endings as written, and the
    // temporary stream closes the file at the end of the statement, before the import opens it.
    std::ofstream(file, std::ios::binary)
        << pad("LISTINO METEL", 20) + pad("ABB", 156) + "\r\n" + pad("ABB", 3) + pad("INT-1", 16) + "8012345678901" +
               pad("Interruttore", 43) + "00010" + pad("", 16) + " " + "00000001200" + "00000002000" + "000001" +
               "EURPZ   20240131" + pad("FAM", 18) + pad("STAT", 18) + "\r\n";
    {
        zelvora::TSQLConnection dati;
        dati.SetDatabase(azienda.Params(0).database);
        {
            zelvora::TTransazioneDati t(dati);
            // Its CODN equals the barcode in the list, so the import must update this item and
            // insert none.
            t.Tr().Execute("INSERT INTO AAA (ID_AAA, N, DES, CODN, ID_M, ID_PADRE, ACQ, D)"
                           " VALUES (10, 10, 'Interruttore', '8012345678901', 1, -1, 10, 0)");
            t.Commit();
        }
        std::vector<std::string> avvisi;
        TApplication app;
        zel::testing::QtTestPlatform platform{app};
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
        auto scelte = std::make_shared<ScriptedFileDialogs>();
        // The port is shared by the whole process, so it is reset to null at the end of the test.
        SetFileDialogPort(scelte);
        zelvora::TAmbienteMagazzino a;
        a.Record.Dati = &dati;
        a.Record.Avviso = [&](const std::string& t) { avvisi.push_back(t); };
        std::vector<std::string> messaggi;
        a.Record.Messaggio = [&](const std::string& t) { messaggi.push_back(t); };
        a.Chiedi = [](const std::string&) { return true; };
        zelvora::ImpostaAmbienteMagazzino(a);
        zelvora::RegistraFinestreMagazzino();
        zelvora::RegistraFinestra("TFBackup", [](TComponent* o) { return new BackupQt(o); });
        auto* f = dynamic_cast<zelvora::TFImportaArticoli*>(zelvora::CreaFinestraUnaVolta("TFImportaArticoli"));
        ASSERT_NE(f, nullptr);
        f->Show();
        platform.ProcessEvents();
        // The answer has to be queued before the click, which opens the file dialog and takes it.
        scelte->Answers = {file.string()};
        f->Metel_no_acq->Click();
        platform.ProcessEvents();
        ASSERT_EQ(f->Gimp->RowCount(), 1);
        f->Gimp->UserEditCell(0, 1, "Interruttore bipolare");
        platform.ProcessEvents();
        // A row is added and then deleted again, which leaves only the edited one for the import.
        f->BtnNuovaRiga->Click();
        platform.ProcessEvents();
        f->BtnEliminaRiga->Click();
        platform.ProcessEvents();
        const std::string dir = ZEL_STOCK_ARTIFACT_DIR;
        zel::ui::qt::GrabToPng(platform, *f, dir + "/magazzino_FImportaArticoli.png");
        f->cxImportaArchivi->Click();
        platform.ProcessEvents();
        for (const std::string& t : avvisi) ADD_FAILURE() << t;
        EXPECT_EQ(messaggi, (std::vector<std::string>{"Articoli inseriti: 0, aggiornati: 1"}));
        // The list carries prices, but it was loaded with the button that leaves out the purchase
        // price, so ACQ keeps the 10 it was inserted with.
        EXPECT_EQ(Intero(dati, "SELECT CAST(ACQ AS INTEGER) FROM AAA WHERE ID_AAA = 10"), 10);
        app.ProcessPosted();
        platform.ProcessEvents();
        // The registered window and the dialog port outlive the test unless they are taken back
        // here.
        zelvora::RimuoviFinestra("TFBackup");
        SetFileDialogPort(nullptr);
        dati.Close();
    }
    ::unsetenv("ZELVORA_DIR");
}

}  // namespace
