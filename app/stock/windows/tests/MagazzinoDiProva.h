#pragma once
// The stock windows over a copy of the template company (years 0 and 1), with the
// environment the program gives them and every warning, message and question recorded.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

// A banded grid as its user sees it: each band's caption ("(nascosta)" after a
// hidden one) with the titles of its columns, in column order.
inline std::vector<std::pair<std::string, std::vector<std::string>>> BandeDi(const zel::ui::TDBGrid& g) {
    std::vector<std::pair<std::string, std::vector<std::string>>> v;
    for (int b = 0; b < g.BandCount(); ++b) {
        auto& [banda, colonne] = v.emplace_back(g.Bands(b).Caption + (g.Bands(b).Visible ? "" : " (nascosta)"),
                                                std::vector<std::string>{});
        for (int c = 0; c < g.ColumnCount(); ++c)
            if (g.Columns(c).Band == b) colonne.push_back(g.Columns(c).TitleCaption());
    }
    return v;
}

class FinestreMagazzinoDiProva : public ::testing::Test {
protected:
    // Sets the environment and registers the windows; call it once the test's rows are in.
    // `perMessaggi`: where the information boxes go (the warnings go to `avvisi`).
    void Ambiente(std::vector<std::string>& perMessaggi) {
        dati.SetDatabase(azienda.Params(0).database);
        app.SetModalRunner(runner);
        a.Record.Dati = &dati;
        a.Record.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.Record.Messaggio = [&perMessaggi](const std::string& t) { perMessaggi.push_back(t); };
        a.Chiedi = [this](const std::string& d) { domande.push_back(d); return true; };
        a.Cartella = [] { return 0; };
        a.Percorso = [this](int c) { return azienda.Params(c).database; };
        a.Principale = azienda.Params(0);
        a.Amministratore = [this] { return azienda.Params(0); };
        zelvora::ImpostaAmbienteMagazzino(a);
        zelvora::RegistraFinestreMagazzino();
    }
    // The skin is the process's and keeps the folder it was loaded from: a test that
    // loaded it from its own company must not hand it to the next one.
    void TearDown() override {
        dati.Close();
        zelvora::TZelForm::Rilascia();
    }
    // The company's folder as the program's own: its pictures, a company list and
    // ZELVORA_DIR naming it (the caller unsets it when done). The folder, with its "/".
    std::string CartellaProgramma() {
        const std::string root = azienda.DataRoot().string() + "/";
        zelvora::test::CopiaRisorse(root);
        if (!std::filesystem::exists(root + "Res/Data.ini")) std::ofstream(root + "Res/Data.ini").close();
        ::setenv("ZELVORA_DIR", root.c_str(), 1);
        return root;
    }
    void Esegui(int anno, const std::vector<std::string>& sql) {
        zel::db::Connection c(azienda.Params(anno));
        zel::db::Transaction t(c);
        for (const auto& s : sql) t.Execute(s);
        t.Commit();
    }
    // The first column of the first row as text; "" for none or null.
    std::string Valore(int anno, const std::string& sql) {
        zel::db::Connection c(azienda.Params(anno));
        zel::db::Transaction t(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(t, sql);
        if (!st.Next() || st.IsNull(0)) return "";
        const zel::db::Value v = st.Get(0);
        if (const auto* i = v.GetIf<std::int64_t>()) return std::to_string(*i);
        return st.GetString(0);
    }

    zel::testing::CompanyCopy azienda{{0, 1}};
    zelvora::TSQLConnection dati;
    zel::ui::TApplication app;
    std::shared_ptr<zel::ui::ScriptedModalRunner> runner = std::make_shared<zel::ui::ScriptedModalRunner>();
    zelvora::TAmbienteMagazzino a;
    std::vector<std::string> avvisi, messaggi, domande;
};
