/*
 * Searches a postal-code table by prefixes and copies a found row into an address. CercaCap builds
 * the SQL from the filled filters, adds three display texts to each row and leaves the result on
 * its first row. ScriviCap takes the row the user stands on and writes its stored values, not the
 * display texts.
 */
#include "app/core/U_Cap.h"

#include "platform/core/Text.h"

namespace zelvora {

using zel::db::Dataset;
using zel::db::FieldType;
using zel::db::Value;

namespace {

std::string Testo(const Value& v) {
    const auto* s = v.GetIf<std::string>();
    return s ? *s : std::string();
}

std::string ConAlternativo(const std::string& nome, const std::string& altro) {
    return altro.empty() ? nome : nome + " (" + altro + ")";
}

}  // namespace

Dataset CercaCap(zel::db::SqliteDatabase& db, const TFiltriCap& f) {
    // The always-true condition lets each filter append its own "and" without knowing whether it
    // is the first.
    std::string sql =
        "select prov_cap, capi_cap, comu_cap, com2_cap, fraz_cap, fra2_cap, dugt_cap, topo_cap, top2_cap, nciv_cap "
        "from tab_cap where 1=1";
    zel::db::Params p;
    if (!f.Loc.empty()) {
        // One bound value serves both names, so a locality is also found by its alternative name.
        sql += " and (fraz_cap like :P or fra2_cap like :P)";
        p.emplace_back("P", Value(f.Loc + "%"));
    }
    if (!f.Prov.empty()) {
        sql += " and prov_cap like :PROV";
        p.emplace_back("PROV", Value(f.Prov + "%"));
    }
    if (!f.Cap.empty()) {
        sql += " and capi_cap like :CAP";
        p.emplace_back("CAP", Value(f.Cap + "%"));
    }
    if (!f.Indi.empty()) {
        sql += " and (topo_cap like :INDI or top2_cap like :INDI)";
        p.emplace_back("INDI", Value(f.Indi + "%"));
    }
    sql += " order by comu_cap, com2_cap, fraz_cap, fra2_cap limit 50";

    // The first ten names follow the order of the select and the last three the order in which the
    // display texts are appended below; rows are loaded by position, so all three places must
    // change together.
    const char* campi[] = {"prov_cap", "capi_cap", "comu_cap", "com2_cap",   "fraz_cap",   "fra2_cap",
                           "dugt_cap", "topo_cap", "top2_cap", "nciv_cap",   "comu_vista", "fraz_vista",
                           "topo_vista"};
    zel::db::FieldDefs defs;
    for (const char* c : campi) defs.push_back({c, FieldType::String, 200});
    Dataset righe(std::move(defs));
    auto st = db.Prepare(sql);
    st.Bind(p);
    while (st.Step()) {
        std::vector<Value> v;
        // Nulls are kept as nulls in the stored columns; Testo turns them into empty text only for
        // the display columns.
        for (int i = 0; i < 10; ++i) v.emplace_back(st.IsNull(i) ? Value() : Value(st.GetString(i)));
        const std::string dugt = Testo(v[6]), topo = Testo(v[7]), top2 = Testo(v[8]);
        // "Via", "Roma" and "Centro" give "Via Roma (Centro)"; without a type the name starts the
        // text with no leading space.
        std::string indirizzo = dugt;
        if (!topo.empty()) indirizzo += (indirizzo.empty() ? "" : " ") + topo;
        if (!top2.empty()) indirizzo += " (" + top2 + ")";
        v.emplace_back(ConAlternativo(Testo(v[2]), Testo(v[3])));
        v.emplace_back(ConAlternativo(Testo(v[4]), Testo(v[5])));
        // With only the alternative name filled the text starts with a blank, which is trimmed
        // here.
        v.emplace_back(zel::Trim(indirizzo));
        righe.LoadRow(std::move(v));
    }
    righe.First();
    return righe;
}

bool ScriviCap(const Dataset& righe, Dataset& target, const std::string& campoCap, const std::string& campoProvincia,
               const std::string& campoLocalita) {
    if (righe.IsEmpty()) return false;
    // Rows count from 1; with no current row the first one is taken.
    const int r = righe.RecNo() > 0 ? righe.RecNo() : 1;
    const std::string cap = zel::Trim(Testo(righe.RowValue(r, "capi_cap")));
    const std::string loc = zel::Trim(Testo(righe.RowValue(r, "fraz_cap")));
    const std::string prov = zel::Trim(Testo(righe.RowValue(r, "prov_cap")));
    // The fields are set only after Edit, and nothing is posted: saving or cancelling is left to
    // the caller.
    target.Edit();
    target.FieldByName(campoCap).SetValue(Value(cap));
    target.FieldByName(campoLocalita).SetValue(Value(loc));
    target.FieldByName(campoProvincia).SetValue(Value(prov));
    return true;
}

}  // namespace zelvora
