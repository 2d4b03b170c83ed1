#pragma once
// What the signing window lists: one record per certificate that can sign,
// its caption, and the filters that decide it.
#include <memory>
#include <string>

#include "libs/foundation/core/ZelXDK.Exceptions.h"
#include "sign/ZelSign.Certificates.h"

namespace ZelSign::Views {

struct TRCertificate {
    std::shared_ptr<TStoreCertificate> Instance;
    std::string CertSubject;
    std::string CertIssuer;
    std::string CertSerial;  // upper-case hexadecimal, two digits per byte

    static TRCertificate From(std::shared_ptr<TStoreCertificate> cert);
};

class EUnsupportedCertificate : public ZelXDK::Exceptions::EZelException {
public:
    using EZelException::EZelException;
};

// The common name of an RDN text ("CN=Mario Rossi, O=X" or "/C=IT/CN=Mario"):
// the last "CN" part, its surrounding double quotes removed; empty when none.
std::string ExtractCN(const std::string& rdn);
// "cn (issuer cn, serial)", "cn (serial)" without an issuer CN, the whole
// subject without a CN of its own; "<file> (protetto da password)" for a
// protected file whose certificate cannot be read without the password.
std::string DescribeCertificate(const TRCertificate& cert);

struct TCertificateFilters {
    bool RequireNotExportable = false;
    bool RequireNoRepudiation = true;
};
// Raises EUnsupportedCertificate when the certificate cannot be used to sign. A
// protected file's certificate not read yet passes; it is checked when unlocked.
void CheckCertificate(const TRCertificate& cert, const TCertificateFilters& filters);

}  // namespace ZelSign::Views
