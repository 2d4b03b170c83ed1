#pragma once
// User actions as command objects: a can-execute flag with its change event,
// and a handler run either on the caller's thread (blocking) or as a background
// task whose changes of window state reach the main thread in the order posted.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "libs/svcframework/core/Zel.Core.h"
#include "service/ZelSvc.MainLoop.h"

namespace Zel::UI {

class EZelUIException : public Core::EZelException {
public:
    using Core::EZelException::EZelException;
};

using TZelCanExecuteEvent = Core::IZelEvent<Core::CZelProc<bool>>;

class IZelUICommand {
public:
    virtual ~IZelUICommand() = default;
    virtual std::shared_ptr<TZelCanExecuteEvent> GetOnCanExecuteChanged() const = 0;
    virtual bool GetCanExecute() const = 0;
    virtual void Execute() = 0;
};
using IZelUICommandPtr = std::shared_ptr<IZelUICommand>;

class IZelUICommandW : public IZelUICommand {
public:
    virtual void SetCanExecute(bool value) = 0;
};

class IZelUICommandController {
public:
    virtual ~IZelUICommandController() = default;
    virtual IZelUICommandPtr GetCommand() const = 0;
    virtual bool GetCanExecute() const = 0;
    // Through BeginInvokeOnMainThread.
    virtual void SetCanExecute(bool value) = 0;
    virtual void BeginInvokeOnMainThread(std::function<void()> proc) = 0;
    // Waits until the main thread has run what was posted before.
    virtual void Sync() = 0;
};
using IZelUICommandControllerPtr = std::shared_ptr<IZelUICommandController>;

enum class TEZelUICommandAffinity : std::uint8_t { caBlocking = 0, caAsync = 1 };

class TIZelUICommand : public Core::TIZelBase,
                       public IZelUICommandW,
                       public std::enable_shared_from_this<TIZelUICommand> {
public:
    // The main loop is where an asynchronous handler's posts go.
    TIZelUICommand(TEZelUICommandAffinity affinity, Core::CZelProc<IZelUICommandControllerPtr> handler,
                   ZelSvc::App::IZelSvcMainLoopPtr mainLoop);
    std::shared_ptr<TZelCanExecuteEvent> GetOnCanExecuteChanged() const override { return _onCanExecute; }
    bool GetCanExecute() const override;
    void SetCanExecute(bool value) override;
    // Nothing when the flag is clear; an asynchronous handler is not waited for.
    void Execute() override;
    Core::TRZelAsync ExecuteAsync();
    void ExecuteSync();

protected:
    mutable std::mutex _cs;
    bool _async;
    bool _canExecute = true;
    std::shared_ptr<TZelCanExecuteEvent> _onCanExecute;
    Core::CZelProc<IZelUICommandControllerPtr> _onExecute;
    ZelSvc::App::IZelSvcMainLoopPtr _mainLoop;
};

// A command whose handler is its own OnExecute.
class TIZelUICommandBase : public TIZelUICommand {
public:
    TIZelUICommandBase(TEZelUICommandAffinity affinity, ZelSvc::App::IZelSvcMainLoopPtr mainLoop);
    virtual void OnExecute(const IZelUICommandControllerPtr& controller) = 0;
};

}  // namespace Zel::UI
