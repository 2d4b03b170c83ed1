/*
 * Checks that a guard runs its callback once when its scope ends, normally or by an exception,
 * unless Dismiss() was called first.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/ScopeGuard.h"

TEST(ScopeGuard, RunsOnReturnAndWhileAnExceptionUnwindsButNotOnceDismissed) {
    int runs = 0;
    { zel::ScopeGuard g([&] { ++runs; }); }
    EXPECT_EQ(runs, 1);
    try {
        zel::ScopeGuard g([&] { ++runs; });
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(runs, 2);
    {
        zel::ScopeGuard g([&] { ++runs; });
        g.Dismiss();
    }
    EXPECT_EQ(runs, 2);
}
