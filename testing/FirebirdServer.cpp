#include "testing/FirebirdServer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdlib>

namespace zel::testing {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool CanConnect(const std::string& host, const std::string& port, std::string& why) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &res); rc != 0) {
        why = "cannot resolve " + host + ": " + ::gai_strerror(rc);
        return false;
    }
    bool ok = false;
    for (addrinfo* a = res; a && !ok; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            ok = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int err = 0;
            socklen_t len = sizeof err;
            ok = ::poll(&p, 1, 3000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(res);
    if (!ok) why = "the Firebird server at " + host + ":" + port + " does not answer";
    return ok;
}

FirebirdServerInfo Probe() {
    FirebirdServerInfo info;
    info.required = !Env("ZEL_FB_SERVER_REQUIRED").empty() && Env("ZEL_FB_SERVER_REQUIRED") != "0";
    info.server = Env("ZEL_FB_SERVER");
    info.user = Env("ZEL_FB_SERVER_USER");
    info.password = Env("ZEL_FB_SERVER_PASSWORD");
    if (info.user.empty()) info.user = "SYSDBA";
    if (info.server.empty()) {
        info.reason = "ZEL_FB_SERVER is not set (scripts/test sets it)";
        return info;
    }
    std::string host = info.server, port = "3050";
    if (auto slash = host.find('/'); slash != std::string::npos) {
        port = host.substr(slash + 1);
        host.erase(slash);
    }
    info.reachable = CanConnect(host, port, info.reason);
    return info;
}

}  // namespace

db::ConnectionParams FirebirdServerInfo::For(const std::string& path) const {
    db::ConnectionParams p;
    p.database = server + ":" + path;
    p.user = user;
    p.password = password;
    return p;
}

const FirebirdServerInfo& FirebirdServer() {
    static const FirebirdServerInfo info = Probe();
    return info;
}

}  // namespace zel::testing
