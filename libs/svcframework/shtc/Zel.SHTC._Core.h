/*
 * Sets the contract for messages on both sides of an exchange, leaving storage and transport to
 * implementing classes. Requests and responses each have a reading interface, and an outgoing
 * interface that derives from it and adds the setters. That derivation is virtual so that one
 * object can implement both the outgoing and the read-only branch over a single shared base.
 * Errors travel in two forms: as exceptions inside a process, and as a status with an
 * "x-shtc-error" header between processes. SetException turns the first form into the second, and
 * ExpectSuccessful turns it back.
 */
#pragma once
// SHTC's exception tree and the parts that requests and responses share: the
// string dictionaries of headers and parameters and the owned content stream.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "libs/svcframework/core/Zel.Classes.h"
#include "libs/svcframework/core/Zel.Core.h"
#include "libs/svcframework/logging/Zel.Logging.h"

namespace Zel::SHTC {

using Core::EZelException;

class EZelSHTCException : public EZelException {
public:
    using EZelException::EZelException;
};

// A failed request that carries the status it reports.
class EZelSHTCReqException : public EZelSHTCException {
public:
    // The status is stored as given, with no range check. An inner exception, when passed, goes on
    // to the base class.
    EZelSHTCReqException(std::uint16_t statusCode, std::string message, std::exception_ptr inner = nullptr)
        : EZelSHTCException(std::move(message), std::move(inner)), _statusCode(statusCode) {}
    EZelSHTCReqException(std::uint16_t statusCode, std::string_view format, std::initializer_list<zel::FormatArg> args,
                         std::exception_ptr inner = nullptr)
        : EZelSHTCException(format, args, std::move(inner)), _statusCode(statusCode) {}
    std::uint16_t StatusCode() const noexcept { return _statusCode; }

private:
    std::uint16_t _statusCode;
};

class EZelSHTCCryptoException : public EZelSHTCException {
public:
    using EZelSHTCException::EZelSHTCException;
};
class EZelSHTCCryptoPlainException : public EZelSHTCCryptoException {
public:
    using EZelSHTCCryptoException::EZelSHTCCryptoException;
};
class EZelSHTCRoutingException : public EZelSHTCException {
public:
    using EZelSHTCException::EZelSHTCException;
};
class EZelSHTCServerException : public EZelSHTCException {
public:
    using EZelSHTCException::EZelSHTCException;
};
// Also caught by a handler for EZelSHTCServerException, so a catch clause for this type has to
// come before that one.
class EZelSHTCServerPushingException : public EZelSHTCServerException {
public:
    using EZelSHTCServerException::EZelSHTCServerException;
};
class EZelSHTCClientException : public EZelSHTCException {
public:
    using EZelSHTCException::EZelSHTCException;
};

using TZelStreamRC = std::shared_ptr<Core::IZelRC<Classes::TStream>>;
using TZelStrDictRO = Core::IZelDictRO<std::string, std::string>;
using TZelStrDict = Core::IZelDict<std::string, std::string>;
// The JSON element model behind JSON headers and content.
using TZelJson = nlohmann::json;
using TZelJsonRC = std::shared_ptr<Core::IZelRC<TZelJson>>;

class IZelSHTCAgnosticRequest {
public:
    virtual ~IZelSHTCAgnosticRequest() = default;
    virtual std::shared_ptr<TZelStrDictRO> GetHeaders() = 0;
    virtual std::string GetMethod() const = 0;
    virtual std::string GetResource() const = 0;
    // The stream is handed out itself, with its position: whatever a caller reads from it is gone
    // for the next reader and shortens a length taken from the stream.
    virtual TZelStreamRC GetContentStream() const = 0;
    // "content-length" when it parses as an unsigned 64-bit number, else the
    // stream's size minus its position.
    virtual std::uint64_t GetContentLength() const = 0;
    virtual TZelJsonRC GetJsonContent() const = 0;
    virtual void LogInto(Logging::IZelLogger& logger) const = 0;
};

class IZelSHTCAgnosticOutgoingRequest : public virtual IZelSHTCAgnosticRequest {
public:
    // The same dictionary that GetHeaders shows, but writable. A numeric "content-length" put here
    // takes precedence over the stream's real size in GetContentLength.
    virtual std::shared_ptr<TZelStrDict> GetHeadersW() = 0;
    virtual void SetMethod(const std::string& value) = 0;
    virtual void SetResource(const std::string& value) = 0;
    virtual void SetContentStream(TZelStreamRC value) = 0;
    // Sets the content type and a "content-length" counted in bytes, so "àb" gives 3.
    virtual void SetContent(const std::string& text, const std::string& contentType) = 0;
    // Sets "application/json" but writes no "content-length", which leaves the length to follow
    // the stream.
    virtual void SetContent(const TZelJson& json) = 0;
};

class IZelSHTCAgnosticResponse {
public:
    virtual ~IZelSHTCAgnosticResponse() = default;
    virtual std::uint16_t GetStatusCode() const = 0;
    virtual bool IsSuccessful() const = 0;
    // Throws for an unsuccessful status. The message is the "x-shtc-error" header when there is
    // one, otherwise a text naming the status.
    virtual void ExpectSuccessful() const = 0;
    virtual std::shared_ptr<TZelStrDictRO> GetHeaders() = 0;
    virtual TZelStreamRC GetContentStream() const = 0;
    virtual std::uint64_t GetContentLength() const = 0;
    virtual TZelJsonRC GetJsonContent() const = 0;
    // The response does not know what it answers, so the origin supplies the method and resource
    // of the log line, as in "404 - POST / ".
    virtual void LogInto(Logging::IZelLogger& logger, const IZelSHTCAgnosticRequest& origin) const = 0;
};

class IZelSHTCAgnosticOutgoingResponse : public virtual IZelSHTCAgnosticResponse {
public:
    virtual void SetStatusCode(std::uint16_t value) = 0;
    virtual std::shared_ptr<TZelStrDict> GetHeadersW() = 0;
    virtual void SetContentStream(TZelStreamRC value) = 0;
    virtual void SetContent(const std::string& text, const std::string& contentType) = 0;
    virtual void SetContent(const TZelJson& json) = 0;
    // Status from the exception (its own for EZelSHTCReqException, else 500)
    // and "x-shtc-error" := "[Class] message".
    virtual void SetException(const std::exception& ex) = 0;
};

}  // namespace Zel::SHTC
