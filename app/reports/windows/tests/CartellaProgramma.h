#pragma once
// The program folder of a test: the windows' frame and pictures come from its Res.
// With it the program's own message box is shown: `Risposte` answers it OK and
// keeps its texts.
#include <cstdlib>
#include <deque>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/windows/U_Messaggi.h"
#include "platform/ui/Forms.h"

namespace zelvora::prova {

inline void CartellaProgrammaDiProva(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    fs::create_directories(root / "Res");
    for (const auto& e : fs::directory_iterator(ZEL_REPORTS_RES_DIR))
        fs::copy_file(e.path(), root / "Res" / e.path().filename(), fs::copy_options::skip_existing);
    ::setenv("ZELVORA_DIR", root.c_str(), 1);
}

class Risposte : public zel::ui::IModalRunner {
public:
    std::vector<std::string> testi;
    std::deque<bool> annulla;  // the next questions answered with the second button
    std::deque<std::function<void(zel::ui::TForm&)>> passi;  // the next other modal forms
    void RunModal(zel::ui::TForm& form) override {
        if (auto* d = dynamic_cast<TMsgDlg*>(&form)) {
            testi.push_back(d->Msg->Caption());
            const bool no = !annulla.empty() && annulla.front();
            if (!annulla.empty()) annulla.pop_front();
            (no ? d->No : d->Ok)->Click();
            return;
        }
        if (!passi.empty()) {
            auto p = std::move(passi.front());
            passi.pop_front();
            p(form);
        }
        if (form.ModalResult() == zel::ui::mrNone) form.SetModalResult(zel::ui::mrCancel);
    }
    void EndModal(zel::ui::TForm&) override {}
};

// The program folder and the answering runner for the application.
inline std::shared_ptr<Risposte> ProgrammaDiProva(const std::filesystem::path& root, zel::ui::TApplication& app) {
    CartellaProgrammaDiProva(root);
    auto r = std::make_shared<Risposte>();
    app.SetModalRunner(r);
    return r;
}

}  // namespace zelvora::prova
