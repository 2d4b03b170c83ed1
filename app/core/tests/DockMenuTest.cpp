// The dock's pop-up rules: commands on their area's page, four to a row; where the
// pop-up opens beside the pointer for each edge; the edge cycle; the business-
// intelligence folder setting.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "app/core/U_BusinessIntelligence.h"
#include "app/core/U_Dock.h"
#include "testing/TempDir.h"

namespace {

using namespace zelvora;

TEST(DockMenu, ComandiSullaPaginaDellaLoroAreaQuattroPerRiga) {
    std::vector<TComandoDock> c{{"PrimaNota", "Prima Nota", "Contabilità", 6}, {"Fine", "Fine", "Servizi", 7},
                                {"Nascosto", "Nascosto", "", 8},             {"ECAgg", "Invio", "eCommerce", 9}};
    // Five commands in one area, one more than a row holds, force a second row.
    for (int i = 0; i < 5; ++i) c.push_back({"A" + std::to_string(i), "Arch " + std::to_string(i), "Archivi", 20 + i});
    const auto pagine = PagineMenuDock(c);
    ASSERT_EQ(pagine.size(), 8u);
    std::vector<std::string> captions;
    std::size_t voci = 0;
    for (const auto& p : pagine) {
        captions.push_back(p.Caption);
        voci += p.Voci.size();
    }
    // The eight pages come in a fixed order and exist even when no command belongs to them, as
    // with Vendite or Plugins.
    EXPECT_EQ(captions, (std::vector<std::string>{"Servizi", "Contabilità", "Vendite", "Magazzino", "Archivi",
                                                  "e-Commerce", "Plugins", "Help"}));
    EXPECT_EQ(voci, 8u);  // the command without a category is on no page
    ASSERT_EQ(pagine[1].Voci.size(), 1u);
    EXPECT_EQ(pagine[1].Voci[0].Azione, "PrimaNota");
    // The category is spelled eCommerce in the command, yet it lands on the page captioned
    // e-Commerce.
    EXPECT_EQ(pagine[5].Voci.at(0).Indice, 9);
    const auto& archivi = pagine[4].Voci;
    ASSERT_EQ(archivi.size(), 5u);
    // column 3 of the first row, then back to column 0 on the second
    EXPECT_EQ((std::array{archivi[3].ImgLeft, archivi[3].ImgTop, archivi[3].LabLeft, archivi[3].LabTop}),
              (std::array{318, 20, 300, 84}));
    // Columns are 100 apart (318 - 18 over three columns) and rows 101 apart (121 - 20, 185 - 84).
    EXPECT_EQ((std::array{archivi[4].ImgLeft, archivi[4].ImgTop, archivi[4].LabLeft, archivi[4].LabTop}),
              (std::array{18, 121, 0, 185}));
}

TEST(DockMenu, PopupAccantoAlPuntatoreDallaParteOppostaAlBordo) {
    struct Caso {
        int bordo;
        TPuntoDock atteso;
    };
    // pointer (500, 600), dock 96 x 400, pop-up 430 x 500
    for (const Caso& c : {Caso{0, {70, -100}}, Caso{1, {548, 100}}, Caso{2, {70, 800}}, Caso{3, {22, 100}}}) {
        // Edges 0 and 2 give X = 500 - 430 = 70, with Y = 600 - 200 - 500 = -100 or 600 + 200 =
        // 800, where 200 is half the dock height. Edges 1 and 3 give Y = 600 - 500 = 100, with X =
        // 500 + 48 = 548 or 500 - 48 - 430 = 22. Negative results are returned as they are.
        const TPuntoDock p = PosizionePopupDock(c.bordo, {500, 600}, 96, 400, 430, 500);
        EXPECT_EQ(p.X, c.atteso.X) << c.bordo;
        EXPECT_EQ(p.Y, c.atteso.Y) << c.bordo;
    }
    EXPECT_EQ((std::array{BordoSeguente(0), BordoSeguente(1), BordoSeguente(2), BordoSeguente(3)}),
              (std::array{1, 2, 3, 0}));
}

TEST(BusinessIntelligence, CartellaPredefinitaLoScambioPoiQuellaScrittaAssoluta) {
    zel::testing::TempDir t;
    const std::string ini = (t.Path() / "Zelvora.ini").string();
    // With nothing written yet the exchange folder is returned with a slash added; a written
    // folder comes back without one.
    EXPECT_EQ(CartellaBusinessIntelligence(ini, "/dati/Scambio"), "/dati/Scambio/");
    ScriviCartellaBusinessIntelligence(ini, (t.Path() / "bi").string());
    EXPECT_EQ(CartellaBusinessIntelligence(ini, "/dati/Scambio"), (t.Path() / "bi").string());
    const auto prima = std::filesystem::current_path();
    std::filesystem::current_path(t.Path());
    ScriviCartellaBusinessIntelligence(ini, "relativa");
    // The working directory belongs to the whole process, so it is put back before the read. The
    // path can then only be right if it was made absolute when it was written.
    std::filesystem::current_path(prima);
    EXPECT_EQ(CartellaBusinessIntelligence(ini, ""), (t.Path() / "relativa").string());
}

}  // namespace
