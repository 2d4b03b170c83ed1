#pragma once
// The user service with the news module in this process, over its real pipe, on
// virtual time: the module's waits between cycles park on a gate, and the next
// cycle runs when a client asks HEAD /news/ricevi and the gate lets the wait end,
// so every cycle is run by the test, one at a time.
#include <condition_variable>
#include <mutex>

#include "service/ZelSvc.App.h"
#include "service/ZelSvc.Host.h"
#include "service/news/ZelSvc.Modules.News.Impl.h"
#include "service/testing/SvcTestSupport.h"

namespace NewsTest {

using namespace ZelSvc::API::Notifications;

// What a test needs of a raised notification.
struct Shown {
    int severity = 0;
    std::string title, subtitle, body;
    std::vector<std::string> tags;
    bool silent = false;
    std::string persist, unpersist, openLink;
    std::string callback;  // "METHOD resource id=<id>"
};

inline Shown Describe(const IZelSvcNotification& n) {
    Shown s;
    s.severity = n.GetSeverity();
    s.title = n.GetTitle();
    s.subtitle = n.GetSubtitle();
    s.body = n.GetBody();
    s.tags = n.GetTags()->ToArray();
    for (const auto& b : n.GetBehaviors()->ToArray()) {
        if (std::dynamic_pointer_cast<TIZelSvcNotifSilentBehavior>(b)) s.silent = true;
        if (auto p = std::dynamic_pointer_cast<TIZelSvcNotifPersistBehavior>(b)) s.persist = p->_id;
        if (auto p = std::dynamic_pointer_cast<TIZelSvcNotifUnpersistBehavior>(b)) s.unpersist = p->_id;
        if (auto p = std::dynamic_pointer_cast<TIZelSvcNotifOpenLinkBehavior>(b)) s.openLink = p->_url;
        if (auto p = std::dynamic_pointer_cast<TIZelSvcNotifCallbackBehavior>(b)) {
            std::string id;
            p->_req->GetParamsW()->TryGetValue("id", id);
            s.callback = p->_req->GetMethod() + " " + p->_req->GetResource() + " id=" + id +
                         (p->IsTriggeredOnRegistration() ? " (registration)" : "") +
                         (p->IsTriggeredOnActivation() ? " (activation)" : "");
        }
    }
    return s;
}

struct NewsService {
    ShtcTest::TempDir ws, common;
    AppTest::TTestAppBuilder builder{{"--local"}, "ZelSvcU"};
    std::shared_ptr<Zel::App::Core_::IZelAppWriter> app;
    std::unique_ptr<ZelSvc::App::TRApp> shell;
    std::shared_ptr<ZelSvc::Modules::News::Impl::TIZelSvcNews> module =
        std::make_shared<ZelSvc::Modules::News::Impl::TIZelSvcNews>();
    std::thread loop;
    ShtcTest::LogCapture clientLog;
    std::shared_ptr<SvcTest::TIZelSHTCClientOverIPC> client;

    std::mutex m;
    std::condition_variable cv;
    std::vector<Shown> shown;
    bool parked = false;  // the module waits between cycles
    int permits = 0;
    bool open = false;  // shutting down: every wait ends

    // The workspace is prepared by `setup` before the module starts.
    template <class F>
    explicit NewsService(F setup) {
        ShtcTest::RuntimeDir();
        std::filesystem::create_directories(ws.path / "ZelSvc" / "Conf");
        std::filesystem::create_directories(ws.path / "ZelSvc" / "Data");
        setup(ws.path);
        module->SetSleepStep([this](std::chrono::milliseconds) {
            std::unique_lock g(m);
            parked = true;
            cv.notify_all();
            cv.wait(g, [this] { return open || permits > 0; });
            if (!open) --permits;
            parked = false;
        });
        ZelSvc::App::TRZelSvcAppOptions o;
        o.Host.Workspace = ws.path.string();
        o.Host.CommonDataRoot = common.path.string();
        shell = std::make_unique<ZelSvc::App::TRApp>(std::move(o));
        app = builder.Build();
        app->GetRootLogger()->RegisterEmitter("news-test", logMem);
        auto host = shell->HostBuilder();
        host->AddModule(module);
        host->OnPrep(app);
        bool skip = false;
        host->BeforeRun(app, skip);
        shell->Main(Zel::App::TRZelApp(app));
        app->GetExtension<ZelSvc::Host::TIZelSvc>()->_onNotif->Subscribe([this](ZelSvc::API::IZelSvcNotificationPtr n) {
            if (auto notif = std::dynamic_pointer_cast<IZelSvcNotification>(n)) {
                std::lock_guard g(m);
                shown.push_back(Describe(*notif));
            }
        });
        loop = std::thread([this] { shell->MainLoop()->Run(); });
        host->AfterRun(app);
        client = SvcTest::Connect(ws.path, clientLog);
        WaitParked();  // the first cycle runs at start
    }
    ~NewsService() {
        {
            std::lock_guard g(m);
            open = true;
            cv.notify_all();
        }
        shell->HostBuilder()->StopModules(app);
        shell->MainLoop()->Quit();
        loop.join();
    }
    void WaitParked() {
        std::unique_lock g(m);
        if (!cv.wait_for(g, std::chrono::seconds(60), [this] { return parked; }))
            throw std::runtime_error("il modulo non ha terminato il ciclo");
    }
    // Asks for a fetch as a client does and waits for that cycle to end.
    void Cycle() {
        WaitParked();
        EXPECT_EQ(client->Send(SvcTest::Request("HEAD", "/news/ricevi")->AsReadOnly())->GetStatusCode(), 200);
        {
            std::lock_guard g(m);
            ++permits;
            parked = false;
            cv.notify_all();
        }
        WaitParked();
    }
    // The module's notifications raised since the last call (without the loop's
    // own withdrawal of its error notification after every good cycle).
    std::vector<Shown> Take() {
        std::lock_guard g(m);
        std::vector<Shown> out;
        for (auto& s : shown)
            if (s.unpersist != "mod-TIZelSvcNews-error") out.push_back(std::move(s));
        shown.clear();
        return out;
    }
    std::filesystem::path Cache() const { return ws.path / "ZelSvc" / "Data" / "news.cache"; }
    // Whether a warning holding the text was logged by the module.
    bool Warned(const std::string& text) {
        Zel::Logging::IZelLogEntryPtr e;
        while (logMem->TryRead(e))
            if (e->GetSeverity() == 3) warnings.push_back(e->GetSource() + "|" + e->GetMessage());
        for (const auto& w : warnings)
            if (w.rfind("app.mods.TIZelSvcNews|", 0) == 0 && w.find(text) != std::string::npos) return true;
        return false;
    }
    std::shared_ptr<Zel::Logging::Impl::TIZelLogMemoryEmitter> logMem =
        std::make_shared<Zel::Logging::Impl::TIZelLogMemoryEmitter>();
    std::vector<std::string> warnings;
};

inline void WriteText(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

inline void SetChannel(const std::filesystem::path& ws, const std::string& url) {
    WriteText(ws / "ZelSvc" / "Conf" / "news.ini", "[News]\nchannel=" + url + "\n");
}

}  // namespace NewsTest
