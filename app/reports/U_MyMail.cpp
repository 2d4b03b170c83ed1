/*
 * Loads a sender account from MY_MAIL and sends messages with it over SMTP through libcurl. The
 * TMyMail constructor reads the account; the caller then fills recipients, subject and linked
 * keys, and MandaMail builds the envelope, headers and MIME parts, sends them and returns 1 or 0.
 * The libcurl handle lasts from one message to the next until Close. When SalvaEmail is set,
 * Registra logs the attempt in MAIL_SPEDITE, failed ones included. Passwords are stored enciphered
 * behind a prefix, which tells them from clear ones.
 */
#include "app/reports/U_MyMail.h"

#include <curl/curl.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "libs/suite/U_GlobaliAzienda.h"
#include "platform/core/Format.h"
#include "platform/db/OpenDataset.h"

namespace zelvora {

namespace fs = std::filesystem;

std::string CifraPswrdMail(std::string_view chiaro, std::string_view frase) {
    // An empty password stays empty and gets no prefix, so a blank field is not mistaken for an
    // enciphered one.
    if (chiaro.empty()) return {};
    return std::string(PrefissoPswrdMail) + CifraTesto(chiaro, frase);
}

std::string DecifraPswrdMail(std::string_view memorizzato, std::string_view frase) {
    // A stored value without the prefix is taken as clear text and returned unchanged. One shorter
    // than the prefix simply fails the comparison.
    if (memorizzato.substr(0, PrefissoPswrdMail.size()) != PrefissoPswrdMail) return std::string(memorizzato);
    return DecifraTesto(memorizzato.substr(PrefissoPswrdMail.size()), frase);
}

// Key 0 loads the account with the lowest key. A missing account leaves the fields at their
// defaults without a warning, while a database error is caught and reported through avviso, so the
// caller must check ID_MY_MAIL to know whether a row was found.
TDbMyMail::TDbMyMail(TSQLConnection& dati, int ID, const CAvviso& avviso) {
    try {
        auto leggi = [&](zel::db::Transaction& tr) {
            int id = ID;
            if (id == 0) {
                auto primo = zel::db::OpenDataset(tr, "SELECT MIN(ID_MY_MAIL) FROM MY_MAIL");
                // MIN over an empty table still returns one row, holding NULL, so testing the row
                // count alone would not be enough.
                if (primo.RecordCount() == 0 || primo.Fields(0).IsNull()) return;
                id = primo.Fields(0).AsInteger();
            }
            auto ds = zel::db::OpenDataset(tr,
                "SELECT ID_MY_MAIL, FROM_COMPANY, FROM_MAIL, FROM_NAME, LOGIN, PSWRD, SIGNATURE, SMTP_HOST, SMTP_PORT, "
                "AUTENTICAZIONE, CONFERMA, BCC, SSL_TLS, TIPO, DRIVER_SMARTCARD, LETTORE_SMARTCARD, "
                "CERTIFICATO_SMARTCARD, USE_TLS FROM MY_MAIL WHERE ID_MY_MAIL = :ID", {{"ID", id}});
            if (ds.RecordCount() == 0) return;
            auto s = [&](const char* n) { return ds.FieldByName(n).AsString(); };
            auto i = [&](const char* n) { return static_cast<int>(ds.FieldByName(n).AsLargeInt()); };
            ID_MY_MAIL = i("ID_MY_MAIL");
            FROM_COMPANY = s("FROM_COMPANY");
            FROM_MAIL = s("FROM_MAIL");
            FROM_NAME = s("FROM_NAME");
            LOGIN = s("LOGIN");
            PSWRD = s("PSWRD");
            SIGNATURE = s("SIGNATURE");
            SMTP_HOST = s("SMTP_HOST");
            SMTP_PORT = i("SMTP_PORT");
            AUTENTICAZIONE = i("AUTENTICAZIONE");
            CONFERMA = i("CONFERMA");
            BCC = s("BCC");
            SSL_TLS = i("SSL_TLS");
            TIPO = i("TIPO");
            DRIVER_SMARTCARD = s("DRIVER_SMARTCARD");
            LETTORE_SMARTCARD = i("LETTORE_SMARTCARD");
            CERTIFICATO_SMARTCARD = i("CERTIFICATO_SMARTCARD");
            USE_TLS = i("USE_TLS");
        };
        // A running transaction is joined and left for its owner to commit; only the one opened
        // here is committed here.
        if (dati.InTransaction()) {
            leggi(*dati.Transazione());
        } else {
            zel::db::Transaction tr(dati.Connessione(), zel::db::TransactionAccess::ReadOnly);
            leggi(tr);
            tr.Commit();
        }
    } catch (const std::exception&) {
        if (avviso) avviso("Impossibile leggere i valori della Mail");
    }
}

namespace {

struct CurlInit {
    CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// Splits a list at semicolons and commas, trims blanks and drops empty entries: "uno; due,," gives
// "uno" and "due". Entries must be bare addresses, because MandaMail puts each one between angle
// brackets and a comma inside a display name would split it.
std::vector<std::string> Indirizzi(const std::string& lista) {
    std::vector<std::string> out;
    std::string cur;
    auto chiudi = [&] {
        auto b = cur.find_first_not_of(" \t");
        if (b != std::string::npos) out.push_back(cur.substr(b, cur.find_last_not_of(" \t") - b + 1));
        cur.clear();
    };
    for (char c : lista) {
        if (c == ';' || c == ',') chiudi();
        else cur += c;
    }
    // The last entry has no separator after it and is added here.
    chiudi();
    return out;
}

// Control characters fail too, so a text holding a tab is encoded even though it is ASCII.
bool Ascii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80 || c < 0x20) return false;
    return true;
}

// Each 3 bytes become 4 characters, and a shorter tail is padded with "=": "Man" gives "TWFu",
// "Ma" gives "TWE=" and "M" gives "TQ==". The unsigned casts keep bytes above 127 from spreading
// their sign over the other bits.
std::string Base64(const std::string& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                     static_cast<unsigned char>(in[i + 2]);
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    if (i + 1 == in.size()) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
}

// A header text: as it is when plain ASCII, else RFC 2047 in UTF-8. Line breaks
// never reach a header (they would start a header of their own).
std::string Intestazione(std::string s) {
    // Breaks are replaced before the test, since Ascii would reject them and a plain text would be
    // encoded for nothing. "perché" becomes "=?UTF-8?B?cGVyY2jDqQ==?=".
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return Ascii(s) ? s : "=?UTF-8?B?" + Base64(s) + "?=";
}

std::string Mittente(const std::string& nome, const std::string& indirizzo) {
    if (nome.empty()) return "<" + indirizzo + ">";
    std::string n = nome;
    if (Ascii(n)) {
        // Quotes and backslashes are dropped because the name goes between quotes, where they
        // would end it early or escape the next character.
        std::string q;
        for (char c : n)
            if (c != '"' && c != '\\') q += c;
        return "\"" + q + "\" <" + indirizzo + ">";
    }
    // An encoded word is not decoded inside quotes, so here the name is written without them.
    return Intestazione(n) + " <" + indirizzo + ">";
}

// The header's names are English whatever the desktop's language (strftime's %a
// and %b would write "lun" and "dic" under it_IT).
std::string DataRfc() {
    static const char* const giorni[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const mesi[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // The time is taken in UTC, which is why the zone is always "+0000". Months count from 0, as
    // the table does, and years from 1900: 125 is 2025.
    gmtime_r(&t, &tm);
    return zel::Format("%s, %.2d %s %d %.2d:%.2d:%.2d +0000", {giorni[tm.tm_wday], tm.tm_mday, mesi[tm.tm_mon],
                                                               tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

// Turns each CR LF pair into one <br>, so "a\r\nb" becomes "a<br>b". A CR or LF on its own is
// copied unchanged.
std::string SostituisciCrLf(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            out += "<br>";
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// libcurl calls this during the transfer, with p set to the TMyMail that is sending. Returning
// anything but 0 would abort the send.
int Progress(void* p, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* m = static_cast<TMyMail*>(p);
    if (m->Progresso) m->Progresso(ultotal, ulnow);
    return 0;
}

}  // namespace

std::string TMyMail::CorpoHtml(const std::string& Corpo, const std::string& firma) {
    return SostituisciCrLf(Corpo) + "<br>" + "<br>" + SostituisciCrLf(firma) + "<br>";
}

TMyMail::TMyMail(TSQLConnection& dati, int ID_ACCOUNT, TOpzioniMail opzioni)
    : dati_(dati), opzioni_(std::move(opzioni)) {
    // A function-local static runs once, at the first TMyMail, so libcurl is initialised before a
    // handle is created.
    static CurlInit init;
    // The options must be read from the member, because the parameter was moved from in the
    // initialiser list.
    account_ = std::make_unique<TDbMyMail>(dati, ID_ACCOUNT, opzioni_.Messaggio);
}

TMyMail::~TMyMail() {
    Close();
}

// Can be called repeatedly: the pointer is cleared, and the next MandaMail creates a new handle.
void TMyMail::Close() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_ = nullptr;
}

// Returns 1 when the server accepts the message and 0 when it does not, with the cause in errore_
// and in the message box. An unreadable attachment raises an exception instead, before anything is
// sent or logged.
int TMyMail::MandaMail(const std::string& Corpo, const std::vector<std::string>& Allegati) {
    const TDbMyMail& ac = *account_;
    // Attachments are read before anything goes out: a missing one stops the send.
    for (const std::string& f : Allegati) {
        std::ifstream in(f, std::ios::binary);
        if (!in) throw std::runtime_error("Impossibile leggere l'allegato " + f);
    }
    // TLS needs both the switch and a mode. Mode 2 encrypts from the first byte (smtps); the
    // others connect in clear and then upgrade. Mode 1 without a login goes on in clear when the
    // server offers no encryption, while mode 3, or any login, requires it.
    const bool tls = ac.SSL_TLS == 1 && ac.USE_TLS != 0;
    const bool implicito = tls && ac.USE_TLS == 2;
    const bool login = !ac.LOGIN.empty();
    int risultato = 0;
    errore_.clear();
    std::string causa;
    if (login && !tls) {
        causa = "Il conto di posta chiede l'autenticazione ma non usa una connessione cifrata (SSL/TLS): "
                "la password non viene inviata in chiaro";
    } else if (ac.SMTP_HOST.empty()) {
        causa = "Il conto di posta non ha un server SMTP";
    } else {
        if (!curl_) curl_ = curl_easy_init();
        CURL* c = static_cast<CURL*>(curl_);
        // Drops the options of the previous message but keeps open connections, so several
        // messages can share one session with the server.
        curl_easy_reset(c);
        char errbuf[CURL_ERROR_SIZE] = {0};
        // A missing port falls back to the usual one: 465 for implicit TLS, otherwise 25. A stored
        // port is used in either mode.
        std::string url = std::string(implicito ? "smtps://" : "smtp://") + ac.SMTP_HOST + ":" +
                          std::to_string(ac.SMTP_PORT > 0 ? ac.SMTP_PORT : (implicito ? 465 : 25));
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, opzioni_.TimeoutSecondi);
        curl_easy_setopt(c, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_0);
        // The certificate must come from a known authority and carry the server's name; otherwise
        // the send fails. CaFile, when given, replaces libcurl's default list of authorities.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!opzioni_.CaFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, opzioni_.CaFile.c_str());
        // With a login the whole session is encrypted or nothing is sent.
        if (tls && !implicito) curl_easy_setopt(c, CURLOPT_USE_SSL, login || ac.USE_TLS == 3 ? CURLUSESSL_ALL : CURLUSESSL_TRY);
        std::string pw = DecifraPswrdMail(ac.PSWRD, opzioni_.Frase);
        if (login) {
            curl_easy_setopt(c, CURLOPT_USERNAME, ac.LOGIN.c_str());
            curl_easy_setopt(c, CURLOPT_PASSWORD, pw.c_str());
        }
        // libcurl copies string options, so the temporary string may go away after the call. It
        // does not copy lists, so rcpt and h must live until the transfer ends.
        curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + ac.FROM_MAIL + ">").c_str());
        curl_slist* rcpt = nullptr;
        // The envelope takes all three lists, but the headers below name only A and CC: CCN
        // recipients get the message without the others seeing them.
        for (const std::string* l : {&A, &CC, &CCN})
            for (const std::string& a : Indirizzi(*l)) rcpt = curl_slist_append(rcpt, ("<" + a + ">").c_str());
        curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);

        curl_slist* h = nullptr;
        h = curl_slist_append(h, ("Date: " + DataRfc()).c_str());
        h = curl_slist_append(h, ("From: " + Mittente(ac.FROM_NAME, ac.FROM_MAIL)).c_str());
        h = curl_slist_append(h, ("Reply-To: <" + ac.FROM_MAIL + ">").c_str());
        if (!A.empty()) h = curl_slist_append(h, ("To: " + Intestazione(A)).c_str());
        if (!CC.empty()) h = curl_slist_append(h, ("Cc: " + Intestazione(CC)).c_str());
        h = curl_slist_append(h, ("Subject: " + Intestazione(OGGETTO)).c_str());
        // Asks the recipient's mail program for a read receipt, sent to the sender's address.
        if (ac.CONFERMA == 1) h = curl_slist_append(h, ("Disposition-Notification-To: <" + ac.FROM_MAIL + ">").c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);

        // The outer container holds the text first and then the attachments; alt holds the same
        // text twice, plain and HTML. Mail programs prefer the last form they can show, so the
        // HTML one comes second.
        curl_mime* mime = curl_mime_init(c);
        curl_mime* alt = curl_mime_init(c);
        curl_mimepart* p = curl_mime_addpart(alt);
        curl_mime_data(p, Corpo.c_str(), CURL_ZERO_TERMINATED);
        curl_mime_type(p, "text/plain; charset=UTF-8");
        curl_mime_encoder(p, "quoted-printable");
        std::string html = CorpoHtml(Corpo, ac.SIGNATURE);
        p = curl_mime_addpart(alt);
        curl_mime_data(p, html.c_str(), CURL_ZERO_TERMINATED);
        curl_mime_type(p, "text/html; charset=UTF-8");
        curl_mime_encoder(p, "quoted-printable");
        p = curl_mime_addpart(mime);
        // From here mime owns alt, and freeing mime frees both.
        curl_mime_subparts(p, alt);
        curl_mime_type(p, "multipart/alternative");
        curl_slist* inline_ = curl_slist_append(nullptr, "Content-Disposition: inline");
        // The final 1 hands the list over to the part, so it is not freed below.
        curl_mime_headers(p, inline_, 1);
        for (const std::string& f : Allegati) {
            curl_mimepart* a = curl_mime_addpart(mime);
            // The file is read while the message is being sent, so it must stay in place until the
            // transfer ends.
            curl_mime_filedata(a, f.c_str());
            curl_mime_filename(a, fs::path(f).filename().string().c_str());
            curl_mime_encoder(a, "base64");
        }
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        // libcurl leaves progress reports off by default; without this line Progress would not be
        // called.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
        CURLcode rc = curl_easy_perform(c);
        // The parts and lists can be freed only now, because the transfer reads from them.
        curl_mime_free(mime);
        curl_slist_free_all(h);
        curl_slist_free_all(rcpt);
        std::fill(pw.begin(), pw.end(), '\0');
        if (rc == CURLE_OK) {
            risultato = 1;
        } else {
            // The buffer holds the detailed cause when libcurl wrote one; otherwise the general
            // text of the code is used.
            causa = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        }
    }
    if (risultato == 0) {
        errore_ = "TMyMail.MandaMail\r\n" + causa;
        if (opzioni_.Messaggio) opzioni_.Messaggio(errore_);
    }
    // Runs after the outcome is known, so the log row carries the result and the error text.
    if (opzioni_.SalvaEmail) Registra(Corpo, Allegati, risultato);
    return risultato;
}

void TMyMail::Registra(const std::string& Corpo, const std::vector<std::string>& Allegati, int risultato) {
    std::string allegati;
    // One path per line, each ending with CR LF; without attachments the field is empty.
    for (const std::string& a : Allegati) allegati += a + "\r\n";
    try {
        TTransazioneDati t(dati_);
        t.Tr().Execute(
            "INSERT INTO MAIL_SPEDITE (ID_DOC, ID_CLI, ID_FOR, ID_ORD, ID_CARICO, ID_PRO, FROM_EMAIL, FROM_NAME, "
            "TO_EMAIL, CC_EMAIL, BCC_EMAIL, OGGETTO, BODY, ALLEGATI, RISULTATO, ERRORE, DATA) VALUES (:ID_DOC, :ID_CLI, "
            ":ID_FOR, :ID_ORD, :ID_CARICO, :ID_PRO, :FROM_EMAIL, :FROM_NAME, :TO_EMAIL, :CC_EMAIL, :BCC_EMAIL, :OGGETTO, "
            ":BODY, :ALLEGATI, :RISULTATO, :ERRORE, CURRENT_TIMESTAMP)",
            {{"ID_DOC", ID_DOC}, {"ID_CLI", ID_CLI}, {"ID_FOR", ID_FOR}, {"ID_ORD", ID_ORD}, {"ID_CARICO", ID_CARICO},
             {"ID_PRO", ID_PRO}, {"FROM_EMAIL", account_->FROM_MAIL}, {"FROM_NAME", account_->FROM_NAME},
             {"TO_EMAIL", A}, {"CC_EMAIL", CC}, {"BCC_EMAIL", CCN}, {"OGGETTO", OGGETTO}, {"BODY", Corpo},
             {"ALLEGATI", allegati}, {"RISULTATO", risultato}, {"ERRORE", errore_}});
        t.Commit();
    } catch (const std::exception& e) {
        // A failed log entry is only reported: the message may already have gone out, so
        // MandaMail's result must not change.
        if (opzioni_.Messaggio) opzioni_.Messaggio(e.what());
    }
}

}  // namespace zelvora
