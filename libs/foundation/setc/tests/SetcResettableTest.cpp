// The restartable pipe over the real child program of the SeTC tests.
#include <gtest/gtest.h>
#include <signal.h>

#include "libs/foundation/setc/ZelXDK.SeTC.Resettable.h"
#include "libs/foundation/setc/tests/SetcTestSupport.h"

using namespace setc_test;
using namespace ZelXDK::SeTC::IPC;

namespace {

IParentProcessSetcPipeOptionsPtr ChildOptions(const std::string& program, const std::string& mode = "serve") {
    return TIParentProcessSetcPipeOptions::Create(TRProcessStartupOptions::Create(program, {mode}), nullptr);
}

std::string Echo(TIResettableSetcPipe& p, const std::string& text) {
    return TRSetcPipeWriter(ISetcPipeWriterPtr(p.shared_from_this())).RequestAsync<std::string>(text, {}, {}, "test.echo").Wait();
}

void KillChild(TIResettableSetcPipe& p) {
    auto pipe = std::dynamic_pointer_cast<IParentProcessSetcPipe>(p.GetCurrent());
    ASSERT_TRUE(pipe);
    ::kill(static_cast<pid_t>(pipe->GetProcess()->GetPID()), SIGKILL);
    pipe->WhenClosed().Sync();
}

}  // namespace

TEST(SetcResettable, ADeadChildIsReplacedAtTheNextRequest) {
    auto p = TIResettableParentProcessSetcPipe::Create(ChildOptions(ZEL_SETC_CHILD));
    ASSERT_TRUE(p->GetCurrent());  // started at construction
    EXPECT_EQ(Echo(*p, "a"), "echo:a");
    const auto first = p->GetCurrent();
    KillChild(*p);
    EXPECT_EQ(Echo(*p, "b"), "echo:b");
    EXPECT_NE(p->GetCurrent(), first);
    p->CloseAsync().Wait();
    EXPECT_EQ(p->GetCurrent(), nullptr);
    EXPECT_ANY_THROW(Echo(*p, "c"));
    EXPECT_ANY_THROW(p->ResetAsync());
}

TEST(SetcResettable, AMissingProgramFailsTheRequestWithTheStartError) {
    int starts = 0;
    auto options = ChildOptions("/nonexistent/zel-child");
    auto p = TIResettableSetcPipe::Create([&]() -> ISetcPipePtr {
        ++starts;
        return TIParentProcessSetcPipe::Create(options);
    });
    EXPECT_EQ(p->GetCurrent(), nullptr);
    EXPECT_ANY_THROW(Echo(*p, "x"));
    EXPECT_EQ(starts, 1 + 3);  // construction, then three attempts
}

TEST(SetcResettable, APolicyThatRefusesNeverRestarts) {
    auto p = TIResettableParentProcessSetcPipe::Create(ChildOptions(ZEL_SETC_CHILD),
                                                         [](int, const ZelXDK::Exceptions::TRException&) { return false; });
    EXPECT_EQ(Echo(*p, "a"), "echo:a");
    KillChild(*p);
    EXPECT_ANY_THROW(p->GetCurrent(true));
    p->CloseAsync().Wait();
}

TEST(SetcResettable, ARequestRightAfterTheChildDiedIsSentAgain) {
    for (int i = 0; i < 20; ++i) {
        auto p = TIResettableParentProcessSetcPipe::Create(ChildOptions(ZEL_SETC_CHILD));
        EXPECT_EQ(Echo(*p, "a"), "echo:a");
        auto pipe = std::dynamic_pointer_cast<IParentProcessSetcPipe>(p->GetCurrent());
        ::kill(static_cast<pid_t>(pipe->GetProcess()->GetPID()), SIGKILL);
        EXPECT_EQ(Echo(*p, "b"), "echo:b");
        p->CloseAsync().Wait();
    }
}
