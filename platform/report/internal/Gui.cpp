/*
 * Sets up what painting and text measuring need from Qt: one application object for the process
 * and the font for a text object.
 */
#include "platform/report/internal/Gui.h"

#include <QGuiApplication>

#include <cstdlib>

#include "platform/report/Template.h"

namespace zel::report::internal {

void EnsureGuiApplication() {
    if (QCoreApplication::instance()) return;
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QGuiApplication keeps references to argc and argv, so they must be static to live as long as
    // it does.
    static int argc = 1;
    static char name[] = "zelvora-report";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);  // lives until exit, as Qt expects
    (void)app;
}

QFont FontOf(const ReportObject& o) {
    QFont f(QString::fromStdString(o.font.empty() ? std::string("DejaVu Sans") : o.font));
    f.setPointSizeF(o.fontSize > 0 ? o.fontSize : 10);
    f.setBold(o.bold);
    f.setItalic(o.italic);
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

}  // namespace zel::report::internal
