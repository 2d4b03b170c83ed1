// The SdI engine: settings, SMTP sends and IMAP receive passes (libcurl with TLS
// from the first byte), the injection-folder import and the test identifiers.
#include "service/sdi/ZelSvc.Modules.SDIViaPec.Impl.h"

#include <curl/curl.h>
#include <gmime/gmime.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "libs/suite/U_GlobaliAzienda.h"
#include "platform/ini/IniFile.h"
#include "platform/os/FileOps.h"
#include "platform/xml/OutsideXml.h"

namespace ZelSvc::Modules::SDIViaPec::Impl {

namespace fs = std::filesystem;
using MT = TEZelSvcSDIMessageType;

namespace {

// One limit for three waits: connecting, a stalled transfer (30000 / 1000 = 30 seconds) and each
// poll on the IMAP socket.
constexpr long kTimeoutMs = 30000;

// The pass phrase the main program writes the password with (its settings file
// lies in the workspace, as for the database password).
std::string PecPassPhrase(const IZelSvcAzControllerPtr& az) {
    auto app = az->GetApp().Lock();
    // The file is opened at each call, so a changed key is picked up without a restart.
    return zelvora::TChiaviCifratura::Leggi(zel::ini::TIniFile((fs::path(app->GetWorkspaceDir()) / "Zelvora.ini").string()))
        .Pec;
}

// The string is built from the decoded length, so zero bytes inside survive. The buffer belongs to
// GLib and has to go back through g_free.
std::string Base64DecodeStrict(const std::string& s) {
    gsize len = 0;
    guchar* out = g_base64_decode(s.c_str(), &len);
    std::string r(reinterpret_cast<const char*>(out), len);
    g_free(out);
    return r;
}

// Splits the folder setting at semicolons, except inside angle brackets, which let a folder name
// contain one. The brackets are dropped and so are empty entries: "INBOX;<A;B>;;C" gives "INBOX",
// "A;B" and "C".
std::vector<std::string> SplitFolders(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    bool inAngle = false;
    for (char c : text) {
        if (c == '<') inAngle = true;
        if (c == '>') inAngle = false;
        if (c == ';' && !inAngle) {
            out.push_back(cur);
            cur.clear();
        } else if (!((c == '<' || c == '>'))) {
            cur += c;
        }
    }
    out.push_back(cur);
    std::vector<std::string> clean;
    for (auto& f : out)
        if (!f.empty()) clean.push_back(f);
    return clean;
}

// Plain split with no quoting; empty entries are dropped, so "a;;b" gives two items and an empty
// setting gives none.
std::vector<std::string> SplitSemicolon(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ';'))
        if (!item.empty()) out.push_back(item);
    return out;
}

// ---- TLS set-up shared by SMTP and IMAP ------------------------------------------

struct TRZelSvcTLSContext {
    // When false, a certificate with errors is accepted, but it is still logged and stored.
    bool _validateCert = true;
    std::string _dumpDir;
    std::shared_ptr<Zel::Logging::IZelLogger> _tlsLog;
    std::string Host;
    // Set once the server's certificate has been handled. The callers clear it before each
    // transfer, so every new handshake is logged again while repeated callbacks within one are
    // not.
    bool Judged = false;
};

// The slot under which SslCtxFunction stores our settings in an SSL_CTX and OnCertVer finds them.
// It is reserved once for the process, on first use.
int TlsIndex() {
    static int idx = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return idx;
}

// One lock for all connections: the file names come from the host alone, so a send and a receive
// on the same host write the same two files.
std::mutex& DumpLock() {
    static std::mutex m;
    return m;
}

// OpenSSL calls this for each certificate of the chain and again for each error it finds. For the
// server's own certificate it logs the verdict with the fingerprint and stores the certificate,
// then answers: 1 lets the handshake go on, 0 ends it.
int OnCertVer(int preverifyOk, X509_STORE_CTX* store) {
    // The callback has no user pointer, so the settings are reached in steps: from the store to
    // the connection, from there to its context, and then to our slot.
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* t = static_cast<TRZelSvcTLSContext*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), TlsIndex()));
    if (!t) return preverifyOk;
    // Only the server's own certificate is judged (with its whole chain).
    if (X509_STORE_CTX_get_error_depth(store) != 0 || t->Judged) return t->_validateCert ? preverifyOk : 1;
    // Set before the work, so that a second error on the same certificate neither logs nor writes
    // again.
    t->Judged = true;
    X509* cert = X509_STORE_CTX_get_current_cert(store);
    const int err = X509_STORE_CTX_get_error(store);
    try {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        X509_digest(cert, EVP_sha256(), md, &len);
        std::string fp = "sha256:";
        static const char* hex = "0123456789abcdef";
        for (unsigned i = 0; i < len; ++i) {
            // Two hex digits for each byte, high half first: 0xaf is added as "af".
            fp += hex[md[i] >> 4];
            fp += hex[md[i] & 15];
        }
        // The same finding is a failure when checks are on, since the connection ends, and a
        // warning when they are off, since it goes on.
        const auto sev = t->_validateCert ? Zel::Logging::ZelLogFail : Zel::Logging::ZelLogWarn;
        if (preverifyOk)
            t->_tlsLog->LogInformation("%s: Validato <%s>", {t->Host, fp});
        else if (err == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT || err == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN)
            t->_tlsLog->Log(sev, "%s: Auto-firmato <%s>", {t->Host, fp});
        else if (err == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY || err == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT ||
                 err == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE)
            t->_tlsLog->Log(sev, "%s: Catena invalidata <%s>", {t->Host, fp});
        else
            t->_tlsLog->Log(sev, "%s: Non valido <%s>", {t->Host, fp});
        // Held until both files are written, so that the certificate and the verdict beside it
        // come from the same connection.
        std::lock_guard lock(DumpLock());
        const fs::path crt = zel::os::SafeJoin(t->_dumpDir, t->Host + ".crt");
        {
            // The block closes the certificate file before the verdict is written.
            std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new_file(crt.c_str(), "w"), BIO_free);
            if (!out) throw EZelSvcSDIException("Impossibile creare \"%s\"", {crt.string()});
            PEM_write_bio_X509(out.get(), cert);
        }
        // Truncated each time: the file tells the latest verdict for this host and is not a
        // history.
        std::ofstream log(crt.string() + ".log", std::ios::trunc);
        if (!log) throw EZelSvcSDIException("Impossibile creare \"%s\"", {crt.string() + ".log"});
        log << t->Host << ": " << X509_verify_cert_error_string(err) << "\n";
    } catch (const std::exception& e) {
        // No exception may pass through OpenSSL's C code, so a failure is logged here and turned
        // into the answer 0.
        t->_tlsLog->LogCritical("%s", {std::string(e.what())});
        return 0;  // storage error: the handshake ends even without checks
    }
    return t->_validateCert ? preverifyOk : 1;
}

// libcurl calls this with a fresh SSL_CTX before the handshake; userptr is the TRZelSvcTLSContext
// given to SetupClient.
CURLcode SslCtxFunction(CURL*, void* sslctx, void* userptr) {
    auto* ctx = static_cast<SSL_CTX*>(sslctx);
    SSL_CTX_set_ex_data(ctx, TlsIndex(), userptr);
    // VERIFY_PEER is set even when checks are off. With VERIFY_NONE a client goes on whatever the
    // callback answers, and the 0 for a storage error would have no effect.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, OnCertVer);
    return CURLE_OK;
}

// Maps the "net.tlsproto" setting. The values 2, 3 and 4 set both the lowest and the highest
// version, which pins TLS 1.0, 1.1 or 1.2. A value outside the list, such as the default 0, allows
// 1.1 to 1.2.
long SslVersion(std::int32_t proto) {
    switch (proto) {
        case 1: return CURL_SSLVERSION_SSLv3;
        case 2: return long{CURL_SSLVERSION_TLSv1_0} | CURL_SSLVERSION_MAX_TLSv1_0;
        case 3: return long{CURL_SSLVERSION_TLSv1_1} | CURL_SSLVERSION_MAX_TLSv1_1;
        case 4: return long{CURL_SSLVERSION_TLSv1_2} | CURL_SSLVERSION_MAX_TLSv1_2;
        default: return long{CURL_SSLVERSION_TLSv1_1} | CURL_SSLVERSION_MAX_TLSv1_2;
    }
}

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlPtr = std::unique_ptr<CURL, CurlFree>;

// The global set-up has to come before the first handle and run once, whichever thread gets here
// first.
void CurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The caller keeps the result alive for as long as the curl handle: the handle and the SSL_CTX
// store its bare address.
std::unique_ptr<TRZelSvcTLSContext> MakeTls(const TRZelSvcSDIParams& p, bool validate, const std::string& host) {
    auto t = std::make_unique<TRZelSvcTLSContext>();
    auto app = p.Az->GetApp().Lock();
    t->_dumpDir = (fs::path(app->GetWorkspaceDir()) / "ZelSvc" / "Data" / "sdi.certs.d").string();
    // Created ahead of the connection, because OnCertVer ends the handshake when it cannot write
    // there.
    fs::create_directories(t->_dumpDir);
    t->_tlsLog = p.Az->GetLogger()->GetSubLogger("tls");
    t->_validateCert = validate;
    t->Host = host;
    return t;
}

// Implicit TLS from the first byte: no login ever travels in clear.
void SetupClient(CURL* c, const std::string& url, const std::string& user, bool validate, std::int32_t proto,
                 TRZelSvcTLSContext* tls, const std::string& caFile) {
    // libcurl copies string options, so the caller's strings may go afterwards; that does not hold
    // for the tls pointer below.
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, validate ? 1L : 0L);
    // The value 2 makes libcurl compare the certificate's name with the host.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, validate ? 2L : 0L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, SslVersion(proto));
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, SslCtxFunction);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, tls);
    // With no file given, libcurl keeps its built-in certificate authorities.
    if (!caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kTimeoutMs);
    // Together with the next line: a transfer slower than 1 byte a second for 30 seconds is given
    // up. There is no limit on the total time, so a large message on a slow line still gets
    // through.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kTimeoutMs / 1000);
    // Timeouts must not use signals, since transfers run on several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
}

// The n-th attempt of the authentication loop: password form and mechanisms.
std::string AttemptPassword(const std::string& pswd, int n) {
    // Odd attempts send the password as it is, even ones send it in double quotes with inner
    // quotes doubled: a"b becomes "a""b".
    if (n % 2 == 1) return pswd;
    std::string q = "\"";
    for (char c : pswd) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}
// Each mechanism set covers two attempts in a row, so it is tried with both password forms:
// attempts 3 and 4 both offer LOGIN and PLAIN, first with the plain password and then with the
// quoted one.
const char* AttemptMechanisms(int n) {
    if (n <= 2) return "AUTH=LOGIN";
    if (n <= 4) return "AUTH=LOGIN;AUTH=PLAIN";
    return "AUTH=LOGIN;AUTH=PLAIN;AUTH=DIGEST-MD5;AUTH=CRAM-MD5";
}

const std::string kConnectionMessage =
    "Impossibile connettersi alla casella PEC. Verificare che i parametri della PEC siano corretti, che la "
    "connessione ad internet sia funzionante, che nessun antivirus, firewall, o altro dispositivo in rete stia "
    "bloccando o intercettando il traffico e-mail, e infine che la casella PEC sia attiva.";
const std::string kAuthMessage =
    "Errore di autenticazione con il gestore PEC. Verificare che i parametri della PEC siano corretti (in "
    "particolare nome utente e password), e che la casella PEC non sia scaduta.";

// Wrapped in a pointer rather than thrown, so that it can travel as the cause inside the
// connection or authentication exception.
std::exception_ptr CurlError(CURLcode rc, const char* detail) {
    return std::make_exception_ptr(EZelSvcSDIException("%s (%d): %s", {std::string(curl_easy_strerror(rc)),
                                                                         static_cast<int>(rc), std::string(detail)}));
}

constexpr int kForme = 6;  // password forms and mechanism sets, in the order they are tried

// Runs `count` of the six attempts from the `first`, round the six; `perform`
// makes one attempt with the password and the mechanisms and returns libcurl's
// result. Returns the attempt that succeeded.
int AuthLoop(const std::string& pswd, const std::function<CURLcode(const std::string&, const char*, char*)>& perform,
             int first = 1, int count = kForme) {
    std::exception_ptr last;
    for (int i = 0; i < count; ++i) {
        // Attempts are numbered 1 to 6 and wrap round: first 5 with count 3 gives 5, 6 and 1. Both
        // callers here pass a count of 1, and Accedi moves on to the next form from one login to
        // the next.
        const int n = (first - 1 + i) % kForme + 1;
        // Zeroed, so that the detail is an empty string when libcurl has nothing to add.
        char err[CURL_ERROR_SIZE] = {0};
        CURLcode rc = perform(AttemptPassword(pswd, n), AttemptMechanisms(n), err);
        if (rc == CURLE_OK) return n;
        // Just a refused login is worth another form of the password; with any other error the
        // rest would fail the same way.
        if (rc != CURLE_LOGIN_DENIED) {
            throw EZelSvcSDIConnectionException(kConnectionMessage, CurlError(rc, err));
        }
        last = CurlError(rc, err);
    }
    throw EZelSvcSDIAuthException(kAuthMessage, last);
}

// ---- Message building ----------------------------------------------------------------

template <class T>
struct GUnref {
    // Drops one reference and not necessarily the object: a multipart or a message takes its own
    // reference to a part, so these pointers may go at the end of the scope.
    void operator()(T* p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

// Builds the whole mail as text with CRLF line ends and hands back its Message-ID. Invia returns
// that id, and the provider's receipts name the mail by it.
std::string BuildMail(const TRZelSvcSDIParams& p, const TRZelSvcSDIOutgoingMessage& m, std::string& messageId) {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
    GPtr<GMimeMessage> msg(g_mime_message_new(TRUE));
    g_mime_message_add_mailbox(msg.get(), GMIME_ADDRESS_TYPE_FROM, nullptr, p.PecCliente.c_str());
    g_mime_message_add_mailbox(msg.get(), GMIME_ADDRESS_TYPE_TO, nullptr, m.MailRecipient.c_str());
    g_mime_message_set_subject(msg.get(), m.MailSubject.c_str(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(msg.get(), now);
    g_date_time_unref(now);
    // The part after the "@". Without one, find gives npos, npos + 1 wraps to 0 and the whole
    // address is used.
    const std::string dom = p.PecCliente.substr(p.PecCliente.find('@') + 1);
    char* id = g_mime_utils_generate_message_id(dom.c_str());
    g_mime_message_set_message_id(msg.get(), id);
    // The id has no angle brackets at this point; SenzaParentesi brings the ids in receipt headers
    // to the same form.
    messageId = id;
    g_free(id);
    GPtr<GMimeTextPart> text(g_mime_text_part_new_with_subtype("plain"));
    g_mime_text_part_set_text(text.get(), m.MailText.c_str());
    // The file name decides whether there is an attachment; without one the text is the whole body
    // and no multipart is made.
    if (m.Attachment.FileName.empty()) {
        g_mime_message_set_mime_part(msg.get(), GMIME_OBJECT(text.get()));
    } else {
        GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.get(), GMIME_OBJECT(text.get()));
        std::string ct = m.Attachment.ContentType;
        auto slash = ct.find('/');
        // A content type without a slash cannot be split, so the attachment goes out as
        // application/octet-stream.
        const std::string type = slash == std::string::npos ? "application" : ct.substr(0, slash);
        const std::string sub = slash == std::string::npos ? "octet-stream" : ct.substr(slash + 1);
        GPtr<GMimePart> part(g_mime_part_new_with_type(type.c_str(), sub.c_str()));
        g_mime_part_set_filename(part.get(), m.Attachment.FileName.c_str());
        // The name is given in the Content-Type too, beside the file name set above, for mail
        // readers that look for it there.
        g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "name", m.Attachment.FileName.c_str());
        const std::string& data = m.Attachment.Data();
        GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(data.data(), data.size()));
        // The encoding named here is that of the data handed in, which is raw; the base64 set
        // below is the one used in the mail.
        GPtr<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
        g_mime_part_set_content(part.get(), wrapper.get());
        g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
        g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
        g_mime_message_set_mime_part(msg.get(), GMIME_OBJECT(mixed.get()));
    }
    // SMTP lines end in CRLF.
    GMimeFormatOptions* fo = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(fo, GMIME_NEWLINE_FORMAT_DOS);
    char* s = g_mime_object_to_string(GMIME_OBJECT(msg.get()), fo);
    g_mime_format_options_free(fo);
    std::string out(s);
    g_free(s);
    return out;
}

struct UploadSource {
    // Borrowed: the mail text and the callback must live until the transfer has ended.
    const std::string* data;
    std::size_t pos = 0;
    // Called once, when the server first asks for the message: the login is through.
    const std::function<void()>* loggedIn = nullptr;
};
// libcurl's read callback. It copies the next piece and returns its size; the 0 after the last
// piece ends the message. With a 16384-byte buffer, a mail of 40000 bytes goes out as 16384,
// 16384, 7232 and then 0.
size_t ReadUpload(char* buf, size_t size, size_t n, void* user) {
    auto* src = static_cast<UploadSource*>(user);
    if (src->loggedIn) {
        const auto* f = src->loggedIn;
        // Cleared before the call, so the callback runs once even if it throws.
        src->loggedIn = nullptr;
        try {
            (*f)();
        } catch (...) {
            // nothing may cross libcurl; the caller records the login after the transfer
        }
    }
    const size_t len = std::min(size * n, src->data->size() - src->pos);
    std::memcpy(buf, src->data->data() + src->pos, len);
    src->pos += len;
    return len;
}

}  // namespace

// ---- IMAP over a libcurl connection -----------------------------------------------------
// libcurl opens the TLS connection and logs in (its SASL); the session's commands
// (EXAMINE, FETCH with PEEK, COPY, STORE, EXPUNGE) are written on that connection,
// since libcurl's own IMAP requests neither peek nor deliver literals of custom
// commands.
class TIZelSvcSDI::TIPecConnection {
public:
    // Copies what it needs from the settings, as the connection may outlive the pass that made it.
    // Nothing goes over the network until Open.
    TIPecConnection(const TRZelSvcSDIParams& p, const std::string& caFile)
        : LastChange(p.LastChange), _log(p.Az->GetLogger()) {
        if (p.ImapsLogging) _raw = _log->GetSubLogger("raw");
        _tls = MakeTls(p, p.ImapsTLSVerify, p.ImapsHost);
        _url = "imaps://" + p.ImapsHost + ":" + std::to_string(p.ImapsPort) + "/";
        _user = p.ImapsUser;
        _caFile = caFile;
        _verify = p.ImapsTLSVerify;
        _proto = p.ImapsTLSProto;
        _maxLine = p.ImapsMaxLineLen;
    }
    ~TIPecConnection() {
        _log->LogDebug("IMAP.Destroy > BEGIN");
        // A handle is kept after a successful login alone, so a connection that never got that far
        // sends no LOGOUT.
        if (_curl) {
            try {
                Command("LOGOUT");
            } catch (const std::exception& e) {
                // The server may have closed the line long ago; a destructor must not throw, so
                // that is just logged.
                _log->LogWarning("Errore durante la chiusura dell'IMAP (esistente?): %s", {std::string(e.what())});
            }
        }
        _log->LogDebug("IMAP.Destroy < END");
    }

    // Connects and logs in with the one attempt `forma`; returns it when it succeeded.
    int Open(const std::string& pswd, int forma, const std::function<void()>& afterFirstOpen) {
        // Makes sure that afterFirstOpen runs once whatever the outcome: after the first attempt,
        // or in the catch below when none got that far. Ricevi passes OpenGate here, so even a
        // failed login lets waiting sends go on.
        bool opened = false;
        try {
            return AuthLoop(pswd, [&](const std::string& pw, const char* mechs, char* err) {
                CurlPtr c(curl_easy_init());
                SetupClient(c.get(), _url, _user, _verify, _proto, _tls.get(), _caFile);
                curl_easy_setopt(c.get(), CURLOPT_PASSWORD, pw.c_str());
                curl_easy_setopt(c.get(), CURLOPT_LOGIN_OPTIONS, mechs);
                // libcurl stops after TLS and login and leaves the connection open for
                // curl_easy_send and curl_easy_recv.
                curl_easy_setopt(c.get(), CURLOPT_CONNECT_ONLY, 1L);
                curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, err);
                _tls->Judged = false;
                CURLcode rc = curl_easy_perform(c.get());
                if (!opened) {
                    opened = true;
                    afterFirstOpen();
                }
                // A failed attempt's handle is closed with c; just a logged-in one becomes the
                // connection.
                if (rc == CURLE_OK) _curl = std::move(c);
                return rc;
            }, forma, 1);
        } catch (...) {
            if (!opened) afterFirstOpen();
            throw;
        }
    }

    struct Response {
        std::vector<std::string> untagged;  // each with its literals inline
        std::string status;                 // OK, NO or BAD
        std::string text;
    };

    // One command; raises unless the server answers OK.
    Response Command(const std::string& cmd) {
        Response r = Send(cmd);
        // The error names the first word of the command and leaves out its arguments: `SELECT
        // "INBOX"` shows as SELECT.
        if (r.status != "OK") throw EZelSvcSDIException("IMAP %s: %s %s", {cmd.substr(0, cmd.find(' ')), r.status, r.text});
        return r;
    }

    // Writes one command and reads until the answer with its own tag. Untagged lines are collected
    // without their "* "; other lines are dropped. There is no pipelining: the answer to one
    // command must be read before the next is sent. "Z3 NO text" gives status NO and text "text".
    Response Send(const std::string& cmd) {
        const std::string tag = "Z" + std::to_string(++_tag);
        const std::string line = tag + " " + cmd + "\r\n";
        if (_raw) _raw->LogDebug("> %s", {tag + " " + cmd});
        SendAll(line);
        Response r;
        for (;;) {
            std::string resp = ReadResponse();
            // Cut to 200 characters, since a response may hold a whole message.
            if (_raw) _raw->LogDebug("< %s", {resp.substr(0, 200)});
            // The space belongs to the comparison: without it the answer to Z1 would also match
            // Z12.
            if (resp.rfind(tag + " ", 0) == 0) {
                std::string rest = resp.substr(tag.size() + 1);
                auto sp = rest.find(' ');
                r.status = rest.substr(0, sp);
                r.text = sp == std::string::npos ? "" : rest.substr(sp + 1);
                return r;
            }
            if (resp.rfind("* ", 0) == 0) r.untagged.push_back(resp.substr(2));
        }
    }

    // The version of the settings this connection was opened with; Ricevi drops the connection
    // when the settings are newer.
    zel::TDateTime LastChange;

private:
    // Waits until the socket can be read or written. A timeout and a failed poll end in the same
    // exception.
    void Wait(bool forRead) {
        curl_socket_t s = CURL_SOCKET_BAD;
        curl_easy_getinfo(_curl.get(), CURLINFO_ACTIVESOCKET, &s);
        pollfd pfd{static_cast<int>(s), static_cast<short>(forRead ? POLLIN : POLLOUT), 0};
        if (::poll(&pfd, 1, static_cast<int>(kTimeoutMs)) <= 0) throw EZelSvcSDIException("IMAP: tempo scaduto");
    }
    void SendAll(const std::string& data) {
        std::size_t off = 0;
        while (off < data.size()) {
            size_t n = 0;
            // One call may take just a part of the data; n says how much, and the loop sends the
            // rest.
            CURLcode rc = curl_easy_send(_curl.get(), data.data() + off, data.size() - off, &n);
            if (rc == CURLE_AGAIN) {
                Wait(false);
                continue;
            }
            if (rc != CURLE_OK) throw EZelSvcSDIException("IMAP: %s", {std::string(curl_easy_strerror(rc))});
            off += n;
        }
    }
    void Fill() {
        char buf[16384];
        for (;;) {
            size_t n = 0;
            // Reading comes before waiting: libcurl may already hold decrypted bytes, and a poll
            // on the socket would not report those.
            CURLcode rc = curl_easy_recv(_curl.get(), buf, sizeof buf, &n);
            if (rc == CURLE_AGAIN) {
                Wait(true);
                continue;
            }
            if (rc != CURLE_OK) throw EZelSvcSDIException("IMAP: %s", {std::string(curl_easy_strerror(rc))});
            // Success with zero bytes means that the server closed the connection; without this
            // check the callers would loop for ever.
            if (n == 0) throw EZelSvcSDIException("IMAP: connessione chiusa dal server");
            _buf.append(buf, n);
            return;
        }
    }
    // Returns the next line without its CRLF. What was received beyond it stays in _buf for the
    // next call.
    std::string ReadLine() {
        for (;;) {
            auto eol = _buf.find("\r\n");
            if (eol != std::string::npos) {
                std::string line = _buf.substr(0, eol);
                _buf.erase(0, eol + 2);
                return line;
            }
            // Checked when the buffer holds no complete line, so that a server that sends no line
            // end cannot fill the memory. Literals are read by their length and do not come under
            // this limit.
            if (_buf.size() > _maxLine) throw EZelSvcSDIException("IMAP: riga troppo lunga");
            Fill();
        }
    }
    // A response line with its literals ({n} followed by n bytes) inline.
    std::string ReadResponse() {
        std::string out;
        for (;;) {
            std::string line = ReadLine();
            out += line;
            // A line that does not end in "}" announces no literal and completes the response.
            if (line.empty() || line.back() != '}') return out;
            auto open = line.rfind('{');
            if (open == std::string::npos) return out;
            // The number between the braces. For "* 1 FETCH (BODY[] {5}", then the bytes "hello"
            // and the line ")", the result is "* 1 FETCH (BODY[] {5}" CRLF "hello)". The loop goes
            // on because a response may hold several literals.
            const std::size_t n = std::stoul(line.substr(open + 1, line.size() - open - 2));
            out += "\r\n";
            while (_buf.size() < n) Fill();
            out += _buf.substr(0, n);
            _buf.erase(0, n);
        }
    }

    std::shared_ptr<Zel::Logging::IZelLogger> _log, _raw;
    std::unique_ptr<TRZelSvcTLSContext> _tls;
    CurlPtr _curl;
    std::string _url, _user, _caFile, _buf;
    bool _verify = true;
    std::int32_t _proto = 0;
    std::uint32_t _maxLine = 100000;
    // Raised before each use, so the first command of a connection is Z1.
    unsigned _tag = 0;
};

// libcurl is set up here, before a send or a receive of this engine can make its first handle.
TIZelSvcSDI::TIZelSvcSDI(TRZelSvcSDIEngineOptions options) : _options(std::move(options)) { CurlGlobal(); }
TIZelSvcSDI::~TIZelSvcSDI() = default;

// ---- Test identifiers -------------------------------------------------------------------

std::string TIZelSvcSDI::CreateTestId() {
    std::string day = DayCount(zel::Now());
    day.erase(std::remove(day.begin(), day.end(), '.'), day.end());
    std::lock_guard lock(_cs);
    // Stays valid until ClearCurrTestId, which Ricevi calls when the test mail has come back. A
    // new test replaces the mark of an earlier one.
    _currTestId = "ZelSdI.Test#" + day;
    return _currTestId;
}
std::string TIZelSvcSDI::GetCurrTestId() {
    std::lock_guard lock(_cs);
    return _currTestId;
}
void TIZelSvcSDI::ClearCurrTestId() {
    std::lock_guard lock(_cs);
    _currTestId.clear();
}

void TIZelSvcSDI::OpenGate() {
    std::lock_guard lock(_gateCs);
    // Nothing here sets it back, so after the first receive attempt PassGate returns at once.
    _gotFirst = true;
    _gateCv.notify_all();
}
void TIZelSvcSDI::PassGate() {
    // The gate only orders the first sends after the first receive attempt; when
    // no attempt comes (no company reads its mailbox) a send must not wait for
    // ever and hold a worker of the pool.
    std::unique_lock lock(_gateCs);
    // The condition also covers a gate opened before the wait began and a wake-up without cause.
    // The result is ignored: after 60 seconds the send goes ahead anyway.
    _gateCv.wait_for(lock, std::chrono::seconds(60), [this] { return _gotFirst; });
}

// ---- Settings ---------------------------------------------------------------------------

void TIZelSvcSDI::InitParams(const IZelSvcAzControllerPtr& az, zel::ini::TIniFile& ini, TRZelSvcSDIParams& p) {
    // With the mailbox switched off just the names, the change time and the flags are read, and
    // the address checks are skipped. SDI exceptions pass unchanged; any other becomes a general
    // configuration error with the first one as its cause.
    try {
        p.Az = az;
        auto log = az ? az->GetLogger() : nullptr;
        p.RagSociale = ini.ReadString("PECInvio", "Azienda", "");
        p.PIVA = ini.ReadString("PECInvio", "PIVA", "");
        // The file's last write, taken again after the defaults written back below:
        // only a change made by someone else is a new version of the settings.
        const auto lastChange = [&] {
            std::error_code ec;
            const auto mtime = fs::last_write_time(ini.FileName(), ec);
            if (ec) throw EZelSvcSDIException("File non trovato: %s", {ini.FileName()});
            // Counted from the file clock's own epoch: good for comparing two versions of the
            // file, not as a calendar date.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(mtime.time_since_epoch()).count();
            return zel::TDateTime{static_cast<double>(ms) / zel::MSecsPerDay};
        };
        // Taken before the other settings, so a missing file stops here with its own message and
        // the write-backs below do not create one.
        p.LastChange = lastChange();
        p.Enabled = ini.ReadBool("PECRicezione", "UsePec", false);
        if (p.Enabled) {
            p.SetSdiPec(ini.ReadString("PECInvio", "Email", Endpoints().SdiPec));
            p.PecCliente = ini.ReadString("PECRicezione", "Email", "");
            p.SmtpsHost = ini.ReadString("PECRicezione", "SMTP", "");
            p.SmtpsPort = static_cast<std::uint16_t>(ini.ReadInteger("PECRicezione", "Port", 465));
            p.SmtpsTLSVerify = ini.ReadBool("PECRicezione", "SSL", true);
            p.SmtpsTLSProto = ini.ReadInteger("SMTP", "net.tlsproto", 0);
            p.SmtpsUser = ini.ReadString("PECRicezione", "Login", "");
            const std::string stored = ini.ReadString("PECRicezione", "Password", "");
            std::string pswd;
            if (stored.rfind(zelvora::PrefissoPec, 0) == 0) {
                // The prefix marks an encrypted password; the 2 has to match its length.
                pswd = zelvora::DecifraTesto(stored.substr(2), PecPassPhrase(az));
            } else if (!stored.empty()) {
                if (log) log->LogWarning("Ri/codifica della password PEC");
                try {
                    // A value without the prefix is the older base64 form. It is decoded and
                    // written back encrypted. The decoded password is set before the write, so it
                    // is used even when the write fails.
                    pswd = Base64DecodeStrict(stored);
                    ini.WriteString("PECRicezione", "Password",
                                    std::string(zelvora::PrefissoPec) + zelvora::CifraTesto(pswd, PecPassPhrase(az)));
                } catch (const std::exception& e) {
                    if (log) log->LogCritical("Errore durante la ri/codifica della password PEC:\n%s", {std::string(e.what())});
                }
            }
            p.SmtpsPswd = p.ImapsPswd = pswd;
            p.ImapsHost = ini.ReadString("PECRicezione", "IMAP", "");
            p.ImapsPort = static_cast<std::uint16_t>(ini.ReadInteger("PECRicezione", "IMAPPort", 993));
            p.ImapsAuth = 1;
            p.ImapsTLSVerify = p.SmtpsTLSVerify;
            p.ImapsTLSProto = ini.ReadInteger("IMAP", "net.tlsproto", 0);
            p.ImapsUser = p.SmtpsUser;
            std::string in = ini.ReadString("IMAP", "mailbox.in", "");
            if (in.empty()) {
                in = "INBOX";
                // The default is written back so that the user finds the key in the file. This
                // changes the file's time, which is why it is read again below.
                ini.WriteString("IMAP", "mailbox.in", in);
            }
            p.ImapsFoldersIn = SplitFolders(in);
            p.ImapsFolderOut = ini.ReadString("IMAP", "mailbox.out", "");
            if (p.ImapsFolderOut.empty()) {
                // Ricevi creates this folder on the server when it is missing.
                p.ImapsFolderOut = "INBOX.ZelArchiviate";
                ini.WriteString("IMAP", "mailbox.out", p.ImapsFolderOut);
            }
            p.ImapsMaxLineLen = static_cast<std::uint32_t>(ini.ReadInteger("IMAP", "maxLineLen", 100000));
            // Two settings make one list. The semicolon between them keeps the last sender of the
            // first apart from the first of the second, and an empty setting adds nothing.
            p.ImapsSenders = SplitSemicolon(ini.ReadString("IMAP", "mailbox.from", "@" + Endpoints().SenderDomain1) + ";" +
                                            ini.ReadString("IMAP", "mailbox.from2", "@" + Endpoints().SenderDomain2));
            p.ImapsDwCap = static_cast<std::uint32_t>(ini.ReadInteger("IMAP", "net.dwcap", 0));
            p.ImapsUpCap = static_cast<std::uint32_t>(ini.ReadInteger("IMAP", "net.upcap", 0));
            p.ImapsLogging = ini.ReadBool("IMAP", "log.enabled", false);
            p.ImapsAutoCapa = ini.ReadInteger("IMAP", "net.autocapa", 3);
        }
        p.ReservedToken = ini.ReadString("ZelSvc", "flags", "");
        // Without this second reading the written defaults would look like new settings: Ricevi
        // would drop its connection, and Accedi would forget its refusals and log in at once.
        p.LastChange = lastChange();
        if (p.Enabled) {
            // Checked last, after everything has been read and the defaults written, so p is
            // already filled when one of these raises.
            if (p.PecCliente.empty()) throw EZelSvcSDIException("Indirizzo PEC (proprio) non specificato.");
            if (p.SmtpsHost.empty()) throw EZelSvcSDIException("Host server SMTPS non specificato.");
            if (p.ImapsHost.empty()) throw EZelSvcSDIException("Host server IMAPS non specificato.");
        }
    } catch (const EZelSvcSDIException&) {
        throw;
    } catch (...) {
        throw EZelSvcSDIException("Configurazione PEC non valida per questa azienda.", std::current_exception());
    }
}

// ---- Sending ------------------------------------------------------------------------------

std::string TIZelSvcSDI::Invia(const TRZelSvcSDIParams& p, const TRZelSvcSDIOutgoingMessage& m) {
    // Puts the send behind the first receive attempt, for at most 60 seconds.
    PassGate();
    if (m.Attachment.ContentType == "text/xml" && !m.Attachment.FileName.empty()) {
        p.Az->GetLogger()->LogDebug("Tentativo di validazione dell'XML...");
        try {
            // The parsed result is not kept: a malformed invoice must fail here, before a login is
            // spent on it. Attachments of another type are not parsed.
            zel::xml::ParseOutsideXml(m.Attachment.Data(), m.Attachment.FileName);
        } catch (const std::exception& e) {
            throw EZelSvcSDIException("Errore validazione XML: %s", {std::string(e.what())});
        }
    }
    std::string messageId;
    // Built before the login, so the Message-ID is known and the text outlives the transfer that
    // reads from it.
    const std::string mail = BuildMail(p, m, messageId);
    auto tls = MakeTls(p, p.SmtpsTLSVerify, p.SmtpsHost);
    const std::string url = "smtps://" + p.SmtpsHost + ":" + std::to_string(p.SmtpsPort);
    // Holds a failure that came after the login. The lambda below reports such a case as success,
    // so that Accedi records a good login, and the error is raised once Accedi has returned.
    std::exception_ptr sendError;
    // One attempt a send, on the same terms as receiving: a queue of invoices behind
    // a wrong password costs the mailbox one refused login, not six each.
    Accedi(p, ".smtp", [&](int forma, const std::function<void()>& loggedIn) {
        return AuthLoop(p.SmtpsPswd, [&](const std::string& pw, const char* mechs, char* err) {
            CurlPtr c(curl_easy_init());
            SetupClient(c.get(), url, p.SmtpsUser, p.SmtpsTLSVerify, p.SmtpsTLSProto, tls.get(), _options.CaFile);
            curl_easy_setopt(c.get(), CURLOPT_PASSWORD, pw.c_str());
            curl_easy_setopt(c.get(), CURLOPT_LOGIN_OPTIONS, mechs);
            curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, err);
            const std::string from = "<" + p.PecCliente + ">";
            curl_easy_setopt(c.get(), CURLOPT_MAIL_FROM, from.c_str());
            // libcurl does not copy lists, so this one must live until the transfer is over.
            std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcpt(
                curl_slist_append(nullptr, ("<" + m.MailRecipient + ">").c_str()), curl_slist_free_all);
            curl_easy_setopt(c.get(), CURLOPT_MAIL_RCPT, rcpt.get());
            // ReadUpload calls loggedIn when the server asks for the mail. Accedi then lets the
            // next queued send log in while this one is still uploading.
            UploadSource src{&mail, 0, &loggedIn};
            curl_easy_setopt(c.get(), CURLOPT_READFUNCTION, ReadUpload);
            curl_easy_setopt(c.get(), CURLOPT_READDATA, &src);
            curl_easy_setopt(c.get(), CURLOPT_UPLOAD, 1L);
            tls->Judged = false;
            CURLcode rc = curl_easy_perform(c.get());
            // A refusal after the login (sender, recipient, message) is not a login failure.
            if (rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR || rc == CURLE_UPLOAD_FAILED ||
                (rc != CURLE_OK && rc != CURLE_LOGIN_DENIED && rc != CURLE_COULDNT_CONNECT &&
                 rc != CURLE_COULDNT_RESOLVE_HOST && rc != CURLE_SSL_CONNECT_ERROR && rc != CURLE_PEER_FAILED_VERIFICATION &&
                 rc != CURLE_OPERATION_TIMEDOUT)) {
                // A login refusal and the connection errors listed above go back to AuthLoop as
                // they are; whatever else went wrong is kept here as the send's own error.
                sendError = CurlError(rc, err);
                return CURLE_OK;
            }
            return rc;
        }, forma, 1);
    });
    if (sendError) std::rethrow_exception(sendError);
    return messageId;
}

// ---- Sent mails and the provider's receipts ---------------------------------------------

namespace {

std::string FileInviati(const TRZelSvcSDIParams& p) {
    auto app = p.Az->GetApp().Lock();
    return (fs::path(app->GetWorkspaceDir()) / "ZelSvc" / "Data" / "sdi.inviati").string();
}
// The settings section of a company, such as "Az1" for id 1; the other records add a suffix to it.
std::string SezioneInviati(const TRZelSvcSDIParams& p) { return "Az" + std::to_string(p.Az->GetAzId()); }

}  // namespace

void RegistraInvio(const TRZelSvcSDIParams& p, const std::string& messageId, const std::string& fatturaId) {
    // Keyed by Message-ID with the invoice as value, because a receipt brings the id and
    // FatturaInviata must find the invoice from it.
    zel::ini::TIniFile(FileInviati(p)).WriteString(SezioneInviati(p), messageId, fatturaId);
}

std::string FatturaInviata(const TRZelSvcSDIParams& p, const std::string& messageId) {
    // An empty id names no mail and means the same as an unknown one: no invoice.
    if (messageId.empty()) return {};
    return zel::ini::TIniFile(FileInviati(p)).ReadString(SezioneInviati(p), messageId, "");
}

void RegistraRicevuta(const TRZelSvcSDIParams& p, const std::string& messageId, const std::string& tipo) {
    if (messageId.empty()) return;
    // The record is for the user's reference: a failure to write it must not hold the receipt back.
    try {
        // The key joins the mail's id and the receipt's type, so acceptance and delivery of one
        // mail each keep their own time. A repeated receipt overwrites its own entry.
        zel::ini::TIniFile(FileInviati(p)).WriteFloat(SezioneInviati(p) + ".ricevute", messageId + "#" + tipo,
                                                      zel::Now().Val);
    } catch (const std::exception& e) {
        p.Az->GetLogger()->LogWarning("Ricevuta PEC (%s) non registrata: %s", {tipo, std::string(e.what())});
    }
}

namespace {

// The company's mailbox logins (the service's "sdi.accessi" beside its cache), one
// section for receiving and one for sending ("Az1", "Az1.smtp": a provider may take
// another form of the password on each): the refusals in a row, the settings they
// were made with, when to try again and the attempt that last logged in. On disk,
// so a restart neither tries a refused password at once nor forgets which attempt
// the provider takes. Times in milliseconds, as the settings' own time is read, so
// a comparison is exact.
struct TRAccesso {
    int Rifiuti = 0;
    // Both stay zero when nothing is stored. Zero lies before any real time, so no wait follows
    // from it.
    zel::TDateTime LastChange, Riprova;
    int Forma = 1;
};
std::string FileAccessi(const TRZelSvcSDIParams& p) {
    auto app = p.Az->GetApp().Lock();
    return (fs::path(app->GetWorkspaceDir()) / "ZelSvc" / "Data" / "sdi.accessi").string();
}
zel::TDateTime DaMs(std::int64_t ms) { return zel::TDateTime{static_cast<double>(ms) / zel::MSecsPerDay}; }
// Rounded and not cut: a time kept as a fraction of a day may fall just below its millisecond, and
// cutting it would make equal times differ.
std::int64_t InMs(zel::TDateTime t) { return std::llround(t.Val * zel::MSecsPerDay); }
TRAccesso LeggiAccesso(const TRZelSvcSDIParams& p, const std::string& az) {
    zel::ini::TIniFile ini(FileAccessi(p));
    TRAccesso a;
    // The file can be edited by hand, so the values are brought back into range: a negative count
    // becomes 0, and an attempt outside 1 to 6 becomes 1. A missing file or section gives the
    // defaults.
    a.Rifiuti = std::max(0, ini.ReadInteger(az, "Rifiuti", 0));
    a.LastChange = DaMs(ini.ReadInt64(az, "LastChange", 0));
    a.Riprova = DaMs(ini.ReadInt64(az, "Riprova", 0));
    a.Forma = ini.ReadInteger(az, "Forma", 1);
    if (a.Forma < 1 || a.Forma > kForme) a.Forma = 1;
    return a;
}
void ScriviAccesso(const TRZelSvcSDIParams& p, const std::string& az, const TRAccesso& a) {
    const std::string file = FileAccessi(p);
    // The first login may come before anything else has created the data folder.
    fs::create_directories(fs::path(file).parent_path());
    zel::ini::TIniFile ini(file);
    ini.WriteInteger(az, "Rifiuti", a.Rifiuti);
    ini.WriteInteger(az, "LastChange", InMs(a.LastChange));
    ini.WriteInteger(az, "Riprova", InMs(a.Riprova));
    ini.WriteInteger(az, "Forma", a.Forma);
}

}  // namespace

// The wait after the n-th refusal in a row, as a fraction of a day: 2 minutes, then 4, 8, 16 and
// 32; the sixth would be 64 and is cut to 60. The loop stops once 60 is passed, so a large count
// cannot overflow.
double AttesaDopoRifiuto(int rifiuti) {
    double minuti = 2;
    for (int i = 1; i < rifiuti && minuti < 60; ++i) minuti *= 2;
    return std::min(minuti, 60.0) / (24.0 * 60.0);
}

// The gate for every login. `tenta` makes the attempt whose number it gets, calls the given
// function when it knows that the login went through, and returns or throws. `via` is empty for
// receiving and ".smtp" for sending, which keeps separate counts. The result is the attempt that
// was used.
int TIZelSvcSDI::Accedi(const TRZelSvcSDIParams& p, const std::string& via,
                        const std::function<int(int, const std::function<void()>&)>& tenta) {
    const std::string sezione = SezioneInviati(p) + via;
    std::mutex* coda;
    {
        std::lock_guard lock(_cs);
        // Created on first use. The pointer is used after _cs is released, so an entry must be
        // neither removed nor moved while logins may run.
        coda = &_codeAccesso[sezione];
    }
    // One login of the mailbox at a time: sends queued together behind a refused
    // password wait for the first one's answer instead of each making its own attempt.
    std::unique_lock turno(*coda);
    auto leggi = [&] {
        // All companies share one file, so reading and writing are guarded across sections. The
        // lock is held for the file access alone, not during the login.
        std::lock_guard lock(_accessiCs);
        return LeggiAccesso(p, sezione);
    };
    auto scrivi = [&](const TRAccesso& a) {
        std::lock_guard lock(_accessiCs);
        ScriviAccesso(p, sezione, a);
    };
    // A refused password is not offered again at once, and each round makes one
    // attempt: providers lock an account after a few failed logins. Saving the
    // settings again tries at once.
    TRAccesso a = leggi();
    // What the file holds, untouched by the changes to `a` below; registra compares with it to see
    // whether a write is needed.
    const TRAccesso letto = a;
    if (a.Rifiuti > 0) {
        // Newer settings clear the count, so the login goes ahead at once. With the same ones a
        // call before the stored time ends in the exception below, without any contact with the
        // server.
        if (a.LastChange < p.LastChange)
            a.Rifiuti = 0;
        else if (zel::Now().Val < a.Riprova.Val)
            throw EZelSvcSDIAccessoSospeso("La casella PEC ha rifiutato la password: nuovo tentativo di accesso alle %s.",
                                           {zel::FormatDateTime("hh:nn", a.Riprova)});
    }
    // After each refusal the next form of the password and mechanisms.
    const int forma = (a.Forma - 1 + a.Rifiuti) % kForme + 1;
    // A login that went through is recorded once; failing to record it must not turn
    // the work that followed (a mail already sent) into a failure.
    bool registrato = false;
    // Writes just when something changes: refusals to clear or another attempt to remember. With
    // stored attempt 5 and 2 refusals, this login uses (5 - 1 + 2) % 6 + 1 = 1, and success stores
    // attempt 1 with 0 refusals.
    auto registra = [&] {
        if (registrato) return;
        // Set before the write, so that a write that fails is reported once and not tried again at
        // the end.
        registrato = true;
        try {
            if (letto.Rifiuti != 0 || letto.Forma != forma) scrivi(TRAccesso{0, p.LastChange, {}, forma});
        } catch (const std::exception& e) {
            p.Az->GetLogger()->LogWarning("Accesso alla casella PEC non registrato: %s", {std::string(e.what())});
        }
    };
    const std::function<void()> loggedIn = [&] {
        registra();
        // The next caller may log in from here on; it no longer has to wait for the transfer that
        // follows this login.
        if (turno.owns_lock()) turno.unlock();
    };
    try {
        tenta(forma, loggedIn);
    } catch (EZelSvcSDIAuthException& e) {
        // Just a refused login counts. A connection error passes by this handler and leaves both
        // the count and the time for the next attempt unchanged.
        a.Rifiuti += 1;
        a.LastChange = p.LastChange;
        a.Riprova = zel::TDateTime{zel::Now().Val + AttesaDopoRifiuto(a.Rifiuti)};
        scrivi(a);
        // Caught by reference, so the bare throw below carries the count on to the caller.
        e.Rifiuti = a.Rifiuti;
        throw;
    }
    // For an attempt that returned without calling loggedIn, as the receive pass does; after a
    // call it does nothing.
    registra();
    return forma;
}

// ---- Receiving ------------------------------------------------------------------------------

namespace {

// An IMAP quoted string: quotes and backslashes get a backslash in front, so a"b becomes "a\"b".
// This is not the doubling that AttemptPassword uses.
std::string Quote(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

struct Fetched {
    // Zero means that the response named none; real UIDs start at 1.
    std::uint32_t uid = 0;
    bool seen = false, deleted = false;
    std::string header;
};

// Takes what follows the first "}" with a line end, the mark that ReadResponse leaves before a
// literal. Empty when the response has no literal.
std::string LiteralOf(const std::string& resp) {
    auto p = resp.find("}\r\n");
    return p == std::string::npos ? std::string() : resp.substr(p + 3);
}

std::uint32_t UidOf(const std::string& resp) {
    auto p = resp.find("UID ");
    // stoul stops at the first character that is not a digit, so the text after the number does no
    // harm.
    return p == std::string::npos ? 0 : static_cast<std::uint32_t>(std::stoul(resp.substr(p + 4)));
}

// A header's field, unfolded, or empty.
std::string HeaderField(GMimeObject* obj, const char* name) {
    const char* v = g_mime_object_get_header(obj, name);
    // The library gives null for a missing field, from which a string must not be built.
    return v ? v : "";
}

}  // namespace

// Decides from the header alone whether a mail is worth downloading. It returns when one of its
// tests accepts the mail and raises EZelSvcSDIUnsupportedMessage otherwise; the sender's address
// is looked at last.
void VerificaIntestazione(const TRZelSvcSDIParams& p, const std::string& header,
                          const std::shared_ptr<Zel::Logging::IZelLogger>& log) {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(header.data(), header.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> msg(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!msg) throw EZelSvcSDIUnsupportedMessage("Mittente non specificato o non valido.");
    GMimeObject* obj = GMIME_OBJECT(msg.get());
    const char* subjC = g_mime_message_get_subject(msg.get());
    const std::string subject = subjC ? subjC : "";
    if (log) log->LogInformation("%s %s", {HeaderField(obj, "Date"), subject});
    std::string ref = HeaderField(obj, "X-Riferimento-Message-ID");
    // A provider's receipt answers a mail: it names it. Its sender is checked on its
    // receipt data once downloaded (and its envelope's signature where present).
    if (!HeaderField(obj, "X-Ricevuta").empty()) {
        // A receipt that does not name the mail it answers could not be tied to an invoice.
        if (ref.empty()) throw EZelSvcSDIUnsupportedMessage("Messaggio giudicato non pertinente dal rispettivo header.");
        return;
    }
    if (!HeaderField(obj, "X-Fattura-PA").empty() || subject.find("[Zelvora/SDI]") != std::string::npos) return;
    while (!ref.empty() && ref.front() == '<') ref.erase(0, 1);
    while (!ref.empty() && ref.back() == '>') ref.pop_back();
    // The "@" is part of the comparison, so the whole domain must match: for the domain "b.c", an
    // address at "ab.c" does not.
    const std::string dom = "@" + p._sdiPecDom;
    // The length is tested first, since the subtraction would wrap round for a shorter text.
    if (ref.size() >= dom.size() && ref.compare(ref.size() - dom.size(), dom.size(), dom) == 0) return;
    InternetAddressList* from = g_mime_message_get_from(msg.get());
    // Exactly one plain mailbox is accepted: with several senders, or a group, there would be no
    // single address to check.
    if (!from || internet_address_list_length(from) != 1 ||
        !INTERNET_ADDRESS_IS_MAILBOX(internet_address_list_get_address(from, 0)))
        throw EZelSvcSDIUnsupportedMessage("Mittente non specificato o non valido.");
    const char* addrC = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(internet_address_list_get_address(from, 0)));
    const std::string addr = addrC ? addrC : "";
    const bool sdi = addr.size() >= dom.size() && addr.compare(addr.size() - dom.size(), dom.size(), dom) == 0;
    if (p.CheckSender(addr) || addr == p.PecCliente || sdi) return;
    throw EZelSvcSDIUnsupportedMessage("Messaggio giudicato non pertinente dal rispettivo header.");
}

namespace {

// Strips brackets and white space in any mixture from both ends, so that an id from a header
// equals the one kept at sending.
std::string SenzaParentesi(std::string id) {
    while (!id.empty() && (id.front() == '<' || std::isspace(static_cast<unsigned char>(id.front())))) id.erase(0, 1);
    while (!id.empty() && (id.back() == '>' || std::isspace(static_cast<unsigned char>(id.back())))) id.pop_back();
    return id;
}

// The invoice identifier in the subject of a mail the main program sent:
// "Fattura n. <number> [<id>]", or the default "Invio fattura <id>".
std::string FatturaDaOggetto(const std::string& oggetto) {
    std::string id;
    // The last pair of brackets counts, since the number before it may contain brackets too.
    // "Fattura n. 12 [A7]" gives "A7", and empty brackets give nothing.
    const auto open = oggetto.rfind('['), close = oggetto.rfind(']');
    if (open != std::string::npos && close != std::string::npos && close > open + 1)
        id = oggetto.substr(open + 1, close - open - 1);
    else if (oggetto.rfind("Invio fattura ", 0) == 0)
        id = oggetto.substr(14);
    // The id becomes a file name in RicevutaPec, so one with a path separator is treated as not
    // found.
    if (id.find_first_of("/\\") != std::string::npos) return {};
    return id;
}

// A receipt of the company's certified-mail provider with no invoice inside,
// recorded against the mail it answers: the invoice is the one sent with that
// Message-ID (or named in that mail's subject). Delivered to the SdI: the
// transmission is confirmed; not delivered: the send failed; any other receipt
// (accepted, taken in charge, a warning before a failure) is only recorded.
void RicevutaPec(IZelSvcSDIReceiverContext& ctx, const TRProcessingContext& pc, TRZelSvcSDIRecvMessage& rec,
                 const std::string& riferimento) {
    const TRZelSvcSDIParams p = ctx.GetSdiParams();
    auto log = p.Az->GetLogger();
    std::string oggetto = pc.PecOggetto;
    // Lowered for the comparison with the test mark alone; FatturaDaOggetto gets the subject as it
    // came.
    std::transform(oggetto.begin(), oggetto.end(), oggetto.begin(), [](unsigned char c) { return std::tolower(c); });
    if (oggetto.rfind("[zelvora/sdi]", 0) == 0) {  // the send-and-receive test's own mail
        log->LogInformation("Messaggio del gestore PEC da archiviare");
        // Puts the mail down for archiving: a later pass finds its id with ArcPop in Ricevi and
        // moves it to the archive folder.
        ctx.ArcPush(rec.ImapId);
        return;
    }
    // The id inside the receipt's data comes first; the one in the mail's header stands in when
    // the data has none.
    const std::string msgId = pc.PecMsgId.empty() ? SenzaParentesi(riferimento) : pc.PecMsgId;
    std::string id = FatturaInviata(p, msgId);
    if (id.empty()) id = FatturaDaOggetto(pc.PecOggetto);
    if (id.empty())
        throw EZelSvcSDIUnsupportedMessage("Ricevuta PEC (%s) di un messaggio non inviato per una fattura: %s",
                                           {pc.PecTipo, pc.PecOggetto});
    // Recorded before the type is looked at, so every receipt tied to an invoice leaves its time.
    RegistraRicevuta(p, msgId, pc.PecTipo);
    rec.PecSdi = pc.PecMittente;
    rec.FatturaFile = id + ".xml";
    // The receipt types that mean a failed send, each with the text shown to the user. A type that
    // is neither here nor "avvenuta-consegna" goes to the last branch, which just logs it and puts
    // the mail down for archiving.
    static const std::map<std::string, std::string> mancate = {
        {"errore-consegna", "Il gestore PEC non ha potuto consegnare il messaggio al SdI"},
        {"non-accettazione", "Il gestore PEC non ha accettato il messaggio"},
        {"rilevazione-virus", "Il gestore PEC ha rilevato un virus nel messaggio"},
    };
    if (pc.PecTipo == "avvenuta-consegna") {
        log->LogInformation("Messaggio del gestore PEC");
        rec.Tipo = MT::mtFatturaOutConfermata;
        TRZelSvcSDIRecvDocument d;
        d.FatturaFile = rec.FatturaFile;
        rec.Documents.push_back(std::move(d));
        ctx.Notifica(rec);
    } else if (auto m = mancate.find(pc.PecTipo); m != mancate.end()) {
        rec.Tipo = MT::mtFatturaOutNonConsegnata;
        // The provider's own reason, when there is one, goes in brackets before the full stop.
        rec.Errore = m->second + (pc.PecErrore.empty() ? "" : " (" + pc.PecErrore + ")") + ".";
        ctx.Notifica(rec);
    } else {
        log->LogPassing("Ricevuta PEC (%s) del documento %s", {pc.PecTipo, id});
        ctx.ArcPush(rec.ImapId);
    }
}

}  // namespace

// One receive pass over the active folder: take or open the connection, read all headers at once,
// then handle each mail. A mail handled in an earlier pass is archived. A new one is downloaded,
// parsed and handed to the context, and its turn to be archived comes in a later pass. The mails
// marked deleted are removed at the end.
void TIZelSvcSDI::Ricevi(IZelSvcSDIReceiverContext& ctx) {
    const TRZelSvcSDIParams p = ctx.GetSdiParams();
    auto log = p.Az->GetLogger();
    const std::uint32_t key = p.Az->GetAzId();
    std::shared_ptr<TIPecConnection> conn;
    if (auto it = _aliveConnections.find(key); it != _aliveConnections.end()) {
        // A connection is kept between passes, one for each company, and used again unless the
        // settings have changed since it was opened.
        if (!(it->second->LastChange < p.LastChange))
            conn = it->second;
        else
            _aliveConnections.erase(it);
    }
    if (!conn) {
        // The login callback is left unused: there is no transfer after the login, so Accedi
        // records it when this function returns.
        const int n = Accedi(p, "", [&](int forma, const std::function<void()>&) {
            conn = std::make_shared<TIPecConnection>(p, _options.CaFile);
            log->LogInformation("IMAP: Apertura connessione...");
            log->LogInformation("IMAP: Autenticazione...");
            return conn->Open(p.ImapsPswd, forma, [this] { OpenGate(); });
        });
        log->LogInformation("IMAP: Autenticazione effettuata [#%d]", {n});
    }
    const std::string active = ctx.GetActiveFolder();
    std::uint32_t count = 0;
    try {
        log->LogDebug("IMAP: Creazione cartelle...");
        // EXAMINE changes nothing on the server and serves here to ask whether the archive folder
        // exists; it is created when the answer is not OK.
        if (conn->Send("EXAMINE " + Quote(p.ImapsFolderOut)).status != "OK") conn->Command("CREATE " + Quote(p.ImapsFolderOut));
        log->LogDebug("IMAP: Apertura cartella `%s`...", {active});
        auto r = conn->Command("EXAMINE " + Quote(active));
        for (const auto& u : r.untagged)
            if (u.find(" EXISTS") != std::string::npos) count = static_cast<std::uint32_t>(std::stoul(u));
    } catch (const std::exception& e) {
        log->LogWarning("%s", {std::string(e.what())});
        log->LogWarning("Segue elenco cartelle IMAP:");
        try {
            // The usual cause is a wrong folder name, so the names the server knows go to the log
            // for whoever corrects the setting.
            for (const auto& l : conn->Command("LIST \"\" \"*\"").untagged) log->LogWarning("> %s", {l});
        } catch (const std::exception& le) {
            log->LogWarning("Impossibile recuperare l'elenco delle cartelle IMAP: %s", {std::string(le.what())});
        }
        // Not used again after a failure; the next pass logs in anew.
        _aliveConnections.erase(key);
        throw;
    }
    bool fetched = false;
    try {
        log->LogInformation("IMAP: Cartella `%s` aperta (%d messaggi)...", {active, static_cast<std::int64_t>(count)});
        // An empty folder has no message 1, so the range in the FETCH below would be invalid.
        if (count == 0) {
            log->LogInformation("Nessun messaggio in casella.");
        } else {
            // All headers come in one round trip. PEEK leaves the mails unread on the server, so
            // the Seen flag still tells what the user has opened.
            auto r = conn->Command("FETCH 1:" + std::to_string(count) + " (UID FLAGS BODY.PEEK[HEADER])");
            fetched = true;
            std::vector<Fetched> list;
            for (const auto& u : r.untagged) {
                // The server may put other untagged news between the answers.
                if (u.find(" FETCH ") == std::string::npos) continue;
                Fetched f;
                f.uid = UidOf(u);
                auto fl = u.find("FLAGS (");
                // Cut out up to the closing bracket, so that the same words inside the mail's
                // header are not taken for flags.
                const std::string flags = fl == std::string::npos ? std::string() : u.substr(fl, u.find(')', fl) - fl);
                f.seen = flags.find("\\Seen") != std::string::npos;
                f.deleted = flags.find("\\Deleted") != std::string::npos;
                f.header = LiteralOf(u);
                list.push_back(std::move(f));
            }
            log->LogDebug("IMAP.OpenDir (%s)", {active});
            // EXAMINE opened the folder read-only; SELECT opens it for the flag changes and copies
            // below. From here on mails are named by UID, which does not shift as sequence numbers
            // do.
            conn->Command("SELECT " + Quote(active));
            for (const auto& f : list) {
                if (p.ModController) {
                    // Looked at before each mail, so a stop does not have to wait for the rest of
                    // a full mailbox.
                    auto running = std::dynamic_pointer_cast<API::IZelSvcRunningModule>(p.ModController->GetModule());
                    if (running && running->IsShuttingDown()) throw Zel::Core::EZelAbort();
                }
                const std::string uid = std::to_string(f.uid);
                // Already archived, waiting for the expunge that a stopped cycle did not reach.
                if (f.deleted) continue;
                try {
                    // The blank line ends the header for the parser, which gets no body here.
                    VerificaIntestazione(p, f.header + "\n\n", log);
                    // The full mail is downloaded after its header has been accepted; PEEK again
                    // leaves it unread.
                    auto body = conn->Command("UID FETCH " + uid + " (BODY.PEEK[])");
                    std::string raw;
                    for (const auto& u : body.untagged)
                        if (u.find(" FETCH ") != std::string::npos) raw = LiteralOf(u);
                    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()));
                    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
                    GPtr<GMimeMessage> msg(g_mime_parser_construct_message(parser.get(), nullptr));
                    if (!msg) throw EZelSvcSDIUnsupportedMessage("Errore %d durante il parsing del messaggio IMAP.", {1});
                    const char* mid = g_mime_message_get_message_id(msg.get());
                    auto rec = TRZelSvcSDIRecvMessage::Create(mid ? mid : "");
                    GDateTime* date = g_mime_message_get_date(msg.get());
                    if (date) {
                        // Turned into local time, because the age below is measured against the
                        // local clock.
                        GDateTime* local = g_date_time_to_local(date);
                        rec.Timestamp = zel::EncodeDateTime(g_date_time_get_year(local), g_date_time_get_month(local),
                                                            g_date_time_get_day_of_month(local), g_date_time_get_hour(local),
                                                            g_date_time_get_minute(local), g_date_time_get_second(local), 0);
                        g_date_time_unref(local);
                    }
                    // True for a mail that an earlier pass finished with and put down for
                    // archiving. Either way it ends here and is not processed a second time.
                    if (ctx.ArcPop(rec.ImapId)) {
                        try {
                            // The exceptions in this block are a way out, not failures: the
                            // handler below logs the reason and the mail stays where it is.
                            if (active == p.ImapsFolderOut) throw EZelSvcSDIArchException("Riprocessamento dell'archivio in corso.");
                            if (ctx.GetStaffMode()) throw EZelSvcSDIArchException("Archiviazione disabilitata in modalità staff.");
                            // Times count in days, so 1.0 / 24.0 is one hour: a mail 30 minutes
                            // old (about 0.021) is below 0.042 and waits. One without a date waits
                            // as well.
                            if (!date || zel::Now().Val - rec.Timestamp.Val < 1.0 / 24.0) {
                                // ArcPop has taken the id off the list; without putting it back a
                                // later pass would process the mail as new.
                                ctx.ArcPush(rec.ImapId);
                                throw EZelSvcSDIArchException("Il messaggio è stato ricevuto meno di 1h fa.");
                            }
                            conn->Command("UID STORE " + uid + " +FLAGS.SILENT (\\Seen)");
                            // The copy comes before the Deleted flag. A refused copy raises, the
                            // flag is not set, and the original stays in its folder.
                            conn->Command("UID COPY " + uid + " " + Quote(p.ImapsFolderOut));
                            conn->Command("UID STORE " + uid + " +FLAGS.SILENT (\\Deleted)");
                            log->LogPassing("Messaggio archiviato");
                        } catch (const std::exception& e) {
                            log->LogWarning("Messaggio NON archiviato: %s", {Zel::Core::DescribeException(e, true)});
                        }
                        continue;
                    }
                    TRProcessingContext pc;
                    pc._params = p;
                    // The parser fills rec through this pointer, so rec is declared first and
                    // outlives pc.
                    pc._sdiMsg = &rec;
                    // Read for each message: a test started while this pass was already
                    // under way is still recognised when its mail comes back in it.
                    pc._testId = GetCurrTestId();
                    pc.Log = log;
                    pc.GotPecService = !HeaderField(GMIME_OBJECT(msg.get()), "X-Ricevuta").empty();
                    // Parsed from the raw text so nested messages and receipts follow one path.
                    ElaboraEml(pc, raw, true);
                    // The order of the branches counts: a message from NSO and the test mails are
                    // taken out before the receipt and payload flags are looked at.
                    if (pc.GotNsoMessage) throw EZelSvcNsoToBeImplementedException("Ricevuto messaggio da NSO.");
                    if (pc.GotTestPass) {
                        log->LogInformation("Messaggio di test ricevuto");
                        // The mark has done its work; mails read later in this pass are no longer
                        // compared with it.
                        ClearCurrTestId();
                        rec.Tipo = MT::mtTestPass;
                        ctx.Notifica(rec);
                    } else if (pc.GotTestMessage) {
                        log->LogInformation("Messaggio di test da archiviare");
                        ctx.ArcPush(rec.ImapId);
                    } else if (pc.GotPecService && !pc.GotPayload) {
                        std::string ref = HeaderField(GMIME_OBJECT(msg.get()), "X-Riferimento-Message-ID");
                        RicevutaPec(ctx, pc, rec, ref);
                    } else if (pc.GotPayload) {
                        if (rec.FatturaId().empty()) throw EZelSvcSDIUnsupportedMessage("Metadati fattura in ingresso mancanti.");
                        // A receipt may carry the invoice along; its time is then recorded as
                        // RicevutaPec does for one without.
                        if (pc.GotPecService) RegistraRicevuta(p, pc.PecMsgId, pc.PecTipo);
                        log->LogInformation(pc.GotPecService ? "Messaggio del gestore PEC" : "Messaggio SdI ricevuto");
                        rec.PecSdi = pc.PecMittente;
                        ctx.Notifica(rec);
                    } else {
                        throw EZelSvcSDIUnsupportedMessage("Payload XML mancante o non supportato.");
                    }
                } catch (const zel::SysUtils::EAbort&) {
                    // An abort must end the pass and not be counted as a mail that cannot be
                    // processed.
                    throw;
                } catch (const EZelSvcNsoToBeImplementedException& e) {
                    log->LogWarning("%s", {std::string(e.what())});
                    // Counted while the mail is unread, so opening it in a mail program takes it
                    // out of the count of later passes.
                    if (!f.seen) ctx.IncNSO();
                } catch (const std::exception& e) {
                    // A refusal by our own rules is expected and needs just its text; any other
                    // failure gets the full description.
                    const std::string text = dynamic_cast<const EZelSvcSDIUnsupportedMessage*>(&e)
                                                 ? std::string(e.what())
                                                 : Zel::Core::DescribeException(e, true);
                    // In the archive folder, or once the user has read the mail, the failure is
                    // logged but neither flagged nor counted.
                    if (active != p.ImapsFolderOut && !f.seen) {
                        try {
                            conn->Command("UID STORE " + uid + " FLAGS.SILENT (\\Flagged)");
                        } catch (const std::exception& se) {
                            log->LogWarning("%s", {std::string(se.what())});
                        }
                        ctx.IncNonProcessabili();
                    }
                    log->LogWarning("Messaggio non processabile: %s", {text});
                }
            }
        }
        // Kept for the next pass after the whole folder has been gone through.
        _aliveConnections[key] = conn;
    } catch (...) {
        // For an exception that left the loop above: the pass ends without raising it, and the
        // next one logs in again. conn still holds the connection, so the expunge below can run.
        _aliveConnections.erase(key);
    }
    if (fetched) {
        try {
            log->LogDebug("IMAP.Expunge");
            // Removes the originals marked Deleted after their copy. When it fails they stay, and
            // the next pass skips them by that flag.
            conn->Command("EXPUNGE");
        } catch (const std::exception& e) {
            log->LogWarning("%s", {std::string(e.what())});
        }
    }
    log->LogDebug("IMAP terminato");
}

// ---- Injection folder ---------------------------------------------------------------------

void TIZelSvcSDI::ImportaLocale(IZelSvcSDIReceiverContext& ctx) {
    const TRZelSvcSDIParams p = ctx.GetSdiParams();
    auto log = p.Az->GetLogger();
    const fs::path dir = ctx.GetInjectionDir();
    log->LogInformation("Importazione da %s", {dir.string()});
    fs::create_directories(dir);
    // Invoices met without their metadata, under their FatturaId. The order of the directory is
    // not fixed, so the metadata or a notice may still come; what is left is handed on at the end.
    std::vector<std::pair<std::string, TRZelSvcSDIRecvMessage>> pending;
    // The invoice file a notice or a metadata file names, plain or signed, when it lies here.
    auto referenced = [&](const std::string& fatturaFile) -> fs::path {
        // For "a.xml" it looks for "a.xml" and then "a.xml.p7m". An empty path means that neither
        // is in the folder.
        for (const std::string& name : {fatturaFile, fatturaFile + ".p7m"})
            if (const fs::path ref = zel::os::SafeJoin(dir, name); fs::exists(ref)) return ref;
        return {};
    };
    // Does nothing when no invoice waits under this id.
    auto removePending = [&](const std::string& id) {
        pending.erase(std::remove_if(pending.begin(), pending.end(), [&](auto& e) { return e.first == id; }), pending.end());
    };
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const fs::path path = entry.path();
        const std::string name = path.filename().string();
        try {
            const auto t = fs::last_write_time(path);
            const auto sys = std::chrono::file_clock::to_sys(t);
            const std::time_t tt = std::chrono::system_clock::to_time_t(sys);
            std::tm tm{};
            localtime_r(&tt, &tm);
            char stamp[64];
            std::snprintf(stamp, sizeof stamp, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
            // Name and time of the last change identify a file, as in "$a.xml-2024-05-06
            // 07:08:09". A file replaced under the same name gets another key and is imported
            // again.
            const std::string key = "$" + name + "-" + stamp;
            // The import of this very file was confirmed earlier, so it can be removed now and the
            // receiver told that it is archived.
            if (ctx.ArcPop(key)) {
                try {
                    fs::remove(path);
                    log->LogPassing("Rimosso file importato correttamente: %s", {path.string()});
                    auto rec = TRZelSvcSDIRecvMessage::Create(key);
                    rec.Timestamp = zel::Now();
                    rec.Tipo = MT::mtMsgArchiviato;
                    ctx.Notifica(rec);
                } catch (const std::exception& e) {
                    log->LogWarning("Errore durante la rimozione di %s: %s", {path.string(), Zel::Core::DescribeException(e, true)});
                }
                continue;
            }
            log->LogInformation("Importazione da file-system: %s", {path.string()});
            std::ifstream in(path, std::ios::binary);
            if (!in) throw EZelSvcSDIException("Impossibile aprire %s", {path.string()});
            std::stringstream ss;
            ss << in.rdbuf();
            auto rec = TRZelSvcSDIRecvMessage::Create(key);
            rec.Timestamp = zel::Now();
            TRProcessingContext pc;
            pc._params = p;
            pc._sdiMsg = &rec;
            pc.Log = log;
            ElaboraFile(pc, ss.str(), name);
            // Refused by exception, so that the handler below reports the file to the context like
            // any other failure.
            if (rec.FatturaFile.empty() || pc.GotTestMessage)
                throw EZelSvcSDIUnsupportedMessage("File non importabile manualmente.");
            switch (rec.Tipo) {
                case MT::mtFatturaOutApprovata:
                case MT::mtFatturaOutApprovataSenzaRecapito:
                case MT::mtFatturaOutRespinta:
                case MT::mtFatturaOutPaApprovata:
                case MT::mtFatturaOutPaRespinta: {
                    // A notice on a sent invoice shows that the invoice file beside it is the
                    // company's own. It must not be announced as an incoming one, so it leaves the
                    // waiting list and the folder.
                    removePending(rec.FatturaId());
                    std::error_code ec;
                    const fs::path ref = referenced(rec.FatturaFile);
                    // remove also gives false when the file is already gone; the error code tells
                    // that apart from a real failure, which is the one to log.
                    if (!ref.empty() && !fs::remove(ref, ec) && ec)
                        log->LogWarning("Impossibile rimuovere \"%s\": %s", {ref.string(), ec.message()});
                    ctx.Notifica(rec);
                    break;
                }
                case MT::mtFatturaIn:
                    // Documents but no hash: the invoice came alone, without the metadata that
                    // would bring the hash. It waits until the folder has been read through.
                    if (rec.FatturaHash.empty() && rec.Documents.size() > 0) {
                        pending.emplace_back(rec.FatturaId(), std::move(rec));
                    } else {
                        // The metadata is here: a waiting entry for the same invoice is dropped,
                        // and its file is read into this record instead, so that it is announced
                        // once.
                        removePending(rec.FatturaId());
                        try {
                            const fs::path ref = referenced(rec.FatturaFile);
                            if (!ref.empty()) {
                                std::ifstream rin(ref, std::ios::binary);
                                std::stringstream rs;
                                rs << rin.rdbuf();
                                // The same context as before, so the invoice's contents join the
                                // metadata already in rec.
                                ElaboraFile(pc, rs.str(), ref.filename().string());
                            }
                            ctx.Notifica(rec);
                        } catch (...) {
                            // The first error goes along as the cause, under a message that names
                            // both the invoice and the file that refers to it.
                            throw EZelSvcSDIUnsupportedMessage(
                                zel::Format("Impossibile processare la fattura \"%s\" referenziata in \"%s\".",
                                            {rec.FatturaId(), name}),
                                std::current_exception());
                        }
                    }
                    break;
                // A file of any other type stays in the folder and raises no notification.
                default:
                    break;
            }
        } catch (const std::exception& e) {
            log->LogCritical("Impossibile importare %s: %s", {path.string(), Zel::Core::DescribeException(e, true)});
            // Called inside the handler, where current_exception still gives the error. One bad
            // file does not stop the others.
            ctx.NonImportabile(name, std::current_exception());
        }
    }
    // These found neither metadata nor a notice in the whole folder; they are announced all the
    // same, with a warning.
    for (auto& [id, rec] : pending) {
        log->LogWarning("Importazione senza metadati: %s", {rec.FatturaFile});
        ctx.Notifica(rec);
    }
}

}  // namespace ZelSvc::Modules::SDIViaPec::Impl
