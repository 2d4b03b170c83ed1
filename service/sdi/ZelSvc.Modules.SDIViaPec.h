#pragma once
// What the SdI module's shell and its engine share: the per-company parameters,
// the attachment, outgoing and received message records, the receiver context the
// engine reports through, the engine's interface and the module's exceptions.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "service/api/ZelSvc.API.h"

namespace zel::ini {
class TIniFile;
}

namespace ZelSvc::Modules::SDIViaPec {

using API::IZelSvcAzControllerPtr;
using API::IZelSvcModuleControllerPtr;

class EZelSvcSDIException : public Zel::Core::EZelException {
public:
    using Zel::Core::EZelException::EZelException;
};
class EZelSvcSDIDisabledException : public EZelSvcSDIException {
public:
    using EZelSvcSDIException::EZelSvcSDIException;
};
class EZelSvcNsoToBeImplementedException : public EZelSvcSDIException {
public:
    using EZelSvcSDIException::EZelSvcSDIException;
};
// A message, part or file that cannot be classified or parsed.
class EZelSvcSDIUnsupportedMessage : public EZelSvcSDIException {
public:
    using EZelSvcSDIException::EZelSvcSDIException;
};
// A mailbox message that may not be archived now.
class EZelSvcSDIArchException : public EZelSvcSDIUnsupportedMessage {
public:
    using EZelSvcSDIUnsupportedMessage::EZelSvcSDIUnsupportedMessage;
};
// The provider could not be reached or refused the login.
class EZelSvcSDIConnectionException : public API::EZelSvcException {
public:
    EZelSvcSDIConnectionException(std::string message, std::exception_ptr inner) : API::EZelSvcException(std::move(message)) {
        SetInnerException(std::move(inner));
    }
};
// The provider refused the login. `Rifiuti` counts the refusals in a row of the
// company's mailbox, receiving or sending, since its settings last changed.
class EZelSvcSDIAuthException : public EZelSvcSDIConnectionException {
public:
    EZelSvcSDIAuthException(std::string message, std::exception_ptr inner, int rifiuti = 0)
        : EZelSvcSDIConnectionException(std::move(message), std::move(inner)), Rifiuti(rifiuti) {}
    int Rifiuti;
};
// A receive pass left out: the mailbox refused the login and is not tried again
// before the time in the message (or before its settings change).
class EZelSvcSDIAccessoSospeso : public EZelSvcSDIException {
public:
    using EZelSvcSDIException::EZelSvcSDIException;
};

enum class TEZelSvcSDIReceiverRescanMode : std::uint8_t { Disabled = 0, Implicit = 1, Explicit = 2 };

enum class TEZelSvcSDIMessageType : std::uint8_t {
    mtFatturaIn = 0,
    mtFatturaOutApprovata = 1,
    mtFatturaOutApprovataSenzaRecapito = 2,
    mtFatturaOutRespinta = 3,
    mtFatturaOutConfermata = 4,
    mtFatturaOutPaApprovata = 5,
    mtFatturaOutPaRespinta = 6,
    mtTestPass = 7,
    mtMsgArchiviato = 8,
    // The provider could not deliver the company's mail to the SdI (its
    // "errore-consegna", "non-accettazione" or "rilevazione-virus" receipt).
    mtFatturaOutNonConsegnata = 9,
};

// The exchange system's endpoints (the same wherever the system needs them).
struct TRZelSvcSDIEndpoints {
    std::string SdiPec = "sdi01@pec.fatturapa.it";
    std::string SenderDomain1 = "pec.fatturapa.it";
    std::string SenderDomain2 = "postacert.nso.fatturapa.it";  // also the ordering node's domain
    std::string FaqLink = "https://www.zelvora.it/fattura-elettronica/faq/";
};
const TRZelSvcSDIEndpoints& Endpoints();

struct TRZelSvcSDIParams {
    std::string _sdiPec;
    std::string _sdiPecDom;
    IZelSvcAzControllerPtr Az;
    zel::TDateTime LastChange;
    bool Enabled = false;
    IZelSvcModuleControllerPtr ModController;
    std::string RagSociale, PIVA, PecCliente;
    std::string SmtpsHost, SmtpsUser, SmtpsPswd;
    std::uint16_t SmtpsPort = 465;
    bool SmtpsTLSVerify = true;
    std::int32_t SmtpsTLSProto = 0;
    std::string ImapsHost, ImapsUser, ImapsPswd;
    std::uint16_t ImapsPort = 993;
    std::uint8_t ImapsAuth = 1;
    bool ImapsTLSVerify = true;
    std::int32_t ImapsTLSProto = 0;
    std::vector<std::string> ImapsFoldersIn;
    std::string ImapsFolderOut;
    std::vector<std::string> ImapsSenders;
    std::uint32_t ImapsMaxLineLen = 100000;
    std::uint32_t ImapsDwCap = 0, ImapsUpCap = 0;
    bool ImapsLogging = false;
    std::int32_t ImapsAutoCapa = 3;
    std::string ReservedToken;

    // Raises "Indirizzo PEC di SdI non valido (%s)." for an address without "@".
    void SetSdiPec(const std::string& address);
    bool CheckSender(const std::string& sender) const;
};

// A file to send or a file taken from a received message. The content is held in
// memory: SdI files are small.
struct TRZelSvcSDIAttachment {
    std::shared_ptr<const std::string> Content;
    std::string ContentType;
    std::string FileName;  // or a relative path for files extracted from an invoice
    bool CanOverwrite = true;

    static TRZelSvcSDIAttachment Create(std::string fileName, std::string contentType, std::string content,
                                        bool canOverwrite);
    std::uint64_t ContentLength() const { return Content ? Content->size() : 0; }
    const std::string& Data() const;
};

struct TRZelSvcSDIOutgoingMessage {
    std::string FatturaId;
    TRZelSvcSDIAttachment Attachment;
    std::string MailSubject, MailText, MailRecipient;
};

struct TRZelSvcSDIRecvDocument {
    std::string FatturaFile, FatturaNum, TipoDoc, ProgInvio;
    zel::TDateTime DataDoc;
    TRZelSvcSDIAttachment NormalizedAttachment;
    std::string FatturaId() const;
};

struct TRZelSvcSDIRecvMessage {
    TEZelSvcSDIMessageType Tipo = TEZelSvcSDIMessageType::mtFatturaIn;
    std::string FatturaFile, FatturaIdSdI, FatturaHash, PecSdi, ImapId;
    // The SdI's message about a sent invoice, by its code in the SdI's file names:
    // RC, NS, MC, NE, DT or AT (empty for anything else).
    std::string Notifica;
    // What the provider reported for a mail it could not deliver (mtFatturaOutNonConsegnata).
    std::string Errore;
    std::vector<TRZelSvcSDIAttachment> Attachments;
    std::string MittenteDenom, MittentePIva, DestinatarioDenom, DestinatarioPIva;
    std::vector<TRZelSvcSDIRecvDocument> Documents;
    zel::TDateTime Timestamp;

    static TRZelSvcSDIRecvMessage Create(std::string imapId);
    std::string FatturaId() const;
};

// What the engine may use of the shell's per-company, per-cycle context.
class IZelSvcSDIReceiverContext {
public:
    virtual ~IZelSvcSDIReceiverContext() = default;
    virtual TRZelSvcSDIParams GetSdiParams() const = 0;
    virtual std::string GetInjectionDir() const = 0;
    virtual bool GetStaffMode() const = 0;
    virtual TEZelSvcSDIReceiverRescanMode GetRescanMode() const = 0;
    virtual std::string GetActiveFolder() const = 0;
    virtual void IncNSO() = 0;
    virtual void IncNonProcessabili() = 0;
    virtual void NonImportabile(const std::string& fileName, const std::exception_ptr& error) = 0;
    virtual void Notifica(TRZelSvcSDIRecvMessage& message) = 0;
    virtual void ArcPush(const std::string& key) = 0;
    virtual bool ArcPop(const std::string& key) = 0;
};

class IZelSvcSDI {
public:
    virtual ~IZelSvcSDI() = default;
    virtual std::string CreateTestId() = 0;
    // Reads the company's settings file (its defaults and re-enciphered password
    // are written back to it).
    virtual void InitParams(const IZelSvcAzControllerPtr& az, zel::ini::TIniFile& ini, TRZelSvcSDIParams& params) = 0;
    // Returns the Message-ID of the mail sent (what the provider's receipts refer to).
    virtual std::string Invia(const TRZelSvcSDIParams& params, const TRZelSvcSDIOutgoingMessage& msg) = 0;
    virtual void ImportaLocale(IZelSvcSDIReceiverContext& ctx) = 0;
    virtual void Ricevi(IZelSvcSDIReceiverContext& ctx) = 0;
};
using IZelSvcSDIPtr = std::shared_ptr<IZelSvcSDI>;

// A day count on the wire to the main program: a point and up to 15 significant
// digits, whatever the locale the service runs under.
std::string DayCount(zel::TDateTime d);

}  // namespace ZelSvc::Modules::SDIViaPec
