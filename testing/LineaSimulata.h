#pragma once
// The serial line a simulated device sits on: a raw pseudo-terminal pair whose slave
// side (Percorso()) the program opens as its serial line. A thread of its own reads
// the master side and hands each chunk read to `ricevi`, until the line is destroyed.
// The slave stays open here too, so the line survives the program closing and
// reopening it. Declare it after what `ricevi` uses, so it stops first.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace zel::testing {

class LineaSimulata {
public:
    explicit LineaSimulata(std::function<void(const char* byte, std::size_t n)> ricevi);
    ~LineaSimulata();
    LineaSimulata(const LineaSimulata&) = delete;
    LineaSimulata& operator=(const LineaSimulata&) = delete;

    const std::string& Percorso() const { return percorso_; }
    // Raw bytes to the program (from any thread).
    void Scrivi(const std::string& byte);

private:
    void Ciclo();
    int master_ = -1, slave_ = -1;
    std::string percorso_;
    std::function<void(const char*, std::size_t)> ricevi_;
    std::atomic<bool> fine_{false};
    std::thread t_;
};

}  // namespace zel::testing
