// The sales and transport document editor through the Qt backend on the
// offscreen platform, opened the way the main window's command opens it (the
// window registry by class name), on a company copied from the template: a new
// invoice gets a document name typed into its list (before the window is
// activated), a customer and three rows, is saved (the number
// is taken), a second save changes nothing, printing and sending say that their
// parts are missing; a screenshot with the rows is saved beside the executable.
#include <gtest/gtest.h>

#include "app/documents/U_StampaReport.h"
#include "app/reports/U_RepView.h"
#include "platform/os/Process.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QtTest/QTest>
#include <cstdlib>
#include <fstream>
#include <filesystem>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_FinestreDocumento.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_Anteprima.h"
#include "app/reports/windows/U_IndyMail.h"
#include "platform/core/DateTime.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "testing/qt/QtTestPlatform.h"

using namespace zel::ui;

namespace {
std::string Ultimo(const std::vector<std::string>& avvisi) { return avvisi.empty() ? "" : avvisi.back(); }

std::int64_t Intero(zelvora::TSQLConnection& dati, const std::string& sql) {
    std::int64_t v = -1;
    zelvora::Lettura(dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        if (st.Next() && !st.IsNull(0)) v = st.GetInt64(0);
    });
    return v;
}

TEST(DocumentiQt, EditorOpensFromTheRegistryAndSavesAnInvoiceOnce) {
    zel::testing::CompanyCopy azienda({0});
    namespace fs = std::filesystem;
    const fs::path root = azienda.DataRoot();
    fs::create_directories(root / "Res");
    for (const auto& e : fs::directory_iterator(ZEL_DOCUMENTS_RES_DIR))
        fs::copy_file(e.path(), root / "Res" / e.path().filename(), fs::copy_options::skip_existing);
    { std::FILE* ini = std::fopen((root / "Res/Data.ini").c_str(), "a"); std::fclose(ini); }
    ::setenv("ZELVORA_DIR", root.c_str(), 1);
    {
        zelvora::TSQLConnection dati;
        dati.SetDatabase(azienda.Params(0).database);
        {
            zelvora::TTransazioneDati t(dati);
            for (const char* s : {
                     // The template's "Fattura" (name 10, series 2), its counter and suffix set by
                     // the firm in "Numeratori" as one that changes program in March.
                     "UPDATE NUMERAZIONE SET NUM = 15, CAR = '/A' WHERE ID_NUM = 2",
                     "INSERT INTO CCC (ID_CLI, RAG, CCON, PIVA, ID_PAG, ID_PAG30) VALUES (8, 'Bianchi Srl', '3000000008', '01234567890', 1, 1)",
                 })
                t.Tr().Execute(s);
            t.Commit();
        }
        std::vector<std::string> avvisi;
        TApplication app;
        zel::testing::QtTestPlatform platform{app};
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
        zelvora::TAmbienteDocumenti a;
        a.Documento.Rec.Dati = &dati;
        a.Documento.Rec.Avviso = [&](const std::string& t) { avvisi.push_back(t); };
        a.Documento.Rec.Messaggio = a.Documento.Rec.Avviso;
        a.Documento.Attenzione = a.Documento.Rec.Avviso;
        a.Documento.Domanda = [](const std::string&, const std::string&) { return true; };
        a.Oggi = [] { return zel::EncodeDate(2026, 3, 10); };
        a.CartellaAzienda = "Az1/";
        // The program's own report host over the shipped templates.
        zelvora::TAmbienteDati ambReport;
        ambReport.Dati = &dati;
        zelvora::TDatiReport datiReport;
        datiReport.Azienda = {{"Ragione sociale", "Figli d'Italia"}};
        datiReport.ZelDir = root.string();
        // The shipped templates, plus an e-mail template for the name "Fattura".
        const fs::path reportDir = root / "Report";
        fs::copy(ZEL_DOCUMENTS_REPORT_DIR, reportDir, fs::copy_options::recursive);
        {
            std::ifstream in(reportDir / "02-Fatture" / "Fattura.zrp");
            std::string zrp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string titolo = "[Doc.TITOLO] n. ";
            const auto p = zrp.find(titolo);
            ASSERT_NE(p, std::string::npos);
            zrp.replace(p, titolo.size(), "Copia per e-mail n. ");
            std::ofstream(reportDir / "02-Fatture" / "FatturaMail.zrp") << zrp;
            zelvora::TTransazioneDati t(dati);
            t.Tr().Execute("UPDATE NOMEDOC SET REPORT_MAIL = 'FatturaMail.zrp' WHERE ID_NOMEDOC = 10");
            t.Commit();
        }
        datiReport.ReportDir = reportDir.string() + "/";
        zelvora::TFAnteprima* anteprima = nullptr;
        zelvora::TRepView::Porte porte;
        porte.Anteprima = [&](std::shared_ptr<zel::report::PreparedReport> p, const zelvora::TOpzioniAnteprima& o) {
            anteprima = zelvora::ApriAnteprima(std::move(p), o);
        };
        zelvora::TRepView host(ambReport, [&] { return datiReport; }, porte);
        a.Stampa = zelvora::StampaDocumentoReport(a.Documento.Rec, [&] { return &host; });
        a.ScambioDir = (root / "Scambio").string() + "/";
        zelvora::ImpostaAmbienteDocumenti(a);
        zelvora::RegistraFinestreDocumenti();

        // The main window's command "FDocumentiAccompagnatori" opens the editor.
        auto* main = app.CreateForm<zelvora::TFormMain>();
        main->ApriFinestraNew("FDocumentiAccompagnatori");
        auto* f = dynamic_cast<zelvora::TFDocumentiAccompagnatori*>(
            zelvora::IstanzaFinestra("TFDocumentiAccompagnatori"));
        ASSERT_NE(f, nullptr) << (avvisi.empty() ? "" : avvisi.back());
        f->Show();
        platform.ProcessEvents();
        // No shared lists in this test: the names' list as the shared one has it.
        zel::db::Dataset nomi({{"ID_NOMEDOC", zel::db::FieldType::Integer}, {"NOMEDOC", zel::db::FieldType::String, 40}});
        nomi.LoadRow({10, "Fattura"});
        nomi.First();
        auto* srcNomi = new TDataSource(f);
        srcNomi->SetDataSet(&nomi);
        f->ID_NOMEDOC->SetListSource(srcNomi);
        f->ID_NOMEDOC->SetKeyField("ID_NOMEDOC");
        f->ID_NOMEDOC->SetListField("NOMEDOC");
        // The user's road on a busy display: last in the date field, then back to the editor
        // from another window, which is not yet activated when "Nuovo" is clicked and the
        // name typed into its field, then Tab.
        f->DATDOC->SetFocus();
        platform.ProcessEvents();
        auto* altra = app.CreateForm<TForm>();
        altra->Show();
        platform.ProcessEvents();
        platform.WidgetFor(*altra)->activateWindow();
        platform.ProcessEvents();
        ASSERT_EQ(QApplication::activeWindow(), platform.WidgetFor(*altra));
        {
            // The click lands on the deepest widget of the button under the pointer.
            QWidget* b = platform.WidgetFor(*f->BtnNuovo);
            QPoint p = b->rect().center();
            while (QWidget* c = b->childAt(p)) {
                p = c->mapFrom(b, p);
                b = c;
            }
            QTest::mouseClick(b, Qt::LeftButton, {}, p);
        }
        ASSERT_EQ(f->STATO->Caption(), "Nuovo documento");
        QLineEdit* nome = platform.WidgetFor(*f->ID_NOMEDOC)->findChild<QLineEdit*>();
        QTest::mouseClick(nome, Qt::LeftButton);
        QTest::keyClick(nome, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(nome, "fattura");
        QTest::keyClick(nome, Qt::Key_Tab);
        platform.WidgetFor(*f)->activateWindow();
        platform.ProcessEvents();
        EXPECT_EQ(f->Documento().Testa().ID_NOMEDOC(), 10);
        EXPECT_EQ(nome->text(), "Fattura");
        EXPECT_EQ(f->NUMDOC->Text(), "15");
        altra->Close();
        f->CLIENTE->SetText("8");
        f->ClienteExit();
        EXPECT_EQ(f->RAGIONE->Caption(), "Bianchi Srl");
        const struct {
            const char* des;
            const char* prezzo;
            const char* q;
            const char* sconto;
        } righe[] = {{"Consulenza", "10.02", "2", ""}, {"Trasporto", "100", "2", "10+5"}, {"Imballo", "5", "1", ""}};
        for (const auto& r : righe) {
            f->RigaDescrizione->SetText(r.des);
            f->RigaPrezzo->SetText(r.prezzo);
            f->RigaQuantita->SetText(r.q);
            f->RigaSconto->SetText(r.sconto);
            f->RigaIva->UserSetKeyValue(zel::db::Value(7));
            f->BtnAggiungiRiga->Click();
        }
        // A fourth row typed by mistake goes; the third takes a new quantity and price.
        f->RigaDescrizione->SetText("Da togliere");
        f->RigaPrezzo->SetText("1");
        f->RigaIva->UserSetKeyValue(zel::db::Value(7));
        f->BtnAggiungiRiga->Click();
        f->DsRighe->DataSet()->SetRecNo(4);
        f->BtnEliminaRiga->Click();
        f->DsRighe->DataSet()->SetRecNo(3);
        f->RigaQuantita->SetText("2");
        f->RigaPrezzo->SetText("2,50");
        f->BtnModificaRiga->Click();
        EXPECT_EQ(f->DsRighe->DataSet()->RecordCount(), 3);
        EXPECT_EQ(f->TOTIMPONIBILE->Caption(), "196,04");  // 20.04 + 171.00 + 5.00
        platform.ProcessEvents();
        const std::string dir = ZEL_DOCUMENTS_ARTIFACT_DIR;
        zel::ui::qt::GrabToPng(platform, *f, dir + "/documenti_FDocumentiAccompagnatori.png");
        EXPECT_FALSE(QImage(QString::fromStdString(dir + "/documenti_FDocumentiAccompagnatori.png")).isNull());

        // Enter on the goods appearance, the last of the shipping data, takes what was typed
        // and goes back to the rows, their entry line holding the keys.
        f->BtnPagSpedizione->Click();
        platform.ProcessEvents();
        {
            QWidget* w = platform.WidgetFor(*f->ASPETTOEST);
            QLineEdit* aspetto = qobject_cast<QLineEdit*>(w);
            if (!aspetto) aspetto = w->findChild<QLineEdit*>();
            ASSERT_NE(aspetto, nullptr);
            QTest::mouseClick(aspetto, Qt::LeftButton);
            QTest::keyClicks(aspetto, "Pallet");
            QTest::keyClick(aspetto, Qt::Key_Return);
            platform.ProcessEvents();
        }
        EXPECT_EQ(f->Pagine->ActivePage(), f->PagArticoli);
        EXPECT_TRUE(f->BtnPagArticoli->Down());
        EXPECT_TRUE(f->RigaArticolo->Focused());
        EXPECT_EQ(f->Documento().Testa().ASPETTOEST(), "Pallet");
        f->BtnSalva->Click();
        ASSERT_GT(f->Documento().Testa().ID_DOC(), 0) << (avvisi.empty() ? "" : avvisi.back());
        EXPECT_EQ(f->NUMDOC->Text(), "15");
        EXPECT_EQ(Intero(dati, "SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2"), 16);
        EXPECT_EQ(Intero(dati, "SELECT COUNT(*) FROM DOCDET"), 3);
        EXPECT_EQ(Intero(dati, "SELECT COUNT(*) FROM DOCMAST WHERE ASPETTOEST = 'Pallet'"), 1);
        // A second save is a no-op.
        f->BtnSalva->Click();
        f->SalvaClick();
        EXPECT_EQ(Intero(dati, "SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2"), 16);
        EXPECT_EQ(Intero(dati, "SELECT COUNT(*) FROM DOCMAST"), 1);

        f->BtnNumeratori->Click();
        auto* numeratori = dynamic_cast<zelvora::TFNumeratori*>(zelvora::IstanzaFinestra("TFNumeratori"));
        ASSERT_NE(numeratori, nullptr);
        EXPECT_EQ(numeratori->NUM->Text(), "16");
        numeratori->BtnChiudi->Click();

        // "Stampa" opens the report host's preview of the saved invoice, ready to print;
        // saved from there as PDF, it reads back as the invoice.
        zelvora::TModuloReport modulo;
        modulo.Amb.Dati = &dati;
        modulo.ScambioDir = (root / "Scambio").string() + "/";
        fs::create_directories(root / "Scambio");
        zelvora::ImpostaModuloReport(&modulo);
        f->BtnStampa->Click();
        ASSERT_NE(anteprima, nullptr) << Ultimo(avvisi);
        platform.ProcessEvents();
        EXPECT_EQ(anteprima->Caption(), "Anteprima - Fattura n. 15/A del 10/03/2026");
        EXPECT_EQ(anteprima->LabPagina->Caption(), "Pagina 1 di 1");
        auto dialoghi = std::make_shared<ScriptedDialogs>();
        app.SetDialogPort(dialoghi);
        dialoghi->Answer(mrOk);
        anteprima->BtnPdf->Click();
        const fs::path pdf = root / "Scambio" / "Fattura n. 15-A del 10-03-2026.pdf";
        ASSERT_TRUE(fs::exists(pdf)) << dialoghi->Last().request.text;
        const std::string testo = zel::os::Run({"pdftotext", "-layout", pdf.string(), "-"}).stdoutText;
        for (const char* atteso : {"Fattura n. 15/A", "Bianchi Srl", "Consulenza", "Trasporto", "Imballo", "10,02", "171,00",
                                   "196,04", "239,17"})
            EXPECT_NE(testo.find(atteso), std::string::npos) << atteso << "\n" << testo;
        anteprima->Close();
        platform.ProcessEvents();
        // Without the e-invoice service "Invia" opens the mail for the customer's
        // preferred address with the PDF attached, deleted when the mail window goes; nothing
        // is marked as sent.
        {
            zelvora::TTransazioneDati t(dati);
            t.Tr().Execute("INSERT INTO EMAIL (ID_EMAIL, EMAIL, CHI, ID_CHI, PRE) VALUES (9801, 'ufficio@bianchi.it', 'C', 8, 1)");
            t.Tr().Execute("INSERT INTO EMAIL (ID_EMAIL, EMAIL, CHI, ID_CHI, PRE) VALUES (9802, 'altro@bianchi.it', 'C', 8, 0)");
            t.Commit();
        }
        f->BtnInvia->Click();
        zelvora::TFIndyMail* mail = nullptr;
        for (int i = 0; i < app.ComponentCount(); ++i)
            if (auto* x = dynamic_cast<zelvora::TFIndyMail*>(app.Components(i))) mail = x;
        ASSERT_NE(mail, nullptr) << Ultimo(avvisi);
        EXPECT_EQ(zelvora::TFIndyMail::TestoLista(*mail->cxA), "ufficio@bianchi.it");
        EXPECT_EQ(mail->cxOggetto->Text(), "Fattura 15");
        // The PDF is the name's e-mail template, written to the exchange folder under the subject.
        const fs::path pdfMail = root / "Scambio" / "Fattura 15.pdf";
        ASSERT_EQ(mail->cxAllegati->Items().Count(), 1);
        EXPECT_EQ(fs::path(mail->cxAllegati->Items()[0]), pdfMail);
        ASSERT_TRUE(fs::exists(pdfMail));
        const std::string testoMail = zel::os::Run({"pdftotext", "-layout", pdfMail.string(), "-"}).stdoutText;
        EXPECT_NE(testoMail.find("Copia per e-mail n. 15/A"), std::string::npos) << testoMail;
        EXPECT_NE(testoMail.find("Bianchi Srl"), std::string::npos) << testoMail;
        EXPECT_EQ(Intero(dati, "SELECT COALESCE(FE_SPEDITA, 0) FROM DOCMAST"), 0);
        mail->Close();
        platform.ProcessEvents();
        app.ProcessPosted();
        EXPECT_FALSE(fs::exists(pdfMail));
        EXPECT_TRUE(fs::exists(pdf));
        zelvora::ImpostaModuloReport(nullptr);
        f->Close();
        main->Free();
        platform.ProcessEvents();
        dati.Close();
    }
    zelvora::TZelForm::Rilascia();
    ::unsetenv("ZELVORA_DIR");
}

}  // namespace
