#pragma once
// Hidden windows on Unix domain sockets. A window is a listening socket in the
// user's private folder ($XDG_RUNTIME_DIR/zelvora, else /tmp/zelvora-<uid>,
// mode 0700, owner checked), named after its handle: a random positive 31-bit
// number. Sending a window message is: connect, check that the listener is
// our own user, send the sender's window and the frame, wait for the result,
// close. Every accepted connection (from our own user only) is served on a
// thread of its own, within a cap per window.
//
// Connection bytes: sender window (8, LE), frame length (4, LE), frame;
// answer: the message result (8, LE).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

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
    // Work to run on the connection's thread once the sender has its result.
    std::function<void()> Deferred;
};

// Process-wide limits (settable for tests).
struct TRZelWinLimits {
    // Largest frame a window reads; a longer one is refused unread.
    static std::uint32_t MaxFrameSize();
    static void SetMaxFrameSize(std::uint32_t value);
    // Connections served at once by one window; more are closed unanswered.
    static constexpr int MaxConcurrentMessages = 64;
    // Each read or write of a connection.
    static constexpr int IoTimeoutMs = 10000;
};

class EZelWinException : public Core::EZelException {
public:
    using Core::EZelException::EZelException;
};

// The user's window folder, created when missing; EZelWinException when it
// is not a folder owned by this user and closed to everybody else.
std::string WindowFolder();
std::string WindowPath(TZelHwnd hwnd);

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

// A thread that owns one window and serves its messages until told to stop.
class TTZelWinHwndThread {
public:
    // window null and error set when the window could not be made.
    using TOnStartup = std::function<void(std::shared_ptr<IZelWinHwnd> window, std::exception_ptr error)>;
    using TOnMsg = std::function<void(TRZelWinMessage& msg)>;

    // inlineMessages: messages are served on the window's own thread, one at a
    // time (a reply window, which takes one message).
    TTZelWinHwndThread(TOnStartup onStartup, TOnMsg onMsg, std::shared_ptr<Logging::IZelLogger> log = nullptr,
                       bool inlineMessages = false);
    ~TTZelWinHwndThread();
    TTZelWinHwndThread(const TTZelWinHwndThread&) = delete;
    TTZelWinHwndThread& operator=(const TTZelWinHwndThread&) = delete;

    void Start();
    // Tells the thread to stop; does not wait.
    void Terminate();
    bool Terminated() const;
    // Until the thread has ended (its window is gone).
    void WaitFor();

private:
    struct State;
    static void Body(std::shared_ptr<State> state);
    static void Serve(std::shared_ptr<State> state, std::shared_ptr<TOnMsg> onMsg, int fd);
    std::shared_ptr<State> _state;
};

// Connects to the window, checks that it belongs to this user, sends the
// frame and gives the message result. OS failures raise zel::os::OsError,
// a window of another user EZelWinException.
std::int64_t SendWindowMessage(TZelHwnd source, TZelHwnd target, const std::uint8_t* frame, std::uint32_t length);
// The same towards a socket path (what SendWindowMessage does after resolving).
std::int64_t SendWindowMessageTo(const std::string& path, TZelHwnd source, const std::uint8_t* frame,
                                 std::uint32_t length);

}  // namespace Zel::Multitasking::Impl
