/*
 * Runs the shop synchronisation as a child process driven over its standard streams. Settings come
 * from PS_ environment variables, reports and orders leave as lines on standard output, and
 * answers arrive on standard input. Main starts a watcher thread for the input, then RunSync
 * repeats open, sync, close and idle until cancelled. DeliverOrder writes an order with a
 * transaction number and blocks until the watcher passes on the matching answer through the shared
 * TAnswers. An empty line or the end of input cancels the run and wakes whoever is waiting.
 */
#include "eshop/App.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "platform/core/Format.h"

namespace Zel2Prestashop {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Accepts surrounding blanks but nothing else around the number: " 42 " gives 42, while "42x"
// fails because only 2 of its 3 characters were used. On failure `out` keeps its old value.
bool ParseInt(const std::string& text, int& out) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    try {
        std::size_t used = 0;
        const long v = std::stol(t, &used, 10);
        if (used != t.size() || v < INT32_MIN || v > INT32_MAX) return false;
        out = static_cast<int>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string Banner() {
    return "Zel2Prestashop, v" + TZel2Prestashop::EngineVersion() + "." + std::to_string(BuildNumber) + " (x32)";
}

std::string DefaultLogPath(const std::string& azRoot, int shopId) {
    return (std::filesystem::path(azRoot) / "eCommerce" / zel::Format("Zel2Prestashop_shop%d.log", {shopId}))
        .string();
}

std::int64_t TZel2PrestashopApp::TAnswers::Expect() {
    std::lock_guard g(_m);
    _waiting[++_last];
    return _last;
}

// Returns false on a timeout, on a close without an answer, and on a negative answer. An answer
// that came before the wait began is still found. The entry is erased on the way out, so a late
// answer finds nothing to fill.
bool TZel2PrestashopApp::TAnswers::Wait(std::int64_t transaction, std::chrono::milliseconds timeout) {
    std::unique_lock g(_m);
    _cv.wait_for(g, timeout, [&] { return _closed || _waiting[transaction].has_value(); });
    const bool ok = _waiting[transaction].value_or(false);
    _waiting.erase(transaction);
    return ok;
}

void TZel2PrestashopApp::TAnswers::Answer(std::int64_t transaction, bool ok) {
    std::lock_guard g(_m);
    // An answer nobody waits for (any more) is dropped.
    if (auto it = _waiting.find(transaction); it != _waiting.end()) it->second = ok;
    // Wakes all waiters because they share one condition variable, and each checks its own
    // transaction.
    _cv.notify_all();
}

void TZel2PrestashopApp::TAnswers::Close() {
    std::lock_guard g(_m);
    _closed = true;
    _cv.notify_all();
}

void TZel2PrestashopApp::WriteLine(const std::string& line) {
    // The lock keeps lines from different threads whole, and endl flushes so that the parent sees
    // each one at once.
    std::lock_guard g(_out);
    std::cout << line << std::endl;
    if (!std::cout) throw std::ios_base::failure("Impossibile scrivere sullo standard output.");
}

void TZel2PrestashopApp::Report(const M::IPrestashopReport& report) {
    const std::string key = M::ReportKey(report);
    const std::string json = M::ReportJson(report);
    Logger().LogDebug("%s: %s", key, json);
    WriteLine(M::ReportLine(key, json));
}

bool TZel2PrestashopApp::DeliverOrder(const M::TIPrestashopOrder& order) {
    // The number is registered before the line is written. A quick answer could otherwise arrive
    // before anyone expected it and be dropped.
    const std::int64_t transaction = _answers->Expect();
    // The order holds the customer's name and addresses: the log gets its number only.
    Logger().LogDebug("PrestashopOrder #%d: transazione %d", static_cast<std::int64_t>(order.Id), transaction);
    WriteLine(M::ReportLine(M::ReportKey(order), M::ReportJson(order), transaction));
    return _answers->Wait(transaction, OrderAnswerTimeout);
}

int TZel2PrestashopApp::Main(const std::vector<std::string>&) {
    auto cts = ZelXDK::Threading::CancellationTokenSource::Create();
    // The watcher blocks in a read of standard input; it is detached so that a
    // run ended by a failure does not wait for the parent to close the input.
    // It owns a share of the answers, which may outlive this object.
    std::thread([cts, answers = _answers] {
        std::string line;
        while (!cts.GetCancellationToken().IsCanceled()) {
            if (!std::getline(std::cin, line) || Trim(line).empty()) {
                cts.Cancel();
                answers->Close();
                return;
            }
            if (auto a = M::ParseAnswerLine(line)) answers->Answer(a->Transaction, a->Ok);
        }
    }).detach();
    try {
        // A cancelled run ends quietly through EAbort. Any other exception becomes a failure
        // report on standard output, and the exit code stays 0 in both cases.
        RunSync(cts.GetCancellationToken());
    } catch (const zel::SysUtils::EAbort&) {
    } catch (...) {
        M::TRPrestashopProgress cleared;
        Report(M::TIPrestashopFailure(std::current_exception(), cleared));
    }
    std::cout << std::endl;
    return 0;
}

void TZel2PrestashopApp::RunSync(const ZelXDK::Threading::CancellationToken& token) {
    DebugLn(Banner());
    DebugLn("");
    token.RaiseIfCanceled();
    int shopId = 0;
    if (!ParseInt(Env("PS_ID"), shopId))
        throw EPrestaException("Invocazione non corretta, ID negozio non specificato.");
    const std::string azRoot = Env("PS_AZROOT");
    std::error_code ec;
    if (azRoot.empty() || !std::filesystem::is_directory(azRoot, ec))
        throw EPrestaException("Invocazione non corretta, richiesto percorso valido radice azienda.");
    const std::string azImg = Env("PS_AZIMG");
    const zel::db::ConnectionParams params = ParseConnectionString(Env("PS_FBDSN"));
    if (params.database.empty())
        throw EPrestaException("Invocazione non corretta, richiesta stringa di connessione a Firebird.");
    std::string logPath = Env("PS_LOG");
    if (logPath.empty()) logPath = DefaultLogPath(azRoot, shopId);

    TZel2Prestashop engine(*this, token, logPath, azImg, azRoot, shopId, params);
    try {
        const std::string session = engine.ShopUrl() + " - " + Banner();
        DebugLn(session);
        DebugLn("Intervallo di pausa . : " + engine.GetSleepTime(0));
        engine.ReportUpdate("Avvio sincronizzazione...");
        token.RaiseIfCanceled();
        engine.PrestaConnection().LogSession(session);
        engine.Initialize();
        while (!token.IsCanceled()) {
            // The database is open only during the synchronisation, not through the pause that
            // follows.
            engine.DbOpen();
            engine.Sync();
            engine.DbClose();
            DebugLn("Prossima sincronizzazione in " + engine.GetSleepTime(0) + " ");
            engine.Idle();
        }
    } catch (const zel::SysUtils::EAbort&) {
        throw;
    } catch (...) {
        // Logged here, while the engine and its log still exist, then rethrown for Main to report.
        engine.LogException(std::current_exception());
        throw;
    }
}

}  // namespace Zel2Prestashop
