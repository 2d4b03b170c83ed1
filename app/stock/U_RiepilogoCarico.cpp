/*
 * Reads the movement summary from the P_CARICO procedure, whose parameters carry the filters, and
 * adds the display columns in the SELECT around it. The other functions prepare what surrounds
 * that list: the document number filter, the movement types and warehouses to choose from, and the
 * text describing a chosen filter.
 */
#include "app/stock/U_RiepilogoCarico.h"

#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"

namespace zelvora {

using zel::db::Value;

// Empty text becomes nullopt rather than an empty string, so the caller can tell that there is no
// filter.
std::optional<std::string> FiltroNumeroDocumento(std::string_view testo) {
    // 19 characters of text (UTF-8 kept whole).
    std::string r;
    int n = 0;
    for (std::size_t i = 0; i < testo.size() && n < 19; ++n) {
        std::size_t l = 1;
        const auto c = static_cast<unsigned char>(testo[i]);
        // The lead byte gives the length of the sequence, so "è" (two bytes) counts as one of the
        // 19 characters and is never cut in half. If the text ends inside a sequence, substr stops
        // at the end and the loop finishes.
        if (c >= 0xF0) l = 4;
        else if (c >= 0xE0) l = 3;
        else if (c >= 0xC0) l = 2;
        r.append(testo.substr(i, l));
        i += l;
    }
    if (r.empty()) return std::nullopt;
    return r;
}

zel::db::Dataset LeggiRiepilogoCarico(zel::db::Transaction& tr, const TFiltriRiepilogoCarico& f, int dopo,
                                      int quante) {
    // NUMDOC joins number and suffix, 12 and "A" giving "12A", with nulls read as empty. CF shows
    // the supplier when ID_DOCDET is null or below 1, otherwise the customer. The descending row
    // key gives rows of one date a fixed order, which paging relies on.
    zel::db::Statement st(
        tr,
        std::string("SELECT P.*, U.UM, "
        "CAST(COALESCE(CAST(P.NDOC AS VARCHAR(12)), '') || COALESCE(P.NDOCALFA, '') AS VARCHAR(42)) AS NUMDOC, "
        "CAST(IIF(COALESCE(P.ID_DOCDET, 0) < 1, P.FORNITORE, P.CLIENTE) AS VARCHAR(80)) AS CF, "
        "CAST(P.QUAN * CAST(P.PREZZO AS NUMERIC(18,4)) AS NUMERIC(18,4)) AS IMPONIBILE, "
        "CAST(COALESCE(P.ARTICOLO, '') || ' ' || COALESCE(P.TAGLIA, '') || ' ' || COALESCE(P.COLORE, '') || ' ' || "
        "COALESCE(P.VARALTRO, '') AS VARCHAR(200)) AS ART "
        "FROM P_CARICO(:P_ID_FOR, :P_ID_CLI, :P_CS, :P_ID_AAA, :P_ID_LOTTO, :P_ID_M, :P_NDOC) P "
        "LEFT JOIN AAA A ON A.ID_AAA = P.ID_AAA "
        "LEFT JOIN UM U ON U.ID_UM = A.ID_UM "
        "ORDER BY P.DATDOC DESC, P.ID_CARICO_DET DESC") +
            (quante > 0 ? " ROWS :DA TO :A" : ""));
    // DA and A exist in the SQL only when a page is asked for, while the seven procedure
    // parameters are bound on every call.
    if (quante > 0) st.Set("DA", dopo + 1).Set("A", dopo + quante);
    st.Set("P_ID_FOR", Value(f.ID_FOR)).Set("P_ID_CLI", Value(f.ID_CLI)).Set("P_CS", Value(f.CS))
        .Set("P_ID_AAA", Value(f.ID_AAA)).Set("P_ID_LOTTO", Value(f.ID_LOTTO)).Set("P_ID_M", Value(f.ID_M))
        .Set("P_NDOC", Value(f.NDOC));
    return zel::db::OpenDataset(st);
}

std::vector<TTipoMovimento> TipiMovimentoRiepilogo(zel::db::Transaction& tr) {
    // The first entry has no code and stands for every type.
    std::vector<TTipoMovimento> v{{"Tutti", std::nullopt}};
    // Grouping by code gives one entry per type even if CS holds several descriptions for it, and
    // MAX picks the one shown. Types without movement rows are left out.
    zel::db::Statement st(tr,
                          "SELECT K.CS, MAX(K.DESCRIZIONE) FROM CS K "
                          "WHERE EXISTS (SELECT 1 FROM CARICO_DET R WHERE R.CS = K.CS) "
                          "GROUP BY K.CS ORDER BY 2, 1");
    while (st.Next())
        v.push_back({st.IsNull(1) ? std::string() : st.GetString(1), zel::Trim(st.GetString(0))});
    return v;
}

// Unlike the movement types, this list has no leading "Tutti" entry.
std::vector<TVoce> MagazziniRiepilogo(zel::db::Transaction& tr) {
    std::vector<TVoce> v;
    zel::db::Statement st(tr,
                          "SELECT M.ID_M, M.MAGAZZINO FROM MAGAZZINO M "
                          "WHERE EXISTS (SELECT 1 FROM CARICO_DET R WHERE R.ID_M = M.ID_M) ORDER BY M.MAGAZZINO, M.ID_M");
    while (st.Next()) v.push_back({st.IsNull(1) ? std::string() : st.GetString(1), st.GetInt(0)});
    return v;
}

// Each part present brings its own label and blanks, so a date after a batch code is preceded by
// two blanks, and a trailing blank remains when altro is empty. A default TDateTime means no date.
std::string TestoLotto(const std::string& lotto, const std::string& nserie, zel::TDateTime data,
                       const std::string& altro) {
    std::string r;
    if (!lotto.empty()) r += "Lotto: " + lotto + " ";
    if (!nserie.empty()) r += "N°serie: " + nserie + " ";
    if (data != zel::TDateTime()) r += " Data: " + zel::DateToStr(data) + " ";
    if (!altro.empty()) r += "Altro: " + altro;
    return r;
}

std::string TestoFiltroScelto(zel::db::Transaction& tr, TFiltroScelto chi, int id) {
    const char* sql = nullptr;
    // A new TFiltroScelto value needs a case here, or sql stays null.
    switch (chi) {
        case TFiltroScelto::Cliente: sql = "SELECT RAG FROM CCC WHERE ID_CLI = :ID"; break;
        case TFiltroScelto::Fornitore: sql = "SELECT RAG FROM FORN WHERE ID_FOR = :ID"; break;
        case TFiltroScelto::Articolo: sql = "SELECT DES FROM AAA WHERE ID_AAA = :ID"; break;
        case TFiltroScelto::Lotto: sql = "SELECT LOTTO, NSERIE, DATA, ALTRO FROM LOTTO WHERE ID_LOTTO = :ID"; break;
    }
    zel::db::Statement st(tr, sql);
    st.Set("ID", id);
    if (!st.Next()) return {};
    const auto testo = [&st](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
    if (chi != TFiltroScelto::Lotto) return testo(0);
    // A null date is passed as the default TDateTime, which TestoLotto leaves out.
    return TestoLotto(testo(0), testo(1), st.IsNull(2) ? zel::TDateTime() : st.GetDateTime(2), testo(3));
}

}  // namespace zelvora
