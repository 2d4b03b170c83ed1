// The journal export bridges as a user reaches them: journal editor, drawer,
// page "Bridge", the mapping window and the two export windows, on a template copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/testing/FixturePN.h"
#include "app/journal/windows/U_BridgeEsportaFinestre.h"
#include "app/journal/windows/U_BridgeFinestra.h"
#include "app/journal/windows/U_CassettoPNFinestra.h"
#include "app/journal/windows/U_ImportaDocumentiMelvaniFinestra.h"
#include "app/journal/windows/U_ImportaBrenzoloFinestra.h"
#include "app/journal/windows/U_importaQuilvaneFinestra.h"
#include "app/journal/windows/U_PN.h"
#include "app/journal/windows/tests/PrimaNotaAperta.h"
#include "platform/ui/Headless.h"

using namespace zel::ui;

namespace zelvora::test {
namespace {

namespace fs = std::filesystem;

// The journal editor and its drawer come from PrimaNotaAperta. Before an action that shows a
// message a test calls Rispondi and afterwards reads the text in mostrati; a modal window gets its
// answer beforehand too, through finestre->Answer or modali->Expect.
class BridgeFinestre : public PrimaNotaAperta {
protected:
    void Ambiente(TAmbientePrimaNota& a) override {
        // The slash at the end lets a file name be appended directly. As a callback, the folder is
        // worked out when it is asked for and not when the environment is built.
        a.CartellaAzienda = [this] { return Company().Folder().string() + "/"; };
    }
};


// Follows one mapping round: rows filled, edited and saved, written to a file, wiped in the
// database and read back from the file.
TEST_F(BridgeFinestre, TheMappingWindowFillsItsRowsWritesThemAndCarriesThemInItsFile) {
    TFcassettoPN* c = Cassetto();
    ASSERT_NE(c, nullptr);
    c->BridgeClick();
    c->TeamSystemImpostazioniClick();
    auto* b = dynamic_cast<TFBridge*>(IstanzaFinestra("TFBridge"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->BRIDGE->Text(), "TeamSystem");
    EXPECT_TRUE(b->DITTA->Visible());
    EXPECT_FALSE(b->GrCausali->Columns(2).Visible);
    EXPECT_EQ(b->GrCausali->Columns(1).Title, "Causale TeamSystem");
    EXPECT_EQ(b->frmStato(), TFBridge::TStato::stBrowse);
    // Clicked twice on purpose: the second fill must not repeat causals already listed, so the
    // count stays at 3.
    b->cxbCAUSALIClick();
    b->cxbCAUSALIClick();
    EXPECT_EQ(b->Causali().RecordCount(), 3);  // causals 1, 2, 6 of the three entries
    EXPECT_TRUE(b->GrCausali->ReadOnly());
    b->cxModificaClick();
    // Filling the rows works in browse, but typing in the grid is possible only after
    // cxModificaClick.
    EXPECT_FALSE(b->GrCausali->ReadOnly());
    // A closing window in edit is refused.
    Rispondi(1);
    b->Close();
    EXPECT_EQ(mostrati, std::vector<std::string>{"Salvare le modifiche prima di chiudere la finestra !"});
    // Only the first of the three causals gets a code, which is why the counts of '001' below are
    // 1.
    b->Causali().First();
    b->Causali().Edit();
    b->Causali().FieldByName("CAUSALE_EXPORT_DARE").SetValue("001");
    b->Causali().Post();
    const std::string cartella = (Company().Folder() / "export").string();
    fs::create_directories(cartella);
    b->DIR_SALVATAGGIO->SetText(cartella);
    b->DITTA->SetText("42");
    // The index chosen is the value stored, as the MODALITA check after the save shows, and this
    // choice also brings up the grid of causals to export.
    b->MODALITA->UserSelect(4);
    EXPECT_TRUE(b->GrCausaliExp->Visible());
    b->AggiungiCausaleExpClick();
    // No Post follows, so the record is still open when cxSalvaClick runs; the row found in the
    // database below shows that the save takes it along.
    b->CausaliExp().FieldByName("ID_CAUS").SetValue(6);
    b->cxSalvaClick();
    EXPECT_EQ(b->frmStato(), TFBridge::TStato::stBrowse);
    EXPECT_EQ(Intero("Select Count(*) From BRIDGE_CAUSALI Where ID_BRIDGE = 2 And CAUSALE_EXPORT_DARE = '001'"), 1);
    EXPECT_EQ(Intero("Select DITTA From BRIDGE Where ID_BRIDGE = 2"), 42);
    EXPECT_EQ(Intero("Select MODALITA From BRIDGE Where ID_BRIDGE = 2"), 4);
    EXPECT_EQ(Testo("Select C.DESCON From BRIDGE_CAUSALI_EXP E Join CAUS C On C.ID_CAUS = E.ID_CAUS Where E.ID_BRIDGE = 2"),
              "Fattura di acquisto");
    // Each answer serves one modal window, so the import further down needs its own.
    finestre->Answer(mrOk);
    b->cxEsportaSQLITEClick();
    // The file is named after the bridge and lands in the folder being exported from.
    EXPECT_TRUE(fs::exists(fs::path(cartella) / "TeamSystem.zelLite"));
    // With the codes wiped from the table, the '001' counted after the import can only have come
    // from the file.
    Esegui({"UPDATE BRIDGE_CAUSALI SET CAUSALE_EXPORT_DARE = NULL"});
    finestre->Answer(mrOk);
    b->cxImportaSQLITEClick();
    EXPECT_EQ(Intero("Select Count(*) From BRIDGE_CAUSALI Where CAUSALE_EXPORT_DARE = '001'"), 1);
    // The outcome texts are collected in Testi, apart from the refusal seen earlier in mostrati,
    // so exactly these two are expected.
    EXPECT_EQ(Testi(), (std::vector<std::string>{"Esportazione eseguita", "Importazione eseguita"}));
    b->Close();
}

// The export is run twice: first with codes missing, when it stops at a message, then with codes
// and folder set directly in the database.
TEST_F(BridgeFinestre, TeamSystemEsportaChecksTheMappingsThenWritesTraf2000) {
    TFcassettoPN* c = Cassetto();
    ASSERT_NE(c, nullptr);
    c->TeamSystemEsportaClick();
    auto* t = dynamic_cast<TFBridge_TeamSystem*>(IstanzaFinestra("TFBridge_TeamSystem"));
    ASSERT_NE(t, nullptr);
    t->Dal->SetText("01/03/2024");
    t->Al->SetText("31/03/2024");
    // Missing codes: said, and the mapping window of the bridge opens.
    Rispondi(1);
    t->cxEsporta->Click();
    EXPECT_EQ(mostrati, std::vector<std::string>{"Mancano coodici causali contabili per l'esportazione\r\n"});
    auto* b = dynamic_cast<TFBridge*>(IstanzaFinestra("TFBridge"));
    ASSERT_NE(b, nullptr);
    // Key 2 is the TeamSystem bridge, the same one the updates below work on.
    EXPECT_EQ(b->ID_BRIDGE(), 2);
    b->Close();
    const fs::path cartella = Company().Folder() / "ts";
    fs::create_directories(cartella);
    // An UPDATE adds no rows, so the mapping rows must already exist at this point; every row of
    // bridge 2 gets the same code, enough to pass the check.
    Esegui({"UPDATE BRIDGE_CAUSALI SET CAUSALE_EXPORT_DARE = '001' WHERE ID_BRIDGE = 2",
            "UPDATE BRIDGE_SOTTOCONTI SET CCO_EXPORT_DARE = '1' WHERE ID_BRIDGE = 2",
            "UPDATE BRIDGE SET DIR_SALVATAGGIO = '" + cartella.string() + "' WHERE ID_BRIDGE = 2"});
    // The window is closed and opened again so that it loads the new folder, as the Cartella check
    // shows. The posted queue is run in between so that the lookup finds the new window and not
    // the one just closed.
    t->Close();
    app.ProcessPosted();
    c->TeamSystemEsportaClick();
    t = dynamic_cast<TFBridge_TeamSystem*>(IstanzaFinestra("TFBridge_TeamSystem"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Cartella->Text(), cartella.string());
    // The new window knows nothing of the dates typed in the old one, so they are typed again.
    t->Dal->SetText("01/03/2024");
    t->Al->SetText("31/03/2024");
    finestre->Answer(mrOk);
    t->cxEsporta->Click();
    // The export makes a subfolder named after the date range, with the days turned round:
    // 01/03/2024 becomes 2024-03-01.
    const fs::path file = cartella / "2024-03-01 - 2024-03-31" / "TRAF2000";
    ASSERT_TRUE(fs::exists(file));
    // One block of 7001 bytes for each of the three entries, 21003 bytes in all.
    EXPECT_EQ(fs::file_size(file), 3u * 7001u);
    EXPECT_EQ(Testi().back(), "Files salvati in: \r\n" + cartella.string() + "/");
    // Exported entries are marked with EXP = 1 in PN.
    EXPECT_EQ(Intero("Select Count(*) From PN Where EXP = 1"), 3);
    t->Close();
}

TEST_F(BridgeFinestre, OsraEsportaWritesTheFourFilesAndShowsTheirLines) {
    // Set before the window is opened. Key 1 is the bridge of this export, and the files go
    // straight into the folder, without a subfolder for the dates.
    Esegui({"UPDATE BRIDGE SET DIR_SALVATAGGIO = '" + Company().Folder().string() + "' WHERE ID_BRIDGE = 1"});
    TFcassettoPN* c = Cassetto();
    ASSERT_NE(c, nullptr);
    c->OsraEsportaClick();
    auto* o = dynamic_cast<TFBridge_OSRA*>(IstanzaFinestra("TFBridge_OSRA"));
    ASSERT_NE(o, nullptr);
    o->Dal->SetText("01/03/2024");
    o->Al->SetText("31/03/2024");
    finestre->Answer(mrOk);
    o->cxEsporta->Click();
    for (const char* f : {"MOVIM", "IVAMOV", "FORSISP", "CLISISP"}) EXPECT_TRUE(fs::exists(Company().Folder() / f)) << f;
    EXPECT_EQ(o->MemoMOVIM->Lines().Count(), 2);
    EXPECT_EQ(o->MemoCLISISP->Lines().Count(), 1);
    EXPECT_EQ(o->MemoFORSISP->Lines().Count(), 1);
    // All three entries are marked although MOVIM shows two lines, so the number of lines in the
    // memo is not the number of entries exported.
    EXPECT_EQ(Intero("Select Count(*) From PN Where EXP = 1"), 3);
    o->Close();
}

TEST_F(BridgeFinestre, ImportaMelvaniReadsTheFileAndPostsItsInvoices) {
    const fs::path file = Company().Folder() / "melvani.csv";
    // Amounts are written the Italian way, 1.000,50 being one thousand and a half. The second line
    // leaves the address empty but keeps its semicolons, so the later fields stay in place. The
    // stream is a temporary and closes with the statement, so the file is complete before it is
    // read.
    std::ofstream(file, std::ios::binary) << "0001;15/01/2024;Rossi;Mario;;;RSSMRA80A01H501U;Via Roma 1;00100;Roma;RM;"
                                             "1.000,50;;;0\r\n0002;16/01/2024;Verdi;Anna;;;VRDNNA80A41H501X;;;;;100,00;;;2,00\r\n";
    TFcassettoPN* c = Cassetto();
    ASSERT_NE(c, nullptr);
    c->MelvaniClick();
    auto* m = dynamic_cast<TFImportaDocumentiMelvani*>(IstanzaFinestra("TFImportaDocumentiMelvani"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Impostazioni().CCO_IMPONIBILE, "900102");
    // A missing file is said; the path typed is kept in melvani.ini at once.
    m->cxFILE_IMP->SetText((Company().Folder() / "manca.csv").string());
    Rispondi(1);
    m->cxButton1Click();
    EXPECT_EQ(mostrati, std::vector<std::string>{"Il file: " + (Company().Folder() / "manca.csv").string() + " non esiste !"});
    m->cxFILE_IMP->SetText(file.string());
    m->cxButton1Click();
    EXPECT_EQ(m->Righe().RecordCount(), 2);
    // The settings are read again from disk while the window is still open, so the path was not
    // left to be written on closing.
    EXPECT_EQ(TImpostazioniMelvani(LeggiImpostazioniMelvani((cartella / "melvani.ini").string())).FILE_IMP, file.string());
    Rispondi(1);
    m->cxButton2Click();
    EXPECT_EQ(mostrati.back(), "FATTO");
    // Posting empties the list, so a second click would not find the same rows there.
    EXPECT_EQ(m->Righe().RecordCount(), 0);
    // An entry counts only if it belongs to a customer and has a debit line on that customer's own
    // account; Exists counts it once however many such lines it has. The document numbers are
    // compared as text, so their leading zeros must survive the reading.
    EXPECT_EQ(Intero("Select Count(*) From PN P Join CCC C On C.ID_CLI = P.NSOGG Where P.TSOGG = 0 And "
                     "P.NDOCALFA In ('0001', '0002') And Exists (Select 1 From PNCONT L Where L.ID_PN = P.ID_PN "
                     "And L.CCO = C.CCON And L.DARAV = 'D')"),
              2);
    m->Close();
}

TEST_F(BridgeFinestre, ImportaQuilvaneKeepsItsSchoolsAndInvoicesTheRowsWithAParent) {
    // The item must exist before its key is typed in the window: its description and account are
    // what the exit handler copies.
    Esegui({"INSERT INTO AAA (ID_AAA, CODA, DES, CCO, ID_IVA) VALUES (9301, 'ISCR', 'Iscrizione anno', '900102', 7)"});
    TFcassettoPN* c = Cassetto();
    ASSERT_NE(c, nullptr);
    c->QuilvaneClick();
    auto* q = dynamic_cast<TFimportaQuilvane*>(IstanzaFinestra("TFimportaQuilvane"));
    ASSERT_NE(q, nullptr);
    // The company folder has no schools file yet, which gives an empty list and no error.
    EXPECT_TRUE(q->ElencoScuole().empty());
    q->btnNuova->Click();
    q->SCUOLA->SetText("Primaria");
    q->ID_AAA[1]->SetText("9301");
    // Setting the text does not leave the field, so the exit handler is called by hand. The edit
    // passed as Sender tells it which of the five kinds is meant; index 1 is Iscrizione, as the
    // saved school shows.
    q->VoceArticoloExit(q->ID_AAA[1]);
    EXPECT_EQ(q->DES[1]->Text(), "Iscrizione anno");
    EXPECT_EQ(q->CCO[1]->Text(), "900102");
    // Closing while the school is being edited is refused.
    Rispondi(1);
    q->Close();
    EXPECT_EQ(mostrati, std::vector<std::string>{"Salvare le modifiche prima di chiudere la finestra !"});
    q->btnSalva->Click();
    // Read from the file itself, not from the window's list, so this proves that the save reached
    // the disk.
    const std::vector<TScuola> salvate = LeggiScuole((Company().Folder() / kFileScuole).string());
    ASSERT_EQ(salvate.size(), 1u);
    EXPECT_EQ(salvate[0].Voce(TVoceScuola::Iscrizione).ID_AAA, 9301);
    // The first row is the heading and is dropped, so three rows give two. The parent is looked up
    // by tax code: the first row finds customer 7, the second finds nobody.
    q->CaricaFoglio({{"Numero"},
                     {"201", "Mario Rossi", "", "", "RSSMRA80A01H501U", "LUCA ROSSI", "", "100", "50", "", "", ""},
                     {"202", "Ignoto", "", "", "NESSUNO", "PIERO", "", "10", "", "", "", ""}});
    ASSERT_EQ(q->Righe().size(), 2u);
    EXPECT_EQ(q->Righe()[0].ID_CLI, 7);
    Rispondi(1);
    q->cxImporta->Click();
    // A row without a customer does not stop the others; it is named in the message at the end,
    // while the first row gets its invoice.
    EXPECT_EQ(mostrati.back(), "Fatture non create:\r\n"
                               "Fattura 202: nessun cliente con codice fiscale \"NESSUNO\" (Ignoto)\r\n");
    // The key of the new invoice is written back into the row, and the queries below use it.
    EXPECT_GT(q->Righe()[0].ID_DOC, 0);
    const std::string righe = " From DOCDET Where ID_DOC = " + std::to_string(q->Righe()[0].ID_DOC);
    // One line for each amount filled in, 100 and 50; the empty columns give none.
    EXPECT_EQ(Intero("Select Count(*)" + righe), 2);
    // The template sets no VAT code for free rows and the customer no treatment: both
    // lines are at 22 % (the items' default and the item's own), 100 + 50 taxable.
    EXPECT_EQ(Intero("Select Count(*)" + righe + " And ID_IVA = 7"), 2);
    // IMPORTO includes the tax: 150 x 1.22 = 183.
    EXPECT_EQ(Valuta("Select Sum(IMPORTO)" + righe), C("183"));
    q->Close();
}

TEST_F(BridgeFinestre, BrenzoloImportaTakesItsSettingsReadsTheOrdersAndMakesTheirDocuments) {
    // One item for the shipping setting and one whose code is that of the first order row. The
    // code NUOVO is left out on purpose, so that the new-items window opens.
    Esegui({"INSERT INTO AAA (ID_AAA, CODA, DES, ID_IVA) VALUES (9501, 'SPED', 'Spedizione', 7)",
            "INSERT INTO AAA (ID_AAA, CODA, DES, ID_IVA) VALUES (9502, '12-X', 'Maglia', 7)"});
    const fs::path file = Company().Folder() / "ordini.csv";
    // The h line is the order and the r lines are its rows, tied to it by the order number 2001 in
    // their last field.
    std::ofstream(file, std::ios::binary) << "h|2001|15/03/2024|Anna Neri|Via Po 1||10100|Torino|TO|IT|||||PayPal|10.00|"
                                             "0|0|0|0|;AMAZON;T1|true|X\r\nr|12-X|Maglia|1|55|x|2001\r\n"
                                             "r|NUOVO|Borsa nuova|1|20|x|2001\r\n";
    TFcassettoPN* c = Cassetto();
    ASSERT_NE(c, nullptr);
    c->BrenzoloClick();
    auto* b = dynamic_cast<TFImportaBrenzolo*>(IstanzaFinestra("TFImportaBrenzolo"));
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < b->cxDocumento->Items().Count(); ++i)
        if (b->cxDocumento->Items()[i] == "Fattura") b->cxDocumento->UserSelect(i);  // the template's invoice (10)
    b->cxSpedizione->SetText("9501");
    // Leaving the field turns the bare key into key and description, so 9501 becomes "9501 -
    // Spedizione".
    b->SpeseExit(b->cxSpedizione);
    EXPECT_EQ(b->cxSpedizione->Text(), "9501 - Spedizione");
    b->AggiungiPagamentoClick();
    b->Pagamenti().FieldByName("IMPOSTAZIONE").SetValue("PayPal");
    b->Pagamenti().FieldByName("VALORE").SetValue(2);
    b->Pagamenti().Post();
    // The Post alone writes the payment setting, with no save button. The order's payment text is
    // later matched with it, which gives ID_PAG 2.
    EXPECT_EQ(Intero("Select VALORE From BRENZOLO_IMPOSTAZIONI Where TIPO = 'P' And IMPOSTAZIONE = 'PayPal'"), 2);
    // The loop that picks "Fattura" says nothing if the text is missing; the stored key 10 is what
    // proves the choice was made.
    EXPECT_EQ(Intero("Select VALORE From BRENZOLO_IMPOSTAZIONI Where ID = 1"), 10);
    // The unknown line opens the new-items window; a key typed there takes the item.
    modali->Expect([](TForm& f) {
        auto& n = dynamic_cast<TFBrenzoloArticoliNuovi&>(f);
        // Inside this function a failed ASSERT leaves only the function and not the whole test.
        ASSERT_EQ(n.Nuovi().RecordCount(), 1);
        n.Nuovi().Edit();
        n.Nuovi().FieldByName("ID_AAA").SetValue(9502);
        n.Nuovi().Post();
        // After the Post the row shows the description of the item chosen and no longer the one
        // from the file.
        EXPECT_EQ(n.Nuovi().FieldByName("DES").AsString(), "Maglia");
        n.cxChiudi->Click();
    });
    // Reading the file opens the new-items window at once, which is why its function was queued
    // before this call.
    b->ApriFile(file.string());
    ASSERT_EQ(b->File().Ordini.size(), 1u);
    EXPECT_EQ(b->File().Ordini[0].ID_PAG, 2);
    // Index 1 is the second row, the one with the unknown code; it now points to the same item as
    // the first, so no new one is created.
    EXPECT_EQ(b->File().Righe[1].ID_AAA, 9502);
    Rispondi(1);
    b->cxImporta->Click();
    EXPECT_EQ(mostrati.back(), "Fatto !");
    // The file has two rows for the order, so the document carries one line more than they account
    // for.
    EXPECT_EQ(Intero("Select Count(*) From DOCDET D Join DOCMAST M On M.ID_DOC = D.ID_DOC Where M.NUMDOC = 2001 "
                     "And M.ID_NOMEDOC = 10"), 3);
    EXPECT_EQ(Intero("Select Count(*) From AAA Where CODA = 'NUOVO'"), 0);
    // The marketplace comes from the part of the order line set off by semicolons and is kept in
    // DOCMAST_AGG, not in the document's head.
    EXPECT_EQ(Testo("Select MARKETPLACE From DOCMAST_AGG A Join DOCMAST M On M.ID_DOC = A.ID_DOC Where M.NUMDOC = 2001"),
              "AMAZON");
}

}  // namespace
}  // namespace zelvora::test
