// SeTC round trips between a parent and a child program, next to a bare
// write/read ping-pong of the same bytes over the same kind of pipes (the
// child's standard input and output) in the same run: the ratio is what the
// protocol costs over the physical limit. Pinned (both processes on one core),
// the figure is the CPU both spend per round trip ("cpu"), which holds on a busy
// machine where the wall clock does not.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "bench/Ratios.h"
#include "libs/foundation/setc/ZelXDK.SeTC.IPC.h"

using namespace ZelXDK::SeTC;
using namespace ZelXDK::SeTC::IPC;
using ZelXDK::Threading::Processes::TIProcess;

namespace {

const std::string kRequestLine = "{\"$setc.req\":1,\"test.echo\":\"ping\"}\r\n";

// Every thread of a process onto `set`; threads started later inherit it.
void Confine(pid_t pid, const cpu_set_t& set) {
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        ::sched_setaffinity(std::stoi(t.path().filename().string()), sizeof set, &set);
}

double CpuSeconds(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// With range(0) set, this process and the child it starts run on the core this
// thread is on, and the CPU both spend is counted; the old affinity comes back
// at the end.
class Pinning {
public:
    explicit Pinning(benchmark::State& state) : on_(state.range(0) != 0) {
        if (!on_) return;
        ::sched_getaffinity(0, sizeof old_, &old_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        Confine(::getpid(), one);
    }
    ~Pinning() {
        if (on_) Confine(::getpid(), old_);
    }
    // Once the child runs, before the timed loop.
    void Start(pid_t child) {
        if (!on_) return;
        cpu_set_t one;
        ::sched_getaffinity(0, sizeof one, &one);
        Confine(child, one);
        if (::clock_getcpuclockid(child, &childClock_) != 0) childClock_ = -1;
        cpu0_ = Cpu();
    }
    void Stop(benchmark::State& state) {
        if (!on_ || childClock_ == -1) return;
        state.counters["cpu"] = benchmark::Counter(Cpu() - cpu0_, benchmark::Counter::kAvgIterations);
    }

private:
    double Cpu() const { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) + CpuSeconds(childClock_); }
    bool on_;
    cpu_set_t old_{};
    clockid_t childClock_ = -1;
    double cpu0_ = 0;
};

void BM_Setc_RoundTrip(benchmark::State& state) {
    Pinning pinning(state);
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
    Pinning pinning(state);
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
