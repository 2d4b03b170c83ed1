#pragma once
// Fixes "now" for the process while it lives, and moves it on demand.
#include <memory>

#include "platform/core/DateTime.h"

namespace zel::testing {

class FakeClock {
public:
    explicit FakeClock(TDateTime now)
        : clock_(std::make_shared<FixedClock>(now)), scope_(clock_) {}
    void Set(TDateTime now) { clock_->Set(now); }
    void Advance(double days) { clock_->Advance(days); }
    TDateTime Now() const { return clock_->Now(); }

private:
    std::shared_ptr<FixedClock> clock_;
    ScopedClock scope_;
};

}  // namespace zel::testing
