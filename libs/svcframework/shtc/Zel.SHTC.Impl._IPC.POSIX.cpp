/*
 * Carries requests and replies between processes as window-style messages whose frame is a 16-byte
 * preamble, a 16-byte GUID and the body. A server starts a window thread, publishes its handle in
 * files beside the socket path, and answers each accepted frame under the requester's GUID. A
 * client reads the handle from those files, sends over a pooled connection and accepts an answer
 * only when window and GUID both match. File locks tell a running server from the leftovers of a
 * dead one, so the order of locking, renaming and unlinking is part of the protocol.
 */
#include "libs/svcframework/shtc/Zel.SHTC.Impl._IPC.POSIX.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <sys/stat.h>

#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "libs/svcframework/core/Zel.IO.Impl.h"
#include "platform/ini/IniFile.h"
#include "platform/os/OsError.h"
#include "platform/os/UniqueFd.h"

namespace Zel::SHTC::IPC {

// D1, D2 and D3 go out low byte first and D4 as it stands, on a host of either byte order: a D1 of
// 0x11223344 becomes 44 33 22 11. FromBytes has to remain the exact inverse, because clients
// recognise their answers by comparing GUIDs.
std::array<std::uint8_t, 16> TGUID::ToBytes() const {
    std::array<std::uint8_t, 16> b{};
    for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(D1 >> (8 * i));
    b[4] = std::uint8_t(D2);
    b[5] = std::uint8_t(D2 >> 8);
    b[6] = std::uint8_t(D3);
    b[7] = std::uint8_t(D3 >> 8);
    for (int i = 0; i < 8; ++i) b[8 + i] = D4[i];
    return b;
}

TGUID TGUID::FromBytes(const std::uint8_t* b) {
    TGUID g;
    // The widening to 32 bits comes before the shift, since a byte of 0x80 or more, promoted to
    // int and shifted by 24, would reach the sign bit.
    g.D1 = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    g.D2 = std::uint16_t(b[4] | b[5] << 8);
    g.D3 = std::uint16_t(b[6] | b[7] << 8);
    for (int i = 0; i < 8; ++i) g.D4[i] = b[8 + i];
    return g;
}

std::string TGUID::ToString() const {
    // By hand: it keys every request's user, and printf-style formatting showed up in profiles.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "{00000000-0000-0000-0000-000000000000}";
    // Fills digits from the right, so leading zeros appear by themselves: put(10, 0x2A, 4) writes
    // 002A at positions 10 to 13.
    auto put = [&](std::size_t at, std::uint64_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value >>= 4) out[at + std::size_t(i)] = hex[value & 0xF];
    };
    put(1, D1, 8);
    put(10, D2, 4);
    put(15, D3, 4);
    // The first two bytes of D4 are joined high byte first to keep their order in the text: 0x8F
    // and 0x01 give 8F01. The other six fill positions 25 to 36.
    put(20, std::uint64_t(D4[0]) << 8 | D4[1], 4);
    for (int i = 0; i < 6; ++i) put(25 + std::size_t(2 * i), D4[std::size_t(2 + i)], 2);
    return out;
}

TGUID CreateGUID() {
    std::uint8_t b[16];
    if (::getrandom(b, sizeof b, 0) != sizeof b) throw zel::os::OsError("getrandom", errno);
    // The masks keep the remaining bits random: 0xAB in b[7] becomes 0x4B, and 0xFF in b[8]
    // becomes 0xBF.
    b[7] = std::uint8_t((b[7] & 0x0F) | 0x40);  // version 4 (Data3's high byte)
    b[8] = std::uint8_t((b[8] & 0x3F) | 0x80);  // variant
    return TGUID::FromBytes(b);
}

}  // namespace Zel::SHTC::IPC

namespace Zel::SHTC::IPC::Impl {

namespace MT = Multitasking::Impl;

// ---- Channel ----------------------------------------------------------------

std::vector<std::uint8_t> TTZelWinPipeChannel::BuildFrame(const TGUID& senderGuid, Classes::TStream& bodyStream) {
    // The size only serves the reservation, and a negative remainder is clamped so that it cannot
    // turn into a huge one. The loop copies from the current position until Read returns 0, so
    // callers have to position the stream first.
    auto size = bodyStream.GetSize() - bodyStream.GetPosition();
    std::vector<std::uint8_t> frame;
    frame.reserve(32 + std::size_t(std::max<std::int64_t>(size, 0)));
    frame.insert(frame.end(), PipePreamble.begin(), PipePreamble.end());
    auto guid = senderGuid.ToBytes();
    frame.insert(frame.end(), guid.begin(), guid.end());
    std::uint8_t buffer[65536];
    for (;;) {
        auto n = bodyStream.Read(buffer, sizeof buffer);
        if (n == 0) break;
        frame.insert(frame.end(), buffer, buffer + n);
    }
    return frame;
}

std::unique_ptr<Classes::TMemoryStream> TTZelWinPipeChannel::Receive(TRZelWinMessage& msg, TZelHwnd& sender,
                                                                     TGUID& senderGuid) {
    // There are three outcomes. A message of another kind gives null and leaves Result alone, a
    // bad frame throws with Result 0, and a good one gives a body at position 0 with Result 1.
    sender = 0;
    if (msg.Msg != MT::WM_COPYDATA) return nullptr;
    try {
        const auto* cds = msg.LParam;
        if (!cds || cds->cbData < 16)
            throw EZelPipeException("Messaggio in ingresso troppo corto per contenere il preambolo.");
        if (cds->cbData > MT::TRZelWinLimits::MaxFrameSize() || !cds->lpData)
            throw EZelPipeException("Messaggio in ingresso troppo grande (%d byte, massimo %d).",
                                    {std::int64_t(cds->cbData), std::int64_t(MT::TRZelWinLimits::MaxFrameSize())});
        IO::Impl::TTZelRawMemoryStream frame(IO::TRZelBufferPtr::Create(cds->lpData, cds->cbData));
        std::uint8_t preamble[16];
        frame.ReadBuffer(preamble, 16);
        for (int i = 0; i < 16; ++i)
            if (preamble[i] != PipePreamble[std::size_t(i)])
                throw EZelPipeException("Preambolo del messaggio in ingresso non corrispondente (offset: #%d)", {i});
        std::uint8_t guid[16];
        frame.ReadBuffer(guid, 16);
        senderGuid = TGUID::FromBytes(guid);
        sender = msg.WParam;
        auto body = std::make_unique<Classes::TMemoryStream>();
        // The 32 header bytes are not part of the body: a 40-byte frame leaves 8, and a 32-byte
        // frame leaves an empty body for which the read is skipped.
        body->SetSize(cds->cbData - 32);
        if (cds->cbData > 32) frame.ReadBuffer(const_cast<std::uint8_t*>(body->Memory()), cds->cbData - 32);
        body->SetPosition(0);
        msg.Result = 1;
        return body;
    } catch (...) {
        msg.Result = 0;
        throw;
    }
}

// ---- Publishing lock ----------------------------------------------------------

namespace {

// Device and inode identify the file itself, which shows whether the path was unlinked and made
// anew after fd was opened. If either stat fails the answer is false, and RemoveStale then deletes
// nothing.
bool SameFile(int fd, const std::string& path) {
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

TRZelPublishLock::TRZelPublishLock(std::string path) : _path(std::move(path)) {
    const auto dir = std::filesystem::path(_path).parent_path();
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Made aside and locked first, so the path never names an unlocked lock of ours.
        std::string aside = (dir / ("." + std::filesystem::path(_path).filename().string() + ".XXXXXX")).string();
        // mkostemp writes the chosen name over the X characters, so it needs a writable,
        // zero-terminated copy.
        std::vector<char> name(aside.begin(), aside.end());
        name.push_back('\0');
        zel::os::UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
        if (!fd) throw zel::os::OsError("Impossibile creare il lock \"" + _path + "\"", errno);
        ::flock(fd.Get(), LOCK_EX);
        // link() fails with EEXIST instead of replacing a file, so only one contender gets the
        // name. It also works only within one file system, which is why the temporary file is made
        // in the same directory.
        int linked = ::link(name.data(), _path.c_str());
        // Saved at once, because the unlink that follows may change errno.
        int err = errno;
        ::unlink(name.data());
        if (linked == 0) {
            ::fchmod(fd.Get(), 0600);
            // The descriptor has to stay open, as closing it would drop the flock that marks this
            // lock as live.
            _fd = fd.Release();
            Multitasking::Impl::TRZelWinHooks::At("publish.locked");
            return;
        }
        if (err != EEXIST) throw zel::os::OsError("Impossibile creare il lock \"" + _path + "\"", err);
        fd.Reset();
        // Someone's lock is there: a live one fails the start, a dead one goes.
        if (!RemoveStale(_path)) {
            // While a live holder is found, attempts 0 to 19 sleep 10 ms each, about 200 ms in
            // all, and the next one gives up. After a stale file was removed the loop retries
            // without sleeping.
            if (attempt >= 20) throw zel::os::OsError("Il lock \"" + _path + "\" è tenuto da un altro server", EBUSY);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    throw zel::os::OsError("Impossibile creare il lock \"" + _path + "\"", EBUSY);
}

TRZelPublishLock::~TRZelPublishLock() {
    ::unlink(_path.c_str());
    ::close(_fd);
}

// True means that no live holder stands in the way, false that somebody holds the lock and the
// caller has to wait. The kernel releases a flock when its process ends, so a lock file that can
// be locked here was left behind.
bool TRZelPublishLock::RemoveStale(const std::string& path) {
    zel::os::UniqueFd lock(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!lock) return true;
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) return false;
    Multitasking::Impl::TRZelWinHooks::At("stale.locked");
    // Removed only while held and still the file at the path: one that a
    // server has put there meanwhile is a different, locked file.
    if (SameFile(lock.Get(), path)) ::unlink(path.c_str());
    return true;
}

// ---- Server -----------------------------------------------------------------

struct TIZelWinPipeServer::TCore {
    // The message callback shares ownership of this struct, so a message still being handled keeps
    // its logger and handler even when the server object is being destroyed.
    std::shared_ptr<Logging::IZelLogger> log;
    TZelPipeRequestHandler onRequest;
    // Stored from the window thread's start callback and read by GetNativePath on other threads,
    // hence atomic; it is 0 until the window exists.
    std::atomic<TZelHwnd> hwnd{0};

    // On a pool worker, one message of a connection at a time. The answer goes
    // back on the connection the request came on, never to another window.
    void HandleMessage(TRZelWinMessage& msg) {
        TZelHwnd sender = 0;
        TGUID guid;
        std::unique_ptr<Classes::TMemoryStream> body;
        try {
            body = TTZelWinPipeChannel::Receive(msg, sender, guid);
            // A server window never sends requests: such a frame is forged
            // or an answer gone astray, and answering it would echo forever.
            if (body && MT::IsOwnWindow(sender)) {
                msg.Result = 0;
                throw EZelPipeException("Messaggio in ingresso con mittente non valido (finestra server %d).",
                                        {std::int64_t(sender)});
            }
        } catch (const std::exception& ex) {
            msg.Result = 0;
            if (log)
                log->LogCritical("Errore durante la decodifica di un messaggio in ingresso: %s",
                                 {Core::DescribeException(ex, true)});
            return;
        }
        if (!body) return;
        TZelStreamPtr request = Core::Impl::TIZelRC<Classes::TStream>::Create(std::move(body));
        auto reply = Core::Impl::TIZelRC<Classes::TStream>::Create(std::make_unique<Classes::TMemoryStream>());
        try {
            onRequest(guid, request, reply);
            // The handler leaves the stream positioned behind what it wrote, and BuildFrame reads
            // from the current position; without the rewind the reply body would be empty.
            reply->GetInstance()->SetPosition(0);
        } catch (const std::exception& ex) {
            if (log)
                log->LogCritical("Errore durante il processamento della richiesta: %s",
                                 {Core::DescribeException(ex, true)});
            // Result is still 1 from Receive, but no ReplyFrame is set, so the request counts as
            // accepted and yet gets no answer.
            return;
        }
        try {
            // The reply carries the requester's GUID, not one of the server, because the client
            // compares it with its own.
            auto frame = TTZelWinPipeChannel::BuildFrame(guid, *reply->GetInstance());
            if (frame.size() > MT::TRZelWinLimits::MaxFrameSize())
                throw EZelWinPipeChannelException(
                    "Messaggio troppo grande per il pipe (%d byte, massimo %d).",
                    {std::int64_t(frame.size()), std::int64_t(MT::TRZelWinLimits::MaxFrameSize())});
            msg.ReplyFrame = std::move(frame);
            auto logger = log;
            // Captures copies instead of this, so the callback does not depend on the core when it
            // reports a failure later.
            msg.OnReplyFailed = [logger, guid](const std::string& why) {
                if (logger)
                    logger->LogCritical("Errore durante l'invio della risposta a %s: %s",
                                        {guid.ToString(), "Errore durante la trasmissione al pipe di destinazione: " + why});
            };
        } catch (const std::exception& ex) {
            if (log)
                log->LogCritical("Errore durante l'invio della risposta a %s: %s",
                                 {guid.ToString(), Core::DescribeException(ex, true)});
        }
    }
};

TIZelWinPipeServer::TIZelWinPipeServer(std::shared_ptr<Logging::IZelLogger> log, std::string socketPath,
                                       TZelPipeRequestHandler onRequest)
    : _log(std::move(log)), _socketPath(std::move(socketPath)), _core(std::make_shared<TCore>()) {
    _core->log = _log;
    _core->onRequest = std::move(onRequest);
    auto started = Core::Impl::TIZelSemaphore::Create(0);
    std::exception_ptr startError;
    auto core = _core;
    // startError may be captured by reference because the constructor waits in P() until the
    // callback has called V(1), its last step. An exception cannot cross from the window thread by
    // itself, so it travels through this pointer.
    _thread = std::make_unique<MT::TTZelWinHwndThread>(
        [this, started, &startError](std::shared_ptr<MT::IZelWinHwnd> window, std::exception_ptr error) {
            try {
                if (error) std::rethrow_exception(error);
                _core->hwnd.store(window->GetHwnd());
                Publish(window->GetHwnd());
            } catch (const std::exception& ex) {
                try {
                    throw EZelWinPipeException("Impossibile aprire il pipe server in \"%s\".", {_socketPath},
                                               std::current_exception());
                } catch (...) {
                    startError = std::current_exception();
                }
            }
            started->V(1);
        },
        [core](TRZelWinMessage& msg) { core->HandleMessage(msg); }, _log);
    _thread->Start();
    started->P();
    // A throwing constructor runs no destructor, so the thread has to be stopped and joined here
    // before the error goes on.
    if (startError) {
        _thread->Terminate();
        _thread->WaitFor();
        std::rethrow_exception(startError);
    }
}

void TIZelWinPipeServer::Publish(TZelHwnd hwnd) {
    // Without a socket path nothing is written and the server can be reached by its handle alone,
    // as with the one a client opens for pushed requests.
    if (_socketPath.empty()) return;
    const std::string lockPath = _socketPath + "~";
    // Held until this method returns. Its destructor then removes the file, which is what a client
    // waiting in Connect looks for.
    TRZelPublishLock lock(lockPath);
    // A running server keeps its files untouched.
    {
        zel::os::UniqueFd current(::open(_socketPath.c_str(), O_RDONLY | O_CLOEXEC));
        if (current && ::flock(current.Get(), LOCK_EX | LOCK_NB) != 0)
            throw zel::os::OsError("Socket \"" + _socketPath + "\" già in uso da un altro server", errno);
    }
    // Written aside, locked and complete before it takes the socket file's
    // name: whoever finds the socket file finds this server's handle in both
    // files, never a half-published or a dead server's one.
    const std::string aside = _socketPath + ".new";
    zel::os::UniqueFd file(::open(aside.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0600));
    if (!file) throw zel::os::OsError("Impossibile aprire \"" + aside + "\"", errno);
    // The lock belongs to the open file and not to its name, so it survives the rename below and
    // the socket file appears already locked.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
        throw zel::os::OsError("Impossibile bloccare \"" + aside + "\"", errno);
    std::uint8_t bytes[8];
    // Low byte first: a handle of 0x1234 is stored as 34 12 followed by six zero bytes, of which
    // Connect reads the first four.
    for (int i = 0; i < 8; ++i) bytes[i] = std::uint8_t(std::uint64_t(hwnd) >> (8 * i));
    if (::pwrite(file.Get(), bytes, 8, 0) != 8)
        throw zel::os::OsError("Impossibile scrivere \"" + aside + "\"", errno);
    // Stored as a signed number: a handle of 0x80000001 is written as -2147483647, and Connect
    // turns it back into the same 32 bits.
    zel::ini::TIniFile(_socketPath + "2").WriteInteger("ZelWinPipe", "NativeHandle", std::int32_t(hwnd));
    if (::rename(aside.c_str(), _socketPath.c_str()) != 0)
        throw zel::os::OsError("Impossibile pubblicare \"" + _socketPath + "\"", errno);
    // Kept open for the server's lifetime, because this lock is how clients and other servers see
    // that it is running.
    _socketFile = file.Release();
}

TIZelWinPipeServer::~TIZelWinPipeServer() {
    _thread->Terminate();
    _thread->WaitFor();
    // The name is removed while the file is still locked; closing first would briefly show clients
    // a socket file that nobody holds.
    if (_socketFile >= 0) {
        ::unlink(_socketPath.c_str());
        ::close(_socketFile);
    }
}

TZelNativePath TIZelWinPipeServer::GetNativePath() const { return TZelNativePath(_core->hwnd.load()); }
bool TIZelWinPipeServer::GetIsRunning() const { return !_thread->Terminated(); }
void TIZelWinPipeServer::Stop() { _thread->Terminate(); }
void TIZelWinPipeServer::Await() { _thread->WaitFor(); }

// ---- Client -----------------------------------------------------------------

// A reply window: its handle and its connection to the server it talks to.
struct TIZelWinPipeClient::TWindow {
    // A connection belongs to one server window. TakeWindow compares this handle to drop
    // connections made before a reconnect to another server.
    TZelHwnd server = 0;
    std::unique_ptr<MT::TZelWinConnection> connection;
};

TIZelWinPipeClient::TIZelWinPipeClient(std::shared_ptr<Logging::IZelLogger> log, TZelNativePath nativePath,
                                       TZelPipeRequestHandler iofHandler)
    : _guid(CreateGUID()), _log(std::move(log)), _iofHandler(std::move(iofHandler)) {
    _serverHwnd.store(TZelHwnd(nativePath));
    // The extra server exists only when there is a handler for pushed requests, and its empty path
    // keeps it from publishing files.
    if (_iofHandler)
        _iofServer = TIZelWinPipeServer::Create(_log ? _log->GetSubLogger("IoF") : nullptr, "", _iofHandler);
}

TIZelWinPipeClient::TIZelWinPipeClient(std::shared_ptr<Logging::IZelLogger> log, const std::string& socketPath,
                                       TZelPipeRequestHandler iofHandler)
    : TIZelWinPipeClient(std::move(log), TZelNativePath(0), std::move(iofHandler)) {
    // Has to be set before Connect, which refuses an empty path. A client built from a native path
    // keeps it empty and so cannot reconnect.
    _socketPath = socketPath;
    Connect();
}

TIZelWinPipeClient::~TIZelWinPipeClient() = default;

std::size_t TIZelWinPipeClient::IdleWindowCount() const {
    std::lock_guard lock(_windowsLock);
    return _windows.size();
}

void TIZelWinPipeClient::Connect() {
    if (_socketPath.empty()) throw EZelWinPipeException("L'istanza corrente non supporta la riconnessione.");
    try {
        // A server holds the socket file locked for its whole life.
        {
            zel::os::UniqueFd file(::open(_socketPath.c_str(), O_RDONLY | O_CLOEXEC));
            // Getting the lock proves that no server holds it exclusively. It is a shared lock so
            // that clients probing at the same moment do not take each other for a server. A
            // missing file skips this check, since a server may still be starting.
            if (file && ::flock(file.Get(), LOCK_SH | LOCK_NB) == 0) {
                if (_log) _log->LogWarning("Il socket \"%s\" non è in uso da alcun server.", {_socketPath});
                throw EZelWinPipeException("Nessun server in ascolto sul pipe.");
            }
            if (_log)
                _log->LogDebug("Il socket \"%s\" è in uso, la procedura di connessione può continuare.", {_socketPath});
        }
        auto handle = zel::ini::TIniFile(_socketPath + "2").ReadInt64("ZelWinPipe", "NativeHandle", 0);
        if (handle != 0) {
            // Passing through int32 and then uint32 restores the bits of a handle stored as a
            // negative number, without extending its sign.
            _serverHwnd.store(TZelHwnd(std::uint32_t(std::int32_t(handle))));
            return;
        }
        // A server is publishing itself: wait for its lock to go; one left by a
        // start that died is removed.
        const std::string lockPath = _socketPath + "~";
        const auto until = std::chrono::steady_clock::now() + DefaultTimeout();
        // RemoveStale also returns true when there is no lock file, so the loop ends at once if
        // nobody is publishing. Otherwise it looks again every 100 ms until the default timeout
        // has passed.
        while (!TRZelPublishLock::RemoveStale(lockPath)) {
            if (std::chrono::steady_clock::now() >= until)
                throw EZelWinPipeException("Il server sul pipe non ha completato l'avvio.");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        zel::os::UniqueFd file(::open(_socketPath.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file) throw zel::os::OsError("Impossibile aprire il socket", errno);
        std::uint8_t bytes[4];
        if (::pread(file.Get(), bytes, 4, 0) != 4) throw zel::os::OsError("Impossibile leggere il socket", errno);
        _serverHwnd.store(TZelHwnd(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24));
    } catch (const EZelWinPipeException&) {
        throw;
    } catch (const std::exception& ex) {
        throw EZelWinPipeException("%s (%s)", {ex.what(), _socketPath}, std::current_exception());
    }
}

std::unique_ptr<TIZelWinPipeClient::TWindow> TIZelWinPipeClient::TakeWindow(TZelHwnd server) {
    {
        std::lock_guard lock(_windowsLock);
        // Takes the most recently returned window first and destroys those of another server on
        // the way. A new connection is opened after the lock is released, so a slow connect does
        // not hold up other requests.
        while (!_windows.empty()) {
            auto window = std::move(_windows.back());
            _windows.pop_back();
            if (window->server == server) return window;
        }
    }
    auto window = std::make_unique<TWindow>();
    window->server = server;
    window->connection = std::make_unique<MT::TZelWinConnection>(MT::WindowPath(server), MT::NewReplyHandle());
    return window;
}

void TIZelWinPipeClient::GiveBack(std::unique_ptr<TWindow> window) {
    // Reached only after a complete and accepted answer, so no pooled connection has an old reply
    // pending. With 64 windows already idle, this one is destroyed on return.
    std::lock_guard lock(_windowsLock);
    // Beyond what concurrent requests have needed so far nothing is kept.
    if (_windows.size() < 64) _windows.push_back(std::move(window));
}

TZelStreamPtr TIZelWinPipeClient::Exchange(const std::vector<std::uint8_t>& frame,
                                           std::chrono::steady_clock::time_point deadline,
                                           std::chrono::milliseconds timeout) {
    using TRead = MT::TZelWinConnection::TRead;
    // Read once, so the answer is checked against the window the request went to even if another
    // thread reconnects meanwhile.
    const TZelHwnd server = _serverHwnd.load();
    std::unique_ptr<TWindow> window;
    try {
        window = TakeWindow(server);
    } catch (const std::exception& ex) {
        throw EZelWinPipeChannelException("Errore durante la trasmissione al pipe di destinazione: %s", {ex.what()},
                                          std::current_exception());
    }
    // This refers into window, so it must not be touched after timedOut(), which destroys the
    // window; each caller throws at once.
    auto& conn = *window->connection;
    auto channelError = [](const std::string& what) {
        return EZelWinPipeChannelException("Errore durante la trasmissione al pipe di destinazione: %s", {what});
    };
    auto timedOut = [&]() {
        // The window goes with its request: a late answer finds no one.
        window.reset();
        try {
            throw Core::EZelTimeoutException("Timeout raggiunto durante l'attesa del completamento dell'operazione.");
        } catch (const std::exception& ex) {
            return EZelWinPipeException("Richiesta fallita: %s", {ex.what()}, std::current_exception());
        }
    };
    if (!conn.Write(frame.data(), std::uint32_t(frame.size()), deadline)) {
        // Write reports only that it failed, so the clock decides whether that counts as a timeout
        // or as an unreachable window.
        if (std::chrono::steady_clock::now() >= deadline) throw timedOut();
        throw channelError("Finestra di destinazione non raggiungibile");
    }
    std::int64_t result = 0;
    switch (conn.ReadResult(result, deadline)) {
        case TRead::TimedOut: throw timedOut();
        case TRead::Closed: throw channelError("Nessuna risposta dalla finestra di destinazione");
        case TRead::Ok: break;
    }
    // Receive and HandleMessage set 0 for a frame they refuse. It is raised as a channel error,
    // which makes Send read the files again and retry.
    if (result == 0) throw channelError("Richiesta non supportata dal destinatario");
    TZelHwnd sender = 0;
    std::vector<std::uint8_t> answer;
    switch (conn.ReadMessage(sender, answer, deadline)) {
        case TRead::TimedOut: throw timedOut();
        case TRead::Closed: throw EZelWinPipeException("Risposta non pervenuta dal server di destinazione");
        case TRead::Ok: break;
    }
    // The answer is wrapped as a message so that Receive applies the same size and preamble checks
    // in both directions. The struct only points into answer, which has to outlive the call.
    MT::TRZelCopyDataStruct cds{0, std::uint32_t(answer.size()), answer.data()};
    TRZelWinMessage msg;
    msg.Msg = MT::WM_COPYDATA;
    msg.WParam = sender;
    msg.LParam = &cds;
    std::exception_ptr failure;
    std::unique_ptr<Classes::TMemoryStream> body;
    try {
        TGUID guid;
        body = TTZelWinPipeChannel::Receive(msg, sender, guid);
        if (sender != server || guid != _guid)
            throw EZelWinPipeException("Risposta non pervenuta dal server di destinazione");
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Tells the other side that its answer was refused. The window is not given back on this
        // path, so the connection ends with the request.
        conn.Answer(0);
        if (_log) _log->LogWarning(Core::DescribeException(failure, true));
        std::rethrow_exception(failure);
    }
    (void)timeout;
    GiveBack(std::move(window));
    return Core::Impl::TIZelRC<Classes::TStream>::Create(std::move(body));
}

TZelStreamPtr TIZelWinPipeClient::Send(TZelStreamPtr data, std::chrono::milliseconds timeout) {
    // One deadline covers both attempts: if the first attempt and the reconnect use 10 of 30
    // seconds, 20 remain for the second.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto* stream = data->GetInstance();
    std::vector<std::uint8_t> frame;
    try {
        // Built once, because reading consumes the stream; a retry sends the same bytes again.
        frame = TTZelWinPipeChannel::BuildFrame(_guid, *stream);
        if (frame.size() > MT::TRZelWinLimits::MaxFrameSize())
            throw EZelWinPipeChannelException("Messaggio troppo grande per il pipe (%d byte, massimo %d).",
                                              {std::int64_t(frame.size()), std::int64_t(MT::TRZelWinLimits::MaxFrameSize())});
    } catch (const std::exception& ex) {
        throw EZelWinPipeChannelException("Errore durante la trasmissione al pipe di destinazione: %s", {ex.what()},
                                          std::current_exception());
    }
    for (int attempt = 0;; ++attempt) {
        try {
            return Exchange(frame, deadline, timeout);
        } catch (const EZelWinPipeChannelException&) {
            // Attempt 0 may be followed by attempt 1, whose failure goes to the caller.
            if (attempt == 1) throw;
            // Once more after reading the rendezvous files again.
            std::exception_ptr connectError;
            try {
                Connect();
            } catch (...) {
                connectError = std::current_exception();
            }
            if (connectError) {
                if (_log) _log->LogDebug(Core::DescribeException(connectError, true));
                // The inner handler has ended by now, so this rethrows the channel error of the
                // exchange; the reconnect error appears in the log alone.
                throw;
            }
        }
    }
}

Core::TRZelAsync TIZelWinPipeClient::SendAsync(TZelStreamPtr data, TZelPipeResponseHandler onResponse,
                                               std::chrono::milliseconds timeout) {
    // The task holds this pointer, so the client outlives a request that is still running.
    auto self = shared_from_this();
    auto done = Core::Impl::TIZelSemaphore::Create(0);
    MT::RunOnPool([self, data, onResponse, timeout, done] {
        TZelStreamPtr reply;
        std::exception_ptr error;
        try {
            reply = self->Send(data, timeout);
        } catch (...) {
            error = std::current_exception();
        }
        try {
            // On failure the reply is null and the error is set; on success it is the other way
            // round. Exceptions from the callback are swallowed so that the signal below is still
            // given.
            onResponse(std::move(reply), std::move(error));
        } catch (...) {
        }
        // Signalled after the callback, so whoever waits on it knows that the callback has
        // finished.
        done->V(1);
    });
    return Core::TRZelAsync(done, std::stop_source());
}

}  // namespace Zel::SHTC::IPC::Impl
