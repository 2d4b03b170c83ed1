#pragma once
// Actions: one command shown by several controls and menu items. Changing an
// action's caption, enabled, visible, checked or hint changes every client.
#include <string>
#include <vector>

#include "platform/ui/Classes.h"

namespace zel::ui {

class TActionList;
class TCustomImageList;

class TAction : public TComponent {
public:
    explicit TAction(TComponent* AOwner);
    ~TAction() override;

    TActionList* ActionList() const { return list_; }
    void SetActionList(TActionList* l);
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string_view c);
    const std::string& Category() const { return category_; }
    void SetCategory(std::string_view c) { category_ = std::string(c); }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool v) { autoCheck_ = v; }
    const std::string& Hint() const { return hint_; }
    void SetHint(std::string_view h);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int i);
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut s) { shortCut_ = s; }
    int Index() const;  // position in its list, -1 without one

    // The list's OnExecute first (it may handle it), then OnExecute. False when
    // disabled or nobody handled it.
    bool Execute();
    // The list's OnUpdate first, then OnUpdate.
    bool Update();
    TNotifyEvent OnExecute, OnUpdate;

    // Clients (controls, menu items) register to follow the action.
    void RegisterClient(TComponent* c);
    void UnregisterClient(TComponent* c);
    // A client's SetAction: moves `client` from the action in `slot` to `a`.
    // True when the client now follows a new action and must take its properties.
    static bool Rebind(TAction*& slot, TAction* a, TComponent* client);

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    void NotifyClients();
    TActionList* list_ = nullptr;
    std::string caption_, category_, hint_;
    bool enabled_ = true, visible_ = true, checked_ = false, autoCheck_ = false;
    int imageIndex_ = -1;
    TShortCut shortCut_ = scNone;
    std::vector<TComponent*> clients_;
};

using TActionEvent = std::function<void(TAction* Action, bool& Handled)>;

class TActionList : public TComponent {
public:
    explicit TActionList(TComponent* AOwner);
    ~TActionList() override;
    int ActionCount() const { return static_cast<int>(actions_.size()); }
    TAction* Actions(int i) const { return actions_.at(static_cast<std::size_t>(i)); }
    const std::vector<TAction*>& ActionItems() const { return actions_; }
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* il);
    // Creates an action owned by this list's owner.
    TAction* AddAction(std::string_view name, std::string_view caption, std::string_view category = {});
    bool IsShortCut(Word key, TShiftState shift);
    void UpdateActions();
    TActionEvent OnExecute, OnUpdate;

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    friend class TAction;
    std::vector<TAction*> actions_;
    TCustomImageList* images_ = nullptr;
};

}  // namespace zel::ui
