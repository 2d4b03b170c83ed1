#pragma once
// TThumb: a picture reduced into a fixed box, centred on a fill colour, keeping
// its proportions. JPEG in, JPEG out; GIF in, GIF out.
#include <istream>
#include <ostream>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "platform/graphics/Types.h"

namespace zelvora {

// Where a picture of `larghezza` x `altezza` is drawn in a box of Width x Height:
// a wide picture takes the box's width and round(Width / ratio) of height (halves
// to even), centred vertically; otherwise the box's height, centred horizontally.
// Width <= 0 raises std::invalid_argument("Invalid Width"), Height <= 0 "Invalid Height".
zel::ui::TRect RettangoloMiniatura(int larghezza, int altezza, int Width, int Height);

// A GIF's palette of at most 256 colours (0xRRGGBB) for the bitmap and each
// pixel's index into it: the bitmap's own colours when they are 256 or fewer,
// else a 6 x 6 x 6 cube with each channel on its nearest level.
std::vector<std::uint32_t> QuantizzaGif(const zel::ui::TBitmap& b, std::vector<std::uint8_t>& indici);
// A GIF's first frame, its transparent pixels in `fondo` (ARGB); an unreadable
// file raises std::runtime_error with giflib's reason.
zel::ui::TBitmap DecodificaGif(const std::vector<std::uint8_t>& dati, std::uint32_t fondo);
// The bitmap as a GIF file (opaque, one frame).
std::vector<std::uint8_t> CodificaGif(const zel::ui::TBitmap& b);

class TThumb {
public:
    // JPEG read from `in`, its thumbnail written to `out` as JPEG.
    static void CreateThumbnail(std::istream& in, std::ostream& out, int Width, int Height, zel::ui::TColor FillColor);
    // GIF in (its first frame, transparent pixels in the fill colour), GIF out; an
    // unreadable GIF raises std::runtime_error.
    static void CreateThumbnailGIF(std::istream& in, std::ostream& out, int Width, int Height,
                                   zel::ui::TColor FillColor);
    // By file: the GIF variant for a ".gif" input (case ignored), the JPEG one otherwise.
    static void CreateThumbnail(const std::string& inFile, const std::string& outFile, int Width, int Height,
                                zel::ui::TColor FillColor);
    // The same choice, the thumbnail returned as the output file's bytes.
    static std::vector<std::uint8_t> Thumbnail(const std::string& inFile, int Width, int Height,
                                               zel::ui::TColor FillColor);
};

}  // namespace zelvora
