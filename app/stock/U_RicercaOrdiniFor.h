#pragma once
// The supplier order search ("Cerca ordini fornitori"): orders by number, date,
// customer, supplier, item and receipt state. "Da ricevere" lists the orders with
// at least one line not fully received, "Ricevuti" those with at least one line
// fully received, so an order received in part is under both.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

enum class TTipoOrdineFor { Tutti = 0, DaRicevere = 1, Ricevuti = 2 };

struct TFiltriOrdiniFor {
    std::optional<int> NUMORD;
    std::optional<zel::TDateTime> DAT;
    int ID_CLI = 0, ID_FOR = 0, ID_AAA = 0;  // 0: no filter
    TTipoOrdineFor Tipo = TTipoOrdineFor::Tutti;
};

struct TOrdineForTrovato {
    int ID_ORD = 0;
    std::string NOMEDOC;
    int NUMORD = 0;
    zel::TDateTime DAT;
    int ID_NOMEDOC = 0;
    std::string CLIENTE, FORNITORE;
};

// The orders matching every filter set, latest first.
std::vector<TOrdineForTrovato> CercaOrdiniFor(zel::db::Transaction& tr, const TFiltriOrdiniFor& f);
// The choices of the number and date filters, highest first.
std::vector<int> NumeriOrdiniFor(zel::db::Transaction& tr);
std::vector<zel::TDateTime> DateOrdiniFor(zel::db::Transaction& tr);

}  // namespace zelvora
