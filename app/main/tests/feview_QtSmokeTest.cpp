// The e-invoice viewer through the Qt backend on the offscreen platform: opened
// by its class name as the program does, on an official sample invoice read in
// place; the rendered page reaches the browser widget, a click on a link goes
// through the viewer's rules (only the page's own attachments are opened), and a
// screenshot is saved beside the test executable.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/windows/U_RegistroFinestre.h"
#include "testing/CodaPdf.h"
#include "testing/Standard.h"
#include "app/einvoice/windows/U_FEView.h"
#include "platform/ui-qt/QtPlatform.h"
#include "testing/qt/PrintDialogChoice.h"
#include "testing/qt/QtTestPlatform.h"

namespace fs = std::filesystem;
using namespace zel::ui;

namespace {


std::string Leggi(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Cartella {
    fs::path p = fs::temp_directory_path() / ("zel_feview_" + std::to_string(::getpid()));
    Cartella() { fs::remove_all(p); fs::create_directories(p); }
    ~Cartella() { std::error_code ec; fs::remove_all(p, ec); }
};

TEST(FEViewQt, ShowsTheInvoiceAndOpensOnlyItsAttachments) {
    Cartella d;
    fs::create_directories(d.p / "Res");
    for (const auto& e : fs::directory_iterator(ZEL_MAINWIN_RES_DIR))
        fs::copy_file(e.path(), d.p / "Res" / e.path().filename());
    ::setenv("ZELVORA_DIR", d.p.c_str(), 1);
    zelvora::TZelForm::Rilascia();

    // The official sample with one attachment added at the end of its body.
    std::string xml = Leggi(CartellaStandard() / "fatturapa/samples/IT01234567890_FPR01.xml");
    ASSERT_FALSE(xml.empty()) << CartellaStandard();
    const std::string fine = "</FatturaElettronicaBody>";
    auto pos = xml.find(fine);
    ASSERT_NE(pos, std::string::npos);
    xml.insert(pos, "<Allegati><NomeAttachment>offerta.pdf</NomeAttachment>"
                    "<Attachment>JVBERi0xLjQgYWxsZWdhdG8=</Attachment></Allegati>");
    fs::create_directories(d.p / "Out");
    const fs::path fattura = d.p / "Out/IT01234567890_FPR01.xml";
    std::ofstream(fattura, std::ios::binary) << xml;

    {
        TApplication app;
        zel::testing::QtTestPlatform platform{app};
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});

        // The program's registration, then the system's opener replaced by a recorder:
        // the desktop is not ours.
        zelvora::RegistraFinestreFE();
        ASSERT_TRUE(zelvora::FinestraRegistrata("TFEView"));
        std::vector<std::vector<std::string>> aperti;
        zelvora::RegistraFinestra("TFEView", [&aperti](TComponent* o) -> TForm* {
            return new zelvora::TFormFEView(o, [&aperti](const std::vector<std::string>& a) { aperti.push_back(a); });
        });

        zelvora::TFormFEView* f = zelvora::ApriFEView(
            zelvora::TRZelSdiXmlPath::Create(zelvora::TEZelSdiXmlType::DocOut, fattura.string(), ""));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(zelvora::FEView, f);
        platform.ProcessEvents();
        EXPECT_TRUE(f->DocComplete());
        EXPECT_EQ(f->Caption(), "IT01234567890_FPR01.xml");
        EXPECT_TRUE(f->BitBtnSalva->Visible());
        EXPECT_TRUE(f->BitBtnStampa->Visible());
        // No notification: "Esito" and "Griglia" stay hidden.
        EXPECT_FALSE(f->BitBtnScarto->Visible());
        EXPECT_FALSE(f->BitBtnGriglia->Visible());

        auto* browser = qobject_cast<QTextBrowser*>(platform.WidgetFor(*f->WebBrowser1));
        ASSERT_NE(browser, nullptr);
        EXPECT_FALSE(browser->openLinks());
        EXPECT_FALSE(browser->openExternalLinks());
        const QString testo = browser->toPlainText();
        EXPECT_TRUE(testo.contains("SOCIETA' ALPHA SRL")) << testo.toStdString();
        EXPECT_TRUE(testo.contains("DESCRIZIONE DELLA FORNITURA"));
        EXPECT_TRUE(testo.contains("offerta.pdf"));

        const std::string dir = ZEL_MAINWIN_ARTIFACT_DIR;
        zel::ui::qt::GrabToPng(platform, *f, dir + "/feview_FEView.png");
        EXPECT_FALSE(QImage(QString::fromStdString(dir + "/feview_FEView.png")).isNull());

        // The page's own attachment: opened with the system.
        const fs::path allegato = d.p / "Res/allegati/offerta.pdf";
        ASSERT_TRUE(fs::is_regular_file(allegato));
        emit browser->anchorClicked(QUrl::fromLocalFile(QString::fromStdString(allegato.string())));
        ASSERT_EQ(aperti.size(), 1u);
        EXPECT_EQ(aperti[0].back(), fs::weakly_canonical(allegato).string());
        EXPECT_EQ(Leggi(allegato), "%PDF-1.4 allegato");
        // Any other local file, one reached by climbing out of the folder, and a page
        // on the network go nowhere.
        emit browser->anchorClicked(QUrl::fromLocalFile(QString::fromStdString((d.p / "Res/allegati/../../Out/IT01234567890_FPR01.xml").string())));
        emit browser->anchorClicked(QUrl::fromLocalFile(QString::fromStdString(fattura.string())));
        emit browser->anchorClicked(QUrl("https://www.agenziaentrate.gov.it/"));
        EXPECT_EQ(aperti.size(), 1u);
        EXPECT_TRUE(browser->toPlainText().contains("SOCIETA' ALPHA SRL"));

        // "Griglia" is offered only with a notification; the raw XML is the memo's text.
        f->BitBtnGrigliaClick();
        platform.ProcessEvents();
        EXPECT_FALSE(f->WebBrowser1->Visible());
        EXPECT_TRUE(f->memoXML->Visible());
        EXPECT_NE(f->memoXML->Text().find("DITTA BETA"), std::string::npos);
        f->BitBtnGrigliaClick();
        EXPECT_TRUE(f->WebBrowser1->Visible());

        f->Close();
        platform.ProcessEvents();
        EXPECT_EQ(zelvora::FEView, nullptr);
        zelvora::RimuoviFinestra("TFEView");
    }
    zelvora::TZelForm::Rilascia();
}

// "Stampa" asks with Qt's print dialog, titled by the invoice's file: cancelled it
// prints nothing; with the file printer picked the page is in that file, whatever
// queues the machine has.
TEST(FEViewQt, StampaPrintsWhereThePrintDialogSaysAndNothingWhenCancelled) {
    Cartella d;
    fs::create_directories(d.p / "Res");
    for (const auto& e : fs::directory_iterator(ZEL_MAINWIN_RES_DIR))
        fs::copy_file(e.path(), d.p / "Res" / e.path().filename());
    // The HTML-to-PDF converter, found in the program folder.
    for (const char* n : {"wkhtmltox.bin", "libwkhtmltox.so"})
        fs::create_symlink(fs::path(ZEL_PROGRAM_DIR) / n, d.p / n);
    ::setenv("ZELVORA_DIR", d.p.c_str(), 1);
    zelvora::TZelForm::Rilascia();
    fs::create_directories(d.p / "Out");
    const fs::path fattura = d.p / "Out/IT01234567890_FPR01.xml";
    fs::copy_file(CartellaStandard() / "fatturapa/samples/IT01234567890_FPR01.xml", fattura);
    const fs::path stampa = d.p / "stampa.pdf";

    // When the handler's dialog runs: its document's name kept, then the file printer
    // with `file` taken, or cancelled when `file` is empty.
    std::vector<std::string> chiesti;
    const auto prossimo = [&chiesti](std::string file) {
        QTimer::singleShot(0, [&chiesti, file] {
            auto* q = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!q) return;
            chiesti.push_back(q->printer()->docName().toStdString());
            if (file.empty()) return q->reject();
            zel::testing::ChooseFilePrinter(*q, QString::fromStdString(file));
            q->accept();
        });
    };
    {
        TApplication app;
        zel::testing::QtTestPlatform platform{app};
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
        zelvora::RegistraFinestreFE();
        zelvora::TFormFEView* f = zelvora::ApriFEView(
            zelvora::TRZelSdiXmlPath::Create(zelvora::TEZelSdiXmlType::DocOut, fattura.string(), ""));
        ASSERT_NE(f, nullptr);
        platform.ProcessEvents();

        prossimo("");
        f->BitBtnStampaClick();
        EXPECT_EQ(chiesti, std::vector<std::string>{"IT01234567890_FPR01.xml"});
        EXPECT_FALSE(fs::exists(stampa));

        prossimo(stampa.string());
        f->BitBtnStampaClick();
        EXPECT_EQ(chiesti.size(), 2u);
        const std::string testo = zel::testing::TestoPdf(stampa);
        EXPECT_NE(testo.find("SOCIETA' ALPHA SRL"), std::string::npos) << testo;
        EXPECT_NE(testo.find("DESCRIZIONE DELLA FORNITURA"), std::string::npos) << testo;

        f->Close();
        platform.ProcessEvents();
    }
    zelvora::TZelForm::Rilascia();
}

}  // namespace
