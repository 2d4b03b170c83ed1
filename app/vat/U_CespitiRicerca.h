#pragma once
// The asset search: the values its filters offer, read from the assets, and the
// assets that equal every filter given (the database procedure CERCA_CESPITI).
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// One choice of a filter's list: its text and the value it puts in the search.
struct TVoceFiltroCespiti {
    std::string Testo;
    zel::db::Value Valore;
};

struct TListeRicercaCespiti {
    std::vector<TVoceFiltroCespiti> Descrizione, Categoria, Cespite, ContoAmmortamento, ContoFondoAmm,
        ContoAmmAnticipato, ContoFondoAmmAnt, Ammortamento, EntrataFunzione, AliqOrdinaria, AliqAccelerata;
};

// Every list from the assets as they are: codes that have a chart row (text
// "code - description"), distinct descriptions, dates and rates other than 0;
// the depreciation kinds 0..3 fixed.
TListeRicercaCespiti CaricaListeRicercaCespiti(zel::db::Transaction& tr);

// A filter left empty sets no condition; the others must equal the column exactly.
struct TFiltriCespiti {
    std::optional<std::string> CCO_CAT, DESCRIZIONE, CCO_CESPITE, CCO_CONTOAMMORTAMENTO, CCO_CONTOFONDOAMM,
        CCO_CONTOAMMANTICIPATO, CCO_CONTOFONDOAMMANT;
    std::optional<int> TIPOAMMORTAMENTO;
    std::optional<zel::TDateTime> ENTRATAFUNZIONE;
    std::optional<zel::Currency> ALIQORDINARIA, ALIQACCELERATA;
};

// The assets found, with the chart description of each account (CERCA_CESPITI's columns).
zel::db::Dataset CercaCespiti(zel::db::Transaction& tr, const TFiltriCespiti& f);

// The depreciation kinds the search offers, by value.
std::string TipoAmmortamentoRicerca(int tipo);

}  // namespace zelvora
