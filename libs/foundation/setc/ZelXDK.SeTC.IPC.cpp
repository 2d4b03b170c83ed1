#include "libs/foundation/setc/ZelXDK.SeTC.IPC.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "libs/foundation/setc/internal/SetcStreams.h"
#include "platform/core/Format.h"

namespace ZelXDK::SeTC::IPC {

using Threading::Processes::EProcessException;
using Threading::Processes::TIProcess;
using Threading::Processes::TRPipeEnd;

namespace {

[[maybe_unused]] const bool kConventionRegistered = [] {
    RegisterExceptionConvention(typeid(EChildTerminationException),
                                SetcConventionAttribute(kChildTerminationConvention, true));
    return true;
}();

std::string ProgramName() {
    std::string name = program_invocation_short_name ? program_invocation_short_name : "";
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

std::string MessageOf(const std::exception_ptr& ex) {
    TRException r(ex);
    if (const auto* e = r.As<SysUtils::Exception>()) return e->Message();
    if (const auto* e = r.Object()) return e->what();
    return {};
}

std::optional<std::string> PublicMessageFor(const std::exception_ptr& ex) {
    TRException r(ex);
    if (const auto* p = dynamic_cast<const Exceptions::IPublicException*>(r.Object())) return p->GetPublicMessage();
    return zel::Format("Il sotto-processo %s (#%d) è terminato a causa di un errore.",
                       {ProgramName(), static_cast<std::int64_t>(::getpid())});
}

std::exception_ptr Rebuilt(const IJsonInterpolatedExceptionPtr& jex) {
    if (!jex) return nullptr;
    return std::make_exception_ptr(Json::EJsonInterpolatedException(jex));
}

// A descriptor stream that keeps the pipe end it reads or writes alive.
class TPipeEndStream final : public IO::THandleStream {
public:
    explicit TPipeEndStream(TRPipeEnd end) : IO::THandleStream(end ? end->Get() : -1, false), _end(std::move(end)) {}

private:
    TRPipeEnd _end;
};

// The child's output, read as the child pipe reads its standard input: the
// pipe's reader waits in the kernel and is woken by a signal.
std::shared_ptr<IO::TStream> ReadEndStream(const TRPipeEnd& end) {
    if (!end) return std::make_shared<TPipeEndStream>(end);
    return std::make_shared<Internal::TInterruptibleFdStream>(end->Get(), end);
}

}  // namespace

// ---- EChildTerminationException -------------------------------------------------------------

EChildTerminationException::EChildTerminationException(std::optional<std::string> publicMessage, std::string message,
                                                       std::exception_ptr inner)
    : Exceptions::EZelPublicException(std::move(publicMessage), std::move(message), std::move(inner)) {}

EChildTerminationException::EChildTerminationException(IJsonInterpolatedExceptionPtr jex)
    : Exceptions::EZelPublicException(jex ? jex->GetMessage() : std::string(), Rebuilt(jex)), _jex(std::move(jex)) {}

EChildTerminationException EChildTerminationException::Create(const std::exception_ptr& innerEx) {
    EChildTerminationException e(PublicMessageFor(innerEx), MessageOf(innerEx), innerEx);
    e._jex = Json::TIJsonInterpolatedException::Interpolate(std::make_exception_ptr(e));
    return e;
}

// ---- Parent options ------------------------------------------------------------------------------

std::shared_ptr<TIParentProcessSetcPipeOptions> TIParentProcessSetcPipeOptions::Create(
    const TRProcessStartupOptions& childProcessOptions, const CConfigure& configure) {
    auto o = std::make_shared<TIParentProcessSetcPipeOptions>();
    o->_killTimeout = 10000;
    TRProcessStartupOptions copy = childProcessOptions;
    copy.RedirectStdIn = true;
    copy.RedirectStdOut = true;
    o->_childProcessFactory = [copy] { return TIProcess::Create(copy); };
    o->Map<IJsonInterpolatedExceptionPtr>(
        [](const ISetcMappingContextPtr& ctx) {
            auto jex = ctx->GetReqPayload()->GetValue().As<IJsonInterpolatedExceptionPtr>();
            ISetcPipePtr pipe = ctx->GetPipe();
            if (auto parent = std::dynamic_pointer_cast<TIParentProcessSetcPipe>(pipe)) {
                // The child ends next; its report stays the close reason.
                parent->SetCloseReason(TRException::Create(EChildTerminationException(jex)));
            } else if (pipe) {
                pipe->CloseAsync();
            }
        },
        kChildTerminationConvention);
    if (configure) configure(*o);
    return o;
}

std::shared_ptr<TIParentProcessSetcPipeOptions> TIParentProcessSetcPipeOptions::Create(
    std::shared_ptr<IProcess> existingProcess, const CConfigure& configure) {
    auto o = std::make_shared<TIParentProcessSetcPipeOptions>();
    o->_killTimeout = -1;
    o->_childProcessFactory = [existingProcess] { return existingProcess; };
    if (configure) configure(*o);
    return o;
}

std::shared_ptr<IProcess> TIParentProcessSetcPipeOptions::OpenProcess() {
    std::shared_ptr<IProcess> process = _childProcessFactory ? _childProcessFactory() : nullptr;
    if (process) process->Start();
    return process;
}

// ---- Parent pipe -----------------------------------------------------------------------------------

namespace {
std::string WithoutBlanks(std::string text) {
    std::erase(text, ' ');
    return text;
}
}  // namespace

TIParentProcessSetcPipe::TIParentProcessSetcPipe(TPrivate, const IParentProcessSetcPipeOptionsPtr& options,
                                                 std::shared_ptr<IProcess> process)
    : TISetcPipe(options, TRSetcInput::Create(ReadEndStream(process->GetStdOut())),
                 TRSetcOutput::Create(std::make_shared<TPipeEndStream>(process->GetStdIn()))),
      _readFd(process->GetStdOut() ? process->GetStdOut()->Get() : -1),
      _defName("ipc://" + WithoutBlanks(process->ToString())),
      _process(std::move(process)),
      _killTimeout(options->GetProcessKillTimeout()) {}

std::shared_ptr<TIParentProcessSetcPipe> TIParentProcessSetcPipe::Create(const IParentProcessSetcPipeOptionsPtr& options) {
    if (!options) throw SysUtils::EArgumentNilException("options");
    // A child that is gone must be a failed write, not a signal that ends us.
    static std::once_flag sigPipeOnce;
    std::call_once(sigPipeOnce, [] { IO::IgnoreSigPipe(); });
    std::shared_ptr<IProcess> process = options->OpenProcess();
    if (!process) throw SysUtils::EArgumentException("options: Sotto-processo SeTC non disponibile.");
    auto pipe = Own(new TIParentProcessSetcPipe(TPrivate{}, options, std::move(process)));
    pipe->WatchTermination();
    pipe->StartListening();
    return pipe;
}

TIParentProcessSetcPipe::~TIParentProcessSetcPipe() { CloseAndWait(); }

void TIParentProcessSetcPipe::WatchTermination() {
    // Until the child ends this reference keeps the pipe alive.
    std::shared_ptr<TIParentProcessSetcPipe> self =
        std::static_pointer_cast<TIParentProcessSetcPipe>(shared_from_this());
    _process->AwaitTerminationAsync().ContinueWith([self](const Task<std::uint32_t>& ended) {
        if (ended.IsCompletedSuccessfully()) {
            self->RequestClose(TRException::Create(EProcessException(zel::Format(
                "Il sottoprocesso #%d è terminato con codice %d.",
                {static_cast<std::int64_t>(self->_process->GetPID()), static_cast<std::int64_t>(ended.Wait())}))));
        } else {
            self->RequestClose(ended.GetExceptions());
        }
    });
}

void TIParentProcessSetcPipe::OnClosing() {
    if (!_process->HasTerminated()) {
        try {
            std::lock_guard guard(OutLock());
            Output().TextWriter().WriteLine();
        } catch (...) {
            Log().LogWarning(std::current_exception(), "Impossibile inviare la richiesta di chiusura al sottoprocesso.");
        }
        const int timeout = _killTimeout.load();
        if (timeout >= 0) {
            std::shared_ptr<IProcess> process = _process;
            TRZelLogger log = Log();
            Task<>::Run([process, timeout, log] {
                const int steps = timeout / 100;
                for (int i = 0; i <= steps; ++i) {
                    if (process->HasTerminated()) return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                if (process->HasTerminated()) return;
                log.LogWarning("Terminazione forzata del processo #%d per superamento del timeout.",
                               static_cast<std::int64_t>(process->GetPID()));
                process->Kill();
            });
        }
    }
    TISetcPipe::OnClosing();
}

void TIParentProcessSetcPipe::OnWritePacketAsync(const ISetcPacketPtr& packet, const CancellationToken& ct) {
    if (_process->HasTerminated()) {
        RequestClose();
        throw ESetcPipeClosed(this, nullptr);
    }
    TISetcPipe::OnWritePacketAsync(packet, ct);
}

// ---- Child pipe ----------------------------------------------------------------------------------------

namespace {

struct TChildState {
    std::mutex lock;
    ISetcPipeOptionsPtr initOptions = TISetcPipeOptions::Create();
    std::shared_ptr<TIChildProcessSetcPipe> instance;
};

TChildState& ChildState() {
    static auto* state = new TChildState;  // outlives every static destructor
    return *state;
}

// At program end: the close is asked for, not waited for.
struct TChildAtExit {
    ~TChildAtExit() {
        std::shared_ptr<TIChildProcessSetcPipe> pipe;
        {
            std::lock_guard guard(ChildState().lock);
            ChildState().initOptions.reset();
            pipe = ChildState().instance;
        }
        if (pipe) pipe->RequestClose();
    }
} childAtExit;

const char* kInitOptionsLate =
    "Tentativo di accesso a TIChildProcessSetcPipe.InitOptions in seguito all'inizializzazione del sink.";

}  // namespace

TIChildProcessSetcPipe::TIChildProcessSetcPipe(TPrivate, ISetcPipeOptionsPtr opts)
    : TISetcPipe(std::move(opts), TRSetcInput::GetStandardInput(), TRSetcOutput::GetStandardOutput()) {}

TIChildProcessSetcPipe::~TIChildProcessSetcPipe() { CloseAndWait(); }

std::shared_ptr<TIChildProcessSetcPipe> TIChildProcessSetcPipe::Instance() {
    auto& state = ChildState();
    std::lock_guard guard(state.lock);
    if (!state.instance) {
        if (!state.initOptions) throw SysUtils::EInvalidOperation(kInitOptionsLate);
        state.instance = Own(new TIChildProcessSetcPipe(TPrivate{}, state.initOptions));
        state.initOptions.reset();
        state.instance->StartListening();
    }
    return state.instance;
}

std::shared_ptr<TIChildProcessSetcPipe> TIChildProcessSetcPipe::TryGetInstance() {
    std::lock_guard guard(ChildState().lock);
    return ChildState().instance;
}

ISetcPipeOptionsPtr TIChildProcessSetcPipe::TryGetInitOptions() {
    std::lock_guard guard(ChildState().lock);
    return ChildState().instance ? nullptr : ChildState().initOptions;
}

bool TIChildProcessSetcPipe::TrySetInitOptions(ISetcPipeOptionsPtr value) {
    std::lock_guard guard(ChildState().lock);
    if (ChildState().instance) return false;
    ChildState().initOptions = std::move(value);
    return true;
}

std::shared_ptr<TIChildProcessSetcPipe> TIChildProcessSetcPipe::Create(ISetcPipeOptionsPtr opts) {
    if (!TrySetInitOptions(std::move(opts))) throw SysUtils::EInvalidOperation(kInitOptionsLate);
    return Instance();
}

void TIChildProcessSetcPipe::OnClosing() {
    // Lets a read waiting on the standard input return: the listen loop ends.
    Internal::InterruptStandardInput();
    WakeReaders();
    TISetcPipe::OnClosing();
}

Task<> TIChildProcessSetcPipe::CloseAsync(const TRException& ex, const CancellationToken& ct) {
    TRException report = ex;
    if (!report.Is<EChildTerminationException>())
        report = TRException::Create(EChildTerminationException::Create(ex.Ptr()));
    auto request = TISetcRequestT<IJsonInterpolatedExceptionPtr>::Create(
        report.As<EChildTerminationException>()->AsInterpolatedException(), kChildTerminationConvention);
    Task<> sent = TRSetcPipeWriter(ISetcPipeWriterPtr(shared_from_this())).SendAsync(request, ct);
    auto done = Task<>::CreateCompletionSource();
    std::weak_ptr<TISetcPipe> self = weak_from_this();
    sent.ContinueWith(Threading::kSynchronousOptions, [self, done](const Task<>& outcome) {
        if (auto pipe = self.lock()) pipe->RequestClose();
        switch (outcome.GetStatus()) {
            case Threading::TETaskStatus::RanToCompletion:
                done->TrySetCompleted();
                break;
            case Threading::TETaskStatus::Faulted: {
                TRException fault = outcome.GetExceptions();
                if (const auto* agg = fault.As<Exceptions::EAggregate>()) fault = agg->Simplify();
                done->TrySetException(fault);
                break;
            }
            default:
                done->TrySetCanceled();
                break;
        }
    });
    return Task<>(std::shared_ptr<Threading::ITask<>>(done));
}

}  // namespace ZelXDK::SeTC::IPC
