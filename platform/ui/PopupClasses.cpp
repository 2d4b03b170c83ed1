// The drop-down editors and the edit repository as form files name them. An
// item's settings are written as the old platform's repository wrote them
// (`Properties.DisplayFormat = ...`).
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"

namespace zel::ui {

namespace {

// Pairs the alignment names written in form files with their enum values, in the shape that Enum
// takes.
std::vector<std::pair<const char*, TAlignment>> Allineamenti() {
    return {{"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}};
}

// Registers one concrete repository item class under its form-file name, with TEditRepositoryItem
// as the parent class.
template <class T>
void Voce(const char* nome) {
    RegisterComponentClass<T>(nome, "TEditRepositoryItem");
}

}  // namespace

// Tells the form reader which classes exist and which setter, field or event each property name
// leads to. Every class names its parent by string, and here each parent from this unit is
// registered ahead of the classes that name it. A new property needs an entry here before form
// files can use it under that name.
void RegisterPopupClasses() {
    using I = TEditRepositoryItem;
    // The settings common to the item kinds are listed once, on the abstract parent. The
    // "Properties." prefix is part of the name as written in the form file, and the name after it
    // may differ from the member: KeyFieldNames goes to SetKeyField and ListFieldNames to
    // SetListField.
    RegisterComponentClass<I>("TEditRepositoryItem", "TComponent")
        .Abstract()
        .Enum("Properties.Alignment", &I::SetAlignment, Allineamenti())
        .Int("Properties.MaxLength", &I::SetMaxLength)
        .Enum("Properties.CharCase", &I::SetCharCase,
              {{"ecNormal", ecNormal}, {"ecUpperCase", ecUpperCase}, {"ecLowerCase", ecLowerCase}})
        .Int("Properties.DecimalPlaces", &I::SetDecimalPlaces)
        .Str("Properties.DisplayFormat", &I::SetDisplayFormat)
        .Str("Properties.EditFormat", &I::SetEditFormat)
        .Str("Properties.EditMask", &I::SetEditMask)
        .Str("Properties.NullString", &I::SetNullString)
        .Int("Properties.MaxValue", &I::SetMaxValue)
        .Int("Properties.MinValue", &I::SetMinValue)
        .Bool("Properties.Nullable", &I::SetNullable)
        .Bool("Properties.ReadOnly", &I::SetReadOnly)
        .Bool("Properties.DropDownOnlyEditing", &I::SetDropDownOnlyEditing)
        .Strings("Properties.Items", &I::ItemsRef)
        .Strings("Properties.Values", &I::ValuesRef)
        .Str("Properties.KeyFieldNames", &I::SetKeyField)
        .Str("Properties.ListFieldNames", &I::SetListField)
        .Ref("Properties.ListSource", &I::SetListSource)
        .Str("Properties.Caption", &I::SetCaption)
        .Int("Properties.Columns", &I::SetColumns)
        .Ref("Properties.PopupControl", &I::SetPopupControl)
        .Int("Properties.PopupWidth", &I::SetPopupWidth)
        .Int("Properties.PopupHeight", &I::SetPopupHeight)
        .Bool("Properties.PopupSizeable", &I::SetPopupSizeable)
        .Bool("Properties.PopupAutoSize", &I::SetPopupAutoSize)
        .Bool("Properties.ImmediatePopup", &I::SetImmediatePopup)
        .Bool("Properties.DeleteClears", &I::SetDeleteClears)
        .Bool("Properties.ImmediatePost", &I::SetImmediatePost)
        .Color("Properties.PopupColor", &I::SetPopupColor)
        .Event<TValidateEvent>("Properties.OnValidate", &I::OnValidate)
        .Event<TNotifyEvent>("Properties.OnButtonClick", &I::OnButtonClick)
        .Event<TNewLookupTextEvent>("Properties.OnNewLookupDisplayText", &I::OnNewLookupDisplayText)
        .Event<TInitPopupEvent>("Properties.OnInitPopup", &I::OnInitPopup)
        .Event<TNotifyEvent>("Properties.OnPopup", &I::OnPopup)
        .Event<TNotifyEvent>("Properties.OnCloseUp", &I::OnCloseUp);
    // The concrete kinds add no properties of their own here; they differ by class name and by
    // what their constructors set up.
    Voce<TEditRepositoryTextItem>("TEditRepositoryTextItem");
    Voce<TEditRepositoryCurrencyItem>("TEditRepositoryCurrencyItem");
    Voce<TEditRepositoryMaskItem>("TEditRepositoryMaskItem");
    Voce<TEditRepositorySpinItem>("TEditRepositorySpinItem");
    Voce<TEditRepositoryComboBoxItem>("TEditRepositoryComboBoxItem");
    Voce<TEditRepositoryImageComboBoxItem>("TEditRepositoryImageComboBoxItem");
    Voce<TEditRepositoryButtonItem>("TEditRepositoryButtonItem");
    Voce<TEditRepositoryDateItem>("TEditRepositoryDateItem");
    Voce<TEditRepositoryMemoItem>("TEditRepositoryMemoItem");
    Voce<TEditRepositoryCheckBoxItem>("TEditRepositoryCheckBoxItem");
    Voce<TEditRepositoryRadioGroupItem>("TEditRepositoryRadioGroupItem");
    Voce<TEditRepositoryLookupComboBoxItem>("TEditRepositoryLookupComboBoxItem");
    Voce<TEditRepositoryPopupItem>("TEditRepositoryPopupItem");
    Voce<TEditRepositoryProgressBarItem>("TEditRepositoryProgressBarItem");
    // The repository declares no properties, only how it takes in a component handed to it by the
    // form reader.
    RegisterComponentClass<TEditRepository>("TEditRepository", "TComponent")
        .Insert([](TEditRepository& r, TComponent& c) {
            // A component of another type is turned down with false and leaves the repository
            // untouched; an item is added and reported with true.
            auto* item = dynamic_cast<TEditRepositoryItem*>(&c);
            if (!item) return false;
            r.Add(item);
            return true;
        });

    using P = TCustomPopupEdit;
    // These are the drop-down settings held by the edit itself. At run time they are read through
    // Properties(), which returns the item's set as long as a RepositoryItem is attached, so the
    // edit's own values then have no say in how the drop-down opens. PopupAutoSize and PopupColor
    // are registered only on the repository item.
    RegisterComponentClass<P>("TCustomPopupEdit", "TCustomEdit")
        .Abstract()
        .Ref("RepositoryItem", &P::SetRepositoryItem)
        .Ref("Properties.PopupControl", &P::SetPopupControl)
        .Int("Properties.PopupWidth", &P::SetPopupWidth)
        .Int("Properties.PopupHeight", &P::SetPopupHeight)
        .Bool("Properties.PopupSizeable", &P::SetPopupSizeable)
        .Bool("Properties.ImmediatePopup", &P::SetImmediatePopup)
        .Bool("Properties.DeleteClears", &P::SetDeleteClears)
        .Event<TInitPopupEvent>("Properties.OnInitPopup", &P::OnInitPopup)
        .Event<TNotifyEvent>("Properties.OnPopup", &P::OnPopup)
        .Event<TNotifyEvent>("Properties.OnCloseUp", &P::OnCloseUp);
    // Takes everything from TCustomPopupEdit and adds no property.
    RegisterComponentClass<TPopupEdit>("TPopupEdit", "TCustomPopupEdit");
    // Adds the field binding to the common drop-down settings.
    RegisterComponentClass<TDBPopupEdit>("TDBPopupEdit", "TCustomPopupEdit")
        .Ref("DataSource", &TDBPopupEdit::SetDataSource)
        .Str("DataField", &TDBPopupEdit::SetDataField);
    // TLookupEdit derives straight from TCustomPopupEdit, so the field binding is listed again
    // here. ListSource, KeyField and ListField carry no "Properties." prefix on the edit; when
    // they are left out, the edit falls back to the values of its repository item. ListField may
    // name several fields separated by ';', the first being the one shown as text.
    RegisterComponentClass<TLookupEdit>("TLookupEdit", "TCustomPopupEdit")
        .Ref("DataSource", &TLookupEdit::SetDataSource)
        .Str("DataField", &TLookupEdit::SetDataField)
        .Ref("ListSource", &TLookupEdit::SetListSource)
        .Str("KeyField", &TLookupEdit::SetKeyField)
        .Str("ListField", &TLookupEdit::SetListField)
        .Event("OnNewLookupDisplayText", &TLookupEdit::OnNewLookupDisplayText);
}

}  // namespace zel::ui
