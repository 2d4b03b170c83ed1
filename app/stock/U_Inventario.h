#pragma once
// The inventory: the active items with their stock and its values, the
// recomputation of the stored FIFO, LIFO and average-cost values, and the
// load-by-load breakdown of one of them.
#include <functional>
#include <string>
#include <vector>

#include "app/core/U_ZelFunctionBase.h"
#include "app/stock/U_Rimanenze.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}  // namespace zel::db

namespace zelvora {

class TSQLConnection;

// The list's query: items not removed, with stock > 0 only unless `tutte`.
std::string SqlInventario(bool tutte);
// "Ultimo prezzo": purchase price x stock, to the cent.
zel::Currency TotaleInventario(zel::Currency ACQ, zel::Currency giacenza);

struct TMetodiValore {
    bool FIFO = false, LIFO = false, CostoMedio = false;
    bool Nessuno() const { return !FIFO && !LIFO && !CostoMedio; }
};

// Zeroes the chosen stored values, then values again every item not removed
// that has movements and positive stock, all in one unit of work: a failure
// leaves every value as it was and is shown. A walk stopped at the row limit is
// shown for its item. Nothing at all when no method is chosen.
void CalcolaValori(TSQLConnection& dati, const TMetodiValore& metodi, const CAvanzamento& avanzamento,
                   const CAvviso& avviso);

enum class TMetodoScomposizione { LIFO, FIFO, CostoMedio };

struct TRigaScomposizione {
    zel::TDateTime DATDOC;
    zel::Currency PREZZO, QUAN, Rimanenza, Valore;
};
struct TScomposizione {
    std::vector<TRigaScomposizione> Righe;
    // Average cost only: quantity and value of all loads, their average price, the stock valued at it.
    zel::Currency SommaQ, SommaValore, PrezzoMedio, CostoMedio;
};

// How the value of `giacenza` of item ID_AAA is made up, load by load.
TScomposizione Scomponi(zel::db::Transaction& tr, int ID_AAA, zel::Currency giacenza, TMetodoScomposizione m);

}  // namespace zelvora
