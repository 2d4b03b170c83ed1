// "Fatture differite" reached as the user reaches it: the main window's command,
// the list ticked by customer, a definitive and a trial run on a copy of the
// template company; the closing messages answered by the modal script.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_FatDiffQuery.h"
#include "platform/core/DateTime.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;

namespace {

// Fixture that gives each test its own company copy, seeded with one customer and two open
// delivery notes, plus an application to open windows in. Declaration order matters: members are
// destroyed in reverse, so the application and then the connection go before the company copy they
// work on.
class FattureDifferiteFinestra : public ::testing::Test {
protected:
    void SetUp() override {
        // The main window's pictures and settings: the program folder's "Res", linked.
        namespace fs = std::filesystem;
        const fs::path root = azienda.DataRoot();
        fs::create_directories(root / "Res");
        // Entries the company copy already has are kept: create_symlink throws when the name
        // exists.
        for (const auto& e : fs::directory_iterator(ZEL_DOCUMENTS_RES_DIR))
            if (!fs::exists(root / "Res" / e.path().filename()))
                fs::create_symlink(e.path(), root / "Res" / e.path().filename());
        // Created only when missing. If the name were a link, opening the stream would follow it
        // and empty the real settings file.
        if (!fs::exists(root / "Res/Data.ini")) std::ofstream(root / "Res/Data.ini").close();
        ::setenv("ZELVORA_DIR", root.c_str(), 1);
        dati.SetDatabase(azienda.Params(0).database);
        zelvora::TTransazioneDati t(dati);
        // The base rows overwrite whatever the template holds, so the counters are known: invoices
        // start at 15 with suffix "/D". Both notes belong to customer 7 and start with FLAG 0.
        // Their amounts, 100 + 50 net and 122 + 61 gross, are the ones the tests add up.
        for (const char* s : {
                 "UPDATE OR INSERT INTO IVA (ID_IVA, IV_A, ALIVA, IVAINDETR, TIVA, ID_PRORATA, D) VALUES (22, 'Iva 22', 22, 0, 0, 0, 0) MATCHING (ID_IVA)",
                 "UPDATE OR INSERT INTO TIPODOC (ID_TIPODOC, TIPODOC, CS, PN) VALUES (0, 'Ddt', 'S', 0) MATCHING (ID_TIPODOC)",
                 "UPDATE OR INSERT INTO TIPODOC (ID_TIPODOC, TIPODOC, CS, PN) VALUES (10, 'Fattura Differita', 'S', 1) MATCHING (ID_TIPODOC)",
                 "UPDATE OR INSERT INTO NUMERAZIONE (ID_NUM, NUM, NOME, CAR) VALUES (1, 40, 'DDT', '') MATCHING (ID_NUM)",
                 "UPDATE OR INSERT INTO NUMERAZIONE (ID_NUM, NUM, NOME, CAR) VALUES (2, 15, 'Fatture', '/D') MATCHING (ID_NUM)",
                 "UPDATE OR INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM, ID_FATTURA, IVA) VALUES (2, 'DDT', 0, 1, 10, 0) MATCHING (ID_NOMEDOC)",
                 "UPDATE OR INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM, IVA) VALUES (10, 'Fattura differita', 10, 2, 0) MATCHING (ID_NOMEDOC)",
                 "UPDATE OR INSERT INTO CT (ID_CT, SF) VALUES (1, 1) MATCHING (ID_CT)",
                 "INSERT INTO CCC (ID_CLI, RAG, URAG, CCON, ID_PAG, RAGGB) VALUES (7, 'Rossi', 'ROSSI', '3000000007', 0, 1)",
                 "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC, ID_CT, ID_IVA, FLAG, TOTIMPONIBILE, TOTALEFATTURA) VALUES (101, 0, 2, 7, 1, '2026-03-02', 1, 0, 0, 100, 122)",
                 "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC, ID_CT, ID_IVA, FLAG, TOTIMPONIBILE, TOTALEFATTURA) VALUES (102, 0, 2, 7, 2, '2026-03-09', 1, 0, 0, 50, 61)",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, ID_IVA, IMPONIBILE, IMPORTO) VALUES (1010, 101, -1, 'a', 1, 22, 100, 100)",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, ID_IVA, IMPONIBILE, IMPORTO) VALUES (1020, 102, -1, 'b', 1, 22, 50, 50)",
             })
            t.Tr().Execute(s);
        // Committed before a window opens, so the seed rows are visible to the later transactions.
        t.Commit();
        a.Documento.Rec.Dati = &dati;
        // Notices are collected instead of shown; the first test prints the last one when no
        // invoice is found.
        a.Documento.Rec.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.Documento.Rec.Messaggio = a.Documento.Rec.Avviso;
        // A fixed day, later than both notes, keeps the run independent of the real date.
        a.Oggi = [] { return zel::EncodeDate(2026, 3, 31); };
        zelvora::ImpostaAmbienteDocumenti(a);
        zelvora::RegistraFinestreDocumenti();
    }
    // The variable belongs to the whole process and would otherwise still name this company copy
    // in later tests.
    void TearDown() override { ::unsetenv("ZELVORA_DIR"); }
    // The window as the main window's "Vendite" command "Fatture differite" opens it.
    zelvora::TFFattureDifferite* Apri() {
        // Created once per test; a second call reopens the list from the same main window.
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        main->ApriFinestraNew("FFattureDifferite");
        // Null when no such window is registered or it has another type, so callers assert before
        // using it.
        return dynamic_cast<zelvora::TFFattureDifferite*>(zelvora::IstanzaFinestra("TFFattureDifferite"));
    }
    // First column of the first row, or -1 for no row or NULL. Each call opens its own
    // transaction, so it reads the state at that moment and not an earlier snapshot.
    std::int64_t Intero(const std::string& sql) {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, sql);
        return st.Next() && !st.IsNull(0) ? st.GetInt64(0) : -1;
    }
    // The next message box: its caption and text kept, answered OK.
    void Messaggio(std::string& caption, std::string& testo) {
        // Must be queued before the click that raises the box. The strings are captured by
        // reference and filled only then, so they must outlive the click; a different kind of
        // modal makes the cast throw.
        ScriptedModals().Expect([&](TForm& m) {
            auto& d = dynamic_cast<zelvora::TMsgDlg&>(m);
            caption = d.Caption();
            testo = d.Msg->Caption();
            d.Ok->Click();
        });
    }

    zel::testing::CompanyCopy azienda{{0}};
    zelvora::TSQLConnection dati;
    TApplication app;
    zelvora::TFormMain* main = nullptr;
    zelvora::TAmbienteDocumenti a;
    std::vector<std::string> avvisi;
};

TEST_F(FattureDifferiteFinestra, ADefinitiveRunOnATickedCustomerInvoicesBothNotesAndCloses) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->cxTR->Items().Count(), 3);  // Rossi and its two notes
    EXPECT_EQ(f->cxTR->Items()[0], "Rossi");
    // Ticking the customer row must carry down to both note rows.
    f->cxTR->UserToggle(0);
    EXPECT_TRUE(f->cxTR->Checked(1));
    EXPECT_TRUE(f->cxTR->Checked(2));
    EXPECT_EQ(f->lblTotali->Caption(), "Imponibile 150,00   Totale 183,00");
    // Set explicitly, because the window opens on the trial choice, which the other test relies
    // on.
    f->rgFattura->SetItemIndex(1);  // "Definitiva"
    std::string caption, testo;
    Messaggio(caption, testo);
    f->Ok->Click();
    app.ProcessMessages();
    // Zero pending proves the closing box really appeared and used up the script.
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_EQ(caption, "Fatture create");
    EXPECT_NE(testo.find("Fatture differite create: 1"), std::string::npos) << testo;
    // Counter 15 joined to its suffix "/D".
    EXPECT_NE(testo.find("N° 15/D  Rossi"), std::string::npos) << testo;
    const std::int64_t fattura = Intero("SELECT ID_DOC FROM DOCMAST WHERE ID_TIPODOC = 10");
    ASSERT_GT(fattura, 0) << (avvisi.empty() ? "" : avvisi.back());
    // Each invoiced note carries the invoice's ID_DOC in FLAG: two notes, one invoice.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE FLAG = " + std::to_string(fattura)), 2);
    // One invoice takes one number, so 15 moves on to 16.
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2"), 16);
    EXPECT_EQ(zelvora::IstanzaFinestra("TFFattureDifferite"), nullptr) << "the window closes after OK";
}

TEST_F(FattureDifferiteFinestra, ATrialRunLeavesNothingAndNothingTickedIsSaid) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->cxTR->UserToggle(2);  // one note alone
    std::string caption, testo;
    Messaggio(caption, testo);
    f->Ok->Click();
    app.ProcessMessages();
    EXPECT_EQ(caption, "Fatture di prova");
    EXPECT_NE(testo.find("Fatture di prova create: 1"), std::string::npos) << testo;
    // A trial must leave no invoice, no marked note and no used number: the counter stays at 15.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 10"), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE FLAG <> 0"), 0);
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2"), 15);

    // The previous OK closed the window, so the old pointer is replaced by a new instance with
    // nothing ticked.
    f = Apri();
    ASSERT_NE(f, nullptr);
    Messaggio(caption, testo);
    f->Ok->Click();
    app.ProcessMessages();
    // Compared whole, so text left over from the first box could not pass.
    EXPECT_EQ(testo, "Non sono state selezionate fatture !");
    EXPECT_EQ(zelvora::IstanzaFinestra("TFFattureDifferite"), nullptr);
}

}  // namespace
