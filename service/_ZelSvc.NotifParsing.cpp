/*
 * Sorts the behaviors of a raised notification into two request sets, one for registration and one
 * for activation, and carries such sets out. ParseNotification fills a record and its activation
 * command in place, then works out whether that command has anything to do. PerformAll sends the
 * pushes through the service's local server first and goes on to the back requests if no push
 * failed. Failures are logged there and come back as a result byte, which OnExecute turns into
 * text with PerformMessage and shows on the main thread.
 */
#include "service/_ZelSvc.NotifParsing.h"

#include <typeinfo>

#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "platform/os/ShellOpen.h"

namespace ZelSvc::App {

using namespace API::Notifications;
using Zel::Core::Impl::TIZelList;

std::string PerformMessage(std::uint8_t result) {
    switch (result) {
        case PerformNoClient:
            return "E` necessario che Zelvora sia aperto e connesso al database (è sufficiente aprire una finestra "
                   "qualsiasi, ad esempio Magazzino > Articoli) prima di poter eseguire questa operazione.";
        case PerformPushFailed: return "Errore interno durante la comunicazione con Zelvora.";
        case PerformBackFailed: return "Errore durante la comunicazione col server.";
        default: return {};
    }
}

// Failures derived from std::exception leave here as one type that carries the address, so the
// activation command needs a single handler and can still name the link.
void OpenUrl(const std::string& url) {
    try {
        zel::os::OpenWithSystem(url);
    } catch (const std::exception& e) {
        throw EZelMtOpenUrlException(url, e.what());
    }
}

// ---- request sets

TRZelSvcUNotifRequests::TRZelSvcUNotifRequests(std::shared_ptr<Zel::Logging::IZelLogger> log,
                                               const Host::TIZelSvc& svc, std::string mtdOverride)
    : _mtdOverride(std::move(mtdOverride)), _shtcServer(svc.LocalServer()), _shtcClient(svc.LocalClient()),
      _log(std::move(log)), _pushReqs(TIZelList<TRZelSvcUNotifPushReq>::Create()),
      _backReqs(TIZelList<TZelOutReqPtr>::Create()) {}

void TRZelSvcUNotifRequests::AddPushRequest(TZelOutReqPtr pushRequest, TZelOutReqPtr backRequest) {
    _pushReqs->Add({std::move(pushRequest), std::move(backRequest)});
}

void TRZelSvcUNotifRequests::AddBackRequest(TZelOutReqPtr request) { _backReqs->Add(std::move(request)); }

// A default-constructed set has null lists, and those count as empty just like lists without
// entries.
bool TRZelSvcUNotifRequests::Empty() const {
    return (!_pushReqs || _pushReqs->Count() == 0) && (!_backReqs || _backReqs->Count() == 0);
}

namespace {

std::int64_t PositionOf(const Zel::SHTC::TZelStreamRC& s) {
    return s && s->GetInstance() ? s->GetInstance()->GetPosition() : 0;
}
void Restore(const Zel::SHTC::TZelStreamRC& s, std::int64_t pos) {
    if (s && s->GetInstance()) s->GetInstance()->SetPosition(pos);
}

}  // namespace

// A failed push does not stop the following ones, but it does keep the back requests from being
// sent. The result is that of the last failure, not the worst: if the first pair fails with
// PerformPushFailed and the second finds no client, the caller gets PerformNoClient.
std::uint8_t TRZelSvcUNotifRequests::PerformAll() {
    std::uint8_t result = PerformOk;
    if (!_pushReqs) return result;
    TRZelSvcUNotifPushReq current;
    auto client = _shtcClient;
    auto log = _log;
    // One handler serves all pairs: it holds current by reference and so sees the pair assigned
    // just before Push. Its own errors are logged and do not change the result, which it does not
    // capture.
    auto onResponse = [&current, client, log](Zel::SHTC::Server::IZelSHTCServerUserPtr user,
                                              Zel::SHTC::IZelSHTCRequestPtr, Zel::SHTC::TRZelSHTCResponse rsp) {
        if (!current.BackRequest) return;
        // Tells the two failures apart in the catch below: while false, GetResponse threw and the
        // push itself failed; once true, the error belongs to the back request.
        bool answered = false;
        auto back = current.BackRequest;
        try {
            auto answer = rsp.GetResponse();
            answered = true;
            // The values are set rather than just added because the same back request is reused
            // when more than one user answers the push.
            back->GetParamsW()->AddOrSetValue("push-status", std::to_string(answer->GetStatusCode()));
            back->GetParamsW()->AddOrSetValue("push-user", user->GetID());
            if (!client) throw API::EZelSvcException("Server non ancora inizializzato.");
            client->Send(back->AsReadOnly())->ExpectSuccessful();
        } catch (const std::exception& e) {
            if (answered)
                log->LogWarning("Errore durante l'invio della richiesta di ritorno (%s %s): %s",
                                {back->GetMethod(), back->GetResource(), Zel::Core::DescribeException(e, true)});
            else
                log->LogWarning("Errore durante l'invio della richiesta di push (%s %s) a %s: %s",
                                {current.PushRequest->GetMethod(), current.PushRequest->GetResource(), user->GetID(),
                                 Zel::Core::DescribeException(e, true)});
        }
    };
    for (const TRZelSvcUNotifPushReq& pair : *_pushReqs) {
        current = pair;
        // The main program tells a new notice (POST) from an opened one (PUT); the
        // requests to the service's own routes keep their module's method, the
        // one their routes are registered for.
        pair.PushRequest->SetMethod(_mtdOverride);
        // Sending may move the content stream, and the set can be performed again, for instance
        // when the user activates the notification twice. The position is therefore put back after
        // success and failure alike.
        const auto stream = pair.PushRequest->GetContentStream();
        const std::int64_t pos = PositionOf(stream);
        try {
            // Without a server the count is 0, which is reported as no client being there to take
            // the request.
            const std::uint32_t taken = _shtcServer ? _shtcServer->Push(pair.PushRequest->AsReadOnly(), onResponse) : 0;
            Restore(stream, pos);
            if (taken == 0) {
                _log->LogWarning("Nessun client IPC in grado di elaborare la richiesta di push (%s %s)",
                                 {pair.PushRequest->GetMethod(), pair.PushRequest->GetResource()});
                result = PerformNoClient;
            }
        } catch (const std::exception& e) {
            Restore(stream, pos);
            _log->LogWarning("Errore durante l'invio della richiesta di push (%s %s): %s",
                             {pair.PushRequest->GetMethod(), pair.PushRequest->GetResource(),
                              Zel::Core::DescribeException(e, true)});
            result = PerformPushFailed;
        }
    }
    current = {};
    if (result != PerformOk || !_backReqs) return result;
    for (const TZelOutReqPtr& back : *_backReqs) {
        const auto stream = back->GetContentStream();
        const std::int64_t pos = PositionOf(stream);
        try {
            if (!_shtcClient) throw API::EZelSvcException("Server non ancora inizializzato.");
            _shtcClient->Send(back->AsReadOnly())->ExpectSuccessful();
        } catch (const std::exception& e) {
            _log->LogWarning("Errore durante l'invio della richiesta di ritorno (%s %s): %s",
                             {back->GetMethod(), back->GetResource(), Zel::Core::DescribeException(e, true)});
            result = PerformBackFailed;
        }
        Restore(stream, pos);
    }
    return result;
}

// ---- activation

TIZelSvcUNotifActivationCmd::TIZelSvcUNotifActivationCmd(std::shared_ptr<Zel::Logging::IZelLogger> log,
                                                         const Host::TIZelSvc& svc, IZelSvcMainLoopPtr mainLoop)
    : TIZelUICommandBase(Zel::UI::TEZelUICommandAffinity::caAsync, std::move(mainLoop)),
      _reqContext(std::move(log), svc, "PUT") {}

// Must run after the link and the requests are in place, since nothing here reacts to later
// additions; ParseNotification calls it as its last step.
void TIZelSvcUNotifActivationCmd::CalculateEnableState() {
    SetCanExecute(!_openUrl.empty() || !_reqContext.Empty());
}

// Runs off the main thread, so opening the link and showing messages are handed over to it. The
// command is disabled while the requests are sent, which keeps a second run from starting over the
// same streams. A link that fails to open does not hold back the requests.
void TIZelSvcUNotifActivationCmd::OnExecute(const Zel::UI::IZelUICommandControllerPtr& controller) {
    controller->SetCanExecute(false);
    auto self = std::static_pointer_cast<TIZelSvcUNotifActivationCmd>(shared_from_this());
    if (!_openUrl.empty())
        controller->BeginInvokeOnMainThread([self] {
            try {
                OpenUrl(self->_openUrl);
            } catch (const EZelMtOpenUrlException& e) {
                if (self->ShowMessage) self->ShowMessage(e._url);
            }
        });
    const std::uint8_t result = _reqContext.PerformAll();
    if (result != PerformOk)
        controller->BeginInvokeOnMainThread([self, result] {
            if (self->ShowMessage) self->ShowMessage(PerformMessage(result));
        });
    controller->SetCanExecute(true);
}

// ---- parser

TRZelSvcUNotif ParseNotification(const Zel::App::Core_::IZelApp& app, const IZelSvcNotificationPtr& notif,
                                 IZelSvcMainLoopPtr mainLoop) {
    auto svc = app.GetExtension<Host::TIZelSvc>();
    if (!svc) throw API::EZelSvcException("Servizio non inizializzato.");
    auto persistAdd = TIZelList<std::string>::Create();
    auto persistDel = TIZelList<std::string>::Create();
    auto once = TIZelList<std::string>::Create();
    TRZelSvcUNotif rec;
    rec.Notif = notif;
    auto log = app.GetLogger()->GetSubLogger("notifier");
    rec.RegistrationRequests = TRZelSvcUNotifRequests(log, *svc, "POST");
    rec.ActivationCommand = std::make_shared<TIZelSvcUNotifActivationCmd>(log, *svc, std::move(mainLoop));
    auto& cmd = *rec.ActivationCommand;
    for (const IZelSvcNotifBehaviorPtr& b : *notif->GetBehaviors()) {
        if (!b) continue;
        // The exact dynamic type is compared, so a class derived from a known behavior matches no
        // branch and is logged as undefined. A match also makes the static_cast in its branch
        // valid.
        const std::type_info& t = typeid(*b);
        if (t == typeid(TIZelSvcNotifOpenLinkBehavior)) {
            // A link outranks a push whatever their order: this assignment is unconditional, while
            // a propagate behavior changes the type only from Internal. With several links the
            // last address stays.
            rec.CommandType = TEZelSvcUNotifCommandType::ToAlt;
            cmd._openUrl = static_cast<const TIZelSvcNotifOpenLinkBehavior&>(*b)._url;
        } else if (t == typeid(TIZelSvcNotifPropagateBehavior)) {
            const auto& p = static_cast<const TIZelSvcNotifPropagateBehavior&>(*b);
            // A behavior triggered on both occasions puts the same request object into both sets.
            // That works because PerformAll sets the method right before each push: POST for the
            // first set, PUT for the second.
            if (p.IsTriggeredOnRegistration()) rec.RegistrationRequests.AddPushRequest(p._req, p._backReq);
            if (p.IsTriggeredOnActivation()) {
                if (rec.CommandType == TEZelSvcUNotifCommandType::Internal)
                    rec.CommandType = TEZelSvcUNotifCommandType::ToZel;
                cmd._reqContext.AddPushRequest(p._req, p._backReq);
            }
        } else if (t == typeid(TIZelSvcNotifCallbackBehavior)) {
            const auto& c = static_cast<const TIZelSvcNotifCallbackBehavior&>(*b);
            if (c.IsTriggeredOnRegistration()) rec.RegistrationRequests.AddBackRequest(c._req);
            // A callback leaves CommandType alone, so a notification with callbacks only stays
            // Internal even though its command can be executed.
            if (c.IsTriggeredOnActivation()) cmd._reqContext.AddBackRequest(c._req);
        } else if (t == typeid(TIZelSvcNotifPersistBehavior)) {
            persistAdd->Add(static_cast<const TIZelSvcNotifPersistBehavior&>(*b)._id);
        } else if (t == typeid(TIZelSvcNotifUnpersistBehavior)) {
            persistDel->Add(static_cast<const TIZelSvcNotifUnpersistBehavior&>(*b)._id);
        } else if (t == typeid(TIZelSvcNotifOnceBehavior)) {
            once->Add(static_cast<const TIZelSvcNotifOnceBehavior&>(*b)._id);
        } else if (t == typeid(TIZelSvcNotifSilentBehavior)) {
            rec.Silent = true;
        } else {
            log->LogWarning("Comportamento notifica non definito: %s", {API::Impl::ShortClassName(t)});
        }
    }
    rec.PersistAdd = persistAdd->AsReadOnly();
    rec.PersistDel = persistDel->AsReadOnly();
    rec.Once = once->AsReadOnly();
    cmd.CalculateEnableState();
    return rec;
}

}  // namespace ZelSvc::App
