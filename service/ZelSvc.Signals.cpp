/*
 * Turns termination signals into handler calls on a dedicated thread. The thread polls a signalfd
 * together with an eventfd; Stop writes to the eventfd to end the loop and then joins the thread.
 */
#include "service/ZelSvc.Signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/os/OsError.h"

namespace ZelSvc::App {

TZelSvcSignalWatch::TZelSvcSignalWatch(std::function<void(int)> onSignal) : _onSignal(std::move(onSignal)) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    // Without the block, the signals' default action would end the process instead of leaving them
    // to the signalfd.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    _signals = zel::os::UniqueFd(::signalfd(-1, &set, SFD_CLOEXEC));
    _stop = zel::os::UniqueFd(::eventfd(0, EFD_CLOEXEC));
    if (!_signals || !_stop) throw zel::os::OsError("Impossibile attendere i segnali di arresto", errno);
    _thread = std::thread([this] {
        for (;;) {
            pollfd fds[2] = {{_signals.Get(), POLLIN, 0}, {_stop.Get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Stop is tested first, so a signal that arrives together with it is not delivered.
            if (fds[1].revents) return;
            signalfd_siginfo info{};
            if (::read(_signals.Get(), &info, sizeof info) == sizeof info && _onSignal)
                _onSignal(static_cast<int>(info.ssi_signo));
        }
    });
}

void TZelSvcSignalWatch::Stop() {
    // Makes a second call harmless, such as the destructor's after an explicit Stop.
    if (!_thread.joinable()) return;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(_stop.Get(), &one, sizeof one);
    if (_thread.joinable()) _thread.join();
}

}  // namespace ZelSvc::App
