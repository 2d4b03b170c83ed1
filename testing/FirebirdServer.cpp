/*
 * Reads the server's address and login from the environment and tests them in two steps: the port
 * must answer, then a services login must succeed. The result, with a reason on failure, is kept
 * for the whole process, so the tests share one probe.
 */
#include "testing/FirebirdServer.h"

#include <cstdlib>

#include "platform/db/Services.h"
#include "platform/os/OsError.h"
#include "platform/os/TcpProbe.h"

namespace zel::testing {

namespace {

std::string Env(const char* name) {
    // Unset and empty variables look the same to the callers.
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool CanConnect(const std::string& host, const std::string& port, std::string& why) {
    bool ok = false;
    try {
        ok = zel::os::TcpPortAnswers(host, port);
        if (!ok) why = "the Firebird server at " + host + ":" + port + " does not answer";
    } catch (const zel::os::OsError& e) {
        why = std::string("cannot resolve ") + e.what();
    }
    return ok;
}

FirebirdServerInfo Probe() {
    FirebirdServerInfo info;
    // "0" counts as not required, the same as unset; "1" or any other text makes it required.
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
    if (!CanConnect(host, port, info.reason)) return info;
    // A server that takes connections and says nothing (stalled, restarting) is
    // told once here, not by each test's own wait.
    try {
        db::ServiceParams sp{info.server, info.user, info.password};
        sp.connectTimeout = 10;
        db::ServiceManager probe(sp);
        // Reached when the constructor above did not throw, which is the proof that the login
        // worked.
        info.reachable = true;
    } catch (const db::DbError& e) {
        info.reason = "the Firebird server at " + info.server + " took no login to its services: " + e.Message();
    }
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
    // Initialised on the first call, also with several threads; later changes to the environment
    // are not seen.
    static const FirebirdServerInfo info = Probe();
    return info;
}

}  // namespace zel::testing
