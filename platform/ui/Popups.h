#pragma once
// Edits with a drop-down, and the edit repository.
//
// A popup edit drops down a panel of the form (any windowed control: a search
// with its chooser and grid, a memo with its buttons); a lookup edit drops down
// the rows of a list dataset and stores the chosen row's key. The drop-down's
// settings and events sit in TPopupProperties, kept by the editor or shared
// through an item of an edit repository, so that one panel serves every editor
// bound to that item: dropping down moves the panel into the editor that opens.
//
// An edit repository holds named editor definitions (currency, text, masks,
// lists, dates, lookups, drop-downs ...) that forms bind by name; an item
// checks a typed text by its kind and then through its OnValidate, whose
// handler may accept, correct or refuse the text.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/StdCtrls.h"

namespace zel::ui {

class TEditRepositoryItem;

// Runs before the drop-down opens; leaving Allow false refuses it silently.
using TInitPopupEvent = std::function<void(TObject* Sender, bool& Allow)>;
// DisplayValue may be corrected; Error true with ErrorText refuses the text
// (the editor shows ErrorText); a handler that reported the fault itself sets Error false.
using TValidateEvent =
    std::function<void(TObject* Sender, std::string& DisplayValue, std::string& ErrorText, bool& Error)>;
// A lookup's typed text matches no row of its list.
using TNewLookupTextEvent = std::function<void(TObject* Sender, const std::string& Text)>;

struct TPopupProperties {
    TWinControl* PopupControl = nullptr;  // what the drop-down shows
    int PopupWidth = 0, PopupHeight = 0;  // 0: the popup control's own size
    bool PopupSizeable = true;            // the user may resize the drop-down
    bool PopupAutoSize = true;            // the drop-down takes PopupWidth x PopupHeight
    bool ImmediatePopup = false;          // a typed character drops it down
    bool DeleteClears = false;            // Delete empties the editor
    bool ImmediatePost = false;           // a choice reaches the field at once (the record is never posted by it)
    TColor PopupColor = clNone;           // background of the drop-down (clNone: the panel's)
    TInitPopupEvent OnInitPopup;
    TNotifyEvent OnPopup, OnCloseUp;
};

// ---- the edit repository

enum class TEditKind {
    ekText, ekCurrency, ekMask, ekSpin, ekComboBox, ekImageComboBox, ekButton, ekDate, ekMemo, ekCheckBox,
    ekRadioGroup, ekLookupComboBox, ekPopup, ekProgressBar
};
using enum TEditKind;

// An item is its own drop-down settings (popup and lookup items use them).
class TEditRepositoryItem : public TComponent, public TPopupProperties {
public:
    TEditRepositoryItem(TComponent* AOwner, TEditKind kind);
    ~TEditRepositoryItem() override;
    TEditKind Kind() const { return kind_; }

    // ---- settings (those that apply to the item's kind)
    TAlignment Alignment = taLeftJustify;
    int MaxLength = 0;  // 0: no limit
    TEditCharCase CharCase = ecNormal;
    int DecimalPlaces = 2;
    std::string DisplayFormat, EditFormat, EditMask, NullString;
    std::optional<Currency> MaxValue, MinValue;
    bool Nullable = true;
    bool ReadOnly = false;
    // Date editors: the drop-down opens only while the bound data is being edited.
    bool DropDownOnlyEditing = false;
    TStrings Items;                      // combo box entries
    TStrings Values;                     // "value=description": image combo, radio group, check box
    std::string KeyField, ListField;     // lookups: stored field and shown field(s, ';')
    TDataSource* ListSource = nullptr;
    std::string Caption;                 // radio group
    int Columns = 1;                     // radio group
    TValidateEvent OnValidate;
    TNotifyEvent OnButtonClick;
    TNewLookupTextEvent OnNewLookupDisplayText;

    // Form-file setters.
    void SetAlignment(TAlignment a) { Alignment = a; }
    void SetMaxLength(int v) { MaxLength = v; }
    void SetCharCase(TEditCharCase c) { CharCase = c; }
    void SetDecimalPlaces(int v) { DecimalPlaces = v; }
    void SetDisplayFormat(std::string_view s) { DisplayFormat = std::string(s); }
    void SetEditFormat(std::string_view s) { EditFormat = std::string(s); }
    void SetEditMask(std::string_view s) { EditMask = std::string(s); }
    void SetNullString(std::string_view s) { NullString = std::string(s); }
    void SetMaxValue(long long v) { MaxValue = Currency::FromInt(v); }
    void SetMinValue(long long v) { MinValue = Currency::FromInt(v); }
    void SetNullable(bool v) { Nullable = v; }
    void SetReadOnly(bool v) { ReadOnly = v; }
    void SetDropDownOnlyEditing(bool v) { DropDownOnlyEditing = v; }
    TStrings& ItemsRef() { return Items; }
    TStrings& ValuesRef() { return Values; }
    void SetKeyField(std::string_view s) { KeyField = std::string(s); }
    void SetListField(std::string_view s) { ListField = std::string(s); }
    void SetListSource(TDataSource* s) { ListSource = s; if (s) s->FreeNotification(this); }
    void SetCaption(std::string_view s) { Caption = std::string(s); }
    void SetColumns(int v) { Columns = v; }
    void SetPopupControl(TWinControl* c) { PopupControl = c; if (c) c->FreeNotification(this); }
    void SetPopupWidth(int v) { PopupWidth = v; }
    void SetPopupHeight(int v) { PopupHeight = v; }
    void SetPopupSizeable(bool v) { PopupSizeable = v; }
    void SetPopupAutoSize(bool v) { PopupAutoSize = v; }
    void SetImmediatePopup(bool v) { ImmediatePopup = v; }
    void SetDeleteClears(bool v) { DeleteClears = v; }
    void SetImmediatePost(bool v) { ImmediatePost = v; }
    void SetPopupColor(TColor c) { PopupColor = c; }

    // The text shown for a stored value of an image combo / radio group / check
    // box (the value itself when no entry has it).
    std::string DescriptionOf(std::string_view value) const;

    // Checks a typed text: the kind's own rule (a number within MinValue and
    // MaxValue for currency and spin items, a date for date items, the
    // maximum length), then OnValidate. The text may come back corrected. An
    // empty string means accepted; otherwise the message to show.
    std::string Validate(TObject* editor, std::string& text) const;

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    TEditKind kind_;
};

// Names of the item classes as form files write them.
#define ZEL_REPOSITORY_ITEM(Name, kind)                                                 \
    class Name : public TEditRepositoryItem {                                           \
    public:                                                                             \
        explicit Name(TComponent* AOwner) : TEditRepositoryItem(AOwner, kind) {}        \
    };
ZEL_REPOSITORY_ITEM(TEditRepositoryTextItem, ekText)
ZEL_REPOSITORY_ITEM(TEditRepositoryCurrencyItem, ekCurrency)
ZEL_REPOSITORY_ITEM(TEditRepositoryMaskItem, ekMask)
ZEL_REPOSITORY_ITEM(TEditRepositorySpinItem, ekSpin)
ZEL_REPOSITORY_ITEM(TEditRepositoryComboBoxItem, ekComboBox)
ZEL_REPOSITORY_ITEM(TEditRepositoryImageComboBoxItem, ekImageComboBox)
ZEL_REPOSITORY_ITEM(TEditRepositoryButtonItem, ekButton)
ZEL_REPOSITORY_ITEM(TEditRepositoryDateItem, ekDate)
ZEL_REPOSITORY_ITEM(TEditRepositoryMemoItem, ekMemo)
ZEL_REPOSITORY_ITEM(TEditRepositoryCheckBoxItem, ekCheckBox)
ZEL_REPOSITORY_ITEM(TEditRepositoryRadioGroupItem, ekRadioGroup)
ZEL_REPOSITORY_ITEM(TEditRepositoryLookupComboBoxItem, ekLookupComboBox)
ZEL_REPOSITORY_ITEM(TEditRepositoryPopupItem, ekPopup)
ZEL_REPOSITORY_ITEM(TEditRepositoryProgressBarItem, ekProgressBar)
#undef ZEL_REPOSITORY_ITEM

// Holds its items (they are owned by the repository's owner, as in form files,
// and listed here); an item is found by name.
class TEditRepository : public TComponent {
public:
    explicit TEditRepository(TComponent* AOwner);
    ~TEditRepository() override;
    void Add(TEditRepositoryItem* item);
    const std::vector<TEditRepositoryItem*>& Items() const { return items_; }
    TEditRepositoryItem* Item(std::string_view name) const;

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    std::vector<TEditRepositoryItem*> items_;
};

// ---- editors with a drop-down

// The editor's own drop-down settings are its TPopupProperties part.
class TCustomPopupEdit : public TCustomEdit, public TPopupProperties {
public:
    explicit TCustomPopupEdit(TComponent* AOwner);
    ~TCustomPopupEdit() override;

    // The editor's own drop-down settings, or its repository item's.
    TPopupProperties& Properties();
    const TPopupProperties& Properties() const;
    TEditRepositoryItem* RepositoryItem() const { return item_; }
    void SetRepositoryItem(TEditRepositoryItem* item);
    void SetPopupControl(TWinControl* c) { PopupControl = c; if (c) c->FreeNotification(this); }
    void SetPopupWidth(int v) { PopupWidth = v; }
    void SetPopupHeight(int v) { PopupHeight = v; }
    void SetPopupSizeable(bool v) { PopupSizeable = v; }
    void SetImmediatePopup(bool v) { ImmediatePopup = v; }
    void SetDeleteClears(bool v) { DeleteClears = v; }

    bool DroppedDown() const { return dropped_; }
    // The control in the drop-down now (nullptr before the first).
    TWinControl* ShownControl() const { return shown_; }
    // OnInitPopup (which may refuse), then the popup control moves into this
    // editor's drop-down, sized, and OnPopup runs. False when refused or without a control.
    bool DropDown();
    // OnCloseUp runs with the drop-down's last size readable, then it hides.
    void CloseUp();
    // The editor's button: a button item's OnButtonClick, otherwise the drop-down opens or closes.
    void ButtonClick();
    // Size of the drop-down window (the user may have resized it).
    int PopupWindowWidth() const { return popupW_; }
    int PopupWindowHeight() const { return popupH_; }
    // The user resized the open drop-down (a sizeable one).
    void UserResizePopup(int w, int h);

    // F4 or Alt+Down drops down; Esc closes; Delete clears when the settings say so.
    void KeyDown(Word& key, TShiftState shift) override;
    bool HoldsKey(Word key) const override { return dropped_ && key == VK_ESCAPE; }
    void KeyPress(char32_t& key) override;
    void DoExit() override;
    // The editor's text through its repository item's validation; a refused text
    // shows the message and stays. True when accepted. Leaving the editor
    // validates, then commits an accepted text (a bound editor writes its field).
    bool ValidateEdit();

protected:
    void Notification(TComponent* c, TOperation op) override;
    // The control shown when the settings name none (the lookup's list).
    virtual TWinControl* DefaultPopupControl() const { return nullptr; }
    // Just before the drop-down shows (the lookup moves to the current key).
    virtual void BeforePopup() {}
    // An accepted text on leaving the editor.
    virtual void CommitEdit() {}

private:
    TEditRepositoryItem* item_ = nullptr;
    TWinControl* shown_ = nullptr;  // the control in the drop-down now
    bool dropped_ = false;
    int popupW_ = 0, popupH_ = 0;
};

class TPopupEdit : public TCustomPopupEdit {
public:
    using TCustomPopupEdit::TCustomPopupEdit;
};

// A popup edit bound to a field, as TDBEdit.
class TDBPopupEdit : public TCustomPopupEdit {
public:
    explicit TDBPopupEdit(TComponent* AOwner);
    ~TDBPopupEdit() override;
    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* s) { link_.SetDataSource(s); }
    const std::string& DataField() const { return link_.FieldName(); }
    void SetDataField(std::string_view f) { link_.SetFieldName(f); }
    void UserSetText(std::string_view s) override;
    // The user typed a text the field has not taken yet.
    bool Modified() const { return link_.Modified(); }
    // The typed text is dropped: the field's text again.
    void Reset() { LoadFromField(); link_.SetModified(false); }

protected:
    void CommitEdit() override;
    void LoadFromField();
    TFieldDataLink link_;
};

// The grid's side of a cell editor: TDBGrid opens one over a cell, writes its
// text and closes it through these.
class TGridCellEdit {
public:
    virtual ~TGridCellEdit() = default;
    virtual TDBGrid* Grid() const = 0;
    // The grid column being edited (-1 before the first opening).
    virtual int Column() const = 0;
    virtual void Bind(int column, TDataSource* source, std::string_view field, TEditRepositoryItem* item) = 0;
    // A typed text not written yet.
    virtual bool Modified() const = 0;
    // Writes it (a popup cell asks the grid's OnEditValueChanged first).
    virtual void Commit() = 0;
    // Drops it: the field's value again.
    virtual void Reset() = 0;
    virtual TCustomPopupEdit& Editor() = 0;
};

// The editor of a grid cell whose column has a popup item: the same data-aware
// popup edit, a child of the grid over the current row's field, opened by the
// grid (a key typed in the cell, F2, a click when the grid opens editors at
// once). Its keys reach the grid's OnEditKeyDown/OnEditKeyUp; the text it is
// about to write reaches OnEditValueChanged, which may keep it out. Enter writes
// and closes it, Esc drops the text; leaving it writes, unless the focus went
// into its own drop-down.
class TGridPopupEdit : public TDBPopupEdit, public TGridCellEdit {
public:
    explicit TGridPopupEdit(TDBGrid* grid);
    ~TGridPopupEdit() override;
    TDBGrid* Grid() const override { return grid_; }
    int Column() const override { return column_; }
    void Bind(int column, TDataSource* source, std::string_view field, TEditRepositoryItem* item) override;
    bool Modified() const override { return TDBPopupEdit::Modified(); }
    void Commit() override { CommitEdit(); }
    void Reset() override { TDBPopupEdit::Reset(); }
    TCustomPopupEdit& Editor() override { return *this; }
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyUp(Word& key, TShiftState shift) override;
    // Enter and Esc belong to the cell, never to the form's buttons.
    bool WantsKey(Word key) const override { return key == VK_RETURN || key == VK_ESCAPE || TDBPopupEdit::WantsKey(key); }
    void DoExit() override;

private:
    TDBGrid* grid_;
    int column_ = -1;
};

// An edit that drops down the rows of a list dataset (ListSource), shows
// ListField and stores KeyField, optionally into a bound field. Typing moves to
// the first row whose ListField starts with the text; leaving the editor with a
// text no row has raises OnNewLookupDisplayText (of the editor or its item).
class TLookupEdit : public TCustomPopupEdit {
public:
    explicit TLookupEdit(TComponent* AOwner);
    ~TLookupEdit() override;
    void SetDataSource(TDataSource* s) { dataLink_.SetDataSource(s); }
    void SetDataField(std::string_view f) { dataLink_.SetFieldName(f); }
    TDataSource* DataSource() const { return dataLink_.DataSource(); }
    const std::string& DataField() const { return dataLink_.FieldName(); }
    void SetListSource(TDataSource* s);
    void SetKeyField(std::string_view f) { keyField_ = std::string(f); }
    void SetListField(std::string_view f);
    TDataSource* ListSource() const;
    const std::string& KeyField() const;
    const std::string& ListField() const;

    const db::Value& KeyValue() const { return keyValue_; }
    void SetKeyValue(const db::Value& v);
    // The grid of the drop-down (its rows are the list's).
    TDBGrid& List() { return *grid_; }
    // A key chosen for the user (a new-text handler that added the row, or NULL):
    // into the bound field (edit state when the source allows) and shown. False
    // when the bound data cannot be edited.
    bool UserSetKeyValue(const db::Value& v);
    // The user chose a row of the list: the key into the field (edit state when
    // the source allows), the text shown, OnChange, the drop-down closes.
    void UserSelect(int row);
    void UserSetText(std::string_view s) override;
    // While dropped down, Up and Down move along the list and Enter takes the row.
    void KeyDown(Word& key, TShiftState shift) override;
    bool HoldsKey(Word key) const override {
        return DroppedDown() && (key == VK_RETURN || key == VK_UP || key == VK_DOWN || key == VK_ESCAPE);
    }
    void DoExit() override;
    TNewLookupTextEvent OnNewLookupDisplayText;

protected:
    TWinControl* DefaultPopupControl() const override;
    void BeforePopup() override;
    // A text typed and not yet taken: the row it names is chosen, an empty text
    // clears the key, any other goes to OnNewLookupDisplayText.
    void CommitTyped();
    bool Typed() const { return typed_; }
    void LoadFromField();

private:
    std::string TextOfKey(const db::Value& key);
    TFieldDataLink dataLink_;
    TDBGrid* grid_ = nullptr;
    std::string keyField_, listField_;
    db::Value keyValue_;
    bool typed_ = false;
};

// The editor of a grid cell whose column has a lookup item: the lookup edit over
// the current row's key field, with the cell's keys as TGridPopupEdit has them.
class TGridLookupEdit : public TLookupEdit, public TGridCellEdit {
public:
    explicit TGridLookupEdit(TDBGrid* grid);
    ~TGridLookupEdit() override;
    TDBGrid* Grid() const override { return grid_; }
    int Column() const override { return column_; }
    void Bind(int column, TDataSource* source, std::string_view field, TEditRepositoryItem* item) override;
    bool Modified() const override { return Typed(); }
    void Commit() override { CommitTyped(); }
    void Reset() override { LoadFromField(); }
    TCustomPopupEdit& Editor() override { return *this; }
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyUp(Word& key, TShiftState shift) override;
    bool WantsKey(Word key) const override { return key == VK_RETURN || key == VK_ESCAPE || TLookupEdit::WantsKey(key); }
    void DoExit() override;

private:
    TDBGrid* grid_;
    int column_ = -1;
};

}  // namespace zel::ui
