/*
 * Keeps the process's diagnostic providers in one list behind a mutex. The first Register or
 * CollectAll builds the list with its built-in entries, so these come before the program's own.
 * Only CollectAll asks the providers for their values.
 */
#include "app/svcclient/ZelXDK.Runtime.Diagnostics.h"

#include <sys/utsname.h>

#include <mutex>

namespace ZelXDK::Runtime::Diagnostics {

namespace {

struct TRegistry {
    std::mutex lock;
    std::vector<std::shared_ptr<IDiagnosticProvider>> providers;
};

std::string SystemDescription() {
    utsname u{};
    // Caught in Registry, which then goes without the "OS" entry.
    if (::uname(&u) != 0) throw std::runtime_error("uname");
    return std::string(u.sysname) + " " + u.release + " (" + u.machine + ")";
}

std::string CompilerDescription() {
#if defined(__clang__)
    return "Clang " __clang_version__;
#elif defined(__GNUC__)
    return "GCC " __VERSION__;
#else
    return "C++";
#endif
}

TRegistry& Registry() {
    // Initialising a static runs once even with several threads, and nobody else can see the list
    // yet, so the entries are added without the lock.
    static TRegistry* r = [] {
        auto* reg = new TRegistry();  // lives to the end: reports may come late
        try {
            reg->providers.push_back(std::make_shared<TIStaticDiagnosticProvider>("OS", SystemDescription()));
        } catch (...) {
            // Without a system description "OS" is simply not there.
        }
        reg->providers.push_back(std::make_shared<TIStaticDiagnosticProvider>("XDK", "ZelXDK 1.0"));
        reg->providers.push_back(
            std::make_shared<TIStaticDiagnosticProvider>("XDK/Compiler", CompilerDescription() + ", Linux64"));
        return reg;
    }();
    return *r;
}

}  // namespace

void TIDiagnosticProvider::Register(std::shared_ptr<IDiagnosticProvider> provider) {
    if (!provider) return;
    auto& r = Registry();
    std::lock_guard guard(r.lock);
    // Ids aren't compared: a second provider with the same id is added beside the first.
    r.providers.push_back(std::move(provider));
}

void TIDiagnosticProvider::Register(const std::string& id, std::function<std::string()> dynValue) {
    Register(std::make_shared<TIDynDiagnosticProvider>(id, std::move(dynValue)));
}

void TIDiagnosticProvider::Register(const std::string& id, const std::string& value) {
    Register(std::make_shared<TIStaticDiagnosticProvider>(id, value));
}

TDiagPairs TIDiagnosticProvider::CollectAll() {
    auto& r = Registry();
    std::lock_guard guard(r.lock);
    TDiagPairs pairs;
    // Runs with the lock held, so a provider's GetValue must not call Register or CollectAll:
    // std::mutex is not recursive.
    for (const auto& p : r.providers) pairs.Add(p->GetId(), p->GetValue());
    return pairs;
}

}  // namespace ZelXDK::Runtime::Diagnostics
