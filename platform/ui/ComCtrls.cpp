/*
 * Implements page controls, status bars, tool bars, progress bars and date pickers as models that
 * hold state and report changes through Changed. Page membership is kept on both sides, in the
 * sheet's pageControl_ and the control's pages_, and the two classes call each other to keep them
 * in step. Methods starting with User carry out what a person did and fire OnChange, which the
 * plain setters leave alone. The tool bar places its buttons in a row, in the order of its control
 * list.
 */
#include "platform/ui/ComCtrls.h"

#include <algorithm>

#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

namespace zel::ui {

// ---------------------------------------------------------------- pages

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) { InitVisible(false); }

TTabSheet::~TTabSheet() {
    MarkDestroying();
    if (pageControl_) pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* pc) {
    if (pc == pageControl_) return;
    if (pageControl_) pageControl_->RemovePage(this);
    // pageControl_ must be set before InsertPage, because that may call SetActivePage, which
    // throws for a page whose pageControl_ is not this control. RemovePage has already cleared the
    // old link.
    pageControl_ = pc;
    SetParent(pc);
    if (pc) pc->InsertPage(this);
}

int TTabSheet::PageIndex() const {
    if (!pageControl_) return -1;
    auto& p = pageControl_->pages_;
    return static_cast<int>(std::find(p.begin(), p.end(), this) - p.begin());
}

void TTabSheet::SetTabVisible(bool v) {
    if (v == tabVisible_) return;
    tabVisible_ = v;
    Changed(Prop::Items);
    if (pageControl_) {
        pageControl_->Changed(Prop::Items);
        // tabVisible_ is already false here, so the search passes over this page and ends with no
        // active page if no other tab is visible.
        if (!v && pageControl_->active_ == this) pageControl_->SelectNextPage(true);
    }
}

TPageControl::~TPageControl() {
    // Marking first makes RemovePage skip picking a new active page for each page that goes.
    MarkDestroying();
    DestroyControls();  // the pages reach back into pages_
}

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 289, 193);
    SetTabStop(true);
}

// A client area of 289 by 193 gives 4, 24, 285, 189. The std::max calls keep right and bottom from
// falling below left and top when the control is very small.
TRect TPageControl::AdjustedClientRect() const {
    // Tabs on top, a thin frame elsewhere.
    return {4, 24, std::max(4, ClientWidth() - 4), std::max(24, ClientHeight() - 4)};
}

void TPageControl::InsertPage(TTabSheet* p) {
    pages_.push_back(p);
    TRect r = AdjustedClientRect();
    p->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    p->SetAlign(alClient);
    if (!active_) SetActivePage(p);
    Changed(Prop::Items);
}

void TPageControl::RemovePage(TTabSheet* p) {
    auto it = std::find(pages_.begin(), pages_.end(), p);
    if (it == pages_.end()) return;
    pages_.erase(it);
    p->pageControl_ = nullptr;
    if (active_ == p) {
        active_ = nullptr;
        if (!Destroying())
            for (TTabSheet* q : pages_)
                if (q->TabVisible()) {
                    SetActivePage(q);
                    break;
                }
    }
    if (!Destroying()) Changed(Prop::Items);
}

TTabSheet* TPageControl::AddPage(std::string_view name, std::string_view caption) {
    auto* p = new TTabSheet(Owner() ? Owner() : this);
    try {
        p->SetName(name);
    } catch (...) {
        // The page is not yet in pages_, but it already has an owner; freeing it here takes it out
        // of that owner before the error goes on.
        p->Free();
        throw;
    }
    p->SetCaption(caption);
    p->SetPageControl(this);
    return p;
}

void TPageControl::ShowActive() {
    for (TTabSheet* p : pages_) {
        bool show = p == active_;
        // The comparison limits OnShow and OnHide to pages whose visibility changes. Pages are
        // handled in the order of pages_, so OnShow of the new page can come before OnHide of the
        // old one.
        if (p->Visible() != show) {
            p->SetVisible(show);
            if (show && p->OnShow) p->OnShow(p);
            if (!show && p->OnHide) p->OnHide(p);
        }
    }
}

void TPageControl::SetActivePage(TTabSheet* p) {
    if (p && p->pageControl_ != this) throw EInvalidOperation("The page does not belong to this page control");
    if (p == active_) return;
    active_ = p;
    ShowActive();
    Changed(Prop::ItemIndex);
}

int TPageControl::ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int i) {
    if (i < -1 || i >= PageCount()) throw std::out_of_range("page index out of range");
    SetActivePage(i < 0 ? nullptr : pages_[static_cast<std::size_t>(i)]);
}

bool TPageControl::UserSelectPage(int i) {
    if (i < 0 || i >= PageCount()) return false;
    TTabSheet* p = pages_[static_cast<std::size_t>(i)];
    if (p == active_ || !p->TabVisible() || !p->Enabled()) return false;
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    if (!allow) {
        Changed(Prop::ItemIndex);  // the backend puts its tab back
        return false;
    }
    SetActivePage(p);
    if (OnChange) OnChange(this);
    return true;
}

void TPageControl::SelectNextPage(bool forward) {
    int n = PageCount();
    if (n == 0) return;
    int start = ActivePageIndex();
    for (int step = 1; step <= n; ++step) {
        // Wraps in both directions: with three pages, forward from 2 gives 0 and backward from 0
        // gives 2. Without an active page the search begins at the first page going forward and at
        // the last going backward. Step n comes back to the start, so a sole visible page is found
        // again.
        int i = ((start < 0 ? (forward ? -1 : 0) : start) + (forward ? step : -step) % n + n) % n;
        if (pages_[static_cast<std::size_t>(i)]->TabVisible()) {
            SetActivePageIndex(i);
            return;
        }
    }
    SetActivePage(nullptr);
}

// ---------------------------------------------------------------- status bar

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

TStatusPanel& TStatusBar::AddPanel(std::string text, int width) {
    panels_.push_back({std::move(text), width, taLeftJustify});
    Changed(Prop::Items);
    return panels_.back();
}

void TStatusBar::SetPanelText(int i, std::string_view text) {
    auto& p = panels_.at(static_cast<std::size_t>(i));
    if (p.Text == text) return;
    p.Text = std::string(text);
    Changed(Prop::Items);
}

void TStatusBar::SetPanelWidth(int i, int width) {
    panels_.at(static_cast<std::size_t>(i)).Width = width;
    Changed(Prop::Items);
}

void TStatusBar::ClearPanels() {
    panels_.clear();
    Changed(Prop::Items);
}

// ---------------------------------------------------------------- tool bar

TToolButton::TToolButton(TComponent* AOwner) : TControl(AOwner) { SetBounds(0, 0, 23, 22); }

void TToolButton::SetStyle(TToolButtonStyle s) {
    style_ = s;
    // Set before the realignment below, since AlignControls uses a separator's own width and
    // buttonWidth_ for the others.
    if (s == tbsSeparator || s == tbsDivider) width_ = 8;
    Changed(Prop::Style);
    if (auto* tb = dynamic_cast<TToolBar*>(Parent())) tb->Realign();
}

void TToolButton::SetDown(bool v) {
    if (v == down_) return;
    down_ = v;
    // Grouped buttons on one parent form a single group, whatever stands between them. The
    // siblings' down_ is written directly, so they are released without running this method again.
    if (v && grouped_ && Parent())
        for (TControl* c : Parent()->ControlList())
            if (auto* b = dynamic_cast<TToolButton*>(c); b && b != this && b->grouped_ && b->down_) {
                b->down_ = false;
                b->Changed(Prop::Checked);
            }
    Changed(Prop::Checked);
}

void TToolButton::SetDropdownMenu(TPopupMenu* m) {
    if (dropdownMenu_) dropdownMenu_->RemoveFreeNotification(this);
    dropdownMenu_ = m;
    if (m) m->FreeNotification(this);
}

void TToolButton::Notification(TComponent* c, TOperation op) {
    TControl::Notification(c, op);
    if (op == TOperation::opRemove && c == dropdownMenu_) dropdownMenu_ = nullptr;
}

void TToolButton::Click() {
    if (style_ == tbsSeparator || style_ == tbsDivider) return;
    // A grouped check button stays down when clicked again; an ungrouped one toggles.
    if (style_ == tbsCheck) SetDown(grouped_ ? true : !down_);
    // The menu opens only when the button has neither an OnClick handler nor an action; otherwise
    // the click goes the normal way. The point is the button's lower left corner.
    if (dropdownMenu_ && !OnClick && !Action()) {
        TPoint p = ClientToScreen({0, Height()});
        dropdownMenu_->SetPopupComponent(this);
        dropdownMenu_->Popup(p.X, p.Y);
        return;
    }
    TControl::Click();
}

void TToolButton::ActionChanged() {
    TControl::ActionChanged();
    if (Action()) {
        SetImageIndex(Action()->ImageIndex());
        if (style_ == tbsCheck) SetDown(Action()->Checked());
    }
}

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
}

int TToolBar::ButtonCount() const {
    int n = 0;
    for (TControl* c : ControlList())
        if (dynamic_cast<TToolButton*>(c)) ++n;
    return n;
}

TToolButton* TToolBar::Buttons(int i) const {
    // i counts down over the tool buttons alone, skipping other controls. A negative i does not
    // reach 0, so it ends in the throw below.
    for (TControl* c : ControlList())
        if (auto* b = dynamic_cast<TToolButton*>(c))
            if (i-- == 0) return b;
    throw std::out_of_range("tool button index out of range");
}

void TToolBar::AlignControls(TRect& client) {
    int x = client.Left;
    for (TControl* c : ControlList()) {
        auto* b = dynamic_cast<TToolButton*>(c);
        if (!b || !b->Visible()) continue;
        bool sep = b->Style() == tbsSeparator || b->Style() == tbsDivider;
        // With buttonWidth_ 23 and client.Left 0, a button, a separator 8 wide and a button land
        // at 0, 23 and 31. Hidden buttons take no room.
        int w = sep ? b->Width() : buttonWidth_;
        b->SetBounds(x, client.Top, w, buttonHeight_);
        x += w;
    }
    if (autoSize_) {
        int right = 0, bottom = 0;
        for (TControl* c : ControlList())
            if (c->Visible()) {
                right = std::max(right, c->Left() + c->Width());
                bottom = std::max(bottom, c->Top() + c->Height());
            }
        // A bar aligned to the top or bottom adapts just its height. Sizes are compared first, so
        // a bar that already fits is not resized again.
        if (Align() == alTop || Align() == alBottom) {
            if (bottom != Height()) SetHeight(bottom);
        } else if (right != Width() || bottom != Height()) {
            SetBounds(Left(), Top(), right, bottom);
        }
    }
}

void TToolBar::Notification(TComponent* c, TOperation op) {
    TWinControl::Notification(c, op);
    if (op == TOperation::opRemove && c == images_) images_ = nullptr;
}

// ---------------------------------------------------------------- progress

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 150, 17); }

void TProgressBar::SetRange(int min, int max) {
    // Checked before anything is stored; std::clamp also requires that the lower bound not exceed
    // the upper.
    if (max < min) throw std::invalid_argument("progress bar: Max below Min");
    min_ = min;
    max_ = max;
    position_ = std::clamp(position_, min_, max_);
    Changed(Prop::ItemIndex);
}

void TProgressBar::SetPosition(int v) {
    v = std::clamp(v, min_, max_);
    if (v == position_) return;
    position_ = v;
    Changed(Prop::ItemIndex);
}

// ---------------------------------------------------------------- date picker

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 186, 21);
    SetTabStop(true);
    SetColor(clWindow);
    value_ = zel::Date();
    UpdateText();
}

zel::TDateTime TDateTimePicker::Date() const { return zel::DateOf(value_); }
zel::TDateTime TDateTimePicker::Time() const { return zel::TimeOf(value_); }

void TDateTimePicker::SetDateTime(zel::TDateTime v) {
    // A limit whose Val is 0 counts as not set.
    if (minDate_.Val != 0 && v < minDate_) v = minDate_;
    if (maxDate_.Val != 0 && v > maxDate_) v = maxDate_;
    // null_ is tested too because Clear leaves value_ at its default, and setting that same value
    // must still end the null state.
    if (v == value_ && !null_) return;
    value_ = v;
    null_ = false;
    UpdateText();
    Changed(Prop::ItemIndex);
}

void TDateTimePicker::SetDate(zel::TDateTime d) { SetDateTime({zel::DateOf(d).Val + zel::TimeOf(value_).Val}); }
void TDateTimePicker::SetTime(zel::TDateTime t) { SetDateTime({zel::DateOf(value_).Val + zel::TimeOf(t).Val}); }

void TDateTimePicker::UserSetDateTime(zel::TDateTime v) {
    zel::TDateTime old = value_;
    bool wasNull = null_;
    SetDateTime(v);
    // Compares the value after clamping, so a choice beyond a limit that lands on the current
    // value fires nothing.
    if ((value_ != old || wasNull) && OnChange) OnChange(this);
}

void TDateTimePicker::SetAllowNull(bool v) {
    allowNull_ = v;
    if (!v && null_) SetDateTime(zel::Date());
    Changed(Prop::Style);
}

std::optional<zel::TDateTime> TDateTimePicker::NullableDate() const {
    if (null_) return std::nullopt;
    return Date();
}

void TDateTimePicker::Clear() {
    if (!allowNull_ || null_) return;
    null_ = true;
    value_ = {};
    UpdateText();
    Changed(Prop::ItemIndex);
}

void TDateTimePicker::UserClear() {
    bool wasNull = null_;
    Clear();
    // Clear does nothing when null is not allowed, so null_ is checked again before the event.
    if (null_ && !wasNull && OnChange) OnChange(this);
}

// Has to run after null_ and value_ are updated, as it reads both; kinds other than dtkDate show
// the time.
void TDateTimePicker::UpdateText() {
    if (null_) TWinControl::SetText("");
    else TWinControl::SetText(kind_ == dtkDate ? zel::DateToStr(value_) : zel::TimeToStr(value_));
}

}  // namespace zel::ui
