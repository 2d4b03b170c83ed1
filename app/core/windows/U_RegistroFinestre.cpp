/*
 * Keeps a map from class name to a factory and the latest window that factory made. Registration
 * fills the factory; the create calls run it with the application as owner and record the result.
 * The recorded pointer does not own the window: the registry subscribes to its free notification
 * and clears the pointer when the window goes. Every change of the recorded instance must
 * therefore keep the subscription in step.
 */
#include "app/core/windows/U_RegistroFinestre.h"

#include <map>

namespace zelvora {

using namespace zel::ui;

namespace {

// Watches the live windows so a window that frees itself is forgotten.
class TRegistro : public TComponent {
public:
    TRegistro() : TComponent(nullptr) {}
    struct Voce {
        TCreaFinestra crea;
        TForm* istanza = nullptr;
    };
    // The transparent comparison lets find() take a string_view without building a string.
    std::map<std::string, Voce, std::less<>> voci;

protected:
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        if (op == TOperation::opRemove)
            for (auto& [n, v] : voci)
                if (v.istanza == c) v.istanza = nullptr;
    }
};

TRegistro& Registro() {
    static TRegistro r;
    return r;
}

}  // namespace

void RegistraFinestra(std::string_view classe, TCreaFinestra crea) {
    // Only the factory is replaced; an instance already recorded under the name stays recorded and
    // watched.
    Registro().voci[std::string(classe)].crea = std::move(crea);
}

void RimuoviFinestra(std::string_view classe) {
    auto& r = Registro();
    if (auto it = r.voci.find(classe); it != r.voci.end()) {
        // The window itself is not closed here, only no longer watched.
        if (it->second.istanza) r.RemoveFreeNotification(it->second.istanza);
        r.voci.erase(it);
    }
}

bool FinestraRegistrata(std::string_view classe) {
    auto& r = Registro();
    auto it = r.voci.find(classe);
    return it != r.voci.end() && it->second.crea;
}

TForm* IstanzaFinestra(std::string_view classe) {
    auto& r = Registro();
    auto it = r.voci.find(classe);
    return it == r.voci.end() ? nullptr : it->second.istanza;
}

TForm* CreaFinestraUnaVolta(std::string_view classe) {
    auto& r = Registro();
    auto it = r.voci.find(classe);
    if (it == r.voci.end() || !it->second.crea) return nullptr;
    if (!it->second.istanza) {
        // The iterator is used again after the factory returns: a factory may register other
        // classes, but must not remove its own.
        TForm* f = it->second.crea(&Application());
        if (!f) return nullptr;
        it->second.istanza = f;
        r.FreeNotification(f);
    }
    return it->second.istanza;
}

TForm* CreaFinestraNuova(std::string_view classe) {
    auto& r = Registro();
    auto it = r.voci.find(classe);
    if (it == r.voci.end() || !it->second.crea) return nullptr;
    TForm* f = it->second.crea(&Application());
    if (!f) return nullptr;
    if (it->second.istanza) r.RemoveFreeNotification(it->second.istanza);
    it->second.istanza = f;
    r.FreeNotification(f);
    return f;
}

bool BackupAutomatico() {
    // The cast yields null both for an unregistered class and for a window without IAutoBackup.
    auto* b = dynamic_cast<IAutoBackup*>(CreaFinestraUnaVolta("TFBackup"));
    if (!b) return false;
    b->Autobackup();
    return true;
}

}  // namespace zelvora
