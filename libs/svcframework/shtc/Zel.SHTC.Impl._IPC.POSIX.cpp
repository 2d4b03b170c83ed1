#include "libs/svcframework/shtc/Zel.SHTC.Impl._IPC.POSIX.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "libs/svcframework/core/Zel.IO.Impl.h"
#include "platform/ini/IniFile.h"
#include "platform/os/OsError.h"
#include "platform/os/UniqueFd.h"

namespace Zel::SHTC::IPC {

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
    g.D1 = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    g.D2 = std::uint16_t(b[4] | b[5] << 8);
    g.D3 = std::uint16_t(b[6] | b[7] << 8);
    for (int i = 0; i < 8; ++i) g.D4[i] = b[8 + i];
    return g;
}

std::string TGUID::ToString() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", D1, D2, D3, D4[0], D4[1],
                  D4[2], D4[3], D4[4], D4[5], D4[6], D4[7]);
    return buf;
}

TGUID CreateGUID() {
    std::uint8_t b[16];
    if (::getrandom(b, sizeof b, 0) != sizeof b) throw zel::os::OsError("getrandom", errno);
    b[7] = std::uint8_t((b[7] & 0x0F) | 0x40);  // version 4 (Data3's high byte)
    b[8] = std::uint8_t((b[8] & 0x3F) | 0x80);  // variant
    return TGUID::FromBytes(b);
}

}  // namespace Zel::SHTC::IPC

namespace Zel::SHTC::IPC::Impl {

namespace MT = Multitasking::Impl;

// ---- Channel ----------------------------------------------------------------

std::vector<std::uint8_t> TTZelWinPipeChannel::BuildFrame(const TGUID& senderGuid, Classes::TStream& bodyStream) {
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

void TTZelWinPipeChannel::Send(TZelHwnd source, TZelHwnd target, const TGUID& senderGuid,
                               Classes::TStream& bodyStream) {
    try {
        auto frame = BuildFrame(senderGuid, bodyStream);
        if (frame.size() > MT::TRZelWinLimits::MaxFrameSize())
            throw EZelWinPipeChannelException("Messaggio troppo grande per il pipe (%d byte, massimo %d).",
                                              {std::int64_t(frame.size()), std::int64_t(MT::TRZelWinLimits::MaxFrameSize())});
        auto result = MT::SendWindowMessage(source, target, frame.data(), std::uint32_t(frame.size()));
        if (result == 0) throw EZelWinPipeChannelException("Richiesta non supportata dal destinatario");
    } catch (const std::exception& ex) {
        throw EZelWinPipeChannelException("Errore durante la trasmissione al pipe di destinazione: %s", {ex.what()},
                                          std::current_exception());
    }
}

std::unique_ptr<Classes::TMemoryStream> TTZelWinPipeChannel::Receive(TRZelWinMessage& msg, TZelHwnd& sender,
                                                                     TGUID& senderGuid) {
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

// ---- Server -----------------------------------------------------------------

struct TIZelWinPipeServer::TCore {
    std::shared_ptr<Logging::IZelLogger> log;
    TZelPipeRequestHandler onRequest;
    std::atomic<TZelHwnd> hwnd{0};

    void HandleMessage(TRZelWinMessage& msg, const std::shared_ptr<TCore>& self) {
        TZelHwnd sender = 0;
        TGUID guid;
        std::unique_ptr<Classes::TMemoryStream> body;
        try {
            body = TTZelWinPipeChannel::Receive(msg, sender, guid);
        } catch (const std::exception& ex) {
            if (log)
                log->LogCritical("Errore durante la decodifica di un messaggio in ingresso: %s",
                                 {Core::DescribeException(ex, true)});
            return;
        }
        if (!body) return;
        TZelStreamPtr request = Core::Impl::TIZelRC<Classes::TStream>::Create(std::move(body));
        msg.Deferred = [self, request, sender, guid] {
            auto reply = Core::Impl::TIZelRC<Classes::TStream>::Create(std::make_unique<Classes::TMemoryStream>());
            try {
                self->onRequest(guid, request, reply);
                reply->GetInstance()->SetPosition(0);
            } catch (const std::exception& ex) {
                if (self->log)
                    self->log->LogCritical("Errore durante il processamento della richiesta: %s",
                                           {Core::DescribeException(ex, true)});
                return;
            }
            try {
                TTZelWinPipeChannel::Send(self->hwnd.load(), sender, guid, *reply->GetInstance());
            } catch (const std::exception& ex) {
                if (self->log)
                    self->log->LogCritical("Errore durante l'invio della risposta a %s: %s",
                                           {guid.ToString(), Core::DescribeException(ex, true)});
            }
        };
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
        [core](TRZelWinMessage& msg) { core->HandleMessage(msg, core); }, _log);
    _thread->Start();
    started->P();
    if (startError) {
        _thread->Terminate();
        _thread->WaitFor();
        std::rethrow_exception(startError);
    }
}

void TIZelWinPipeServer::Publish(TZelHwnd hwnd) {
    if (_socketPath.empty()) return;
    const std::string lockPath = _socketPath + "~";
    zel::os::UniqueFd lock(::open(lockPath.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600));
    if (!lock) throw zel::os::OsError("Impossibile creare il lock \"" + lockPath + "\"", errno);
    ::flock(lock.Get(), LOCK_EX);
    std::exception_ptr failure;
    try {
        // The socket file's lock first: a running server keeps its files untouched.
        zel::os::UniqueFd file(::open(_socketPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));
        if (!file) throw zel::os::OsError("Impossibile aprire \"" + _socketPath + "\"", errno);
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
            throw zel::os::OsError("Socket \"" + _socketPath + "\" già in uso da un altro server", errno);
        zel::ini::TIniFile(_socketPath + "2").WriteInteger("ZelWinPipe", "NativeHandle", std::int32_t(hwnd));
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = std::uint8_t(std::uint64_t(hwnd) >> (8 * i));
        if (::ftruncate(file.Get(), 0) != 0 || ::pwrite(file.Get(), bytes, 8, 0) != 8)
            throw zel::os::OsError("Impossibile scrivere \"" + _socketPath + "\"", errno);
        _socketFile = file.Release();
    } catch (...) {
        failure = std::current_exception();
    }
    if (::unlink(lockPath.c_str()) != 0 && _log)
        _log->LogDebug("Impossibile rimuovere il lock \"%s\": %s", {lockPath, zel::os::ErrnoText(errno)});
    lock.Reset();
    if (failure) std::rethrow_exception(failure);
}

TIZelWinPipeServer::~TIZelWinPipeServer() {
    _thread->Terminate();
    _thread->WaitFor();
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

TIZelWinPipeClient::TIZelWinPipeClient(std::shared_ptr<Logging::IZelLogger> log, TZelNativePath nativePath,
                                       TZelPipeRequestHandler iofHandler)
    : _guid(CreateGUID()), _log(std::move(log)), _iofHandler(std::move(iofHandler)) {
    _serverHwnd.store(TZelHwnd(nativePath));
    if (_iofHandler)
        _iofServer = TIZelWinPipeServer::Create(_log ? _log->GetSubLogger("IoF") : nullptr, "", _iofHandler);
}

TIZelWinPipeClient::TIZelWinPipeClient(std::shared_ptr<Logging::IZelLogger> log, const std::string& socketPath,
                                       TZelPipeRequestHandler iofHandler)
    : TIZelWinPipeClient(std::move(log), TZelNativePath(0), std::move(iofHandler)) {
    _socketPath = socketPath;
    Connect();
}

void TIZelWinPipeClient::Connect() {
    if (_socketPath.empty()) throw EZelWinPipeException("L'istanza corrente non supporta la riconnessione.");
    try {
        // A server holds the socket file locked for its whole life.
        {
            zel::os::UniqueFd file(::open(_socketPath.c_str(), O_RDONLY | O_CLOEXEC));
            if (file && ::flock(file.Get(), LOCK_SH | LOCK_NB) == 0) {
                if (_log) _log->LogWarning("Il socket \"%s\" non è in uso da alcun server.", {_socketPath});
                throw EZelWinPipeException("Nessun server in ascolto sul pipe.");
            }
            if (_log)
                _log->LogDebug("Il socket \"%s\" è in uso, la procedura di connessione può continuare.", {_socketPath});
        }
        auto handle = zel::ini::TIniFile(_socketPath + "2").ReadInt64("ZelWinPipe", "NativeHandle", 0);
        if (handle != 0) {
            _serverHwnd.store(TZelHwnd(std::uint32_t(std::int32_t(handle))));
            return;
        }
        // A server is publishing itself: wait for its lock to go; one left by a
        // start that died is free to take and is removed.
        const std::string lockPath = _socketPath + "~";
        for (;;) {
            zel::os::UniqueFd lock(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC));
            if (!lock) break;
            if (::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0) {
                ::unlink(lockPath.c_str());
                break;
            }
            lock.Reset();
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

// One request: the reply window's thread, the callback and the semaphore.
struct TIZelWinPipeClient::TSendCtx {
    std::shared_ptr<TIZelWinPipeClient> client;
    TZelStreamPtr data;
    std::function<bool(TZelStreamPtr, std::exception_ptr)> callback;
    std::shared_ptr<Core::IZelSemaphore> sem;
    std::unique_ptr<MT::TTZelWinHwndThread> thread;
    std::atomic<bool> finished{false};
    std::unique_ptr<std::stop_callback<std::function<void()>>> onStop;

    // Hands the outcome on once; false when the request had already ended.
    bool Finish(TZelStreamPtr reply, std::exception_ptr error) {
        if (finished.exchange(true)) return false;
        bool accepted = false;
        try {
            accepted = callback(std::move(reply), std::move(error));
        } catch (...) {
        }
        sem->V(1);
        thread->Terminate();
        return accepted;
    }
};

Core::TRZelAsync TIZelWinPipeClient::InternalSendAsync(TZelStreamPtr data,
                                                       std::function<bool(TZelStreamPtr, std::exception_ptr)> callback) {
    auto ctx = std::make_shared<TSendCtx>();
    ctx->client = shared_from_this();
    ctx->data = std::move(data);
    ctx->callback = std::move(callback);
    ctx->sem = Core::Impl::TIZelSemaphore::Create(0);
    std::weak_ptr<TSendCtx> weak = ctx;
    ctx->thread = std::make_unique<MT::TTZelWinHwndThread>(
        [ctx](std::shared_ptr<MT::IZelWinHwnd> window, std::exception_ptr error) {
            if (error) {
                ctx->Finish(nullptr, error);
                return;
            }
            // Exceptions reach the waiter by move only, outside any catch block, so
            // no reference to them is left behind on this thread.
            auto* stream = ctx->data->GetInstance();
            auto position = stream->GetPosition();
            auto& client = *ctx->client;
            std::exception_ptr failure;
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    TTZelWinPipeChannel::Send(window->GetHwnd(), client._serverHwnd.load(), client._guid, *stream);
                    return;
                } catch (const EZelWinPipeChannelException&) {
                    failure = std::current_exception();
                }
                if (attempt == 1) break;
                std::exception_ptr connectError;
                try {
                    client.Connect();
                    stream->SetPosition(position);
                } catch (...) {
                    connectError = std::current_exception();
                }
                if (connectError) {
                    if (client._log) client._log->LogDebug(Core::DescribeException(connectError, true));
                    break;
                }
            }
            ctx->Finish(nullptr, std::move(failure));
        },
        [weak](TRZelWinMessage& msg) {
            auto ctx = weak.lock();
            if (!ctx || msg.Msg != MT::WM_COPYDATA) return;
            auto& client = *ctx->client;
            std::exception_ptr failure;
            try {
                TZelHwnd sender = 0;
                TGUID guid;
                auto body = TTZelWinPipeChannel::Receive(msg, sender, guid);
                if (sender != client._serverHwnd.load() || guid != client._guid)
                    throw EZelWinPipeException("Risposta non pervenuta dal server di destinazione");
                // A reply that comes after the request ended (time-out) is refused.
                if (!ctx->Finish(Core::Impl::TIZelRC<Classes::TStream>::Create(std::move(body)), nullptr))
                    msg.Result = 0;
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                msg.Result = 0;
                if (client._log) client._log->LogWarning(Core::DescribeException(failure, true));
                ctx->Finish(nullptr, std::move(failure));
            }
        },
        _log, true);
    std::stop_source stop;
    // The waiter's time-out stops the reply thread.
    ctx->onStop = std::make_unique<std::stop_callback<std::function<void()>>>(
        stop.get_token(), std::function<void()>([weak] {
            if (auto c = weak.lock()) c->thread->Terminate();
        }));
    ctx->thread->Start();
    return Core::TRZelAsync(ctx->sem, stop);
}

Core::TRZelAsync TIZelWinPipeClient::SendAsync(TZelStreamPtr data, TZelPipeResponseHandler onResponse,
                                               std::chrono::milliseconds timeout) {
    auto self = shared_from_this();
    return Core::TRZelAsync::Run([self, data, onResponse, timeout](std::stop_token) {
        struct Slot {
            std::mutex mutex;
            bool closed = false;
            TZelStreamPtr reply;
            std::exception_ptr error;
        };
        auto slot = std::make_shared<Slot>();
        std::exception_ptr waitError;
        try {
            auto inner = self->InternalSendAsync(data, [slot](TZelStreamPtr reply, std::exception_ptr error) {
                std::lock_guard lock(slot->mutex);
                if (slot->closed) return false;
                slot->reply = std::move(reply);
                slot->error = std::move(error);
                return true;
            });
            inner.Wait(timeout);
        } catch (const std::exception& ex) {
            try {
                throw EZelWinPipeException("Richiesta fallita: %s", {ex.what()}, std::current_exception());
            } catch (...) {
                waitError = std::current_exception();
            }
        }
        // Taken out under the lock: the reply thread keeps nothing of the outcome.
        TZelStreamPtr reply;
        std::exception_ptr error;
        {
            std::lock_guard lock(slot->mutex);
            slot->closed = true;
            reply = std::move(slot->reply);
            error = std::move(slot->error);
            slot->reply = nullptr;
            slot->error = nullptr;
        }
        if (waitError) {
            reply = nullptr;
            error = std::move(waitError);
        }
        if (!reply && !error) {
            try {
                throw EZelWinPipeException("Risposta non pervenuta dal server di destinazione");
            } catch (...) {
                error = std::current_exception();
            }
        }
        onResponse(std::move(reply), std::move(error));
    });
}

TZelStreamPtr TIZelWinPipeClient::Send(TZelStreamPtr data, std::chrono::milliseconds timeout) {
    auto result = std::make_shared<std::pair<TZelStreamPtr, std::exception_ptr>>();
    auto async = SendAsync(
        data, [result](TZelStreamPtr reply, std::exception_ptr error) { *result = {std::move(reply), std::move(error)}; },
        timeout);
    async.Wait();
    // Moved out, so the last reference to the outcome stays on this thread.
    auto [reply, error] = std::move(*result);
    *result = {};
    if (error) std::rethrow_exception(error);
    return reply;
}

}  // namespace Zel::SHTC::IPC::Impl
