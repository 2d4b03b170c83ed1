/*
 * Provides the asset search with its choices and its results. CaricaListeRicercaCespiti fills the
 * lists, mostly from values in use in CESPITI, each entry pairing a text to show with the value to
 * filter by. CercaCespiti takes the filters and hands them to the stored procedure CERCA_CESPITI,
 * which does the selecting.
 */
#include "app/vat/U_CespitiRicerca.h"

#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {

// For display only: 12.5 is shown as 12,5, while the entry keeps the Currency itself as its value.
std::string Aliquota(zel::Currency c) { return zel::StringReplace(c.ToString(), ".", ",", zel::rfReplaceAll); }

// The accounts used in `colonna` of the assets that have a chart row; `colonna`
// is one of this file's own names, never the user's.
std::vector<TVoceFiltroCespiti> Conti(zel::db::Transaction& tr, const char* colonna) {
    std::vector<TVoceFiltroCespiti> v;
    // A column name cannot be a bound parameter, so it is joined into the text. DISTINCT in the
    // inner query gives one entry per code even if many assets use it, and when the chart has
    // several rows for a code the first by ID_PDC supplies the description. Codes without a chart
    // row are dropped.
    zel::db::Statement st(tr, std::string("SELECT C.CCO, (SELECT FIRST 1 P.DES FROM PDC_IT P WHERE P.CCO = C.CCO ORDER BY P.ID_PDC) "
                                          "FROM (SELECT DISTINCT ") + colonna + " AS CCO FROM CESPITI WHERE COALESCE(TRIM(" +
                                  colonna + "), '') <> '') C "
                                  "WHERE EXISTS (SELECT 1 FROM PDC_IT P WHERE P.CCO = C.CCO) ORDER BY C.CCO");
    while (st.Next()) {
        const std::string cco = st.GetString(0);
        // The text is "code - description", the value the code alone. A null description leaves
        // the code and " - ".
        v.push_back({cco + " - " + (st.IsNull(1) ? std::string() : st.GetString(1)), cco});
    }
    return v;
}

}  // namespace

// A number outside 0 to 3 gives an empty text, not an error.
std::string TipoAmmortamentoRicerca(int tipo) {
    switch (tipo) {
        case 0: return "Ordinario";
        case 1: return "Anticipato";
        case 2: return "Accelerato";
        case 3: return "Costante";
        default: return "";
    }
}

TListeRicercaCespiti CaricaListeRicercaCespiti(zel::db::Transaction& tr) {
    TListeRicercaCespiti l;
    {
        zel::db::Statement st(tr, "SELECT DISTINCT DESCRIZIONE FROM CESPITI WHERE COALESCE(TRIM(DESCRIZIONE), '') <> '' "
                                  "ORDER BY DESCRIZIONE");
        while (st.Next()) l.Descrizione.push_back({st.GetString(0), st.GetString(0)});
    }
    // The six account lists differ only in the column they are read from, so the same account may
    // appear in more than one.
    l.Categoria = Conti(tr, "CCO_CAT");
    l.Cespite = Conti(tr, "CCO_CESPITE");
    l.ContoAmmortamento = Conti(tr, "CCO_CONTOAMMORTAMENTO");
    l.ContoFondoAmm = Conti(tr, "CCO_CONTOFONDOAMM");
    l.ContoAmmAnticipato = Conti(tr, "CCO_CONTOAMMANTICIPATO");
    l.ContoFondoAmmAnt = Conti(tr, "CCO_CONTOFONDOAMMANT");
    // This list is fixed and shows all four types even if no asset has them. A type added to
    // TipoAmmortamentoRicerca also needs this upper limit raised.
    for (int t = 0; t <= 3; ++t) l.Ammortamento.push_back({TipoAmmortamentoRicerca(t), t});
    {
        zel::db::Statement st(tr, "SELECT DISTINCT ENTRATAFUNZIONE FROM CESPITI WHERE ENTRATAFUNZIONE IS NOT NULL "
                                  "ORDER BY ENTRATAFUNZIONE");
        while (st.Next()) {
            const zel::TDateTime d = st.GetDateTime(0);
            // The text is the formatted day, while the value stays a date, so the filter does not
            // have to parse it back.
            l.EntrataFunzione.push_back({zel::DateToStr(d), d});
        }
    }
    // Each column is paired with a pointer to the list it fills, so one loop serves both rates.
    // Null and zero are left out as no rate. ORDER BY 1 sorts by number, so 5 comes before 12,5,
    // which sorting the shown text would reverse.
    for (auto [colonna, lista] : {std::pair{"ALIQORDINARIA", &l.AliqOrdinaria}, std::pair{"ALIQACCELERATA", &l.AliqAccelerata}}) {
        zel::db::Statement st(tr, std::string("SELECT DISTINCT ") + colonna + " FROM CESPITI WHERE " + colonna +
                                      " IS NOT NULL AND " + colonna + " <> 0 ORDER BY 1");
        while (st.Next()) {
            const zel::Currency c = st.GetCurrency(0);
            lista->push_back({Aliquota(c), c});
        }
    }
    return l;
}

zel::db::Dataset CercaCespiti(zel::db::Transaction& tr, const TFiltriCespiti& f) {
    // The procedure takes fifteen arguments by position, so the placeholders must keep its order;
    // the bindings below go by name. STORICO, NONAMM, FONDO and RESIDUO are always passed as null,
    // so these amounts come back as columns but are never given as filters.
    return zel::db::OpenDataset(
        tr,
        "SELECT ID_CES, ENTRATAFUNZIONE, DESCRIZIONE, ALIQORDINARIA, ALIQACCELERATA, TIPOAMMORTAMENTO, STORICO, NONAMM, "
        "FONDO, RESIDUO, CCO_CONTOAMMORTAMENTO, CCO_CONTOFONDOAMM, CCO_CONTOAMMANTICIPATO, CCO_CONTOFONDOAMMANT, "
        "CCO_CESPITE, CCO_CAT, DES_CONTOAMMORTAMENTO, DES_CONTOFONDOAMM, DES_CONTOAMMANTICIPATO, DES_CONTOFONDOAMMANT, "
        "DES_CESPITE, DES_CAT FROM CERCA_CESPITI(:P_ENTRATAFUNZIONE, :P_DESCRIZIONE, :P_ALIQORDINARIA, "
        ":P_ALIQACCELERATA, :P_TIPOAMMORTAMENTO, :P_STORICO, :P_NONAMM, :P_FONDO, :P_RESIDUO, "
        ":P_CCO_CONTOAMMORTAMENTO, :P_CCO_CONTOFONDOAMM, :P_CCO_CONTOAMMANTICIPATO, :P_CCO_CONTOFONDOAMMANT, "
        ":P_CCO_CESPITE, :P_CCO_CAT)",
        {{"P_ENTRATAFUNZIONE", f.ENTRATAFUNZIONE},
         {"P_DESCRIZIONE", f.DESCRIZIONE},
         {"P_ALIQORDINARIA", f.ALIQORDINARIA},
         {"P_ALIQACCELERATA", f.ALIQACCELERATA},
         {"P_TIPOAMMORTAMENTO", f.TIPOAMMORTAMENTO},
         {"P_STORICO", zel::db::Value()},
         {"P_NONAMM", zel::db::Value()},
         {"P_FONDO", zel::db::Value()},
         {"P_RESIDUO", zel::db::Value()},
         {"P_CCO_CONTOAMMORTAMENTO", f.CCO_CONTOAMMORTAMENTO},
         {"P_CCO_CONTOFONDOAMM", f.CCO_CONTOFONDOAMM},
         {"P_CCO_CONTOAMMANTICIPATO", f.CCO_CONTOAMMANTICIPATO},
         {"P_CCO_CONTOFONDOAMMANT", f.CCO_CONTOFONDOAMMANT},
         {"P_CCO_CESPITE", f.CCO_CESPITE},
         {"P_CCO_CAT", f.CCO_CAT}});
}

}  // namespace zelvora
