/*
 * Drives the e-invoice builder window and the supplier order's self-invoice against a real company
 * database, with dialogs answered by scripts. The fixture stores one invoice and prepares a
 * temporary program folder; each test then sets the generator through Imposta, queues the answers
 * to the dialogs it expects, and builds. Results are checked in the files under OUT, the window's
 * memos, the messages shown and the SDIAUTO table. Scripts must be queued before the call that
 * opens their dialog, and pending messages are processed before the state of a window is checked.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/windows/U_FinestreDocumento.h"
#include "app/einvoice/windows/U_FEView.h"
#include "app/einvoice/windows/U_FFatturaPA.h"
#include "app/reports/windows/U_NumScontrino.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "testing/Standard.h"

using namespace zelvora;
using namespace zel::ui;
namespace fs = std::filesystem;

namespace {

// The issuing company shared by the tests. Each test takes a copy and changes the one setting it
// is about, so the rest stays valid for the schema.
TAziendaFE Azienda() {
    TAziendaFE a;
    a.COD_FISC = a.PIVA = "01234567890";
    a.RAG_SOC = "ALFA SRL";
    a.RegimeFiscale = "RF01";
    a.INDIRIZZO = "VIA ROMA 1";
    a.CAP = "07100SASSARI";
    a.Fe_Causale = "Grazie";
    return a;
}

// A stored invoice, the program folder (pictures, an intermediary block) and the
// builder window registered as the program registers it.
class FinestraFatturaPA : public zel::testing::CompanyTest {
protected:
    // The folder and ZELVORA_DIR are ready before the windows are registered and before a test
    // builds anything, since the builder finds its pictures and the intermediary block there.
    void SetUp() override {
        CompanyTest::SetUp();
        // The process id keeps test processes running side by side apart; what an earlier process
        // with the same id may have left is removed first.
        dir = fs::temp_directory_path() / ("einvoice_ffpa_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "Res");
        for (const auto& e : fs::directory_iterator(fs::path(ZEL_TEST_DATA_DIR) / "../../../../data/Res"))
            fs::copy_file(e.path(), dir / "Res" / e.path().filename());
        // Two root elements, one after the other, so this is a fragment to be inserted in the
        // invoice and not an XML document that could be parsed alone.
        std::ofstream(dir / "Intermediario.xml")
            << "<TerzoIntermediarioOSoggettoEmittente><DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese>"
               "<IdCodice>99988877766</IdCodice></IdFiscaleIVA><Anagrafica><Denominazione>STUDIO</Denominazione>"
               "</Anagrafica></DatiAnagrafici></TerzoIntermediarioOSoggettoEmittente>\n<SoggettoEmittente>TZ</SoggettoEmittente>\n";
        ::setenv("ZELVORA_DIR", dir.c_str(), 1);
        TZelForm::Rilascia();
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
        RegistraFinestreFE();
        zel::db::Transaction tr(Db());
        // The customer's row comes first, as the invoice below refers to it by ID_CLI 9001.
        tr.Execute("insert into CCC (ID_CLI, RAG, INDI, CAP, LOCALITA, PROV, NAZIONE, PIVA, CFIS) values "
                   "(9001, 'BETA SPA', 'VIA MILANO 2', '00100', 'ROMA', 'RM', 'ITALIA', '09876543210', '09876543210')");
        // The template's invoice name 10 (TD01), term 1 "Rimessa diretta" (MP01) and VAT 7 at 22 %.
        tr.Execute("insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, ID_PAG, NUMDOC, ALFADOC, DATDOC, "
                   "TOTALEFATTURA, BOLLO_IMP) values (9001, 2, 10, 9001, 1, 4, '', '2026-12-01', 12.20, 2)");
        // One line of 1 x 10 at 22 % gives 2.20 of tax and the total of 12.20; the stamp of 2 is
        // kept apart in BOLLO_IMP and is not in that total. The row, the VAT summary and the
        // header must agree when these numbers are changed.
        tr.Execute("insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, ID_IVA, MEMO, QUANTITA, PREZZO, IMPONIBILE, ORD) "
                   "values (9001, 9001, -1, 7, 'Consulenza', 1, 10, 10, 1)");
        tr.Execute("insert into CAST_IVA (ID_CAST_IVA, ID_DOC, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) values "
                   "(9001, 9001, 7, 10, 2.20, 12.20)");
        // Without the commit, the transactions opened later by the builder would not see these
        // rows.
        tr.Commit();
    }
    void TearDown() override {
        app.ProcessMessages();
        // The factory set by Imposta holds a pointer to this fixture, so it is replaced by an
        // empty one before the fixture is destroyed.
        ImpostaGeneratoreFatturaPA({}, "", false);
        TZelForm::Rilascia();
        ::unsetenv("ZELVORA_DIR");
        // With an error code the removal cannot throw, so a file still in use does not stop the
        // base class's TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
        CompanyTest::TearDown();
    }
    // Sets how the builder makes its generator, the program folder and the debug switch. The
    // schema is a parameter so that a test can name one that is not there.
    void Imposta(bool debug, TAziendaFE az = Azienda(),
                 std::string schema = (CartellaStandard() / "fatturapa/xsd/Schema_del_file_xml_FatturaPA_v1.2.2.xsd").string()) {
        const std::string catalogo = (CartellaStandard() / "fatturapa/catalog.xml").string();
        // The factory runs long after this function has returned, so company, schema and catalogue
        // are captured by value. Each call makes a new generator that writes into OUT.
        ImpostaGeneratoreFatturaPA(
            [this, az, schema, catalogo] {
                return std::make_unique<TFatturaPA>(Db(), az, TFatturaPA::Cartelle{(dir / "OUT").string(), schema, catalogo});
            },
            dir.string(), debug);
    }
    // The files built so far. A folder not yet created counts as empty, because iterating over a
    // missing one would throw. The order is unspecified, so a caller takes an element only after
    // checking that there is just one.
    std::vector<fs::path> Scritti() {
        std::vector<fs::path> r;
        if (fs::exists(dir / "OUT"))
            for (const auto& e : fs::directory_iterator(dir / "OUT")) r.push_back(e.path());
        return r;
    }
    fs::path dir;
    zel::ui::TApplication app;
};

TEST_F(FinestraFatturaPA, CreaXmlBuildsTheTypedDocumentAndShowsTheFile) {
    Imposta(true);
    // The window is asked for by its registered name; a name not registered or bound to another
    // class ends the test at the null check.
    auto* f = dynamic_cast<TFFatturaPA*>(CreaFinestraUnaVolta("TFFatturaPA"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "FatturaPA");
    EXPECT_EQ(f->Edit1->Text(), "6847");
    EXPECT_EQ(f->Button1->Caption(), "Crea XML");
    f->Edit1->SetText("9001");
    f->Button1->Click();
    ASSERT_EQ(Scritti().size(), 1u);
    const std::string testo = f->Memo1->Lines().Text();
    EXPECT_NE(testo.find("<FatturaElettronicaHeader>"), std::string::npos) << testo;
    // Follows from the BOLLO_IMP of 2 stored with the invoice.
    EXPECT_NE(testo.find("<BolloVirtuale>SI</BolloVirtuale>"), std::string::npos);
    // The intermediary's block is in the file and in its work area; the causal template beside it.
    EXPECT_NE(testo.find("<IdCodice>99988877766</IdCodice>"), std::string::npos);
    EXPECT_NE(f->Memo2->Lines().Text().find("STUDIO"), std::string::npos);
    EXPECT_EQ(f->Memo3->Lines()[0], "Grazie");
}

// The false pass comes first, so no window left open by the debug pass can upset the check that
// none exists.
TEST_F(FinestraFatturaPA, TheEditorsBuilderClosesTheWindowUnlessInDebugMode) {
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        Imposta(debug);
        const std::string percorso = CostruttoreFatturaPAFinestra()->Costruisci(9001);
        EXPECT_TRUE(fs::exists(percorso));
        // A close left in the message queue takes effect here; only then is the window's pointer
        // worth checking.
        app.ProcessMessages();
        if (debug) {
            ASSERT_NE(FFatturaPA, nullptr);
            EXPECT_TRUE(FFatturaPA->Visible());
            EXPECT_NE(FFatturaPA->Memo1->Lines().Text().find("<Numero>4</Numero>"), std::string::npos);
        } else {
            EXPECT_EQ(FFatturaPA, nullptr);
        }
    }
}

// The receipt's number and date typed in the dialog must arrive in the file in the format of the
// XML: " 57 " becomes 57.00, and 01/12/2026, day first, becomes 2026-12-01.
TEST_F(FinestraFatturaPA, AnInvoiceIssuedWithATillReceiptAsksForItAndRefersToIt) {
    TAziendaFE az = Azienda();
    az.FatturaConScontrino = true;
    Imposta(false, az);
    ScriptedModals().Expect([](TForm& f) {
        auto& s = dynamic_cast<TFNumScontrino&>(f);
        s.cxNumero->SetText(" 57 ");
        s.cxData->SetText("01/12/2026");
        // The result is set directly, without a click, so this covers what the builder does with
        // the texts and not the dialog's own button.
        f.SetModalResult(mrOk);
    });
    std::ifstream in(CostruttoreFatturaPAFinestra()->Costruisci(9001), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_NE(ss.str().find("<TipoDato>SCONTRINO</TipoDato>"), std::string::npos) << ss.str();
    EXPECT_NE(ss.str().find("<RiferimentoNumero>57.00</RiferimentoNumero>"), std::string::npos);
    EXPECT_NE(ss.str().find("<RiferimentoData>2026-12-01</RiferimentoData>"), std::string::npos);
}

// The copy is an extra: whatever the user answers, the path returned is the file in the outgoing
// folder. The first build saves a copy, the second is cancelled.
TEST_F(FinestraFatturaPA, ThroughAnIntermediaryTheUserKeepsACopyWhereTheyChoose) {
    TAziendaFE az = Azienda();
    az.TipoConnessioneB2B = 1;
    Imposta(false, az);
    auto dialoghi = std::make_shared<ScriptedFileDialogs>();
    // One answer for each build, used in order. The first has no extension, yet the copy is looked
    // for as "copia.xml", so the extension has to be added on saving; the empty second answer
    // stands for a cancelled dialog.
    dialoghi->Answers = {(dir / "copia").string(), std::nullopt};
    SetFileDialogPort(dialoghi);
    const std::string percorso = CostruttoreFatturaPAFinestra()->Costruisci(9001);
    ASSERT_EQ(dialoghi->Asked.size(), 1u);
    EXPECT_EQ(dialoghi->Asked[0].Title, "Salva la fattura Elettronica");
    // The name proposed for the copy is that of the file just built, without its folder.
    EXPECT_EQ(dialoghi->Asked[0].FileName, fs::path(percorso).filename().string());
    ASSERT_TRUE(fs::exists(dir / "copia.xml"));
    EXPECT_EQ(fs::file_size(dir / "copia.xml"), fs::file_size(percorso));
    app.ProcessMessages();
    // Cancelled: said, and the file to send is still the outgoing folder's.
    ScriptedModals().Expect([](TForm& f) {
        auto& d = dynamic_cast<TMsgDlg&>(f);
        EXPECT_EQ(d.Msg->Caption(), "Il file non è stato salvato");
        d.Ok->Click();
    });
    EXPECT_TRUE(fs::exists(CostruttoreFatturaPAFinestra()->Costruisci(9001)));
    // The scripted dialogs are taken out, so that later tests do not get their answers.
    SetFileDialogPort(nullptr);
}

// Validation comes before writing: a refusal raises an error and leaves no file, while a consent
// writes the file although it does not conform.
TEST_F(FinestraFatturaPA, AFileTheSchemaRejectsIsWrittenOnlyWhenTheUserSaysSo) {
    TAziendaFE az = Azienda();
    az.RegimeFiscale.clear();  // required by the schema
    Imposta(false, az);
    // The refusal is tried first, so the check for an empty OUT is not spoiled by the file the
    // consent writes.
    for (bool scrivi : {false, true}) {
        SCOPED_TRACE(scrivi);
        ScriptedModals().Expect([scrivi](TForm& f) {
            auto& d = dynamic_cast<TMsgDlg&>(f);
            EXPECT_NE(d.Msg->Caption().find("RegimeFiscale"), std::string::npos) << d.Msg->Caption();
            (scrivi ? d.Ok : d.No)->Click();
        });
        if (scrivi) {
            EXPECT_TRUE(fs::exists(CostruttoreFatturaPAFinestra()->Costruisci(9001)));
        } else {
            try {
                CostruttoreFatturaPAFinestra()->Costruisci(9001);
                // Reached only if no error was raised. It records a failure without throwing, so
                // the handler below does not take it for the expected error.
                ADD_FAILURE() << "built without the user's consent";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find("non è conforme allo schema"), std::string::npos) << e.what();
            }
            EXPECT_TRUE(Scritti().empty());
        }
        app.ProcessMessages();
    }
    EXPECT_EQ(Scritti().size(), 1u);
}

// Both passes must end in an error, whether the download is refused or fails. The text has to tell
// the user the folder and the names of the files to copy there, and for an accepted download also
// the reason of the failure.
TEST_F(FinestraFatturaPA, WithoutTheSchemaTheUserIsOfferedItsDownloadAndToldWhichFilesToPutWhere) {
    // The program's Res lacks the schema; its address is set to a server that cannot
    // be trusted here, so a download the user accepts fails and says why.
    const fs::path res = dir / "Res";
    std::ofstream(dir / "Zelvora.ini") << "[General]\nUrlSchemaFatturaPA=https://127.0.0.1:1/schema.xsd\n";
    // The schema is named in the temporary Res, where it is missing, in place of the installed one
    // Imposta takes by default.
    Imposta(false, Azienda(), (res / "Schema_del_file_xml_FatturaPA_v1.2.2.xsd").string());
    for (bool scarica : {false, true}) {
        SCOPED_TRACE(scarica);
        // Without a network nothing is offered: the message alone tells what to do.
        if (ConnessoAInternet())
            ScriptedModals().Expect([scarica, res](TForm& f) {
                auto& d = dynamic_cast<TMsgDlg&>(f);
                EXPECT_EQ(d.Msg->Caption(), "Lo schema ufficiale della fattura elettronica non è installato in " +
                                                res.string() + ".\nScaricarlo ora dai siti che lo pubblicano?");
                (scarica ? d.Ok : d.No)->Click();
            });
        try {
            CostruttoreFatturaPAFinestra()->Costruisci(9001);
            ADD_FAILURE() << "built without the schema";
        } catch (const std::runtime_error& e) {
            const std::string m = e.what();
            for (const std::string atteso : {"Copiare nella cartella " + res.string(),
                                             std::string("Schema_del_file_xml_FatturaPA_v1.2.2.xsd"),
                                             std::string("xmldsig-core-schema.xsd (pubblicato in https://www.w3.org/")})
                EXPECT_NE(m.find(atteso), std::string::npos) << m;
            // The reason appears only if a download was really tried, which needs both the user's
            // consent and a network.
            if (scarica && ConnessoAInternet())
                EXPECT_NE(m.find("Scaricamento non riuscito: Schema_del_file_xml_FatturaPA_v1.2.2.xsd: "
                                 "https://127.0.0.1:1/schema.xsd non raggiungibile"),
                          std::string::npos)
                    << m;
        }
        EXPECT_TRUE(Scritti().empty());
        // A failed download must leave nothing under the schema's name, or the next build would
        // take it for the installed schema.
        EXPECT_FALSE(fs::exists(res / "Schema_del_file_xml_FatturaPA_v1.2.2.xsd"));
        app.ProcessMessages();
    }
}

}  // namespace

// A farmer's order saved with its self-invoice box: the attachments are asked, the file
// written with the dropped one and recorded for sending, and the user told; "Annulla"
// leaves nothing.
TEST_F(FinestraFatturaPA, ASupplierOrdersSelfInvoiceTakesTheDroppedFilesAndIsRecordedForSending) {
    {
        zel::db::Transaction tr(Db());
        tr.Execute("insert into FORN (ID_FOR, RAG, INDI, CAP, LOCALITA, PROV, NAZIONE, PIVA) values (9101, "
                   "'AZIENDA AGRICOLA VERDI', 'LOC. CAMPI 3', '07100', 'SASSARI', 'SS', 'ITALIA', '02345678901')");
        // The template's term 2 (MP05), unit 2 "KG" and VAT 7.
        tr.Execute("insert into ORDF (ID_ORD, ID_FOR, NUMORD, DAT, TOTORD, ID_PAG, AUTOFATTURA) values "
                   "(9101, 9101, 5, '2026-12-01', 12.20, 2, 1)");
        // The order's row below carries the same negative id, -9101, in ID_AAA; the two must be
        // changed together.
        tr.Execute("insert into RL (ID_RL, RL) values (-9101, 'Olive')");
        tr.Execute("insert into ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, PREZZO, IMPONIBILE, ID_IVA, ID_UM) values "
                   "(9101, 9101, -9101, 1, 10, 10, 7, 2)");
        tr.Commit();
    }
    Imposta(false);
    const std::string allegato = (dir / "fattura.pdf").string();
    // The attachment lies beside OUT and not in it, so Scritti does not count it. The temporary
    // stream is closed at the end of the statement, before the dialog reads the file.
    std::ofstream(allegato) << "%PDF-1.4";
    std::string caption, testo, messaggio;
    // The two scripts are used in the order queued: first the attachments, then the message. They
    // only collect the texts, which are compared after the call.
    ScriptedModals().Expect([&](TForm& m) {
        auto& d = dynamic_cast<TFTrascinaFile&>(m);
        caption = d.Caption();
        testo = d.Testo->Caption();
        d.DropFiles({allegato});
        d.BtnOk->Click();
    });
    ScriptedModals().Expect([&](TForm& f) {
        auto& d = dynamic_cast<TMsgDlg&>(f);
        messaggio = d.Msg->Caption();
        d.Ok->Click();
    });
    CreaAutofatturaOrdine({9101, 5, 9101});
    app.ProcessMessages();
    EXPECT_EQ(caption, "Aggiunta allegati a fattura elettronica");
    // Only the beginning is compared; zero from rfind with start 0 means the text starts with the
    // question.
    EXPECT_EQ(testo.rfind("Creo l'autofattura da inviare a SDI?", 0), 0u) << testo;
    EXPECT_EQ(messaggio, "E' stata creata l'autofattura, è necessario spedirla da Vendite->Invio/ricezione documenti "
                         "nella sezione Autofatture");
    const auto scritti = Scritti();
    ASSERT_EQ(scritti.size(), 1u);
    std::stringstream xml;
    xml << std::ifstream(scritti[0]).rdbuf();
    EXPECT_NE(xml.str().find("<NomeAttachment>fattura.pdf</NomeAttachment>"), std::string::npos);
    {
        zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "select NDOC, STATOSDI, NOMEFILESDI, FORNITORE, TOTALE from SDIAUTO");
        ASSERT_TRUE(s.Next());
        // The company's own VAT number, a slash and the order's number 5; the supplier's VAT
        // number is not in it.
        EXPECT_EQ(zel::Trim(s.GetString(0)), "01234567890/5");
        EXPECT_EQ(s.GetInt(1), 0);
        // The row stores the bare file name, without the folder, and it must match the file
        // written.
        EXPECT_EQ(zel::Trim(s.GetString(2)), scritti[0].filename().string());
        EXPECT_EQ(zel::Trim(s.GetString(3)), "AZIENDA AGRICOLA VERDI");
        EXPECT_EQ(s.GetCurrency(4).ToFixed(2), "12.20");
        // Exactly one row: a second one would mean the order was recorded twice.
        EXPECT_FALSE(s.Next());
    }
    // Cancelled on the same order: no message is scripted this time, and the count of files stays
    // at the one of the first run.
    ScriptedModals().Expect([](TForm& m) { dynamic_cast<TFTrascinaFile&>(m).BtnAnnulla->Click(); });
    CreaAutofatturaOrdine({9101, 5, 9101});
    app.ProcessMessages();
    EXPECT_EQ(Scritti().size(), 1u);
}
