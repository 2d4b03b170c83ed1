#include "app/admin/manutenzione/windows/U_AmbienteManutenzione.h"

#include "app/admin/manutenzione/windows/S_Manutenzione.h"
#include "app/admin/manutenzione/windows/U_PassaClient.h"
#include "app/admin/manutenzione/windows/U_PasswordAdmin.h"
#include "app/admin/manutenzione/windows/U_ProcedureFirebird.h"
#include "app/core/windows/U_RegistroFinestre.h"

namespace zelvora {

namespace {
TAmbienteManutenzione& Ambiente() {
    static TAmbienteManutenzione a;
    return a;
}
}  // namespace

void ImpostaAmbienteManutenzione(TAmbienteManutenzione amb) { Ambiente() = std::move(amb); }
const TAmbienteManutenzione& AmbienteManutenzione() { return Ambiente(); }

void RegistraFinestreManutenzione() {
    RegistraFinestra("TFManutenzione", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFManutenzione(owner, AmbienteManutenzione());
    });
    RegistraFinestra("TFPassaClient", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFPassaClient(owner, AmbienteManutenzione());
    });
    RegistraFinestra("TFPasswordAdmin", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFPasswordAdmin(owner, AmbienteManutenzione());
    });
    RegistraFinestra("TFProcedureFirebird", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFProcedureFirebird(owner, AmbienteManutenzione());
    });
}

}  // namespace zelvora
