/*
 * Runs one fixed query for the requested registry and returns its rows as key and text. Filtering
 * and order are left to the SQL, and nothing is cached: each call reads the connection again
 * within its own read transaction.
 */
#include "app/records/U_Elenchi.h"

#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {
// Elenco reads columns by position, so each statement must select the integer key first and the
// text second.
const char* Sql(TElenco quale) {
    switch (quale) {
        // The coalesce keeps rows whose D is null along with those holding 0; a plain D = 0 would
        // drop the nulls.
        case TElenco::Iva: return "select ID_IVA, IV_A from IVA where coalesce(D, 0) = 0 order by N";
        case TElenco::IvaArticoli:
            return "select ID_IVA, IV_A from IVA where coalesce(D, 0) = 0 and ARTICOLI = 1 order by N";
        case TElenco::Valute: return "select ID_VAL, DIVISA from VALUTE order by ID_VAL";
        case TElenco::Pagamenti: return "select ID_PAG, PAGAME from PAGAMEN where coalesce(D, 0) = 0 order by N";
        case TElenco::NomiDoc: return "select ID_NOMEDOC, NOMEDOC from NOMEDOC order by ID_NOMEDOC";
        case TElenco::Listini: return "select ID_LISTINO, LISTINO from NOME_LISTINI order by ID_LISTINO";
        case TElenco::Banche: return "select ID_BAN, AGE from BAN where coalesce(D, 0) = 0 order by upper(AGE)";
        case TElenco::Vettori: return "select ID_SPE, RAG from SPED where coalesce(D, 0) = 0 order by upper(RAG)";
        case TElenco::Agenti: return "select ID_AGE, RAG from AGENTI where coalesce(D, 0) = 0 order by upper(RAG)";
        case TElenco::CausaliIncasso:
            return "select ID_CAUS, DESCON from CAUS where SOGG = 0 and TINC_PAG = 1 order by upper(DESCON)";
        case TElenco::CausaliPagamento:
            return "select ID_CAUS, DESCON from CAUS where SOGG = 1 and TINC_PAG = 1 order by upper(DESCON)";
        case TElenco::Spese: return "select ID_SPESE, SPESE from SPESE where ID_SPESE > 0 order by ID_SPESE";
        case TElenco::NatureIva: return "select ID, TIPOIVA from APP where TIPOIVA <> '' order by TIPOIVA";
    }
    return "";
}
}  // namespace

std::vector<TVoceElenco> Elenco(TSQLConnection& Dati, TElenco quale) {
    std::vector<TVoceElenco> v;
    // The rows are copied into `v` while the transaction is open. A null text becomes an empty one
    // and its row stays in the list.
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, Sql(quale));
        while (st.Next()) v.push_back({st.GetInt(0), st.IsNull(1) ? "" : zel::Trim(st.GetString(1))});
    });
    return v;
}

}  // namespace zelvora
