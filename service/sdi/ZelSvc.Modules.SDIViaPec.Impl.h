#pragma once
// The SdI engine: settings, the message parser, SMTP sends and IMAP receive
// passes over the certified mailbox, the injection-folder import and the test
// identifiers. It pushes and notifies nothing itself: it reports through the
// receiver context.
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "service/sdi/ZelSvc.Modules.SDIViaPec.h"

namespace ZelSvc::Modules::SDIViaPec::Impl {

// Where the servers' certificates are checked against (empty: the system store).
struct TRZelSvcSDIEngineOptions {
    std::string CaFile;
};

// Per-message state of the parser.
struct TRProcessingContext {
    TRZelSvcSDIParams _params;
    TRZelSvcSDIRecvMessage* _sdiMsg = nullptr;
    std::string _testId;
    bool GotPayload = false, GotTestPass = false, GotTestMessage = false, GotPecService = false,
         GotNsoMessage = false;
    std::string PecMittente;
    std::shared_ptr<Zel::Logging::IZelLogger> Log;  // may be empty
};

// The parser's entry points (also used by its fuzz target and tests).
void ElaboraEml(TRProcessingContext& ctx, const std::string& data, bool topLevel);
void ElaboraXml(TRProcessingContext& ctx, const std::string& data, bool receiptsAllowed, const std::string& fileName);
void ElaboraP7m(TRProcessingContext& ctx, const std::string& data, bool firstTry, const std::string& fileName);
void ElaboraFile(TRProcessingContext& ctx, const std::string& data, const std::string& fileName);
void VerificaMittente(TRProcessingContext& ctx, const std::string& subject);
// The pertinence check on a raw message header.
void VerificaIntestazione(const TRZelSvcSDIParams& params, const std::string& header,
                          const std::shared_ptr<Zel::Logging::IZelLogger>& log);

class TIZelSvcSDI final : public IZelSvcSDI {
public:
    explicit TIZelSvcSDI(TRZelSvcSDIEngineOptions options = {});
    ~TIZelSvcSDI() override;

    std::string CreateTestId() override;
    void InitParams(const IZelSvcAzControllerPtr& az, zel::ini::TIniFile& ini, TRZelSvcSDIParams& params) override;
    void Invia(const TRZelSvcSDIParams& params, const TRZelSvcSDIOutgoingMessage& msg) override;
    void ImportaLocale(IZelSvcSDIReceiverContext& ctx) override;
    void Ricevi(IZelSvcSDIReceiverContext& ctx) override;

    std::string GetCurrTestId();
    void ClearCurrTestId();
    // Opens the first-receive gate (normally done by the first receive attempt).
    void OpenGate();

    class TIPecConnection;

private:
    void PassGate();

    TRZelSvcSDIEngineOptions _options;
    std::mutex _cs;
    std::string _currTestId;
    std::mutex _gateCs;
    std::condition_variable _gateCv;
    bool _gotFirst = false;
    std::map<std::uint32_t, std::shared_ptr<TIPecConnection>> _aliveConnections;
};

}  // namespace ZelSvc::Modules::SDIViaPec::Impl
