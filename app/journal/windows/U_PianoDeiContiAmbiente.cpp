/*
 * Keeps one program-wide settings object for the accounting windows and registers those windows
 * under string names. Each registered factory reads the settings when it runs, so they must be
 * stored before a window is requested, though not before registration. The same settings supply
 * the path and folder functions behind the yearly connections and the generators.
 */
#include "app/journal/windows/U_PianoDeiContiAmbiente.h"

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/windows/U_AddMarcatoreMultipleFinestra.h"
#include "app/journal/windows/U_AutomatismiWizardFinestra.h"
#include "app/journal/windows/U_CausaliContabiliFinestra.h"
#include "app/journal/windows/U_CausaliMultipleFinestra.h"
#include "app/journal/windows/U_PianoDeiContiFinestra.h"
#include "app/journal/windows/U_ValuteFinestra.h"
#include "app/records/windows/U_LookupScheda.h"

namespace zelvora {

namespace {
// Built on the first call, so it holds default values until the setter runs.
TAmbienteSchedeContabili& Ambiente() {
    static TAmbienteSchedeContabili a;
    return a;
}
}  // namespace

// Replaces the whole object without merging: a field left unset in amb loses its earlier value.
void ImpostaAmbienteSchedeContabili(TAmbienteSchedeContabili amb) { Ambiente() = std::move(amb); }
const TAmbienteSchedeContabili& AmbienteSchedeContabili() { return Ambiente(); }

std::unique_ptr<TConnessioniCartelle> ConnessioniAnniContabili(const TAmbienteSchedeContabili& amb) {
    // Copied into the lambda because the returned object can outlive amb. The test inside yields
    // an empty path where calling an empty std::function would throw.
    auto percorso = amb.Anni.Percorso;
    return std::make_unique<TConnessioniCartelle>(
        amb.Anni.Principale, [percorso](TCartellaDati c) { return percorso ? percorso(c) : std::string(); });
}

TGeneratori GeneratoriContabili(const TAmbienteSchedeContabili& amb, TConnessioniCartelle& cartelle) {
    TGeneratori g;
    // Without both functions the result stays at its defaults, with no connection or folder set.
    if (!amb.Anni.Percorso || !amb.Anni.Cartella) return g;
    // Holds a reference, so cartelle must outlive the returned TGeneratori and its copies.
    g.Connessione = [&cartelle](TCartellaDati c) { return cartelle(c); };
    g.Cartella = amb.Anni.Cartella();
    g.NoSync = amb.Anni.NoSync;
    g.Avviso = amb.Record.Avviso;
    return g;
}

int NuovaCausaleDaTesto(const std::string& testo) {
    const auto crea = []() -> TSchedaBase* { return zel::ui::CreateForm<TFCausali>(nullptr, AmbienteSchedeContabili()); };
    return NuovoDaTesto("LkCausali", "ID_CAUS", testo, crea, "DESCON");
}

void RegistraFinestreSchedeContabili() {
    // Both lists share one handler, which isn't told which of them asked.
    ImpostaNuovoDaElenco(TElenco::CausaliIncasso, NuovaCausaleDaTesto);
    ImpostaNuovoDaElenco(TElenco::CausaliPagamento, NuovaCausaleDaTesto);
    RegistraFinestra("TFPianoDeiConti", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFPianoDeiConti(owner, AmbienteSchedeContabili());
    });
    RegistraFinestra("TFPianoDeiContiManutenzione", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFPianoDeiContiManutenzione(owner, AmbienteSchedeContabili());
    });
    RegistraFinestra("TFCausali", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFCausali(owner, AmbienteSchedeContabili());
    });
    RegistraFinestra("TFValute", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFValute(owner, AmbienteSchedeContabili());
    });
    // The automatisms: their editor (the causals' star), its wizard and its marker form.
    RegistraFinestra("TFCausaliMultiple", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFCausaliMultiple(owner, AmbienteSchedeContabili());
    });
    RegistraFinestra("TFAutomatismiWizard", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFAutomatismiWizard(owner, AmbienteSchedeContabili());
    });
    // Takes only the Record part of the settings, unlike the windows above.
    RegistraFinestra("TFAddMarcatoreMultiple", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFAddMarcatoreMultiple(owner, AmbienteSchedeContabili().Record);
    });
}

}  // namespace zelvora
