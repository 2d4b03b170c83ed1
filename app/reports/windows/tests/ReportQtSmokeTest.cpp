// The print window and the preview through the Qt backend on the offscreen
// platform, on a company copied from the template: the print window lists the
// area's templates, "Video" previews the chosen one with the caller's variables
// through the program's report host, and screenshots of both are saved beside the
// test executable.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <optional>

#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_Anteprima.h"
#include "app/reports/windows/U_Designer.h"
#include "app/reports/windows/U_IndyMail.h"
#include "app/reports/windows/U_Stampa.h"
#include "app/reports/windows/U_TuttiReport.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/reports/windows/U_FinestreReport.h"
#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "testing/qt/QtTestPlatform.h"
#include "CartellaProgramma.h"

namespace fs = std::filesystem;
using namespace zel::ui;

// One program instance is driven through a chain of windows, and later steps rest on what earlier
// ones left behind. The print window opens a preview, the preview opens a mail, and the designer
// then edits the same Fattura.zrp that the preview came from. The ports given to the report host
// lead back into the test: warnings collect in `avvisi`, and the newest preview is kept in
// `anteprima`. Windows are closed first and the posted work run after, before anything checks that
// they are gone. The report module is a local published by pointer, so it is withdrawn before the
// scope ends.
TEST(ReportQt, PrintWindowListsTheAreaAndPreviewsTheInvoice) {
    zel::testing::CompanyCopy azienda({0});
    const fs::path report = azienda.DataRoot() / "Report";
    fs::create_directories(report / "01-Vendite");
    fs::create_directories(report / "02-Acquisti");
    fs::copy_file(fs::path(ZEL_REPORTS_DATA_DIR) / "02-Fatture" / "Fattura.zrp", report / "01-Vendite" / "Fattura.zrp");
    fs::copy_file(fs::path(ZEL_REPORTS_DATA_DIR) / "00-Documenti di trasporto" / "DDT.zrp", report / "01-Vendite" / "DDT.zrp");
    {
        // The connection, the application and its windows live in an inner scope, so they are
        // destroyed before `azienda`, whose files they use.
        zelvora::TSQLConnection dati;
        dati.SetDatabase(azienda.Params(0).database);
        {
            // The rows are committed in a short transaction of their own, so that the transactions
            // opened later can see them. Document 7 is the one the print window is asked for
            // below.
            zelvora::TTransazioneDati t(dati);
            t.Tr().Execute("INSERT INTO CCC (ID_CLI, RAG, INDI, CAP, LOCALITA, PROV) VALUES (1, 'Rossi Mario', 'Via Po 2', '10100', 'Torino', 'TO')");
            t.Tr().Execute("INSERT INTO DOCMAST (ID_DOC, ID_CLI, NUMDOC, DATDOC, TOTIMPONIBILE, TOTIVA, TOTALEFATTURA) VALUES (7, 1, 12, '2026-03-15', 100, 22, 122)");
            t.Tr().Execute("INSERT INTO DOCDET (ID_DOCDET, ID_DOC, MEMO, QUANTITA, PREZZO, IMPONIBILE, IMPORTO) VALUES (1, 7, 'Consulenza', 1, 100, 100, 100)");
            t.Commit();
        }
        // Locals go in reverse order: `modulo` is destroyed before `app`, and `app` before `dati`.
        // Windows that still need the module must therefore be closed by hand at the end of the
        // test.
        TApplication app;
        zelvora::prova::ProgrammaDiProva(azienda.DataRoot(), app);
        zel::testing::QtTestPlatform platform{app};
        // Fixed metrics keep window placement and the screenshots independent of the machine's
        // display.
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
        std::vector<std::string> avvisi;
        zelvora::TModuloReport modulo;
        modulo.Amb.Dati = &dati;
        zelvora::TDatiReport dr;
        dr.Azienda = {{"Ragione sociale", "Figli d'Italia"}, {"Indirizzo", "Via Roma 1"}};
        // The folder is handed over as a string that ends with its slash.
        dr.ReportDir = report.string() + "/";
        zelvora::TRepView::Porte porte;
        porte.Avviso = [&](const std::string& t) { avvisi.push_back(t); };
        // Captured by reference and overwritten at each preview, so it points to the latest one.
        // It must outlive the ports that write to it.
        zelvora::TFAnteprima* anteprima = nullptr;
        porte.Anteprima = [&](std::shared_ptr<zel::report::PreparedReport> p, const zelvora::TOpzioniAnteprima& o) {
            anteprima = zelvora::ApriAnteprima(std::move(p), o);
        };
        porte.Designer = [](std::shared_ptr<zel::report::Template> t, const std::string& path) {
            zelvora::ApriDesigner(std::move(t), path);
        };
        // `dr` is captured by value: a change to it after this line would not reach the report
        // host.
        modulo.RepView = std::make_unique<zelvora::TRepView>(modulo.Amb, [dr] { return dr; }, porte);
        zelvora::ImpostaModuloReport(&modulo);

        // The area code "01" selects the folder "01-Vendite" by its prefix, so the empty
        // "02-Acquisti" adds nothing to the list. The caller's variables are passed as
        // "name=value" strings.
        zelvora::TFStampa* f = zelvora::ApriStampa("01", "Report documenti", {"ID_DOC=7"});
        platform.ProcessEvents();
        ASSERT_EQ(f->ListaReport->Items().Count(), 2);
        // DDT.zrp was copied last but is listed first: the list is sorted by name, and index 1 is
        // therefore Fattura.zrp.
        EXPECT_EQ(f->ListaReport->Items()[0], "DDT.zrp");
        EXPECT_EQ(zelvora::ApriStampa("01", "Report documenti"), f);  // one window per caption
        const std::string dir = ZEL_REPORTS_ARTIFACT_DIR;
        zel::ui::qt::GrabToPng(platform, *f, dir + "/report_FStampa.png");
        // QImage is null both when the file is missing and when it can't be decoded, so this
        // covers the writing and the content.
        EXPECT_FALSE(QImage(QString::fromStdString(dir + "/report_FStampa.png")).isNull());

        f->ListaReport->UserSelect(1);  // Fattura.zrp
        f->BtnVideo->Click();
        platform.ProcessEvents();
        // On failure the latest warning is printed, as it usually tells why no preview was opened.
        // The empty case is kept apart because back() needs at least one element.
        ASSERT_NE(anteprima, nullptr) << (avvisi.empty() ? "" : avvisi.back());
        EXPECT_EQ(anteprima->LabPagina->Caption(), "Pagina 1 di 1");
        EXPECT_FALSE(anteprima->Pagina->Picture().Empty());
        // The new size is laid out by the event processing that follows, before the picture is
        // taken.
        anteprima->SetBounds(0, 0, 700, 960);
        platform.ProcessEvents();
        zel::ui::qt::GrabToPng(platform, *anteprima, dir + "/report_FAnteprima.png");
        EXPECT_FALSE(QImage(QString::fromStdString(dir + "/report_FAnteprima.png")).isNull());

        // "E-mail" attaches the pages as a PDF to a new mail; the file goes with the window.
        modulo.ScambioDir = azienda.DataRoot().string();
        // The attachment takes the template's name with the extension PDF, in the exchange folder
        // set just above: Fattura.zrp gives Fattura.PDF. The folder must be set before the click.
        anteprima->BtnMail->Click();
        const fs::path allegato = azienda.DataRoot() / "Fattura.PDF";
        EXPECT_TRUE(fs::exists(allegato));
        // The mail window is reachable only through the application's components, so it is found
        // by its type. The count is read again at each turn, which keeps the loop in range if
        // cancelling shortens the list.
        for (int i = 0; i < app.ComponentCount(); ++i)
            if (auto* m = dynamic_cast<zelvora::TFIndyMail*>(app.Components(i))) {
                EXPECT_EQ(m->cxAllegati->Items()[0], allegato.string());
                platform.ProcessEvents();
                zel::ui::qt::GrabToPng(platform, *m, dir + "/report_FIndyMail.png");
                m->AnnullaClick();
            }
        // The file is expected to be gone only after the posted work has run, not right after the
        // cancel.
        app.ProcessPosted();
        EXPECT_FALSE(fs::exists(allegato));

        // "Modifica": the fiscal-print warning, then the designer; an edited text is
        // applied to the preview and saved without connection parameters.
        f->BtnDesigner->Click();
        ASSERT_FALSE(avvisi.empty());
        // rfind with position 0 can match only at the start, so this is a "begins with" test that
        // leaves the rest of the warning free.
        EXPECT_EQ(avvisi.back().rfind("Questa è una stampa fiscale", 0), 0u);
        zelvora::TFDesigner* d = nullptr;
        // The designer is opened through a port that returns nothing, so it too is looked up by
        // type among the components.
        for (int i = 0; i < app.ComponentCount(); ++i)
            if (auto* x = dynamic_cast<zelvora::TFDesigner*>(app.Components(i))) d = x;
        ASSERT_NE(d, nullptr);
        // -1 stands for "not found" and is caught by the assertion after the loop. The list is
        // searched by text, so the test doesn't depend on the object's position in the template.
        int titolo = -1;
        for (int i = 0; i < d->ListaOggetti->Items().Count(); ++i)
            if (d->ListaOggetti->Items()[i].find("[Ragione sociale]") != std::string::npos) titolo = i;
        ASSERT_GE(titolo, 0);
        d->ListaOggetti->UserSelect(titolo);
        EXPECT_EQ(d->cxTesto->Text(), "[Ragione sociale]");
        d->cxTesto->SetText("[Ragione sociale] - copia");
        d->cxX->SetText("40");
        // The typed text and position are checked on the object only after Applica.
        d->BtnApplica->Click();
        EXPECT_EQ(d->Selezionato()->x, 40);
        EXPECT_FALSE(d->Anteprima->Picture().Empty());

        // "Totale documento" picked on the preview with the mouse (another object
        // selected in the list before) and dragged 30 points right.
        d->SetBounds(0, 0, 1000, 800);
        platform.ProcessEvents();
        zel::ui::qt::GrabToPng(platform, *d, dir + "/report_FDesigner.png");
        int totale = -1;
        for (int i = 0; i < d->ListaOggetti->Items().Count(); ++i)
            if (d->ListaOggetti->Items()[i].find("Totale documento") != std::string::npos) totale = i;
        ASSERT_GE(totale, 0);
        // Selected only to get hold of its object. The title is then selected again, so that the
        // click further down really has to change the selection.
        d->ListaOggetti->UserSelect(totale);
        zel::report::ReportObject* oggetto = d->Selezionato();
        d->ListaOggetti->UserSelect(titolo);
        // The template object says what to draw, the placed item where it landed on the page;
        // `style` links the item back to its object. The pointer refers to an element of the
        // designer's page, so it is used only before the drag.
        const zel::report::PlacedItem* posto = nullptr;
        for (const auto& it : d->Pagina())
            if (it.style == oggetto) posto = &it;
        ASSERT_NE(posto, nullptr);
        // PuntoPagina goes from a pixel to a page point, and the test needs the opposite, so it
        // tries the pixels until one falls within 0.5 of the target. The target lies 5 inside the
        // left edge at half height: an item at x 100, y 200, height 20 gives (105, 210). Pixels
        // with no page point yield an empty optional and are passed over, and `!sopra` ends both
        // loops at the first hit.
        std::optional<QPoint> sopra;
        for (int y = 0; y < d->Anteprima->Height() && !sopra; ++y)
            for (int x = 0; x < d->Anteprima->Width() && !sopra; ++x)
                if (auto mm = d->PuntoPagina(x, y); mm && std::abs(mm->first - (posto->x + 5)) < 0.5 &&
                                                    std::abs(mm->second - (posto->y + posto->h / 2)) < 0.5)
                    sopra = QPoint(x, y);
        ASSERT_TRUE(sopra.has_value());
        QWidget* w = platform.WidgetFor(*d->Anteprima);
        ASSERT_NE(w, nullptr);
        // Qt wants the button that changed and the buttons held as two separate arguments. A move
        // changes none, so it passes NoButton while `tasti` still reports the left one as held; a
        // release names the left button with none held. sendEvent delivers at once, so the result
        // can be checked on the next line.
        auto mouse = [&](QEvent::Type tipo, QPoint p, Qt::MouseButtons tasti) {
            QMouseEvent e(tipo, QPointF(p), w->mapToGlobal(QPointF(p)), tipo == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          tasti, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &e);
        };
        const double x0 = oggetto->x;
        // Thirty widget pixels are not thirty page units, as the preview is scaled. The expected
        // shift is measured with the designer's own mapping, before the drag starts.
        const auto mm0 = d->PuntoPagina(sopra->x(), sopra->y());
        const auto mm1 = d->PuntoPagina(sopra->x() + 30, sopra->y());
        ASSERT_TRUE(mm0 && mm1);
        mouse(QEvent::MouseButtonPress, *sopra, Qt::LeftButton);
        EXPECT_EQ(d->Selezionato(), oggetto);  // picked by clicking it
        mouse(QEvent::MouseMove, *sopra + QPoint(15, 0), Qt::LeftButton);
        // The move stops at 15 pixels and the release comes at 30. The expected shift is the full
        // 30, so the release position has to count as well.
        mouse(QEvent::MouseButtonRelease, *sopra + QPoint(30, 0), Qt::NoButton);
        EXPECT_NEAR(oggetto->x, x0 + (mm1->first - mm0->first), 0.1);
        EXPECT_NEAR(std::stod(d->cxX->Text()), oggetto->x, 1e-9);  // the properties follow the drag
        // Released: a move of the pointer no longer drags.
        const double x1 = oggetto->x;
        mouse(QEvent::MouseMove, *sopra + QPoint(60, 0), Qt::NoButton);
        EXPECT_EQ(oggetto->x, x1);

        // A band's line selects the band: its height is edited.
        int intestazione = -1;
        for (int i = 0; i < d->ListaOggetti->Items().Count(); ++i)
            if (d->ListaOggetti->Items()[i] == "[Intestazione pagina]") intestazione = i;
        ASSERT_GE(intestazione, 0);
        d->ListaOggetti->UserSelect(intestazione);
        // With a band selected there is no selected object: Selezionato is null and
        // BandaSelezionata gives the band. Code that reads the selection has to handle both cases.
        EXPECT_EQ(d->Selezionato(), nullptr);
        EXPECT_EQ(d->cxH->Text(), "30");
        EXPECT_FALSE(d->cxTesto->Enabled());
        d->cxH->SetText("40");
        d->BtnApplica->Click();
        EXPECT_EQ(d->BandaSelezionata()->height, 40);
        d->SalvaClick();
        // The template is read back from disk, so the checks below concern what was saved and not
        // the designer's memory.
        auto salvato = zel::report::LoadTemplateFile((report / "01-Vendite" / "Fattura.zrp").string());
        EXPECT_EQ(*salvato.FindVariable("DbParam"), "''");
        EXPECT_EQ(salvato.description, "01-Vendite");
        // The template is turned back into text and searched, which finds the edited title without
        // walking through bands and objects.
        EXPECT_NE(zel::report::SaveTemplate(salvato).find("[Ragione sociale] - copia"), std::string::npos);
        for (const auto& b : salvato.pageBands)
            if (b.kind == zel::report::Band::Kind::PageHeader) EXPECT_EQ(b.height, 40);
        d->Close();
        app.ProcessPosted();

        // The catalogue lists the areas only; the user's expand reads the templates of
        // "01-Vendite" (an empty area shows nothing to open), and the "Video" button
        // inside the "DDT.zrp" row previews that template.
        zelvora::RegistraFinestreReport();
        // The window is created from its class name, so the registration above has to come first.
        auto* catalogo = dynamic_cast<zelvora::TFTuttiReport*>(zelvora::CreaFinestraUnaVolta("TFTuttiReport"));
        ASSERT_NE(catalogo, nullptr);
        catalogo->Show();
        platform.ProcessEvents();
        auto* albero = qobject_cast<QTreeWidget*>(platform.WidgetFor(*catalogo->Albero));
        ASSERT_NE(albero, nullptr);
        ASSERT_EQ(albero->topLevelItemCount(), 2);
        QTreeWidgetItem* vendite = albero->topLevelItem(0);
        // Before the expansion the area has no child rows, yet it shows the expand indicator,
        // because the templates are read on demand. The empty area must not show it.
        EXPECT_EQ(vendite->childCount(), 0);
        EXPECT_EQ(vendite->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        EXPECT_NE(albero->topLevelItem(1)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        albero->expandItem(vendite);
        platform.ProcessEvents();
        // The item is fetched again, since filling the area may have rebuilt the tree's rows.
        vendite = albero->topLevelItem(0);
        ASSERT_EQ(vendite->childCount(), 2);
        EXPECT_EQ(vendite->child(0)->text(0), "DDT.zrp");
        zel::ui::qt::GrabToPng(platform, *catalogo, dir + "/report_FTuttiReport.png");
        QWidget* cella = albero->itemWidget(vendite->child(0), 0);
        ASSERT_NE(cella, nullptr);
        auto* video = cella->findChild<QToolButton*>("Video");
        ASSERT_NE(video, nullptr);
        // The first preview is set aside and the variable cleared, so that a non-null value
        // afterwards can come only from this click.
        zelvora::TFAnteprima* prima = anteprima;
        anteprima = nullptr;
        video->click();
        platform.ProcessEvents();
        ASSERT_NE(anteprima, nullptr) << (avvisi.empty() ? "" : avvisi.back());
        EXPECT_EQ(catalogo->ReportPath(), (report / "01-Vendite" / "DDT.zrp").string());
        anteprima->Close();
        catalogo->Close();
        app.ProcessPosted();
        // The first preview is still open; it is put back so that the closing steps below reach
        // it.
        anteprima = prima;

        // An area without folder lists nothing; "Video" then asks to choose.
        zelvora::TFStampa* vuota = zelvora::ApriStampa("44", "Statistiche");
        EXPECT_EQ(vuota->ListaReport->Items().Count(), 0);
        anteprima->Close();
        vuota->Close();
        f->Close();
        app.ProcessPosted();
        // The module is withdrawn once the windows are closed and the posted work is done, and
        // before the local it points to is destroyed.
        zelvora::ImpostaModuloReport(nullptr);
        dati.Close();
    }
}
