#pragma once
// The service's windows and, on a desktop, the main loop over Qt's event loop,
// the Qt backend that shows the windows, and the tray icon over QSystemTrayIcon,
// whose icons follow the light or dark theme through the registry stand-in's
// monitor. Without a display the windows exist on the component model only.
#include <memory>

#include "service/ZelSvc.App.h"

class QApplication;
namespace zel::ui {
class TApplication;
namespace qt {
class QtPlatform;
}
}  // namespace zel::ui

namespace ZelSvc::Qt {

class TZelSvcQtUi {
public:
    // Makes the component model's application, and the Qt application with its
    // backend when a display is there.
    TZelSvcQtUi(int& argc, char** argv);
    ~TZelSvcQtUi();
    // Sets the notifications window; with a display also the main loop, the tray
    // and the boxes.
    void Configure(App::TRZelSvcAppOptions& options);

private:
    std::unique_ptr<QApplication> _app;
    std::unique_ptr<zel::ui::TApplication> _ui;
    std::unique_ptr<zel::ui::qt::QtPlatform> _platform;
};

}  // namespace ZelSvc::Qt
