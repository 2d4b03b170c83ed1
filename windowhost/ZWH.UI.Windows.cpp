/*
 * Keeps the state of task dialogs and progress windows, and serves the requests that create,
 * change, show and free them. Window handlers do their work inside the host's Synchronize, look
 * the window up by id in TWindowTable, change its state and then have its view, if there is one,
 * redraw from that state. User actions go the other way, from the dialog or progress object to the
 * parent through its callback service. A dialog shown modally outlives a free request until its
 * modal loop has ended. The cipher handlers at the end touch no window.
 */
#include "windowhost/ZWH.UI.Windows.h"

#include <cmath>

#include "libs/foundation/core/ZelXDK.Crypto.h"
#include "platform/core/Format.h"

namespace ZWH::UI {

using ZelXDK::SysUtils::EArgumentNilException;
using ZelXDK::SysUtils::EInvalidOperation;

// Translates the enum into the standard Windows dialog ids, for example 6 for Yes and 2 for
// Cancel. The enum's own order does not follow these numbers, so a cast would not do.
int ModalResultOf(TCommonButton b) {
    switch (b) {
        case tcbOk: return 1;
        case tcbYes: return 6;
        case tcbNo: return 7;
        case tcbCancel: return 2;
        case tcbRetry: return 4;
        case tcbClose: return 8;
    }
    return 0;
}

// ---- task dialog ----------------------------------------------------------------------

void TZwhTaskDialog::ApplyOptions(const ZwhUIDialogOptions& o) {
    // The old buttons go first because an update brings the complete list; without this each
    // update would append its buttons to the earlier ones.
    Buttons.clear();
    for (const auto& b : o.Buttons) {
        Button nb;
        nb.EventId = b.EventId;
        // Whether a click closes the dialog depends on a result having been sent, not on its
        // value, and has to be kept here because the number below is filled in either way.
        nb.CloseOnClick = b.ModalResult.has_value();
        nb.Description = b.Description;
        // The running number goes on across updates, as the dialog's own numbering does.
        nb.ModalResult = b.ModalResult ? *b.ModalResult : _nextButtonNumber;
        // Counts up for buttons with a result of their own too. Starting from 100, three buttons
        // of which the second brings result 2 get 100, 2 and 102.
        ++_nextButtonNumber;
        nb.Caption = b.Caption;
        Buttons.push_back(std::move(nb));
    }
    Caption = o.Title;
    CommonButtons.clear();
    for (auto n : o.CommonButtons)
        if (n <= 7) CommonButtons.insert(n);
    DefaultButton = o.DefaultButton;
    ExpandButtonCaption = o.ExpandButtonCaption;
    ExpandedText = o.ExpandedText;
    // This also drops the check mark recorded by VerificationClicked, so after an update the box
    // follows the flags that came with it.
    Flags.clear();
    for (auto n : o.Flags)
        if (n <= 16) Flags.insert(n);
    FooterIcon = o.FooterIcon;
    FooterText = o.FooterText;
    MainIcon = o.MainIcon;
    Content = o.Content;
    MainInstruction = o.MainInstruction;
    VerificationText = o.VerificationText;
    // Has to come after the clear and the copy above, or an update would lose the flag.
    Flags.insert(tfCallbackTimer);
    // During creation the view is not yet assigned, so only later updates cause a redraw here.
    if (View) View->Refresh(*this);
}

// Decides what a click does. An empty result keeps the dialog open; a number closes it with that
// result. The parent first hears of the click, if a custom button was hit, and is then asked for a
// closing question. For a custom button without a result, numbered 100, pressing it reports its
// EventId and returns empty, with no closing question sent.
std::optional<int> TZwhTaskDialog::ButtonClicked(int pressed, const CAskYesNo& ask) {
    bool mayClose = true;
    int result = pressed;
    // A custom button whose number equals a standard one's wins: the first such button.
    for (const auto& b : Buttons) {
        if (b.ModalResult != pressed) continue;
        try {
            CallbackService.ButtonClickedAsync(WndId, b.EventId).Wait();
        } catch (...) {
            // The parent's failure does not change what the click does.
        }
        // Set outside the try block, so it takes effect even if the callback threw. A standard
        // button matches no entry and keeps the initial true.
        mayClose = b.CloseOnClick;
        result = b.ModalResult;
        break;
    }
    if (!mayClose) return std::nullopt;
    std::string question;
    try {
        question = CallbackService.ClosingPromptAsync(WndId, static_cast<std::uint8_t>(result)).Wait();
    } catch (...) {
        // Without the parent's word the dialog closes as the user asked.
        question.clear();
    }
    // With a question pending, closing needs a yes. If no ask function was given, the question
    // counts as refused and the dialog stays open.
    if (!question.empty() && !(ask && ask(question, Caption))) return std::nullopt;
    return result;
}

// Waits for the parent to finish, but a failed callback is swallowed so that it does not reach the
// view's event handling.
void TZwhTaskDialog::HyperlinkClicked(const std::string& href) {
    try {
        CallbackService.HyperlinkClickedAsync(WndId, href).Wait();
    } catch (...) {
    }
}
void TZwhTaskDialog::Expanded(bool isExpanded) {
    try {
        CallbackService.ExpandedAsync(WndId, isExpanded).Wait();
    } catch (...) {
    }
}
void TZwhTaskDialog::VerificationClicked(bool checked) {
    // The flag is changed before the parent is told, so the dialog's own state is right even when
    // the callback fails.
    if (checked)
        Flags.insert(tfVerificationFlagChecked);
    else
        Flags.erase(tfVerificationFlagChecked);
    try {
        CallbackService.VerificationCheckedAsync(WndId, checked).Wait();
    } catch (...) {
    }
}

// ---- progress window ---------------------------------------------------------------------

bool TWProgress::HasEntryAtLeast(int level) const {
    // The level itself counts as reached. Without rows the answer is false for any level, even 0,
    // which is why an empty log does not hold a finished window open.
    for (const auto& r : Rows)
        if (r.Severity >= level) return true;
    return false;
}

void TWProgress::NotifyLogEntry(const ZwhUIProgressLogEntry& entry) {
    // The row is stored before the redraw so that the view finds it. The bar state is not touched:
    // a warning shows on the bar only at the next NotifyProgress with a value.
    Rows.push_back({entry.Caption, entry.Severity});
    if (View) {
        View->Refresh(*this);
        // Only a window marked as running in the background calls for attention this way.
        if (InBackground) View->Flash(*this);
    }
}

void TWProgress::NotifyProgress(std::optional<float> value) {
    if (value) {
        // Turns the fraction into whole percent: 0.125 gives 12.5 and so 12, while 0.375 gives
        // 37.5 and so 38.
        BarPosition = static_cast<int>(std::nearbyint(static_cast<double>(*value) * 100.0));  // halves to even
        // The taskbar value is kept at 1 or more, so at 0.0 the bar stands at 0 and the taskbar at
        // 1.
        TaskbarValue = BarPosition < 1 ? 1 : BarPosition;
        BarStyle = TBarStyle::Normal;
        // Looked up again on each value, so one row of severity 3 or more keeps the bar paused for
        // all later values.
        const bool warned = HasEntryAtLeast(3);
        BarState = warned ? TBarState::Paused : TBarState::Normal;
        TaskbarState = warned ? TTaskbarState::Paused : TTaskbarState::Normal;
    } else {
        // BarPosition and BarState keep their last values here; the next call with a value sets
        // them again.
        BarStyle = TBarStyle::Marquee;
        TaskbarState = TTaskbarState::Indeterminate;
    }
    if (View) View->Refresh(*this);
}

void TWProgress::NotifyCompletion() {
    // From here on CloseQuery lets the window go without asking, so this must be set before the
    // view is told to close below.
    Finished = true;
    ButtonDefault = true;
    ButtonCaption = "&Chiudi";
    BarVisible = false;
    StatusVisible = false;
    // Errors start at 4, one above the level that pauses the bar. A log whose highest severity is
    // 3 therefore ends with no taskbar state.
    if (HasEntryAtLeast(4)) {
        BarState = TBarState::Error;
        TaskbarState = TTaskbarState::Error;
    } else {
        TaskbarState = TTaskbarState::None;
    }
    if (View) View->Refresh(*this);
    // Comes last, after the redraw, as closing may end the life of this window. With a threshold
    // of 3, rows of 1 and 2 close it, while a row of 3 leaves it open for the user to read.
    if (!HasEntryAtLeast(AutoCloseThreshold) && View) View->Close(*this);
}

// Says whether the window may close now. While work is running the answer is false even after the
// user's yes: that only sends the cancel request, and the window waits for the parent to finish. A
// closed pipe gives true, since nobody is left to finalize it.
bool TWProgress::CloseQuery(bool pipeClosed, const CAskYesNo& ask) {
    if (Finished || pipeClosed) return true;
    if (ask && ask("Interrompere l'operazione di sincronizzazione?", Caption) && !CallbackService.Empty()) {
        try {
            CallbackService.CanceledAsync(WndId);  // not waited for
        } catch (...) {
        }
    }
    return false;
}

// ---- window table --------------------------------------------------------------------------

void TWindowTable::Put(std::uint32_t id, std::unique_ptr<TWProgress> p) {
    // Expects an id not yet in the table: replacing an entry would still raise the count, while
    // RemoveProgress lowers it once per id.
    _progress[id] = std::move(p);
    ++_openWindows;
}

// A dialog waiting to be freed is still in the map but counts as gone, the same view that Dialog
// and FreeDialog take.
bool TWindowTable::HasDialog(std::uint32_t id) const {
    auto it = _dialogs.find(id);
    return it != _dialogs.end() && !it->second->FreePending;
}

// Never returns a missing window: an unknown id or one waiting to be freed throws. The reference
// is good only until the entry is erased.
TZwhTaskDialog& TWindowTable::Dialog(std::uint32_t id) {
    auto it = _dialogs.find(id);
    if (it == _dialogs.end() || it->second->FreePending)
        throw EInvalidOperation(zel::Format("Nessuna finestra di dialogo con id %d.", {static_cast<int>(id)}));
    return *it->second;
}

TWProgress& TWindowTable::Progress(std::uint32_t id) {
    auto it = _progress.find(id);
    if (it == _progress.end())
        throw EInvalidOperation(zel::Format("Nessuna finestra di avanzamento con id %d.", {static_cast<int>(id)}));
    return *it->second;
}

// Dialogs are searched first. Unlike HasDialog, this also finds a dialog that is waiting to be
// freed. An empty string means a window without a title, and no value means no such window.
std::optional<std::string> TWindowTable::CaptionOf(std::uint32_t id) const {
    if (auto it = _dialogs.find(id); it != _dialogs.end()) return it->second->Caption;
    if (auto it = _progress.find(id); it != _progress.end()) return it->second->Caption;
    return std::nullopt;
}

// Frees at once if the dialog is not being shown. Otherwise ShowModal is still working with the
// object, so it is only marked and told to end, and ModalEnded erases it later. A second call in
// between returns false.
bool TWindowTable::FreeDialog(std::uint32_t id) {
    auto it = _dialogs.find(id);
    if (it == _dialogs.end() || it->second->FreePending) return false;
    TZwhTaskDialog& d = *it->second;
    if (!d.Modal) {
        _dialogs.erase(it);
        return true;
    }
    // Marked before EndModal so that ModalEnded sees it whenever the loop ends. The dialog should
    // not be used after that call, because it may be erased by then.
    d.FreePending = true;
    if (d.View) d.View->EndModal(d);
    return true;
}

// Second half of a free request: clears the modal mark, then erases the dialog if it was freed
// meanwhile. One that merely closed stays in the table and can be shown again.
void TWindowTable::ModalEnded(std::uint32_t id) {
    auto it = _dialogs.find(id);
    if (it == _dialogs.end()) return;
    it->second->Modal = false;
    if (it->second->FreePending) _dialogs.erase(it);
}

void TWindowTable::RemoveProgress(std::uint32_t id) {
    // The count drops only if an entry was really erased, so a repeated call for the same id
    // changes nothing.
    if (_progress.erase(id) != 0) --_openWindows;
}

// ---- services --------------------------------------------------------------------------------

namespace {
// Without a context the writer has no pipe, and the window is still created.
TRSetcPipeWriter WriterOf(const ISetcTransactionContextPtr& ctx) {
    return ctx ? TRSetcPipeWriter(ZelXDK::SeTC::ISetcPipeWriterPtr(ctx->GetPipe())) : TRSetcPipeWriter();
}
}  // namespace

std::uint32_t TIZwhUIDialogServiceMapper::OnCreateDialogWnd(const ISetcTransactionContextPtr& ctx,
                                                            const std::shared_ptr<ZwhUIDialogOptions>& options) {
    // Drawn before the synchronized part because the dialog stores it, the table uses it as key
    // and the caller gets it back.
    const std::uint32_t id = _host.Windows.NextId();
    _host.Synchronize([&] {
        if (!options) throw EArgumentNilException("options");
        auto d = std::make_unique<TZwhTaskDialog>();
        d->WndId = id;
        d->CallbackService = TRZwhUIDialogCallbackService(WriterOf(ctx));
        d->ApplyOptions(*options);
        // Assigned after ApplyOptions, so that the first fill does not redraw a dialog that is not
        // in the table yet.
        d->View = _host.Views->NewDialogView();
        _host.Windows.Put(id, std::move(d));
    });
    return id;
}

void TIZwhUIDialogServiceMapper::OnUpdateDialogWnd(const ISetcTransactionContextPtr&, std::uint32_t wndId,
                                                   const std::shared_ptr<ZwhUIDialogOptions>& options) {
    _host.Synchronize([&] {
        // The lookup comes first, so an unknown id is reported even when the options are missing
        // as well.
        auto& d = _host.Windows.Dialog(wndId);
        if (!options) throw EArgumentNilException("options");
        d.ApplyOptions(*options);
    });
}

std::uint8_t TIZwhUIDialogServiceMapper::OnShowDialogWnd(const ISetcTransactionContextPtr&, std::uint32_t wndId,
                                                         std::optional<std::uint32_t> parentWndId) {
    int result = 0;
    _host.Synchronize([&] {
        auto& d = _host.Windows.Dialog(wndId);
        // Stays empty when no parent was named or its id is not in the table; the dialog is shown
        // all the same.
        std::string owner;
        if (parentWndId)
            if (auto caption = _host.Windows.CaptionOf(*parentWndId)) {
                owner = *caption;
                // The borrowed title is stored in the dialog itself, so it remains until the next
                // update brings a Title.
                if (d.Caption.empty()) d.Caption = *caption;
            }
        // A dialog can be shown only once at a time. This must throw before the guard below
        // exists, or its destructor would clear the mark of the showing still in progress.
        if (d.Modal) throw EInvalidOperation(zel::Format("La finestra di dialogo %d è già mostrata.", {static_cast<int>(wndId)}));
        d.Modal = true;
        // Calls ModalEnded on every way out, also when ShowModal throws; otherwise the dialog
        // would stay marked as modal and a pending free would never complete. The destructor may
        // erase the dialog, so nothing after it may use the reference.
        struct TEnd {
            TWindowTable& table;
            std::uint32_t id;
            ~TEnd() { table.ModalEnded(id); }
        } end{_host.Windows, wndId};
        // Without a view there is nothing to wait for, and the call returns 0 at once.
        result = d.View ? d.View->ShowModal(d, owner) : 0;
    });
    return static_cast<std::uint8_t>(result);
}

bool TIZwhUIDialogServiceMapper::OnFreeDialogWnd(const ISetcTransactionContextPtr&, std::uint32_t wndId) {
    bool freed = false;
    // For a dialog on screen, true means that its end was requested, not that the object is
    // already gone.
    _host.Synchronize([&] { freed = _host.Windows.FreeDialog(wndId); });
    return freed;
}

std::uint32_t TIZwhUIProgressServiceMapper::OnCreateProgressWnd(const ISetcTransactionContextPtr& ctx,
                                                                const std::shared_ptr<ZwhUIProgressOptions>& options) {
    const std::uint32_t id = _host.Windows.NextId();
    _host.Synchronize([&] {
        if (!options) throw EArgumentNilException("options");
        auto p = std::make_unique<TWProgress>();
        p->WndId = id;
        p->IconResource = options->IconResource;
        p->CallbackService = TRZwhUIProgressCallbackService(WriterOf(ctx));
        p->Status = options->InitialStatus;
        p->Caption = options->Title;
        p->InBackground = options->InBackground;
        p->AutoCloseThreshold = options->AutoCloseBelowLevel;
        p->View = _host.Views->NewProgressView();
        // Kept because the move on the next line empties the smart pointer. The window is put in
        // the table before it is shown, so it can be found by id from the moment it is visible.
        auto* raw = p.get();
        _host.Windows.Put(id, std::move(p));
        if (raw->View) raw->View->Show(*raw);
    });
    return id;
}

void TIZwhUIProgressServiceMapper::OnFinalizeProgressWnd(const ISetcTransactionContextPtr&, std::uint32_t wndId) {
    _host.Synchronize([&] {
        // A dialog's id is an error, but an id found nowhere is passed over in silence, since the
        // user may already have closed the progress window.
        if (_host.Windows.HasDialog(wndId)) throw EInvalidOperation("La finestra non è una finestra di avanzamento.");
        if (_host.Windows.HasProgress(wndId)) _host.Windows.Progress(wndId).NotifyCompletion();
    });
}

void TIZwhUIProgressServiceMapper::OnAddProgressLogEntry(const ISetcTransactionContextPtr&, std::uint32_t wndId,
                                                         const std::shared_ptr<ZwhUIProgressLogEntry>& entry) {
    _host.Synchronize([&] {
        // Unlike finalizing, adding to a window that is no longer in the table throws.
        auto& p = _host.Windows.Progress(wndId);
        if (!entry) throw EArgumentNilException("entry");
        p.NotifyLogEntry(*entry);
    });
}

void TIZwhUIProgressServiceMapper::OnSetProgressStatus(const ISetcTransactionContextPtr&, std::uint32_t wndId,
                                                       const std::string& status, std::optional<float> percent) {
    _host.Synchronize([&] {
        auto& p = _host.Windows.Progress(wndId);
        // Set before NotifyProgress, whose redraw then shows the new text and the new bar position
        // together.
        p.Status = status;
        p.NotifyProgress(percent);
    });
}

// Taking the entry out destroys the progress object, so the caller must not use it afterwards.
void TIZwhUIProgressServiceMapper::Closed(std::uint32_t wndId) { _host.Windows.RemoveProgress(wndId); }

std::string TIZwhCryptServiceMapper::OnEncode(const ISetcTransactionContextPtr&, const std::string& key,
                                              const std::string& plain) {
    // Runs without Synchronize because it works only on its arguments and a cipher object made for
    // this one call.
    return ZelXDK::Crypto::TRZel4Crypto(key).Encrypt(plain);
}

std::string TIZwhCryptServiceMapper::OnDecode(const ISetcTransactionContextPtr&, const std::string& key,
                                              const std::string& encodedText) {
    // Needs the same key that the text was encoded with, as no key is remembered between calls.
    return ZelXDK::Crypto::TRZel4Crypto(key).Decrypt(encodedText);
}

}  // namespace ZWH::UI
