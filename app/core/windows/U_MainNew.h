#pragma once
// The dock main window shown beside the classic one when the workstation's
// NewMain setting is on: a dock of commands along a screen edge, each running the
// main window's command dispatcher ("F" + the action's name).
#include "app/core/U_Dock.h"
#include "platform/ui/Dock.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Forms.h"

namespace zelvora {

class TFormMain;

class TFormMainNew : public zel::ui::TForm {
public:
    TFormMainNew(zel::ui::TComponent* AOwner, TFormMain* main);
    static const zel::ui::TWindowClass& Classe();  // layout: U_MainNew.zfm
    void ZelDockItemClick(zel::ui::TDock* Sender, int index);
    void FormClose(zel::ui::TCloseAction& Action);
    // Places the window along the edge the dock is on (the screen's work area).
    void Allinea();
    zel::ui::TDock* ZelDock = nullptr;

private:
    TFormMain* main_;
};

// Opens the dock when the workstation asks for it (NewMain); returns it or nullptr.
TFormMainNew* ApriDockSeRichiesto(TFormMain& main);

}  // namespace zelvora
