#pragma once
// The pricing rules of items: the percentage shown beside a list price (markup
// on the purchase price, or discount from the official list), list prices
// re-derived when the purchase price or the official price changes, VAT-inclusive
// prices, and a receipt row's price from list price and chained discount. Pure
// functions over fixed-point amounts: no division is ever made by a zero price.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Currency.h"

namespace zelvora {

enum class TModoPrezzi { Ricarico = 0, Sconto = 1 };

// One price row of an item as the rules see it.
struct TRigaPrezzo {
    int ID_LISTINO = 0;
    zel::Currency LISTINO;  // net price
    zel::Currency RS;       // markup or discount percentage, 4 decimals
};

// The percentage of a row: markup (p / acq - 1) x 100; the official row in
// discount mode (1 - acq / p) x 100; other rows (1 - p / official) x 100.
// 0 whenever an operand is 0.
zel::Currency PercentualeRS(TModoPrezzi modo, bool ufficiale, zel::Currency prezzo, zel::Currency acquisto,
                            zel::Currency prezzoUfficiale);

// A price from a markup r on the purchase price (0 when r is 0).
zel::Currency PrezzoDaRicarico(zel::Currency acquisto, zel::Currency r);
// A price (or the purchase price) from a discount s on the official price.
zel::Currency PrezzoDaSconto(zel::Currency ufficiale, zel::Currency s);

// Fills each row's RS from its price (the display values).
void CalcolaPercentuali(std::vector<TRigaPrezzo>& righe, TModoPrezzi modo, zel::Currency acquisto,
                        int listinoUfficiale);

// A new purchase price. Markup mode: every row keeps its markup (a row without
// markup loses its price). Discount mode: no price changes, only the official
// row's RS follows.
void RicalcolaListiniDaAcquisto(std::vector<TRigaPrezzo>& righe, TModoPrezzi modo, zel::Currency nuovoAcquisto,
                                int listinoUfficiale);

// Discount mode, a new official price: returns the purchase price at the official
// row's discount and re-derives every other row from its own discount.
zel::Currency RicalcolaDaListinoUfficiale(std::vector<TRigaPrezzo>& righe, int listinoUfficiale,
                                          zel::Currency nuovoUfficiale, int decimali);

// What the user typed in one price row of the item card.
enum class TValorePrezzo { Prezzo, PrezzoIvato, Percentuale };
struct TCambioPrezzo {
    std::optional<zel::Currency> Acquisto;  // the item's purchase price, when the change moves it
    std::string Avviso;                     // a warning: the row keeps its other values
};
// Row `riga` takes `valore` as its net price, its VAT-inclusive price (`aliquota` in
// percent; the net price follows at four decimals) or its percentage, and its other
// values follow. Markup mode: a price gives the row its markup, a markup its price
// (none without markup). Discount mode: a new official price re-derives the purchase
// price and every other row from their discounts (RicalcolaDaListinoUfficiale); the
// official row's discount moves the purchase price only; another row's price gives its
// discount from the official price ("Listino ufficiale a zero !" without one), its
// discount its price.
TCambioPrezzo CambioListino(std::vector<TRigaPrezzo>& righe, std::size_t riga, TValorePrezzo campo,
                            zel::Currency valore, TModoPrezzi modo, zel::Currency acquisto, zel::Currency aliquota,
                            int listinoUfficiale, int decimali);

// VAT-inclusive price rounded to the amount decimals.
zel::Currency PrezzoIvato(zel::Currency netto, zel::Currency aliquota, int decimali);

// A receipt row: price = list x (1 - chained discount / 100) to 4 decimals.
zel::Currency PrezzoScontato(zel::Currency listino, std::string_view sconto);
// The discount of a purchase price from a list price, 2 decimals; 0 when the list
// price is 0.
zel::Currency ScontoDaListino(zel::Currency listino, zel::Currency prezzo);

}  // namespace zelvora
