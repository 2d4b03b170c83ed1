#pragma once
// A program folder in a temporary directory with the project's pictures, an
// application on the headless services, and helpers that answer the program's
// message dialogs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/Headless.h"

namespace mainwin {

namespace fs = std::filesystem;

class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("mainwin_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "Res");
        const fs::path res = fs::path(ZEL_TEST_DATA_DIR) / "../../../../data/Res";
        for (const auto& e : fs::directory_iterator(res)) fs::copy_file(e.path(), dir / "Res" / e.path().filename());
        std::FILE* d = std::fopen((dir / "Res/Data.ini").c_str(), "w");
        std::fclose(d);
        ::setenv("ZELVORA_DIR", dir.c_str(), 1);
        zelvora::TZelForm::Rilascia();
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
    }
    void TearDown() override {
        zelvora::TZelForm::Rilascia();
        ::unsetenv("ZELVORA_DIR");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void WriteIni(const std::string& text) {
        std::FILE* f = std::fopen((dir / "Zelvora.ini").c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    // The next n message dialogs are answered with their first button; their texts land in `avvisi`.
    void AnswerDialogs(int n, bool first = true) {
        for (int i = 0; i < n; ++i)
            zel::ui::ScriptedModals().Expect([this, first](zel::ui::TForm& f) {
                auto& d = dynamic_cast<zelvora::TMsgDlg&>(f);
                avvisi.push_back(d.Msg->Caption());
                (first ? d.Ok : d.No)->Click();
            });
    }

    fs::path dir;
    zel::ui::TApplication app;
    std::vector<std::string> avvisi;
};

}  // namespace mainwin
