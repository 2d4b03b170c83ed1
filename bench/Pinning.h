// Runs a benchmark's processes on one core, so that its figure is the CPU
// they spend rather than the wall clock of a busy machine, or makes that core
// busy with a thread of its own to show what sharing a core costs.
#pragma once

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/types.h>
#include <time.h>


namespace zel::bench {

// Every thread of a process onto `set`; threads started later inherit it.
void Confine(pid_t pid, const cpu_set_t& set);

// When on, this process and the child it starts run on one core (the same
// for every benchmark of the process), and the CPU both spend is counted
// ("cpu" per iteration, and of it "user": in their own code, at the kernel's
// tick); the old affinity comes back at the end.
class Pinning {
public:
    explicit Pinning(bool on);
    ~Pinning();
    Pinning(const Pinning&) = delete;
    Pinning& operator=(const Pinning&) = delete;
    bool On() const { return on_; }
    // Once the child runs (or with none, 0), before the timed loop.
    void Start(pid_t child);
    void Stop(benchmark::State& state);

private:
    double Cpu() const;
    bool on_;
    cpu_set_t old_{};
    clockid_t childClock_ = -1;
    pid_t child_ = 0;
    double user0_ = 0;
    bool counting_ = false;
    double cpu0_ = 0;
};

// When on, this process runs on two cores, each shared with a process that
// spins there until the end, as on a machine whose every core is taken by
// other work: a thread that gives its core away (sched_yield) then waits for
// the other process's whole slice.
class BusyCores {
public:
    explicit BusyCores(bool on);
    ~BusyCores();
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    bool on_;
    cpu_set_t old_{};
    pid_t spinners_[2] = {-1, -1};
};

}  // namespace zel::bench
