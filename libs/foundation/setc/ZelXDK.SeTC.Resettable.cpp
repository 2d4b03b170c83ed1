#include "libs/foundation/setc/ZelXDK.SeTC.Resettable.h"

#include "platform/core/Format.h"

namespace ZelXDK::SeTC::IPC {

bool DefaultResetPolicy(int attempt, const TRException& failure) { return failure.IsAssigned() ? attempt < 3 : attempt < 1; }

TIResettableSetcPipe::TIResettableSetcPipe(CPipeFactory pipeFactory, CResetPolicy resetPolicy)
    : _factory(std::move(pipeFactory)), _policy(resetPolicy ? std::move(resetPolicy) : CResetPolicy(DefaultResetPolicy)) {
    if (!_factory) throw SysUtils::EArgumentNilException("pipeFactory");
}

std::shared_ptr<TIResettableSetcPipe> TIResettableSetcPipe::Create(CPipeFactory pipeFactory, CResetPolicy resetPolicy) {
    std::shared_ptr<TIResettableSetcPipe> p(new TIResettableSetcPipe(std::move(pipeFactory), std::move(resetPolicy)));
    p->StartFirst();
    return p;
}

std::shared_ptr<TIResettableParentProcessSetcPipe> TIResettableParentProcessSetcPipe::Create(
    IParentProcessSetcPipeOptionsPtr options, CResetPolicy resetPolicy) {
    if (!options) throw SysUtils::EArgumentNilException("options");
    std::shared_ptr<TIResettableParentProcessSetcPipe> p(new TIResettableParentProcessSetcPipe(
        [options]() -> ISetcPipePtr { return TIParentProcessSetcPipe::Create(options); }, std::move(resetPolicy)));
    p->StartFirst();
    return p;
}

void TIResettableSetcPipe::StartFirst() {
    try {
        _current = CreatePipe();
    } catch (...) {
        // The first send starts it again.
    }
}

ISetcPipePtr TIResettableSetcPipe::CreatePipe() {
    CPipeFactory factory;
    {
        std::lock_guard lock(_lock);
        factory = _factory;
    }
    if (!factory) throw SysUtils::EInvalidOperation("Oggetto " + ClassName() + " già chiuso.");
    return factory();
}

std::pair<ISetcPipePtr, Task<>> TIResettableSetcPipe::ResetCore() {
    ISetcPipePtr fresh = CreatePipe();
    ISetcPipePtr old;
    {
        std::lock_guard lock(_lock);
        old = std::exchange(_current, fresh);
    }
    // Nobody waits for the old child's end.
    return {fresh, Retire(std::move(old))};
}

Task<> TIResettableSetcPipe::Retire(ISetcPipePtr old) {
    if (!old) return Threading::CompletedTask();
    Task<> closing = old->CloseAsync();
    // The old pipe may be replaced from its own listener (a request failing as
    // the child dies): it is released on a pool thread once its listener ended,
    // never on the listener itself.
    Task<>::Run([old = std::move(old), closing]() mutable {
        try {
            closing.Sync();
        } catch (...) {
        }
        old.reset();
    });
    return closing;
}

ISetcPipePtr TIResettableSetcPipe::EnsureAlive(TRException failure) {
    ISetcPipePtr p;
    {
        std::lock_guard lock(_lock);
        p = _current;
    }
    if (!failure.IsAssigned() && p) {
        failure = p->GetCloseReason();
        if (!failure.IsAssigned()) failure = TRException::Create(ESetcPipeClosed(p.get(), nullptr));
    }
    for (int attempt = 0;; ++attempt) {
        if (p && !p->IsClosed()) return p;
        if (!_policy(attempt, failure)) {
            failure.TryRaise();
            if (p && p->GetCloseReason().IsAssigned()) p->GetCloseReason().TryRaise();
            throw SysUtils::EInvalidOperation(
                zel::Format("Raggiunto il numero massimo di tentativi di riavvio per %s.", {ClassName()}));
        }
        try {
            p = ResetCore().first;
            failure = TRException();
        } catch (...) {
            p = nullptr;
            failure = TRException::Current();
        }
    }
}

std::string TIResettableSetcPipe::GetName() const {
    std::lock_guard lock(_lock);
    return _current ? _current->GetName() : std::string();
}

ISetcPipePtr TIResettableSetcPipe::GetCurrent(bool autoReset) {
    if (autoReset) return EnsureAlive({});
    std::lock_guard lock(_lock);
    return _current;
}

Task<ISetcPayloadPtr> TIResettableSetcPipe::SendAsync(const ISetcRequestPtr& request, const CancellationToken& ct) {
    return SendAsyncCore(request, ct);
}

namespace {
// The pipe a request went out on is gone: closed already, or it failed in a way
// only a closing pipe fails (its end is seen a moment after the write failed).
bool PipeGone(const ISetcPipePtr& pipe, const TRException& failure) {
    if (pipe->IsClosed()) return true;
    TRException f = failure;
    if (const auto* agg = f.As<Exceptions::EAggregate>()) f = agg->Simplify();
    // A write into a child that died fails before the pipe has seen its end.
    return f.Is<ESetcPipeClosed>() || f.Is<SysUtils::EInOutError>();
}
}  // namespace

Task<ISetcPayloadPtr> TIResettableSetcPipe::SendAsyncCore(const ISetcRequestPtr& request, const CancellationToken& ct) {
    ISetcPipePtr pipe = GetCurrent(true);
    Task<ISetcPayloadPtr> sent;
    try {
        sent = pipe->SendAsync(request, ct);
    } catch (...) {
        sent = Task<ISetcPayloadPtr>::FromException(TRException::Current());
    }
    auto self = shared_from_this();
    std::weak_ptr<ISetcPipe> weakPipe = pipe;
    return Task<ISetcPayloadPtr>::ContinueFrom(
        sent, [self, request, ct, weakPipe](const Task<ISetcPayloadPtr>& t) -> Task<ISetcPayloadPtr> {
            if (t.IsCompletedSuccessfully()) return t;
            TRException failure = t.GetExceptions();
            if (const auto* agg = failure.As<Exceptions::EAggregate>()) failure = agg->Simplify();
            // This may run on the pipe's own listener: hold no reference to it beyond this call.
            auto pipe = weakPipe.lock();
            if (pipe && !PipeGone(pipe, failure)) return t;
            // The child died under the request: once more on a new child.
            try {
                if (pipe && !pipe->IsClosed()) pipe->CloseAsync();
                pipe.reset();
                self->EnsureAlive(failure);
                return self->SendAsyncCore(request, ct);
            } catch (...) {
                return Task<ISetcPayloadPtr>::FromException(TRException::Current());
            }
        });
}

Task<> TIResettableSetcPipe::CloseAsync() {
    ISetcPipePtr old;
    {
        std::lock_guard lock(_lock);
        _factory = nullptr;
        old = std::exchange(_current, nullptr);
    }
    return Retire(std::move(old));
}

Task<> TIResettableSetcPipe::ResetAsync() { return ResetCore().second; }

}  // namespace ZelXDK::SeTC::IPC
