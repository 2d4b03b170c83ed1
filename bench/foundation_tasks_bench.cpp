// Task library throughput next to std::async / std::promise doing the same work
// in the same run: creation and completion of pool tasks, continuations, and
// completion sources without any thread hop. Run and wait also on one core
// ("where": 1, the CPU the process spends per task in "cpu") and on two cores
// that two spinning processes share (2), as on a machine whose cores are all taken.
#include <benchmark/benchmark.h>

#include <future>
#include <vector>

#include "bench/Pinning.h"
#include "bench/Ratios.h"
#include "libs/foundation/threading/ZelXDK.Threading.h"

using namespace ZelXDK::Threading;

namespace {

constexpr int kBatch = 64;

int Work(int v) {
    benchmark::DoNotOptimize(v);
    return v + 1;
}

// One task started on the pool and waited for.
template <class F>
void RunWait(benchmark::State& state, F runAndWait) {
    zel::bench::Pinning pinning(state.range(0) == 1);
    zel::bench::BusyCores busy(state.range(0) == 2);
    pinning.Start(0);
    for (auto _ : state) runAndWait();
    pinning.Stop(state);
    state.SetItemsProcessed(state.iterations());
}

void BM_Pool_RunWait(benchmark::State& state) {
    RunWait(state, [] { benchmark::DoNotOptimize(Task<int>::Run([] { return Work(1); }).Wait()); });
}
BENCHMARK(BM_Pool_RunWait)->ArgName("where")->Arg(0)->Arg(1)->Arg(2)->UseRealTime();

void BM_StdAsync_RunWait(benchmark::State& state) {
    RunWait(state, [] { benchmark::DoNotOptimize(std::async(std::launch::async, [] { return Work(1); }).get()); });
}
BENCHMARK(BM_StdAsync_RunWait)->ArgName("where")->Arg(0)->Arg(1)->Arg(2)->UseRealTime();

// A batch of tasks in flight at once, then all waited for.
void BM_Pool_Batch(benchmark::State& state) {
    std::vector<Task<int>> tasks(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            tasks[i] = Task<int>::Run([i] { return Work(i); });
        for (auto& t : tasks)
            benchmark::DoNotOptimize(t.Wait());
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Pool_Batch)->UseRealTime();

void BM_StdAsync_Batch(benchmark::State& state) {
    std::vector<std::future<int>> futures(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            futures[i] = std::async(std::launch::async, [i] { return Work(i); });
        for (auto& f : futures)
            benchmark::DoNotOptimize(f.get());
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_StdAsync_Batch)->UseRealTime();

// A task and one continuation that uses its result.
void BM_Pool_Continuation(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Task<int>::Run([] { return Work(1); }).Await([](int v) { return Work(v); }).Wait());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Pool_Continuation)->UseRealTime();

void BM_StdAsync_Continuation(benchmark::State& state) {
    for (auto _ : state) {
        auto first = std::async(std::launch::async, [] { return Work(1); });
        auto second = std::async(std::launch::async, [&first] { return Work(first.get()); });
        benchmark::DoNotOptimize(second.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdAsync_Continuation)->UseRealTime();

// Completion from outside, no thread involved.
void BM_CompletionSource_SetWait(benchmark::State& state) {
    for (auto _ : state) {
        auto source = Task<int>::CreateCompletionSource();
        source->TrySetResult(Work(1));
        benchmark::DoNotOptimize(source->WaitResult());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompletionSource_SetWait);

void BM_StdPromise_SetWait(benchmark::State& state) {
    for (auto _ : state) {
        std::promise<int> promise;
        auto future = promise.get_future();
        promise.set_value(Work(1));
        benchmark::DoNotOptimize(future.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdPromise_SetWait);

}  // namespace

ZEL_BENCH_RATIO(.measured = "BM_Pool_RunWait/where:0", .bare = "BM_StdAsync_RunWait/where:0", .goal = 1);
ZEL_BENCH_RATIO(.measured = "BM_Pool_RunWait/where:1", .bare = "BM_StdAsync_RunWait/where:1", .counter = "cpu", .seconds = true,
                .goal = 1);
ZEL_BENCH_RATIO(.measured = "BM_Pool_RunWait/where:2", .bare = "BM_StdAsync_RunWait/where:2", .goal = 1);
ZEL_BENCH_RATIO(.measured = "BM_Pool_Batch", .bare = "BM_StdAsync_Batch");
ZEL_BENCH_RATIO(.measured = "BM_Pool_Continuation", .bare = "BM_StdAsync_Continuation");
ZEL_BENCH_RATIO(.measured = "BM_CompletionSource_SetWait", .bare = "BM_StdPromise_SetWait");

ZEL_BENCH_MAIN()
