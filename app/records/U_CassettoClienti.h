#pragma once
// The customer options' rules, apart from their window: the defaults row a new
// customer takes (CCC_DEFAULT, key 1), the customers' VAT-exemption
// declarations, and the list of documents a customer may default to.
#include <string>
#include <vector>

#include "app/records/U_Elenchi.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"

namespace zelvora {

// Row 1 of CCC_DEFAULT. Keys 0 mean none; flags are 1/0.
struct TClientiDefault {
    int ID_IVA = 0, ID_LISTINO = 0, ID_LISTINO2 = 0, ID_VAL = 0, ID_PAG = 0, ID_PAG30 = 0, ID_NOMEDOC = 0;
    std::string CODCONTO;
    int RAGGB = 0, PRINBOL = 0, ALARM = 0, ALARMPN = 0, ESCLUDI = 0, FIDO_ATTIVA = 0, FIDO_BLOCCANTE = 0;
    int PORTO = 0, TRASP = 0;
    zel::Currency FIDO_ROSSO, FIDO_GIALLO;
};
// A missing row reads as all zero.
TClientiDefault LeggiDefaultClienti(TSQLConnection& Dati);
// Updates row 1 (the row is never inserted here); throws on a database error
// and when the row is missing.
void SalvaDefaultClienti(TSQLConnection& Dati, const TClientiDefault& d);

// The documents a new customer may default to: names whose numbering has
// NUM > 0 and whose kind has DA = 1, by name; the text is the name and the
// next number ("Fattura - Prossimo n° 15").
std::vector<TVoceElenco> DocumentiDefaultClienti(TSQLConnection& Dati);

// A live customer's exemption declaration (PROTES > 0).
struct TEsenzioneCliente {
    int ID_CLI = 0;
    std::string RAG;
    TDataNull DATES;
    std::string NUMES;  // up to 5 characters
    int PROTES = 0;
};
std::vector<TEsenzioneCliente> EsenzioniClienti(TSQLConnection& Dati);
// Writes date, number and protocol of one customer; throws on a database error.
void SalvaEsenzioneCliente(TSQLConnection& Dati, const TEsenzioneCliente& e);

}  // namespace zelvora
