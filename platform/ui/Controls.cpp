/*
 * Keeps the tree of visual controls: who sits on whom, where each one lies, and whether it shows,
 * is enabled or may take the focus. Setters store the new value, report it through Changed and,
 * where layout depends on it, ask the parent to realign. Layout passes back and forth: Realign
 * calls SetBounds on children, SetBounds calls Resized on a size change, and Resized realigns that
 * control's own children, with aligning_ stopping a child from restarting its parent's pass.
 * Parents hold children as plain pointers, so destructors unlink each control from its parent,
 * form, action and drag.
 */
#include "platform/core/ScopeGuard.h"
#include "platform/ui/Controls.h"

#include <algorithm>

#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

namespace zel::ui {

// The lead byte carries the top bits and each following byte six more under the 0x80 mark. For
// example U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9, and U+20AC gives E2 82 AC.
std::string Utf8Char(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// ---------------------------------------------------------------- shortcuts

namespace {
struct KeyName {
    Word key;
    const char* name;
};
constexpr KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"}, {VK_TAB, "Tab"}, {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"}, {VK_END, "End"}, {VK_HOME, "Home"}, {VK_LEFT, "Left"},
    {VK_UP, "Up"}, {VK_RIGHT, "Right"}, {VK_DOWN, "Down"}, {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
};
// Digits and capital letters have key codes equal to their ASCII characters, so the code itself is
// the text. An empty result means the key has no name here, and both shortcut converters rely on
// that.
std::string KeyText(Word key) {
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
    if (key >= VK_F1 && key <= VK_F12) return "F" + std::to_string(key - VK_F1 + 1);
    for (const auto& k : kKeyNames)
        if (k.key == key) return k.name;
    return {};
}
}  // namespace

// The low byte is the key and the modifier flags are tested separately, so scCtrl | 'S' gives
// "Ctrl+S". Modifiers alone, or a key without a name, give an empty string.
std::string ShortCutToText(TShortCut sc) {
    std::string key = KeyText(sc & 0xFF);
    if (key.empty()) return {};
    std::string out;
    if (sc & scShift) out += "Shift+";
    if (sc & scCtrl) out += "Ctrl+";
    if (sc & scAlt) out += "Alt+";
    return out + key;
}

// Strips modifier prefixes in whatever order they come, then looks for the key whose KeyText
// matches the remainder. "Alt+Shift+F4" loses "Alt+" on the first pass and "Shift+" on the second,
// and "F4" is found by the search. Text that matches no key gives scNone, even when modifiers were
// read.
TShortCut TextToShortCut(const std::string& text) {
    TShortCut mods = 0;
    std::string_view rest = text;
    for (;;) {
        auto take = [&](std::string_view p, TShortCut m) {
            // The remainder must be longer than the prefix, so a key name is always left to look
            // up; a bare "Ctrl+" is not stripped and ends as scNone.
            if (rest.size() > p.size() && SameName(rest.substr(0, p.size()), p)) {
                rest.remove_prefix(p.size());
                mods |= m;
                return true;
            }
            return false;
        };
        if (!take("Shift+", scShift) && !take("Ctrl+", scCtrl) && !take("Alt+", scAlt)) break;
    }
    for (int k = 1; k < 256; ++k) {
        std::string name = KeyText(static_cast<Word>(k));
        if (!name.empty() && SameName(name, rest)) return static_cast<TShortCut>(k | mods);
    }
    return scNone;
}

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

namespace {
// One pointer for the whole program, so there is at most one drag at a time. It does not own the
// control.
TControl* g_trascinato = nullptr;  // the control being dragged
}

TControl::~TControl() {
    MarkDestroying();
    // A control destroyed in mid-drag must not stay behind as the drag source, or DragSource would
    // hand out a dangling pointer.
    if (g_trascinato == this) g_trascinato = nullptr;
    if (action_) action_->UnregisterClient(this);
    if (parent_) parent_->RemoveControl(this);
}

void TControl::BeginDrag() {
    g_trascinato = this;
    Changed(Prop::Drag);
}

bool TControl::Dragging() const { return g_trascinato == this; }
TControl* TControl::DragSource() { return g_trascinato; }
void TControl::EndDrag() { g_trascinato = nullptr; }

// Refuses by default: without an OnDragOver handler, or when the handler leaves its flag alone,
// the answer is false.
bool TControl::AcceptsDrag(TControl* source, int x, int y) {
    if (!source || !OnDragOver) return false;
    bool accetta = false;
    OnDragOver(this, source, x, y, accetta);
    return accetta;
}

// Asks for acceptance again at the drop point, so an earlier yes does not count. A refused drop
// still ends the drag, and a target that accepts but has no OnDragDrop reports false.
bool TControl::DragDrop(TControl* source, int x, int y) {
    const bool presa = AcceptsDrag(source, x, y);
    if (presa && OnDragDrop) OnDragDrop(this, source, x, y);
    if (source == g_trascinato) EndDrag();
    return presa && OnDragDrop;
}

void TControl::SetParent(TWinControl* p) {
    if (p == parent_) return;
    // Walking up from the new parent also catches a descendant of this control. Such a cycle would
    // make the loops that climb parent_ run forever.
    for (TWinControl* q = p; q; q = q->parent_)
        if (q == this) throw EInvalidOperation("A control cannot be its own parent");
    // The form has to forget the control while parent_ still leads to it; after RemoveControl,
    // ParentForm could no longer find it.
    if (auto* w = dynamic_cast<TWinControl*>(this)) {
        if (TForm* f = ParentForm(); f && f != this) f->ForgetControl(w);
    }
    // RemoveControl sets parent_ to null, so the new parent is assigned only after it.
    if (parent_) parent_->RemoveControl(this);
    parent_ = p;
    if (p) {
        // An observer the control already has is kept; only a control without one takes over its
        // new parent's.
        if (!Observer() && p->Observer()) SetObserver(p->Observer());
        p->InsertControl(this);
    }
    Changed(Prop::Parent);
}

TForm* TControl::ParentForm() const {
    const TControl* c = this;
    while (c) {
        if (auto* f = dynamic_cast<const TForm*>(c)) return const_cast<TForm*>(f);
        c = c->parent_;
    }
    return nullptr;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    // The old size is kept for Resized, which computes the anchor shifts from it. All four fields
    // are stored before anything is notified, so handlers read the new bounds. A pure move does
    // not call Resized.
    int ow = width_, oh = height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Changed(Prop::Bounds);
    if (ow != width || oh != height) Resized(ow, oh);
    // An aligned child does not choose its own place, so the parent lays out again, unless this
    // call came from the parent's own Realign.
    if (parent_ && align_ != alNone && !parent_->aligning_) parent_->Realign();
}

void TControl::Resized(int, int) {
    if (OnResize) OnResize(this);
}

void TControl::SetClientSize(int w, int h) {
    // Adds the present frame thickness to the wanted client size: with width 208 and client width
    // 200, asking for 300 sets a width of 308.
    SetBounds(left_, top_, w + (width_ - ClientWidth()), h + (height_ - ClientHeight()));
}

TPoint TControl::ClientToScreen(TPoint p) const {
    for (const TControl* c = this; c; c = c->parent_) {
        p.X += c->left_;
        p.Y += c->top_;
        if (auto* f = dynamic_cast<const TForm*>(c)) {
            // The client area starts inside the frame.
            p.X += (f->Width() - f->ClientWidth()) / 2;
            // Takes the bottom border to be as thick as a side border and counts the rest as the
            // top. A 208x234 form with a 200x200 client area has sides of 4, so the client area
            // starts 34 - 4 = 30 down.
            p.Y += f->Height() - f->ClientHeight() - (f->Width() - f->ClientWidth()) / 2;
            break;
        }
    }
    return p;
}

void TControl::SetAlign(TAlign a) {
    if (a == align_) return;
    align_ = a;
    if (parent_) parent_->Realign();
}

void TControl::SetVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    Changed(Prop::Visible);
    // Realign skips hidden children, so showing or hiding an aligned control changes the space
    // left for its siblings.
    if (parent_ && align_ != alNone) parent_->Realign();
}

// The climb must end at a form: a visible control whose topmost parent is not a form is not
// showing.
bool TControl::Showing() const {
    for (const TControl* c = this; c; c = c->parent_) {
        if (!c->visible_) return false;
        if (!c->parent_) return dynamic_cast<const TForm*>(c) != nullptr;
    }
    return false;
}

void TControl::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    Changed(Prop::Enabled);
}

// Disabling a parent leaves its children's own flags untouched, so they regain their former state
// when it is enabled again.
bool TControl::EffectiveEnabled() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->enabled_) return false;
    return true;
}

void TControl::SetText(std::string_view s) {
    if (s == text_) return;
    text_ = std::string(s);
    Changed(Prop::Caption);
}

void TControl::SetHint(std::string_view h) {
    if (h == hint_) return;
    hint_ = std::string(h);
    Changed(Prop::Hint);
}

void TControl::SetFont(const TFont& f) {
    if (f == font_) return;
    font_ = f;
    Changed(Prop::Font);
}

void TControl::SetColor(TColor c) {
    if (c == color_) return;
    color_ = c;
    Changed(Prop::Color);
}

void TControl::SetCursor(TCursor c) {
    if (c == cursor_) return;
    cursor_ = c;
    Changed(Prop::Cursor);
}

void TControl::SetPopupMenu(TPopupMenu* m) {
    // Unregistering before registering keeps the notification in place when the same menu is set
    // again.
    if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = m;
    if (m) m->FreeNotification(this);
}

void TControl::SetAction(TAction* a) {
    if (TAction::Rebind(action_, a, this)) ActionChanged();
}

// Pushes the action's values through the ordinary setters, which ignore equal values, so only real
// differences are reported.
void TControl::ActionChanged() {
    if (!action_) return;
    SetCaption(action_->Caption());
    SetEnabled(action_->Enabled());
    SetVisible(action_->Visible());
    SetHint(action_->Hint());
}

void TControl::Notification(TComponent* c, TOperation op) {
    TComponent::Notification(c, op);
    if (op == TOperation::opRemove) {
        if (c == popupMenu_) popupMenu_ = nullptr;
        if (c == action_) action_ = nullptr;
    }
}

bool TControl::PerformClick() {
    if (!Showing() || !EffectiveEnabled()) return false;
    TForm* f = ParentForm();
    if (f && !f->Enabled()) return false;
    Click();
    return true;
}

void TControl::Click() {
    // The action runs only when there is no OnClick; with both set, the handler alone runs.
    if (action_ && !OnClick) {
        action_->Execute();
        return;
    }
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

// ---------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    MarkDestroying();
    // Must happen here, while parent_ is still set; the base destructor cuts that link later. A
    // form already being destroyed is left alone.
    if (TForm* f = ParentForm(); f && !f->Destroying()) f->ForgetControl(this);
    DestroyControls();
    DestroyComponents();
}

void TWinControl::DestroyControls() {
    MarkDestroying();
    // Children go first, while this control is whole; each leaves its parent's
    // and its owner's lists.
    while (!controls_.empty()) controls_.back()->Free();
}

void TWinControl::InsertControl(TControl* c) {
    controls_.push_back(c);
    // A control without a tab order goes last among the windowed children. It is already in the
    // list, hence n - 1: joining two windowed siblings and a label, it gets 2. A number set
    // earlier is kept.
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->tabOrder_ < 0) {
        int n = 0;
        for (TControl* x : controls_)
            if (dynamic_cast<TWinControl*>(x)) ++n;
        w->tabOrder_ = n - 1;
    }
    Realign();
}

void TWinControl::RemoveControl(TControl* c) {
    auto it = std::find(controls_.begin(), controls_.end(), c);
    if (it == controls_.end()) return;
    controls_.erase(it);
    c->parent_ = nullptr;
    if (!Destroying() && c->Align() != alNone) Realign();
}

void TWinControl::SetTabOrder(int v) {
    tabOrder_ = v;
}

TRect TWinControl::AdjustedClientRect() const {
    return {borderWidth_, borderWidth_, ClientWidth() - borderWidth_, ClientHeight() - borderWidth_};
}

// Only the call that brings the count back to zero lays out; a surplus call does nothing.
void TWinControl::EnableAlign() {
    if (alignDisabled_ > 0 && --alignDisabled_ == 0) Realign();
}

// Each aligned child takes a strip off r, and the next gets what is left: tops, bottoms, lefts,
// rights, then client. In a 200x100 area, a top of 30, a bottom of 20 and a left of 50 leave the
// client child at (50, 30), sized 150x50. Several alClient children all get that same rectangle.
void TWinControl::Realign() {
    if (alignDisabled_ || aligning_ || Destroying()) return;
    aligning_ = true;
    // Clears the flag however the function is left; if it stayed set, this control would never lay
    // out again.
    zel::ScopeGuard guard([this] { aligning_ = false; });
    TRect r = AdjustedClientRect();
    auto collect = [&](TAlign a) {
        std::vector<TControl*> v;
        for (TControl* c : controls_)
            if (c->align_ == a && c->visible_) v.push_back(c);
        // Same alignment: ordered by position, list order on ties (stable).
        std::stable_sort(v.begin(), v.end(), [a](TControl* x, TControl* y) {
            // The child nearest the edge comes first and keeps it. Bottom and right therefore
            // compare the far edges, largest first.
            switch (a) {
                case alTop: return x->top_ < y->top_;
                case alBottom: return x->top_ + x->height_ > y->top_ + y->height_;
                case alLeft: return x->left_ < y->left_;
                case alRight: return x->left_ + x->width_ > y->left_ + y->width_;
                default: return false;
            }
        });
        return v;
    };
    for (TControl* c : collect(alTop)) {
        c->SetBounds(r.Left, r.Top, r.Width(), c->height_);
        r.Top += c->height_;
    }
    for (TControl* c : collect(alBottom)) {
        c->SetBounds(r.Left, r.Bottom - c->height_, r.Width(), c->height_);
        r.Bottom -= c->height_;
    }
    for (TControl* c : collect(alLeft)) {
        c->SetBounds(r.Left, r.Top, c->width_, std::max(0, r.Height()));
        r.Left += c->width_;
    }
    for (TControl* c : collect(alRight)) {
        c->SetBounds(r.Right - c->width_, r.Top, c->width_, std::max(0, r.Height()));
        r.Right -= c->width_;
    }
    for (TControl* c : collect(alClient)) c->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
    // Derived classes place further children in the rectangle that remains.
    AlignControls(r);
}

void TWinControl::AlignControls(TRect&) {}

void TWinControl::Resized(int oldWidth, int oldHeight) {
    // Anchored children follow the edges they hold on to.
    int dw = width_ - oldWidth, dh = height_ - oldHeight;
    // Growing from 0x0 is the first sizing, not a resize, so children keep the positions they were
    // given.
    if ((dw || dh) && !(oldWidth == 0 && oldHeight == 0)) {
        for (TControl* c : controls_) {
            if (c->align_ != alNone) continue;
            TAnchors a = c->anchors_;
            int l = c->left_, t = c->top_, w = c->width_, h = c->height_;
            // With dw = 60, a child held only on the right moves by 60, one held on both sides
            // widens by 60, one held on neither moves by 30, and one held only on the left stays.
            // The vertical case works the same way.
            if (a & akRight) {
                if (a & akLeft) w += dw;
                else l += dw;
            } else if (!(a & akLeft)) {
                l += dw / 2;
            }
            if (a & akBottom) {
                if (a & akTop) h += dh;
                else t += dh;
            } else if (!(a & akTop)) {
                t += dh / 2;
            }
            c->SetBounds(l, t, w, h);
        }
    }
    // Aligned children are placed before the base fires OnResize, so the handler sees the finished
    // layout.
    Realign();
    TControl::Resized(oldWidth, oldHeight);
}

bool TWinControl::CanFocus() const {
    if (!Showing() || !EffectiveEnabled()) return false;
    TForm* f = ParentForm();
    return f && f->Enabled();
}

void TWinControl::SetFocus() {
    TForm* f = ParentForm();
    if (!f) throw EInvalidOperation("Cannot focus a control without a form");
    // A form asked to focus itself is activated, before and without the CanFocus test.
    if (f == this) {
        f->Activate();
        return;
    }
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    f->SetActiveControl(this);
}

bool TWinControl::Focused() const {
    TForm* f = ParentForm();
    return f && f->ActiveControl() == this;
}

void TWinControl::KeyDown(Word&, TShiftState) {}
void TWinControl::KeyPress(char32_t&) {}
void TWinControl::KeyUp(Word&, TShiftState) {}
bool TWinControl::InsertChar(char32_t) { return false; }
bool TWinControl::WantsKey(Word) const { return false; }

}  // namespace zel::ui
