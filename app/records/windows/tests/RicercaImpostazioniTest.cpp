// The search settings window, headless, opened by the search window's settings
// button on a company copied from the template: editing and saving the fields
// changes what the search shows.
#include <gtest/gtest.h>

#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_Ricerca.h"
#include "app/records/windows/U_RicercaImpostazioni.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;

namespace {

TEST(RicercaImpostazioniFinestra, SettingsButtonEditsTheFieldsAndTheSearchFollows) {
    zel::testing::CompanyCopy azienda({0});
    zelvora::TSQLConnection dati;
    dati.SetDatabase(azienda.Params(0).database);
    std::vector<std::string> avvisi;
    TApplication app;
    auto runner = std::make_shared<ScriptedModalRunner>();
    app.SetModalRunner(runner);
    zelvora::TAmbienteComuni a;
    a.Record.Dati = &dati;
    a.Record.Avviso = [&](const std::string& t) { avvisi.push_back(t); };
    a.Record.Messaggio = a.Record.Avviso;
    zelvora::TModuliCondivisi moduli(a);
    zelvora::ImpostaModuliCondivisi(&moduli);
    {
        zelvora::TFRicerca* f = zelvora::ApriRicerca(nullptr, "CCC", 81, nullptr);
        const std::size_t scelte = f->Ricerca()->Scelte().size();
        int numero = 0;
        runner->Expect([&](TForm& form) {
            auto& imp = dynamic_cast<zelvora::TFRicercaImpostazioni&>(form);
            EXPECT_EQ(imp.Caption(), "Impostazioni ricerca su: Clienti");
            EXPECT_FALSE(imp.cxSU->Enabled());
            numero = imp.Regole().ID_NUMERO;
            imp.Modifica->Click();
            EXPECT_TRUE(imp.cxSU->Enabled());
            // Esc in edit state: refused with the message, the window stays.
            imp.Close();
            EXPECT_EQ(avvisi.back(), "Salvare o annullare le modifiche prima di chiudere la finestra !");
            // Offer the province too, and untick the number (the intelligent mode puts it back).
            for (int r = 0; r < imp.Griglia->RowCount(); ++r) {
                if (imp.Griglia->CellText(r, 0) == "Provincia") EXPECT_TRUE(imp.Griglia->UserEditCell(r, 1, "1"));
                if (imp.Regole().Campi()[static_cast<std::size_t>(r)].IDRICERCAD == numero)
                    EXPECT_TRUE(imp.Griglia->UserEditCell(r, 1, "0"));
            }
            imp.Salva->Click();
            EXPECT_EQ(avvisi.back(), "Il campo scelto per la ricerca con i numeri non è stato selezionato, lo faccio io");
            form.SetModalResult(mrOk);
        });
        f->BtnImpostazioni->Click();
        EXPECT_EQ(runner->Pending(), 0);
        EXPECT_EQ(f->Ricerca()->Scelte().size(), scelte + 1);  // "Provincia" is offered now
        f->Close();
        app.ProcessPosted();
    }
    zelvora::ImpostaModuliCondivisi(nullptr);
    dati.Close();
}

}  // namespace
