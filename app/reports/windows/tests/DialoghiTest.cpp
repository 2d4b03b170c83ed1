// The shared small dialogs, headless, on a company copied from the template.
#include <gtest/gtest.h>

#include "app/core/windows/U_ZelFunctionFinestre.h"
#include "app/reports/U_DialoghiComuni.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_NotaCliente.h"
#include "app/reports/windows/U_NumScontrino.h"
#include "app/reports/windows/U_PivaPop.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;

// Drives three small dialogs against one company copy. The openers receive at most a customer id,
// never the connection, so a report module pointing at `dati` is registered before the first one
// is called. Results are read back from the database or from the returned structure, not from the
// controls.
TEST(Dialoghi, VatPopupNotePopupAndReceiptNumber) {
    zel::testing::CompanyCopy azienda({0});
    zelvora::TSQLConnection dati;
    dati.SetDatabase(azienda.Params(0).database);
    {
        zelvora::TTransazioneDati t(dati);
        // The doubled apostrophe is SQL's escape, so the stored name is the Figli d'Italia that
        // the popup must show.
        t.Tr().Execute("INSERT INTO CCC (ID_CLI, RAG, PIVA, CFIS) VALUES (9001, 'Figli d''Italia', '', '')");
        t.Commit();
    }
    TApplication app;
    // A modal form is answered by a queued step, so each Expect has to come before the call that
    // shows the form.
    auto runner = std::make_shared<ScriptedModalRunner>();
    app.SetModalRunner(runner);
    zelvora::TModuloReport modulo;
    modulo.Amb.Dati = &dati;
    zelvora::ImpostaModuloReport(&modulo);

    // A customer without VAT number nor fiscal code: EsistePiva opens the popup, which
    // stores the typed number normalised.
    runner->Expect([](TForm& form) {
        auto& p = dynamic_cast<zelvora::TFPivaPop&>(form);
        EXPECT_EQ(p.cxRag->Text(), "Figli d'Italia");
        p.cxPiva->SetText("01234567890");
        p.BtnOk->Click();
    });
    // The answer is false although the popup stores a number during this very call; only the next
    // call sees it and returns true.
    EXPECT_FALSE(zelvora::EsistePiva(dati.Connessione(), 9001, [](int id) { zelvora::ApriPivaPop(id); }));
    // Nothing pending means the step was consumed, so the popup did open and the checks inside the
    // lambda ran.
    EXPECT_EQ(runner->Pending(), 0);
    EXPECT_EQ(zelvora::LeggiPivaCliente(dati, 9001).PIVA, "IT  01234567890");
    EXPECT_TRUE(zelvora::EsistePiva(dati.Connessione(), 9001, [](int) { FAIL() << "popup again"; }));

    // The note popup stores its tick and text when it closes.
    zelvora::TFNotaCliente* n = zelvora::ApriNotaCliente(9001);
    n->cxVisualizza->SetChecked(true);
    n->cxNota->SetText("Pagamento anticipato");
    n->Close();
    app.ProcessPosted();
    auto nota = zelvora::LeggiNotaCliente(dati, 9001);
    EXPECT_TRUE(nota.Visualizza);
    EXPECT_EQ(nota.Nota, "Pagamento anticipato");

    runner->Expect([](TForm& form) {
        auto& s = dynamic_cast<zelvora::TFNumScontrino&>(form);
        // The blanks around the number are dropped and the date is read day first: 05/03/2026
        // comes back as 2026-03-05.
        s.cxNumero->SetText(" 1234 ");
        s.cxData->SetText("05/03/2026");
        form.SetModalResult(mrOk);
    });
    auto sc = zelvora::ChiediScontrino();
    EXPECT_EQ(sc.Numero, "1234");
    EXPECT_EQ(sc.Data, "2026-03-05");

    // `modulo` and `dati` are locals, so the registered pointer is cleared before either goes
    // away.
    zelvora::ImpostaModuloReport(nullptr);
    dati.Close();
}
