// The pipe against forged senders, idle and slow peers, huge announcements,
// and a client's clean-up racing a server's start; and that it keeps its
// connections and reply windows instead of making new ones per message.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "ShtcTestSupport.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl._IPC.POSIX.h"
#include "platform/os/UniqueFd.h"

using namespace Zel::SHTC;
using namespace Zel::SHTC::IPC;
using namespace Zel::SHTC::IPC::Impl;
using namespace ShtcTest;
namespace MT = Zel::Multitasking::Impl;

namespace {

TZelPipeRequestHandler Echo() {
    return [](const TGUID&, TZelStreamRC request, TZelStreamRC reply) {
        auto text = "re:" + Text(request);
        reply->GetInstance()->WriteBuffer(text.data(), text.size());
    };
}

std::string Ask(TIZelWinPipeClient& client, const std::string& text,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return Text(client.Send(RCOf(std::vector<std::uint8_t>(text.begin(), text.end())), timeout));
}

// A raw connection to a window, as a peer that follows no rules would open it.
zel::os::UniqueFd RawConnection(TZelHwnd target) {
    zel::os::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    auto path = MT::WindowPath(target);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
}

std::vector<std::uint8_t> Header(std::uint64_t sender, std::uint32_t length) {
    std::vector<std::uint8_t> h(12);
    for (int i = 0; i < 8; ++i) h[std::size_t(i)] = std::uint8_t(sender >> (8 * i));
    for (int i = 0; i < 4; ++i) h[std::size_t(8 + i)] = std::uint8_t(length >> (8 * i));
    return h;
}

double CpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return -1;
}

struct IoTimeout {
    int saved = MT::TRZelWinLimits::IoTimeoutMs();
    explicit IoTimeout(int ms) { MT::TRZelWinLimits::SetIoTimeoutMs(ms); }
    ~IoTimeout() { MT::TRZelWinLimits::SetIoTimeoutMs(saved); }
};

struct Hooks {
    explicit Hooks(std::function<void(const char*)> hook) { MT::TRZelWinHooks::Set(std::move(hook)); }
    ~Hooks() { MT::TRZelWinHooks::Set(nullptr); }
};

}  // namespace

TEST(ShtcPipeTransport, ConnectionsAndReplyWindowsAreKept) {
    RuntimeDir();
    LogCapture log;
    auto server = TIZelWinPipeServer::Create(log.Logger(), "", Echo());
    auto client = TIZelWinPipeClient::Create(log.Logger(), server->GetNativePath());
    for (int i = 0; i < 50; ++i) ASSERT_EQ(Ask(*client, std::to_string(i)), "re:" + std::to_string(i));
    EXPECT_EQ(server->AcceptedCount(), 1);
    EXPECT_EQ(client->IdleWindowCount(), 1u);
    // Concurrent requests take a window each, and keep them for later.
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i)
                if (Ask(*client, std::to_string(t)) == "re:" + std::to_string(t)) ++ok;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 80);
    EXPECT_LE(server->AcceptedCount(), 4);
    EXPECT_EQ(server->OpenCount(), int(client->IdleWindowCount()));
}

// A message that names a server window as its sender is refused and never
// answered: no server answers itself or another server.
TEST(ShtcPipeTransport, ForgedServerSenderLeavesTheServerIdle) {
    RuntimeDir();
    LogCapture log;
    auto a = TIZelWinPipeServer::Create(log.Logger(), "", Echo());
    auto b = TIZelWinPipeServer::Create(log.Logger(), "", Echo());
    auto frame = TTZelWinPipeChannel::BuildFrame(CreateGUID(), *StreamOf(std::vector<std::uint8_t>(20, 'x')));
    ASSERT_EQ(frame.size(), 52u);
    const auto ha = TZelHwnd(a->GetNativePath()), hb = TZelHwnd(b->GetNativePath());
    struct Case {
        TZelHwnd target, sender;
    } cases[] = {{ha, ha}, {ha, hb}, {hb, ha}, {hb, hb}};
    for (const auto& c : cases) EXPECT_EQ(MT::SendWindowMessage(c.sender, c.target, frame.data(), 52), 0);
    const auto acceptedA = a->AcceptedCount(), acceptedB = b->AcceptedCount();
    const double cpu = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LT(CpuSeconds() - cpu, 0.2);
    EXPECT_EQ(a->AcceptedCount(), acceptedA);
    EXPECT_EQ(b->AcceptedCount(), acceptedB);
    for (int i = 0; i < 1500 && log.Count(Zel::Logging::ZelLogFail, "mittente non valido") < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(log.Count(Zel::Logging::ZelLogFail, "mittente non valido"), 4);

    // A frame that does not decode gets result 0 and nothing after it.
    MT::TZelWinConnection conn(MT::WindowPath(ha), MT::NewReplyHandle());
    auto bad = frame;
    bad[3] ^= 0xFF;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    ASSERT_TRUE(conn.Write(bad.data(), std::uint32_t(bad.size()), deadline));
    std::int64_t result = -1;
    ASSERT_EQ(conn.ReadResult(result, deadline), MT::TZelWinConnection::TRead::Ok);
    EXPECT_EQ(result, 0);
    // The same connection then carries a valid message, answered on it by the server's own window.
    ASSERT_TRUE(conn.Write(frame.data(), 52, deadline));
    ASSERT_EQ(conn.ReadResult(result, deadline), MT::TZelWinConnection::TRead::Ok);
    EXPECT_EQ(result, 1);
    TZelHwnd sender = 0;
    std::vector<std::uint8_t> answer;
    ASSERT_EQ(conn.ReadMessage(sender, answer, deadline), MT::TZelWinConnection::TRead::Ok);
    EXPECT_EQ(sender, ha);
    EXPECT_EQ(std::string(answer.begin() + 32, answer.end()), "re:" + std::string(20, 'x'));
}

// Idle connections and peers that trickle their bytes hold no slot a valid
// client needs; a message must be whole within its deadline from its first byte.
TEST(ShtcPipeTransport, IdleAndSlowPeersDoNotLockClientsOut) {
    RuntimeDir();
    LogCapture log;
    IoTimeout limit(1000);
    auto server = TIZelWinPipeServer::Create(log.Logger(), "", Echo());
    const auto hwnd = TZelHwnd(server->GetNativePath());
    auto iofClient = TIZelWinPipeClient::Create(log.Logger(), server->GetNativePath(), Echo());
    std::vector<zel::os::UniqueFd> idle, slow;
    for (int i = 0; i < 64; ++i) idle.push_back(RawConnection(hwnd));
    idle.push_back(RawConnection(TZelHwnd(iofClient->GetIoF())));  // silent on the push window too
    for (int i = 0; i < 64; ++i) {
        slow.push_back(RawConnection(hwnd));
        auto h = Header(12345, 100);
        ASSERT_EQ(::send(slow.back().Get(), h.data(), 1, MSG_NOSIGNAL), 1);
    }
    auto client = TIZelWinPipeClient::Create(log.Logger(), server->GetNativePath());
    EXPECT_EQ(Ask(*client, "valido", std::chrono::seconds(5)), "re:valido");
    EXPECT_EQ(Ask(*iofClient, "anche io", std::chrono::seconds(5)), "re:anche io");
    // The slow peers are cut off at their deadline; the idle ones stay.
    for (auto& fd : slow) {
        pollfd p{fd.Get(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 30000), 1);
        char c;
        EXPECT_EQ(::recv(fd.Get(), &c, 1, MSG_DONTWAIT), 0);
    }
    pollfd p{idle.front().Get(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);

    // A full window makes room: the connection idle for longest goes.
    std::vector<zel::os::UniqueFd> flood;
    for (int i = 0; i < MT::TRZelWinLimits::MaxConnections; ++i) flood.push_back(RawConnection(hwnd));
    auto late = TIZelWinPipeClient::Create(log.Logger(), server->GetNativePath());
    EXPECT_EQ(Ask(*late, "dopo la piena", std::chrono::seconds(5)), "re:dopo la piena");
    EXPECT_LE(server->OpenCount(), MT::TRZelWinLimits::MaxConnections);
}

// A frame's buffer grows with the bytes that arrive, never to its announced size.
TEST(ShtcPipeTransport, AnnouncedSizesAreNotAllocatedUpFront) {
    RuntimeDir();
    LogCapture log;
    auto server = TIZelWinPipeServer::Create(log.Logger(), "", Echo());
    const auto hwnd = TZelHwnd(server->GetNativePath());
    auto client = TIZelWinPipeClient::Create(log.Logger(), server->GetNativePath());
    EXPECT_EQ(Ask(*client, "prima"), "re:prima");
    const long before = StatusKb("VmRSS:");
    std::vector<zel::os::UniqueFd> peers;
    for (int i = 0; i < 4; ++i) {
        peers.push_back(RawConnection(hwnd));
        auto h = Header(777, MT::TRZelWinLimits::MaxFrameSize());
        h.insert(h.end(), 1000, 'x');
        ASSERT_EQ(::send(peers.back().Get(), h.data(), h.size(), MSG_NOSIGNAL), ssize_t(h.size()));
    }
    EXPECT_EQ(Ask(*client, "dopo"), "re:dopo");
    long peak = before;
    for (int i = 0; i < 20; ++i) {
        peak = std::max(peak, StatusKb("VmRSS:"));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_LT(peak - before, 64 * 1024) << "kB";
}

// Messages still arriving share one budget for the whole process: peers that
// send large frames are closed once it is spent, and the server goes on
// serving. Any two of the four peers below need more than the budget.
TEST(ShtcPipeTransport, PartialFramesShareOneBudget) {
    RuntimeDir();
    LogCapture log;
    struct Budget {
        std::int64_t saved = MT::TRZelWinLimits::PartialBudget();
        Budget() { MT::TRZelWinLimits::SetPartialBudget(8 << 20); }
        ~Budget() { MT::TRZelWinLimits::SetPartialBudget(saved); }
    } budget;
    auto server = TIZelWinPipeServer::Create(log.Logger(), "", Echo());
    const auto hwnd = TZelHwnd(server->GetNativePath());
    auto client = TIZelWinPipeClient::Create(log.Logger(), server->GetNativePath());
    EXPECT_EQ(Ask(*client, "prima"), "re:prima");

    constexpr std::size_t kSent = 6 << 20;
    std::vector<zel::os::UniqueFd> peers;
    std::vector<std::thread> senders;
    std::atomic<std::int64_t> peak{0};
    for (int i = 0; i < 4; ++i) {
        peers.push_back(RawConnection(hwnd));
        senders.emplace_back([fd = peers.back().Get(), &peak] {
            auto h = Header(777, 16 << 20);
            if (::send(fd, h.data(), h.size(), MSG_NOSIGNAL) != ssize_t(h.size())) return;
            const std::vector<char> chunk(65536, 'x');
            for (std::size_t done = 0; done < kSent; done += chunk.size()) {
                if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) != ssize_t(chunk.size())) return;
                std::int64_t held = MT::TRZelWinLimits::PartialBytesHeld();
                for (auto p = peak.load(); held > p && !peak.compare_exchange_weak(p, held);) {
                }
            }
        });
    }
    for (auto& t : senders) t.join();
    auto closedCount = [&] {
        int closed = 0;
        for (auto& p : peers) {
            pollfd pf{p.Get(), POLLIN, 0};
            char c;
            if (::poll(&pf, 1, 0) == 1 && ::recv(p.Get(), &c, 1, MSG_DONTWAIT) <= 0) ++closed;
        }
        return closed;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (closedCount() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(closedCount(), 2);
    EXPECT_LE(peak.load(), 8 << 20);
    EXPECT_EQ(Ask(*client, "dopo"), "re:dopo");
    // What the closed peers held is given back.
    peers.clear();
    while (MT::TRZelWinLimits::PartialBytesHeld() > (1 << 20) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(MT::TRZelWinLimits::PartialBytesHeld(), 1 << 20);
}

// The lock "P~" appears already locked: a client's clean-up running at the
// first moment the file exists cannot take it from a starting server.
TEST(ShtcPipeTransport, StaleLockCleanUpNeverRemovesAStartingServersLock) {
    RuntimeDir();
    TempDir dir;
    LogCapture log;
    const std::string path = (dir.path / "ZelSvcU.sock").string();
    const std::string lock = path + "~";
    int checks = 0;
    {
        Hooks hooks([&](const char* point) {
            if (std::string(point) != "publish.locked") return;
            ++checks;
            EXPECT_FALSE(TRZelPublishLock::RemoveStale(lock));  // what a client's Connect does
            EXPECT_TRUE(std::filesystem::exists(lock));
        });
        auto server = TIZelWinPipeServer::Create(log.Logger(), path, Echo());
        EXPECT_EQ(checks, 1);
        EXPECT_FALSE(std::filesystem::exists(lock));
        EXPECT_EQ(Ask(*TIZelWinPipeClient::Create(log.Logger(), path), "a"), "re:a");
    }

    // A lock left by a start that died: the next server takes it over; a
    // client's clean-up meanwhile finds it held and leaves it.
    std::ofstream(lock) << "";
    checks = 0;
    Hooks hooks([&](const char* point) {
        if (std::string(point) != "stale.locked") return;
        ++checks;
        EXPECT_FALSE(TRZelPublishLock::RemoveStale(lock));
        EXPECT_TRUE(std::filesystem::exists(lock));
    });
    auto server = TIZelWinPipeServer::Create(log.Logger(), path, Echo());
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(std::filesystem::exists(lock));
    EXPECT_EQ(Ask(*TIZelWinPipeClient::Create(log.Logger(), path), "b"), "re:b");
    // While a server holds it, a second start on the path fails and the first keeps its files.
    {
        TRZelPublishLock held(lock);
        EXPECT_EQ(MessageOf([&] { TIZelWinPipeServer::Create(log.Logger(), path, Echo()); }),
                  "Impossibile aprire il pipe server in \"" + path + "\".");
    }
    EXPECT_EQ(Ask(*TIZelWinPipeClient::Create(log.Logger(), path), "c"), "re:c");
}
