/*
 * Computes the amounts of a VAT slot and the deadline for VAT competence by document date, with no
 * state and no database. CalcolaAliquota works on positive or negative input and applies the
 * credit-note sign last, through SegnoImporto. ControllaDF rests on ScadenzaCompetenzaDF, which
 * moves the deadline past holidays and weekends.
 */
#include "app/journal/U_IvaPN.h"

#include "app/core/U_FunzioniGlobali.h"

namespace zelvora {

zel::Currency SegnoImporto(int acc, zel::Currency x) { return acc == 1 ? -x.Abs() : x; }

TImportiIva CalcolaAliquota(TImportiIva v, TCampoIva campo, zel::Currency aliva, zel::Currency ivaIndetr,
                            bool corrispettivi, int acc) {
    const zel::Currency cento = zel::Currency::FromInt(100);
    zel::Currency T, G, N;
    if (campo != TCampoIva::Imposta) {
        T = Arrotonda(v.IMPONIBILE * aliva / cento, 2);
        // Takes the VAT out of a gross amount: 122.00 at 22% gives 122 - 122 * 100 / 122 = 22.00,
        // leaving 100.00 taxable.
        G = Arrotonda(v.IMPORTO - v.IMPORTO * cento / (cento + aliva), 2);
    } else {
        T = Arrotonda(v.IMPOSTA, 2);
    }
    N = Arrotonda(T * ivaIndetr / cento, 2);
    if (corrispettivi) {
        if (campo != TCampoIva::Imposta) {
            v.IMPOSTA = G;
            v.IMPONIBILE = Arrotonda(v.IMPORTO - G, 2);
        } else {
            v.IMPONIBILE = Arrotonda(v.IMPORTO - v.IMPOSTA, 2);
        }
        // The non-deductible share follows the VAT the slot now holds.
        v.ImpostaIND = Arrotonda(v.IMPOSTA * ivaIndetr / cento, 2);
    } else {
        // Ordinary register: 100.00 at 22% gives 22.00 of VAT and 122.00 gross; with 40%
        // non-deductible, ImpostaIND is 8.80. The gross is rebuilt here whichever field changed.
        v.IMPOSTA = T;
        v.ImpostaIND = N;
        v.IMPORTO = v.IMPONIBILE + v.IMPOSTA;
    }
    v.IMPORTO = SegnoImporto(acc, v.IMPOSTA) + SegnoImporto(acc, v.IMPONIBILE);
    v.IMPOSTA = SegnoImporto(acc, v.IMPOSTA);
    v.IMPONIBILE = SegnoImporto(acc, v.IMPONIBILE);
    v.ImpostaIND = SegnoImporto(acc, v.ImpostaIND);
    return v;
}

namespace {

// Easter Sunday of `anno` (anonymous Gregorian algorithm).
zel::TDateTime Pasqua(int anno) {
    // For 2024: h = 4, l = 5, m = 0, so the sum is 123; 123 / 31 = 3 and 123 % 31 + 1 = 31, hence
    // 31 March.
    const int a = anno % 19, b = anno / 100, c = anno % 100, d = b / 4, e = b % 4, f = (b + 8) / 25,
              g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30, i = c / 4, k = c % 4,
              l = (32 + 2 * e + 2 * i - h - k) % 7, m = (a + 11 * h + 22 * l) / 451;
    const int mese = (h + l - 7 * m + 114) / 31, giorno = (h + l - 7 * m + 114) % 31 + 1;
    return zel::EncodeDate(anno, mese, giorno);
}

zel::TDateTime FineMese(zel::TDateTime d) {
    return zel::EncodeDate(zel::YearOf(d), zel::MonthOf(d), zel::DaysInMonth(zel::YearOf(d), zel::MonthOf(d)));
}

}  // namespace

zel::TDateTime ScadenzaCompetenzaDF(zel::TDateTime DF, const std::string& regimeIva) {
    zel::TDateTime D = FineMese(DF);
    // A November document skips the extra month, so its deadline stays in December, inside the
    // year ControllaDF requires.
    if (!(regimeIva == "M" || zel::MonthOf(DF) == 11)) D = zel::IncMonth(D, 1);
    D = zel::IncDay(D, 16);
    if (zel::DateOf(D) == zel::IncDay(Pasqua(zel::YearOf(D)), 1)) D = zel::IncDay(D, 1);
    // Day 7 is Saturday and 1 is Sunday; both move to Monday, so at most one of these steps
    // applies.
    if (zel::DayOfWeek(D) == 7) D = zel::IncDay(D, 2);
    if (zel::DayOfWeek(D) == 1) D = zel::IncDay(D, 1);
    return D;
}

bool ControllaDF(zel::TDateTime DF, zel::TDateTime DR, int tipoRegistro, const std::string& regimeIva) {
    if (tipoRegistro != 1) return false;
    const zel::TDateTime D = ScadenzaCompetenzaDF(DF, regimeIva);
    // A December document gets a January deadline and is refused whatever DR is.
    return zel::YearOf(D) == zel::YearOf(DF) && zel::DateOf(DR) <= zel::DateOf(D);
}

}  // namespace zelvora
