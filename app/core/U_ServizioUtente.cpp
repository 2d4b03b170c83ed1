#include "app/core/U_ServizioUtente.h"

#include <stdexcept>

#include "app/core/U_Eccezioni.h"

namespace zelvora {
namespace {

class TServizioNonRaggiungibile : public IServizioUtente {
public:
    void Ferma() override { throw EServizioNonDisponibile("Servizio utente non raggiungibile"); }
    void Inizializza() override { throw EServizioNonDisponibile("Servizio utente non raggiungibile"); }
    void Richiesta(const std::string&, const std::string&,
                   const std::vector<std::pair<std::string, std::string>>&) override {
        throw EServizioNonDisponibile("Servizio utente non raggiungibile");
    }
    void MostraUI() override { throw EServizioNonDisponibile("Servizio utente non raggiungibile"); }
};

}  // namespace

IServizioUtentePtr ServizioUtenteNonRaggiungibile() { return std::make_shared<TServizioNonRaggiungibile>(); }

}  // namespace zelvora
