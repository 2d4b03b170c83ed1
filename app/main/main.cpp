// Zelvora's main program: the unit initialisations, the Qt backend, then the
// start-up sequence. With --screenshot <file.png> it starts without waiting for
// anyone: message boxes are answered with their first button (and written to
// the standard error), the main window is saved as a picture and the program ends.
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "app/core/S_splash.h"
#include "app/core/U_Inizializzazione.h"
#include "app/core/U_Messaggi.h"
#include "platform/ui-qt/QtPlatform.h"

namespace {

using namespace zel::ui;

class RispostaAutomatica : public IModalRunner {
public:
    void RunModal(TForm& form) override {
        if (auto* d = dynamic_cast<zelvora::TMsgDlg*>(&form)) {
            std::cerr << "zelvora: " << d->Caption() << ": " << d->Msg->Caption() << '\n';
            d->Ok->Click();
        } else {
            std::cerr << "zelvora: finestra " << form.Name() << " chiusa\n";
            form.SetModalResult(mrCancel);
        }
    }
    void EndModal(TForm&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    std::string screenshot;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) screenshot = argv[++i];
    try {
        zelvora::TInizializzazione moduli;
        zel::ui::qt::UseOffscreenWhenHeadless(false);
        TApplication app;
        zel::ui::qt::QtPlatform qt(app, argc, argv);
        zelvora::TAvvio avvio;
        if (!screenshot.empty()) {
            app.SetModalRunner(std::make_shared<RispostaAutomatica>());
            avvio.EseguiCiclo = false;
        }
        zelvora::TFormMain* main = zelvora::AvvioProgramma(app, avvio);
        if (!screenshot.empty()) {
            main->Show();
            main->Activate();
            qt.ProcessEvents();
            zel::ui::qt::GrabToPng(qt, *main, screenshot);
            std::cout << "Schermata della finestra principale: " << screenshot << std::endl;
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "zelvora: " << e.what() << '\n';
        return 1;
    }
}
