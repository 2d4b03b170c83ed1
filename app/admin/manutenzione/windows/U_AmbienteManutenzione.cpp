/*
 * Holds the one environment that the maintenance windows share and registers, by class name, how
 * each window is created. The factories read the environment when a window opens, not when they
 * are registered, so registration may come before the program fills it. A later change reaches
 * only windows opened afterwards, because each factory works from a copy.
 */
#include "app/admin/manutenzione/windows/U_AmbienteManutenzione.h"

#include "app/admin/manutenzione/windows/S_Manutenzione.h"
#include "app/admin/manutenzione/windows/U_ParametriGlobali.h"
#include "app/admin/manutenzione/windows/U_PassaClient.h"
#include "app/admin/manutenzione/windows/U_PasswordAdmin.h"
#include "app/admin/manutenzione/windows/U_ProcedureFirebird.h"
#include "app/admin/manutenzione/windows/U_Test.h"
#include "app/admin/manutenzione/windows/U_TestConnessione.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"

namespace zelvora {

namespace {
// A function-local static is built on first use, so it is ready even for a caller that runs during
// static initialization.
TAmbienteManutenzione& Ambiente() {
    static TAmbienteManutenzione a;
    return a;
}
}  // namespace

// Replaces the whole environment: a callback left empty in amb also clears one set earlier.
void ImpostaAmbienteManutenzione(TAmbienteManutenzione amb) { Ambiente() = std::move(amb); }
const TAmbienteManutenzione& AmbienteManutenzione() { return Ambiente(); }

namespace {
// A window opened before the program filled the environment (a role change at the
// main window's first showing) takes the main window's settings.
TAmbienteManutenzione AmbienteORipiego() {
    TAmbienteManutenzione a = Ambiente();
    // FormMain is tested when the callback runs, not here, so the result is null while there is no
    // main window; TFParametriGlobali refuses to open on that null.
    if (!a.VarGlob) a.VarGlob = [] { return FormMain ? FormMain->VarGlob() : nullptr; };
    if (!a.Ini) a.Ini = [] { return FormMain ? FormMain->VariabiliINI() : nullptr; };
    return a;
}
}  // namespace

void RegistraFinestreManutenzione() {
    RegistraFinestra("TFManutenzione", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFManutenzione(owner, AmbienteORipiego());
    });
    RegistraFinestra("TFTest", [](zel::ui::TComponent* owner) -> zel::ui::TForm* { return new TFTest(owner); });
    RegistraFinestra("TFPassaClient", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFPassaClient(owner, AmbienteORipiego());
    });
    RegistraFinestra("TFPasswordAdmin", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFPasswordAdmin(owner, AmbienteORipiego());
    });
    RegistraFinestra("TFParametriGlobali", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFParametriGlobali(owner, AmbienteORipiego());
    });
    RegistraFinestra("TFTEST_CONNNESSIONE", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFTEST_CONNNESSIONE(owner, AmbienteORipiego());
    });
    RegistraFinestra("TFProcedureFirebird", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFProcedureFirebird(owner, AmbienteORipiego());
    });
}

}  // namespace zelvora
