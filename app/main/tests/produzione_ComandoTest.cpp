// The program's own "Produzione" command and the item card's list of bills, on an
// installed program started unattended: the command opens the older production
// window, or the orders window once [GENERAL] FnuovaProduzione is on; the tools
// list's "Lista articoli con distinta" opens its list. None answers "non registrata".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/main/tests/InstallazioneDiProva.h"
#include "app/main/windows/Programma.h"
#include "app/stock/windows/U_FArticoli.h"
#include "testing/TempDir.h"

namespace {

using namespace zelvora;
using namespace zel::ui;

TEST(ProduzioneNelProgramma, TheCommandAndTheToolsListOpenTheirWindows) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    zel::testing::TempDir dir, condivisioni;
    prova::InstallaProgramma(dir.Path(), condivisioni.Path());
    auto utente = std::make_shared<prova::UtenteOk>();
    std::vector<std::string> messaggi;
    TOpzioniProgramma o;
    o.Servizio = std::make_shared<prova::ServizioFinto>();
    o.Worker = std::make_shared<prova::WorkerFinto>();
    o.Messaggi = std::make_shared<prova::Messaggi>(messaggi);
    o.Risposte = utente;
    bool fatto = false;
    o.AllaFine = [&](TAvvioDati&, TFormMain& main) {
        main.ApriFinestraNew("FProduzione");
        EXPECT_NE(IstanzaFinestra("TFProduzione"), nullptr);
        main.VariabiliINI()->SetnuovaProduzione(true);
        main.ApriFinestraNew("FProduzione");
        EXPECT_NE(IstanzaFinestra("TFProduzione_nuova"), nullptr);
        auto* ed = dynamic_cast<TFArticoli*>(CreaFinestraUnaVolta("TFArticoli"));
        ASSERT_NE(ed, nullptr);
        ed->cxUtility->SetItemIndex(ed->cxUtility->Items().IndexOf("Lista articoli con distinta"));
        ed->BtnUtility->Click();
        EXPECT_NE(IstanzaFinestra("TFArticoliDistintaBase"), nullptr);
        fatto = true;
    };
    EXPECT_EQ(prova::EseguiProgrammaDiProva(std::move(o)), 0);
    ::unsetenv("ZELVORA_DIR");
    EXPECT_TRUE(fatto);
    std::vector<std::string> tutti = utente->testi;
    tutti.insert(tutti.end(), messaggi.begin(), messaggi.end());
    for (const std::string& t : tutti) EXPECT_EQ(t.find("non registrata"), std::string::npos) << t;
}

}  // namespace
