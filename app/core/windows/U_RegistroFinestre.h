#pragma once
// The windows the dispatcher can open, by class name ("TFBackup"). Each
// subsystem registers its windows as it is built; a name nobody registered is
// answered by the dispatcher as an unknown window name. A registered window is
// created once, owned by the application, and shown again on later calls; when
// it frees itself the registry forgets it and the next call creates it anew.
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/Forms.h"

namespace zelvora {

using TCreaFinestra = std::function<zel::ui::TForm*(zel::ui::TComponent* owner)>;

// Registers (or replaces) the factory of a window class.
void RegistraFinestra(std::string_view classe, TCreaFinestra crea);
void RimuoviFinestra(std::string_view classe);
bool FinestraRegistrata(std::string_view classe);
// The live instance, or nullptr.
zel::ui::TForm* IstanzaFinestra(std::string_view classe);
// Creates the window the first time (owner: the application) and returns it;
// nullptr when the class is not registered.
zel::ui::TForm* CreaFinestraUnaVolta(std::string_view classe);
// Creates a new window on every call; it becomes the class's instance (earlier
// ones stay open until closed). nullptr when the class is not registered.
zel::ui::TForm* CreaFinestraNuova(std::string_view classe);

// Implemented by the backup window: the unattended backup run at close.
class IAutoBackup {
public:
    virtual ~IAutoBackup() = default;
    virtual void Autobackup() = 0;
};
// The unattended backup of the registered backup window ("TFBackup"), run before
// risky work; false when the program has no backup window.
bool BackupAutomatico();

}  // namespace zelvora
