#pragma once
// Page controls, status bars, tool bars, progress bars, date pickers.
#include <optional>
#include <functional>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/ui/StdCtrls.h"

namespace zel::ui {

class TPageControl;
class TPopupMenu;
class TMenuItem;
class TCustomImageList;

class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;
    TPageControl* PageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* pc);
    int PageIndex() const;
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool v);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int i) { imageIndex_ = i; Changed(Prop::Items); }
    TNotifyEvent OnShow, OnHide;

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
    int imageIndex_ = -1;
};

class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;
    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Pages(int i) const { return pages_.at(static_cast<std::size_t>(i)); }
    TTabSheet* ActivePage() const { return active_; }
    // Programmatic change: no OnChanging/OnChange (as on the old platform).
    void SetActivePage(TTabSheet* p);
    int ActivePageIndex() const;
    void SetActivePageIndex(int i);
    // The user clicked a tab: OnChanging may refuse, then OnChange.
    bool UserSelectPage(int i);
    TTabSheet* AddPage(std::string_view name, std::string_view caption);
    void SelectNextPage(bool forward);
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* il) { images_ = il; Changed(Prop::Items); }
    // Every tab this wide (pixels); 0: each as wide as its caption.
    int TabWidth() const { return tabWidth_; }
    void SetTabWidth(int w) { tabWidth_ = w; Changed(Prop::Items); }
    TRect AdjustedClientRect() const override;
    TNotifyEvent OnChange;
    std::function<void(TObject* Sender, bool& AllowChange)> OnChanging;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* p);
    void RemovePage(TTabSheet* p);
    void ShowActive();
    std::vector<TTabSheet*> pages_;
    TTabSheet* active_ = nullptr;
    TCustomImageList* images_ = nullptr;
    int tabWidth_ = 0;
};

struct TStatusPanel {
    std::string Text;
    int Width = 50;
    TAlignment Alignment = taLeftJustify;
};

class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* AOwner);
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    const TStatusPanel& Panels(int i) const { return panels_.at(static_cast<std::size_t>(i)); }
    TStatusPanel& AddPanel(std::string text = {}, int width = 50);
    void SetPanelText(int i, std::string_view text);
    void SetPanelWidth(int i, int width);
    void ClearPanels();
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool v) { simplePanel_ = v; Changed(Prop::Items); }
    const std::string& SimpleText() const { return simpleText_; }
    void SetSimpleText(std::string_view s) { simpleText_ = std::string(s); Changed(Prop::Items); }

private:
    std::vector<TStatusPanel> panels_;
    bool simplePanel_ = false;
    std::string simpleText_;
};

enum class TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
using enum TToolButtonStyle;

class TToolButton : public TControl {
public:
    explicit TToolButton(TComponent* AOwner);
    TToolButtonStyle Style() const { return style_; }
    void SetStyle(TToolButtonStyle s);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int i) { imageIndex_ = i; Changed(Prop::Picture); }
    bool Down() const { return down_; }
    void SetDown(bool v);
    bool Grouped() const { return grouped_; }
    void SetGrouped(bool v) { grouped_ = v; }
    TPopupMenu* DropdownMenu() const { return dropdownMenu_; }
    void SetDropdownMenu(TPopupMenu* m);
    // A check button toggles; a button with a drop-down menu and no handler of its
    // own shows the menu below itself.
    void Click() override;
    void ActionChanged() override;

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    TToolButtonStyle style_ = tbsButton;
    int imageIndex_ = -1;
    bool down_ = false, grouped_ = false;
    TPopupMenu* dropdownMenu_ = nullptr;
};

// Lines its tool buttons up from the left, in the order they were added; other
// controls keep their own place.
class TToolBar : public TWinControl {
public:
    explicit TToolBar(TComponent* AOwner);
    int ButtonWidth() const { return buttonWidth_; }
    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonWidth(int w) { buttonWidth_ = w; Realign(); }
    void SetButtonHeight(int h) { buttonHeight_ = h; Realign(); }
    bool ShowCaptions() const { return showCaptions_; }
    void SetShowCaptions(bool v) { showCaptions_ = v; Changed(Prop::Style); }
    bool Flat() const { return flat_; }
    void SetFlat(bool v) { flat_ = v; Changed(Prop::Style); }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v) { autoSize_ = v; Realign(); }
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* il) { images_ = il; Changed(Prop::Picture); }
    int ButtonCount() const;
    TToolButton* Buttons(int i) const;

protected:
    void AlignControls(TRect& client) override;
    void Notification(TComponent* c, TOperation op) override;

private:
    int buttonWidth_ = 23, buttonHeight_ = 22;
    bool showCaptions_ = false, flat_ = true, autoSize_ = false;
    TCustomImageList* images_ = nullptr;
};

class TProgressBar : public TWinControl {
public:
    explicit TProgressBar(TComponent* AOwner);
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    void SetRange(int min, int max);
    void SetMin(int v) { SetRange(v, max_); }
    void SetMax(int v) { SetRange(min_, v); }
    void SetPosition(int v);  // kept inside Min..Max
    int Step() const { return step_; }
    void SetStep(int s) { step_ = s; }
    void StepIt() { SetPosition(position_ + step_); }
    void StepBy(int d) { SetPosition(position_ + d); }

private:
    int min_ = 0, max_ = 100, position_ = 0, step_ = 10;
};

enum class TDateTimeKind { dtkDate, dtkTime };
using enum TDateTimeKind;

// A picker holds a date unless AllowNull lets it be empty (a date not yet known, or not
// wanted): then Clear() empties it, its text is blank and NullableDate() has no value.
// Without AllowNull it always holds a date, as before.
class TDateTimePicker : public TWinControl {
public:
    explicit TDateTimePicker(TComponent* AOwner);
    zel::TDateTime DateTime() const { return value_; }
    zel::TDateTime Date() const;
    zel::TDateTime Time() const;
    // Programmatic changes do not fire OnChange; the user's do.
    void SetDateTime(zel::TDateTime v);
    void SetDate(zel::TDateTime d);
    void SetTime(zel::TDateTime t);
    void UserSetDateTime(zel::TDateTime v);
    bool AllowNull() const { return allowNull_; }
    // Turning it off gives an empty picker today's date.
    void SetAllowNull(bool v);
    bool IsNull() const { return null_; }
    std::optional<zel::TDateTime> NullableDate() const;
    // Empties the picker (ignored without AllowNull); Clear() is silent, UserClear() fires OnChange.
    void Clear();
    void UserClear();
    TDateTimeKind Kind() const { return kind_; }
    void SetKind(TDateTimeKind k) { kind_ = k; Changed(Prop::Style); UpdateText(); }
    bool ShowCheckbox() const { return showCheckbox_; }
    void SetShowCheckbox(bool v) { showCheckbox_ = v; Changed(Prop::Style); }
    bool Checked() const { return checked_; }
    void SetChecked(bool v) { checked_ = v; Changed(Prop::Checked); }
    zel::TDateTime MinDate() const { return minDate_; }
    zel::TDateTime MaxDate() const { return maxDate_; }
    void SetMinDate(zel::TDateTime d) { minDate_ = d; }
    void SetMaxDate(zel::TDateTime d) { maxDate_ = d; }
    TNotifyEvent OnChange;

private:
    void UpdateText();
    zel::TDateTime value_{};
    zel::TDateTime minDate_{0}, maxDate_{0};
    TDateTimeKind kind_ = dtkDate;
    bool showCheckbox_ = false, checked_ = true;
    bool allowNull_ = false, null_ = false;
};

}  // namespace zel::ui
