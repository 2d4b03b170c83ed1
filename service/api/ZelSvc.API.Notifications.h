#pragma once
// A notification of the user service: the template a module fills, the immutable
// notification its controller makes of it, and the behaviors that tell the
// consumers what else to do with it (open a link, push a request to the connected
// programs, call one of the service's routes, hold it under an id, withdraw ids,
// stay silent, show once). Behaviors carry data only; the parser and the window
// act on them.
#include <cstdint>
#include <memory>
#include <string>

#include "libs/svcframework/core/Zel.Core.h"
#include "libs/svcframework/shtc/Zel.SHTC.h"
#include "libs/svcframework/shtc/ZelSvc.API.h"
#include "platform/core/DateTime.h"

namespace ZelSvc::API::Notifications {

// 0 neutral (and every value below 0), 1 info, 2 passing, 3 warning, 4 critical.
using TZelSvcSeverity = std::int8_t;

class IZelSvcNotifBehavior {
public:
    virtual ~IZelSvcNotifBehavior() = default;
    // Acts when the notification is raised.
    virtual bool IsTriggeredOnRegistration() const = 0;
    // Acts when the user activates the notification.
    virtual bool IsTriggeredOnActivation() const = 0;
};
using IZelSvcNotifBehaviorPtr = std::shared_ptr<IZelSvcNotifBehavior>;

using TZelOutReqPtr = std::shared_ptr<Zel::SHTC::IZelSHTCOutgoingRequest>;
using TZelStrList = Zel::Core::IZelList<std::string>;
using TZelBehaviorList = Zel::Core::IZelList<IZelSvcNotifBehaviorPtr>;

struct TRZelSvcNotifTemplate {
    TZelSvcSeverity Severity = 0;
    std::string Title;
    std::string Subtitle;
    std::string Body;
    std::shared_ptr<TZelStrList> Tags;
    std::shared_ptr<TZelBehaviorList> Behaviors;

    static TRZelSvcNotifTemplate Create(TZelSvcSeverity severity, std::string title, std::string subtitle,
                                        std::string body);
    static TRZelSvcNotifTemplate Create() { return Create(0, {}, {}, {}); }
    // A copy with lists of its own (the behaviors themselves are shared).
    TRZelSvcNotifTemplate Fork() const;
};

// The libs' notification base is what the host's notification event carries.
class IZelSvcNotification : public API::IZelSvcNotification {
public:
    virtual std::shared_ptr<Zel::Core::IZelListRO<std::string>> GetTags() const = 0;
    virtual TZelSvcSeverity GetSeverity() const = 0;
    virtual std::string GetTitle() const = 0;
    virtual std::string GetSubtitle() const = 0;
    virtual std::string GetBody() const = 0;
    virtual std::shared_ptr<Zel::Core::IZelListRO<IZelSvcNotifBehaviorPtr>> GetBehaviors() const = 0;
    // Local time of creation.
    virtual zel::TDateTime GetTimestamp() const = 0;
};
using IZelSvcNotificationPtr = std::shared_ptr<IZelSvcNotification>;

// Immutable once made; later changes to the template's lists do not reach it.
class TIZelSvcNotification final : public Zel::Core::TIZelBase, public IZelSvcNotification {
public:
    explicit TIZelSvcNotification(const TRZelSvcNotifTemplate& tpl);
    static IZelSvcNotificationPtr Create(const TRZelSvcNotifTemplate& tpl) {
        return std::make_shared<TIZelSvcNotification>(tpl);
    }
    std::shared_ptr<Zel::Core::IZelListRO<std::string>> GetTags() const override { return _tags; }
    TZelSvcSeverity GetSeverity() const override { return _sev; }
    std::string GetTitle() const override { return _title; }
    std::string GetSubtitle() const override { return _subtitle; }
    std::string GetBody() const override { return _body; }
    std::shared_ptr<Zel::Core::IZelListRO<IZelSvcNotifBehaviorPtr>> GetBehaviors() const override { return _behaviors; }
    zel::TDateTime GetTimestamp() const override { return _timestamp; }

private:
    TZelSvcSeverity _sev;
    std::string _title, _subtitle, _body;
    std::shared_ptr<Zel::Core::IZelListRO<std::string>> _tags;
    std::shared_ptr<Zel::Core::IZelListRO<IZelSvcNotifBehaviorPtr>> _behaviors;
    zel::TDateTime _timestamp;
};

class TIZelSvcNotifBehaviorBase : public Zel::Core::TIZelBase, public IZelSvcNotifBehavior {
public:
    TIZelSvcNotifBehaviorBase(bool onRegistration, bool onActivation) : _onReg(onRegistration), _onAct(onActivation) {}
    bool IsTriggeredOnRegistration() const override { return _onReg; }
    bool IsTriggeredOnActivation() const override { return _onAct; }

protected:
    bool _onReg;
    bool _onAct;
};

// The consumers recognise a behavior by its exact class (typeid), so a class
// derived from one of these is reported as undefined.
class TIZelSvcNotifOpenLinkBehavior : public TIZelSvcNotifBehaviorBase {
public:
    explicit TIZelSvcNotifOpenLinkBehavior(std::string url) : TIZelSvcNotifBehaviorBase(false, true), _url(std::move(url)) {}
    std::string _url;
};

class TIZelSvcNotifPropagateBehavior : public TIZelSvcNotifBehaviorBase {
public:
    TIZelSvcNotifPropagateBehavior(TZelOutReqPtr request,
                                   TZelOutReqPtr backRequest, bool onRegistration,
                                   bool onActivation)
        : TIZelSvcNotifBehaviorBase(onRegistration, onActivation), _req(std::move(request)),
          _backReq(std::move(backRequest)) {}
    TIZelSvcNotifPropagateBehavior(TZelOutReqPtr request, bool onRegistration, bool onActivation)
        : TIZelSvcNotifPropagateBehavior(std::move(request), nullptr, onRegistration, onActivation) {}
    TZelOutReqPtr _req;
    TZelOutReqPtr _backReq;  // may be empty
};

class TIZelSvcNotifCallbackBehavior : public TIZelSvcNotifBehaviorBase {
public:
    TIZelSvcNotifCallbackBehavior(TZelOutReqPtr request, bool onRegistration, bool onActivation)
        : TIZelSvcNotifBehaviorBase(onRegistration, onActivation), _req(std::move(request)) {}
    TZelOutReqPtr _req;
};

class TIZelSvcNotifPersistBehavior : public TIZelSvcNotifBehaviorBase {
public:
    explicit TIZelSvcNotifPersistBehavior(std::string id) : TIZelSvcNotifBehaviorBase(true, false), _id(std::move(id)) {}
    std::string _id;
};

class TIZelSvcNotifUnpersistBehavior : public TIZelSvcNotifBehaviorBase {
public:
    explicit TIZelSvcNotifUnpersistBehavior(std::string id) : TIZelSvcNotifBehaviorBase(true, false), _id(std::move(id)) {}
    std::string _id;
};

class TIZelSvcNotifSilentBehavior : public TIZelSvcNotifBehaviorBase {
public:
    TIZelSvcNotifSilentBehavior() : TIZelSvcNotifBehaviorBase(true, false) {}
};

class TIZelSvcNotifOnceBehavior : public TIZelSvcNotifBehaviorBase {
public:
    explicit TIZelSvcNotifOnceBehavior(std::string id) : TIZelSvcNotifBehaviorBase(false, false), _id(std::move(id)) {}
    std::string _id;
};

}  // namespace ZelSvc::API::Notifications
