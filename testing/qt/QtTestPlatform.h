#pragma once
// The Qt backend a test shows its windows with: on Qt's offscreen platform unless
// QT_QPA_PLATFORM names another, with the argument vector QApplication keeps for
// its lifetime. Header only: a test that includes it links zel_platform_ui_qt.
#include <string>
#include <utility>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Forms.h"

namespace zel::testing {

namespace internal {
// Built before the platform (a base class comes first), so its argv is ready in time.
struct QtArgv {
    explicit QtArgv(std::string programma) : arg0(std::move(programma)) {
        zel::ui::qt::UseOffscreenWhenHeadless(true);
    }
    int argc = 1;
    std::string arg0;
    char* argv[2] = {arg0.data(), nullptr};
};
}  // namespace internal

// The Qt backend on an application the test owns; declare it after the application
// (and after what the application's forms use), so it is torn down before them.
class QtTestPlatform : private internal::QtArgv, public zel::ui::qt::QtPlatform {
public:
    explicit QtTestPlatform(zel::ui::TApplication& app, std::string programma = "zelvora")
        : QtArgv(std::move(programma)), QtPlatform(app, argc, argv) {}
};

}  // namespace zel::testing
