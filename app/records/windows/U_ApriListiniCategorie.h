#pragma once
// The window that gives the items of chosen categories a row in chosen price
// lists, as the customer card opens it by class name ("TFLIstiniCategorie").
#include <functional>

namespace zelvora {

class IFinestraListiniCategorie {
public:
    virtual ~IFinestraListiniCategorie() = default;
    // Every category and every list, nothing ticked.
    virtual void ApriDaOpzioni() = 0;
    // The customer's own lists only, the first ticked; `aggiorna` runs after a
    // run (the card's list reloaded).
    virtual void ApriDaClienti(int ID_CLI, std::function<void()> aggiorna) = 0;
};

}  // namespace zelvora
