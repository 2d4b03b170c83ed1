/*
 * Gathers in one structure what is shown for a customer and an item, with a separate query for
 * each part. The customer's two lists, the item's own data and, in discount mode, the official
 * price are read before the price rows, because each row's mark and percentage are worked out from
 * them. A missing customer or item does not stop the reading: its values stay zero or empty and
 * the later queries still run. UltimiPrezziCliente supplies the last part and can also be called
 * alone.
 */
#include "app/stock/U_VistaListinoCliente.h"

#include <algorithm>

#include "app/core/U_FunzioniGlobali.h"
#include "app/stock/U_Prezzi.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {
zel::Currency Importo(const zel::db::Statement& st, int i) { return st.IsNull(i) ? zel::Currency{} : st.GetCurrency(i); }
int Intero(const zel::db::Statement& st, int i) { return st.IsNull(i) ? 0 : st.GetInt(i); }
std::string Testo(const zel::db::Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); }
// A percentage of two prices, 0 when the divisor is 0.
zel::Currency Percentuale(zel::Currency numeratore, zel::Currency divisore) {
    if (divisore.IsZero()) return {};
    return Arrotonda2(static_cast<long double>(numeratore.ToDouble()) / divisore.ToDouble() * 100);
}
}  // namespace

TVistaListinoCliente LeggiVistaListinoCliente(zel::db::Transaction& tr, int ID_CLI, int ID_AAA, int ID_DOC,
                                              int decimali) {
    TVistaListinoCliente v;
    if (ID_AAA < 0) ID_AAA = 0;
    int primario = 0, secondario = 0;
    {
        zel::db::Statement st(tr, "Select ID_LISTINO, ID_LISTINO2 From CCC Where ID_CLI = :C");
        st.Set("C", ID_CLI);
        if (st.Next()) {
            primario = Intero(st, 0);
            secondario = Intero(st, 1);
        }
    }
    {
        zel::db::Statement st(tr,
                              "Select A.CODA, A.CODN, A.DES, A.ACQ, A.RICARICO, I.ALIVA From AAA A "
                              "Join IVA I On I.ID_IVA = A.ID_IVA Where A.ID_AAA = :A");
        st.Set("A", ID_AAA);
        if (st.Next()) {
            v.Testa.Trovato = true;
            v.Testa.CODA = Testo(st, 0);
            v.Testa.CODN = Testo(st, 1);
            v.Testa.DES = Testo(st, 2);
            v.Testa.ACQ = Importo(st, 3);
            v.Testa.RICARICO = Intero(st, 4);
            v.Testa.ALIVA = Importo(st, 5);
            // Uses 4 decimals, not `decimali`, which applies to the list prices below.
            v.Testa.ACQ_IVA = PrezzoIvato(v.Testa.ACQ, v.Testa.ALIVA, 4);
        }
    }
    {
        // The right join keeps the item's supplier rows that have no FORN row; their name is then
        // empty.
        zel::db::Statement st(tr,
                              "Select F.CODF, F.DATACQ, F.ACQ, R.RAG From FORN R Right Join AAA_FOR F "
                              "On F.ID_FOR = R.ID_FOR Where F.ID_AAA = :A");
        st.Set("A", ID_AAA);
        while (st.Next())
            v.Fornitori.push_back({Testo(st, 0), st.IsNull(1) ? std::string() : zel::DateToStr(st.GetDateTime(1)),
                                   Testo(st, 3), Importo(st, 2)});
    }
    // The list prices.
    const zel::Currency a = v.Testa.ACQ;
    int ufficiale = 0;
    zel::Currency R;
    if (v.Testa.RICARICO == 1) {
        v.MostraPre = true;
        // The official list is one with ACQ = 1 that has a price row for the item, and just the
        // first row found is used. Without one, ufficiale and R stay 0, so no row is marked and
        // the percentages come out as 0.
        zel::db::Statement st(tr,
                              "Select N.ID_LISTINO, L.LISTINO From NOME_LISTINI N Join LISTINI_AAA L "
                              "On L.ID_LISTINO = N.ID_LISTINO Where N.ACQ = 1 And L.ID_AAA = :A");
        st.Set("A", ID_AAA);
        if (st.Next()) {
            ufficiale = Intero(st, 0);
            R = Importo(st, 1);
        }
    }
    {
        zel::db::Statement st(tr,
                              "Select L.ID_LISTINO, L.LISTINO, L.QTA, L.PROVV, N.LISTINO, N.CLIENTE From LISTINI_AAA L "
                              "Left Join NOME_LISTINI N On N.ID_LISTINO = L.ID_LISTINO Where L.ID_AAA = :A");
        st.Set("A", ID_AAA);
        while (st.Next()) {
            TVistaListinoCliente::Listino r;
            r.ID_LISTINO = Intero(st, 0);
            r.LISTINO = Importo(st, 1);
            r.QTA = Importo(st, 2);
            r.PROVV = Importo(st, 3);
            r.NOME_LISTINO = Testo(st, 4);
            r.CLIENTE = Intero(st, 5);
            const bool pr = r.ID_LISTINO == primario, sec = r.ID_LISTINO == secondario;
            r.Tipo = pr && sec ? "Pr. & Sec." : pr ? "Pr." : sec ? "Sec." : "";
            const zel::Currency p = r.LISTINO;
            // Rounding is for display; the percentages below start from the unrounded price.
            r.Prezzo = ArrotondaImporto(p.ToDouble(), decimali);
            r.PzzoIvato = PrezzoIvato(p, v.Testa.ALIVA, decimali);
            if (v.Testa.RICARICO == 0) {
                // Markup on the purchase price: 15 against 10 gives 50. A price of 0 is skipped,
                // as it would show -100.
                if (!p.IsZero()) r.Perc = Percentuale(p - a, a);
            } else if (v.Testa.RICARICO == 1 && r.ID_LISTINO == ufficiale && ufficiale > 0) {
                r.PRE = 1;
                // The official list's margin is taken on its own price: 20 with a purchase price
                // of 15 gives 25. Without a purchase price it would show 100, so it stays 0.
                if (!a.IsZero()) r.Perc = Percentuale(p - a, p);
            } else if (v.Testa.RICARICO == 1) {
                // Discount off the official price: 15 against 20 gives 25. A price of 0 would show
                // 100 and is skipped.
                if (!p.IsZero()) r.Perc = Percentuale(R - p, R);
            }
            v.Listini.push_back(std::move(r));
        }
    }
    v.UltimiPrezzi = UltimiPrezziCliente(tr, ID_CLI, ID_AAA, ID_DOC);
    return v;
}

std::vector<TVistaListinoCliente::UltimoPrezzo> UltimiPrezziCliente(zel::db::Transaction& tr, int ID_CLI, int ID_AAA,
                                                                     int ID_DOC) {
    std::vector<TVistaListinoCliente::UltimoPrezzo> r;
    // Gives one entry per document row, so an item entered twice in a document appears twice. The
    // inner join leaves out documents whose type has no TIPODOC row.
    zel::db::Statement st(
        tr,
        "Select DOCMAST.NUMDOC, DOCMAST.ALFADOC, DOCMAST.DATDOC, DOCDET.PREZZO, DOCDET.PREZZOIVATO, DOCDET.SCONTO, "
        "TIPODOC.TIPODOC From DOCMAST Inner Join DOCDET On DOCMAST.ID_DOC = DOCDET.ID_DOC Inner Join TIPODOC On "
        "TIPODOC.ID_TIPODOC = DOCMAST.ID_TIPODOC Where DOCMAST.ID_CLI = :C And DOCDET.ID_AAA = :A And "
        "DOCMAST.ID_DOC <> :D Order By DOCMAST.DATDOC Desc");
    // The negative item is turned into 0 here as well, because this function is also called on its
    // own.
    st.Set("C", ID_CLI).Set("A", ID_AAA < 0 ? 0 : ID_AAA).Set("D", ID_DOC);
    while (st.Next()) {
        TVistaListinoCliente::UltimoPrezzo u;
        if (!st.IsNull(2)) u.DATDOC = st.GetDateTime(2);
        // Number 12 with suffix A gives "12A"; a null number leaves the suffix alone instead of a
        // leading 0.
        u.Numero = (st.IsNull(0) ? std::string() : std::to_string(st.GetInt(0))) + Testo(st, 1);
        u.PREZZO = Importo(st, 3);
        u.PREZZOIVATO = Importo(st, 4);
        u.SCONTO = Testo(st, 5);
        u.TIPODOC = Testo(st, 6);
        r.push_back(std::move(u));
    }
    return r;
}

}  // namespace zelvora
