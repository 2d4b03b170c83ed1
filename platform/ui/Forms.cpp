/*
 * Runs the life of a window, from creation and placing through showing, focus and keys to closing
 * and freeing, together with the screen and application objects that forms depend on. Forms
 * register themselves with the current application's screen, so an application must exist before
 * the first form is built. Showing, closing and key input change the form's own state first and
 * then fire its events. Freeing is deferred: a released form is hidden and queued, and the
 * application deletes it after a batch of posted work, once no handler that pumped messages is
 * still running and the form's modal loop has ended.
 */
#include "platform/core/ScopeGuard.h"
#include "platform/ui/Forms.h"

#include <algorithm>
#include <utility>

#include "platform/ui/ActnList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Headless.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace zel::ui {

namespace {
// Set by the TApplication constructor and cleared at the very end of its destructor, so forms
// destroyed by the application can still reach it.
TApplication* gCurrent = nullptr;

// The character a key gives when typed, for headless key presses.
char32_t KeyChar(Word key, TShiftState shift) {
    // With Ctrl or Alt down a key types nothing: the 0 makes PressKey skip the key press stage
    // altogether.
    if (shift.Contains(ssCtrl) || shift.Contains(ssAlt)) return 0;
    switch (key) {
        case VK_RETURN: return U'\r';
        case VK_ESCAPE: return 0x1B;
        case VK_BACK: return 0x08;
        case VK_SPACE: return U' ';
        case VK_TAB: return U'\t';
        default: break;
    }
    // Letter key codes equal the capitals, so without Shift adding 32 gives the small letter: 'A'
    // is 65 and becomes 97, 'a'.
    if (key >= 'A' && key <= 'Z') return shift.Contains(ssShift) ? key : key + 32;
    if (key >= '0' && key <= '9') return key;
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return U'0' + (key - VK_NUMPAD0);
    return 0;
}

// Turns UTF-8 into code points. A byte that cannot start a sequence, or a sequence cut off by the
// end of the text, throws std::invalid_argument; empty text gives an empty result.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte give the sequence length: 110 means 2 bytes, 1110 means
        // 3, 11110 means 4. Anything else from 0x80 up gives 0 and is refused below.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) throw std::invalid_argument("invalid UTF-8 text");
        // Masks off the length bits, then each following byte adds six bits. For C3 A9, n is 2, so
        // 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9, 'é'.
        char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += cp;
        i += static_cast<std::size_t>(n);
    }
    return out;
}

// Appends the tab stops below w in focus order, each control before its own children. Controls
// that are hidden or disabled are not filtered here; FindNextControl does that with CanFocus.
void CollectTabStops(const TWinControl* w, std::vector<TWinControl*>& out) {
    std::vector<TWinControl*> kids;
    for (TControl* c : w->ControlList())
        if (auto* k = dynamic_cast<TWinControl*>(c)) kids.push_back(k);
    // Tab orders count only among siblings, so each level is sorted by itself. The stable sort
    // leaves equal values in control list order.
    std::stable_sort(kids.begin(), kids.end(), [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (TWinControl* k : kids) {
        if (k->TabStop()) out.push_back(k);
        // Goes into the child even when it is no tab stop itself, so a plain container does not
        // hide the stops inside it.
        CollectTabStops(k, out);
    }
}

// Depth-first search in control list order for the default button, or for the cancel button when
// wantDefault is false. One that is hidden or disabled is passed over and the search goes on, so
// the result can be null.
TButton* FindButton(const TWinControl* w, bool wantDefault) {
    for (TControl* c : w->ControlList()) {
        if (auto* b = dynamic_cast<TButton*>(c)) {
            if ((wantDefault ? b->Default() : b->Cancel()) && b->Showing() && b->EffectiveEnabled()) return b;
        }
        if (auto* k = dynamic_cast<TWinControl*>(c))
            if (TButton* b = FindButton(k, wantDefault)) return b;
    }
    return nullptr;
}
}  // namespace

// ---------------------------------------------------------------- TForm

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
    // Throws EInvalidOperation when there is no application, so a form cannot be built without
    // one.
    TApplication& app = Application();
    InitVisible(false);
    left_ = 0;
    top_ = 0;
    width_ = 320;
    height_ = 240;
    app.screen_.forms_.push_back(this);
    // Runs while only the TForm part exists: controls and handlers that a derived constructor adds
    // are not there yet.
    if (app.screen_.OnFormCreated) app.screen_.OnFormCreated(*this);
}

TForm::~TForm() {
    MarkDestroying();
    // Children and owned components go while the form is still registered; only afterwards do the
    // application and screen drop their pointers to it.
    DestroyControls();
    DestroyComponents();
    // Uses Current() and not Application(), because a form may outlive the application and
    // Application() would then throw out of a destructor.
    if (TApplication* app = TApplication::Current()) {
        std::erase(app->screen_.forms_, this);
        std::erase(app->released_, this);
        if (app->screen_.activeForm_ == this) app->screen_.activeForm_ = nullptr;
        if (app->mainForm_ == this) app->mainForm_ = nullptr;
    }
}

void TForm::AfterConstruction() {
    // Makes OnCreate fire at most once, even if this is called again.
    if (created_) return;
    created_ = true;
    if (OnCreate) OnCreate(this);
}

void TForm::BeforeDestruction() {
    if (OnDestroy) OnDestroy(this);
    TWinControl::BeforeDestruction();
}

void TForm::Notification(TComponent* c, TOperation op) {
    TWinControl::Notification(c, op);
    // SetMenu asked the menu for this notice; without it menu_ would dangle once the menu is freed
    // and IsShortCut would call into it.
    if (op == TOperation::opRemove && c == menu_) menu_ = nullptr;
}

void TForm::SetBorderStyle(TFormBorderStyle b) {
    if (b == borderStyle_) return;
    // Must be read before borderStyle_ changes, since the client size is the outer size less the
    // frame of the current style. A sizeable 320x240 form has a 304x201 client area; as bsDialog,
    // with a 6x29 frame, it becomes 310x230 outside.
    int cw = ClientWidth(), ch = ClientHeight();
    borderStyle_ = b;
    Changed(Prop::Style);
    // The client area keeps its size, as a style change on the old platform did.
    SetBounds(left_, top_, cw + FrameWidth(), ch + FrameHeight());
}

void TForm::SetMinWidth(int v) {
    minWidth_ = std::max(0, v);
    // Setting the present bounds again lets SetBounds raise a width that is now too small.
    // Lowering the minimum leaves the size as it is.
    SetBounds(left_, top_, width_, height_);
    Changed(Prop::Bounds);  // the backend keeps the window from going smaller
}

void TForm::SetMinHeight(int v) {
    minHeight_ = std::max(0, v);
    SetBounds(left_, top_, width_, height_);
    Changed(Prop::Bounds);
}

void TForm::SetBounds(int left, int top, int width, int height) {
    // All size changes made in this class come through here, so the minimum holds for centring,
    // maximizing and fitting too: with a minimum width of 400, a request for 320 gives 400.
    TWinControl::SetBounds(left, top, std::max(width, minWidth_), std::max(height, minHeight_));
}

int TForm::FrameWidth() const {
    switch (borderStyle_) {
        case bsNone: return 0;
        case bsSizeable: case bsSizeToolWin: return 16;
        default: return 6;
    }
}

int TForm::FrameHeight() const {
    switch (borderStyle_) {
        case bsNone: return 0;
        case bsSizeable: return 39;
        case bsToolWindow: case bsSizeToolWin: return 29;
        default: return 29;
    }
}

int TForm::ClientWidth() const { return std::max(0, width_ - FrameWidth()); }
int TForm::ClientHeight() const { return std::max(0, height_ - FrameHeight()); }

void TForm::SetMenu(TMainMenu* m) {
    // The old menu must stop notifying this form before the pointer is replaced. A null m just
    // removes the menu.
    if (menu_) menu_->RemoveFreeNotification(this);
    menu_ = m;
    if (m) m->FreeNotification(this);
    Changed(Prop::Menu);
}

void TForm::SetWindowState(TWindowState s) {
    if (s == windowState_) return;
    TWindowState old = windowState_;
    windowState_ = s;
    if (s == wsMaximized) {
        // Saved before SetBounds overwrites the bounds with the work area; going from maximized
        // back to normal returns to this rectangle.
        restoreBounds_ = BoundsRect();
        TRect wa = Application().Screen().WorkAreaRect();
        SetBounds(wa.Left, wa.Top, wa.Width(), wa.Height());
    } else if (old == wsMaximized && s == wsNormal && restoreBounds_.Width() > 0) {
        SetBounds(restoreBounds_.Left, restoreBounds_.Top, restoreBounds_.Width(), restoreBounds_.Height());
    }
    Changed(Prop::WindowState);
}

std::vector<TControl*> TForm::ControlsOutside() const {
    std::vector<TControl*> out;
    for (TControl* c : ControlList()) {
        // Aligned controls and those anchored right or bottom are left out, as their place follows
        // the form's edges and growing the form would not be the answer for them.
        if (!c->Visible() || c->Align() != alNone || (c->Anchors() & (akRight | akBottom))) continue;
        if (c->Left() + c->Width() > ClientWidth() || c->Top() + c->Height() > ClientHeight()) out.push_back(c);
    }
    return out;
}

void TForm::FitToControls() {
    constexpr int margin = 8;
    int w = ClientWidth(), h = ClientHeight();
    for (TControl* c : ControlsOutside()) {
        // Takes the furthest edge plus the margin. With a client width of 304, a control at left
        // 290 and 20 wide ends at 310, so the client width becomes 318. The form never shrinks
        // here, since w and h start from the present size.
        w = std::max(w, c->Left() + c->Width() + margin);
        h = std::max(h, c->Top() + c->Height() + margin);
    }
    if (w != ClientWidth() || h != ClientHeight()) SetClientSize(w, h);
}

void TForm::PlaceOnShow() {
    // Placing happens on the first show only, so a form hidden and shown again stays where it was.
    if (shownOnce_) return;
    shownOnce_ = true;
    // Comes before the centring below, which needs the final width and height. A maximized form
    // keeps the work area size.
    if (windowState_ != wsMaximized) FitToControls();
    TScreen& scr = Application().Screen();
    TForm* ref = nullptr;
    // A window laid out at the screen's corner is a dialog whose place was never
    // chosen: it opens centred, as the main window and embedded forms do not.
    const bool nessunPosto = position_ == poDesigned && left_ == 0 && top_ == 0 && !Parent() &&
                             Application().MainForm() && Application().MainForm() != this;
    switch (nessunPosto ? poScreenCenter : position_) {
        case poScreenCenter: case poDesktopCenter:
            // On a 1280x1024 screen a 320x240 form lands at left 480, top 392.
            SetBounds((scr.Width() - width_) / 2, (scr.Height() - height_) / 2, width_, height_);
            return;
        case poMainFormCenter: ref = Application().MainForm(); break;
        case poOwnerFormCenter: ref = dynamic_cast<TForm*>(Owner()); break;
        default: return;
    }
    // Falls back to the screen centre when there is no main form, when the owner is not a form, or
    // when the form would be centred on itself.
    if (!ref || ref == this) {
        SetBounds((scr.Width() - width_) / 2, (scr.Height() - height_) / 2, width_, height_);
        return;
    }
    SetBounds(ref->Left() + (ref->Width() - width_) / 2, ref->Top() + (ref->Height() - height_) / 2, width_, height_);
}

void TForm::SetVisible(bool v) {
    if (v == Visible()) return;
    // Placed before it becomes visible, so that the window does not first appear elsewhere and
    // then jump.
    if (v) PlaceOnShow();
    TWinControl::SetVisible(v);
    if (v) {
        if (OnShow) OnShow(this);
    } else {
        if (OnHide) OnHide(this);
        TScreen& scr = Application().Screen();
        if (scr.activeForm_ == this) {
            // Hiding the active form leaves no form active; no other form is picked in its place.
            // OnDeactivate comes after OnHide.
            scr.activeForm_ = nullptr;
            if (OnDeactivate) OnDeactivate(this);
        }
    }
}

void TForm::Show() {
    // Does nothing when the form is already visible, but the two calls after it still run, so Show
    // also brings forward an open form.
    SetVisible(true);
    BringToFront();
    Activate();
}

// Changes no field; it only sends the same change notice as SetWindowState.
void TForm::BringToFront() { Changed(Prop::WindowState); }

bool TForm::Active() const { return Application().Screen().activeForm_ == this; }

void TForm::Activate() {
    TScreen& scr = Application().Screen();
    if (scr.activeForm_ == this) return;
    TForm* old = scr.activeForm_;
    // Switched before either event fires, so the old form's OnDeactivate already sees the new form
    // as active.
    scr.activeForm_ = this;
    if (old && old->OnDeactivate) old->OnDeactivate(old);
    if (OnActivate) OnActivate(this);
}

void TForm::SetActiveControl(TWinControl* c) {
    if (c == activeControl_) return;
    // The focus may only go to a control whose parent form is this one; null is allowed and clears
    // the focus.
    if (c && c->ParentForm() != this) throw EInvalidOperation("The control is not on this form");
    TWinControl* old = activeControl_;
    // Set before DoExit so that an exit handler can call SetActiveControl itself. The checks after
    // DoExit and DoEnter notice such a nested change and leave the handler's choice in force.
    activeControl_ = c;
    if (old) old->DoExit();
    if (activeControl_ != c) return;  // OnExit moved the focus elsewhere
    if (c) {
        c->DoEnter();
        if (activeControl_ == c) c->Changed(Prop::Focus);
    }
}

void TForm::ForgetControl(TWinControl* c) {
    // Walks up from the focused control, so the focus is dropped when c is that control or any of
    // its containers. Other controls leave it alone.
    for (TWinControl* a = activeControl_; a; a = a->Parent())
        if (a == c) {
            activeControl_ = nullptr;
            return;
        }
}

bool TForm::CloseQuery() {
    bool can = true;
    if (OnCloseQuery) OnCloseQuery(this, can);
    return can;
}

void TForm::Close() {
    // A modal form is not closed here: the result goes through SetModalResult to CloseModal, which
    // asks OnCloseQuery and OnClose itself. Going on below would ask them twice.
    if (modal_) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    TApplication& app = Application();
    // For the main form any action but caNone ends the program, so caHide, caMinimize and caFree
    // make no difference there.
    if (app.MainForm() == this) {
        app.Terminate();
        return;
    }
    switch (action) {
        case caHide: Hide(); break;
        case caMinimize: SetWindowState(wsMinimized); break;
        case caFree: Release(); break;
        default: break;
    }
}

void TForm::SetModalResult(TModalResult r) {
    modalResult_ = r;
    // On a form that is not modal the value is only stored. On a modal one, any result but mrNone
    // tries to end the modal loop.
    if (modal_ && r != mrNone) CloseModal();
}

void TForm::CloseModal() {
    // Starts as caNone so that a refusal by CloseQuery and an OnClose that answers caNone take the
    // same way out: the result goes back to mrNone and the modal loop keeps running.
    TCloseAction action = caNone;
    if (CloseQuery()) {
        action = caHide;
        if (OnClose) OnClose(this, action);
    }
    if (action == caNone) {
        modalResult_ = mrNone;
        return;
    }
    // Only queues the form. FreeReleased passes over it while modal_ is set, so ShowModal can
    // still read its fields after the loop ends.
    if (action == caFree) Release();
    Application().ModalRunner().EndModal(*this);
}

TModalResult TForm::ShowModal() {
    // The form must be hidden, enabled and not already modal; ShowModal does the showing itself.
    if (Visible() || !Enabled() || modal_) throw EInvalidOperation("Cannot make a visible window modal");
    TApplication& app = Application();
    modalResult_ = mrNone;
    modal_ = true;
    // The windows under a modal one take no input, so a handler below that let
    // messages through cannot see its window closed: releases inside go as usual.
    const int pumpLevel = std::exchange(app.pumpLevel_, 0);
    // Restores both values on every way out, including an exception from Show or from the modal
    // loop. Otherwise the form would count as modal for good and the outer handler's pump level
    // would be lost.
    zel::ScopeGuard reset([this, &app, pumpLevel] {
        modal_ = false;
        app.pumpLevel_ = pumpLevel;
    });
    Show();
    app.ModalRunner().RunModal(*this);
    // Cleared before Hide, ahead of the guard, so that OnHide already finds the form no longer
    // modal.
    modal_ = false;
    Hide();
    if (releasing_ && app.loop_) app.loop_->Wake();  // its release waited for the loop to unwind
    return modalResult_;
}

void TForm::Release() {
    // Keeps a second Release from queueing the form again.
    if (releasing_) return;
    releasing_ = true;
    Hide();
    PostRelease();
}

void TForm::PostRelease() {
    TApplication& app = Application();
    app.released_.push_back(this);
    // Without an event loop nothing is woken: the form stays hidden in the list until someone
    // calls ProcessPosted or ProcessMessages.
    if (app.loop_) app.loop_->Wake();
}

THitTest TForm::HitTest(int, int) const { return htClient; }

// ---- keyboard

bool TForm::IsShortCut(Word key, TShiftState shift) {
    if (OnShortCut) {
        // The handler works on a copy: only setting it to 0 counts, and any other change is
        // dropped before the menu and the action lists are asked.
        Word k = key;
        OnShortCut(this, k, shift);
        if (k == 0) return true;
    }
    if (menu_ && menu_->IsShortCut(key, shift)) return true;
    for (TComponent* c : ComponentList())
        if (auto* al = dynamic_cast<TActionList*>(c))
            if (al->IsShortCut(key, shift)) return true;
    return false;
}

TWinControl* TForm::FindNextControl(TWinControl* from, bool forward) const {
    std::vector<TWinControl*> stops;
    CollectTabStops(this, stops);
    // Keeps `from` even when it can no longer take the focus, because its position is the starting
    // point for the search.
    std::erase_if(stops, [from](TWinControl* w) { return w != from && !w->CanFocus(); });
    if (stops.empty()) return nullptr;
    auto it = std::find(stops.begin(), stops.end(), from);
    if (it == stops.end()) return forward ? stops.front() : stops.back();
    std::size_t i = static_cast<std::size_t>(it - stops.begin());
    std::size_t n = stops.size();
    for (std::size_t step = 1; step <= n; ++step) {
        // Wraps round at both ends. With 3 stops and i = 0, one step back is (0 + 3 - 1) % 3 = 2,
        // the last one. If `from` is the only stop, the loop ends and null is returned.
        TWinControl* w = stops[forward ? (i + step) % n : (i + n - step % n) % n];
        if (w != from) return w;
    }
    return nullptr;
}

// The order is shortcuts, a control that holds the key, dialog keys, the form's OnKeyDown under
// KeyPreview, the control's OnKeyDown, then its KeyDown. Whoever sets key to 0 ends the chain. A
// null target stands for the form itself.
bool TForm::DispatchKeyDown(TWinControl* target, Word& key, TShiftState shift) {
    if (!target) target = this;
    if (key == 0) return true;
    if (IsShortCut(key, shift)) {
        key = 0;
        return true;
    }
    if (target != this && target->HoldsKey(key)) {
        target->KeyDown(key, shift);
        if (key == 0) return true;
    }
    // Dialog keys, unless the control wants the key itself.
    if (!target->WantsKey(key) && !shift.Contains(ssAlt)) {
        if (key == VK_TAB && !shift.Contains(ssCtrl)) {
            // With the form itself as target there is no starting control, so Tab goes to the
            // first stop and Shift+Tab to the last. Tab counts as taken even if nothing can
            // receive the focus.
            if (TWinControl* next = FindNextControl(target == this ? nullptr : target, !shift.Contains(ssShift)))
                next->SetFocus();
            key = 0;
            return true;
        }
        if (key == VK_RETURN && !shift.Contains(ssCtrl)) {
            // A focused button takes Enter ahead of the default button. If PerformClick returns
            // false, the key travels on to the handlers below.
            TButton* b = dynamic_cast<TButton*>(target);
            if (!b) b = FindButton(this, true);
            if (b && b->PerformClick()) {
                key = 0;
                return true;
            }
        }
        if (key == VK_ESCAPE && shift.Empty()) {
            if (TButton* b = FindButton(this, false); b && b->PerformClick()) {
                key = 0;
                return true;
            }
        }
    }
    // The check on target keeps the form's handler from running twice when the form itself is the
    // target.
    if (keyPreview_ && target != this && OnKeyDown) {
        OnKeyDown(this, key, shift);
        if (key == 0) return true;
    }
    if (target->OnKeyDown) {
        target->OnKeyDown(target, key, shift);
        if (key == 0) return true;
    }
    target->KeyDown(key, shift);
    // Esc that nothing takes (no control editing wants it, no cancel button, no key
    // handler of the window or the control) closes the window, as its close box
    // would; never the main window.
    if (key == VK_ESCAPE && shift.Empty() && !target->WantsKey(key) && !(keyPreview_ && OnKeyDown) &&
        !target->OnKeyDown && !Parent() && Application().MainForm() != this) {
        // Taken even if OnCloseQuery then refuses to close, so PressKey sends no key press for it.
        key = 0;
        Close();
    }
    return key == 0;
}

// Follows the same chain as key down, without shortcuts and dialog keys. key is passed by
// reference, so a handler can replace the character as well as swallow it, and the caller inserts
// what is left.
bool TForm::DispatchKeyPress(TWinControl* target, char32_t& key) {
    if (!target) target = this;
    if (key == 0) return true;
    if (keyPreview_ && target != this && OnKeyPress) {
        OnKeyPress(this, key);
        if (key == 0) return true;
    }
    if (target->OnKeyPress) {
        target->OnKeyPress(target, key);
        if (key == 0) return true;
    }
    target->KeyPress(key);
    return key == 0;
}

void TForm::DispatchKeyUp(TWinControl* target, Word& key, TShiftState shift) {
    if (!target) target = this;
    if (key == 0) return;
    if (keyPreview_ && target != this && OnKeyUp) {
        OnKeyUp(this, key, shift);
        if (key == 0) return;
    }
    if (target->OnKeyUp) {
        target->OnKeyUp(target, key, shift);
        if (key == 0) return;
    }
    target->KeyUp(key, shift);
}

void TForm::PressKey(Word key, TShiftState shift) {
    TWinControl* target = activeControl_ ? activeControl_ : this;
    // A copy, since dispatching may zero or change it; the key up below still needs the key that
    // was pressed.
    Word k = key;
    if (!DispatchKeyDown(target, k, shift)) {
        char32_t ch = KeyChar(k, shift);
        target = activeControl_ ? activeControl_ : this;  // a handler may have moved the focus
        if (ch && !DispatchKeyPress(target, ch)) target->InsertChar(ch);
    }
    Word up = key;
    // Read again because the key down or key press may have moved the focus: after Tab, the key up
    // goes to the newly focused control.
    target = activeControl_ ? activeControl_ : this;
    DispatchKeyUp(target, up, shift);
}

void TForm::TypeText(std::string_view utf8) {
    // The whole text is decoded before the first character is sent, so invalid UTF-8 throws
    // without having typed anything.
    for (char32_t ch : DecodeUtf8(utf8)) {
        // Line breaks go through PressKey so that Enter can reach the default button; other
        // characters get no key down or key up.
        if (ch == U'\n' || ch == U'\r') {
            PressKey(VK_RETURN);
            continue;
        }
        TWinControl* target = activeControl_ ? activeControl_ : this;
        char32_t c = ch;
        if (!DispatchKeyPress(target, c)) target->InsertChar(c);
    }
}

void TForm::UpdateActions() {
    for (TComponent* c : ComponentList())
        if (auto* al = dynamic_cast<TActionList*>(c)) al->UpdateActions();
}

// ---------------------------------------------------------------- TScreen

void TScreen::SetMetrics(int width, int height, TRect workArea, int pixelsPerInch) {
    width_ = width;
    height_ = height;
    workArea_ = workArea;
    ppi_ = pixelsPerInch;
}

TWinControl* TScreen::ActiveControl() const { return activeForm_ ? activeForm_->ActiveControl() : nullptr; }

void TScreen::SetCursor(TCursor c) {
    // The hook hears of real changes only; setting the same cursor again is silent.
    if (c == cursor_) return;
    cursor_ = c;
    if (OnCursorChange) OnCursorChange(c);
}

// ---------------------------------------------------------------- TApplication

TApplication::TApplication() : TComponent(nullptr) {
    if (gCurrent) throw EInvalidOperation("An application object already exists");
    gCurrent = this;
    // Headless services to start with, so the accessors can dereference them at once. The setters
    // refuse null to keep it that way; only loop_ may be null, and its users check for that.
    timers_ = std::make_shared<VirtualTimerService>();
    modal_ = std::make_shared<ScriptedModalRunner>();
    dialogs_ = std::make_shared<ScriptedDialogs>();
    metrics_ = std::make_shared<FixedTextMetrics>();
}

void TApplication::SetTextMetrics(std::shared_ptr<ITextMetrics> m) {
    if (!m) throw std::invalid_argument("text metrics missing");
    metrics_ = std::move(m);
}

int TextWidth(const TFont& font, std::string_view text) { return Application().TextMetrics().TextExtent(font, text).X; }
int TextHeight(const TFont& font, std::string_view text) { return Application().TextMetrics().TextExtent(font, text).Y; }

TApplication::~TApplication() {
    MarkDestroying();
    posted_.clear();
    released_.clear();
    // Runs while gCurrent and screen_ are still valid, because each form destroyed here removes
    // itself from the screen's list through Current().
    DestroyComponents();
    // Forms owned elsewhere (or by nobody) are their owners' business; forget them.
    screen_.forms_.clear();
    screen_.activeForm_ = nullptr;
    gCurrent = nullptr;
}

TApplication* TApplication::Current() { return gCurrent; }

TApplication& Application() {
    if (!gCurrent) throw EInvalidOperation("No application object exists");
    return *gCurrent;
}

TScreen& Screen() { return Application().Screen(); }

void TApplication::Notification(TComponent* c, TOperation op) {
    TComponent::Notification(c, op);
    if (op == TOperation::opRemove && c == mainForm_) mainForm_ = nullptr;
}

void TApplication::SetTimerService(std::shared_ptr<ITimerService> s) {
    if (!s) throw std::invalid_argument("timer service missing");
    // Swaps the service only; timers started on the old one are not moved over.
    timers_ = std::move(s);
}
void TApplication::SetModalRunner(std::shared_ptr<IModalRunner> s) {
    if (!s) throw std::invalid_argument("modal runner missing");
    modal_ = std::move(s);
}
void TApplication::SetDialogPort(std::shared_ptr<IDialogPort> s) {
    if (!s) throw std::invalid_argument("dialog port missing");
    dialogs_ = std::move(s);
}

void TApplication::Run() {
    // A Terminate before Run, for instance from the main form's OnCreate, means the form is never
    // shown.
    if (terminated_) return;
    if (mainForm_) mainForm_->Show();
    if (loop_) loop_->Run();
}

void TApplication::Terminate() {
    terminated_ = true;
    if (loop_) loop_->Quit();
}

void TApplication::ProcessMessages() {
    // Records the outermost handler that pumps messages. If handler 1 pumps and a handler 2 inside
    // it pumps too, the level stays 1, so released forms wait until handler 1 has returned.
    if (handling_ > 0 && (pumpLevel_ == 0 || handling_ < pumpLevel_)) pumpLevel_ = handling_;
    if (loop_) loop_->ProcessEvents();
    ProcessPosted();
}

void TApplication::Post(std::function<void()> work) {
    posted_.push_back(std::move(work));
    if (loop_) loop_->Wake();
}

void TApplication::ProcessPosted() {
    // One batch: work posted meanwhile waits for the next turn.
    auto batch = std::move(posted_);
    // A moved-from vector has no guaranteed content, so it is cleared before the work below can
    // post into it.
    posted_.clear();
    for (auto& w : batch) {
        // Each piece of work counts as a handler and has its own try block, so one that throws is
        // reported and the rest of the batch still runs.
        THandling handling(*this);
        try {
            w();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
    // Above 0 a handler further down the stack is still pumping and may belong to a released form,
    // so freeing waits for a later turn.
    if (pumpLevel_ == 0) FreeReleased();
}

void TApplication::FreeReleased() {
    // A form freed here may take released forms it owns with it (its destructor
    // drops them from the list), so the list is read afresh each time.
    std::vector<TForm*> waiting;
    while (!released_.empty()) {
        TForm* f = released_.front();
        released_.erase(released_.begin());
        // Set aside instead of left in the list, or the loop would never end; these go back for a
        // later call.
        if (f->modal_) waiting.push_back(f);  // its modal loop is still unwinding
        else f->Free();
    }
    released_.insert(released_.end(), waiting.begin(), waiting.end());
}

TApplication::THandling::~THandling() {
    // Nothing changes while the pumping handler is still on the stack. With a level of 1, leaving
    // handler 2 gives 1 >= 1 and returns; leaving handler 1 gives 0, which resets the level and
    // wakes the loop to free what waited. A level of 0 always returns here.
    if (--app_.handling_ >= app_.pumpLevel_) return;
    app_.pumpLevel_ = 0;
    if (!app_.released_.empty() && app_.loop_) app_.loop_->Wake();
}

void TApplication::Minimize() {
    minimized_ = true;
    if (mainForm_) mainForm_->SetWindowState(wsMinimized);
}

void TApplication::Restore() {
    minimized_ = false;
    // Only a minimized main form is brought back, so one that has since been maximized keeps its
    // state.
    if (mainForm_ && mainForm_->WindowState() == wsMinimized) mainForm_->SetWindowState(wsNormal);
}

void TApplication::UpdateActions() {
    // Goes over a copy, because an OnUpdate handler that creates a form adds to forms_ and could
    // invalidate the iteration.
    for (TForm* f : std::vector<TForm*>(screen_.forms_))
        if (f->Visible()) f->UpdateActions();
}

void TApplication::HandleException(std::exception_ptr e, TObject* sender) {
    if (!e) return;
    // A handler takes over completely: no dialog is shown when OnException is set.
    if (OnException) {
        OnException(sender, e);
        return;
    }
    std::string msg;
    try {
        // Rethrowing is the way to get at the object inside an exception_ptr and read its message.
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        msg = ex.what();
    } catch (...) {
        msg = "Errore sconosciuto";
    }
    MessageDlg(msg, mtError, mbOK);
}

int TApplication::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
    DialogRequest r;
    r.caption = std::string(caption);
    r.text = std::string(text);
    // The low four bits choose the buttons, the next four the icon, and the bits above them the
    // default button. For 0x124 that is 4 (MB_YESNO), 0x20 (MB_ICONQUESTION) and MB_DEFBUTTON2.
    switch (flags & 0x0F) {
        case MB_OKCANCEL: r.buttons = mbOKCancel; break;
        case MB_ABORTRETRYIGNORE: r.buttons = mbAbortRetryIgnore; break;
        case MB_YESNOCANCEL: r.buttons = mbYesNoCancel; break;
        case MB_YESNO: r.buttons = mbYesNo; break;
        case MB_RETRYCANCEL: r.buttons = mbRetry | mbCancel; break;
        default: r.buttons = mbOK; break;
    }
    switch (flags & 0xF0) {
        case MB_ICONERROR: r.type = mtError; break;
        case MB_ICONQUESTION: r.type = mtConfirmation; break;
        case MB_ICONWARNING: r.type = mtWarning; break;
        case MB_ICONINFORMATION: r.type = mtInformation; break;
        default: r.type = mtCustom; break;
    }
    // The default button by position among those shown, in the order the box shows them.
    std::vector<TMsgDlgBtn> order;
    for (TMsgDlgBtn b : {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore})
        if (r.buttons & b) order.push_back(b);
    std::size_t def = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    // A position past the last button falls back to the first: MB_DEFBUTTON3 on a two-button box
    // gives index 2, which is not below 2.
    r.defaultButton = def < order.size() ? order[def] : order.front();
    return dialogs_->MessageDlg(r);  // the modal results share the old box's numbers
}

}  // namespace zel::ui
