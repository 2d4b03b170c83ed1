#include "service/news/ZelSvc.Modules.News.Impl.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "libs/svcframework/core/Zel.Core.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"

namespace ZelSvc::Modules::News::Impl {

namespace fs = std::filesystem;
using namespace ZelSvc::API;
using namespace ZelSvc::API::Notifications;
using ZelSvc::API::Impl::TIZelSvcRunningModuleBase;
using Zel::SHTC::EZelSHTCReqException;

namespace {

// A feed that keeps redirecting would hold the module's thread for good.
constexpr int kMaxRedirects = 10;

struct TRFeedAnswer {
    long status = 0;
    std::string date;      // the "date" header
    std::string location;  // a redirect's target, made absolute
    std::string body;
};

std::string Trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::size_t CollectBody(char* data, std::size_t size, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

std::size_t CollectHeader(char* data, std::size_t size, std::size_t n, void* out) {
    const std::string line(data, size * n);
    auto* answer = static_cast<TRFeedAnswer*>(out);
    if (line.rfind("HTTP/", 0) == 0) answer->date.clear();  // an interim answer's headers do not count
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "date") answer->date = Trim(line.substr(colon + 1));
    }
    return size * n;
}

// Ends a transfer as soon as the service is being stopped.
int Progress(void* module, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const TIZelSvcRunningModuleBase*>(module)->IsShuttingDown() ? 1 : 0;
}

// One GET of the feed; redirects are the caller's to follow.
TRFeedAnswer FeedGet(const TIZelSvcRunningModuleBase& module, const std::string& url, const std::string& ifModifiedSince,
                     const std::string& caFile) {
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, void (*)(CURL*)> h(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
    if (!h) throw EZelSvcException("Impossibile inizializzare il client HTTP.");
    TRFeedAnswer answer;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) curl_easy_setopt(h.get(), CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT, 60L);
    curl_easy_setopt(h.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h.get(), CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(h.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(h.get(), CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(h.get(), CURLOPT_HEADERDATA, &answer);
    curl_easy_setopt(h.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h.get(), CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(h.get(), CURLOPT_XFERINFODATA, const_cast<TIZelSvcRunningModuleBase*>(&module));
    if (!ifModifiedSince.empty()) {
        headers.reset(curl_slist_append(nullptr, ("If-Modified-Since: " + ifModifiedSince).c_str()));
        curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, headers.get());
    }
    const CURLcode rc = curl_easy_perform(h.get());
    if (rc != CURLE_OK)
        throw EZelSvcException(zel::Format("Errore di comunicazione durante l'accesso a %s: %s",
                                           {url, std::string(error[0] ? error : curl_easy_strerror(rc))}));
    curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    char* target = nullptr;
    if (curl_easy_getinfo(h.get(), CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) answer.location = target;
    return answer;
}

std::string Member(const nlohmann::json& item, const char* name) {
    auto it = item.find(name);
    if (it == item.end() || !it->is_string())
        throw EZelSvcException(zel::Format("Notizia senza il campo \"%s\" nel feed.", {std::string(name)}));
    return it->get<std::string>();
}

}  // namespace

void TIZelSvcNews::Startup(const std::shared_ptr<IZelSvcLoopModuleInitController>& controller) {
    controller->SetLoopInterval(60000);
    controller->SetRetryInterval(60000);
    controller->AddRoute(TEZelSvcRouteScope::msPublic, "HEAD", "/news/ricevi",
                         [this](const TRZelSvcRoutingContext&, const Zel::SHTC::IZelSHTCRequestPtr&,
                                Zel::SHTC::IZelSHTCOutgoingResponsePtr&) { SetPremAwake(true); });
    controller->AddRoute(TEZelSvcRouteScope::msPrivate, "PUT", "/news/ricevi",
                         [this](const TRZelSvcRoutingContext&, const Zel::SHTC::IZelSHTCRequestPtr& req,
                                Zel::SHTC::IZelSHTCOutgoingResponsePtr&) {
                             std::string id;
                             if (!req->GetParams()->TryGetValue("id", id))
                                 throw EZelSHTCReqException(400, "Parametro \"id\" richiesto.");
                             _cache->WriteBool(id, "read", true);
                         });
    _feedUrl = kDefaultFeedUrl;
    if (const char* ca = std::getenv("CURL_CA_BUNDLE")) _caFile = ca;
    auto app = controller->GetApp().Lock();
    const fs::path ws = app ? fs::path(app->GetWorkspaceDir()) : fs::current_path();
    const fs::path data = ws / "ZelSvc" / "Data";
    fs::create_directories(data);
    _conf = std::make_unique<zel::ini::TIniFile>((ws / "ZelSvc" / "Conf" / "news.ini").string());
    _cache = std::make_unique<zel::ini::TIniFile>((data / "news.cache").string());
    // Earlier versions kept the cache as Data/news.ini.
    const fs::path old = data / "news.ini";
    std::error_code ec;
    if (fs::exists(old, ec)) {
        try {
            if (fs::exists(_cache->FileName()))
                throw EZelSvcException(zel::Format("Il file %s esiste già.", {_cache->FileName()}));
            fs::rename(old, _cache->FileName(), ec);
            if (ec) {
                fs::copy_file(old, _cache->FileName());
                fs::remove(old);
            }
        } catch (const std::exception& e) {
            controller->GetLogger()->LogWarning("Errore durante la migrazione della cache: %s",
                                                {Zel::Core::DescribeException(e, true)});
        }
    }
}

void TIZelSvcNews::AddItemBehaviors(TRZelSvcNotifTemplate& tpl, const std::string& url) const {
    tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifOpenLinkBehavior>(url));
    auto req = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
    req->SetMethod("PUT");
    req->SetResource("/news/ricevi");
    req->GetParamsW()->AddOrSetValue("id", url);
    tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifCallbackBehavior>(req, false, true));
}

void TIZelSvcNews::OnBegin(const IZelSvcModuleControllerPtr& controller) {
    auto tpl = TRZelSvcNotifTemplate::Create(3, {}, {}, {});
    tpl.Tags->Add("news");
    tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifSilentBehavior>());
    for (const auto& url : _cache->ReadSections()) {
        if (_cache->ReadBool(url, "read", true)) continue;
        auto n = tpl.Fork();
        n.Title = _cache->ReadString(url, "title", "");
        n.Body = _cache->ReadString(url, "brief", "");
        n.Subtitle = "News di Zelvora - " + url;
        AddItemBehaviors(n, url);
        controller->Notify(n);
    }
}

void TIZelSvcNews::RunCycle(const IZelSvcModuleControllerPtr& controller) {
    try {
        Fetch(controller);
    } catch (const std::exception& e) {
        // A failed fetch is shown, never raised: the loop keeps its normal pace.
        controller->GetLogger()->LogWarning(Zel::Core::DescribeException(e, true));
        auto tpl = TRZelSvcNotifTemplate::Create(3, "Impossibile collegarsi al feed delle notizie", "News di Zelvora",
                                                 e.what());
        tpl.Tags->Add("error");
        tpl.Tags->Add("news");
        tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifPersistBehavior>("news.error"));
        tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifSilentBehavior>());
        controller->Notify(tpl);
    }
}

void TIZelSvcNews::Fetch(const IZelSvcModuleControllerPtr& controller) {
    const std::string channel = _conf->ReadString("News", "channel", "");
    std::string address = channel.empty() ? _feedUrl : channel;
    for (int redirects = 0;; ++redirects) {
        const TRFeedAnswer answer = FeedGet(*this, address, _feedDate, _caFile);
        switch (answer.status) {
            case 200:
                if (!answer.date.empty()) _feedDate = answer.date;
                Publish(controller, answer.body);
                return;
            case 304:
                return;
            case 301:
            case 302:
            case 307:
            case 308:
                if (answer.location.empty()) break;
                if (redirects == kMaxRedirects)
                    throw EZelSvcException(zel::Format("Troppi reindirizzamenti durante l'accesso a %s.", {address}));
                _feedUrl = answer.location;
                address = answer.location;
                continue;
        }
        throw EZelSvcException(
            zel::Format("Errore HTTP/%d durante l'accesso a %s.", {static_cast<std::int64_t>(answer.status), address}));
    }
}

void TIZelSvcNews::Publish(const IZelSvcModuleControllerPtr& controller, const std::string& body) {
    auto tpl = TRZelSvcNotifTemplate::Create(3, {}, {}, {});
    tpl.Tags->Add("news");
    nlohmann::json feed;
    try {
        feed = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        throw EZelSvcException(zel::Format("Il feed delle notizie non è JSON valido: %s", {std::string(e.what())}));
    }
    if (!feed.is_array()) throw EZelSvcException("Il feed delle notizie non è un vettore JSON.");
    // Without a cache this is the first fetch: what the feed holds is old news.
    const bool firstRun = !fs::exists(_cache->FileName());
    for (const auto& item : feed) {
        if (!item.is_object()) throw EZelSvcException("Notizia non valida nel feed: un elemento non è un oggetto.");
        const std::string url = Member(item, "url"), title = Member(item, "title"), brief = Member(item, "brief");
        const bool known = _cache->SectionExists(url);
        auto n = tpl.Fork();
        n.Title = title;
        n.Body = brief;
        n.Subtitle = "News di Zelvora - " + url;
        _cache->WriteString(url, "title", title);
        _cache->WriteString(url, "brief", brief);
        if (firstRun) {
            _cache->WriteBool(url, "read", true);
        } else if (!known) {
            _cache->WriteBool(url, "read", false);
            AddItemBehaviors(n, url);
            controller->Notify(n);
        }
    }
    // The fetch worked: the error of an earlier cycle goes.
    auto clear = TRZelSvcNotifTemplate::Create();
    clear.Behaviors->Add(std::make_shared<TIZelSvcNotifUnpersistBehavior>("news.error"));
    controller->Notify(clear);
}

IZelSvcModulePtr CreateNewsModule() { return std::make_shared<TIZelSvcNews>(); }

}  // namespace ZelSvc::Modules::News::Impl
