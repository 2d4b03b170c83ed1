#include "testing/RegistratoreSimulato.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace zel::testing {

RegistratoreSimulato::RegistratoreSimulato(Modo modo) : modo_(modo) {
    char nome[256] = {};
    termios t{};
    ::cfmakeraw(&t);
    if (::openpty(&master_, &slave_, nome, &t, nullptr) != 0) throw std::runtime_error("openpty");
    percorso_ = nome;
    // The slave stays open here too, so the line survives the program closing and reopening it.
    t_ = std::thread([this] { Ciclo(); });
}

RegistratoreSimulato::~RegistratoreSimulato() {
    {
        std::lock_guard<std::mutex> l(m_);
        fine_ = true;
    }
    t_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

void RegistratoreSimulato::Ciclo() {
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
        std::lock_guard<std::mutex> l(m_);
        for (ssize_t i = 0; i < n; ++i) {
            ricevuto_ += buf[i];
            if (modo_ != Modo::Syn) continue;
            if (buf[i] == '\r' || buf[i] == '\n') {
                if (!riga_.empty()) (void)!::write(master_, "SYN\r", 4);
                riga_.clear();
            } else {
                riga_ += buf[i];
            }
        }
        cv_.notify_all();
    }
}

std::string RegistratoreSimulato::Ricevuto() {
    std::lock_guard<std::mutex> l(m_);
    return ricevuto_;
}

bool RegistratoreSimulato::AttendiFine(const std::string& fine, std::chrono::milliseconds attesa) {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, attesa, [&] {
        return ricevuto_.size() >= fine.size() &&
               ricevuto_.compare(ricevuto_.size() - fine.size(), fine.size(), fine) == 0;
    });
}

void RegistratoreSimulato::Pronto() { (void)!::write(master_, "SYN\r", 4); }
void RegistratoreSimulato::Xoff() { (void)!::write(master_, "\x13", 1); }
void RegistratoreSimulato::Xon() { (void)!::write(master_, "\x11", 1); }

}  // namespace zel::testing
