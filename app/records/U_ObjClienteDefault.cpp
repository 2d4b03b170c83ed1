/*
 * Fetches a new customer's defaults one column at a time and converts each value to the type asked
 * for. The getters go through LeggiCampo, which absorbs database errors, so the converters need
 * only a fallback for NULL or an unexpected type.
 */
#include "app/records/U_ObjClienteDefault.h"

#include "platform/db/DbError.h"

namespace zelvora {

zel::db::Value TdbClienteDefault::LeggiCampo(std::string_view colonna) const {
    const std::string sql = "Select " + std::string(colonna) + " From CCC_DEFAULT Where ID_CCC_DEFAULT = 1";
    zel::db::Value v;
    try {
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, sql);
            if (st.Next()) v = st.Get(0);
        });
    } catch (const zel::db::DbError& e) {
        // Only DbError is absorbed; other exceptions still reach the caller.
        if (amb_.Debug) amb_.Debug(std::string(e.what()) + CRLF + sql);
    }
    return v;
}

int TdbClienteDefault::Intero(std::string_view c) const {
    const zel::db::Value v = LeggiCampo(c);
    if (const auto* i = v.GetIf<std::int64_t>()) return static_cast<int>(*i);
    // Integer division drops the decimals, so 12.75 becomes 12.
    if (const auto* m = v.GetIf<zel::Currency>()) return static_cast<int>(m->Raw() / zel::Currency::Scale);
    if (const auto* b = v.GetIf<bool>()) return *b ? 1 : 0;
    return 0;
}

zel::Currency TdbClienteDefault::Valuta(std::string_view c) const {
    const zel::db::Value v = LeggiCampo(c);
    if (const auto* m = v.GetIf<zel::Currency>()) return *m;
    if (const auto* i = v.GetIf<std::int64_t>()) return zel::Currency::FromInt(*i);
    if (const auto* d = v.GetIf<double>()) return zel::Currency::FromDouble(*d);
    return {};
}

std::string TdbClienteDefault::GetCODCONTO() const {
    const zel::db::Value v = LeggiCampo("codconto");
    if (const auto* s = v.GetIf<std::string>()) return *s;
    // An account code held in an integer column is returned as its digits.
    if (const auto* i = v.GetIf<std::int64_t>()) return std::to_string(*i);
    return {};
}

}  // namespace zelvora
