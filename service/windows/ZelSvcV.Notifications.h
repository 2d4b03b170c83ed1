#pragma once
// The notifications window: a borderless pop-up in the bottom-right corner of the
// work area, with the list of notices (the persistent ones above the header
// "Notifiche", newest first) and a detail pane with the notice's text and its
// action. It hides when it loses the focus; closing it ends the service. Built on
// the component model (the Qt backend shows it on a desktop).
#include <cstdint>
#include <string>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "service/ZelSvcP.Notifications.h"

namespace ZelSvc::Views {

class TWNotifications : public zel::ui::TForm, public App::IZelSvcNotificationsV {
public:
    TWNotifications(zel::ui::TComponent* owner, App::TIZelSvcNotificationsP& presenter);
    ~TWNotifications() override;

    void Refresh() override;
    void ShowWindow() override;
    void HideWindow() override { Hide(); }
    void CloseWindow() override;
    void Detach() override;

    // "Apri", "Apri in Zelvora", "Maggiori informazioni" by command type.
    static std::string ActionText(App::TEZelSvcUNotifCommandType type);

    zel::ui::TPanel* ltHeader;
    zel::ui::TButton* btnBack;
    zel::ui::TLabel* imgLogo;
    zel::ui::TButton* btnClose;
    zel::ui::TListBox* lstNotifications;
    zel::ui::TPanel* ltDetails;
    zel::ui::TLabel* abcTitle;
    zel::ui::TButton* btnActivate;
    zel::ui::TLabel* abcBody;
    zel::ui::TLabel* lnkActivate;

    // The handlers.
    void FormActivate();
    void FormDeactivate();
    void FormHide();
    void btnBackClick();
    void btnActivateClick();
    void lstNotificationsItemClick(int index);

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
