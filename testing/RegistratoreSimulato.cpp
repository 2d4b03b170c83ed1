/*
 * Logs the bytes a program sends to the simulated register and, in Syn mode, acknowledges each
 * non-empty line. Ricevi holds m_ for a whole chunk, then wakes AttendiFine, which tests the end
 * of the log.
 */
#include "testing/RegistratoreSimulato.h"

namespace zel::testing {

RegistratoreSimulato::RegistratoreSimulato(Modo modo) : modo_(modo) {}

RegistratoreSimulato::~RegistratoreSimulato() = default;

void RegistratoreSimulato::Ricevi(const char* buf, std::size_t n) {
    std::lock_guard<std::mutex> l(m_);
    for (std::size_t i = 0; i < n; ++i) {
        ricevuto_ += buf[i];
        if (modo_ != Modo::Syn) continue;
        if (buf[i] == '\r' || buf[i] == '\n') {
            // Empty lines get no answer, so a command ended by CR LF yields one SYN.
            if (!riga_.empty()) linea_.Scrivi("SYN\r");
            riga_.clear();
        } else {
            riga_ += buf[i];
        }
    }
    cv_.notify_all();
}

std::string RegistratoreSimulato::Ricevuto() {
    std::lock_guard<std::mutex> l(m_);
    return ricevuto_;
}

bool RegistratoreSimulato::AttendiFine(const std::string& fine, std::chrono::milliseconds attesa) {
    std::unique_lock<std::mutex> l(m_);
    // Tested between chunks: an ending followed by more bytes in the same chunk goes unseen.
    return cv_.wait_for(l, attesa, [&] {
        return ricevuto_.size() >= fine.size() &&
               ricevuto_.compare(ricevuto_.size() - fine.size(), fine.size(), fine) == 0;
    });
}

void RegistratoreSimulato::Pronto() { linea_.Scrivi("SYN\r"); }
void RegistratoreSimulato::Xoff() { linea_.Scrivi("\x13"); }
void RegistratoreSimulato::Xon() { linea_.Scrivi("\x11"); }

}  // namespace zel::testing
