/*
 * Starts the real service in throwaway folders and talks to it over its socket, or lets a test
 * build the application in its own process and read back what it logged. RuntimeDir comes first,
 * because child processes inherit the environment variable it sets. A Program is then started and
 * its workspace handed to Connect, which retries until the socket accepts a client. Requests
 * travel through that client and Header reads the replies. Processes and folders are released by
 * destructors, so a test that stops at a failed assertion still cleans up after itself.
 */
#pragma once
// Helpers of the user service's and its modules' tests: a workspace, the real program started in
// it, and a real SHTC client over its pipe.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "libs/svcframework/app/Zel.App._Impl.h"
#include "libs/svcframework/core/Zel.IO.ArgsParsing.Impl.h"
#include "libs/svcframework/logging/Zel.Logging.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Client.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Process.h"

namespace ShtcTest {

// Every test binary gets its own private runtime folder, so its pipe windows
// never meet those of other runs.
inline const std::string& RuntimeDir() {
    // The initializer runs on the first call and later calls return the same path, so call this
    // before starting a program or opening a pipe.
    static const std::string dir = [] {
        char tmpl[] = "/tmp/zelsvcurtXXXXXX";
        // mkdtemp writes the unique suffix over the six X characters in place, which is why the
        // template is a writable array and not a pointer to a literal.
        std::string d = ::mkdtemp(tmpl);
        ::setenv("XDG_RUNTIME_DIR", d.c_str(), 1);
        return d;
    }();
    return dir;
}

// The folder lives exactly as long as the object, so keep it in a named variable or member while a
// program still uses the path.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/zelsvcuXXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload does not report a failed removal by throwing; an exception
        // leaving a destructor would end the whole test binary.
        std::filesystem::remove_all(path, ec);
    }
};

struct LogCapture {
    std::shared_ptr<Zel::Logging::Impl::TIZelRootLogger> root = Zel::Logging::Impl::TIZelRootLogger::Create("test");
    std::shared_ptr<Zel::Logging::Impl::TIZelLogMemoryEmitter> mem =
        std::make_shared<Zel::Logging::Impl::TIZelLogMemoryEmitter>();
    LogCapture() { root->RegisterEmitter("mem", mem); }
    std::shared_ptr<Zel::Logging::IZelLogger> Logger() { return root->GetLogger(); }
};

// Reads from the start wherever the stream stands, then puts the position back: a stream of 8
// bytes at position 3 gives all 8 and is at 3 again afterwards.
inline std::vector<std::uint8_t> StreamBytes(Zel::Classes::TStream& stream) {
    auto pos = stream.GetPosition();
    stream.SetPosition(0);
    auto bytes = stream.ReadToEnd();
    stream.SetPosition(pos);
    return bytes;
}

}  // namespace ShtcTest

namespace AppTest {

// A builder whose applications take given arguments and record every log entry.
class TTestAppBuilder final : public Zel::App::Impl_::TIZelAppBuilder {
public:
    explicit TTestAppBuilder(std::vector<std::string> args, std::string appId)
        : TIZelAppBuilder(appId), _args(std::move(args)) {}
    std::shared_ptr<Zel::App::Core_::IZelAppWriter> Build() override {
        auto app = TIZelAppBuilder::Build();
        app->SetArgs(Zel::IO::ArgsParsing::Impl::TIZelArgs::Create(_args));
        // The emitter belongs to the builder, so entries from each application it builds end up in
        // the same place for Logged to search.
        app->GetRootLogger()->RegisterEmitter("memory", Memory);
        return app;
    }
    // Whether an entry "source|severity|message" starting with the prefix was logged.
    bool Logged(const std::string& prefix) {
        // Reading takes entries out of the emitter, so they are kept in _lines; otherwise a second
        // question could not find what the first one had drained. An entry of severity 3 from
        // "app.notifier" is stored as "app.notifier|3|message".
        Zel::Logging::IZelLogEntryPtr entry;
        while (Memory->TryRead(entry))
            _lines.push_back(entry->GetSource() + "|" + std::to_string(entry->GetSeverity()) + "|" +
                             entry->GetMessage());
        for (const auto& line : _lines)
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::shared_ptr<Zel::Logging::Impl::TIZelLogMemoryEmitter> Memory =
        std::make_shared<Zel::Logging::Impl::TIZelLogMemoryEmitter>();

private:
    std::vector<std::string> _args;
    std::vector<std::string> _lines;
};

}  // namespace AppTest

namespace SvcTest {

namespace fs = std::filesystem;
using Zel::SHTC::Client::Impl::TIZelSHTCClientOverIPC;

inline fs::path Socket(const fs::path& ws) { return ws / "Scambio" / "ZelSvcU.sock"; }

inline std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest> Request(const std::string& method,
                                                                  const std::string& resource) {
    auto req = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
    req->SetMethod(method);
    req->SetResource(resource);
    return req;
}

// The marker tells a missing header from an empty one, a difference that matters for x-zelsvc-url,
// which is empty in local mode.
inline std::string Header(const Zel::SHTC::IZelSHTCResponsePtr& rsp, const std::string& name) {
    std::string v = "<absent>";
    rsp->GetHeaders()->TryGetValue(name, v);
    return v;
}

// A client of the service in the workspace, once its pipe is published.
inline std::shared_ptr<TIZelSHTCClientOverIPC> Connect(const fs::path& ws, ShtcTest::LogCapture& log,
                                                       std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        try {
            return TIZelSHTCClientOverIPC::Create(log.Logger(), Socket(ws).string());
        } catch (const std::exception&) {
            // The deadline is checked after a failed attempt, so even a zero limit gives one try.
            // Rethrowing keeps the client's own error as the reason for the test's failure.
            if (std::chrono::steady_clock::now() > end) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

// The program started in a workspace of its own, without a display.
struct Program {
    // Members are destroyed after the destructor body has run, so the process is killed before its
    // two folders are removed.
    ShtcTest::TempDir ws;
    ShtcTest::TempDir common;
    zel::os::Process proc;

    zel::os::ProcessOptions Options() const {
        zel::os::ProcessOptions o;
        o.environment = {{"ZELVORA_DIR", ws.path.string()}, {"ZELVORA_COMMON_DATA", common.path.string()}};
        o.removeEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
        // Nobody reads the output of a program launched with Start, and an undrained pipe could
        // fill up and block it.
        o.stdinMode = zel::os::Stdio::Null;
        o.stdoutMode = zel::os::Stdio::Null;
        o.stderrMode = zel::os::Stdio::Null;
        return o;
    }
    std::vector<std::string> Argv(std::vector<std::string> args) const {
        args.insert(args.begin(), ZEL_SVCU_EXE);
        return args;
    }
    // Returns without waiting for the service to be ready; use Connect to find out when it is.
    void Start(std::vector<std::string> args) { proc = zel::os::Process::Start(Argv(std::move(args)), Options()); }
    zel::os::RunResult RunToEnd(std::vector<std::string> args) {
        zel::os::RunOptions r;
        r.process = Options();
        r.timeout = std::chrono::seconds(60);
        return zel::os::Run(Argv(std::move(args)), r);
    }
    ~Program() {
        // A proc that was never started is not valid and is skipped, as is one that has already
        // ended.
        if (proc.Valid() && !proc.HasExited()) proc.Kill();
    }
};

}  // namespace SvcTest
