/*
 * Works out due dates and amounts from a payment term, reads and writes which VAT rates are
 * offered for items, and spreads non-deductible VAT over cost lines. CalcolaScadenze splits the
 * amounts with Spalma, steps the dates with Avanza and passes them through SpostaScadenza. The VAT
 * split goes in order: CandidatiIndetraibile gives the indexes of possible cost lines,
 * RipartisciIndetraibile builds a proposal from cost lines, and ApplicaIndetraibile puts it into
 * the entry in place of the previous one. Only the functions on the rate list touch the database.
 */
#include "app/records/U_RegolePagamentiIva.h"

#include <algorithm>

#include "app/records/U_ObjPagamenti.h"
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

TRegolaPagamento TRegolaPagamento::Da(const TDbPagamenti& p) {
    TRegolaPagamento r;
    r.RATE = p.RATE();
    r.PAGIVA = p.PAGIVA();
    r.INIZ_GG = p.INIZ_GG();
    r.INIZ_MM = p.INIZ_MM();
    r.INIZ_FM = p.INIZ_FM();
    r.INIZ_FM_GG = p.INIZ_FM_GG();
    r.INT_GG = p.INT_GG();
    r.INT_MM = p.INT_MM();
    r.INT_FM = p.INT_FM();
    r.INT_FM_GG = p.INT_FM_GG();
    r.SC_AGO_GG = p.SC_AGO_GG();
    r.SC_AGO_MM = p.SC_AGO_MM();
    r.SC_NAT_GG = p.SC_NAT_GG();
    r.SC_NAT_MM = p.SC_NAT_MM();
    return r;
}

namespace {

// A day past the end of the month becomes its last day: day 31 of February 2023 gives the 28th.
// Days below 1 are not corrected, so callers must pass positive ones.
zel::TDateTime Giorno(int y, int m, int d) { return zel::EncodeDate(y, m, std::min(d, zel::DaysInMonth(y, m))); }

// `fmGG` (a fixed day of the next month) counts with `fm` 1 only, unless
// `fissoSempre` (a single instalment takes it on its own).
zel::TDateTime Avanza(zel::TDateTime d, int gg, int mm, int fm, int fmGG, bool fissoSempre = false) {
    // The order matters: days, then months, then month end, then the fixed day. From 15 January
    // 2023 with gg 30, fm 1 and fmGG 10: 14 February, 28 February, 10 March.
    if (gg > 0) d = zel::IncDay(d, gg);
    if (mm > 0) d = zel::IncMonth(d, mm);
    int y = 0, m = 0, g = 0;
    zel::DecodeDate(d, y, m, g);
    if (fm == 1) d = Giorno(y, m, 31);
    if (fmGG > 0 && (fm == 1 || fissoSempre)) {
        // y and m still hold the month reached before the move to month end, which does not change
        // them; December rolls over to January of the next year.
        if (++m > 12) {
            m = 1;
            ++y;
        }
        d = Giorno(y, m, LimitaGiornoFineMese(fmGG));
    }
    return d;
}

// `totale` over `n` shares of cents, the first taking the difference.
std::vector<zel::Currency> Spalma(zel::Currency totale, int n) {
    std::vector<zel::Currency> q;
    if (n <= 0) return q;
    // 100.00 over 3 gives a share of 33.33; the first becomes 100.00 - 66.66 = 33.34, so the
    // shares add up to the total exactly.
    const zel::Currency quota = MyDB::Euro2(static_cast<long double>(totale.Raw()) / n / zel::Currency::Scale);
    q.assign(n, quota);
    q[0] = totale - quota * (n - 1);
    return q;
}

}  // namespace

int LimitaGiornoFineMese(int v) { return std::clamp(v, 0, 28); }

zel::Currency LimitaPercentualeIva(zel::Currency v) {
    if (v < zel::Currency()) v = -v;
    return std::min(v, zel::Currency::FromInt(100));
}

zel::TDateTime SpostaScadenza(const TRegolaPagamento& r, zel::TDateTime d) {
    int y = 0, m = 0, g = 0;
    zel::DecodeDate(d, y, m, g);
    // A date in August moves within the same year: with day 10 and month 9, 20 August becomes 10
    // September. Both settings must be filled in, or the date stays.
    if (r.SC_AGO_GG > 0 && r.SC_AGO_MM > 0 && r.SC_AGO_MM <= 12 && m == 8) return Giorno(y, r.SC_AGO_MM, r.SC_AGO_GG);
    // The window runs from 15 December to 7 January. With day 10 and month 1, both 20 December
    // 2023 and 3 January 2024 become 10 January 2024.
    if (r.SC_NAT_GG > 0 && r.SC_NAT_MM > 0 && r.SC_NAT_MM <= 12 && ((m == 12 && g >= 15) || (m == 1 && g <= 7))) {
        // December falls into the next year's date.
        const int anno = m == 12 ? y + 1 : y;
        return Giorno(anno, r.SC_NAT_MM, r.SC_NAT_GG);
    }
    return d;
}

std::vector<TRata> CalcolaScadenze(const TRegolaPagamento& r, zel::TDateTime data, zel::Currency imponibile,
                                   zel::Currency iva) {
    std::vector<TRata> rate;
    const int n = r.RATE;
    if (n <= 0) return rate;
    // A single instalment leaves before PAGIVA is looked at, which also guarantees that the spread
    // over n - 1 below has at least one share.
    if (n == 1) {
        const zel::TDateTime d = Avanza(zel::DateOf(data), r.INIZ_GG, r.INIZ_MM, r.INIZ_FM, r.INIZ_FM_GG, true);
        rate.push_back({SpostaScadenza(r, d), MyDB::Euro2(static_cast<long double>((imponibile + iva).Raw()) / zel::Currency::Scale)});
        return rate;
    }
    // With 100.00 taxable, 22.00 VAT and 3 instalments: PAGIVA 0 gives 40.66, 40.67, 40.67; 1
    // gives 55.34, 33.33, 33.33; 2 gives 22.00, 50.00, 50.00.
    std::vector<zel::Currency> importi;
    if (r.PAGIVA < 0 || r.PAGIVA > 2) {
        // A VAT mode the program does not know: dated instalments of nothing.
        importi.assign(static_cast<std::size_t>(n), zel::Currency());
    } else if (r.PAGIVA == 1) {
        importi = Spalma(imponibile, n);
        importi[0] += iva;
    } else if (r.PAGIVA == 2) {
        importi = {iva};
        for (zel::Currency q : Spalma(imponibile, n - 1)) importi.push_back(q);
    } else {
        importi = Spalma(imponibile + iva, n);
    }
    zel::TDateTime base = Avanza(zel::DateOf(data), r.INIZ_GG, r.INIZ_MM, r.INIZ_FM, r.INIZ_FM ? r.INIZ_FM_GG : 0);
    for (int i = 0; i < n; ++i) {
        // The next date counts from `base`, which SpostaScadenza does not alter, so an August or
        // Christmas move of one instalment does not shift the later ones.
        if (i > 0) base = Avanza(base, r.INT_GG, r.INT_MM, r.INT_FM, r.INT_FM ? r.INT_FM_GG : 0);
        const zel::Currency q = importi[static_cast<std::size_t>(i)];
        rate.push_back({SpostaScadenza(r, base), MyDB::Euro2(static_cast<long double>(q.Raw()) / zel::Currency::Scale)});
    }
    return rate;
}

std::vector<TIvaArticoli> AliquotePerArticoli(TSQLConnection& Dati) {
    std::vector<TIvaArticoli> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        // Rates with D null or 0 are read; a null ARTICOLI counts as not offered.
        zel::db::Statement st(tr, "select ID_IVA, IV_A, ALIVA, ARTICOLI from IVA where coalesce(D, 0) = 0 order by N, ID_IVA");
        while (st.Next())
            v.push_back({st.GetInt(0), st.IsNull(1) ? "" : st.GetString(1), st.IsNull(2) ? zel::Currency() : st.GetCurrency(2),
                         !st.IsNull(3) && st.GetInt(3) == 1});
    });
    return v;
}

void SalvaAliquotePerArticoli(TSQLConnection& Dati, const std::vector<TIvaArticoli>& righe) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "update IVA set ARTICOLI = :A where ID_IVA = :ID");
        for (const TIvaArticoli& r : righe) {
            st.Set("A", r.ARTICOLI ? 1 : 0).Set("ID", r.ID_IVA);
            st.Execute();
        }
    });
}

std::vector<std::size_t> CandidatiIndetraibile(const std::vector<TRigaIndetraibile>& righe) {
    std::vector<std::size_t> c;
    // The second line is taken without checking its account, amount or marker. The indexes hold
    // only until `righe` changes, as when ApplicaIndetraibile erases lines.
    if (righe.size() >= 2) c.push_back(1);
    for (std::size_t i = 3; i < righe.size(); ++i) {
        const TRigaIndetraibile& r = righe[i];
        if (r.A == kMarcatoreIndetraibile) continue;
        if (r.CCO.size() == 6 && r.CCO[0] == '9' && r.CIFRA != zel::Currency()) c.push_back(i);
    }
    return c;
}

std::vector<TRigaIndetraibile> RipartisciIndetraibile(zel::Currency ivaIndet, const TRigaIndetraibile& rigaIva,
                                                      const std::vector<TRigaIndetraibile>& costi) {
    std::vector<TRigaIndetraibile> p;
    zel::Currency somma;
    for (const TRigaIndetraibile& c : costi) somma += c.CIFRA;
    // A zero sum would be a divisor below. It can also come from amounts that cancel out, such as
    // 50 and -50.
    if (somma == zel::Currency() || costi.empty()) return p;
    const zel::Currency assoluto = ivaIndet < zel::Currency() ? -ivaIndet : ivaIndet;
    TRigaIndetraibile primo{rigaIva.DES, rigaIva.CCO, assoluto, {}, {}, 'A', kMarcatoreIndetraibile};
    // CIFRA carries no sign; the side does. A positive `ivaIndet` is credited on the VAT line and
    // debited on the costs, a negative one the reverse.
    if (ivaIndet > zel::Currency())
        primo.AVERE = assoluto;
    else {
        primo.DARAV = 'D';
        primo.DARE = assoluto;
    }
    p.push_back(primo);
    zel::Currency ripartito;
    for (std::size_t i = 0; i < costi.size(); ++i) {
        // 10.00 over costs of 100 and 200 gives 3.33, then 10.00 - 3.33 = 6.67. Taking the last
        // share by difference keeps the cost lines balanced with the VAT line.
        zel::Currency quota;
        if (i + 1 == costi.size())
            quota = ivaIndet - ripartito;
        else
            quota = MyDB::Euro2(static_cast<long double>(ivaIndet.Raw()) * costi[i].CIFRA.Raw() / somma.Raw() /
                                zel::Currency::Scale);
        ripartito += quota;
        TRigaIndetraibile r{costi[i].DES, costi[i].CCO, quota < zel::Currency() ? -quota : quota, {}, {}, 'D',
                            kMarcatoreIndetraibile};
        // The side follows the share, not `ivaIndet`: a cost with the opposite sign to the sum
        // gets a line on the opposite side.
        if (quota > zel::Currency())
            r.DARE = r.CIFRA;
        else {
            r.DARAV = 'A';
            r.AVERE = r.CIFRA;
        }
        p.push_back(r);
    }
    return p;
}

void ApplicaIndetraibile(std::vector<TRigaIndetraibile>& righe, const std::vector<TRigaIndetraibile>& proposta) {
    // Erasing first lets a distribution be repeated without piling up lines; an empty proposal
    // just removes the earlier one.
    std::erase_if(righe, [](const TRigaIndetraibile& r) { return r.A == kMarcatoreIndetraibile; });
    for (TRigaIndetraibile r : proposta) {
        r.A = kMarcatoreIndetraibile;
        righe.push_back(r);
    }
}

}  // namespace zelvora
