/*
 * Resolves the host and tries a non-blocking connect to each address in turn until one succeeds,
 * sending no data of its own.
 */
#include "platform/os/TcpProbe.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>

#include "platform/os/OsError.h"
#include "platform/os/UniqueFd.h"

namespace zel::os {

bool TcpPortAnswers(const std::string& host, const std::string& port, std::chrono::milliseconds timeout) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &res); rc != 0)
        throw OsError(host + ": " + ::gai_strerror(rc));
    // Frees the address list on every way out of the function.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(res, &::freeaddrinfo);
    for (const addrinfo* a = res; a; a = a->ai_next) {
        UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (!fd)
            continue;
        if (::connect(fd.Get(), a->ai_addr, a->ai_addrlen) == 0)
            return true;
        if (errno != EINPROGRESS)
            continue;
        pollfd p{fd.Get(), POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        // poll also wakes for a refused connection, so SO_ERROR must be 0 as well. The timeout
        // applies to each address: two silent ones at 3000 ms take about 6 seconds.
        if (::poll(&p, 1, static_cast<int>(timeout.count())) == 1 &&
            ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
            return true;
    }
    return false;
}

}  // namespace zel::os
