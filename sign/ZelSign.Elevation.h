#pragma once
// Administrator rights on this system: the process's effective user, and a
// second instance of the program started through pkexec.
#include <functional>
#include <string>

#include "sign/ZelSign.Signing.h"

namespace ZelSign {

inline constexpr const char* PolkitActionsFolder = "/usr/share/polkit-1/actions";

// Why pkexec cannot start `program` with its display: pkexec missing from `path`
// (a PATH-like list), or no polkit action in `actions` naming the program (pkexec
// would then drop the display). Empty when it can.
std::string ElevationUnavailable(const std::string& program, const std::string& path,
                                 const std::string& actions = PolkitActionsFolder);

class TPkexecElevation final : public IElevation {
public:
    // `pump` runs while the elevated instance works, so the waiting window stays alive.
    explicit TPkexecElevation(std::function<void()> pump) : _pump(std::move(pump)) {}
    bool IsAdmin() override;
    // Raises ESigningError saying why when pkexec or the program's polkit action is missing.
    std::optional<int> RunElevated(const std::vector<std::string>& args) override;

private:
    std::function<void()> _pump;
};

}  // namespace ZelSign
