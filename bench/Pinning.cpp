/*
 * Holds processes to chosen cores by setting the affinity of their threads, and reads the CPU time
 * they use. Pinning saves the caller's mask, moves the process to one core, takes a baseline in
 * Start and turns the difference into counters in Stop; its destructor puts the saved mask back.
 * BusyCores uses the same Confine, then forks two processes that spin until its destructor kills
 * them.
 */
#include "bench/Pinning.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace zel::bench {

void Confine(pid_t pid, const cpu_set_t& set) {
    std::error_code ec;
    // Affinity is set per thread, so each entry of the task folder is handled by itself. With
    // `ec`, a folder that can't be opened gives an empty loop instead of an exception.
    for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        ::sched_setaffinity(std::stoi(t.path().filename().string()), sizeof set, &set);
}

namespace {

double CpuSeconds(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The core the process first pinned to: a measured thing and its bare
// counterpart then share one core, whatever else runs on the others.
cpu_set_t ThisCore() {
    static const int core = ::sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    return one;
}

// The user-mode CPU of this process and of `child` (0: none), in seconds: the
// part a program's own code spends, the kernel's left out.
double UserSeconds(pid_t child) {
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    double seconds = double(self.ru_utime.tv_sec) + double(self.ru_utime.tv_usec) / 1e6;
    if (child > 0) {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The command name stands in parentheses and may itself hold spaces or ')', so fields are
        // counted from the last one. The loop skips fields 3 to 13 and leaves the 14th, user time
        // in clock ticks: 250 ticks at 100 a second add 2.5 s.
        const auto close = text.rfind(')');
        if (close != std::string::npos) {
            std::istringstream fields(text.substr(close + 2));
            std::string field;
            for (int i = 3; i < 14 && fields >> field; ++i) {
            }
            long ticks = 0;
            if (fields >> ticks) seconds += double(ticks) / double(::sysconf(_SC_CLK_TCK));
        }
    }
    return seconds;
}

}  // namespace

Pinning::Pinning(bool on) : on_(on) {
    if (!on_) return;
    ::sched_getaffinity(0, sizeof old_, &old_);
    Confine(::getpid(), ThisCore());
}

Pinning::~Pinning() {
    if (on_) Confine(::getpid(), old_);
}

void Pinning::Start(pid_t child) {
    if (!on_) return;
    if (child > 0) {
        cpu_set_t one;
        ::sched_getaffinity(0, sizeof one, &one);
        Confine(child, one);
        // Without a clock for the child, counting_ stays false and Stop writes no counters.
        if (::clock_getcpuclockid(child, &childClock_) != 0) return;
    }
    child_ = child;
    counting_ = true;
    cpu0_ = Cpu();
    user0_ = UserSeconds(child_);
}

void Pinning::Stop(benchmark::State& state) {
    if (!counting_) return;
    // Both readings look the child up by pid, so it must not be reaped before Stop.
    state.counters["cpu"] = benchmark::Counter(Cpu() - cpu0_, benchmark::Counter::kAvgIterations);
    state.counters["user"] = benchmark::Counter(UserSeconds(child_) - user0_, benchmark::Counter::kAvgIterations);
}

double Pinning::Cpu() const {
    return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) + (childClock_ != -1 ? CpuSeconds(childClock_) : 0.0);
}

BusyCores::BusyCores(bool on) : on_(on) {
    if (!on_) return;
    ::sched_getaffinity(0, sizeof old_, &old_);
    const int here = ::sched_getcpu();
    // The lowest allowed core other than this one; with none, both spinners share `here`.
    int other = -1;
    for (int c = 0; c < CPU_SETSIZE && other < 0; ++c)
        if (c != here && CPU_ISSET(c, &old_)) other = c;
    cpu_set_t both;
    CPU_ZERO(&both);
    CPU_SET(here, &both);
    if (other >= 0) CPU_SET(other, &both);
    Confine(::getpid(), both);
    const int cores[2] = {here, other >= 0 ? other : here};
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // A session of its own: the scheduler's group of another program,
            // not one more thread of this one.
            ::setsid();
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cores[i], &one);
            ::sched_setaffinity(0, sizeof one, &one);
            for (;;) {
            }
        }
        spinners_[i] = pid;
    }
}

BusyCores::~BusyCores() {
    if (!on_) return;
    // A failed fork leaves -1 here, and kill(-1) would signal every process this one may signal.
    for (pid_t pid : spinners_)
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    Confine(::getpid(), old_);
}

}  // namespace zel::bench
