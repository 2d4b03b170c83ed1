/*
 * Counts a cash drawer by denomination, keeps the counts on disk, and hashes and checks operators'
 * passwords. The order of TagliEuro ties the counting together: position i of a count's N holds
 * the pieces of TagliEuro[i], and the same order gives the CSV columns and the INI keys. The
 * password functions share one stored format, which HashPasswordOperatore writes and
 * VerificaPasswordOperatore takes apart again.
 */
#include "app/pos/U_OperatoreCassa.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/ini/IniFile.h"

namespace zelvora {

const std::array<TTaglioEuro, 15> TagliEuro = {{
    {50000, "500", "500euro.png"}, {20000, "200", "200euro.png"}, {10000, "100", "100euro.png"},
    {5000, "50", "50euro.png"},    {2000, "20", "20euro.png"},    {1000, "10", "10euro.png"},
    {500, "5", "5euro.png"},       {200, "2", "2euro.png"},       {100, "1", "1euro.png"},
    {50, "50c", "50cent.png"},     {20, "20c", "20cent.png"},     {10, "10c", "10cent.png"},
    {5, "5c", "5cent.png"},        {2, "2c", "2cent.png"},        {1, "1c", "1cent.png"},
}};

namespace {
// An index into TagliEuro, so it must move if denominations are added or reordered.
constexpr std::size_t kPrimaMoneta = 7;  // "2": the coins go to the INI file
constexpr const char* kSezione = "Cassa";
}  // namespace

// Sums in 64-bit whole cents and divides once at the end: one 500 note and one 50c coin give
// 50050, then 500.50.
zel::Currency TConteggioCassa::Totale() const {
    std::int64_t cent = 0;
    for (std::size_t i = 0; i < N.size(); ++i) cent += static_cast<std::int64_t>(N[i]) * TagliEuro[i].Centesimi;
    return zel::Currency::FromInt(cent) / 100;
}

std::string NumeroSemplice(zel::Currency v) {
    std::string s = v.ToString();
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

void AccodaConteggio(const std::string& file, zel::TDateTime quando, const TConteggioCassa& c) {
    // Tested before the stream opens, because opening in append mode creates the file and the
    // header line would then never be written.
    const bool nuovo = !std::filesystem::exists(file);
    std::ofstream out(file, std::ios::app | std::ios::binary);
    if (!out) throw std::runtime_error(file + ": " + std::strerror(errno));
    if (nuovo) {
        out << "Data";
        for (const TTaglioEuro& t : TagliEuro) out << ';' << t.Chiave;
        out << ";Totale\r\n";
    }
    out << zel::DateToStr(quando) << ' ' << zel::TimeToStr(quando);
    for (int n : c.N) out << ';' << n;
    out << ';' << NumeroSemplice(c.Totale()) << "\r\n";
    // Pushes the buffer out so that a failed write, such as on a full disk, shows in the stream
    // state tested next.
    out.flush();
    if (!out) throw std::runtime_error(file + ": " + std::strerror(errno));
}

TConteggioCassa LeggiMonete(const std::string& file) {
    TConteggioCassa c;
    if (!std::filesystem::exists(file)) return c;
    const zel::ini::TIniFile ini(file);
    for (std::size_t i = kPrimaMoneta; i < TagliEuro.size(); ++i) c.N[i] = ini.ReadInteger(kSezione, TagliEuro[i].Chiave, 0);
    return c;
}

void ScriviMonete(const std::string& file, const TConteggioCassa& c) {
    zel::ini::TIniFile ini(file);
    for (std::size_t i = kPrimaMoneta; i < TagliEuro.size(); ++i) ini.WriteInteger(kSezione, TagliEuro[i].Chiave, c.N[i]);
}

namespace {
constexpr const char* kPrefisso = "$p5$";
// The count is not part of the stored string, so changing it makes the hashes already stored fail
// to verify.
constexpr int kIterazioni = 100000;
// Both lengths are multiples of 3. EVP_DecodeBlock counts padding as decoded bytes, so padded text
// would fail the length test in VerificaPasswordOperatore.
constexpr std::size_t kSale = 12, kHash = 21;  // base64 without padding: 16 and 28 characters

std::string Base64(const unsigned char* d, std::size_t n) {
    // One byte more than the text, for the NUL that EVP_EncodeBlock writes; the resize then drops
    // it.
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    const int k = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), d, static_cast<int>(n));
    out.resize(static_cast<std::size_t>(k));
    return out;
}

std::vector<unsigned char> DaBase64(const std::string& s) {
    std::vector<unsigned char> out(3 * s.size() / 4 + 1);
    const int k = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    if (k < 0) return {};
    out.resize(static_cast<std::size_t>(k));
    return out;
}

std::vector<unsigned char> Deriva(const std::string& password, const unsigned char* sale, std::size_t n) {
    std::vector<unsigned char> h(kHash);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), sale, static_cast<int>(n), kIterazioni,
                          EVP_sha256(), static_cast<int>(h.size()), h.data()) != 1)
        throw std::runtime_error("Impossibile calcolare l'impronta della password");
    return h;
}
}  // namespace

// Draws a new salt at each call, so hashing the same password twice gives different strings:
// compare through VerificaPasswordOperatore, not by equality.
std::string HashPasswordOperatore(const std::string& password) {
    unsigned char sale[kSale];
    if (RAND_bytes(sale, sizeof sale) != 1) throw std::runtime_error("Impossibile generare il sale della password");
    const std::vector<unsigned char> h = Deriva(password, sale, sizeof sale);
    return kPrefisso + Base64(sale, sizeof sale) + "$" + Base64(h.data(), h.size());
}

// An empty value counts as neither clear nor hashed, and VerificaPasswordOperatore refuses it.
bool PasswordOperatoreInChiaro(const std::string& memorizzata) {
    return !memorizzata.empty() && memorizzata.rfind(kPrefisso, 0) != 0;
}

bool VerificaPasswordOperatore(const std::string& memorizzata, const std::string& digitata) {
    if (PasswordOperatoreInChiaro(memorizzata))
        return memorizzata.size() == digitata.size() &&
               CRYPTO_memcmp(memorizzata.data(), digitata.data(), digitata.size()) == 0;
    if (memorizzata.empty()) return false;
    const std::string corpo = memorizzata.substr(std::string(kPrefisso).size());
    const std::size_t d = corpo.find('$');
    if (d == std::string::npos) return false;
    const std::vector<unsigned char> sale = DaBase64(corpo.substr(0, d)), atteso = DaBase64(corpo.substr(d + 1));
    // Also catches text that did not decode, which comes back empty, and ensures that the
    // comparison below has kHash bytes to read.
    if (sale.size() != kSale || atteso.size() != kHash) return false;
    const std::vector<unsigned char> h = Deriva(digitata, sale.data(), sale.size());
    return CRYPTO_memcmp(h.data(), atteso.data(), kHash) == 0;
}

}  // namespace zelvora
