/*
 * Maintains the named price lists and the item prices on them, all within the caller's
 * transaction. Bulk raises turn the supplier and category limits into one SQL condition and
 * multiply prices by a factor. The review after a new purchase price works in three steps:
 * PreparaCambioListini builds a proposal in memory, the Cambia functions adjust single rows of it,
 * and SalvaCambioListini writes it.
 */
#include "app/stock/U_ImpostaListini.h"

#include <set>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/stock/U_Categorie.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::db::Statement;
using zel::db::Transaction;

namespace {
const Currency uno = Currency::FromInt(1);
const Currency cento = Currency::FromInt(100);

Currency Valuta(const Statement& st, int i) { return st.IsNull(i) ? Currency() : st.GetCurrency(i); }
std::string Testo(const Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); }

std::vector<int> Chiavi(Statement& st) {
    std::vector<int> v;
    while (st.Next()) v.push_back(st.GetInt(0));
    return v;
}

// The category and those below it, from the tree as it stands (a loop in the
// data is cut by the tree's own walk).
std::vector<int> Sottoalbero(Transaction& tr, int ID_CAT) {
    // The tree comes as a flat list, each category followed by those below it. Collection starts
    // at ID_CAT and stops at the next entry on its level or above: with A at 0, B at 1, C at 2 and
    // D at 1, asking for B gives B and C.
    std::vector<int> v;
    int livello = -1;
    for (const TNodoCategoria& n : AlberoCategorie(tr)) {
        if (livello >= 0 && n.Livello <= livello) break;
        if (n.ID_CAT == ID_CAT) livello = n.Livello;
        if (livello >= 0) v.push_back(n.ID_CAT);
    }
    // A category absent from the tree still stands for itself, so Limiti never builds an empty In
    // list.
    if (v.empty()) v.push_back(ID_CAT);
    return v;
}

// The supplier and category limits of a raise, as a condition on AAA.
std::string Limiti(Transaction& tr, const TFiltroListini& f, bool sottocategorie, zel::db::Params& p) {
    // The text starts with And, to follow an existing Where in a query that names AAA, and its
    // values are added to p. An ID of 0 or less sets no limit.
    std::string w;
    if (f.ID_FOR > 0) {
        w += " And AAA.FOR_PRE = :FOR";
        p.emplace_back("FOR", f.ID_FOR);
    }
    if (f.ID_CAT > 0) {
        const std::vector<int> cat = sottocategorie ? Sottoalbero(tr, f.ID_CAT) : std::vector<int>{f.ID_CAT};
        w += " And AAA.ID_CAT In (";
        for (std::size_t i = 0; i < cat.size(); ++i) {
            const std::string k = "CAT" + std::to_string(i);
            w += (i ? ", :" : ":") + k;
            p.emplace_back(k, cat[i]);
        }
        w += ")";
    }
    return w;
}
}  // namespace

// ---- The lists --------------------------------------------------------------------

std::vector<TNomeListino> NomiListini(Transaction& tr, bool clienti) {
    std::vector<TNomeListino> v;
    // The left join keeps lists without rows, and counting L.ID_LAAA gives those 0 where Count(*)
    // would give 1.
    Statement st(tr, std::string("Select N.ID_LISTINO, N.LISTINO, N.CASSA, N.ECOM, N.CLIENTE, N.ACQ, N.PREDEFINITO,"
                                 " Count(L.ID_LAAA) From NOME_LISTINI N Left Join LISTINI_AAA L"
                                 " On L.ID_LISTINO = N.ID_LISTINO") +
                         (clienti ? "" : " Where Coalesce(N.CLIENTE, -1) <= 0") +
                         " Group By N.ID_LISTINO, N.LISTINO, N.CASSA, N.ECOM, N.CLIENTE, N.ACQ, N.PREDEFINITO"
                         " Order By N.ID_LISTINO");
    auto flag = [&](int i) { return !st.IsNull(i) && st.GetInt(i) == 1; };
    while (st.Next()) {
        TNomeListino l;
        l.ID_LISTINO = st.GetInt(0);
        l.LISTINO = Testo(st, 1);
        l.CASSA = flag(2);
        l.ECOM = flag(3);
        l.CLIENTE = st.IsNull(4) ? -1 : st.GetInt(4);
        l.ACQ = flag(5);
        l.PREDEFINITO = flag(6);
        l.NA = st.GetInt(7);
        v.push_back(std::move(l));
    }
    return v;
}

void SalvaNomeListino(Transaction& tr, TNomeListino& l) {
    const bool nuovo = l.ID_LISTINO <= 0;
    if (nuovo) {
        // Lists written with their own keys (the first list of a new company) leave
        // the generator behind: a key already taken is skipped, never overwritten.
        Statement c(tr, "Select 1 From NOME_LISTINI Where ID_LISTINO = :ID");
        // A taken key closes the cursor and goes round again; the comma yields true just to keep
        // the loop running. With 1 and 2 taken, the generator's next values 1, 2, 3 end in 3.
        do {
            l.ID_LISTINO = Pk(tr, "ID_NOME_LISTINI");
            c.Set("ID", l.ID_LISTINO);
        } while (c.Next() && (c.CloseCursor(), true));
    }
    // -1 stands for none, the value NomiListini also gives for a null. The caller's record changes
    // with it.
    if (l.CLIENTE == 0) l.CLIENTE = -1;
    tr.Execute(std::string(nuovo ? "Insert Into" : "Update Or Insert Into") +
                   " NOME_LISTINI (ID_LISTINO, LISTINO, CASSA, ECOM, CLIENTE, CP, ACQ, PREDEFINITO)"
                   " Values (:ID, :L, :CASSA, :ECOM, :CLI, 0, :ACQ, :PRE)" + (nuovo ? "" : " Matching (ID_LISTINO)"),
               {{"ID", l.ID_LISTINO},
                {"L", l.LISTINO},
                {"CASSA", l.CASSA ? 1 : 0},
                {"ECOM", l.ECOM ? 1 : 0},
                {"CLI", l.CLIENTE},
                {"ACQ", l.ACQ ? 1 : 0},
                {"PRE", l.PREDEFINITO ? 1 : 0}});
    // Setting CASSA, ECOM or ACQ on this list clears it on the others, so one list at most keeps
    // it. A flag that is off clears nothing.
    for (auto [flag, colonna] : {std::pair{l.CASSA, "CASSA"}, {l.ECOM, "ECOM"}, {l.ACQ, "ACQ"}})
        if (flag)
            tr.Execute(std::string("Update NOME_LISTINI Set ") + colonna + " = 0 Where " + colonna +
                           " = 1 And ID_LISTINO <> :ID",
                       {{"ID", l.ID_LISTINO}});
}

TEsitoCancellaListino CancellaNomeListino(Transaction& tr, int ID_LISTINO, int listinoDefault) {
    if (ID_LISTINO == listinoDefault) return TEsitoCancellaListino::Predefinito;
    const zel::db::Params p{{"L", ID_LISTINO}, {"D", listinoDefault}};
    tr.Execute("Delete From LISTINI_AAA Where ID_LISTINO = :L", {{"L", ID_LISTINO}});
    // References move to the default list before the list itself goes, so no CCC row is left
    // pointing at a deleted one.
    tr.Execute("Update CCC Set ID_LISTINO = :D Where ID_LISTINO = :L", p);
    tr.Execute("Update CCC Set ID_LISTINO2 = :D Where ID_LISTINO2 = :L", p);
    tr.Execute("Delete From NOME_LISTINI Where ID_LISTINO = :L", {{"L", ID_LISTINO}});
    return TEsitoCancellaListino::Cancellato;
}

// There is no Where: the flag is cleared on every item.
void NuovaCassa(Transaction& tr) { tr.Execute("Update AAA Set CASSA = 0"); }

// Adds a zero-price row for each item and list pair that has none; existing rows keep their price.
// Repeated keys do no harm, since the check sees rows inserted earlier in the transaction. With
// errori a failed insert is added to the caller's count, which is not reset here; without it the
// exception passes through.
int AggiungiRigheListini(Transaction& tr, const std::vector<int>& articoli, const std::vector<int>& listini,
                         const CProgresso& progresso, int* errori) {
    int n = 0;
    Statement c(tr, "Select 1 From LISTINI_AAA Where ID_AAA = :A And ID_LISTINO = :L");
    Statement ins(tr, "Insert Into LISTINI_AAA (ID_LAAA, ID_LISTINO, LISTINO, ID_AAA, CP) Values (:K, :L, 0, :A, 0)");
    const int max = static_cast<int>(articoli.size());
    for (int i = 0; i < max; ++i) {
        for (int l : listini) {
            c.Set("A", articoli[i]).Set("L", l);
            const bool presente = c.Next();
            c.CloseCursor();
            if (presente) continue;
            try {
                ins.Set("K", Pk(tr, "ID_LISTINI_AAA")).Set("L", l).Set("A", articoli[i]);
                ins.Execute();
                ++n;
            } catch (const std::exception&) {
                if (!errori) throw;
                ++*errori;
            }
        }
        if (progresso) progresso(i + 1, max);
    }
    return n;
}

std::vector<int> TuttiGliArticoli(Transaction& tr) {
    Statement st(tr, "Select ID_AAA From AAA Order By ID_AAA");
    return Chiavi(st);
}

std::vector<int> ArticoliDelleCategorie(Transaction& tr, const std::vector<int>& categorie) {
    std::vector<int> v;
    // Lists an item once even when a category is repeated in the argument. The order is that of
    // the categories, then of the keys.
    std::set<int> visti;
    Statement st(tr, "Select ID_AAA From AAA Where ID_CAT = :C Order By ID_AAA");
    for (int c : categorie) {
        st.Set("C", c);
        while (st.Next())
            if (visti.insert(st.GetInt(0)).second) v.push_back(st.GetInt(0));
        st.CloseCursor();
    }
    return v;
}

std::vector<int> ArticoliDelFornitore(Transaction& tr, int ID_FOR) {
    Statement st(tr, "Select ID_AAA From AAA Where D = 0 And FOR_PRE = :F Order By ID_AAA");
    st.Set("F", ID_FOR);
    return Chiavi(st);
}

// ---- Raises ---------------------------------------------------------------------

Currency FattoreRicarico(Currency perc) { return Arrotonda(uno + perc / cento, 4); }

// fattore is a multiplier, as FattoreRicarico makes it: 12.5 percent is 1.125. The flag in
// EAggiornaAcquisto tells which step failed, true for the list rows; the purchase prices are then
// already changed in the transaction, and only a rollback undoes them.
TEsitoAcquisto AggiornaAcquisto(Transaction& tr, Currency fattore, const TFiltroListini& filtro, bool listini) {
    TEsitoAcquisto e;
    zel::db::Params p{{"P", fattore}};
    const std::string w = Limiti(tr, filtro, false, p);
    try {
        e.Articoli = tr.Execute("Update AAA Set ACQ = ACQ * :P Where AAA.D = 0" + w, p);
    } catch (const std::exception& x) {
        throw EAggiornaAcquisto(false, x.what());
    }
    // The rows' items are chosen by the same limits, which the purchase price
    // takes no part in.
    try {
        if (listini)
            e.Righe = tr.Execute("Update LISTINI_AAA Set LISTINO = LISTINO * :P Where ID_AAA In"
                                 " (Select AAA.ID_AAA From AAA Where AAA.D = 0" + w + ")",
                                 p);
    } catch (const std::exception& x) {
        throw EAggiornaAcquisto(true, x.what());
    }
    return e;
}

// Only updates: an item without a row on the destination list is passed over, so
// AggiungiRigheListini must have made the rows first. Unlike AggiornaAcquisto, a category limit
// here includes the categories below it.
int RiempiListino(Transaction& tr, int destinazione, int sorgente, Currency fattore, const TFiltroListini& filtro,
                  int decimali, const CProgresso& progresso) {
    zel::db::Params p;
    const std::string w = Limiti(tr, filtro, true, p);
    std::string sql;
    if (sorgente == SorgenteAcquisto) {
        sql = "Select AAA.ID_AAA, AAA.ACQ From AAA Where AAA.D = 0" + w;
    } else {
        sql = "Select L.ID_AAA, L.LISTINO From LISTINI_AAA L Join AAA On AAA.ID_AAA = L.ID_AAA"
              " Where L.ID_LISTINO = :S" + w;
        p.emplace_back("S", sorgente);
    }
    // All source prices are read before the first update, so a list can be its own source without
    // a raised price being read again.
    std::vector<std::pair<int, Currency>> righe;
    {
        Statement st(tr, sql + " Order By 1");
        st.Bind(p);
        while (st.Next()) righe.emplace_back(st.GetInt(0), Valuta(st, 1));
    }
    int n = 0;
    Statement up(tr, "Update LISTINI_AAA Set LISTINO = :V Where ID_LISTINO = :T And ID_AAA = :A");
    const int max = static_cast<int>(righe.size());
    for (int i = 0; i < max; ++i) {
        // The source is rounded first and then multiplied: 1.237 with 2 decimals and a factor of
        // 1.1 gives 1.24 * 1.1 = 1.364.
        up.Set("V", Arrotonda(righe[i].second, decimali) * fattore).Set("T", destinazione).Set("A", righe[i].first);
        up.Execute();
        n += static_cast<int>(up.RowsAffected());
        if (progresso) progresso(i + 1, max);
    }
    return n;
}

// ---- Review after a new purchase price ------------------------------------------

TCambioListini PreparaCambioListini(Transaction& tr, int ID_AAA, Currency NewACQ, int ID_FOR, zel::TDateTime data,
                                    int decimali) {
    // Nothing is written here: each list row is offered a price that keeps its old margin over the
    // new purchase price.
    TCambioListini c;
    c.ID_AAA = ID_AAA;
    c.NewACQ = NewACQ;
    c.Decimali = decimali;
    {
        Statement st(tr, "Select AAA.CODA, AAA.CODN, AAA.DES, AAA.ACQ, AAA.RICARICO, IVA.ALIVA From AAA"
                         " Left Join IVA On IVA.ID_IVA = AAA.ID_IVA Where AAA.ID_AAA = :A");
        st.Set("A", ID_AAA);
        if (st.Next()) {
            c.CODA = Testo(st, 0);
            c.CODN = Testo(st, 1);
            c.DES = Testo(st, 2);
            c.ACQ = Valuta(st, 3);
            c.RICARICO = st.IsNull(4) ? 0 : st.GetInt(4);
            // Held as a fraction: 22 becomes 0.22, so uno + Aliquota turns a net price into a
            // taxed one.
            c.Aliquota = Valuta(st, 5) / cento;
        }
    }
    c.OldACQ = Arrotonda(c.ACQ, decimali);
    {
        Statement st(tr, "Select L.ID_LAAA, L.ID_LISTINO, N.LISTINO, L.LISTINO From LISTINI_AAA L"
                         " Left Join NOME_LISTINI N On N.ID_LISTINO = L.ID_LISTINO Where L.ID_AAA = :A"
                         " Order By L.ID_LISTINO, L.ID_LAAA");
        st.Set("A", ID_AAA);
        while (st.Next()) {
            TRigaCambioListino r;
            r.ID_LAAA = st.GetInt(0);
            r.ID_LISTINO = st.IsNull(1) ? 0 : st.GetInt(1);
            r.NOME = Testo(st, 2);
            r.LISTINO = Valuta(st, 3);
            r.OldIvato = Arrotonda(r.LISTINO * (uno + c.Aliquota), decimali);
            Currency m;
            if (!c.OldACQ.IsZero()) {
                // m is the margin as a fraction: price 15 over purchase price 10 gives 0.5, so
                // OldP is 50. With NewACQ 12 the proposal is 18, or 21.96 taxed at 0.22.
                m = r.LISTINO / c.OldACQ - uno;
                r.OldP = m * cento;
            }
            r.NewP = r.OldP;
            // A zero margin, from a zero purchase price or a price equal to it, leaves NewListino
            // empty, and saving then skips the row.
            if (!m.IsZero()) {
                r.NewListino = Arrotonda((uno + m) * NewACQ, decimali);
                r.NewIvato = Arrotonda(*r.NewListino * (uno + c.Aliquota), decimali);
            }
            c.Righe.push_back(std::move(r));
        }
    }
    // The change is worked out only over a positive old price, which also avoids dividing by zero:
    // 10 to 12 is 2, or 20 percent.
    if (c.ACQ > Currency()) {
        c.dACQ = NewACQ - c.ACQ;
        c.dpACQ = Arrotonda(*c.dACQ / c.ACQ * cento, 2);
    }
    if (ID_FOR > 0) {
        TFornitoreCambio f;
        f.ID_FOR = ID_FOR;
        Statement st(tr, "Select FORN.RAG, AF.ID_AAA_FOR, AF.CODF From FORN Left Join AAA_FOR AF"
                         " On AF.ID_FOR = FORN.ID_FOR And AF.ID_AAA = :A Where FORN.ID_FOR = :F");
        st.Set("A", ID_AAA).Set("F", ID_FOR);
        if (st.Next()) {
            f.RAG = Testo(st, 0);
            // 0 means the item has no row for this supplier yet, and makes SalvaCambioListini
            // insert one.
            f.ID_AAA_FOR = st.IsNull(1) ? 0 : st.GetInt(1);
            f.CODF = Testo(st, 2);
        }
        f.ACQ = NewACQ;
        f.DATACQ = data;
        c.Fornitore = f;
    }
    return c;
}

// The entered price is kept as given and the other two values follow: 18 over a purchase price of
// 12 gives 50 percent.
void CambiaPrezzo(const TCambioListini& c, TRigaCambioListino& r, Currency prezzo) {
    r.NewListino = prezzo;
    // No ratio to a zero purchase price: the percentage stays as it was.
    if (!c.NewACQ.IsZero()) r.NewP = (prezzo - c.NewACQ) * cento / c.NewACQ;
    r.NewIvato = Arrotonda(prezzo * (uno + c.Aliquota), c.Decimali);
}

void CambiaPercentuale(const TCambioListini& c, TRigaCambioListino& r, Currency perc) {
    r.NewP = perc;
    // A zero percentage is recorded but leaves both prices as they were.
    if (perc.IsZero()) return;
    r.NewListino = Arrotonda(c.NewACQ * (uno + perc / cento), c.Decimali);
    r.NewIvato = *r.NewListino * (uno + c.Aliquota);
}

// Works back from the taxed price: 21.96 / 1.22 = 18 net. The percentage comes from the rounded
// net price, while the taxed price stays as entered.
void CambiaIvato(const TCambioListini& c, TRigaCambioListino& r, Currency ivato) {
    r.NewIvato = ivato;
    r.NewListino = Arrotonda(ivato / (uno + c.Aliquota), c.Decimali);
    if (!c.NewACQ.IsZero()) r.NewP = (*r.NewListino - c.NewACQ) * cento / c.NewACQ;
}

// The two flags switch the list and purchase price writes independently; the supplier's row is
// written whenever c holds a supplier, whatever they say.
void SalvaCambioListini(Transaction& tr, TCambioListini& c, bool listini, bool acquisto) {
    if (acquisto) tr.Execute("Update AAA Set ACQ=:ACQ where ID_AAA=:ID_AAA", {{"ACQ", c.NewACQ}, {"ID_AAA", c.ID_AAA}});
    if (listini)
        for (const TRigaCambioListino& r : c.Righe)
            if (r.NewListino)
                tr.Execute("update LISTINI_AAA Set Listino=:LISTINO where ID_LAAA=:ID_LAAA",
                           {{"LISTINO", *r.NewListino}, {"ID_LAAA", r.ID_LAAA}});
    if (!c.Fornitore) return;
    TFornitoreCambio& f = *c.Fornitore;
    if (f.ID_AAA_FOR <= 0) {
        // The new key is kept in c, so saving the same object again updates this row instead of
        // adding another.
        f.ID_AAA_FOR = Pk(tr, "ID_AAA_FOR");
        tr.Execute("Insert Into AAA_FOR (ID_AAA_FOR, ID_AAA, ID_FOR, CODF, DATACQ, ACQ, CP)"
                   " Values (:K, :A, :F, :C, :D, :P, 0)",
                   {{"K", f.ID_AAA_FOR}, {"A", c.ID_AAA}, {"F", f.ID_FOR}, {"C", f.CODF}, {"D", f.DATACQ}, {"P", f.ACQ}});
    } else {
        tr.Execute("Update AAA_FOR Set CODF = :C, DATACQ = :D, ACQ = :P Where ID_AAA_FOR = :K",
                   {{"K", f.ID_AAA_FOR}, {"C", f.CODF}, {"D", f.DATACQ}, {"P", f.ACQ}});
    }
}

// ---- Commissions ----------------------------------------------------------------

std::uint64_t ProvvigioneCategoria(Transaction& tr, int ID_CAT, Currency provv) {
    // Coalesce lets category 0 stand for the items without one.
    return tr.Execute("Update AAA Set PROVVIG = :P Where Coalesce(ID_CAT, 0) = :C", {{"P", provv}, {"C", ID_CAT}});
}

std::uint64_t ProvvigioneListinoCategoria(Transaction& tr, int ID_CAT, int ID_LISTINO, Currency provv) {
    return tr.Execute("Update LISTINI_AAA Set PROVV = :P Where ID_LISTINO = :L And ID_AAA In"
                      " (Select ID_AAA From AAA Where Coalesce(ID_CAT, 0) = :C)",
                      {{"P", provv}, {"L", ID_LISTINO}, {"C", ID_CAT}});
}

}  // namespace zelvora
