#include "libs/svcframework/shtc/Zel.Multitasking._Impl.POSIX.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/os/OsError.h"
#include "platform/os/UniqueFd.h"

namespace Zel::Multitasking::Impl {

namespace {

std::atomic<std::uint32_t> g_maxFrameSize{256u * 1024u * 1024u};

void EnsurePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw zel::os::OsError("Impossibile creare la cartella delle finestre \"" + path + "\"", errno);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw zel::os::OsError("Impossibile leggere la cartella delle finestre \"" + path + "\"", errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0)
        throw EZelWinException("La cartella delle finestre \"%s\" non è privata dell'utente corrente.", {path});
}

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path))
        throw EZelWinException("Percorso di finestra troppo lungo: \"%s\"", {path});
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

// Waits until fd is ready for events; false on time-out.
bool WaitFd(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) throw zel::os::OsError("poll", errno);
    }
}

// Exactly count bytes; false when the peer closed first (or the time-out ran out).
bool ReadAll(int fd, void* buffer, std::size_t count, int timeoutMs) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        if (!WaitFd(fd, POLLIN, timeoutMs)) return false;
        ssize_t n = ::recv(fd, p, count, 0);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        p += n;
        count -= std::size_t(n);
    }
    return true;
}

void WriteAll(int fd, const void* buffer, std::size_t count, int timeoutMs) {
    auto* p = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        if (!WaitFd(fd, POLLOUT, timeoutMs)) throw zel::os::OsError("Scrittura sul socket scaduta", ETIMEDOUT);
        ssize_t n = ::send(fd, p, count, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            throw zel::os::OsError("Scrittura sul socket fallita", errno);
        }
        p += n;
        count -= std::size_t(n);
    }
}

bool PeerIsOwnUser(int fd, pid_t* pid = nullptr, uid_t* uid = nullptr) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    if (pid) *pid = cred.pid;
    if (uid) *uid = cred.uid;
    return cred.uid == ::geteuid();
}

void PutLE(std::uint8_t* out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t GetLE(const std::uint8_t* in, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t(in[i]) << (8 * i);
    return v;
}

}  // namespace

std::uint32_t TRZelWinLimits::MaxFrameSize() { return g_maxFrameSize.load(); }
void TRZelWinLimits::SetMaxFrameSize(std::uint32_t value) { g_maxFrameSize.store(value); }

std::string WindowFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime && *runtime) {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) folder = std::string(runtime) + "/zelvora";
    }
    if (folder.empty()) folder = "/tmp/zelvora-" + std::to_string(::geteuid());
    EnsurePrivateFolder(folder);
    return folder;
}

std::string WindowPath(TZelHwnd hwnd) { return WindowFolder() + "/" + std::to_string(hwnd) + ".wnd"; }

std::shared_ptr<TIZelWinHwnd> TIZelWinHwnd::Create() {
    const std::string folder = WindowFolder();
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::uint32_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != sizeof random)
            throw zel::os::OsError("getrandom", errno);
        TZelHwnd hwnd = (random & 0x7FFFFFFFu);
        if (hwnd == 0) continue;
        std::string path = folder + "/" + std::to_string(hwnd) + ".wnd";
        zel::os::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd) throw zel::os::OsError("socket", errno);
        auto addr = AddressOf(path);
        if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            if (errno == EADDRINUSE) continue;  // taken (or left by a dead process): another handle
            throw zel::os::OsError("Impossibile creare la finestra \"" + path + "\"", errno);
        }
        if (::listen(fd.Get(), 128) != 0) {
            int err = errno;
            ::unlink(path.c_str());
            throw zel::os::OsError("listen", err);
        }
        return std::shared_ptr<TIZelWinHwnd>(new TIZelWinHwnd(hwnd, fd.Release(), std::move(path)));
    }
    throw EZelWinException("Impossibile trovare un identificativo libero per la finestra.");
}

TIZelWinHwnd::~TIZelWinHwnd() {
    ::unlink(_path.c_str());
    ::close(_fd);
}

struct TTZelWinHwndThread::State {
    TOnStartup onStartup;
    std::shared_ptr<TOnMsg> onMsg;
    std::shared_ptr<Logging::IZelLogger> log;
    zel::os::UniqueFd wake;
    std::atomic<bool> terminated{false};
    std::atomic<int> inFlight{0};
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    bool ended = false;
    bool inlineMessages = false;
};

TTZelWinHwndThread::TTZelWinHwndThread(TOnStartup onStartup, TOnMsg onMsg, std::shared_ptr<Logging::IZelLogger> log,
                                       bool inlineMessages)
    : _state(std::make_shared<State>()) {
    _state->inlineMessages = inlineMessages;
    _state->onStartup = std::move(onStartup);
    _state->onMsg = std::make_shared<TOnMsg>(std::move(onMsg));
    _state->log = std::move(log);
    _state->wake.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!_state->wake) throw zel::os::OsError("eventfd", errno);
}

TTZelWinHwndThread::~TTZelWinHwndThread() { Terminate(); }

void TTZelWinHwndThread::Start() {
    {
        std::lock_guard lock(_state->mutex);
        if (_state->started) return;
        _state->started = true;
    }
    std::thread(&TTZelWinHwndThread::Body, _state).detach();
}

void TTZelWinHwndThread::Terminate() {
    _state->terminated.store(true);
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(_state->wake.Get(), &one, sizeof one);
}

bool TTZelWinHwndThread::Terminated() const { return _state->terminated.load(); }

void TTZelWinHwndThread::WaitFor() {
    std::unique_lock lock(_state->mutex);
    if (!_state->started) return;
    _state->cv.wait(lock, [&] { return _state->ended; });
}

void TTZelWinHwndThread::Body(std::shared_ptr<State> state) {
    std::shared_ptr<TIZelWinHwnd> window;
    try {
        window = TIZelWinHwnd::Create();
    } catch (...) {
        if (state->onStartup) state->onStartup(nullptr, std::current_exception());
    }
    if (window) {
        if (state->onStartup) state->onStartup(window, nullptr);
        while (!state->terminated.load()) {
            pollfd fds[2] = {{window->ListenFd(), POLLIN, 0}, {state->wake.Get(), POLLIN, 0}};
            int r = ::poll(fds, 2, -1);
            if (r < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents) break;
            if (!(fds[0].revents & POLLIN)) continue;
            zel::os::UniqueFd conn(::accept4(window->ListenFd(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!conn) continue;
            pid_t pid = 0;
            uid_t uid = 0;
            if (!PeerIsOwnUser(conn.Get(), &pid, &uid)) {
                if (state->log)
                    state->log->LogWarning("Connessione rifiutata: processo %d di un altro utente (%d).",
                                           {int(pid), int(uid)});
                continue;
            }
            if (state->inFlight.load() >= TRZelWinLimits::MaxConcurrentMessages) {
                if (state->log) state->log->LogWarning("Messaggio in ingresso rifiutato: troppi messaggi in corso.");
                continue;
            }
            state->inFlight.fetch_add(1);
            if (state->inlineMessages) {
                Serve(state, state->onMsg, conn.Release());
                continue;
            }
            try {
                std::thread(&TTZelWinHwndThread::Serve, state, state->onMsg, conn.Get()).detach();
                conn.Release();
            } catch (...) {
                state->inFlight.fetch_sub(1);
            }
        }
    }
    window.reset();
    // Drops what the callbacks hold, so nothing they capture outlives the thread.
    TOnStartup startup;
    {
        std::lock_guard lock(state->mutex);
        startup = std::move(state->onStartup);
        state->onMsg.reset();
        state->ended = true;
    }
    state->cv.notify_all();
}

void TTZelWinHwndThread::Serve(std::shared_ptr<State> state, std::shared_ptr<TOnMsg> onMsg, int rawFd) {
    zel::os::UniqueFd fd(rawFd);
    std::function<void()> deferred;
    try {
        std::uint8_t head[12];
        if (ReadAll(fd.Get(), head, sizeof head, TRZelWinLimits::IoTimeoutMs)) {
            TRZelCopyDataStruct cds;
            cds.cbData = static_cast<std::uint32_t>(GetLE(head + 8, 4));
            std::vector<std::uint8_t> frame;
            bool complete = true;
            if (cds.cbData <= TRZelWinLimits::MaxFrameSize()) {
                frame.resize(cds.cbData);
                complete = ReadAll(fd.Get(), frame.data(), frame.size(), TRZelWinLimits::IoTimeoutMs);
                cds.lpData = frame.data();
            }
            if (complete) {
                TRZelWinMessage msg;
                msg.Msg = WM_COPYDATA;
                msg.WParam = GetLE(head, 8);
                msg.LParam = &cds;
                (*onMsg)(msg);
                deferred = std::move(msg.Deferred);
                std::uint8_t result[8];
                PutLE(result, static_cast<std::uint64_t>(msg.Result), 8);
                WriteAll(fd.Get(), result, sizeof result, TRZelWinLimits::IoTimeoutMs);
            }
        }
    } catch (const std::exception& ex) {
        if (state->log) state->log->LogDebug("Connessione interrotta: %s", {Core::DescribeException(ex, true)});
    }
    fd.Reset();
    if (deferred) {
        try {
            deferred();
        } catch (...) {
        }
    }
    state->inFlight.fetch_sub(1);
}

std::int64_t SendWindowMessageTo(const std::string& path, TZelHwnd source, const std::uint8_t* frame,
                                 std::uint32_t length) {
    zel::os::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) throw zel::os::OsError("socket", errno);
    auto addr = AddressOf(path);
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw zel::os::OsError("Finestra di destinazione non raggiungibile", errno);
    if (!PeerIsOwnUser(fd.Get())) throw EZelWinException("La finestra di destinazione appartiene a un altro utente.");
    std::uint8_t head[12];
    PutLE(head, source, 8);
    PutLE(head + 8, length, 4);
    WriteAll(fd.Get(), head, sizeof head, TRZelWinLimits::IoTimeoutMs);
    WriteAll(fd.Get(), frame, length, TRZelWinLimits::IoTimeoutMs);
    std::uint8_t result[8];
    if (!ReadAll(fd.Get(), result, sizeof result, TRZelWinLimits::IoTimeoutMs))
        throw zel::os::OsError("Nessuna risposta dalla finestra di destinazione", ECONNRESET);
    return static_cast<std::int64_t>(GetLE(result, 8));
}

std::int64_t SendWindowMessage(TZelHwnd source, TZelHwnd target, const std::uint8_t* frame, std::uint32_t length) {
    return SendWindowMessageTo(WindowPath(target), source, frame, length);
}

}  // namespace Zel::Multitasking::Impl
