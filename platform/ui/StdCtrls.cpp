/*
 * Gives the standard controls their behaviour on top of TControl and TWinControl. Input from the
 * user (Click, KeyDown, KeyPress, InsertChar and the User... methods) goes through the same
 * setters that code calls, and the events follow from there. Controls that hold strings hand their
 * TStrings a callback, so an edit of the list comes back to the control, which brings its index,
 * selection, checks or text into line. Two flags stop feedback: syncing_ between a memo's text and
 * its lines, and clicking_ between a click and the state change it causes.
 */
#include "platform/core/ScopeGuard.h"
#include "platform/ui/StdCtrls.h"

#include <algorithm>

#include "platform/core/Text.h"
#include "platform/ui/Forms.h"

namespace zel::ui {

namespace {
// Number of code points in UTF-8 text.
std::size_t CharCount(std::string_view s) {
    // Continuation bytes have the form 10xxxxxx, so counting the other bytes counts code points:
    // "è" is C3 A8 and counts once.
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}
// Drops the last code point.
void PopChar(std::string& s) {
    // Pops continuation bytes until a lead byte has gone too: for C3 A9, A9 is popped and the loop
    // goes on, then C3 is popped and ends it. Empty text stays empty.
    while (!s.empty()) {
        char c = s.back();
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}
// Home and End count as arrows, so the edits claim them along with the cursor keys.
bool IsArrow(Word k) { return k == VK_LEFT || k == VK_RIGHT || k == VK_UP || k == VK_DOWN || k == VK_HOME || k == VK_END; }
}  // namespace

// ---------------------------------------------------------------- TLabel

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {
    SetBounds(0, 0, 65, 13);
}

void TLabel::SetText(std::string_view s) {
    TControl::SetText(s);
    AdjustSize();
}

void TLabel::SetFont(const TFont& f) {
    TControl::SetFont(f);
    AdjustSize();
}

void TLabel::AdjustSize() {
    // A label whose caption becomes empty keeps its last size instead of shrinking to nothing.
    if (!autoSize_ || wordWrap_ || Caption().empty()) return;
    // Measuring needs the application's text metrics; without an application the size stays until
    // the next call that adjusts it.
    TApplication* app = TApplication::Current();
    if (!app) return;
    TPoint e = app->TextMetrics().TextExtent(Font(), Caption());
    // Right-aligned labels keep their right edge, centred ones their centre.
    int left = Left();
    // Width() is still the old width here, so the bounds are set last. With Left 100, width 60 and
    // a new extent of 40, a right-aligned label moves to 120 (right edge still 160) and a centred
    // one to 110 (centre still 130).
    if (alignment_ == taRightJustify) left += Width() - e.X;
    else if (alignment_ == taCenter) left += (Width() - e.X) / 2;
    SetBounds(left, Top(), e.X, e.Y);
}

void TLabel::SetFocusControl(TWinControl* c) {
    // Dropping the old registration before making the new one lets the same control be set again
    // and still end up registered.
    if (focusControl_) focusControl_->RemoveFreeNotification(this);
    focusControl_ = c;
    if (c) c->FreeNotification(this);
}

void TLabel::Notification(TComponent* c, TOperation op) {
    TControl::Notification(c, op);
    // The label does not own this control, so the pointer must be cleared when the control goes.
    if (op == TOperation::opRemove && c == focusControl_) focusControl_ = nullptr;
}

// ---------------------------------------------------------------- TButton

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
}

void TButton::Click() {
    // The form gets the result before the click handler runs, so a handler can still set another
    // one, such as mrNone to keep a dialog open.
    if (modalResult_ != mrNone)
        if (TForm* f = ParentForm()) f->SetModalResult(modalResult_);
    TWinControl::Click();
}

void TButton::KeyDown(Word& key, TShiftState shift) {
    // Space with a modifier is left alone. Clearing key marks the press as used.
    if (key == VK_SPACE && shift.Empty()) {
        key = 0;
        PerformClick();
    }
}

// ---------------------------------------------------------------- edits

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 121, 21);
    SetTabStop(true);
    SetColor(clWindow);
}

std::string TCustomEdit::Normalize(std::string_view s) const {
    std::string t(s);
    if (charCase_ == ecUpperCase) t = zel::UpperCase(t);
    else if (charCase_ == ecLowerCase) t = zel::LowerCase(t);
    return t;
}

void TCustomEdit::SetText(std::string_view s) {
    std::string t = Normalize(s);
    // The comparison comes after the char case is applied: with ecUpperCase and "ABC" shown,
    // setting "abc" changes nothing and OnChange stays silent.
    if (t == Text()) return;
    TWinControl::SetText(t);
    DoChange();
}

void TCustomEdit::DoChange() {
    if (OnChange) OnChange(this);
}

// Edits at the end of the text. The result says whether the character was used up, which can be
// true even when nothing changes, as in a read-only edit.
bool TCustomEdit::InsertChar(char32_t ch) {
    if (readOnly_) return true;
    std::string t = Text();
    if (ch == 0x08) {
        PopChar(t);
    } else if (ch < 0x20) {
        // Control characters other than backspace are handed back to the caller.
        return false;
    } else {
        // The limit counts code points, not bytes, so an accented letter takes one place. At the
        // limit a character is swallowed; backspace was handled above and still works.
        if (maxLength_ > 0 && CharCount(t) >= static_cast<std::size_t>(maxLength_)) return true;
        t += Utf8Char(ch);
    }
    // Goes through the virtual UserSetText so that a derived edit can tell typing from text set in
    // code.
    UserSetText(t);
    return true;
}

bool TCustomEdit::WantsKey(Word key) const { return IsArrow(key); }

// When code edits Lines, the callback joins them again with a newline between lines and none at
// the end: "a" and "b" give "a\nb". While SetText fills the lines, syncing_ is set and the
// callback returns at once.
TMemo::TMemo(TComponent* AOwner) : TCustomEdit(AOwner), lines_([this] {
    if (syncing_) return;
    syncing_ = true;
    std::string t;
    for (int i = 0; i < lines_.Count(); ++i) {
        if (i) t += '\n';
        t += lines_[i];
    }
    TCustomEdit::SetText(t);
    syncing_ = false;
}) {
    SetBounds(0, 0, 185, 89);
}

void TMemo::SetText(std::string_view s) {
    TCustomEdit::SetText(s);
    if (syncing_) return;
    syncing_ = true;
    // Takes Text() rather than s because the char case may have altered it.
    lines_.SetText(Text());
    syncing_ = false;
}

bool TMemo::InsertChar(char32_t ch) {
    if (ch == U'\r' || ch == U'\n') {
        // When no line break may be typed, a carriage return is swallowed while a line feed is
        // handed back.
        if (!wantReturns_ || ReadOnly()) return ch == U'\r';
        // Either character is stored as a plain newline.
        UserSetText(Text() + "\n");
        return true;
    }
    return TCustomEdit::InsertChar(ch);
}

// Return is claimed only while it makes line breaks.
bool TMemo::WantsKey(Word key) const { return IsArrow(key) || (key == VK_RETURN && wantReturns_); }

// ---------------------------------------------------------------- check and radio

namespace {

// A change made by the user's click, with `clicking` set meanwhile so that the
// change does not fire OnClick itself: the click does, once, afterwards.
template <class F>
void ByClick(bool& clicking, F&& change) {
    // The guard clears the flag on leaving, also when the change throws; a flag left set would
    // silence OnClick for later changes made in code.
    clicking = true;
    zel::ScopeGuard reset([&] { clicking = false; });
    change();
}

}  // namespace

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
}

void TCheckBox::SetState(TCheckBoxState s) {
    if (s == state_) return;
    state_ = s;
    Changed(Prop::Checked);
    // Calls the base Click on purpose: TCheckBox::Click would move the state on once more.
    if (!clicking_) TWinControl::Click();
}

// With AllowGrayed the cycle is unchecked, checked, grayed, unchecked. Without it, a box set
// grayed in code goes to unchecked.
void TCheckBox::Click() {
    // The user's click: the state moves on and the change fires OnClick once.
    TCheckBoxState next = state_ == cbUnchecked ? (cbChecked)
                          : state_ == cbChecked ? (allowGrayed_ ? cbGrayed : cbUnchecked)
                                                : cbUnchecked;
    ByClick(clicking_, [&] { SetState(next); });
    TWinControl::Click();
}

void TCheckBox::KeyPress(char32_t& key) {
    if (key == U' ') {
        key = 0;
        PerformClick();
    }
}

TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 113, 17);
    SetTabStop(true);
}

void TRadioButton::SetChecked(bool v) {
    if (v == checked_) return;
    // Stored before the siblings are touched. They are called with false, which skips the loop
    // below, so the calls do not bounce back here.
    checked_ = v;
    Changed(Prop::Checked);
    if (v) {
        // The group is made of the radio buttons directly under the same parent; without a parent
        // there is nothing to uncheck.
        if (TWinControl* p = Parent())
            for (TControl* c : p->ControlList())
                if (auto* r = dynamic_cast<TRadioButton*>(c); r && r != this) r->SetChecked(false);
        // The click comes after the siblings are cleared, so its handler finds one button checked.
        // Unchecking fires no click.
        if (!clicking_) TWinControl::Click();
    }
}

void TRadioButton::Click() {
    // Clicking a button that is already checked changes nothing, yet the click below is still
    // fired.
    ByClick(clicking_, [&] { SetChecked(true); });
    TWinControl::Click();
}

// ---------------------------------------------------------------- combo box

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner), items_([this] { ItemsChanged(); }) {
    SetBounds(0, 0, 145, 21);
    SetTabStop(true);
    SetColor(clWindow);
}

void TComboBox::ItemsChanged() {
    // The index is checked by number alone and does not follow its item. With three items and
    // index 2, deleting one leaves a count of 2 and resets the index to -1.
    if (itemIndex_ >= items_.Count()) {
        itemIndex_ = -1;
        // A drop-down list shows nothing but its items, so its text goes with the selection; the
        // other styles keep what was typed.
        if (style_ == csDropDownList) TWinControl::SetText("");
    }
    Changed(Prop::Items);
}

void TComboBox::SetItemIndex(int i) {
    // -1 is valid: it means no selection and empties the text.
    if (i < -1 || i >= items_.Count()) throw std::out_of_range("ItemIndex out of range");
    itemIndex_ = i;
    // Uses the base SetText: the combo's own would search for the index again, and in a drop-down
    // list would call back here without end.
    TWinControl::SetText(i >= 0 ? items_[i] : std::string());
    Changed(Prop::ItemIndex);
}

void TComboBox::UserSelect(int i) {
    // Picking the current item again fires no event.
    if (i == itemIndex_) return;
    SetItemIndex(i);
    if (OnChange) OnChange(this);
    if (OnSelect) OnSelect(this);
}

void TComboBox::UserSetText(std::string_view s) {
    // A drop-down list has no edit part to type in.
    if (style_ == csDropDownList || s == Text()) return;
    // The entry first: what the text's change shows must already hold it.
    itemIndex_ = items_.IndexOf(s);
    TWinControl::SetText(s);
    if (OnChange) OnChange(this);
}

void TComboBox::SetText(std::string_view s) {
    int i = items_.IndexOf(s);
    if (style_ == csDropDownList) {
        // A drop-down list takes the text of an existing item, or empty text, which clears the
        // selection if no item is empty. Unknown text leaves the selection as it was.
        if (i >= 0 || s.empty()) SetItemIndex(i);
        return;
    }
    itemIndex_ = i;
    TWinControl::SetText(s);
    Changed(Prop::ItemIndex);
}

void TComboBox::KeyDown(Word& key, TShiftState shift) {
    if (!shift.Empty() || items_.Count() == 0) return;
    // With nothing selected the index is -1, so Down picks item 0. The key is used up only if the
    // selection moves; at either end it is left as it is.
    if (key == VK_DOWN && itemIndex_ + 1 < items_.Count()) {
        UserSelect(itemIndex_ + 1);
        key = 0;
    } else if (key == VK_UP && itemIndex_ > 0) {
        UserSelect(itemIndex_ - 1);
        key = 0;
    }
}

// ---------------------------------------------------------------- list box

TListBox::TListBox(TComponent* AOwner) : TWinControl(AOwner), items_([this] { ItemsChanged(); }) {
    SetBounds(0, 0, 121, 97);
    SetTabStop(true);
    SetColor(clWindow);
}

void TListBox::ItemsChanged() {
    // The flags must be as long as the item list. They are rebuilt from nothing, so a multiple
    // selection shrinks to the current item.
    selected_.assign(static_cast<std::size_t>(items_.Count()), false);
    if (itemIndex_ >= items_.Count()) itemIndex_ = -1;
    if (itemIndex_ >= 0) selected_[static_cast<std::size_t>(itemIndex_)] = true;
    Changed(Prop::Items);
}

void TListBox::SetItemIndex(int i) {
    if (i < -1 || i >= items_.Count()) throw std::out_of_range("ItemIndex out of range");
    itemIndex_ = i;
    // With MultiSelect the other flags stay and item i joins them.
    if (!multiSelect_) std::fill(selected_.begin(), selected_.end(), false);
    if (i >= 0) selected_[static_cast<std::size_t>(i)] = true;
    Changed(Prop::ItemIndex);
}

void TListBox::UserSelect(int i) {
    SetItemIndex(i);
    // Unlike the combo box, picking the current item again still fires the click.
    TWinControl::Click();
}

// A negative index becomes a huge unsigned number, so at() throws for it as well as for one past
// the end.
bool TListBox::Selected(int i) const { return selected_.at(static_cast<std::size_t>(i)); }

void TListBox::SetSelected(int i, bool v) {
    // In single selection, selecting must also clear the other items and move the index.
    // Deselecting falls through: it clears the flag and leaves ItemIndex alone.
    if (!multiSelect_ && v) {
        SetItemIndex(i);
        return;
    }
    selected_.at(static_cast<std::size_t>(i)) = v;
    Changed(Prop::ItemIndex);
}

int TListBox::SelCount() const { return static_cast<int>(std::count(selected_.begin(), selected_.end(), true)); }

void TListBox::KeyDown(Word& key, TShiftState shift) {
    if (!shift.Empty() || items_.Count() == 0) return;
    if (key == VK_DOWN && itemIndex_ + 1 < items_.Count()) {
        UserSelect(itemIndex_ + 1);
        key = 0;
    } else if (key == VK_UP && itemIndex_ > 0) {
        UserSelect(itemIndex_ - 1);
        key = 0;
    }
}

// ---------------------------------------------------------------- check list box

TCheckListBox::TCheckListBox(TComponent* AOwner) : TListBox(AOwner) {}

void TCheckListBox::ItemsChanged() {
    // The strings report a change without saying which: the items kept at both
    // ends keep their checks, the ones in between start unchecked.
    const auto& now = Items().Items();
    const std::size_t n = now.size(), o = shown_.size();
    // Say A, B, C with A and C checked become A, X, B, C: head is 1 and tail is 2, so A, B and C
    // keep their checks and X starts unchecked.
    std::size_t head = 0;
    while (head < n && head < o && now[head] == shown_[head]) ++head;
    // The tail may not reach into the head, or one old item would count twice: when A becomes A,
    // A, head is 1, tail stays 0 and the second A starts unchecked.
    std::size_t tail = 0;
    while (tail < n - head && tail < o - head && now[n - 1 - tail] == shown_[o - 1 - tail]) ++tail;
    std::vector<bool> checks(n, false);
    for (std::size_t i = 0; i < head; ++i) checks[i] = checked_[i];
    for (std::size_t i = 0; i < tail; ++i) checks[n - 1 - i] = checked_[o - 1 - i];
    checked_ = std::move(checks);
    shown_ = now;
    // Runs last because it reports the change, and whoever hears it may ask for the checks of the
    // new items.
    TListBox::ItemsChanged();
}

bool TCheckListBox::Checked(int i) const { return checked_.at(static_cast<std::size_t>(i)); }

void TCheckListBox::SetChecked(int i, bool v) {
    if (checked_.at(static_cast<std::size_t>(i)) == v) return;
    checked_[static_cast<std::size_t>(i)] = v;
    Changed(Prop::Checked);
}

void TCheckListBox::UserToggle(int i) {
    if (!Enabled()) return;
    SetChecked(i, !Checked(i));
    // Fired for the user's toggle; SetChecked called from code does not reach it.
    if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::KeyPress(char32_t& key) {
    // Without a current item, Space is left unused.
    if (key == U' ' && ItemIndex() >= 0) {
        key = 0;
        UserToggle(ItemIndex());
    }
}

// ---------------------------------------------------------------- group box

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 185, 105); }

// With no border and a client area of 185 by 105, the children get the rectangle 2, 15, 183, 103.
TRect TGroupBox::AdjustedClientRect() const {
    // Room for the caption on the top edge and the frame on the others.
    return {2 + BorderWidth(), 15 + BorderWidth(), ClientWidth() - 2 - BorderWidth(), ClientHeight() - 2 - BorderWidth()};
}

}  // namespace zel::ui
