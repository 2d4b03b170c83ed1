#pragma once
// The service on a desktop: the main loop over Qt's event loop and the tray icon
// over QSystemTrayIcon, whose icons follow the light or dark theme through the
// registry stand-in's monitor. Without a display nothing here is used.
#include <memory>

#include "service/ZelSvc.App.h"

class QApplication;

namespace ZelSvc::Qt {

class TZelSvcQtUi {
public:
    // Makes the Qt application when a display is there.
    TZelSvcQtUi(int& argc, char** argv);
    ~TZelSvcQtUi();
    // Sets the main loop, the tray and the boxes when there is a display.
    void Configure(App::TRZelSvcAppOptions& options);

private:
    std::unique_ptr<QApplication> _app;
};

}  // namespace ZelSvc::Qt
