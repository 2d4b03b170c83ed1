#pragma once
// Registers the core's small windows with the dispatcher's registry:
// TFZelIntelligence ("FZelIntelligence"), TFAttesa, TFDebug and TFImportaOrdiniExt.
namespace zelvora {
void RegistraPiccoleFinestre();
}  // namespace zelvora
