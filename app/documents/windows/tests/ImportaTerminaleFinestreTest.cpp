// The terminal import window the way the program reaches it: the main window's
// terminal watch hands it the file, the user picks what the rows become and
// presses "Importa"; the rows land in the goods-receipt or document window, are
// saved there, and only then does the file leave the terminal's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_FImportaTerminale.h"
#include "app/documents/windows/U_FMappaCustom.h"
#include "platform/ini/IniFile.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_FCaricoMerci.h"
#include "platform/core/DateTime.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

using namespace zel::ui;
namespace fs = std::filesystem;

namespace {

// Drives the whole terminal import on a copied template company and a temporary program folder,
// with no real waiting: a virtual clock fires the main window's watch on three folders. SetUp
// fills the database, the environments and the workstation settings before a test creates the main
// window, which reads them. A test then drops a file, advances the clock, looks the import window
// up by its class name and presses its buttons. Results are checked in the window, on disk and
// through SQL. The main window pointer is shared with the environment's settings callback, so each
// test clears it after freeing the form.
class ImportaTerminaleFinestre : public ::testing::Test {
protected:
    // The order matters: rows are committed first, then the environments are set and the windows
    // registered, and the settings file is on disk before a test creates the main window.
    void SetUp() override {
        dati.SetDatabase(azienda.Params(0).database);
        zelvora::TTransazioneDati t(dati);
        // Customer 8 points at document name 9202, so choosing him later selects "Fattura ivata"
        // with its VAT-inclusive flag. Item 810 carries both a CODN, which the terminal lines are
        // matched by, and a CODA for the CSV files.
        for (const char* s : {
                 // The template's "Fattura" (10) and VAT 7 at 22 %; the firm's own invoice
                 // typed with VAT-inclusive prices on the same series, its customer's usual one.
                 "INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM, ID_CAUS, IVA, COD_TD) VALUES (9202, 'Fattura ivata', 2, 2, 1, 1, 'TD01')",
                 "INSERT INTO CCC (ID_CLI, RAG, CCON, PIVA, ID_PAG, ID_PAG30, ID_NOMEDOC) VALUES (8, 'Bianchi Srl', '3000000008', '01234567890', 1, 1, 9202)",
                 "INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
                 "INSERT INTO AAA (ID_AAA, N, CODN, CODA, DES, ID_IVA, D) VALUES (810, 810, '8001234567890', 'VITE', 'Vite', 7, 0)",
             })
            t.Tr().Execute(s);
        t.Commit();
        a.Documento.Rec.Dati = &dati;
        // Notices are collected instead of shown; the tests compare the last one with the expected
        // refusal and print it when a save fails.
        a.Documento.Rec.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.Documento.Rec.Messaggio = a.Documento.Rec.Avviso;
        a.Documento.Attenzione = a.Documento.Rec.Avviso;
        // Questions are answered yes at once, so no test stops at a confirmation.
        a.Documento.Domanda = [](const std::string&, const std::string&) { return true; };
        a.Oggi = [] { return zel::EncodeDate(2026, 3, 10); };
        a.Debug = true;
        a.ImpCustom = (programma.Path() / "customImp.imp").string();
        // The workstation's settings are the main window's, as in the program.
        a.VarIni = [this]() -> zelvora::TVariabiliINI* { return principale ? principale->VariabiliINI() : nullptr; };
        zelvora::ImpostaAmbienteDocumenti(a);
        zelvora::RegistraFinestreDocumenti();
        // The stock windows share the documents' record environment, so a refusal raised by the
        // goods receipt also ends up in avvisi.
        zelvora::TAmbienteMagazzino m;
        m.Record = a.Documento.Rec;
        m.Chiedi = [](const std::string&) { return true; };
        zelvora::ImpostaAmbienteMagazzino(m);
        zelvora::RegistraFinestreMagazzino();
        // Must be in place before the main window exists, so that its watch runs on the virtual
        // clock and moves only when a test advances it.
        app.SetTimerService(tempo);
        ricerche = std::make_unique<zelvora::test::TRicercheDiProva>(dati, app, azienda.DataRoot().string() + "/");
        // The program folder the main window reads its workstation settings from.
        const fs::path res(ZEL_DOCUMENTS_RES_DIR);
        fs::create_directories(programma.Path() / "Res");
        // copy_file throws when the target exists, so this relies on the temporary program folder
        // being new for each test.
        for (const auto& e : fs::directory_iterator(res)) fs::copy_file(e.path(), programma.Path() / "Res" / e.path().filename());
        std::ofstream(programma.Path() / "Res/Data.ini");
        cartella = programma.Path() / "Terminale";
        fs::create_directories(cartella);
        formula = programma.Path() / "Formula";
        fs::create_directories(formula);
        custom = programma.Path() / "Custom";
        fs::create_directories(custom);
        // One section for each watched folder, all three active. The paths are absolute, which
        // lets the watch find the folders wherever the temporary directory was created.
        std::ofstream(programma.Path() / "Zelvora.ini") << "[DENSO]\nAttivo=1\nDirectory=" << cartella.string()
                                                        << "\nFile=lettura.txt\n[FORMULA]\nAttivo=1\nDirectory="
                                                        << formula.string() << "\nFile=formula.txt\n[CUSTOM]\nAttivo=1\nSalva=1\nDirectory="
                                                        << custom.string() << "\nFile=\n";
        ::setenv("ZELVORA_DIR", programma.Path().c_str(), 1);
        zelvora::TZelForm::Rilascia();
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
    }
    void TearDown() override {
        // The search helper was built on the connection and the application, so it goes first,
        // while both are still alive.
        ricerche.reset();
        zelvora::TZelForm::Rilascia();
        ::unsetenv("ZELVORA_DIR");
    }
    // No row, NULL and a real zero all come back as 0, which is why looked-up ids are asserted to
    // be greater than 0. Decimals are scaled inside the SQL to survive the integer read: 6.5 is
    // selected as QUAN * 10 and read as 65.
    std::int64_t Intero(const std::string& sql) {
        std::int64_t v = 0;
        zelvora::Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, sql);
            if (st.Next() && !st.IsNull(0)) v = st.GetInt64(0);
        });
        return v;
    }
    // The terminal writes its file; the main window's watch hands it over.
    zelvora::TFImportaTerminale* Arriva(const std::string& righe) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the clock moves. Binary mode keeps the line ends exactly as the test wrote them.
        std::ofstream(cartella / "lettura.txt", std::ios::binary) << righe;
        tempo->Advance(2000);
        // Null when no import window is open, or when the open one is of another type; callers
        // assert on it before use.
        return dynamic_cast<zelvora::TFImportaTerminale*>(zelvora::IstanzaFinestra("TFImportaTerminale"));
    }
    zel::testing::CompanyCopy azienda{{0}};
    zelvora::TSQLConnection dati;
    // Declared after the connection and therefore destroyed before it, so the application and its
    // forms never outlive the database they read.
    TApplication app;
    std::shared_ptr<VirtualTimerService> tempo = std::make_shared<VirtualTimerService>();
    std::unique_ptr<zelvora::test::TRicercheDiProva> ricerche;
    zelvora::TAmbienteDocumenti a;
    std::vector<std::string> avvisi;
    zel::testing::TempDir programma;
    // The folders named in the DENSO, FORMULA and CUSTOM sections of the settings; a test triggers
    // an import by writing into one of them.
    fs::path cartella, formula, custom;
    // Read by the VarIni callback at the moment it is called, not when SetUp installs it. It stays
    // null until CreateForm returns, and must go back to null after Free or the callback would
    // follow a dangling pointer.
    zelvora::TFormMain* principale = nullptr;
};

// Follows one receipt from arrival to the saved rows, then checks that a receipt with an open row
// blocks the next import.
TEST_F(ImportaTerminaleFinestre, AGoodsMovementFromTheTerminalsFileIsSavedAndTheFilePutAway) {
    zelvora::TFormMain* m = principale = app.CreateForm<zelvora::TFormMain>(zelvora::TAmbienteMain{});
    // The code fills the first 13 characters and the quantity follows: "8001234567890" + "000004"
    // is 4 pieces. The short code 99999 is padded with 8 spaces to the same width, then 2 pieces.
    auto* w = Arriva("8001234567890000004\n99999        2\n");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Visible());
    ASSERT_EQ(w->IMP().RecordCount(), 2);
    EXPECT_EQ(w->gImportaDaTerminale->CellText(0, 0), "PRESENTE");
    EXPECT_EQ(w->gImportaDaTerminale->CellText(1, 0), "PRESENTE") << "-99: a code not found still reads so";
    EXPECT_EQ(w->gImportaDaTerminale->CellText(1, 3), "< Articolo non presente in archivio >");
    // lettura.txt is still in its folder at this point, since it is moved only by the transfer.
    // Further ticks of the watch must therefore not add its rows again.
    tempo->Advance(5000);
    EXPECT_EQ(w->IMP().RecordCount(), 2) << "handed over once";
    // A FORMULA file adds its rows to the preview; the footer counts and sums them.
    std::ofstream(formula / "formula.txt", std::ios::binary) << "01/03/2026|10:00|8001234567890|2,5\n";
    // The second source joins the window already open: its line is split at the bars and takes a
    // decimal comma, so 2,5 is two and a half pieces.
    tempo->Advance(2000);
    ASSERT_EQ(w->IMP().RecordCount(), 3);
    EXPECT_EQ(w->gImportaDaTerminale->FooterText(0), "3");
    // 4 + 2 + 2.5 = 8.50: the footer also counts the unknown code's 2 pieces, although that row
    // will not be transferred.
    EXPECT_EQ(w->gImportaDaTerminale->FooterText(4), "8,50");

    w->bCarico->Click();
    // Stands for the result of the supplier search, passing the chosen id directly.
    w->SceltoFornitore(7);
    EXPECT_EQ(w->Fornitore->Text(), "Ferramenta Srl");
    w->cxImporta->Click();
    // Lets what the transfer queued run before the window is looked up; w must not be used from
    // here on.
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFImportaTerminale"), nullptr) << "closed after the transfer";
    // Both sources have left their folders by now, ahead of the press on BtnSalva below.
    EXPECT_FALSE(fs::exists(cartella / "lettura.txt"));
    EXPECT_TRUE(fs::exists(cartella / "BK" / "lettura.txt"));
    auto* c = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::IstanzaFinestra("TFCaricoMerci"));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->Visible());
    EXPECT_FALSE(fs::exists(formula / "formula.txt"));
    // Three preview rows give two movements: 4 and 2.5 pieces of item 810.
    ASSERT_EQ(c->Carico().Righe().size(), 2u) << "the unknown code is no movement";
    EXPECT_EQ(c->ID_FOR->Text(), "7");
    c->BtnSalva->Click();
    // Read after the press, because a receipt that was not saved has no positive id; the assertion
    // below then prints the last notice.
    const int id = c->Carico().Testata().ID_CARICO;
    ASSERT_GT(id, 0) << (avvisi.empty() ? "" : avvisi.back());
    // 4 + 2.5 = 6.5 pieces, times 10 is 65.
    EXPECT_EQ(Intero("Select Sum(QUAN * 10) From CARICO_DET Where ID_AAA = 810 And ID_CARICO = " + std::to_string(id)), 65);
    EXPECT_EQ(Intero("Select Count(*) From CARICO_DET Where ID_CARICO = " + std::to_string(id)), 2);
    // The unknown code must not create an item on its way through.
    EXPECT_EQ(Intero("Select Count(*) From AAA Where CODN = '99999'"), 0);

    // A movement being entered is not written over: the next file stays where it is.
    c->Carico().NuovaRiga();
    // The earlier lettura.txt was moved to BK, so a new file under the same name is handed over
    // like the first.
    auto* w2 = Arriva("8001234567890000001\n");
    ASSERT_NE(w2, nullptr);
    // No supplier is chosen this time; the refusal must come from the open movement alone.
    w2->bCarico->Click();
    w2->cxImporta->Click();
    ASSERT_FALSE(avvisi.empty());
    EXPECT_EQ(avvisi.back(), "Salvare il movimento di carico/scarico prima di importare");
    EXPECT_TRUE(fs::exists(cartella / "lettura.txt"));
    // File and window both survive the refusal, so the user can save the receipt and press the
    // button again.
    EXPECT_NE(zelvora::IstanzaFinestra("TFImportaTerminale"), nullptr);
    m->Free();
    principale = nullptr;
}

// The first press on cxImporta has to be refused and the second accepted, with the same window and
// the same file.
TEST_F(ImportaTerminaleFinestre, ASalesDocumentFromTheTerminalsFileNeedsCustomerAndType) {
    zelvora::TFormMain* m = principale = app.CreateForm<zelvora::TFormMain>(zelvora::TAmbienteMain{});
    auto* w = Arriva("8001234567890000003\n");
    ASSERT_NE(w, nullptr);
    w->cxImporta->Click();
    ASSERT_FALSE(avvisi.empty());
    EXPECT_EQ(avvisi.back(), "Scegliere il cliente e il tipo di documento");
    // A refused import must leave the file where it is, or its rows could not be imported
    // afterwards.
    EXPECT_TRUE(fs::exists(cartella / "lettura.txt"));
    // The customer's search: his usual document name, and its VAT-inclusive flag.
    w->SceltoCliente(8);
    EXPECT_EQ(w->Cliente->Text(), "Bianchi Srl");
    EXPECT_EQ(w->NomeDoc->Text(), "Fattura ivata");
    EXPECT_TRUE(w->IVAINV->Checked());
    // The names drop down with their numbering beside them.
    EXPECT_EQ(w->NomeDoc->ListFieldNames(), (std::vector<std::string>{"NOMEDOC", "NUM"}));
    EXPECT_EQ(w->NomeDoc->ListCaption(0), "Nome");
    EXPECT_EQ(w->NomeDoc->ListCaption(1), "Numero");
    const int scelto = w->NomeDoc->ItemIndex();
    // ItemIndex is negative when nothing is selected, so this guards the ListRow call that
    // follows.
    ASSERT_GE(scelto, 0);
    EXPECT_EQ(w->NomeDoc->ListRow(scelto),
              (std::vector<std::string>{"Fattura ivata", std::to_string(Intero("Select U.NUM From NOMEDOC N Join NUMERAZIONE U "
                                                                                 "On U.ID_NUM = N.ID_NUM Where N.ID_NOMEDOC = 9202"))}));
    // Customer and type are now set, so the same button goes through and the file leaves the
    // folder.
    w->cxImporta->Click();
    app.ProcessMessages();
    EXPECT_FALSE(fs::exists(cartella / "lettura.txt"));
    auto* d = dynamic_cast<zelvora::TFDocumentiAccompagnatori*>(zelvora::IstanzaFinestra("TFDocumentiAccompagnatori"));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Documento().Righe().size(), 1u);
    EXPECT_EQ(d->Documento().Testa().ID_CLI(), 8);
    d->BtnSalva->Click();
    const int id = d->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0) << (avvisi.empty() ? "" : avvisi.back());
    // Name 9202 shares its series with the template's "Fattura", so the number alone would not
    // show which of the two was used; the stored name id does.
    EXPECT_EQ(Intero("Select ID_NOMEDOC From DOCMAST Where ID_DOC = " + std::to_string(id)), 9202);
    EXPECT_EQ(Intero("Select Sum(QUANTITA) From DOCDET Where ID_AAA = 810 And ID_DOC = " + std::to_string(id)), 3);
    m->Free();
    principale = nullptr;
}

// A supplier's file in the CUSTOM folder, read through the kept template: the new
// item is made, the document saved with the marked-up price and shown in the editor.
TEST_F(ImportaTerminaleFinestre, ACustomFileBecomesASavedDocumentWithItsNewItem) {
    {
        // Gives new items a default VAT code, 7. The inner block ends the transaction before the
        // main window is created.
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE OR INSERT INTO AAA_DEFAULT (ID_AAA_DEFAULT, ID_IVA) VALUES (1, 7) MATCHING (ID_AAA_DEFAULT)");
        t.Commit();
    }
    // The values are column positions counted from 1. With this template in place before the file
    // arrives, no mapping dialog opens.
    std::ofstream(programma.Path() / "customImp.imp") << "[CSV_MAP]\nCODA=1\nDES=2\nQ=3\nPREZZO=4\nRICARICO=5\n";
    zelvora::TFormMain* m = principale = app.CreateForm<zelvora::TFormMain>(zelvora::TAmbienteMain{});
    // Commas separate fields here and are no decimal signs: the second line is 5 pieces at price 2
    // with a markup of 50. The first line ends in a comma, so its markup is empty.
    std::ofstream(custom / "fornitore.csv", std::ios::binary) << "VITE,Vite,2,10,\nNUOVO7,Rondella,5,2,50\n";
    tempo->Advance(2000);
    auto* w = dynamic_cast<zelvora::TFImportaTerminale*>(zelvora::IstanzaFinestra("TFImportaTerminale"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->IMP().RecordCount(), 2) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(w->gImportaDaTerminale->CellText(1, 0), "NUOVO");
    EXPECT_FALSE(w->gImportaDaTerminale->Columns(1).Visible) << "no CODN in the file";
    w->SceltoCliente(8);
    // Choosing customer 8 selected "Fattura ivata"; the user now changes to the plain "Fattura".
    // The whole name is compared, so the longer one cannot match by its beginning.
    const auto& nomi = w->NomeDoc->ListItems();
    w->NomeDoc->UserSelect(static_cast<int>(std::find(nomi.begin(), nomi.end(), "Fattura") - nomi.begin()));
    w->cxImporta->Click();
    // The rows' progress was shown, all done, and put away with the transfer.
    EXPECT_EQ(w->Progresso->Position(), 100);
    // Checked before the messages are processed, because w is gone after that call.
    EXPECT_FALSE(w->Progresso->Visible());
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFImportaTerminale"), nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_TRUE(fs::exists(custom / "BK" / "fornitore.csv"));
    const std::int64_t nuovo = Intero("Select ID_AAA From AAA Where CODA = 'NUOVO7'");
    ASSERT_GT(nuovo, 0);
    auto* d = dynamic_cast<zelvora::TFDocumentiAccompagnatori*>(zelvora::IstanzaFinestra("TFDocumentiAccompagnatori"));
    ASSERT_NE(d, nullptr);
    // The id is already positive without a press on BtnSalva: a CUSTOM import saves the document
    // itself, and the editor only shows it, in browse state.
    const int id = d->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0);
    EXPECT_EQ(d->Documento().Stato(), zelvora::TStatoDoc::stBrowse);
    EXPECT_EQ(Intero("Select Count(*) From DOCDET Where ID_DOC = " + std::to_string(id)), 2);
    // Price 2 plus 50 % is 3.00, times 100 is 300.
    EXPECT_EQ(Intero("Select PREZZO * 100 From DOCDET Where ID_DOC = " + std::to_string(id) + " And ID_AAA = " +
                     std::to_string(nuovo)), 300);
    m->Free();
    principale = nullptr;
}

// No template yet: the user maps the file's columns, the template is kept for the
// next file; a mapping left with "Annulla" reads nothing and leaves the file.
TEST_F(ImportaTerminaleFinestre, WithoutATemplateTheUserMapsTheColumnsOnce) {
    zelvora::TFormMain* m = principale = app.CreateForm<zelvora::TFormMain>(zelvora::TAmbienteMain{});
    // The script is queued before the clock moves, because the dialog opens and closes inside
    // Advance.
    ScriptedModals().Expect([](TForm& f) { dynamic_cast<zelvora::TFMappaCustom&>(f).BtnAnnulla->Click(); });
    std::ofstream(custom / "a.csv", std::ios::binary) << "Codice;Descrizione;Pezzi\nVITE;Vite;4\n";
    tempo->Advance(2000);
    // Nothing pending proves that the dialog really opened; otherwise the checks after it could
    // pass without it.
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    auto* w = dynamic_cast<zelvora::TFImportaTerminale*>(zelvora::IstanzaFinestra("TFImportaTerminale"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->IMP().RecordCount(), 0);
    // Filled inside the script and compared later, since the dialog no longer exists when Advance
    // returns.
    std::string anteprima;
    ScriptedModals().Expect([&](TForm& f) {
        auto& mappa = dynamic_cast<zelvora::TFMappaCustom&>(f);
        anteprima = mappa.Anteprima->Text();
        // The chosen index is the column position counted from 1, and the same number is written
        // to the template: index 1 becomes CODA=1.
        mappa.ColonnaCODA->SetItemIndex(1);
        mappa.ColonnaDES->SetItemIndex(2);
        mappa.ColonnaQ->SetItemIndex(3);
        // Skips the heading line, so the three lines of the file give two rows.
        mappa.RigheSaltate->SetText("1");
        mappa.BtnImporta->Click();
    });
    // Written again under the same name with one row more; the watch hands it over although the
    // earlier mapping was cancelled.
    std::ofstream(custom / "a.csv", std::ios::binary) << "Codice;Descrizione;Pezzi\nVITE;Vite;4\nNUOVO;Nuovo;1\n";
    tempo->Advance(2000);
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    // The first 29 characters are the 28 of the joined heading plus the carriage return that ends
    // the preview line.
    EXPECT_EQ(anteprima.substr(0, 29), "Codice | Descrizione | Pezzi\r");
    ASSERT_EQ(w->IMP().RecordCount(), 2);
    EXPECT_EQ(w->gImportaDaTerminale->CellText(0, 0), "PRESENTE");
    EXPECT_EQ(w->gImportaDaTerminale->CellText(1, 0), "NUOVO");
    // Reads the template back from the path given in ImpCustom, where the next file will look for
    // it.
    zel::ini::TIniFile modello((programma.Path() / "customImp.imp").string());
    EXPECT_EQ(modello.ReadInteger("CSV_MAP", "CODA", 0), 1);
    EXPECT_EQ(modello.ReadInteger("CSV_MAP", "Q", 0), 3);
    EXPECT_EQ(modello.ReadInteger("CSV_OPTIONS", "SkipLines", 0), 1);
    // The script set no delimiter, so the semicolon kept in the template was taken from the file.
    EXPECT_EQ(modello.ReadString("CSV_OPTIONS", "Delimiter", ""), ";");
    m->Free();
    principale = nullptr;
}

}  // namespace
