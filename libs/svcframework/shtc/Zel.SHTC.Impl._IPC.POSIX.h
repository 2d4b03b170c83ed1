#pragma once
// The window-message pipe over the windows of Zel.Multitasking._Impl.POSIX:
// the frame (preamble, sender GUID, body), the pipe server with its rendezvous
// files and the pipe client.
//
// Rendezvous files of a server with socket path P: "P~" (lock, held with an
// exclusive flock while the server publishes itself; it appears already
// locked, and only its holder removes it), "P2" (INI, section ZelWinPipe,
// NativeHandle) and "P" (8 bytes, the handle, little-endian), held open with
// an exclusive flock for the server's whole life: that lock, not the file's
// presence, tells a client that the server runs.
//
// A client keeps one connection per reply window and a pool of reply windows
// for concurrent requests; a request waits for its answer on the caller's
// thread. A window whose request timed out is closed, so a late answer finds
// no one.
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "libs/svcframework/logging/Zel.Logging.h"
#include "libs/svcframework/shtc/Zel.Multitasking._Impl.POSIX.h"
#include "libs/svcframework/shtc/Zel.SHTC._IPC.h"

namespace Zel::SHTC::IPC::Impl {

using Multitasking::Impl::TRZelWinMessage;
using Multitasking::Impl::TZelHwnd;
using TZelStreamPtr = std::shared_ptr<Core::IZelRC<Classes::TStream>>;

class EZelWinPipeException : public EZelPipeException {
public:
    using EZelPipeException::EZelPipeException;
};
class EZelWinPipeChannelException : public EZelWinPipeException {
public:
    using EZelWinPipeException::EZelWinPipeException;
};

constexpr std::array<std::uint8_t, 16> PipePreamble = {0x0F, 0xAA, 0x12, 0xEA, 0x88, 0x89, 0x4A, 0x70,
                                                       0x96, 0x8B, 0x4E, 0xC5, 0x8C, 0x94, 0xC8, 0x9F};

class TTZelWinPipeChannel : private Core::TTZelStaticBase<TTZelWinPipeChannel> {
public:
    // The frame of a body (from its position to its end).
    static std::vector<std::uint8_t> BuildFrame(const TGUID& senderGuid, Classes::TStream& bodyStream);
    // The body of a WM_COPYDATA frame, or none for another message. Sets the
    // message result: 1 when read, 0 (and raises) when refused.
    static std::unique_ptr<Classes::TMemoryStream> Receive(TRZelWinMessage& msg, TZelHwnd& sender, TGUID& senderGuid);
};

// The publishing lock "P~". Taken: the file appears already locked (made
// aside, locked, then linked in place); a left-over file whose lock is free is
// removed by whoever holds its lock, and only while it is still the file at
// the path, so a client's clean-up never removes a starting server's lock.
class TRZelPublishLock {
public:
    // Fails (zel::os::OsError) while another server holds the lock.
    explicit TRZelPublishLock(std::string path);
    // Removes the file, then lets the lock go.
    ~TRZelPublishLock();
    TRZelPublishLock(const TRZelPublishLock&) = delete;
    TRZelPublishLock& operator=(const TRZelPublishLock&) = delete;
    const std::string& Path() const { return _path; }
    // Removes a lock file left by a start that died; false while a server holds it.
    static bool RemoveStale(const std::string& path);

private:
    std::string _path;
    int _fd = -1;
};

class TIZelWinPipeServer final : public Core::TIZelBase, public IZelPipeServer {
public:
    // Publishes the server and starts its window thread; fails with
    // EZelWinPipeException "Impossibile aprire il pipe server in \"%s\"."
    TIZelWinPipeServer(std::shared_ptr<Logging::IZelLogger> log, std::string socketPath, TZelPipeRequestHandler onRequest);
    static std::shared_ptr<TIZelWinPipeServer> Create(std::shared_ptr<Logging::IZelLogger> log, std::string socketPath,
                                                      TZelPipeRequestHandler onRequest) {
        return std::make_shared<TIZelWinPipeServer>(std::move(log), std::move(socketPath), std::move(onRequest));
    }
    ~TIZelWinPipeServer() override;

    std::string GetSocketPath() const override { return _socketPath; }
    TZelNativePath GetNativePath() const override;
    bool GetIsRunning() const override;
    void Stop() override;
    void Await() override;

private:
    struct TCore;
    void Publish(TZelHwnd hwnd);

    std::shared_ptr<Logging::IZelLogger> _log;
    std::string _socketPath;
    int _socketFile = -1;
    std::shared_ptr<TCore> _core;
    std::unique_ptr<Multitasking::Impl::TTZelWinHwndThread> _thread;

public:
    // Connections accepted so far and open now (load checks and tests).
    std::int64_t AcceptedCount() const { return _thread->AcceptedCount(); }
    int OpenCount() const { return _thread->OpenCount(); }
};

class TIZelWinPipeClient final : public Core::TIZelBase,
                                 public IZelPipeClient,
                                 public std::enable_shared_from_this<TIZelWinPipeClient> {
public:
    // Bound to the window; with an IoF handler the client serves pushes on
    // an IoF server of its own.
    TIZelWinPipeClient(std::shared_ptr<Logging::IZelLogger> log, TZelNativePath nativePath,
                       TZelPipeRequestHandler iofHandler);
    // Reads the rendezvous files of the socket path.
    TIZelWinPipeClient(std::shared_ptr<Logging::IZelLogger> log, const std::string& socketPath,
                       TZelPipeRequestHandler iofHandler);
    static std::shared_ptr<TIZelWinPipeClient> Create(std::shared_ptr<Logging::IZelLogger> log,
                                                      TZelNativePath nativePath,
                                                      TZelPipeRequestHandler iofHandler = nullptr) {
        return std::make_shared<TIZelWinPipeClient>(std::move(log), nativePath, std::move(iofHandler));
    }
    static std::shared_ptr<TIZelWinPipeClient> Create(std::shared_ptr<Logging::IZelLogger> log,
                                                      const std::string& socketPath,
                                                      TZelPipeRequestHandler iofHandler = nullptr) {
        return std::make_shared<TIZelWinPipeClient>(std::move(log), socketPath, std::move(iofHandler));
    }
    static std::chrono::milliseconds DefaultTimeout() { return std::chrono::seconds(30); }

    std::chrono::milliseconds GetDefaultTimeout() const override { return DefaultTimeout(); }
    std::string GetSocketPath() const override { return _socketPath; }
    TZelNativePath GetNativePath() const override { return TZelNativePath(_serverHwnd.load()); }
    TZelNativePath GetIoF() const override { return _iofServer ? _iofServer->GetNativePath() : 0; }
    TGUID GetGUID() const override { return _guid; }
    Core::TRZelAsync SendAsync(TZelStreamPtr data, TZelPipeResponseHandler onResponse,
                               std::chrono::milliseconds timeout) override;
    TZelStreamPtr Send(TZelStreamPtr data, std::chrono::milliseconds timeout) override;

    // Reads the rendezvous files again.
    void Connect();
    ~TIZelWinPipeClient() override;
    // Reply windows kept for the next requests.
    std::size_t IdleWindowCount() const;

private:
    struct TWindow;
    std::unique_ptr<TWindow> TakeWindow(TZelHwnd server);
    void GiveBack(std::unique_ptr<TWindow> window);
    // One attempt; a failure before the server took the message is a channel error.
    TZelStreamPtr Exchange(const std::vector<std::uint8_t>& frame, std::chrono::steady_clock::time_point deadline,
                           std::chrono::milliseconds timeout);

    TGUID _guid;
    std::string _socketPath;
    std::atomic<TZelHwnd> _serverHwnd{0};
    std::shared_ptr<Logging::IZelLogger> _log;
    TZelPipeRequestHandler _iofHandler;
    std::shared_ptr<IZelPipeServer> _iofServer;
    mutable std::mutex _windowsLock;
    std::vector<std::unique_ptr<TWindow>> _windows;
};

}  // namespace Zel::SHTC::IPC::Impl
