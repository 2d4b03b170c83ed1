// The symmetric pipe: transactions, the listen loop, request handling, close.
#include "libs/foundation/setc/ZelXDK.SeTC.h"

#include "libs/foundation/setc/internal/SetcPackets.h"
#include "libs/foundation/setc/internal/SetcRecycling.h"
#include "libs/foundation/setc/internal/SetcStreams.h"
#include "platform/core/Format.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <typeinfo>

namespace ZelXDK::SeTC {

namespace {

using Internal::PacketAs;

// The pipe whose packets the calling thread reads: it cannot wait for its own close.
thread_local const void* t_readerOf = nullptr;
// The pipe whose reading turn the calling thread holds right now.
thread_local const void* t_turnOf = nullptr;

// Sets a thread-local marker for a scope.
class TMark {
public:
    TMark(const void*& marker, const void* value) : _marker(marker), _previous(std::exchange(marker, value)) {}
    ~TMark() { _marker = _previous; }
    TMark(const TMark&) = delete;
    TMark& operator=(const TMark&) = delete;

private:
    const void*& _marker;
    const void* _previous;
};

}  // namespace

// The close reason lives apart from the pipe so that an answer canceled by
// the close can still name it after the pipe is gone.
struct TISetcPipe::TCloseState {
    mutable std::recursive_mutex lock;
    TRException reason;
};

// The reading turn (see "Reading in turns" below).
struct TISetcPipe::TReadRelay {
    enum class TTurn { Free, Background, Caller, Parked };

    TReadRelay() {
        idleWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        if (idleWake < 0 || timer < 0) {
            const int error = errno;
            Close();
            throw IO::EInOutError(std::string("eventfd: ") + std::strerror(error), error);
        }
    }
    ~TReadRelay() { Close(); }
    TReadRelay(const TReadRelay&) = delete;
    TReadRelay& operator=(const TReadRelay&) = delete;

    std::mutex lock;
    std::condition_variable turn;     // background threads wait here for the turn (input without descriptor)
    std::condition_variable callers;  // callers wait for the turn, their answer or the end
    std::condition_variable quiet;    // the listen task waits here for the helpers to leave
    TTurn state = TTurn::Free;
    bool ended = false;               // reading is over
    int idle = 0;                     // background threads waiting for a turn
    int helpers = 0;                  // helper threads and handlers on the pool alive
    int wanting = 0;                  // callers waiting for the turn
    bool interruptSent = false;       // the background holder was asked to leave
    bool timerArmed = false;
    bool retaken = false;             // the parked turn was taken back since the timer was armed
    std::exception_ptr fault;         // what ended the reading, when it failed
    Internal::TReadWake holderWake;   // the turn's holder stops waiting for bytes
    int idleWake = -1;                // eventfd: idle background threads look at the turn again
    int timer = -1;                   // timerfd: a parked turn goes back to the background
    std::atomic<int> readFd{-1};      // the input's descriptor; -1: callers never read
    IO::TZelStreamReader* reader = nullptr;  // the input's text reader over readFd

    // A caller that read its answer leaves the turn parked rather than waking
    // the background: its next request takes it back at no cost. While the
    // turn keeps being taken back, whoever takes it reads what came meanwhile
    // and the background stays away (taking the turn over would cost the next
    // caller a wake of the holder); unasked input waits at most twice this
    // long after the last park for the background to take it.
    static constexpr long kParkNanoseconds = 1'000'000;

    static void Signal(int fd) noexcept {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
    }
    static void Drain(int fd) noexcept {
        std::uint64_t count;
        [[maybe_unused]] ssize_t n = ::read(fd, &count, sizeof count);
    }
    void Close() noexcept {
        for (int fd : {idleWake, timer})
            if (fd >= 0) ::close(fd);
    }
    // Under the lock: the background gets the parked turn back later.
    void Park() {
        state = TTurn::Parked;
        if (timerArmed) return;
        if (!ArmTimer()) state = TTurn::Free, Signal(idleWake);  // no timer: the background takes it now
    }
    // Under the lock: the parked turn goes to its holder again.
    void Retake(TTurn holder) {
        if (state == TTurn::Parked) retaken = true;
        state = holder;
    }
    bool ArmTimer() {
        itimerspec spec{};
        spec.it_value.tv_nsec = kParkNanoseconds;
        timerArmed = ::timerfd_settime(timer, 0, &spec, nullptr) == 0;
        retaken = false;
        return timerArmed;
    }
    // Bytes to read, or the end of the input (true), or a wake of the holder
    // (false). The packet's first bytes are read here, in a read that waits in
    // the kernel (no poll before it) and that a wake interrupts.
    bool WaitForBytes() {
        if (reader->BufferedByteCount() > 0) return true;
        Internal::TArmedRead armed(holderWake);
        reader->FillBuffer();
        return !armed.Woken();
    }
    // A background thread's wait for the turn; false once reading has ended.
    bool WaitForTurn(std::unique_lock<std::mutex>& guard) {
        ++idle;
        struct TCount {
            int& idle;
            ~TCount() { --idle; }
        } count{idle};
        if (readFd.load(std::memory_order_relaxed) < 0) {
            turn.wait(guard, [&] { return (state == TTurn::Free && wanting == 0) || ended; });
            return !ended;
        }
        for (;;) {
            if (ended) return false;
            if (state == TTurn::Free && wanting == 0) return true;
            guard.unlock();
            pollfd fds[2] = {{idleWake, POLLIN, 0}, {timer, POLLIN, 0}};
            int r = ::poll(fds, 2, -1);
            const int error = errno;
            guard.lock();
            if (r < 0 && error != EINTR) throw IO::EInOutError(std::string("poll: ") + std::strerror(error), error);
            if (ended) return false;  // the end's wake stays for the other idle threads
            if (fds[0].revents != 0) Drain(idleWake);
            if (fds[1].revents != 0) {
                Drain(timer);
                timerArmed = false;
                if (state == TTurn::Parked && wanting == 0 && (!retaken || !ArmTimer())) return true;
            }
        }
    }
    // Under the lock: an idle background thread (or a new one) takes the free turn.
    void RouseBackground() {
        if (readFd.load(std::memory_order_relaxed) < 0)
            turn.notify_one();
        else
            Signal(idleWake);
    }
};

// ---- Transactions ---------------------------------------------------------------------------
//
// A transaction is the request and the task its caller holds; the answer, the
// peer's abort, the caller's cancel or the close completes that task directly
// (one completion source a request, no task of the write, no continuation).

namespace {

using TTransazione = TISetcPipe::TRSetcTransaction;

void MarkAsComplete(const TTransazione& t, const ISetcPayloadPtr& payload) {
    const ISetcRequestPtr& request = t.Request;
    if (!request->GetExpectedResponseType())
        t.Result->TrySetPayload(nullptr);
    else if (payload && payload->GetConvention() == request->GetExpectedResponseConvention())
        t.Result->TrySetPayload(payload);
    else
        t.Result->TrySetFailure(TRException::Create(ESetcUnsupportedResponse(request, payload)));
}

}  // namespace

// ---- Mapping context ----------------------------------------------------------------------------

// The handler's token is canceled with the pipe. Its source is made when the
// handler first asks for the token (most never do), canceled at once if the
// pipe was closed before; a handler on the pool gets one linked to its caller's
// token from the start. A context of the reading thread (HandleHere) enters the
// pipe's list of handlings only then: a handler that never asks costs the list
// nothing.
class TISetcPipe::TISetcMappingContext final : public ISetcMappingContext,
                                               public std::enable_shared_from_this<TISetcMappingContext> {
public:
    TISetcMappingContext(std::weak_ptr<TISetcPipe> receiver, std::int64_t transaction, ISetcPayloadPtr reqPayload,
                         CancellationTokenSource cts = {})
        : _receiver(std::move(receiver)), _transact(transaction), _reqPayload(std::move(reqPayload)), _cts(std::move(cts)) {}

    ISetcPipePtr GetPipe() const override { return _receiver.lock(); }
    std::int64_t GetCurrentTransaction() const override { return _transact; }
    CancellationToken GetCancellationToken() const override {
        std::lock_guard guard(_lock);
        if (!_cts.Intf()) {
            _cts = CancellationTokenSource::Create();
            if (_enlistIn && !_finished) {
                _enlistKey = _enlistIn->RegisterHandling(
                    std::const_pointer_cast<TISetcMappingContext>(shared_from_this()));
                // The close stops the token before it sweeps the list.
                if (_enlistIn->IsClosed()) _canceled = true;
            }
            // Nothing listens to a token not handed out yet.
            if (_canceled) _cts.Cancel();
        }
        return _cts.GetCancellationToken();
    }
    ISetcPayloadPtr GetReqPayload() const override { return _reqPayload; }
    const ISetcPayloadPtr& ReqPayload() const noexcept { return _reqPayload; }
    ISetcPayloadPtr GetRspPayload() const override { return _rspPayload; }
    void SetRspPayload(ISetcPayloadPtr payload) override { _rspPayload = std::move(payload); }

    // Outside the pipe's locks: the token's callbacks run here.
    void Cancel() {
        CancellationTokenSource cts;
        {
            std::lock_guard guard(_lock);
            _canceled = true;
            cts = _cts;
        }
        if (cts.Intf()) cts.Cancel();
    }

    // Handled on `pipe`'s reading thread, which calls Finish once the handler
    // has returned.
    void EnlistOnDemand(TISetcPipe* pipe) noexcept { _enlistIn = pipe; }
    // A token asked for later (a handler that kept its context) is canceled
    // when the pipe closed while the request was handled, as when it was listed.
    void Finish() noexcept {
        std::lock_guard guard(_lock);
        _finished = true;
        if (_enlistKey != 0) _enlistIn->UnregisterHandling(_enlistKey);
        else if (_enlistIn && _enlistIn->IsClosed()) _canceled = true;
    }

private:
    std::weak_ptr<TISetcPipe> _receiver;
    std::int64_t _transact;
    ISetcPayloadPtr _reqPayload;
    ISetcPayloadPtr _rspPayload;
    mutable std::mutex _lock;
    mutable CancellationTokenSource _cts;
    mutable bool _canceled = false;
    TISetcPipe* _enlistIn = nullptr;
    mutable std::uint64_t _enlistKey = 0;
    bool _finished = false;
};

// ---- Construction ---------------------------------------------------------------------------------

TISetcPipe::TISetcPipe(ISetcPipeOptionsPtr opts) : _opts(std::move(opts)) {
    if (!_opts) throw SysUtils::EArgumentNilException("TISetcPipe.Create\\opts");
    _serializer = _opts->GetSerializer();
    if (!_serializer) throw SysUtils::EArgumentNilException("TISetcPipe.Create\\opts.Serializer");
    TSetcMappings mappings = _opts->CompileMappedDictionary();
    _log = _opts->GetLogger();
    _inLog = _opts->GetInLogger();
    _outLog = _opts->GetOutLogger();
    _name = _opts->GetName();
    _evtClosing = std::make_shared<Patterns::Event::TIEventController<ISetcPipeCloseEventArgs>>();
    _evtClosed = std::make_shared<Patterns::Event::TIEventController<ISetcPipeCloseEventArgs>>();
    mappings.insert_or_assign(
        ConventionOf<TRSetcRemoteConventionsReq>(),
        TRSetcMapping{&S::TypeOf<TRSetcRemoteConventionsReq>(), [this](const ISetcMappingContextPtr& ctx) {
                          ctx->SetRspPayload(
                              TISetcPayloadT<TRSetcRemoteConventionsRsp>::Create({GetLocalConventions()}));
                      }});
    // The map's order is the table's.
    _mappers.reserve(mappings.size());
    for (auto& entry : mappings) _mappers.emplace_back(entry.first, std::move(entry.second));
    _mapperIndex.reserve(_mappers.size());
    for (const auto& [convention, mapping] : _mappers) _mapperIndex.emplace(convention, &mapping);
    _closeState = std::make_shared<TCloseState>();
    _stoppingCts = CancellationTokenSource::Create();
    _relay = std::make_shared<TReadRelay>();
}

TISetcPipe::TISetcPipe(ISetcPipeOptionsPtr opts, TRSetcInput input, TRSetcOutput output)
    : TISetcPipe(std::move(opts)) {
    _input = std::move(input);
    _output = std::move(output);
}

std::shared_ptr<TISetcPipe> TISetcPipe::Create(ISetcPipeOptionsPtr opts, TRSetcInput input, TRSetcOutput output) {
    struct TPublic : TISetcPipe {
        TPublic(ISetcPipeOptionsPtr o, TRSetcInput i, TRSetcOutput w) : TISetcPipe(std::move(o), std::move(i), std::move(w)) {}
        ~TPublic() override { CloseAndWait(); }
        std::string GetDefaultName() const override { return "TISetcPipe"; }
    };
    std::shared_ptr<TISetcPipe> pipe = Own<TISetcPipe>(new TPublic(std::move(opts), std::move(input), std::move(output)));
    pipe->StartListening();
    return pipe;
}

std::shared_ptr<TISetcPipe> TISetcPipe::Create(TRSetcInput input, TRSetcOutput output,
                                               const TISetcPipeOptions::CConfigure& configure) {
    return Create(TISetcPipeOptions::Create(configure), std::move(input), std::move(output));
}

TISetcPipe::~TISetcPipe() { CloseAndWait(); }

void TISetcPipe::StartListening() {
    std::call_once(_listenOnce, [this] {
        _readHelp = std::make_shared<TCallerReadHelp>(weak_from_this());
        _executingTask = Task<>::Run(Threading::TETaskContinuationOptions{Threading::TETaskOption::LongRunning},
                                     [this] { RunListener(); });
        _listenStarted.store(true, std::memory_order_release);
    });
}

void TISetcPipe::CloseAndWait() noexcept {
    try {
        if (!_closeState) return;  // construction failed early
        RequestClose();
        // A pipe released from its own listen task cannot wait for it.
        if (_listenStarted.load(std::memory_order_acquire) && std::this_thread::get_id() != _listenThread.load() &&
            t_readerOf != this)
            _executingTask.Sync();
    } catch (...) {
    }
}

void TISetcPipe::DisposeCore(bool disposing) {
    TIDisposableObject::DisposeCore(disposing);
    if (disposing) CloseAndWait();
}

// ---- Properties -------------------------------------------------------------------------------------

std::string TISetcPipe::GetName() const { return _name ? *_name : GetDefaultName(); }

std::string TISetcPipe::GetDefaultName() const { return SysUtils::TypeClassName(typeid(*this)); }

TRException TISetcPipe::GetCloseReason() const {
    std::lock_guard guard(_closeState->lock);
    return _closeState->reason;
}

std::vector<std::string> TISetcPipe::GetLocalConventions() const {
    std::vector<std::string> keys;
    keys.reserve(_mappers.size());
    for (const auto& [key, mapping] : _mappers) keys.push_back(key);
    return keys;
}

std::size_t TISetcPipe::OpenTransactionCount() const {
    std::lock_guard guard(_transactionsLock);
    return _transactions.size();
}

// ---- Close ------------------------------------------------------------------------------------------

void TISetcPipe::SetCloseReason(const TRException& reason) {
    if (!reason.IsAssigned()) return;
    std::lock_guard guard(_closeState->lock);
    if (!_closeState->reason.IsAssigned()) _closeState->reason = reason;
}

void TISetcPipe::RequestClose(const TRException& reason) {
    {
        std::lock_guard guard(_closeState->lock);
        SetCloseReason(reason);
        if (IsClosed()) return;
        _stoppingCts.Cancel();
    }
    _log.LogInformation("Richiesta chiusura della pipe");
    CancelOpenWork();
    try {
        OnClosing();
    } catch (...) {
        _log.LogFailure(std::current_exception(), "Errore durante la chiusura della pipe");
    }
}

void TISetcPipe::CancelOpenWork() {
    std::vector<std::pair<std::int64_t, TRSetcTransaction>> open;
    {
        std::lock_guard guard(_transactionsLock);
        open.swap(_transactions);
    }
    // Completed outside the table's lock: their continuations may use the pipe.
    // A continuation that fails must not leave the others' callers waiting.
    for (auto& [id, transaction] : open) {
        try {
            CancelTransaction(transaction);
        } catch (...) {
            _log.LogFailure(std::current_exception(), "Errore durante l'annullamento della transazione %d", id);
        }
    }
    std::vector<std::shared_ptr<TISetcMappingContext>> handling;
    {
        std::lock_guard guard(_handlingLock);
        for (auto& [key, context] : _handling) handling.push_back(context);
    }
    for (auto& context : handling) context->Cancel();
}

Task<> TISetcPipe::CloseAsync() {
    RequestClose();
    if (_listenStarted.load(std::memory_order_acquire)) return WhenClosed();
    return Threading::CompletedTask();
}

Task<> TISetcPipe::WhenClosed(const CancellationToken& ct) {
    if (!_listenStarted.load(std::memory_order_acquire))
        throw SysUtils::ENotSupportedException(
            zel::Format("%s non dispone di un processo di ascolto.", {SysUtils::TypeClassName(typeid(*this))}));
    if (_executingTask.IsCompleted()) return Threading::CompletedTask();
    return Task<>(Threading::Pipeline::WhenAny({_executingTask}, ct));
}

void TISetcPipe::FireClose(Patterns::Event::TIEventController<ISetcPipeCloseEventArgs>& controller) {
    auto args = std::make_shared<TISetcPipeCloseEventArgs>(GetCloseReason());
    controller.Invoke(static_cast<ISetcPipe*>(this), std::static_pointer_cast<ISetcPipeCloseEventArgs>(args));
}

void TISetcPipe::OnClosing() { FireClose(*_evtClosing); }

void TISetcPipe::OnClosed() { FireClose(*_evtClosed); }

// ---- Transactions table -------------------------------------------------------------------------------

namespace {
// Where `id` is or would go in a table kept in id order.
template <class Table>
auto TransactionSlot(Table& table, std::int64_t id) {
    return std::lower_bound(table.begin(), table.end(), id, [](const auto& entry, std::int64_t key) { return entry.first < key; });
}
}  // namespace

void TISetcPipe::AddTransaction(std::int64_t id, TRSetcTransaction transaction) {
    std::lock_guard guard(_transactionsLock);
    // Ids grow, so the new one goes at the end but for a sender that took its id
    // before another and came here after it.
    auto it = TransactionSlot(_transactions, id);
    if (it != _transactions.end() && it->first == id) throw SysUtils::EListError("Transazione SeTC già aperta.");
    _transactions.emplace(it, id, std::move(transaction));
}

std::optional<TISetcPipe::TRSetcTransaction> TISetcPipe::ExtractTransaction(std::int64_t id) {
    std::lock_guard guard(_transactionsLock);
    auto it = TransactionSlot(_transactions, id);
    if (it == _transactions.end() || it->first != id) return std::nullopt;
    std::optional<TRSetcTransaction> t(std::move(it->second));
    _transactions.erase(it);
    return t;
}

bool TISetcPipe::ForgetTransaction(std::int64_t id) noexcept {
    std::lock_guard guard(_transactionsLock);
    auto it = TransactionSlot(_transactions, id);
    if (it == _transactions.end() || it->first != id) return false;
    _transactions.erase(it);
    return true;
}

// ---- Requests being handled -----------------------------------------------------------------------------

std::uint64_t TISetcPipe::RegisterHandling(const std::shared_ptr<TISetcMappingContext>& context) {
    std::lock_guard guard(_handlingLock);
    const std::uint64_t key = ++_handlingSeq;
    _handling.emplace_back(key, context);
    return key;
}

void TISetcPipe::UnregisterHandling(std::uint64_t key) noexcept {
    std::lock_guard guard(_handlingLock);
    auto it = std::find_if(_handling.begin(), _handling.end(), [key](const auto& entry) { return entry.first == key; });
    if (it == _handling.end()) return;
    if (it != _handling.end() - 1) *it = std::move(_handling.back());
    _handling.pop_back();
}

void TISetcPipe::CancelTransaction(const TRSetcTransaction& t) {
    if (!IsClosed()) {
        t.Result->TrySetCancel();
        return;
    }
    t.Result->TrySetFailure(TRException::Create(
        ESetcPipeClosed(std::weak_ptr<ISetcPipe>(weak_from_this().lock()), GetCloseReason(), t.Request)));
}

// ---- Sending --------------------------------------------------------------------------------------------

// A thread waiting for an answer reads it itself when nobody else is reading:
// the answer then costs no wake-up of the waiter by another thread. One for all
// the pipe's requests.
class TISetcPipe::TCallerReadHelp final : public Threading::Internals::ITaskWaitHelp {
public:
    explicit TCallerReadHelp(std::weak_ptr<TISetcPipe> pipe) : _pipe(std::move(pipe)) {}
    void Help(Threading::ITask<>& task) override {
        if (auto pipe = _pipe.lock()) pipe->ReadForCaller(task, task);
    }

private:
    std::weak_ptr<TISetcPipe> _pipe;
};

Task<ISetcPayloadPtr> TISetcPipe::SendAsync(const ISetcRequestPtr& request, const CancellationToken& ct) {
    auto answer = std::make_shared<TSetcAnswer<ISetcPayloadPtr>>();
    SendTo(request, ct, answer);
    return Task<ISetcPayloadPtr>(std::shared_ptr<Threading::ITask<ISetcPayloadPtr>>(answer));
}

void TISetcPipe::SendTo(const ISetcRequestPtr& request, const CancellationToken& ct, const ISetcAnswerPtr& answer) {
    if (!request) throw SysUtils::EArgumentNilException("request");
    if (!answer) throw SysUtils::EArgumentNilException("answer");
    if (IsClosed()) throw ESetcPipeClosed(this, request);
    if (_readHelp && _relay->readFd.load(std::memory_order_acquire) >= 0) answer->AnswerTask().SetWaitHelp(_readHelp);
    const std::int64_t id = _lastOutTransactId.fetch_add(1, std::memory_order_acq_rel) + 1;
    AddTransaction(id, TRSetcTransaction{request, answer});
    // The close sweep may have run before the entry existed.
    if (IsClosed()) {
        if (auto t = ExtractTransaction(id)) CancelTransaction(*t);
        return;
    }
    if (ct.Intf()) {
        // A canceled request leaves the table (a late answer is dropped), and its
        // caller, who may be the one reading, stops waiting for bytes.
        std::weak_ptr<TISetcPipe> weakPipe = weak_from_this();
        ct.Intf()->AddContinuation([weakPipe, id] {
            auto pipe = weakPipe.lock();
            if (!pipe) return;
            if (auto t = pipe->ExtractTransaction(id)) pipe->CancelTransaction(*t);
            pipe->WakeCallerReader();
        });
    }
    // Written on the caller's thread: a line to a pipe is cheaper than a hop
    // to a pool thread and back, and the order of requests is the caller's.
    ISetcPacketPtr packet;
    try {
        packet = TISetcReqPacket::Create(id, request->GetPayload());
        // A packet's text is made only for a logger that has somewhere to put it.
        if (_outLog.Sink()) _outLog.LogDebug(packet->ToString());
        OnWritePacketAsync(packet, ct.Intf() ? ct : GetStopToken());
    } catch (...) {
        // An unwritten request gets no answer: it leaves the table with the write's error.
        _outLog.LogFailure(std::current_exception(), "Errore invio pacchetto in uscita (%s)",
                           packet ? packet->ToString() : std::to_string(id));
        if (ForgetTransaction(id)) answer->TrySetFailure(TRException::Current());
    }
}

// ---- Reading and writing -----------------------------------------------------------------------------------

void TISetcPipe::OnWritePacketAsync(const ISetcPacketPtr& packet, const CancellationToken& ct) {
    if (!_output.IsAssigned())
        throw SysUtils::ENotImplemented(
            zel::Format("La classe %s deve implementare OnWritePacketAsync o richiamare un costruttore pubblico.",
                        {SysUtils::TypeClassName(typeid(*this))}));
    std::lock_guard guard(_outLock);
    _serializer->Serialize(packet, this, ct, _output);
}

ISetcPacketPtr TISetcPipe::OnReadPacketAsync(const CancellationToken& ct) {
    if (!_input.IsAssigned())
        throw SysUtils::ENotImplemented(
            zel::Format("La classe %s deve implementare OnReadPacketAsync o richiamare un costruttore pubblico.",
                        {SysUtils::TypeClassName(typeid(*this))}));
    return _serializer->Deserialize(this, _input, ct);
}

const S::TTypeInfo* TISetcPipe::ResolvePayloadType(std::optional<std::int64_t> transaction,
                                                   const std::string& convention) {
    return transaction ? GetTransactionPayloadType(convention, *transaction) : GetMappedPayloadType(convention);
}

const TRSetcMapping* TISetcPipe::FindMapping(std::string_view convention) const noexcept {
    auto it = _mapperIndex.find(convention);
    return it == _mapperIndex.end() ? nullptr : it->second;
}

const S::TTypeInfo* TISetcPipe::GetMappedPayloadType(const std::string& convention) {
    const TRSetcMapping* mapping = FindMapping(convention);
    return mapping ? mapping->ReqType : nullptr;
}

const S::TTypeInfo* TISetcPipe::GetTransactionPayloadType(const std::string& convention, std::int64_t transaction) {
    {
        std::lock_guard guard(_transactionsLock);
        auto it = TransactionSlot(_transactions, transaction);
        // An answer nobody waits for is read unresolved and then dropped.
        if (it == _transactions.end() || it->first != transaction) return nullptr;
        const ISetcRequest& request = *it->second.Request;
        const ISetcPayloadPtr payload = request.GetPayload();
        if (payload && payload->GetConvention() == convention) return payload->GetValue().Type;
        if (request.GetExpectedResponseConvention() == convention) return request.GetExpectedResponseType();
    }
    return GetMappedPayloadType(convention);
}

// ---- Incoming packets --------------------------------------------------------------------------------------

Task<> TISetcPipe::NotifyAsync(const ISetcPacketPtr& packet, const CancellationToken& ct) {
    if (!packet) throw SysUtils::EArgumentNilException("packet");
    const std::int64_t id = packet->GetTransaction();
    if (auto request = PacketAs<TISetcReqPacket>(packet)) {
        // The handler's token: canceled with the pipe (CancelOpenWork) or with ct.
        auto context = std::make_shared<TISetcMappingContext>(
            weak_from_this(), id, request->GetPayload(),
            ct.Intf() && ct.Intf() != GetStopToken().Intf() ? CancellationTokenSource::CreateLinked({ct})
                                                            : CancellationTokenSource::Create());
        const std::uint64_t key = RegisterHandling(context);
        if (IsClosed()) context->Cancel();
        // The listen loop waits for this task before the pipe can go, so the
        // task uses the pipe without owning it.
        return Task<>::Run([this, request, context, key] {
            struct TUnregister {
                TISetcPipe* pipe;
                std::uint64_t key;
                ~TUnregister() { pipe->UnregisterHandling(key); }
            } unregister{this, key};
            HandleRequest(request, context);
        });
    }
    TakeAnswer(packet);
    return Threading::CompletedTask();
}

void TISetcPipe::TakeAnswer(const ISetcPacketPtr& packet) {
    auto transaction = ExtractTransaction(packet->GetTransaction());
    if (!transaction) {
        // Canceled by its sender, or never ours: nothing waits for it.
        _inLog.LogWarning("Risposta SeTC a una transazione non aperta, ignorata (%s).", packet->ToString());
        return;
    }
    if (auto* ok = Internal::ExactPacket<TISetcRspOkPacket>(packet.get())) {
        if (_outLog.Sink()) _outLog.LogInformation(packet->ToString());
        MarkAsComplete(*transaction, ok->GetPayload());
    } else if (auto* fail = Internal::ExactPacket<TISetcRspFailPacket>(packet.get())) {
        _outLog.LogWarning(packet->ToString());
        const ISetcRemoteErrorPtr& error = fail->GetError();
        if (error && error->GetConvention() == ConventionOfExceptionClass(typeid(ESetcUnsupportedRequest), {}))
            transaction->Result->TrySetFailure(
                TRException::Create(ESetcUnsupportedRequest::ForRequest(transaction->Request)));
        else
            transaction->Result->TrySetFailure(TRException::Create(ESetcRequestFailed(this, error, transaction->Request)));
    } else if (Internal::ExactPacket<TISetcRspAbortPacket>(packet.get())) {
        _outLog.LogWarning(packet->ToString());
        CancelTransaction(*transaction);
    } else {
        std::string text =
            zel::Format("Pacchetto SeTC non supportato da questa implementazione (%s).", {packet->ToString()});
        _inLog.LogFailure(text);
        CancelTransaction(*transaction);
        throw ESetcProtocolViolation(text);
    }
}

void TISetcPipe::HandleRequest(const std::shared_ptr<TISetcReqPacket>& packet,
                               const std::shared_ptr<TISetcMappingContext>& context) {
    const std::int64_t id = packet->GetTransaction();
    const std::string& convention = context->ReqPayload()->GetConvention();
    if (_inLog.Sink()) _inLog.LogDebug(packet->ToString());
    ISetcPacketPtr answer;
    try {
        const TRSetcMapping* mapping = FindMapping(convention);
        if (!mapping) throw ESetcUnsupportedRequest(convention);
        mapping->Handler(context);
        answer = TISetcRspOkPacket::Create(id, context->GetRspPayload());
    } catch (const SysUtils::EAbort&) {
        answer = TISetcRspAbortPacket::Create(id);
    } catch (...) {
        std::exception_ptr ex = std::current_exception();
        ISetcRemoteErrorPtr error = _opts->GetPrivateExceptions()
                                        ? TISetcRemoteError::Serialize(ex)
                                        : TISetcRemoteError::Serialize(_log, Logging::TTZelLogSeverity::Warning, ex);
        answer = TISetcRspFailPacket::Create(id, std::move(error));
    }
    try {
        OnWritePacketAsync(answer, GetStopToken());
        if (_inLog.Sink()) {
            if (PacketAs<TISetcRspOkPacket>(answer))
                _inLog.LogInformation(answer->ToString());
            else
                _inLog.LogWarning(answer->ToString());
        }
    } catch (const Threading::ETaskCanceled&) {
        _inLog.LogFailure(std::current_exception(), "Annullamento invio risposta (%s) ad una richiesta in arrivo (%s)",
                          answer->ToString(), packet->ToString());
        if (IsClosed()) throw ESetcPipeClosed(this, nullptr);
        throw;
    } catch (...) {
        _inLog.LogFailure(std::current_exception(), "Errore invio risposta (%s) ad una richiesta in arrivo (%s)",
                          answer->ToString(), packet->ToString());
        throw;
    }
}

// ---- Listening ----------------------------------------------------------------------------------------------

void TISetcPipe::RunListener() {
    _listenThread.store(std::this_thread::get_id());
    _log.LogInformation("Avvio dell'attività di ascolto...");
    try {
        OnListen(GetStopToken());
    } catch (...) {
        SetCloseReason(TRException::Current());
        _log.LogFailure(std::current_exception(), "Eccezione non gestita nell'attività di ascolto");
    }
    _log.LogInformation("Attività di ascolto terminata, pipe marcata come chiusa");
    RequestClose();
    // Whoever closed the pipe may still be on its way to the sweep (the stop
    // token is canceled first): a request left in the table now would lose its
    // answer and its caller with it. Canceling it once more is harmless.
    CancelOpenWork();
    OnClosed();
    // Once this thread has ended, a new one may get its id: that one must wait.
    _listenThread.store(std::thread::id());
    bool free;
    {
        std::lock_guard guard(_releaseLock);
        _listenerDone = true;
        free = _freeWhenDone;
    }
    if (free) {
        // This thread reads the pipe: its close does not wait for itself.
        TMark reader(t_readerOf, this);
        delete this;
    }
}

void TISetcPipe::Release(TISetcPipe* pipe) noexcept {
    if (pipe->_listenStarted.load(std::memory_order_acquire) &&
        (t_readerOf == pipe || std::this_thread::get_id() == pipe->_listenThread.load())) {
        try {
            pipe->RequestClose();
        } catch (...) {
        }
        std::lock_guard guard(pipe->_releaseLock);
        if (!pipe->_listenerDone) {
            pipe->_freeWhenDone = true;
            return;
        }
    }
    delete pipe;
}

// ---- Reading in turns -----------------------------------------------------------------------------
//
// A request is handled by the thread that read it, after that thread has
// passed the reading turn to another one waiting for it. The answer then costs
// no hand-over to a worker (the wake of the next reader runs beside the
// handler), and a handler that blocks (a dialog shown modally) never stops the
// pipe: somebody else reads meanwhile. One thread at most waits for a turn;
// a helper that finds one waiting already leaves.
//
// Over a descriptor, a caller waiting for an answer takes the turn itself: the
// background reader waiting there is woken to give it up (its wait for a
// packet's first bytes is a read that the relay's wake interrupts, and it
// leaves only with nothing buffered, so no byte is lost), the caller reads
// until its transaction is finished, hands requests it meets to the pool, and
// gives the turn back.

void TISetcPipe::EndReading(const std::shared_ptr<TReadRelay>& relay, std::exception_ptr fault) {
    {
        std::lock_guard guard(relay->lock);
        relay->ended = true;
        if (fault && !relay->fault) relay->fault = std::move(fault);
    }
    TReadRelay::Signal(relay->idleWake);
    relay->turn.notify_all();
    relay->callers.notify_all();
    // Cancels the running handlers; the listen task waits for them.
    RequestClose();
}

void TISetcPipe::WakeReaders() noexcept {
    _relay->holderWake.Wake();
    TReadRelay::Signal(_relay->idleWake);
}

void TISetcPipe::WakeCallerReader() noexcept {
    bool wake;
    {
        std::lock_guard guard(_relay->lock);
        wake = _relay->state == TReadRelay::TTurn::Caller;
    }
    if (wake) _relay->holderWake.Wake();
    _relay->callers.notify_all();
}

void TISetcPipe::HandleHere(const std::shared_ptr<TISetcReqPacket>& packet) {
    auto context =
        Internal::MakeRecycled<TISetcMappingContext>(weak_from_this(), packet->GetTransaction(), packet->GetPayload());
    context->EnlistOnDemand(this);
    try {
        HandleRequest(packet, context);
    } catch (...) {
        // Logged where it happened; the pipe goes on.
    }
    context->Finish();
}

void TISetcPipe::ReadInTurns(const std::shared_ptr<TReadRelay>& relay, const CancellationToken& stopToken,
                             bool helper) {
    using TTurn = TReadRelay::TTurn;
    TMark reader(t_readerOf, this);
    const bool polled = relay->readFd.load(std::memory_order_relaxed) >= 0;
    bool holding = false;  // the turn came back to this thread after its handler
    for (;;) {
        if (!holding) {
            try {
                std::unique_lock guard(relay->lock);
                if (!relay->WaitForTurn(guard)) return;
                relay->state = TTurn::Background;
                relay->interruptSent = false;
            } catch (...) {
                SetCloseReason(TRException::Current());
                _log.LogFailure(std::current_exception(), "Eccezione durante il loop di ascolto.");
                EndReading(relay, std::current_exception());
                return;
            }
        }
        holding = false;
        std::shared_ptr<TISetcReqPacket> request;
        bool yielded = false;
        try {
            TMark turn(t_turnOf, this);
            for (;;) {
                ISetcPacketPtr packet;
                if (polled && !stopToken.IsCanceled() && !relay->WaitForBytes()) {
                    // Woken: a caller wants the turn (or the wake was meant for an earlier holder).
                    std::lock_guard guard(relay->lock);
                    if (relay->wanting > 0) {
                        relay->state = TTurn::Free;
                        yielded = true;
                        break;
                    }
                    relay->interruptSent = false;
                    continue;
                }
                if (!stopToken.IsCanceled()) packet = OnReadPacketAsync(stopToken);
                if (!packet) {
                    EndReading(relay, nullptr);
                    return;
                }
                request = PacketAs<TISetcReqPacket>(packet);
                if (request) break;
                // An answer completes its transaction here, and reading goes on.
                NotifyAsync(packet, stopToken);
            }
        } catch (...) {
            SetCloseReason(TRException::Current());
            _log.LogFailure(std::current_exception(), "Eccezione durante il loop di ascolto.");
            EndReading(relay, std::current_exception());
            return;
        }
        if (yielded) {
            relay->callers.notify_all();
            continue;
        }
        bool startHelper = false;
        bool callerWaits = false;
        {
            std::lock_guard guard(relay->lock);
            callerWaits = relay->wanting > 0;
            // Over a descriptor the turn stays parked while the handler runs: a
            // quick handler takes it back without waking anybody, and a slow one
            // leaves it to an idle thread when the park ends.
            if (polled && !callerWaits)
                relay->Park();
            else
                relay->state = TTurn::Free;
            // A background thread must stay free to read once the callers are gone.
            if (relay->idle == 0) {
                startHelper = true;
                ++relay->helpers;
            } else if (!callerWaits && relay->state == TTurn::Free) {
                relay->RouseBackground();
            }
        }
        if (callerWaits) relay->callers.notify_all();
        if (startHelper) {
            try {
                Task<>::Run(Threading::TETaskContinuationOptions{Threading::TETaskOption::LongRunning},
                            [this, relay, stopToken] {
                                struct TLeave {
                                    TReadRelay& relay;
                                    ~TLeave() {
                                        {
                                            std::lock_guard guard(relay.lock);
                                            --relay.helpers;
                                        }
                                        relay.quiet.notify_all();
                                    }
                                } leave{*relay};
                                ReadInTurns(relay, stopToken, true);
                            });
            } catch (...) {
                // No thread to read meanwhile: this one takes its turn back once
                // the request is handled.
                std::lock_guard guard(relay->lock);
                --relay->helpers;
            }
        }
        HandleHere(request);
        std::lock_guard guard(relay->lock);
        if (polled && relay->state == TTurn::Parked && relay->wanting == 0 && !relay->ended) {
            relay->Retake(TTurn::Background);
            relay->interruptSent = false;
            holding = true;
            continue;
        }
        if (helper && (relay->idle > 0 || relay->ended)) return;
    }
}

void TISetcPipe::HandleOnPool(const std::shared_ptr<TReadRelay>& relay,
                              const std::shared_ptr<TISetcReqPacket>& request) {
    {
        std::lock_guard guard(relay->lock);
        ++relay->helpers;  // the listen task, and so the pipe, waits for it
    }
    struct TLeave {
        std::shared_ptr<TReadRelay> relay;
        ~TLeave() {
            if (!relay) return;
            {
                std::lock_guard guard(relay->lock);
                --relay->helpers;
            }
            relay->quiet.notify_all();
        }
    };
    auto leave = std::make_shared<TLeave>();
    leave->relay = relay;
    try {
        Task<>::Run([this, request, leave] { HandleHere(request); });
    } catch (...) {
        leave.reset();
        throw;
    }
}

void TISetcPipe::ReadForCaller(Threading::ITask<>& task, Threading::ITask<>& outcome) {
    using Threading::Internals::IsFinished;
    using TTurn = TReadRelay::TTurn;
    auto done = [&] { return IsFinished(task.GetStatus()) || IsFinished(outcome.GetStatus()); };
    // The thread holding the turn reads already.
    if (t_turnOf == this) return;
    const std::shared_ptr<TReadRelay>& relay = _relay;
    {
        std::unique_lock guard(relay->lock);
        if (relay->readFd.load(std::memory_order_relaxed) < 0 || relay->ended) return;
        ++relay->wanting;
        for (;;) {
            if (relay->ended || done()) {
                // A turn the background left for callers who no longer need it goes back.
                if (--relay->wanting == 0 && relay->state == TTurn::Free && !relay->ended)
                    relay->RouseBackground();
                return;
            }
            if (relay->state == TTurn::Free || relay->state == TTurn::Parked) break;
            if (relay->state == TTurn::Background && !relay->interruptSent) {
                relay->interruptSent = true;
                // The wake waits for the holder to leave its read, which needs no lock.
                guard.unlock();
                relay->holderWake.Wake();
                guard.lock();
                continue;
            }
            relay->callers.wait(guard);
        }
        --relay->wanting;
        relay->Retake(TTurn::Caller);
    }
    const CancellationToken& stopToken = GetStopToken();  // the pipe's own, set once when it was made
    bool ended = false;
    try {
        // A continuation run here that closes the pipe must not wait for the listener.
        TMark reader(t_readerOf, this);
        TMark turn(t_turnOf, this);
        while (!done() && !stopToken.IsCanceled()) {
            if (!relay->WaitForBytes()) continue;  // woken: check again why we wait
            ISetcPacketPtr packet = OnReadPacketAsync(stopToken);
            if (!packet) {
                ended = true;
                EndReading(relay, nullptr);
                break;
            }
            if (auto request = PacketAs<TISetcReqPacket>(packet)) {
                // To the pool: the caller goes back to its own work.
                HandleOnPool(relay, request);
                continue;
            }
            TakeAnswer(packet);
            // Another caller's answer: that caller may be waiting for the turn.
            if (!done()) relay->callers.notify_all();
        }
    } catch (...) {
        ended = true;
        SetCloseReason(TRException::Current());
        _log.LogFailure(std::current_exception(), "Eccezione durante il loop di ascolto.");
        EndReading(relay, std::current_exception());
    }
    if (ended) return;
    bool callerWaits;
    {
        std::lock_guard guard(relay->lock);
        callerWaits = relay->wanting > 0;
        if (callerWaits)
            relay->state = TTurn::Free;
        else if (stopToken.IsCanceled())
            relay->state = TTurn::Free, relay->RouseBackground();  // the background ends the reading
        else
            relay->Park();
    }
    if (callerWaits) relay->callers.notify_all();
}

void TISetcPipe::OnListen(const CancellationToken& stopToken) {
    const std::shared_ptr<TReadRelay>& relay = _relay;
    if (const int fd = GetReadableHandle(); fd >= 0) {
        // Made here, on the listener, before any caller may read.
        if (auto* reader = dynamic_cast<IO::TZelStreamReader*>(&_input.TextReader())) {
            std::lock_guard guard(relay->lock);
            relay->reader = reader;
            relay->readFd.store(fd, std::memory_order_release);
        }
    }
    ReadInTurns(relay, stopToken, false);
    // The helpers may still run handlers that use the pipe: they finish first.
    {
        std::unique_lock guard(relay->lock);
        relay->quiet.wait(guard, [&] { return relay->helpers == 0; });
    }
    RequestClose();
    if (relay->fault) std::rethrow_exception(relay->fault);
}

}  // namespace ZelXDK::SeTC
