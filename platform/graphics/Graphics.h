#pragma once
// Fonts, bitmaps and pictures. TBitmap is a plain 32-bit pixel buffer that reads
// and writes Windows bitmap files (the format of the program's *.zel pictures),
// so forms can compose faces and glyph strips without a toolkit. TPicture holds
// either a bitmap or the encoded bytes of another image format (PNG, JPEG), which
// the backend decodes.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Types.h"

namespace zel::ui {

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = std::uint8_t;

struct TFont {
    std::string Name = "Tahoma";
    int Size = 8;  // points
    TFontStyles Style = 0;
    TColor Color = clWindowText;
    friend bool operator==(const TFont&, const TFont&) = default;
};

class EImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Pixels are 0xAARRGGBB (alpha 255 = opaque), rows top to bottom.
class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height, std::uint32_t fill = 0xFFFFFFFFu);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    void SetSize(int width, int height, std::uint32_t fill = 0xFFFFFFFFu);

    std::uint32_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, std::uint32_t argb);
    const std::vector<std::uint32_t>& Pixels() const { return pixels_; }

    // Pixel value of a colour given as TColor (opaque).
    static std::uint32_t ToArgb(TColor c);

    // Every pixel of this colour becomes fully transparent (the old platform's
    // transparent colour). Used with the top-left pixel or a mask colour.
    void MakeTransparent(std::uint32_t argb);
    void FillRect(const TRect& r, std::uint32_t argb);
    // Copies src's rectangle srcRect onto dstRect of this bitmap, stretched with
    // nearest-neighbour sampling; parts outside either bitmap are clipped.
    void CopyRect(const TRect& dstRect, const TBitmap& src, const TRect& srcRect);
    TBitmap Section(const TRect& r) const;

    // Windows bitmap (BMP) files: 1, 4, 8, 24 and 32 bits, uncompressed or
    // bit fields, either row order. Anything else raises EImageError.
    static TBitmap LoadFromBmp(const std::vector<std::uint8_t>& bytes);
    static TBitmap LoadFromFile(const std::string& path);
    std::vector<std::uint8_t> SaveToBmp() const;  // 32 bits, bottom-up
    void SaveToFile(const std::string& path) const;

    friend bool operator==(const TBitmap&, const TBitmap&) = default;

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

enum class TPictureFormat { None, Bitmap, Png, Jpeg, Gif, Other };

class TPicture {
public:
    bool Empty() const { return format_ == TPictureFormat::None; }
    TPictureFormat Format() const { return format_; }
    // The decoded bitmap (empty unless Format() is Bitmap).
    const TBitmap& Bitmap() const { return bitmap_; }
    // The encoded bytes for the formats the backend decodes.
    const std::vector<std::uint8_t>& Encoded() const { return encoded_; }

    void Assign(TBitmap bmp);
    // Recognises the format by its signature; BMP is decoded at once.
    void LoadFromBytes(std::vector<std::uint8_t> bytes);
    void LoadFromFile(const std::string& path);
    void Clear();

    void SetOnChange(std::function<void()> f) { onChange_ = std::move(f); }

private:
    void Changed() { if (onChange_) onChange_(); }
    TPictureFormat format_ = TPictureFormat::None;
    TBitmap bitmap_;
    std::vector<std::uint8_t> encoded_;
    std::function<void()> onChange_;
};

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);  // raises EImageError when unreadable

// Text measures in pixels, for layouts that depend on the text (auto-sized
// labels, captions centred on composed faces, dialogs that grow with their text).
class ITextMetrics {
public:
    virtual ~ITextMetrics() = default;
    // Width and height of one line of text.
    virtual TPoint TextExtent(const TFont& font, std::string_view text) = 0;
    // Height of the text wrapped at word boundaries into lines of at most `width` pixels.
    virtual int WrappedTextHeight(const TFont& font, std::string_view text, int width) = 0;
};

// Deterministic measures for headless runs: every character is as wide as
// `size x 96 / 72 x 0.55` (bold one pixel more), a line `size x 96 / 72 x 1.25` high.
class FixedTextMetrics : public ITextMetrics {
public:
    TPoint TextExtent(const TFont& font, std::string_view text) override;
    int WrappedTextHeight(const TFont& font, std::string_view text, int width) override;
    static int CharWidth(const TFont& font);
    static int LineHeight(const TFont& font);
};

}  // namespace zel::ui
