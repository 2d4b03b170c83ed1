/*
 * Implements windows and their messages over Unix stream sockets: a window is a listening socket
 * in a private folder, named after a random handle. Each window's thread accepts connections and
 * hands them to readers on a shared pool, which parse records, call the message handler and answer
 * on the same connection. The sending side connects, writes a frame and reads the result, which a
 * reply message may follow. A message is sender (8 bytes), length (4) and payload; a result is 8
 * bytes; integers are little-endian. Accept loop and readers share the connection list under the
 * state's mutex.
 */
#include "libs/svcframework/shtc/Zel.Multitasking._Impl.POSIX.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <thread>

#include "platform/os/OsError.h"
#include "platform/os/UniqueFd.h"

namespace Zel::Multitasking::Impl {

namespace {

using Clock = std::chrono::steady_clock;

// The limits are atomics read again at each use, so a new value also applies to connections that
// are already open.
std::atomic<std::uint32_t> g_maxFrameSize{256u * 1024u * 1024u};
std::atomic<int> g_ioTimeoutMs{10000};
// Two frames of the largest size: one large message never meets it alone,
// while many connections sending large messages at once cannot exhaust memory.
std::atomic<std::int64_t> g_partialBudget{512ll * 1024 * 1024};
// The sum of what all live TBudgetShare objects hold.
std::atomic<std::int64_t> g_partialHeld{0};

// The share of the budget one connection's buffer holds: taken before the
// buffer grows, given back as it shrinks and when the connection ends.
class TBudgetShare {
public:
    TBudgetShare() = default;
    // A copy would give the same bytes back twice.
    TBudgetShare(const TBudgetShare&) = delete;
    TBudgetShare& operator=(const TBudgetShare&) = delete;
    ~TBudgetShare() { Resize(0); }
    // False, holding what it held, when the budget has no room for the growth.
    bool Resize(std::size_t bytes) {
        const auto want = static_cast<std::int64_t>(bytes);
        const std::int64_t delta = want - _held;
        if (delta > 0) {
            std::int64_t now = g_partialHeld.load();
            // A failed exchange reloads now, so the budget is checked again against the new total.
            // With 512 MiB allowed and 300 held, two buffers growing by 150 each cannot both pass:
            // the second sees 450 + 150 = 600 and is refused.
            do {
                if (now + delta > g_partialBudget.load()) return false;
            } while (!g_partialHeld.compare_exchange_weak(now, now + delta));
        } else if (delta < 0) {
            g_partialHeld.fetch_add(delta);
        }
        _held = want;
        return true;
    }

private:
    // Not atomic: a share belongs to one reader, and only the global total is shared.
    std::int64_t _held = 0;
};

std::mutex g_hookMutex;
std::function<void(const char*)> g_hook;

// An existing folder is accepted by mkdir, so the checks that follow decide whether it may be
// used: a real directory, owned by this user, with no rights for group or others. Mode 0700 passes
// and 0750 does not.
void EnsurePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw zel::os::OsError("Impossibile creare la cartella delle finestre \"" + path + "\"", errno);
    struct stat st {};
    // Uses lstat so that a symbolic link is seen as a link and refused, instead of being followed
    // to its target.
    if (::lstat(path.c_str(), &st) != 0)
        throw zel::os::OsError("Impossibile leggere la cartella delle finestre \"" + path + "\"", errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0)
        throw EZelWinException("La cartella delle finestre \"%s\" non è privata dell'utente corrente.", {path});
}

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The comparison includes equality because the terminating zero copied below needs a place
    // too.
    if (path.size() >= sizeof(addr.sun_path))
        throw EZelWinException("Percorso di finestra troppo lungo: \"%s\"", {path});
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

int RemainingMs(Clock::time_point deadline) {
    // Rounded up: a wait never ends before its deadline.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    // Capped to the range of int, as a value that wrapped to a negative one would make poll wait
    // without limit.
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : int(left);
}

// Waits until fd is ready for events; false when the deadline passes.
bool WaitFd(int fd, short events, Clock::time_point deadline) {
    pollfd p{fd, events, 0};
    for (;;) {
        // The time left is worked out again on each pass, so signals cannot stretch the wait. A
        // positive result can also mean an error or a hang-up, which the caller's next socket call
        // reports.
        int r = ::poll(&p, 1, RemainingMs(deadline));
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) throw zel::os::OsError("poll", errno);
    }
}

// Every byte, or false (peer gone or deadline passed).
bool WriteAll(int fd, const iovec* parts, int count, Clock::time_point deadline) {
    // A copy, because a partial send moves the start of the parts and the caller's array must stay
    // as it was.
    std::vector<iovec> iov(parts, parts + count);
    std::size_t at = 0;
    while (at < iov.size()) {
        msghdr mh{};
        mh.msg_iov = iov.data() + at;
        mh.msg_iovlen = iov.size() - at;
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE. MSG_DONTWAIT
        // keeps even a blocking socket from waiting here, so the deadline is enforced by WaitFd
        // alone.
        ssize_t n = ::sendmsg(fd, &mh, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                if (!WaitFd(fd, POLLOUT, deadline)) return false;
                continue;
            }
            return false;
        }
        // With parts of 20 and 100 bytes and 50 sent, the first part is used up, 30 are left, and
        // the second goes on at offset 30 with 70 bytes. Empty parts are skipped too, so a message
        // without payload also ends the loop.
        auto left = std::size_t(n);
        while (at < iov.size() && left >= iov[at].iov_len) left -= iov[at++].iov_len;
        if (at < iov.size()) {
            iov[at].iov_base = static_cast<std::uint8_t*>(iov[at].iov_base) + left;
            iov[at].iov_len -= left;
        }
    }
    return true;
}

// The kernel supplies these credentials, not the peer's messages. pid and uid are filled in for
// another user as well, so the caller can log them; they stay untouched if the query fails.
bool PeerIsOwnUser(int fd, pid_t* pid = nullptr, uid_t* uid = nullptr) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    if (pid) *pid = cred.pid;
    if (uid) *uid = cred.uid;
    return cred.uid == ::geteuid();
}

// Works by shifting, so the result does not depend on the machine's byte order: 300 in 4 bytes
// becomes 2C 01 00 00.
void PutLE(std::uint8_t* out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t GetLE(const std::uint8_t* in, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t(in[i]) << (8 * i);
    return v;
}

std::mutex g_windowsMutex;
// Never destroyed, since windows may still be released by detached threads while the process
// exits. Callers must hold g_windowsMutex.
std::set<TZelHwnd>& OwnWindows() {
    static auto* windows = new std::set<TZelHwnd>();
    return *windows;
}

// ---- Pool -------------------------------------------------------------------

// Never destroyed: its threads are detached and may outlive static destruction.
class TPool {
public:
    void Run(std::function<void()> work) {
        std::unique_lock lock(_mutex);
        _queue.push_back(std::move(work));
        // Tasks may run for a connection's whole life: one idle thread per queued task.
        if (_queue.size() <= std::size_t(_idle)) {
            // A notified thread counts as idle until it wakes, so the queue length is compared
            // with the idle count. With one idle thread the first task finds 1 <= 1 and notifies;
            // a second one queued before it wakes finds 2 > 1 and starts a thread.
            _cv.notify_one();
            return;
        }
        // Counted under the lock before the thread exists, and taken back below if it cannot be
        // started.
        ++_threads;
        lock.unlock();
        try {
            std::thread([this] { Worker(); }).detach();
        } catch (...) {
            lock.lock();
            --_threads;
            // The task is still queued, so as long as another thread lives, that one takes it when
            // it becomes free.
            if (_threads == 0) throw;  // nobody left to run it
        }
    }
    int Threads() {
        std::lock_guard lock(_mutex);
        return _threads;
    }

private:
    void Worker() {
        std::unique_lock lock(_mutex);
        for (;;) {
            if (_queue.empty()) {
                ++_idle;
                // The result is that of the predicate, so a task that arrives just as the 60
                // seconds run out is still taken. Otherwise the thread leaves, and lowers the
                // counts under the same lock Run uses to read them.
                bool woke = _cv.wait_for(lock, std::chrono::seconds(60), [&] { return !_queue.empty(); });
                --_idle;
                if (!woke) {
                    --_threads;
                    return;
                }
            }
            auto work = std::move(_queue.front());
            _queue.pop_front();
            lock.unlock();
            // An exception leaving a detached thread would end the process, so one from a task
            // stops here.
            try {
                work();
            } catch (...) {
            }
            // Destroys what the task captured before the lock is taken again; a destructor that
            // called RunOnPool would otherwise wait for the mutex its own thread holds.
            work = nullptr;
            lock.lock();
        }
    }
    std::mutex _mutex;
    std::condition_variable _cv;
    std::deque<std::function<void()>> _queue;
    int _threads = 0;
    int _idle = 0;
};

TPool& Pool() {
    static auto* pool = new TPool();
    return *pool;
}

}  // namespace

std::uint32_t TRZelWinLimits::MaxFrameSize() { return g_maxFrameSize.load(); }
void TRZelWinLimits::SetMaxFrameSize(std::uint32_t value) { g_maxFrameSize.store(value); }
int TRZelWinLimits::IoTimeoutMs() { return g_ioTimeoutMs.load(); }
void TRZelWinLimits::SetIoTimeoutMs(int value) { g_ioTimeoutMs.store(value); }
std::int64_t TRZelWinLimits::PartialBudget() { return g_partialBudget.load(); }
void TRZelWinLimits::SetPartialBudget(std::int64_t value) { g_partialBudget.store(value); }
std::int64_t TRZelWinLimits::PartialBytesHeld() { return g_partialHeld.load(); }

void TRZelWinHooks::Set(std::function<void(const char*)> hook) {
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

void TRZelWinHooks::At(const char* point) {
    std::function<void(const char*)> hook;
    {
        // Only the copy is made under the lock. The hook runs outside it, so it may block or call
        // Set itself.
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook) hook(point);
}

void RunOnPool(std::function<void()> work) { Pool().Run(std::move(work)); }
int PoolThreadCount() { return Pool().Threads(); }

// Uses XDG_RUNTIME_DIR if it names a directory, else a folder under /tmp that carries the user id.
// Sender and window must arrive at the same folder to meet, so processes of one user with
// different values of that variable do not find each other's windows.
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

std::string WindowPath(TZelHwnd hwnd) {
    static std::mutex mutex;
    static std::string folder;
    std::string base;
    {
        std::lock_guard lock(mutex);
        // Kept after the first success, so later changes to the environment have no effect here.
        // If WindowFolder throws, the string stays empty and the next call tries again.
        if (folder.empty()) folder = WindowFolder();
        base = folder;
    }
    return base + "/" + std::to_string(hwnd) + ".wnd";
}

bool IsOwnWindow(TZelHwnd hwnd) {
    std::lock_guard lock(g_windowsMutex);
    return OwnWindows().count(hwnd) != 0;
}

// Gives a non-zero 31-bit number that no window of this process uses. It is not reserved: nothing
// is created or registered for it.
TZelHwnd NewReplyHandle() {
    for (;;) {
        std::uint32_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != sizeof random) throw zel::os::OsError("getrandom", errno);
        TZelHwnd hwnd = random & 0x7FFFFFFFu;
        if (hwnd != 0 && !IsOwnWindow(hwnd)) return hwnd;
    }
}

std::shared_ptr<TIZelWinHwnd> TIZelWinHwnd::Create() {
    const std::string folder = WindowFolder();
    // Handles are picked at random and tried by binding, so two processes cannot both get the same
    // one. The limit ends the search if free names cannot be found.
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::uint32_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != sizeof random)
            throw zel::os::OsError("getrandom", errno);
        TZelHwnd hwnd = (random & 0x7FFFFFFFu);
        if (hwnd == 0) continue;
        std::string path = folder + "/" + std::to_string(hwnd) + ".wnd";
        // Non-blocking, because the accept loop takes connections until accept reports that none
        // is left.
        zel::os::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd) throw zel::os::OsError("socket", errno);
        auto addr = AddressOf(path);
        if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            if (errno == EADDRINUSE) continue;  // taken (or left by a dead process): another handle
            throw zel::os::OsError("Impossibile creare la finestra \"" + path + "\"", errno);
        }
        if (::listen(fd.Get(), 128) != 0) {
            // Saved first, as unlink may change errno.
            int err = errno;
            ::unlink(path.c_str());
            throw zel::os::OsError("listen", err);
        }
        {
            std::lock_guard lock(g_windowsMutex);
            // Registered only once the socket listens, so a failed attempt never leaves a handle
            // in the set.
            OwnWindows().insert(hwnd);
        }
        return std::shared_ptr<TIZelWinHwnd>(new TIZelWinHwnd(hwnd, fd.Release(), std::move(path)));
    }
    throw EZelWinException("Impossibile trovare un identificativo libero per la finestra.");
}

// The name is removed before the socket is closed, so no new sender can find the window while it
// goes away.
TIZelWinHwnd::~TIZelWinHwnd() {
    ::unlink(_path.c_str());
    ::close(_fd);
    std::lock_guard lock(g_windowsMutex);
    OwnWindows().erase(_hwnd);
}

// ---- Window thread ----------------------------------------------------------

namespace {

// One accepted connection, read by a reader of its own from the pool.
struct TConn {
    zel::os::UniqueFd fd;
    // Guarded by the window's mutex: what the window thread needs to choose
    // a connection to close when the window is full.
    bool busy = false;
    // True while part of a record has arrived. Such a connection is closed for a newcomer only
    // when no idle one exists.
    bool inRecord = false;
    // Set when a record begins and not moved by later bytes, so a peer that sends slowly cannot
    // put off the deadline.
    Clock::time_point recordStart{};
    Clock::time_point lastUse{};
};
using TConnPtr = std::shared_ptr<TConn>;

// The callback is taken out and cleared before it runs, so it is called at most once even if it
// leads back here. The explicit nullptr is needed because a moved-from std::function need not be
// empty. What it throws is dropped.
void CallOnce(std::function<void(const std::string&)>& callback, const std::string& why) {
    auto cb = std::move(callback);
    callback = nullptr;
    if (cb) {
        try {
            cb(why);
        } catch (...) {
        }
    }
}

}  // namespace

// Held by shared_ptr from the thread object, the window thread and each reader, so it lives until
// the last of them is done, even if the thread object goes first.
struct TTZelWinHwndThread::State {
    TOnStartup onStartup;
    std::shared_ptr<TOnMsg> onMsg;
    std::shared_ptr<Logging::IZelLogger> log;
    zel::os::UniqueFd wake;
    std::atomic<bool> terminated{false};
    std::atomic<std::int64_t> accepted{0};
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    bool ended = false;
    // Written before the first connection is accepted and not changed later, so readers use it
    // without the lock.
    TZelHwnd hwnd = 0;
    std::vector<TConnPtr> conns;  // guarded by mutex

    // The counter is never read back, so the descriptor stays readable: a wake-up sent before the
    // window thread reaches poll is not lost.
    void Wake() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake.Get(), &one, sizeof one);
    }
    void Mark(const TConnPtr& c, bool busy, bool inRecord, Clock::time_point now) {
        std::lock_guard lock(mutex);
        c->busy = busy;
        // Only the change from no record to a record sets the start; further bytes of the same
        // record leave it alone.
        if (inRecord && !c->inRecord) c->recordStart = now;
        c->inRecord = inRecord;
        c->lastUse = now;
    }
    void Serve(const TConnPtr& conn, const std::shared_ptr<TOnMsg>& onMsg);
};

TTZelWinHwndThread::TTZelWinHwndThread(TOnStartup onStartup, TOnMsg onMsg, std::shared_ptr<Logging::IZelLogger> log)
    : _state(std::make_shared<State>()) {
    _state->onStartup = std::move(onStartup);
    // Shared so that each reader keeps the handler alive for as long as it runs, even after the
    // window thread has let go of it.
    _state->onMsg = std::make_shared<TOnMsg>(std::move(onMsg));
    _state->log = std::move(log);
    _state->wake.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!_state->wake) throw zel::os::OsError("eventfd", errno);
}

// Only asks the thread to stop. Callers that need it finished must call WaitFor before.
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
    _state->Wake();
}

bool TTZelWinHwndThread::Terminated() const { return _state->terminated.load(); }

// Returns at once if Start was never called. It must not be called from the startup callback,
// which runs on the window thread, the one that sets ended. Its return does not mean that the
// readers are done: a handler may still be running on the pool.
void TTZelWinHwndThread::WaitFor() {
    std::unique_lock lock(_state->mutex);
    if (!_state->started) return;
    _state->cv.wait(lock, [&] { return _state->ended; });
}

std::int64_t TTZelWinHwndThread::AcceptedCount() const { return _state->accepted.load(); }
int TTZelWinHwndThread::OpenCount() const {
    std::lock_guard lock(_state->mutex);
    return int(_state->conns.size());
}

// The reader of one connection: whole records within their deadline, each
// message handled here and answered on the same connection.
void TTZelWinHwndThread::State::Serve(const TConnPtr& conn, const std::shared_ptr<TOnMsg>& handler) {
    const int fd = conn->fd.Get();
    TBudgetShare share;  // declared before the buffer: given back once the buffer is gone
    std::vector<std::uint8_t> in;
    // The bytes before begin have been used and are removed only when more must be read, so
    // several records that arrived together are handled without moving memory.
    std::size_t begin = 0;
    // After an answer with a reply message, the next 8 bytes from the peer are its result, not the
    // head of a new message. This flag tells the two apart.
    bool awaitingResult = false;
    std::function<void(const std::string&)> onReplyFailed;
    std::uint8_t chunk[65536];
    const char* why = "connessione chiusa";
    auto available = [&] { return in.size() - begin; };
    for (;;) {
        // Whole records first: the result of our last answer, then a message.
        if (awaitingResult && available() >= 8) {
            auto result = std::int64_t(GetLE(in.data() + begin, 8));
            begin += 8;
            awaitingResult = false;
            // Zero means that the peer did not accept the reply. With any other result the
            // callback is dropped uncalled.
            if (result == 0) CallOnce(onReplyFailed, "Richiesta non supportata dal destinatario");
            onReplyFailed = nullptr;
            Mark(conn, false, available() > 0, Clock::now());
            continue;
        }
        if (!awaitingResult && available() >= 12) {
            auto sender = GetLE(in.data() + begin, 8);
            auto length = std::uint32_t(GetLE(in.data() + begin + 8, 4));
            // An oversized message goes to the handler as soon as its head is in, with its length
            // but a null pointer. Its payload is never read, so the next record could not be
            // found, and the connection ends after the result is sent.
            bool unread = length > TRZelWinLimits::MaxFrameSize();
            // With 50 bytes there and a length of 100, 38 < 100 and reading goes on. The
            // subtraction cannot wrap, since at least 12 bytes are available.
            if (unread || available() - 12 >= length) {
                // Marked busy for as long as the handler runs, so the accept loop does not pick
                // this connection to close.
                Mark(conn, true, false, Clock::now());
                TRZelCopyDataStruct cds;
                cds.cbData = length;
                // Points into the receive buffer, so it is valid only during the handler call;
                // later reads move or overwrite these bytes.
                cds.lpData = unread ? nullptr : in.data() + begin + 12;
                TRZelWinMessage msg;
                msg.Msg = WM_COPYDATA;
                msg.WParam = sender;
                msg.LParam = &cds;
                try {
                    (*handler)(msg);
                } catch (const std::exception& ex) {
                    msg.Result = 0;
                    if (log) log->LogDebug("Messaggio non gestito: %s", {Core::DescribeException(ex, true)});
                }
                if (unread) {
                    in.clear();
                    begin = 0;
                } else {
                    begin += 12 + std::size_t(length);
                }
                std::uint8_t head[20];
                PutLE(head, static_cast<std::uint64_t>(msg.Result), 8);
                // A reply goes out only with a non-zero result. The head is then 20 bytes, the
                // result (8) followed by this window's handle (8) and the length (4), so the reply
                // has the layout of an ordinary message; otherwise just the 8-byte result is sent.
                bool answer = msg.Result != 0 && !msg.ReplyFrame.empty() && !unread;
                iovec parts[2] = {{head, 8}, {msg.ReplyFrame.data(), msg.ReplyFrame.size()}};
                if (answer) {
                    PutLE(head + 8, hwnd, 8);
                    PutLE(head + 16, msg.ReplyFrame.size(), 4);
                    parts[0].iov_len = 20;
                }
                bool written = WriteAll(fd, parts, answer ? 2 : 1,
                                        Clock::now() + std::chrono::milliseconds(TRZelWinLimits::IoTimeoutMs()));
                if (answer && !written) CallOnce(msg.OnReplyFailed, "Finestra di destinazione non raggiungibile");
                if (!written) break;
                if (unread) {
                    why = "messaggio troppo grande";
                    break;
                }
                if (answer) {
                    awaitingResult = true;
                    // The reply is written but not yet accepted, so its callback is kept until the
                    // peer's result arrives or the connection ends.
                    onReplyFailed = std::move(msg.OnReplyFailed);
                }
                Mark(conn, false, available() > 0, Clock::now());
                continue;
            }
        }
        // Compacted so a kept connection's buffer does not creep.
        if (begin > 0) {
            in.erase(in.begin(), in.begin() + std::ptrdiff_t(begin));
            begin = 0;
        }
        // After a large message, a buffer above 128 KiB that holds little is cut back and its
        // share of the budget returned, so an open but quiet connection does not keep memory from
        // others.
        if (in.capacity() > 2 * sizeof chunk && in.size() < sizeof chunk) {
            in.shrink_to_fit();
            share.Resize(in.capacity());
        }
        // More bytes: an idle connection waits without limit (closing it wakes
        // the reader); a started record must be whole by its deadline.
        int timeout = -1;
        // After the compaction above, bytes left here belong to a record that is not yet complete,
        // so its deadline applies.
        if (!in.empty()) {
            Clock::time_point start;
            {
                std::lock_guard lock(mutex);
                start = conn->recordStart;
            }
            timeout = RemainingMs(start + std::chrono::milliseconds(TRZelWinLimits::IoTimeoutMs()));
            if (timeout == 0) {
                why = "tempo scaduto";
                if (log) log->LogDebug("Connessione chiusa: messaggio incompleto oltre il tempo massimo.");
                break;
            }
        }
        ssize_t n;
        if (timeout < 0) {
            // Idle: a plain blocking read, woken by the peer or by a shutdown.
            n = ::recv(fd, chunk, sizeof chunk, 0);
        } else {
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, timeout);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) break;
            if (r == 0) continue;  // deadline checked above
            n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        // Grown as the bytes arrive, never to an announced size, nor beyond the
        // record being read, and only within the process's budget.
        if (in.size() + std::size_t(n) > in.capacity()) {
            const std::size_t need = in.size() + std::size_t(n);
            std::size_t grown = std::max(need, 2 * in.capacity());
            if (!awaitingResult && available() >= 12) {
                // Doubling stops at the end of the current record. For a 100000-byte payload with
                // 65536 bytes buffered and 34476 just read, doubling gives 131072 but the record
                // ends at 100012, so 100012 is reserved. The outer max covers bytes of a next
                // record already read.
                const std::size_t recordEnd = begin + 12 + std::size_t(GetLE(in.data() + begin + 8, 4));
                grown = std::max(need, std::min(grown, recordEnd));
            }
            // The budget is charged before memory is allocated, so a refusal costs nothing but
            // this connection.
            if (!share.Resize(grown)) {
                why = "memoria per i messaggi in arrivo esaurita";
                if (log) log->LogWarning("Connessione chiusa: i messaggi in arrivo superano la memoria loro riservata.");
                break;
            }
            in.reserve(grown);
            // The vector may hold more than was asked for, so the share is set to its real
            // capacity.
            share.Resize(in.capacity());
        }
        in.insert(in.end(), chunk, chunk + n);
        Mark(conn, false, true, Clock::now());
    }
    // The peer left without a result for the last reply, so the reply counts as failed and the
    // callback learns why the loop ended.
    if (awaitingResult) CallOnce(onReplyFailed, why);
    {
        std::lock_guard lock(mutex);
        // The accept loop or the shutdown may have taken this connection off the list already, so
        // it can be missing here.
        auto it = std::find(conns.begin(), conns.end(), conn);
        if (it != conns.end()) conns.erase(it);
    }
}

void TTZelWinHwndThread::Body(std::shared_ptr<State> state) {
    std::shared_ptr<TIZelWinHwnd> window;
    try {
        // On failure the callback gets a null window and the exception, and control goes on to the
        // end of the function, where ended is set; WaitFor therefore returns in this case too.
        window = TIZelWinHwnd::Create();
    } catch (...) {
        if (state->onStartup) state->onStartup(nullptr, std::current_exception());
    }
    if (window) {
        state->hwnd = window->GetHwnd();
        if (state->onStartup) state->onStartup(window, nullptr);
        auto onMsg = state->onMsg;
        while (!state->terminated.load()) {
            pollfd fds[2] = {{window->ListenFd(), POLLIN, 0}, {state->wake.Get(), POLLIN, 0}};
            int r = ::poll(fds, 2, -1);
            if (r < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Only Wake writes to this descriptor, so any event on it means stop.
            if (fds[1].revents) break;
            if (!(fds[0].revents & POLLIN)) continue;
            for (;;) {
                // SOCK_NONBLOCK is left out on purpose: the reader of an idle connection relies on
                // a recv that blocks.
                zel::os::UniqueFd fd(::accept4(window->ListenFd(), nullptr, nullptr, SOCK_CLOEXEC));
                if (!fd) break;
                pid_t pid = 0;
                uid_t uid = 0;
                if (!PeerIsOwnUser(fd.Get(), &pid, &uid)) {
                    if (state->log)
                        state->log->LogWarning("Connessione rifiutata: processo %d di un altro utente (%d).",
                                               {int(pid), int(uid)});
                    continue;
                }
                auto conn = std::make_shared<TConn>();
                conn->fd = std::move(fd);
                conn->lastUse = Clock::now();
                {
                    std::lock_guard lock(state->mutex);
                    if (int(state->conns.size()) >= TRZelWinLimits::MaxConnections) {
                        // Room for the newcomer: the connection idle for longest,
                        // else the one whose message has been arriving for longest.
                        TConnPtr victim;
                        // Of two idle connections last used 5 and 9 seconds ago, the second is
                        // chosen. Busy ones are never chosen, here or in the second pass, because
                        // their handler is still running.
                        for (auto& c : state->conns)
                            if (!c->busy && !c->inRecord && (!victim || c->lastUse < victim->lastUse)) victim = c;
                        if (!victim)
                            for (auto& c : state->conns)
                                if (!c->busy && (!victim || c->recordStart < victim->recordStart)) victim = c;
                        // Every connection has a handler at work, so the newcomer is closed
                        // instead, when conn goes out of scope.
                        if (!victim) {
                            if (state->log) state->log->LogWarning("Connessione rifiutata: troppi messaggi in corso.");
                            continue;
                        }
                        // Shut down, not closed: its reader still uses the descriptor, and a
                        // closed number could be given to another file. The shutdown ends the
                        // reader's recv, and the reader then leaves by itself.
                        if (state->log) state->log->LogDebug("Connessione chiusa per far posto a una nuova.");
                        ::shutdown(victim->fd.Get(), SHUT_RDWR);
                        state->conns.erase(std::find(state->conns.begin(), state->conns.end(), victim));
                    }
                    // Listed before its reader starts, so a reader that ends at once finds its
                    // entry to remove.
                    state->conns.push_back(conn);
                }
                state->accepted.fetch_add(1);
                try {
                    RunOnPool([state, onMsg, conn] { state->Serve(conn, onMsg); });
                } catch (...) {
                    std::lock_guard lock(state->mutex);
                    // No reader could be started, so nobody else would take the connection off the
                    // list.
                    state->conns.erase(std::find(state->conns.begin(), state->conns.end(), conn));
                }
            }
        }
    }
    {
        // Readers see their connection end and leave.
        std::lock_guard lock(state->mutex);
        // The descriptors stay open until their readers drop them; this thread does not wait for
        // that.
        for (auto& c : state->conns) ::shutdown(c->fd.Get(), SHUT_RDWR);
        state->conns.clear();
    }
    // Drops this thread's reference before ended is set. The socket file goes when the last holder
    // lets go of the window.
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

// ---- Sending ----------------------------------------------------------------

TZelWinConnection::TZelWinConnection(const std::string& path, TZelHwnd source) : _source(source) {
    zel::os::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) throw zel::os::OsError("socket", errno);
    auto addr = AddressOf(path);
    // Blocking, bounded: a listener whose backlog is full makes room soon, and
    // a non-blocking connect would only say EAGAIN without waiting for it.
    const int ms = TRZelWinLimits::IoTimeoutMs();
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 µs.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int rc;
    do {
        rc = ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    // When the send time-out ends a blocking connect, the error is EAGAIN; it is reported as a
    // time-out instead.
    if (rc != 0) throw zel::os::OsError("Finestra di destinazione non raggiungibile", errno == EAGAIN ? ETIMEDOUT : errno);
    if (!PeerIsOwnUser(fd.Get())) throw EZelWinException("La finestra di destinazione appartiene a un altro utente.");
    // Ownership passes only after all checks, so a throw above closes the socket through fd.
    _fd = fd.Release();
    _in.resize(4096);
}

TZelWinConnection::~TZelWinConnection() {
    // The last message read has had no result yet. Sending 1 accepts it, without waiting;
    // otherwise the other side would see the connection end and treat its reply as failed.
    if (_owesResult) {
        std::uint8_t ok[8];
        PutLE(ok, 1, 8);
        [[maybe_unused]] auto n = ::send(_fd, ok, sizeof ok, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::close(_fd);
}

// A result still owed is put in front of the new message, so one send carries both: 8 bytes of
// result and 12 of head make 20, or 12 when nothing is owed. The debt is cleared only after
// everything has been written.
bool TZelWinConnection::Write(const std::uint8_t* frame, std::uint32_t length, Clock::time_point deadline) {
    std::uint8_t head[20];
    std::size_t at = 0;
    if (_owesResult) {
        PutLE(head, 1, 8);
        at = 8;
    }
    PutLE(head + at, _source, 8);
    PutLE(head + at + 8, length, 4);
    iovec parts[2] = {{head, at + 12}, {const_cast<std::uint8_t*>(frame), length}};
    if (!WriteAll(_fd, parts, 2, deadline)) return false;
    _owesResult = false;
    return true;
}

void TZelWinConnection::Answer(std::int64_t result) {
    if (!_owesResult) return;
    // Cleared before sending, so the result is not sent a second time by the next Write or the
    // destructor, even if this attempt fails.
    _owesResult = false;
    std::uint8_t bytes[8];
    PutLE(bytes, static_cast<std::uint64_t>(result), 8);
    iovec part{bytes, 8};
    WriteAll(_fd, &part, 1, Clock::now() + std::chrono::milliseconds(TRZelWinLimits::IoTimeoutMs()));
}

// Delivers exactly count bytes or reports why not. Bytes taken before a failure are not put back,
// so after TimedOut or Closed the next read would start in the middle of a record.
TZelWinConnection::TRead TZelWinConnection::Take(void* out, std::size_t count, Clock::time_point deadline) {
    auto* p = static_cast<std::uint8_t*>(out);
    for (;;) {
        std::size_t buffered = _inEnd - _inBegin;
        std::size_t n = std::min(buffered, count);
        if (n) {
            std::memcpy(p, _in.data() + _inBegin, n);
            _inBegin += n;
            p += n;
            count -= n;
        }
        if (count == 0) return TRead::Ok;
        // Reached only when the buffer has been used up, so both ends can go back to the start.
        _inBegin = _inEnd = 0;
        // Nothing buffered: a blocking read bounded by the socket's receive
        // time-out, which is set again only when the wait left differs from it
        // (with the usual time-out it never does): one system call, not two.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return TRead::TimedOut;
        // With 10000 ms set, 9970 left keeps the setting and 9900 left renews it. A wait can thus
        // run past the deadline by up to 50 ms, apart from rounding.
        if (left > _recvTimeoutMs || _recvTimeoutMs - left > 50) {
            timeval tv{time_t(left / 1000), suseconds_t((left % 1000) * 1000)};
            if (::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return TRead::Closed;
            _recvTimeoutMs = left;
        }
        // Large remainders go straight to their place; small ones through the buffer.
        std::uint8_t* target = count >= _in.size() ? p : _in.data();
        // A direct read never asks for more than this request still needs. A read into the buffer
        // may fetch bytes of the next record, which stay there for the next call.
        std::size_t room = count >= _in.size() ? count : _in.size();
        ssize_t got = ::recv(_fd, target, room, 0);
        if (got > 0) {
            if (target == p) {
                p += got;
                count -= std::size_t(got);
                if (count == 0) return TRead::Ok;
            } else {
                _inEnd = std::size_t(got);
            }
            continue;
        }
        if (got == 0) return TRead::Closed;
        // EAGAIN is the receive time-out running out; the loop then works out the time left again
        // and returns TimedOut if there is none.
        if (errno != EINTR && errno != EAGAIN) return TRead::Closed;
    }
}

TZelWinConnection::TRead TZelWinConnection::ReadResult(std::int64_t& result, Clock::time_point deadline) {
    std::uint8_t bytes[8];
    auto r = Take(bytes, 8, deadline);
    // On failure result keeps the caller's value.
    if (r == TRead::Ok) result = std::int64_t(GetLE(bytes, 8));
    return r;
}

TZelWinConnection::TRead TZelWinConnection::ReadMessage(TZelHwnd& sender, std::vector<std::uint8_t>& frame,
                                                        Clock::time_point deadline) {
    std::uint8_t head[12];
    auto r = Take(head, 12, deadline);
    if (r != TRead::Ok) return r;
    sender = GetLE(head, 8);
    auto length = std::uint32_t(GetLE(head + 8, 4));
    // The payload stays unread, so the position in the stream is lost and the connection is
    // reported as closed.
    if (length > TRZelWinLimits::MaxFrameSize()) return TRead::Closed;
    // Grown as the bytes arrive, never to an announced size up front.
    frame.clear();
    std::uint8_t chunk[65536];
    while (length > 0) {
        std::size_t step = std::min<std::size_t>(length, sizeof chunk);
        r = Take(chunk, step, deadline);
        if (r != TRead::Ok) return r;
        frame.insert(frame.end(), chunk, chunk + step);
        length -= std::uint32_t(step);
    }
    // From here the other side waits for a result. Answer, the next Write or the destructor sends
    // it, whichever comes first.
    _owesResult = true;
    return TRead::Ok;
}

// Opens a connection for a single message, with one deadline for both sending and the wait for the
// result. A reply message that follows the result is not read; closing the connection makes the
// window's reader treat that reply as failed.
std::int64_t SendWindowMessageTo(const std::string& path, TZelHwnd source, const std::uint8_t* frame,
                                 std::uint32_t length) {
    TZelWinConnection conn(path, source);
    auto deadline = Clock::now() + std::chrono::milliseconds(TRZelWinLimits::IoTimeoutMs());
    if (!conn.Write(frame, length, deadline)) throw zel::os::OsError("Scrittura sul socket fallita", EPIPE);
    std::int64_t result = 0;
    if (conn.ReadResult(result, deadline) != TZelWinConnection::TRead::Ok)
        throw zel::os::OsError("Nessuna risposta dalla finestra di destinazione", ECONNRESET);
    return result;
}

std::int64_t SendWindowMessage(TZelHwnd source, TZelHwnd target, const std::uint8_t* frame, std::uint32_t length) {
    return SendWindowMessageTo(WindowPath(target), source, frame, length);
}

}  // namespace Zel::Multitasking::Impl
