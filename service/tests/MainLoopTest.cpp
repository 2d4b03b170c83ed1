// The main thread's loop: work handed over runs on it in order; once the loop
// has ended nobody waits for it any more (a module raising a notice while the
// main thread waits for the modules must not hang).
#include <gtest/gtest.h>

#include <thread>

#include "service/ZelSvc.MainLoop.h"

using namespace ZelSvc::App;

TEST(MainLoopTest, HandedWorkRunsInOrderAndWaitersAreReleasedWhenTheLoopEnds) {
    auto loop = std::make_shared<TZelSvcQueueLoop>();
    std::vector<int> ran;
    bool synced = false;
    std::thread worker([&] {
        loop->Queue([&] { ran.push_back(1); });
        synced = loop->Sync([&] { ran.push_back(2); });
        loop->Queue([&] {
            ran.push_back(3);
            loop->Quit();
        });
    });
    loop->Run();
    worker.join();
    EXPECT_TRUE(synced);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    // After the end: dropped, and Sync answers at once without running it.
    bool late = true;
    std::thread after([&] { late = loop->Sync([&] { ran.push_back(4); }); });
    after.join();
    EXPECT_FALSE(late);
    loop->Queue([&] { ran.push_back(5); });
    EXPECT_EQ(ran.size(), 3u);
    EXPECT_TRUE(loop->Sync([] {}) == false);  // also on the main thread
}
