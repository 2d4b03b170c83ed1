#pragma once
// Image lists: equally sized images by index, loaded from strips.
#include <vector>

#include "platform/ui/Classes.h"
#include "platform/ui/Graphics.h"

namespace zel::ui {

class TCustomImageList : public TComponent {
public:
    explicit TCustomImageList(TComponent* AOwner);
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Changing the size empties the list.
    void SetSize(int width, int height);
    int Count() const { return static_cast<int>(images_.size()); }
    // Adds a picture scaled to the list's size (an empty list takes its size).
    int Add(const TBitmap& bmp);
    // Cuts a horizontal strip into images as wide as the list (as high as the
    // strip when the list is empty: square images); `mask` becomes transparent.
    int AddMasked(const TBitmap& strip, TColor mask);
    const TBitmap& GetBitmap(int index) const { return images_.at(static_cast<std::size_t>(index)); }
    void Delete(int index);
    void Clear();

private:
    int width_ = 16, height_ = 16;
    bool sized_ = false;
    std::vector<TBitmap> images_;
};

class TImageList : public TCustomImageList {
public:
    using TCustomImageList::TCustomImageList;
};

}  // namespace zel::ui
