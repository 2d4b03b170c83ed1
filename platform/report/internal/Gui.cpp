#include "platform/report/internal/Gui.h"

#include <QGuiApplication>

#include <cstdlib>

namespace zel::report::internal {

void EnsureGuiApplication() {
    if (QCoreApplication::instance()) return;
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "zelvora-report";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);  // lives until exit, as Qt expects
    (void)app;
}

}  // namespace zel::report::internal
