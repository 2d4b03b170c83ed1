#pragma once
// Where the local Firebird server is, for the tests that talk to it over TCP.
// This helper starts nothing: scripts/test starts the server and exports
// ZEL_FB_SERVER ("host/port"), ZEL_FB_SERVER_USER, ZEL_FB_SERVER_PASSWORD and
// ZEL_FB_SERVER_REQUIRED=1. Without ZEL_FB_SERVER_REQUIRED an unreachable server
// skips the test; with it, the test fails.
#include <string>

#include "platform/db/Connection.h"

namespace zel::testing {

struct FirebirdServerInfo {
    bool required = false;   // ZEL_FB_SERVER_REQUIRED is set
    bool reachable = false;  // the server answered a session of its services within a bound
    std::string server;      // "127.0.0.1/3050"
    std::string user;
    std::string password;
    std::string reason;      // why it is not reachable

    // Connection parameters for a database file on this machine, through the server.
    db::ConnectionParams For(const std::string& path) const;
};

// Looked up once per process.
const FirebirdServerInfo& FirebirdServer();

}  // namespace zel::testing

// In a test body: skip (or fail, when the server is required) without a server.
#define ZEL_REQUIRE_FIREBIRD_SERVER()                                                   \
    do {                                                                                \
        const auto& zel_fb_server_ = ::zel::testing::FirebirdServer();                  \
        if (!zel_fb_server_.reachable) {                                                \
            if (zel_fb_server_.required) FAIL() << zel_fb_server_.reason;               \
            GTEST_SKIP() << zel_fb_server_.reason;                                      \
        }                                                                               \
    } while (0)
