/*
 * Works out item prices and percentages under two modes, markup on the purchase price or discount
 * from an official list price. CambioListino takes a single typed value, writes it to its row and
 * uses the small formulas, or RicalcolaDaListinoUfficiale, to bring the dependent values into
 * line. No state is held here: the rows belong to the caller and are changed in place, while a
 * purchase price that moves is handed back for the caller to apply.
 */
#include "app/stock/U_Prezzi.h"

#include "app/core/U_FunzioniGlobali.h"

namespace zelvora {

namespace {
const zel::Currency Cento = zel::Currency::FromInt(100);
const zel::Currency Uno = zel::Currency::FromInt(1);
}  // namespace

// With purchase 80 and price 100, markup mode gives (100 / 80 - 1) x 100 = 25, while the official
// row in discount mode gives (1 - 80 / 100) x 100 = 20.
zel::Currency PercentualeRS(TModoPrezzi modo, bool ufficiale, zel::Currency prezzo, zel::Currency acquisto,
                            zel::Currency prezzoUfficiale) {
    if (modo == TModoPrezzi::Ricarico) {
        if (acquisto.IsZero() || prezzo.IsZero()) return {};
        return (prezzo / acquisto - Uno) * Cento;
    }
    if (ufficiale) {
        if (prezzo.IsZero()) return {};
        return (Uno - acquisto / prezzo) * Cento;
    }
    if (prezzoUfficiale.IsZero() || prezzo.IsZero()) return {};
    return (Uno - prezzo / prezzoUfficiale) * Cento;
}

zel::Currency PrezzoDaRicarico(zel::Currency acquisto, zel::Currency r) {
    if (r.IsZero()) return {};
    return acquisto * (Uno + r / 100);
}

zel::Currency PrezzoDaSconto(zel::Currency ufficiale, zel::Currency s) { return ufficiale * (Uno - s / 100); }

namespace {
zel::Currency PrezzoUfficiale(const std::vector<TRigaPrezzo>& righe, int listinoUfficiale) {
    // When no row is on the official list the result is 0, the same as an official row without a
    // price.
    for (const TRigaPrezzo& r : righe)
        if (r.ID_LISTINO == listinoUfficiale) return r.LISTINO;
    return {};
}
}  // namespace

void CalcolaPercentuali(std::vector<TRigaPrezzo>& righe, TModoPrezzi modo, zel::Currency acquisto,
                        int listinoUfficiale) {
    const zel::Currency uff = PrezzoUfficiale(righe, listinoUfficiale);
    // A row without a price keeps the RS it already has instead of having it reset to 0.
    for (TRigaPrezzo& r : righe)
        if (!r.LISTINO.IsZero())
            r.RS = PercentualeRS(modo, r.ID_LISTINO == listinoUfficiale, r.LISTINO, acquisto, uff);
}

void RicalcolaListiniDaAcquisto(std::vector<TRigaPrezzo>& righe, TModoPrezzi modo, zel::Currency nuovoAcquisto,
                                int listinoUfficiale) {
    if (modo == TModoPrezzi::Ricarico) {
        for (TRigaPrezzo& r : righe) r.LISTINO = PrezzoDaRicarico(nuovoAcquisto, r.RS);
        return;
    }
    // The official row's discount absorbs the change: at price 100, a purchase price going from 80
    // to 75 moves RS from 20 to 25.
    for (TRigaPrezzo& r : righe)
        if (r.ID_LISTINO == listinoUfficiale)
            r.RS = r.LISTINO.IsZero() ? zel::Currency{} : (Uno - nuovoAcquisto / r.LISTINO) * Cento;
}

zel::Currency RicalcolaDaListinoUfficiale(std::vector<TRigaPrezzo>& righe, int listinoUfficiale,
                                          zel::Currency nuovoUfficiale, int decimali) {
    zel::Currency acquisto;
    for (TRigaPrezzo& r : righe) {
        if (r.ID_LISTINO == listinoUfficiale) {
            r.LISTINO = nuovoUfficiale;
            acquisto = Arrotonda(PrezzoDaSconto(nuovoUfficiale, r.RS), decimali);
        }
    }
    // At a new official price of 200, a row with a 10 percent discount becomes 180, while a row
    // with no discount has its price cleared to 0.
    for (TRigaPrezzo& r : righe)
        if (r.ID_LISTINO != listinoUfficiale)
            r.LISTINO = r.RS.IsZero() ? zel::Currency{} : Arrotonda(PrezzoDaSconto(nuovoUfficiale, r.RS), decimali);
    return acquisto;
}

TCambioPrezzo CambioListino(std::vector<TRigaPrezzo>& righe, std::size_t riga, TValorePrezzo campo,
                            zel::Currency valore, TModoPrezzi modo, zel::Currency acquisto, zel::Currency aliquota,
                            int listinoUfficiale, int decimali) {
    TCambioPrezzo esito;
    TRigaPrezzo& r = righe.at(riga);
    const bool ufficiale = r.ID_LISTINO == listinoUfficiale;
    // Read before any write, so it is out of date once the official price itself is typed; that
    // branch passes r.LISTINO on instead.
    const zel::Currency prezzoUfficiale = PrezzoUfficiale(righe, listinoUfficiale);
    if (campo == TValorePrezzo::Percentuale) {
        r.RS = valore;
        if (modo == TModoPrezzi::Ricarico) r.LISTINO = PrezzoDaRicarico(acquisto, valore);
        else if (ufficiale) esito.Acquisto = PrezzoDaSconto(prezzoUfficiale, valore);
        else r.LISTINO = valore.IsZero() ? zel::Currency{} : PrezzoDaSconto(prezzoUfficiale, valore);
        return esito;
    }
    if (campo == TValorePrezzo::PrezzoIvato) {
        // At a rate of 22, a typed 122 becomes 122 / 1.22 = 100. A rate of -100 would make the
        // divisor 0, so the row is then left untouched.
        const zel::Currency aliva = Uno + aliquota / 100;
        if (aliva.IsZero()) {
            esito.Avviso = "Valore aliquota iva a zero !";
            return esito;
        }
        r.LISTINO = valore / aliva;
    } else {
        r.LISTINO = valore;
    }
    if (modo == TModoPrezzi::Ricarico) {
        r.RS = PercentualeRS(modo, false, r.LISTINO, acquisto, {});
    } else if (ufficiale) {
        esito.Acquisto = RicalcolaDaListinoUfficiale(righe, listinoUfficiale, r.LISTINO, decimali);
    } else if (prezzoUfficiale.IsZero()) {
        // The typed price is already in the row at this point; only RS keeps its former value.
        esito.Avviso = "Listino ufficiale a zero !";
    } else {
        r.RS = PercentualeRS(modo, false, r.LISTINO, acquisto, prezzoUfficiale);
    }
    return esito;
}

zel::Currency PrezzoIvato(zel::Currency netto, zel::Currency aliquota, int decimali) {
    return Arrotonda(netto * (Uno + aliquota / 100), decimali);
}

zel::Currency PrezzoScontato(zel::Currency listino, std::string_view sconto) {
    // The chained discount is reduced to one percentage of four decimals first; if that is 14.5, a
    // list price of 200 gives 171.
    const zel::Currency d = Arrotonda(zel::Currency::FromDouble(ScontoComposto(sconto)), 4);
    return listino * (Uno - d / 100);
}

zel::Currency ScontoDaListino(zel::Currency listino, zel::Currency prezzo) {
    if (listino.IsZero()) return {};
    return Arrotonda((Uno - prezzo / listino) * Cento, 2);
}

}  // namespace zelvora
