#pragma once
// The sale of purchased assets through a sales document: the purchases that can
// be sold, the accounts a sale needs, the causals of its entries, and the asset
// side written once the document (and its entry) is saved: per sold purchase the
// sale movement, the entry moving its depreciation fund onto the asset account
// and the entry of its gain or loss.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// The accounting causals of the asset postings (CESPITI_CAUSALI rows 1 to 5).
struct TCausaliCespiti {
    int ID_CAUS_VENDITA = 0, ID_CAUS_GC_FONDO = 0, ID_CAUS_PLUS = 0, ID_CAUS_MINUS = 0, ID_CAUS_ELIMIN = 0;
};
// Raises std::runtime_error naming the posting whose causal is missing.
TCausaliCespiti LeggiCausaliCespiti(zel::db::Transaction& tr);

// A purchase never linked to a journal line, a document row or a sale, with its asset.
struct TCandidatoVendita {
    int ID_CES = 0, ID_IVA = 0, TIPOAMMORTAMENTO = 0;
    std::string DESCRIZIONE_CESPITE, CCO_CESPITE, CCO_CAT, CCO_CONTOAMMORTAMENTO, CCO_CONTOFONDOAMM,
        CCO_CONTOAMMANTICIPATO, CCO_CONTOFONDOAMMANT, CCO_PLUS, CCO_MINUS;
    int ID_AMM = 0;
    zel::TDateTime DATA{};
    std::string DESCRIZIONE, MATRICOLA;
    zel::Currency VARIAZIONE_IMPORTO, AMMORTIZZATO, RESIDUO, PREZZO;
    bool VENDI = false;
    zel::Currency PLU_MIN() const { return PREZZO - RESIDUO; }
};
// Every candidate, with the depreciation charged on it, its residual and the
// price proposed (the residual).
std::vector<TCandidatoVendita> CandidatiVendita(zel::db::Transaction& tr);

// Why the row cannot be sold (its empty accounts), "" when it can.
std::string ContiMancantiVendita(const TCandidatoVendita& c);

// The document names a sale may use (kinds 2, 3, 5 and 9 with a numbering in
// use), by name: key, name and the numbering's last number.
struct TNomeDocumentoVendita {
    int ID_NOMEDOC = 0;
    std::string NOMEDOC;
    int NUM = 0;
};
std::vector<TNomeDocumentoVendita> NomiDocumentoVendita(zel::db::Transaction& tr);

// The sales document once saved, with its journal entry.
struct TDocumentoVendita {
    int ID_PN = 0, NREG = 0;
    zel::TDateTime DATDOC{};
    std::string Numero;   // NUMDOC followed by ALFADOC
    std::string CLIENTE;
};
// The sold row and the document row that sold it.
struct TRigaVenduta {
    TCandidatoVendita c;
    int ID_DOCDET = 0;
};
// The asset side of the sale, all in `tr`: each purchase linked to its document
// row, its sale movement on the entry's asset line, the fund entry (always) and
// the gain or loss entry, every entry a child of the sale's.
void ScriviVenditaCespiti(zel::db::Transaction& tr, const TDocumentoVendita& doc, const std::vector<TRigaVenduta>& righe,
                          const TCausaliCespiti& causali);

}  // namespace zelvora
