#pragma once
// All traffic with the shop's XML web service: request URLs, HTTPS with the
// system's certificate checks, retries of idempotent requests on transport
// failures, HTTP errors as exceptions, and the diagnostic log (which never
// holds the key or customers' data).
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "eshop/PrestaExceptions.h"
#include "libs/foundation/threading/ZelXDK.Threading.h"

namespace Zel2Prestashop {

class TPrestaField;

struct TPrestaRESTParam {
    std::string Name;
    std::string Value;

    static TPrestaRESTParam Create(std::string name, std::string value) { return {std::move(name), std::move(value)}; }
    // "display" = "full", or "[a,b,...]".
    static TPrestaRESTParam Display(const std::vector<std::string>& fields = {});
    // "limit" = "<offset>,<count>".
    static TPrestaRESTParam Limit(int count, int offset);
    // "filter[<field>]" = the value as given.
    static TPrestaRESTParam Filter(const std::string& field, std::string value);
    // "filter[<field>]" = "[<value>]": an integer, so shop data never becomes filter syntax.
    static TPrestaRESTParam FilterValue(const std::string& field, long long value);
};

// Digits, ASCII letters and !'()*-._~ kept; a blank as "+"; every other byte %XX.
std::string UrlEncode(const std::string& text);

// What one request may take: an answer larger than MaxAnswerBytes, or a request
// (its retries included) not done within Timeout, is cut off and fails.
struct TPrestaLimits {
    std::size_t MaxAnswerBytes = 128u << 20;
    std::chrono::milliseconds Timeout{std::chrono::seconds(300)};
    // The defaults, changed by PS_HTTP_MAXMB (megabytes) and PS_HTTP_TIMEOUT
    // (seconds) when set; a value that is not a positive whole number raises.
    static TPrestaLimits FromEnvironment();
};

class TPrestaConnection {
public:
    TPrestaConnection() = default;
    // A URL without scheme gets "https://".
    TPrestaConnection(std::string url, std::string key, ZelXDK::Threading::CancellationToken token,
                      std::string userAgent);

    const std::string& URL() const { return _url; }
    const std::string& Key() const { return _key; }
    const ZelXDK::Threading::CancellationToken& CancellationToken() const { return _token; }
    bool DebugLogEnabled = true;
    // The pause between attempts of a failed transport.
    std::chrono::milliseconds RetryDelay{2000};
    TPrestaLimits Limits;
    // The authorities trusted for the shop's certificate: empty uses the
    // system store (the program takes CURL_CA_BUNDLE when it is set).
    std::string CaFile;
    // Blank schemas by resource name, shared by the copies of the connection.
    std::shared_ptr<std::map<std::string, std::string>> CacheBlanks = std::make_shared<std::map<std::string, std::string>>();
    // The same schemas read into fields, by resource and element name, with the
    // text each was read from: a new entity copies them instead of reading the text.
    struct TParsedBlank {
        std::string Text;
        std::shared_ptr<const TPrestaField> Fields;
        // The fields a new entity writes back (a product's position in its category is not among them).
        std::shared_ptr<const TPrestaField> Written;
    };
    std::shared_ptr<std::map<std::string, TParsedBlank>> ParsedBlanks = std::make_shared<std::map<std::string, TParsedBlank>>();

    void SetLog(const std::string& path);
    const std::string& LogPath() const { return _log; }

    // The request's URL with the key.
    std::string BuildUrl(const std::string& resource, const std::vector<TPrestaRESTParam>& params) const;
    // The answer's XML text followed by "\r\n<!-- <url> -->"; empty for an answer that is not XML.
    // multipartType: the form body's own type with its boundary, sent ahead of contentType.
    std::string Request(const std::string& method, const std::string& resource, const std::string& contentType,
                        const std::string& body, const std::vector<TPrestaRESTParam>& params = {},
                        const std::string& multipartType = {});
    std::string RequestXml(const std::string& method, const std::string& resource, const std::string& body,
                           const std::vector<TPrestaRESTParam>& params = {}) {
        return Request(method, resource, "application/xml", body, params);
    }
    // A multipart form body (picture uploads) whose part is of contentType.
    std::string RequestStream(const std::string& method, const std::string& resource, const std::string& contentType,
                              const std::string& multipartType, const std::string& body,
                              const std::vector<TPrestaRESTParam>& params = {}) {
        return Request(method, resource, contentType, body, params, multipartType);
    }
    // Raises unless the URL hosts the shop's web service.
    void CheckApi();

    void WriteLog(const std::string& message, const std::string& detail, const std::string& marker);
    void LogRest(const std::string& m, const std::string& d = {}) { WriteLog(m, d, "  "); }
    void LogTask(const std::string& m, const std::string& d = {}) { WriteLog(m, d, " >"); }
    void LogGroup(const std::string& m, const std::string& d = {}) { WriteLog(m, d, ">>"); }
    void LogSession(const std::string& m, const std::string& d = {}) { WriteLog(m, d, " \xC3\xAC"); }
    void LogWarning(const std::string& m, const std::string& d = {}) { WriteLog(m, d, "! "); }
    void LogError(const std::string& m, const std::string& d = {}) { WriteLog(m, d, "EE"); }

private:
    std::string _url;
    std::string _key;
    std::string _userAgent;
    ZelXDK::Threading::CancellationToken _token;
    std::string _log;
    std::shared_ptr<std::ofstream> _logStream;
};

}  // namespace Zel2Prestashop
