#pragma once
// The item card's stock rows: one GIACENZA row per warehouse and location of an
// item, as the card lists and edits them. The quantity is the stock engine's:
// a row written here states only where the item is kept.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Currency.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

struct TGiacenzaMagazzino {
    int ID_GIA = 0;  // 0: not written yet
    int ID_M = 0;    // 0: no warehouse
    std::string UBICAZ;
    zel::Currency GIACENZA;
};

// Every GIACENZA row of the item, by warehouse and key.
std::vector<TGiacenzaMagazzino> GiacenzeArticolo(zel::db::Transaction& tr, int ID_AAA);

// Writes the row's warehouse and location: a row not in the table yet is inserted
// at 0 under its key (a fresh one when it has none), an existing one keeps its
// quantity. Returns the row's key. A location longer
// than the column throws, so nothing is cut silently.
int ScriviGiacenzaArticolo(zel::db::Transaction& tr, int ID_AAA, const TGiacenzaMagazzino& riga);

// The total stock of the item's variant children (AAA rows whose ID_PADRE is the
// item), nullopt for an item that is itself no parent candidate (ID_PADRE < 0).
std::optional<zel::Currency> GiacenzaFigli(zel::db::Transaction& tr, int ID_AAA);

// The stock values stored with the item (0 where none was computed).
struct TCostiArticolo {
    zel::Currency CMEDIO, FIFO, LIFO;
};
TCostiArticolo CostiArticolo(zel::db::Transaction& tr, int ID_AAA);

}  // namespace zelvora
