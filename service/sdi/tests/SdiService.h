#pragma once
// The user service with the SdI module in this process, over its real pipe; a
// company Az1 whose SdI settings file the main program's own writer made; a test
// main program that records the pushes it receives and answers them.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "testing/MailServers.h"
#include "app/core/S_DatiAZ.h"
#include "libs/suite/U_GlobaliAzienda.h"
#include "service/ZelSvc.App.h"
#include "service/sdi/_ZelSvc.Modules.SDIViaPec.Impl.Base.h"
#include "service/testing/SvcTestSupport.h"

namespace SdiTest {

using namespace ZelSvc::Modules::SDIViaPec;
using namespace ZelSvc::Modules::SDIViaPec::Impl;

struct Settings {
    std::string smtpHost = "localhost", imapHost = "localhost";
    int smtpPort = 1, imapPort = 1;
    std::string login = "pec@az1.test", password = "segreta";
    std::string pec = "pec@az1.test";
    std::string azienda = "Prima Srl", piva = "IT01234567890";
    bool ssl = true;
    bool usePec = true;
    bool rawLog = false;  // every IMAP line in the log
};

// A company's SdI settings file, as the main program's own writer makes it.
inline void WriteSdiSettings(const std::filesystem::path& file, const Settings& s) {
    zelvora::TDatiSdi d;
    d.Azienda = s.azienda;
    d.PIVA = s.piva;
    d.EmailInvio = "sdi01@pec.fatturapa.it";
    d.PecRicezione = s.pec;
    d.SMTP = s.smtpHost;
    d.Port = s.smtpPort;
    d.IMAP = s.imapHost;
    d.IMAPPort = s.imapPort;
    d.SSL = s.ssl;
    d.Login = s.login;
    d.Password = s.password;
    d.UsePec = s.usePec;
    std::filesystem::create_directories(file.parent_path());
    zelvora::ScriviSdiIni(file.string(), d, zelvora::TChiaviCifratura{}.Pec);
    if (s.rawLog) zel::ini::TIniFile(file.string()).WriteString("IMAP", "log.enabled", "1");
}

struct SdiService {
    // The workspace and the common data folder, shared with the service started
    // again over them.
    struct Folders {
        ShtcTest::TempDir ws, common;
    };
    std::shared_ptr<Folders> folders;
    ShtcTest::TempDir& ws = folders->ws;
    ShtcTest::TempDir& common = folders->common;
    AppTest::TTestAppBuilder builder{{"--local"}, "ZelSvcU"};
    std::shared_ptr<Zel::App::Core_::IZelAppWriter> app;
    std::unique_ptr<ZelSvc::App::TRApp> shell;
    std::shared_ptr<TIZelSvcSDIViaPec> module;
    ShtcTest::LogCapture clientLog;

    SdiService(const Settings& s, const std::string& caFile, const std::string& staffIni = "")
        : folders(std::make_shared<Folders>()) {
        WriteFile(ws.path / "Res" / "Data.ini", "[Aziende]\n1=Prima\n");
        std::filesystem::create_directories(ws.path / "Az1");
        WriteSettings(s);
        Start(caFile, staffIni);
    }
    // Started again over the folders of a service that stopped: its settings, its
    // state and its companies' files as that one left them.
    SdiService(std::shared_ptr<Folders> again, const std::string& caFile, const std::string& staffIni = "")
        : folders(std::move(again)) {
        Start(caFile, staffIni);
    }
    void Start(const std::string& caFile, const std::string& staffIni) {
        ShtcTest::RuntimeDir();
        TRZelSvcSDIViaPecOptions mo;
        mo.StaffIni = staffIni.empty() ? (common.path / "Staff.ini").string() : staffIni;
        TRZelSvcSDIEngineOptions eo;
        eo.CaFile = caFile;
        module = std::make_shared<TIZelSvcSDIViaPec>(std::make_shared<TIZelSvcSDI>(eo), mo);
        ZelSvc::App::TRZelSvcAppOptions o;
        o.Host.Workspace = ws.path.string();
        o.Host.CommonDataRoot = common.path.string();
        shell = std::make_unique<ZelSvc::App::TRApp>(std::move(o));
        app = builder.Build();
        app->GetRootLogger()->RegisterEmitter("sdi-test", logMem);
        auto host = shell->HostBuilder();
        host->AddModule(module);  // as the assembly does with its module list
        host->OnPrep(app);
        bool skip = false;
        host->BeforeRun(app, skip);
        shell->Main(Zel::App::TRZelApp(app));
        Svc()->_onNotif->Subscribe([this](ZelSvc::API::IZelSvcNotificationPtr n) {
            auto notif = std::dynamic_pointer_cast<ZelSvc::API::Notifications::IZelSvcNotification>(n);
            if (!notif) return;
            bool silent = false;
            for (const auto& b : notif->GetBehaviors()->ToArray())
                silent = silent || std::dynamic_pointer_cast<ZelSvc::API::Notifications::TIZelSvcNotifSilentBehavior>(b);
            std::lock_guard lock(logM);
            notices.push_back({notif->GetSeverity(), notif->GetTitle(), notif->GetBody(), silent});
        });
        // The main loop on a thread of its own stands for the program's main thread.
        loop = std::thread([this] { shell->MainLoop()->Run(); });
        host->AfterRun(app);
    }
    ~SdiService() {
        shell->HostBuilder()->StopModules(app);
        shell->MainLoop()->Quit();
        loop.join();
    }
    std::thread loop;
    std::shared_ptr<Zel::Logging::Impl::TIZelLogMemoryEmitter> logMem =
        std::make_shared<Zel::Logging::Impl::TIZelLogMemoryEmitter>();
    std::mutex logM;
    std::vector<std::string> logLines;
    // The notices the module raised, as the window would list them.
    struct Notice {
        int severity;
        std::string title, body;
        bool silent;
    };
    std::vector<Notice> notices;
    std::vector<Notice> Notices() {
        std::lock_guard lock(logM);
        return notices;
    }
    // How many log messages so far contain the text.
    int LogCount(const std::string& text) {
        std::lock_guard lock(logM);
        Drain();
        int n = 0;
        for (const auto& l : logLines)
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }
    // Whether a message containing `then` was logged after the first one containing
    // `first`: the receive cycle logs from one thread, so this is the end of the very
    // cycle that logged `first`, whatever cycles ran or started around it.
    bool LoggedAfter(const std::string& first, const std::string& then) {
        std::lock_guard lock(logM);
        Drain();
        bool seen = false;
        for (const auto& l : logLines) {
            if (seen && l.find(then) != std::string::npos) return true;
            if (l.find(first) != std::string::npos) seen = true;
        }
        return false;
    }
    void Drain() {
        Zel::Logging::IZelLogEntryPtr e;
        while (logMem->TryRead(e)) logLines.push_back(e->GetMessage());
    }
    void WriteSettings(const Settings& s) { WriteSdiSettings(ws.path / "Res" / "sdi.az1.ini", s); }
    std::shared_ptr<SvcTest::TIZelSHTCClientOverIPC> Client() { return SvcTest::Connect(ws.path, clientLog); }
    std::shared_ptr<ZelSvc::Host::TIZelSvc> Svc() const { return app->GetExtension<ZelSvc::Host::TIZelSvc>(); }
    std::filesystem::path Img() const { return ws.path / "Az1" / "Img"; }
};

// A main program connected to the service's push channel: the framework's own
// client with a route for each of the SdI's pushes, recording what it gets.
// `onPush` may answer a push differently (its status; 0: record it as not taken,
// as a program that stopped before answering).
struct MainProgram {
    struct Push {
        std::string method, resource, body;
        std::map<std::string, std::string> params, headers;
    };
    static inline const std::vector<std::string> kRoutes = {
        "/sdi/esito-invio",        "/sdi/accettata-fattura",   "/sdi/accettata-fattura-pa", "/sdi/scartata-fattura",
        "/sdi/scartata-fattura-pa", "/sdi/confermata-fattura", "/sdi/ricevuta-fattura"};
    std::shared_ptr<SvcTest::TIZelSHTCClientOverIPC> client;
    std::mutex m;
    std::condition_variable cv;
    std::vector<Push> got;
    std::atomic<int> answer{200};
    std::function<int(const Push&)> onPush;

    explicit MainProgram(SdiService& svc) : MainProgram(svc.Client()) {}
    explicit MainProgram(std::shared_ptr<SvcTest::TIZelSHTCClientOverIPC> c) { Connect(std::move(c)); }
    // Joins a (restarted) service, keeping what was recorded.
    void Connect(std::shared_ptr<SvcTest::TIZelSHTCClientOverIPC> c) {
        client = std::move(c);
        for (const auto& res : kRoutes)
            client->GetIoFRouter()->AddRoute(res, [this](Zel::SHTC::Routing::IZelSHTCUserPtr, Zel::SHTC::IZelSHTCRequestPtr req,
                                                         Zel::SHTC::IZelSHTCOutgoingResponsePtr& rsp) {
                Push p;
                p.method = req->GetMethod();
                p.resource = req->GetResource();
                if (auto s = req->GetContentStream(); s && s->GetInstance()) {
                    auto bytes = ShtcTest::StreamBytes(*s->GetInstance());
                    p.body.assign(bytes.begin(), bytes.end());
                }
                for (const auto& [k, v] : req->GetParams()->ToArray()) p.params[k] = v;
                for (const auto& [k, v] : req->GetHeaders()->ToArray()) p.headers[k] = v;
                const int status = onPush ? onPush(p) : answer.load();
                rsp->SetStatusCode(static_cast<std::uint16_t>(status == 0 ? 503 : status));
                if (status == 0) return;
                std::lock_guard lock(m);
                got.push_back(std::move(p));
                cv.notify_all();
            });
        client->OpenIoF();
    }
    // Waits for the n-th push to a resource.
    Push WaitFor(const std::string& resource, std::size_t n = 1, std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(m);
        Push found;
        bool ok = cv.wait_for(lock, limit, [&] {
            std::size_t k = 0;
            for (const auto& p : got)
                if (p.resource == resource && ++k == n) {
                    found = p;
                    return true;
                }
            return false;
        });
        if (!ok) throw std::runtime_error("push non ricevuto: " + resource);
        return found;
    }
    // Waits until `n` pushes in all were taken.
    bool WaitCount(std::size_t n, std::chrono::seconds limit = std::chrono::seconds(90)) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, limit, [&] { return got.size() >= n; });
    }
    std::vector<Push> All() {
        std::lock_guard lock(m);
        return got;
    }
};

inline std::string ErrorOf(const Zel::SHTC::IZelSHTCResponsePtr& rsp) { return SvcTest::Header(rsp, "x-shtc-error"); }

inline std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest> Req(const std::string& method, const std::string& resource,
                                                               std::map<std::string, std::string> params = {}) {
    auto r = SvcTest::Request(method, resource);
    for (const auto& [k, v] : params) r->GetParamsW()->AddOrSetValue(k, v);
    return r;
}

// Waits until the condition holds (the service works on threads of its own).
template <class F>
bool Eventually(F cond, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return cond();
}

}  // namespace SdiTest
