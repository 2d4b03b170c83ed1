#include "app/documents/U_FatturaDocumento.h"

#include <stdexcept>

#include "app/einvoice/S_FatturaPA.h"

namespace zelvora {
namespace {

class TCostruttoreFatturaPA final : public ICostruttoreFattura {
public:
    explicit TCostruttoreFatturaPA(std::function<std::unique_ptr<TFatturaPA>()> crea) : crea_(std::move(crea)) {}
    std::string Costruisci(int ID_DOC) override {
        std::unique_ptr<TFatturaPA> f = crea_ ? crea_() : nullptr;
        if (!f) throw std::runtime_error("generatore della fattura elettronica non disponibile");
        const TEsitoFE e = f->FatturaPA(ID_DOC, TOpzioniFE{});
        if (e.costruito && !e.percorso.empty()) return e.percorso;
        throw std::runtime_error(MessaggioEsitoFE(e));
    }

private:
    std::function<std::unique_ptr<TFatturaPA>()> crea_;
};

}  // namespace

ICostruttoreFatturaPtr CostruttoreFatturaPA(std::function<std::unique_ptr<TFatturaPA>()> crea) {
    return std::make_shared<TCostruttoreFatturaPA>(std::move(crea));
}

}  // namespace zelvora
