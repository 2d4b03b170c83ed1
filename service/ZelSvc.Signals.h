#pragma once
// Termination signals (SIGTERM, SIGINT, SIGHUP) as a request to close the
// service the normal way: the handler runs on a thread of the watch, so it may
// queue work to the main thread. Construct it on the main thread before any other
// thread starts, so that every thread inherits the blocked signals.
#include <functional>
#include <thread>

#include "platform/os/UniqueFd.h"

namespace ZelSvc::App {

class TZelSvcSignalWatch {
public:
    explicit TZelSvcSignalWatch(std::function<void(int signal)> onSignal);
    ~TZelSvcSignalWatch() { Stop(); }
    // Ends the watch: once it returns the handler runs no more.
    void Stop();
    TZelSvcSignalWatch(const TZelSvcSignalWatch&) = delete;
    TZelSvcSignalWatch& operator=(const TZelSvcSignalWatch&) = delete;

private:
    std::function<void(int)> _onSignal;
    zel::os::UniqueFd _signals;
    zel::os::UniqueFd _stop;
    std::thread _thread;
};

}  // namespace ZelSvc::App
