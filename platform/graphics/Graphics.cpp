/*
 * Keeps pictures as plain pixel arrays, converts them to and from Windows bitmap bytes, and
 * estimates text sizes by arithmetic alone. Loading runs from file bytes through a header and
 * palette parse to 0xAARRGGBB pixels stored top row first; saving reverses this as 32-bit rows,
 * bottom row first. A picture holds either decoded pixels or the untouched bytes of another
 * format, and its state is complete before the change callback runs. Malformed image data is
 * reported as EImageError, while a pixel access outside the bitmap raises std::out_of_range.
 */
#include "platform/graphics/Graphics.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace zel::ui {

namespace {

// Reads little-endian whatever the host's byte order; the bounds test turns a short file into
// EImageError instead of a read past the end.
std::uint32_t Rd16(const std::vector<std::uint8_t>& b, std::size_t o) {
    if (o + 2 > b.size()) throw EImageError("bitmap truncated");
    return b[o] | (b[o + 1] << 8);
}
std::uint32_t Rd32(const std::vector<std::uint8_t>& b, std::size_t o) {
    if (o + 4 > b.size()) throw EImageError("bitmap truncated");
    // The top byte is widened to unsigned before the shift, since a byte of 128 or more would
    // otherwise be shifted into the sign bit of an int.
    return b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (static_cast<std::uint32_t>(b[o + 3]) << 24);
}
void Wr16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void Wr32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}

// Value of a channel under a bit mask, scaled to 8 bits.
std::uint32_t Channel(std::uint32_t px, std::uint32_t mask) {
    // An absent mask yields 0, and returning here also keeps the search for the lowest set bit
    // from running without end.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    std::uint32_t m = mask >> shift;
    std::uint32_t v = (px & mask) >> shift;
    // Adding m / 2 rounds to nearest. With the 5-bit mask 0x7C00, m is 31: a field of 16 gives
    // (4080 + 15) / 31 = 132, and 31 gives 255.
    return m == 255 ? v : (v * 255 + m / 2) / m;
}

}  // namespace

TBitmap::TBitmap(int width, int height, std::uint32_t fill) { SetSize(width, height, fill); }

void TBitmap::SetSize(int width, int height, std::uint32_t fill) {
    // The product is formed in 64 bits so that two large ints cannot wrap past the limit of 2^28
    // pixels. The test precedes any assignment, so a refused size leaves the bitmap as it was.
    if (width < 0 || height < 0 || static_cast<long long>(width) * height > (1LL << 28))
        throw EImageError("bitmap size out of range");
    width_ = width;
    height_ = height;
    // Old contents are discarded, not rescaled: each pixel becomes fill, and pixels_ again holds
    // exactly width_ * height_ entries, which the index arithmetic elsewhere relies on.
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

std::uint32_t TBitmap::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("TBitmap::Pixel outside the bitmap");
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void TBitmap::SetPixel(int x, int y, std::uint32_t argb) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("TBitmap::SetPixel outside the bitmap");
    pixels_[static_cast<std::size_t>(y) * width_ + x] = argb;
}

std::uint32_t TBitmap::ToArgb(TColor c) {
    // TColor keeps red in its low byte, while pixels keep blue there, so the outer channels swap:
    // clRed, 0x0000FF, becomes 0xFFFF0000.
    return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

void TBitmap::MakeTransparent(std::uint32_t argb) {
    for (auto& p : pixels_)
        if ((p | 0xFF000000u) == (argb | 0xFF000000u)) p = 0;
}

void TBitmap::FillRect(const TRect& r, std::uint32_t argb) {
    // Right and Bottom are exclusive. Clamping to the bitmap clips the rectangle, and an inverted
    // or outside one simply gives loops that do not run.
    for (int y = std::max(0, r.Top); y < std::min(height_, r.Bottom); ++y)
        for (int x = std::max(0, r.Left); x < std::min(width_, r.Right); ++x)
            pixels_[static_cast<std::size_t>(y) * width_ + x] = argb;
}

void TBitmap::CopyRect(const TRect& d, const TBitmap& src, const TRect& s) {
    // Besides ignoring empty rectangles, this guards the divisions by the destination's width and
    // height below.
    if (d.Width() <= 0 || d.Height() <= 0 || s.Width() <= 0 || s.Height() <= 0) return;
    for (int y = std::max(0, d.Top); y < std::min(height_, d.Bottom); ++y) {
        // Scales the offset within d to an offset within s, rounding down. Stretching 2 source
        // rows over 4 maps rows 0, 1, 2, 3 to 0, 0, 1, 1. The offset is taken from the unclipped
        // d.Top, so clipping does not shift the image.
        int sy = s.Top + static_cast<int>(static_cast<long long>(y - d.Top) * s.Height() / d.Height());
        if (sy < 0 || sy >= src.height_) continue;
        for (int x = std::max(0, d.Left); x < std::min(width_, d.Right); ++x) {
            int sx = s.Left + static_cast<int>(static_cast<long long>(x - d.Left) * s.Width() / d.Width());
            // Where the source has no pixel the destination keeps its old one. Elsewhere the whole
            // value is replaced, alpha included, without blending.
            if (sx < 0 || sx >= src.width_) continue;
            pixels_[static_cast<std::size_t>(y) * width_ + x] = src.pixels_[static_cast<std::size_t>(sy) * src.width_ + sx];
        }
    }
}

TBitmap TBitmap::Section(const TRect& r) const {
    // The result has the full size of r even where r reaches outside this bitmap; those parts keep
    // the initial 0, which is transparent. Equal sizes make the copy one to one.
    TBitmap out(std::max(0, r.Width()), std::max(0, r.Height()), 0);
    out.CopyRect({0, 0, out.width_, out.height_}, *this, r);
    return out;
}

TBitmap TBitmap::LoadFromBmp(const std::vector<std::uint8_t>& b) {
    // 26 bytes is the 14-byte file header plus the smallest accepted info header of 12.
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') throw EImageError("not a Windows bitmap");
    const std::uint32_t dataOffset = Rd32(b, 10);
    // The info header's own length tells which layout follows, and also where the palette starts.
    const std::uint32_t hdr = Rd32(b, 14);
    int width, height, bpp;
    std::uint32_t compression = 0, colorsUsed = 0;
    std::uint32_t rmask = 0x00FF0000, gmask = 0x0000FF00, bmask = 0x000000FF, amask = 0;
    bool topDown = false;
    if (hdr == 12) {  // OS/2 core header
        width = static_cast<int>(Rd16(b, 18));
        height = static_cast<int>(Rd16(b, 20));
        bpp = static_cast<int>(Rd16(b, 24));
    } else if (hdr >= 40) {
        width = static_cast<std::int32_t>(Rd32(b, 18));
        std::int32_t h = static_cast<std::int32_t>(Rd32(b, 22));
        // A negative height marks rows stored top first; the sign is removed here and remembered
        // for the row order below.
        topDown = h < 0;
        height = topDown ? -h : h;
        bpp = static_cast<int>(Rd16(b, 28));
        compression = Rd32(b, 30);
        colorsUsed = Rd32(b, 46);
        if (compression == 3 || compression == 6) {  // bit fields (in the header or after it)
            // Offset 54 is right for both layouts: it is the first byte after a 40-byte header (14
            // + 40), and also where longer headers keep their masks.
            rmask = Rd32(b, 54);
            gmask = Rd32(b, 58);
            bmask = Rd32(b, 62);
            if (hdr >= 56 || compression == 6) amask = Rd32(b, 66);
        } else if (compression != 0) {
            throw EImageError("compressed bitmaps are not supported");
        } else if (bpp == 32) {
            amask = 0;  // plain 32-bit bitmaps carry no alpha
        }
    } else {
        throw EImageError("unknown bitmap header");
    }
    // These limits bound each side separately; the TBitmap constructor still applies its own limit
    // to the area, so 32768 by 32768 is refused there.
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768) throw EImageError("bitmap size out of range");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        throw EImageError("unsupported bitmap depth " + std::to_string(bpp));
    // Without explicit masks, 16-bit pixels hold five bits per channel, so the 8-bit default masks
    // must be replaced.
    if (bpp == 16 && compression == 0) {
        rmask = 0x7C00;
        gmask = 0x03E0;
        bmask = 0x001F;
    }
    std::vector<std::uint32_t> palette;
    if (bpp <= 8) {
        // A count of 0 means the full table for the depth, such as 16 entries at 4 bits.
        std::size_t n = colorsUsed ? colorsUsed : (1u << bpp);
        if (n > 256) throw EImageError("bad bitmap palette");
        // Core-header palettes have 3-byte entries, the others 4. Both start blue, green, red, so
        // one read serves both and only the step differs.
        std::size_t entry = hdr == 12 ? 3 : 4;
        std::size_t pos = 14 + hdr;
        for (std::size_t i = 0; i < n; ++i) {
            if (pos + 3 > b.size()) throw EImageError("bitmap truncated");
            palette.push_back(0xFF000000u | (b[pos + 2] << 16) | (b[pos + 1] << 8) | b[pos]);
            pos += entry;
        }
    }
    // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits need 72 bits, and (72 + 31) /
    // 32 * 4 gives 12 bytes for 9 bytes of colour.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
    // The pixel loop reads through a raw pointer with no further size test, so this check has to
    // come before it.
    if (dataOffset + stride * height > b.size()) throw EImageError("bitmap truncated");
    TBitmap out(width, height, 0);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* p = b.data() + dataOffset + stride * row;
        int y = topDown ? row : height - 1 - row;
        for (int x = 0; x < width; ++x) {
            std::uint32_t px;
            switch (bpp) {
                case 1: case 4: case 8: {
                    std::size_t bit = static_cast<std::size_t>(x) * bpp;
                    // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4
                    // and takes the upper half of the byte; x = 1 shifts by 0 and takes the lower.
                    int idx = (p[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
                    // A palette may be shorter than the depth allows, so an index can be valid in
                    // the bits and still have no entry.
                    if (static_cast<std::size_t>(idx) >= palette.size()) throw EImageError("bad bitmap palette index");
                    px = palette[static_cast<std::size_t>(idx)];
                    break;
                }
                case 24:
                    px = 0xFF000000u | (p[x * 3 + 2] << 16) | (p[x * 3 + 1] << 8) | p[x * 3];
                    break;
                default: {
                    std::uint32_t raw = bpp == 16 ? (p[x * 2] | (p[x * 2 + 1] << 8))
                                                  : (p[x * 4] | (p[x * 4 + 1] << 8) | (p[x * 4 + 2] << 16) |
                                                     (static_cast<std::uint32_t>(p[x * 4 + 3]) << 24));
                    // With no alpha mask the pixel must be made opaque here, because Channel would
                    // return 0 and turn it transparent.
                    std::uint32_t a = amask ? Channel(raw, amask) : 255;
                    px = (a << 24) | (Channel(raw, rmask) << 16) | (Channel(raw, gmask) << 8) | Channel(raw, bmask);
                }
            }
            out.pixels_[static_cast<std::size_t>(y) * width + x] = px;
        }
    }
    return out;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EImageError("cannot open " + path);
    // Stream-buffer iterators copy raw bytes without skipping whitespace. An empty file gives an
    // empty vector, which LoadFromBmp rejects but TPicture takes as a cleared picture.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TBitmap TBitmap::LoadFromFile(const std::string& path) {
    try {
        return LoadFromBmp(ReadFileBytes(path));
    } catch (const EImageError& e) {
        // The decoder sees only bytes, so the path is put in front of its message here.
        throw EImageError(path + ": " + e.what());
    }
}

std::vector<std::uint8_t> TBitmap::SaveToBmp() const {
    std::vector<std::uint8_t> b;
    // Headers plus 4 bytes per pixel: a 2 by 2 bitmap takes 54 + 16 = 70 bytes. Rows of 32-bit
    // pixels need no padding.
    const std::uint32_t size = 14 + 40 + static_cast<std::uint32_t>(pixels_.size()) * 4;
    b.push_back('B');
    b.push_back('M');
    Wr32(b, size);
    Wr32(b, 0);
    Wr32(b, 54);
    Wr32(b, 40);
    Wr32(b, static_cast<std::uint32_t>(width_));
    Wr32(b, static_cast<std::uint32_t>(height_));
    Wr16(b, 1);
    Wr16(b, 32);
    // The zeros leave compression off, which sends LoadFromBmp down its plain 32-bit path.
    for (int i = 0; i < 6; ++i) Wr32(b, 0);
    // A positive height was written, so the bottom row goes first. The top byte is cleared, so
    // transparency is not stored and a reloaded bitmap is opaque.
    for (int y = height_ - 1; y >= 0; --y)
        for (int x = 0; x < width_; ++x) Wr32(b, pixels_[static_cast<std::size_t>(y) * width_ + x] & 0x00FFFFFFu);
    return b;
}

void TBitmap::SaveToFile(const std::string& path) const {
    // Encoding comes before the file is opened, because opening truncates what was there.
    auto bytes = SaveToBmp();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw EImageError("cannot write " + path);
}

// ---------------------------------------------------------------- TPicture

void TPicture::Assign(TBitmap bmp) {
    bitmap_ = std::move(bmp);
    encoded_.clear();
    // An empty bitmap counts as no picture, which keeps Empty() in step with the contents.
    format_ = bitmap_.Empty() ? TPictureFormat::None : TPictureFormat::Bitmap;
    Changed();
}

void TPicture::LoadFromBytes(std::vector<std::uint8_t> bytes) {
    auto starts = [&](std::string_view sig) {
        return bytes.size() >= sig.size() && std::memcmp(bytes.data(), sig.data(), sig.size()) == 0;
    };
    if (bytes.empty()) {
        Clear();
        return;
    }
    if (starts("BM")) {
        // Decoding finishes before Assign touches any member, so a bad bitmap leaves the old
        // picture in place and triggers no callback.
        Assign(TBitmap::LoadFromBmp(bytes));
        return;
    }
    TPictureFormat f = starts("\x89PNG") ? TPictureFormat::Png
                       : starts("\xFF\xD8") ? TPictureFormat::Jpeg
                       : starts("GIF8") ? TPictureFormat::Gif
                                        : TPictureFormat::Other;
    // Rejecting comes before the members are replaced, so unknown data does not cost the current
    // picture.
    if (f == TPictureFormat::Other) throw EImageError("unknown picture format");
    bitmap_ = TBitmap();
    encoded_ = std::move(bytes);
    format_ = f;
    Changed();
}

void TPicture::LoadFromFile(const std::string& path) {
    try {
        LoadFromBytes(ReadFileBytes(path));
    } catch (const EImageError& e) {
        throw EImageError(path + ": " + e.what());
    }
}

void TPicture::Clear() {
    bitmap_ = TBitmap();
    encoded_.clear();
    format_ = TPictureFormat::None;
    Changed();
}

// ---------------------------------------------------------------- text metrics

namespace {
std::size_t CodePoints(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

int FixedTextMetrics::CharWidth(const TFont& font) {
    int size = font.Size > 0 ? font.Size : 8;
    // Integer arithmetic that rounds up, so results do not depend on floating point. Size 8 gives
    // (42240 + 7199) / 7200 = 6 pixels, or 7 in bold. A size of 0 or less is measured as 8.
    return (size * 96 * 55 + 72 * 100 - 1) / (72 * 100) + ((font.Style & fsBold) ? 1 : 0);
}

int FixedTextMetrics::LineHeight(const TFont& font) {
    int size = font.Size > 0 ? font.Size : 8;
    // Same rounding up: size 8 gives (96000 + 7199) / 7200 = 14 pixels.
    return (size * 96 * 125 + 72 * 100 - 1) / (72 * 100);
}

TPoint FixedTextMetrics::TextExtent(const TFont& font, std::string_view text) {
    return {static_cast<int>(CodePoints(text)) * CharWidth(font), LineHeight(font)};
}

int FixedTextMetrics::WrappedTextHeight(const TFont& font, std::string_view text, int width) {
    const int cw = CharWidth(font);
    // At least one character per line, even for a zero or negative width; otherwise the loop that
    // cuts long words could not finish.
    const int perLine = std::max(1, width / std::max(1, cw));
    int lines = 0;
    std::size_t start = 0;
    // Paragraphs at line breaks; words fill each line greedily, long words are cut.
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        std::istringstream words{std::string(para)};
        std::string w;
        // -1 means that no word is on the line yet, so the first word needs neither a space nor a
        // new line.
        int used = -1;
        // Starting at 1 gives an empty paragraph its own line, so empty text is one line high and
        // a trailing line break adds another.
        int paraLines = 1;
        while (words >> w) {
            int len = static_cast<int>(CodePoints(w));
            if (used >= 0 && used + 1 + len <= perLine) {
                used += 1 + len;
                continue;
            }
            if (used >= 0) ++paraLines;
            while (len > perLine) {
                len -= perLine;
                ++paraLines;
            }
            used = len;
        }
        lines += paraLines;
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines * LineHeight(font);
}

}  // namespace zel::ui
