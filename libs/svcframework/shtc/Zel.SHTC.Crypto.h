#pragma once
// What an SHTC crypto suite and its keys are.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "libs/svcframework/core/Zel.Classes.h"

namespace Zel::SHTC::Crypto {

class IZelSHTCCryptoPrivateKey;
class IZelSHTCCryptoPublicKey;

class IZelSHTCCryptoKey {
public:
    virtual ~IZelSHTCCryptoKey() = default;
    virtual const std::vector<std::uint8_t>& GetPayload() const = 0;
    // SHA-256 of the payload, lower-case hexadecimal.
    virtual std::string GetFingerprint() const = 0;
    virtual std::uint16_t GetLength() const = 0;
    virtual bool TryAsPrivate(std::shared_ptr<IZelSHTCCryptoPrivateKey>& key) = 0;
    virtual bool TryAsPublic(std::shared_ptr<IZelSHTCCryptoPublicKey>& key) = 0;
};

class IZelSHTCCryptoPublicKey : public virtual IZelSHTCCryptoKey {};

class IZelSHTCCryptoPrivateKey : public virtual IZelSHTCCryptoKey {
public:
    virtual std::shared_ptr<IZelSHTCCryptoPublicKey> GetPublicCounterpart() const = 0;
};

using IZelSHTCCryptoKeyPtr = std::shared_ptr<IZelSHTCCryptoKey>;
using IZelSHTCCryptoPublicKeyPtr = std::shared_ptr<IZelSHTCCryptoPublicKey>;
using IZelSHTCCryptoPrivateKeyPtr = std::shared_ptr<IZelSHTCCryptoPrivateKey>;

constexpr std::uint64_t ToTheEnd = std::numeric_limits<std::uint64_t>::max();

// A suite names itself on the wire by one byte. Encrypt takes the receiver's
// public key, Decrypt the own private key; Decrypt returns the bytes written
// to the target (callers move the target back by exactly that count).
class IZelSHTCCryptoSuite {
public:
    virtual ~IZelSHTCCryptoSuite() = default;
    virtual std::uint8_t GetSuiteID() const = 0;
    virtual std::uint64_t Encrypt(const IZelSHTCCryptoKey& key, Classes::TStream& source, Classes::TStream& target,
                                  std::uint64_t maxCount) = 0;
    virtual std::uint64_t Decrypt(const IZelSHTCCryptoKey& key, Classes::TStream& source, Classes::TStream& target,
                                  std::uint64_t maxCount) = 0;
    virtual IZelSHTCCryptoPrivateKeyPtr GenerateKeys() = 0;
    virtual IZelSHTCCryptoPublicKeyPtr ImportPubKey(const std::vector<std::uint8_t>& payload) = 0;
};

using IZelSHTCCryptoSuitePtr = std::shared_ptr<IZelSHTCCryptoSuite>;

}  // namespace Zel::SHTC::Crypto
