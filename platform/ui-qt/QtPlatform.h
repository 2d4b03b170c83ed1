#pragma once
// The Qt 6 backend of the component model. A QtPlatform installs real services
// into the application (QTimer timers, Qt event loop, modal loops, message boxes
// with Italian buttons) and shows every form of the model as widgets: the tree,
// names and geometry are the model's; widget events go back to the model, and
// model changes reach the widgets through the change notification.
//
// Headless runs (tests, screenshots) use Qt's offscreen platform:
// UseOffscreenWhenHeadless() before constructing QtPlatform.
#include <memory>
#include <string>

#include "platform/ui/Forms.h"

class QWidget;
class QApplication;

namespace zel::ui::qt {

// Sets QT_QPA_PLATFORM=offscreen when no display is reachable (or when forced)
// and it is not already set. Returns whether the offscreen platform is in use.
bool UseOffscreenWhenHeadless(bool force = false);

class QtPlatform {
public:
    // Uses the running QApplication or creates one (argc/argv must outlive it).
    QtPlatform(TApplication& app, int& argc, char** argv);
    ~QtPlatform();
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    // The widget showing a component (built on the form's first show, or now for a form).
    QWidget* WidgetFor(TComponent& c);
    // Builds the widgets of a form without showing it.
    QWidget* Build(TForm& form);
    // Lets pending widget work happen (layout, painting, posted model work).
    void ProcessEvents();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Makes the model's open and save dialogs Qt's file dialogs (done by QtPlatform).
void InstallFileDialogs();
// Makes the model's print dialog Qt's (done by QtPlatform; headless again after it).
void InstallPrintDialogs();
// The desktop's clipboard for the model's.
void InstallClipboard();

// Renders a form (built and laid out as the model says) into a PNG file.
// Raises std::runtime_error when the picture cannot be written.
void GrabToPng(QtPlatform& platform, TForm& form, const std::string& path);

}  // namespace zel::ui::qt
