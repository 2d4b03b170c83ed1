#pragma once
// SHTC requests and responses as handlers and senders see them, and the
// response-or-exception record of asynchronous callers.
#include <exception>
#include <memory>

#include "libs/svcframework/shtc/Zel.SHTC._Core.h"

namespace Zel::SHTC {

class IZelSHTCRequest : public virtual IZelSHTCAgnosticRequest {
public:
    virtual std::shared_ptr<TZelStrDictRO> GetParams() = 0;
};

class IZelSHTCOutgoingRequest : public IZelSHTCAgnosticOutgoingRequest {
public:
    // The same object, read-only; nothing is copied.
    virtual std::shared_ptr<IZelSHTCRequest> AsReadOnly() = 0;
    virtual std::shared_ptr<TZelStrDict> GetParamsW() = 0;
};

class IZelSHTCResponse : public virtual IZelSHTCAgnosticResponse {};

class IZelSHTCOutgoingResponse : public IZelSHTCAgnosticOutgoingResponse {
public:
    virtual std::shared_ptr<IZelSHTCResponse> AsReadOnly() = 0;
};

using IZelSHTCRequestPtr = std::shared_ptr<IZelSHTCRequest>;
using IZelSHTCResponsePtr = std::shared_ptr<IZelSHTCResponse>;
using IZelSHTCOutgoingResponsePtr = std::shared_ptr<IZelSHTCOutgoingResponse>;

// A response or the exception that took its place; at most one is set.
struct TRZelSHTCResponse {
    IZelSHTCResponsePtr _rsp;
    std::exception_ptr _ex;

    TRZelSHTCResponse() = default;
    // Implicit, as the record converts from either.
    TRZelSHTCResponse(IZelSHTCResponsePtr rsp) : _rsp(std::move(rsp)) {}  // NOLINT
    TRZelSHTCResponse(std::exception_ptr ex) : _ex(std::move(ex)) {}     // NOLINT
    static TRZelSHTCResponse Create(IZelSHTCResponsePtr rsp) { return TRZelSHTCResponse(std::move(rsp)); }
    static TRZelSHTCResponse Create(std::exception_ptr ex) { return TRZelSHTCResponse(std::move(ex)); }

    bool TryGetResponse(IZelSHTCResponsePtr& rsp) const {
        rsp = _rsp;
        return _rsp != nullptr;
    }
    // The held exception, or "Risposta SHTC non pervenuta" when neither is held.
    IZelSHTCResponsePtr GetResponse() const;
    operator IZelSHTCResponsePtr() const { return GetResponse(); }  // NOLINT
};

}  // namespace Zel::SHTC
