/*
 * Checks that the picture store loads the right file for each property, keeps what it loaded and
 * reports missing files. The list of properties comes from the ZEL_RISORSE_GRAFICHE macro, so a
 * picture added there is tested without further changes here. Each test works in a temporary
 * folder, with generated bitmaps, a missing directory or a damaged file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "app/core/U_ZelRisorseGrafiche.h"
#include "testing/TempDir.h"

using namespace zelvora;

namespace {

struct Voce {
    // Points to the string literal that the macro makes from the property name, so it stays valid
    // without a copy.
    const char* nome;
    std::string file;
    std::function<const zel::ui::TBitmap&(TZelBmp&)> leggi;
};

std::vector<Voce> Voci() {
    std::vector<Voce> v;
// The lambda captures nothing; the property name is pasted in as the method to call, so each entry
// reads its own property.
#define ZEL_VOCE(nome, file) v.push_back({#nome, file, [](TZelBmp& b) -> const zel::ui::TBitmap& { return b.nome(); }});
    ZEL_RISORSE_GRAFICHE(ZEL_VOCE)
#undef ZEL_VOCE
    return v;
}

}  // namespace

TEST(TZelBmp, OgniProprietaDaLImmagineDelSuoFileInQualunqueOrdine) {
    zel::testing::TempDir dir;
    // One picture per distinct file name (case folded, as the file system of the
    // pictures' origin compared them), told apart by its width.
    std::map<std::string, int> larghezza;
    for (const auto& v : Voci()) {
        std::string chiave = v.file;
        for (auto& c : chiave)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Only the first spelling of a name is inserted and written, with widths 1, 2, 3 and so
        // on. A second spelling finds the key taken and shares that file.
        if (larghezza.emplace(chiave, static_cast<int>(larghezza.size()) + 1).second)
            zel::ui::TBitmap(larghezza[chiave], 1, 0xFF336699u).SaveToFile(dir.File(v.file));
    }
    std::vector<std::string> avvisi;
    TZelBmp bmp(dir.Path().string(), [&](const std::string& t) { avvisi.push_back(t); });
    auto voci = Voci();
    // Reading backwards shows that a property does not depend on those listed before it having
    // been loaded.
    for (auto it = voci.rbegin(); it != voci.rend(); ++it) {
        std::string chiave = it->file;
        for (auto& c : chiave)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(it->leggi(bmp).Width(), larghezza[chiave]) << it->nome;
    }
    EXPECT_TRUE(avvisi.empty());
    // the same object on every read; properties sharing a file keep their own copy
    EXPECT_EQ(&bmp.Salva(), &bmp.Salva());
    EXPECT_NE(&bmp.Salva(), &bmp.SalvaZel());
    EXPECT_EQ(bmp.Salva(), bmp.SalvaZel());
    // "cassetto.zel" and "Cassetto.zel" name one file
    EXPECT_EQ(bmp.BtnCassetto(), bmp.Cassetto());
}

TEST(TZelBmp, RisorsaMancanteSegnalataUnaVoltaPerProprieta) {
    zel::testing::TempDir dir;
    const std::string cartella = dir.File("manca") + "/";
    std::vector<std::string> avvisi;
    TZelBmp bmp(cartella, [&](const std::string& t) { avvisi.push_back(t); });
    EXPECT_TRUE(bmp.Ok().Empty());
    EXPECT_TRUE(bmp.Ok().Empty());
    EXPECT_TRUE(bmp.Annulla().Empty());
    EXPECT_TRUE(bmp.Arancione().Empty());
    // Three texts for four reads: the second read of Ok stays silent. The folder already ends in a
    // slash, which must not be doubled in the path.
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Manca la risorsa: " + cartella + "Ok.zel",
                                                 "Manca la risorsa: " + cartella + "Annulla.zel",
                                                 "Manca la risorsa: " + cartella + "Arancione+.zel"}));
}

TEST(TZelBmp, FileNonValidoSollevaErrorePoiVuoto) {
    zel::testing::TempDir dir;
    std::ofstream(dir.File("Ok.zel")) << "non una bitmap";
    // A damaged file is not a missing one, so the message callback must not be called.
    TZelBmp bmp(dir.Path().string(), [](const std::string&) { FAIL(); });
    EXPECT_THROW(bmp.Ok(), zel::ui::EImageError);
    // Only the first read throws; later ones get an empty picture, so a caller must not rely on a
    // second exception.
    EXPECT_TRUE(bmp.Ok().Empty());
}
