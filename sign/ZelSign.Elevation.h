#pragma once
// Administrator rights on this system: the process's effective user, and a
// second instance of the program started through pkexec.
#include <functional>

#include "sign/ZelSign.Signing.h"

namespace ZelSign {

class TPkexecElevation final : public IElevation {
public:
    // `pump` runs while the elevated instance works, so the waiting window stays alive.
    explicit TPkexecElevation(std::function<void()> pump) : _pump(std::move(pump)) {}
    bool IsAdmin() override;
    std::optional<int> RunElevated(const std::vector<std::string>& args) override;

private:
    std::function<void()> _pump;
};

}  // namespace ZelSign
