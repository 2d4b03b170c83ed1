#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "app/core/windows/WindowsForms.h"
#include "platform/ui/Headless.h"
#include "app/einvoice/windows/U_MsgDlgTD21.h"

using namespace zelvora;
using namespace zel::ui;

namespace {

TDocumentoFE DocumentoTD21() {
    TDocumentoFE d;
    d.COD_TD = "TD21";
    d.DATDOC = "2026-12-01";
    d.NDOC = "3";
    d.CCC_RAG = "BETA";
    d.CCC_PIVA = "09876543210";
    d.PAG_COD_MP = "MP05";
    TRigaFE l;
    l.ARTICOLO = "Regolarizzazione";
    l.QUANTITA = zel::Currency::FromInt(1);
    d.righe.push_back(l);
    return d;
}

TAziendaFE Azienda() {
    TAziendaFE a;
    a.COD_FISC = a.PIVA = "01234567890";
    a.RAG_SOC = "ALFA SRL";
    a.RegimeFiscale = "RF01";
    a.CAP = "07100SASSARI";
    return a;
}

namespace fs = std::filesystem;

// A program folder with the project's pictures and an application on the headless services.
class TD21 : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("einvoice_td21_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "Res");
        for (const auto& e : fs::directory_iterator(fs::path(ZEL_TEST_DATA_DIR) / "../../../../data/Res"))
            fs::copy_file(e.path(), dir / "Res" / e.path().filename());
        ::setenv("ZELVORA_DIR", dir.c_str(), 1);
        TZelForm::Rilascia();
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
    }
    void TearDown() override {
        TZelForm::Rilascia();
        ::unsetenv("ZELVORA_DIR");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    zel::ui::TApplication app;
};

TEST_F(TD21, TheBuilderAsksAndAnnullaBuildsNothing) {
    for (bool ok : {true, false}) {
        ScriptedModals().Expect([ok](TForm& f) {
            auto& d = dynamic_cast<TMsgDlgTd21&>(f);
            EXPECT_EQ(d.Caption(), "Attenzione !");
            EXPECT_EQ(d.Edit1->Text(), "F24");
            d.Edit2->SetText(" F-99 ");
            (ok ? d.Ok : d.No)->Click();
        });
        TOpzioniFE op;
        op.DialogoTD21 = [this] { return ChiediDatiTD21(&app); };
        TEsitoFE esito;
        auto r = CostruisciFatturaPA(DocumentoTD21(), Azienda(), op, esito);
        app.ProcessMessages();
        EXPECT_EQ(MsgDlgTd21, nullptr);  // freed after each use
        if (ok) {
            ASSERT_TRUE(r) << esito.messaggio;
            auto colleg = r->FatturaElettronicaBody().Items(0).DatiGenerali().DatiFattureCollegate();
            ASSERT_EQ(colleg.Count(), 1);
            EXPECT_EQ(colleg.Items(0).IdDocumento(), "F-99");
        } else {
            EXPECT_FALSE(r);
            EXPECT_EQ(esito.messaggio, "Documento TD21 annullato: il file non è stato creato");
        }
    }
}

}  // namespace
