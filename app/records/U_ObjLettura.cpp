/*
 * Runs the small one-row queries behind the lookup objects. LeggiLookup does the reading inside a
 * read transaction and decides where a failure goes; the three typed helpers wrap it for a single
 * value and pass no warning, so their errors reach the caller.
 */
#include "app/records/U_ObjLettura.h"

namespace zelvora {

bool LeggiLookup(const TAmbienteRecord& amb, const std::string& sql, const zel::db::Params& params,
                 const std::function<void(const zel::db::Statement&)>& copia, const std::string& avviso) {
    auto leggi = [&] {
        Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, sql);
            st.Bind(params);
            // The row is copied here because the statement lives only inside this block.
            if (st.Next()) copia(st);
        });
    };
    if (avviso.empty()) {
        leggi();
        // True means that the query ran, not that a row was found.
        return true;
    }
    try {
        leggi();
        return true;
    } catch (const std::exception&) {
        Avvisa(amb.Avviso, avviso);
        return false;
    }
}

zel::Currency LeggiValuta(const TAmbienteRecord& amb, const std::string& sql, const zel::db::Params& params) {
    zel::Currency v;
    LeggiLookup(amb, sql, params, [&](const zel::db::Statement& st) { rec::Leggi(st, 0, v, 0); }, {});
    return v;
}

int LeggiIntero(const TAmbienteRecord& amb, const std::string& sql, const zel::db::Params& params) {
    // Stays 0 when the query gives no row.
    int v = 0;
    LeggiLookup(amb, sql, params, [&](const zel::db::Statement& st) { rec::Leggi(st, 0, v, 0); }, {});
    return v;
}

std::string LeggiTesto(const TAmbienteRecord& amb, const std::string& sql, const zel::db::Params& params) {
    std::string v;
    LeggiLookup(amb, sql, params, [&](const zel::db::Statement& st) { rec::Leggi(st, 0, v, 0); }, {});
    return v;
}

}  // namespace zelvora
