/*
 * Gives each holder of a template's data its own lists: a fork gets ones it can change, a
 * notification gets read-only ones. A null Tags or Behaviors counts as empty in both cases.
 */
#include "service/api/ZelSvc.API.Notifications.h"

#include "libs/svcframework/core/Zel.Core.Impl.h"

namespace ZelSvc::API::Notifications {

using Zel::Core::Impl::TIZelList;

// Both lists exist from the start, so callers can add to them at once; a default-constructed
// template holds null pointers there.
TRZelSvcNotifTemplate TRZelSvcNotifTemplate::Create(TZelSvcSeverity severity, std::string title, std::string subtitle,
                                                    std::string body) {
    TRZelSvcNotifTemplate t;
    t.Severity = severity;
    t.Title = std::move(title);
    t.Subtitle = std::move(subtitle);
    t.Body = std::move(body);
    t.Tags = TIZelList<std::string>::Create();
    t.Behaviors = TIZelList<IZelSvcNotifBehaviorPtr>::Create();
    return t;
}

TRZelSvcNotifTemplate TRZelSvcNotifTemplate::Fork() const {
    // This copy still shares both lists with the source. Without the two replacements below,
    // adding a tag to the fork would change the original too.
    TRZelSvcNotifTemplate t = *this;
    t.Tags = TIZelList<std::string>::Create(Tags ? Tags->ToArray() : std::vector<std::string>{});
    t.Behaviors = TIZelList<IZelSvcNotifBehaviorPtr>::Create(Behaviors ? Behaviors->ToArray()
                                                                      : std::vector<IZelSvcNotifBehaviorPtr>{});
    return t;
}

// Only the lists are new; the behavior objects stay shared with the template.
TIZelSvcNotification::TIZelSvcNotification(const TRZelSvcNotifTemplate& tpl)
    : _sev(tpl.Severity), _title(tpl.Title), _subtitle(tpl.Subtitle), _body(tpl.Body),
      _tags(TIZelList<std::string>::Create(tpl.Tags ? tpl.Tags->ToArray() : std::vector<std::string>{})->AsReadOnly()),
      _behaviors(TIZelList<IZelSvcNotifBehaviorPtr>::Create(tpl.Behaviors ? tpl.Behaviors->ToArray()
                                                                          : std::vector<IZelSvcNotifBehaviorPtr>{})
                     ->AsReadOnly()),
      _timestamp(zel::Now()) {}

}  // namespace ZelSvc::API::Notifications
