/*
 * Puts a splash window up while the main window and the shared forms are created, then hands
 * control to the message loop. AvvioProgramma drives the sequence and frees the splash before the
 * loop starts. TSplash binds its controls from a layout, and its FormShow handler probes two
 * libraries through ControllaDLL, which warns about a failure but does not stop the start-up.
 */
#include "app/core/windows/S_splash.h"

#include <dlfcn.h>

#include <chrono>
#include <thread>

#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_MsgDlgTD22.h"

ZEL_FORM(S_splash)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TSplash::Classe), true);
}  // namespace

const TWindowClass& TSplash::Classe() {
    static const TWindowClassOf<TSplash> c = [] {
        TWindowClassOf<TSplash> c("TSplash", zel::forms::S_splash, "TShapedForm");
        c.On("FormShow", &TSplash::FormShow).Component("Titolo", &TSplash::Titolo).Component("Versione", &TSplash::Versione);
        return c;
    }();
    return c;
}

TSplash::TSplash(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    // Versione is null until LoadForm has bound the components, so the caption can only be set
    // after it.
    LoadForm(*this, Classe());
    Versione->SetCaption("Versione " + std::string(VersioneZel));
}

bool ControllaDLL(const std::string& file) {
    // Installed with the program, and only from there: a bare name would send
    // the loader through the system's library paths instead.
    const std::string percorso = file.find('/') == std::string::npos ? FileInstallato(file) : file;
    // RTLD_LAZY puts off resolving functions, so this tests only that the library loads, not that
    // its functions are complete.
    if (void* h = ::dlopen(percorso.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
        ::dlclose(h);
        return true;
    }
    MessaggioAttenzione(file + " non trovata !");
    return false;
}

void TSplash::FormShow() {
    ControllaDLL("W32SLM1.DLL");
    ControllaDLL("W32SLS1.DLL");
}

TFormMain* AvvioProgramma(TApplication& app, TAvvio& avvio) {
    auto ora = avvio.OraMs ? avvio.OraMs : [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
    };
    auto dormi = avvio.Dormi ? avvio.Dormi
                             : [](std::int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    const std::int64_t inizio = ora();
    Owned<TSplash> splash(CreateForm<TSplash>(nullptr));
    splash->Show();
    // The message loop is not running yet; pumping here lets the splash paint before the slow form
    // creation begins.
    app.ProcessMessages();
    app.SetTitle("Zelvora");
    TFormMain* main = nullptr;
    {
        // The main window is the application's first form.
        main = app.CreateForm<TFormMain>(avvio.Main);
        for (auto& crea : avvio.FormeCondivise) crea(app);
        if (!MsgDlgTd22) MsgDlgTd22 = app.CreateForm<TMsgDlgTd22>();
    }
    const std::int64_t trascorsi = ora() - inizio;
    // Creation time counts towards the minimum: with 1200 ms spent and the default 3000, the sleep
    // is 1800 ms; from 3000 ms on there is none.
    if (trascorsi < avvio.DurataMinimaMs) dormi(avvio.DurataMinimaMs - trascorsi);
    splash->Hide();
    splash.reset();
    if (avvio.EseguiCiclo) app.Run();
    return main;
}

}  // namespace zelvora
