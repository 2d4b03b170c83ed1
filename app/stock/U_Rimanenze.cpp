/*
 * Turns the closing stock of one year into the opening stock of the next, kept as CARICO_DET rows
 * with CS 'RM' under a CARICO header. One path rebuilds everything: RimanenzeIniziali computes the
 * rows and RicaricaRimanenzeIniziali replaces the old ones. The other compares first:
 * ConfrontaAnni lists closing against opening, and SistemaRimanenze writes the differences from
 * that result. The remaining functions list, edit and value single opening rows, or compare and
 * correct them by batch. Where two transactions are passed, `precedente` is only read and `aperto`
 * takes the writes; no commit is issued here, so that is left to the caller.
 */
#include "app/stock/U_Rimanenze.h"

#include <algorithm>
#include <set>
#include <utility>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ObjComuni.h"
#include "app/stock/U_Magazzino.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;

namespace {

// Null reads as zero in both helpers, so sums over no rows and missing keys need no special case
// further on.
Currency C(const zel::db::Statement& st, int i) { return st.IsNull(i) ? Currency() : st.GetCurrency(i); }
int I(const zel::db::Statement& st, int i) { return st.IsNull(i) ? 0 : st.GetInt(i); }

// A batch with its net quantity in one warehouse.
struct TLotto {
    int ID_LOTTO;
    Currency QL;
};

// The quantity is the net of all the item's movements in that warehouse, and batches that net to
// zero or less are left out. The order by key decides which batches Dividi serves first.
std::vector<TLotto> Lotti(zel::db::Transaction& tr, int ID_AAA, int ID_M) {
    zel::db::Statement st(tr,
                          "select ID_LOTTO, sum(coalesce(QUAN, 0)) from CARICO_DET where ID_LOTTO > 0 and ID_AAA = :A "
                          "and ID_M = :M group by ID_AAA, ID_LOTTO, ID_M having sum(coalesce(QUAN, 0)) > 0 "
                          "order by ID_LOTTO");
    st.Set("A", ID_AAA);
    st.Set("M", ID_M);
    std::vector<TLotto> v;
    while (st.Next()) v.push_back({I(st, 0), C(st, 1)});
    return v;
}

// The quantity `q` of one warehouse by batch: a batch gives a row when it fits
// the rest (`finoAlResto`: up to it, otherwise only below it); the rest goes
// without batch.
void Dividi(zel::db::Transaction& tr, int ID_AAA, int ID_M, Currency q, Currency p, bool finoAlResto, bool perLotto,
            std::vector<TRigaInventario>& v) {
    // What is still to be assigned. A batch is taken only when it fits, so for a positive `q` this
    // never goes below zero and the rows pushed add up to `q`.
    Currency r = q;
    if (perLotto)
        for (const TLotto& l : Lotti(tr, ID_AAA, ID_M)) {
            // A batch that does not fit is skipped whole, never split, and later smaller ones are
            // still tried. With q 10 and batches of 6, 5 and 4: the 6 is taken, leaving 4, and the
            // 5 is skipped. The 4 is taken when `finoAlResto` is true and nothing remains;
            // otherwise it is refused and 4 goes out without batch.
            if (finoAlResto ? l.QL <= r : l.QL < r) {
                v.push_back({ID_AAA, ID_M, l.QL, p, l.ID_LOTTO});
                r -= l.QL;
            }
        }
    if (r > Currency()) v.push_back({ID_AAA, ID_M, r, p, 0});
}

}  // namespace

// For methods 1 to 3 `valore` gives the value of the whole stock, so the unit price is that value
// divided by the quantity: 100 over a stock of 3 gives 33.33 on two decimals. With another method
// the purchase price is returned as it is, without rounding.
Currency PrezzoRimanenza(int CNA_TR, int ID_AAA, Currency giacenza, Currency ACQ, const CValoreGiacenza& valore,
                         int decimali) {
    if (CNA_TR < 1 || CNA_TR > 3) return ACQ;
    // Guards the division below; an item without stock has no unit price under these methods.
    if (giacenza == Currency()) return Currency();
    return Arrotonda(valore(CNA_TR, ID_AAA) / giacenza, decimali);
}

// Each item with positive stock gives one or more rows, all at the same price, whose quantities
// add up to its GIACENZA. The split by warehouse and by batch are separate options.
std::vector<TRigaInventario> RimanenzeIniziali(zel::db::Transaction& tr, int CNA_TR, const CValoreGiacenza& valore,
                                               const CAvanzamento& avanzamento, const TOpzioniRimanenze& opz) {
    struct Articolo {
        int ID_AAA, ID_M;
        Currency G, ACQ;
    };
    // The items are read whole before the work starts, so that the progress call knows the total.
    std::vector<Articolo> articoli;
    {
        zel::db::Statement st(tr, "select ID_AAA, GIACENZA, ID_M, ACQ from AAA where D = 0 order by ID_AAA");
        while (st.Next()) articoli.push_back({I(st, 0), I(st, 2), C(st, 1), C(st, 3)});
    }
    std::vector<TRigaInventario> v;
    int fatti = 0;
    for (const Articolo& a : articoli) {
        // Called before the item is worked and also for items skipped below, so the count runs
        // from 0 to the total minus 1.
        if (avanzamento) avanzamento(fatti++, static_cast<int>(articoli.size()));
        if (a.G <= Currency()) continue;
        const Currency p = PrezzoRimanenza(CNA_TR, a.ID_AAA, a.G, a.ACQ, valore, opz.Decimali);
        std::vector<std::pair<int, Currency>> magazzini;
        Currency s;
        // When no breakdown is asked, `s` stays zero and differs from the positive stock, which
        // leads to the single-warehouse branch below.
        if (opz.PerMagazzino) {
            // Negative warehouses are left out, so their presence makes the sum disagree with the
            // item's stock. With 10 and -2 the item holds 8 but `s` is 10, and the whole 8 goes to
            // the item's own warehouse.
            zel::db::Statement st(tr, "select ID_M, GIACENZA from GIACENZA where ID_AAA = :A and GIACENZA > 0 order by ID_M, ID_GIA");
            st.Set("A", a.ID_AAA);
            while (st.Next()) {
                magazzini.emplace_back(I(st, 0), C(st, 1));
                s += C(st, 1);
            }
        }
        if (a.G != s) {
            // The figures disagree (or no breakdown asked): the whole stock in the item's own warehouse.
            Dividi(tr, a.ID_AAA, a.ID_M, a.G, p, false, opz.PerLotto, v);
        } else {
            // The breakdown agrees with the total, so each warehouse is divided on its own, and
            // here a batch may use up a warehouse's quantity exactly.
            for (const auto& [m, w] : magazzini) Dividi(tr, a.ID_AAA, m, w, p, true, opz.PerLotto, v);
        }
    }
    return v;
}

// The returned function keeps a reference to the transaction, so it must not be called after that
// transaction has ended. It runs one query per call.
CValoreGiacenza ValoriMemorizzati(zel::db::Transaction& tr) {
    return [&tr](int metodo, int ID_AAA) {
        zel::db::Statement st(tr, "select CMEDIO, LIFO, FIFO from AAA where ID_AAA = :A");
        st.Set("A", ID_AAA);
        // An unknown item or a method outside 1 to 3 gives zero, which also keeps the column index
        // below in range.
        if (!st.Next() || metodo < 1 || metodo > 3) return Currency();
        // Methods 1, 2 and 3 are columns 0, 1 and 2 of the select, so the order CMEDIO, LIFO, FIFO
        // there must not change.
        return C(st, metodo - 1);
    };
}

// Translates the user's choice into the method number used by PrezzoRimanenza: 1 leads to LIFO, 2
// to FIFO, 3 to CMEDIO. Any other choice gives 0, which means the purchase price ACQ.
int MetodoPrezzoRimanenze(int scelta) {
    switch (scelta) {
        case 1: return 2;
        case 2: return 3;
        case 3: return 1;
        default: return 0;
    }
}

namespace {

// The key of the opening-stock header, the lowest if there are several. An aggregate over no rows
// still returns one row holding null, so 0 means there is none.
int Testata(zel::db::Transaction& aperto) {
    zel::db::Statement st(aperto, "select min(ID_CARICO) from CARICO where CS = 'RM'");
    return st.Next() ? I(st, 0) : 0;
}

}  // namespace

// The caller supplies the key, either a freed one or a new one from MyDB::Pk, and must have
// checked that no header uses it.
void CreaTestataRimanenze(zel::db::Transaction& aperto, int testa, zel::TDateTime inizio) {
    zel::db::Statement st(aperto, "insert into CARICO (ID_CARICO, DATDOC, CS) values (:K, :D, 'RM')");
    st.Set("K", testa);
    st.Set("D", inizio);
    st.Execute();
}

// A row without batch is stored with ID_LOTTO 0, not null. The batch queries in this code coalesce
// null to 0 or ask for keys above 0, so both forms count as no batch.
void InserisciRigaRimanenza(zel::db::Transaction& aperto, int testa, const TRigaInventario& r) {
    zel::db::Statement st(aperto,
                          "insert into CARICO_DET (ID_CARICO, ID_AAA, QUAN, PREZZO, ID_M, CS, ID_LOTTO) "
                          "values (:K, :A, :Q, :P, :M, 'RM', :L)");
    st.Set("K", testa);
    st.Set("A", r.ID_AAA);
    st.Set("Q", r.Q);
    st.Set("P", r.P);
    st.Set("M", r.ID_M);
    st.Set("L", r.ID_LOTTO);
    st.Execute();
}

// Everything is read from the year before, then missing batches are copied, the old opening stock
// is deleted, and header and rows are written again. Failures while copying batches or inserting
// rows are collected in the result; a failure in any other step is thrown to the caller.
TEsitoRicarica RicaricaRimanenzeIniziali(zel::db::Transaction& precedente, zel::db::Transaction& aperto, int scelta,
                                         const TOpzioniRimanenze& opz, zel::TDateTime inizio,
                                         const CAvanzamento& avanzamento) {
    TEsitoRicarica esito;
    // Read the year before first: a failed read leaves the opening stock as it was.
    struct TLottoAnno {
        // Kept as raw database values so that a null in the old year is written as null in the new
        // one.
        int ID_LOTTO, ID_AAA;
        zel::db::Value LOTTO, DATA, NSERIE, ALTRO;
    };
    // Batches already in the open year are left as they are; only keys absent from this set are
    // copied.
    std::set<int> presenti;
    {
        zel::db::Statement st(aperto, "select ID_LOTTO from LOTTO");
        while (st.Next()) presenti.insert(I(st, 0));
    }
    std::vector<TLottoAnno> mancanti;
    {
        zel::db::Statement st(precedente, "select ID_LOTTO, ID_AAA, LOTTO, DATA, NSERIE, ALTRO from LOTTO order by ID_LOTTO");
        while (st.Next())
            if (!presenti.count(I(st, 0)))
                mancanti.push_back({I(st, 0), I(st, 1), st.Get(2), st.Get(3), st.Get(4), st.Get(5)});
    }
    // The empty progress callback is deliberate in effect: only the writing of the rows below is
    // reported to the caller.
    const std::vector<TRigaInventario> righe =
        RimanenzeIniziali(precedente, MetodoPrezzoRimanenze(scelta), ValoriMemorizzati(precedente), {}, opz);

    for (const TLottoAnno& l : mancanti) {
        try {
            zel::db::Statement st(aperto,
                                  "update or insert into LOTTO (ID_LOTTO, ID_AAA, LOTTO, DATA, NSERIE, ALTRO) "
                                  "values (:K, :A, :L, :D, :N, :X) matching (ID_LOTTO)");
            st.Set("K", l.ID_LOTTO);
            st.Set("A", l.ID_AAA);
            st.Set("L", l.LOTTO);
            st.Set("D", l.DATA);
            st.Set("N", l.NSERIE);
            st.Set("X", l.ALTRO);
            st.Execute();
        } catch (const std::exception& e) {
            esito.Errori.push_back(e.what());
            break;  // the batch copy ends here, the rebuild goes on
        }
    }

    // Must be read before the deletes, which remove the header; an existing key is thus reused and
    // a new one is drawn only when there was none.
    int testa = Testata(aperto);
    if (testa <= 0) testa = MyDB::Pk(aperto, "ID_CARICO");
    // Rows go before headers, because the first delete finds its rows through the headers that the
    // second one removes.
    for (const char* sql : {"delete from CARICO_DET where ID_CARICO in (select ID_CARICO from CARICO where CS = 'RM')",
                            "delete from CARICO where CS = 'RM'"}) {
        zel::db::Statement st(aperto, sql);
        st.Execute();
    }
    CreaTestataRimanenze(aperto, testa, inizio);
    const int totale = static_cast<int>(righe.size());
    for (int i = 0; i < totale; ++i) {
        const TRigaInventario& r = righe[i];
        // One failing row does not stop the others: it is noted and the loop goes on, so Righe
        // counts only the rows really inserted.
        try {
            InserisciRigaRimanenza(aperto, testa, r);
            ++esito.Righe;
        } catch (const std::exception& e) {
            // The number is the row's position in the computed list from 1, not a database key:
            // the fifth row gives "ID=5".
            esito.Errori.push_back("ID=" + std::to_string(i + 1) + "\n" + e.what());
        }
        if (avanzamento) avanzamento(i + 1, totale);
    }
    return esito;
}

// Only the outer blanks are trimmed. An empty part in the middle leaves its separator, so "VITE"
// with no size and colour "ROSSO" gives two blanks between the words.
std::string DescrizioneArticolo(const std::string& DES, const std::string& TAGLIA, const std::string& COLORE,
                                const std::string& ALTRO) {
    const std::string s = DES + " " + TAGLIA + " " + COLORE + " " + ALTRO;
    const auto a = s.find_first_not_of(' ');
    // With all four parts empty the text is blanks only, and there is no first character to cut
    // from.
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Covers negative warehouses with the stock of the others, changing the list and its order in
// place. For -5, 3 and 10 the debt starts at -5, the 3 lowers it to -2 and becomes 0, and the 10
// pays the rest and becomes 8. The total is kept unless it is negative; then every quantity ends
// at zero.
void CompensaNegative(std::vector<std::pair<int, Currency>>& quantita) {
    // Ascending order puts the negatives first, so the whole debt is known before any positive
    // quantity is touched. Smaller stocks are used up before larger ones.
    std::stable_sort(quantita.begin(), quantita.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
    // The debt still to cover, zero or negative throughout.
    Currency c;
    for (auto& [m, q] : quantita) {
        if (q <= Currency()) {
            c += q;
            q = Currency();
        } else if (q + c >= Currency()) {
            q += c;
            c = Currency();
        } else {
            c += q;
            q = Currency();
        }
    }
}

// Gives one row per item and warehouse with a closing quantity, beside what the open year holds
// for it, then the opening rows that have no closing counterpart. Nothing is changed;
// SistemaRimanenze acts on the result.
TConfrontoAnni ConfrontaAnni(zel::db::Transaction& precedente, zel::db::Transaction& aperto, int scelta, bool negativa,
                             int decimali, const CAvanzamento& avanzamento) {
    TConfrontoAnni c;
    // Starts as every item with opening stock and loses each one that gets a closing row; what
    // remains has opening stock only.
    std::set<int> senzaFinale;
    {
        zel::db::Statement st(aperto, "select distinct ID_AAA from CARICO_DET where CS = 'RM'");
        while (st.Next()) senzaFinale.insert(I(st, 0));
    }
    struct Articolo {
        int ID_AAA;
        Currency G, ACQ;
        std::string DES, CODA, CODN;
    };
    std::vector<Articolo> articoli;
    {
        // Only items with at least one movement are compared. With `negativa` the stock may be
        // negative but not zero; without it zero is admitted and negative is not.
        zel::db::Statement st(precedente,
                              std::string("select a.ID_AAA, a.GIACENZA, a.ACQ, a.DES, t.TAGLIA, c.COLORE, x.ALTRO, a.CODA, "
                                          "a.CODN from AAA a left join TAGLIE t on t.ID_TAGLIA = a.ID_TAGLIA "
                                          "left join COLORI c on c.ID_COLORI = a.ID_COLORI "
                                          "left join ALTRO x on x.ID_ALTRO = a.ID_ALTRO "
                                          "where a.D = 0 and exists (select 1 from CARICO_DET d where d.ID_AAA = a.ID_AAA) "
                                          "and ") +
                                  (negativa ? "coalesce(a.GIACENZA, 0) <> 0" : "coalesce(a.GIACENZA, 0) >= 0") +
                                  " order by a.ID_AAA");
        auto S = [&st](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
        while (st.Next())
            articoli.push_back({I(st, 0), C(st, 1), C(st, 2), DescrizioneArticolo(S(3), S(4), S(5), S(6)), S(7), S(8)});
    }
    const int metodo = MetodoPrezzoRimanenze(scelta);
    const CValoreGiacenza valore = ValoriMemorizzati(precedente);
    int fatti = 0;
    for (const Articolo& a : articoli) {
        // One price per item, worked out on its total stock and used for all its warehouses.
        const Currency p = PrezzoRimanenza(metodo, a.ID_AAA, a.G, a.ACQ, valore, decimali);
        std::vector<std::pair<int, Currency>> quantita;
        {
            zel::db::Statement st(precedente,
                                  "select ID_M, sum(GIACENZA) from GIACENZA where ID_AAA = :A group by ID_M "
                                  "having sum(GIACENZA) <> 0 order by ID_M");
            st.Set("A", a.ID_AAA);
            while (st.Next()) quantita.emplace_back(I(st, 0), C(st, 1));
        }
        // Without `negativa` deficits are absorbed by the other warehouses; with it they stay as
        // they are and are only sorted, so in both cases rows come out by ascending quantity.
        if (!negativa) CompensaNegative(quantita);
        else std::stable_sort(quantita.begin(), quantita.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
        std::set<int> magazzini;
        for (const auto& [m, q] : quantita) {
            // Warehouses emptied by the compensation get no closing row and are not put in
            // `magazzini`, so any opening stock they have is picked up by the second query below.
            if (!negativa && q <= Currency()) continue;
            senzaFinale.erase(a.ID_AAA);
            magazzini.insert(m);
            TConfrontoRimanenza r;
            r.ID = static_cast<int>(c.Righe.size()) + 1;
            r.ID_AAA = a.ID_AAA, r.DES = a.DES, r.CODA = a.CODA, r.CODN = a.CODN, r.ID_M = m;
            r.R_FINALE = q, r.P_FINALE = p;
            // The opening side may be several rows, for instance one per batch. Quantities are
            // summed, while the price is the plain average of the rows: 10 pieces at 2 and 1 piece
            // at 4 give 3. With no rows both sums are null and read as zero.
            zel::db::Statement st(aperto,
                                  "select sum(QUAN), avg(PREZZO) from CARICO_DET where CS = 'RM' and ID_AAA = :A and ID_M = :M");
            st.Set("A", a.ID_AAA);
            st.Set("M", m);
            if (st.Next()) r.R_INIZIALE = C(st, 0), r.P_INIZIALE = C(st, 1);
            r.DQ = r.R_FINALE != r.R_INIZIALE;
            r.DP = r.P_FINALE != r.P_INIZIALE;
            c.Righe.push_back(r);
        }
        // Opening rows in warehouses without closing stock are listed one by one, not summed, and
        // always flagged as different.
        zel::db::Statement st(aperto, "select ID_M, QUAN, PREZZO from CARICO_DET where CS = 'RM' and ID_AAA = :A order by ID_CARICO_DET");
        st.Set("A", a.ID_AAA);
        while (st.Next()) {
            if (magazzini.count(I(st, 0))) continue;
            TConfrontoRimanenza r;
            r.ID = static_cast<int>(c.Righe.size()) + 1;
            r.ID_AAA = a.ID_AAA, r.DES = a.DES, r.CODA = a.CODA, r.CODN = a.CODN, r.ID_M = I(st, 0);
            r.R_INIZIALE = C(st, 1), r.P_INIZIALE = C(st, 2);
            r.DQ = r.DP = true;
            c.Righe.push_back(r);
        }
        if (avanzamento) avanzamento(++fatti, static_cast<int>(articoli.size()));
    }
    // The set makes the list free of duplicates and ordered by key.
    c.SenzaFinale.assign(senzaFinale.begin(), senzaFinale.end());
    return c;
}

// `c` should come from ConfrontaAnni on the same open year with the same `negativa`: its opening
// figures decide which rows are rewritten and are not read again here.
void SistemaRimanenze(zel::db::Transaction& aperto, const TConfrontoAnni& c, bool negativa, zel::TDateTime inizio,
                      const CAvanzamento& avanzamento) {
    // The stock figures follow the rows changed here through the stock triggers,
    // even where the caller's transaction had suspended them for a bulk rebuild.
    SospendiEffettoGiacenza(aperto, false);
    for (int id : c.SenzaFinale) {
        zel::db::Statement st(aperto, "delete from CARICO_DET where CS = 'RM' and ID_AAA = :A");
        st.Set("A", id);
        st.Execute();
    }
    // Looked up once all the items without closing stock are gone; the header itself is not
    // touched by that delete.
    int testa = Testata(aperto);
    if (testa <= 0) {
        testa = MyDB::Pk(aperto, "ID_CARICO");
        CreaTestataRimanenze(aperto, testa, inizio);
    }
    {
        // Gathers all opening rows under the one header. "is distinct from" also catches rows
        // whose ID_CARICO is null, which a plain <> would miss.
        zel::db::Statement st(aperto, "update CARICO_DET set ID_CARICO = :K where CS = 'RM' and ID_CARICO is distinct from :K");
        st.Set("K", testa);
        st.Execute();
    }
    const int totale = static_cast<int>(c.Righe.size());
    int fatti = 0;
    for (const TConfrontoRimanenza& r : c.Righe) {
        // Equal figures leave the existing rows alone, with their batches. A difference in price
        // or quantity removes all opening rows of that item and warehouse, and a single row
        // without batch takes their place.
        if (r.P_FINALE != r.P_INIZIALE || r.R_FINALE != r.R_INIZIALE) {
            zel::db::Statement st(aperto, "delete from CARICO_DET where CS = 'RM' and ID_AAA = :A and ID_M = :M");
            st.Set("A", r.ID_AAA);
            st.Set("M", r.ID_M);
            st.Execute();
            // Without `negativa`, a closing quantity of zero or less makes this a plain removal.
            if (r.R_FINALE > Currency() || negativa) InserisciRigaRimanenza(aperto, testa, {r.ID_AAA, r.ID_M, r.R_FINALE, r.P_FINALE, 0});
        }
        if (avanzamento) avanzamento(++fatti, totale);
    }
}

// The inner join drops rows whose item does not exist, while the left joins keep items without
// variant names. Rows with equal descriptions follow their key, so the order is stable between
// reads.
std::vector<TRigaRimanenzaIniziale> RigheRimanenzeIniziali(zel::db::Transaction& tr) {
    zel::db::Statement st(tr,
                          "select r.ID_CARICO_DET, r.ID_AAA, a.CODA, a.CODN, a.DES, t.TAGLIA, c.COLORE, x.ALTRO, r.QUAN, "
                          "r.PREZZO, r.ID_M from CARICO_DET r join AAA a on a.ID_AAA = r.ID_AAA "
                          "left join TAGLIE t on t.ID_TAGLIA = a.ID_TAGLIA left join COLORI c on c.ID_COLORI = a.ID_COLORI "
                          "left join ALTRO x on x.ID_ALTRO = a.ID_ALTRO where r.CS = 'RM' and a.D = 0 "
                          "order by a.DES, r.ID_CARICO_DET");
    auto S = [&st](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
    std::vector<TRigaRimanenzaIniziale> v;
    while (st.Next())
        v.push_back({I(st, 0), I(st, 1), S(2), S(3), DescrizioneArticolo(S(4), S(5), S(6), S(7)), C(st, 8), C(st, 9),
                     I(st, 10)});
    return v;
}

// The price is rounded before multiplying, so the value matches the price as rounded: 3 pieces at
// 1.006 on two decimals give 3 x 1.01 = 3.03, not the 3.02 of the unrounded product.
Currency ValoreRimanenzaIniziale(Currency QUAN, Currency PREZZO, int decimali) {
    return Arrotonda(QUAN * Arrotonda(PREZZO, decimali), 2);
}

// Item, batch and header of the row stay as they were. A key that matches no row changes nothing
// and is not reported.
void AggiornaRimanenzaIniziale(zel::db::Transaction& tr, const TRigaRimanenzaIniziale& r) {
    zel::db::Statement st(tr, "update CARICO_DET set QUAN = :Q, PREZZO = :P, ID_M = :M where ID_CARICO_DET = :K");
    st.Set("Q", r.QUAN);
    st.Set("P", r.PREZZO);
    st.Set("M", r.ID_M);
    st.Set("K", r.ID_CARICO_DET);
    st.Execute();
}

// Only the row goes; the header stays even when this was its last row, and Testata will find it
// again.
void CancellaRimanenzaIniziale(zel::db::Transaction& tr, int ID_CARICO_DET) {
    zel::db::Statement st(tr, "delete from CARICO_DET where ID_CARICO_DET = :K");
    st.Set("K", ID_CARICO_DET);
    st.Execute();
}

// Closing rows are collected first, then the opening ones are merged into them by batch and
// warehouse, so the second read depends on the first being complete.
std::vector<TConfrontoLottoRimanenza> ConfrontaLottiArticolo(zel::db::Transaction& precedente,
                                                              zel::db::Transaction& aperto, int ID_AAA) {
    std::vector<TConfrontoLottoRimanenza> v;
    // The same query serves both years: the closing quantity is the sum of all movements, the
    // opening one counts only 'RM' rows. Null and 0 batches fall under key 0.
    auto leggi = [ID_AAA](zel::db::Transaction& tr, bool soloRM, const std::function<void(zel::db::Statement&)>& riga) {
        zel::db::Statement st(tr, std::string("select coalesce(r.ID_LOTTO, 0), r.ID_M, l.LOTTO, l.DATA, l.NSERIE, l.ALTRO, "
                                              "l.ID_AAA, sum(r.QUAN) from CARICO_DET r "
                                              "left join LOTTO l on l.ID_LOTTO = r.ID_LOTTO where r.ID_AAA = :A") +
                                      (soloRM ? " and r.CS = 'RM'" : "") +
                                      " group by 1, 2, 3, 4, 5, 6, 7 order by 1, 2");
        st.Set("A", ID_AAA);
        while (st.Next()) riga(st);
    };
    auto S = [](zel::db::Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
    auto riga = [&](zel::db::Statement& st) {
        TConfrontoLottoRimanenza r;
        // The number comes from the list size at this moment, so the row must be pushed before
        // another is built.
        r.ID = static_cast<int>(v.size()) + 1;
        r.ID_LOTTO = I(st, 0), r.ID_M = I(st, 1), r.LOTTO = S(st, 2), r.NSERIE = S(st, 4), r.LOTTO_ALTRO = S(st, 5);
        if (!st.IsNull(3)) r.LOTTO_DATA = st.GetDateTime(3);
        r.ID_AAA_LOTTO = I(st, 6);
        return r;
    };
    leggi(precedente, false, [&](zel::db::Statement& st) {
        TConfrontoLottoRimanenza r = riga(st);
        r.R_FINALE = C(st, 7);
        v.push_back(r);
    });
    leggi(aperto, true, [&](zel::db::Statement& st) {
        const int l = I(st, 0), m = I(st, 1);
        for (TConfrontoLottoRimanenza& r : v)
            if (r.ID_LOTTO == l && r.ID_M == m) {
                // Added rather than assigned, because several groups can reach the same row: a
                // null warehouse and warehouse 0 are separate in SQL but both read as 0.
                r.R_INIZIALE += C(st, 7);
                return;
            }
        // A batch found only in the opening stock becomes a row of its own, after the closing
        // ones.
        TConfrontoLottoRimanenza r = riga(st);
        r.R_INIZIALE = C(st, 7);
        v.push_back(r);
    });
    return v;
}

// Lists the movements behind one batch by date, then by key; ID_LOTTO 0 asks for those without
// batch.
std::vector<TMovimentoRimanenza> MovimentiLottoArticolo(zel::db::Transaction& tr, int ID_AAA, int ID_LOTTO) {
    // The first matching case wins: receipt, then sale, then production. A receipt counts only if
    // its header exists, otherwise the later cases are tried. The date expression tests in the
    // same order, so kind and date come from the same document.
    zel::db::Statement st(tr,
                          "select case when r.ID_CARICO > 0 and h.ID_CARICO is not null then 'CARICO' "
                          "when r.ID_DOCDET > 0 then 'VENDITA' "
                          "when r.ID_PRO_CA > 0 or r.ID_PRO_SCA > 0 then 'PRODUZIONE' else '' end, "
                          "case when r.ID_CARICO > 0 and h.ID_CARICO is not null then h.DATDOC "
                          "when r.ID_DOCDET > 0 then d.DATDOC else pt.DATA end, r.QUAN, r.CS "
                          "from CARICO_DET r left join CARICO h on h.ID_CARICO = r.ID_CARICO "
                          "left join DOCDET dd on dd.ID_DOCDET = r.ID_DOCDET left join DOCMAST d on d.ID_DOC = dd.ID_DOC "
                          "left join PRODUZIONE_CARICO pc on pc.ID_PRO_CA = r.ID_PRO_CA and r.ID_PRO_CA > 0 "
                          "left join PRODUZIONE_SCARICO ps on ps.ID_PRO_SCA = r.ID_PRO_SCA and r.ID_PRO_SCA > 0 "
                          "left join PRODUZIONE_TESTA pt on pt.ID_PRO = coalesce(pc.ID_PRO, ps.ID_PRO) "
                          "where r.ID_AAA = :A and coalesce(r.ID_LOTTO, 0) = :L order by 2, r.ID_CARICO_DET");
    st.Set("A", ID_AAA);
    st.Set("L", ID_LOTTO);
    std::vector<TMovimentoRimanenza> v;
    while (st.Next()) {
        TMovimentoRimanenza m{st.GetString(0), std::nullopt, C(st, 2), st.IsNull(3) ? std::string() : st.GetString(3)};
        // A movement whose document gives no date keeps an unset DATA_MOV.
        if (!st.IsNull(1)) m.DATA_MOV = st.GetDateTime(1);
        v.push_back(m);
    }
    return v;
}

// Sets the opening quantity of one batch in one warehouse by deleting its rows and inserting one,
// so repeating the call with the same figures leaves the same quantity.
void CorreggiRimanenzaLotto(zel::db::Transaction& aperto, int ID_AAA, int ID_LOTTO, int ID_M, Currency quantita,
                            zel::TDateTime inizio) {
    {
        zel::db::Statement st(aperto, "delete from CARICO_DET where CS = 'RM' and ID_AAA = :A and "
                                      "coalesce(ID_LOTTO, 0) = :L and ID_M = :M");
        st.Set("A", ID_AAA);
        st.Set("L", ID_LOTTO);
        st.Set("M", ID_M);
        st.Execute();
    }
    // Zero or less means no opening stock: the delete has done the work and no header is created
    // for it.
    if (quantita <= Currency()) return;
    int testa = Testata(aperto);
    if (testa <= 0) {
        testa = MyDB::Pk(aperto, "ID_CARICO");
        CreaTestataRimanenze(aperto, testa, inizio);
    }
    InserisciRigaRimanenza(aperto, testa, {ID_AAA, ID_M, quantita, Currency(), ID_LOTTO});
}

}  // namespace zelvora
