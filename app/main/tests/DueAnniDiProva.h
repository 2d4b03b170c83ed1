#pragma once
// The installed program on a company with two fiscal years: the current one in
// Dati and the year before in Anno1, a copy of the company's database made before
// a test writes either; the program run unattended at its main window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main/windows/U_AvvioDati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/main/tests/InstallazioneDiProva.h"
#include "app/main/windows/Programma.h"
#include "platform/ui/Forms.h"
#include "testing/TempDir.h"

namespace zelvora::prova {

// Message boxes answered with their first button, their texts kept; any other window closed.
class RisposteAnni : public zel::ui::IModalRunner {
public:
    void RunModal(zel::ui::TForm& form) override {
        if (auto* d = dynamic_cast<TMsgDlg*>(&form)) {
            testi.push_back(d->Msg->Caption());
            d->Ok->Click();
            if (form.ModalResult() == zel::ui::mrNone) form.SetModalResult(zel::ui::mrOk);
            return;
        }
        form.SetModalResult(zel::ui::mrCancel);
    }
    void EndModal(zel::ui::TForm&) override {}
    std::vector<std::string> testi;
};

class DueAnni : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        db = InstallaProgramma(dir.Path(), condivisioni.Path());
        anno1 = db.parent_path().parent_path() / "Anno1" / "Zelvora.fdb";
        std::filesystem::create_directories(anno1.parent_path());
        std::filesystem::copy_file(db, anno1);
    }
    void TearDown() override { ::unsetenv("ZELVORA_DIR"); }
    // Runs the program, `lavoro` at its main window with the answers above; whether
    // it ran to the end and the program exited cleanly.
    bool Programma(const std::function<void(TAvvioDati&, TFormMain&)>& lavoro) {
        TOpzioniProgramma o;
        o.Servizio = std::make_shared<ServizioFinto>();
        o.Worker = std::make_shared<WorkerFinto>();
        o.Messaggi = std::make_shared<Messaggi>(messaggi);
        bool fatto = false;
        o.AllaFine = [&](TAvvioDati& dati, TFormMain& main) {
            zel::ui::Application().SetModalRunner(risposte);
            lavoro(dati, main);
            fatto = true;
        };
        return EseguiProgrammaDiProva(std::move(o)) == 0 && fatto;
    }
    zel::testing::TempDir dir, condivisioni;
    std::filesystem::path db, anno1;
    std::vector<std::string> messaggi;
    std::shared_ptr<RisposteAnni> risposte = std::make_shared<RisposteAnni>();
};

}  // namespace zelvora::prova
