// The maintenance windows opened through the window registry the dispatcher
// uses, on installations of the embedded engine copied from the template.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "app/admin/manutenzione/windows/U_AmbienteManutenzione.h"
#include "app/admin/manutenzione/windows/U_ProcedureFirebird.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Headless.h"
#include "testing/Installazione.h"
#include "testing/TempDir.h"

namespace fs = std::filesystem;
using namespace zel::ui;
using zelvora::test::Installazione;

namespace {

class RegistraRisposte : public IDialogPort {
public:
    std::vector<std::string> Testi;
    std::deque<TModalResult> Risposte;
    TModalResult MessageDlg(const DialogRequest& r) override {
        Testi.push_back(r.text);
        if (Risposte.empty()) return mrOk;
        const TModalResult m = Risposte.front();
        Risposte.pop_front();
        return m;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
};

void Scrivi(const fs::path& f, const std::string& testo) { std::ofstream(f, std::ios::binary) << testo; }

long Conta(const zel::db::ConnectionParams& p, const std::string& sql) {
    zel::db::Connection c(p);
    zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement st(tr, sql);
    st.Next();
    return static_cast<long>(st.GetInt64(0));
}

class FinestreManutenzione : public ::testing::Test {
protected:
    void SetUp() override {
        app.SetDialogPort(risposte);
        amb.ParametriDati = [this] { return ins.Params(1); };
        zelvora::ImpostaAmbienteManutenzione(amb);
        zelvora::RegistraFinestreManutenzione();
    }
    void TearDown() override {
        for (const char* c : {"TFProcedureFirebird"})
            if (TForm* f = zelvora::IstanzaFinestra(c)) f->Free();
    }
    TApplication app;
    std::shared_ptr<RegistraRisposte> risposte = std::make_shared<RegistraRisposte>();
    Installazione ins;
    zel::testing::TempDir cartella;
    zelvora::TAmbienteManutenzione amb;
};

TEST_F(FinestreManutenzione, LoRunnerCaricaSoloIPropriFileENonRicaricaQuelloGiaAperto) {
    auto* f = dynamic_cast<zelvora::TFProcedureFirebird*>(zelvora::CreaFinestraUnaVolta("TFProcedureFirebird"));
    ASSERT_NE(f, nullptr);
    const fs::path script = cartella.Path() / "correzione.zelSql", testo = cartella.Path() / "note.txt";
    Scrivi(script, "insert into APP (ID, VARIE) values (99201, 'a');\n");
    Scrivi(testo, "non uno script");
    f->DropFiles({testo.string()});
    EXPECT_EQ(f->ScriptFile(), "");
    f->DropFiles({testo.string(), script.string()});
    EXPECT_EQ(f->ScriptFile(), script.string());
    EXPECT_EQ(f->cxButtonEdit1->Text(), script.string());
    EXPECT_EQ(f->Editor->Lines().Text(), "insert into APP (ID, VARIE) values (99201, 'a');\n");
    f->Editor->Lines().SetText("insert into APP (ID, VARIE) values (99202, 'modificato');");
    f->DropFiles({script.string()});  // the same file: the edit survives
    EXPECT_EQ(f->Editor->Lines().Text(), "insert into APP (ID, VARIE) values (99202, 'modificato');\n");
}

TEST_F(FinestreManutenzione, EseguiScriptSoloDopoLaConnessioneERollbackAlTerzoComandoCheFallisce) {
    auto* f = dynamic_cast<zelvora::TFProcedureFirebird*>(zelvora::CreaFinestraUnaVolta("TFProcedureFirebird"));
    ASSERT_NE(f, nullptr);
    f->Show();
    EXPECT_EQ(f->cxLogin->Text(), "SYSDBA");
    EXPECT_FALSE(f->cxEsegui->Enabled());
    const fs::path script = cartella.Path() / "tre.zelSQL";
    Scrivi(script,
           "insert into APP (ID, VARIE) values (99211, 'uno');\n"
           "insert into APP (ID, VARIE) values (99212, 'due');\n"
           "insert into NON_ESISTE (X) values (3);\n");
    f->SetScriptFile(script.string());
    f->cxCollega->Click();
    ASSERT_TRUE(f->cxEsegui->Enabled()) << f->Risultati->Lines().Text();
    f->cxEsegui->Click();
    const TStrings& r = f->Risultati->Lines();
    ASSERT_GT(r.Count(), 4);
    EXPECT_EQ(r[1], "---------------------- inizio comando 3 ---------------");
    EXPECT_EQ(r[2], "---------------------- fine comando 2 ---------------");
    EXPECT_EQ(r[3], "----------------------ScriptExecuteError---------------");
    EXPECT_EQ(r[r.Count() - 1], "---------------------- FINE SCRIPT ---------------");
    f->Close();  // closing disconnects first
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFProcedureFirebird"), nullptr);
    EXPECT_EQ(Conta(ins.Params(1), "select count(*) from APP where ID in (99211, 99212)"), 0);
}

TEST_F(FinestreManutenzione, UnaConnessioneNonRiuscitaLasciaEseguiSpento) {
    amb.ParametriDati = [this] {
        auto p = ins.Params(1);
        p.database = (cartella.Path() / "manca.fdb").string();
        return p;
    };
    zelvora::ImpostaAmbienteManutenzione(amb);
    auto* f = dynamic_cast<zelvora::TFProcedureFirebird*>(zelvora::CreaFinestraUnaVolta("TFProcedureFirebird"));
    ASSERT_NE(f, nullptr);
    f->cxCollega->Click();
    EXPECT_FALSE(f->cxEsegui->Enabled());
    EXPECT_FALSE(f->Collegato());
    ASSERT_EQ(f->Risultati->Lines().Count(), 2);
    EXPECT_EQ(f->Risultati->Lines()[0], "Errore di connessione al DB !");
}

}  // namespace
