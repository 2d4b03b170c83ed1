#pragma once
// The news module: once a minute it fetches the news feed (a JSON array of items
// with "url", "title" and "brief") over HTTPS, remembers every item in
// ZelSvc/Data/news.cache and announces the items that are new since the last
// fetch. Items not yet read are shown again at every start; HEAD /news/ricevi
// fetches at once, PUT /news/ricevi marks an item read.
#include <memory>
#include <mutex>
#include <string>

#include "platform/ini/IniFile.h"
#include "service/api/ZelSvc.API.Impl.h"
#include "service/news/ZelSvc.Modules.News.h"

namespace ZelSvc::Modules::News::Impl {

// The maker's news feed, used when news.ini names no channel.
inline constexpr const char* kDefaultFeedUrl = "https://news.zelvora.it/news.json";

class TIZelSvcNews final : public API::Impl::TIZelSvcLoopModuleBase, public IZelSvcNews {
protected:
    void Startup(const std::shared_ptr<API::IZelSvcLoopModuleInitController>& controller) override;
    void OnBegin(const API::IZelSvcModuleControllerPtr& controller) override;
    void RunCycle(const API::IZelSvcModuleControllerPtr& controller) override;

private:
    void Fetch(const API::IZelSvcModuleControllerPtr& controller);
    void Publish(const API::IZelSvcModuleControllerPtr& controller, const std::string& body);
    void AddItemBehaviors(API::TRZelSvcNotifTemplate& tpl, const std::string& url) const;

    std::string _feedDate;  // "date" of the last successful answer (the module's thread only)
    std::string _feedUrl;   // the default address, replaced by a redirect's target
    std::unique_ptr<zel::ini::TIniFile> _conf;
    std::unique_ptr<zel::ini::TIniFile> _cache;
    std::string _caFile;  // CURL_CA_BUNDLE when set: a private authority
};

API::IZelSvcModulePtr CreateNewsModule();

}  // namespace ZelSvc::Modules::News::Impl
