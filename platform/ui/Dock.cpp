/*
 * Keeps the dock's items in a vector whose positions are the indexes callers pass and click
 * handlers receive, so inserting an item shifts those after it. Changes to the items or the edge
 * are announced as Prop::Items.
 */
#include "platform/ui/Dock.h"

#include <algorithm>
#include <stdexcept>

namespace zel::ui {

TDock::TDock(TComponent* AOwner) : TWinControl(AOwner) {}

int TDock::AddItem(TDockItem item) {
    items_.push_back(std::move(item));
    Changed(Prop::Items);
    return static_cast<int>(items_.size()) - 1;
}

int TDock::InsertItem(int index, TDockItem item) {
    // Clamps the index: with three items, -1 gives 0 and 10 gives 3.
    const std::size_t i = index < 0 ? 0 : std::min(static_cast<std::size_t>(index), items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), std::move(item));
    Changed(Prop::Items);
    return static_cast<int>(i);
}

void TDock::SetItem(int index, TDockItem item) {
    // at() throws on a bad index before anything changes; a negative one becomes a huge unsigned
    // value and throws too.
    items_.at(static_cast<std::size_t>(index)) = std::move(item);
    Changed(Prop::Items);
}

void TDock::ClearItems() {
    items_.clear();
    Changed(Prop::Items);
}

void TDock::SetPosition(TDockPosition p) {
    if (p == position_) return;
    position_ = p;
    Changed(Prop::Items);
}

void TDock::ClickItem(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size()) || !items_[static_cast<std::size_t>(index)].Visible)
        return;
    if (OnItemClick) OnItemClick(this, index);
}

}  // namespace zel::ui
