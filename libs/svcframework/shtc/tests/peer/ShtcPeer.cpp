// Peer program of the two-process tests.
//   server <socketPath> [--no-start]: an SHTC server over the pipe; prints
//     "READY <native path>" and runs until its standard input ends.
//   send <windowPath>: sends one well-formed frame to a window; exit 0 when
//     it was refused, 3 when it was taken.
//   listen: opens a window; prints its path and waits for standard input to end.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "libs/svcframework/logging/Zel.Logging.Impl.h"
#include "libs/svcframework/shtc/Zel.Multitasking._Impl.POSIX.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl._IPC.POSIX.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.OverIPC.Impl.h"
#include "libs/svcframework/shtc/ZelSvc.Impl.h"

using namespace Zel::SHTC;

namespace {

// Reads and drops whole lines until standard input reaches its end or fails, so the test that
// started the peer decides how long it lives. Closing the pipe is enough, and if that process dies
// the peer ends too.
void WaitForStdinEnd() {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

// Sets up routes, identity and probe route before Start, so that the first client to connect
// already finds them. Without start the peer still prints READY with its native path and waits,
// but never calls Start. The server variable stays alive until _exit, which runs no destructors
// and flushes no stdio buffers; that is why the buffers are flushed by hand just before.
int RunServer(const std::string& socketPath, bool start) {
    auto root = Zel::Logging::Impl::TIZelRootLogger::Create("peer");
    auto server = Server::OverIPC::Impl::TIZelSHTCServerOverIPC::Create(root->GetLogger(), socketPath);
    auto router = server->GetRouter();
    // Sends the body back unchanged, labelled text/plain whatever type the request had. The
    // x-method header lets the test see which method reached the handler.
    auto echo = [](Routing::IZelSHTCUserPtr, IZelSHTCRequestPtr req, IZelSHTCOutgoingResponsePtr& rsp) {
        auto bytes = req->GetContentStream()->GetInstance()->ReadToEnd();
        rsp->SetContent(std::string(bytes.begin(), bytes.end()), "text/plain");
        rsp->GetHeadersW()->AddOrSetValue("x-method", req->GetMethod());
    };
    router->AddRoute("POST", "/sdi/invia", echo);
    router->AddRoute("POST", "/bench", echo);
    // Pushes the request's content to every open push channel; answers with
    // how many clients took it and what the first one answered.
    std::weak_ptr<Server::OverIPC::Impl::TIZelSHTCServerOverIPC> weak = server;
    // The weak pointer keeps the route from holding the server alive. The lock succeeds as long as
    // RunServer's own pointer exists, which is until the process exits.
    router->AddRoute("POST", "/push", [weak](Routing::IZelSHTCUserPtr, IZelSHTCRequestPtr req,
                                              IZelSHTCOutgoingResponsePtr& rsp) {
        auto self = weak.lock();
        auto push = Impl::TIZelSHTCRequest::Create();
        // A "resource" parameter chooses the target of the pushed request; without it the push
        // goes to /notifica.
        push->SetResource(req->GetParams()->GetValueOrDefault("resource", "/notifica"));
        auto bytes = req->GetContentStream()->GetInstance()->ReadToEnd();
        push->SetContent(std::string(bytes.begin(), bytes.end()), "text/plain");
        std::string answer;
        // Each answer is stored as status, space, body: status 200 with body "ok" gives "200 ok".
        // If the callback does not run, x-answer stays empty.
        auto count = self->Push(push->AsReadOnly(), [&answer](Server::IZelSHTCServerUserPtr, IZelSHTCRequestPtr,
                                                              TRZelSHTCResponse r) {
            auto response = r.GetResponse();
            auto content = response->GetContentStream()->GetInstance()->ReadToEnd();
            answer = std::to_string(response->GetStatusCode()) + " " + std::string(content.begin(), content.end());
        });
        rsp->GetHeadersW()->AddOrSetValue("x-count", std::to_string(count));
        rsp->GetHeadersW()->AddOrSetValue("x-answer", answer);
    });
    ZelSvc::Impl::TIZelSvcBuilder builder;
    builder._shtcServer = server;
    ZelSvc::Impl::TRZelSvcAddressOptions address;
    address.Server = true;
    builder.SetIdentity("ZelSvcTest", "1.0", "42", address);
    builder.RegisterProbeRoute();
    if (start) server->Start();
    std::printf("READY %lld\n", static_cast<long long>(server->GetNativePath()));
    // Standard output is fully buffered when it is a pipe, so without this flush the reader could
    // wait for READY forever.
    std::fflush(stdout);
    WaitForStdinEnd();
    // Connection threads may still be finishing: leave without tearing down.
    std::fflush(nullptr);
    ::_exit(0);
}

// Sends a frame with a fresh GUID and an empty body. An exception while sending is printed and
// counts as a refusal, so it also gives 0. The frame is built outside the try: a failure there
// reaches main and ends with 1 instead.
int RunSend(const std::string& windowPath) {
    auto body = std::make_unique<Zel::Classes::TMemoryStream>();
    auto frame = IPC::Impl::TTZelWinPipeChannel::BuildFrame(IPC::CreateGUID(), *body);
    try {
        auto result = Zel::Multitasking::Impl::SendWindowMessageTo(windowPath, 1, frame.data(),
                                                                   static_cast<std::uint32_t>(frame.size()));
        if (result != 0) return 3;
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "%s\n", ex.what());
    }
    return 0;
}

int RunListen() {
    std::shared_ptr<Zel::Multitasking::Impl::IZelWinHwnd> window;
    // The first callback gets either a window or null. It prints a line in both cases, "WINDOW -"
    // for null, so the reader is not left waiting. The second sets a non-zero result, which is
    // what RunSend takes as accepted.
    Zel::Multitasking::Impl::TTZelWinHwndThread thread(
        [&](std::shared_ptr<Zel::Multitasking::Impl::IZelWinHwnd> w, std::exception_ptr) {
            if (w) std::printf("WINDOW %s\n", Zel::Multitasking::Impl::WindowPath(w->GetHwnd()).c_str());
            else std::printf("WINDOW -\n");
            std::fflush(stdout);
        },
        [](Zel::Multitasking::Impl::TRZelWinMessage& msg) { msg.Result = 1; });
    thread.Start();
    WaitForStdinEnd();
    thread.Terminate();
    // The thread object and its callbacks are locals, so the thread has to be finished before this
    // function returns.
    thread.WaitFor();
    return 0;
}

}  // namespace

// Exit codes: 1 for an exception, 2 for a missing or unknown role or a missing path, otherwise the
// role's own code. The --no-start switch counts only as the argument right after the socket path.
int main(int argc, char** argv) {
    try {
        std::string role = argc > 1 ? argv[1] : "";
        if (role == "server" && argc > 2) return RunServer(argv[2], !(argc > 3 && std::string(argv[3]) == "--no-start"));
        if (role == "send" && argc > 2) return RunSend(argv[2]);
        if (role == "listen") return RunListen();
        std::fprintf(stderr, "uso: server <socket> [--no-start] | send <finestra> | listen\n");
        return 2;
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "%s\n", Zel::Core::DescribeException(ex, true).c_str());
        return 1;
    }
}
