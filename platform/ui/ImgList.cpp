/*
 * Keeps bitmaps of one common size, addressed by index. The size comes from SetSize or, failing
 * that, from the first picture or strip added, and it then stays even when the list is emptied.
 * Single pictures are scaled to it, while strips are cut into pieces of it.
 */
#include "platform/ui/ImgList.h"

namespace zel::ui {

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

void TCustomImageList::SetSize(int width, int height) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("image list size must be positive");
    width_ = width;
    height_ = height;
    sized_ = true;
    Clear();
}

int TCustomImageList::Add(const TBitmap& bmp) {
    if (bmp.Empty()) throw EImageError("empty picture for the image list");
    if (!sized_ && images_.empty()) {
        width_ = bmp.Width();
        height_ = bmp.Height();
        sized_ = true;
    }
    TBitmap img(width_, height_, 0);
    img.CopyRect({0, 0, width_, height_}, bmp, {0, 0, bmp.Width(), bmp.Height()});
    images_.push_back(std::move(img));
    Changed(Prop::Picture);
    return Count() - 1;
}

int TCustomImageList::AddMasked(const TBitmap& strip, TColor mask) {
    if (strip.Empty()) throw EImageError("empty picture strip for the image list");
    if (!sized_ && images_.empty()) {
        width_ = strip.Height();
        height_ = strip.Height();
        sized_ = true;
    }
    int first = Count();
    const std::uint32_t maskPx = TBitmap::ToArgb(mask);
    // Columns left over at the right are dropped: with width 16, a strip 70 wide gives images at x
    // 0, 16, 32 and 48, and the last 6 columns are unused.
    for (int x = 0; x + width_ <= strip.Width(); x += width_) {
        TBitmap img = strip.Section({x, 0, x + width_, std::min(height_, strip.Height())});
        // A strip lower than the list fills the top of a full-size image; a higher one was already
        // cut off by Section.
        if (img.Height() != height_) {
            TBitmap full(width_, height_, 0);
            full.CopyRect({0, 0, width_, img.Height()}, img, {0, 0, width_, img.Height()});
            img = std::move(full);
        }
        img.MakeTransparent(maskPx);
        images_.push_back(std::move(img));
    }
    Changed(Prop::Picture);
    return first;
}

void TCustomImageList::Delete(int index) {
    if (index < 0 || index >= Count()) throw std::out_of_range("image index out of range");
    // Later images move down by one, so indexes past this one change.
    images_.erase(images_.begin() + index);
    Changed(Prop::Picture);
}

void TCustomImageList::Clear() {
    images_.clear();
    Changed(Prop::Picture);
}

}  // namespace zel::ui
