#pragma once
// Start-up state of the program's modules, set up once each, in link order
// (foundation library, service framework, the program's own modules), before
// the start-up sequence; torn down in the reverse order at the end.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvora {

// The modules in the order their start-up state is established.
const std::vector<std::string_view>& OrdineInizializzazione();

// A module's initialisation and finalisation (either may be empty). Modules
// register before InizializzaModuli runs; a name outside the order is refused.
void RegistraModulo(std::string_view modulo, std::function<void()> inizializza, std::function<void()> finalizza = {});

// Runs every registered initialisation once, in order (a second call does
// nothing). The guard's destructor runs the finalisations in reverse order.
class TInizializzazione {
public:
    TInizializzazione();
    ~TInizializzazione();
    TInizializzazione(const TInizializzazione&) = delete;
    TInizializzazione& operator=(const TInizializzazione&) = delete;
    // The modules initialised, in order.
    const std::vector<std::string>& Eseguiti() const { return eseguiti_; }

private:
    std::vector<std::string> eseguiti_;
};

}  // namespace zelvora
