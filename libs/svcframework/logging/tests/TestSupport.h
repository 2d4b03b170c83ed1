/*
 * Gives the logging tests a configuration held in a map, a temporary folder, a way to run shell
 * commands and a fixed time zone. MapConfig records its reads and exposes its mutex, so tests can
 * check both the order of lookups and the behaviour under a held lock.
 */
#pragma once
// Helpers shared by the logging tests.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "libs/svcframework/logging/Zel.Logging.h"

namespace SvcLoggingTest {

// Stands for the configuration section "log": a map read with the
// configuration's parse rules for Booleans and decimal integers.
class MapConfig : public Zel::Logging::IZelLogConfigSource {
public:
    explicit MapConfig(std::map<std::string, std::string> values = {}) : values(std::move(values)) {}
    // Whatever is not empty, "0" or "false" in any case counts as true, so "no" is true as well.
    bool GetBoolValue(const std::string& key, bool def) override {
        std::lock_guard lock(mutex);
        reads.push_back(key);
        auto it = values.find(key);
        if (it == values.end()) return def;
        std::string v;
        for (char c : it->second) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return !(v.empty() || v == "0" || v == "false");
    }
    // The whole text must be a number: "3x" stops after one of two characters and gives the
    // default, as does a value too large for the type.
    std::int64_t GetInt64Value(const std::string& key, std::int64_t def) override {
        std::lock_guard lock(mutex);
        reads.push_back(key);
        auto it = values.find(key);
        if (it == values.end()) return def;
        try {
            std::size_t used = 0;
            auto v = std::stoll(it->second, &used);
            return used == it->second.size() ? v : def;
        } catch (...) {
            return def;
        }
    }
    // Recursive, so a test can hold it while the code it calls reads a value on the same thread.
    std::recursive_mutex mutex;
    std::map<std::string, std::string> values;
    // Lists each key asked for, in order, whether or not it was found.
    std::vector<std::string> reads;
};

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // A writable array, because mkdtemp puts the chosen name in place of the X characters.
        char tmpl[] = "/tmp/zelsvclogXXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// Runs a command and gives its standard output; the exit status in *status.
inline std::string Run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = ::pclose(p);
    // This is the wait status from pclose: 0 for exit code 0, but 256 for exit code 1. If the
    // command could not be started, *status is left alone, so callers should set it to a non-zero
    // value first.
    if (status) *status = rc;
    return out;
}

// Changes the zone for the whole process, so it also holds for tests that run later.
inline void UseUtc() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
}

}  // namespace SvcLoggingTest
