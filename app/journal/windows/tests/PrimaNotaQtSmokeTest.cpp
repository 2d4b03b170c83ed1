// The journal-entry window through the Qt backend on the offscreen platform,
// opened as the dispatcher opens "FPrimaNota" (the window registry by class
// name) on a template copy: a sales invoice is entered through the header, the
// VAT slots and the line grid, saved, shown again, and a screenshot is saved
// beside the test executable.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTableView>
#include <QtTest/QTest>
#include <cstdlib>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/testing/FixtureMultipla.h"
#include "app/journal/testing/FixturePN.h"
#include "app/journal/windows/U_FPnVeloce.h"
#include "app/journal/windows/U_PN.h"
#include "app/journal/windows/U_PnMultipleFinestra.h"
#include "app/records/windows/U_RicercaPop.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "platform/ui-qt/QtPlatform.h"
#include "testing/qt/QtTestPlatform.h"

using namespace zel::ui;

namespace zelvora::test {
namespace {

class PrimaNotaQt : public JournalTest {};

TEST_F(PrimaNotaQt, ASalesInvoiceIsEnteredSavedAndShownInTheEntryWindow) {
    Esegui({"Update APP Set PER_PN = 7 Where ID = 1"});
    std::vector<std::string> dialoghi;
    TApplication app;
    zel::testing::QtTestPlatform platform{app};
    app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
    // The shared window part (searches, the padlock's pictures), as the program creates it.
    TRicercheDiProva ricerche(dati, app, Company().DataRoot().string() + "/");
    TAmbientePrimaNota a;
    a.Record = amb;
    a.Dialoghi.Avviso = [&](const std::string& t) { dialoghi.push_back(t); };
    a.Dialoghi.Domanda = [&](const std::string& t, const std::string&, const std::string&) {
        dialoghi.push_back(t);
        return true;
    };
    a.Impostazioni = [this] {
        TImpostazioniPN imp;
        Lettura(dati, [&](zel::db::Transaction& tr) { imp.PotereBlocco = PotereBloccoPN(tr); });
        return imp;
    };
    ImpostaAmbientePrimaNota(a);
    RegistraFinestrePrimaNota();

    auto* f = dynamic_cast<TFPrimaNota*>(CreaFinestraUnaVolta("TFPrimaNota"));
    ASSERT_NE(f, nullptr);
    f->Show();
    platform.ProcessEvents();
    f->NuovoClick();
    int vendita = -1;
    for (int i = 0; i < f->cxDESCON->Items().Count(); ++i)
        if (f->cxDESCON->Items()[i] == "Fattura di vendita") vendita = i;
    ASSERT_GE(vendita, 0);
    f->cxDESCON->UserSelect(vendita);
    EXPECT_EQ(f->REGISTRO_IVA->Caption(), "Registro IVA vendite");
    f->DATREG->SetText("05/03/2024");
    f->NDOCALFA->SetText("18/A");
    f->DATDOC->SetText("05/03/2024");
    f->NSOGG->SetText("7");
    f->NSOGGExit();
    EXPECT_EQ(f->SOGGETTO->Caption(), "Rossi");
    f->Pagamento->SetText("1");
    f->PagamentoExit();
    f->RegistroIvaClick();
    ASSERT_TRUE(f->PanReiv->Visible());
    {
        // Typed key by key in the taxable amount's cell, the thousands-separator
        // key gives the decimal separator.
        platform.ProcessEvents();
        auto* tv = qobject_cast<QTableView*>(platform.WidgetFor(*f->GrReiv));
        ASSERT_NE(tv, nullptr);
        platform.WidgetFor(*f)->activateWindow();
        f->GrReiv->SetFocus();
        f->GrReiv->SetSelectedIndex(1);
        platform.ProcessEvents();
        const QModelIndex cella = tv->model()->index(0, 1);
        tv->setCurrentIndex(cella);
        tv->edit(cella);
        platform.ProcessEvents();
        auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(line, nullptr);
        line->clear();
        QTest::keyClicks(line, "1.5");
        EXPECT_EQ(line->text().toStdString(), "1,5");
        // Committed as the view does when the cell is left.
        QMetaObject::invokeMethod(tv, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, line));
        platform.ProcessEvents();
        EXPECT_EQ(f->GrReiv->CellText(0, 1), "1,50");
    }
    // The taxable amount typed in the first slot.
    ASSERT_TRUE(f->GrReiv->UserEditCell(0, 1, "100"));
    f->OkIvaClick();
    EXPECT_EQ(f->GrPNCONT->RowCount(), 3);
    EXPECT_EQ(f->GrPNCONT->FooterText(2), f->GrPNCONT->FooterText(3));
    f->SalvaClick();
    for (const std::string& t : dialoghi) ADD_FAILURE() << t;
    ASSERT_EQ(f->Editor().Stato, TPrimaNota::TStato::stBrowse);
    const int id = f->Editor().PN().Pn.ID_PN();
    ASSERT_GT(id, 0);
    EXPECT_EQ(Valuta("Select Sum(CIFRA) From PNCONT Where DARAV = 'D' And ID_PN = " + std::to_string(id)), C("122"));
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where ID_PN = " + std::to_string(id)), 1);
    EXPECT_EQ(f->NREG->Text(), std::to_string(Intero("Select NREG From PN Where ID_PN = " + std::to_string(id))));

    // Shown again as any window opens an entry here, on its VAT page.
    f->Apri(id);
    f->BRivaClick();
    EXPECT_EQ(f->greiv->RowCount(), 1);
    f->BPnClick();
    platform.ProcessEvents();
    const std::string png = std::string(ZEL_JOURNAL_ARTIFACT_DIR) + "/primanota_FPrimaNota.png";
    zel::ui::qt::GrabToPng(platform, *f, png);
    EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
    EXPECT_EQ(CreaFinestraUnaVolta("TFPrimaNota"), f);

    // The template's quick-entry causal opens the quick entry, whose "Ok" fills the entry.
    f->Close();
    app.ProcessPosted();
    f = dynamic_cast<TFPrimaNota*>(CreaFinestraUnaVolta("TFPrimaNota"));
    ASSERT_NE(f, nullptr);
    f->Show();
    f->NuovoClick();
    int rapido = -1;
    for (int i = 0; i < f->cxDESCON->Items().Count(); ++i)
        if (f->cxDESCON->Items()[i] == "Fattura di acquisto veloce") rapido = i;
    ASSERT_GE(rapido, 0);
    f->DATREG->SetText("06/03/2024");
    f->DATREGExit();
    f->cxDESCON->UserSelect(rapido);
    ASSERT_NE(FPnVeloce, nullptr);
    EXPECT_EQ(FPnVeloce->NPROT->Text(), "41");
    FPnVeloce->ID_FOR->SetText("9");
    FPnVeloce->FornitoreExit();
    EXPECT_EQ(FPnVeloce->FORNITORE->Caption(), "Bianchi");
    FPnVeloce->NDOCALFA->SetText("F/12");
    FPnVeloce->DATDOC->SetText("06/03/2024");
    FPnVeloce->DATDOCExit();
    ASSERT_TRUE(FPnVeloce->GrPNCONT->UserEditCell(0, 3, "100"));
    EXPECT_EQ(FPnVeloce->GrSCADFA->RowCount(), 1);
    platform.ProcessEvents();
    const std::string pngVeloce = std::string(ZEL_JOURNAL_ARTIFACT_DIR) + "/primanota_FPnVeloce.png";
    zel::ui::qt::GrabToPng(platform, *FPnVeloce, pngVeloce);
    EXPECT_FALSE(QImage(QString::fromStdString(pngVeloce)).isNull());
    FPnVeloce->cxOKClick();
    app.ProcessPosted();
    EXPECT_EQ(FPnVeloce, nullptr);
    EXPECT_EQ(f->GrPNCONT->RowCount(), 3);
    f->SalvaClick();
    for (const std::string& t : dialoghi) ADD_FAILURE() << t;
    EXPECT_EQ(Intero("Select Count(*) From PN Where NPROT = 41 And NSOGG = 9"), 1);
    dialoghi.clear();
    // The protocol changed by hand, after the question, reaches the entry and its due dates.
    f->ModificaClick();
    f->NPROTDblClick();
    ASSERT_EQ(dialoghi, std::vector<std::string>{"Cambiare il n° di protocollo?"});
    EXPECT_FALSE(f->NPROT->ReadOnly());
    f->NPROT->SetText("40");
    f->NPROTExit();
    EXPECT_TRUE(f->NPROT->ReadOnly());
    f->SalvaClick();
    EXPECT_EQ(Intero("Select Count(*) From PN Where NPROT = 40 And NSOGG = 9"), 1);
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where NPROT = 40"), 1);
    EXPECT_EQ(Intero("Select NPROT From REGISTRI_IVA Where ID_REG = 2"), 42);
    f->Close();
    app.ProcessPosted();
}

// The supplier's name typed in its cell of the multiple-entry window and Enter drop
// down the supplier search on it; the keys after it belong to the search (Down into
// its results, Down to the next, Enter takes it), not to the grid of values under it.
TEST_F(PrimaNotaQt, TheSupplierSearchOfTheMultipleEntryWindowTakesTheKeysTypedAfterIt) {
    Esegui(AutomatismoDiProva());
    Esegui({"UPDATE FORN SET URAG = 'BIANCHI', D = 0 WHERE ID_FOR = 9",
            "INSERT INTO FORN (ID_FOR, RAG, URAG, CCON, D) VALUES (19, 'Bianchetti', 'BIANCHETTI', '7000000019', 0)",
            "INSERT INTO FORN (ID_FOR, RAG, URAG, CCON, D) VALUES (29, 'Verdi', 'VERDI', '7000000029', 0)"});
    TApplication app;
    zel::testing::QtTestPlatform platform{app};
    app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
    TAmbientePrimaNota a;
    a.Record = amb;
    std::vector<std::string> dialoghi;
    a.Dialoghi.Avviso = [&](const std::string& t) { dialoghi.push_back(t); };
    ImpostaAmbientePrimaNota(a);
    RegistraFinestrePrimaNota();
    auto* m = dynamic_cast<TFPnMultiple*>(CreaFinestraUnaVolta("TFPnMultiple"));
    ASSERT_NE(m, nullptr);
    m->SetID_CAUS(901);
    m->Show();
    platform.ProcessEvents();
    zel::db::Dataset& d = *m->DsDati->DataSet();
    ASSERT_GE(d.RecordCount(), 3);
    d.First();
    platform.WidgetFor(*m)->activateWindow();
    m->GrDati->SetFocus();
    m->GrDati->SetSelectedIndex(1);
    platform.ProcessEvents();
    auto* tv = qobject_cast<QTableView*>(platform.WidgetFor(*m->GrDati));
    ASSERT_NE(tv, nullptr);
    QTest::keyClicks(tv, "b");
    platform.ProcessEvents();
    TCustomPopupEdit* e = m->GrDati->CellEditor();
    ASSERT_NE(e, nullptr);
    auto* line = platform.WidgetFor(*e)->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, "ianch");
    QWindow* finestra = platform.WidgetFor(*m)->windowHandle();
    QTest::keyClick(finestra, Qt::Key_Return);
    platform.ProcessEvents();
    ASSERT_TRUE(e->DroppedDown());
    TPannelloRicerca* p = m->RicercaSoggetti(1);
    ASSERT_EQ(p->innerGrid->RowCount(), 2);  // Bianchetti, Bianchi
    QTest::keyClick(finestra, Qt::Key_Down);
    platform.ProcessEvents();
    EXPECT_EQ(m->ActiveControl(), p->innerGrid);
    QTest::keyClick(finestra, Qt::Key_Down);
    QTest::keyClick(finestra, Qt::Key_Return);
    platform.ProcessEvents();
    EXPECT_FALSE(e->DroppedDown());
    EXPECT_EQ(d.RecNo(), 1) << "the values' grid stayed on the supplier's row";
    EXPECT_EQ(d.FieldByName("VALORE").AsString(), "9");
    EXPECT_EQ(d.FieldByName("NOME").AsString(), "Bianchi");
    for (const std::string& t : dialoghi) ADD_FAILURE() << t;
    m->Close();
    app.ProcessPosted();
}

}  // namespace
}  // namespace zelvora::test
