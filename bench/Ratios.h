// Each benchmark program names its pairs (a measured thing and its bare
// counterpart, with the goal for their ratio) and runs through Main, which
// reports the runs as usual and, after them, the ratio of every pair.
//
//   ZEL_BENCH_RATIO(.measured = "BM_Parse1MB_Zel", .bare = "BM_Parse1MB_RapidJson", .goal = 3);
//   ZEL_BENCH_MAIN();
//
// A name without arguments ("Program_Save") stands for every instance of that
// benchmark, paired with the bare one of the same arguments; a name with them
// ("Program_Save/100000") for that instance only. With repetitions the medians
// are compared.
#pragma once

namespace zel::bench {

struct Ratio {
    const char* measured = nullptr;
    const char* bare = nullptr;
    // The figure compared: the time as shown (real or manual) unless `cpu` or a
    // counter is named.
    const char* counter = nullptr;
    bool seconds = false;  // the counter is a time in seconds
    bool cpu = false;
    // For a rate (invoices/s), where more is better: the ratio is bare over
    // measured, so that above 1 always means the measured thing costs more.
    bool higherIsBetter = false;
    // The largest ratio allowed; 0: no goal.
    double goal = 0;
    // A goal for the measured figure itself, in seconds for a time, in the
    // counter's unit otherwise: the most it may be (the least, for a rate); 0: none.
    double most = 0;
};

int Register(const Ratio& r);

// Initialize, run the benchmarks selected on the command line, print the
// ratios, Shutdown. Console output, or JSON with --benchmark_format=json (the
// ratios then go to the error stream, so that the output stays JSON).
int Main(int argc, char** argv);

}  // namespace zel::bench

#define ZEL_BENCH_CONCAT2(a, b) a##b
#define ZEL_BENCH_CONCAT(a, b) ZEL_BENCH_CONCAT2(a, b)
#define ZEL_BENCH_RATIO(...) \
    [[maybe_unused]] static const int ZEL_BENCH_CONCAT(zelBenchRatio, __LINE__) = ::zel::bench::Register(::zel::bench::Ratio{__VA_ARGS__})
#define ZEL_BENCH_MAIN() \
    int main(int argc, char** argv) { return ::zel::bench::Main(argc, argv); }
