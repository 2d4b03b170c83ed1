#pragma once
// Pictures encoded as and decoded from JPEG through libjpeg: the customer's
// pasted photo, the items' thumbnails.
#include <cstdint>
#include <vector>

#include "platform/graphics/Graphics.h"

namespace zelvora {

// The bitmap as a baseline JPEG of the given quality (1-100); transparent
// pixels are laid on white. Raises std::runtime_error for an empty bitmap.
std::vector<std::uint8_t> CodificaJpeg(const zel::ui::TBitmap& bmp, int qualita);

// JPEG bytes as a bitmap (colour or greyscale). Raises std::runtime_error with
// the library's reason for bytes it cannot read.
zel::ui::TBitmap DecodificaJpeg(const std::vector<std::uint8_t>& jpeg);

// A picture taken from the clipboard as JPEG bytes: a bitmap encoded at the
// given quality, a JPEG kept as it is. Raises std::runtime_error for an empty
// picture ("Gli appunti non contengono un'immagine") or another encoded format.
std::vector<std::uint8_t> JpegDaAppunti(const zel::ui::TPicture& foto, int qualita);

}  // namespace zelvora
