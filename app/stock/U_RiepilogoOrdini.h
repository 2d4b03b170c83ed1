#pragma once
// Where an item's quantity on supplier order comes from ("Ordinato a fornitore"):
// its order lines and the receipt rows booked against them, ending with the
// balance row "SALDO"; and where its quantity on customer order comes from
// ("Ordinato da clienti"): its customer-order lines, ending the same way. Rows are given as they are shown: the balance row keeps
// its kind and balance only, the other rows show no balance.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// The item panel: codes and description, and the variant's names when the item is a variant.
struct TTestaRiepilogo {
    std::string CODA, CODN, DES, TAGLIA, COLORE, ALTRO;
    bool Variante = false;  // ID_PADRE > 0
};
// An item key that matches no item gives empty texts and no variant.
TTestaRiepilogo TestaRiepilogo(zel::db::Transaction& tr, int ID_AAA);

struct TRigaRiepilogoFornitore {
    std::string TIPO;
    zel::TDateTime DATA;  // Val 0: none
    std::optional<int> NUM;
    std::string NDOCALFA, FORNITORE;
    std::optional<zel::Currency> PREZZO, ORDINATO, RICEVUTO, SALDO;
    std::optional<int> STOP_ORDINE;
    int ID_ORD = 0, ID_CARICO = 0, ID_CARICO_DET = 0, ID_ORDFDET = 0;
    bool Saldo() const { return TIPO == "SALDO"; }
};
std::vector<TRigaRiepilogoFornitore> RiepilogoOrdineFornitore(zel::db::Transaction& tr, int ID_AAA);

// One customer-order line of the item, or the balance row (NOMEDOC "SALDO").
struct TRigaRiepilogoCliente {
    std::string NOMEDOC, CLIENTE, ALFADOC, ALFAORD, CS;
    std::optional<int> ID_DOC, NUMDOC, NUMORD, ID_DOCDET, STOP_ORDINE, ID_AAA, LINK;
    zel::TDateTime DATDOC, DATORD;  // Val 0: none
    std::optional<zel::Currency> PREZZO, ORDINATO, CONSEGNATO, SALDO;
    bool Saldo() const { return NOMEDOC == "SALDO"; }
};
std::vector<TRigaRiepilogoCliente> RiepilogoOrdineCliente(zel::db::Transaction& tr, int ID_AAA);

}  // namespace zelvora
