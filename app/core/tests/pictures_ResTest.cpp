#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/core/U_ZelRisorseGrafiche.h"

using namespace zelvora;

namespace {

struct Picture {
    std::string nome, file;
    std::function<const zel::ui::TBitmap&(TZelBmp&)> leggi;
};

std::vector<Picture> Pictures() {
    std::vector<Picture> v;
#define ZEL_PICTURE(nome, file) v.push_back({#nome, file, [](TZelBmp& b) -> const zel::ui::TBitmap& { return b.nome(); }});
    ZEL_RISORSE_GRAFICHE(ZEL_PICTURE)
#undef ZEL_PICTURE
    return v;
}

}  // namespace

// The shipped resources folder holds every picture the store hands out, each in
// the layout its buttons slice it by.
TEST(ShippedPictures, EveryPictureLoadsInTheLayoutItsButtonsUse) {
    std::vector<std::string> avvisi;
    TZelBmp bmp(ZEL_TEST_DATA_DIR "/../../../data/Res", [&](const std::string& t) { avvisi.push_back(t); });

    // latching-button faces: 10-pixel caps and a 10-pixel middle, transparent top-left
    const std::set<std::string> facce{"PulsGrigio", "PulsBlu", "Grigio", "Azzurro"};
    // three-slice strips: 15-pixel caps and a 20-pixel middle in each frame
    const std::set<std::string> treFette{"MedioZel", "Arancione", "Blu"};
    // OK and cancel: 104 x 25 buttons that take their frame's width
    const std::set<std::string> larghi{"Ok25", "Annulla25"};

    for (const Picture& p : Pictures()) {
        SCOPED_TRACE(p.nome + " " + p.file);
        const zel::ui::TBitmap* b = nullptr;
        ASSERT_NO_THROW(b = &p.leggi(bmp));
        ASSERT_FALSE(b->Empty());
        const int w = b->Width(), h = b->Height();
        if (facce.count(p.nome)) {
            EXPECT_GE(w, 30);
            EXPECT_NE(b->Pixel(0, 0), b->Pixel(w / 2, h / 2));
            continue;
        }
        ASSERT_EQ(w % 8, 0) << "a strip of eight frames";
        const int fw = w / 8;
        if (treFette.count(p.nome)) {
            EXPECT_GE(fw, 35);
        } else if (larghi.count(p.nome)) {
            EXPECT_EQ(fw, 104);
            EXPECT_EQ(h, 25);
        } else {
            EXPECT_EQ(fw, h) << "icon frames are square, so no caption is drawn over them";
        }
    }
    EXPECT_EQ(bmp.MedioZel().Height(), 21);
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
}
