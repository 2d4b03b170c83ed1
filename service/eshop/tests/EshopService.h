#pragma once
// The e-shop module in a service run in this process, whose notifications the
// tests see as the tray would get them, and the main program as a client of a
// service's pipe that takes the pushed orders.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "service/ZelSvc.App.h"
#include "service/ZelSvc.Host.h"
#include "service/eshop/ZelSvc.Modules.Prestashop.Impl.h"
#include "service/testing/SvcTestSupport.h"

namespace EshopTest {

namespace fs = std::filesystem;
using namespace ZelSvc::API::Notifications;

struct Shown {
    int severity;
    std::string title, subtitle, body;
    bool silent;
};

// The service with only the e-shop module, on a workspace the caller prepared.
struct InProcessService {
    ShtcTest::TempDir common;
    AppTest::TTestAppBuilder builder{{"--local"}, "ZelSvcU"};
    std::shared_ptr<Zel::App::Core_::IZelAppWriter> app;
    std::unique_ptr<ZelSvc::App::TRApp> shell;
    std::thread loop;
    std::mutex m;
    std::condition_variable cv;
    std::vector<Shown> shown;
    bool stopped = false;

    explicit InProcessService(const fs::path& ws) {
        ShtcTest::RuntimeDir();
        ZelSvc::App::TRZelSvcAppOptions o;
        o.Host.Workspace = ws.string();
        o.Host.CommonDataRoot = common.path.string();
        shell = std::make_unique<ZelSvc::App::TRApp>(std::move(o));
        app = builder.Build();
        auto host = shell->HostBuilder();
        host->AddModule(ZelSvc::Modules::Prestashop::Impl::CreatePrestashopModule());
        host->OnPrep(app);
        bool skip = false;
        host->BeforeRun(app, skip);
        shell->Main(Zel::App::TRZelApp(app));
        app->GetExtension<ZelSvc::Host::TIZelSvc>()->_onNotif->Subscribe([this](ZelSvc::API::IZelSvcNotificationPtr n) {
            auto notif = std::dynamic_pointer_cast<IZelSvcNotification>(n);
            if (!notif) return;
            bool silent = false;
            for (const auto& b : notif->GetBehaviors()->ToArray())
                silent = silent || std::dynamic_pointer_cast<TIZelSvcNotifSilentBehavior>(b) != nullptr;
            std::lock_guard g(m);
            shown.push_back({notif->GetSeverity(), notif->GetTitle(), notif->GetSubtitle(), notif->GetBody(), silent});
            cv.notify_all();
        });
        loop = std::thread([this] { shell->MainLoop()->Run(); });
        host->AfterRun(app);
    }
    ~InProcessService() {
        StopModules();
        shell->MainLoop()->Quit();
        loop.join();
    }
    // Returns once every program the module started has ended and none of its
    // report handlers runs.
    void StopModules() {
        if (stopped) return;
        stopped = true;
        shell->HostBuilder()->StopModules(app);
    }
    // The first notification that satisfies pred.
    template <class F>
    Shown WaitFor(F pred) {
        std::unique_lock g(m);
        Shown found{};
        const bool ok = cv.wait_for(g, std::chrono::seconds(60), [&] {
            for (const auto& s : shown)
                if (pred(s)) return found = s, true;
            return false;
        });
        if (!ok) throw std::runtime_error("notifica non ricevuta");
        return found;
    }
    std::vector<Shown> All() {
        std::lock_guard g(m);
        return shown;
    }
    // Waits until the service logged the message (from any thread).
    bool WaitForLog(const std::string& message, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            Zel::Logging::IZelLogEntryPtr entry;
            while (builder.Memory->TryRead(entry))
                if (entry->GetMessage() == message) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};

// The main program: connected to the service's pipe, it takes the orders pushed
// to /prestashop/ordine.
struct MainProgram {
    struct Push {
        std::string body, contentType;
        std::map<std::string, std::string> params;
    };
    ShtcTest::LogCapture log;
    std::shared_ptr<SvcTest::TIZelSHTCClientOverIPC> client;
    std::mutex m;
    std::condition_variable cv;
    std::vector<Push> orders;
    // The answer to every push; runs first, when set, before the answer goes.
    std::atomic<int> status{200};
    std::function<void()> beforeAnswer;

    explicit MainProgram(const fs::path& ws) {
        client = SvcTest::Connect(ws, log);
        client->GetIoFRouter()->AddRoute("/prestashop/ordine", [this](Zel::SHTC::Routing::IZelSHTCUserPtr,
                                                                      Zel::SHTC::IZelSHTCRequestPtr req,
                                                                      Zel::SHTC::IZelSHTCOutgoingResponsePtr& rsp) {
            Push p;
            if (auto s = req->GetContentStream(); s && s->GetInstance()) {
                auto bytes = ShtcTest::StreamBytes(*s->GetInstance());
                p.body.assign(bytes.begin(), bytes.end());
            }
            for (const auto& [k, v] : req->GetParams()->ToArray()) p.params[k] = v;
            req->GetHeaders()->TryGetValue("content-type", p.contentType);
            {
                std::lock_guard g(m);
                orders.push_back(std::move(p));
                cv.notify_all();
            }
            if (beforeAnswer) beforeAnswer();
            rsp->SetStatusCode(status.load());
        });
        client->OpenIoF();
    }
    Zel::SHTC::IZelSHTCResponsePtr Send(const std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest>& r) {
        return client->Send(r->AsReadOnly());
    }
    std::size_t Count() {
        std::lock_guard g(m);
        return orders.size();
    }
    // The first order pushed; raises when none comes.
    Push FirstOrder() {
        std::unique_lock g(m);
        if (!cv.wait_for(g, std::chrono::seconds(60), [&] { return !orders.empty(); }))
            throw std::runtime_error("nessun ordine ricevuto");
        return orders.front();
    }
};

}  // namespace EshopTest
