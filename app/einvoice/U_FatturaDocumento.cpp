/*
 * Adapts a function that writes the e-invoice to the builder interface used by the editor. The
 * outcome it returns becomes either the path of the file or an exception carrying the outcome's
 * message.
 */
#include "app/einvoice/U_FatturaDocumento.h"

#include <stdexcept>

#include "app/einvoice/S_FatturaPA.h"

namespace zelvora {
namespace {

class TCostruttoreFatturaPA final : public ICostruttoreFattura {
public:
    explicit TCostruttoreFatturaPA(std::function<TEsitoFE(int, const std::vector<std::string>&)> costruisci)
        : costruisci_(std::move(costruisci)) {}
    std::string Costruisci(int ID_DOC) override { return Costruisci(ID_DOC, {}); }
    std::string Costruisci(int ID_DOC, const std::vector<std::string>& allegati) override {
        if (!costruisci_) throw std::runtime_error("generatore della fattura elettronica non disponibile");
        const TEsitoFE e = costruisci_(ID_DOC, allegati);
        // An outcome marked as built but without a path also counts as a failure, so the caller
        // never receives an empty path.
        if (e.costruito && !e.percorso.empty()) return e.percorso;
        throw std::runtime_error(MessaggioEsitoFE(e));
    }

private:
    std::function<TEsitoFE(int, const std::vector<std::string>&)> costruisci_;
};

}  // namespace

ICostruttoreFatturaPtr CostruttoreFatturaPA(
    std::function<TEsitoFE(int ID_DOC, const std::vector<std::string>& allegati)> costruisci) {
    return std::make_shared<TCostruttoreFatturaPA>(std::move(costruisci));
}

}  // namespace zelvora
