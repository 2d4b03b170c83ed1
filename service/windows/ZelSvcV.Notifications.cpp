#include "service/windows/ZelSvcV.Notifications.h"

#include <algorithm>

namespace ZelSvc::Views {

using namespace zel::ui;
using App::TEZelSvcUNotifCommandType;

namespace {
constexpr int HeaderHeight = 28;
}

TWNotifications::TWNotifications(TComponent* owner, App::TIZelSvcNotificationsP& presenter)
    : TForm(owner), _presenter(&presenter) {
    SetName("WNotifications");
    SetCaption("Notifiche");
    SetBorderStyle(bsNone);
    SetBorderIcons(0);
    SetFormStyle(fsStayOnTop);
    SetColor(static_cast<TColor>(0x00587FFF));  // the orange of the service (BGR)
    SetBounds(0, 0, 481, 640);

    ltHeader = new TPanel(this);
    ltHeader->SetName("ltHeader");
    ltHeader->SetParent(this);
    ltHeader->SetAlign(alTop);
    ltHeader->SetHeight(HeaderHeight);
    ltHeader->SetCaption("");
    btnBack = new TButton(ltHeader);
    btnBack->SetName("btnBack");
    btnBack->SetParent(ltHeader);
    btnBack->SetBounds(2, 2, 24, 24);
    btnBack->SetCaption("<");
    btnBack->SetEnabled(false);
    btnBack->OnClick = [this](TObject*) { btnBackClick(); };
    imgLogo = new TLabel(ltHeader);
    imgLogo->SetName("imgLogo");
    imgLogo->SetParent(ltHeader);
    imgLogo->SetAutoSize(false);
    imgLogo->SetAlignment(taCenter);
    imgLogo->SetBounds(180, 6, 121, 17);
    imgLogo->SetCaption("Zelvora");
    btnClose = new TButton(ltHeader);
    btnClose->SetName("btnClose");
    btnClose->SetParent(ltHeader);
    btnClose->SetBounds(455, 2, 24, 24);
    btnClose->SetCaption("x");
    btnClose->OnClick = [this](TObject*) { FormDeactivate(); };

    lstNotifications = new TListBox(this);
    lstNotifications->SetName("lstNotifications");
    lstNotifications->SetParent(this);
    lstNotifications->SetAlign(alClient);
    lstNotifications->OnClick = [this](TObject*) { lstNotificationsItemClick(lstNotifications->ItemIndex()); };

    ltDetails = new TPanel(this);
    ltDetails->SetName("ltDetails");
    ltDetails->SetParent(this);
    ltDetails->SetAlign(alClient);
    ltDetails->SetCaption("");
    ltDetails->SetVisible(false);
    abcTitle = new TLabel(ltDetails);
    abcTitle->SetName("abcTitle");
    abcTitle->SetParent(ltDetails);
    abcTitle->SetAutoSize(false);
    abcTitle->SetBounds(56, 8, 360, 40);
    {
        TFont f = abcTitle->Font();
        f.Size = 14;
        abcTitle->SetFont(f);
    }
    btnActivate = new TButton(ltDetails);
    btnActivate->SetName("btnActivate");
    btnActivate->SetParent(ltDetails);
    btnActivate->SetBounds(424, 8, 48, 48);
    btnActivate->SetCaption(">");
    btnActivate->OnClick = [this](TObject*) { btnActivateClick(); };
    abcBody = new TLabel(ltDetails);
    abcBody->SetName("abcBody");
    abcBody->SetParent(ltDetails);
    abcBody->SetAutoSize(false);
    abcBody->SetWordWrap(true);
    abcBody->SetBounds(8, 64, 464, 120);
    lnkActivate = new TLabel(ltDetails);
    lnkActivate->SetName("lnkActivate");
    lnkActivate->SetParent(ltDetails);
    lnkActivate->SetBounds(8, 189, 200, 17);
    lnkActivate->SetCaption("Visualizza");
    {
        TFont f = lnkActivate->Font();
        f.Color = static_cast<TColor>(0x00587FFF);
        f.Style = fsUnderline;
        lnkActivate->SetFont(f);
    }
    lnkActivate->OnClick = [this](TObject*) { btnActivateClick(); };

    OnActivate = [this](TObject*) { FormActivate(); };
    OnShow = [this](TObject*) { FormActivate(); };
    OnDeactivate = [this](TObject*) { FormDeactivate(); };
    OnHide = [this](TObject*) { FormHide(); };
    _presenter->SetView(this);
    Refresh();
}

TWNotifications::~TWNotifications() { Detach(); }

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
    return "Apri";
}

const App::TIZelSvcNotificationsP::Entry* TWNotifications::EntryAt(int index) const {
    if (!_presenter || index < 0) return nullptr;
    const auto& persistent = _presenter->Persistent();
    if (index < static_cast<int>(persistent.size())) return &persistent[index];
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
    Detach();
    Hide();
}

void TWNotifications::FormActivate() {
    if (!_presenter) return;
    const TScreen& screen = Application().Screen();
    const int h = std::clamp(screen.WorkAreaHeight() / 3, 320, 640);
    const int w = std::clamp(screen.WorkAreaWidth() / 3, 340, 480);
    SetBounds(screen.WorkAreaWidth() - w, screen.WorkAreaHeight() - h, w, h);
    _presenter->SetVisible(true);
}

void TWNotifications::FormDeactivate() { Hide(); }

void TWNotifications::FormHide() {
    if (btnBack->Enabled()) btnBackClick();
    if (_presenter) _presenter->SetVisible(false);
}

void TWNotifications::btnBackClick() {
    btnBack->SetEnabled(false);
    ltDetails->SetVisible(false);
    if (_currNotifCmd && _cmdSubscription) _currNotifCmd->GetOnCanExecuteChanged()->Unsubscribe(_cmdSubscription);
    _currNotifCmd.reset();
    _cmdSubscription = 0;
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
        FollowCommand(false);
    }
    ltDetails->SetVisible(true);
    btnBack->SetEnabled(true);
}

void TWNotifications::btnActivateClick() {
    if (_currNotifCmd) _currNotifCmd->Execute();
}

}  // namespace ZelSvc::Views
