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

void TZel2PrestashopApp::Report(const M::IPrestashopReport& report) {
    const std::string key = M::ReportKey(report);
    const std::string json = M::ReportJson(report);
    Logger().LogDebug("%s: %s", key, json);
    std::cout << M::ReportLine(key, json) << std::endl;
    if (!std::cout) throw std::ios_base::failure("Impossibile scrivere sullo standard output.");
}

int TZel2PrestashopApp::Main(const std::vector<std::string>&) {
    auto cts = ZelXDK::Threading::CancellationTokenSource::Create();
    // The watcher blocks in a read of standard input; it is detached so that a
    // run ended by a failure does not wait for the parent to close the input.
    std::thread([cts] {
        std::string line;
        while (!cts.GetCancellationToken().IsCanceled()) {
            if (!std::getline(std::cin, line) || Trim(line).empty()) {
                cts.Cancel();
                return;
            }
        }
    }).detach();
    try {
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
            engine.DbOpen();
            engine.Sync();
            engine.DbClose();
            DebugLn("Prossima sincronizzazione in " + engine.GetSleepTime(0) + " ");
            engine.Idle();
        }
    } catch (const zel::SysUtils::EAbort&) {
        throw;
    } catch (...) {
        engine.LogException(std::current_exception());
        throw;
    }
}

}  // namespace Zel2Prestashop
