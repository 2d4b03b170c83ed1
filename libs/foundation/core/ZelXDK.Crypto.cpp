/*
 * Turns UTF-8 text into Base64 ciphertext and back, using OpenSSL for the cipher and the digest.
 * Both directions meet in Cfb8, which has Prepara derive key and starting vector from the pass
 * phrase and then runs the cipher one way or the other. Encrypt converts to CP1252, enciphers and
 * encodes; Decrypt takes the same steps in reverse order. No state is kept between calls, and
 * failures reported by OpenSSL surface as std::runtime_error.
 */
#include "libs/foundation/core/ZelXDK.Crypto.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/core/Encoding.h"

namespace ZelXDK::Crypto {
namespace {

using Bytes = std::vector<unsigned char>;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Key material wiped when it goes out of scope.
template <std::size_t N>
struct Segreto {
    // The zero fill matters for the 24-byte key: SHA-1 writes 20 bytes, and the last 4 must remain
    // zero to give the same key on each call.
    std::array<unsigned char, N> b{};
    ~Segreto() { OPENSSL_cleanse(b.data(), b.size()); }
};

CtxPtr NuovoContesto() {
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw std::runtime_error("Cifratura: contesto non disponibile");
    return ctx;
}

// The OpenSSL calls checked here return 1 on success, so any other value is treated as a failure.
void Controlla(int ok) {
    if (ok != 1)
        throw std::runtime_error("Cifratura: errore della libreria crittografica");
}

// The 160-bit digest of the pass phrase's single-byte text is the key; the cipher
// fills it up with zero bytes to 192 bits. The starting vector is the encryption
// of a zero block under that key.
void Prepara(std::string_view frase, Segreto<24>& chiave, Segreto<16>& iv) {
    const std::string ansi = zel::Utf8ToCp1252(frase);
    SHA1(reinterpret_cast<const unsigned char*>(ansi.data()), ansi.size(), chiave.b.data());
    auto ctx = NuovoContesto();
    Controlla(EVP_EncryptInit_ex(ctx.get(), EVP_aes_192_ecb(), nullptr, chiave.b.data(), nullptr));
    // With padding off, the 16-byte block gives exactly 16 bytes, the size of iv.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    const std::array<unsigned char, 16> zero{};
    int len = 0;
    Controlla(EVP_EncryptUpdate(ctx.get(), iv.b.data(), &len, zero.data(), 16));
}

// CFB-8 works byte by byte, so the output is as long as the input and needs no padding. The
// direction flag must match the data, while key and starting vector are the same both ways.
Bytes Cfb8(const Bytes& in, std::string_view frase, bool cifra) {
    Segreto<24> chiave;
    Segreto<16> iv;
    Prepara(frase, chiave, iv);
    auto ctx = NuovoContesto();
    Controlla(EVP_CipherInit_ex(ctx.get(), EVP_aes_192_cfb8(), nullptr, chiave.b.data(), iv.b.data(), cifra ? 1 : 0));
    Bytes out(in.size() + 16);
    int len = 0, fine = 0;
    Controlla(EVP_CipherUpdate(ctx.get(), out.data(), &len, in.data(), static_cast<int>(in.size())));
    Controlla(EVP_CipherFinal_ex(ctx.get(), out.data() + len, &fine));
    out.resize(static_cast<std::size_t>(len + fine));
    return out;
}

constexpr std::string_view Alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const Bytes& b) {
    std::string out;
    out.reserve((b.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < b.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, b.size() - i);
        // Three bytes fill the low 24 bits of v, which are cut into four 6-bit indexes. The single
        // byte 0x41 gives v = 0x410000, indexes 16 and 16, then two "=": "QQ==".
        std::uint32_t v = std::uint32_t(b[i]) << 16;
        if (n > 1) v |= std::uint32_t(b[i + 1]) << 8;
        if (n > 2) v |= b[i + 2];
        out += Alfabeto[(v >> 18) & 63];
        out += Alfabeto[(v >> 12) & 63];
        out += n > 1 ? Alfabeto[(v >> 6) & 63] : '=';
        out += n > 2 ? Alfabeto[v & 63] : '=';
    }
    return out;
}

// Groups of four characters; a trailing incomplete group is ignored, "=" ends the
// group's data and a character outside the alphabet counts as zero, as the other
// programs' decoder reads them.
Bytes DaBase64(std::string_view s) {
    auto valore = [](char c) -> std::uint32_t {
        const auto p = Alfabeto.find(c);
        return p == std::string_view::npos ? 0 : static_cast<std::uint32_t>(p);
    };
    Bytes out;
    for (std::size_t i = 0; i + 4 <= s.size(); i += 4) {
        const std::uint32_t v = valore(s[i]) << 18 | valore(s[i + 1]) << 12 | valore(s[i + 2]) << 6 | valore(s[i + 3]);
        out.push_back(static_cast<unsigned char>(v >> 16));
        // Moves on to the next group instead of stopping, so data after a padded group is still
        // decoded. For "QQ==", v is 0x410000 and just the byte 0x41 is kept.
        if (s[i + 2] == '=')
            continue;
        out.push_back(static_cast<unsigned char>(v >> 8));
        if (s[i + 3] == '=')
            continue;
        out.push_back(static_cast<unsigned char>(v));
    }
    return out;
}

}  // namespace

std::string TRZel4Crypto::Encrypt(std::string_view testo) const {
    if (testo.empty())
        return {};
    const std::string ansi = zel::Utf8ToCp1252(testo);
    Bytes chiaro(ansi.begin(), ansi.end());
    const Bytes cifrato = Cfb8(chiaro, Key, true);
    OPENSSL_cleanse(chiaro.data(), chiaro.size());
    return Base64(cifrato);
}

std::string TRZel4Crypto::Decrypt(std::string_view cifrato) const {
    if (cifrato.empty())
        return {};
    const Bytes dati = DaBase64(cifrato);
    // Fewer than four characters make no complete group, so such input gives empty text without
    // reaching the cipher.
    if (dati.empty())
        return {};
    Bytes chiaro = Cfb8(dati, Key, false);
    std::string out = zel::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(chiaro.data()), chiaro.size()));
    // Must come after the conversion, which reads chiaro through a view.
    OPENSSL_cleanse(chiaro.data(), chiaro.size());
    return out;
}

}  // namespace ZelXDK::Crypto
