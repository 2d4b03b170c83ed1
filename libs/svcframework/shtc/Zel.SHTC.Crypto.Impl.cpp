/*
 * Implements keys as plain byte payloads, the null keys, and a suite that copies data unchanged. A
 * key's Create function first builds the object and then records its owner in _self, on which
 * TryAsPrivate and TryAsPublic depend. Encryption and decryption of the plain suite run through
 * one helper, so both refuse a non-empty key in the same way.
 */
#include "libs/svcframework/shtc/Zel.SHTC.Crypto.Impl.h"

#include <openssl/evp.h>

#include "libs/svcframework/core/Zel.IO.h"
#include "libs/svcframework/shtc/Zel.SHTC._Core.h"

namespace Zel::SHTC::Crypto::Impl {

TIZelSHTCCryptoKeyBase::TIZelSHTCCryptoKeyBase(std::vector<std::uint8_t> payload) : _payload(std::move(payload)) {
    // GetLength narrows the size to 16 bits. Without this limit a payload of 65536 bytes would
    // report length 0 and pass for a null key.
    if (_payload.size() > 65535)
        throw EZelSHTCCryptoException("Chiave crittografica troppo lunga (%d byte, massimo 65535).",
                                      {static_cast<std::int64_t>(_payload.size())});
}

std::string TIZelSHTCCryptoKeyBase::GetFingerprint() const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // SHA-256 gives 32 bytes, hence 64 hexadecimal digits. An empty payload has a digest too, so
    // null keys share one fingerprint.
    if (EVP_Digest(_payload.data(), _payload.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw EZelSHTCCryptoException("Impossibile calcolare l'impronta della chiave.");
    return Core::BytesToHex(std::span<const std::uint8_t>(digest, length));
}

bool TIZelSHTCCryptoKeyBase::TryAsPrivate(IZelSHTCCryptoPrivateKeyPtr& key) {
    // With _self unset or its owner gone, lock() yields null, so the result is false and the
    // caller's key is overwritten with null.
    key = std::dynamic_pointer_cast<IZelSHTCCryptoPrivateKey>(_self.lock());
    return key != nullptr;
}

bool TIZelSHTCCryptoKeyBase::TryAsPublic(IZelSHTCCryptoPublicKeyPtr& key) {
    key = std::dynamic_pointer_cast<IZelSHTCCryptoPublicKey>(_self.lock());
    return key != nullptr;
}

IZelSHTCCryptoPublicKeyPtr TIZelSHTCCryptoNullPublicKey::Create() {
    auto key = std::make_shared<TIZelSHTCCryptoNullPublicKey>();
    // The owner exists only after make_shared returns, so the constructor cannot set this. It is
    // weak because a strong pointer would keep the key alive forever.
    key->_self = key;
    return key;
}

IZelSHTCCryptoPrivateKeyPtr TIZelSHTCCryptoNullPrivateKey::Create() {
    auto key = std::make_shared<TIZelSHTCCryptoNullPrivateKey>();
    key->_self = key;
    return key;
}

namespace {
std::uint64_t PlainCopy(const IZelSHTCCryptoKey& key, Classes::TStream& source, Classes::TStream& target,
                        std::uint64_t maxCount) {
    // Checked before the copy, so a refused key leaves both streams untouched.
    if (key.GetLength() != 0) throw EZelSHTCCryptoPlainException("Prevista chiave nulla.");
    return IO::CopyStreamBytes(source, target, maxCount);
}
}  // namespace

std::uint64_t TIZelSHTCCryptoPlainSuite::Encrypt(const IZelSHTCCryptoKey& key, Classes::TStream& source,
                                                 Classes::TStream& target, std::uint64_t maxCount) {
    return PlainCopy(key, source, target, maxCount);
}

std::uint64_t TIZelSHTCCryptoPlainSuite::Decrypt(const IZelSHTCCryptoKey& key, Classes::TStream& source,
                                                 Classes::TStream& target, std::uint64_t maxCount) {
    return PlainCopy(key, source, target, maxCount);
}

IZelSHTCCryptoPublicKeyPtr TIZelSHTCCryptoPlainSuite::ImportPubKey(const std::vector<std::uint8_t>& payload) {
    if (!payload.empty())
        throw EZelSHTCCryptoPlainException("Specificato payload non vuoto per importazione di chiave nulla.");
    return TIZelSHTCCryptoNullPublicKey::Create();
}

}  // namespace Zel::SHTC::Crypto::Impl
