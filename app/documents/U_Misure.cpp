/*
 * Turns the sizes and piece count of a row into a billable quantity and a text that records them.
 * The area and perimeter functions return nothing when all their inputs are zero, while the volume
 * always gives a result. Each works from the raw scaled value of Currency, and the text shows the
 * sizes as entered, not as raised for billing.
 */
#include "app/documents/U_Misure.h"

#include <algorithm>
#include <cstdint>

#include "app/core/U_FunzioniGlobali.h"
#include "platform/core/Format.h"

namespace zelvora {
namespace {

// A long double, so that dividing a raw value by it keeps the decimals.
constexpr long double kScala = zel::Currency::Scale;

std::string DescrizioneArea(int H, int L, int pezzi) {
    return "HxL " + std::to_string(H) + "x" + std::to_string(L) + " Pz. n° " + std::to_string(pezzi);
}

// A side raised to the multiple when smaller, else up to its next multiple (exact, in scaled units).
std::int64_t AlMultiplo(int lato, std::int64_t multiplo) {
    const std::int64_t l = static_cast<std::int64_t>(lato) * zel::Currency::Scale;
    if (l <= multiplo) return multiplo;
    // Integer ceiling: a side of 1230 with multiple 50 becomes 1250, while 1250 stays as it is.
    return (l + multiplo - 1) / multiplo * multiplo;
}

}  // namespace

std::optional<TMisura> MisuraAreaMultiplo(int H, int L, int pezzi, zel::Currency multiplo, int decimaliQuantita) {
    if (H == 0 && L == 0 && pezzi == 0 && multiplo.Raw() == 0) return std::nullopt;
    long double h = H, l = L;
    if (multiplo.Raw() > 0) {
        h = AlMultiplo(H, multiplo.Raw()) / kScala;
        l = AlMultiplo(L, multiplo.Raw()) / kScala;
    }
    return TMisura{ArrotondaQuantita(l * h * pezzi / 1000000.0L, decimaliQuantita), DescrizioneArea(H, L, pezzi)};
}

std::optional<TMisura> MisuraAreaMinimo(int H, int L, int pezzi, zel::Currency minimo, int decimaliQuantita) {
    if (H == 0 && L == 0 && pezzi == 0 && minimo.Raw() == 0) return std::nullopt;
    // The minimum applies to one piece before multiplying: 500 x 400 is 0.2 m², so with a minimum
    // of 0.5 three pieces give 1.5.
    const long double pezzo = std::max(minimo.Raw() / kScala, static_cast<long double>(L) * H / 1000000.0L);
    return TMisura{ArrotondaQuantita(pezzo * pezzi, decimaliQuantita), DescrizioneArea(H, L, pezzi)};
}

std::optional<TMisura> MisuraPerimetro(int H, int L, int pezzi) {
    if (H == 0 && L == 0 && pezzi == 0) return std::nullopt;
    // pezzi × (L + H) × 2 / 1000 m, exactly in ten-thousandths.
    const std::int64_t raw = static_cast<std::int64_t>(pezzi) * (static_cast<std::int64_t>(L) + H) * 2 *
                             zel::Currency::Scale / 1000;
    // Two pieces of 1000 x 500 give raw 60000, that is 6 m.
    return TMisura{zel::Currency::FromRaw(raw), DescrizioneArea(H, L, pezzi)};
}

TMisura MisuraVolume(zel::Currency H, zel::Currency L, zel::Currency P, zel::Currency pezzi) {
    const long double v = (H.Raw() / kScala) * (L.Raw() / kScala) * (P.Raw() / kScala) * (pezzi.Raw() / kScala);
    const auto n = [](zel::Currency c) { return zel::FormatCurr("0.####", c); };
    return TMisura{Arrotonda(v, 4), "H=" + n(H) + "; " + "L=" + n(L) + "; " + "P=" + n(P) + " Pz. n° " + n(pezzi)};
}

}  // namespace zelvora
