#pragma once
// A pipe to a child program that hides the child's end: one current pipe, a new
// child started when it is found closed, a request sent once more when its pipe
// closed under it, restarts bounded by a policy.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "libs/foundation/setc/ZelXDK.SeTC.IPC.h"

namespace ZelXDK::SeTC::IPC {

// (attempt from 0 within one restart loop, the failure that caused it or empty) → try.
using CResetPolicy = std::function<bool(int attempt, const TRException& failure)>;
// With a failure attempts 0, 1 and 2; without one attempt 0 only.
bool DefaultResetPolicy(int attempt, const TRException& failure);

class TIResettableSetcPipe : public ISetcPipeWriter, public std::enable_shared_from_this<TIResettableSetcPipe> {
public:
    using CPipeFactory = std::function<ISetcPipePtr()>;
    // A null factory raises EArgumentNilException "pipeFactory"; a null policy is the default one.
    // One start is tried at once; its failure is kept for the first send.
    static std::shared_ptr<TIResettableSetcPipe> Create(CPipeFactory pipeFactory, CResetPolicy resetPolicy = nullptr);
    ~TIResettableSetcPipe() override = default;

    std::string GetName() const override;
    Task<ISetcPayloadPtr> SendAsync(const ISetcRequestPtr& request, const CancellationToken& ct = {}) override;
    // autoReset: a live pipe (restarted when needed) or an exception; else the current one, maybe empty or closed.
    ISetcPipePtr GetCurrent(bool autoReset = false);
    // Ends it: no pipe can be made afterwards.
    Task<> CloseAsync();
    // Starts a new child now; the task is the replaced pipe's close.
    Task<> ResetAsync();

protected:
    TIResettableSetcPipe(CPipeFactory pipeFactory, CResetPolicy resetPolicy);
    virtual std::string ClassName() const { return "TIResettableSetcPipe"; }
    // The one start tried at construction; its failure waits for the first send.
    void StartFirst();

private:
    ISetcPipePtr CreatePipe();
    static Task<> Retire(ISetcPipePtr old);
    std::pair<ISetcPipePtr, Task<>> ResetCore();
    ISetcPipePtr EnsureAlive(TRException failure);
    Task<ISetcPayloadPtr> SendAsyncCore(const ISetcRequestPtr& request, const CancellationToken& ct);

    mutable std::mutex _lock;  // guards the two slots; never held while a child starts
    ISetcPipePtr _current;
    CPipeFactory _factory;
    CResetPolicy _policy;
};

// Every restart starts a new child with the same options.
class TIResettableParentProcessSetcPipe final : public TIResettableSetcPipe {
public:
    static std::shared_ptr<TIResettableParentProcessSetcPipe> Create(IParentProcessSetcPipeOptionsPtr options,
                                                                       CResetPolicy resetPolicy = nullptr);

protected:
    std::string ClassName() const override { return "TIResettableParentProcessSetcPipe"; }

private:
    using TIResettableSetcPipe::TIResettableSetcPipe;
};

}  // namespace ZelXDK::SeTC::IPC
