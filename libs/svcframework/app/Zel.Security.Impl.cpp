/*
 * Builds the process's one OpenSSL certificate store and turns OpenSSL failures into
 * EZelException.
 */
#include "libs/svcframework/app/Zel.Security.Impl.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include <string>

#include "libs/svcframework/core/Zel.Core.h"

namespace Zel::Security::Impl {

namespace {

[[noreturn]] void RaiseOpenSslError(const char* what) {
    char buffer[256] = "";
    // Reports the oldest queued error; the rest are dropped so that they cannot be mistaken for a
    // later failure.
    ERR_error_string_n(ERR_get_error(), buffer, sizeof buffer);
    ERR_clear_error();
    throw Core::EZelException(std::string(what) + ": " + buffer);
}

}  // namespace

TZelCertificateValidator::TZelCertificateValidator() : _store(X509_STORE_new()) {
    if (!_store) RaiseOpenSslError("X509_STORE_new");
    if (X509_STORE_set_default_paths(_store) != 1) {
        // A constructor that throws gets no destructor call, so the store is freed here.
        X509_STORE_free(_store);
        RaiseOpenSslError("X509_STORE_set_default_paths");
    }
}

TZelCertificateValidator::~TZelCertificateValidator() { X509_STORE_free(_store); }

TZelCertificateValidator& GetCertificateValidator() {
    // If construction raises, the next call tries again.
    static TZelCertificateValidator validator;
    return validator;
}

}  // namespace Zel::Security::Impl
