#include "eshop/Engine.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/core/Format.h"
#include "platform/db/Statement.h"

namespace Zel2Prestashop {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

zel::db::ConnectionParams ParseConnectionString(const std::string& text) {
    zel::db::ConnectionParams p;
    if (text.find('=') == std::string::npos) {
        p.database = Trim(text);
        return p;
    }
    std::string server, port;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        start = end + 1;
        const auto eq = part.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Lower(Trim(part.substr(0, eq)));
        const std::string value = Trim(part.substr(eq + 1));
        if (key == "database") p.database = value;
        else if (key == "user_name" || key == "user") p.user = value;
        else if (key == "password") p.password = value;
        else if (key == "server") server = value;
        else if (key == "port") port = value;
        else if (key == "rolename") p.role = value;
        else if (key == "characterset") p.charset = value;
    }
    if (!server.empty() && !p.database.empty())
        p.database = server + (port.empty() ? "" : "/" + port) + ":" + p.database;
    return p;
}

TZel2Prestashop::TZel2Prestashop(IZel2PrestashopHost& host, ZelXDK::Threading::CancellationToken token,
                                 std::string logPath, std::string azImg, std::string azRoot, int shopId,
                                 zel::db::ConnectionParams dbParams)
    : _host(host), _token(std::move(token)), _logPath(std::move(logPath)), _shopId(shopId),
      _dbParams(std::move(dbParams)) {
    // A lock held elsewhere must not stall the sync for good.
    _dbParams.lockTimeout = 5;
    std::error_code ec;
    if (!std::filesystem::is_directory(azRoot, ec))
        throw EPrestaException("Impossibile trovare la cartella radice: " + azRoot);
    _azRoot = azRoot;
    _azImg = azImg.empty() ? (std::filesystem::path(_azRoot) / "Img").string() : azImg;
    DbOpen();
    Reload();
    _shopConn.SetLog(_logPath);
    ResetProgress();
    ReportUpdate("Preparazione alla sincronizzazione");
}

TZel2Prestashop::~TZel2Prestashop() { DbClose(); }

void TZel2Prestashop::ResetProgress() {
    _progress.Create();
    _progress.SiteUrl = _shopUrl;
    _progress.LogPath = _logPath;
    _progress.Init = true;
}

void TZel2Prestashop::ReportUpdate(const std::string& status, bool raiseWarning) {
    _host.Report(M::TIPrestashopUpdate(_progress, status, raiseWarning));
}

void TZel2Prestashop::Reload() {
    if (_shopId < 1) throw EPrestaException("ID negozio non valido.");
    DbOpen();
    zel::db::Statement q(*_tr, "SELECT * FROM ecommerce r WHERE r.id_ecommerce = :id_ecommerce AND r.tipo = 0");
    q.Set("id_ecommerce", zel::db::Value(_shopId));
    if (!q.Next()) throw EPrestaException("Il negozio è stato rimosso in Zelvora.");
    std::string url = q.IsNull("SHOPURL") ? std::string() : Trim(q.GetString("SHOPURL"));
    const std::string key = q.IsNull("SHOPPANELURL") ? std::string() : Trim(q.GetString("SHOPPANELURL"));
    if (url.empty()) throw EPrestaException("L'URL del negozio non può essere vuoto.");
    // A URL stored without scheme is reached over HTTPS.
    if (Lower(url).rfind("http://", 0) != 0 && Lower(url).rfind("https://", 0) != 0) url = "https://" + url;
    if (url != _shopUrl || key != _shopKey) {
        _shopUrl = url;
        _shopKey = key;
        _shopConn = TPrestaConnection(url, key, _token, "Zel2Prestashop/" + EngineVersion());
        if (const char* bundle = std::getenv("CURL_CA_BUNDLE"); bundle && *bundle) _shopConn.CaFile = bundle;
        _listino = q.IsNull("LISTINO") ? 0 : q.GetInt("LISTINO");
        _codAN = !q.IsNull("CODICE") && q.GetInt("CODICE") == 1;
        const int minutes = q.IsNull("TIMERDB") ? 0 : q.GetInt("TIMERDB");
        _sleepTime = std::max(15, minutes * 60);
    }
    q.CloseCursor();
}

void TZel2Prestashop::Initialize() {
    _progress.Create();
    _shopConn.CheckApi();
}

void TZel2Prestashop::Sync() {
    ResetProgress();
    ReportUpdate("Preparazione alla sincronizzazione");
    Reload();
    _tr->CommitRetaining();
}

void TZel2Prestashop::LogException(const std::exception_ptr& ex) {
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
    _shopConn.LogError("zel: " + message, detail);
}

void TZel2Prestashop::DbOpen() {
    try {
        if (!_db.IsOpen()) {
            _tr.reset();
            _db.Open(_dbParams);
        }
        if (!_tr || !_tr->IsActive()) _tr.emplace(_db, zel::db::TransactionAccess::ReadOnly);
    } catch (const std::exception&) {
        throw EPrestaException("Errore durante l'apertura del DB di Zelvora.", std::current_exception());
    }
}

void TZel2Prestashop::DbClose() noexcept {
    try {
        if (_tr && _tr->IsActive()) _tr->Commit();
        _tr.reset();
        if (_db.IsOpen()) _db.Close();
    } catch (...) {
        // Closing never ends the run; the attachment goes with the object.
        _tr.reset();
    }
}

std::string TZel2Prestashop::GetSleepTime(int after) const {
    const int remaining = _sleepTime - after;
    if (remaining <= 0) return "0:00";
    return zel::Format("%d:%.2d", {remaining / 60, remaining % 60});
}

void TZel2Prestashop::Idle() {
    for (int i = 0; i <= _sleepTime; ++i) {
        if (_token.IsCanceled()) return;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

}  // namespace Zel2Prestashop
