/*
 * Reads parents and children as one flat list, linked only through ID_PADRE, and repairs the AAA
 * rows in a fixed sequence of statements inside the caller's transaction. Orphans are detached
 * first, so the later steps find a parent for each child. Nulls in the combination columns become
 * 0 before children are grouped by them. Movements pass to the surviving child before its
 * duplicates are deleted and its stock is recomputed.
 */
#include "app/stock/U_ArticoliVarianti.h"

#include <set>

#include "app/stock/U_Magazzino.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// A row qualifies when another row names it as parent or when it has a parent itself, so an item
// without variants is left out. Rows come by description, not grouped under their parent, and a
// live child of a deleted parent arrives without a parent node.
std::vector<TNodoVariante> AlberoVarianti(zel::db::Transaction& tr) {
    std::vector<TNodoVariante> r;
    zel::db::Statement st(tr,
                          "Select AAA.ID_AAA, AAA.ID_PADRE, AAA.CODA, AAA.CODN, AAA.DES, ALTRO.ALTRO, COLORI.COLORE,"
                          " TAGLIE.TAGLIA From AAA Left Join ALTRO On ALTRO.ID_ALTRO = AAA.ID_ALTRO"
                          " Left Join COLORI On COLORI.ID_COLORI = AAA.ID_COLORI"
                          " Left Join TAGLIE On TAGLIE.ID_TAGLIA = AAA.ID_TAGLIA"
                          " Where (AAA.ID_AAA In (Select ID_PADRE From AAA) Or AAA.ID_PADRE > 0) And AAA.D = 0"
                          " Order By AAA.DES, AAA.ID_AAA");
    auto testo = [&](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
    while (st.Next()) {
        TNodoVariante n;
        n.ID_AAA = st.GetInt(0);
        n.ID_PADRE = st.IsNull(1) ? 0 : st.GetInt(1);
        n.CODA = testo(2);
        n.CODN = testo(3);
        n.DES = testo(4);
        n.ALTRO = testo(5);
        n.COLORE = testo(6);
        n.TAGLIA = testo(7);
        r.push_back(std::move(n));
    }
    return r;
}

int ArticoloDelNodo(const TNodoVariante& n) { return n.ID_PADRE > 0 ? n.ID_PADRE : n.ID_AAA; }

TEsitoManutenzione ManutenzioneVarianti(zel::db::Transaction& tr) {
    TEsitoManutenzione e;
    e.Orfani = static_cast<int>(tr.Execute(
        "Update AAA Set ID_PADRE = -1 Where ID_PADRE > 0 And ID_PADRE Not In (Select ID_AAA From AAA)"));
    tr.Execute("Update AAA F Set DES = (Select P.DES From AAA P Where P.ID_AAA = F.ID_PADRE)"
               " Where F.ID_PADRE > 0 And Exists (Select 1 From AAA P Where P.ID_AAA = F.ID_PADRE"
               " And Coalesce(Trim(P.DES), '') <> '')");
    // A parent with a blank description passes on neither its description nor its deletion;
    // FOR_PRE below is copied in either case.
    tr.Execute("Update AAA F Set D = 1 Where F.ID_PADRE > 0 And Coalesce(F.D, 0) <> 1 And Exists"
               " (Select 1 From AAA P Where P.ID_AAA = F.ID_PADRE And P.D = 1 And Coalesce(Trim(P.DES), '') <> '')");
    tr.Execute("Update AAA F Set FOR_PRE = (Select P.FOR_PRE From AAA P Where P.ID_AAA = F.ID_PADRE)"
               " Where F.ID_PADRE > 0");
    // Group By puts nulls together but the "=" lookups below never match them, so a group with a
    // null would come back without keys and front() would have nothing to return.
    for (const char* c : {"ID_TAGLIA", "ID_COLORI", "ID_ALTRO"})
        tr.Execute(std::string("Update AAA Set ") + c + " = 0 Where " + c + " Is Null");
    // Groups of one combination: the live child with the lowest key survives.
    std::vector<std::vector<int>> gruppi;
    {
        zel::db::Statement st(tr, "Select ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO From AAA Where ID_PADRE > 0"
                                  " Group By ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO Having Count(*) > 1");
        while (st.Next()) {
            // Deleted children count as duplicates too but sort last: with 7 deleted and 9 and 12
            // live the order is 9, 12, 7, so 9 stays and Uniti grows by 2.
            zel::db::Statement g(tr, "Select ID_AAA From AAA Where ID_PADRE = :P And ID_TAGLIA = :T And ID_COLORI = :C"
                                     " And ID_ALTRO = :A Order By Coalesce(D, 0), ID_AAA");
            g.Set("P", st.GetInt(0));
            g.Set("T", st.GetInt(1));
            g.Set("C", st.GetInt(2));
            g.Set("A", st.GetInt(3));
            std::vector<int> ids;
            while (g.Next()) ids.push_back(g.GetInt(0));
            gruppi.push_back(std::move(ids));
        }
    }
    for (const std::vector<int>& ids : gruppi) {
        const int resta = ids.front();
        for (std::size_t k = 1; k < ids.size(); ++k) {
            for (const char* t : {"DOCDET", "PRODUZIONE_CARICO", "PRODUZIONE_SCARICO", "CARICO_DET", "DISTINTA", "LOTTO"})
                tr.Execute(std::string("Update ") + t + " Set ID_AAA = :R Where ID_AAA = :B", {{"R", resta}, {"B", ids[k]}});
            // Stock rows are dropped rather than moved, because the survivor's stock is recomputed
            // once its whole group is merged.
            tr.Execute("Delete From GIACENZA Where ID_AAA = :B", {{"B", ids[k]}});
            tr.Execute("Delete From AAA Where ID_AAA=:ID_AAA", {{"ID_AAA", ids[k]}});
            ++e.Uniti;
        }
        RicalcolaGiacenzaArticolo(tr, resta);
    }
    return e;
}

}  // namespace zelvora
