#pragma once
// The notifications window: a borderless pop-up in the bottom-right corner of the
// work area, with the list of notices (the persistent ones above the header
// "Notifiche", newest first) and a detail pane with the notice's text and its
// action. It hides when it loses the focus; closing it ends the service. Its layout
// is the form file WNotifications.zfm (the Qt backend shows it on a desktop).
#include <cstdint>
#include <string>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "service/ZelSvcP.Notifications.h"

namespace ZelSvc::Views {

class TWNotifications : public zel::ui::TForm, public App::IZelSvcNotificationsV {
public:
    TWNotifications(zel::ui::TComponent* owner, App::TIZelSvcNotificationsP& presenter);
    ~TWNotifications() override;
    static const zel::ui::TWindowClass& Classe();  // layout: WNotifications.zfm

    void Refresh() override;
    void ShowWindow() override;
    void HideWindow() override { Hide(); }
    void CloseWindow() override;
    void Detach() override;

    // "Apri", "Apri in Zelvora", "Maggiori informazioni" by command type.
    static std::string ActionText(App::TEZelSvcUNotifCommandType type);

    zel::ui::TPanel* ltHeader = nullptr;
    zel::ui::TButton* btnBack = nullptr;
    zel::ui::TLabel* imgLogo = nullptr;
    zel::ui::TButton* btnClose = nullptr;
    zel::ui::TListBox* lstNotifications = nullptr;
    zel::ui::TPanel* ltDetails = nullptr;
    zel::ui::TLabel* abcTitle = nullptr;
    zel::ui::TButton* btnActivate = nullptr;
    zel::ui::TLabel* abcBody = nullptr;
    zel::ui::TLabel* lnkActivate = nullptr;

    // The handlers.
    void FormActivate();
    void FormDeactivate();
    void FormHide();
    void btnBackClick();
    void btnActivateClick();
    void lstNotificationsItemClick(int index);
    void lstNotificationsClick() { lstNotificationsItemClick(lstNotifications->ItemIndex()); }

private:
    // The entry shown at a list index; none for the header.
    const App::TIZelSvcNotificationsP::Entry* EntryAt(int index) const;
    void FollowCommand(bool canExecute);

    App::TIZelSvcNotificationsP* _presenter;
    std::shared_ptr<App::TIZelSvcUNotifActivationCmd> _currNotifCmd;
    std::uint32_t _cmdSubscription = 0;
    bool _closing = false;
};

}  // namespace ZelSvc::Views
