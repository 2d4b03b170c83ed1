#pragma once
// The SHTC byte stream: the server middleware reads requests and writes
// responses, the client middleware writes requests and reads responses.
//
// Request:  54 7C 01 <suite> <key chunks> <header chunks> <body to the end>
// Response: 54 7D 01 <suite> <key chunks> <header chunks> <body>
#include <cstddef>
#include <span>

#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Client.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.h"

namespace Zel::SHTC::Middlewares {

// Largest header (JSON, before decryption) a reader accepts; a header over it
// is refused before it is held in memory.
constexpr std::size_t MaxHeaderSize = 1024 * 1024;
// Deepest JSON nesting a header may have.
constexpr int MaxHeaderDepth = 16;

// One chunk sequence of the bytes.
void WriteChunkedBytes(std::span<const std::uint8_t> bytes, Classes::TStream& target);
// One chunk sequence into bytes; more than maxSize bytes raises
// EZelSHTCException with what names the part.
std::vector<std::uint8_t> ReadChunkedBytes(Classes::TStream& source, std::size_t maxSize, const char* what);

}  // namespace Zel::SHTC::Middlewares

namespace Zel::SHTC::Server::Impl {

class TIZelSHTCServerMiddleware final : public Core::TIZelBase, public IZelSHTCServerMiddleware {
public:
    explicit TIZelSHTCServerMiddleware(std::shared_ptr<Logging::IZelLogger> log);
    static IZelSHTCServerMiddlewarePtr Create(std::shared_ptr<Logging::IZelLogger> log) {
        return std::make_shared<TIZelSHTCServerMiddleware>(std::move(log));
    }

    std::shared_ptr<Logging::IZelLogger> GetLogger() const override { return _log; }
    std::shared_ptr<TZelCryptoConfigsRO> GetCryptoConfigs() override { return _cryptoConf->AsReadOnly(); }
    void RegisterCryptoConf(const TRZelSHTCServerCryptoConf& conf) override;
    IZelSHTCRequestPtr ReadRequest(Classes::TStream& source, Routing::TRZelSHTCUserCryptoConf& clientCrypto,
                                   TZelStreamRC outBodyStream = nullptr) override;
    IZelSHTCRequestPtr ReadNextRequest(Classes::TStream& source, const Routing::TRZelSHTCUserCryptoConf& clientCrypto,
                                       TZelStreamRC outBodyStream = nullptr) override;
    void WriteResponse(const IZelSHTCRequestPtr& originRequest, const IZelSHTCResponsePtr& response,
                       Classes::TStream& target, const Routing::TRZelSHTCUserCryptoConf& clientCrypto) override;

private:
    // Registrations are made before the server starts; lookups then only read.
    bool FindConf(std::uint8_t id, TRZelSHTCServerCryptoConf& conf);

    std::shared_ptr<Logging::IZelLogger> _log;
    std::shared_ptr<Core::IZelDict<std::uint8_t, TRZelSHTCServerCryptoConf>> _cryptoConf;
    std::shared_ptr<Core::IZelCriticalSection> _lock = Core::Impl::TIZelCriticalSection::Create();
};

}  // namespace Zel::SHTC::Server::Impl

namespace Zel::SHTC::Client::Impl {

class TIZelSHTCClientMiddleware final : public Core::TIZelBase, public IZelSHTCClientMiddleware {
public:
    TIZelSHTCClientMiddleware(std::shared_ptr<Logging::IZelLogger> log, Crypto::IZelSHTCCryptoSuitePtr cryptoSuite,
                              Crypto::IZelSHTCCryptoPrivateKeyPtr cryptoKeys)
        : _log(std::move(log)), _crypto(std::move(cryptoSuite)), _clientKeys(std::move(cryptoKeys)) {}
    static IZelSHTCClientMiddlewarePtr Create(std::shared_ptr<Logging::IZelLogger> log,
                                              Crypto::IZelSHTCCryptoSuitePtr cryptoSuite,
                                              Crypto::IZelSHTCCryptoPrivateKeyPtr cryptoKeys) {
        return std::make_shared<TIZelSHTCClientMiddleware>(std::move(log), std::move(cryptoSuite),
                                                           std::move(cryptoKeys));
    }

    Crypto::IZelSHTCCryptoSuitePtr GetCryptoSuite() const override { return _crypto; }
    Crypto::IZelSHTCCryptoPrivateKeyPtr GetCryptoClientKeys() const override { return _clientKeys; }
    void WriteRequest(const IZelSHTCRequestPtr& request, Classes::TStream& target,
                      const Crypto::IZelSHTCCryptoPublicKeyPtr& serverKey, bool writeHeader) override;
    IZelSHTCResponsePtr ReadResponse(const IZelSHTCRequestPtr& originRequest, Classes::TStream& source,
                                     Crypto::IZelSHTCCryptoPublicKeyPtr& serverKey,
                                     TZelStreamRC outBodyStream = nullptr) override;
    std::shared_ptr<Logging::IZelLogger> GetLogger() const override { return _log; }

private:
    std::shared_ptr<Logging::IZelLogger> _log;
    Crypto::IZelSHTCCryptoSuitePtr _crypto;
    Crypto::IZelSHTCCryptoPrivateKeyPtr _clientKeys;
};

}  // namespace Zel::SHTC::Client::Impl
