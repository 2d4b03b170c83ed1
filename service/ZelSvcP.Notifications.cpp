/*
 * Keeps the notice lists and the tray state in step. DisplayNotif settles persistence keys first,
 * then once-ids, then the title, and only a notice that passes these is listed; visibility then
 * decides whether the tray reacts.
 */
#include "service/ZelSvcP.Notifications.h"

#include <algorithm>

namespace ZelSvc::App {

namespace {
bool Holds(const std::vector<std::string>& v, const std::string& k) { return std::find(v.begin(), v.end(), k) != v.end(); }
std::vector<std::string> Items(const std::shared_ptr<Zel::Core::IZelListRO<std::string>>& l) {
    return l ? l->ToArray() : std::vector<std::string>{};
}
}  // namespace

void TIZelSvcNotificationsP::UpdateSeverity(std::int8_t sev) {
    if (!_sysNotify) return;
    // Zero resets the level. Below 3 the newest severity replaces the old one, so 2 then 1 gives
    // 1; from 3 on only a higher one does, so 3 then 2 stays 3.
    if (sev == 0)
        _currSev = 0;
    else if (_currSev < 3 || sev > _currSev)
        _currSev = sev;
    _sysNotify->SetSeverity(static_cast<std::uint8_t>(_currSev));
}

void TIZelSvcNotificationsP::DisplayNotif(TRZelSvcUNotif notif) {
    if (_message && notif.ActivationCommand) notif.SetOnShowMessage(_message);
    const auto add = Items(notif.PersistAdd);
    auto keys = Items(notif.PersistDel);
    keys.insert(keys.end(), add.begin(), add.end());
    bool replaced = false;
    // Both added and withdrawn keys are taken from older entries. If an entry holds A and B and
    // the new notice adds A, the old one keeps B; it disappears once its last key is gone.
    for (const std::string& k : keys)
        for (Entry& e : _persistent) {
            auto it = std::find(e.Persist.begin(), e.Persist.end(), k);
            if (it == e.Persist.end()) continue;
            e.Persist.erase(it);
            if (Holds(add, k)) replaced = true;
        }
    std::erase_if(_persistent, [](const Entry& e) { return e.Persist.empty(); });
    const auto once = Items(notif.Once);
    // Checked after the removal above, so an entry just withdrawn no longer blocks its once-id.
    for (const std::string& k : once) {
        auto holds = [&](const Entry& e) { return Holds(e.Once, k); };
        if (std::any_of(_persistent.begin(), _persistent.end(), holds) ||
            std::any_of(_listed.begin(), _listed.end(), holds))
            return;
    }
    // A notice without a title is not listed: it serves just to withdraw keys.
    if (notif.Notif->GetTitle().empty()) {
        if (_view) _view->Refresh();
        return;
    }
    Entry entry{notif, add, once};
    const auto notifPtr = notif.Notif;
    const bool silent = notif.Silent;
    if (!add.empty())
        _persistent.insert(_persistent.begin(), std::move(entry));
    else
        _listed.insert(_listed.begin(), std::move(entry));
    if (!_visible && !silent && !replaced && _sysNotify) _sysNotify->Send(notifPtr);
    // Unlike the balloon, the severity also follows silent notices.
    if (notifPtr->GetSeverity() >= 1 && !_visible && !replaced) UpdateSeverity(notifPtr->GetSeverity());
    if (_view) _view->Refresh();
}

void TIZelSvcNotificationsP::Show() {
    if (_view)
        _view->ShowWindow();
    else
        UpdateSeverity(0);
}

void TIZelSvcNotificationsP::Hide() {
    if (_view)
        _view->HideWindow();
    else
        SetVisible(false);
}

void TIZelSvcNotificationsP::SetVisible(bool visible) {
    _visible = visible;
    if (visible) UpdateSeverity(0);
}

void TIZelSvcNotificationsP::Close() {
    ++_closed;
    if (_view) _view->CloseWindow();
    if (_onClose) _onClose();
}

}  // namespace ZelSvc::App
