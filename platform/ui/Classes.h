#pragma once
// TComponent: the owner tree (an owner frees what it owns), names, tags, and the
// change notification a backend listens to. TStrings: the item lists of list
// boxes, combo boxes, memos and radio groups.
//
// Ownership: a component created with an owner must live on the heap; its owner
// frees it (or Free() does, earlier). Components without an owner are owned by
// whoever created them (a unique_ptr or a stack object).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Types.h"

namespace zel::ui {

// What changed on a component, so a backend updates only that.
enum class Prop : std::uint16_t {
    Bounds,        // Left/Top/Width/Height
    Visible,
    Enabled,
    Caption,       // Caption or Text
    Font,
    Color,
    Hint,
    Cursor,
    Items,         // item list (combo, list box, radio group, status panels, columns)
    ItemIndex,     // selection, position, checked state, active page, current row
    Checked,
    Picture,       // glyph, picture, image list contents
    ReadOnly,
    Data,          // bound data changed: reread everything shown
    Focus,         // the model moved the focus to this control
    WindowState,
    Style,         // border style, combo style, alignment and other look switches
    Menu,          // menu structure or a menu item's properties
    Popup,         // a popup menu asks to be shown (TPopupMenu::PopupPoint)
    Parent,        // the control moved to another parent (or none)
    Drag,          // the control began to be dragged (TControl::BeginDrag)
};

// A backend (or a test) watches the components of a window through this.
class IComponentObserver {
public:
    virtual ~IComponentObserver() = default;
    virtual void Changed(TComponent& c, Prop what) = 0;
    // c is being destroyed; only its identity may be used.
    virtual void Destroying(TComponent& c) = 0;
};

enum class TOperation { opInsert, opRemove };

class TComponent {
public:
    explicit TComponent(TComponent* AOwner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    // Runs the destroy events while the object is whole, then deletes it.
    void Free();

    const std::string& Name() const { return name_; }
    // Names are unique among the components of one owner (case-insensitive); empty is allowed.
    void SetName(std::string_view name);
    std::intptr_t Tag() const { return tag_; }
    void SetTag(std::intptr_t tag) { tag_ = tag; }

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    const std::vector<TComponent*>& ComponentList() const { return components_; }
    TComponent* FindComponent(std::string_view name) const;  // case-insensitive; nullptr when absent
    template <class T> T* Find(std::string_view name) const { return dynamic_cast<T*>(FindComponent(name)); }
    void InsertComponent(TComponent* c);  // takes ownership (leaves its previous owner)
    void RemoveComponent(TComponent* c);  // gives up ownership without freeing

    // Ask to be told (Notification opRemove) when c is destroyed.
    void FreeNotification(TComponent* c);
    void RemoveFreeNotification(TComponent* c);

    IComponentObserver* Observer() const { return observer_; }
    // Sets the observer of this component and everything it owns.
    void SetObserver(IComponentObserver* o);

    bool Destroying() const { return destroying_; }

    // Tells the observer that something changed (controls call it from their setters).
    void Changed(Prop what) {
        if (observer_ && !destroying_) observer_->Changed(*this, what);
    }

protected:
    virtual void Notification(TComponent* c, TOperation op);
    // Runs before destruction, with the whole object alive (forms fire OnDestroy here).
    virtual void BeforeDestruction();
    // Frees every owned component (the last first).
    void DestroyComponents();
    // First step of destruction: from here on no change is reported and
    // containers stop reorganising (called by Free and the destructors).
    void MarkDestroying();

private:
    std::string name_;
    std::intptr_t tag_ = 0;
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    IComponentObserver* observer_ = nullptr;
    bool destroying_ = false;
    bool beforeDone_ = false;
};

// Frees a component through Free(); for unique_ptr of ownerless components.
struct FreeDeleter {
    void operator()(TComponent* c) const { if (c) c->Free(); }
};
template <class T> using Owned = std::unique_ptr<T, FreeDeleter>;

// An item list that tells its control when it changes.
class TStrings {
public:
    explicit TStrings(std::function<void()> onChange = {}) : onChange_(std::move(onChange)) {}
    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& operator[](int i) const { return items_.at(static_cast<std::size_t>(i)); }
    const std::string& Strings(int i) const { return (*this)[i]; }
    void SetStrings(int i, std::string s);
    std::intptr_t Objects(int i) const { return objects_.at(static_cast<std::size_t>(i)); }
    void SetObjects(int i, std::intptr_t v) { objects_.at(static_cast<std::size_t>(i)) = v; }
    int Add(std::string s, std::intptr_t object = 0);
    void Insert(int i, std::string s);
    void Delete(int i);
    void Clear();
    int IndexOf(std::string_view s) const;  // case-insensitive, -1 when absent
    // Lines joined with "\n" / split at "\n" (a "\r" before it is dropped).
    std::string Text() const;
    void SetText(std::string_view text);
    void Assign(const std::vector<std::string>& lines);
    const std::vector<std::string>& Items() const { return items_; }
    void BeginUpdate() { ++updating_; }
    void EndUpdate();

private:
    void Changed();
    std::vector<std::string> items_;
    std::vector<std::intptr_t> objects_;
    std::function<void()> onChange_;
    int updating_ = 0;
    bool pending_ = false;
};

// Case-insensitive comparison of names (ASCII letters), as component lookups use.
bool SameName(std::string_view a, std::string_view b);

}  // namespace zel::ui
