#pragma once
// Menus: TMenuItem trees under a main menu or a popup menu. Items follow an
// action when they have one; a caption of "-" is a separator.
#include <string>
#include <vector>

#include "platform/ui/Classes.h"

namespace zel::ui {

class TAction;
class TCustomImageList;
class TMenu;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string_view c);
    bool IsLine() const { return caption_ == "-"; }
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut s) { shortCut_ = s; Changed(Prop::Menu); }
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool v) { autoCheck_ = v; }
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool v) { radioItem_ = v; }
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int v) { groupIndex_ = v; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    const std::string& Hint() const { return hint_; }
    void SetHint(std::string_view h) { hint_ = std::string(h); }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int i) { imageIndex_ = i; Changed(Prop::Menu); }
    TAction* Action() const { return action_; }
    void SetAction(TAction* a);
    void ActionChanged();

    // ---- sub-items (not owned through this list: the owner frees them)
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int i) const { return items_.at(static_cast<std::size_t>(i)); }
    const std::vector<TMenuItem*>& ItemList() const { return items_; }
    TMenuItem* ParentItem() const { return parentItem_; }
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    int IndexOf(const TMenuItem* item) const;
    TMenuItem* Find(std::string_view caption) const;  // ignores '&'
    // Creates an owned item (owner: this item's owner) and adds it.
    TMenuItem* AddItem(std::string_view name, std::string_view caption, TNotifyEvent onClick = {});
    TMenu* Menu() const;  // the menu at the root, if any

    // The user's choice: auto-check, then the action or OnClick. Nothing when disabled.
    void Click();
    TNotifyEvent OnClick;

    // Finds the enabled, visible item with this shortcut in the subtree.
    TMenuItem* FindShortCut(TShortCut sc);

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    friend class TMenu;
    void MenuChanged();
    std::string caption_, hint_;
    TShortCut shortCut_ = scNone;
    bool checked_ = false, autoCheck_ = false, radioItem_ = false;
    bool visible_ = true, enabled_ = true;
    int groupIndex_ = 0;
    int imageIndex_ = -1;
    TAction* action_ = nullptr;
    TMenuItem* parentItem_ = nullptr;
    TMenu* menu_ = nullptr;  // set on the root item
    std::vector<TMenuItem*> items_;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;
    // The invisible root whose sub-items are the menu's top items.
    TMenuItem* Items() const { return root_; }
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* il);
    bool IsShortCut(Word key, TShiftState shift);
    // The backend listens on the menu component for structure changes of any item.
    void ItemChanged() { Changed(Prop::Menu); }

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    TMenuItem* root_;
    TCustomImageList* images_ = nullptr;
};

class TMainMenu : public TMenu {
public:
    using TMenu::TMenu;
};

class TPopupMenu : public TMenu {
public:
    using TMenu::TMenu;
    // Shows the menu at a screen point (the backend shows it; headless it only
    // fires OnPopup and remembers the point).
    void Popup(int x, int y);
    TPoint PopupPoint() const { return popupPoint_; }
    TComponent* PopupComponent() const { return popupComponent_; }
    void SetPopupComponent(TComponent* c) { popupComponent_ = c; }
    TNotifyEvent OnPopup;

private:
    TPoint popupPoint_;
    TComponent* popupComponent_ = nullptr;
};

}  // namespace zel::ui
