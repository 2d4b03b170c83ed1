/*
 * Exercises the UI library's image and text-measuring code without a display. Bitmaps go in as raw
 * bytes or through a temporary file and come back as 0xAARRGGBB pixels, while malformed input has
 * to end in EImageError. The later tests cut a strip into an image list and check fixed-width text
 * metrics, first directly and then through a label that sizes itself from them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/StdCtrls.h"

using namespace zel::ui;

namespace {

// A 2 x 2 8-bit paletted bitmap, bottom-up, rows padded to 4 bytes.
std::vector<std::uint8_t> Paletted2x2() {
    // The headers and palette take 14 + 40 + 8 = 62 bytes, so the bottom row sits at 62 to 65 and
    // the top row at 66 to 69. Tests below patch bytes by these offsets, so a change of layout
    // must be carried over to them.
    std::vector<std::uint8_t> b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,  // file header, data at 54 + 8
                                   40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0,
                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                                   0x00, 0x00, 0xFF, 0,   // palette 0: red (B, G, R, 0)
                                   0xFF, 0x00, 0x00, 0,   // palette 1: blue
                                   1, 0, 0, 0,            // bottom row: blue, red
                                   0, 1, 0, 0};           // top row: red, blue
    return b;
}

}  // namespace

TEST(Graphics, ReadsPalettedBitmapsBottomUp) {
    TBitmap bmp = TBitmap::LoadFromBmp(Paletted2x2());
    ASSERT_EQ(bmp.Width(), 2);
    EXPECT_EQ(bmp.Pixel(0, 0), 0xFFFF0000u);  // red, top-left
    EXPECT_EQ(bmp.Pixel(1, 0), 0xFF0000FFu);
    EXPECT_EQ(bmp.Pixel(0, 1), 0xFF0000FFu);
}

TEST(Graphics, RoundTripsThroughAFileAndRejectsBadInput) {
    TBitmap bmp(5, 3, 0xFF102030u);
    bmp.SetPixel(4, 2, 0xFFABCDEFu);
    auto path = std::filesystem::temp_directory_path() / "zel_ui_roundtrip.zel";
    bmp.SaveToFile(path.string());
    TBitmap back = TBitmap::LoadFromFile(path.string());
    std::filesystem::remove(path);
    EXPECT_EQ(back, bmp);

    auto bytes = Paletted2x2();
    // 60 bytes end inside the second palette entry, before any pixel data.
    bytes.resize(60);
    EXPECT_THROW(TBitmap::LoadFromBmp(bytes), EImageError) << "truncated";
    auto bad = Paletted2x2();
    bad[66] = 7;  // a palette index past the two colours
    EXPECT_THROW(TBitmap::LoadFromBmp(bad), EImageError);
    auto rle = Paletted2x2();
    rle[30] = 1;
    EXPECT_THROW(TBitmap::LoadFromBmp(rle), EImageError) << "compressed";
    EXPECT_THROW(TBitmap::LoadFromBmp({'P', 'K'}), EImageError);
    EXPECT_THROW(TBitmap::LoadFromFile("/nonexistent/x.zel"), EImageError);

    TPicture pic;
    pic.LoadFromBytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A});
    EXPECT_EQ(pic.Format(), TPictureFormat::Png);
    EXPECT_THROW(pic.LoadFromBytes({1, 2, 3}), EImageError);
}

TEST(Graphics, ImageListCutsAStripIntoSquaresWithAMaskColour) {
    TApplication app;
    TBitmap strip(48, 16, 0xFFFF00FFu);  // three 16 x 16 images on magenta
    strip.FillRect({16, 0, 32, 16}, 0xFF00FF00u);
    // x = 40 falls in the third square, where 40 - 32 = 8, so it is read back below as Pixel(8, 8)
    // of image 2.
    strip.SetPixel(40, 8, 0xFF000000u);
    TImageList il(nullptr);
    EXPECT_EQ(il.AddMasked(strip, clFuchsia), 0);
    ASSERT_EQ(il.Count(), 3);
    EXPECT_EQ(il.Width(), 16);
    EXPECT_EQ(il.GetBitmap(0).Pixel(3, 3), 0u) << "mask colour is transparent";
    EXPECT_EQ(il.GetBitmap(1).Pixel(3, 3), 0xFF00FF00u);
    EXPECT_EQ(il.GetBitmap(2).Pixel(8, 8), 0xFF000000u);
    TBitmap big(32, 32, 0xFF123456u);
    il.Add(big);  // scaled to the list's size
    EXPECT_EQ(il.GetBitmap(3).Width(), 16);
}

TEST(Graphics, HeadlessTextMetricsSizeLabelsAndWrapText) {
    TApplication app;
    TFont f;  // Tahoma 8: 6 x 14 pixels a character
    EXPECT_EQ(TextWidth(f, "Totale"), 36);
    EXPECT_EQ(TextHeight(f, "Totale"), 14);
    f.Style = fsBold;
    // Bold adds a pixel per character: 2 x 7 = 14, where counting the four UTF-8 bytes would give
    // 28.
    EXPECT_EQ(TextWidth(f, "àè"), 14) << "characters, not bytes";
    FixedTextMetrics m;
    f.Style = 0;
    EXPECT_EQ(m.WrappedTextHeight(f, "uno due tre", 42), 28) << "7 characters a line: 'uno due' / 'tre'";
    EXPECT_EQ(m.WrappedTextHeight(f, "a\nb", 100), 28);
    EXPECT_EQ(m.WrappedTextHeight(f, "abcdefghijklmno", 42), 42) << "a long word is cut";

    Owned<TForm> form(CreateForm<TForm>(nullptr));
    auto* l = new TLabel(form.get());
    l->SetParent(form.get());
    l->SetBounds(100, 10, 80, 13);
    // The right edge is 100 + 80 = 180. Six characters of 6 pixels make 36, so Left moves to 180 -
    // 36 = 144, and the 14-pixel text height puts the bottom at 24.
    l->SetAlignment(taRightJustify);
    l->SetCaption("Codice");
    EXPECT_EQ(l->BoundsRect(), (TRect{144, 10, 180, 24})) << "right-aligned: the right edge stays";
}
