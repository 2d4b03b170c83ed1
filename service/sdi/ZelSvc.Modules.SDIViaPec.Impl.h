#pragma once
// The SdI engine: settings, the message parser, SMTP sends and IMAP receive
// passes over the certified mailbox, the injection-folder import and the test
// identifiers. It pushes and notifies nothing itself: it reports through the
// receiver context.
#include <atomic>
#include <condition_variable>
#include <functional>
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
    // The provider's receipt data (daticert.xml): its kind ("tipo"), the error it
    // reports with its extended text, the Message-ID of the mail it answers and
    // that mail's subject.
    std::string PecTipo, PecErrore, PecMsgId, PecOggetto;
    int Depth = 0;  // messages and multiparts being walked, one inside the other
    std::shared_ptr<Zel::Logging::IZelLogger> Log;  // may be empty
};

// How deep messages and multiparts may sit one inside the other: a certified mail
// is a handful of levels; deeper input is refused before it exhausts the stack.
inline constexpr int kMaxAnnidamento = 32;

// The company's sent mails, by Message-ID (the service's "sdi.inviati" beside its
// cache): what the provider's receipts are matched against.
void RegistraInvio(const TRZelSvcSDIParams& params, const std::string& messageId, const std::string& fatturaId);
// The invoice identifier sent with that Message-ID, or empty.
std::string FatturaInviata(const TRZelSvcSDIParams& params, const std::string& messageId);
// Records a provider receipt against the mail it answers (a failure is only logged).
void RegistraRicevuta(const TRZelSvcSDIParams& params, const std::string& messageId, const std::string& tipo);

// The parser's entry points (also used by its fuzz target and tests).
void ElaboraEml(TRProcessingContext& ctx, const std::string& data, bool topLevel);
void ElaboraXml(TRProcessingContext& ctx, const std::string& data, bool receiptsAllowed, const std::string& fileName);
void ElaboraP7m(TRProcessingContext& ctx, const std::string& data, bool firstTry, const std::string& fileName);
// A ZIP archive of the SdI (the attestation of an invoice not delivered, with the
// invoice): its XML and signed XML files, the invoice left out beside a notice.
void ElaboraZip(TRProcessingContext& ctx, const std::string& data, const std::string& fileName);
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
    std::string Invia(const TRZelSvcSDIParams& params, const TRZelSvcSDIOutgoingMessage& msg) override;
    void ImportaLocale(IZelSvcSDIReceiverContext& ctx) override;
    void Ricevi(IZelSvcSDIReceiverContext& ctx) override;

    std::string GetCurrTestId();
    void ClearCurrTestId();
    // Opens the first-receive gate (normally done by the first receive attempt).
    void OpenGate();

    class TIPecConnection;

private:
    void PassGate();
    // One login of the company's mailbox through `via` ("" receiving, ".smtp"
    // sending) on the terms its kept logins set: refused while the wait after a
    // refused password runs (EZelSvcSDIAccessoSospeso), otherwise `tenta(forma,
    // loggedIn)` makes the one attempt with that form of the password, raising
    // EZelSvcSDIAuthException when it is refused; it may call `loggedIn` once the
    // login is through, before the rest of its work, to let the mailbox's next login
    // start. The refusals and the form that logged in are kept. Returns the form.
    int Accedi(const TRZelSvcSDIParams& p, const std::string& via,
               const std::function<int(int, const std::function<void()>&)>& tenta);

    TRZelSvcSDIEngineOptions _options;
    std::mutex _cs;
    std::string _currTestId;
    std::mutex _gateCs;
    std::condition_variable _gateCv;
    bool _gotFirst = false;
    std::map<std::uint32_t, std::shared_ptr<TIPecConnection>> _aliveConnections;
    std::map<std::string, std::mutex> _codeAccesso;  // under _cs: one per mailbox and way
    std::mutex _accessiCs;                           // the file of the kept logins
};

// The wait before the mailbox is tried again after the n-th refused login in a
// row: 2 minutes, doubled each time, at most an hour.
double AttesaDopoRifiuto(int rifiuti);  // days

}  // namespace ZelSvc::Modules::SDIViaPec::Impl
