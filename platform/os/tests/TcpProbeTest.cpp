/*
 * Checks the TCP probe against a real loopback socket. A listener takes a free port, the probe
 * runs while it lives and again after its scope has closed it, and an unknown service name must
 * raise.
 */
#include "platform/os/OsError.h"
#include "platform/os/TcpProbe.h"
#include "platform/os/UniqueFd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

using namespace zel::os;

namespace {

// A loopback listener on a port the system picks.
struct Listener {
    UniqueFd fd{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    std::string port;
    Listener()
    {
        // The zeroed port lets the kernel choose one, so getsockname must overwrite the address
        // before the port is read.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (!fd || ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd.Get(), 4) != 0 ||
            ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw OsError("listener", errno);
        port = std::to_string(ntohs(a.sin_port));
    }
};

TEST(TcpProbe, AListeningPortAnswersAndAClosedOneDoesNot)
{
    std::string port;
    {
        Listener l;
        port = l.port;
        EXPECT_TRUE(TcpPortAnswers("127.0.0.1", port));
    }
    // The listener's descriptor closed with the inner scope, so the same port now refuses.
    EXPECT_FALSE(TcpPortAnswers("127.0.0.1", port, std::chrono::milliseconds(500)));
}

TEST(TcpProbe, AnAddressThatDoesNotResolveRaises)
{
    EXPECT_THROW(TcpPortAnswers("127.0.0.1", "no-such-service-zel"), OsError);
}

}  // namespace
