/*
 * Links the notifications form to its presenter. The constructor loads the layout, registers the
 * window as the presenter's view and fills the list; from then on the presenter asks for
 * refreshes, while the form's events tell it when the window is visible. A click on an entry swaps
 * the list for the detail pane and follows the entry's command until the user goes back or the
 * window hides. Detach cuts all these ties, and the methods that use the presenter check for null
 * because they can still be called afterwards.
 */
#include "service/windows/ZelSvcV.Notifications.h"

#include <algorithm>

ZEL_FORM(WNotifications)

namespace ZelSvc::Views {

using namespace zel::ui;
using App::TEZelSvcUNotifCommandType;

namespace {
// Registers the class during static initialisation; the comma expression only turns the call into
// a value for the constant.
const bool registrata = (RegisterWindowClass(&TWNotifications::Classe), true);
}  // namespace

const TWindowClass& TWNotifications::Classe() {
    using T = TWNotifications;
    // Built on first use, so registration above does not depend on the order in which statics are
    // initialised. The strings tie names to handlers and fields, so renaming a member does not
    // change its string.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TWNotifications", zel::forms::WNotifications);
        c.On("FormActivate", &T::FormActivate)
            .On("FormDeactivate", &T::FormDeactivate)
            .On("FormHide", &T::FormHide)
            .On("btnBackClick", &T::btnBackClick)
            .On("btnActivateClick", &T::btnActivateClick)
            .On("lstNotificationsClick", &T::lstNotificationsClick);
        c.Component("ltHeader", &T::ltHeader).Component("ltDetails", &T::ltDetails);
        c.Component("btnBack", &T::btnBack).Component("btnClose", &T::btnClose).Component("btnActivate", &T::btnActivate);
        c.Component("imgLogo", &T::imgLogo).Component("abcTitle", &T::abcTitle).Component("abcBody", &T::abcBody)
            .Component("lnkActivate", &T::lnkActivate);
        c.Component("lstNotifications", &T::lstNotifications);
        return c;
    }();
    return c;
}

TWNotifications::TWNotifications(TComponent* owner, App::TIZelSvcNotificationsP& presenter)
    : TForm(owner), _presenter(&presenter) {
    (void)registrata;
    // Loading comes first: it sets the component pointers, and Refresh needs lstNotifications.
    LoadForm(*this, Classe());
    _presenter->SetView(this);
    Refresh();
}

TWNotifications::~TWNotifications() { Detach(); }

// May run twice, from CloseWindow and then from the destructor: the command and the presenter are
// null by the second pass. The subscription has to go while the window still exists, since its
// callback captures this.
void TWNotifications::Detach() {
    if (_currNotifCmd && _cmdSubscription) _currNotifCmd->GetOnCanExecuteChanged()->Unsubscribe(_cmdSubscription);
    _currNotifCmd.reset();
    if (_presenter) _presenter->SetView(nullptr);
    _presenter = nullptr;
    OnActivate = OnShow = OnDeactivate = OnHide = nullptr;
}

std::string TWNotifications::ActionText(TEZelSvcUNotifCommandType type) {
    switch (type) {
        case TEZelSvcUNotifCommandType::Internal: return "Apri";
        case TEZelSvcUNotifCommandType::ToZel: return "Apri in Zelvora";
        case TEZelSvcUNotifCommandType::ToAlt: return "Maggiori informazioni";
    }
    // Reached only by a value outside the enumerators.
    return "Apri";
}

const App::TIZelSvcNotificationsP::Entry* TWNotifications::EntryAt(int index) const {
    if (!_presenter || index < 0) return nullptr;
    const auto& persistent = _presenter->Persistent();
    if (index < static_cast<int>(persistent.size())) return &persistent[index];
    // With one persistent entry and three listed, index 1 becomes 1 - 2 = -1, the header, and
    // index 4 becomes 2, the last listed entry.
    index -= static_cast<int>(persistent.size()) + 1;  // the header
    const auto& listed = _presenter->Listed();
    if (index < 0 || index >= static_cast<int>(listed.size())) return nullptr;
    return &listed[index];
}

void TWNotifications::Refresh() {
    if (!_presenter) return;
    auto& items = lstNotifications->Items();
    items.Clear();
    auto line = [](const App::TIZelSvcNotificationsP::Entry& e) {
        const std::string sub = e.Rec.Notif->GetSubtitle();
        return e.Rec.Notif->GetTitle() + (sub.empty() ? "" : "  —  " + sub);
    };
    for (const auto& e : _presenter->Persistent()) items.Add(line(e));
    // The header is added even when both lists are empty. EntryAt counts on this same order:
    // persistent, header, listed.
    items.Add("Notifiche");
    for (const auto& e : _presenter->Listed()) items.Add(line(e));
}

void TWNotifications::ShowWindow() {
    Show();
    Activate();
}

void TWNotifications::CloseWindow() {
    if (_closing) return;
    _closing = true;
    // Detaching before hiding clears OnHide and the presenter, so this last hide is not reported
    // as an ordinary one.
    Detach();
    Hide();
}

void TWNotifications::FormActivate() {
    if (!_presenter) return;
    const TScreen& screen = Application().Screen();
    // A third of the work area within limits: for 1920 by 1040 the height is 346 and the width,
    // 640 before the clamp, is 480, which puts the corner at 1440, 694.
    const int h = std::clamp(screen.WorkAreaHeight() / 3, 320, 640);
    const int w = std::clamp(screen.WorkAreaWidth() / 3, 340, 480);
    SetBounds(screen.WorkAreaWidth() - w, screen.WorkAreaHeight() - h, w, h);
    _presenter->SetVisible(true);
}

void TWNotifications::FormDeactivate() { Hide(); }

void TWNotifications::FormHide() {
    // An enabled back button marks an open detail pane. Closing it here makes the window reopen on
    // the list.
    if (btnBack->Enabled()) btnBackClick();
    if (_presenter) _presenter->SetVisible(false);
}

void TWNotifications::btnBackClick() {
    btnBack->SetEnabled(false);
    ltDetails->SetVisible(false);
    if (_currNotifCmd && _cmdSubscription) _currNotifCmd->GetOnCanExecuteChanged()->Unsubscribe(_cmdSubscription);
    _currNotifCmd.reset();
    _cmdSubscription = 0;
    // With no selection the index is -1, for which EntryAt finds no entry.
    lstNotifications->SetItemIndex(-1);
    lstNotifications->SetVisible(true);
}

void TWNotifications::FollowCommand(bool canExecute) {
    btnActivate->SetEnabled(canExecute);
    lnkActivate->SetVisible(canExecute);
}

void TWNotifications::lstNotificationsItemClick(int index) {
    const auto* entry = EntryAt(index);
    if (!entry) return;  // the header
    lstNotifications->SetVisible(false);
    abcTitle->SetCaption(entry->Rec.Notif->GetTitle());
    abcBody->SetCaption(entry->Rec.Notif->GetBody());
    _currNotifCmd = entry->Rec.ActivationCommand;
    lnkActivate->SetCaption(ActionText(entry->Rec.CommandType));
    if (_currNotifCmd) {
        // The command changes its flag from a background task through the main
        // loop; the pane follows it while the entry is open.
        _cmdSubscription = _currNotifCmd->GetOnCanExecuteChanged()->Subscribe([this](bool v) { FollowCommand(v); });
        FollowCommand(_currNotifCmd->GetCanExecute());
    } else {
        // A notice without a command still opens, with its action disabled and the link hidden.
        FollowCommand(false);
    }
    ltDetails->SetVisible(true);
    btnBack->SetEnabled(true);
}

void TWNotifications::btnActivateClick() {
    if (_currNotifCmd) _currNotifCmd->Execute();
}

}  // namespace ZelSvc::Views
