/*
 * Builds the inventory query, recomputes the stored FIFO, LIFO and average-cost values, and breaks
 * one item's value down load by load. CalcolaValori opens its own unit of work, reads through
 * ValoriArticoli and writes through AggiornaValori, while Scomponi only reads, inside the caller's
 * transaction. The breakdown comes from the loads as they are at the call, not from the stored
 * columns, so the two can differ until the values are recomputed.
 */
#include "app/stock/U_Inventario.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ObjComuni.h"
#include "app/stock/U_Magazzino.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;

// The language test sits in the join, not in the where, so an item without a category description
// still appears. A null stock fails the "> 0" test and drops out with the zero and negative ones.
std::string SqlInventario(bool tutte) {
    return std::string(
               "select a.ID_AAA, a.ID_PADRE, a.CODA, a.CODN, a.DES, a.ACQ, a.LIFO, a.FIFO, a.CMEDIO, a.GIACENZA, a.D, "
               "c.D_BREVE, t.TAGLIA, k.COLORE, x.ALTRO, u.UM from AAA a "
               "left join TAGLIE t on t.ID_TAGLIA = a.ID_TAGLIA left join COLORI k on k.ID_COLORI = a.ID_COLORI "
               "left join ALTRO x on x.ID_ALTRO = a.ID_ALTRO "
               "left join CAT_DES c on c.ID_CAT = a.ID_CAT and c.ID_LING = 0 "
               "left join UM u on u.ID_UM = a.ID_UM where a.D = 0") +
           (tutte ? "" : " and a.GIACENZA > 0") + " order by a.DES, a.ID_AAA";
}

// Rounding comes after the product: 1.2345 x 3 = 3.7035 gives 3.70.
Currency TotaleInventario(Currency ACQ, Currency giacenza) { return Arrotonda(ACQ * giacenza, 2); }

void CalcolaValori(TSQLConnection& dati, const TMetodiValore& metodi, const CAvanzamento& avanzamento,
                   const CAvviso& avviso) {
    if (metodi.Nessuno()) return;
    auto dillo = [&avviso](const std::string& t) {
        if (avviso) avviso(t);
    };
    // One unit of work for the run: the loads of every item read at once and the
    // values stored together, where an item at a time cost a read and a commit each.
    // Each item is written once, with its value or the 0 of the items not valued.
    std::vector<TValoriArticolo> valori;
    try {
        UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
            valori = ValoriArticoli(tr, true);
            const int totale = static_cast<int>(valori.size());
            for (int n = 0; n < totale; ++n) {
                if (avanzamento) avanzamento(n + 1, totale);
                const TValoriArticolo& x = valori[static_cast<std::size_t>(n)];
                // Warnings follow the chosen methods only and do not stop the run; the item's
                // value is still passed on to be stored.
                if (metodi.LIFO && x.LifoInLoop) dillo(AvvisoStratiInLoop(false, x.ID_AAA));
                if (metodi.FIFO && x.FifoInLoop) dillo(AvvisoStratiInLoop(true, x.ID_AAA));
            }
            AggiornaValori(tr, valori, metodi.FIFO, metodi.LIFO, metodi.CostoMedio);
        });
    } catch (const std::exception& e) {
        // The failure ends here: the caller gets a message through avviso, not an exception.
        dillo(std::string("Errore nel calcolo dei valori delle rimanenze, nessun valore aggiornato\n") + e.what());
    }
}

TScomposizione Scomponi(zel::db::Transaction& tr, int ID_AAA, Currency giacenza, TMetodoScomposizione m) {
    TScomposizione s;
    const bool fifo = m == TMetodoScomposizione::FIFO;
    const std::vector<TCaricoDatato> carichi = CarichiValutazione(tr, ID_AAA, fifo ? kOrdineFIFO : kOrdineLIFO);
    if (m == TMetodoScomposizione::CostoMedio) {
        for (const TCaricoDatato& c : carichi) {
            s.Righe.push_back({c.DATDOC, c.S.PREZZO, c.S.QUAN, {}, c.S.PREZZO * c.S.QUAN});
            s.SommaQ += c.S.QUAN;
            s.SommaValore += s.Righe.back().Valore;
        }
        // No loads, or quantities that cancel out, give a zero price instead of a division by
        // zero. Loads of 10 at 2 and 30 at 4 give 140 / 40 = 3.5, so a stock of 12 is worth 42.
        s.PrezzoMedio = s.SommaQ.IsZero() ? Currency() : s.SommaValore / s.SommaQ;
        s.CostoMedio = giacenza * s.PrezzoMedio;
        return s;
    }
    std::vector<TStrato> strati;
    // Same order as carichi, because the remainders are matched back to their loads by index.
    for (const TCaricoDatato& c : carichi) strati.push_back(c.S);
    // The walk of the stored value: the rows beyond the stock keep 0.
    const std::vector<Currency> r = RimanenzeStrati(giacenza, strati);
    for (std::size_t i = 0; i < carichi.size(); ++i) {
        const Currency q = i < r.size() ? r[i] : Currency();
        s.Righe.push_back({carichi[i].DATDOC, carichi[i].S.PREZZO, carichi[i].S.QUAN, q, carichi[i].S.PREZZO * q});
        // Here the sum covers only the remaining quantities, not whole loads as in the
        // average-cost branch: remainders of 10 at 5 and 5 at 4 give 70.
        s.SommaValore += s.Righe.back().Valore;
    }
    return s;
}

}  // namespace zelvora
