// Thumbnails and the codes picture files link to: pure rules and real JPEG data.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "app/records/U_FotoJpeg.h"
#include "app/stock/U_ImportaImmagini.h"
#include "app/stock/U_Thumb.h"

namespace {

using zel::ui::TRect;

// The box comes back as left, top, right, bottom, with right and bottom one past the last pixel.
// The side that limits the scale fills the box, and the other is scaled by the same factor and
// centred.
TEST(Miniatura, APictureKeepsItsProportionsCentredInTheBox) {
    struct Caso {
        int w, h, W, H;
        TRect atteso;
    };
    // For 400x200 in 21x21 the height is 200 * 21 / 400 = 10.5, taken as 10, and the top is (21 -
    // 10) / 2 = 5 with the half dropped. For 300x200 the height is 14 and the top 3.5 becomes 3.
    // The 20x10 box is limited by its height, so the square picture is 10 wide and starts at 5.
    for (const Caso& c : {Caso{400, 200, 21, 21, {0, 5, 21, 15}},  // 10.5 rounds to the even 10
                          Caso{200, 400, 21, 21, {5, 0, 15, 21}},
                          Caso{300, 200, 21, 21, {0, 3, 21, 17}},  // 14
                          Caso{100, 100, 20, 10, {5, 0, 15, 10}}})
        EXPECT_EQ(zelvora::RettangoloMiniatura(c.w, c.h, c.W, c.H), c.atteso) << c.w << "x" << c.h;
    // The inner catch checks the message and throws again, so that EXPECT_THROW still sees the
    // exception's type.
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
    // JPEG is lossy, so colours are tested by range. Red is high in both colours, and green is
    // what tells white from red.
    const auto rosso_ = [](std::uint32_t p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 80; };
    const auto bianco = [](std::uint32_t p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200; };
    // The picture covers rows 5 to 14. Rows 1 and 19 stay away from its edges, where compression
    // mixes the two colours.
    EXPECT_TRUE(bianco(m.Pixel(10, 1))) << std::hex << m.Pixel(10, 1);   // above the picture
    EXPECT_TRUE(rosso_(m.Pixel(10, 10))) << std::hex << m.Pixel(10, 10);  // inside rows 5..14
    EXPECT_TRUE(bianco(m.Pixel(10, 19))) << std::hex << m.Pixel(10, 19);  // below
    // Not JPEG data: the library's reason, no thumbnail.
    std::istringstream rotto("non un jpeg");
    std::ostringstream niente;
    EXPECT_THROW(zelvora::TThumb::CreateThumbnail(rotto, niente, 21, 21, zel::ui::clWhite), std::runtime_error);
}

TEST(Miniatura, AGifThumbnailIsAGifOfTheBoxWithThePictureOnTheFillColour) {
    zel::ui::TBitmap foto(400, 200, 0xFFFF0000u);
    // Two different halves also show that the thumbnail is not mirrored, which a single colour
    // could not.
    foto.FillRect({0, 0, 200, 200}, 0xFF0000FFu);  // left half blue
    const std::vector<std::uint8_t> gif = zelvora::CodificaGif(foto);
    ASSERT_EQ(zelvora::DecodificaGif(gif, 0xFFFFFFFFu), foto) << "two colours kept exactly";
    std::istringstream in(std::string(gif.begin(), gif.end()));
    std::ostringstream out;
    zelvora::TThumb::CreateThumbnailGIF(in, out, 21, 21, zel::ui::clWhite);
    const std::string b = out.str();
    ASSERT_EQ(b.substr(0, 3), "GIF");
    const zel::ui::TBitmap m = zelvora::DecodificaGif(std::vector<std::uint8_t>(b.begin(), b.end()), 0);
    ASSERT_EQ(m.Width(), 21);
    ASSERT_EQ(m.Height(), 21);
    // GIF keeps these few colours exactly, so the checks sit right on the edges: row 4 is the last
    // above the picture, 5 its first, 14 its last and 15 the first below. Columns 2 and 18 keep
    // clear of the blue and red seam in the middle.
    EXPECT_EQ(m.Pixel(10, 4), 0xFFFFFFFFu) << "above the picture: 21 x 10 at y = 5";
    EXPECT_EQ(m.Pixel(2, 5), 0xFF0000FFu);
    EXPECT_EQ(m.Pixel(18, 14), 0xFFFF0000u);
    EXPECT_EQ(m.Pixel(10, 15), 0xFFFFFFFFu);
    // The data opens with a valid signature, so the failure has to come from what follows it.
    std::istringstream rotto("GIF89a rotto");
    std::ostringstream niente;
    EXPECT_THROW(zelvora::TThumb::CreateThumbnailGIF(rotto, niente, 21, 21, zel::ui::clWhite), std::runtime_error);
}

TEST(Miniatura, MoreThan256ColoursFallOnTheCubesNearestLevels) {
    zel::ui::TBitmap b(300, 1);
    for (int x = 0; x < 300; ++x) b.SetPixel(x, 0, 0xFF000000u | static_cast<std::uint32_t>(x));  // 300 blues
    // This replaces the black of x = 0, so the row still holds 300 different colours, too many for
    // a GIF table of 256.
    b.SetPixel(0, 0, 0xFF1A3380u);
    std::vector<std::uint8_t> indici;
    const std::vector<std::uint32_t> t = zelvora::QuantizzaGif(b, indici);
    // The table is a cube of six levels a channel, 6 * 6 * 6 = 216, with the levels 51 apart.
    ASSERT_EQ(t.size(), 216u);
    ASSERT_EQ(indici.size(), 300u);
    EXPECT_EQ(t[indici[0]], 0x333399u) << "26, 51, 128 -> 51, 51, 153";
    EXPECT_EQ(t[indici[255]], 0x0000FFu);
    std::vector<std::uint8_t> poche;
    // With few colours the table holds just those in use, without the alpha byte.
    EXPECT_EQ(zelvora::QuantizzaGif(zel::ui::TBitmap(4, 4, 0xFF123456u), poche), (std::vector<std::uint32_t>{0x123456u}));
}

TEST(ImportaImmagini, TheCodeIsPrefixNameWithTwoReplacementsAndSuffix) {
    struct Caso {
        const char *file, *pre, *post, *sost, *con, *atteso;
    };
    // Only the last extension is dropped, so "nome.tar.gz" keeps ".tar". An empty search text
    // replaces nothing, and the outer blanks of prefix and suffix do not reach the code.
    for (const Caso& c : {Caso{"IMG_12345_.JPG", "", "", "_", "", "IMG12345"},
                          Caso{"a_b_c_d.jpg", "", "", "_", "-", "a-b-c_d"},  // two occurrences at most
                          Caso{"123.png", " X", "Y ", "", "", "X123Y"},
                          Caso{"nome.tar.gz", "", "", "", "", "nome.tar"}})
        EXPECT_EQ(zelvora::CodiceDaNomeFile(c.file, c.pre, c.post, c.sost, c.con), c.atteso) << c.file;
}

}  // namespace
