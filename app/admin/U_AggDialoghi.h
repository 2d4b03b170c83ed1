#pragma once
// The message boxes the upgrade engines show. The program answers them with its
// dialogs; tests record them.
#include <memory>
#include <string>

namespace zelvora {

class TFAggMsgNew;
class TFmsgAgg;

class IAggDialoghi {
public:
    virtual ~IAggDialoghi() = default;
    // A plain message box the user confirms.
    virtual void ShowMessage(const std::string& text) = 0;
    // The program's warning box.
    virtual void Avviso(const std::string& text) = 0;
    // Shown only when the workstation's debug switch is on.
    virtual void MessaggioDebug(const std::string& text) = 0;
    // Lets the windows repaint during a long run.
    virtual void ProcessMessages() {}
    // A progress window was created: the program shows it (it follows the
    // window's OnRepaint); it outlives the engine's run only through the caller.
    virtual void Avanzamento(TFAggMsgNew&) {}
    virtual void Avanzamento(TFmsgAgg&) {}
};

using IAggDialoghiPtr = std::shared_ptr<IAggDialoghi>;

}  // namespace zelvora
