#pragma once
// The SHTC message classes: the parts requests and responses share, the
// request and the response.
#include <memory>
#include <string>

#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Interop.h"
#include "libs/svcframework/shtc/Zel.SHTC.h"

namespace Zel::SHTC::Impl {

// Headers and an owned content stream (an empty memory stream when new).
class TIZelSHTCAgnosticBase : public Core::TIZelBase {
public:
    TIZelSHTCAgnosticBase();
    // With the given content: a rebuilt message needs no empty stream first.
    explicit TIZelSHTCAgnosticBase(TZelStreamRC content);

protected:
    std::uint64_t ContentLength() const;
    TZelJsonRC JsonContent() const;
    void StoreContent(const std::string& text, const std::string& contentType);
    void StoreContent(const TZelJson& json);

    std::shared_ptr<TZelStrDict> _headers;
    TZelStreamRC _content;
};

class TIZelSHTCAgnosticRequestBase : public TIZelSHTCAgnosticBase {
public:
    using TIZelSHTCAgnosticBase::TIZelSHTCAgnosticBase;

protected:
    std::string _method = "POST";
    std::string _res;
};

class TIZelSHTCRequest final : public TIZelSHTCAgnosticRequestBase,
                               public IZelSHTCOutgoingRequest,
                               public IZelSHTCRequest,
                               public std::enable_shared_from_this<TIZelSHTCRequest> {
public:
    // Method "POST", resource "/", no headers or params, empty content.
    TIZelSHTCRequest();
    // The same with the given content.
    explicit TIZelSHTCRequest(TZelStreamRC content);
    static std::shared_ptr<TIZelSHTCRequest> Create() { return std::make_shared<TIZelSHTCRequest>(); }
    // Resource, method, headers, params and content of the record; the content
    // is an owned raw stream over the record's block (borrowed, not copied), or
    // `content` when one is given.
    static std::shared_ptr<TIZelSHTCRequest> Unmarshal(const Interop::TRZelSHTCRequestInterop& rec,
                                                       TZelStreamRC content = nullptr);

    std::shared_ptr<TZelStrDictRO> GetHeaders() override { return _headers->AsReadOnly(); }
    std::string GetMethod() const override { return _method; }
    std::string GetResource() const override { return _res; }
    TZelStreamRC GetContentStream() const override { return _content; }
    std::uint64_t GetContentLength() const override { return ContentLength(); }
    TZelJsonRC GetJsonContent() const override { return JsonContent(); }
    void LogInto(Logging::IZelLogger& logger) const override;

    std::shared_ptr<TZelStrDict> GetHeadersW() override { return _headers; }
    void SetMethod(const std::string& value) override { _method = value; }
    void SetResource(const std::string& value) override { _res = value; }
    void SetContentStream(TZelStreamRC value) override { _content = std::move(value); }
    void SetContent(const std::string& text, const std::string& contentType) override {
        StoreContent(text, contentType);
    }
    void SetContent(const TZelJson& json) override { StoreContent(json); }

    std::shared_ptr<IZelSHTCRequest> AsReadOnly() override { return shared_from_this(); }
    std::shared_ptr<TZelStrDict> GetParamsW() override { return _params; }
    std::shared_ptr<TZelStrDictRO> GetParams() override { return _params->AsReadOnly(); }

private:
    std::shared_ptr<TZelStrDict> _params;
};

class TIZelSHTCAgnosticResponseBase : public TIZelSHTCAgnosticBase {
public:
    using TIZelSHTCAgnosticBase::TIZelSHTCAgnosticBase;
    // Reachable on the class only: no interface or stream carries it.
    const std::string& GetStatusReason() const { return _stReason; }
    void SetStatusReason(std::string value) { _stReason = std::move(value); }

protected:
    std::uint16_t _stCode = 200;
    std::string _stReason = "SHTC";
};

class TIZelSHTCResponse final : public TIZelSHTCAgnosticResponseBase,
                                public IZelSHTCOutgoingResponse,
                                public IZelSHTCResponse,
                                public std::enable_shared_from_this<TIZelSHTCResponse> {
public:
    // Status 200, reason "SHTC", no headers, empty content.
    TIZelSHTCResponse() = default;
    // The same with the given content.
    explicit TIZelSHTCResponse(TZelStreamRC content) : TIZelSHTCAgnosticResponseBase(std::move(content)) {}
    static std::shared_ptr<TIZelSHTCResponse> Create() { return std::make_shared<TIZelSHTCResponse>(); }
    // Status, headers and content of the record (or `content` when one is
    // given); the reason stays empty.
    static std::shared_ptr<TIZelSHTCResponse> Unmarshal(const Interop::TRZelSHTCResponseInterop& rec,
                                                        TZelStreamRC content = nullptr);
    // The same, then SetException.
    static std::shared_ptr<TIZelSHTCResponse> Create(const std::exception& ex);

    std::uint16_t GetStatusCode() const override { return _stCode; }
    bool IsSuccessful() const override { return _stCode >= 200 && _stCode <= 299; }
    void ExpectSuccessful() const override;
    std::shared_ptr<TZelStrDictRO> GetHeaders() override { return _headers->AsReadOnly(); }
    TZelStreamRC GetContentStream() const override { return _content; }
    std::uint64_t GetContentLength() const override { return ContentLength(); }
    TZelJsonRC GetJsonContent() const override { return JsonContent(); }
    void LogInto(Logging::IZelLogger& logger, const IZelSHTCAgnosticRequest& origin) const override;

    void SetStatusCode(std::uint16_t value) override { _stCode = value; }
    std::shared_ptr<TZelStrDict> GetHeadersW() override { return _headers; }
    void SetContentStream(TZelStreamRC value) override { _content = std::move(value); }
    void SetContent(const std::string& text, const std::string& contentType) override {
        StoreContent(text, contentType);
    }
    void SetContent(const TZelJson& json) override { StoreContent(json); }
    void SetException(const std::exception& ex) override;

    std::shared_ptr<IZelSHTCResponse> AsReadOnly() override { return shared_from_this(); }
};

// An owned, empty memory stream in its wrapper.
TZelStreamRC NewMemoryStreamRC();
// Class name as "x-shtc-error" shows it.
std::string ExceptionClassName(const std::exception& ex);

}  // namespace Zel::SHTC::Impl
