/*
 * Sends requests to the shop's web service through libcurl and turns each outcome into XML text or
 * an exception. Request is the centre: it builds the URL, insists on HTTPS unless the host is
 * loopback, and runs attempts under a single deadline, with libcurl calling back into Collect,
 * CollectHeader and Progress for the body, the status text and cancellation. Transport failures
 * may be retried, whereas an HTTP error status ends the request as EPrestaHTTPException. Log
 * entries go through WriteLog, which needs a path set by SetLog first.
 */
#include "eshop/PrestaConnection.h"

#include <curl/curl.h>
#include <libxml/tree.h>

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/xml/OutsideXml.h"

namespace Zel2Prestashop {

// The personal flag hides the body only in the message text; _httpContent still receives it whole,
// so code that logs or shows the content must check for itself. An empty message falls back to the
// status text.
EPrestaHTTPException::EPrestaHTTPException(int code, const std::string& statusText, const std::string& content,
                                           const std::string& message, const std::string& url, bool personal)
    : EPrestaException(zel::Format("REST: %s\r\n\r\nRichiesta: %s\r\nRisposta (HTTP %d):\r\n\r\n%s",
                                   {message.empty() ? statusText : message, url, code,
                                    personal ? std::string("(dati dei clienti omessi)") : content})),
      _url(url), _msg(message.empty() ? statusText : message), _httpCode(code), _httpContent(content) {}

TPrestaRESTParam TPrestaRESTParam::Display(const std::vector<std::string>& fields) {
    if (fields.empty()) return {"display", "full"};
    std::string joined;
    for (const auto& f : fields) joined += (joined.empty() ? "" : ",") + f;
    return {"display", "[" + joined + "]"};
}

// The arguments come in the opposite order to the text: Limit(50, 100) gives "100,50", which skips
// 100 rows and takes 50.
TPrestaRESTParam TPrestaRESTParam::Limit(int count, int offset) {
    return {"limit", std::to_string(offset) + "," + std::to_string(count)};
}

TPrestaRESTParam TPrestaRESTParam::Filter(const std::string& field, std::string value) {
    return {"filter[" + field + "]", std::move(value)};
}

TPrestaRESTParam TPrestaRESTParam::FilterValue(const std::string& field, long long value) {
    return Filter(field, "[" + std::to_string(value) + "]");
}

std::string UrlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // isalnum follows the locale and may accept bytes above 0x7F, so the second test keeps the
        // output to ASCII letters and digits.
        if (std::isalnum(c) && c < 0x80) out += static_cast<char>(c);
        else if (c == ' ') out += '+';
        else if (std::string_view("!'()*-._~").find(static_cast<char>(c)) != std::string_view::npos)
            out += static_cast<char>(c);
        else {
            out += '%';
            // The high four bits give the first digit and the low four the second: '[' is 0x5B, so
            // it becomes "%5B". The unsigned type of c keeps both indexes within 0 to 15.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void ReplaceAll(std::string& s, const std::string& what, const std::string& with) {
    // An empty search text is found at every position, so the loop below would never end.
    if (what.empty()) return;
    // The search resumes after the inserted text. WriteLog replaces "\r" with a text that itself
    // begins with "\r", which would otherwise be found again forever.
    for (std::size_t p = 0; (p = s.find(what, p)) != std::string::npos; p += with.size()) s.replace(p, what.size(), with);
}

// The host of an http(s) URL, without brackets and port.
std::string HostOf(const std::string& url) {
    std::size_t b = url.find("://");
    b = b == std::string::npos ? 0 : b + 3;
    std::size_t e = url.find_first_of("/?#", b);
    std::string auth = url.substr(b, e == std::string::npos ? std::string::npos : e - b);
    // User info goes first, because its colon would be taken for the one before the port:
    // "user:pw@shop:8443" gives "shop". A bracketed IPv6 host is cut at its bracket instead, so
    // "[::1]:80" gives "::1".
    if (auto at = auth.rfind('@'); at != std::string::npos) auth = auth.substr(at + 1);
    if (!auth.empty() && auth[0] == '[') return Lower(auth.substr(1, auth.find(']') - 1));
    return Lower(auth.substr(0, auth.find(':')));
}

bool IsLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Answers of these resources carry customers' personal data: their bodies stay out of the log.
bool IsPersonal(const std::string& resource) {
    // Leading slashes are dropped as in BuildUrl, so "/customers/12" and "customers" are treated
    // alike.
    std::string r = resource;
    while (!r.empty() && r[0] == '/') r.erase(0, 1);
    return r.rfind("addresses", 0) == 0 || r.rfind("customers", 0) == 0 || r.rfind("orders", 0) == 0;
}

// libcurl's global setup must be complete before the first handle is made. call_once also makes
// other threads wait until it is.
void CurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where Collect gathers one attempt's body. The over flag lets Request tell its own cut-off from a
// transport failure, which could be retried.
struct TAnswerSink {
    std::string text;
    std::size_t max = 0;
    bool over = false;
};

size_t Collect(char* data, size_t size, size_t n, void* user) {
    auto* sink = static_cast<TAnswerSink*>(user);
    // Checked before appending, so the text never grows past max; a body of exactly max bytes is
    // still accepted.
    if (sink->text.size() + size * n > sink->max) {
        sink->over = true;
        return 0;  // ends the transfer
    }
    sink->text.append(data, size * n);
    return size * n;
}

// A whole number of megabytes is shown as such, so 134217728 gives "128 MB"; other sizes, such as
// 1500, stay in bytes.
std::string SizeText(std::size_t bytes) {
    if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    return std::to_string(bytes) + " byte";
}

// An unset or empty variable gives the fallback, which is not checked against max.
long long PositiveEnv(const char* name, long long fallback, long long max) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    const std::string t = v;
    std::size_t used = 0;
    long long n = 0;
    try {
        n = std::stoll(t, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    // The whole text must have been read as a number: "30s" stops after 2 of its 3 characters and
    // is refused. A text that stoll rejects arrives here with used at 0 and fails the same test.
    if (used != t.size() || n <= 0 || n > max)
        throw EPrestaException(zel::Format("Invocazione non corretta, %s deve essere un numero intero da 1 a %d (è \"%s\").",
                                           {std::string(name), max, t}));
    return n;
}

size_t CollectHeader(char* data, size_t size, size_t n, void* user) {
    std::string line(data, size * n);
    // The status line of the last answer (after redirects) gives the status text.
    if (line.rfind("HTTP/", 0) == 0) {
        auto sp = line.find(' ');
        auto sp2 = sp == std::string::npos ? sp : line.find(' ', sp + 1);
        // What follows the second blank is the status text: "HTTP/1.1 404 Not Found" gives "Not
        // Found". Without a reason phrase, as in HTTP/2, it ends up empty.
        std::string text = sp2 == std::string::npos ? std::string() : line.substr(sp2 + 1);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        *static_cast<std::string*>(user) = text;
    }
    // libcurl takes any other count as a failure and ends the transfer.
    return size * n;
}

// A non-zero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which Request turns into
// the token's own exception.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const ZelXDK::Threading::CancellationToken*>(user)->IsCanceled() ? 1 : 0;
}

// Owns the handle and header list of one attempt. libcurl does not copy the list, so it must last
// until the transfer is over; the destructor frees both however the attempt ends, including by
// exception. Both calls accept null.
struct CurlHandle {
    CURL* h = curl_easy_init();
    curl_slist* headers = nullptr;
    ~CurlHandle() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(h);
    }
};

}  // namespace

TPrestaLimits TPrestaLimits::FromEnvironment() {
    TPrestaLimits l;
    // The default goes in as megabytes and the result is shifted back to bytes: 64 becomes
    // 67108864. The timeout is likewise read in whole seconds, up to one day.
    l.MaxAnswerBytes = static_cast<std::size_t>(PositiveEnv("PS_HTTP_MAXMB", static_cast<long long>(l.MaxAnswerBytes >> 20), 4096)) << 20;
    l.Timeout = std::chrono::seconds(PositiveEnv(
        "PS_HTTP_TIMEOUT", std::chrono::duration_cast<std::chrono::seconds>(l.Timeout).count(), 86400));
    return l;
}

TPrestaConnection::TPrestaConnection(std::string url, std::string key, ZelXDK::Threading::CancellationToken token,
                                     std::string userAgent)
    : _url(std::move(url)), _key(std::move(key)), _userAgent(std::move(userAgent)), _token(std::move(token)) {
    if (_url.rfind("http://", 0) != 0 && _url.rfind("https://", 0) != 0) _url = "https://" + _url;
}

void TPrestaConnection::SetLog(const std::string& path) {
    // Copies of the connection share the stream, so this lets go of it for this object only; the
    // others keep writing to the old file.
    _logStream.reset();
    _log = path;
    if (path.empty()) return;
    std::error_code ec;
    if (auto parent = std::filesystem::path(path).parent_path(); !parent.empty())
        std::filesystem::create_directories(parent, ec);
    // A failure to create the directory was ignored above because it shows up here, when the file
    // cannot be opened. Binary mode keeps the line ends as WriteLog composes them.
    auto s = std::make_shared<std::ofstream>(path, std::ios::out | std::ios::app | std::ios::binary);
    if (!*s) throw EPrestaException("Impossibile aprire il log diagnostico: " + path);
    _logStream = std::move(s);
}

std::string TPrestaConnection::BuildUrl(const std::string& resource, const std::vector<TPrestaRESTParam>& params) const {
    std::string base = _url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string res = resource;
    while (!res.empty() && res[0] == '/') res.erase(0, 1);
    // With the slashes trimmed on both sides, the resource "/" gives "/api/?". The key must stay
    // the last parameter, since Request cuts the URL there for logs and messages.
    std::string url = base + "/api/" + res + "?";
    for (const auto& p : params) url += UrlEncode(p.Name) + "=" + UrlEncode(p.Value) + "&";
    return url + "ws_key=" + UrlEncode(_key);
}

std::string TPrestaConnection::Request(const std::string& method, const std::string& resource,
                                       const std::string& contentType, const std::string& body,
                                       const std::vector<TPrestaRESTParam>& params, const std::string& multipartType) {
    _token.RaiseIfCanceled();
    if (method != "GET" && method != "POST" && method != "PUT" && method != "DELETE")
        throw EPrestaException("Metodo HTTP non supportato: " + method);
    const std::string url = BuildUrl(resource, params);
    // Keeps everything up to and including "ws_key=" and drops the key. UrlEncode turns "=" into
    // %3D, so an encoded name, value or key cannot contain this marker, and the last match is the
    // real one.
    const std::string shownUrl = url.substr(0, url.rfind("ws_key=") + 7);
    const bool plain = Lower(_url).rfind("http://", 0) == 0;
    const bool loopback = IsLoopback(HostOf(_url));
    // Over plain HTTP the key would travel in clear.
    if (plain && !loopback)
        throw EPrestaException("Il negozio deve essere raggiunto in HTTPS: la chiave del servizio web non può "
                               "viaggiare in chiaro (" + _url + ").");
    const bool personal = IsPersonal(resource);
    LogRest(zel::Format("rest: %s \"%s\"", {method, shownUrl}),
            contentType == "application/xml" && !personal ? body : std::string());

    CurlGlobalInit();
    // Only a request that may be repeated without effect is sent again: a
    // repeated POST could create the same object twice in the shop.
    const bool idempotent = method != "POST";
    // One deadline for the request and its retries: a shop that drips its
    // answer or keeps failing cannot hold the cycle beyond it.
    const auto deadline = std::chrono::steady_clock::now() + Limits.Timeout;
    const auto timedOut = [&] {
        return EPrestaException(zel::Format(
            "Il negozio non ha completato la risposta entro %d secondi: richiesta interrotta (%s).",
            {static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(Limits.Timeout).count()), shownUrl}));
    };
    // These live outside the loop because the code after it reads them. Each attempt clears the
    // body and status text first, so the partial body of a failed try is not joined to the next
    // one.
    TAnswerSink sink;
    sink.max = Limits.MaxAnswerBytes;
    std::string& answer = sink.text;
    std::string statusText;
    long code = 0;
    std::string answerType;
    for (int retries = 0;; ++retries) {
        _token.RaiseIfCanceled();
        // Each attempt gets only what is left: with 300 seconds in all, a first try failing after
        // 100 and a pause of 2 leave 198 for the second.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw timedOut();
        answer.clear();
        sink.over = false;
        statusText.clear();
        CurlHandle c;
        if (!c.h) throw EPrestaException("Impossibile inizializzare il client HTTP.");
        curl_easy_setopt(c.h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, plain ? "http" : "https");
        // A request begun over HTTPS can be redirected only to HTTPS, as the URL carries the key;
        // one begun over plain HTTP may move up to HTTPS.
        curl_easy_setopt(c.h, CURLOPT_REDIR_PROTOCOLS_STR, plain ? "http,https" : "https");
        curl_easy_setopt(c.h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c.h, CURLOPT_MAXREDIRS, 100L);
        curl_easy_setopt(c.h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c.h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!CaFile.empty()) curl_easy_setopt(c.h, CURLOPT_CAINFO, CaFile.c_str());
        curl_easy_setopt(c.h, CURLOPT_USERAGENT, _userAgent.c_str());
        curl_easy_setopt(c.h, CURLOPT_CONNECTTIMEOUT, 30L);
        // Less than one byte per second for 120 seconds ends the attempt. This comes back as
        // CURLE_OPERATION_TIMEDOUT, just like the overall limit, so the code below looks at the
        // deadline to tell them apart.
        curl_easy_setopt(c.h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c.h, CURLOPT_LOW_SPEED_TIME, 120L);
        // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
        // several threads.
        curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c.h, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(c.h, CURLOPT_WRITEDATA, &sink);
        // Refuses an answer whose announced length is too large before its body is read; Collect
        // covers answers that announce no length.
        curl_easy_setopt(c.h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Limits.MaxAnswerBytes));
        // libcurl reads 0 as no limit at all, hence the floor of 1 millisecond.
        curl_easy_setopt(c.h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, left.count())));
        curl_easy_setopt(c.h, CURLOPT_HEADERFUNCTION, CollectHeader);
        curl_easy_setopt(c.h, CURLOPT_HEADERDATA, &statusText);
        // Progress is called only when the progress meter is switched on, so cancellation during a
        // transfer depends on this line.
        curl_easy_setopt(c.h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c.h, CURLOPT_XFERINFOFUNCTION, Progress);
        curl_easy_setopt(c.h, CURLOPT_XFERINFODATA, &_token);
        if (!contentType.empty()) {
            c.headers = curl_slist_append(c.headers, ("Accept: " + contentType).c_str());
            const std::string sent = multipartType.empty() ? contentType : multipartType + ", " + contentType;
            c.headers = curl_slist_append(c.headers, ("Content-Type: " + sent).c_str());
        }
        if (method == "POST" && contentType != "application/xml") {
            c.headers = curl_slist_append(c.headers, "Accept-Charset: raw");
            c.headers = curl_slist_append(c.headers, "Accept-Encoding: raw");
        }
        // An empty value removes the header libcurl may add to larger bodies, which would make it
        // wait for the server's go-ahead before sending.
        c.headers = curl_slist_append(c.headers, "Expect:");
        curl_easy_setopt(c.h, CURLOPT_HTTPHEADER, c.headers);
        if (method == "POST" || method == "PUT") {
            curl_easy_setopt(c.h, CURLOPT_CUSTOMREQUEST, method.c_str());
            // libcurl keeps this pointer without copying, so body must stay unchanged until the
            // transfer ends. The explicit size lets a picture contain zero bytes.
            curl_easy_setopt(c.h, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(c.h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        } else if (method == "DELETE") {
            curl_easy_setopt(c.h, CURLOPT_CUSTOMREQUEST, "DELETE");
        }
        const CURLcode rc = curl_easy_perform(c.h);
        if (rc == CURLE_ABORTED_BY_CALLBACK) _token.RaiseIfCanceled();
        // CURLE_OK means that an answer arrived, whatever its status: a 500 leaves the loop here
        // too and is not retried.
        if (rc == CURLE_OK) {
            curl_easy_getinfo(c.h, CURLINFO_RESPONSE_CODE, &code);
            char* ct = nullptr;
            curl_easy_getinfo(c.h, CURLINFO_CONTENT_TYPE, &ct);
            answerType = ct ? Lower(ct) : std::string();
            break;
        }
        // Checked ahead of the retry rules: another attempt would most likely meet the same
        // oversized answer.
        if (sink.over || rc == CURLE_FILESIZE_EXCEEDED)
            throw EPrestaException(zel::Format("La risposta del negozio supera il limite di %s: richiesta interrotta (%s).",
                                               {SizeText(Limits.MaxAnswerBytes), shownUrl}));
        // libcurl's own clock may end the transfer a moment before ours.
        if (rc == CURLE_OPERATION_TIMEDOUT && deadline - std::chrono::steady_clock::now() < std::chrono::seconds(1))
            throw timedOut();
        const std::string why = curl_easy_strerror(rc);
        // A certificate that does not check out is not a passing fault.
        const bool tls = rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE ||
                         rc == CURLE_SSL_CERTPROBLEM || rc == CURLE_UNSUPPORTED_PROTOCOL;
        // Retries counts from 0, so failures 1 to 3 are logged and repeated and the fourth raises:
        // four attempts at most.
        if (!idempotent || tls || retries >= 3)
            throw EPrestaException(zel::Format("Errore di comunicazione con il negozio (%s): %s", {shownUrl, why}));
        LogWarning(zel::Format("rest: Tentativo %d di 3 fallito: %s", {retries + 1, why}));
        // The pause is cut into slices so that cancellation and the deadline are noticed within
        // about 50 milliseconds. The last slice is shortened: a delay of 120 is slept as 50, 50
        // and 20.
        for (auto waited = std::chrono::milliseconds(0); waited < RetryDelay; waited += std::chrono::milliseconds(50)) {
            _token.RaiseIfCanceled();
            if (std::chrono::steady_clock::now() >= deadline) throw timedOut();
            std::this_thread::sleep_for(std::min(std::chrono::milliseconds(50), RetryDelay - waited));
        }
    }
    // Drops parameters such as the charset: "text/xml; charset=utf-8" gives "text/xml". The type
    // is already in lower case here.
    const std::string mime = answerType.substr(0, answerType.find(';'));
    const bool xml = mime == "application/xml" || mime == "text/xml";
    const std::string text = xml ? answer : std::string();
    if (code >= 200 && code <= 299) {
        LogRest(zel::Format("rest: Got %d %s", {static_cast<int>(code), statusText}), personal ? std::string() : text);
        return zel::Format("%s\r\n<!-- %s -->", {text, shownUrl});
    }
    // Unlike a successful answer, a failed one is logged even when it is not XML, since an HTML
    // error page may hold the only explanation.
    LogWarning(zel::Format("rest: Got %d %s", {static_cast<int>(code), statusText}), personal ? std::string() : answer);
    // Left empty for other codes, so that the exception uses the status text.
    const std::string msg =
        code == 401 || code == 403 ? "Errore di autenticazione; verificare la chiave API fornita." : std::string();
    throw EPrestaHTTPException(static_cast<int>(code), statusText, answer, msg, shownUrl, personal);
}

// Asks for the service's root resource and accepts it only if the document element is "prestashop"
// and its first child element is "api"; blank text and comments ahead of that child are skipped.
void TPrestaConnection::CheckApi() {
    try {
        std::string text = RequestXml("GET", "/", "");
        zel::xml::XmlDocument doc = zel::xml::ParseOutsideXml(text, "api.xml");
        xmlNode* root = xmlDocGetRootElement(doc.get());
        xmlNode* first = root ? root->children : nullptr;
        while (first && first->type != XML_ELEMENT_NODE) first = first->next;
        if (!root || std::string(reinterpret_cast<const char*>(root->name)) != "prestashop" || !first ||
            std::string(reinterpret_cast<const char*>(first->name)) != "api")
            throw zel::SysUtils::Exception("Expected \"prestashop\\api\" structure.");
    } catch (const EPrestaException&) {
        // Request's own errors, such as a rejected key, already say what went wrong and must not
        // be replaced by the general message below.
        throw;
    } catch (const zel::SysUtils::EAbort&) {
        throw;
    } catch (const std::exception&) {
        // Parser failures and the structure error raised above both end here, with the original
        // exception kept as the cause.
        throw EPrestaException("Non è stata trovata un API di Prestashop compatibile all'URL specificato.",
                               std::current_exception());
    }
}

// Does nothing unless logging is enabled and SetLog has opened a file, so callers need not check
// first.
void TPrestaConnection::WriteLog(const std::string& message, const std::string& detail, const std::string& marker) {
    if (!DebugLogEnabled || _log.empty() || !_logStream) return;
    const std::string when = zel::FormatDateTime("yyyy/mm/dd hh:nn:ss", zel::Now());
    std::string entry;
    try {
        std::string m = message, d = detail;
        ReplaceAll(m, _key, "");
        ReplaceAll(d, _key, "");
        ReplaceAll(m, "?ws_key=&", "?");
        entry = zel::Format("%s [ %s - %s <%s...> %s ] %s", {marker, when, _userAgent, _key.substr(0, 5), _url, m}) + "\n";
        // Line ends are rebuilt from the "\r" alone, with the following lines indented under the
        // entry: "a\r\nb" becomes "a\rb" and then "a\r\n     b". Trimming the outer "\r" first
        // avoids blank indented lines.
        ReplaceAll(d, "\n", "");
        while (!d.empty() && d.front() == '\r') d.erase(0, 1);
        while (!d.empty() && d.back() == '\r') d.pop_back();
        ReplaceAll(d, "\r", "\r\n     ");
        if (!d.empty()) entry += "     " + d + "\n";
    } catch (const std::exception& e) {
        // A failure while composing the entry becomes a log line of its own, so that it does not
        // break the request being logged.
        entry = zel::Format("!  [ %s ] Log entry error: %s", {when, std::string(e.what())}) + "\n";
    }
    *_logStream << entry;
    // Flushed per entry, so the last lines are not left in the stream's buffer if the program ends
    // abruptly.
    _logStream->flush();
}

}  // namespace Zel2Prestashop
