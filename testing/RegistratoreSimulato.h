#pragma once
// A fiscal cash register of our own on a pseudo-terminal pair: the program opens
// the slave side (Percorso()) as its serial line; the register reads and answers
// on the master side, on a thread of its own, with the bytes a real one uses.
//
// Modes: Cattura only records what arrives (the XON/XOFF printer dialect, which
// the register never answers); Syn answers every CR-terminated command with
// "SYN" CR, as the serial driver library's registers do when ready, and Pronto()
// announces a register that has just come on line.
// Xoff()/Xon() send the flow-control characters that hold and release the line.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "testing/LineaSimulata.h"

namespace zel::testing {

class RegistratoreSimulato {
public:
    enum class Modo { Cattura, Syn };
    explicit RegistratoreSimulato(Modo modo = Modo::Cattura);
    ~RegistratoreSimulato();
    RegistratoreSimulato(const RegistratoreSimulato&) = delete;
    RegistratoreSimulato& operator=(const RegistratoreSimulato&) = delete;

    const std::string& Percorso() const { return linea_.Percorso(); }
    // Every byte received so far.
    std::string Ricevuto();
    // Waits until the bytes so far end with `fine` (true) or `attesa` passes (false).
    bool AttendiFine(const std::string& fine, std::chrono::milliseconds attesa = std::chrono::seconds(5));
    void Pronto();
    void Xoff();
    void Xon();

private:
    void Ricevi(const char* buf, std::size_t n);
    Modo modo_;
    std::string ricevuto_, riga_;
    std::mutex m_;
    std::condition_variable cv_;
    LineaSimulata linea_{[this](const char* buf, std::size_t n) { Ricevi(buf, n); }};
};

}  // namespace zel::testing
