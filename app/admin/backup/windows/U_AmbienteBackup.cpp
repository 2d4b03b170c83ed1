/*
 * Keeps one program-wide environment for the backup windows and registers a factory for each of
 * them. A factory reads the environment when its window is created, not at registration, so the
 * environment may be set after registering but must be filled before a window opens.
 */
#include "app/admin/backup/windows/U_AmbienteBackup.h"

#include "app/admin/backup/windows/U_FAziendeAggMod.h"
#include "app/admin/backup/windows/U_FBackup.h"
#include "app/admin/backup/windows/U_FRipristino.h"
#include "app/core/windows/U_RegistroFinestre.h"

namespace zelvora {

namespace {
// Built on first use, so it does not depend on start-up order.
TAmbienteFinestreBackup& Ambiente() {
    static TAmbienteFinestreBackup a;
    return a;
}
}  // namespace

void ImpostaAmbienteFinestreBackup(TAmbienteFinestreBackup amb) { Ambiente() = std::move(amb); }
const TAmbienteFinestreBackup& AmbienteFinestreBackup() { return Ambiente(); }

void RegistraFinestreBackup() {
    RegistraFinestra("TFBackup", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFBackup(owner, AmbienteFinestreBackup());
    });
    RegistraFinestra("TFRipristino", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFRipristino(owner, AmbienteFinestreBackup());
    });
    RegistraFinestra("TFAziendeAggMod", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFinestraAziendeAggMod(owner, AmbienteFinestreBackup());
    });
}

}  // namespace zelvora
