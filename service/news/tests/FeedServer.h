#pragma once
// The maker's news server stands outside this machine: in the tests it is the
// local HTTPS server serving a feed file, with a permanent redirect from
// /vecchio.json to /news.json.
#include <chrono>
#include <string>

#include "testing/ServerHttps.h"

namespace NewsTest {

class FeedServer : public zel::testing::ServerHttps {
public:
    FeedServer() : ServerHttps("url.redirect = (\"^/vecchio\\.json$\" => \"/news.json\")\nurl.redirect-code = 301") {}
    // Writes /news.json (see Pubblica for `age`).
    void Publish(const std::string& json, std::chrono::seconds age = std::chrono::seconds(-3600)) {
        Pubblica("news.json", json, age);
    }
};

}  // namespace NewsTest
