// The chain's delivery-note file as the user makes it: "Stampa/invia documenti" from
// the main window on a copy of the template company, the invoices ticked, "Opzioni
// Lunardo" and "Exp Lunardo", the file saved and mailed; the file compared with the
// partner's layout field by field.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_EsportaLunardo.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/U_RepView.h"
#include "app/reports/windows/U_FinestreReport.h"
#include "app/reports/windows/U_IndyMail.h"
#include "app/reports/windows/U_StampaDocumentoDaA.h"
#include "platform/core/Text.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;
namespace fs = std::filesystem;

namespace {

// The record layout is fixed-width, so blanks count as data; spelling them out as a number keeps
// each expected field's width checkable by adding up.
std::string Spazi(std::size_t n) { return std::string(n, ' '); }

// Every test gets its own fixture object: SetUp wires database, ini, report module and file
// dialogs to it, then the test drives the windows through their buttons. Members are destroyed in
// reverse order of declaration, so the report module and the document environment go before the
// connection they point to, and the company copy goes last. Keep that order when adding a member.
class LunardoFinestre : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path root = azienda.DataRoot();
        fs::create_directories(root / "Res");
        // Resources are linked one by one beside whatever the company copy already holds. The
        // existence check matters because create_symlink throws when the name is taken.
        for (const auto& e : fs::directory_iterator(ZEL_DOCUMENTS_RES_DIR))
            if (!fs::exists(root / "Res" / e.path().filename()))
                fs::create_symlink(e.path(), root / "Res" / e.path().filename());
        // Runs after the linking, so an empty Data.ini is made only when neither the copy nor the
        // resource folder supplied one.
        if (!fs::exists(root / "Res/Data.ini")) std::ofstream(root / "Res/Data.ini").close();
        ::setenv("ZELVORA_DIR", root.c_str(), 1);
        // Index 0 is the same company the azienda member was built with; the two must stay in
        // step.
        dati.SetDatabase(azienda.Params(0).database);
        // Two deferred invoices (the template's "Fattura differita", 43, at its "Iva 22%",
        // 7): the first covers a note with one priced row and a note whose only row is
        // free of charge, the second a note without order.
        Esegui({
            "UPDATE OR INSERT INTO UM (ID_UM, UM) VALUES (91, 'PZ') MATCHING (ID_UM)",
            "INSERT INTO CCC (ID_CLI, RAG, URAG) VALUES (9101, 'Lunardo Spa', 'LUNARDO SPA')",
            "INSERT INTO DESTINAS (ID_DES, ID_CLI, RAG, COD_CLIENTE, COD_COOP, COD_SOCIO) VALUES (9101, 9101, 'Punto 1', 'CLI1', 'COOP1', 'SOC1')",
            "INSERT INTO AAA (ID_AAA, CODA, CODN, DES, IMBAL, ID_IVA) VALUES (9101, 'ART-A', '8001', 'Pasta 1,5 kg.', 12, 7)",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC) VALUES (9201, 10, 43, 9101, 12, '2026-03-31')",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC) VALUES (9202, 10, 43, 9101, 13, '2026-03-31')",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, ID_DES, NUMDOC, DATDOC, NUMORD, DATORD, FLAG) VALUES (9301, 0, 9101, 9101, 40, '2026-03-02', 555, '2026-03-01', 9201)",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, ID_DES, NUMDOC, DATDOC, FLAG) VALUES (9302, 0, 9101, 9101, 41, '2026-03-09', 9201)",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, ID_DES, NUMDOC, DATDOC, FLAG) VALUES (9303, 0, 9101, 9101, 42, '2026-03-16', 9202)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT, ID_AAA, ID_UM, ID_IVA, QUANTITA, PREZZO, SCONTOCAL, IMPONIBILE) VALUES (9401, 9301, 9201, 9101, 91, 7, 12.5, 10, 10, 112.50)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT, ID_AAA, ID_UM, ID_IVA, QUANTITA, PREZZO, SCONTOCAL, IMPONIBILE) VALUES (9402, 9302, 9201, 9101, 91, 7, 1, 0, 0, 0)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT, ID_AAA, ID_UM, ID_IVA, QUANTITA, PREZZO, SCONTOCAL, IMPONIBILE) VALUES (9403, 9303, 9202, 9101, 91, 7, 2, 5, 0, 10)",
        });
        ini = std::make_unique<zelvora::TVariabiliINI>(root.string());
        a.Documento.Rec.Dati = &dati;
        // Warnings and messages raised through these callbacks end up in avvisi instead of on
        // screen; the two assignments below reuse this one function.
        a.Documento.Rec.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.Documento.Rec.Messaggio = a.Documento.Rec.Avviso;
        a.Documento.Attenzione = a.Documento.Rec.Avviso;
        // The pointer is fetched at each call, and ini keeps ownership.
        a.VarIni = [this] { return ini.get(); };
        // The trailing slash belongs to the value, as it does for the report folder below.
        a.ScambioDir = (root / "Scambio").string() + "/";
        zelvora::ImpostaAmbienteDocumenti(a);
        zelvora::RegistraFinestreDocumenti();
        zelvora::RegistraFinestreReport();
        modulo.Amb = {&dati, nullptr, a.Documento.Rec.Avviso, a.Documento.Rec.Avviso};
        zelvora::TRepView::Porte porte;
        porte.Avviso = a.Documento.Rec.Avviso;
        // Amb is filled before this because the view is constructed from it. The lambda takes root
        // by copy: root is a local of SetUp, and a reference would dangle once the lambda is
        // called from a test.
        modulo.RepView = std::make_unique<zelvora::TRepView>(
            modulo.Amb, [root] { zelvora::TDatiReport d; d.ReportDir = (root / "Report").string() + "/"; return d; }, porte);
        // Registers a plain pointer to a fixture member, which TearDown has to withdraw.
        zelvora::ImpostaModuloReport(&modulo);
        // Shared with the dialog port, so a test can queue answers in it and later read what was
        // asked.
        dialoghi = std::make_shared<ScriptedFileDialogs>();
        SetFileDialogPort(dialoghi);
    }
    void TearDown() override {
        // GoogleTest runs this before the fixture is destroyed, so the global pointer is cleared
        // while modulo still exists.
        zelvora::ImpostaModuloReport(nullptr);
        ::unsetenv("ZELVORA_DIR");
    }
    // All statements share one transaction, and Commit is reached only if none of them throws.
    void Esegui(const std::vector<std::string>& sql) {
        zelvora::TTransazioneDati t(dati);
        for (const std::string& s : sql) t.Tr().Execute(s);
        t.Commit();
    }
    // The batch window as Vendite's command opens it, on the invoices' name.
    zelvora::TFStampaDocumentoDaA* Batch() {
        // The main window is created on the first call and reused afterwards.
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        main->ApriFinestraNew("FStampaDocumentoDaA");
        // Windows are opened by name without the leading T but looked up with it. The result is
        // null if the window is absent or of another type, so callers assert on it first.
        auto* b = dynamic_cast<zelvora::TFStampaDocumentoDaA*>(zelvora::IstanzaFinestra("TFStampaDocumentoDaA"));
        if (!b) return nullptr;
        // The entry is found by its text, ignoring case, so its position in the list may change.
        // If nothing matches, the selection stays as it was.
        for (int i = 0; i < b->cxTipoDoc->Items().Count(); ++i)
            if (zel::UpperCase(b->cxTipoDoc->Items()[i]) == "FATTURA LUNARDO") b->cxTipoDoc->SetItemIndex(i);
        // Called explicitly so that the list is filtered on the name just selected before a test
        // counts its rows.
        b->FiltroCambiato();
        return b;
    }
    // The next message box: its text kept, answered OK.
    void Messaggio(std::string& testo) {
        // Must be queued before the click that raises the box. The handler writes into the
        // caller's string, which therefore has to outlive the box; a form of another type makes
        // the reference cast throw.
        ScriptedModals().Expect([&](TForm& m) {
            testo = dynamic_cast<zelvora::TMsgDlg&>(m).Msg->Caption();
            dynamic_cast<zelvora::TMsgDlg&>(m).Ok->Click();
        });
    }

    zel::testing::CompanyCopy azienda{{0}};
    zelvora::TSQLConnection dati;
    TApplication app;
    zelvora::TFormMain* main = nullptr;
    std::unique_ptr<zelvora::TVariabiliINI> ini;
    zelvora::TAmbienteDocumenti a;
    zelvora::TModuloReport modulo;
    std::shared_ptr<ScriptedFileDialogs> dialoghi;
    std::vector<std::string> avvisi;
};

TEST_F(LunardoFinestre, TheTickedInvoicesBecomeTheChainsFileSavedAndMailed) {
    zelvora::TFStampaDocumentoDaA* b = Batch();
    ASSERT_NE(b, nullptr);
    // Only the two invoices are expected, although the fixture also inserts three delivery notes
    // into the same table.
    ASSERT_EQ(b->Regole().DocStampa().RecordCount(), 2);

    // "Opzioni Lunardo": never saved, the numeric code is proposed; OK writes the three.
    b->OpzioniLunardo->Click();
    auto* o = dynamic_cast<zelvora::TFImpostazioniLunardo*>(zelvora::IstanzaFinestra("TFImpostazioniLunardo"));
    ASSERT_NE(o, nullptr);
    // The list shows a description while the ini stores the column name, checked below as CODN.
    EXPECT_EQ(o->cxCodiceArticolo->Items()[o->cxCodiceArticolo->ItemIndex()], "Cod. Numerico");
    o->cxCodFornitore->SetText("FORN7");
    o->cxMailLunardo->SetText("edi@lunardo.example");
    o->btnOK->Click();
    // The closed window is expected to be gone only after the posted messages have run.
    app.ProcessPosted();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFImpostazioniLunardo"), nullptr);
    const zelvora::TImpostazioniLunardo imp = zelvora::LeggiImpostazioniLunardo(ini->Zelvora_ini());
    EXPECT_EQ(imp.CodFornitore, "FORN7");
    EXPECT_EQ(imp.CodiceArticolo, "CODN");
    EXPECT_EQ(imp.MailLunardo, "edi@lunardo.example");

    b->ExpLunardo->Click();
    auto* e = dynamic_cast<zelvora::TFEsportaLunardo*>(zelvora::IstanzaFinestra("TFEsportaLunardo"));
    ASSERT_NE(e, nullptr);
    // Three right-aligned fields of 15 characters: 11 + 4, 10 + 5 and 11 + 4.
    const std::string destinazione = Spazi(11) + "CLI1" + Spazi(10) + "COOP1" + Spazi(11) + "SOC1";
    const std::string fornitore = Spazi(10) + "FORN7";
    // The invoices in the list's order (the newest first); the notes' progressive
    // number runs on from one invoice to the next.
    const std::vector<std::string> attesi = {
        "01" "00001" "000013" "260331" "000042" "260316" + fornitore + " " + destinazione + " F" "EUR" + Spazi(31),
        "02" "00001" + Spazi(11) + "8001" + Spazi(17) + "Pasta 1 5 kg " + "PZ" "0000200" "000005000" "000010000"
            "0012" " " "22" " " "1" "000000" + Spazi(22) + Spazi(6) + Spazi(6),
        "01" "00002" "000012" "260331" "000040" "260302" + fornitore + " " + destinazione + " F" "EUR" + Spazi(31),
        // 12.5 in hundredths; 10.00 less 10 % and 112.50 in thousandths; "," and "." blanked.
        "02" "00002" + Spazi(11) + "8001" + Spazi(17) + "Pasta 1 5 kg " + "PZ" "0001250" "000009000" "000112500"
            "0012" " " "22" " " "1" "000555" + Spazi(22) + "260301" + Spazi(6),
        // A note whose rows are all free of charge: its head alone.
        "01" "00003" "000012" "260331" "000041" "260309" + fornitore + " " + destinazione + " F" "EUR" + Spazi(31),
    };
    // For invoice 13, quantity 2 becomes 0000200, price 5 becomes 000005000 and amount 10 becomes
    // 000010000; its note has no order, so the order number is zeros and the order date six
    // blanks. Dates are written year, month, day: 2026-03-31 gives 260331. A mismatch stops the
    // test, since the file check below builds on the same list.
    ASSERT_EQ(e->Record(), attesi);
    // 128 excludes the line ending, which appears only in the saved file.
    for (const std::string& r : e->Record()) EXPECT_EQ(r.size(), 128u);

    const fs::path file = azienda.DataRoot() / "fatture_lunardo.txt";
    // The answer is queued before the click because the save dialog is asked for during it.
    dialoghi->Answers.push_back(file.string());
    e->btnSalva->Click();
    ASSERT_EQ(dialoghi->Asked.size(), 1u);
    // This is the proposed name; the file itself goes to the path given as the answer.
    EXPECT_EQ(dialoghi->Asked[0].FileName, "ZelLunardo.txt");
    EXPECT_TRUE(dialoghi->Asked[0].Save);
    // Binary mode keeps the carriage returns visible to the comparison, which expects one CR LF
    // after every record, the last included.
    std::ifstream in(file, std::ios::binary);
    const std::string scritto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string atteso;
    for (const std::string& r : attesi) atteso += r + "\r\n";
    EXPECT_EQ(scritto, atteso);

    // "E-Mail": the file in the exchange folder, attached, to the chain's address.
    e->btnEmail->Click();
    zelvora::TFIndyMail* m = nullptr;
    // The mail window is searched for among the application's components by type; the last match
    // is taken.
    for (int i = 0; i < app.ComponentCount(); ++i)
        if (auto* x = dynamic_cast<zelvora::TFIndyMail*>(app.Components(i))) m = x;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(zelvora::TFIndyMail::TestoLista(*m->cxA), "edi@lunardo.example");
    ASSERT_EQ(m->cxAllegati->Items().Count(), 1);
    EXPECT_EQ(m->cxAllegati->Items()[0], azienda.DataRoot().string() + "/Scambio/ZelLunardo.txt");
    EXPECT_TRUE(fs::exists(azienda.DataRoot() / "Scambio/ZelLunardo.txt"));
    m->Close();
    e->Close();
    b->Close();
    app.ProcessPosted();
}

TEST_F(LunardoFinestre, AValueThatDoesNotFitItsFieldRefusesTheExport) {
    struct Caso {
        const char *sql, *ripristino, *messaggio;
    };
    // Each case spoils one value, names the expected message and restores the value. Limits follow
    // from digits and scale: 1000000 is the first order number needing seven digits, and an amount
    // of 1000000 in thousandths is 1000000000, ten digits for a field of nine. The negative
    // quantity fails because of its sign, not its size.
    const Caso casi[] = {
        {"UPDATE DOCMAST SET NUMDOC = 1234567 WHERE ID_DOC = 9201", "UPDATE DOCMAST SET NUMDOC = 12 WHERE ID_DOC = 9201",
         "Fattura N° 1234567, DDT N° 40: il numero della fattura 1234567 non sta nelle 6 cifre del tracciato Lunardo."},
        {"UPDATE DOCMAST SET NUMORD = 1000000 WHERE ID_DOC = 9301", "UPDATE DOCMAST SET NUMORD = 555 WHERE ID_DOC = 9301",
         "Fattura N° 12, DDT N° 40: il numero d'ordine 1000000 non sta nelle 6 cifre del tracciato Lunardo."},
        {"UPDATE DOCDET SET QUANTITA = -1 WHERE ID_DOCDET = 9401", "UPDATE DOCDET SET QUANTITA = 12.5 WHERE ID_DOCDET = 9401",
         "Fattura N° 12, DDT N° 40: la quantità -1,00 non sta nelle 7 cifre del tracciato Lunardo."},
        // The second invoice's overflow refuses the first's records too.
        {"UPDATE DOCDET SET IMPONIBILE = 1000000 WHERE ID_DOCDET = 9403", "UPDATE DOCDET SET IMPONIBILE = 10 WHERE ID_DOCDET = 9403",
         "Fattura N° 13, DDT N° 42: l'imponibile 1000000,00 non sta nelle 9 cifre del tracciato Lunardo."},
    };
    // Opened once, before any value is spoiled, so the expected messages appear only if the export
    // reads the current data at the click.
    zelvora::TFStampaDocumentoDaA* b = Batch();
    ASSERT_NE(b, nullptr);
    for (const Caso& c : casi) {
        Esegui({c.sql});
        std::string testo;
        Messaggio(testo);
        b->ExpLunardo->Click();
        auto* e = dynamic_cast<zelvora::TFEsportaLunardo*>(zelvora::IstanzaFinestra("TFEsportaLunardo"));
        // The export window opens even when the export is refused; it just holds no records and
        // nothing can be saved or mailed from it.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(testo, std::string(c.messaggio) + " Esportazione annullata.") << c.sql;
        EXPECT_TRUE(e->Record().empty()) << c.sql;
        EXPECT_FALSE(e->btnSalva->Enabled());
        EXPECT_FALSE(e->btnEmail->Enabled());
        e->Close();
        // Lets the closed window go before the next round looks up an instance of the same class.
        app.ProcessPosted();
        // Without this the next case would still meet the earlier bad value and could report that
        // one instead.
        Esegui({c.ripristino});
    }
    b->Close();
    app.ProcessPosted();
}

}  // namespace
