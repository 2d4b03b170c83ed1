#include "app/stock/U_Thumb.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/records/U_FotoJpeg.h"
#include "platform/core/Text.h"
#include "platform/graphics/Graphics.h"

namespace zelvora {

zel::ui::TRect RettangoloMiniatura(int larghezza, int altezza, int Width, int Height) {
    if (Width <= 0) throw std::invalid_argument("Invalid Width");
    if (Height <= 0) throw std::invalid_argument("Invalid Height");
    if (larghezza <= 0 || altezza <= 0) throw std::invalid_argument("Immagine vuota");
    const double r = static_cast<double>(larghezza) / altezza;
    // std::nearbyint rounds halves to even in the default rounding mode.
    if (r > 1) {
        const int h = static_cast<int>(std::nearbyint(Width / r));
        const int y = (Height - h) / 2;
        return {0, y, Width, y + h};
    }
    const int w = static_cast<int>(std::nearbyint(r * Height));
    const int x = (Width - w) / 2;
    return {x, 0, x + w, Height};
}

void TThumb::CreateThumbnail(std::istream& in, std::ostream& out, int Width, int Height, zel::ui::TColor FillColor) {
    const std::vector<std::uint8_t> dati{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (Width <= 0) throw std::invalid_argument("Invalid Width");
    if (Height <= 0) throw std::invalid_argument("Invalid Height");
    const zel::ui::TBitmap foto = DecodificaJpeg(dati);
    const zel::ui::TRect dove = RettangoloMiniatura(foto.Width(), foto.Height(), Width, Height);
    zel::ui::TBitmap m(Width, Height, zel::ui::TBitmap::ToArgb(FillColor));
    m.CopyRect(dove, foto, {0, 0, foto.Width(), foto.Height()});
    const std::vector<std::uint8_t> jpeg = CodificaJpeg(m, 80);
    out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    if (!out) throw std::runtime_error("Miniatura non scritta");
}

void TThumb::CreateThumbnailGIF(std::istream&, std::ostream&, int Width, int Height, zel::ui::TColor) {
    if (Width <= 0) throw std::invalid_argument("Invalid Width");
    if (Height <= 0) throw std::invalid_argument("Invalid Height");
    throw std::runtime_error("Miniature GIF non disponibili");
}

std::vector<std::uint8_t> TThumb::Thumbnail(const std::string& inFile, int Width, int Height,
                                            zel::ui::TColor FillColor) {
    std::ifstream in(inFile, std::ios::binary);
    if (!in) throw std::runtime_error("Impossibile leggere il file " + inFile);
    std::ostringstream out;
    if (zel::LowerCase(std::filesystem::path(inFile).extension().string()) == ".gif")
        CreateThumbnailGIF(in, out, Width, Height, FillColor);
    else
        CreateThumbnail(in, out, Width, Height, FillColor);
    const std::string b = out.str();
    return {b.begin(), b.end()};
}

void TThumb::CreateThumbnail(const std::string& inFile, const std::string& outFile, int Width, int Height,
                             zel::ui::TColor FillColor) {
    const std::vector<std::uint8_t> b = Thumbnail(inFile, Width, Height, FillColor);
    std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!out) throw std::runtime_error("Impossibile scrivere il file " + outFile);
}

}  // namespace zelvora
