/*
 * Hands the window registry one factory per class name and builds no window itself. Each lambda
 * runs only when the registry asks for that window, so the first one reads the program's globals
 * as they stand at creation, not at registration.
 */
#include "app/core/windows/U_PiccoleFinestre.h"

#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Attesa.h"
#include "app/core/windows/U_FDebug.h"
#include "app/core/windows/U_ImportaOrdiniExt.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelIntelligence.h"

namespace zelvora {

using namespace zel::ui;

void RegistraPiccoleFinestre() {
    RegistraFinestra("TFZelIntelligence", [](TComponent* o) -> TForm* {
        // The window environment's globals win over the main form's. With neither, the ini path
        // falls back to the program folder and the exchange folder is empty.
        const TVarGlob* g = AmbienteFinestre().VarGlob;
        if (!g && FormMain) g = FormMain->VarGlob();
        const std::string ini = g ? g->File_Zelvora_ini() : CartellaProgramma() + "Zelvora.ini";
        return CreateForm<TFZelIntelligence>(o, ini, g ? g->ScambioDir() : std::string(),
                                             FormMain ? FormMain->ZelBmp() : nullptr);
    });
    RegistraFinestra("TFAttesa", [](TComponent* o) -> TForm* { return CreateForm<TFAttesa>(o); });
    RegistraFinestra("TFDebug", [](TComponent* o) -> TForm* { return CreateForm<TFDebug>(o); });
    RegistraFinestra("TFImportaOrdiniExt", [](TComponent* o) -> TForm* { return CreateForm<TFImportaOrdiniExt>(o); });
}

}  // namespace zelvora
