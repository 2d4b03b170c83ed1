/*
 * Finds the journal lines whose period crosses a fiscal-year boundary and splits their amounts by
 * days. CaricaRatei completes the statement with SqlRatei, binds the date chosen by ParametroES
 * and adds the shares from QuoteRateo to each row it reads. RateiDaStampare then copies the marked
 * rows into a second dataset with the same fields, sorted for printing. Much of this works by
 * column position, so the SELECT list, the field definitions and the indexes must change together.
 */
#include "app/vat/U_Ratei.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <stdexcept>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::TDateTime;
using zel::db::FieldType;
using zel::db::Value;

namespace {

// Drops the time of day, so that the differences below are whole days.
long Giorno(TDateTime d) { return static_cast<long>(std::floor(d.Val)); }

// cifra × num / den to the cent, halves away from zero, exactly on the scaled integer.
Currency Quota(Currency cifra, long num, long den) {
    if (den == 0 || num == 0) return Currency();
    // For 100.00 × 10 / 30, 1000000 × 10 over 3000 gives 3333 with remainder 1000. Twice the
    // remainder is below 3000, so the result stays 33.33.
    const __int128 n = static_cast<__int128>(cifra.Raw()) * num;
    const __int128 d = static_cast<__int128>(den) * 100;  // raw has 4 decimals, the result 2
    __int128 q = n / d, r = n % d;
    if (r < 0) r = -r;
    if (2 * r >= d) q += (n < 0) ? -1 : 1;
    return Currency::FromRaw(static_cast<std::int64_t>(q * 100));
}

}  // namespace

TQuoteRateo QuoteRateo(TDateTime D1, TDateTime D2, TDateTime S, TDateTime E, Currency cifra) {
    const long d1 = Giorno(D1), d2 = Giorno(D2), s = Giorno(S), e = Giorno(E);
    TQuoteRateo q;
    // Both end days count. A period from 1 December to 30 January has 61 days; for the year
    // starting that 1 January, 31 fall before it and 30 inside, so 610.00 splits into 310.00 and
    // 300.00.
    q.Giorni = static_cast<int>(std::labs(d2 - d1) + 1);
    // The year's first day belongs to the year: a line ending on that day keeps one day inside.
    q.G3 = s < d1 ? 0 : s > d2 ? q.Giorni : static_cast<int>(s - d1);
    // The year's last day also counts as inside, so a line ending on it has no days after the
    // year.
    q.G2 = e > d2 ? 0 : e < d1 ? q.Giorni : static_cast<int>(d2 - e);
    q.G1 = q.Giorni - q.G3 - q.G2;
    q.Cifra3 = Quota(cifra, q.G3, q.Giorni);
    q.Cifra2 = Quota(cifra, q.G2, q.Giorni);
    // Taken as a difference instead of a third rounding. With 100.00 over three days, one of them
    // before the year, 33.33 is followed by 66.67 and no cent is lost.
    q.Cifra1 = cifra - q.Cifra3 - q.Cifra2;
    return q;
}

// CCC and FORN are both joined on the same NSOGG, so a row can carry a customer and a supplier
// name at once; CaricaRatei chooses between them by TSOGG. FIRST 1 keeps one row per journal line
// even when an account has several descriptions.
const char* const Query1Ratei =
    "SELECT 1 AS STAMPA, PNCONT.ID_PN, PNCONT.CCO, PNCONT.CIFRA, PNCONT.DARAV, PNCONT.DAL, PNCONT.AL, "
    "(SELECT FIRST 1 PDC_IT.DES FROM PDC_IT WHERE PDC_IT.CCO = PNCONT.CCO) AS DES, "
    "PN.NREG, PN.DATREG, PN.NDOCALFA, PN.DATDOC, PN.CAUSALE, PN.TSOGG, PN.NSOGG, PN.NPROT, "
    "CCC.RAG AS CLIENTE, FORN.RAG AS FORNITORE "
    "FROM PNCONT LEFT JOIN PN ON PN.ID_PN = PNCONT.ID_PN "
    "LEFT JOIN CCC ON CCC.ID_CLI = PN.NSOGG "
    "LEFT JOIN FORN ON FORN.ID_FOR = PN.NSOGG "
    "WHERE PNCONT.DAL IS NOT NULL AND PNCONT.AL IS NOT NULL";

std::string SqlRatei(const std::string& query1, int tipo) {
    // The entries follow the order of TipiRatei and are appended as further AND terms, so query1
    // must end inside its WHERE clause. Kind 2 with a year ending 31 December takes debit lines
    // whose AL is 1 January or later.
    static const char* const condizioni[4] = {
        " AND PNCONT.DAL < :ES AND PNCONT.DARAV = 'A'", " AND PNCONT.DAL < :ES AND PNCONT.DARAV = 'D'",
        " AND PNCONT.AL > :ES AND PNCONT.DARAV = 'D'", " AND PNCONT.AL > :ES AND PNCONT.DARAV = 'A'"};
    if (tipo < 0 || tipo > 3) throw std::out_of_range("tipo di rateo");
    return query1 + condizioni[tipo];
}

// The boundary at 2 must agree with SqlRatei, where kinds 0 and 1 compare DAL and kinds 2 and 3
// compare AL.
TDateTime ParametroES(int tipo, TDateTime inizio, TDateTime fine) { return tipo < 2 ? inizio : fine; }

namespace {

// The first 18 fields mirror the SELECT list; the rest follow the order in which CaricaRatei
// appends the computed values, with G1 and Cifra1 before G2 and Cifra2.
zel::db::FieldDefs CampiRR() {
    return {{"STAMPA", FieldType::Integer},     {"ID_PN", FieldType::Integer},     {"CCO", FieldType::String, 10},
            {"CIFRA", FieldType::Numeric, 0, 2}, {"DARAV", FieldType::String, 1},   {"DAL", FieldType::Date},
            {"AL", FieldType::Date},             {"DES", FieldType::String, 124},   {"NREG", FieldType::Integer},
            {"DATREG", FieldType::Date},         {"NDOCALFA", FieldType::String, 30}, {"DATDOC", FieldType::Date},
            {"CAUSALE", FieldType::String, 120}, {"TSOGG", FieldType::Integer},     {"NSOGG", FieldType::Integer},
            {"NPROT", FieldType::Integer},       {"CLIENTE", FieldType::String, 80}, {"FORNITORE", FieldType::String, 80},
            {"Giorni", FieldType::Integer},      {"G3", FieldType::Integer},        {"G1", FieldType::Integer},
            {"G2", FieldType::Integer},          {"Cifra3", FieldType::Numeric, 0, 2}, {"Cifra1", FieldType::Numeric, 0, 2},
            {"Cifra2", FieldType::Numeric, 0, 2}, {"InizioEs", FieldType::Date},    {"FineEs", FieldType::Date},
            {"Soggetto", FieldType::String, 80}};
}

constexpr int CampiLetti = 18;  // STAMPA .. FORNITORE, as the statement selects them

}  // namespace

zel::db::Dataset CaricaRatei(zel::db::Transaction& tr, const std::string& query1, int tipo, TDateTime inizio,
                             TDateTime fine) {
    zel::db::Dataset rr(CampiRR());
    zel::db::Statement st(tr, SqlRatei(query1, tipo));
    st.Set("ES", ParametroES(tipo, inizio, fine));
    while (st.Next()) {
        std::vector<Value> v;
        v.reserve(CampiRR().size());
        for (int i = 0; i < CampiLetti; ++i) v.push_back(st.Get(i));
        const Currency cifra = st.IsNull(3) ? Currency() : st.GetCurrency(3);
        const TQuoteRateo q = QuoteRateo(st.GetDateTime(5), st.GetDateTime(6), inizio, fine, cifra);
        // A TSOGG of 0 means a customer. Any other value, or NULL, puts the supplier's name in
        // Soggetto, which may be NULL as well.
        const bool cliente = !st.IsNull(13) && st.GetInt64(13) == 0;
        v.insert(v.end(), {q.Giorni, q.G3, q.G1, q.G2, q.Cifra3, q.Cifra1, q.Cifra2, TDateTime{std::floor(fine.Val) + 1}, fine,
                           cliente ? v[16] : v[17]});
        // Marks the row for printing whatever the caller's query1 selects in its first column.
        v[0] = Value(1);
        rr.LoadRow(std::move(v));
    }
    rr.First();
    return rr;
}

zel::db::Dataset RateiDaStampare(const zel::db::Dataset& rr) {
    zel::db::Dataset out(rr.GetFieldDefs());
    struct Riga { int rec; std::string cco; double datdoc; };
    std::vector<Riga> righe;
    for (int i = 1; i <= rr.RecordCount(); ++i)
        rr.ReadRow(i, [&](const zel::db::Dataset& d) {
            const zel::db::Field s = d.FieldByName("STAMPA"), c = d.FieldByName("CCO"), t = d.FieldByName("DATDOC");
            // A missing document date becomes -1e9, which sorts before real dates within the
            // account; a missing account sorts as an empty string, ahead of the others.
            if (!s.IsNull() && s.AsInteger() == 1)
                righe.push_back({i, c.IsNull() ? std::string() : c.AsString(), t.IsNull() ? -1e9 : t.AsDateTime().Val});
        });
    // Just the record numbers and keys are sorted. Stability keeps lines with equal account and
    // date in the order they have in `rr`.
    std::stable_sort(righe.begin(), righe.end(),
                     [](const Riga& a, const Riga& b) { return a.cco != b.cco ? a.cco < b.cco : a.datdoc < b.datdoc; });
    for (const Riga& r : righe) {
        std::vector<Value> v;
        for (int f = 0; f < rr.FieldCount(); ++f) v.push_back(rr.RowValue(r.rec, f));
        out.LoadRow(std::move(v));
    }
    out.First();
    return out;
}

std::string CartellaRatei(const std::string& reportDir) {
    namespace fs = std::filesystem;
    std::string dir = reportDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::string prima;
    std::error_code ec;
    // Errors go into `ec` and end the loop, so an unreadable folder gives the report folder itself
    // and no exception. Of "50-B" and "50-A" the second is taken; plain files are not excluded.
    for (fs::directory_iterator it(reportDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        if (nome.rfind("50-", 0) == 0 && (prima.empty() || nome < prima)) prima = nome;
    }
    return prima.empty() ? dir : dir + prima + "/";
}

}  // namespace zelvora
