/*
 * Gives a test a service process of its own and the means to talk to it. Program launches the
 * executable with its directories redirected to two temporary ones, then Connect retries until the
 * service's socket in that workspace accepts a client. Request and Header build the message to
 * send and read back the answer's headers. Start returns without waiting for the service to be
 * ready, so a test calls Connect before its first request.
 */
#pragma once
// Helpers of the user service's tests: a workspace, the real program started in
// it, and a real SHTC client over its pipe.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "libs/svcframework/shtc/Zel.SHTC.Client.Impl.h"
#include "libs/svcframework/shtc/tests/ShtcTestSupport.h"
#include "platform/os/Process.h"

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

// The marker is what a test sees when the lookup stores nothing, so a missing header differs from
// an empty one.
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
            // The limit is checked only after a failed attempt, so even a zero limit gets one try,
            // and the last error reaches the test.
            if (std::chrono::steady_clock::now() > end) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

// The program started in a workspace of its own, without a display.
struct Program {
    // Both directories are declared before proc and so are destroyed after it, once the destructor
    // has ended the process that uses them.
    ShtcTest::TempDir ws;
    ShtcTest::TempDir common;
    zel::os::Process proc;

    zel::os::ProcessOptions Options() const {
        zel::os::ProcessOptions o;
        o.environment = {{"ZELVORA_DIR", ws.path.string()}, {"ZELVORA_COMMON_DATA", common.path.string()}};
        o.removeEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
        o.stdinMode = zel::os::Stdio::Null;
        o.stdoutMode = zel::os::Stdio::Null;
        o.stderrMode = zel::os::Stdio::Null;
        return o;
    }
    std::vector<std::string> Argv(std::vector<std::string> args) const {
        args.insert(args.begin(), ZEL_SVCU_EXE);
        return args;
    }
    void Start(std::vector<std::string> args) { proc = zel::os::Process::Start(Argv(std::move(args)), Options()); }
    // Runs a separate process to its end, within 60 seconds, and leaves proc alone.
    zel::os::RunResult RunToEnd(std::vector<std::string> args) {
        zel::os::RunOptions r;
        r.process = Options();
        r.timeout = std::chrono::seconds(60);
        return zel::os::Run(Argv(std::move(args)), r);
    }
    // proc is not valid when the test never called Start, hence the first check.
    ~Program() {
        if (proc.Valid() && !proc.HasExited()) proc.Kill();
    }
};

}  // namespace SvcTest
