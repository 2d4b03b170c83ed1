/*
 * Keeps one command's state in an action and pushes each real change of it to the controls and
 * menu items registered as clients. An action and its list point at each other, and SetActionList
 * keeps both sides in step, while Notification clears pointers to components being removed. A key
 * press enters through the list's IsShortCut, which refreshes the matching action and then runs
 * it. Execute and Update both offer the event to the list's handler before the action's own.
 */
#include "platform/ui/ActnList.h"

#include <algorithm>

#include "platform/ui/Controls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

namespace zel::ui {

TAction::TAction(TComponent* AOwner) : TComponent(AOwner) {}

TAction::~TAction() {
    MarkDestroying();
    SetActionList(nullptr);
    // Clients hear of it through Notification (free notification).
}

// Passing null only detaches. A newly joined action goes to the end of the list, so moving it away
// and back changes its Index.
void TAction::SetActionList(TActionList* l) {
    if (l == list_) return;
    if (list_) {
        std::erase(list_->actions_, this);
        list_->RemoveFreeNotification(this);
    }
    list_ = l;
    if (l) {
        l->actions_.push_back(this);
        l->FreeNotification(this);
    }
}

int TAction::Index() const {
    if (!list_) return -1;
    auto it = std::find(list_->actions_.begin(), list_->actions_.end(), this);
    return static_cast<int>(it - list_->actions_.begin());
}

void TAction::Notification(TComponent* c, TOperation op) {
    TComponent::Notification(c, op);
    if (op != TOperation::opRemove) return;
    if (c == list_) list_ = nullptr;
    std::erase(clients_, c);
}

void TAction::RegisterClient(TComponent* c) {
    if (std::find(clients_.begin(), clients_.end(), c) == clients_.end()) {
        clients_.push_back(c);
        FreeNotification(c);
    }
}

// The slot is updated before the client registers. With slot A, passing B returns true, passing A
// again returns false, and passing null unregisters the client and returns false, so there is
// nothing to copy.
bool TAction::Rebind(TAction*& slot, TAction* a, TComponent* client) {
    if (a == slot) return false;
    if (slot) slot->UnregisterClient(client);
    slot = a;
    if (!a) return false;
    a->RegisterClient(client);
    return true;
}

void TAction::UnregisterClient(TComponent* c) {
    std::erase(clients_, c);
    RemoveFreeNotification(c);
}

void TAction::NotifyClients() {
    // Walks a copy, because a client reacting to the change may register or unregister and so
    // alter clients_.
    for (TComponent* c : std::vector<TComponent*>(clients_)) {
        if (auto* ctl = dynamic_cast<TControl*>(c)) ctl->ActionChanged();
        else if (auto* mi = dynamic_cast<TMenuItem*>(c)) mi->ActionChanged();
    }
}

void TAction::SetCaption(std::string_view c) {
    // Setting an equal value stops here, so an OnUpdate handler can assign the same state
    // repeatedly without waking the clients.
    if (c == caption_) return;
    caption_ = std::string(c);
    NotifyClients();
}
void TAction::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    NotifyClients();
}
void TAction::SetVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    NotifyClients();
}
void TAction::SetChecked(bool v) {
    if (v == checked_) return;
    checked_ = v;
    NotifyClients();
}
void TAction::SetHint(std::string_view h) {
    if (h == hint_) return;
    hint_ = std::string(h);
    NotifyClients();
}
void TAction::SetImageIndex(int i) {
    if (i == imageIndex_) return;
    imageIndex_ = i;
    NotifyClients();
}

bool TAction::Execute() {
    // Refreshes first, so the enabled test sees what the OnUpdate handlers have just decided.
    Update();
    if (!enabled_) return false;
    if (list_ && list_->OnExecute) {
        bool handled = false;
        list_->OnExecute(this, handled);
        if (handled) return true;
    }
    if (OnExecute) {
        OnExecute(this);
        return true;
    }
    return false;
}

bool TAction::Update() {
    if (list_ && list_->OnUpdate) {
        bool handled = false;
        list_->OnUpdate(this, handled);
        if (handled) return true;
    }
    if (OnUpdate) {
        OnUpdate(this);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- TActionList

TActionList::TActionList(TComponent* AOwner) : TComponent(AOwner) {}

TActionList::~TActionList() {
    MarkDestroying();
    // Detaches the actions without deleting them. The copy is needed because
    // SetActionList(nullptr) erases from actions_ during the loop.
    for (TAction* a : std::vector<TAction*>(actions_)) a->SetActionList(nullptr);
}

void TActionList::SetImages(TCustomImageList* il) {
    if (images_) images_->RemoveFreeNotification(this);
    images_ = il;
    if (il) il->FreeNotification(this);
}

void TActionList::Notification(TComponent* c, TOperation op) {
    TComponent::Notification(c, op);
    if (op == TOperation::opRemove) {
        if (c == images_) images_ = nullptr;
        std::erase(actions_, c);
    }
}

TAction* TActionList::AddAction(std::string_view name, std::string_view caption, std::string_view category) {
    auto* a = new TAction(Owner() ? Owner() : this);
    try {
        // Named before it joins the list, so a throwing SetName leaves actions_ untouched and the
        // new action is freed.
        a->SetName(name);
    } catch (...) {
        a->Free();
        throw;
    }
    a->SetCaption(caption);
    a->SetCategory(category);
    a->SetActionList(this);
    return a;
}

bool TActionList::IsShortCut(Word key, TShiftState shift) {
    TShortCut sc = ShortCut(key, shift);
    // Actions without a shortcut hold scNone, so letting it through would match them.
    if (sc == scNone) return false;
    for (TAction* a : std::vector<TAction*>(actions_))
        if (a->ShortCut() == sc) {
            a->Update();
            // A disabled match does not end the search: a later enabled action with the same
            // shortcut can still run. True means such an action was found, even if its Execute
            // returned false.
            if (a->Enabled()) {
                a->Execute();
                return true;
            }
        }
    return false;
}

void TActionList::UpdateActions() {
    for (TAction* a : std::vector<TAction*>(actions_)) a->Update();
}

}  // namespace zel::ui
