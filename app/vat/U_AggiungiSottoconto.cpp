/*
 * Checks and inserts a six-character account in PDC_IT. The insert repeats none of the checks, so
 * the verification has to run first, and the insert should only follow an empty answer.
 */
#include "app/vat/U_AggiungiSottoconto.h"

#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

std::string VerificaNuovoSottoconto(zel::db::Transaction& tr, const std::string& cco, const std::string& des) {
    const std::string c = zel::Trim(cco), d = zel::Trim(des);
    if (c.empty()) return "sottoconto vuoto";
    // The length alone counts: letters make a code as well as digits.
    if (c.size() != 6) return "il sottoconto deve essere di 6 cifre";
    if (d.empty()) return "la descrizione è vuota";
    zel::db::Statement st(tr, "SELECT ID_PDC FROM PDC_IT WHERE CCO = :CCO");
    st.Set("CCO", c);
    st.Execute();
    // Rows whose ID_PDC is null or 0 do not count as duplicates.
    while (st.Next())
        if (!st.IsNull(0) && st.GetInt64(0) != 0) return "sottoconto già inserito";
    return {};
}

void InserisciSottoconto(zel::db::Transaction& tr, const std::string& cco, const std::string& des) {
    tr.Execute("INSERT INTO PDC_IT (CCO, DES, CESPITI) VALUES (:CCO, :DES, :CESPITI)",
               {{"CCO", zel::Trim(cco)}, {"DES", zel::Trim(des)}, {"CESPITI", 1}});
}

// A shorter code comes back whole: "123456" gives "1234", "12" stays "12".
std::string SuggerimentoSottoconto(const std::string& codice) { return codice.substr(0, std::min<std::size_t>(4, codice.size())); }

}  // namespace zelvora
