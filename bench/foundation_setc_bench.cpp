// SeTC round trips between a parent and a child program, next to a bare
// write/read ping-pong of the same bytes over the same kind of pipes (the
// child's standard input and output) in the same run: the ratio is what the
// protocol costs over the physical limit. Pinned (both processes on one core),
// the figure is the CPU both spend per round trip ("cpu"), which holds on a busy
// machine where the wall clock does not.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "bench/Pinning.h"
#include "bench/Ratios.h"
#include "libs/foundation/setc/ZelXDK.SeTC.IPC.h"

using namespace ZelXDK::SeTC;
using namespace ZelXDK::SeTC::IPC;
using ZelXDK::Threading::Processes::TIProcess;

namespace {

const std::string kRequestLine = "{\"$setc.req\":1,\"test.echo\":\"ping\"}\r\n";

void BM_Setc_RoundTrip(benchmark::State& state) {
    zel::bench::Pinning pinning(state.range(0) != 0);
    auto options = TIParentProcessSetcPipeOptions::Create(TRProcessStartupOptions::Create(ZEL_SETC_CHILD, {"serve"}));
    auto pipe = TIParentProcessSetcPipe::Create(options);
    TRSetcPipe p(pipe);
    pinning.Start(static_cast<pid_t>(pipe->GetProcess()->GetPID()));
    for (auto _ : state) {
        std::string answer = p.RequestAsync<std::string>(std::string("ping"), {}, {}, "test.echo").Wait();
        benchmark::DoNotOptimize(answer);
    }
    pinning.Stop(state);
    state.SetItemsProcessed(state.iterations());
    p.CloseAsync().Sync();
    pipe->GetProcess()->GetAwaiter().Sync();
}
BENCHMARK(BM_Setc_RoundTrip)->ArgName("pinned")->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);

void BM_Raw_PingPong(benchmark::State& state) {
    zel::bench::Pinning pinning(state.range(0) != 0);
    auto startup = TRProcessStartupOptions::Create(ZEL_SETC_CHILD, {"raw"});
    startup.RedirectStdIn = true;
    startup.RedirectStdOut = true;
    auto process = TIProcess::Run(startup);
    const int in = process->GetStdIn()->Get();
    const int out = process->GetStdOut()->Get();
    char buffer[4096];
    pinning.Start(static_cast<pid_t>(process->GetPID()));
    for (auto _ : state) {
        if (::write(in, kRequestLine.data(), kRequestLine.size()) != static_cast<ssize_t>(kRequestLine.size())) {
            state.SkipWithError("write failed");
            break;
        }
        std::size_t got = 0;
        while (got == 0 || buffer[got - 1] != '\n') {
            ssize_t n = ::read(out, buffer + got, sizeof(buffer) - got);
            if (n <= 0) {
                state.SkipWithError("read failed");
                return;
            }
            got += static_cast<std::size_t>(n);
        }
        benchmark::DoNotOptimize(buffer);
    }
    pinning.Stop(state);
    state.SetItemsProcessed(state.iterations());
    [[maybe_unused]] ssize_t n = ::write(in, "\r\n", 2);
    process->GetAwaiter().Sync();
}
BENCHMARK(BM_Raw_PingPong)->ArgName("pinned")->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);

ZEL_BENCH_RATIO(.measured = "BM_Setc_RoundTrip", .bare = "BM_Raw_PingPong");
ZEL_BENCH_RATIO(.measured = "BM_Setc_RoundTrip/pinned:1", .bare = "BM_Raw_PingPong/pinned:1", .counter = "cpu", .seconds = true,
                .goal = 1.5);

}  // namespace

ZEL_BENCH_MAIN()
