/*
 * Turns a JPEG or GIF into a thumbnail in the same format. The file entry points pick the branch
 * by extension. Each branch then reads its whole stream into memory, decodes it to a bitmap, asks
 * RettangoloMiniatura where to draw it, copies it onto a bitmap filled with the fill colour and
 * encodes the result. The GIF codec is here, built on giflib with callbacks over byte vectors,
 * while the JPEG one comes from U_FotoJpeg. Nothing is kept between calls, and failures leave as
 * exceptions.
 */
#include "app/stock/U_Thumb.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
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

namespace {

// giflib reads and writes through callbacks: a byte buffer each way.
struct TLettura {
    // Borrowed, not owned: the vector must outlive the giflib handle that reads through it.
    const std::vector<std::uint8_t>* dati;
    std::size_t pos = 0;
};
// Hands over what is left when giflib asks for more: with 10 bytes, pos 8 and n 5 it copies 2 and
// returns 2, and giflib takes the short count as a read error. pos never passes the size, so the
// unsigned subtraction cannot wrap.
int LeggiGif(GifFileType* g, GifByteType* buf, int n) {
    auto* l = static_cast<TLettura*>(g->UserData);
    const std::size_t k = std::min(static_cast<std::size_t>(std::max(n, 0)), l->dati->size() - l->pos);
    std::memcpy(buf, l->dati->data() + l->pos, k);
    l->pos += k;
    return static_cast<int>(k);
}
// giflib compares the returned count with the one it asked for, so returning n reports a complete
// write.
int ScriviGif(GifFileType* g, const GifByteType* buf, int n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(g->UserData);
    out->insert(out->end(), buf, buf + n);
    return n;
}
std::string ErroreGif(int e) {
    // GifErrorString returns null for a code it does not know, hence the fallback text.
    const char* t = GifErrorString(e);
    return std::string("GIF non valida: ") + (t ? t : "errore sconosciuto");
}

}  // namespace

zel::ui::TBitmap DecodificaGif(const std::vector<std::uint8_t>& dati, std::uint32_t fondo) {
    TLettura l{&dati};
    int errore = 0;
    // giflib keeps &l as UserData and passes it back to LeggiGif. l is declared before the guard
    // below, so it is still alive when the handle is closed.
    GifFileType* g = DGifOpen(&l, LeggiGif, &errore);
    if (!g) throw std::runtime_error(ErroreGif(errore));
    // Closes the handle on every way out, the throws below included.
    struct Chiudi {
        GifFileType* g;
        ~Chiudi() { DGifCloseFile(g, nullptr); }
    } chiudi{g};
    // Reads every frame although only the first is drawn, so damage in a later frame can reject
    // the file too. It also puts interlaced rows back in order, which the plain row arithmetic
    // below relies on.
    if (DGifSlurp(g) != GIF_OK) throw std::runtime_error(ErroreGif(g->Error));
    if (g->ImageCount < 1 || g->SWidth <= 0 || g->SHeight <= 0) throw std::runtime_error("GIF senza immagini");
    const SavedImage& im = g->SavedImages[0];
    // A frame's own palette takes precedence over the file's global one; a GIF may carry neither.
    const ColorMapObject* mappa = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : g->SColorMap;
    if (!mappa) throw std::runtime_error("GIF senza tavolozza");
    GraphicsControlBlock gcb{};
    // Stays in force when the frame has no graphics control block: it is negative, so no pixel
    // index can equal it.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    if (g->ImageCount > 0) DGifSavedExtensionToGCB(g, 0, &gcb);
    // The canvas is the whole logical screen, already in the background colour, because the frame
    // may cover only part of it.
    zel::ui::TBitmap b(g->SWidth, g->SHeight, fondo);
    const GifImageDesc& d = im.ImageDesc;
    for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) {
            const int c = im.RasterBits[static_cast<std::size_t>(y) * static_cast<std::size_t>(d.Width) + static_cast<std::size_t>(x)];
            // A skipped pixel keeps the background. The second test also keeps an index past the
            // palette's end from reading outside it.
            if (c == gcb.TransparentColor || c >= mappa->ColorCount) continue;
            const GifColorType& k = mappa->Colors[c];
            const int px = d.Left + x, py = d.Top + y;
            // The frame's offset can push it over the screen's edge: with Left 8 and x 5 on a
            // screen 10 wide, px is 13 and is dropped.
            if (px < 0 || py < 0 || px >= b.Width() || py >= b.Height()) continue;
            b.SetPixel(px, py, 0xFF000000u | (std::uint32_t(k.Red) << 16) | (std::uint32_t(k.Green) << 8) | k.Blue);
        }
    return b;
}

std::vector<std::uint32_t> QuantizzaGif(const zel::ui::TBitmap& b, std::vector<std::uint8_t>& indici) {
    // At most 256 colours are kept as they are; more fall onto a 6 x 6 x 6 cube,
    // each pixel to its nearest level per channel.
    std::map<std::uint32_t, std::uint8_t> colori;
    for (std::uint32_t p : b.Pixels()) {
        // Stops once a 257th colour is in, which is enough to rule out an exact palette without
        // collecting the rest.
        if (colori.size() > 256) break;
        colori.emplace(p & 0xFFFFFFu, 0);
    }
    std::vector<std::uint32_t> tavolozza;
    indici.clear();
    indici.reserve(b.Pixels().size());
    if (colori.size() <= 256) {
        // The map runs in ascending colour order, so the palette comes out sorted. With at most
        // 256 entries the last index is 255 and fits the byte.
        for (auto& [c, i] : colori) {
            i = static_cast<std::uint8_t>(tavolozza.size());
            tavolozza.push_back(c);
        }
        // Each masked pixel is already a key from the first loop, so the lookup inserts nothing.
        for (std::uint32_t p : b.Pixels()) indici.push_back(colori[p & 0xFFFFFFu]);
        return tavolozza;
    }
    // Red varies slowest and blue fastest, so a colour sits at r * 36 + g * 6 + l, the formula
    // used for the indices below. The two must change together.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int l = 0; l < 6; ++l)
                tavolozza.push_back(std::uint32_t(r * 51) << 16 | std::uint32_t(g * 51) << 8 | std::uint32_t(l * 51));
    // Adding 25 before dividing rounds to the nearest multiple of 51: 25 gives 0, 26 gives 1, 255
    // gives 5.
    auto livello = [](std::uint32_t v) { return static_cast<int>((v + 25) / 51); };
    // For example 0xFF8000 has levels 5, 3 and 0, so its index is 180 + 18 + 0 = 198, the entry
    // 0xFF9900.
    for (std::uint32_t p : b.Pixels())
        indici.push_back(static_cast<std::uint8_t>(livello((p >> 16) & 0xFF) * 36 + livello((p >> 8) & 0xFF) * 6 +
                                                   livello(p & 0xFF)));
    return tavolozza;
}

std::vector<std::uint8_t> CodificaGif(const zel::ui::TBitmap& b) {
    std::vector<std::uint8_t> indici;
    const std::vector<std::uint32_t> tavolozza = QuantizzaGif(b, indici);
    // giflib accepts only palettes whose size is a power of two: 5 colours take 3 bits (8
    // entries), the cube's 216 take 8, and a single colour still takes 1.
    int bit = 1;
    while ((1 << bit) < static_cast<int>(tavolozza.size())) ++bit;
    ColorMapObject* mappa = GifMakeMapObject(1 << bit, nullptr);
    if (!mappa) throw std::runtime_error("Memoria insufficiente per la GIF");
    // giflib copies the map into its own handle, so this one is ours to free on every exit.
    struct Libera {
        ColorMapObject* m;
        ~Libera() { GifFreeMapObject(m); }
    } libera{mappa};
    for (std::size_t i = 0; i < tavolozza.size(); ++i)
        mappa->Colors[i] = {static_cast<GifByteType>(tavolozza[i] >> 16), static_cast<GifByteType>(tavolozza[i] >> 8),
                            static_cast<GifByteType>(tavolozza[i])};
    std::vector<std::uint8_t> out;
    int errore = 0;
    GifFileType* g = EGifOpen(&out, ScriviGif, &errore);
    if (!g) throw std::runtime_error(ErroreGif(errore));
    // The screen must be described before the image and the image before its rows. The null map
    // makes the frame use the global palette.
    bool ok = EGifPutScreenDesc(g, b.Width(), b.Height(), bit, 0, mappa) == GIF_OK &&
              EGifPutImageDesc(g, 0, 0, b.Width(), b.Height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < b.Height(); ++y)
        ok = EGifPutLine(g, indici.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(b.Width()), b.Width()) ==
             GIF_OK;
    // Saved now because closing frees g. The close also writes the GIF trailer, so it has to come
    // before out is returned; its own error is reported only if nothing failed earlier.
    const int e = g->Error;
    if (EGifCloseFile(g, &errore) != GIF_OK && ok) throw std::runtime_error(ErroreGif(errore));
    if (!ok) throw std::runtime_error(ErroreGif(e));
    return out;
}

zel::ui::TRect RettangoloMiniatura(int larghezza, int altezza, int Width, int Height) {
    if (Width <= 0) throw std::invalid_argument("Invalid Width");
    if (Height <= 0) throw std::invalid_argument("Invalid Height");
    if (larghezza <= 0 || altezza <= 0) throw std::invalid_argument("Immagine vuota");
    // A 400 x 300 picture in a 100 x 100 box has ratio 1.33, so h is 75, y is 12 and the result is
    // {0, 12, 100, 87}. A square picture has ratio 1 and goes through the second branch.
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
    // Checked before decoding, so a bad size is reported as such even when the picture is
    // unreadable. The stream has already been consumed by then.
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

void TThumb::CreateThumbnailGIF(std::istream& in, std::ostream& out, int Width, int Height, zel::ui::TColor FillColor) {
    const std::vector<std::uint8_t> dati{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (Width <= 0) throw std::invalid_argument("Invalid Width");
    if (Height <= 0) throw std::invalid_argument("Invalid Height");
    // One colour serves both the transparent pixels and the margins, so see-through areas merge
    // with the border.
    const std::uint32_t fondo = zel::ui::TBitmap::ToArgb(FillColor);
    const zel::ui::TBitmap foto = DecodificaGif(dati, fondo);
    const zel::ui::TRect dove = RettangoloMiniatura(foto.Width(), foto.Height(), Width, Height);
    zel::ui::TBitmap m(Width, Height, fondo);
    m.CopyRect(dove, foto, {0, 0, foto.Width(), foto.Height()});
    const std::vector<std::uint8_t> gif = CodificaGif(m);
    out.write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
    if (!out) throw std::runtime_error("Miniatura non scritta");
}

std::vector<std::uint8_t> TThumb::Thumbnail(const std::string& inFile, int Width, int Height,
                                            zel::ui::TColor FillColor) {
    std::ifstream in(inFile, std::ios::binary);
    if (!in) throw std::runtime_error("Impossibile leggere il file " + inFile);
    std::ostringstream out;
    // The name decides, not the content: a GIF stored under another extension goes to the JPEG
    // decoder.
    if (zel::LowerCase(std::filesystem::path(inFile).extension().string()) == ".gif")
        CreateThumbnailGIF(in, out, Width, Height, FillColor);
    else
        CreateThumbnail(in, out, Width, Height, FillColor);
    const std::string b = out.str();
    return {b.begin(), b.end()};
}

void TThumb::CreateThumbnail(const std::string& inFile, const std::string& outFile, int Width, int Height,
                             zel::ui::TColor FillColor) {
    // The thumbnail is complete before the output is opened and truncated, so a failed decode
    // leaves an existing file as it was, and both names may be the same file.
    const std::vector<std::uint8_t> b = Thumbnail(inFile, Width, Height, FillColor);
    std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
    // If the open failed the stream is already in error and this writes nothing, so the check
    // below catches both cases.
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!out) throw std::runtime_error("Impossibile scrivere il file " + outFile);
}

}  // namespace zelvora
