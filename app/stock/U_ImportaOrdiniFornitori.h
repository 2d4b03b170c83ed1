#pragma once
// Receiving supplier orders into a goods receipt ("Importa Ordini fornitori"): the
// open orders, their lines with the quantity arriving now and its warehouse, and
// "Carica Ordine", which writes the receipt header and one row per line received
// in one transaction. The rows' trigger raises the lines' received quantity by
// exactly what was written, and the stock triggers move the stock.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "app/stock/U_Seriali.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/db/Dataset.h"

namespace zelvora {

struct TOrdineDaRicevere {
    int ID_ORD = 0;
    int NUMORD = 0;
    zel::TDateTime DAT;
    std::string FORNITORE, CLIENTE;
    int ID_FOR = 0;
};

struct TRigaDaRicevere {
    int ID_ORDFDET = 0;
    int ID_AAA = 0;
    std::string CODA, CODN, CODF, DES, SCONTO;
    zel::TDateTime DATACON;
    zel::Currency PREZZO, QUAN, RICEVUTA;
    int STOP_ORDINE = 0;
    int ID_UM = 0;
    // Working values: the quantity arriving now and its warehouse (0: the item's).
    zel::Currency RICEVO_ORA;
    int ID_M = 0;
};

// Which orders: 0 with lines to receive and not fulfilled, 1 with lines to receive, 2 all.
std::vector<TOrdineDaRicevere> OrdiniDaRicevere(zel::db::Transaction& tr, int modalita);
// Which lines of an order: 0 to receive and not fulfilled, 1 to receive, 2 all.
std::vector<TRigaDaRicevere> RigheDaRicevere(zel::db::Transaction& tr, int ID_ORD, int vmerce);
// Removes order lines without their order; returns how many.
std::uint64_t CancellaRigheOrfane(zel::db::Transaction& tr);

// "Ricevuto tutto": every line not fulfilled receives what is still open.
void RicevutoTutto(std::vector<TRigaDaRicevere>& righe);
// "Imposta magazzino": every line takes the warehouse.
void ImpostaMagazzino(std::vector<TRigaDaRicevere>& righe, int ID_M);
// "Quantità ricevuta superiore della quantità ordinata!?" when the line receives more than it ordered.
std::optional<std::string> AvvisoRicevoOra(const TRigaDaRicevere& r);
// "Esaudito" of one line, written at once.
void ImpostaEsaudito(zel::db::Transaction& tr, int ID_ORDFDET, bool esaudito);

// A line another user changed after it was read (its ordered or received quantity,
// its "Esaudito") or removed: as read, with what it receives now, and as stored
// (none: gone).
struct TConflittoRicezione {
    const TRigaDaRicevere* Letta = nullptr;
    std::optional<TRigaDaRicevere> Attuale;
    // For Correct: the received quantity the line is to reach.
    zel::Currency RicevutaCorretta;
};
// The answer to a changed line: Merge receives it as entered, Correct raises its
// received quantity to RicevutaCorretta (nothing when that is not above the stored
// one), Skip, Cancel and Refresh receive nothing on it, Abort writes nothing at all.
// A removed line receives nothing whatever the answer but Abort.
using CRiconciliaRicezione = std::function<zel::db::ReconcileAction(TConflittoRicezione&)>;

// "Carica Ordine": a receipt of kind C dated `oggi` for the order's supplier with one
// row per line receiving more than 0 (warehouse: the line's, else the item's;
// price: the line's, else the item's purchase price), the order's FLAG back to 0,
// all in one transaction. A line changed since it was read goes to `riconcilia`
// (none: the load is refused, DbError Conflict). Returns the receipt's key; 0
// (nothing written) when no line receives anything.
int CaricaOrdine(TSQLConnection& dati, const TOrdineDaRicevere& ordine, const std::vector<TRigaDaRicevere>& righe,
                 zel::TDateTime oggi, const CRiconciliaRicezione& riconcilia = {});

// "Carica Ordine" with serial numbers: the receipt header, then each line receiving
// more than 0 handed to `seriali` (the serial entry, which writes that line's rows
// and answers how many it wrote: the line is received by those only), the order's
// FLAG back to 0. Returns the receipt's key; 0 (and no receipt) when no serial
// was written.
// A line changed since it was read goes to `riconcilia` as above.
int CaricaOrdineSeriali(TSQLConnection& dati, const TOrdineDaRicevere& ordine, const std::vector<TRigaDaRicevere>& righe,
                        zel::TDateTime oggi, const std::function<int(const TConsegnaCaricoSerie&)>& seriali,
                        const CRiconciliaRicezione& riconcilia = {});

}  // namespace zelvora
