/*
 * Reads and writes an item's stock rows in GIACENZA, and reads the stock and cost figures kept on
 * the AAA rows themselves. The SQL runs on the caller's transaction, which is neither committed
 * nor rolled back here. NULL warehouses and locations are listed as 0 and empty text, and the
 * write turns those back into NULL, so a listed row can be edited and written back without
 * inventing values.
 */
#include "app/stock/U_GiacenzaArticolo.h"

#include <stdexcept>

#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {
constexpr std::size_t LunghezzaUbicazione = 10;  // GIACENZA.UBICAZ
}

std::vector<TGiacenzaMagazzino> GiacenzeArticolo(zel::db::Transaction& tr, int ID_AAA) {
    std::vector<TGiacenzaMagazzino> v;
    zel::db::Statement st(tr,
                          "Select ID_GIA, Coalesce(ID_M, 0), Coalesce(UBICAZ, ''), Coalesce(GIACENZA, 0) "
                          "From GIACENZA Where ID_AAA = :A Order By ID_M, ID_GIA");
    st.Set("A", ID_AAA);
    while (st.Next()) v.push_back({st.GetInt(0), st.GetInt(1), st.GetString(2), st.GetCurrency(3)});
    return v;
}

int ScriviGiacenzaArticolo(zel::db::Transaction& tr, int ID_AAA, const TGiacenzaMagazzino& riga) {
    // Checked before any SQL, so a refused row changes nothing. size() counts bytes: 10 pass, 11
    // throw.
    if (riga.UBICAZ.size() > LunghezzaUbicazione)
        throw std::invalid_argument("Ubicazione troppo lunga: al massimo " + std::to_string(LunghezzaUbicazione) +
                                    " caratteri");
    const zel::db::Value magazzino = riga.ID_M > 0 ? zel::db::Value(riga.ID_M) : zel::db::Value();
    const zel::db::Value ubicazione = riga.UBICAZ.empty() ? zel::db::Value() : zel::db::Value(riga.UBICAZ);
    // An update that matches no row falls through to the insert, which reuses the row's key.
    // Neither statement reads riga.GIACENZA.
    if (riga.ID_GIA > 0 &&
        tr.Execute("Update GIACENZA Set ID_M = :M, UBICAZ = :U Where ID_GIA = :K And ID_AAA = :A",
                   {{"M", magazzino}, {"U", ubicazione}, {"K", riga.ID_GIA}, {"A", ID_AAA}}) > 0)
        return riga.ID_GIA;
    // A new row: the key it took at its first post, else a fresh one.
    const int id = riga.ID_GIA > 0 ? riga.ID_GIA : Pk(tr, "ID_GIACENZA");
    tr.Execute("Insert Into GIACENZA (ID_GIA, ID_AAA, ID_M, UBICAZ, GIACENZA) Values (:K, :A, :M, :U, 0)",
               {{"K", id}, {"A", ID_AAA}, {"M", magazzino}, {"U", ubicazione}});
    return id;
}

std::optional<zel::Currency> GiacenzaFigli(zel::db::Transaction& tr, int ID_AAA) {
    zel::db::Statement padre(tr, "Select Coalesce(ID_PADRE, 0) From AAA Where ID_AAA = :A");
    padre.Set("A", ID_AAA);
    // An item not found also gives nullopt; a NULL ID_PADRE counts as 0 and goes on to the sum.
    if (!padre.Next() || padre.GetInt(0) < 0) return std::nullopt;
    zel::db::Statement st(tr, "Select Sum(GIACENZA) As SOMMA From AAA Where ID_PADRE = :A Group By ID_PADRE");
    st.Set("A", ID_AAA);
    // Without children the grouping yields no row, and if every child's quantity is NULL the sum
    // is NULL: both end as 0.
    if (st.Next() && !st.IsNull(0)) return st.GetCurrency(0);
    return zel::Currency{};
}

TCostiArticolo CostiArticolo(zel::db::Transaction& tr, int ID_AAA) {
    TCostiArticolo c;
    zel::db::Statement st(tr, "Select Coalesce(CMEDIO, 0), Coalesce(FIFO, 0), Coalesce(LIFO, 0) From AAA Where ID_AAA = :A");
    st.Set("A", ID_AAA);
    if (st.Next()) c = {st.GetCurrency(0), st.GetCurrency(1), st.GetCurrency(2)};
    return c;
}

}  // namespace zelvora
