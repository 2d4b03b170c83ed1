// "Invio / Ricezione documenti" opened through the window registry on a copy of
// the template company: the three lists with their states as the user reads them,
// the refresh a push asks for, and what a click on a missing file says.
#include <gtest/gtest.h>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/windows/U_FinestreDocumento.h"
#include "app/einvoice/windows/U_InviaRicevi.h"
#include "app/records/testing/Fixture.h"
#include "platform/ui/Headless.h"

namespace zelvora {
namespace {

using namespace zel::ui;

class Avvisi : public IModalRunner {
public:
    void RunModal(TForm& form) override {
        if (auto* d = dynamic_cast<TMsgDlg*>(&form)) testi.push_back(d->Msg->Caption());
        forme.push_back(dynamic_cast<TFTrascinaFile*>(&form) ? "TFTrascinaFile" : form.Name());
        form.SetModalResult(mrOk);
    }
    void EndModal(TForm&) override {}
    std::vector<std::string> testi, forme;
};

class FInviaRiceviTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        TZelForm::Rilascia();
        app.SetModalRunner(avvisi);
        Esegui({"INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO) VALUES (9001, 'Vendite', 2)",
                "UPDATE OR INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, COD_TD) VALUES (9001, 'Fattura', 2, "
                "'TD01') MATCHING (ID_NOMEDOC)",
                "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC) VALUES (9001, 9001)",
                "INSERT INTO PN (ID_PN, ID_DOC, RIVA, NREG, NDOCALFA, DATDOC) VALUES (9001, 9001, 9001, 1, '1', '2026-03-11')",
                "INSERT INTO PN (ID_PN, RIVA, NREG, NDOCALFA, DATDOC, STATOSDI, NOMEFILESDI) VALUES (9002, 9001, 2, '2', "
                "'2026-03-12', 2, 'IT01234567890_00002.xml')",
                "INSERT INTO SDI (ID_SDI, DATASDI, DATDOC, NDOC, FORNITORE, STATOSDI, NOMEFILESDI, NOMEFILENORM) VALUES "
                "(1, '2026-03-15 10:00:00', '2026-03-01', 'A-1', 'ALFA SRL', 2, 'IT1_1.xml', 'IT1_1#1/IT1_1#0.zel.xml')",
                "INSERT INTO SDIAUTO (ID_SDIAUTO, NDOC, DATDOC, STATOSDI, NOMEFILESDI) VALUES (1, 'AUTO-1', '2026-03-05', 3, "
                "'IT01234567890_00003.xml')"});
        TAmbienteInviaRicevi a;
        a.Dati = &dati;
        a.CartellaImg = [this] { return Company().Folder().string() + "/Img/"; };
        a.Esercizio = [] { return TEsercizioFE{zel::EncodeDate(2026, 1, 1), zel::EncodeDate(2026, 12, 31)}; };
        a.Oggi = [] { return zel::EncodeDate(2026, 3, 20); };
        ImpostaAmbienteInviaRicevi(a);
        RegistraFinestraInviaRicevi();
    }
    void TearDown() override {
        RimuoviFinestra("TFInviaRicevi");
        TZelForm::Rilascia();
        ImpostaAmbienteInviaRicevi({});
        RecordTest::TearDown();
    }
    static int Colonna(TDBGrid* g, const std::string& campo) {
        for (int i = 0; i < g->ColumnCount(); ++i)
            if (g->Columns(i).FieldName == campo) return i;
        return -1;
    }
    TApplication app;
    std::shared_ptr<Avvisi> avvisi = std::make_shared<Avvisi>();
};

TEST_F(FInviaRiceviTest, TheDeskListsSentReceivedAndSelfInvoicesAndFollowsThePushes) {
    auto* f = dynamic_cast<TFInviaRicevi*>(CreaFinestraUnaVolta("TFInviaRicevi"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FInviaRicevi(), f);
    EXPECT_EQ(f->Caption(), "Invio / Ricezione documenti");
    ASSERT_EQ(f->GridVen->RowCount(), 2);
    const int stato = Colonna(f->GridVen, "STATOSDI");
    // Not sent, nine days old: orange.
    EXPECT_EQ(f->GridVen->CellText(0, stato), "Non inviato (!!)");
    EXPECT_EQ(f->GridVen->CellText(1, stato), "Approvato");
    ASSERT_EQ(f->GridAcq->RowCount(), 1);
    EXPECT_EQ(f->GridAcq->CellText(0, Colonna(f->GridAcq, "FORNITORE")), "ALFA SRL");
    ASSERT_EQ(f->grdAuto->RowCount(), 1);
    EXPECT_EQ(f->grdAuto->CellText(0, Colonna(f->grdAuto, "STATOSDI")), "Respinto");

    // A receipt moved the state: the refresh the push asks for shows it.
    Esegui({"UPDATE PN SET STATOSDI = 8 WHERE ID_PN = 9002"});
    f->GridRefreshVen();
    EXPECT_EQ(f->GridVen->CellText(1, stato), "In elaborazione da SDI");

    // New entries come selected for the export: a click drops one, the list's menu all.
    const int esportato = Colonna(f->GridVen, "ESPORTATO");
    EXPECT_EQ(f->GridVen->CellText(0, esportato), "Selezionato per esportazione");
    EXPECT_TRUE(f->BtnEX->Enabled());
    f->GridVen->UserCellClick(0, esportato);
    EXPECT_EQ(f->GridVen->CellText(0, esportato), "");
    EXPECT_EQ(f->GridVen->CellText(1, esportato), "Selezionato per esportazione");
    f->EspVenNessunaClick();
    EXPECT_EQ(f->GridVen->CellText(1, esportato), "");
    EXPECT_FALSE(f->BtnEX->Enabled());
    f->GridVen->UserCellClick(0, esportato);
    EXPECT_EQ(f->GridVen->CellText(0, esportato), "Selezionato per esportazione");

    // The received invoice's file is not there.
    f->BotRicevuteclick();
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagAcq);
    ScriptedDialogPort().Answer(mrOk);
    f->GridAcq->UserCellClick(0, Colonna(f->GridAcq, "NOMEFILESDI"));
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Il file XML non è archiviato.");
    // "Stato" of the unsent invoice asks to send it (files may be dropped on the
    // question) and hands it to the editor's sending, which says why it cannot here.
    f->BotInviateclick();
    const int modali = static_cast<int>(avvisi->forme.size());
    ScriptedDialogPort().Answer(mrOk);
    f->GridVen->UserCellClick(0, stato);
    ASSERT_EQ(static_cast<int>(avvisi->forme.size()), modali + 1);
    EXPECT_EQ(avvisi->forme.back(), "TFTrascinaFile");
    EXPECT_FALSE(ScriptedDialogPort().Last().request.text.empty());
    EXPECT_EQ(Intero("SELECT COALESCE(STATOSDI, 0) FROM PN WHERE ID_PN = 9001"), 0);
    // A failed hand-over is offered again; an invoice the SdI has is not.
    Esegui({"UPDATE PN SET STATOSDI = 10 WHERE ID_PN = 9001"});
    f->GridRefreshVen();
    ScriptedDialogPort().Answer(mrOk);
    f->GridVen->UserCellClick(0, stato);
    ASSERT_EQ(static_cast<int>(avvisi->forme.size()), modali + 2);
    Esegui({"UPDATE PN SET STATOSDI = 2 WHERE ID_PN = 9001"});
    f->GridRefreshVen();
    f->GridVen->UserCellClick(0, stato);
    EXPECT_EQ(static_cast<int>(avvisi->forme.size()), modali + 2);
    f->Close();
    EXPECT_EQ(FInviaRicevi(), nullptr);
}

}  // namespace
}  // namespace zelvora
