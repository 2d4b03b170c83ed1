#pragma once
// What the parts of the item card (U_FArticoli*.cpp) share.
#include <vector>

#include "app/stock/windows/U_FArticoli.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora::articoli {

using zel::Currency;
using namespace zel::ui;

// The rate of a VAT code, 0 when it has none.
inline Currency AliquotaIva(zel::db::Transaction& tr, int ID_IVA) {
    zel::db::Statement iva(tr, "Select ALIVA From IVA Where ID_IVA = :I");
    iva.Set("I", ID_IVA);
    return iva.Next() && !iva.IsNull(0) ? iva.GetCurrency(0) : Currency{};
}

inline void Riempi(TComboBox* c, const std::vector<TNomeVariante>& voci) {
    c->Items().Clear();
    c->Items().Add("");
    for (const TNomeVariante& v : voci) c->Items().Add(v.Nome);
    c->SetItemIndex(0);
}

inline int Scelta(const TComboBox* c, const std::vector<TNomeVariante>& voci) {
    const int i = c->ItemIndex();
    return i > 0 && i <= static_cast<int>(voci.size()) ? voci[static_cast<std::size_t>(i - 1)].ID : 0;
}

}  // namespace zelvora::articoli
