#pragma once
// The records windows on a copy of the template company, with the shared module and
// its window part created as the program creates them at start: message boxes
// answered and recorded, warnings recorded, every question answered yes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/records/windows/testing/RisposteDiProva.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

namespace zelvora::test {

class TSchedeDiProva : public ::testing::Test {
protected:
    // Call from SetUp after setting what the test adds to `a` (e.g. `ApriScheda`).
    void PreparaModuli() {
        const std::filesystem::path root = azienda.DataRoot();
        UsaCartellaProgramma(root);  // the windows' pictures come from the program folder's Res
        dati.SetDatabase(azienda.Params(0).database);
        app.SetModalRunner(risposte);
        a.Record.Dati = &dati;
        a.Record.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.Record.Messaggio = a.Record.Avviso;
        a.Permesso = [](TNuovoDa) { return true; };
        a.Chiedi = [](const std::string&) { return true; };
        moduli = std::make_unique<TModuliCondivisi>(a);
        ImpostaModuliCondivisi(moduli.get());
        comuni.reset(CreaFComuni(nullptr, *moduli, root.string() + "/"));
    }
    void TearDown() override {
        comuni.reset();
        ImpostaModuliCondivisi(nullptr);
        moduli.reset();
        dati.Close();
        ::unsetenv("ZELVORA_DIR");
    }
    void Esegui(const std::string& sql) {
        TTransazioneDati t(dati);
        t.Tr().Execute(sql);
        t.Commit();
    }
    // The first column of the first row as text; "" for none or null.
    std::string Testo(const std::string& sql) {
        std::string v;
        Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, sql);
            if (st.Next() && !st.IsNull(0)) v = st.GetString(0);
        });
        return v;
    }

    zel::testing::CompanyCopy azienda{{0}};
    TSQLConnection dati;
    zel::ui::TApplication app;
    std::shared_ptr<TRisposteDiProva> risposte = std::make_shared<TRisposteDiProva>();
    std::vector<std::string> avvisi;
    TAmbienteComuni a;
    std::unique_ptr<TModuliCondivisi> moduli;
    zel::ui::Owned<TFComuniForm> comuni;
};

}  // namespace zelvora::test
