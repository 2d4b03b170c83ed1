/*
 * Turns a store URI into a folder of PKCS#12 files, loads their certificates and keys through
 * OpenSSL, and writes and checks CAdES envelopes. A file that opens without a password is listed
 * with whatever key it holds, while a protected one shows just its unencrypted parts until Unlock
 * reads the file again. SignCAdES needs the key in place, so for a protected file Unlock comes
 * before it and Lock after it. It writes to a temporary file, puts that through VerifyP7m and then
 * renames it to the final name.
 */
#include "sign/ZelSign.Certificates.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/ess.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/core/Text.h"

namespace ZelSign {

namespace fs = std::filesystem;

namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* s) const { X509_STORE_CTX_free(s); }
};
// Frees the stack but not the certificates in it, which stay with the TStoreCertificate that lent
// them.
struct StackFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Takes the oldest queued error, usually the one nearest the cause, and empties the queue so that
// leftovers do not turn up in a later message. With nothing queued the result is an empty string.
std::string OpenSslError() {
    unsigned long e = ERR_get_error();
    char buf[256] = {};
    if (e) ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return buf;
}

// The RFC 2253 form prints the name parts in reverse of their encoded order. Clearing
// ASN1_STRFLGS_ESC_MSB keeps accented letters readable instead of turning their bytes into hex
// escapes. The text is copied by length because a memory BIO does not end it with a zero.
std::string NameText(const X509_NAME* name) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(len));
}

// Returns the first matching value as written, with no percent-decoding; a part without "=" is
// skipped. In "?store=MY&readonly=1" the first part ends at the "&", so "store" gives "MY". A
// missing key and an empty value both give an empty string.
std::string Query(const std::string& uri, const std::string& key) {
    auto q = uri.find('?');
    if (q == std::string::npos) return {};
    std::string query = uri.substr(q + 1);
    std::size_t at = 0;
    while (at <= query.size()) {
        auto amp = query.find('&', at);
        std::string part = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        auto eq = part.find('=');
        if (eq != std::string::npos && zel::SameText(part.substr(0, eq), key)) return part.substr(eq + 1);
        if (amp == std::string::npos) break;
        at = amp + 1;
    }
    return {};
}

struct P12Free {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};
using P12Ptr = std::unique_ptr<PKCS12, P12Free>;

// An unreadable or missing file gives an empty buffer, which fails to decode, so the result is
// null just as for a file of another format. The error queue is cleared because callers judge by
// the null alone.
P12Ptr ReadP12(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string der((std::istreambuf_iterator<char>(in)), {});
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    P12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())));
    ERR_clear_error();
    return p12;
}

// The file's key, certificate and further certificates, read with `password`.
bool ParseP12(PKCS12* p12, const char* password, TStoreCertificate& c) {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    // Has to start as null: PKCS12_parse appends to a stack it is given and allocates one only for
    // null.
    STACK_OF(X509)* ca = nullptr;
    if (PKCS12_parse(p12, password, &key, &cert, &ca) != 1) {
        ERR_clear_error();
        return false;
    }
    // Ownership passes to c only after a successful parse, so a failed attempt leaves c unchanged
    // and another password can be tried on it. Success may still mean a null key or a null
    // certificate.
    c.Key.reset(key);
    if (cert) c.Cert.reset(cert);
    c.Chain.clear();
    while (ca && sk_X509_num(ca) > 0) c.Chain.emplace_back(sk_X509_shift(ca));
    // The loop has moved each certificate into Chain, so only the empty stack is left to free.
    sk_X509_free(ca);
    return true;
}

// What a protected file shows without its password: the certificates of its
// unencrypted parts, the one of the key (same local key id) first.
void ReadPlainCertificates(PKCS12* p12, TStoreCertificate& c) {
    STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
    if (!safes) {
        ERR_clear_error();
        return;
    }
    const ASN1_OCTET_STRING* keyId = nullptr;
    std::vector<std::pair<X509Ptr, const ASN1_OCTET_STRING*>> certs;
    // The local key ids point into these bags, so the bags are kept until the matching below is
    // done.
    std::vector<STACK_OF(PKCS12_SAFEBAG)*> bagSets;
    for (int i = 0; i < sk_PKCS7_num(safes); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes, i);
        if (OBJ_obj2nid(safe->type) != NID_pkcs7_data) continue;  // encrypted: needs the password
        STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7data(safe);
        if (!bags) continue;
        bagSets.push_back(bags);
        for (int j = 0; j < sk_PKCS12_SAFEBAG_num(bags); ++j) {
            const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, j);
            const ASN1_TYPE* id = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
            const ASN1_OCTET_STRING* idText = id && id->type == V_ASN1_OCTET_STRING ? id->value.octet_string : nullptr;
            const int nid = PKCS12_SAFEBAG_get_nid(bag);
            // The bag's attributes are readable even when the key inside is encrypted, which is
            // how the key's id is known without the password.
            if (nid == NID_pkcs8ShroudedKeyBag || nid == NID_keyBag) keyId = idText;
            if (nid == NID_certBag && PKCS12_SAFEBAG_get_bag_nid(bag) == NID_x509Certificate)
                if (X509* x = PKCS12_SAFEBAG_get1_cert(bag)) certs.emplace_back(X509Ptr(x), idText);
        }
    }
    for (auto& [x, id] : certs) {
        // The certificate that shares the key's id wins wherever it stands. With key id 01 and
        // certificates A (no id), B (id 01) and C, B becomes Cert, and A and C go to Chain in the
        // next loop. Without a match, the first certificate found becomes Cert.
        const bool own = keyId && id && ASN1_STRING_cmp(keyId, id) == 0;
        if (own && !c.Cert) c.Cert = std::move(x);
    }
    for (auto& [x, id] : certs) {
        // Null here is the entry already moved into Cert.
        if (!x) continue;
        if (!c.Cert)
            c.Cert = std::move(x);
        else
            c.Chain.emplace_back(std::move(x));
    }
    for (auto* bags : bagSets) sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    sk_PKCS7_pop_free(safes, PKCS7_free);
    ERR_clear_error();
}

std::unique_ptr<X509_STORE, StoreFree> TrustStore() {
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    // The system's authorities (SSL_CERT_FILE / SSL_CERT_DIR name others).
    X509_STORE_set_default_paths(store.get());
    return store;
}

}  // namespace

std::string TStoreCertificate::SubjectRDN() const { return Cert ? NameText(X509_get_subject_name(Cert.get())) : ""; }
std::string TStoreCertificate::IssuerRDN() const { return Cert ? NameText(X509_get_issuer_name(Cert.get())) : ""; }

// The bytes are the serial's magnitude, most significant first; ASN1_INTEGER keeps the sign in its
// type, not in the data.
std::vector<unsigned char> TStoreCertificate::SerialNumber() const {
    if (!Cert) return {};
    const ASN1_INTEGER* serial = X509_get0_serialNumber(Cert.get());
    return std::vector<unsigned char>(serial->data, serial->data + serial->length);
}

// Translates OpenSSL's bits one by one, since the two numberings differ: 0x80 and 0x40 (digital
// signature and non-repudiation) become 1 and 2, so 0xC0 gives 3. A zero result can also mean that
// no certificate has been read or that it has no key-usage extension.
int TStoreCertificate::KeyUsage() const {
    if (!Cert) return 0;
    const std::uint32_t ku = X509_get_key_usage(Cert.get());
    if (ku == UINT32_MAX) return 0;  // no key-usage extension
    int out = 0;
    if (ku & KU_DIGITAL_SIGNATURE) out |= kuDigitalSignature;
    if (ku & KU_NON_REPUDIATION) out |= kuNonRepudiation;
    if (ku & KU_KEY_ENCIPHERMENT) out |= kuKeyEncipherment;
    if (ku & KU_DATA_ENCIPHERMENT) out |= kuDataEncipherment;
    if (ku & KU_KEY_AGREEMENT) out |= kuKeyAgreement;
    if (ku & KU_KEY_CERT_SIGN) out |= kuKeyCertSign;
    if (ku & KU_CRL_SIGN) out |= kuCRLSign;
    if (ku & KU_ENCIPHER_ONLY) out |= kuEncipherOnly;
    if (ku & KU_DECIPHER_ONLY) out |= kuDecipherOnly;
    return out;
}

std::string TCertificateStorage::FolderOf(const std::string& uri) {
    if (uri.rfind("file://", 0) == 0) return uri.substr(7, uri.find('?') == std::string::npos ? std::string::npos
                                                                                                : uri.find('?') - 7);
    if (uri.rfind("system://", 0) != 0) throw ESigningError("Dispositivo di certificati non riconosciuto: " + uri);
    std::string store = Query(uri, "store");
    if (store.empty()) store = "MY";
    // The store name becomes one folder below the root; a slash or ".." could lead out of it.
    if (store.find('/') != std::string::npos || store.find("..") != std::string::npos)
        throw ESigningError("Dispositivo di certificati non riconosciuto: " + uri);
    const std::string who = zel::LowerCase(uri.substr(9, uri.find('@') == std::string::npos ? 0 : uri.find('@') - 9));
    if (who == "localmachine") {
        // A variable that is set but empty counts as unset, here and for XDG_DATA_HOME.
        const char* root = std::getenv("ZEL_MACHINE_CERTS");
        return (fs::path(root && *root ? root : "/etc/zelvora/certs") / store).string();
    }
    if (who != "currentuser") throw ESigningError("Dispositivo di certificati non riconosciuto: " + uri);
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    fs::path base = data && *data ? fs::path(data) : fs::path(home ? home : "/") / ".local" / "share";
    return (base / "zelvora" / "certs" / store).string();
}

// Closes first, so a bad URI or an unreadable folder leaves the storage empty and not opened.
// Files that do not decode are passed over rather than failing the whole store.
void TCertificateStorage::Open(const std::string& uri) {
    Close();
    const fs::path folder = FolderOf(uri);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        // An empty store is no error: a user may simply have no certificate yet.
        _opened = true;
        return;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string ext = zel::LowerCase(e.path().extension().string());
        if (e.is_regular_file() && (ext == ".p12" || ext == ".pfx")) files.push_back(e.path());
    }
    if (ec) throw ESigningError("Impossibile leggere il dispositivo " + folder.string() + ": " + ec.message());
    // Directory order is unspecified; sorting keeps the list, and the positions logged from it,
    // the same from one run to the next.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        P12Ptr p12 = ReadP12(f.string());
        if (!p12) continue;  // not a PKCS#12 file
        auto c = std::make_shared<TStoreCertificate>();
        c->File = f.string();
        // PKCS#12 encodes an empty password and an absent one differently, so both are tried
        // before the file counts as protected.
        if (!ParseP12(p12.get(), "", *c) && !ParseP12(p12.get(), nullptr, *c)) {
            // Protected by a password: listed, the key read when the certificate is used.
            c->PasswordProtected = true;
            // May find nothing when the certificates are encrypted too; the entry is still listed,
            // with Cert null.
            ReadPlainCertificates(p12.get(), *c);
        } else if (!c->Cert) {
            continue;  // a key without its certificate
        }
        _certs.push_back(std::move(c));
    }
    _opened = true;
}

// Does nothing for an unprotected file, whose key was read by Open.
void TStoreCertificate::Unlock(const std::string& password) {
    if (!PasswordProtected) return;
    P12Ptr p12 = ReadP12(File);
    if (!p12) throw ESigningError("Impossibile leggere il certificato " + fs::path(File).filename().string() + ".");
    // Parsed into a separate object so that a wrong password or a missing key leaves the listed
    // certificate as it was.
    TStoreCertificate read;
    if (!ParseP12(p12.get(), password.c_str(), read))
        throw EWrongPassword("Password del certificato errata.");
    if (!read.Key) throw ESigningError("Chiave privata non disponibile.");
    Key = std::move(read.Key);
    // A file that yields no certificate keeps the one found when the store was opened. Chain is
    // replaced in any case, since the full parse also covers the encrypted parts.
    if (read.Cert) Cert = std::move(read.Cert);
    Chain = std::move(read.Chain);
}

// An unprotected file keeps its key, because Unlock would not read it again. Cert and Chain
// remain, so the entry can still be described.
void TStoreCertificate::Lock() {
    if (PasswordProtected) Key.reset();
}

// Cert must not be null here; an entry whose certificate is still encrypted has to be unlocked
// first.
void CheckUsable(const TStoreCertificate& cert) {
    // X509_cmp_current_time gives -1 for a time up to now, 1 for a later one and 0 for one it
    // cannot read. Including 0 in both tests refuses a certificate with an unreadable date.
    if (X509_cmp_current_time(X509_get0_notBefore(cert.Cert.get())) >= 0)
        throw ESigningError("Il certificato non è ancora valido.");
    if (X509_cmp_current_time(X509_get0_notAfter(cert.Cert.get())) <= 0) throw ESigningError("Il certificato è scaduto.");
    auto store = TrustStore();
    // These certificates only help to build the path; being in the file does not make them trust
    // anchors.
    std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
    for (const auto& c : cert.Chain) sk_X509_push(untrusted.get(), c.get());
    // Declared last so that it is destroyed first, while the store and the stack it refers to
    // still exist.
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
    X509_STORE_CTX_init(ctx.get(), store.get(), cert.Cert.get(), untrusted.get());
    if (X509_verify_cert(ctx.get()) != 1) {
        const int err = X509_STORE_CTX_get_error(ctx.get());
        ERR_clear_error();
        throw ESigningError(std::string("Il certificato non è riconosciuto da un'autorità attendibile (") +
                            X509_verify_cert_error_string(err) + ").");
    }
}

void SignCAdES(const TStoreCertificate& cert, const std::string& input, const std::string& output) {
    if (!cert.Key) throw ESigningError("Chiave privata non disponibile.");
    BioPtr in(BIO_new_file(input.c_str(), "rb"));
    if (!in) throw ESigningError("File da firmare inesistente (" + input + ").");
    // CMS_PARTIAL keeps the structure open so that signer, certificates and attributes can be
    // added before CMS_final computes the signature. CMS_BINARY leaves line endings alone, and
    // without CMS_DETACHED the content goes into the envelope.
    const unsigned flags = CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    if (!cms) throw ESigningError("Firma non riuscita: " + OpenSslError());
    // The signer info belongs to cms and must not be freed separately.
    CMS_SignerInfo* si = CMS_add1_signer(cms.get(), cert.Cert.get(), cert.Key.get(), EVP_sha256(), flags);
    if (!si) throw ESigningError("Firma non riuscita: " + OpenSslError());
    // The add1 call takes its own reference, so Chain keeps its certificates.
    for (const auto& c : cert.Chain) CMS_add1_cert(cms.get(), c.get());
    // CAdES-BES: the signer's certificate is bound into the signed attributes.
    ESS_SIGNING_CERT_V2* sc = OSSL_ESS_signing_cert_v2_new_init(EVP_sha256(), cert.Cert.get(), nullptr, 0);
    if (!sc) throw ESigningError("Firma non riuscita: " + OpenSslError());
    unsigned char* der = nullptr;
    // With der null, the encoder allocates the buffer itself; it is freed below whether or not the
    // attribute was added.
    const int len = i2d_ESS_SIGNING_CERT_V2(sc, &der);
    ESS_SIGNING_CERT_V2_free(sc);
    // Has to happen before CMS_final, because the signature covers the signed attributes. The
    // encoded bytes are copied into the attribute.
    const int added = len > 0 ? CMS_signed_add1_attr_by_NID(si, NID_id_smime_aa_signingCertificateV2, V_ASN1_SEQUENCE, der, len) : 0;
    OPENSSL_free(der);
    if (!added) throw ESigningError("Firma non riuscita: " + OpenSslError());
    // The signing time goes in when the signer is finalised.
    if (CMS_final(cms.get(), in.get(), nullptr, flags) != 1) throw ESigningError("Firma non riuscita: " + OpenSslError());
    // Written aside first: a failure never leaves half a file at the output.
    const std::string tmp = output + ".tmp";
    {
        // The inner block closes the file, and so flushes it, before the check reads it back.
        BioPtr out(BIO_new_file(tmp.c_str(), "wb"));
        if (!out) throw ESigningError("Impossibile scrivere il file firmato (" + output + ").");
        if (i2d_CMS_bio(out.get(), cms.get()) != 1) {
            out.reset();
            std::remove(tmp.c_str());
            throw ESigningError("Firma non riuscita: " + OpenSslError());
        }
    }
    try {
        // An envelope that fails the check, also because the signer's chain is not trusted, is
        // deleted and never reaches the output name.
        VerifyP7m(tmp);
    } catch (...) {
        std::remove(tmp.c_str());
        throw;
    }
    std::error_code ec;
    // The temporary name is the output plus ".tmp", hence in the same folder, so the rename
    // replaces an existing output in one step.
    fs::rename(tmp, output, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw ESigningError("Impossibile scrivere il file firmato (" + output + ").");
    }
}

// Reads DER and holds the whole content in memory, so large files cost as much again.
std::string VerifyP7m(const std::string& path) {
    BioPtr in(BIO_new_file(path.c_str(), "rb"));
    if (!in) throw ESigningError("File firmato inesistente (" + path + ").");
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_bio(in.get(), nullptr));
    if (!cms) throw ESigningError("Il file non è una busta CAdES/PKCS#7 leggibile: " + OpenSslError());
    auto store = TrustStore();
    BioPtr out(BIO_new(BIO_s_mem()));
    // Checks the signature over the content as well as the signer's chain, using the certificates
    // inside the envelope. No separate content is passed, so a detached signature fails.
    if (CMS_verify(cms.get(), nullptr, store.get(), nullptr, out.get(), CMS_BINARY) != 1)
        throw ESigningError("Verifica della firma non riuscita: " + OpenSslError());
    char* data = nullptr;
    long len = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(len));
}

}  // namespace ZelSign
