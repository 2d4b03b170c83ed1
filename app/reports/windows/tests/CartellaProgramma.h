#pragma once
// The program folder of a test: the windows' frame and pictures come from its Res.
// With it the program's own message box is shown: `Risposte` answers it OK and
// keeps its texts.
#include <cstdlib>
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
    void RunModal(zel::ui::TForm& form) override {
        if (auto* d = dynamic_cast<TMsgDlg*>(&form)) {
            testi.push_back(d->Msg->Caption());
            d->Ok->Click();
            return;
        }
        form.SetModalResult(zel::ui::mrCancel);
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
