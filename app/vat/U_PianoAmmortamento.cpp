/*
 * Builds a depreciation plan row by row: a first instalment that depends on the type, up to two
 * double-rate instalments for Anticipato, then equal instalments until nothing is left. The
 * lambdas share the running state (what is left, accumulated amount, percentage left, number and
 * date), so the order of their calls is the order of the rows. Nothing is read from or written to
 * a database.
 */
#include "app/vat/U_PianoAmmortamento.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/vat/U_CespitiComuni.h"

namespace zelvora {

using zel::Currency;

namespace {

// a × k exactly (k a fraction with four decimals, over `diviso`), rounded to cents
// with halves away from zero.
Currency Quota(Currency a, Currency k, int diviso = 1) {
    // Both factors carry four decimals, and the 128-bit product cannot overflow. For 1000.00 ×
    // 0.15 the raw values 10000000 × 1500 give 15000000000, divided by 1000000 makes 15000 cents,
    // and × 100 is the raw form of 150.00.
    const __int128 p = static_cast<__int128>(a.Raw()) * k.Raw();  // scale 10^8
    const __int128 d = static_cast<__int128>(1000000) * diviso;   // to cents, scale 10^4 / 100
    __int128 q = p / d;
    const __int128 r = p % d;
    if (2 * (r < 0 ? -r : r) >= d) q += p < 0 ? -1 : 1;
    return Currency::FromRaw(static_cast<std::int64_t>(q * 100));
}

// The percentage of a fraction (over `diviso`), to cents.
Currency Percentuale(Currency k, int diviso = 1) { return Arrotonda(k * 100 / diviso, 2); }

}  // namespace

std::vector<TRigaPiano> PianoAmmortamento(Currency C, zel::TDateTime E, int tipo, Currency o, Currency x) {
    std::vector<TRigaPiano> righe;
    if (tipo < 0 || tipo > 4) return righe;
    const Currency f = o / 100, X = x / 100;
    Currency T = C, R = C, A, M = Currency::FromInt(100);
    int n = 1;
    zel::TDateTime d = zel::EncodeDate(zel::YearOf(E), 12, 31);
    const auto scrivi = [&](Currency q, Currency p) {
        A += q;
        R -= q;
        righe.push_back({n, d, q, p, A, R});
    };
    // The row is written before the number and date move on, so scrivi still sees the current
    // instalment's values.
    const auto regolare = [&](Currency q, Currency p) {
        scrivi(q, p);
        M -= p;
        d = zel::IncMonth(d, 12);
        T -= q;
        ++n;
    };
    // Takes the whole remaining amount and percentage; setting T to zero also ends the loops
    // below.
    const auto chiusura = [&] {
        scrivi(T, M);
        T = Currency();
    };
    switch (static_cast<TTipoAmmortamento>(tipo)) {
        case TTipoAmmortamento::Ordinario: regolare(Quota(C, f, 2), Percentuale(f, 2)); break;
        case TTipoAmmortamento::Anticipato: regolare(Quota(C, f), Percentuale(f)); break;
        case TTipoAmmortamento::Accelerato: {
            // f / 2 + X - f, kept exact in halves of a ten-thousandth.
            const Currency doppio = f + X * 2 - f * 2;
            // With rates 20 and 30, doppio is 0.20 + 0.60 - 0.40 = 0.40, and half of it gives a
            // first instalment of 20 %.
            regolare(Quota(C, doppio, 2), Percentuale(doppio, 2));
            break;
        }
        case TTipoAmmortamento::Costante: regolare(Quota(C, f), Percentuale(f)); break;
        case TTipoAmmortamento::Totale: chiusura(); break;
    }
    // For 1000 at 15 % the rows are 150, 300, 300, then 150 and a closing 100.
    if (static_cast<TTipoAmmortamento>(tipo) == TTipoAmmortamento::Anticipato)
        for (int anno = 0; anno < 2 && T > Currency(); ++anno) {
            const Currency q = Quota(C, f * 2);
            if (q >= T) chiusura();
            else regolare(q, Percentuale(f * 2));
        }
    const bool accelerato = static_cast<TTipoAmmortamento>(tipo) == TTipoAmmortamento::Accelerato;
    const Currency Q = Quota(C, accelerato ? X : f), P = Percentuale(accelerato ? X : f);
    while (T > Currency()) {
        // A yearly amount of zero or less would never reduce T, so it closes the plan instead of
        // looping without end. An amount equal to T closes too, which avoids a further row of
        // zero.
        if (Q >= T || Q <= Currency()) chiusura();
        else regolare(Q, P);
    }
    return righe;
}

// PianoAmmortamento does not call this check. With type 0 and a zero rate it would give a first
// row of 0 and a second one with the whole amount.
std::string VerificaAliquotePiano(int tipo, zel::Currency o, zel::Currency x) {
    if ((tipo == 0 || tipo == 1 || tipo == 3) && o.IsZero()) return "Inserire l'aliquota ordinaria";
    if (tipo == 2 && x.IsZero()) return "Inserire l'aliquota accellerata";
    return {};
}

}  // namespace zelvora
