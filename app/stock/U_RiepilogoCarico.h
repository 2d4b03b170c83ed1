#pragma once
// The movement summary's data: every stock movement row (receipts, manual
// movements, sales documents, production) through P_CARICO, newest first, with
// the filters of the window, the lists of its kind and warehouse choosers and the
// texts its filter boxes show for a chosen customer, supplier, item or batch.
// Reads only.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/U_ZelFunctionBase.h"
#include "platform/core/DateTime.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// Each filter unset means no filter on it.
struct TFiltriRiepilogoCarico {
    std::optional<int> ID_FOR{}, ID_CLI{}, ID_AAA{}, ID_LOTTO{}, ID_M{};
    std::optional<std::string> CS{}, NDOC{};
    friend bool operator==(const TFiltriRiepilogoCarico&, const TFiltriRiepilogoCarico&) = default;
};

// The document-number box: its first 19 characters; empty means no filter.
std::optional<std::string> FiltroNumeroDocumento(std::string_view testo);

// The rows of P_CARICO for the filters, newest DATDOC first, with the item's unit
// UM and the computed NUMDOC (number then letters), CF (the supplier when the row
// has no document line, else the customer), IMPONIBILE (QUAN x PREZZO on 4
// decimals) and ART (item, size, colour, other variant). With `quante` > 0 only
// the rows `dopo` + 1 to `dopo` + `quante` of that order (rows of one date by key,
// so that pages neither repeat nor skip).
zel::db::Dataset LeggiRiepilogoCarico(zel::db::Transaction& tr, const TFiltriRiepilogoCarico& f, int dopo = 0,
                                      int quante = 0);

// The kind chooser: "Tutti" (no kind) and the kinds found in CARICO_DET with their
// description, by description.
struct TTipoMovimento {
    std::string Descrizione;
    std::optional<std::string> CS;
    friend bool operator==(const TTipoMovimento&, const TTipoMovimento&) = default;
};
std::vector<TTipoMovimento> TipiMovimentoRiepilogo(zel::db::Transaction& tr);
// The warehouses found in CARICO_DET (name and id), by name.
std::vector<TVoce> MagazziniRiepilogo(zel::db::Transaction& tr);

// What the batch box shows for a chosen batch.
std::string TestoLotto(const std::string& lotto, const std::string& nserie, zel::TDateTime data,
                       const std::string& altro);
// What a filter box shows for the row chosen in its search: the item's
// description, the customer's or supplier's name, the batch's text.
enum class TFiltroScelto { Cliente, Fornitore, Articolo, Lotto };
std::string TestoFiltroScelto(zel::db::Transaction& tr, TFiltroScelto chi, int id);

}  // namespace zelvora
