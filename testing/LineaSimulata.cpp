/*
 * Opens the pseudo-terminal, then polls its master side on a thread that passes incoming bytes to
 * the callback until the destructor raises a flag.
 */
#include "testing/LineaSimulata.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace zel::testing {

LineaSimulata::LineaSimulata(std::function<void(const char*, std::size_t)> ricevi) : ricevi_(std::move(ricevi)) {
    char nome[256] = {};
    termios t{};
    ::cfmakeraw(&t);
    if (::openpty(&master_, &slave_, nome, &t, nullptr) != 0) throw std::runtime_error("openpty");
    percorso_ = nome;
    // Started last, once the master descriptor is valid.
    t_ = std::thread([this] { Ciclo(); });
}

LineaSimulata::~LineaSimulata() {
    // Flag, join, close, in this order: the thread must be out of poll and read before its
    // descriptor is closed. It notices the flag within about 10 ms when idle.
    fine_ = true;
    t_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

void LineaSimulata::Ciclo() {
    while (!fine_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
        char buf[512];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        ricevi_(buf, static_cast<std::size_t>(n));
    }
}

void LineaSimulata::Scrivi(const std::string& b) { (void)!::write(master_, b.data(), b.size()); }

}  // namespace zel::testing
