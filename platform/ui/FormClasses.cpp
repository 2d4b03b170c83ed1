// The component model's classes as form files name them: one registration per
// class, its own properties and events only (the base's are inherited).
#include "platform/ui/ActnList.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Dock.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/HtmlView.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

namespace zel::ui {

namespace {

// Adds the Font.* properties to a class whose Font() and SetFont() it uses. Each property changes
// one field of the font and leaves the others alone, so the lines of a form file can name them in
// any order.
template <class T>
void FontProps(TClassBuilder<T>& b) {
    // Wraps a one-field change into a full property setter: copy the current font, change the
    // copy, hand it back through SetFont. With size 8 and name Arial, Font.Size = 12 passes
    // SetFont a font that is still Arial, now at 12. Going through SetFont also lets the control
    // learn of the change, which editing the copy alone would not.
    auto font = [](auto change) {
        return [change](T& c, const TFormValue& v, TFormLoader& l) {
            TFont f = c.Font();
            change(f, v, l);
            c.SetFont(f);
        };
    };
    b.Prop("Font.Name", font([](TFont& f, const TFormValue& v, TFormLoader& l) { f.Name = l.ExpectStr(v); }));
    b.Prop("Font.Size", font([](TFont& f, const TFormValue& v, TFormLoader& l) { f.Size = static_cast<int>(l.ExpectInt(v)); }));
    b.Prop("Font.Color", font([](TFont& f, const TFormValue& v, TFormLoader& l) { f.Color = l.ExpectColor(v); }));
    b.Prop("Font.Style", font([](TFont& f, const TFormValue& v, TFormLoader& l) {
        // The value must be written in brackets even for one style: [fsBold] is accepted, a bare
        // fsBold is not.
        if (v.kind != TFormValue::Kind::Set) l.Fail(v.Line, "atteso un insieme [..]");
        static const std::pair<const char*, TFontStyles> names[] = {
            {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};
        // Starts from no styles, so the set in the file replaces the earlier style instead of
        // adding to it. An empty [] therefore clears all four, and [fsBold, fsItalic] ends as
        // fsBold | fsItalic.
        f.Style = 0;
        for (const auto& m : v.Items) {
            bool found = false;
            // The whole table is scanned for each element, and a name listed twice does no harm
            // because the flags are or-ed. An element matching no row is reported with the line of
            // the property, not skipped.
            for (const auto& [n, s] : names)
                if (SameName(n, m)) { f.Style |= s; found = true; }
            if (!found) l.Fail(v.Line, "elemento non ammesso: " + m);
        }
    }));
}

// Functions, not globals: registration may run during another unit's static
// initialisation, before globals of this one exist.
std::vector<std::pair<const char*, TAlignment>> Alignments() {
    // Shared by TLabel, TCustomEdit, TPanel and the Alignment of grid columns, so a name added
    // here is accepted in all four places.
    return {{"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}};
}
// Serves both BevelOuter and BevelInner of TPanel, which accept the same names.
std::vector<std::pair<const char*, TBevelCut>> Bevels() {
    return {{"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}, {"bvSpace", bvSpace}};
}

}  // namespace

// Each call ties a class name to its C++ type and to the name of its parent, then chains the
// properties the class adds. Parents are given as strings, so the compiler cannot catch a misspelt
// one. Every base is registered above the classes that name it; keep new entries in that order.
void RegisterStandardClasses() {
    // Every chain of parents in this function ends here, so Tag is available on all the classes
    // below, visual or not.
    RegisterComponentClass<TComponent>("TComponent").Abstract().Int("Tag", &TComponent::SetTag);

    // The builder is kept in a variable because FontProps needs it again after the chain.
    auto control = RegisterComponentClass<TControl>("TControl", "TComponent").Abstract();
    control.Int("Left", &TControl::SetLeft)
        .Int("Top", &TControl::SetTop)
        .Int("Width", &TControl::SetWidth)
        .Int("Height", &TControl::SetHeight)
        .Bool("Visible", &TControl::SetVisible)
        .Bool("Enabled", &TControl::SetEnabled)
        .Str("Caption", &TControl::SetCaption)
        .Str("Text", &TControl::SetText)
        .Str("Hint", &TControl::SetHint)
        .Bool("ShowHint", &TControl::SetShowHint)
        .Color("Color", &TControl::SetColor)
        .Int("Cursor", &TControl::SetCursor)
        .Enum("Align", &TControl::SetAlign,
              {{"alNone", alNone}, {"alTop", alTop}, {"alBottom", alBottom}, {"alLeft", alLeft}, {"alRight", alRight},
               {"alClient", alClient}})
        .Set("Anchors", &TControl::SetAnchors, {{"akLeft", akLeft}, {"akTop", akTop}, {"akRight", akRight}, {"akBottom", akBottom}})
        .Ref("PopupMenu", &TControl::SetPopupMenu)
        .Ref("Action", &TControl::SetAction)
        .Prop("ClientWidth", [](TControl& c, const TFormValue& v, TFormLoader& l) {
            // Only one dimension arrives at a time, so the other is passed back as it currently
            // stands. From a client area of 200 x 100, ClientWidth = 400 asks for 400 x 100, and a
            // following ClientHeight = 300 asks for 400 x 300.
            c.SetClientSize(static_cast<int>(l.ExpectInt(v)), c.ClientHeight());
        })
        .Prop("ClientHeight", [](TControl& c, const TFormValue& v, TFormLoader& l) {
            c.SetClientSize(c.ClientWidth(), static_cast<int>(l.ExpectInt(v)));
        })
        .Event("OnClick", &TControl::OnClick)
        .Event("OnDblClick", &TControl::OnDblClick)
        .Event("OnResize", &TControl::OnResize)
        .Event("OnMouseDown", &TControl::OnMouseDown)
        .Event("OnMouseUp", &TControl::OnMouseUp)
        .Event("OnMouseMove", &TControl::OnMouseMove)
        .Event("OnMouseEnter", &TControl::OnMouseEnter)
        .Event("OnMouseLeave", &TControl::OnMouseLeave);
    // Done on TControl so that all visual classes inherit the Font.* names; a class further down
    // does not need to call it again.
    FontProps(control);

    // Tab order, focus and key events start at this level. Classes registered directly under
    // TControl, such as TLabel, TBevel and TSpeedButton, do not get these names.
    RegisterComponentClass<TWinControl>("TWinControl", "TControl")
        .Abstract()
        .Int("TabOrder", &TWinControl::SetTabOrder)
        .Bool("TabStop", &TWinControl::SetTabStop)
        .Int("BorderWidth", &TWinControl::SetBorderWidth)
        .Event("OnKeyDown", &TWinControl::OnKeyDown)
        .Event("OnKeyUp", &TWinControl::OnKeyUp)
        .Event("OnKeyPress", &TWinControl::OnKeyPress)
        .Event("OnEnter", &TWinControl::OnEnter)
        .Event("OnExit", &TWinControl::OnExit);

    auto form = RegisterComponentClass<TForm>("TForm", "TWinControl");
    // The dotted names are whole property names, as with Font.Name: there is no Constraints object
    // behind them, just two setters on the form.
    form.Int("Constraints.MinWidth", &TForm::SetMinWidth).Int("Constraints.MinHeight", &TForm::SetMinHeight);
    form.Enum("BorderStyle", &TForm::SetBorderStyle,
              {{"bsNone", bsNone}, {"bsSingle", bsSingle}, {"bsSizeable", bsSizeable}, {"bsDialog", bsDialog},
               {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin}})
        .Set("BorderIcons", &TForm::SetBorderIcons,
             {{"biSystemMenu", biSystemMenu}, {"biMinimize", biMinimize}, {"biMaximize", biMaximize}, {"biHelp", biHelp}})
        .Enum("Position", &TForm::SetPosition,
              {{"poDesigned", poDesigned}, {"poDefault", poDefault}, {"poDefaultPosOnly", poDefaultPosOnly},
               {"poDefaultSizeOnly", poDefaultSizeOnly}, {"poScreenCenter", poScreenCenter},
               {"poDesktopCenter", poDesktopCenter}, {"poMainFormCenter", poMainFormCenter},
               {"poOwnerFormCenter", poOwnerFormCenter}})
        .Enum("WindowState", &TForm::SetWindowState, {{"wsNormal", wsNormal}, {"wsMinimized", wsMinimized}, {"wsMaximized", wsMaximized}})
        .Enum("FormStyle", &TForm::SetFormStyle,
              {{"fsNormal", fsNormal}, {"fsMDIChild", fsMDIChild}, {"fsMDIForm", fsMDIForm}, {"fsStayOnTop", fsStayOnTop}})
        .Bool("KeyPreview", &TForm::SetKeyPreview)
        .Ref("Menu", &TForm::SetMenu)
        .Ref("ActiveControl", &TForm::SetActiveControl)
        .Event("OnCreate", &TForm::OnCreate)
        .Event("OnShow", &TForm::OnShow)
        .Event("OnHide", &TForm::OnHide)
        .Event("OnActivate", &TForm::OnActivate)
        .Event("OnDeactivate", &TForm::OnDeactivate)
        .Event("OnDestroy", &TForm::OnDestroy)
        .Event("OnClose", &TForm::OnClose)
        .Event("OnCloseQuery", &TForm::OnCloseQuery)
        .Event("OnShortCut", &TForm::OnShortCut)
        .Event("OnDropFiles", &TForm::OnDropFiles)
        .Prop("ClientWidth", [](TForm& c, const TFormValue& v, TFormLoader& l) {
            // Repeats a name TControl already registers, this time with a TForm&, so that
            // SetClientSize and ClientHeight are looked up in TForm. The current height is passed
            // back unchanged.
            c.SetClientSize(static_cast<int>(l.ExpectInt(v)), c.ClientHeight());
        })
        .Prop("ClientHeight", [](TForm& c, const TFormValue& v, TFormLoader& l) {
            c.SetClientSize(c.ClientWidth(), static_cast<int>(l.ExpectInt(v)));
        });

    // ---- standard controls
    RegisterComponentClass<TLabel>("TLabel", "TControl")
        .Bool("AutoSize", &TLabel::SetAutoSize)
        .Enum("Alignment", &TLabel::SetAlignment, Alignments())
        .Bool("WordWrap", &TLabel::SetWordWrap)
        .Bool("Transparent", &TLabel::SetTransparent)
        .Ref("FocusControl", &TLabel::SetFocusControl);
    auto button = RegisterComponentClass<TButton>("TButton", "TWinControl");
    button.Int("ModalResult", &TButton::SetModalResult)
        .Bool("Default", &TButton::SetDefault)
        .Bool("Cancel", &TButton::SetCancel);
    // Parent of TEdit, TMaskEdit, TMemo and TDBEdit, so a property added here reaches all four.
    RegisterComponentClass<TCustomEdit>("TCustomEdit", "TWinControl")
        .Abstract()
        .Bool("ReadOnly", &TCustomEdit::SetReadOnly)
        .Int("MaxLength", &TCustomEdit::SetMaxLength)
        .Prop("PasswordChar", [](TCustomEdit& c, const TFormValue& v, TFormLoader& l) {
            const std::string& s = l.ExpectStr(v);
            // Exactly one byte is required: '*' passes, while '' and '**' are refused. The size
            // counts bytes, so a character that its encoding stores in several bytes is refused
            // too.
            if (s.size() != 1) l.Fail(v.Line, "atteso un solo carattere");
            // The cast keeps bytes above 127 positive where char is signed: 0xE0 becomes 224, not
            // -32.
            c.SetPasswordChar(static_cast<unsigned char>(s[0]));
        })
        .Enum("CharCase", &TCustomEdit::SetCharCase,
              {{"ecNormal", ecNormal}, {"ecUpperCase", ecUpperCase}, {"ecLowerCase", ecLowerCase}})
        .Enum("Alignment", &TCustomEdit::SetAlignment, Alignments())
        .Event("OnChange", &TCustomEdit::OnChange);
    // Adds nothing of its own; it is the concrete class for what TCustomEdit registers.
    RegisterComponentClass<TEdit>("TEdit", "TCustomEdit");
    RegisterComponentClass<TMaskEdit>("TMaskEdit", "TCustomEdit").Str("EditMask", &TMaskEdit::SetEditMask);
    RegisterComponentClass<TMemo>("TMemo", "TCustomEdit")
        .Strings("Lines", &TMemo::Lines)
        .Bool("WordWrap", &TMemo::SetWordWrap)
        .Bool("WantReturns", &TMemo::SetWantReturns)
        .Enum("ScrollBars", &TMemo::SetScrollBars,
              {{"ssNone", TScrollStyle::ssNone}, {"ssHorizontal", TScrollStyle::ssHorizontal},
               {"ssVertical", TScrollStyle::ssVertical}, {"ssBoth", TScrollStyle::ssBoth}});
    // Checked is registered here and again for TRadioButton, because the two classes share no
    // parent below TWinControl.
    RegisterComponentClass<TCheckBox>("TCheckBox", "TWinControl")
        .Bool("Checked", &TCheckBox::SetChecked)
        .Bool("AllowGrayed", &TCheckBox::SetAllowGrayed);
    RegisterComponentClass<TRadioButton>("TRadioButton", "TWinControl").Bool("Checked", &TRadioButton::SetChecked);
    // Descends from TWinControl and not from TCustomEdit, so it needs its own OnChange and does
    // not get ReadOnly, MaxLength or CharCase.
    RegisterComponentClass<TComboBox>("TComboBox", "TWinControl")
        .Strings("Items", &TComboBox::Items)
        .Int("ItemIndex", &TComboBox::SetItemIndex)
        .Enum("Style", &TComboBox::SetStyle,
              {{"csDropDown", csDropDown}, {"csSimple", csSimple}, {"csDropDownList", csDropDownList}})
        .Int("DropDownCount", &TComboBox::SetDropDownCount)
        .Event("OnChange", &TComboBox::OnChange)
        .Event("OnSelect", &TComboBox::OnSelect)
        .Event("OnDropDown", &TComboBox::OnDropDown)
        .Event("OnCloseUp", &TComboBox::OnCloseUp);
    RegisterComponentClass<TListBox>("TListBox", "TWinControl")
        .Strings("Items", &TListBox::Items)
        .Int("ItemIndex", &TListBox::SetItemIndex)
        .Bool("MultiSelect", &TListBox::SetMultiSelect)
        .Int("Columns", &TListBox::SetColumns);
    // Items, ItemIndex, MultiSelect and Columns come from TListBox; only the event for ticking an
    // entry is new.
    RegisterComponentClass<TCheckListBox>("TCheckListBox", "TListBox").Event("OnClickCheck", &TCheckListBox::OnClickCheck);
    RegisterComponentClass<TGroupBox>("TGroupBox", "TWinControl");

    // ---- extra controls
    RegisterComponentClass<TPanel>("TPanel", "TWinControl")
        .Enum("BevelOuter", &TPanel::SetBevelOuter, Bevels())
        .Enum("BevelInner", &TPanel::SetBevelInner, Bevels())
        .Int("BevelWidth", &TPanel::SetBevelWidth)
        .Enum("Alignment", &TPanel::SetAlignment, Alignments())
        .Bool("ParentBackground", &TPanel::SetParentBackground)
        .Bool("DoubleBuffered", &TPanel::SetDoubleBuffered);
    // The bs prefix is used by three enums in this function: form border styles, bevel shapes and
    // bevel styles. The last two are written with their enum names to keep them apart, and each
    // property matches only against its own table, so bsLowered is valid for Style but not for
    // Shape.
    RegisterComponentClass<TBevel>("TBevel", "TControl")
        .Enum("Shape", &TBevel::SetShape,
              {{"bsBox", TBevelShape::bsBox}, {"bsFrame", TBevelShape::bsFrame}, {"bsTopLine", TBevelShape::bsTopLine},
               {"bsBottomLine", TBevelShape::bsBottomLine}, {"bsLeftLine", TBevelShape::bsLeftLine},
               {"bsRightLine", TBevelShape::bsRightLine}, {"bsSpacer", TBevelShape::bsSpacer}})
        .Enum("Style", &TBevel::SetStyle, {{"bsLowered", TBevelStyle::bsLowered}, {"bsRaised", TBevelStyle::bsRaised}});
    RegisterComponentClass<TImage>("TImage", "TControl")
        .Bool("Stretch", &TImage::SetStretch)
        .Bool("Center", &TImage::SetCenter)
        .Bool("Proportional", &TImage::SetProportional)
        .Bool("Transparent", &TImage::SetTransparent)
        .Bool("AutoSize", &TImage::SetAutoSize);
    RegisterComponentClass<TSplitter>("TSplitter", "TControl")
        .Int("MinSize", &TSplitter::SetMinSize)
        .Event("OnMoved", &TSplitter::OnMoved);
    // Not a control, so nothing from TControl applies; that is why Enabled is registered here
    // again.
    RegisterComponentClass<TTimer>("TTimer", "TComponent")
        .Int("Interval", &TTimer::SetInterval)
        .Bool("Enabled", &TTimer::SetEnabled)
        .Event("OnTimer", &TTimer::OnTimer);
    // Descends from TGroupBox, which adds no properties, so the rest of its names come from
    // TWinControl and above.
    RegisterComponentClass<TRadioGroup>("TRadioGroup", "TGroupBox")
        .Strings("Items", &TRadioGroup::Items)
        .Int("ItemIndex", &TRadioGroup::SetItemIndex)
        .Int("Columns", &TRadioGroup::SetColumns);
    RegisterComponentClass<TScrollBox>("TScrollBox", "TWinControl");
    // ModalResult, Default and Cancel come from TButton; only the glyph and the predefined kinds
    // are added.
    RegisterComponentClass<TBitBtn>("TBitBtn", "TButton")
        .Int("NumGlyphs", &TBitBtn::SetNumGlyphs)
        .Enum("Kind", &TBitBtn::SetKind,
              {{"bkCustom", bkCustom}, {"bkOK", bkOK}, {"bkCancel", bkCancel}, {"bkHelp", bkHelp}, {"bkYes", bkYes},
               {"bkNo", bkNo}, {"bkClose", bkClose}, {"bkAbort", bkAbort}, {"bkRetry", bkRetry},
               {"bkIgnore", bkIgnore}, {"bkAll", bkAll}})
        .Enum("Layout", &TBitBtn::SetLayout,
              {{"blGlyphLeft", blGlyphLeft}, {"blGlyphRight", blGlyphRight}, {"blGlyphTop", blGlyphTop},
               {"blGlyphBottom", blGlyphBottom}});
    // Although a button, it sits under TControl and not TButton, so it has no ModalResult,
    // Default, Cancel or TabOrder in a form file.
    RegisterComponentClass<TSpeedButton>("TSpeedButton", "TControl")
        .Int("NumGlyphs", &TSpeedButton::SetNumGlyphs)
        .Bool("Down", &TSpeedButton::SetDown)
        .Int("GroupIndex", &TSpeedButton::SetGroupIndex)
        .Bool("AllowAllUp", &TSpeedButton::SetAllowAllUp)
        .Bool("Flat", &TSpeedButton::SetFlat);

    // ---- common controls
    RegisterComponentClass<TPageControl>("TPageControl", "TWinControl")
        .Ref("Images", &TPageControl::SetImages)
        .Int("TabWidth", &TPageControl::SetTabWidth)
        .Ref("ActivePage", &TPageControl::SetActivePage)
        .Event("OnChange", &TPageControl::OnChange)
        .Event("OnChanging", &TPageControl::OnChanging)
        .Insert([](TPageControl& pc, TComponent& c) {
            // Handles a component nested inside the page control. Only a TTabSheet is taken; for
            // anything else false tells the caller that it was not attached here.
            auto* sheet = dynamic_cast<TTabSheet*>(&c);
            if (!sheet) return false;
            // The link is made from the sheet's side, which names its page control.
            sheet->SetPageControl(&pc);
            return true;
        });
    RegisterComponentClass<TTabSheet>("TTabSheet", "TWinControl")
        .Bool("TabVisible", &TTabSheet::SetTabVisible)
        .Int("ImageIndex", &TTabSheet::SetImageIndex)
        .Event("OnShow", &TTabSheet::OnShow)
        .Event("OnHide", &TTabSheet::OnHide);
    RegisterComponentClass<TStatusBar>("TStatusBar", "TWinControl")
        .Bool("SimplePanel", &TStatusBar::SetSimplePanel)
        .Str("SimpleText", &TStatusBar::SetSimpleText)
        .Prop("Panels", [](TStatusBar& s, const TFormValue& v, TFormLoader& l) {
            // ('text|width' ...): one panel per string, its width after a bar.
            if (v.kind != TFormValue::Kind::List) l.Fail(v.Line, "attesa una lista di stringhe ( .. )");
            // The list replaces the existing panels, so loading the property twice does not double
            // them.
            s.ClearPanels();
            for (const auto& p : v.Items) {
                // The last bar is the separator, so the text may hold bars itself: 'A|B|80' gives
                // the text A|B and the width 80.
                const auto bar = p.rfind('|');
                // Width of a panel written without a bar.
                int w = 50;
                if (bar != std::string::npos) {
                    try {
                        // stoi throws when there is no number, as in 'Stato|', and when the number
                        // does not fit an int, as in 'Stato|99999999999'. Both are turned into a
                        // load error that carries the line of the form file.
                        w = std::stoi(p.substr(bar + 1));
                    } catch (const std::exception&) {
                        l.Fail(v.Line, "larghezza del pannello non valida: " + p);
                    }
                }
                // Without a bar the position is npos, and substr(0, npos) is the whole string:
                // 'Pronto' becomes a panel with that text and width 50.
                s.AddPanel(p.substr(0, bar), w);
            }
        });
    RegisterComponentClass<TToolButton>("TToolButton", "TControl")
        .Enum("Style", &TToolButton::SetStyle,
              {{"tbsButton", tbsButton}, {"tbsCheck", tbsCheck}, {"tbsDropDown", tbsDropDown},
               {"tbsSeparator", tbsSeparator}, {"tbsDivider", tbsDivider}})
        .Int("ImageIndex", &TToolButton::SetImageIndex)
        .Bool("Down", &TToolButton::SetDown)
        .Bool("Grouped", &TToolButton::SetGrouped)
        .Ref("DropdownMenu", &TToolButton::SetDropdownMenu);
    RegisterComponentClass<TToolBar>("TToolBar", "TWinControl")
        .Int("ButtonWidth", &TToolBar::SetButtonWidth)
        .Int("ButtonHeight", &TToolBar::SetButtonHeight)
        .Bool("ShowCaptions", &TToolBar::SetShowCaptions)
        .Bool("Flat", &TToolBar::SetFlat)
        .Bool("AutoSize", &TToolBar::SetAutoSize)
        .Ref("Images", &TToolBar::SetImages);
    RegisterComponentClass<TDock>("TDock", "TWinControl")
        .Enum("Position", &TDock::SetPosition,
              {{"dpBottom", dpBottom}, {"dpLeft", dpLeft}, {"dpTop", dpTop}, {"dpRight", dpRight}});
    // Position is a number here, while TForm and TDock read enum names under the same property
    // name. The meaning belongs to the class, so a shared parent could not hold it.
    RegisterComponentClass<TProgressBar>("TProgressBar", "TWinControl")
        .Int("Min", &TProgressBar::SetMin)
        .Int("Max", &TProgressBar::SetMax)
        .Int("Position", &TProgressBar::SetPosition)
        .Int("Step", &TProgressBar::SetStep);
    RegisterComponentClass<TDateTimePicker>("TDateTimePicker", "TWinControl")
        .Enum("Kind", &TDateTimePicker::SetKind, {{"dtkDate", dtkDate}, {"dtkTime", dtkTime}})
        .Bool("ShowCheckbox", &TDateTimePicker::SetShowCheckbox)
        .Bool("Checked", &TDateTimePicker::SetChecked)
        .Bool("AllowNull", &TDateTimePicker::SetAllowNull)
        .Event("OnChange", &TDateTimePicker::OnChange);
    RegisterComponentClass<THtmlView>("THtmlView", "TWinControl").Event("OnLinkClick", &THtmlView::OnLinkClick);

    // ---- data controls
    RegisterComponentClass<TDataSource>("TDataSource", "TComponent")
        .Bool("AutoEdit", &TDataSource::SetAutoEdit)
        .Bool("Enabled", &TDataSource::SetEnabled);
    // DataSource and DataField are registered separately for each data control because TDBEdit,
    // TDBText and TDBCheckBox extend different plain controls and have no data-aware parent in
    // common.
    RegisterComponentClass<TDBEdit>("TDBEdit", "TCustomEdit")
        .Ref("DataSource", &TDBEdit::SetDataSource)
        .Str("DataField", &TDBEdit::SetDataField);
    RegisterComponentClass<TDBText>("TDBText", "TLabel")
        .Ref("DataSource", &TDBText::SetDataSource)
        .Str("DataField", &TDBText::SetDataField);
    RegisterComponentClass<TDBCheckBox>("TDBCheckBox", "TCheckBox")
        .Ref("DataSource", &TDBCheckBox::SetDataSource)
        .Str("DataField", &TDBCheckBox::SetDataField);
    // Bands and Columns are collections read by hand below, since the builder calls used elsewhere
    // take one value per property.
    RegisterComponentClass<TDBGrid>("TDBGrid", "TWinControl")
        .Ref("DataSource", &TDBGrid::SetDataSource)
        .Set("Options", &TDBGrid::SetOptions,
             {{"dgEditing", dgEditing}, {"dgTitles", dgTitles}, {"dgIndicator", dgIndicator}, {"dgColLines", dgColLines},
              {"dgRowLines", dgRowLines}, {"dgRowSelect", dgRowSelect}, {"dgAlwaysShowSelection", dgAlwaysShowSelection},
              {"dgConfirmDelete", dgConfirmDelete}})
        .Bool("ReadOnly", &TDBGrid::SetReadOnly)
        .Bool("FooterVisible", &TDBGrid::SetFooterVisible)
        .Bool("ColumnAutoWidth", &TDBGrid::SetColumnAutoWidth)
        .Event("OnButtonClick", &TDBGrid::OnButtonClick)
        .Prop("Bands", [](TDBGrid& g, const TFormValue& v, TFormLoader& l) {
            // Bands = <item Caption = 'X' Visible = False end ...>, before the columns naming them
            if (v.kind != TFormValue::Kind::Collection) l.Fail(v.Line, "attesa una collezione < item .. end >");
            // Replaces the existing bands, as Columns does with the columns.
            g.ClearBands();
            for (const auto& item : v.Collection) {
                // Adds an empty band first and fills it through the returned reference. The
                // reference is used only until the next AddBand. Properties missing from the item
                // keep the defaults of TGridBand.
                TGridBand& b = g.AddBand({});
                for (const auto& [name, iv] : item) {
                    if (SameName(name, "Caption")) b.Caption = l.ExpectStr(iv);
                    else if (SameName(name, "Visible")) b.Visible = l.ExpectBool(iv);
                    else if (SameName(name, "Fixed")) b.Fixed = l.ExpectBool(iv);
                    else l.Fail(iv.Line, "proprietà sconosciuta della banda: " + name);
                }
            }
            // The band fields were written directly, without a setter, so the grid is told once,
            // after the whole collection is in place.
            g.ColumnsChanged();
        })
        .Prop("Columns", [](TDBGrid& g, const TFormValue& v, TFormLoader& l) {
            // Columns = <item FieldName = 'X' Title = 'Y' Width = 80 end ...>
            if (v.kind != TFormValue::Kind::Collection) l.Fail(v.Line, "attesa una collezione < item .. end >");
            g.ClearColumns();
            for (const auto& item : v.Collection) {
                // Same pattern as the bands: add an empty column, then fill it in place. Each name
                // is handled on its own, so their order inside an item does not matter, and an
                // unknown one is reported with its own line.
                TColumn& col = g.AddColumn({});
                for (const auto& [name, iv] : item) {
                    if (SameName(name, "FieldName")) col.FieldName = l.ExpectStr(iv);
                    else if (SameName(name, "Title")) col.Title = l.ExpectStr(iv);
                    else if (SameName(name, "Width")) col.Width = static_cast<int>(l.ExpectInt(iv));
                    else if (SameName(name, "Visible")) col.Visible = l.ExpectBool(iv);
                    else if (SameName(name, "ReadOnly")) col.ReadOnly = l.ExpectBool(iv);
                    else if (SameName(name, "VisibleForCustomization")) col.VisibleForCustomization = l.ExpectBool(iv);
                    else if (SameName(name, "Tag")) col.Tag = static_cast<std::intptr_t>(l.ExpectInt(iv));
                    else if (SameName(name, "DisplayFormat")) col.DisplayFormat = l.ExpectStr(iv);
                    else if (SameName(name, "Buttons")) {
                        // Buttons = ('<<<-' '->>>'): the captions of each cell's buttons
                        if (iv.kind != TFormValue::Kind::List) l.Fail(iv.Line, "attesa una lista ('..' '..')");
                        // The captions are kept in the order of the file.
                        col.Buttons = iv.Items;
                    } else if (SameName(name, "Band")) {
                        const auto b = l.ExpectInt(iv);
                        // Band is a zero-based index, and -1 is the one negative value let
                        // through. With two bands, -1, 0 and 1 are accepted and 2 fails. With no
                        // bands loaded yet only -1 passes, which is why Bands has to come first.
                        // The check runs before the narrowing to int, so a huge number cannot wrap
                        // round into the range.
                        if (b < -1 || b >= g.BandCount()) l.Fail(iv.Line, "banda inesistente: " + std::to_string(b));
                        col.Band = static_cast<int>(b);
                    } else if (SameName(name, "Alignment")) {
                        bool found = false;
                        // Items inside a collection do not pass through the builder's Enum, so the
                        // name is looked up here. It must be a bare identifier: taCenter matches,
                        // the quoted 'taCenter' does not. The comma puts both assignments under
                        // the if, so found is set only on a match.
                        for (const auto& [n, a] : Alignments())
                            if (iv.kind == TFormValue::Kind::Ident && SameName(n, iv.Str)) col.Alignment = a, found = true;
                        if (!found) l.Fail(iv.Line, "valore non ammesso: " + iv.Str);
                    } else l.Fail(iv.Line, "proprietà sconosciuta della colonna: " + name);
                }
            }
            // One notice for the whole set of columns, after the last field is written.
            g.ColumnsChanged();
        });
    RegisterComponentClass<TTreeList>("TTreeList", "TWinControl");
    // Not a descendant of TComboBox, so Items, ItemIndex and Style are not available. It takes two
    // sources: DataSource with DataField for the edited record, ListSource with KeyField and
    // ListField for the rows to choose from.
    RegisterComponentClass<TDBLookupComboBox>("TDBLookupComboBox", "TWinControl")
        .Ref("DataSource", &TDBLookupComboBox::SetDataSource)
        .Str("DataField", &TDBLookupComboBox::SetDataField)
        .Ref("ListSource", &TDBLookupComboBox::SetListSource)
        .Str("KeyField", &TDBLookupComboBox::SetKeyField)
        .Str("ListField", &TDBLookupComboBox::SetListField)
        .Str("ListFieldNames", &TDBLookupComboBox::SetListFieldNames)
        .Prop("ListCaptions", [](TDBLookupComboBox& c, const TFormValue& v, TFormLoader& l) {
            // The captions need the parenthesised list even when there is just one, unlike
            // ListFieldNames, which is a single string.
            if (v.kind != TFormValue::Kind::List) l.Fail(v.Line, "attesa una lista di stringhe ( .. )");
            c.SetListCaptions(v.Items);
        })
        .Event("OnChange", &TDBLookupComboBox::OnChange);

    // ---- menus and actions
    RegisterComponentClass<TMenuItem>("TMenuItem", "TComponent")
        .Str("Caption", &TMenuItem::SetCaption)
        .Prop("ShortCut", [](TMenuItem& m, const TFormValue& v, TFormLoader& l) {
            const std::string& s = l.ExpectStr(v);
            const TShortCut sc = TextToShortCut(s);
            // scNone is the result both for an empty text and for one that cannot be read. Only
            // the second is an error, so ShortCut = '' is a valid way to have no shortcut.
            if (sc == scNone && !s.empty()) l.Fail(v.Line, "scorciatoia non valida: " + s);
            m.SetShortCut(sc);
        })
        .Bool("Checked", &TMenuItem::SetChecked)
        .Bool("AutoCheck", &TMenuItem::SetAutoCheck)
        .Bool("RadioItem", &TMenuItem::SetRadioItem)
        .Int("GroupIndex", &TMenuItem::SetGroupIndex)
        .Bool("Visible", &TMenuItem::SetVisible)
        .Bool("Enabled", &TMenuItem::SetEnabled)
        .Str("Hint", &TMenuItem::SetHint)
        .Int("ImageIndex", &TMenuItem::SetImageIndex)
        .Ref("Action", &TMenuItem::SetAction)
        .Event("OnClick", &TMenuItem::OnClick)
        .Insert([](TMenuItem& parent, TComponent& c) {
            // Lets items nest to any depth: an item written inside another becomes an entry of its
            // submenu. Other components are declined with false.
            auto* item = dynamic_cast<TMenuItem*>(&c);
            if (!item) return false;
            parent.Add(item);
            return true;
        });
    RegisterComponentClass<TMenu>("TMenu", "TComponent")
        .Abstract()
        .Ref("Images", &TMenu::SetImages)
        .Insert([](TMenu& menu, TComponent& c) {
            // A menu does not hold entries itself. They go under the item returned by Items(), so
            // top-level entries and submenu entries are both children of a TMenuItem.
            auto* item = dynamic_cast<TMenuItem*>(&c);
            if (!item) return false;
            menu.Items()->Add(item);
            return true;
        });
    RegisterComponentClass<TMainMenu>("TMainMenu", "TMenu");
    RegisterComponentClass<TPopupMenu>("TPopupMenu", "TMenu").Event("OnPopup", &TPopupMenu::OnPopup);
    RegisterComponentClass<TActionList>("TActionList", "TComponent")
        .Ref("Images", &TActionList::SetImages)
        .Insert([](TActionList& list, TComponent& c) {
            // Like a tab sheet, the action is given its owner list from its own side, whereas
            // menus add the child from the parent's side.
            auto* a = dynamic_cast<TAction*>(&c);
            if (!a) return false;
            a->SetActionList(&list);
            return true;
        });
    // Caption, Enabled, Visible, Checked, AutoCheck, Hint and ImageIndex also exist on TMenuItem,
    // but the two classes share only TComponent, so a change to one list does not carry over to
    // the other.
    RegisterComponentClass<TAction>("TAction", "TComponent")
        .Str("Caption", &TAction::SetCaption)
        .Str("Category", &TAction::SetCategory)
        .Bool("Enabled", &TAction::SetEnabled)
        .Bool("Visible", &TAction::SetVisible)
        .Bool("Checked", &TAction::SetChecked)
        .Bool("AutoCheck", &TAction::SetAutoCheck)
        .Str("Hint", &TAction::SetHint)
        .Int("ImageIndex", &TAction::SetImageIndex)
        .Event("OnExecute", &TAction::OnExecute)
        .Event("OnUpdate", &TAction::OnUpdate);
    // Neither image list class adds a property, so what these two entries let a form file set is
    // the inherited Tag. The abstract one serves as the parent of TImageList.
    RegisterComponentClass<TCustomImageList>("TCustomImageList", "TComponent").Abstract();
    RegisterComponentClass<TImageList>("TImageList", "TCustomImageList");
}

}  // namespace zel::ui
