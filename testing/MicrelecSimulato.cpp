/*
 * Parses the incoming serial bytes into checksummed frames, records them and sends back scripted
 * answers. Ricevi runs for each chunk from the line and feeds the byte log, the ACK count and the
 * request list, all guarded by m_. The waiting methods sleep on cv_ until those counts are
 * reached, and Rispondi swaps the answering function under the same lock.
 */
#include "testing/MicrelecSimulato.h"

#include <cstdint>

namespace zel::testing {

namespace {
// The sum wraps at 256 before the remainder by 100: "AAAA" adds up to 260, wraps to 4 and gives
// "04".
std::string Somma(const std::string& dati) {
    std::uint8_t s = 0;
    for (const char c : dati) s = static_cast<std::uint8_t>(s + static_cast<std::uint8_t>(c));
    const int r = s % 100;
    return std::string(1, static_cast<char>('0' + r / 10)) + static_cast<char>('0' + r % 10);
}
}  // namespace

std::string MicrelecSimulato::Frame(const std::string& dati) { return "\x02" + dati + Somma(dati) + "\x03"; }

MicrelecSimulato::MicrelecSimulato() = default;

MicrelecSimulato::~MicrelecSimulato() = default;

void MicrelecSimulato::Ricevi(const char* buf, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const char c = buf[i];
        std::string richiesta;
        std::function<std::string(const std::string&)> risposta;
        {
            std::lock_guard<std::mutex> l(m_);
            ricevuto_ += c;
            if (c == '\x06') ++ack_;
            // An STX inside a frame drops what was gathered and starts again; bytes outside a
            // frame are only logged, with ACKs counted too.
            if (c == '\x02') {
                inFrame_ = true;
                frame_.clear();
            } else if (c == '\x03' && inFrame_) {
                inFrame_ = false;
                // The size test keeps the subtraction from wrapping below zero on frames shorter
                // than the checksum.
                if (frame_.size() >= 2 && Somma(frame_.substr(0, frame_.size() - 2)) == frame_.substr(frame_.size() - 2)) {
                    richiesta = frame_.substr(0, frame_.size() - 2);
                    richieste_.push_back(richiesta);
                    risposta = risposta_;
                }
            } else if (inFrame_) {
                frame_ += c;
            }
            cv_.notify_all();
        }
        // Called with m_ released, so the function may itself use Richieste or Rispondi without
        // deadlock. A valid frame with no data is recorded but gets no answer.
        if (!richiesta.empty() && risposta) {
            const std::string r = risposta(richiesta);
            if (!r.empty()) Scrivi(Frame(r));
        }
    }
}

std::vector<std::string> MicrelecSimulato::Richieste() {
    std::lock_guard<std::mutex> l(m_);
    return richieste_;
}
std::string MicrelecSimulato::Ricevuto() {
    std::lock_guard<std::mutex> l(m_);
    return ricevuto_;
}
int MicrelecSimulato::Ack() {
    std::lock_guard<std::mutex> l(m_);
    return ack_;
}
bool MicrelecSimulato::AttendiRichieste(std::size_t quante, std::chrono::milliseconds attesa) {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, attesa, [&] { return richieste_.size() >= quante; });
}
bool MicrelecSimulato::AttendiAck(int quanti, std::chrono::milliseconds attesa) {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, attesa, [&] { return ack_ >= quanti; });
}
void MicrelecSimulato::Rispondi(std::function<std::string(const std::string&)> f) {
    std::lock_guard<std::mutex> l(m_);
    risposta_ = std::move(f);
}
void MicrelecSimulato::Scrivi(const std::string& b) { linea_.Scrivi(b); }

}  // namespace zel::testing
