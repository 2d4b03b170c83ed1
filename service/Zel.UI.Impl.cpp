/*
 * Runs a command's handler and gives it a controller through which to act on the command. Both
 * controllers change the flag through BeginInvokeOnMainThread: the sync one calls the function in
 * place, the async one queues it on the main loop. Execute checks the flag and picks the path;
 * ExecuteSync and ExecuteAsync, called directly, do not check it. Both need the command to be
 * owned by a shared_ptr, because they call shared_from_this.
 */
#include "service/Zel.UI.h"

#include "libs/svcframework/core/Zel.Core.Impl.h"

namespace Zel::UI {

namespace {

class TIZelUICommandControllerBase : public Core::TIZelBase, public IZelUICommandController {
public:
    explicit TIZelUICommandControllerBase(std::shared_ptr<IZelUICommandW> cmd) : _cmd(std::move(cmd)) {}
    IZelUICommandPtr GetCommand() const override { return _cmd; }
    bool GetCanExecute() const override { return _cmd->GetCanExecute(); }
    void SetCanExecute(bool value) override {
        // The lambda holds its own reference, so the command outlives the wait in the queue. Until
        // the loop has run it, GetCanExecute still gives the old value.
        BeginInvokeOnMainThread([cmd = _cmd, value] { cmd->SetCanExecute(value); });
    }

protected:
    std::shared_ptr<IZelUICommandW> _cmd;
};

class TIZelUICommandSyncController final : public TIZelUICommandControllerBase {
public:
    using TIZelUICommandControllerBase::TIZelUICommandControllerBase;
    void BeginInvokeOnMainThread(std::function<void()> proc) override { proc(); }
    void Sync() override {}
};

class TIZelUICommandAsyncController final : public TIZelUICommandControllerBase {
public:
    TIZelUICommandAsyncController(std::shared_ptr<IZelUICommandW> cmd, ZelSvc::App::IZelSvcMainLoopPtr loop)
        : TIZelUICommandControllerBase(std::move(cmd)), _loop(std::move(loop)) {}
    void BeginInvokeOnMainThread(std::function<void()> proc) override { _loop->Queue(std::move(proc)); }
    void Sync() override { _loop->Sync([] {}); }

private:
    ZelSvc::App::IZelSvcMainLoopPtr _loop;
};

}  // namespace

TIZelUICommand::TIZelUICommand(TEZelUICommandAffinity affinity, Core::CZelProc<IZelUICommandControllerPtr> handler,
                               ZelSvc::App::IZelSvcMainLoopPtr mainLoop)
    : _async(affinity == TEZelUICommandAffinity::caAsync),
      _onCanExecute(Core::Impl::TIZelEvent<Core::CZelProc<bool>>::Create()), _onExecute(std::move(handler)),
      _mainLoop(std::move(mainLoop)) {}

bool TIZelUICommand::GetCanExecute() const {
    std::lock_guard lock(_cs);
    return _canExecute;
}

void TIZelUICommand::SetCanExecute(bool value) {
    {
        std::lock_guard lock(_cs);
        _canExecute = value;
    }
    // Fired after the lock is released: _cs is not recursive, so a subscriber calling
    // GetCanExecute on this thread would otherwise deadlock. It fires even when the value is
    // unchanged.
    _onCanExecute->Fire([value](const Core::CZelProc<bool>& handler) { handler(value); });
}

void TIZelUICommand::Execute() {
    if (!GetCanExecute()) return;
    if (_async)
        ExecuteAsync();
    else
        ExecuteSync();
}

void TIZelUICommand::ExecuteSync() {
    auto controller = std::make_shared<TIZelUICommandSyncController>(
        std::static_pointer_cast<IZelUICommandW>(shared_from_this()));
    _onExecute(controller);
}

Core::TRZelAsync TIZelUICommand::ExecuteAsync() {
    auto controller = std::make_shared<TIZelUICommandAsyncController>(
        std::static_pointer_cast<IZelUICommandW>(shared_from_this()), _mainLoop);
    auto handler = _onExecute;
    return Core::TRZelAsync::Run([controller, handler](std::stop_token) {
        handler(controller);
        // Keeps the task from finishing before the main loop has run what the handler posted.
        controller->Sync();
    });
}

TIZelUICommandBase::TIZelUICommandBase(TEZelUICommandAffinity affinity, ZelSvc::App::IZelSvcMainLoopPtr mainLoop)
    : TIZelUICommand(affinity, nullptr, std::move(mainLoop)) {
    // A plain this is enough, since the controller passed in keeps the command alive during the
    // call. Capturing a shared_ptr to itself would stop the command from ever being freed.
    _onExecute = [this](IZelUICommandControllerPtr controller) { OnExecute(controller); };
}

}  // namespace Zel::UI
