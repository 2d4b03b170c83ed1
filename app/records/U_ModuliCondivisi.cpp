/*
 * Holds the run's shared lookup modules and wires them into the post-connect steps as callbacks;
 * windows then take their record environment from the registered instance.
 */
#include "app/records/U_ModuliCondivisi.h"

namespace zelvora {

namespace {
TModuliCondivisi* istanza = nullptr;
}

// Members initialise in declaration order: dati_ and fepa_ take amb.Record first, so comuni_,
// which moves amb away, must stay last.
TModuliCondivisi::TModuliCondivisi(TAmbienteComuni amb)
    : dati_(amb.Record), fepa_(amb.Record), comuni_(std::move(amb)) {}

// The callbacks capture this, so the instance must outlive the environment it fills.
void TModuliCondivisi::Collega(TAmbienteDopoConnessione& a) {
    a.ApriFEPA = [this] { fepa_.ApriFEPA(); };
    a.CreaPopRicerca = [this] { comuni_.CreaPopRicerca(); };
    a.CaricaDatiComuni = [this] { dati_.CaricaDati(); };
    a.ImpostaEditorNumeri = [this](int decimali, const std::string& maschera, int decimaliQta, const std::string& mascheraQta) {
        comuni_.EuroN = {decimali, maschera};
        comuni_.Qta = {decimaliQta, mascheraQta};
        if (comuni_.EditorNumeri) comuni_.EditorNumeri();
    };
}

TModuliCondivisi* ModuliCondivisi() { return istanza; }
void ImpostaModuliCondivisi(TModuliCondivisi* m) { istanza = m; }

TAmbienteRecord AmbienteRecordCondiviso() {
    TModuliCondivisi* m = ModuliCondivisi();
    return m ? m->Comuni().Ambiente().Record : TAmbienteRecord{};
}

}  // namespace zelvora
