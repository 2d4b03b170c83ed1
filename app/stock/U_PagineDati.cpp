/*
 * Gathers a list read in pages into one dataset, moving the first page in and copying later ones
 * by column position, so their fields must match in order.
 */
#include "app/stock/U_PagineDati.h"

#include <utility>
#include <vector>

namespace zelvora {

void AccodaPagina(zel::db::Dataset& righe, zel::db::Dataset&& pagina, bool prima) {
    if (prima) {
        righe = std::move(pagina);
        return;
    }
    // Rows count from 1, columns from 0.
    for (int r = 1; r <= pagina.RecordCount(); ++r) {
        std::vector<zel::db::Value> v;
        v.reserve(static_cast<std::size_t>(pagina.FieldCount()));
        for (int c = 0; c < pagina.FieldCount(); ++c) v.push_back(pagina.RowValue(r, c));
        righe.LoadRow(std::move(v));
    }
}

}  // namespace zelvora
