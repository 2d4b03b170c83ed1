/*
 * Builds the display names and VAT numbers of supplier and customer from the model's raw fields,
 * trimming each part on every call.
 */
#include "app/einvoice/U_ObjFatturaElettronicaXML.h"

#include "platform/core/Text.h"

namespace zelvora {

namespace {
using zel::Trim;
// A denomination made of blanks counts as absent, so surname and name are used instead.
std::string Nome(const std::string& den, const std::string& cognome, const std::string& nome) {
    if (!Trim(den).empty()) return Trim(den);
    return Trim(cognome) + " " + Trim(nome);
}
}  // namespace

std::string TFeXML::Fornitore_fornitore() const {
    return Nome(Fornitore_denominazione, Fornitore_cognome, Fornitore_nome);
}
// "IT" and "0123" give "IT  0123".
std::string TFeXML::Fornitore_piva() const { return Trim(Fornitore_idPaese) + "  " + Trim(Fornitore_idCodice); }
std::string TFeXML::Cliente_cliente() const { return Nome(cliente_denominazione, cliente_cognome, cliente_nome); }
std::string TFeXML::Cliente_piva() const { return Trim(cliente_idPaese) + "  " + Trim(cliente_idCodice); }

}  // namespace zelvora
