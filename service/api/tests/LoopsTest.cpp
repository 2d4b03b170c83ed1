// Running and looping modules on virtual time: every wait is a recorded step
// on the module's own thread, so nothing here depends on the machine's timing.
#include <gtest/gtest.h>

#include <mutex>

#include "ApiTestSupport.h"
#include "service/api/ZelSvc.API.Impl.h"

using namespace ZelSvc::API;
using namespace ZelSvc::API::Impl;
using TNotif = ZelSvc::API::Notifications::IZelSvcNotification;

namespace {

// Stands in for a real loop module and records what the base class calls. The hooks run inside the
// overrides, so a test can throw, wake the loop or ask for shutdown from within a cycle.
class TIZelSvcTestLoop final : public TIZelSvcLoopModuleBase {
public:
    std::function<void(int cycle)> onCycle;
    std::function<void()> onBegin;
    int cycles = 0;
    bool ended = false;
    std::vector<bool> premAwakeDuringCycle;

protected:
    void OnBegin(const IZelSvcModuleControllerPtr&) override {
        if (onBegin) onBegin();
    }
    void RunCycle(const IZelSvcModuleControllerPtr&) override {
        // Read before the hook runs, so each entry tells the wake flag as the cycle found it,
        // untouched by what the test does in that cycle.
        premAwakeDuringCycle.push_back(GetPremAwake());
        // Counted before the hook, so the first call passes 1 and a cycle that throws still counts
        // as run.
        ++cycles;
        if (onCycle) onCycle(cycles);
    }
    void OnEnd(const IZelSvcModuleControllerPtr&) override { ended = true; }
};

// Wires one module to a real controller with a captured log, collected notifications and a sleep
// that returns at once. Its lambdas hold the harness's own address, so the harness must outlive
// the run.
struct Harness {
    ApiTest::LogCapture log;
    std::shared_ptr<TIZelSvcTestLoop> mod = std::make_shared<TIZelSvcTestLoop>();
    std::shared_ptr<TIZelSvcModuleController> ctl;
    std::mutex m;
    std::vector<std::shared_ptr<TNotif>> notes;
    // (cycle count when the step began, step length)
    std::vector<std::pair<int, std::uint32_t>> steps;
    // Called after the step is recorded, so index 0 is the first step and steps already holds the
    // entry it names.
    std::function<void(std::size_t stepIndex)> onStep;

    Harness() {
        TRZelSvcControllerParams p;
        p.ModuleLogger = log.Logger()->GetSubLogger("TIZelSvcTestLoop");
        p.Module = mod;
        p.OnNotify = [this](const ZelSvc::API::IZelSvcNotificationPtr& n) {
            std::lock_guard lock(m);
            notes.push_back(std::dynamic_pointer_cast<TNotif>(n));
        };
        ctl = std::make_shared<TIZelSvcModuleController>(p, nullptr);
        mod->SetSleepStep([this](std::chrono::milliseconds ms) {
            // The cycle count is taken as the step begins, so a step with 1 belongs to the wait
            // after the first cycle.
            steps.emplace_back(mod->cycles, static_cast<std::uint32_t>(ms.count()));
            if (onStep) onStep(steps.size() - 1);
        });
    }
    void RunToEnd() {
        std::static_pointer_cast<IZelSvcModule>(mod)->Startup(ctl);
        // Blocks until the run has ended, which lets the tests read cycles, steps and notes
        // afterwards without the lock.
        mod->RunAsync(ctl).Wait();
    }
};

}  // namespace

TEST(LoopsTest, SleepWaitsInStepsOfAtMostOneSecond) {
    Harness h;
    h.mod->Sleep(2500);
    // A zero sleep adds no step: the 2500 ms before it give 1000, 1000 and 500, and the count
    // stays at three.
    h.mod->Sleep(0);
    ASSERT_EQ(h.steps.size(), 3u);
    EXPECT_EQ(h.steps[0].second, 1000u);
    EXPECT_EQ(h.steps[1].second, 1000u);
    EXPECT_EQ(h.steps[2].second, 500u);
}

TEST(LoopsTest, ShutdownDuringOnBeginRunsNoCycleAndNoOnEnd) {
    Harness h;
    // The request comes from within OnBegin, before the first cycle, so the loop has to look for
    // it between OnBegin and RunCycle. OnEnd is then skipped too.
    h.mod->onBegin = [&] { h.mod->BeginShutdown(); };
    h.RunToEnd();
    EXPECT_EQ(h.mod->cycles, 0);
    EXPECT_FALSE(h.mod->ended);
    EXPECT_EQ(h.log.Count(Zel::Logging::ZelLogInfo, "Passaggio allo stato: STOPPED"), 1);
}

TEST(LoopsTest, EarlyWakeStartsTheNextCycleWithinOneSecondAndIsClearedByIt) {
    Harness h;
    h.ctl->SetLoopInterval(60000);
    // During the second second of the wait a client asks to receive now.
    h.onStep = [&](std::size_t i) {
        // Index 1 is the second step. The full 60000 ms would take sixty steps, so ending after
        // two shows that the wake was noticed between steps.
        if (i == 1) h.mod->SetPremAwake(true);
    };
    h.mod->onCycle = [&](int cycle) {
        // Shutdown in the second cycle keeps a further wait from adding steps to the two counted
        // below.
        if (cycle == 2) h.mod->BeginShutdown();
    };
    h.RunToEnd();
    EXPECT_EQ(h.mod->cycles, 2);
    ASSERT_EQ(h.steps.size(), 2u);  // the wake ended the wait after the step it came in
    // The second entry is false although the wake was set during the wait: the loop clears it
    // before it calls RunCycle.
    EXPECT_EQ(h.mod->premAwakeDuringCycle, (std::vector<bool>{false, false}));
    EXPECT_TRUE(h.mod->ended);
}

TEST(LoopsTest, ShutdownEndsTheAwaitWithinOneStep) {
    Harness h;
    h.ctl->SetLoopInterval(3600000);
    // An hour is 3600 steps of one second. Shutdown in the first of them must leave that one as
    // the last, with OnEnd still called because a cycle has run.
    h.onStep = [&](std::size_t) { h.mod->BeginShutdown(); };
    h.RunToEnd();
    EXPECT_EQ(h.mod->cycles, 1);
    EXPECT_EQ(h.steps.size(), 1u);
    EXPECT_TRUE(h.mod->ended);
}

TEST(LoopsTest, FailedCycleIsNotifiedPersistedRetriedAndWithdrawnBySuccess) {
    Harness h;
    h.ctl->SetRetryInterval(5000);
    h.mod->onCycle = [&](int cycle) {
        if (cycle == 1) throw EZelSvcException("casella non raggiungibile");
        h.mod->BeginShutdown();
    };
    h.RunToEnd();
    ASSERT_EQ(h.notes.size(), 2u);
    // The first note reports the failure and the second withdraws it. Both must carry the same id,
    // or the persisted error would outlive the recovery.
    const auto& err = h.notes[0];
    EXPECT_EQ(err->GetSeverity(), 4);
    EXPECT_EQ(err->GetTitle(), "Errore interno (EZelSvcException)");
    EXPECT_EQ(err->GetSubtitle(), "Modulo TIZelSvcTestLoop");
    EXPECT_NE(err->GetBody().find("casella non raggiungibile"), std::string::npos);
    EXPECT_EQ(err->GetTags()->ToArray(), (std::vector<std::string>{"error", "sys"}));
    auto persist = std::dynamic_pointer_cast<Notifications::TIZelSvcNotifPersistBehavior>(err->GetBehaviors()->Get(0));
    ASSERT_TRUE(persist);
    EXPECT_EQ(persist->_id, "mod-TIZelSvcTestLoop-error");
    auto unpersist =
        std::dynamic_pointer_cast<Notifications::TIZelSvcNotifUnpersistBehavior>(h.notes[1]->GetBehaviors()->Get(0));
    ASSERT_TRUE(unpersist);
    EXPECT_EQ(unpersist->_id, "mod-TIZelSvcTestLoop-error");
    // The retry waited 5 s in five steps before the second cycle.
    EXPECT_EQ(std::count_if(h.steps.begin(), h.steps.end(), [](auto& s) { return s.first == 1; }), 5);
}

TEST(LoopsTest, BreakStrategyEndsTheModuleWithItsOwnTemplate) {
    Harness h;
    h.ctl->SetLoopFailStrategy(TEZelSvcLoopModuleFailStrategy::lfBreak);
    auto tpl = TRZelSvcNotifTemplate::Create(3, "Casella PEC", "", "");
    // This hook throws in every cycle and nobody asks for shutdown, so the run can end only
    // through the break strategy. No cycle succeeds, hence a single note and no withdrawal.
    h.mod->onCycle = [&](int) { throw EZelSvcModuleException(tpl, nullptr, "Accesso negato"); };
    h.RunToEnd();
    EXPECT_EQ(h.mod->cycles, 1);
    EXPECT_TRUE(h.mod->ended);
    ASSERT_EQ(h.notes.size(), 1u);
    EXPECT_EQ(h.notes[0]->GetTitle(), "Casella PEC");
    EXPECT_EQ(h.notes[0]->GetSubtitle(), "Modulo TIZelSvcTestLoop");
    EXPECT_EQ(h.notes[0]->GetBody(), "Accesso negato");
    EXPECT_EQ(h.notes[0]->GetSeverity(), 3);
    EXPECT_EQ(tpl.Tags->Count(), 0u);  // the module's template stays as it was
}
