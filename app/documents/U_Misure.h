#pragma once
// The measurement calculators of a row's quantity: an area (by multiples or with a
// minimum billed per piece), a perimeter and a volume, each giving the quantity and
// the description row that says how it was measured.
#include <optional>
#include <string>

#include "platform/core/Currency.h"

namespace zelvora {

struct TMisura {
    zel::Currency Quantita;
    std::string Descrizione;  // the free row that follows the measured one
};

// Height and width in millimetres and pieces, whole numbers. `multiplo` > 0: each
// side raised to it when smaller, else up to its next multiple; the quantity is in
// m², rounded to `decimaliQuantita`. Nothing (nullopt) when every value is 0.
std::optional<TMisura> MisuraAreaMultiplo(int H, int L, int pezzi, zel::Currency multiplo, int decimaliQuantita);
// The same with `minimo` m² billed for each piece smaller than it.
std::optional<TMisura> MisuraAreaMinimo(int H, int L, int pezzi, zel::Currency minimo, int decimaliQuantita);
// Metres of perimeter of `pezzi` pieces, to 4 decimals.
std::optional<TMisura> MisuraPerimetro(int H, int L, int pezzi);
// Height, width and depth in metres times the pieces.
TMisura MisuraVolume(zel::Currency H, zel::Currency L, zel::Currency P, zel::Currency pezzi);

}  // namespace zelvora
