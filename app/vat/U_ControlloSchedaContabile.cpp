/*
 * Fills a dataset with the journal lines of one account in a period, adding the running debit and
 * credit. ApriSchedaContabile starts the card: it works out the virtual opening, counts the
 * account's lines and has LeggiSchedaContabile read either all of them or a first page. Later
 * pages come from calling LeggiSchedaContabile again with the same dataset and the same
 * TSchedaContabile, which holds the last entry read and the running totals. No statement stays
 * open between pages: each call builds a new query that resumes after that entry.
 */
#include "app/vat/U_ControlloSchedaContabile.h"

#include <algorithm>
#include <vector>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::db::FieldType;
using zel::db::Value;

namespace {

// The lines of the account in the period with their entry, causal and subject. A
// null registration number orders first, as the index has it.
constexpr const char* kRighe =
    "Select L.DARAV, Coalesce(L.CIFRA, 0), P.NREG, Cast(P.NPROT As VarChar(20)), P.CAUSALE, "
    "(Select C.DESCON From CAUS C Where C.ID_CAUS = P.ID_CAUS), P.DATREG, P.NDOCALFA, P.DATDOC, P.ID_PN, "
    "L.ID_SCADFA, L.ID_PN_O, L.ID_PNCONT, L.DAL, L.AL, "
    "Case P.TSOGG When 0 Then (Select CL.RAG From CCC CL Where CL.ID_CLI = P.NSOGG) "
    "When 1 Then (Select F.RAG From FORN F Where F.ID_FOR = P.NSOGG) End, "
    "Decode(P.TSOGG, 0, Cast('Cliente' As VarChar(10)), 1, Cast('Fornitore' As VarChar(10))) "
    "From PN P Join PNCONT L On L.ID_PN = P.ID_PN Where L.CCO = :CCO And P.DATREG Between :DAL And :AL ";
// A page walks the entries in the card's order from the last one read: it stops
// once it has its lines, where a sort would first read every line of the account.
constexpr const char* kDopo =
    "And (P.DATREG > :D Or Coalesce(P.NREG, -2147483648) > :R Or "
    "(Coalesce(P.NREG, -2147483648) = :R And P.ID_PN > :P)) ";
// Stands in for a null registration number when the position is saved, and must equal the literal
// in kDopo: with the same value on both sides, entries without a number can be compared and
// resumed after.
constexpr std::int64_t kNregNullo = -2147483648LL;
// The order stops at the entry and leaves its lines unsorted, because the index walked covers
// entries. LeggiSchedaContabile puts the lines of each entry in key order itself.
constexpr const char* kPagina = "Plan Join (P Order PN_IDX_SCHEDA, L Index (PNCONT_IDX1)) Order By P.DATREG, P.NREG, P.ID_PN";
// Read whole, the account's lines come by its index whatever the index statistics
// say: through the entries' date the engine would read every entry of the period.
constexpr const char* kTutte =
    "Plan Sort (Join (L Index (PNCONT_IDX2), P Index (PK_PN))) Order By P.DATREG, P.NREG, P.ID_PN, L.ID_PNCONT";
// Whatever is not 'D' counts as credit, a null side included, the same rule LeggiSchedaContabile
// applies line by line. The two must agree, or the totals shown while paging would differ from
// those of the lines once read.
constexpr const char* kSomme = "Count(*), Sum(IIF(L.DARAV = 'D', Coalesce(L.CIFRA, 0), 0)), "
                               "Sum(IIF(L.DARAV = 'D', 0, Coalesce(L.CIFRA, 0)))";

// A line held back until its entry is complete. `valori` follows the field order of
// NuovaSchedaContabile, with the two progressive amounts left empty until then.
struct Riga {
    std::int64_t ID_PNCONT = 0;
    Currency dare, avere;
    std::vector<Value> valori;
};

// Count, debit and credit of the statement's first row.
void Somme(zel::db::Statement& st, std::int64_t& righe, Currency& dare, Currency& avere) {
    // Over no rows the count is 0 and the sums are null, so the amounts keep the zero the caller
    // gave them.
    if (!st.Next()) return;
    righe = st.GetInt64(0);
    if (!st.IsNull(1)) dare = st.GetCurrency(1);
    if (!st.IsNull(2)) avere = st.GetCurrency(2);
}

}  // namespace

// An account without a chart row, or with a null description, still gets a title, with nothing
// after the dash.
std::string TitoloSchedaContabile(zel::db::Transaction& tr, const std::string& conto, zel::TDateTime Dal,
                                  zel::TDateTime Al) {
    std::string des;
    zel::db::Statement st(tr, "Select DES From PDC_IT Where CCO = :CCO");
    st.Set("CCO", conto);
    if (st.Next() && !st.IsNull(0)) des = st.GetString(0);
    return "Scheda contabile: " + conto + "-" + des + " dal:" + zel::DateToStr(Dal) + " al:" + zel::DateToStr(Al);
}

zel::db::Dataset NuovaSchedaContabile() {
    // The order of the fields is a contract: rows are loaded by position, both for the virtual
    // opening and for the journal lines, and PDARE and PAVERE are reached as positions 10 and 11
    // counting from 0. A field added in the middle shifts them all.
    return zel::db::Dataset(zel::db::FieldDefs{{"VIRTUALE", FieldType::Integer},       {"DARE", FieldType::Numeric, 0, 2},
                                               {"AVERE", FieldType::Numeric, 0, 2},    {"NREG", FieldType::Integer},
                                               {"CAUSALE", FieldType::String, 120},    {"DESCON", FieldType::String, 30},
                                               {"DATREG", FieldType::Date},            {"NDOCALFA", FieldType::String, 30},
                                               {"DATDOC", FieldType::Date},            {"NPROT", FieldType::String, 10},
                                               {"PDARE", FieldType::Numeric, 0, 2},    {"PAVERE", FieldType::Numeric, 0, 2},
                                               {"ID_PN", FieldType::Integer},          {"ID_SCADFA", FieldType::Integer},
                                               {"ID_PN_O", FieldType::Integer},        {"ID_PNCONT", FieldType::Integer},
                                               {"SLD", FieldType::Numeric, 0, 2},      {"RR_DAL", FieldType::Date},
                                               {"RR_AL", FieldType::Date},             {"SOGGETTO", FieldType::String, 80},
                                               {"TIPO_SOGGETTO", FieldType::String, 10}});
}

TSchedaContabile ApriSchedaContabile(zel::db::Transaction& tr, zel::db::Dataset& cds, const std::string& conto,
                                     zel::TDateTime Dal, zel::TDateTime Al, zel::TDateTime inizio,
                                     const CLetturaAnno& anno, TPassoSchedaContabile passo) {
    cds = NuovaSchedaContabile();
    TSchedaContabile s;
    s.Conto = conto;
    s.Dal = Dal;
    s.Al = Al;
    s.Passo = passo;
    std::int64_t aperture = 0;
    {
        zel::db::Statement st(tr, "Select Count(ID_PN) From PN Where ID_CAUS = :C and DATREG = :D");
        st.Set("C", 5).Set("D", inizio);
        if (st.Next()) aperture = st.GetInt64(0);
    }
    Currency apDare, apAvere;
    if (aperture < 1) {
        Currency dare, avere;
        try {
            // Without a reader for the other years both amounts stay zero and no opening line is
            // made.
            if (anno)
                anno(1, [&](zel::db::Transaction& prec) {
                    // No date condition: the previous year is a database of its own, so all its
                    // lines on the account make up the closing balance.
                    zel::db::Statement st(prec, "Select Sum(IIF(DARAV = 'D', CIFRA, 0)), Sum(IIF(DARAV = 'A', CIFRA, 0)) "
                                                "From PNCONT Where CCO = :CCO");
                    st.Set("CCO", conto);
                    if (st.Next()) {
                        if (!st.IsNull(0)) dare = st.GetCurrency(0);
                        if (!st.IsNull(1)) avere = st.GetCurrency(1);
                    }
                });
        } catch (const std::exception&) {
            // Both are reset together, so a read that fails halfway cannot leave a debit without
            // its credit.
            dare = avere = Currency();
        }
        // The balance goes on one side: 1500 in debit and 900 in credit open with 600 in debit and
        // 0 in credit. When the two are equal both amounts are zero and the line is left out.
        apDare = dare > avere ? dare - avere : Currency();
        apAvere = avere > dare ? avere - dare : Currency();
        // The row is marked 1 in VIRTUALE, dated at the start of the year, and has no entry or
        // line key. Its progressive columns stay null, as its amounts do not enter PDARE and
        // PAVERE.
        if (apDare + apAvere > Currency())
            cds.LoadRow({1, apDare, apAvere, 0, AperturaVirtualeTesto, AperturaVirtualeTesto, inizio, Value(), Value(),
                         Value(), Value(), Value(), Value(), Value(), Value(), Value(), dare - avere, Value(), Value(),
                         Value(), Value()});
    }
    // The account's lines whatever their date, by its index alone; then, for a busy
    // account, less those of the entries outside the period, by the entries' date.
    std::int64_t righe = 0;
    Currency dare, avere;
    {
        zel::db::Statement st(tr, std::string("Select ") + kSomme + " From PNCONT L Where L.CCO = :CCO");
        st.Set("CCO", conto);
        Somme(st, righe, dare, avere);
    }
    s.AperturaDare = apDare;
    s.AperturaAvere = apAvere;
    // Must be set before the first read: LeggiSchedaContabile returns at once when nothing is
    // left.
    s.Altre = true;
    // The count compared is that of the account's lines at any date. With the default 5000, an
    // account of 6000 lines is read by pages even if 200 of them fall in the period.
    if (righe <= passo.Poche) {
        LeggiSchedaContabile(tr, cds, s, true);
    } else {
        std::int64_t fuori = 0;
        Currency fuoriDare, fuoriAvere;
        // Counts what lies outside the period and subtracts it: 6000 lines less 5800 outside leave
        // 200. Entries without a date are counted outside too, since the Between of the page query
        // does not match them. The index is named three times in the plan, once for each of the
        // three date conditions.
        zel::db::Statement st(tr, std::string("Select ") + kSomme +
                                      " From PN P Join PNCONT L On L.ID_PN = P.ID_PN Where L.CCO = :CCO And "
                                      "(P.DATREG < :DAL Or P.DATREG > :AL Or P.DATREG Is Null) "
                                      "Plan Join (P Index (PN_IDX1, PN_IDX1, PN_IDX1), L Index (PNCONT_IDX1))");
        st.Set("CCO", conto).Set("DAL", Dal).Set("AL", Al);
        Somme(st, fuori, fuoriDare, fuoriAvere);
        s.Righe = righe - fuori;
        s.Dare = dare - fuoriDare;
        s.Avere = avere - fuoriAvere;
        LeggiSchedaContabile(tr, cds, s);
    }
    cds.First();
    return s;
}

// Reads in the card's order and groups the rows by entry, moving the saved position forward as
// each entry closes. Passing `tutte` after some pages reads the rest from that position.
bool LeggiSchedaContabile(zel::db::Transaction& tr, zel::db::Dataset& cds, TSchedaContabile& s, bool tutte) {
    if (!s.Altre) return false;
    // Everything left is read in one sort by the account's index.
    std::string sql = kRighe;
    if (s.Iniziata) sql += kDopo;
    sql += tutte ? kTutte : kPagina;
    zel::db::Statement st(tr, sql);
    // On a resumed read the period starts from the last date read, and kDopo skips what was
    // already shown on that day. After number 7 of 10 March come the entries of that day with the
    // same number and a greater key, then number 8; number 1 of 11 March passes by its date.
    st.Set("CCO", s.Conto).Set("DAL", s.Iniziata ? s.DATREG : s.Dal).Set("AL", s.Al);
    if (s.Iniziata) st.Set("D", s.DATREG).Set("R", s.NREG).Set("P", s.ID_PN);
    // One entry's lines at a time, in key order within it: a page ends between entries.
    std::vector<Riga> voce;
    zel::TDateTime datreg{};
    std::int64_t nreg = 0, idPn = 0, letti = 0;
    // Closes the entry collected so far: sorts its lines, adds them to the running totals, loads
    // them and saves the position. It uses datreg, nreg and idPn as they stand, so it has to run
    // before they take the values of the next entry.
    const auto chiudi = [&] {
        std::sort(voce.begin(), voce.end(), [](const Riga& a, const Riga& b) { return a.ID_PNCONT < b.ID_PNCONT; });
        for (Riga& r : voce) {
            s.PDARE += r.dare;
            s.PAVERE += r.avere;
            // The progressive amounts include the line itself: a debit of 100 followed by a credit
            // of 30 gives 100 and 0, then 100 and 30.
            r.valori[10] = s.PDARE;
            r.valori[11] = s.PAVERE;
            cds.LoadRow(std::move(r.valori));
        }
        letti += static_cast<std::int64_t>(voce.size());
        s.Lette += static_cast<std::int64_t>(voce.size());
        s.Iniziata = true;
        s.DATREG = datreg;
        s.NREG = nreg;
        s.ID_PN = idPn;
        voce.clear();
    };
    bool finite = true;
    while (st.Next()) {
        const std::int64_t id = st.GetInt64(9);
        // The first row of another entry closes the previous one. With pages of 100, 98 lines read
        // and a next entry of 5 make a page of 103. On leaving, the row just fetched is dropped;
        // the next page reads it again, as the saved position is still the entry before it.
        if (!voce.empty() && id != idPn) {
            chiudi();
            if (!tutte && letti >= s.Passo.Pagina) {
                finite = false;
                break;
            }
        }
        if (voce.empty()) {
            datreg = st.GetDateTime(6);
            nreg = st.IsNull(2) ? kNregNullo : st.GetInt64(2);
            idPn = id;
        }
        Riga r;
        r.ID_PNCONT = st.GetInt64(12);
        const Currency cifra = st.GetCurrency(1);
        const bool dare = !st.IsNull(0) && st.GetString(0) == "D";
        r.dare = dare ? cifra : Currency();
        r.avere = dare ? Currency() : cifra;
        // In the field order of NuovaSchedaContabile. SLD is the line's own debit less credit, not
        // a running balance, and the two empty values are the progressives set when the entry
        // closes.
        r.valori = {0,          r.dare,     r.avere,    st.Get(2),  st.Get(4),  st.Get(5),
                    st.Get(6),  st.Get(7),  st.Get(8),  st.Get(3),  Value(),    Value(),
                    st.Get(9),  st.Get(10), st.Get(11), st.Get(12), r.dare - r.avere,
                    st.Get(13), st.Get(14), st.Get(15), st.Get(16)};
        voce.push_back(std::move(r));
    }
    // The last entry has no following row to close it, so it is closed here. With no rows at all
    // the card ends with zero totals.
    if (finite) {
        if (!voce.empty()) chiudi();
        // Every line is read: the totals are theirs.
        s.Altre = false;
        // The totals found by aggregate give way to the sums of the lines actually loaded, which
        // also sets them for a card read in one go.
        s.Righe = s.Lette;
        s.Dare = s.PDARE;
        s.Avere = s.PAVERE;
    }
    return s.Altre;
}

}  // namespace zelvora
