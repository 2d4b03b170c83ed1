/*
 * Calls RunUserWorkItem directly, without a pool, and collects what the internal error reporter
 * receives in a local vector.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "libs/foundation/threading/internal/Scheduler.h"

using namespace ZelXDK::Threading::Internals::Scheduler;

TEST(PoolWorkItem, AnEscapingExceptionIsReportedAndAnEmptyItemDoesNothing) {
    std::vector<std::string> reports;
    SetInternalErrorReport([&](const std::string& r) { reports.push_back(r); });
    EXPECT_EQ(RunUserWorkItem(CWorkItem()), 0);
    EXPECT_TRUE(reports.empty());
    int ran = 0;
    EXPECT_EQ(RunUserWorkItem([&] { ++ran; }), 0);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(RunUserWorkItem([] { throw std::runtime_error("difetto"); }), 0);
    // Stops the test when no report arrived, because the next check indexes reports[0].
    ASSERT_EQ(reports.size(), 1u);
    // rfind from position 0 matches only at the start, so the text after this prefix may vary.
    EXPECT_EQ(reports[0].rfind("Eccezione non gestita in TWinThreadPool (inner code, workItem.Proc)", 0), 0u);
    SetInternalErrorReport(nullptr);
}
