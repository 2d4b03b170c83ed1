/*
 * Turns the goods to reorder into supplier orders. Apri reads the suppliers, Articoli loads a
 * supplier's items at the first request, Scegli ticks a supplier with its items, and Genera writes
 * at most one order per ticked supplier through TOrdineFornitore. The vectors fornitori_,
 * articoli_ and letti_ share the supplier's position as index, and scelti_ holds such positions in
 * the order of ticking. Apri rebuilds them all, so it comes first and drops earlier choices.
 */
#include "app/stock/U_PreOrdineFornitore.h"

#include <algorithm>
#include <stdexcept>

#include "app/core/U_FunzioniGlobali.h"
#include "app/stock/U_OrdiniFornitori.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::db::Statement;
using zel::db::Transaction;

namespace {
int Int(const Statement& st, int k) { return st.IsNull(k) ? 0 : st.GetInt(k); }
Currency Cur(const Statement& st, int k) { return st.IsNull(k) ? Currency{} : st.GetCurrency(k); }
std::string Str(const Statement& st, int k) { return st.IsNull(k) ? std::string() : st.GetString(k); }
}  // namespace

TPreOrdineFornitore::TPreOrdineFornitore(const TAmbienteRecord& amb, int decimali) : amb_(amb), decimali_(decimali) {}

// Each correction procedure runs in its own unit of work; if one fails, its message is returned
// and the list is still read, with the figures as they stand.
std::vector<std::string> TPreOrdineFornitore::Apri() {
    std::vector<std::string> errori;
    for (const char* p : {"Execute Procedure CORREGGI_ORDINI_CLIENTI;", "Execute Procedure CORREGGI_ORDINI_FORNITORI;"}) {
        try {
            UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) { tr.Execute(p); });
        } catch (const std::exception& e) {
            errori.push_back(e.what());
        }
    }
    fornitori_.clear();
    articoli_.clear();
    letti_.clear();
    scelti_.clear();
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        Statement st(tr, "Select ID_FOR, RAG, URAG, SCEGLI, ID_PAG, ID_BAN From FORNITORI_DA_ORDINARE Order By RAG, ID_FOR");
        while (st.Next())
            fornitori_.push_back({Int(st, 0), Str(st, 1), Str(st, 2), Int(st, 3), Int(st, 4), Int(st, 5)});
    });
    articoli_.resize(fornitori_.size());
    letti_.assign(fornitori_.size(), false);
    return errori;
}

// Once read, items come from memory, so ticks and quantities changed through the returned
// reference last until the next Apri.
std::vector<TArticoloDaOrdinare>& TPreOrdineFornitore::Articoli(std::size_t f) {
    if (f >= fornitori_.size()) throw std::out_of_range("fornitore");
    if (letti_[f]) return articoli_[f];
    std::vector<TArticoloDaOrdinare>& v = articoli_[f];
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        Statement st(tr,
                     "Select ID_AAA, ID_FOR, CODN, CODA, DES, TAGLIA, COLORE, ALTRO, ACQ, ORD_CLI, ORD_FOR, GIACENZA, "
                     "SCORTA, RIORD, EVAS, DA_ORDINARE, ORDINA, ID_UM, ID_AAA_FOR, ACQ_FOR "
                     "From ARTICOLI_DA_ORDINARE(:ID_FOR)");
        st.Set("ID_FOR", fornitori_[f].ID_FOR);
        while (st.Next()) {
            TArticoloDaOrdinare a;
            a.ID_AAA = Int(st, 0);
            a.ID_FOR = Int(st, 1);
            a.CODN = Str(st, 2);
            a.CODA = Str(st, 3);
            a.DES = Str(st, 4);
            a.TAGLIA = Str(st, 5);
            a.COLORE = Str(st, 6);
            a.ALTRO = Str(st, 7);
            a.ACQ = Cur(st, 8);
            a.ORD_CLI = Cur(st, 9);
            a.ORD_FOR = Cur(st, 10);
            a.GIACENZA = Cur(st, 11);
            a.SCORTA = Cur(st, 12);
            a.RIORD = Cur(st, 13);
            a.EVAS = Int(st, 14);
            a.DA_ORDINARE = Cur(st, 15);
            a.ORDINA = Int(st, 16);
            a.ID_UM = Int(st, 17);
            a.ID_AAA_FOR = Int(st, 18);
            a.ACQ_FOR = Cur(st, 19);
            v.push_back(std::move(a));
        }
    });
    letti_[f] = true;
    return v;
}

// Ticking twice does not queue the supplier twice. The choice is passed on to its items, replacing
// ticks set one by one.
void TPreOrdineFornitore::Scegli(std::size_t f, bool scelto) {
    if (f >= fornitori_.size()) return;
    fornitori_[f].SCEGLI = scelto ? 1 : 0;
    const auto it = std::find(scelti_.begin(), scelti_.end(), f);
    if (scelto && it == scelti_.end()) scelti_.push_back(f);
    if (!scelto && it != scelti_.end()) scelti_.erase(it);
    for (TArticoloDaOrdinare& a : Articoli(f)) a.ORDINA = scelto ? 1 : 0;
}

int TPreOrdineFornitore::N(std::size_t f) {
    int n = 0;
    for (const TArticoloDaOrdinare& a : Articoli(f)) n += a.ORDINA;
    return n;
}

// Adds unticked items too, so a positive sum does not prove there is something to order. With a
// ticked item at 0 and an unticked one at 5, N is 1 and Q is 5, yet Genera finds no line to write.
Currency TPreOrdineFornitore::Q(std::size_t f) {
    Currency q;
    for (const TArticoloDaOrdinare& a : Articoli(f)) q += a.DA_ORDINARE;
    return q;
}

TEsitoPreOrdine TPreOrdineFornitore::Genera(zel::TDateTime oggi, int ID_NOMEDOC, int listinoFornitore) {
    TEsitoPreOrdine esito;
    const zel::TDateTime giorno = zel::DateOf(oggi);
    for (std::size_t f : scelti_) {
        if (N(f) <= 0 || Q(f) <= Currency{}) continue;
        const TFornitoreDaOrdinare& forn = fornitori_[f];
        // Each supplier is saved on its own: a failure is recorded and the next one goes on, with
        // the orders already written left in place.
        try {
            TOrdineFornitore o(amb_, decimali_);
            o.Nuovo(giorno, ID_NOMEDOC);
            o.CambiaFornitore(forn.ID_FOR);
            // Set after CambiaFornitore, which would otherwise overwrite them with the values it
            // reads from FORN.
            o.Testata().ID_BAN = forn.ID_BAN;
            o.Testata().ID_PAG = forn.ID_PAG;
            for (const TArticoloDaOrdinare& a : Articoli(f)) {
                if (a.ORDINA <= 0 || a.DA_ORDINARE <= Currency{}) continue;
                TRigaOrdineFornitore& r = o.NuovaRiga();
                r.ID_AAA = a.ID_AAA;
                r.DES = a.DES;
                r.ID_UM = a.ID_UM;
                r.ID_AAA_FOR = a.ID_AAA_FOR;
                // EVAS counts from the order's day without its time; 0 gives that same day.
                r.DATACON = zel::TDateTime{giorno.Val + a.EVAS};
                // The list number only selects which of the two prices already read is used; no
                // price list is looked up here.
                r.PREZZO = listinoFornitore != 0 ? a.ACQ_FOR : a.ACQ;
                r.QUAN = a.DA_ORDINARE;
                // The line is filled directly, without CambiaQuantita, so its amount must be
                // worked out here or it would add nothing to the total.
                r.IMPONIBILE = ImponibileRigaOrdine(r.QUAN, r.PREZZO);
            }
            // Ticked items all without a quantity: no order, no number.
            if (o.Righe().empty()) continue;
            // A supplier missing from FORN or with a blank name makes the new order come back as
            // Scartato; the exception turns that into an entry in Errori.
            if (o.Salva() != TEsitoSalvaOrdine::Salvato)
                throw std::runtime_error("fornitore senza ragione sociale");
            esito.Ordini.push_back(o.Testata().ID_ORD);
            if (esito.PrimoOrdine == 0) esito.PrimoOrdine = o.Testata().ID_ORD;
        } catch (const std::exception& e) {
            esito.Errori.push_back("Ordine a " + forn.RAG + " non scritto: " + e.what());
        }
    }
    return esito;
}

}  // namespace zelvora
