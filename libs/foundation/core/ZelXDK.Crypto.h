#pragma once
// The text cipher shared with the other programs: AES-192 in CFB-8 over the
// single-byte (CP1252) form of the text, keyed by the SHA-1 of the key text
// (zero-filled to 192 bits), the starting vector being the encryption of a zero
// block; the enciphered form is Base64. Same key and text, same output.
#include <string>
#include <string_view>

namespace ZelXDK::Crypto {

struct TRZel4Crypto {
    std::string Key;  // UTF-8; taken as CP1252 bytes

    explicit TRZel4Crypto(std::string key) : Key(std::move(key)) {}
    // Empty text gives empty text.
    std::string Encrypt(std::string_view text) const;
    // Groups of four Base64 characters; a trailing incomplete group is ignored,
    // "=" ends its group's data, a character outside the alphabet counts as zero.
    // A wrong key yields garbage, never an error.
    std::string Decrypt(std::string_view ctext) const;
};

}  // namespace ZelXDK::Crypto
