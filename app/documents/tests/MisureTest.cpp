// The measurement calculators of a row's quantity.
#include <gtest/gtest.h>

#include "app/documents/U_Misure.h"

using zel::Currency;
using zelvora::TMisura;

namespace {
Currency C(const char* s) { return Currency::Parse(s); }
}

TEST(Misure, AreasPerimetersAndVolumesWithTheirDescriptions) {
    struct Caso {
        const char* nome;
        std::optional<TMisura> m;
        const char* quantita;
        const char* descrizione;
    };
    const Caso casi[] = {
        // each side up to the next multiple of 100: 1300 x 900 x 2 / 1,000,000
        {"multiple", zelvora::MisuraAreaMultiplo(1250, 830, 2, C("100"), 2), "2.34", "HxL 1250x830 Pz. n° 2"},
        // a side smaller than the multiple is raised to it; a side on a multiple stays
        {"raised", zelvora::MisuraAreaMultiplo(40, 600, 1, C("100"), 2), "0.06", "HxL 40x600 Pz. n° 1"},
        {"no multiple", zelvora::MisuraAreaMultiplo(1250, 830, 2, C("0"), 3), "2.075", "HxL 1250x830 Pz. n° 2"},
        // 0.5 m² a piece billed as the minimum 1.5
        {"minimum", zelvora::MisuraAreaMinimo(1000, 500, 3, C("1.5"), 2), "4.5", "HxL 1000x500 Pz. n° 3"},
        {"above minimum", zelvora::MisuraAreaMinimo(2000, 1000, 2, C("1.5"), 2), "4", "HxL 2000x1000 Pz. n° 2"},
        // 3 x (500 + 250) x 2 / 1000 m
        {"perimeter", zelvora::MisuraPerimetro(250, 500, 3), "4.5", "HxL 250x500 Pz. n° 3"},
        {"volume", zelvora::MisuraVolume(C("0.5"), C("0.4"), C("0.3"), C("2")), "0.12", "H=0,5; L=0,4; P=0,3 Pz. n° 2"},
    };
    for (const Caso& c : casi) {
        ASSERT_TRUE(c.m) << c.nome;
        EXPECT_EQ(c.m->Quantita, C(c.quantita)) << c.nome << ": " << c.m->Quantita.ToDouble();
        EXPECT_EQ(c.m->Descrizione, c.descrizione) << c.nome;
    }
    // Nothing typed: nothing measured.
    EXPECT_FALSE(zelvora::MisuraAreaMultiplo(0, 0, 0, C("0"), 2));
    EXPECT_FALSE(zelvora::MisuraAreaMinimo(0, 0, 0, C("0"), 2));
    EXPECT_FALSE(zelvora::MisuraPerimetro(0, 0, 0));
}
