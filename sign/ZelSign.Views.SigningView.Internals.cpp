/*
 * Turns a store certificate into the record the signing window lists, builds its caption and
 * decides whether it may sign. TRCertificate::From copies the names and the serial out as text,
 * and DescribeCertificate works on those strings, looking at Instance only to spot a file whose
 * certificate is still unread. CheckCertificate reads the live Instance instead and reports a
 * refusal by throwing EUnsupportedCertificate.
 */
#include "sign/ZelSign.Views.SigningView.Internals.h"

#include <filesystem>

#include "platform/core/Format.h"
#include "platform/core/Text.h"

namespace ZelSign::Views {

TRCertificate TRCertificate::From(std::shared_ptr<TStoreCertificate> cert) {
    TRCertificate r;
    r.CertSubject = cert->SubjectRDN();
    r.CertIssuer = cert->IssuerRDN();
    static const char* hex = "0123456789ABCDEF";
    // High nibble first, so the bytes 0x0A 0x1B become "0A1B".
    for (unsigned char b : cert->SerialNumber()) {
        r.CertSerial += hex[b >> 4];
        r.CertSerial += hex[b & 15];
    }
    // Moved last, because the reads above still go through cert.
    r.Instance = std::move(cert);
    return r;
}

std::string ExtractCN(const std::string& rdn) {
    // Parts at ',' and '/', double quotes grouping; empty parts dropped.
    std::vector<std::string> parts;
    std::string cur;
    bool quoted = false;
    for (char c : rdn) {
        // The quotes stay in cur and only switch splitting off, so CN="Secondo, Bis" remains one
        // part; the outer pair is removed further down.
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == ',' || c == '/')) {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    std::string cn;
    for (const auto& part : parts) {
        const std::string p = zel::Trim(part);
        const auto eq = p.find('=');
        // The comparison is case-sensitive: "cn=minuscolo" is skipped.
        if (eq == std::string::npos || p.substr(0, eq) != "CN") continue;
        std::string v = p.substr(eq + 1);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        cn = v;
    }
    return cn;
}

std::string DescribeCertificate(const TRCertificate& cert) {
    // A protected file that keeps even its certificate encrypted is known by its name.
    if (cert.Instance && !cert.Instance->Cert)
        return std::filesystem::path(cert.Instance->File).filename().string() + " (protetto da password)";
    const std::string cn = ExtractCN(cert.CertSubject);
    if (cn.empty()) return cert.CertSubject;
    const std::string issuer = ExtractCN(cert.CertIssuer);
    if (issuer.empty()) return zel::Format("%s (%s)", {cn, cert.CertSerial});
    return zel::Format("%s (%s, %s)", {cn, issuer, cert.CertSerial});
}

void CheckCertificate(const TRCertificate& cert, const TCertificateFilters& filters) {
    const auto& c = *cert.Instance;
    // Tested before the early return below, so it applies to locked files too.
    if (!c.PrivateKeyExists()) throw EUnsupportedCertificate("Chiave privata non disponibile.");
    if (!c.Cert) return;  // checked once the password has opened the file
    if (filters.RequireNotExportable && c.PrivateKeyExtractable())
        throw EUnsupportedCertificate("Chiave privata esportabile.");
    // The message prints the raw usage bits; a certificate with digitalSignature alone shows (1).
    if (filters.RequireNoRepudiation && !(c.KeyUsage() & kuNonRepudiation))
        throw EUnsupportedCertificate(
            zel::Format("Il certificato dev'essere vincolato con non-repudiation (%d).", {c.KeyUsage()}));
    // Signing with a certificate nobody will accept helps no one.
    try {
        CheckUsable(c);
    } catch (const ESigningError& e) {
        throw EUnsupportedCertificate(e.Message());
    }
}

}  // namespace ZelSign::Views
