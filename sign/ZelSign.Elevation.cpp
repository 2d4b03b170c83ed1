#include "sign/ZelSign.Elevation.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "libs/foundation/hosting/ZelXDK.Hosting.h"
#include "platform/os/Process.h"

namespace ZelSign {

bool TPkexecElevation::IsAdmin() { return ::geteuid() == 0; }

std::optional<int> TPkexecElevation::RunElevated(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"pkexec", ZelXDK::Hosting::ProgramPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    zel::os::Process child;
    try {
        child = zel::os::Process::Start(argv);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    while (!child.HasExited()) {
        if (_pump) _pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return child.ExitCode();
}

}  // namespace ZelSign
