/*
 * Builds keys around a fixed payload: one base stores the bytes and answers length, fingerprint
 * and casts, while the public and private bases add the interface those casts look for. Null keys
 * should come from their Create functions, since a key constructed directly has no _self and fails
 * both casts. The plain suite uses null keys throughout, and its private key already carries the
 * public counterpart, so GenerateKeys returns a complete pair in one object.
 */
#pragma once
// Key base classes, the null keys and the plain suite (identifier 0: empty
// keys, "encryption" is a plain copy).
#include "libs/svcframework/core/Zel.Core.h"
#include "libs/svcframework/shtc/Zel.SHTC.Crypto.h"

namespace Zel::SHTC::Crypto::Impl {

// The key interface is inherited virtually here and in the public and private interfaces, so these
// getters also answer calls made through either of them.
class TIZelSHTCCryptoKeyBase : public Core::TIZelBase, public virtual IZelSHTCCryptoKey {
public:
    // A payload over 65535 bytes cannot travel: EZelSHTCCryptoException.
    explicit TIZelSHTCCryptoKeyBase(std::vector<std::uint8_t> payload);
    const std::vector<std::uint8_t>& GetPayload() const override { return _payload; }
    std::string GetFingerprint() const override;
    // The cast loses nothing, because the constructor refuses more than 65535 bytes.
    std::uint16_t GetLength() const override { return static_cast<std::uint16_t>(_payload.size()); }
    bool TryAsPrivate(IZelSHTCCryptoPrivateKeyPtr& key) override;
    bool TryAsPublic(IZelSHTCCryptoPublicKeyPtr& key) override;

    // The owning pointer of this object, set by the factories below.
    std::weak_ptr<IZelSHTCCryptoKey> _self;

private:
    // Being const, the payload keeps length and fingerprint stable, and GetPayload can return a
    // reference that stays valid as long as the key lives.
    const std::vector<std::uint8_t> _payload;
};

class TIZelSHTCCryptoPublicKeyBase : public TIZelSHTCCryptoKeyBase, public IZelSHTCCryptoPublicKey {
public:
    using TIZelSHTCCryptoKeyBase::TIZelSHTCCryptoKeyBase;
};

class TIZelSHTCCryptoPrivateKeyBase : public TIZelSHTCCryptoKeyBase, public IZelSHTCCryptoPrivateKey {
public:
    // The public key is handed in, not derived from the payload, so the caller has to pass the one
    // that matches.
    TIZelSHTCCryptoPrivateKeyBase(std::vector<std::uint8_t> payload, IZelSHTCCryptoPublicKeyPtr publicCounterpart)
        : TIZelSHTCCryptoKeyBase(std::move(payload)), _pubKey(std::move(publicCounterpart)) {}
    IZelSHTCCryptoPublicKeyPtr GetPublicCounterpart() const override { return _pubKey; }

private:
    IZelSHTCCryptoPublicKeyPtr _pubKey;
};

class TIZelSHTCCryptoNullPublicKey final : public TIZelSHTCCryptoPublicKeyBase {
public:
    TIZelSHTCCryptoNullPublicKey() : TIZelSHTCCryptoPublicKeyBase(std::vector<std::uint8_t>()) {}
    static IZelSHTCCryptoPublicKeyPtr Create();
};

class TIZelSHTCCryptoNullPrivateKey final : public TIZelSHTCCryptoPrivateKeyBase {
public:
    // The counterpart comes from its factory so that its own _self is set and its casts work.
    TIZelSHTCCryptoNullPrivateKey() : TIZelSHTCCryptoPrivateKeyBase(std::vector<std::uint8_t>(), TIZelSHTCCryptoNullPublicKey::Create()) {}
    static IZelSHTCCryptoPrivateKeyPtr Create();
};

class TIZelSHTCCryptoPlainSuite final : public Core::TIZelBase, public IZelSHTCCryptoSuite {
public:
    static IZelSHTCCryptoSuitePtr Create() { return std::make_shared<TIZelSHTCCryptoPlainSuite>(); }
    std::uint8_t GetSuiteID() const override { return 0; }
    std::uint64_t Encrypt(const IZelSHTCCryptoKey& key, Classes::TStream& source, Classes::TStream& target,
                          std::uint64_t maxCount) override;
    std::uint64_t Decrypt(const IZelSHTCCryptoKey& key, Classes::TStream& source, Classes::TStream& target,
                          std::uint64_t maxCount) override;
    IZelSHTCCryptoPrivateKeyPtr GenerateKeys() override { return TIZelSHTCCryptoNullPrivateKey::Create(); }
    IZelSHTCCryptoPublicKeyPtr ImportPubKey(const std::vector<std::uint8_t>& payload) override;
};

}  // namespace Zel::SHTC::Crypto::Impl
