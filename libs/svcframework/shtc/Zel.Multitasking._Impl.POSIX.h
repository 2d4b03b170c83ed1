#pragma once
// Hidden windows on Unix domain sockets. A window is a listening socket in the
// user's private folder ($XDG_RUNTIME_DIR/zelvora, else /tmp/zelvora-<uid>,
// mode 0700, owner checked), named after its handle: a random positive 31-bit
// number. Only windows that take requests listen; a sender's reply window is
// a handle carried on the connection it opened, and its answers come back on
// that same connection.
//
// A connection is kept open and carries any number of messages each way.
// Records: a message is sender window (8, LE), frame length (4, LE), frame;
// its result (8, LE) goes back before the receiver's next message on the same
// connection (a server writes it together with its reply).
//
// Every connection of a window is read by the window's own thread, without
// blocking; a complete message is handed to a shared pool of workers that
// grows on demand. A message must arrive whole within IoTimeoutMs of its
// first byte, its buffer grows only as its bytes arrive (within one budget for
// the whole process), and when the window is full the connection idle for
// longest makes room for a new one.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/svcframework/core/Zel.Core.h"
#include "libs/svcframework/logging/Zel.Logging.h"

namespace Zel::Multitasking::Impl {

using TZelHwnd = std::uint64_t;
constexpr std::uint32_t WM_COPYDATA = 0x4A;

struct TRZelCopyDataStruct {
    std::uintptr_t dwData = 0;
    std::uint32_t cbData = 0;
    const void* lpData = nullptr;  // null when the frame was over the cap and left unread
};

struct TRZelWinMessage {
    std::uint32_t Msg = 0;
    TZelHwnd WParam = 0;
    const TRZelCopyDataStruct* LParam = nullptr;
    std::int64_t Result = 0;
    // The answer, sent back on the connection the message came on right
    // after its result (only when the result is not 0).
    std::vector<std::uint8_t> ReplyFrame;
    // Called once when the answer could not be delivered or was refused.
    std::function<void(const std::string& why)> OnReplyFailed;
};

// Process-wide limits (settable for tests).
struct TRZelWinLimits {
    // Largest frame a window reads; a longer one is refused unread.
    static std::uint32_t MaxFrameSize();
    static void SetMaxFrameSize(std::uint32_t value);
    // Connections one window keeps; a new one beyond them closes the one idle
    // for longest (or, when none is idle, the slowest message).
    static constexpr int MaxConnections = 256;
    // A whole message, from its first byte; each write of an answer.
    static int IoTimeoutMs();
    static void SetIoTimeoutMs(int value);
    // Bytes the readers of all windows of the process may hold for messages
    // still arriving; a connection whose message would take more is closed.
    static std::int64_t PartialBudget();
    static void SetPartialBudget(std::int64_t value);
    // What the readers hold now.
    static std::int64_t PartialBytesHeld();
};

// Points where tests interleave processes and threads; empty in production.
struct TRZelWinHooks {
    static void Set(std::function<void(const char* point)> hook);
    static void At(const char* point);
};

class EZelWinException : public Core::EZelException {
public:
    using Core::EZelException::EZelException;
};

// The user's window folder, created when missing; EZelWinException when it
// is not a folder owned by this user and closed to everybody else. Checked on
// every call (window creation); WindowPath checks it once per process.
std::string WindowFolder();
std::string WindowPath(TZelHwnd hwnd);

// Whether the handle is a listening window of this process.
bool IsOwnWindow(TZelHwnd hwnd);

// A new random handle that no window of this process uses (for reply windows).
TZelHwnd NewReplyHandle();

class IZelWinHwnd {
public:
    virtual ~IZelWinHwnd() = default;
    virtual TZelHwnd GetHwnd() const = 0;
};

// Owns one window: its listening socket and its socket file.
class TIZelWinHwnd final : public Core::TIZelBase, public IZelWinHwnd {
public:
    static std::shared_ptr<TIZelWinHwnd> Create();
    ~TIZelWinHwnd() override;
    TZelHwnd GetHwnd() const override { return _hwnd; }
    int ListenFd() const { return _fd; }

private:
    TIZelWinHwnd(TZelHwnd hwnd, int fd, std::string path) : _hwnd(hwnd), _fd(fd), _path(std::move(path)) {}
    TZelHwnd _hwnd;
    int _fd;
    std::string _path;
};

// Runs work on a process-wide pool of threads that grows on demand; idle
// threads end after a while.
void RunOnPool(std::function<void()> work);
// Threads of the pool now (for the load driver's checks).
int PoolThreadCount();

// A thread that owns one window and serves its messages until told to stop.
class TTZelWinHwndThread {
public:
    // window null and error set when the window could not be made.
    using TOnStartup = std::function<void(std::shared_ptr<IZelWinHwnd> window, std::exception_ptr error)>;
    // Called on a pool thread, one message of a connection at a time.
    using TOnMsg = std::function<void(TRZelWinMessage& msg)>;

    TTZelWinHwndThread(TOnStartup onStartup, TOnMsg onMsg, std::shared_ptr<Logging::IZelLogger> log = nullptr);
    ~TTZelWinHwndThread();
    TTZelWinHwndThread(const TTZelWinHwndThread&) = delete;
    TTZelWinHwndThread& operator=(const TTZelWinHwndThread&) = delete;

    void Start();
    // Tells the thread to stop; does not wait.
    void Terminate();
    bool Terminated() const;
    // Until the thread has ended (its window is gone).
    void WaitFor();
    // Connections accepted so far, and those holding a slot now.
    std::int64_t AcceptedCount() const;
    int OpenCount() const;

    struct State;

private:
    static void Body(std::shared_ptr<State> state);
    std::shared_ptr<State> _state;
};

// A connection of a sender to a window, kept for many messages: one message
// at a time, each waited for with poll on the caller's thread.
class TZelWinConnection {
public:
    // Connects and checks that the listener is our own user. OS failures raise
    // zel::os::OsError, a window of another user EZelWinException.
    TZelWinConnection(const std::string& path, TZelHwnd source);
    ~TZelWinConnection();
    TZelWinConnection(const TZelWinConnection&) = delete;
    TZelWinConnection& operator=(const TZelWinConnection&) = delete;

    TZelHwnd Source() const { return _source; }
    // Writes the result owed for the last answer (if any) and the message.
    // false when the connection is broken.
    bool Write(const std::uint8_t* frame, std::uint32_t length, std::chrono::steady_clock::time_point deadline);
    enum class TRead { Ok, Closed, TimedOut };
    // The next 8-byte result.
    TRead ReadResult(std::int64_t& result, std::chrono::steady_clock::time_point deadline);
    // The next message (sender window and frame); its result is owed.
    TRead ReadMessage(TZelHwnd& sender, std::vector<std::uint8_t>& frame,
                      std::chrono::steady_clock::time_point deadline);
    // Settles the owed result now (0 refuses the last message).
    void Answer(std::int64_t result);

private:
    TRead Take(void* out, std::size_t count, std::chrono::steady_clock::time_point deadline);
    int _fd = -1;
    TZelHwnd _source;
    bool _owesResult = false;
    std::vector<std::uint8_t> _in;
    std::size_t _inBegin = 0, _inEnd = 0;
    std::int64_t _recvTimeoutMs = -1;  // what SO_RCVTIMEO holds now
};

// One message on a connection of its own: connects, sends, reads the result
// and closes. OS failures raise zel::os::OsError, a window of another user
// EZelWinException.
std::int64_t SendWindowMessage(TZelHwnd source, TZelHwnd target, const std::uint8_t* frame, std::uint32_t length);
std::int64_t SendWindowMessageTo(const std::string& path, TZelHwnd source, const std::uint8_t* frame,
                                 std::uint32_t length);

}  // namespace Zel::Multitasking::Impl
