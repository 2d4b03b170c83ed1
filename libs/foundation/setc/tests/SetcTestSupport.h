#pragma once
// Shared by the SeTC tests: exception chains, waiting for task outcomes, raw
// line IO over a descriptor.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "libs/foundation/setc/ZelXDK.SeTC.h"

namespace setc_test {

using namespace ZelXDK;
using namespace ZelXDK::SeTC;

// Messages of an exception and its causes, outermost first.
inline std::vector<std::string> Chain(std::exception_ptr ex) {
    std::vector<std::string> out;
    while (ex) {
        Exceptions::TRException r(ex);
        if (const auto* e = r.As<SysUtils::Exception>()) {
            out.push_back(e->Message());
            ex = e->InnerException();
        } else {
            out.push_back(r.Object() ? r.Object()->what() : "?");
            ex = nullptr;
        }
    }
    return out;
}

// The one exception behind a faulted task (aggregates opened).
template <class T>
Exceptions::TRException FaultOf(const Threading::Task<T>& task) {
    Exceptions::TRException ex = task.GetExceptions();
    while (const auto* agg = ex.As<Exceptions::EAggregate>()) {
        Exceptions::TRException s = agg->Simplify();
        if (!s.IsAssigned() || s.Ptr() == ex.Ptr()) break;
        ex = s;
    }
    return ex;
}

// Waits up to `seconds` for the task to finish.
template <class T>
bool Finishes(const Threading::Task<T>& task, int seconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!task.IsCompleted()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One line (without its end) from a descriptor; "" on end of input or time-out.
inline std::string ReadRawLine(int fd, int timeoutMs = 10000) {
    std::string line;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return line;
        char c;
        if (::read(fd, &c, 1) != 1) return line;
        if (c == '\n') break;
        if (c != '\r') line += c;
    }
    return line;
}

inline void WriteRaw(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace setc_test
