#pragma once
// The journal search: the filters of the search window into the parameters of the
// company database's procedure P_PRIMANOTA (every value bound, an unused filter
// null), its rows, and the two lists behind the payment and register filters.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Value.h"

namespace zelvora {

// The filters as the window holds them: texts as typed, keys 0 (or none) when unused.
struct TFiltriRicercaPN {
    std::string NREG, NDOC, NPROT, Descrizione, CCO;
    TDataNull DATAR, DATAD;
    std::optional<int> ID_PAG, RIVA;
    int ID_CLI = 0, ID_FOR = 0, ID_CAUS = 0, ID_CONTRATTI = 0;
};

// The description filter as the procedure matches it: trimmed, every "*" made
// "%", upper case, "%" appended ("*rossi*" finds "Fattura Rossi Srl").
std::string PatternDescrizionePN(const std::string& testo);

// The procedure's thirteen parameters for `f`; a number filter that holds no
// number gets a value no entry has, so it finds nothing.
zel::db::Params ParametriRicercaPN(const TFiltriRicercaPN& f);

struct TRigaRicercaPN {
    int ID_PN = 0, NREG = 0, NPROT = 0;
    std::string CAUSALE, NDOCALFA, BANCA, DESCRIZIONE, PAGAMENTO, REGISTROIVA, NOME, CHI;
    TDataNull DATREG, DATDOC;
};

// The entries that match every filter in use, by registration number.
std::vector<TRigaRicercaPN> CercaPrimaNota(const TAmbienteRecord& amb, const TFiltriRicercaPN& f);

using TVoceLista = std::pair<int, std::string>;
// The payment terms used by entries (key > 0), by name.
std::vector<TVoceLista> PagamentiPrimaNota(const TAmbienteRecord& amb);
// The VAT registers used by entries, with their names.
std::vector<TVoceLista> RegistriPrimaNota(const TAmbienteRecord& amb);

}  // namespace zelvora
