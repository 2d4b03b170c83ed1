#pragma once
// The window host's windows as models: task dialogs and progress windows with
// every rule of the services, drawn by views (Qt in the program, scripted in
// tests); the window table and the id counter; the three service mappers.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "windowhost/ZWH.UI.Internals.h"

namespace ZWH::UI {

using namespace ZWH::UI::Internals;

// Standard button numbers of the options, and the modal results they close with.
enum TCommonButton : std::uint8_t { tcbOk = 0, tcbYes, tcbNo, tcbCancel, tcbRetry, tcbClose };
int ModalResultOf(TCommonButton b);  // 1 OK, 6 Yes, 7 No, 2 Cancel, 4 Retry, 8 Close
enum TTaskFlag : std::uint8_t { tfEnableHyperlinks = 0, tfAllowDialogCancellation = 3, tfExpandedByDefault = 7,
                                tfVerificationFlagChecked = 8, tfCallbackTimer = 11 };

// Yes/No question owned by a window: (text, caption) → answered Yes.
using CAskYesNo = std::function<bool(const std::string& text, const std::string& caption)>;

class TZwhTaskDialog;
class TWProgress;

// What shows a window. Views call back into their model; they never decide.
class ITaskDialogView {
public:
    virtual ~ITaskDialogView() = default;
    // Modal: returns once the model let the dialog close (its modal result), 0 when it could not show.
    virtual int ShowModal(TZwhTaskDialog& dialog, const std::string& ownerCaption) = 0;
    // The dialog's content changed while it may be on screen.
    virtual void Refresh(TZwhTaskDialog& dialog) = 0;
    // Ends a modal loop of ShowModal that is running: it returns 0.
    virtual void EndModal(TZwhTaskDialog& dialog) = 0;
};
class IProgressView {
public:
    virtual ~IProgressView() = default;
    virtual void Show(TWProgress& window) = 0;
    virtual void Refresh(TWProgress& window) = 0;
    virtual void Flash(TWProgress& window) = 0;
    // Closes the window (after the model allowed it); the view then tells the host it is gone.
    virtual void Close(TWProgress& window) = 0;
};
class IViewFactory {
public:
    virtual ~IViewFactory() = default;
    virtual std::unique_ptr<ITaskDialogView> NewDialogView() = 0;
    virtual std::unique_ptr<IProgressView> NewProgressView() = 0;
};

class TZwhTaskDialog {
public:
    struct Button {
        std::uint32_t EventId = 0;
        std::string Caption, Description;
        int ModalResult = 0;  // a given one, else 100 + running number
        bool CloseOnClick = false;
    };
    std::uint32_t WndId = 0;
    TRZwhUIDialogCallbackService CallbackService;
    std::vector<Button> Buttons;
    std::set<std::uint8_t> CommonButtons;  // 0..7 kept, 0..5 shown
    std::uint8_t DefaultButton = 0;
    std::string Caption, ExpandButtonCaption, ExpandedText, FooterText, Content, MainInstruction, VerificationText;
    std::set<std::uint8_t> Flags;
    std::uint8_t FooterIcon = 0, MainIcon = 0;
    std::unique_ptr<ITaskDialogView> View;
    // Shown modally now: a free waits until the modal loop has returned.
    bool Modal = false;
    bool FreePending = false;

    void ApplyOptions(const ZwhUIDialogOptions& o);
    bool Has(TTaskFlag f) const { return Flags.count(f) != 0; }
    // A button of the dialog was pressed (a custom one by its modal result, a
    // standard one by its modal result). Returns the modal result when the dialog may close.
    std::optional<int> ButtonClicked(int pressed, const CAskYesNo& ask);
    void HyperlinkClicked(const std::string& href);
    void Expanded(bool isExpanded);
    void VerificationClicked(bool checked);

private:
    int _nextButtonNumber = 100;
};

class TWProgress {
public:
    enum class TBarStyle { Marquee, Normal };
    enum class TBarState { Normal, Paused, Error };
    enum class TTaskbarState { Indeterminate, Normal, Paused, Error, None };
    struct Row {
        std::string Caption;
        int Severity;
    };
    std::uint32_t WndId = 0;
    std::string Caption, Status = "Inizializzazione...", ButtonCaption = "A&nnulla", IconResource;
    bool ButtonDefault = false, StatusVisible = true, BarVisible = true;
    TBarStyle BarStyle = TBarStyle::Marquee;
    TBarState BarState = TBarState::Normal;
    int BarPosition = 0, TaskbarValue = 0;
    TTaskbarState TaskbarState = TTaskbarState::Indeterminate;
    std::vector<Row> Rows;
    bool Finished = false, InBackground = false;
    int AutoCloseThreshold = 0;
    TRZwhUIProgressCallbackService CallbackService;
    std::unique_ptr<IProgressView> View;

    bool HasEntryAtLeast(int level) const;
    void NotifyLogEntry(const ZwhUIProgressLogEntry& entry);
    void NotifyProgress(std::optional<float> value);
    void NotifyCompletion();
    // Whether the window may close now; otherwise the user is asked whether the
    // parent should stop (Canceled is sent on Yes, without waiting).
    bool CloseQuery(bool pipeClosed, const CAskYesNo& ask);
};

// Windows of a run, by id; touched only on the main thread. Ids come from one
// counter and are never given twice.
class TWindowTable {
public:
    std::uint32_t NextId() { return ++_lastId; }
    void Put(std::uint32_t id, std::unique_ptr<TZwhTaskDialog> d) { _dialogs[id] = std::move(d); }
    void Put(std::uint32_t id, std::unique_ptr<TWProgress> p);
    // A dialog already freed while it was modal counts as gone.
    TZwhTaskDialog& Dialog(std::uint32_t id);      // raises when not a dialog
    TWProgress& Progress(std::uint32_t id);        // raises when not a progress window
    bool HasProgress(std::uint32_t id) const { return _progress.count(id) != 0; }
    bool HasDialog(std::uint32_t id) const;
    // The caption of the window under id, when there is one.
    std::optional<std::string> CaptionOf(std::uint32_t id) const;
    // A dialog shown modally is not destroyed under its modal loop: the loop is
    // ended and the dialog goes once ShowModal has returned (ModalEnded).
    bool FreeDialog(std::uint32_t id);
    void ModalEnded(std::uint32_t id);
    void RemoveProgress(std::uint32_t id);
    int OpenWindowCount() const { return _openWindows.load(); }

private:
    std::atomic<std::uint32_t> _lastId{0};
    std::atomic<int> _openWindows{0};
    std::map<std::uint32_t, std::unique_ptr<TZwhTaskDialog>> _dialogs;
    std::map<std::uint32_t, std::unique_ptr<TWProgress>> _progress;
};

// Runs window work on the main thread and waits for it.
using CSynchronize = std::function<void(const std::function<void()>&)>;

struct THost {
    TWindowTable Windows;
    std::shared_ptr<IViewFactory> Views;
    CSynchronize Synchronize;
    std::function<bool()> PipeClosed;
};

class TIZwhUIDialogServiceMapper final : public IZwhUIDialogService {
public:
    explicit TIZwhUIDialogServiceMapper(THost& host) : _host(host) {}
    std::uint32_t OnCreateDialogWnd(const ISetcTransactionContextPtr& ctx, const std::shared_ptr<ZwhUIDialogOptions>& options) override;
    void OnUpdateDialogWnd(const ISetcTransactionContextPtr& ctx, std::uint32_t wndId, const std::shared_ptr<ZwhUIDialogOptions>& options) override;
    std::uint8_t OnShowDialogWnd(const ISetcTransactionContextPtr& ctx, std::uint32_t wndId, std::optional<std::uint32_t> parentWndId) override;
    bool OnFreeDialogWnd(const ISetcTransactionContextPtr& ctx, std::uint32_t wndId) override;

private:
    THost& _host;
};

class TIZwhUIProgressServiceMapper final : public IZwhUIProgressService {
public:
    explicit TIZwhUIProgressServiceMapper(THost& host) : _host(host) {}
    std::uint32_t OnCreateProgressWnd(const ISetcTransactionContextPtr& ctx, const std::shared_ptr<ZwhUIProgressOptions>& options) override;
    void OnFinalizeProgressWnd(const ISetcTransactionContextPtr& ctx, std::uint32_t wndId) override;
    void OnAddProgressLogEntry(const ISetcTransactionContextPtr& ctx, std::uint32_t wndId, const std::shared_ptr<ZwhUIProgressLogEntry>& entry) override;
    void OnSetProgressStatus(const ISetcTransactionContextPtr& ctx, std::uint32_t wndId, const std::string& status, std::optional<float> percent) override;
    // A progress view that closed: the window leaves the table.
    void Closed(std::uint32_t wndId);

private:
    THost& _host;
};

class TIZwhCryptServiceMapper final : public IZwhCryptService {
public:
    std::string OnEncode(const ISetcTransactionContextPtr& ctx, const std::string& key, const std::string& plain) override;
    std::string OnDecode(const ISetcTransactionContextPtr& ctx, const std::string& key, const std::string& encodedText) override;
};

}  // namespace ZWH::UI
