/*
 * Publishes a company's catalogue to one PrestaShop shop and brings the shop's orders back. The
 * constructor opens the company database, the id map and the shop connection; Initialize checks
 * the API and settles the version marks, Sync runs one cycle and Idle waits for the next. A cycle
 * reads its rows into memory, compares a token kept on both sides, fetches orders, then uploads
 * languages, categories, VAT rates and products. That order matters: categories look up shop ids
 * of languages in _map, and products look up those of languages, categories and VAT rates.
 */
#include "eshop/Engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <chrono>
#include <fstream>
#include <set>
#include <map>
#include <cstdio>
#include <tuple>
#include <ctime>
#include <random>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "libs/suite/U_GlobaliAzienda.h"
#include "platform/core/Format.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Environment.h"
#include "eshop/PrestaEntities.h"
#include "platform/db/Statement.h"

namespace Zel2Prestashop {

namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for accented letters.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Blank text has to be caught before the cut: substr with npos as its start would throw
// std::out_of_range.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// %NAME% replaced by the environment variable's value; a name that is not set
// stays as written. Values are taken as they are, never expanded again.
std::string ExpandEnvironment(const std::string& text) {
    // Walks the text from one percent sign to the next, copying what lies between. Whatever has
    // not been copied when the loop ends is appended by the return, from position i.
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('%', i);
        if (open == std::string::npos) break;
        out += text.substr(i, open - i);
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string::npos) {
            // A percent sign without a partner is plain text: i goes back to it so that the final
            // append keeps it and all that follows.
            i = open;
            break;
        }
        const std::string name = text.substr(open + 1, close - open - 1);
        // An empty name, from two signs in a row, counts as not set. In "a%b%HOME%" with b unset,
        // "a%b" is copied and the scan resumes at the second sign, so HOME is still expanded.
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value) {
            out += value;
            i = close + 1;
        } else {
            // The closing sign may open the next name.
            out += "%" + name;
            i = close;
        }
    }
    return out + text.substr(i);
}

}  // namespace

// Accepts either a bare database path or a list of key=value pairs separated by semicolons. A text
// without any equals sign is taken whole as the database. Keys are matched without regard to case,
// unknown ones are ignored, and a key given twice keeps its last value.
zel::db::ConnectionParams ParseConnectionString(const std::string& text) {
    zel::db::ConnectionParams p;
    if (text.find('=') == std::string::npos) {
        p.database = Trim(text);
        return p;
    }
    // Server and port are held back until the loop ends because the pairs may come in any order
    // and the final database text needs all three parts.
    std::string server, port;
    std::size_t start = 0;
    while (start <= text.size()) {
        // The last part has no semicolon, so it runs to the end of the text; start then becomes
        // size + 1 and the loop stops.
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        start = end + 1;
        const auto eq = part.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Lower(Trim(part.substr(0, eq)));
        // The cut is at the first equals sign, so a value may contain further ones. It can't
        // contain a semicolon, which ends the pair.
        const std::string value = Trim(part.substr(eq + 1));
        if (key == "database") p.database = value;
        else if (key == "user_name" || key == "user") p.user = value;
        else if (key == "password") p.password = value;
        else if (key == "server") server = value;
        else if (key == "port") port = value;
        else if (key == "rolename") p.role = value;
        else if (key == "characterset") p.charset = value;
    }
    // Builds the server/port:path form. "server=srv;port=3051;database=data.fdb" gives
    // "srv/3051:data.fdb", and without a port "srv:data.fdb". A port without a server has no
    // effect.
    if (!server.empty() && !p.database.empty())
        p.database = server + (port.empty() ? "" : "/" + port) + ":" + p.database;
    return p;
}

// Prepares all that a cycle needs and throws if the root folder, the database or the shop's row
// can't be used. The steps depend on each other: the map takes _dbParams with the lock timeout
// already set, Reload reads through the open database, and ResetProgress copies the URL that
// Reload has found.
TZel2Prestashop::TZel2Prestashop(IZel2PrestashopHost& host, ZelXDK::Threading::CancellationToken token,
                                 std::string logPath, std::string azImg, std::string azRoot, int shopId,
                                 zel::db::ConnectionParams dbParams)
    : _host(host), _token(std::move(token)), _logPath(std::move(logPath)), _shopId(shopId),
      _dbParams(std::move(dbParams)) {
    // A lock held elsewhere must not stall the sync for good.
    _dbParams.lockTimeout = 5;
    _azRoot = ExpandEnvironment(azRoot);
    std::error_code ec;
    // The error_code overload makes an unreadable path answer false, so that it ends in the same
    // message as a missing folder.
    if (!std::filesystem::is_directory(_azRoot, ec))
        throw EPrestaException("Impossibile trovare la cartella radice: " + _azRoot);
    // An image folder given by the caller is used as written; %NAME% is expanded in the root
    // alone.
    _azImg = azImg.empty() ? (std::filesystem::path(_azRoot) / "Img").string() : azImg;
    DbOpen();
    _map = std::make_unique<TIdMap>(_dbParams, _shopId);
    Reload();
    _shopConn.SetLog(_logPath);
    ResetProgress();
    ReportUpdate("Preparazione alla sincronizzazione");
}

TZel2Prestashop::~TZel2Prestashop() { DbClose(); }

// Starts the counters afresh and puts back the fields that identify the run. Sync calls it before
// Reload, so the URL shown first is the one from the previous reading.
void TZel2Prestashop::ResetProgress() {
    _progress.Create();
    _progress.SiteUrl = _shopUrl;
    _progress.LogPath = _logPath;
    _progress.Init = true;
}

// Sends the counters as they stand with a status text. Steps that merely advance a counter pass an
// empty status.
void TZel2Prestashop::ReportUpdate(const std::string& status, bool raiseWarning) {
    _host.Report(M::TIPrestashopUpdate(_progress, status, raiseWarning));
}

// Remembers the group for the task lines that follow, even when write is false and no line is
// logged.
void TZel2Prestashop::BeginGroup(const std::string& text, const std::string& detail, bool write) {
    _logGroup = text;
    if (write) _shopConn.LogGroup(zel::Format("zel%s: %s", {_logPhase, _logGroup}), detail);
}

// An empty text keeps the current task, so the call logs the same task line again. The name is
// remembered whether or not a line is written, and LogError falls back on it.
void TZel2Prestashop::BeginTask(const std::string& text, const std::string& detail, bool write) {
    if (!text.empty()) _logTask = text;
    if (write) _shopConn.LogTask(zel::Format("zel%s: %s: %s", {_logPhase, _logGroup, _logTask}), detail);
}

// With an empty text the error is logged under the current task, which is how callers name the
// failed record without repeating it.
void TZel2Prestashop::LogError(const std::string& text, const std::string& detail) {
    _shopConn.LogError(zel::Format("zel%s: %s", {_logPhase, text.empty() ? _logTask : text}), detail);
}

void TZel2Prestashop::LogWarning(const std::string& text, const std::string& detail) {
    _shopConn.LogWarning(zel::Format("zel%s: %s", {_logPhase, text}), detail);
}

namespace {
// The pass phrase of the company's enciphered values, as the main program reads
// it from the settings beside it; the suite's default when they say nothing.
std::string CompanyPassPhrase() {
    // Settings that can't be read must not stop the sync, so a failure here falls back to a
    // default-constructed key set.
    try {
        return zelvora::TChiaviCifratura::Leggi(zel::ini::TIniFile((zel::os::WorkFolder() / "Zelvora.ini").string()))
            .Azienda;
    } catch (const std::exception&) {
        return zelvora::TChiaviCifratura{}.Azienda;
    }
}
}  // namespace

// Reads the shop's row again, so that a removed shop or a changed address or key is noticed at the
// next cycle. It throws when the id is below 1, the row is gone, its tipo is not 0, or the URL is
// blank.
void TZel2Prestashop::Reload() {
    if (_shopId < 1) throw EPrestaException("ID negozio non valido.");
    DbOpen();
    zel::db::Statement q(*_tr, "SELECT * FROM ecommerce r WHERE r.id_ecommerce = :id_ecommerce AND r.tipo = 0");
    q.Set("id_ecommerce", zel::db::Value(_shopId));
    if (!q.Next()) throw EPrestaException("Il negozio è stato rimosso in Zelvora.");
    std::string url = q.IsNull("SHOPURL") ? std::string() : Trim(q.GetString("SHOPURL"));
    // The settings window stores the key enciphered; one stored in clear by an
    // older version is still read.
    const std::string key = q.IsNull("SHOPPANELURL")
                                ? std::string()
                                : Trim(zelvora::ChiaveNegozioInChiaro(Trim(q.GetString("SHOPPANELURL")), CompanyPassPhrase()));
    if (url.empty()) throw EPrestaException("L'URL del negozio non può essere vuoto.");
    // A URL stored without scheme is reached over HTTPS.
    if (Lower(url).rfind("http://", 0) != 0 && Lower(url).rfind("https://", 0) != 0) url = "https://" + url;
    // The comparison uses the URL after the scheme has been added, the form kept in _shopUrl.
    // Compared in its stored form, an address without scheme would differ every time and the
    // connection would be rebuilt at each cycle.
    if (url != _shopUrl || key != _shopKey) {
        _shopUrl = url;
        _shopKey = key;
        _shopConn = TPrestaConnection(url, key, _token, "Zel2Prestashop/" + EngineVersion());
        // A variable that is set but empty counts as not set and leaves the connection's own
        // CaFile in place.
        if (const char* bundle = std::getenv("CURL_CA_BUNDLE"); bundle && *bundle) _shopConn.CaFile = bundle;
        _shopConn.Limits = TPrestaLimits::FromEnvironment();
        _listino = q.IsNull("LISTINO") ? 0 : q.GetInt("LISTINO");
        _codAN = !q.IsNull("CODICE") && q.GetInt("CODICE") == 1;
        const int minutes = q.IsNull("TIMERDB") ? 0 : q.GetInt("TIMERDB");
        // TIMERDB is in minutes and _sleepTime in seconds, with 15 as the floor: 5 gives 300,
        // while null or 0 gives 15.
        _sleepTime = std::max(15, minutes * 60);
    }
    q.CloseCursor();
}

// Has to run before the first Sync: MigrateLocal may set _republishTaxes, which ZelSnapshot reads
// when it chooses the VAT rates. The local side goes first, so that an obsolete program stops
// before it writes a version to the shop.
void TZel2Prestashop::Initialize() {
    _progress.Create();
    _shopConn.CheckApi();
    MigrateLocal();
    MigrateRemote();
}

namespace {

// The version that both the local map and the shop must reach. Raising it calls for a new step in
// MigrateLocal and in MigrateRemote, since both throw on a version they have no step for.
const int kMaj = 1, kMin = 4;

std::string Obsolete(int maj, int min) {
    return zel::Format("Questa versione di Zel2Prestashop (%d.%d) è obsoleta, il negozio è stato sincronizzato con la %d.%d.",
                       {kMaj, kMin, maj, min});
}

// Seconds since 1970 of the local clock read as if it were UTC.
long long LocalEpochSeconds() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is the number of seconds east of UTC, so a clock one hour ahead adds 3600.
    return static_cast<long long>(now) + local.tm_gmtoff;
}

}  // namespace

// Moves the version kept in the map one step at a time, reading it again on each turn until it
// equals kMaj.kMin. The major number is stored as the local id and the minor as the remote id. A
// version newer than the program, or one without a step, throws.
void TZel2Prestashop::MigrateLocal() {
    _logPhase = "Zel";
    for (;;) {
        const TMapEntry v = _map->Get(".ver");
        if (!v.Found) {
            // A map without a version is new: it has nothing to migrate and starts at the current
            // version.
            _map->StoreSingle(".ver", kMaj, kMin);
            return;
        }
        if (v.LocalId == kMaj && v.RemoteId == kMin) return;
        if (v.LocalId >= kMaj && v.RemoteId > kMin) throw EPrestaException(Obsolete(v.LocalId, v.RemoteId));
        const std::string stored = zel::Format("%d.%d", {v.LocalId, v.RemoteId});
        auto group = [&](const char* target) {
            BeginGroup(zel::Format("Migrazione del database locale (%d.%d -> %s)", {v.LocalId, v.RemoteId, target}));
        };
        if (stored == "1.0") {
            group("1.1");
            _map->StoreSingle(".ver", 1, 1);
        } else if (stored == "1.1") {
            group("1.2");
            _map->StoreSingle(".ver", 1, 2);
        } else if (stored == "1.2") {
            group("1.3");
            // The step counts only once a cycle has republished every VAT rate.
            _map->StoreSingle(".ver-up", 1, 3);
            // Makes the next snapshot select every VAT rate in use, not just the changed ones.
            _republishTaxes = true;
            // Leaves .ver at 1.2 on purpose. If the program stops before a cycle completes, the
            // next start comes through here again; otherwise Sync stores 1.3 from .ver-up and
            // calls this method once more for the step to 1.4.
            return;
        } else if (stored == "1.3") {
            group("1.4");
            _map->StoreSingle(".ver", 1, 4);
        } else {
            throw EPrestaException(zel::Format("Strategia di migrazione locale non definita per %d.%d => %d.%d",
                                               {v.LocalId, v.RemoteId, kMaj, kMin}));
        }
    }
}

// Brings the shop's ZEL_VER setting to the current version. After each write the loop fetches the
// setting again, so the method returns once the shop itself answers with the expected value.
void TZel2Prestashop::MigrateRemote() {
    for (;;) {
        TPrestaEntity conf(_shopConn, true, 0, "configurations", "configuration");
        conf.Filter().push_back(TPrestaRESTParam::Filter("name", "ZEL_VER"));
        int maj = 0, min = 0;
        if (conf.Pull()) {
            const std::string value = conf.Fields().GetVar("value") ? conf.Fields().GetVar("value")->Value() : "";
            const auto dot = value.find('.');
            try {
                // "1.4" gives 1 and 4; a value without a dot, such as "1", gives minor 0. Text
                // that doesn't start with a number makes std::stoi throw and ends in the message
                // below.
                maj = std::stoi(value.substr(0, dot));
                min = dot == std::string::npos ? 0 : std::stoi(value.substr(dot + 1));
            } catch (const std::exception&) {
                throw EPrestaException("Versione del negozio non valida: \"" + value + "\".");
            }
        }
        if (maj == kMaj && min == kMin) return;
        if (maj >= kMaj && min > kMin) throw EPrestaException(Obsolete(maj, min));
        std::string next;
        // Both stay zero when the shop has no ZEL_VER yet. Such a shop goes straight to the
        // current version, without passing through the single steps.
        if (maj == 0 && min == 0) {
            next = zel::Format("%d.%d", {kMaj, kMin});
        } else if (maj == 1 && min == 3) {
            next = "1.4";
            BeginGroup(zel::Format("Migrazione del webservice remoto (%d.%d -> %s)", {maj, min, next}));
        } else {
            throw EPrestaException(zel::Format("Strategia di migrazione remota non definita per %d.%d => %d.%d",
                                               {maj, min, kMaj, kMin}));
        }
        conf.Fields().Put("name", "ZEL_VER");
        conf.Fields().Put("value", next);
        conf.Push();
    }
}

// Compares the pair of numbers stored in the map with the one stored in the shop, to tell whether
// the map still belongs to this shop's contents. Returns true when the cycle may go on. It returns
// false after dropping the map, and Sync then gives up the cycle, so that the next one starts from
// the emptied map.
bool TZel2Prestashop::CheckSyncToken() {
    // Later cycles keep this routine check out of the log.
    _shopConn.DebugLogEnabled = !_firstLoop;
    // Switches the log back on however the method ends, exceptions included, as the upload steps
    // that follow share the connection.
    struct Restore {
        TPrestaConnection& c;
        ~Restore() { c.DebugLogEnabled = true; }
    } restore{_shopConn};
    BeginGroup("Verifica del token di sincronizzazione...");
    TPrestaEntity conf(_shopConn, true, 0, "configurations", "configuration");
    conf.Filter().push_back(TPrestaRESTParam::Filter("name", "ZEL_TOKEN"));
    // Stays empty when the shop has no token, which the cases below must tell apart from a token
    // that differs.
    std::optional<std::pair<int, int>> remote;
    if (conf.Pull()) {
        const std::string value = conf.Fields().GetVar("value") ? conf.Fields().GetVar("value")->Value() : "";
        const auto bar = value.find('_');
        try {
            // A value without an underscore is thrown into the same handler as a value that isn't
            // numeric, so both give one message. A token that can't be read stops the cycle rather
            // than being overwritten.
            if (bar == std::string::npos) throw std::invalid_argument(value);
            remote = std::make_pair(std::stoi(value.substr(0, bar)), std::stoi(value.substr(bar + 1)));
        } catch (const std::exception&) {
            throw EPrestaException("Token di sincronizzazione del negozio non valido: \"" + value + "\".");
        }
    } else {
        conf.Fields().Put("name", "ZEL_TOKEN");
    }
    const TMapEntry t = _map->Get(".token");
    // A missing entry and a pair of zeros both count as no local token.
    const bool localPresent = t.LocalId != 0 || t.RemoteId != 0;
    if (remote && localPresent && remote->first == t.LocalId && remote->second == t.RemoteId) return true;
    // The shop's token wins: it is copied into the map whether the local one is missing or
    // different.
    if (remote) {
        _map->StoreSingle(".token", remote->first, remote->second);
    } else {
        // The shop has none, so it is given the local pair. If that is missing too, a new pair is
        // made from the clock and a random number, and stored on this side before it is sent.
        std::pair<int, int> local{t.LocalId, t.RemoteId};
        if (!localPresent) {
            std::mt19937 rnd(std::random_device{}());
            local = {static_cast<int>(LocalEpochSeconds()), std::uniform_int_distribution<int>(10000, 99998)(rnd)};
            _map->StoreSingle(".token", local.first, local.second);
        }
        conf.Fields().Put("value", zel::Format("%d_%d", {local.first, local.second}));
        conf.Push();
    }
    // Without a local token there was nothing to contradict: either the shop's token has just been
    // adopted or a new pair is now on both sides. A local token that gets this far differs from
    // the shop's or is missing there, so the stored ids can't be relied on.
    if (!localPresent) return true;
    LogWarning("La cache locale non è più valida; il negozio sarà ripubblicato.");
    _map->Drop();
    return false;
}

// Runs one whole cycle. Reload comes before the snapshot because the snapshot uses the price list
// that Reload reads. An exception leaves the cycle before its completion is reported; failures of
// single records are handled inside the steps.
void TZel2Prestashop::Sync() {
    ResetProgress();
    ReportUpdate("Preparazione alla sincronizzazione");
    Reload();
    ZelSnapshot();
    // Ends the cycle early with no completion report. The snapshot was taken with the old map, so
    // its choice of changed rows no longer holds; the next cycle takes a new one.
    if (!CheckSyncToken()) return;
    SyncOrders();
    SyncLanguages();
    SyncCategories();
    SyncTaxes();
    SyncProducts();
    // A pending version step counts only once a cycle has published what it asked for.
    const TMapEntry up = _map->Get(".ver-up");
    if (up.Found) {
        _logPhase = "Completamento";
        BeginGroup("Avanzamento della versione del database...");
        _map->StoreSingle(".ver", up.LocalId, up.RemoteId);
        _map->Delete(".ver-up");
        // Continues from the version just stored: after 1.3 it goes on to 1.4 in the same cycle.
        MigrateLocal();
    }
    // Once set, the token check turns the connection's debug log off, and table reads are logged
    // only when Verbose is on.
    _firstLoop = true;
    _tr->CommitRetaining();
    _host.Report(M::TIPrestashopCompletion());
}

namespace {

// The failure's message, and its full text: class and message of it and of each cause.
std::pair<std::string, std::string> Describe(const std::exception_ptr& ex) {
    // Follows the chain of causes by rethrowing each one to learn its type. The message is the
    // first non-empty one, usually the outermost. A plain std::exception ends the chain, as it
    // carries no cause here, and an object of any other type adds nothing.
    std::string message, detail;
    for (std::exception_ptr e = ex; e;) {
        try {
            std::rethrow_exception(e);
        } catch (const zel::SysUtils::Exception& x) {
            if (message.empty()) message = x.Message();
            detail += x.ClassName() + ": " + x.Message() + "\r";
            e = x.InnerException();
        } catch (const std::exception& x) {
            if (message.empty()) message = x.what();
            detail += zel::SysUtils::TypeClassName(typeid(x)) + ": " + x.what() + "\r";
            e = nullptr;
        } catch (...) {
            e = nullptr;
        }
    }
    return {message, detail};
}

// Works only while a catch block is being executed, since it describes the exception in progress.
std::string FullText() { return Describe(std::current_exception()).second; }

}  // namespace

void TZel2Prestashop::LogException(const std::exception_ptr& ex) {
    const auto [message, detail] = Describe(ex);
    LogError(message, detail);
}

namespace {

// "YYYY-MM-DD HH:MM:SS" as (YYYYMMDD, HHMMSS); nothing for any other text.
std::optional<std::pair<int, int>> ParseDateUpd(const std::string& text) {
    // The last conversion is a trap for trailing text: a clean value fills six fields, while one
    // more character fills tail, makes the count seven and is refused.
    int y, mo, d, h, mi, se;
    char tail;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &tail) != 6) return std::nullopt;
    // Month and day may be zero, so a zero date passes as a value of its own. Second 60 allows for
    // a leap second.
    if (mo < 0 || mo > 12 || d < 0 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 60)
        return std::nullopt;
    // Packs each half into one integer so that pairs sort in time order: 09:05:02 becomes 90502.
    return std::make_pair(y * 10000 + mo * 100 + d, h * 10000 + mi * 100 + se);
}

// The inverse of ParseDateUpd. 90502 splits into 90502 / 10000 = 9, 905 % 100 = 5 and 90502 % 100
// = 2, printed as "09:05:02".
std::string FormatDateUpd(std::pair<int, int> v) {
    return zel::Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", {v.first / 10000, v.first / 100 % 100, v.first % 100,
                                                          v.second / 10000, v.second / 100 % 100, v.second % 100});
}

// The map class that marks orders as reported, one class for each second of update. The time is
// padded to six digits, so (101, 0) gives ".o101000000". An order changed again in the shop has a
// new update time and thus a new class, which is why it is sent again.
std::string ReportedClass(std::pair<int, int> v) { return zel::Format(".o%d%.6d", {v.first, v.second}); }

// A missing field and one that holds a dictionary both read as empty text.
std::string FieldText(TPrestaEntity& e, const std::string& name) {
    TPrestaField* f = e.Fields().Get(name);
    return f && !f->IsDictionary() ? f->Value() : std::string();
}

// Empty text counts as 0. The used count must cover the whole value, because std::stoi alone would
// accept "12abc" as 12.
int FieldInt(TPrestaEntity& e, const std::string& name) {
    const std::string v = FieldText(e, name);
    try {
        std::size_t used = 0;
        const int n = v.empty() ? 0 : std::stoi(v, &used);
        if (!v.empty() && used != v.size()) throw std::invalid_argument(v);
        return n;
    } catch (const std::exception&) {
        throw EPrestaException("Valore non numerico nel campo \"" + name + "\": " + v);
    }
}

}  // namespace

// Fetches the orders updated since the watermark, oldest first, and hands each to the host with
// its addresses, currency, customer, carrier, state and products. An order is marked in the map
// once the host has confirmed it. The watermark then moves to the newest confirmed update, or
// stays at the first failure if that is earlier. Filtering from the watermark's own second, rather
// than after it, still catches orders that arrive later within that second.
void TZel2Prestashop::SyncOrders() {
    _logPhase = "Ordini";
    _logGroup = "Download";
    BeginGroup("Download ordini da remoto");
    ReportUpdate("Acquisizione ordini da remoto...");
    // The watermark comes back from the database as numbers: only digits reach the filter.
    const TMapEntry wm = _map->Get(".ordwm");
    // Without a watermark the start is (101, 0), the packed form of 0000-01-01 00:00:00, matching
    // the text used in the filter. A zero date packs to (0, 0), lies below it and is skipped.
    const std::pair<int, int> start = wm.Found ? std::make_pair(wm.LocalId, wm.RemoteId) : std::make_pair(101, 0);
    const std::string from = wm.Found ? FormatDateUpd(start) : std::string("0000-01-01");
    TPrestaEntityList orders =
        TPrestaBatch::Pull(_shopConn, "orders",
                           {TPrestaRESTParam::Create("date", "1"),
                            TPrestaRESTParam::Filter("date_upd", "[" + from + ",9999-01-01]")});
    // Refers to an entity owned by the orders list, which therefore has to outlive the items.
    struct Item {
        std::pair<int, int> upd;
        int id;
        TPrestaEntity* e;
    };
    std::vector<Item> items;
    for (auto& o : orders) {
        auto upd = ParseDateUpd(FieldText(*o, "date_upd"));
        if (!upd) {
            LogError(zel::Format("Ordine #%d con data di aggiornamento non valida: \"%s\"",
                                 {o->GetID(), FieldText(*o, "date_upd")}));
            // An order whose date can't be read has no place in the time order, so it is logged
            // and has no influence on the watermark.
            continue;
        }
        items.push_back({*upd, o->GetID(), o.get()});
    }
    // Oldest first, with the id to settle equal seconds. Thanks to this order the first failure
    // met is also the earliest, which the watermark relies on.
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return std::tie(a.upd, a.id) < std::tie(b.upd, b.id); });
    std::optional<std::pair<int, int>> firstFailed;
    std::pair<int, int> newest = start;
    for (const Item& it : items) {
        if (it.upd < start) continue;
        const std::string reportedClass = ReportedClass(it.upd);
        // Already confirmed with this same update time. Such orders come back because the filter
        // includes the watermark's second and whatever follows a failed order.
        if (_map->GetLocal(reportedClass, it.id).Found) continue;
        try {
            TPrestaEntity& o = *it.e;
            M::TIPrestashopOrder r;
            r.Id = it.id;
            r.LastUpdate = FieldText(o, "date_upd");
            r.Reference = FieldText(o, "reference");
            BeginTask(zel::Format("#%d (%s)", {r.Id, r.Reference}));
            r.Xml = o.ToXmlText();
            // Fetches a record the order refers to by id and returns its XML. The element name
            // tells the two addresses apart, since both come from the same resource.
            auto pull = [&](const char* plural, const char* singular, const char* idField, const char* element) {
                TPrestaEntity e(_shopConn, true, FieldInt(o, idField), plural, singular);
                return e.ToXmlText(element ? element : "");
            };
            r.XmlAddrDelivery = pull("addresses", "address", "id_address_delivery", "address_delivery");
            r.XmlAddrInvoice = pull("addresses", "address", "id_address_invoice", "address_invoice");
            r.XmlCurrency = pull("currencies", "currency", "id_currency", nullptr);
            r.XmlCustomer = pull("customers", "customer", "id_customer", nullptr);
            r.XmlCarrier = pull("carriers", "carrier", "id_carrier", nullptr);
            r.XmlState = pull("order_states", "order_state", "current_state", nullptr);
            TPrestaField* assoc = o.Fields().GetDict("associations");
            TPrestaField* rows = assoc ? assoc->GetDict("order_rows") : nullptr;
            // A missing associations or order_rows field gives no rows instead of an error.
            for (TPrestaField* row : rows ? rows->GetAll("order_row") : std::vector<TPrestaField*>{}) {
                TPrestaField* pid = row->IsDictionary() ? row->Get("product_id") : nullptr;
                const int productId = pid ? static_cast<int>(pid->AsInteger()) : 0;
                try {
                    TPrestaEntity p(_shopConn, true, productId, "products", "product");
                    r.XmlRows.push_back(p.ToXmlText());
                } catch (const zel::SysUtils::EAbort&) {
                    throw;
                } catch (const std::exception& x) {
                    LogWarning(zel::Format("Impossibile recuperare l'articolo #%d", {productId}), FullText());
                    // Keeps one entry for each order row, in the same order, so that one product
                    // that can't be fetched doesn't shift the others or hold up the order.
                    r.XmlRows.push_back("<product/>");
                }
            }
            if (!_host.DeliverOrder(r)) {
                // During a stop the lack of an answer is no refusal: the method leaves without a
                // warning and without moving the watermark.
                if (_token.IsCanceled()) return;
                // Kept below the watermark: fetched and sent again next cycle.
                LogWarning(zel::Format("Ordine #%d (%s) non confermato dal programma principale: sarà inviato di nuovo.",
                                       {r.Id, r.Reference}));
                if (!firstFailed) firstFailed = it.upd;
                continue;
            }
            // Stored after the host's confirmation, not before: if the program stops in between,
            // the order is sent twice rather than lost.
            _map->Store(reportedClass, it.id, 0);
            newest = std::max(newest, it.upd);
        } catch (const zel::SysUtils::EAbort&) {
            throw;
        } catch (const std::exception& x) {
            if (_token.IsCanceled()) return;
            LogError(zel::Format("Errore durante il download dell'ordine #%d", {it.id}), FullText());
            if (!firstFailed) firstFailed = it.upd;
        }
    }
    // The watermark never passes a failed order: it is fetched again next cycle,
    // while the orders reported at or after its second are skipped by their marks.
    const std::pair<int, int> mark = firstFailed ? std::min(*firstFailed, newest) : newest;
    // The first run stores a watermark even when nothing was delivered. Later it is written only
    // when it moves forward.
    if (mark != start || !wm.Found) {
        if (mark > start || !wm.Found) _map->StoreSingle(".ordwm", mark.first, mark.second);
    }
    // Marks older than the watermark are never needed again.
    for (const Item& it : items)
        if (it.upd < mark) _map->Delete(ReportedClass(it.upd));
}

namespace {

// A text that goes into a filter as an exact value: the filter syntax's own
// characters would change what the shop looks for.
std::string FilterText(const std::string& text) {
    // Callers wrap the result in square brackets themselves. The exception is an EPrestaException,
    // so in the upload loops a refused text costs that one record and not the cycle.
    if (text.find_first_of("[]|{}") != std::string::npos)
        throw EPrestaException("Il testo \"" + text + "\" contiene caratteri non ammessi nei filtri del negozio ([]|{}).");
    return text;
}

}  // namespace

// Has to be called from inside a catch block, since FullText describes the exception being
// handled. The error line then names the current task, and the report raises the warning flag.
void TZel2Prestashop::ItemFailed(const std::exception& e) {
    LogWarning(e.what(), FullText());
    LogError("");
    ReportUpdate("", true);
}

// Looks each language up by its ISO code, fills in a new one if the shop lacks it, activates it
// and stores its shop id under LING, where categories and products look for it.
void TZel2Prestashop::SyncLanguages() {
    _logPhase = "Lingue";
    _logGroup = "Upload";
    const std::vector<TLangRow>& rows = _qLangs;
    _progress.Lingue.Total = static_cast<std::uint32_t>(rows.size());
    ReportUpdate("Caricamento lingue...");
    int n = 0;
    for (const TLangRow& r : rows) {
        ++n;
        BeginTask(zel::Format("[%d/%d] %s", {n, static_cast<int>(rows.size()), r.name}));
        try {
            TPrestaEntity lang(_shopConn, true, 0, "languages", "language");
            lang.Fields().Put("iso_code", r.iso);
            lang.Filter().push_back(TPrestaRESTParam::Filter("iso_code", "[" + FilterText(r.iso) + "]"));
            if (!lang.Pull()) {
                // The defaults for a language the shop doesn't have. For "it" they give
                // language_code "it-it" and locale "it-IT"; other codes get the month-first date
                // formats.
                std::string upper = r.iso;
                for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                lang.Fields().Put("name", r.name);
                lang.Fields().Put("language_code", r.iso + "-" + r.iso);
                lang.Fields().Put("locale", r.iso + "-" + upper);
                lang.Fields().Put("is_rtl", 0);
                const bool it = r.iso == "it";
                lang.Fields().Put("date_format_lite", it ? "d/m/Y" : "m/d/Y");
                lang.Fields().Put("date_format_full", it ? "d/m/Y H:i:s" : "m/d/Y H:i:s");
            }
            lang.Fields().Put("active", 1);
            lang.Push();
            ++_progress.Lingue.Current;
            ReportUpdate("");
            _map->Store("LING", r.id, lang.GetID());
        } catch (const EPrestaException& e) {
            ItemFailed(e);
        }
    }
    // From now on the snapshot selects only languages without a map entry, which includes those
    // that failed here.
    _langsReady = true;
}

// Uploads the categories, one for each run of rows with the same id, each row holding the text in
// one language. It depends on the snapshot's order: sorting by padre and id keeps a category's
// rows together.
void TZel2Prestashop::SyncCategories() {
    _logPhase = "Categorie";
    _logGroup = "Upload";
    const std::vector<TCatRow>& rows = _qCats;
    _progress.Categorie.Total = static_cast<std::uint32_t>(rows.size());
    ReportUpdate("Caricamento categorie...");
    // Shop ids obtained in this pass, by local id. They are preferred to the map when a child
    // looks for its parent.
    std::map<int, int> sent;
    int n = 0;
    for (std::size_t i = 0; i < rows.size();) {
        const TCatRow& first = rows[i];
        std::size_t end = i;
        while (end < rows.size() && rows[end].id == first.id) ++end;
        ++n;
        BeginTask(zel::Format("[%d/%d] %s", {n, static_cast<int>(rows.size()), first.breve}));
        try {
            TPrestaEntity cat(_shopConn, true, 0, "categories", "category");
            // The link is made from the local id, "zel42" for category 42, so a category can be
            // found again even when the map has been emptied.
            const std::string link = "zel" + std::to_string(first.id);
            if (TPrestaField* lr = cat.Fields().GetDict("link_rewrite")) lr->PutAllLoc(link);
            cat.Filter().push_back(TPrestaRESTParam::Filter("link_rewrite", "[" + link + "]"));
            cat.Pull();
            cat.Fields().Put("active", 1);
            cat.Fields().Put("position", first.ordine);
            // The first row's text goes to all languages the field holds; the rows after it then
            // replace the text of their own language.
            if (TPrestaField* f = cat.Fields().GetDict("name")) f->PutAllLoc(first.breve);
            if (TPrestaField* f = cat.Fields().GetDict("description")) f->PutAllLoc(first.lunga);
            for (std::size_t k = i + 1; k < end; ++k) {
                const int lang = _map->GetLocal("LING", rows[k].ling).RemoteId;
                // A language without a shop id has nowhere to go, and the category keeps the first
                // row's text there.
                if (lang > 0) {
                    cat.Fields().PutDict("name").PutLoc(lang, rows[k].breve);
                    cat.Fields().PutDict("description").PutLoc(lang, rows[k].lunga);
                }
            }
            // A negative padre places the category under shop category 2. Otherwise the parent's
            // shop id comes from this pass or, failing that, from the map.
            int parent = 0;
            if (first.padre < 0) parent = 2;
            else if (sent.count(first.padre)) parent = sent[first.padre];
            else parent = _map->GetLocal("CAT", first.padre).RemoteId;
            // A parent without a shop id stops this category alone. Its own children then fail the
            // same way, unless the map already knows its id from before.
            if (parent <= 0)
                throw EPrestaException(zel::Format("Errore durante l'annidamento della categoria con ID locale %d e padre locale %d.",
                                                   {first.id, first.padre}));
            cat.Fields().Put("id_parent", parent);
            cat.Push();
            sent[first.id] = cat.GetID();
            _map->Store("CAT", first.id, cat.GetID());
            ++_progress.Categorie.Current;
            ReportUpdate("");
        } catch (const EPrestaException& e) {
            ItemFailed(e);
        }
        i = end;
    }
    // Cleared once the pass is through. A new category that failed still has no map entry, so the
    // next snapshot counts it as changed and sends them all again.
    _republishCategories = false;
}

// Creates each company VAT rate by copying the shop's own Italian 22% rate: the tax, its rule
// group and each of its rules. The copies get the new name and rate, and the rules are pointed at
// the new tax and group.
void TZel2Prestashop::SyncTaxes() {
    _logPhase = "Aliquote IVA";
    const std::vector<TTaxRow>& rows = _qTaxes;
    _progress.Aliquote.Total = static_cast<std::uint32_t>(rows.size());
    ReportUpdate("Caricamento aliquote IVA...");
    if (!rows.empty()) {
        BeginGroup("Download del template per le aliquote...");
        TPrestaEntity tax(_shopConn, true, 0, "taxes", "tax");
        tax.Filter().push_back(TPrestaRESTParam::Filter("name", "[IVA IT 22%]"));
        TPrestaEntity group(_shopConn, true, 0, "tax_rule_groups", "tax_rule_group");
        group.Filter().push_back(TPrestaRESTParam::Filter("name", "[IT Standard Rate (22%)]"));
        // Without the model no rate can be made, so this exception is raised outside the loop that
        // handles single rates and ends the whole cycle.
        if (!tax.Pull() || !group.Pull())
            throw EPrestaException("Assicurarsi che la lingua italiana sia installata su Prestashop (impossibile scaricare il "
                                   "modello remoto per le aliquote). .");
        TPrestaEntityList rules =
            TPrestaBatch::Pull(_shopConn, "tax_rules",
                               {TPrestaRESTParam::FilterValue("id_tax", tax.GetID()),
                                TPrestaRESTParam::FilterValue("id_tax_rules_group", group.GetID())});
        int n = 0;
        for (const TTaxRow& r : rows) {
            ++n;
            BeginGroup(zel::Format("Upload aliquote: %d/%d", {n, static_cast<int>(rows.size())}));
            try {
                // Each copy starts without an id, and the Pull by name then takes over a record
                // the shop already has. A second run therefore updates the rate instead of adding
                // another.
                auto t = tax.Clone(0);
                t->Filter() = {TPrestaRESTParam::Filter("name", "[" + FilterText(r.des) + "]")};
                t->Pull();
                if (TPrestaField* f = t->Fields().GetDict("name")) f->PutAllLoc(r.des);
                t->Fields().Put("active", 1);
                t->Fields().Put("rate", r.rate.ToFixed(2));
                t->Push();
                BeginTask("regole internazionali");
                auto g = group.Clone(0);
                g->Filter() = {TPrestaRESTParam::Filter("name", "[" + FilterText(r.des) + "]")};
                g->Pull();
                g->Fields().Put("name", r.des);
                g->Fields().Put("active", 1);
                g->Push();
                int k = 0;
                for (auto& rule : rules) {
                    ++k;
                    BeginTask(zel::Format("regole internazionali: %d/%d", {k, static_cast<int>(rules.size())}));
                    auto c = rule->Clone(0);
                    // Builds a filter from the model rule's own value, with 0 standing in for a
                    // missing field.
                    auto num = [&](const char* f) {
                        TPrestaField* v = rule->Fields().GetVar(f);
                        return TPrestaRESTParam::FilterValue(f, v ? v->AsInteger() : 0);
                    };
                    auto text = [&](const char* f) {
                        TPrestaField* v = rule->Fields().GetVar(f);
                        return TPrestaRESTParam::Filter(f, "[" + FilterText(v ? v->Value() : "") + "]");
                    };
                    // Identifies a rule by its owners and all it applies to, because rules have no
                    // name to search by. If one already matches, the Push below updates it.
                    c->Filter() = {TPrestaRESTParam::FilterValue("id_tax", t->GetID()),
                                   TPrestaRESTParam::FilterValue("id_tax_rules_group", g->GetID()),
                                   num("id_country"), num("id_state"), text("zipcode_from"), text("zipcode_to"), num("behavior")};
                    c->Pull();
                    c->Fields().Put("id_tax", t->GetID());
                    c->Fields().Put("id_tax_rules_group", g->GetID());
                    c->Push();
                }
                // Products refer to the rule group, so IVA holds the group's id; the tax itself is
                // kept apart under _IVA_t. Both are stored after the last rule, so a rate that
                // broke off halfway has no fresh entry and is selected again.
                _map->Store("IVA", r.id, g->GetID());
                _map->Store("_IVA_t", r.id, t->GetID());
                ++_progress.Aliquote.Current;
                ReportUpdate("");
            } catch (const EPrestaException& e) {
                ItemFailed(e);
            }
        }
    }
    // The full republish is done once; later cycles select rates that are new or have changed
    // since.
    _republishTaxes = false;
}

namespace {

// The products' read: every item with its map row if any, or (onlyMapped)
// only the items the map holds, which then lead the read.
std::string ProductsQuery(bool onlyMapped) {
    const char* mapJoin = "presta_etities p ON (r.id_aaa = p.local_id AND p.class = 'AAA' AND p.shop_id = :shop_id)\n";
    return std::string(
               "SELECT COALESCE (p.remote_id, 0) AS remote_id, r.id_aaa, r.codA, r.codN, aaa_des.id_ling,\n"
               "       COALESCE(aaa_des.des, r.des) AS des, aaa_des.estesa_html, r.id_cat, listini_aaa.listino,\n"
               "       COALESCE(r.giacenza, 0) as giacenza, COALESCE(r.ord_cli, 0) as impegnati, iva.id_iva, um.um, marca.marca, r.novita, r.peso\n"
               "FROM aaa r\n") +
           (onlyMapped ? std::string("     INNER JOIN ") + mapJoin : std::string()) +
           "     INNER JOIN listini_aaa      ON (r.id_aaa = listini_aaa.id_aaa)\n"
           "     LEFT JOIN  cat              ON (r.id_cat = cat.id_cat)\n"
           "     LEFT JOIN  aaa_des          ON (r.id_aaa = aaa_des.id_aaa)\n"
           "     LEFT JOIN  iva              ON (r.id_iva = iva.id_iva)\n"
           "     LEFT JOIN  um               ON (r.id_um = um.id_um)\n"
           "     LEFT JOIN  marca            ON (r.id_marca = marca.id_marca)\n" +
           (onlyMapped ? std::string() : std::string("     LEFT JOIN  ") + mapJoin) +
           "WHERE (listini_aaa.id_listino = :listino )\n";
}
// Completes each product query after its own conditions. The sort is essential: an item has one
// row for each description language, and the reader merges only rows that follow one another.
const char* kProductsTail = "  AND (COALESCE(r.id_padre, 0) < 1) \nORDER BY r.id_aaa";

// Null reads as empty text.
std::string Str(const zel::db::Statement& q, const char* f) { return q.IsNull(f) ? std::string() : q.GetString(f); }

}  // namespace

template <typename Read>
void TZel2Prestashop::OpenTable(const std::string& name, const std::string& sql,
                                const std::vector<std::pair<std::string, int>>& params, Read read) {
    std::string listing;
    // Adds one line for each parameter to the logged SQL, so that the statement can be run by hand
    // with the same values.
    for (const auto& [param, value] : params) listing = zel::Format("%s -- :%s = %s\n", {listing, param, std::to_string(value)});
    const bool write = Verbose || !_firstLoop;
    BeginGroup("Lettura da tabella " + name + "...", sql + "\r\n" + listing, write);
    // Opens the connection or starts a transaction if the previous one is no longer active;
    // otherwise the tables share one transaction.
    DbOpen();
    zel::db::Statement q(*_tr, sql);
    for (const auto& [param, value] : params) q.Set(param, value);
    int count = 0;
    while (q.Next()) {
        ++count;
        read(q);
    }
    BeginGroup("Lettura da tabella " + name + " completata, " + std::to_string(count) + " righe selezionate.", {}, write);
}

// Reads all that the cycle will upload into the _q lists before anything is sent. Most queries
// join the id map and pick rows that were never published or have changed since, unless a
// republish flag asks for all of them.
void TZel2Prestashop::ZelSnapshot() {
    _logPhase = "Lettura da Zelvora";
    _qLangs.clear();
    _qCats.clear();
    _qTaxes.clear();
    _qProds.clear();
    _qProdsDisabled.clear();
    _qProdsRows = 0;
    OpenTable("lingue",
              "SELECT COALESCE(p.remote_id, 0) AS remote_id, r.id_ling, r.lingua, r.isoName\nFROM ling r\n"
              "     LEFT JOIN presta_etities p ON (r.id_ling = p.local_id AND p.class = 'LING' AND p.shop_id = :shop_id)\n"
              "WHERE (COALESCE(r.eCom, 0) = 1)\n  AND ((:republish = 1) OR (p.last_update IS NULL))",
              {{"shop_id", _shopId}, {"republish", _langsReady ? 0 : 1}}, [&](const zel::db::Statement& q) {
                  _qLangs.push_back({q.GetInt("ID_LING"), Trim(Str(q, "LINGUA")), Lower(Trim(Str(q, "ISONAME")))});
              });
    OpenTable("categorie",
              "SELECT COALESCE (p.remote_id, 0) AS remote_id, p.last_update, r.id_cat, r.padre, r.ordine,\n"
              "       r.data_mod, cat_des.id_ling, cat_des.d_lunga, cat_des.d_breve\nFROM cat r\n"
              "     LEFT JOIN  cat_des          ON (cat_des.id_cat = r.id_cat)\n"
              "     LEFT JOIN  presta_etities p ON (r.id_cat = p.local_id AND p.class = 'CAT' AND p.shop_id = :shop_id)\n"
              "WHERE r.cat1 = 1\nORDER BY r.padre, r.id_cat, cat_des.id_ling",
              {{"shop_id", _shopId}}, [&](const zel::db::Statement& q) {
                  // Changed means never published, or modified after the last upload. A published
                  // category without a modification date counts as unchanged.
                  const bool changed = q.IsNull("LAST_UPDATE") ||
                                       (!q.IsNull("DATA_MOD") && q.GetDateTime("LAST_UPDATE") < q.GetDateTime("DATA_MOD"));
                  _qCats.push_back({q.GetInt("ID_CAT"), q.IsNull("PADRE") ? 0 : q.GetInt("PADRE"),
                                    q.IsNull("ORDINE") ? 0 : q.GetInt("ORDINE"), q.IsNull("ID_LING") ? 0 : q.GetInt("ID_LING"),
                                    Trim(Str(q, "D_BREVE")), Str(q, "D_LUNGA"), changed});
              });
    // All published categories go whenever one of them changed.
    if (!_republishCategories && std::none_of(_qCats.begin(), _qCats.end(), [](const TCatRow& r) { return r.changed; })) {
        _qCats.clear();
        BeginTask("nessuna modifica", {}, Verbose || !_firstLoop);
    }
    OpenTable("tasse",
              "SELECT DISTINCT COALESCE(p.remote_id, 0) AS remote_id, COALESCE(r.id_iva, 0) AS id_iva, r.iv_a, r.aliva\n"
              "FROM iva r\n     INNER JOIN aaa              ON (r.id_iva = aaa.id_iva)\n"
              "     LEFT JOIN  presta_etities p ON (r.id_iva = p.local_id AND p.class = 'IVA' AND p.shop_id = :shop_id)\n"
              "WHERE ((:republish = 1) OR (p.last_update IS NULL) OR (p.last_update < r.data_mod))",
              {{"shop_id", _shopId}, {"republish", _republishTaxes ? 1 : 0}}, [&](const zel::db::Statement& q) {
                  // A missing rate becomes zero. The INNER JOIN limits the list to rates that some
                  // item uses, and DISTINCT removes the repeats it causes.
                  _qTaxes.push_back({q.GetInt("ID_IVA"), Trim(Str(q, "IV_A")),
                                     q.IsNull("ALIVA") ? zel::Currency() : q.GetCurrency("ALIVA")});
              });
    // One row per item and description language; the rows of an item come together.
    auto readItem = [](std::vector<TItem>& items, const zel::db::Statement& q) {
        // Merges the rows of one item. The first row gives the fields and the default description;
        // each further row adds the text for its language. An item with three languages thus has
        // one default text and two entries in langs.
        const int id = q.GetInt("ID_AAA");
        if (!items.empty() && items.back().id == id) {
            ++items.back().rows;
            if (!q.IsNull("ID_LING"))
                items.back().langs.emplace_back(q.GetInt("ID_LING"), Trim(Str(q, "DES")), Str(q, "ESTESA_HTML"));
            return;
        }
        TItem it;
        it.id = id;
        it.remoteId = q.GetInt("REMOTE_ID");
        it.codA = Trim(Str(q, "CODA"));
        it.codN = Trim(Str(q, "CODN"));
        it.des = Trim(Str(q, "DES"));
        it.html = Str(q, "ESTESA_HTML");
        it.idCat = q.IsNull("ID_CAT") ? 0 : q.GetInt("ID_CAT");
        it.idIva = q.IsNull("ID_IVA") ? 0 : q.GetInt("ID_IVA");
        it.price = q.IsNull("LISTINO") ? zel::Currency() : q.GetCurrency("LISTINO");
        it.weight = q.IsNull("PESO") ? zel::Currency() : q.GetCurrency("PESO");
        it.um = Trim(Str(q, "UM"));
        it.novita = !q.IsNull("NOVITA") && q.GetInt("NOVITA") != 0;
        // Available stock is what is on hand less what customers have ordered: 12 and 5 give 7. It
        // may be negative here, for example 3 and 5 give -2; FillProduct turns that into 0.
        const zel::Currency free = q.GetCurrency("GIACENZA") - q.GetCurrency("IMPEGNATI");
        it.stock = std::stoll(free.ToFixed(0));
        items.push_back(std::move(it));
    };
    OpenTable("articoli",
              ProductsQuery(false) +
                  "AND (r.d = 0) AND (COALESCE(r.escludi_ec, 0) = 0 AND COALESCE(cat.cat1, 0) = 1) AND ((:republish = 1) "
                  "OR (p.last_update IS NULL) OR (p.last_update < r.data_mod))\n" + kProductsTail,
              {{"shop_id", _shopId}, {"listino", _listino}, {"republish", _republishProducts ? 1 : 0}},
              [&](const zel::db::Statement& q) {
                  // Counts rows and not items, as SyncProducts bases its progress total on them.
                  ++_qProdsRows;
                  readItem(_qProds, q);
              });
    // Only items the shop holds can be taken off it: their map rows lead the
    // read, rather than every item being joined to find none.
    OpenTable("articoli disattivati",
              ProductsQuery(true) +
                  "AND (COALESCE(r.escludi_ec, 0) = 1 OR COALESCE(cat.cat1, 0) = 0 OR (r.d = 1)) AND (p.remote_id > 0)\n" +
                  kProductsTail,
              {{"shop_id", _shopId}, {"listino", _listino}}, [&](const zel::db::Statement& q) { readItem(_qProdsDisabled, q); });
}

// Writes an item into a product record, whether fetched from the shop or new. It needs the shop
// ids of the VAT rate, category and languages in the map, so it runs after those have been
// uploaded. The local id and the stock set here are read again by PushStockAndImages.
void TZel2Prestashop::FillProduct(TPrestaEntity& p, const TItem& it) {
    p.SetLocalID(it.id);
    const std::string link = "zel" + std::to_string(it.id);
    // The link carries the local id, "zel42" for item 42. PushBatch finds a product by this filter
    // when an answer was lost, and SyncProducts reads the number back out of it.
    p.Filter() = {TPrestaRESTParam::Filter("link_rewrite", "[" + link + "]")};
    p.Fields().PutDict("link_rewrite").PutAllLoc(link);
    // A record that holds no language for the link yet gets it under language id 1, so the field
    // isn't sent empty.
    if (p.Fields().GetDict("link_rewrite")->Values().empty()) p.Fields().PutDict("link_rewrite").PutLoc(1, link);
    p.Fields().Put("active", 1);
    p.Fields().Put("state", 1);
    p.Fields().Put("reference", _codAN ? it.codA : it.codN);
    p.Fields().Put("price", it.price.ToFixed(2));
    p.Fields().Put("weight", it.weight.ToFixed(2));
    p.Fields().Put("unity", it.um);
    p.Fields().Put("new", it.novita ? 1 : 0);
    p.Fields().Put("id_tax_rules_group", _map->GetLocal("IVA", it.idIva).RemoteId);
    // What customers have ordered is not for sale.
    p.LocFields().Put("giacenza", std::max<long long>(0, it.stock));
    // An item whose category has no shop id goes to category 2.
    int cat = _map->GetLocal("CAT", it.idCat).RemoteId;
    if (cat <= 0) cat = 2;
    TPrestaField& cats = p.Fields().PutDict("associations").PutDict("categories");
    // Adds category 2 and the item's own if they are missing, and keeps those the product already
    // has. When both are 2, the second turn finds the entry the first one made.
    for (int c : {2, cat}) {
        bool present = false;
        for (TPrestaField* x : cats.GetAll("category"))
            if (x->IsDictionary() && x->Get("id") && x->Get("id")->Value() == std::to_string(c)) present = true;
        if (!present) cats.Append("category").Put("id", c);
    }
    p.Fields().Put("id_category_default", cat);
    p.Fields().PutDict("name").PutAllLoc(it.des);
    p.Fields().PutDict("description").PutAllLoc(it.html);
    // Replaces the default text language by language; languages without a shop id are skipped.
    for (const auto& [ling, des, html] : it.langs) {
        const int lang = _map->GetLocal("LING", ling).RemoteId;
        if (lang > 0) {
            p.Fields().PutDict("name").PutLoc(lang, des);
            p.Fields().PutDict("description").PutLoc(lang, html);
        }
    }
}

// Sends the records in one request and, if that doesn't work, one by one, so that a single bad
// record doesn't block the rest. It returns normally even when some records failed: they are
// logged and not counted. An EAbort goes straight up.
void TZel2Prestashop::PushBatch(std::vector<TPrestaEntity*> list, M::TRPrestashopPhase& counter) {
    if (list.empty()) return;
    std::string why;
    for (int attempts = 0;;) {
        try {
            TPrestaBatch::Push(_shopConn, list);
            counter.Current += static_cast<std::uint32_t>(list.size());
            ReportUpdate("");
            return;
        } catch (const zel::SysUtils::EAbort&) {
            throw;
        } catch (const EPrestaHTTPException& e) {
            // An HTTP error is an answer from the shop, and the same batch would get it again, so
            // there is no retry and the records are tried singly.
            LogWarning(e.OriginalURL(), e.Message());
            why = e.Message();
            break;
        } catch (const std::exception& e) {
            why = e.what();
            // The counter allows three retries after the first try; the fourth failure moves on to
            // single records.
            if (++attempts > 3) break;
            LogWarning(zel::Format("Tentativo %d di %d: %s", {attempts, 3, why}));
            // A creation whose answer was lost may have been carried out: what the
            // shop already has is found by its filter and updated, not created twice.
            for (TPrestaEntity* e : list)
                if (!e->IsOnline(false)) e->IsOnline(true);
        }
    }
    const int size = static_cast<int>(list.size());
    for (int n = 1; n <= size; ++n) {
        BeginTask(zel::Format("modalità di fallback, %d/%d", {n, size}));
        // Each record has its own four tries. As above, an HTTP error ends them at once.
        for (int attempts = 0;;) {
            try {
                list[n - 1]->Push();
                ++counter.Current;
                ReportUpdate("");
                break;
            } catch (const zel::SysUtils::EAbort&) {
                throw;
            } catch (const EPrestaHTTPException& e) {
                LogWarning(zel::Format("Record %d/%d: %s", {n, size, e.OriginalURL()}), why);
                LogError("", e.Message());
                ReportUpdate("");
                break;
            } catch (const std::exception& e) {
                if (++attempts > 3) {
                    LogError("", e.what());
                    ReportUpdate("");
                    break;
                }
                LogWarning(zel::Format("Record %d/%d, tentativo %d di %d: %s", {n, size, attempts, 3, std::string(e.what())}));
            }
        }
    }
}

// Finishes a batch of products: records their shop ids, brings up to three pictures in line with
// the image folder and then sends the stock quantities together. base is used only for the number
// shown in the log.
void TZel2Prestashop::PushStockAndImages(const std::vector<TPrestaEntity*>& list, int base) {
    auto active = [](TPrestaEntity* p) { return p->Fields().GetVar("active") && p->Fields().GetVar("active")->AsBoolean(); };
    // The batch the shop has just taken, mapped in one commit rather than one a product.
    std::vector<std::pair<int, int>> mapped;
    mapped.reserve(list.size());
    // A product taken off sale is stored with shop id 0. The read of disabled items asks for ids
    // above 0, so it isn't sent again at every cycle.
    for (TPrestaEntity* p : list) mapped.emplace_back(p->LocalID(), active(p) ? p->GetID() : 0);
    _map->StoreAll("AAA", mapped);
    std::vector<TPrestaEntityPtr> stock;
    for (TPrestaEntity* p : list) {
        _logGroup = zel::Format("Completamento upload: %d", {base + static_cast<int>(stock.size()) + 1});
        ReportUpdate("Caricamento giacenze e immagini");
        // Pictures and stock are for products on sale that have a shop id.
        if (!active(p) || p->GetID() <= 0) continue;
        TPrestaField* assoc = p->Fields().GetDict("associations");
        // The shop ids of the product's first three pictures, by position; 0 means there is
        // nothing to replace or delete.
        int pics[3] = {0, 0, 0};
        if (TPrestaField* images = assoc ? assoc->GetDict("images") : nullptr) {
            auto all = images->GetAll("image");
            for (std::size_t i = 0; i < all.size() && i < 3; ++i)
                if (all[i]->IsDictionary() && all[i]->Get("id")) pics[i] = static_cast<int>(all[i]->Get("id")->AsInteger());
        }
        if (!NoImageUploads) {
            for (int pos = 1; pos <= 3; ++pos) {
                // The first extension found for a position wins and ends the search. Position 1 of
                // item 42 is "A1000042" plus the extension, the id being padded to six digits.
                for (const char* ext : {".jpg", ".jpeg", ".gif", ".bmp", ".png"}) {
                    const std::filesystem::path file =
                        std::filesystem::path(_azImg) / zel::Format("A%d%.6d%s", {pos, p->LocalID(), std::string(ext)});
                    std::error_code ec;
                    if (!std::filesystem::is_regular_file(file, ec)) continue;
                    BeginTask("immagine #" + std::to_string(pos) + ": " + file.filename().string());
                    BeginTask("");
                    const std::string e = std::string(ext).substr(1);
                    const std::string mime = e == "jpg" || e == "jpeg" ? "image/jpeg" : "image/" + e;
                    std::ifstream in(file, std::ios::binary);
                    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    const int replace = pics[pos - 1];
                    // Cleared before the upload, so that the deletion below leaves this position
                    // alone even if the upload fails.
                    pics[pos - 1] = 0;
                    try {
                        p->PushPicture(&content, replace, mime);
                    } catch (const EPrestaHTTPException& x) {
                        LogWarning("Errore upload immagine: " + x.OriginalURL(), FullText());
                        ReportUpdate("", true);
                    } catch (const EPrestaException& x) {
                        LogWarning("Errore upload immagine: " + x.Message());
                        ReportUpdate("", true);
                    }
                    break;
                }
                // The shop has a picture here but the folder has no file for it, so the picture is
                // removed. With shop pictures 11 and 12 and a file for position 1 alone, 11 is
                // replaced and 12 deleted.
                if (pics[pos - 1] > 0) {
                    BeginTask("eliminaz. immagine #" + std::to_string(pos));
                    p->PushPicture(nullptr, pics[pos - 1], "");
                }
            }
        }
        // Keeps the log short: the stock line is written when another task came before it, and
        // otherwise at every tenth record.
        if (_logTask != "giacenza" || (stock.size() + 1) % 10 == 0) BeginTask("giacenza");
        TPrestaField* sa = assoc ? assoc->GetDict("stock_availables") : nullptr;
        TPrestaField* one = sa ? sa->Get("stock_available") : nullptr;
        const int stockId = one && one->IsDictionary() && one->Get("id") ? static_cast<int>(one->Get("id")->AsInteger()) : 0;
        // Without a stock record id there is nothing to update, and the product goes without a
        // quantity.
        if (stockId <= 0) continue;
        // One stock record is fetched and kept as a model. The others are cloned from it with
        // their own id, product and quantity, which saves a request for each product.
        if (!_stockTemplate) _stockTemplate = std::make_unique<TPrestaEntity>(_shopConn, true, stockId, "stock_availables", "stock_available");
        auto rec = _stockTemplate->Clone(stockId);
        rec->Fields().Put("id_product", p->GetID());
        rec->Fields().Put("quantity", p->LocFields().GetVar("giacenza") ? p->LocFields().GetVar("giacenza")->Value() : "0");
        stock.push_back(std::move(rec));
    }
    if (stock.empty()) return;
    BeginGroup("Aggiornamento delle giacenze...");
    std::vector<TPrestaEntity*> raw;
    for (auto& r : stock) raw.push_back(r.get());
    PushBatch(raw, _progress.PostArticoli);
}

// Works in two passes. The first pages through the shop's products and updates or disables those
// that match the snapshot. The second creates the items that were not found. Both send groups of
// at most about a hundred records, each followed by its pictures and stock.
void TZel2Prestashop::SyncProducts() {
    _logPhase = "Articoli";
    const std::vector<TItem>& publish = _qProds;
    const std::vector<TItem>& disable = _qProdsDisabled;
    const int lang0 = _map->GetLocal("LING", 0).RemoteId;
    // Local ids of the items found in the shop; the second pass must not create these again.
    std::set<int> handled;
    if (!publish.empty() || !disable.empty()) {
        for (int offset = 0;;) {
            const std::string status = zel::Format("Ricerca articoli in remoto (%d-%d)", {offset, offset + 100});
            BeginGroup(status);
            ReportUpdate(status);
            TPrestaEntityList page = TPrestaBatch::Pull(_shopConn, "products", {TPrestaRESTParam::Limit(100, offset)});
            _progress.Articoli.Total += static_cast<std::uint32_t>(page.size());
            std::vector<TPrestaEntity*> queue;
            for (auto& p : page) {
                const std::string link = p->Fields().GetLoc("link_rewrite", lang0 > 0 ? lang0 : 1);
                int local = 0;
                // Nothing but "zel" followed by one to nine digits is taken as a local id. The
                // length limit keeps the number within an int.
                if (link.rfind("zel", 0) == 0 && link.size() > 3 &&
                    link.find_first_not_of("0123456789", 3) == std::string::npos && link.size() < 13)
                    local = static_cast<int>(std::stoll(link.substr(3)));
                auto match = std::find_if(publish.begin(), publish.end(), [&](const TItem& it) {
                    // The mapped shop id decides. The number in the link serves for items without
                    // one, such as after the map was dropped or when a disabled item, stored with
                    // 0, comes back on sale.
                    return it.remoteId == p->GetID() || (local >= 1 && it.remoteId == 0 && it.id == local);
                });
                if (match != publish.end()) {
                    FillProduct(*p, *match);
                    p->Fields().Put("position_in_category", 1);
                    queue.push_back(p.get());
                    handled.insert(match->id);
                } else if (local > 0 && std::any_of(disable.begin(), disable.end(), [&](const TItem& it) {
                               return it.id == local && it.remoteId == p->GetID();
                           })) {
                    // PushStockAndImages stores the map entry under this id, and FillProduct,
                    // which would otherwise set it, isn't called for disabled items.
                    p->SetLocalID(local);
                    p->Fields().Put("active", 0);
                    p->Fields().Put("state", 0);
                    queue.push_back(p.get());
                }
                if (queue.size() == 1)
                    BeginGroup(zel::Format("Esportazione articoli: %d/%d", {offset + 2, offset + static_cast<int>(page.size())}));
            }
            if (!queue.empty()) {
                BeginGroup("In attesa di risposta dal server remoto...");
                PushBatch(queue, _progress.Articoli);
                PushStockAndImages(queue, offset);
            }
            offset += static_cast<int>(page.size());
            // A page that isn't full is the last. With 250 products the offset goes 100, 200, 250
            // and stops; with 200 the third page comes back empty.
            if (page.empty() || offset % 100 != 0) break;
        }
    }
    // The creation pass walks the query's rows: a row of an item found in the
    // shop is one step, an item to create is one step whatever its rows.
    const int expected = _qProdsRows - static_cast<int>(handled.size());
    _progress.Articoli.Total += static_cast<std::uint32_t>(std::max(0, expected));
    std::vector<const TItem*> steps;
    for (const TItem& it : publish) {
        if (!handled.count(it.id)) steps.push_back(&it);
        else steps.insert(steps.end(), static_cast<std::size_t>(it.rows), nullptr);
    }
    int step = 0;
    for (std::size_t pos = 0; pos < steps.size();) {
        TPrestaEntityList batch;
        do {
            ++step;
            const TItem* it = steps[pos++];
            // An empty step still counts. The continue goes on to the loop's condition, so it can
            // also close a group of a hundred.
            if (!it) continue;
            // The division can't be by zero: a new item has at least one row that isn't taken off
            // in expected.
            _logPhase = zel::Format("Articoli (%d%%)", {static_cast<int>(std::nearbyint(step * 100.0 / expected))});
            if ((step - 1) % 10 == 0) BeginGroup(zel::Format("Esportazione articoli: %d/%d", {step - 1, expected}));
            auto p = std::make_unique<TPrestaEntity>(_shopConn, true, 0, "products", "product");
            p->Fields().Put("minimal_quantity", 1);
            p->Fields().Put("redirect_type", 404);
            p->Fields().Put("available_for_order", 1);
            p->Fields().Put("show_price", 1);
            p->Fields().Put("pack_stock_type", 3);
            FillProduct(*p, *it);
            batch.push_back(std::move(p));
        } while (step % 100 != 0 && pos < steps.size());
        // All the steps of this group belonged to items already handled, so there is nothing to
        // send.
        if (batch.empty()) continue;
        std::vector<TPrestaEntity*> raw;
        for (auto& p : batch) raw.push_back(p.get());
        BeginGroup("In attesa di risposta dal server remoto...");
        PushBatch(raw, _progress.Articoli);
        PushStockAndImages(raw, step);
    }
    _logPhase = "Articoli";
    _republishProducts = false;
}

// May be called at any time: it does nothing while the connection and transaction are alive. The
// transaction is read-only, as this class changes company data through the map alone. A failure is
// wrapped with its cause, which Describe later writes out.
void TZel2Prestashop::DbOpen() {
    try {
        if (!_db.IsOpen()) {
            // A transaction left over from the closed connection has to go before a new one is
            // opened.
            _tr.reset();
            _db.Open(_dbParams);
        }
        if (!_tr || !_tr->IsActive()) _tr.emplace(_db, zel::db::TransactionAccess::ReadOnly);
    } catch (const std::exception&) {
        throw EPrestaException("Errore durante l'apertura del DB di Zelvora.", std::current_exception());
    }
}

// Called by the destructor, so nothing may escape. The transaction is ended before the connection
// it runs on is closed.
void TZel2Prestashop::DbClose() noexcept {
    try {
        if (_tr && _tr->IsActive()) _tr->Commit();
        _tr.reset();
        if (_db.IsOpen()) _db.Close();
    } catch (const std::exception& e) {
        // Closing never ends the run; the attachment goes with the object.
        _tr.reset();
        // Logging may itself throw, and from a noexcept method that would end the program.
        try {
            LogWarning("Errore durante la chiusura del DB di Zelvora", FullText());
        } catch (...) {
        }
    } catch (...) {
        _tr.reset();
    }
}

// Time left as minutes and seconds: 125 gives "2:05". Nothing left, or less, gives "0:00".
std::string TZel2Prestashop::GetSleepTime(int after) const {
    const int remaining = _sleepTime - after;
    if (remaining <= 0) return "0:00";
    return zel::Format("%d:%.2d", {remaining / 60, remaining % 60});
}

// Waits in steps of one second and looks at the token before each, so a stop takes effect within
// about a second whatever the length of the pause.
void TZel2Prestashop::Idle() {
    BeginTask("Prossimo ciclo in " + GetSleepTime(0));
    for (int i = 0; i <= _sleepTime; ++i) {
        if (_token.IsCanceled()) return;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

}  // namespace Zel2Prestashop
