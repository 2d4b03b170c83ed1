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
class TFormMainNew2;

class TFormMainNew : public zel::ui::TForm {
public:
    TFormMainNew(zel::ui::TComponent* AOwner, TFormMain* main);
    static const zel::ui::TWindowClass& Classe();  // layout: U_MainNew.zfm
    void ZelDockItemClick(zel::ui::TDock* Sender, int index);
    // A command's picture dragged from the pop-up and dropped on the dock becomes a
    // button of it, before "Altri", for this run.
    void ZelDockDragDrop(zel::ui::TObject* Source);
    void FormClose(zel::ui::TCloseAction& Action);
    // Places the window along the edge the dock is on (the screen's work area).
    void Allinea();
    // Moves the dock to another edge (0 bottom, 1 left, 2 top, 3 right).
    void SpostaBordo(int bordo);
    zel::ui::TDock* ZelDock = nullptr;
    // The pop-up with every command while it is open, or nullptr.
    TFormMainNew2* Popup() const { return popup_; }

protected:
    void Notification(zel::ui::TComponent* c, zel::ui::TOperation op) override;

private:
    // The action a dragged picture names (its name), or -1.
    int IndiceAzione(zel::ui::TObject* source) const;
    // Where the pointer is when it clicks "Altri": the middle of its button.
    TPuntoDock PuntoAltri() const;
    TFormMain* main_;
    TFormMainNew2* popup_ = nullptr;
};

// Opens the dock when the workstation asks for it (NewMain); returns it or nullptr.
TFormMainNew* ApriDockSeRichiesto(TFormMain& main);

}  // namespace zelvora
