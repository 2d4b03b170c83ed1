#include "testing/MicrelecSimulato.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace zel::testing {

namespace {
std::string Somma(const std::string& dati) {
    std::uint8_t s = 0;
    for (const char c : dati) s = static_cast<std::uint8_t>(s + static_cast<std::uint8_t>(c));
    const int r = s % 100;
    return std::string(1, static_cast<char>('0' + r / 10)) + static_cast<char>('0' + r % 10);
}
}  // namespace

std::string MicrelecSimulato::Frame(const std::string& dati) { return "\x02" + dati + Somma(dati) + "\x03"; }

MicrelecSimulato::MicrelecSimulato() {
    char nome[256] = {};
    termios t{};
    ::cfmakeraw(&t);
    if (::openpty(&master_, &slave_, nome, &t, nullptr) != 0) throw std::runtime_error("openpty");
    percorso_ = nome;
    t_ = std::thread([this] { Ciclo(); });
}

MicrelecSimulato::~MicrelecSimulato() {
    {
        std::lock_guard<std::mutex> l(m_);
        fine_ = true;
    }
    t_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

void MicrelecSimulato::Ciclo() {
    for (;;) {
        {
            std::lock_guard<std::mutex> l(m_);
            if (fine_) return;
        }
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
        char buf[512];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[i];
            std::string richiesta;
            std::function<std::string(const std::string&)> risposta;
            {
                std::lock_guard<std::mutex> l(m_);
                ricevuto_ += c;
                if (c == '\x06') ++ack_;
                if (c == '\x02') {
                    inFrame_ = true;
                    frame_.clear();
                } else if (c == '\x03' && inFrame_) {
                    inFrame_ = false;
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
            if (!richiesta.empty() && risposta) {
                const std::string r = risposta(richiesta);
                if (!r.empty()) Scrivi(Frame(r));
            }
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
void MicrelecSimulato::Scrivi(const std::string& b) { (void)!::write(master_, b.data(), b.size()); }

}  // namespace zel::testing
