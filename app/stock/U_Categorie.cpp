/*
 * Maintains the category tree: CAT holds each node with its parent, order and CAT1 flag, and
 * CAT_DES holds its texts per language. A parent of -1, or NULL, marks a root. Paths and flags are
 * worked out by walking up or down the PADRE links, and the walks remember the keys they have met
 * so that a loop in the data cannot run forever. Everything runs in the caller's transaction,
 * which has to commit the changes.
 */
#include "app/stock/U_Categorie.h"

#include <functional>
#include <set>

#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// Climbs from the category to its root, putting each name in front. For "Viti" under "Ferramenta"
// the text grows from "Viti->" to "Ferramenta->Viti->", and the last arrow is cut at the end. An
// unknown key gives an empty path.
std::string PercorsoCategoria(zel::db::Transaction& tr, int ID_CAT) {
    std::string testo;
    std::set<int> visti;
    int c = ID_CAT;
    // Stops at a root or at the first key met twice.
    while (c != -1 && visti.insert(c).second) {
        zel::db::Statement st(tr, "Select PADRE, D_BREVE From QCATEGORIE Where ID_CAT = :C And ID_LING = 0");
        st.Set("C", c);
        if (!st.Next()) break;
        testo = zel::Trim(st.IsNull(1) ? std::string() : st.GetString(1)) + "->" + testo;
        c = st.IsNull(0) ? -1 : st.GetInt(0);
    }
    if (testo.size() >= 2) testo.resize(testo.size() - 2);
    return testo;
}

int NuovaCategoria(zel::db::Transaction& tr, int padre, const std::string& breve, const std::string& lunga,
                   int ID_LING) {
    // The key doubles as the starting ORDINE, the same value SpostaCategoria assumes where ORDINE
    // is NULL. CAT1 starts at 0.
    const int id = Pk(tr, "ID_CAT");
    tr.Execute("Insert INTO CAT (ID_CAT, PADRE, CAT1, CAT2, ORDINE) Values (:ID, :PADRE, 0, 0, :ID)",
               {{"ID", id}, {"PADRE", padre}});
    tr.Execute(
        "Insert Into CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_LUNGA, D_BREVE) Values (:K, :ID, :L, :LUNGA, :BREVE)",
        {{"K", Pk(tr, "ID_CAT_DES")}, {"ID", id}, {"L", ID_LING}, {"LUNGA", lunga}, {"BREVE", breve}});
    return id;
}

void DescriviCategoria(zel::db::Transaction& tr, int ID_CAT, const std::string& breve, const std::string& lunga,
                       int ID_LING) {
    // The row count tells whether this language already has a text; with 0 rows updated, a new
    // CAT_DES row is inserted instead.
    const std::uint64_t n =
        tr.Execute("Update CAT_DES Set D_BREVE = :B, D_LUNGA = :L Where ID_CAT = :ID And ID_LING = :LING",
                   {{"B", breve}, {"L", lunga}, {"ID", ID_CAT}, {"LING", ID_LING}});
    if (n == 0)
        tr.Execute("Insert Into CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_LUNGA, D_BREVE) Values (:K, :ID, :LING, :L, :B)",
                   {{"K", Pk(tr, "ID_CAT_DES")}, {"ID", ID_CAT}, {"LING", ID_LING}, {"L", lunga}, {"B", breve}});
}

std::vector<TNodoCategoria> AlberoCategorie(zel::db::Transaction& tr, int ID_LING) {
    std::vector<TNodoCategoria> tutte;
    {
        // The language test sits in the On clause, not in a Where, so a category without a text in
        // that language still appears, with empty names.
        zel::db::Statement st(tr,
                              "Select C.ID_CAT, C.PADRE, D.D_BREVE, D.D_LUNGA, C.CAT1 From CAT C "
                              "Left Join CAT_DES D On D.ID_CAT = C.ID_CAT And D.ID_LING = :L "
                              "Order By C.ORDINE, C.ID_CAT");
        st.Set("L", ID_LING);
        while (st.Next()) {
            TNodoCategoria n;
            n.ID_CAT = st.GetInt(0);
            n.PADRE = st.IsNull(1) ? -1 : st.GetInt(1);
            n.D_BREVE = st.IsNull(2) ? "" : zel::Trim(st.GetString(2));
            n.D_LUNGA = st.IsNull(3) ? "" : st.GetString(3);
            n.CAT1 = !st.IsNull(4) && st.GetInt(4) == 1;
            tutte.push_back(n);
        }
    }
    // All known keys, needed to spot a category whose parent is not in CAT; it is shown as a root
    // rather than dropped.
    std::set<int> chiavi;
    for (const TNodoCategoria& n : tutte) chiavi.insert(n.ID_CAT);
    std::vector<TNodoCategoria> out;
    std::set<int> messi;
    // Depth first from the roots; whatever a loop left out becomes a root itself.
    std::function<void(const TNodoCategoria&, int)> metti = [&](const TNodoCategoria& n, int livello) {
        // A category is placed once, at its first visit, which also ends the recursion on a loop.
        if (!messi.insert(n.ID_CAT).second) return;
        TNodoCategoria c = n;
        c.Livello = livello;
        out.push_back(c);
        // Scanning the whole list keeps siblings in the query's order. A category that is its own
        // parent is not its own child.
        for (const TNodoCategoria& f : tutte)
            if (f.PADRE == n.ID_CAT && f.ID_CAT != n.ID_CAT) metti(f, livello + 1);
    };
    for (const TNodoCategoria& n : tutte)
        if (n.PADRE == -1 || !chiavi.count(n.PADRE)) metti(n, 0);
    // If 5 and 6 are each other's parent, neither was reached above; with 5 first in order, it
    // goes in at level 0 and 6 below it at level 1.
    for (const TNodoCategoria& n : tutte)
        if (!messi.count(n.ID_CAT)) metti(n, 0);
    return out;
}

namespace {
// Runs a count whose one parameter is named ID; no row or NULL counts as 0.
int Conta(zel::db::Transaction& tr, const char* sql, int id) {
    zel::db::Statement st(tr, sql);
    st.Set("ID", id);
    return st.Next() && !st.IsNull(0) ? st.GetInt(0) : 0;
}
}  // namespace

TEsitoCancellaCategoria CancellaCategoria(zel::db::Transaction& tr, int ID_CAT, int* articoli) {
    if (Conta(tr, "Select Count(*) From CAT Where ID_CAT = :ID", ID_CAT) == 0)
        return TEsitoCancellaCategoria::Inesistente;
    // A category that is its own parent does not count as its own subcategory, so it can still be
    // deleted.
    if (Conta(tr, "Select Count(*) From CAT Where PADRE = :ID And ID_CAT <> PADRE", ID_CAT) > 0)
        return TEsitoCancellaCategoria::HaSottocategorie;
    // The count is handed out only once both refusals are passed; on those returns *articoli keeps
    // its old value.
    const int n = Conta(tr, "Select Count(*) From AAA Where ID_CAT = :ID", ID_CAT);
    if (articoli) *articoli = n;
    tr.Execute("Delete From CAT Where ID_CAT = :ID", {{"ID", ID_CAT}});
    tr.Execute("Delete From CAT_DES Where ID_CAT = :ID", {{"ID", ID_CAT}});
    // The items stay and end up with ID_CAT 0.
    if (n > 0) tr.Execute("Update AAA Set ID_CAT = 0 Where ID_CAT = :ID", {{"ID", ID_CAT}});
    return TEsitoCancellaCategoria::Cancellata;
}

std::string DomandaCancellaCategoria(zel::db::Transaction& tr, int ID_CAT) {
    zel::db::Statement st(tr, "Select PADRE, D_BREVE From QCATEGORIE Where ID_CAT = :ID And ID_LING = 0");
    st.Set("ID", ID_CAT);
    int padre = -1;
    std::string breve;
    if (st.Next()) {
        padre = st.IsNull(0) ? -1 : st.GetInt(0);
        breve = zel::Trim(st.IsNull(1) ? std::string() : st.GetString(1));
    }
    // Asks about a "categoria" for a root and a "sottocategoria" otherwise. The extra line about
    // items comes before the question mark, which closes the text either way.
    std::string d = std::string(padre == -1 ? "Cancellare la categoria:" : "Cancellare la sottocategoria:") + "\r\n" + breve;
    if (Conta(tr, "Select Count(*) From AAA Where ID_CAT = :ID", ID_CAT) > 0) d += "\r\nanche se usato negli articoli";
    return d + "?";
}

// Switching on climbs to the root, switching off goes down through all descendants, so a category
// that is on does not end up below one this call has turned off. Returns the keys written,
// starting with ID_CAT.
std::vector<int> ImpostaEcommerceCategoria(zel::db::Transaction& tr, int ID_CAT, bool attivo) {
    std::vector<int> cambiate;
    std::set<int> visti;
    auto imposta = [&](int c) {
        tr.Execute("Update CAT Set CAT1 = :V Where ID_CAT = :ID", {{"V", attivo ? 1 : 0}, {"ID", c}});
        cambiate.push_back(c);
    };
    if (attivo) {
        int c = ID_CAT;
        while (c != -1 && visti.insert(c).second) {
            zel::db::Statement st(tr, "Select PADRE From CAT Where ID_CAT = :ID");
            st.Set("ID", c);
            if (!st.Next()) break;
            const int padre = st.IsNull(0) ? -1 : st.GetInt(0);
            // The parent has been read, so the cursor is closed before the same row is updated.
            st.CloseCursor();
            imposta(c);
            c = padre;
        }
        return cambiate;
    }
    std::vector<int> coda{ID_CAT};
    while (!coda.empty()) {
        const int c = coda.back();
        coda.pop_back();
        // A key reached twice is skipped, which ends a loop among the children.
        if (!visti.insert(c).second) continue;
        imposta(c);
        zel::db::Statement st(tr, "Select ID_CAT From CAT Where PADRE = :ID");
        st.Set("ID", c);
        while (st.Next()) coda.push_back(st.GetInt(0));
    }
    return cambiate;
}

// Swaps the category with its nearest sibling above or below and returns that sibling's key, or 0
// when the category is missing or already at the end. With 4 at ORDINE 10 and 7 at 20, moving 7 up
// gives 7 the 10 and 4 the 20.
int SpostaCategoria(zel::db::Transaction& tr, int ID_CAT, bool su) {
    int padre = -1, ordine = 0;
    {
        zel::db::Statement st(tr, "Select Coalesce(PADRE, -1), Coalesce(ORDINE, ID_CAT) From CAT Where ID_CAT = :ID");
        st.Set("ID", ID_CAT);
        if (!st.Next()) return 0;
        padre = st.GetInt(0);
        ordine = st.GetInt(1);
    }
    // Siblings in the tree's order: by ORDINE, then key.
    zel::db::Statement st(tr, su ? "Select First 1 ID_CAT, Coalesce(ORDINE, ID_CAT) From CAT Where Coalesce(PADRE, -1) = :P "
                                   "And ID_CAT <> :ID And (Coalesce(ORDINE, ID_CAT) < :O Or (Coalesce(ORDINE, ID_CAT) = :O "
                                   "And ID_CAT < :ID)) Order By 2 Desc, 1 Desc"
                                 : "Select First 1 ID_CAT, Coalesce(ORDINE, ID_CAT) From CAT Where Coalesce(PADRE, -1) = :P "
                                   "And ID_CAT <> :ID And (Coalesce(ORDINE, ID_CAT) > :O Or (Coalesce(ORDINE, ID_CAT) = :O "
                                   "And ID_CAT > :ID)) Order By 2, 1");
    // The descending sort for "up" and the ascending one for "down" both put the closest neighbour
    // first. Ties on ORDINE are settled by key.
    st.Set("P", padre).Set("ID", ID_CAT).Set("O", ordine);
    if (!st.Next()) return 0;
    const int altra = st.GetInt(0);
    int ordineAltra = st.GetInt(1);
    st.CloseCursor();
    // Equal places would stay equal: the pair gets distinct ones.
    if (ordineAltra == ordine) ordineAltra = su ? ordine - 1 : ordine + 1;
    // With 4 and 7 both at 10, moving 7 up writes 9 to 7 and leaves 4 at 10.
    tr.Execute("Update CAT Set ORDINE = :O Where ID_CAT = :ID", {{"O", ordineAltra}, {"ID", ID_CAT}});
    tr.Execute("Update CAT Set ORDINE = :O Where ID_CAT = :ID", {{"O", ordine}, {"ID", altra}});
    return altra;
}

// Raises each key generator that lags behind the highest key in its table, so the next key drawn
// does not collide, and returns one line per generator moved. In Firebird a generator change
// survives a rollback.
std::vector<std::string> AllineaGeneratoriCategorie(zel::db::Transaction& tr) {
    std::vector<std::string> r;
    struct Coppia {
        const char *Colonna, *Tabella, *Generatore;
    };
    // Fixed names only: no text from outside reaches these statements.
    for (const Coppia& c : {Coppia{"ID_CAT", "CAT", "G_CAT"}, Coppia{"ID_CAT_DES", "CAT_DES", "G_CAT_DES"}}) {
        std::int64_t massimo = 0, valore = 0;
        {
            zel::db::Statement st(tr, std::string("Select Coalesce(Max(") + c.Colonna + "), 0) From " + c.Tabella);
            if (st.Next()) massimo = st.GetInt64(0);
        }
        {
            // A step of 0 reads the generator without moving it.
            zel::db::Statement st(tr, std::string("Select Gen_Id(") + c.Generatore + ", 0) From RDB$DATABASE");
            if (st.Next()) valore = st.GetInt64(0);
        }
        if (valore >= massimo) continue;
        // Steps by the difference: with a highest key of 120 and the generator at 115, it adds 5
        // and the next key is 121.
        zel::db::Statement st(tr, std::string("Select Gen_Id(") + c.Generatore + ", " + std::to_string(massimo - valore) +
                                      ") From RDB$DATABASE");
        // The generator moves when the row is fetched, so this call is needed although its result
        // is not used.
        st.Next();
        r.push_back(std::string(c.Colonna) + ": " + std::to_string(massimo) + " > " + " " + c.Generatore + ": " +
                    std::to_string(valore));
    }
    return r;
}

// Turns a second-level category into a root. With 9 under 7 and 7 under root 3, it accepts 7 but
// refuses 9, whose parent is not a root. A root has no parent row to join and is refused too.
// Subcategories come along, as their PADRE still points here.
bool RendiCategoria(zel::db::Transaction& tr, int ID_CAT) {
    zel::db::Statement st(tr,
                          "Select P.PADRE From CAT C Join CAT P On P.ID_CAT = C.PADRE Where C.ID_CAT = :ID");
    st.Set("ID", ID_CAT);
    if (!st.Next() || (!st.IsNull(0) && st.GetInt(0) != -1)) return false;
    st.CloseCursor();
    tr.Execute("Update CAT Set PADRE = -1 Where ID_CAT = :ID", {{"ID", ID_CAT}});
    return true;
}

std::vector<int> SelezionaSottocategorie(zel::db::Transaction& tr, int ID_CAT) {
    {
        zel::db::Statement st(tr, "Select Coalesce(CAT1, 0) From CAT Where ID_CAT = :ID");
        st.Set("ID", ID_CAT);
        // Does nothing unless the category itself has CAT1 at 1.
        if (!st.Next() || st.GetInt(0) != 1) return {};
    }
    std::vector<int> cambiate;
    // Starting with ID_CAT as already seen keeps it out of the result, even if a loop leads back
    // to it.
    std::set<int> visti{ID_CAT};
    std::vector<int> coda{ID_CAT};
    while (!coda.empty()) {
        const int c = coda.back();
        coda.pop_back();
        // The children are collected first, so the cursor is gone before their rows are updated.
        std::vector<int> figli;
        {
            zel::db::Statement st(tr, "Select ID_CAT From CAT Where PADRE = :ID");
            st.Set("ID", c);
            while (st.Next()) figli.push_back(st.GetInt(0));
        }
        for (int f : figli) {
            if (!visti.insert(f).second) continue;
            tr.Execute("Update CAT Set CAT1 = 1 Where ID_CAT = :ID", {{"ID", f}});
            // Descendants that were already on are written and returned as well.
            cambiate.push_back(f);
            coda.push_back(f);
        }
    }
    return cambiate;
}

}  // namespace zelvora
