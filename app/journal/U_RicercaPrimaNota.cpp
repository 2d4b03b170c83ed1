/*
 * Turns the filters of a journal search into bound parameters, runs P_PRIMANOTA with them and
 * copies its rows into plain structs. CercaPrimaNota gets its values from ParametriRicercaPN,
 * where a null stands for a filter not in use. The two list functions share one reader and offer
 * the payment terms and registers that entries refer to.
 */
#include "app/journal/U_RicercaPrimaNota.h"

#include "app/core/U_FunzioniGlobali.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

using zel::db::Value;

// ParametriRicercaPN calls this only for text that is not blank, so an empty filter goes out as
// null and not as a pattern.
std::string PatternDescrizionePN(const std::string& testo) { return zel::UpperCase(ModelloJolly(zel::Trim(testo))); }

namespace {
// A number filter: its trimmed text as a number; text that is no number can match no entry.
Value Numero(const std::string& testo) {
    // " 42 " gives 42 and blank gives null; "12a", "-5" and "3000000000" all give -1. Parsing in
    // 64 bits lets the range test see a large number before the cast to int.
    const std::string t = zel::Trim(testo);
    if (t.empty()) return {};
    const std::int64_t n = zel::StrToInt64Def(t, -1);
    return n >= 0 && n <= 0x7fffffff ? Value(static_cast<int>(n)) : Value(-1);
}
Value Testo(const std::string& testo) {
    const std::string t = zel::Trim(testo);
    return t.empty() ? Value() : Value(t);
}
TDataNull Data(const zel::db::Statement& st, int i) {
    return st.IsNull(i) ? TDataNull() : TDataNull(st.GetDateTime(i));
}
std::string Stringa(const zel::db::Statement& st, int i) { return st.IsNull(i) ? "" : st.GetString(i); }
}  // namespace

zel::db::Params ParametriRicercaPN(const TFiltriRicercaPN& f) {
    // Both stay null when no subject is chosen. A supplier is tested last and so wins over a
    // customer: ID_FOR 7 gives type 1 and number 7.
    Value tsogg, nsogg;
    if (f.ID_CLI != 0) tsogg = 0, nsogg = f.ID_CLI;
    if (f.ID_FOR != 0) tsogg = 1, nsogg = f.ID_FOR;
    // A key of 0 means unused here, whereas `lista` passes a 0 on as a real choice and sends null
    // only for an empty optional.
    const auto chiave = [](int k) { return k != 0 ? Value(k) : Value(); };
    const auto data = [](const TDataNull& d) { return d ? Value(*d) : Value(); };
    const auto lista = [](const std::optional<int>& k) { return k ? Value(*k) : Value(); };
    const std::string cco = zel::Trim(f.CCO);
    return {{"P_ID_CAUS", chiave(f.ID_CAUS)},
            {"P_NREG", Numero(f.NREG)},
            {"P_TSOGG", tsogg},
            {"P_NSOGG", nsogg},
            {"P_DATREG", data(f.DATAR)},
            {"P_DATDOC", data(f.DATAD)},
            {"P_NDOCALFA", Testo(f.NDOC)},
            {"P_NPROT", Numero(f.NPROT)},
            {"P_RIVA", lista(f.RIVA)},
            {"P_ID_PAG", lista(f.ID_PAG)},
            {"P_CCO", cco.empty() ? Value() : Value(cco)},
            {"P_DES", zel::Trim(f.Descrizione).empty() ? Value() : Value(PatternDescrizionePN(f.Descrizione))},
            {"P_ID_CONTRATTI", chiave(f.ID_CONTRATTI)}};
}

std::vector<TRigaRicercaPN> CercaPrimaNota(const TAmbienteRecord& amb, const TFiltriRicercaPN& f) {
    std::vector<TRigaRicercaPN> righe;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        // Columns are read by position below, so the select list and the indexes must change
        // together.
        zel::db::Statement st(tr,
                              "Select ID_PN, NREG, CAUSALE, NPROT, DATREG, NDOCALFA, DATDOC, BANCA, DESCRIZIONE, "
                              "PAGAMENTO, REGISTROIVA, NOME, CHI From P_PRIMANOTA(:P_ID_CAUS, :P_NREG, :P_TSOGG, "
                              ":P_NSOGG, :P_DATREG, :P_DATDOC, :P_NDOCALFA, :P_NPROT, :P_RIVA, :P_ID_PAG, :P_CCO, "
                              ":P_DES, :P_ID_CONTRATTI) Order By NREG");
        st.Bind(ParametriRicercaPN(f));
        while (st.Next()) {
            TRigaRicercaPN r;
            // Null numbers become 0 and null texts become empty, while null dates stay null.
            r.ID_PN = st.IsNull(0) ? 0 : st.GetInt(0);
            r.NREG = st.IsNull(1) ? 0 : st.GetInt(1);
            r.CAUSALE = Stringa(st, 2);
            r.NPROT = st.IsNull(3) ? 0 : st.GetInt(3);
            r.DATREG = Data(st, 4);
            r.NDOCALFA = Stringa(st, 5);
            r.DATDOC = Data(st, 6);
            r.BANCA = Stringa(st, 7);
            r.DESCRIZIONE = Stringa(st, 8);
            r.PAGAMENTO = Stringa(st, 9);
            r.REGISTROIVA = Stringa(st, 10);
            r.NOME = Stringa(st, 11);
            r.CHI = Stringa(st, 12);
            righe.push_back(std::move(r));
        }
    });
    return righe;
}

namespace {
// `sql` must return the key first and the name second. The key is read without a null test because
// both queries join on it.
std::vector<TVoceLista> Lista(const TAmbienteRecord& amb, const char* sql) {
    std::vector<TVoceLista> v;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        while (st.Next()) v.emplace_back(st.GetInt(0), Stringa(st, 1));
    });
    return v;
}
}  // namespace

std::vector<TVoceLista> PagamentiPrimaNota(const TAmbienteRecord& amb) {
    // The inner join leaves out a payment key that has no row in PAGAMEN.
    return Lista(amb,
                 "Select Distinct P.ID_PAG, G.PAGAME From PN P Join PAGAMEN G On G.ID_PAG = P.ID_PAG "
                 "Where P.ID_PAG > 0 Order By G.PAGAME");
}

std::vector<TVoceLista> RegistriPrimaNota(const TAmbienteRecord& amb) {
    // Unlike the payment list there is no "> 0" condition, so a register with key 0 can appear,
    // and the filter's optional can hold it.
    return Lista(amb,
                 "Select Distinct P.RIVA, R.REGISTRO From PN P Join REGISTRI_IVA R On R.ID_REG = P.RIVA "
                 "Order By R.REGISTRO");
}

}  // namespace zelvora
