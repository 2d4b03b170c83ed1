#pragma once
// The converter child: serves "ToPdf" on its standard streams and renders each
// request on the main thread, the only thread that touches the library.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "libs/foundation/hosting/Zel.WkHtmlToX.Impl.h"
#include "libs/foundation/hosting/ZelXDK.Hosting.h"

namespace Zel::WkHtmlToX::App {

// Work handed to the main thread by the pipe's threads.
class TMainThread {
public:
    // Runs fn on the main thread and waits for it; its exception is raised here.
    void Synchronize(const std::function<void()>& fn);
    // The main loop: runs queued work until stop() holds (checked after each wake).
    void RunUntil(const std::function<bool()>& stop);
    void WakeUp();

private:
    std::mutex _lock;
    std::condition_variable _cv;
    std::deque<std::function<void()>> _queue;
};

// Renders one request: the settings the converter always uses.
void GeneratePdf(const TRZelWkHtmlToPdfArgs& args);

class TProgram final : public ZelXDK::Hosting::TProgramBase {
protected:
    int Main(const std::vector<std::string>& args) override;

private:
    TMainThread _main;
};

}  // namespace Zel::WkHtmlToX::App
