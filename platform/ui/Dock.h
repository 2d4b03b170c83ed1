#pragma once
// A dock of command buttons along a screen edge: each item a picture, a caption
// that may be hidden, a hint and a tag; a click reports the item's index.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

namespace zel::ui {

enum class TDockPosition { dpBottom, dpLeft, dpTop, dpRight };
using enum TDockPosition;

struct TDockItem {
    std::string Hint, Caption;
    bool CaptionVisible = true;
    int Tag = 0;
    std::string Picture;  // a picture file; empty: none
    bool Visible = true;
};

class TDock : public TWinControl {
public:
    explicit TDock(TComponent* AOwner);
    const std::vector<TDockItem>& Items() const { return items_; }
    int AddItem(TDockItem item);
    // Puts an item before `index` (at the end for an index past the last); returns its index.
    int InsertItem(int index, TDockItem item);
    void SetItem(int index, TDockItem item);
    void ClearItems();
    TDockPosition Position() const { return position_; }
    void SetPosition(TDockPosition p);
    // The user clicked item `index` (hidden items are never clicked).
    void ClickItem(int index);
    std::function<void(TDock* Sender, int index)> OnItemClick;

private:
    std::vector<TDockItem> items_;
    TDockPosition position_ = dpBottom;
};

}  // namespace zel::ui
