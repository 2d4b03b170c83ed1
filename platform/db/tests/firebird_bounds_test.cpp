// Every wait on the engine ends: a server that takes a connection and never
// answers, a service action that goes quiet, each fails within its bound and
// says what it waited for.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/db/Services.h"
#include "platform/core/ScopeGuard.h"
#include "testing/TestDatabase.h"

namespace {

using zel::db::Connection;
using zel::db::DbError;
using zel::db::ErrorCategory;
using zel::db::ServiceManager;
using zel::db::ServiceParams;
using Clock = std::chrono::steady_clock;

// A port on which the kernel completes TCP connections that nobody ever reads or
// answers: a server too busy to say a word.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("no listening socket");
        address_ = "127.0.0.1/" + std::to_string(ntohs(a.sin_port));
    }
    ~SilentServer() { ::close(fd_); }
    const std::string& Address() const { return address_; }

private:
    int fd_ = -1;
    std::string address_;
};

// The call fails within a few seconds of its bound with a Connection error whose
// text holds each of `names`.
void ExpectBoundedFailure(const std::function<void()>& call, int bound, const std::vector<std::string>& names) {
    const auto start = Clock::now();
    try {
        call();
        ADD_FAILURE() << "the call succeeded";
    } catch (const DbError& e) {
        EXPECT_EQ(e.Category(), ErrorCategory::Connection) << e.what();
        for (const auto& n : names) EXPECT_NE(std::string(e.what()).find(n), std::string::npos) << e.what();
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(bound + 15));
}

TEST(ServerBounds, AServerThatTakesTheConnectionAndSaysNothingFailsTheAttachNamingIt) {
    SilentServer server;
    zel::db::ConnectionParams p;
    p.database = server.Address() + ":/zelvora/Az1/Dati/Zelvora.fdb";
    p.password = "x";
    p.connectTimeout = 2;
    const std::vector<std::string> said{"the database server " + server.Address(), "within 2 s"};
    ExpectBoundedFailure([&] { Connection c(p); }, 2, said);
    ExpectBoundedFailure([&] { Connection::Create(p); }, 2, said);
    ServiceParams sp;
    sp.server = server.Address();
    sp.password = "x";
    sp.connectTimeout = 2;
    ExpectBoundedFailure([&] { ServiceManager s(sp); }, 2, said);
}

// A restore whose backup file is a pipe nobody writes: the engine's action waits
// on it without a word, as one held by a lock or a stalled disk would. The
// caller gives up after the patience, naming the action; the pipe is closed
// afterwards, which ends the action on the engine too.
void QuietRestoreFailsAfterThePatience(const ServiceParams& params, const zel::testing::TempDir& dir) {
    const std::string fifo = dir.File("silenzio.fbk");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    ::chmod(fifo.c_str(), 0666);  // the server's account opens it too
    const zel::ScopeGuard unblock([&] {
        // The engine's reader waits inside open(): a writer gives it a header that is no
        // backup's, which ends the action at once (an empty file would have it ask for
        // the next volume instead).
        for (auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;) {
            const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (w >= 0) {
                const std::vector<char> zeros(4096, 0);
                [[maybe_unused]] const auto n = ::write(w, zeros.data(), zeros.size());
                ::close(w);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    ServiceManager svc(params);
    ExpectBoundedFailure([&] { svc.Restore(fifo, dir.File("mai.fdb")); }, params.patience,
                         {"gave no word for " + std::to_string(params.patience) + " s", "restore of " + fifo});
}

// On the server: an action of the embedded engine left quiet keeps running in this
// process, whose exit then waits for it.
TEST(ServiceBounds, AnActionThatGoesQuietOnTheServerFailsAfterThePatienceNamingIt) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    const auto& server = zel::testing::FirebirdServer();
    zel::testing::TempDir dir(true);
    ServiceParams sp{server.server, server.user, server.password};
    sp.patience = 2;
    QuietRestoreFailsAfterThePatience(sp, dir);
}

}  // namespace
