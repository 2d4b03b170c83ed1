#pragma once
// The splash window and the program's start-up sequence: splash up, main window
// and the shared forms created in order, the splash kept for at least three
// seconds, then the message loop.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/windows/U_Main.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TSplash : public TShapedForm {
public:
    explicit TSplash(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: S_splash.zfm
    void FormShow();
    zel::ui::TLabel* Titolo = nullptr;
    zel::ui::TLabel* Versione = nullptr;
};

// Loads a library from the program folder (a bare file name) and frees it at
// once; when it cannot be loaded, the warning "<file> non trovata !". Returns
// whether it loaded.
bool ControllaDLL(const std::string& file);

struct TAvvio {
    // Milliseconds of a monotonic clock, and the sleep; empty: the real ones.
    std::function<std::int64_t()> OraMs;
    std::function<void(std::int64_t ms)> Dormi;
    TAmbienteMain Main;
    // The shared forms and data modules of the other subsystems, created after the
    // main window in this order (the TD22 data dialog follows them).
    std::vector<std::function<void(zel::ui::TApplication&)>> FormeCondivise;
    // After the splash: runs the message loop (the program) or returns (tests, screenshots).
    bool EseguiCiclo = true;
    // Least time the splash stays up.
    std::int64_t DurataMinimaMs = 3000;
};

// The program's entry after the unit initialisations. Returns the main window
// (already closed when the loop ran).
TFormMain* AvvioProgramma(zel::ui::TApplication& app, TAvvio& avvio);

}  // namespace zelvora
