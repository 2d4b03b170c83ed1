#pragma once
// What the due-date windows (U_Scadenzario*.cpp) share: amounts typed and shown, the work
// in this year's and the next year's databases, the causal lists, the ledger's refresh.
#include "app/journal/windows/U_ScadenzarioFinestra.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/windows/U_CampiPN.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

namespace zelvora::scadenzario {

using namespace zel::ui;
using zel::Currency;
using zel::db::FieldType;
using zel::db::Value;
using campi_pn::ColonnaImporto;
using campi_pn::Numero;

// The ledger's columns of keys, for the debug switch only ("Derivata" last).
inline const std::string kColonneDebug[] = {"ID_SCADFA", "ID_PN", "ID_PN_SCADFA", "PN_ID_PN", "ID_SCADFA_OLD", "DERIVATA"};

inline const char* const kReportScadenzario = "Report scadenzario";

inline std::string Data(const TDataNull& d) { return d ? zel::DateToStr(*d) : ""; }
inline std::string Euro(Currency c) { return zel::FormatCurr("#,##0.00", c); }
inline Currency Importo(const std::string& t) {
    const auto v = zel::ParseTypedAmount(zel::Trim(t));
    return v ? *v : Currency();
}
inline void Avvisa(const TAmbienteScadenzario& a, const std::string& t) {
    if (a.Avviso) a.Avviso(t);
}
inline bool Chiedi(const TAmbienteScadenzario& a, const std::string& t) { return a.Domanda && a.Domanda(t); }
inline TCartellaDati CartellaDi(const TAmbienteScadenzario& a) { return a.Cartella ? a.Cartella() : 0; }
inline void Lavora(const TAmbienteScadenzario& a, const std::function<void(TAnnoSeguente&)>& f) {
    if (a.Lavoro) a.Lavoro(f);
    else LavoroScadenze(a.Record.Connessione(), nullptr, f);
}
// The unit of due-date work, or a read, on the database of folder `c`: the open
// year's or another year's.
inline void LavoraIn(const TAmbienteScadenzario& a, TCartellaDati c, const std::function<void(TAnnoSeguente&)>& f) {
    if (c == CartellaDi(a)) return Lavora(a, f);
    if (!a.LavoroAnno) throw EScadenze("Impossibile aprire il database dell'anno " + std::to_string(c) + " !");
    a.LavoroAnno(c, f);
}
inline void LeggiIn(const TAmbienteScadenzario& a, TCartellaDati c, const std::function<void(zel::db::Transaction&)>& f) {
    if (c == CartellaDi(a)) return Lettura(a.Record.Connessione(), f);
    if (!a.Anno) throw EScadenze("Impossibile aprire il database dell'anno " + std::to_string(c) + " !");
    a.Anno(c, f);
}
inline TImpostazioniPagamenti ImpostazioniDi(const TAmbienteScadenzario& a) {
    TImpostazioniPagamenti imp = a.Impostazioni ? a.Impostazioni() : TImpostazioniPagamenti{};
    if (imp.Oggi.Val == 0) imp.Oggi = zel::Date();
    return imp;
}
// The causals of a subject kind (all kinds when negative), by name.
inline std::vector<std::pair<int, std::string>> CausaliDi(const TAmbienteScadenzario& a, int sogg) {
    std::vector<std::pair<int, std::string>> v;
    Lettura(a.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sogg < 0 ? "Select ID_CAUS, DESCON From CAUS Order By DESCON"
                                           : "Select ID_CAUS, DESCON From CAUS Where SOGG = :S Order By DESCON");
        if (sogg >= 0) st.Set("S", sogg);
        while (st.Next()) v.emplace_back(static_cast<int>(st.GetInt64(0)), st.IsNull(1) ? "" : st.GetString(1));
    });
    return v;
}
inline void RiempiCausali(TComboBox* cb, const std::vector<std::pair<int, std::string>>& v, int scelta) {
    cb->Items().Clear();
    int indice = -1;
    for (std::size_t i = 0; i < v.size(); ++i) {
        cb->Items().Add(v[i].second);
        if (v[i].first == scelta) indice = static_cast<int>(i);
    }
    cb->SetItemIndex(indice);
}
inline int CausaleScelta(const TComboBox* cb, const std::vector<std::pair<int, std::string>>& v) {
    const int i = cb->ItemIndex();
    return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)].first : 0;
}
inline void Ricarica() {
    if (auto* s = dynamic_cast<TFScadenzario*>(IstanzaFinestra("TFScadenzario"))) s->Ricarica();
}

}  // namespace zelvora::scadenzario
