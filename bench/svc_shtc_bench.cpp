// SHTC request/response round trips between two processes, next to a bare
// Unix-socket ping-pong of the same bytes over one kept connection, in the
// same run. The program starts a copy of itself as the server process.
// With --load <clients> <seconds> it runs the load check instead: that many
// clients at full speed, no error, no growth of threads or descriptors.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <atomic>
#include <mutex>
#include <vector>

#include "bench/Pinning.h"
#include "bench/Ratios.h"
#include "libs/svcframework/shtc/Zel.SHTC.Client.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Crypto.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl._IPC.POSIX.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Middlewares.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.OverIPC.Impl.h"
#include "platform/os/Process.h"
#include "platform/os/UniqueFd.h"

using namespace Zel::SHTC;

namespace {

constexpr std::size_t BodySize = 256;

// A stream socket may hand over fewer bytes than asked for, so this loops until count is used up.
// False means an error or end of stream, possibly with part of the buffer already filled; a count
// of 0 succeeds without reading.
bool ReadAll(int fd, void* buffer, std::size_t count) {
    auto* p = static_cast<char*>(buffer);
    while (count > 0) {
        ssize_t n = ::read(fd, p, count);
        if (n <= 0) return false;
        p += n;
        count -= std::size_t(n);
    }
    return true;
}

// Counterpart of ReadAll: a write may take only part of the buffer, so the rest is offered again
// from where the last one stopped. After false, some of the bytes may already have gone out.
bool WriteAll(int fd, const void* buffer, std::size_t count) {
    auto* p = static_cast<const char*>(buffer);
    while (count > 0) {
        ssize_t n = ::write(fd, p, count);
        if (n <= 0) return false;
        p += n;
        count -= std::size_t(n);
    }
    return true;
}

// The structure starts zeroed and at most size - 1 characters are copied, so the path always ends
// in a zero byte. A longer path is cut at that length.
sockaddr_un Address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    return addr;
}

// The server process: the SHTC server on <dir>/bench.sock and a bare echo on
// <dir>/bare.sock ([request length][reply length][request] -> reply bytes).
int Serve(const std::string& dir) {
    auto server = Server::OverIPC::Impl::TIZelSHTCServerOverIPC::Create(nullptr, dir + "/bench.sock");
    server->GetRouter()->AddRoute("POST", "/bench",
                                  [](Routing::IZelSHTCUserPtr, IZelSHTCRequestPtr req, IZelSHTCOutgoingResponsePtr& rsp) {
                                      // Sends the body back unchanged, so a 256-byte request gets
                                      // a 256-byte reply. WireSizes builds its sample reply to the
                                      // same size, and the two must stay in step for the bare run
                                      // to move the same bytes.
                                      auto bytes = req->GetContentStream()->GetInstance()->ReadToEnd();
                                      rsp->SetContent(std::string(bytes.begin(), bytes.end()), "text/plain");
                                  });
    server->Start();
    zel::os::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    auto addr = Address(dir + "/bare.sock");
    if (::bind(listener.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener.Get(), 4) != 0)
        return 1;
    // The thread gets only the descriptor number while listener keeps ownership. Serve does not
    // return before its input ends, so the descriptor stays open as long as connections are
    // expected. The detached threads end with the process.
    std::thread([fd = listener.Get()] {
        for (;;) {
            int conn = ::accept(fd, nullptr, nullptr);
            if (conn < 0) return;
            std::thread([conn] {
                std::vector<char> buffer;
                std::uint32_t lengths[2];
                while (ReadAll(conn, lengths, sizeof lengths)) {
                    // The buffer must hold the larger of the two, because the reply is sent from
                    // the same memory the request was read into. With lengths 300 and 340 it is
                    // 340 long: 300 bytes are read and 340 written.
                    buffer.resize(std::max(lengths[0], lengths[1]));
                    if (!ReadAll(conn, buffer.data(), lengths[0]) || !WriteAll(conn, buffer.data(), lengths[1])) break;
                }
                ::close(conn);
            }).detach();
        }
    }).detach();
    // Printed only after both listeners are set up, since the parent starts connecting as soon as
    // it has read this line. The flush is needed because stdout is a pipe here and would otherwise
    // hold the text in its buffer.
    std::printf("READY\n");
    std::fflush(stdout);
    std::string line;
    // Keeps the process alive until its input closes, which happens when the parent calls
    // CloseStdin or goes away itself.
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

// Set in main before any benchmark or load run; both socket paths are built from it.
std::string g_dir;
pid_t g_serverPid = 0;

// Called anew for each round trip, so building the request is part of the measured time.
IZelSHTCRequestPtr BenchRequest() {
    auto req = Impl::TIZelSHTCRequest::Create();
    req->SetResource("/bench");
    req->SetContent(std::string(BodySize, 'x'), "text/plain");
    return req->AsReadOnly();
}

// Pinned (range 1), both processes share one core and "cpu" is what they spend a round trip.
void BM_ShtcRoundTrip(benchmark::State& state) {
    zel::bench::Pinning pinning(state.range(0) != 0);
    // One client serves all iterations and is created ahead of the loop, so its construction is
    // not timed.
    auto client = Client::Impl::TIZelSHTCClientOverIPC::Create(nullptr, g_dir + "/bench.sock");
    pinning.Start(g_serverPid);
    for (auto _ : state) {
        auto rsp = client->Send(BenchRequest());
        if (rsp->GetStatusCode() != 200) state.SkipWithError("unexpected status");
        benchmark::DoNotOptimize(rsp);
    }
    pinning.Stop(state);
    // A rate counter is divided by the elapsed time: 20,000 iterations in 2 seconds show as
    // 10,000.
    state.counters["rt/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The bytes SHTC puts on the wire for one round trip: the request frame with
// its connection header, and the reply frame with its connection header.
std::pair<std::uint32_t, std::uint32_t> WireSizes() {
    // Both ends are built in memory, with no socket, just to serialize one request and one reply
    // and take their sizes. The server side is given the same suite and keys the client uses.
    auto suite = Crypto::Impl::TIZelSHTCCryptoPlainSuite::Create();
    auto keys = suite->GenerateKeys();
    auto client = Client::Impl::TIZelSHTCClientMiddleware::Create(nullptr, suite, keys);
    auto server = Server::Impl::TIZelSHTCServerMiddleware::Create(nullptr);
    server->RegisterCryptoConf(Server::TRZelSHTCServerCryptoConf::Create(suite, keys));
    Zel::Classes::TMemoryStream request;
    client->WriteRequest(BenchRequest(), request, keys->GetPublicCounterpart(), true);
    auto rsp = Impl::TIZelSHTCResponse::Create();
    rsp->SetContent(std::string(BodySize, 'x'), "text/plain");
    Zel::Classes::TMemoryStream reply;
    server->WriteResponse(nullptr, rsp->AsReadOnly(), reply, {suite, keys->GetPublicCounterpart()});
    // These three add 52 bytes to each serialized size, so a 300-byte request counts as 352.
    const std::uint32_t header = 12, frame = 32, result = 8;
    return {std::uint32_t(request.GetSize()) + frame + header + result,
            std::uint32_t(reply.GetSize()) + frame + header + result};
}

void BM_BareUnixPingPong(benchmark::State& state) {
    zel::bench::Pinning pinning(state.range(0) != 0);
    auto [requestBytes, replyBytes] = WireSizes();
    // Connected once before the loop, so the timing holds only writes and reads and no connection
    // setup.
    zel::os::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    auto addr = Address(g_dir + "/bare.sock");
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        state.SkipWithError("connect");
        return;
    }
    // The first 8 bytes carry the two lengths the echo thread in Serve reads before the request
    // itself. They are copied in host byte order, which works because both processes run on the
    // same machine.
    std::vector<char> out(8 + requestBytes, 'x'), in(replyBytes);
    std::memcpy(out.data(), &requestBytes, 4);
    std::memcpy(out.data() + 4, &replyBytes, 4);
    pinning.Start(g_serverPid);
    for (auto _ : state) {
        if (!WriteAll(fd.Get(), out.data(), out.size()) || !ReadAll(fd.Get(), in.data(), in.size())) {
            state.SkipWithError("io");
            break;
        }
    }
    pinning.Stop(state);
    state.counters["rt/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Leaves out the 8 length bytes that go ahead of every request, so the sum is the traffic
    // being imitated.
    state.counters["bytes"] = double(requestBytes + replyBytes);
}

// Wall time is used because much of a round trip happens in the server process, and this process's
// own CPU time would miss it.
BENCHMARK(BM_ShtcRoundTrip)->ArgName("pinned")->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_BareUnixPingPong)->ArgName("pinned")->Arg(0)->Arg(1)->UseRealTime();
ZEL_BENCH_RATIO(.measured = "BM_ShtcRoundTrip", .bare = "BM_BareUnixPingPong");
// The pinned:1 part of the names comes from ArgName and Arg above and selects the runs where both
// processes share a core. Here the cpu counter is compared instead of the elapsed time.
ZEL_BENCH_RATIO(.measured = "BM_ShtcRoundTrip/pinned:1", .bare = "BM_BareUnixPingPong/pinned:1", .counter = "cpu",
                .seconds = true, .goal = 1.5);

// Returns 0 when the directory cannot be opened. Counting /proc/self/fd includes the descriptor
// the iterator itself holds; that one is there at both readings in Load, so it does not disturb
// the comparison.
int CountEntries(const std::string& dir) {
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator(); ++it) ++n;
    return n;
}

// Clients at full speed on threads of their own for a while: every request
// answered, nothing timed out, and threads and descriptors of both processes
// as many at the end as once all clients had started.
int Load(int clients, int seconds, pid_t serverPid) {
    std::atomic<bool> stop{false};
    std::atomic<long> done{0}, errors{0};
    std::mutex firstErrorLock;
    std::string firstError;
    std::atomic<int> warm{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            auto client = Client::Impl::TIZelSHTCClientOverIPC::Create(nullptr, g_dir + "/bench.sock");
            bool counted = false;
            while (!stop.load()) {
                try {
                    auto rsp = client->Send(BenchRequest(), std::chrono::seconds(10));
                    // Turns a wrong status into an exception so that the handler below counts it
                    // together with failed and timed-out sends.
                    if (rsp->GetStatusCode() != 200) throw std::runtime_error("status " + std::to_string(rsp->GetStatusCode()));
                    ++done;
                } catch (const std::exception& ex) {
                    // The increment yields the old value, so just the one thread that sees 0
                    // stores its text. The text is read only after all threads are joined.
                    if (errors++ == 0) {
                        std::lock_guard lock(firstErrorLock);
                        firstError = ex.what();
                    }
                }
                // Counted after the first attempt whether it worked or not; otherwise a client
                // that keeps failing would leave the wait below hanging.
                if (!counted) {
                    counted = true;
                    ++warm;
                }
            }
        });
    while (warm.load() < clients) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // One more second at full load before the baseline is taken, so that late starters do not show
    // up as growth.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string server = "/proc/" + std::to_string(serverPid);
    // Under /proc/<pid>, task has one entry per thread and fd one per open descriptor.
    const int threads0 = CountEntries("/proc/self/task"), fds0 = CountEntries("/proc/self/fd");
    const int sthreads0 = CountEntries(server + "/task"), sfds0 = CountEntries(server + "/fd");
    // Round trips made during warm-up are subtracted later: with 5,000 here and 25,000 at the end,
    // 20,000 are reported.
    const long done0 = done.load();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // Must be read while the clients are still running. After stop their threads and connections
    // go away, and growth would be hidden.
    const int threads1 = CountEntries("/proc/self/task"), fds1 = CountEntries("/proc/self/fd");
    const int sthreads1 = CountEntries(server + "/task"), sfds1 = CountEntries(server + "/fd");
    const long measured = done.load() - done0;
    stop = true;
    // The threads use this function's locals by reference, so all must end before it returns. A
    // client sees stop only after its current Send, which can take up to the 10-second timeout.
    for (auto& t : threads) t.join();
    std::printf("%d clients, %d s: %ld round trips (%.0f/s), %ld errors%s%s\n", clients, seconds, measured,
                double(measured) / seconds, errors.load(), errors ? ", first: " : "", firstError.c_str());
    std::printf("client threads %d -> %d, descriptors %d -> %d; server threads %d -> %d, descriptors %d -> %d\n",
                threads0, threads1, fds0, fds1, sthreads0, sthreads1, sfds0, sfds1);
    // Only growth fails: 40 descriptors falling to 38 pass, rising to 41 they do not. Errors count
    // from the very start, warm-up included, unlike the round trips.
    bool ok = errors == 0 && threads1 <= threads0 && fds1 <= fds0 && sthreads1 <= sthreads0 && sfds1 <= sfds0;
    std::printf("%s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come first: the child is this same program, and going further it would start a server
    // of its own.
    if (argc > 2 && std::string(argv[1]) == "--serve") return Serve(argv[2]);
    // mkdtemp writes the chosen name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/zelshtcbenchXXXXXX";
    g_dir = ::mkdtemp(tmpl);
    if (!std::getenv("XDG_RUNTIME_DIR")) ::setenv("XDG_RUNTIME_DIR", g_dir.c_str(), 1);
    zel::os::ProcessOptions options;
    // Both pipes are part of the protocol with Serve: closing stdin tells it to stop, and stdout
    // brings its READY line.
    options.stdinMode = zel::os::Stdio::Pipe;
    options.stdoutMode = zel::os::Stdio::Pipe;
    // The program's own path rather than /proc/self/exe, which under a profiler
    // names the profiler: that way the server can be profiled too, or run bare.
    const std::string self =
        std::strchr(argv[0], '/') ? std::filesystem::canonical(argv[0]).string() : std::string("/proc/self/exe");
    auto server = zel::os::Process::Start({self, "--serve", g_dir}, options);
    g_serverPid = server.Pid();
    std::string line;
    // Read a byte at a time up to the newline. If the server exits early the pipe ends, the loop
    // stops and the incomplete line fails the check below.
    char c;
    while (::read(server.StdoutFd(), &c, 1) == 1 && c != '\n') line += c;
    if (line != "READY") {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }
    int status = 0;
    if (argc > 3 && std::string(argv[1]) == "--load") {
        // --load <clients> <seconds>: the load check instead of the benchmarks.
        status = Load(std::atoi(argv[2]), std::atoi(argv[3]), server.Pid());
    } else {
        status = zel::bench::Main(argc, argv);
    }
    // End of input lets the server leave its getline loop. It gets up to 10 seconds to exit before
    // the directory holding its sockets is removed.
    server.CloseStdin();
    server.Wait(std::chrono::seconds(10));
    // With an error code the removal does not throw on a file system error, so the result of the
    // run is still returned.
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    return status;
}
