// Thumbnails and the codes picture files link to: pure rules and real JPEG data.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "app/records/U_FotoJpeg.h"
#include "app/stock/U_ImportaImmagini.h"
#include "app/stock/U_Thumb.h"

namespace {

using zel::ui::TRect;

TEST(Miniatura, APictureKeepsItsProportionsCentredInTheBox) {
    struct Caso {
        int w, h, W, H;
        TRect atteso;
    };
    for (const Caso& c : {Caso{400, 200, 21, 21, {0, 5, 21, 15}},  // 10.5 rounds to the even 10
                          Caso{200, 400, 21, 21, {5, 0, 15, 21}},
                          Caso{300, 200, 21, 21, {0, 3, 21, 17}},  // 14
                          Caso{100, 100, 20, 10, {5, 0, 15, 10}}})
        EXPECT_EQ(zelvora::RettangoloMiniatura(c.w, c.h, c.W, c.H), c.atteso) << c.w << "x" << c.h;
    EXPECT_THROW(
        try { zelvora::RettangoloMiniatura(10, 10, 0, 5); } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid Width");
            throw;
        },
        std::invalid_argument);
    EXPECT_THROW(
        try { zelvora::RettangoloMiniatura(10, 10, 5, -1); } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid Height");
            throw;
        },
        std::invalid_argument);
}

TEST(Miniatura, AJpegThumbnailIsTheBoxWithThePictureOnTheFillColour) {
    const zel::ui::TBitmap rosso(400, 200, 0xFFFF0000u);
    const std::vector<std::uint8_t> jpeg = zelvora::CodificaJpeg(rosso, 90);
    std::istringstream in(std::string(jpeg.begin(), jpeg.end()));
    std::ostringstream out;
    zelvora::TThumb::CreateThumbnail(in, out, 21, 21, zel::ui::clWhite);
    const std::string b = out.str();
    const zel::ui::TBitmap m = zelvora::DecodificaJpeg(std::vector<std::uint8_t>(b.begin(), b.end()));
    ASSERT_EQ(m.Width(), 21);
    ASSERT_EQ(m.Height(), 21);
    const auto rosso_ = [](std::uint32_t p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 80; };
    const auto bianco = [](std::uint32_t p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200; };
    EXPECT_TRUE(bianco(m.Pixel(10, 1))) << std::hex << m.Pixel(10, 1);   // above the picture
    EXPECT_TRUE(rosso_(m.Pixel(10, 10))) << std::hex << m.Pixel(10, 10);  // inside rows 5..14
    EXPECT_TRUE(bianco(m.Pixel(10, 19))) << std::hex << m.Pixel(10, 19);  // below
    // Not JPEG data: the library's reason, no thumbnail.
    std::istringstream rotto("non un jpeg");
    std::ostringstream niente;
    EXPECT_THROW(zelvora::TThumb::CreateThumbnail(rotto, niente, 21, 21, zel::ui::clWhite), std::runtime_error);
}

TEST(ImportaImmagini, TheCodeIsPrefixNameWithTwoReplacementsAndSuffix) {
    struct Caso {
        const char *file, *pre, *post, *sost, *con, *atteso;
    };
    for (const Caso& c : {Caso{"IMG_12345_.JPG", "", "", "_", "", "IMG12345"},
                          Caso{"a_b_c_d.jpg", "", "", "_", "-", "a-b-c_d"},  // two occurrences at most
                          Caso{"123.png", " X", "Y ", "", "", "X123Y"},
                          Caso{"nome.tar.gz", "", "", "", "", "nome.tar"}})
        EXPECT_EQ(zelvora::CodiceDaNomeFile(c.file, c.pre, c.post, c.sost, c.con), c.atteso) << c.file;
}

}  // namespace
