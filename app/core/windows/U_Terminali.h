#pragma once
// The main window's terminal handling: the watches of the terminal folders read
// on a timer of the event loop; a file ready is handed to the terminal import
// window (through the window registry) and the window shown. The window calls
// back once the file's import succeeded, and the file is then put away.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/core/U_GestioneTerminali.h"
#include "platform/ui/Classes.h"
#include "platform/ui/ExtCtrls.h"

namespace zelvora {

class TVariabiliINI;

// What the terminal import window offers the watches. `importato` is to be
// called once the file's import has succeeded (never after a failure or a
// cancellation): only then does the file leave the terminal's folder.
class IImportaTerminale {
public:
    virtual ~IImportaTerminale() = default;
    virtual void Importa(TTerminale tipo, const std::string& file, std::function<void()> importato) = 0;
};

class TTerminaliFinestra : public zel::ui::TComponent {
public:
    TTerminaliFinestra(zel::ui::TComponent* AOwner, TVariabiliINI& ini);
    ~TTerminaliFinestra() override;
    int Osservati() const { return gestione_->Osservati(); }
    static constexpr unsigned IntervalloMs = 250;

private:
    void Tick();
    std::unique_ptr<TGestioneTerminali> gestione_;
    zel::ui::TTimer* timer_ = nullptr;
    std::int64_t ora_ = 0;
};

}  // namespace zelvora
