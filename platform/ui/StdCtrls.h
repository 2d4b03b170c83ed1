#pragma once
// Standard controls: labels, buttons, edits, memos, check and radio buttons,
// combo and list boxes, group boxes.
#include <string>

#include "platform/ui/Controls.h"

namespace zel::ui {

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);
    // With AutoSize (and no word wrap) the label is as large as its caption.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v) { autoSize_ = v; AdjustSize(); }
    void SetText(std::string_view s) override;
    void SetFont(const TFont& f) override;
    void AdjustSize();
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a) { alignment_ = a; Changed(Prop::Style); }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v) { wordWrap_ = v; Changed(Prop::Style); }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; Changed(Prop::Style); }
    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* c);

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    bool autoSize_ = true, wordWrap_ = false, transparent_ = false;
    TAlignment alignment_ = taLeftJustify;
    TWinControl* focusControl_ = nullptr;
};

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult r) { modalResult_ = r; }
    // Enter anywhere on the form clicks the default button; Esc the cancel button.
    bool Default() const { return default_; }
    void SetDefault(bool v) { default_ = v; Changed(Prop::Style); }
    bool Cancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    void Click() override;
    void KeyDown(Word& key, TShiftState shift) override;

private:
    TModalResult modalResult_ = mrNone;
    bool default_ = false, cancel_ = false;
};

enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
using enum TEditCharCase;

class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* AOwner);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; Changed(Prop::ReadOnly); }
    int MaxLength() const { return maxLength_; }  // characters the user may type; 0 = no limit
    void SetMaxLength(int v) { maxLength_ = v; Changed(Prop::Style); }
    char32_t PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char32_t c) { passwordChar_ = c; Changed(Prop::Style); }
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase c) { charCase_ = c; SetText(Text()); Changed(Prop::Style); }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a) { alignment_ = a; Changed(Prop::Style); }
    // Fires OnChange when the text really changes (the old platform fired it for
    // changes made in code as well).
    void SetText(std::string_view s) override;
    // Text the user typed in the backend's widget (already in the widget).
    virtual void UserSetText(std::string_view s) { SetText(s); }
    bool InsertChar(char32_t ch) override;
    bool WantsKey(Word key) const override;
    void Clear() { SetText(""); }
    void SelectAll() {}
    TNotifyEvent OnChange;

protected:
    virtual void DoChange();
    // Applies the char case (MaxLength limits typing only, as on the old platform).
    std::string Normalize(std::string_view s) const;

private:
    bool readOnly_ = false;
    int maxLength_ = 0;
    char32_t passwordChar_ = 0;
    TEditCharCase charCase_ = ecNormal;
    TAlignment alignment_ = taLeftJustify;
};

class TEdit : public TCustomEdit {
public:
    using TCustomEdit::TCustomEdit;
};

// An edit with an input mask ("!99/99/9999;1;_" style). The mask is kept for the
// backend; the model takes the text as given.
class TMaskEdit : public TCustomEdit {
public:
    using TCustomEdit::TCustomEdit;
    const std::string& EditMask() const { return editMask_; }
    void SetEditMask(std::string_view m) { editMask_ = std::string(m); Changed(Prop::Style); }

private:
    std::string editMask_;
};

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo : public TCustomEdit {
public:
    explicit TMemo(TComponent* AOwner);
    TStrings& Lines() { return lines_; }
    const TStrings& Lines() const { return lines_; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v) { wordWrap_ = v; Changed(Prop::Style); }
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle s) { scrollBars_ = s; Changed(Prop::Style); }
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool v) { wantReturns_ = v; }
    void SetText(std::string_view s) override;
    bool InsertChar(char32_t ch) override;
    bool WantsKey(Word key) const override;

private:
    TStrings lines_;
    bool wordWrap_ = true, wantReturns_ = true, syncing_ = false;
    TScrollStyle scrollBars_ = TScrollStyle::ssNone;
};

enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
using enum TCheckBoxState;

class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* AOwner);
    bool Checked() const { return state_ == cbChecked; }
    // Fires OnClick when the state changes, as the old platform did.
    void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState s);
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool v) { allowGrayed_ = v; }
    // The user's click toggles (through grayed when allowed).
    void Click() override;
    void KeyPress(char32_t& key) override;

private:
    TCheckBoxState state_ = cbUnchecked;
    bool allowGrayed_ = false;
    bool clicking_ = false;
};

class TRadioButton : public TWinControl {
public:
    explicit TRadioButton(TComponent* AOwner);
    bool Checked() const { return checked_; }
    // Checking one unchecks the other radio buttons of the same parent.
    void SetChecked(bool v);
    void Click() override;

private:
    bool checked_ = false;
    bool clicking_ = false;
};

enum class TComboBoxStyle { csDropDown, csSimple, csDropDownList };
using enum TComboBoxStyle;

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* AOwner);
    TStrings& Items() { return items_; }
    const TStrings& Items() const { return items_; }
    int ItemIndex() const { return itemIndex_; }
    // Programmatic selection: no OnChange (as on the old platform).
    void SetItemIndex(int i);
    // The user picked an item: OnChange, then OnSelect.
    void UserSelect(int i);
    // The user typed in the edit part (csDropDown).
    void UserSetText(std::string_view s);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle s) { style_ = s; Changed(Prop::Style); }
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int n) { dropDownCount_ = n; }
    void SetText(std::string_view s) override;
    void KeyDown(Word& key, TShiftState shift) override;
    TNotifyEvent OnChange, OnSelect, OnDropDown, OnCloseUp;

private:
    void ItemsChanged();
    TStrings items_;
    int itemIndex_ = -1;
    TComboBoxStyle style_ = csDropDown;
    int dropDownCount_ = 8;
};

class TListBox : public TWinControl {
public:
    explicit TListBox(TComponent* AOwner);
    TStrings& Items() { return items_; }
    const TStrings& Items() const { return items_; }
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int i);
    void UserSelect(int i);  // fires OnClick, as a click on an item does
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool v) { multiSelect_ = v; Changed(Prop::Style); }
    // Items laid out in this many columns, row by row (0: one plain column).
    int Columns() const { return columns_; }
    void SetColumns(int n) { columns_ = n < 0 ? 0 : n; Changed(Prop::Style); }
    bool Selected(int i) const;
    void SetSelected(int i, bool v);
    int SelCount() const;
    void KeyDown(Word& key, TShiftState shift) override;

protected:
    virtual void ItemsChanged();

private:
    TStrings items_;
    int itemIndex_ = -1;
    bool multiSelect_ = false;
    int columns_ = 0;
    std::vector<bool> selected_;
};

// A list box whose items carry a check box each. The checks follow their items
// when items are added, inserted or deleted one at a time.
class TCheckListBox : public TListBox {
public:
    explicit TCheckListBox(TComponent* AOwner);
    bool Checked(int i) const;
    void SetChecked(int i, bool v);
    // The user toggles item i's box (a click on it, or Space on the current item): fires OnClickCheck.
    void UserToggle(int i);
    void KeyPress(char32_t& key) override;
    TNotifyEvent OnClickCheck;

protected:
    void ItemsChanged() override;

private:
    std::vector<std::string> shown_;  // the items the checks belong to
    std::vector<bool> checked_;
};

class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* AOwner);
    TRect AdjustedClientRect() const override;
};

}  // namespace zel::ui
