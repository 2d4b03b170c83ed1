#pragma once
// Runs a cleanup when the scope ends, however it ends (return or exception):
//   bool was = busy; busy = true;
//   ScopeGuard restore([&] { busy = was; });
// Dismiss() keeps it from running (the work succeeded and the cleanup is an undo).
// The cleanup must not throw: it may run while an exception unwinds.
#include <utility>

namespace zel {

template <class F>
class [[nodiscard]] ScopeGuard {
public:
    explicit ScopeGuard(F f) : f_(std::move(f)) {}
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    ~ScopeGuard() noexcept {
        if (active_) f_();
    }
    void Dismiss() noexcept { active_ = false; }

private:
    F f_;
    bool active_ = true;
};

}  // namespace zel
