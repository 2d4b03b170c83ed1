/*
 * Lists an item's batches through the GEN_LOTTO procedure and writes a batch back to LOTTO.
 * ModalitaApertura picks the filter, SqlLotti turns it and the sort field into a query, and
 * ElencoLotti runs that query and maps nulls to empty values. SalvaLottoScelta takes the same
 * record and relies on LottoVuoto to refuse blank ones. The transaction belongs to the caller, and
 * nothing is committed here.
 */
#include "app/stock/U_SceltaLotto.h"

#include <stdexcept>

#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// Spaces count as nothing. ID_LOTTO and Q play no part, so a stored batch can be empty too.
bool LottoVuoto(const TLottoScelta& l) {
    return zel::Trim(l.LOTTO).empty() && zel::Trim(l.NSERIE).empty() && zel::Trim(l.ALTRO).empty() && l.DATA.Val == 0;
}

bool HaLotti(zel::db::Transaction& tr, int ID_AAA) {
    zel::db::Statement st(tr, "Select Count(*) From CARICO_DET Where ID_AAA = :A And Coalesce(ID_LOTTO, 0) > 0");
    st.Set("A", ID_AAA);
    return st.Next() && st.GetInt64(0) > 0;
}

// Any other field name leaves the list unordered. The padding puts "9" before "10", which plain
// text order would reverse.
std::string SqlLotti(TModalitaLotto m, std::string_view campoOrdine) {
    std::string sql = "Select ID_LOTTO, LOTTO, DATA, NSERIE, ALTRO, Q From GEN_LOTTO(:ID_AAA)";
    switch (m) {
        case TModalitaLotto::mdNone: return {};
        case TModalitaLotto::mdPositivi: sql += " Where Q > 0"; break;
        case TModalitaLotto::mdNegativi: sql += " Where Q <= 0"; break;
        case TModalitaLotto::mdTutti: break;
    }
    // The column name is one of four fixed words, never the caller's text.
    if (campoOrdine == "DATA") sql += " Order By DATA";
    else if (campoOrdine == "LOTTO" || campoOrdine == "NSERIE" || campoOrdine == "ALTRO")
        sql += " Order By Lpad(" + std::string(campoOrdine) + ", 20, ' ')";
    return sql;
}

std::vector<TLottoScelta> ElencoLotti(zel::db::Transaction& tr, int ID_AAA, TModalitaLotto m,
                                      std::string_view campoOrdine) {
    std::vector<TLottoScelta> v;
    const std::string sql = SqlLotti(m, campoOrdine);
    // mdNone gives no query, so no statement is prepared.
    if (sql.empty()) return v;
    zel::db::Statement st(tr, sql);
    st.Set("ID_AAA", ID_AAA);
    while (st.Next()) {
        TLottoScelta l;
        l.ID_LOTTO = st.GetInt(0);
        l.LOTTO = st.IsNull(1) ? "" : st.GetString(1);
        if (!st.IsNull(2)) l.DATA = st.GetDateTime(2);
        l.NSERIE = st.IsNull(3) ? "" : st.GetString(3);
        l.ALTRO = st.IsNull(4) ? "" : st.GetString(4);
        l.Q = st.IsNull(5) ? zel::Currency{} : st.GetCurrency(5);
        v.push_back(std::move(l));
    }
    return v;
}

TModalitaLotto ModalitaApertura(std::string_view nomeDataset, std::string_view cs) {
    // The code is trimmed, so "S " on DOCDET still opens on positive stock, while "S" on
    // CARICO_DET lists every batch.
    const std::string c = zel::Trim(std::string(cs));
    const bool scarico = (nomeDataset == "DOCDET" && c == "S") || (nomeDataset == "CARICO_DET" && c == "PS") ||
                         nomeDataset == "PRODUZIONE_SCARICO";
    return scarico ? TModalitaLotto::mdPositivi : TModalitaLotto::mdTutti;
}

void SalvaLottoScelta(zel::db::Transaction& tr, const TGeneratori& gen, TLottoScelta& l) {
    if (LottoVuoto(l)) throw std::invalid_argument("Impossibile salvare un lotto vuoto !");
    const zel::db::Value data = l.DATA.Val == 0 ? zel::db::Value() : zel::db::Value(l.DATA);
    // The statement is chosen before the key is assigned below: afterwards ID_LOTTO is above 0,
    // and a new batch would be sent as an Update that matches no row.
    const std::string sql = l.ID_LOTTO > 0
                                ? "Update LOTTO Set LOTTO = :LOTTO, DATA = :DATA, NSERIE = :NSERIE, ALTRO = :ALTRO "
                                  "Where ID_LOTTO = :ID"
                                : "Insert Into LOTTO (ID_LOTTO, LOTTO, DATA, NSERIE, ALTRO) "
                                  "Values (:ID, :LOTTO, :DATA, :NSERIE, :ALTRO)";
    if (l.ID_LOTTO <= 0) l.ID_LOTTO = newID_LOTTO(gen, tr);
    tr.Execute(sql, {{"ID", l.ID_LOTTO},
                     {"LOTTO", zel::Trim(l.LOTTO)},
                     {"DATA", data},
                     {"NSERIE", zel::Trim(l.NSERIE)},
                     {"ALTRO", zel::Trim(l.ALTRO)}});
}

}  // namespace zelvora
