/*
 * Maintains the component rows of bills of materials and walks those bills to cost, explode, list
 * and copy them. Adding a component or replacing one first passes through ComponenteCiclico, which
 * searches down from the new component for the parent. The recursive walks instead keep the items
 * on the current path and list a repeated item without opening it. They read the rows of a level
 * into a vector before going deeper, so no cursor on DISTINTA stays open during the recursion. All
 * database work runs in the caller's transaction, which this code neither commits nor rolls back.
 */
#include "app/stock/U_DistintaBase.h"

#include <algorithm>
#include <functional>
#include <set>

#include "app/core/U_FunzioniGlobali.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::db::Statement;
using zel::db::Transaction;

namespace {

// Returns only the direct components; rows that have no component yet are skipped because there is
// nothing below them to follow.
std::vector<int> Componenti(Transaction& tr, int padre) {
    std::vector<int> v;
    Statement st(tr, "Select ID_AAA From DISTINTA Where ID_AAAP = :P And ID_AAA Is Not Null");
    st.Set("P", padre);
    while (st.Next()) v.push_back(st.GetInt(0));
    return v;
}

// Gives 0 both for an item without a warehouse and for an item that does not exist.
int MagazzinoArticolo(Transaction& tr, int ID_AAA) {
    Statement st(tr, "Select Coalesce(ID_M, 0) From AAA Where ID_AAA = :A");
    st.Set("A", ID_AAA);
    return st.Next() ? st.GetInt(0) : 0;
}

// Names the component by its description and falls back to its key when the description is empty
// or the item is missing, so the text always identifies something.
std::string Messaggio(Transaction& tr, int componente) {
    std::string des;
    Statement st(tr, "Select Coalesce(DES, '') From AAA Where ID_AAA = :A");
    st.Set("A", componente);
    if (st.Next()) des = st.GetString(0);
    return "Componente non ammesso: " + (des.empty() ? std::to_string(componente) : des) +
           " è l'articolo stesso o lo contiene nella sua distinta base";
}

}  // namespace

// Any value other than DistintaIndustriale gets the commercial caption. The strings are static, so
// the returned reference stays valid after the call.
const std::string& TipoDistinta(int DISTBASE) {
    static const std::string commerciale = "Commerciale", industriale = "Industriale";
    return DISTBASE == DistintaIndustriale ? industriale : commerciale;
}

// The getters read by position, so the column order in the SELECT and the indexes below must
// change together. A row without a component gets ID_AAA = 0.
std::vector<TRigaDistinta> RigheDistinta(Transaction& tr, int ID_AAAP) {
    std::vector<TRigaDistinta> v;
    Statement st(tr, "Select ID_DIS, ID_AAAP, Coalesce(ID_AAA, 0), QUAN, Coalesce(ID_M, 0), CODA, CODN, DES, UM, ACQ "
                     "From QDISTINTA Where ID_AAAP = :P Order By ID_DIS");
    st.Set("P", ID_AAAP);
    while (st.Next()) {
        TRigaDistinta r;
        r.ID_DIS = st.GetInt(0);
        r.ID_AAAP = st.GetInt(1);
        r.ID_AAA = st.GetInt(2);
        r.QUAN = st.GetCurrency(3);
        r.ID_M = st.GetInt(4);
        r.CODA = st.GetString(5);
        r.CODN = st.GetString(6);
        r.DES = st.GetString(7);
        r.UM = st.GetString(8);
        r.ACQ = st.GetCurrency(9);
        v.push_back(std::move(r));
    }
    return v;
}

Currency CostoRiga(const TRigaDistinta& r, int decimali) { return Arrotonda(r.ACQ * r.QUAN, decimali); }

// Rows are rounded before they are added, so the total equals the sum of the row costs as
// displayed. With 2 decimals, three rows costing 1.004 each give 3.00, while rounding once at the
// end would give 3.01.
Currency CostoDistinta(const std::vector<TRigaDistinta>& righe, int decimali) {
    Currency t;
    for (const TRigaDistinta& r : righe) t += CostoRiga(r, decimali);
    return t;
}

// Walks down from `componente` with an explicit stack instead of recursion. If the parent is 1,
// the component is 5, 5 contains 7 and 7 contains 1, the stack yields 5, 7 and then 1, and the
// answer is true.
bool ComponenteCiclico(Transaction& tr, int padre, int componente) {
    // Does the component's own bill reach the parent? Each item is opened once.
    std::set<int> visti;
    std::vector<int> daVedere{componente};
    while (!daVedere.empty()) {
        const int a = daVedere.back();
        daVedere.pop_back();
        // Tested before the item is opened, which also covers a component equal to the parent and
        // means the parent's own rows are never read.
        if (a == padre) return true;
        // An item already opened is dropped. This ends the walk on a loop that does not pass
        // through the parent, and saves reading a shared sub-assembly twice.
        if (!visti.insert(a).second) continue;
        for (int c : Componenti(tr, a)) daVedere.push_back(c);
    }
    return false;
}

// The loop check comes first, so a refused component uses no key and inserts no row.
int AggiungiComponente(Transaction& tr, int padre, int componente, Currency QUAN, int ID_M) {
    if (ComponenteCiclico(tr, padre, componente)) throw EDistintaCiclica(Messaggio(tr, componente));
    // The new key is fetched before the insert because the caller needs it back, and its cursor is
    // closed before the insert runs.
    Statement k(tr, "Select ID From ID_DIS");
    k.Next();
    const int id = k.GetInt(0);
    k.CloseCursor();
    Statement st(tr, "Insert Into DISTINTA (ID_DIS, ID_AAAP, ID_AAA, QUAN, ID_M, ORD) Values (:K, :P, :A, :Q, :M, 0)");
    st.Set("K", id).Set("P", padre).Set("A", componente).Set("Q", QUAN);
    st.Set("M", ID_M != 0 ? ID_M : MagazzinoArticolo(tr, componente));
    st.Execute();
    return id;
}

// The parent is taken from the row itself. An unknown ID_DIS returns without changing anything or
// raising an error.
void CambiaComponente(Transaction& tr, int ID_DIS, int componente) {
    Statement p(tr, "Select ID_AAAP From DISTINTA Where ID_DIS = :K");
    p.Set("K", ID_DIS);
    if (!p.Next()) return;
    const int padre = p.GetInt(0);
    p.CloseCursor();
    // The row being replaced is still in the table, but it cannot affect the check: it belongs to
    // the parent, and the walk stops on reaching the parent without opening its rows.
    if (ComponenteCiclico(tr, padre, componente)) throw EDistintaCiclica(Messaggio(tr, componente));
    tr.Execute("Update DISTINTA Set ID_AAA = :A, ID_M = :M Where ID_DIS = :K",
               {{"A", componente}, {"M", MagazzinoArticolo(tr, componente)}, {"K", ID_DIS}});
}

// A quantity cannot create a loop, so no check is needed here. An unknown ID_DIS updates nothing.
void CambiaQuantitaComponente(Transaction& tr, int ID_DIS, Currency QUAN) {
    tr.Execute("Update DISTINTA Set QUAN = :Q Where ID_DIS = :K", {{"Q", QUAN}, {"K", ID_DIS}});
}

void CancellaComponente(Transaction& tr, int ID_DIS) {
    tr.Execute("Delete From DISTINTA Where ID_DIS = :K", {{"K", ID_DIS}});
}

// One row is enough to answer, so the query stops at the first. A row whose component is still
// null counts too.
bool HaDistinta(Transaction& tr, int ID_AAA) {
    Statement st(tr, "Select First 1 1 From DISTINTA Where ID_AAAP = :A");
    st.Set("A", ID_AAA);
    return st.Next();
}

// Quantities multiply on the way down. For 5 units of an item that needs 2 of kit Y, with 3 of Z
// in each Y, the Y node gets Q = 10 and the Z node below it Q = 30. The result holds only the
// components; the exploded item itself is not a node.
std::vector<TNodoDistinta> EsplodiDistinta(Transaction& tr, int ID_AAA, Currency quantita) {
    std::vector<TNodoDistinta> albero;
    // The path starts with the exploded item, so a bill that leads back to it lists it without
    // opening it again.
    std::vector<int> percorso{ID_AAA};
    std::function<void(int, int, Currency)> espandi = [&](int nodoPadre, int articolo, Currency q) {
        struct Riga {
            int ID_AAA, ID_M, DISTBASE;
            Currency QUAN;
        };
        std::vector<Riga> righe;
        {
            Statement st(tr, "Select Coalesce(D.ID_AAA, 0), Coalesce(D.QUAN, 0), Coalesce(A.DISTBASE, 0), "
                             "Coalesce(D.ID_M, 0) From DISTINTA D Left Join AAA A On A.ID_AAA = D.ID_AAA "
                             "Where D.ID_AAAP = :P Order By D.ID_DIS");
            st.Set("P", articolo);
            while (st.Next()) righe.push_back({st.GetInt(0), st.GetInt(3), st.GetInt(2), st.GetCurrency(1)});
        }
        for (const Riga& r : righe) {
            TNodoDistinta n;
            // IDs follow the position in the vector, so node n sits at albero[n - 1] and a
            // parent's ID is lower than those of its children.
            n.ID = static_cast<int>(albero.size()) + 1;
            n.ID_PADRE = nodoPadre;
            n.ID_AAA = r.ID_AAA;
            n.ID_M = r.ID_M;
            n.Q = r.QUAN * q;
            Statement a(tr, "Select CODA, CODN, DES, Coalesce(ACQ, 0), Coalesce(GIACENZA, 0), Coalesce(ORD_CLI, 0) "
                            "From AAA Where ID_AAA = :A");
            a.Set("A", r.ID_AAA);
            if (a.Next()) {
                n.CODA = a.GetString(0);
                n.CODN = a.GetString(1);
                n.DES = a.GetString(2);
                n.PREZZO = a.GetCurrency(3);
                n.GIACENZA = a.GetCurrency(4);
                n.ORD_CLI = a.GetCurrency(5);
            } else {
                // A row whose item cannot be found still becomes a node, so the gap is visible in
                // the tree.
                n.DES = "Impossibile leggere l'articolo";
            }
            a.CloseCursor();
            // The industrial type is tested first, so such a component stays a unit even when it
            // has a bill of its own.
            if (r.DISTBASE == DistintaIndustriale) n.TIPO = 1;
            else n.TIPO = HaDistinta(tr, r.ID_AAA) ? 0 : -1;
            // Only the current path is searched, not the whole tree: a kit used in two separate
            // branches is opened in both.
            const bool ripetuto = std::find(percorso.begin(), percorso.end(), r.ID_AAA) != percorso.end();
            // A kit met again on its own path is not opened: it is checked as a unit.
            if (ripetuto && n.TIPO == 0) n.TIPO = -1;
            // An opened kit is never short itself, because its components are checked in its
            // place. Stock equal to the need is enough: with Q = 30, a stock of 30 passes and 29
            // is short.
            n.Corto = n.TIPO != 0 && n.GIACENZA < n.Q;
            // The node is added before its children are expanded; both the numbering and the
            // parent-first order depend on this.
            albero.push_back(n);
            if (n.TIPO == 0) {
                // The item is on the path only while its own components are being expanded.
                // Without the matching pop, later branches would treat it as a repeat.
                percorso.push_back(r.ID_AAA);
                espandi(n.ID, r.ID_AAA, n.Q);
                percorso.pop_back();
            }
        }
    };
    espandi(-1, ID_AAA, quantita);
    return albero;
}

bool DistintaCorta(const std::vector<TNodoDistinta>& albero) {
    return std::any_of(albero.begin(), albero.end(), [](const TNodoDistinta& n) { return n.Corto; });
}

// Unlike EsplodiDistinta, the walk is done by the database procedure, and the rows keep the order
// it returns. The left join keeps nodes whose item is missing.
std::vector<TNodoAlbero> AlberoDistinta(Transaction& tr, int ID_AAAP) {
    std::vector<TNodoAlbero> v;
    Statement st(tr, "Select G.ID, G.ID_P, Coalesce(G.ID_AAA, 0), Coalesce(G.ID_M, 0), G.Q, A.CODA, A.CODN, A.DES, "
                     "Coalesce(A.GIACENZA, 0), Coalesce(A.DISTBASE, 0) "
                     "From GENERA_ALBERO_DISTINTA(:P) G Left Join AAA A On A.ID_AAA = G.ID_AAA");
    st.Set("P", ID_AAAP);
    while (st.Next()) {
        TNodoAlbero n;
        n.ID = st.GetInt(0);
        n.ID_P = st.GetInt(1);
        n.ID_AAA = st.GetInt(2);
        n.ID_M = st.GetInt(3);
        n.Q = st.GetCurrency(4);
        n.CODA = st.GetString(5);
        n.CODN = st.GetString(6);
        n.DES = st.GetString(7);
        n.GIACENZA = st.GetCurrency(8);
        n.DISTBASE = st.GetInt(9);
        v.push_back(std::move(n));
    }
    return v;
}

// The IN test gives one entry per item however many rows its bill has. A null D counts as 0, so
// such items are offered too.
std::vector<TPadreDistinta> PadriDistinta(Transaction& tr) {
    std::vector<TPadreDistinta> v;
    Statement st(tr, "Select A.ID_AAA, A.DES, A.CODA From AAA A "
                     "Where A.ID_AAA In (Select ID_AAAP From DISTINTA) And Coalesce(A.D, 0) = 0 "
                     "Order By A.UDES, A.DES");
    while (st.Next()) v.push_back({st.GetInt(0), st.GetString(1), st.GetString(2)});
    return v;
}

// The source tree is read in full before the first insert, so rows added along the way are not
// picked up even when source and destination are the same item. Returns the number of rows added.
int CopiaDistinta(Transaction& tr, int sorgente, int destinazione) {
    int n = 0;
    for (const TNodoAlbero& r : AlberoDistinta(tr, sorgente)) {
        // Deeper nodes belong to the components' own bills, which the copied rows already bring
        // along; copying them as well would count them twice.
        if (r.ID_P != -1) continue;
        // Passing through AggiungiComponente applies the loop check against the new parent, and a
        // source row with warehouse 0 takes the component's own.
        AggiungiComponente(tr, destinazione, r.ID_AAA, r.Q, r.ID_M);
        ++n;
    }
    return n;
}

// Opens each item that has components, industrial ones included, and carries no quantities. An
// item that heads a bill and is also a component appears both at the top and under its parents.
std::vector<TVoceDistinte> ListaDistinte(Transaction& tr) {
    std::vector<TVoceDistinte> v;
    // Holds the last number given while a parent's components are walked, then moves one on for
    // the next parent. A first parent numbered 1 with two plain components numbered 2 and 3 is
    // followed by a parent numbered 4.
    int contatore = 1;
    std::vector<int> percorso;
    // Both queries share this column list because `voce` reads it by position.
    const char* campi = "A.CODA, A.CODN, A.DES, Coalesce(A.GIACENZA, 0), Coalesce(A.DISTBASE, 0), A.ID_AAA";
    auto voce = [](Statement& st, int id, int padre) {
        TVoceDistinte x;
        x.ID = id;
        x.PADRE = padre;
        x.CODA = st.GetString(0);
        x.CODN = st.GetString(1);
        x.DES = st.GetString(2);
        x.GIACENZA = st.GetCurrency(3);
        x.DISTBASE = st.GetInt(4);
        x.ID_AAA = st.GetInt(5);
        return x;
    };
    std::function<void(int, int)> componenti = [&](int articolo, int nodo) {
        std::vector<TVoceDistinte> figli;
        {
            Statement st(tr, std::string("Select ") + campi +
                                 " From DISTINTA D Join AAA A On A.ID_AAA = D.ID_AAA Where D.ID_AAAP = :P "
                                 "Order By D.ID_DIS");
            st.Set("P", articolo);
            while (st.Next()) figli.push_back(voce(st, 0, nodo));
        }
        for (TVoceDistinte& f : figli) {
            // Numbers are given here and not while reading, because each child's subtree takes its
            // numbers before the next sibling: if the first child is 2 and has one component, that
            // is 3 and the sibling is 4.
            f.ID = ++contatore;
            v.push_back(f);
            // The repeated item has already been added above, so a loop shows where it closes but
            // goes no deeper.
            if (std::find(percorso.begin(), percorso.end(), f.ID_AAA) != percorso.end()) continue;
            percorso.push_back(f.ID_AAA);
            componenti(f.ID_AAA, f.ID);
            percorso.pop_back();
        }
    };
    std::vector<TVoceDistinte> padri;
    {
        Statement st(tr, std::string("Select ") + campi +
                             " From AAA A Where A.ID_AAA In (Select ID_AAAP From DISTINTA) Order By A.ID_AAA");
        while (st.Next()) padri.push_back(voce(st, 0, -1));
    }
    for (TVoceDistinte& p : padri) {
        p.ID = contatore;
        v.push_back(p);
        // Each parent starts a fresh path holding only itself, so items met under an earlier
        // parent are opened again here.
        percorso = {p.ID_AAA};
        componenti(p.ID_AAA, p.ID);
        ++contatore;
    }
    return v;
}

}  // namespace zelvora
