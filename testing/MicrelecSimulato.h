#pragma once
// A Micrelec Edipos register of our own on a pseudo-terminal pair: the program
// opens the slave side (Percorso()) as its serial line. Every request arrives as
// ENQ, STX, data, two checksum digits, ETX; the register checks the checksum and
// answers the data through `Risposta` (data without checksum, framed here), or
// sends nothing when Risposta gives an empty text. Raw bytes (NAK, a bad frame)
// go out through Scrivi. The register works on a thread of its own.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "testing/LineaSimulata.h"

namespace zel::testing {

class MicrelecSimulato {
public:
    MicrelecSimulato();
    ~MicrelecSimulato();
    MicrelecSimulato(const MicrelecSimulato&) = delete;
    MicrelecSimulato& operator=(const MicrelecSimulato&) = delete;

    const std::string& Percorso() const { return linea_.Percorso(); }
    // How the register answers a request's data; called on the register's thread.
    void Rispondi(std::function<std::string(const std::string& richiesta)> f);
    // The data of every well-framed request so far, and every byte received.
    std::vector<std::string> Richieste();
    std::string Ricevuto();
    int Ack();
    // Waits until `quante` requests have arrived (false when `attesa` passes first).
    bool AttendiRichieste(std::size_t quante, std::chrono::milliseconds attesa = std::chrono::seconds(5));
    // Waits until `quanti` ACKs have arrived.
    bool AttendiAck(int quanti, std::chrono::milliseconds attesa = std::chrono::seconds(5));
    void Scrivi(const std::string& byte);
    // A whole answer frame for `dati`, with its right checksum.
    static std::string Frame(const std::string& dati);

private:
    void Ricevi(const char* buf, std::size_t n);
    std::string ricevuto_, frame_;
    bool inFrame_ = false;
    std::vector<std::string> richieste_;
    std::function<std::string(const std::string&)> risposta_;
    int ack_ = 0;
    std::mutex m_;
    std::condition_variable cv_;
    LineaSimulata linea_{[this](const char* buf, std::size_t n) { Ricevi(buf, n); }};
};

}  // namespace zel::testing
