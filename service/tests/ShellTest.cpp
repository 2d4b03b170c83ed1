// The host and the window shell in this process, over the real pipe: GET /ui
// before and after the main procedure, two STOPs, notifications pushed to 0, 1
// and 2 connected clients with their back requests, activation as PUT, and the
// notifications list with the tray.
#include <atomic>
#include <mutex>

#include "service/testing/SvcTestSupport.h"
#include "service/ZelSvc.App.h"

using namespace SvcTest;
using namespace ZelSvc::App;
using namespace ZelSvc::API::Notifications;

namespace {

// A service host prepared and started in this process, with the window shell
// wired only when a test asks for it.
struct Service {
    // The notifier factory captures this object's address, so a Service must stay where it was
    // constructed and not be copied or moved.
    ShtcTest::TempDir ws;
    ShtcTest::TempDir common;
    AppTest::TTestAppBuilder builder{{"--local"}, "ZelSvcU"};
    std::shared_ptr<Zel::App::Core_::IZelAppWriter> app;
    std::unique_ptr<TRApp> shell;
    // Exists before the constructor body runs. The factory hands out this same object, so tests
    // can read the icon and balloons the shell sets.
    std::shared_ptr<TIZelSvcSysNotifierRecorder> tray = std::make_shared<TIZelSvcSysNotifierRecorder>();
    ShtcTest::LogCapture clientLog;

    // Calls the host's hooks by hand in the order of a run: prepare, before, after. The socket
    // answers from then on, but the main procedure has not run, which lets a test examine the
    // state before Main.
    Service() {
        ShtcTest::RuntimeDir();
        TRZelSvcAppOptions o;
        o.Host.Workspace = ws.path.string();
        o.Host.CommonDataRoot = common.path.string();
        o.SysNotifier = [this](const Zel::App::Core_::IZelApp&, const TRZelSvcTrayActions&) { return tray; };
        shell = std::make_unique<TRApp>(std::move(o));
        app = builder.Build();
        auto host = shell->HostBuilder();
        host->OnPrep(app);
        bool skip = false;
        host->BeforeRun(app, skip);
        host->AfterRun(app);
    }
    // Left to the tests: those that only parse or activate a notification, or use the service's
    // routes, do without it.
    void Main() { shell->Main(Zel::App::TRZelApp(app)); }
    std::shared_ptr<ZelSvc::Host::TIZelSvc> Svc() const { return app->GetExtension<ZelSvc::Host::TIZelSvc>(); }
    std::shared_ptr<TIZelSHTCClientOverIPC> Client() { return Connect(ws.path, clientLog); }
};

// A main program connected to the service's push channel; it records what the
// service pushed to it.
struct MainProgram {
    std::shared_ptr<TIZelSHTCClientOverIPC> client;
    // Guards got, since pushes can be handled on a thread other than the test's.
    std::mutex m;
    std::vector<std::string> got;  // "METHOD resource body"

    explicit MainProgram(Service& svc) : client(svc.Client()) {
        // The route is in place before OpenIoF, so no push can arrive without a handler. The
        // handler leaves the response untouched, which the service sees as status 200.
        client->GetIoFRouter()->AddRoute("/sdi/esito-invio", [this](Zel::SHTC::Routing::IZelSHTCUserPtr,
                                                                   Zel::SHTC::IZelSHTCRequestPtr req,
                                                                   Zel::SHTC::IZelSHTCOutgoingResponsePtr&) {
            // Reads the whole body from position 0, so the recorded text does not depend on how
            // far the stream had been read.
            auto bytes = ShtcTest::StreamBytes(*req->GetContentStream()->GetInstance());
            std::lock_guard lock(m);
            got.push_back(req->GetMethod() + " " + req->GetResource() + " " + std::string(bytes.begin(), bytes.end()));
        });
        client->OpenIoF();
    }
};

// The service's own route that back requests call.
struct BackRoute {
    std::mutex m;
    std::vector<std::pair<std::string, std::string>> calls;  // (push-status, push-user)
    std::vector<std::string> methods;
    explicit BackRoute(Service& svc) {
        // The route is registered by path without a method, so the method recorded is the one the
        // back request really carried. The handler uses this object, which must therefore outlive
        // the requests sent to it.
        svc.Svc()->LocalServer()->GetRouter()->AddRoute(
            "/test/archivia", [this](Zel::SHTC::Routing::IZelSHTCUserPtr, Zel::SHTC::IZelSHTCRequestPtr req,
                                     Zel::SHTC::IZelSHTCOutgoingResponsePtr&) {
                std::lock_guard lock(m);
                // The "?" default makes a missing parameter visible in the recorded call.
                calls.emplace_back(req->GetParams()->GetValueOrDefault("push-status", "?"),
                                   req->GetParams()->GetValueOrDefault("push-user", "?"));
                methods.push_back(req->GetMethod());
            });
    }
};

// A notice pushed as the SdI module pushes its sending outcome.
IZelSvcNotificationPtr EsitoInvio(bool onRegistration, bool onActivation) {
    // NOTIFY never reaches the main program: the method becomes POST when the notice is registered
    // and PUT when it is activated.
    auto push = Request("NOTIFY", "/sdi/esito-invio");
    push->SetContent("<esito/>", "text/xml");
    auto back = Request("POST", "/test/archivia");
    auto tpl = TRZelSvcNotifTemplate::Create(2, "Fattura inviata", "SdI", "Inviata al sistema di interscambio");
    // The two flags choose the moments of the push independently. With both false the notice
    // carries the behavior but pushes at neither moment.
    tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifPropagateBehavior>(push, back, onRegistration, onActivation));
    return TIZelSvcNotification::Create(tpl);
}

}  // namespace

TEST(ShellTest, GetUiIsRefusedUntilTheMainProcedureHasRun) {
    Service svc;
    auto client = svc.Client();
    // The socket already answers here, so the 403 comes from the missing main procedure and not
    // from a service that is down.
    EXPECT_EQ(client->Send(Request("GET", "/ui")->AsReadOnly())->GetStatusCode(), 403);
    svc.Main();
    EXPECT_EQ(client->Send(Request("GET", "/ui")->AsReadOnly())->GetStatusCode(), 202);
    auto probe = client->Send(Request("PROBE", "/")->AsReadOnly());
    // The builder passes --local, for which the reported address is empty.
    EXPECT_EQ(Header(probe, "x-zelsvc-url"), "");
}

TEST(ShellTest, TwoStopsCloseTheWindowOnceAndEndTheLoop) {
    Service svc;
    svc.Main();
    auto client = svc.Client();
    // Both requests are answered while the loop is not running yet, so STOP only hands over the
    // closing and does not wait for it. The two are then settled in one Run, and the window closes
    // once.
    EXPECT_EQ(client->Send(Request("STOP", "/")->AsReadOnly())->GetStatusCode(), 202);
    EXPECT_EQ(client->Send(Request("STOP", "/")->AsReadOnly())->GetStatusCode(), 202);
    svc.shell->MainLoop()->Run();  // returns once the window closed
    EXPECT_EQ(svc.shell->Presenter().Closed(), 1);
    EXPECT_TRUE(svc.shell->Closing());
    // Closing began: a later notice is not listed and nobody waits for the loop.
    svc.shell->HostBuilder()->InternalNotifier(EsitoInvio(false, false));
    EXPECT_TRUE(svc.shell->Presenter().Listed().empty());
}

TEST(ShellTest, ASubscriberThatVetoesTheStopGets403) {
    Service svc;
    // The subscriber refuses by throwing EZelAbort. The client gets this as a 403 answer, not as a
    // broken connection.
    svc.Svc()->_onShutdown->Subscribe([](Zel::SHTC::Routing::IZelSHTCUserPtr) { throw Zel::Core::EZelAbort(); });
    EXPECT_EQ(svc.Client()->Send(Request("STOP", "/")->AsReadOnly())->GetStatusCode(), 403);
}

TEST(ShellTest, PushesReachEveryConnectedMainProgramAndEachAnswerSendsTheBackRequest) {
    Service svc;
    BackRoute back(svc);
    auto log = svc.app->GetLogger();
    // No main program connected: result 1 and no back request.
    {
        auto rec = ParseNotification(*svc.app, EsitoInvio(true, false), svc.shell->MainLoop());
        // With nobody to push to there is no answer to pass on, so the back route must stay
        // uncalled.
        EXPECT_EQ(rec.RegistrationRequests.PerformAll(), PerformNoClient);
        EXPECT_TRUE(back.calls.empty());
        EXPECT_EQ(PerformMessage(PerformNoClient).rfind("E` necessario che Zelvora sia aperto", 0), 0u);
    }
    MainProgram first(svc);
    {
        auto rec = ParseNotification(*svc.app, EsitoInvio(true, false), svc.shell->MainLoop());
        EXPECT_EQ(rec.RegistrationRequests.PerformAll(), PerformOk);
        // Read straight after PerformAll without waiting: the test relies on the back requests
        // being finished when it returns.
        ASSERT_EQ(back.calls.size(), 1u);
        // The back request carries the main program's answer: push-status is its status code, and
        // push-user says who answered.
        EXPECT_EQ(back.calls[0].first, "200");
        EXPECT_NE(back.calls[0].second, "?");
        EXPECT_EQ(back.methods[0], "POST");
        EXPECT_EQ(first.got, (std::vector<std::string>{"POST /sdi/esito-invio <esito/>"}));
    }
    MainProgram second(svc);
    {
        // Without clearing, the call of the previous round would bring the count to 3 instead of
        // 2.
        back.calls.clear();
        auto rec = ParseNotification(*svc.app, EsitoInvio(true, false), svc.shell->MainLoop());
        EXPECT_EQ(rec.RegistrationRequests.PerformAll(), PerformOk);
        ASSERT_EQ(back.calls.size(), 2u);
        // Each connected client is a user of its own, so the two back requests can be told apart.
        EXPECT_NE(back.calls[0].second, back.calls[1].second);
        // The second program connected after the first push and must receive only the later one.
        EXPECT_EQ(second.got.size(), 1u);
    }
}

TEST(ShellTest, ANoticeWithBothFlagsArrivesAsPostThenAsPutWithItsBodyFromTheStart) {
    Service svc;
    BackRoute back(svc);
    MainProgram main(svc);
    auto rec = ParseNotification(*svc.app, EsitoInvio(true, true), svc.shell->MainLoop());
    // An activation push without a link makes the command one for the main program; with a link it
    // would be ToAlt.
    EXPECT_EQ(rec.CommandType, TEZelSvcUNotifCommandType::ToZel);
    EXPECT_TRUE(rec.ActivationCommand->GetCanExecute());
    EXPECT_EQ(rec.RegistrationRequests.PerformAll(), PerformOk);
    // Performs the activation requests directly on this thread, without Execute, so no loop has to
    // run.
    EXPECT_EQ(rec.ActivationCommand->_reqContext.PerformAll(), PerformOk);
    // One push request feeds both sends. If its body were not read from the start again, the
    // second entry would end after the resource.
    EXPECT_EQ(main.got, (std::vector<std::string>{"POST /sdi/esito-invio <esito/>", "PUT /sdi/esito-invio <esito/>"}));
    EXPECT_EQ(back.methods, (std::vector<std::string>{"POST", "POST"}));  // the route's own method
}

TEST(ShellTest, ParsingSortsTheBehaviors) {
    Service svc;
    auto loop = svc.shell->MainLoop();
    auto tpl = TRZelSvcNotifTemplate::Create(1, "Novità", "", "");
    // A notice without behaviors has nothing to do on activation, so its command cannot execute.
    EXPECT_EQ(ParseNotification(*svc.app, TIZelSvcNotification::Create(tpl), loop).ActivationCommand->GetCanExecute(),
              false);
    // Behaviors are matched by their exact type. This subclass is therefore not taken for silent,
    // but logged as undefined under its own class name with severity 3.
    class TDerivedSilent : public TIZelSvcNotifSilentBehavior {};
    tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifPersistBehavior>("news.1"));
    tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifOnceBehavior>("once.1"));
    tpl.Behaviors->Add(std::make_shared<TDerivedSilent>());
    tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifOpenLinkBehavior>("https://example.org/news"));
    // Pushes on activation and has no back request. Together with the link above it still gives
    // ToAlt, so the link decides the command type.
    tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifPropagateBehavior>(Request("NOTIFY", "/x"), false, true));
    auto rec = ParseNotification(*svc.app, TIZelSvcNotification::Create(tpl), loop);
    EXPECT_EQ(rec.CommandType, TEZelSvcUNotifCommandType::ToAlt);
    EXPECT_EQ(rec.ActivationCommand->_openUrl, "https://example.org/news");
    EXPECT_EQ(rec.PersistAdd->ToArray(), (std::vector<std::string>{"news.1"}));
    EXPECT_EQ(rec.Once->ToArray(), (std::vector<std::string>{"once.1"}));
    EXPECT_FALSE(rec.Silent);  // a derived behavior is not the silent one
    EXPECT_TRUE(svc.builder.Logged("app.notifier|3|Comportamento notifica non definito: TDerivedSilent"));
}

TEST(ShellTest, OpenWithTheSystemTakesOnlyWebAndMailAddresses) {
    // A file address, a bare path, a script and a network share: each must be refused with an
    // exception, and reaching ADD_FAILURE means that one was not.
    for (const char* url : {"file:///etc/passwd", "/bin/sh", "javascript:alert(1)", "smb://srv/x"}) {
        try {
            OpenUrl(url);
            ADD_FAILURE() << url;
        } catch (const EZelMtOpenUrlException& e) {
            EXPECT_EQ(e._url, url);
            // Only the part up to the colon is compared; the reason that follows is left open.
            EXPECT_EQ(e.Message().rfind(std::string("Impossibile aprire \"") + url + "\": ", 0), 0u);
        }
    }
}

TEST(ShellTest, RaisedNoticesAreListedWithBalloonsAndTheTraySeverity) {
    Service svc;
    svc.Main();
    // Raises a notice on the test's own thread. The list and the tray are checked straight
    // afterwards with no loop running, so on this thread the notice is handled before the call
    // returns.
    auto raise = [&](std::int8_t sev, const std::string& title, std::function<void(TRZelSvcNotifTemplate&)> more = {}) {
        auto tpl = TRZelSvcNotifTemplate::Create(sev, title, "Modulo", "Dettaglio");
        if (more) more(tpl);
        svc.shell->HostBuilder()->InternalNotifier(TIZelSvcNotification::Create(tpl));
    };
    auto& list = svc.shell->Presenter();
    raise(1, "Notizia");
    raise(2, "Fattura consegnata");
    raise(1, "Altra notizia");
    EXPECT_EQ(svc.tray->Icon(), TEZelSvcTrayIcon::Info);  // below warning the latest wins
    raise(3, "Casella piena");
    // Comes after the warning and has a lower severity: the icon must stay at Warn, so from
    // warning up the latest notice no longer wins.
    raise(2, "Fattura consegnata");
    EXPECT_EQ(svc.tray->Icon(), TEZelSvcTrayIcon::Warn);
    raise(4, "Errore", [](auto& t) { t.Behaviors->Add(std::make_shared<TIZelSvcNotifSilentBehavior>()); });
    EXPECT_EQ(svc.tray->Icon(), TEZelSvcTrayIcon::Crit);
    EXPECT_EQ(svc.tray->Balloons().size(), 5u);  // the silent one has none
    // Index 3 is the fourth notice raised, "Casella piena" with severity 3.
    EXPECT_EQ(svc.tray->Balloons()[3].kind, TEZelSvcBalloonKind::Warning);
    // All six are listed, the silent one and the two with the same title included: silence only
    // suppresses the balloon, and equal titles are not merged.
    EXPECT_EQ(list.Listed().size(), 6u);
    // The newest notice comes first.
    EXPECT_EQ(list.Listed().front().Rec.Notif->GetTitle(), "Errore");
    EXPECT_EQ(svc.Client()->Send(Request("GET", "/ui")->AsReadOnly())->GetStatusCode(), 202);
    // Queued behind the activation that GET /ui asked for. Work runs in order, so the window is
    // activated before it closes.
    svc.shell->RequestClose();
    svc.shell->MainLoop()->Run();  // runs the activation, then the close
    // Activating the window counts as having seen the notices and resets the icon from Crit.
    EXPECT_EQ(svc.tray->Icon(), TEZelSvcTrayIcon::Normal);
}

TEST(ShellTest, PersistentNoticesAreReplacedAndWithdrawnByTheirIds) {
    Service svc;
    svc.Main();
    // Severity 4 is the default, for the error notices; the other calls pass their own.
    auto raise = [&](const std::string& title, IZelSvcNotifBehaviorPtr b, std::int8_t sev = 4) {
        auto tpl = TRZelSvcNotifTemplate::Create(sev, title, "", "");
        tpl.Behaviors->Add(b);
        svc.shell->HostBuilder()->InternalNotifier(TIZelSvcNotification::Create(tpl));
    };
    auto& list = svc.shell->Presenter();
    raise("Errore 1", std::make_shared<TIZelSvcNotifPersistBehavior>("mod-X-error"));
    // The same id replaces the earlier notice instead of adding one, so a single entry remains and
    // shows the newer title.
    raise("Errore 2", std::make_shared<TIZelSvcNotifPersistBehavior>("mod-X-error"));
    ASSERT_EQ(list.Persistent().size(), 1u);
    EXPECT_EQ(list.Persistent()[0].Rec.Notif->GetTitle(), "Errore 2");
    EXPECT_EQ(svc.tray->Balloons().size(), 1u);  // the replacement raises no balloon
    // This notice only carries the withdrawal of the id, so it needs no title and is not listed
    // itself.
    raise("", std::make_shared<TIZelSvcNotifUnpersistBehavior>("mod-X-error"), 0);
    EXPECT_TRUE(list.Persistent().empty());
    raise("Una volta", std::make_shared<TIZelSvcNotifOnceBehavior>("k"), 1);
    raise("Una volta", std::make_shared<TIZelSvcNotifOnceBehavior>("k"), 1);
    // The second notice with key "k" is dropped. The count of 1 also shows that the withdrawal
    // above left no entry.
    EXPECT_EQ(list.Listed().size(), 1u);
}

TEST(ShellTest, ActivationRunsInTheBackgroundAndTellsTheUserWhatFailed) {
    Service svc;
    auto loop = svc.shell->MainLoop();
    // A refused address and a push that no main program takes.
    auto tpl = TRZelSvcNotifTemplate::Create(2, "Fattura inviata", "", "");
    // Both actions fail for different reasons: OpenUrl refuses the address, and no main program is
    // connected. The first failure must not keep the second action from being tried.
    tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifOpenLinkBehavior>("file:///etc/passwd"));
    auto push = Request("NOTIFY", "/sdi/esito-invio");
    tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifPropagateBehavior>(push, false, true));
    auto rec = ParseNotification(*svc.app, TIZelSvcNotification::Create(tpl), loop);
    std::vector<std::string> messages;
    // Set before Execute, so that no message is lost.
    rec.SetOnShowMessage([&](const std::string& m) { messages.push_back(m); });
    std::vector<bool> flags;
    // The command turns itself off while it works and on again when done, hence false, then true.
    // The true must quit the loop, because nothing else in this test ends Run.
    rec.ActivationCommand->GetOnCanExecuteChanged()->Subscribe([&](bool v) {
        flags.push_back(v);
        if (v) loop->Quit();  // the command is done
    });
    rec.ActivationCommand->Execute();
    loop->Run();
    EXPECT_EQ(flags, (std::vector<bool>{false, true}));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "file:///etc/passwd");
    EXPECT_EQ(messages[1], PerformMessage(PerformNoClient));
    // Activation sets the method on the request itself, even though no client took the push.
    EXPECT_EQ(push->GetMethod(), "PUT");
}

TEST(ShellTest, PrivateModuleRoutesServeOnlyTheServiceItself) {
    Service svc;
    auto ext = svc.Svc();
    ZelSvc::API::Impl::TRZelSvcControllerParams p;
    p.App = Zel::App::TRZelApp(svc.app);
    p.ModuleLogger = svc.app->GetLogger();
    // The lambda holds its own reference to the service extension, so the check works for as long
    // as the controller keeps it.
    p.IsLocalUser = [ext](const Zel::SHTC::Routing::IZelSHTCUserPtr& u) { return ext->IsLocalUser(u); };
    // The controller adds its routes to the router of the running service, which makes them
    // reachable through the real socket.
    auto ctl = std::make_shared<ZelSvc::API::Impl::TIZelSvcModuleController>(p, ext->LocalServer()->GetRouter());
    std::vector<ZelSvc::API::TEZelSvcRouteScope> scopes;
    // Both routes share this handler, and a refused request leaves no scope behind.
    auto handler = [&](const ZelSvc::API::TRZelSvcRoutingContext& ctx, const Zel::SHTC::IZelSHTCRequestPtr&,
                       Zel::SHTC::IZelSHTCOutgoingResponsePtr&) { scopes.push_back(ctx.Scope); };
    ctl->AddRoute(ZelSvc::API::TEZelSvcRouteScope::msPrivate, "POST", "/test/privata", handler);
    ctl->AddRoute(ZelSvc::API::TEZelSvcRouteScope::msPublic, "POST", "/test/pubblica", handler);
    auto outsider = svc.Client();
    // Even a client on the same machine counts as an outsider; the private route takes only the
    // service's own LocalClient.
    EXPECT_EQ(outsider->Send(Request("POST", "/test/privata")->AsReadOnly())->GetStatusCode(), 403);
    EXPECT_EQ(outsider->Send(Request("POST", "/test/pubblica")->AsReadOnly())->GetStatusCode(), 200);
    EXPECT_EQ(ext->LocalClient()->Send(Request("POST", "/test/privata")->AsReadOnly())->GetStatusCode(), 200);
    // Two entries for three requests, in the order of the calls: the 403 was given before the
    // handler could run.
    EXPECT_EQ(scopes, (std::vector<ZelSvc::API::TEZelSvcRouteScope>{ZelSvc::API::TEZelSvcRouteScope::msPublic,
                                                                     ZelSvc::API::TEZelSvcRouteScope::msPrivate}));
}
