// The postal-code lookup opened by its opener on a real catalogue file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_CAP.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/db/Sqlite.h"
#include "platform/ui/Headless.h"
#include "testing/TempDir.h"

namespace {

using namespace zelvora;
using namespace zel::ui;
using zel::db::Dataset;
using zel::db::FieldType;
using zel::db::Value;

// Gives "<null>" for a null and for any value that is not a string, so neither can be confused
// with an empty string in a comparison.
std::string S(const Value& v) {
    const auto* s = v.GetIf<std::string>();
    return s ? *s : std::string("<null>");
}

class Modale : public IModalRunner {
public:
    void RunModal(TForm& form) override {
        if (azione) azione(form);
        // A result set by the action, such as the one from Ok, is kept. Only a form left undecided
        // is cancelled, so the opener always gets an answer.
        if (form.ModalResult() == mrNone) form.SetModalResult(mrCancel);
    }
    void EndModal(TForm&) override {}
    std::function<void(TForm&)> azione;
};

class FinestraCap : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::create_directories(dir.Path() / "ExtDb");
        fs::create_directories(dir.Path() / "Res");
        const fs::path res = fs::path(ZEL_TEST_DATA_DIR) / "../../../../data/Res";
        for (const auto& e : fs::directory_iterator(res)) fs::copy_file(e.path(), dir.Path() / "Res" / e.path().filename());
        {
            std::FILE* f = std::fopen((dir.Path() / "Res/Data.ini").c_str(), "w");
            std::fprintf(f, "[General]\nDataRoot=%s/\n[Aziende]\n1=Prima\n", dir.Path().c_str());
            std::fclose(f);
        }
        // The catalogue is built through a connection local to SetUp, in the ExtDb folder where
        // the lookup expects it.
        zel::db::SqliteDatabase db((dir.Path() / "ExtDb/ZelCap.db").string());
        db.Exec("create table tab_cap (id_cap integer, prov_cap text, capi_cap text, comu_cap text, com2_cap text,"
                " fraz_cap text, fra2_cap text, dugt_cap text, topo_cap text, top2_cap text, nciv_cap text)");
        // 60 rows of MI inserted in descending municipality order, two of RM.
        for (int i = 60; i >= 1; --i) {
            char comune[16];
            // Two digits make text order match numeric order; unpadded, Comune10 would sort before
            // Comune2.
            std::snprintf(comune, sizeof comune, "Comune%02d", i);
            db.Execute("insert into tab_cap values (:I, 'MI', :C, :N, '', :N, '', 'via', 'Roma', '', '1-99')",
                       {{"I", Value(i)}, {"C", Value(std::to_string(20100 + i))}, {"N", Value(std::string(comune))}});
        }
        // Row 100 has all the alternative names and a hamlet stored with a trailing space; row 101
        // has nulls where row 100 has texts. The tests below rely on both peculiarities.
        db.Exec("insert into tab_cap values (100, 'RM', '00118', 'Roma', 'Rome', 'Ciampino ', 'Ciampinu', 'piazza',"
                " 'Garibaldi', 'Garibaldu', '2'), (101, 'RM', '00119', 'Roma', null, 'Ostia', null, null, 'Lido', null, '')");
        ::setenv("ZELVORA_DIR", dir.Path().c_str(), 1);
        TZelForm::Rilascia();
        g = std::make_unique<TVarGlob>(dir.Path().string());
        // The environment gets a raw pointer to `g`, which the fixture owns; TearDown clears the
        // environment before the fixture's members are destroyed.
        ImpostaAmbienteFinestre({nullptr, g.get(), nullptr});
        RegistraFinestraCap();
        app.SetModalRunner(modale);
        // Gives the dataset one posted row with its fields unset, so the opener has a current
        // record to write into.
        target.Append();
        target.Post();
    }
    void TearDown() override {
        ImpostaAmbienteFinestre({});
        RimuoviFinestra("TFCAP");
        TZelForm::Rilascia();
        ::unsetenv("ZELVORA_DIR");
    }
    // Types into an editor and lets the lookup's 250 ms pass.
    static void Scrivi(TEdit* e, const std::string& t) {
        // Setting the text does not search at once: the lookup waits 250 ms, which pass only when
        // the virtual timers are advanced.
        e->SetText(t);
        VirtualTimers().Advance(250);
    }
    zel::testing::TempDir dir;
    TApplication app;
    std::unique_ptr<TVarGlob> g;
    std::shared_ptr<Modale> modale = std::make_shared<Modale>();
    Dataset target = Dataset::CreateInMemory(
        {{"CAP", FieldType::String, 5}, {"PROV", FieldType::String, 2}, {"LOC", FieldType::String, 60}});
};

TEST_F(FinestraCap, LaProvinciaDaAlPiuCinquantaRigheInOrdineDiComuneEOkScriveIValoriMemorizzati) {
    int righe = -1;
    std::string primo, ultimo;
    modale->azione = [&](TForm& f) {
        auto& cap = dynamic_cast<TFCAP&>(f);
        EXPECT_EQ(cap.Caption(), "CAP");
        Scrivi(cap.cxProv, "MI");
        // 60 rows match MI but at most 50 are kept. They were inserted from 60 down to 1, so
        // Comune01 to Comune50 can only come from sorting before the cut.
        righe = cap.Righe().RecordCount();
        primo = S(cap.Righe().RowValue(1, "comu_cap"));
        // Rows are numbered from 1, so the record count is also the number of the last row.
        ultimo = S(cap.Righe().RowValue(righe, "comu_cap"));
        // Narrowed to Rome's hamlet with its alternative names shown in parentheses.
        cap.cxProv->SetText("");
        // The province was cleared just before without letting time pass, so this single wait runs
        // the lookup with both changes in place.
        Scrivi(cap.cxLoc, "Ciamp");
        // Inside a lambda a failed ASSERT leaves only the lambda. The modal runner then cancels
        // the form and the checks after the opener still run.
        ASSERT_EQ(cap.Righe().RecordCount(), 1);
        EXPECT_EQ(S(cap.Righe().RowValue(1, "comu_vista")), "Roma (Rome)");
        // Two spaces are right: one is stored at the end of the hamlet's name, the other separates
        // it from the parenthesis.
        EXPECT_EQ(S(cap.Righe().RowValue(1, "fraz_vista")), "Ciampino  (Ciampinu)");
        EXPECT_EQ(S(cap.Righe().RowValue(1, "topo_vista")), "piazza Garibaldi (Garibaldu)");
        cap.Ok->Click();
    };
    ApriRicercaCap(&target, "CAP", "PROV", "LOC");
    EXPECT_EQ(righe, 50);
    EXPECT_EQ(primo, "Comune01");
    EXPECT_EQ(ultimo, "Comune50");
    // The stored values, trimmed, not the texts shown; the opener leaves the dataset editing.
    EXPECT_EQ(target.FieldByName("CAP").AsString(), "00118");
    EXPECT_EQ(target.FieldByName("LOC").AsString(), "Ciampino");
    EXPECT_EQ(target.FieldByName("PROV").AsString(), "RM");
    EXPECT_EQ(target.State(), zel::db::DataSetState::Edit);
}

TEST_F(FinestraCap, OkSenzaRisultatiNonChiudeNeScriveEUnNullContaComeVuoto) {
    bool apertaDopoOk = false;
    modale->azione = [&](TForm& f) {
        auto& cap = dynamic_cast<TFCAP&>(f);
        Scrivi(cap.cxProv, "ZZ");
        cap.Ok->Click();
        // Read straight after the click, because the runner later replaces mrNone and would hide
        // whether Ok had closed the form.
        apertaDopoOk = f.ModalResult() == mrNone;
        Scrivi(cap.cxLoc, "Ostia");
        // The hamlet was typed with ZZ still in the province, which matches nothing; clearing it
        // leaves the hamlet as the only filter, and one row is found.
        cap.cxProv->SetText("");
        VirtualTimers().Advance(250);
        ASSERT_EQ(cap.Righe().RecordCount(), 1);
        // Street type and alternative name are null in this row, and they leave neither a leading
        // space nor empty parentheses.
        EXPECT_EQ(S(cap.Righe().RowValue(1, "topo_vista")), "Lido");
        cap.No->Click();
    };
    ApriRicercaCap(&target, "CAP", "PROV", "LOC");
    EXPECT_TRUE(apertaDopoOk);
    // Neither Ok on an empty result nor the No button wrote to the record.
    EXPECT_TRUE(target.FieldByName("CAP").IsNull());
}

TEST_F(FinestraCap, CatalogoMancanteEUnErroreDelDatabaseAllaPrimaRicerca) {
    // Removed before the window opens: opening must still succeed, and the error must come only
    // with the first search.
    std::filesystem::remove(dir.Path() / "ExtDb/ZelCap.db");
    modale->azione = [&](TForm& f) {
        auto& cap = dynamic_cast<TFCAP&>(f);
        cap.cxProv->SetText("MI");
        // The search runs inside the timer's callback, so its exception surfaces from Advance and
        // not from SetText.
        EXPECT_THROW(VirtualTimers().Advance(250), zel::db::DbError);
    };
    ApriRicercaCap(&target, "CAP", "PROV", "LOC");
}

}  // namespace
