/*
 * Runs the benchmarks through a reporter that forwards everything to a console or JSON one, then
 * prints how measured things compare with their bare counterparts. Register fills the list of
 * pairs before main; Main picks the inner reporter and starts the run; ReportRuns keeps one figure
 * per instance, and Finalize matches the figures with the pairs. A missed goal changes only the
 * printed text, for Main still returns 0.
 */
#include "bench/Ratios.h"

#include <benchmark/benchmark.h>
#include <charconv>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Text.h"

namespace zel::bench {

namespace {

using Run = benchmark::BenchmarkReporter::Run;

// A function-local static exists from its first use, so static initializers can call Register
// whatever their order.
std::vector<Ratio>& Pairs() {
    static std::vector<Ratio> pairs;
    return pairs;
}

// Leaves out the other parts of the library's run name, such as "/iterations:3" or "/real_time",
// so that pairs can be named without them. Runs that differ only in those parts share one figure.
std::string Key(const Run& r) {
    return r.run_name.args.empty() ? r.run_name.function_name : r.run_name.function_name + "/" + r.run_name.args;
}

// The runs of one instance: its median once there are repetitions, else its
// one run.
struct Figure {
    Run run;
    bool median = false;
    int repetitions = 1;
};

// Passes everything to the reporter the command line asked for and keeps the
// figures for the ratios.
class RatioReporter : public benchmark::BenchmarkReporter {
public:
    RatioReporter(std::unique_ptr<benchmark::BenchmarkReporter> inner, bool console)
        : inner_(std::move(inner)), console_(console) {}

    bool ReportContext(const Context& context) override { return inner_->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override {
        inner_->ReportRuns(runs);
        for (const Run& r : runs) {
            // A failed run adds no figure, and a pair left without one prints no line.
            if (r.error_occurred || r.report_big_o || r.report_rms) continue;
            Figure& f = figures_[Key(r)];
            if (r.run_type == Run::RT_Aggregate) {
                // Once the median is stored, single runs no longer replace it; other aggregates,
                // such as the mean, are ignored.
                if (r.aggregate_name == "median") {
                    f.run = r;
                    f.median = true;
                    f.repetitions = static_cast<int>(r.repetitions);
                }
            } else if (!f.median) {
                f.run = r;
            }
        }
    }

    void Finalize() override {
        inner_->Finalize();
        std::ostream& out = console_ ? inner_->GetOutputStream() : std::cerr;
        Print(out);
    }

private:
    // The figure in seconds (times) or as counted.
    static bool Value(const Figure& f, const Ratio& p, double& v) {
        if (p.counter) {
            auto it = f.run.counters.find(p.counter);
            if (it == f.run.counters.end()) return false;
            v = it->second.value;
            return true;
        }
        const double t = p.cpu ? f.run.GetAdjustedCPUTime() : f.run.GetAdjustedRealTime();
        // The library's figure is in the benchmark's own unit: 250 in milliseconds is divided by
        // 1e3 and gives 0.25 s.
        v = t / benchmark::GetTimeUnitMultiplier(f.run.time_unit);
        return true;
    }

    // Figures print with a point whatever the locale the benchmark runs under.
    static std::string Fixed2(double v) { return zel::FloatToText(v, std::chars_format::fixed, 2); }
    static std::string Shown(double v, const Ratio& p) {
        if (p.counter && !p.seconds) return zel::FloatToText(v, std::chars_format::general, 4) + " " + p.counter;
        const char* unit = "s";
        // 0.00025 s fails the first test, passes the second and is scaled to 250 us.
        if (v < 1e-6) v *= 1e9, unit = "ns";
        else if (v < 1e-3) v *= 1e6, unit = "us";
        else if (v < 1) v *= 1e3, unit = "ms";
        return zel::FloatToText(v, std::chars_format::general, 4) + " " + unit + (p.cpu || p.seconds ? " CPU" : "");
    }

    void Print(std::ostream& out) const {
        // Collected first, because the heading needs the highest repetition count among the
        // printed pairs and is left out when no pair matched.
        std::vector<std::string> lines;
        int repetitions = 1;
        for (const Ratio& p : Pairs()) {
            // A family pairs each of its instances with the bare one of the same arguments.
            const bool family = std::strchr(p.measured, '/') == nullptr;
            for (const auto& [key, f] : figures_) {
                std::string bareKey;
                if (family) {
                    const std::string fn = f.run.run_name.function_name;
                    if (fn != p.measured) continue;
                    // The arguments are carried over: measured "Save" and bare "Raw" turn key
                    // "Save/1000" into "Raw/1000".
                    bareKey = key == fn ? p.bare : std::string(p.bare) + key.substr(fn.size());
                } else {
                    if (key != p.measured) continue;
                    bareKey = p.bare;
                }
                auto b = figures_.find(bareKey);
                if (b == figures_.end()) continue;
                double m = 0, n = 0;
                // Skipping figures of zero or less also keeps the division below from a zero
                // divisor.
                if (!Value(f, p, m) || !Value(b->second, p, n) || m <= 0 || n <= 0) continue;
                // Times of 3 ms over 2 ms give 1.5; rates of 50 against a bare 100 give 100 / 50 =
                // 2.
                const double ratio = p.higherIsBetter ? n / m : m / n;
                if (f.median) repetitions = std::max(repetitions, f.repetitions);
                char line[512];
                std::snprintf(line, sizeof line, "%-36s over %-30s %7sx  (%s against %s%s)", key.c_str(),
                              bareKey.c_str(), Fixed2(ratio).c_str(), Shown(m, p).c_str(), Shown(n, p).c_str(),
                              p.higherIsBetter ? "; a rate, so bare over measured" : "");
                std::string testo = line;
                // The unrounded ratio is tested, so 1.004 against a goal of 1 reads 1.00x and
                // MISSED.
                if (p.goal > 0)
                    testo += "  goal <= " + Fixed2(p.goal) + "x: " + (ratio <= p.goal ? "met" : "MISSED");
                if (p.most > 0) {
                    const bool met = p.higherIsBetter ? m >= p.most : m <= p.most;
                    testo += std::string("  goal ") + (p.higherIsBetter ? ">=" : "<=") + " " + Shown(p.most, p) +
                             ": " + (met ? "met" : "MISSED");
                }
                lines.push_back(testo);
            }
        }
        if (lines.empty()) return;
        out << "\nRatios, measured over bare";
        if (repetitions > 1) out << " (medians of " << repetitions << " repetitions)";
        out << ":\n";
        for (const std::string& l : lines) out << "  " << l << "\n";
        out.flush();
    }

    std::unique_ptr<benchmark::BenchmarkReporter> inner_;
    bool console_;
    std::map<std::string, Figure> figures_;
};

}  // namespace

// The returned count gives the macro a value to initialize a static with, which makes the call run
// before main. The names in `r` are kept as pointers, so they must live until the ratios are
// printed.
int Register(const Ratio& r) {
    Pairs().push_back(r);
    return static_cast<int>(Pairs().size());
}

int Main(int argc, char** argv) {
    // Read before Initialize, which removes the flags it recognizes from argv. The last such flag
    // wins, and a value other than "json" gives the console reporter.
    std::string format = "console";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0) format = argv[i] + 19;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::unique_ptr<benchmark::BenchmarkReporter> inner;
    if (format == "json")
        inner = std::make_unique<benchmark::JSONReporter>();
    else
        inner = std::make_unique<benchmark::ConsoleReporter>(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                                                      : benchmark::ConsoleReporter::OO_None);
    RatioReporter reporter(std::move(inner), format != "json");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace zel::bench
