/*
 * Runs the peer program in a second process to test what a single one cannot show: requests and
 * pushes across a process boundary, the time-out against a server that does not answer, and the
 * refusal of frames between different users. PeerServer starts the peer and waits for its READY
 * line, while NobodyPeer forks by hand because it has to change user between fork and exec. Both
 * signal the end by closing the peer's standard input. Each test calls RuntimeDir before it
 * creates a peer or an endpoint.
 */
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "ShtcTestSupport.h"
#include "libs/svcframework/shtc/Zel.Multitasking._Impl.POSIX.h"
#include "libs/svcframework/shtc/Zel.SHTC.Client.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.OverIPC.Impl.h"
#include "platform/os/Process.h"

using namespace Zel::SHTC;
using namespace ShtcTest;
using Client::Impl::TIZelSHTCClientOverIPC;
namespace MT = Zel::Multitasking::Impl;

namespace {

// A line of the child's output, within the time-out ("" when none came).
std::string ReadLine(int fd, int timeoutMs = 10000) {
    std::string line;
    char c;
    while (true) {
        pollfd p{fd, POLLIN, 0};
        // The wait starts anew for each character, so the time-out bounds the silence between
        // characters and not the whole line.
        if (::poll(&p, 1, timeoutMs) <= 0) return line;
        // End of file also ends the line, and what was read so far is returned. Reading single
        // bytes leaves everything after the line break in the pipe for the next call.
        if (::read(fd, &c, 1) != 1 || c == '\n') return line;
        line += c;
    }
}

struct PeerServer {
    zel::os::Process process;
    explicit PeerServer(const std::vector<std::string>& args) {
        zel::os::ProcessOptions options;
        options.stdinMode = zel::os::Stdio::Pipe;
        options.stdoutMode = zel::os::Stdio::Pipe;
        std::vector<std::string> argv{ZEL_SHTC_PEER};
        argv.insert(argv.end(), args.begin(), args.end());
        process = zel::os::Process::Start(argv, options);
        // Waiting here keeps the client from connecting before the peer is ready for it.
        auto line = ReadLine(process.StdoutFd());
        // EXPECT and not ASSERT, since a fatal assertion returns and cannot be used in a
        // constructor.
        EXPECT_EQ(line.rfind("READY ", 0), 0u) << line;
    }
    ~PeerServer() {
        process.CloseStdin();
        // A peer that ignores the closed input is killed after ten seconds, so that it cannot hold
        // up the test run.
        if (!process.Wait(std::chrono::seconds(10))) process.Kill();
    }
};

IZelSHTCRequestPtr Request(const std::string& method, const std::string& resource, const std::string& body = "") {
    auto req = Impl::TIZelSHTCRequest::Create();
    req->SetMethod(method);
    req->SetResource(resource);
    if (!body.empty()) req->SetContent(body, "text/plain");
    return req->AsReadOnly();
}

// Runs the peer as user nobody: (exit code, first output line). in/out pipes
// let the test talk to it while it runs.
struct NobodyPeer {
    pid_t pid = -1;
    int in = -1, out = -1;
    explicit NobodyPeer(const std::vector<std::string>& args) {
        passwd* pw = ::getpwnam("nobody");
        uid_t uid = pw ? pw->pw_uid : 65534;
        gid_t gid = pw ? pw->pw_gid : 65534;
        std::vector<std::string> argv{ZEL_SHTC_PEER};
        argv.insert(argv.end(), args.begin(), args.end());
        // execve takes arrays of pointers that end in null. The pointers lead into the strings of
        // argv, which must not change from here on.
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        // Its own window folder: the fallback under /tmp.
        std::vector<std::string> env{"PATH=/usr/bin:/bin"};
        // Only sanitizer options are passed on. XDG_RUNTIME_DIR is left out, or the peer would
        // look for its windows in the folder of the test.
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("ASAN_", 0) == 0 || std::string(*e).rfind("TSAN_", 0) == 0 ||
                std::string(*e).rfind("UBSAN_", 0) == 0)
                env.push_back(*e);
        // Collected only once env is complete, because a growing vector moves its strings and
        // would leave the pointers dangling.
        std::vector<char*> cenv;
        for (auto& e : env) cenv.push_back(e.data());
        cenv.push_back(nullptr);
        int toChild[2], fromChild[2];
        EXPECT_EQ(::pipe(toChild), 0);
        EXPECT_EQ(::pipe(fromChild), 0);
        // All memory is allocated before the fork. The server of the test may have threads
        // running, and a child forked from such a process may make only plain system calls until
        // it calls execve.
        pid = ::fork();
        if (pid == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            // The user is changed last, since after that the process may no longer change its
            // groups. Exit code 126 means that this failed, 127 that the program could not be
            // started.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(126);
            ::execve(cargv[0], cargv.data(), cenv.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in = toChild[1];
        out = fromChild[0];
    }
    // The input is closed before the wait, because a peer that reads until end of file would
    // otherwise never finish.
    int Finish() {
        ::close(in);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out);
        // A peer ended by signal 9 gives 137, so a crash cannot pass for exit code 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

}  // namespace

TEST(ShtcTwoProcesses, RequestsPushAndProbe) {
    RuntimeDir();
    TempDir dir;
    const std::string path = (dir.path / "ZelSvcU.sock").string();
    PeerServer peer({"server", path});
    LogCapture log;
    auto client = TIZelSHTCClientOverIPC::Create(log.Logger(), path);

    struct Case {
        const char* method;
        const char* resource;
        int status;
        // An unknown resource gives 404, and a known one with the wrong method gives 405.
        const char* body;
    } cases[] = {{"POST", "/sdi/invia", 200, "fattura"}, {"POST", "/sdi/altro", 404, ""}, {"GET", "/sdi/invia", 405, ""}};
    for (const auto& c : cases) {
        auto rsp = client->Send(Request(c.method, c.resource, "fattura"));
        EXPECT_EQ(rsp->GetStatusCode(), c.status) << c.method << " " << c.resource;
        EXPECT_EQ(Text(rsp->GetContentStream()), c.body);
    }

    std::string pushed;
    client->GetIoFRouter()->AddRoute("POST", "/notifica",
                                     [&](Routing::IZelSHTCUserPtr user, IZelSHTCRequestPtr req,
                                         IZelSHTCOutgoingResponsePtr& rsp) {
                                         // A pushed request carries no user, unlike one that a
                                         // server receives.
                                         EXPECT_EQ(user, nullptr);
                                         pushed = Text(req->GetContentStream());
                                         rsp->SetContent("ricevuto", "text/plain");
                                     });
    // No channel yet: nobody reached.
    EXPECT_EQ(client->Send(Request("POST", "/push", "prima"))->GetHeaders()->Get("x-count"), "0");
    client->OpenIoF();
    auto rsp = client->Send(Request("POST", "/push", "consegnata"));
    EXPECT_EQ(rsp->GetHeaders()->Get("x-count"), "1");
    // The peer returns the handler's answer in this header, so the handler has run and filled
    // pushed before Send returns. The handler sets no status, hence the default 200.
    EXPECT_EQ(rsp->GetHeaders()->Get("x-answer"), "200 ricevuto");
    EXPECT_EQ(pushed, "consegnata");
    auto unrouted = Impl::TIZelSHTCRequest::Create();
    unrouted->SetResource("/push");
    // The parameter names the resource to push to. The client has no route for it, so the answer
    // is 404 with nothing after the blank.
    unrouted->GetParamsW()->AddOrSetValue("resource", "/sconosciuta");
    EXPECT_EQ(client->Send(unrouted->AsReadOnly())->GetHeaders()->Get("x-answer"), "404 ");

    auto probe = client->Send(Request("PROBE", "/"));
    EXPECT_EQ(probe->GetStatusCode(), 200);
    EXPECT_EQ(probe->GetHeaders()->Get("x-zelsvc-ver"), "ZelSvcTest/1.0 @ 42");
    EXPECT_EQ(probe->GetHeaders()->Get("x-zelsvc-url"), "localhost");
    EXPECT_EQ(probe->GetContentLength(), 0u);
}

TEST(ShtcTwoProcesses, MuteServerTimesOut) {
    RuntimeDir();
    TempDir dir;
    const std::string path = (dir.path / "muto.sock").string();
    // With this option the peer still prints READY but leaves requests unanswered.
    PeerServer peer({"server", path, "--no-start"});
    auto client = TIZelSHTCClientOverIPC::Create(nullptr, path);
    auto start = std::chrono::steady_clock::now();
    auto error = MessageOf([&] { client->Send(Request("PROBE", "/"), std::chrono::milliseconds(400)); });
    EXPECT_EQ(error, "Richiesta fallita: Timeout raggiunto durante l'attesa del completamento dell'operazione.");
    // Only a lower bound is checked, since a busy machine may take longer than the 400 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

TEST(ShtcTwoProcesses, AnotherUserIsRefusedBothWays) {
    if (::geteuid() != 0) GTEST_SKIP() << "serve root per eseguire il peer come utente nobody";
    RuntimeDir();
    LogCapture log;
    auto server = Server::OverIPC::Impl::TIZelSHTCServerOverIPC::Create(log.Logger(), "");
    server->Start();
    // Open the folders and the window to everybody: only the peer check is left.
    const std::string folder = MT::WindowFolder();
    const std::string window = MT::WindowPath(MT::TZelHwnd(server->GetNativePath()));
    ::chmod(RuntimeDir().c_str(), 0711);
    ::chmod(folder.c_str(), 0711);
    ::chmod(window.c_str(), 0777);
    NobodyPeer sender({"send", window});
    // Finish waits for the peer to end, so the folders stay open to it until its attempt is over.
    int code = sender.Finish();
    ::chmod(folder.c_str(), 0700);
    ::chmod(RuntimeDir().c_str(), 0700);
    // Also fails with 126 or 127 when the peer could not be run as the other user.
    EXPECT_EQ(code, 0) << "the frame of another user was taken";
    // The server logs on its own time, so this polls for up to 1500 times 20 ms, which is 30
    // seconds.
    for (int i = 0; i < 1500 && !log.Count(Zel::Logging::ZelLogWarn, "di un altro utente"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(log.Count(Zel::Logging::ZelLogWarn, "di un altro utente"), 1);

    // A window of another user gets nothing from us.
    NobodyPeer listener({"listen"});
    auto line = ReadLine(listener.out);
    ASSERT_EQ(line.rfind("WINDOW /", 0), 0u) << line;
    std::vector<std::uint8_t> frame(32, 0);
    // substr(7) drops "WINDOW " and keeps the path with its slash. The listener must still be
    // running here, as its window has to exist for the owner to be checked.
    EXPECT_EQ(MessageOf([&] { MT::SendWindowMessageTo(line.substr(7), 1, frame.data(), 32); }),
              "La finestra di destinazione appartiene a un altro utente.");
    EXPECT_EQ(listener.Finish(), 0);
    // The peer's own window folder, empty once it has ended.
    std::error_code ec;
    // remove deletes a folder only when it is empty, and the error code turns a failure into a
    // no-op.
    std::filesystem::remove(std::filesystem::path(line.substr(7)).parent_path(), ec);
}
