/*
 * Keeps a tree of menu items and reports changes in it to whoever observes the items and the menu.
 * An item whose state changes announces itself, then climbs parentItem_ to the root, whose menu_
 * leads to the TMenu that is told as well. Lists hold plain pointers and owners free the items, so
 * destructors unlink both directions. Shortcuts enter through TMenu::IsShortCut, which searches
 * the tree and ends in the same Click as a user's choice.
 */
#include "platform/ui/Menus.h"

#include <algorithm>

#include "platform/ui/ActnList.h"
#include "platform/ui/ImgList.h"

namespace zel::ui {

namespace {
// A single '&' marks the access key and is dropped, while a doubled one stands for a literal '&':
// "&Save && Exit" becomes "Save & Exit".
std::string StripAmp(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}
}  // namespace

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
    // Marked first, so that MenuChanged returns at once if anything below reaches it.
    MarkDestroying();
    if (action_) action_->UnregisterClient(this);
    // Sub-items may outlive this item because their owner frees them, so they must not keep a
    // pointer to it.
    for (TMenuItem* c : items_) c->parentItem_ = nullptr;
    if (parentItem_) parentItem_->Remove(this);
}

TMenu* TMenuItem::Menu() const {
    // Only the root item carries menu_; a tree that hangs under no menu gives null.
    const TMenuItem* i = this;
    while (i->parentItem_) i = i->parentItem_;
    return i->menu_;
}

void TMenuItem::MenuChanged() {
    if (Destroying()) return;
    Changed(Prop::Menu);
    if (TMenu* m = Menu(); m && !m->Destroying()) m->ItemChanged();
}

void TMenuItem::SetCaption(std::string_view c) {
    if (c == caption_) return;
    caption_ = std::string(c);
    MenuChanged();
}

void TMenuItem::SetChecked(bool v) {
    if (v == checked_) return;
    checked_ = v;
    // Checking a radio item unchecks its checked siblings of the same groupIndex_. The flag is
    // written directly, and each sibling that changes announces itself.
    if (v && radioItem_ && parentItem_)
        for (TMenuItem* s : parentItem_->items_)
            if (s != this && s->radioItem_ && s->groupIndex_ == groupIndex_ && s->checked_) {
                s->checked_ = false;
                s->MenuChanged();
            }
    MenuChanged();
}

void TMenuItem::SetVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    MenuChanged();
}

void TMenuItem::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    MenuChanged();
}

void TMenuItem::SetAction(TAction* a) {
    if (TAction::Rebind(action_, a, this)) ActionChanged();
}

void TMenuItem::ActionChanged() {
    // Without an action the item keeps the values last copied. With one, the fields are written
    // directly, so the whole copy causes one notification instead of one per setter.
    if (!action_) return;
    caption_ = action_->Caption();
    enabled_ = action_->Enabled();
    visible_ = action_->Visible();
    checked_ = action_->Checked();
    hint_ = action_->Hint();
    imageIndex_ = action_->ImageIndex();
    shortCut_ = action_->ShortCut();
    MenuChanged();
}

void TMenuItem::Notification(TComponent* c, TOperation op) {
    TComponent::Notification(c, op);
    if (op == TOperation::opRemove && c == action_) action_ = nullptr;
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item) throw std::invalid_argument("menu item missing");
    if (item->parentItem_) throw EInvalidOperation("Menu item " + item->Name() + " is already in a menu");
    // The walk starts at this item, so adding an item to itself is refused as well as adding one
    // of its ancestors; either would make Menu() loop forever.
    for (TMenuItem* p = this; p; p = p->parentItem_)
        if (p == item) throw EInvalidOperation("A menu item cannot contain itself");
    if (index < 0 || index > Count()) throw std::out_of_range("menu index out of range");
    items_.insert(items_.begin() + index, item);
    item->parentItem_ = this;
    // An item that already has an observer keeps it.
    if (Observer() && !item->Observer()) item->SetObserver(Observer());
    MenuChanged();
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->parentItem_ = nullptr;
    if (!Destroying()) MenuChanged();
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TMenuItem* TMenuItem::Find(std::string_view caption) const {
    std::string want = StripAmp(caption);
    for (TMenuItem* i : items_)
        if (SameName(StripAmp(i->caption_), want)) return i;
    return nullptr;
}

TMenuItem* TMenuItem::AddItem(std::string_view name, std::string_view caption, TNotifyEvent onClick) {
    // Items belong to the form that owns the menu, so FindComponent finds them by name.
    TComponent* owner = Owner();
    // An item in a menu gets the menu's owner, or the menu itself when that has none; outside a
    // menu it shares this item's owner.
    if (TMenu* m = Menu()) owner = m->Owner() ? m->Owner() : m;
    auto* item = new TMenuItem(owner);
    try {
        item->SetName(name);
    } catch (...) {
        // A rejected name must not leave a half-built item with the owner.
        item->Free();
        throw;
    }
    // Written directly, since Add sends the notification once the item is in place.
    item->caption_ = std::string(caption);
    item->OnClick = std::move(onClick);
    Add(item);
    return item;
}

void TMenuItem::Click() {
    if (!enabled_ || IsLine()) return;
    // With an action attached, checking is left to the action's own AutoCheck, so the mark is not
    // toggled twice.
    if (autoCheck_ && !action_) SetChecked(!checked_);
    // The item's own OnClick takes precedence: when it is set, the action is not executed from
    // here.
    if (action_ && !OnClick) {
        if (action_->AutoCheck()) action_->SetChecked(!action_->Checked());
        action_->Execute();
        return;
    }
    if (OnClick) OnClick(this);
}

TMenuItem* TMenuItem::FindShortCut(TShortCut sc) {
    for (TMenuItem* i : items_) {
        // A hidden item without an action is skipped with its whole subtree; a hidden one with an
        // action still answers its shortcut. A disabled item cannot match, but its sub-items are
        // still searched.
        if (!i->visible_ && !i->action_) continue;
        if (i->shortCut_ == sc && sc != scNone && i->enabled_) return i;
        if (TMenuItem* f = i->FindShortCut(sc)) return f;
    }
    return nullptr;
}

// ---------------------------------------------------------------- TMenu

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), root_(new TMenuItem(this)) { root_->menu_ = this; }

TMenu::~TMenu() {
    MarkDestroying();
    // The root item is still alive while this destructor runs, so its way back to the menu is cut.
    root_->menu_ = nullptr;
}

void TMenu::SetImages(TCustomImageList* il) {
    if (images_) images_->RemoveFreeNotification(this);
    images_ = il;
    if (il) il->FreeNotification(this);
    Changed(Prop::Menu);
}

void TMenu::Notification(TComponent* c, TOperation op) {
    TComponent::Notification(c, op);
    if (op == TOperation::opRemove && c == images_) images_ = nullptr;
}

bool TMenu::IsShortCut(Word key, TShiftState shift) {
    TShortCut sc = ShortCut(key, shift);
    TMenuItem* i = root_->FindShortCut(sc);
    if (!i) return false;
    i->Click();
    return true;
}

void TPopupMenu::Popup(int x, int y) {
    popupPoint_ = {x, y};
    // The handler runs before the change is announced, so it can still adjust the items about to
    // be shown.
    if (OnPopup) OnPopup(this);
    Changed(Prop::Popup);
}

}  // namespace zel::ui
