/*
 * Gives the SHTC tests a private runtime folder, directories that vanish with their owner, a
 * searchable log, and conversions between byte vectors, streams and strings. RuntimeDir changes
 * the process environment, so a test calls it before creating anything that depends on
 * XDG_RUNTIME_DIR. The stream helpers treat the position differently: StreamBytes restores it,
 * while Text reads on from where it stands.
 */
#pragma once
// Helpers shared by the SHTC tests.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "libs/svcframework/logging/Zel.Logging.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"

namespace ShtcTest {

// Every test binary gets its own private runtime folder, so its windows
// never meet those of other runs.
inline const std::string& RuntimeDir() {
    // The initialiser of a local static runs once per process, so later calls return the same
    // folder and leave the environment alone.
    static const std::string dir = [] {
        char tmpl[] = "/tmp/zelshtcXXXXXX";
        // mkdtemp overwrites the six X in place, which is why the template is a writable array and
        // not a literal.
        std::string d = ::mkdtemp(tmpl);
        ::setenv("XDG_RUNTIME_DIR", d.c_str(), 1);
        return d;
    }();
    return dir;
}

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/zelshtcdXXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::filesystem::remove_all(path, ec);
    }
};

// A root logger whose entries (NORM and above) land in a queue.
struct LogCapture {
    std::shared_ptr<Zel::Logging::Impl::TIZelRootLogger> root = Zel::Logging::Impl::TIZelRootLogger::Create("test");
    std::shared_ptr<Zel::Logging::Impl::TIZelLogMemoryEmitter> mem =
        std::make_shared<Zel::Logging::Impl::TIZelLogMemoryEmitter>();
    std::vector<Zel::Logging::IZelLogEntryPtr> seen;
    LogCapture() { root->RegisterEmitter("mem", mem); }
    std::shared_ptr<Zel::Logging::IZelLogger> Logger() { return root->GetLogger(); }
    // Drains the queue into seen and returns everything captured so far, so entries read by one
    // call are still there for the next.
    std::vector<Zel::Logging::IZelLogEntryPtr>& Entries() {
        Zel::Logging::IZelLogEntryPtr e;
        while (mem->TryRead(e)) seen.push_back(e);
        return seen;
    }
    // Entries of the severity whose message contains the text.
    int Count(Zel::Logging::TZelLogSeverity severity, const std::string& text) {
        int n = 0;
        // Draining on each call lets a test poll Count while another thread is still logging.
        for (const auto& e : Entries())
            if (e->GetSeverity() == severity && e->GetMessage().find(text) != std::string::npos) ++n;
        return n;
    }
};

inline std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

inline std::vector<std::uint8_t> StreamBytes(Zel::Classes::TStream& stream) {
    auto pos = stream.GetPosition();
    stream.SetPosition(0);
    auto bytes = stream.ReadToEnd();
    stream.SetPosition(pos);
    return bytes;
}

inline std::unique_ptr<Zel::Classes::TMemoryStream> StreamOf(const std::vector<std::uint8_t>& bytes) {
    auto s = std::make_unique<Zel::Classes::TMemoryStream>();
    // data() of an empty vector may be null, so nothing is written then.
    if (!bytes.empty()) s->WriteBuffer(bytes.data(), bytes.size());
    // After the write the position is at the end, where a reader would find nothing.
    s->SetPosition(0);
    return s;
}

inline Zel::SHTC::TZelStreamRC RCOf(const std::vector<std::uint8_t>& bytes) {
    return Zel::Core::Impl::TIZelRC<Zel::Classes::TStream>::Create(StreamOf(bytes));
}

inline std::string Text(const Zel::SHTC::TZelStreamRC& s) {
    auto bytes = s->GetInstance()->ReadToEnd();
    return std::string(bytes.begin(), bytes.end());
}

// The message of what the callable raises ("" when it raises nothing).
template <class F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const std::exception& ex) {
        return ex.what();
    }
    return "";
}

}  // namespace ShtcTest
