#pragma once
// Certificate stores of the signing program and the CAdES signature.
//
// A store is a folder of PKCS#12 files (.p12, .pfx) named by a URI:
//   system://currentuser@localhost/?store=MY   $XDG_DATA_HOME/zelvora/certs/MY (~/.local/share/...)
//   system://localmachine@localhost/?store=MY  <machine store root>/MY (/etc/zelvora/certs by default)
//   file:///a/folder                           that folder
// A file without a password, or with an empty one, gives its certificate and key.
// A file protected by a password is listed too: its key (and, when the file
// encrypts them, its certificates) are read only with the password, which the
// user types each time the certificate is used and which is never kept.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "libs/foundation/core/ZelXDK.Exceptions.h"

namespace ZelSign {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Key usage bits as the store reports them.
enum TKeyUsage : int {
    kuDigitalSignature = 1,
    kuNonRepudiation = 2,
    kuKeyEncipherment = 4,
    kuDataEncipherment = 8,
    kuKeyAgreement = 16,
    kuKeyCertSign = 32,
    kuCRLSign = 64,
    kuEncipherOnly = 128,
    kuDecipherOnly = 256,
};

class TStoreCertificate {
public:
    X509Ptr Cert;                 // null for a protected file that encrypts it, until unlocked
    PkeyPtr Key;                  // null when the file gave no private key, or while locked
    std::vector<X509Ptr> Chain;   // further certificates of the file
    std::string File;
    bool PasswordProtected = false;

    // Texts of a certificate not read yet are empty; its serial too.
    std::string SubjectRDN() const;
    std::string IssuerRDN() const;
    std::vector<unsigned char> SerialNumber() const;
    // A protected file holds its key behind the password.
    bool PrivateKeyExists() const { return Key != nullptr || PasswordProtected; }
    // A key that lives in a file can always be copied out of it.
    bool PrivateKeyExtractable() const { return PrivateKeyExists(); }
    int KeyUsage() const;

    // Reads the key and certificates of a protected file with its password;
    // raises EWrongPassword when the password does not open the file.
    void Unlock(const std::string& password);
    // Forgets the key read by Unlock.
    void Lock();
};

class TCertificateStorage {
public:
    // Raises when the URI names no store or its folder cannot be read.
    void Open(const std::string& uri);
    void Close() { _certs.clear(); _opened = false; }
    bool Opened() const { return _opened; }
    const std::vector<std::shared_ptr<TStoreCertificate>>& Certificates() const { return _certs; }
    // The folder a URI names.
    static std::string FolderOf(const std::string& uri);

private:
    bool _opened = false;
    std::vector<std::shared_ptr<TStoreCertificate>> _certs;
};

class ESigningError : public ZelXDK::Exceptions::EZelException {
public:
    using EZelException::EZelException;
};

class EWrongPassword : public ESigningError {
public:
    using ESigningError::ESigningError;
};

// Refuses (ESigningError, Italian text) a certificate outside its validity
// period or whose chain does not lead to a trusted authority of the system
// (the chain may use the file's own intermediate certificates).
void CheckUsable(const TStoreCertificate& cert);

// Writes an enveloping CAdES-BES signature (DER, content included, SHA-256,
// signing time and signing-certificate-v2 attributes, signer certificate
// included) of input into output, then verifies what it wrote.
void SignCAdES(const TStoreCertificate& cert, const std::string& input, const std::string& output);

// Checks a .p7m against the system's trust store; returns the content.
std::string VerifyP7m(const std::string& path);

}  // namespace ZelSign
