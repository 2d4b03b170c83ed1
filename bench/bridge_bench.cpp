// One request through the bridge library (dlopen, flat records across the C
// boundary) against the bare SHTC client, to the same in-process pipe server.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>

#include "bench/Ratios.h"
#include "bridge/ZelSvc.Bridge.Interop.h"
#include "libs/svcframework/logging/Zel.Logging.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Client.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.OverIPC.Impl.h"

using namespace ZelSvc::Bridge::Interop;

namespace {

struct Fixture {
    std::string dir;
    std::shared_ptr<Zel::SHTC::Server::OverIPC::Impl::TIZelSHTCServerOverIPC> server;
    Fixture() {
        char rt[] = "/tmp/zelbrbenchXXXXXX";
        dir = ::mkdtemp(rt);
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        server = Zel::SHTC::Server::OverIPC::Impl::TIZelSHTCServerOverIPC::Create(nullptr, dir + "/b.sock");
        auto ok = [](Zel::SHTC::Routing::IZelSHTCUserPtr, Zel::SHTC::IZelSHTCRequestPtr,
                     Zel::SHTC::IZelSHTCOutgoingResponsePtr& r) { r->SetContent("pong", "text/plain"); };
        server->GetRouter()->AddRoute("HEAD", "/", ok);
        server->GetRouter()->AddRoute("GET", "/ping", ok);
        server->Start();
    }
    static Fixture& Get() {
        static Fixture f;
        return f;
    }
};

std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest> Ping() {
    auto r = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
    r->SetMethod("GET");
    r->SetResource("/ping");
    return r;
}

void BM_BareShtcClient(benchmark::State& state) {
    auto& f = Fixture::Get();
    // Configured as the library configures its own: a root logger with the debug emitter.
    auto root = Zel::Logging::Impl::TIZelRootLogger::Create("bench");
    Zel::Logging::Impl::TIZelLogDebugEmitter::InjectNew(*root, "debug");
    auto client = Zel::SHTC::Client::Impl::TIZelSHTCClientOverIPC::Create(root->GetLogger(), f.server->GetNativePath());
    for (auto _ : state) benchmark::DoNotOptimize(client->Send(Ping()->AsReadOnly()));
}

void BM_BridgeLibrary(benchmark::State& state) {
    auto& f = Fixture::Get();
    void* lib = ::dlopen(ZEL_BRIDGE_LIB, RTLD_NOW | RTLD_LOCAL);
    auto pipe = reinterpret_cast<TZelShtc_Pipe>(::dlsym(lib, "ZelShtc_Pipe"));
    const auto native = std::uint64_t(f.server->GetNativePath());
    IZelSHTCConnection* conn = nullptr;
    TRZelExceptionInterop e{};
    pipe(std::uint32_t(native), std::uint32_t(native >> 32), &conn, &e);
    if (!conn) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        TRZelScoped<TRZelSHTCRequestInterop> q;
        q.rec = MarshalRequest(*Ping());
        TRZelScoped<TRZelSHTCResponseInterop> r;
        conn->SendRequest(&q.rec, &r.rec, 0, &e);
        benchmark::DoNotOptimize(UnmarshalResponse(r.rec));
    }
    conn->Release();
}

}  // namespace

// CPU of the whole process (client and the server's threads alike): the wall
// clock of a round trip follows the machine's load and idle states.
BENCHMARK(BM_BareShtcClient)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_BridgeLibrary)->UseRealTime()->MeasureProcessCPUTime();
ZEL_BENCH_RATIO(.measured = "BM_BridgeLibrary", .bare = "BM_BareShtcClient", .goal = 1.2);
ZEL_BENCH_RATIO(.measured = "BM_BridgeLibrary", .bare = "BM_BareShtcClient", .cpu = true, .goal = 1.2);

ZEL_BENCH_MAIN()
