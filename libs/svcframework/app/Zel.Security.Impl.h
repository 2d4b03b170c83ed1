#pragma once
// The process-wide certificate validator: one store of the certificates the
// system trusts (OpenSSL's default locations), loaded once, at first use, and
// released when the process ends.
#include <openssl/types.h>

namespace Zel::Security::Impl {

class TZelCertificateValidator {
public:
    // EZelException when the store cannot be made or the system's
    // certificates cannot be loaded.
    TZelCertificateValidator();
    ~TZelCertificateValidator();
    TZelCertificateValidator(const TZelCertificateValidator&) = delete;
    TZelCertificateValidator& operator=(const TZelCertificateValidator&) = delete;

    // The trusted certificates, for a verification context (X509_STORE_CTX).
    X509_STORE* GetStore() const noexcept { return _store; }

private:
    X509_STORE* _store;
};

// Made on the first call (thread-safe), kept until the process ends.
TZelCertificateValidator& GetCertificateValidator();

}  // namespace Zel::Security::Impl
