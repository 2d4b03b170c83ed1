#pragma once
// Data-aware controls. A TDataSource stands between a zel::db::Dataset and the
// controls bound to it: it listens to the dataset (scrolls, state, posts,
// cancels, deletes, field changes, loads, filters) and tells its data links,
// and it pulls pending edits from the controls before a post. The dataset's
// own handlers (AfterScroll ...) stay the form's, set before or after binding.
//
// A dataset destroyed while bound detaches itself from the source.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/Dataset.h"
#include "platform/ui/StdCtrls.h"

namespace zel::ui {

class TDataSource;
class TEditRepositoryItem;  // Popups.h
class TGridPopupEdit;       // Popups.h
class TGridLookupEdit;      // Popups.h
class TGridCellEdit;        // Popups.h
class TCustomPopupEdit;     // Popups.h

// What a control needs to hear from its data source.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* s);
    db::Dataset* DataSet() const;
    bool Active() const;
    bool Editing() const;
    // Puts the dataset into edit state when the source allows (AutoEdit); false when it cannot.
    bool Edit();

    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}   // rows, order or values changed
    // Only this field (index) of the record being edited changed.
    virtual void RecordChanged(int field) { (void)field; DataSetChanged(); }
    virtual void DataSetScrolled() {}  // the current row moved
    virtual void EditingChanged() {}
    virtual void UpdateData() {}       // write pending edits into the record

private:
    friend class TDataSource;
    TDataSource* source_ = nullptr;
};

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;
    db::Dataset* DataSet() const { return dataset_; }
    void SetDataSet(db::Dataset* ds);
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool v) { autoEdit_ = v; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    db::DataSetState State() const;

    // Tells the links that everything changed (the dataset reports its own changes).
    void DataSetChanged();
    // While disabled (nesting), the controls hear nothing; enabling tells them
    // once that everything changed. For loops over every row.
    void DisableControls() { ++disabled_; }
    void EnableControls();
    bool ControlsDisabled() const { return disabled_ > 0; }
    void DataSetScrolled();
    // Controls write their pending edits into the record (runs before Post).
    void UpdateRecord();

    TNotifyEvent OnDataChange, OnStateChange, OnUpdateData;

private:
    friend class TDataLink;
    struct Listener final : db::IDatasetListener {
        TDataSource* source = nullptr;
        void DatasetScrolled(db::Dataset&) override;
        void DatasetStateChanged(db::Dataset&) override;
        void DatasetDataChanged(db::Dataset&, int field) override;
        void DatasetUpdatingRecord(db::Dataset&) override;
        void DatasetDestroyed(db::Dataset&) noexcept override;
    };
    void StateMaybeChanged();
    void FieldChanged(int field);
    db::Dataset* dataset_ = nullptr;
    bool autoEdit_ = true, enabled_ = true;
    db::DataSetState lastState_ = db::DataSetState::Inactive;
    int disabled_ = 0;
    std::vector<TDataLink*> links_;
    Listener listener_;
};

// A link to one field of the current record.
class TFieldDataLink : public TDataLink {
public:
    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(std::string_view f) { fieldName_ = std::string(f); DataSetChanged(); }
    // The field, or nothing when the source, dataset or field is missing.
    std::optional<db::Field> Field() const;
    std::function<void()> OnDataChange, OnUpdateData, OnEditingChange;
    bool Modified() const { return modified_; }
    void SetModified(bool v = true) { modified_ = v; }

    void ActiveChanged() override { DataSetChanged(); }
    void DataSetChanged() override { modified_ = false; if (OnDataChange) OnDataChange(); }
    void RecordChanged(int field) override {
        if (auto f = Field(); f && f->Index() == field) DataSetChanged();
    }
    void DataSetScrolled() override { DataSetChanged(); }
    void EditingChanged() override { if (OnEditingChange) OnEditingChange(); }
    void UpdateData() override { if (modified_ && OnUpdateData) OnUpdateData(); modified_ = false; }

private:
    std::string fieldName_;
    bool modified_ = false;
};

// What the user typed for field `f`, as the value to write: numbers through the
// program's one reading of typed numbers (zel::ParseTypedAmount; an integer field
// takes whole numbers only), empty text as null for every kind but texts. Text
// that is no number raises zel::ConvertError "Valore non valido: <text>".
db::Value TypedValue(const db::Field& f, std::string_view text);

// An edit bound to a field: shows the field's text, puts the dataset into edit
// state when the user types, writes the text back on exit and before a post
// (a number it cannot read is refused with a message on exit, and stops the post).
class TDBEdit : public TCustomEdit {
public:
    explicit TDBEdit(TComponent* AOwner);
    ~TDBEdit() override;
    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* s) { link_.SetDataSource(s); }
    const std::string& DataField() const { return link_.FieldName(); }
    void SetDataField(std::string_view f) { link_.SetFieldName(f); }
    void UserSetText(std::string_view s) override;
    bool InsertChar(char32_t ch) override;
    void DoExit() override;
    // Writes the text into the field now (raises the field's conversion error).
    void UpdateRecord();


private:
    void LoadFromField();
    TFieldDataLink link_;
    bool loading_ = false;
};

// A label showing a field.
class TDBText : public TLabel {
public:
    explicit TDBText(TComponent* AOwner);
    ~TDBText() override;
    void SetDataSource(TDataSource* s) { link_.SetDataSource(s); }
    void SetDataField(std::string_view f) { link_.SetFieldName(f); }


private:
    TFieldDataLink link_;
};

// A check box bound to a field: ValueChecked/ValueUnchecked are the stored texts
// ("S"/"N", "T"/"F" ...); boolean fields store true/false.
class TDBCheckBox : public TCheckBox {
public:
    explicit TDBCheckBox(TComponent* AOwner);
    ~TDBCheckBox() override;
    void SetDataSource(TDataSource* s) { link_.SetDataSource(s); }
    void SetDataField(std::string_view f) { link_.SetFieldName(f); }
    std::string ValueChecked = "True", ValueUnchecked = "False";
    void Click() override;


private:
    TFieldDataLink link_;
    bool loading_ = false;
};

// ---- grid

class TDBGrid;

// Totals shown in the grid's footer, over the rows shown.
enum class TSummaryKind { skNone, skSum, skCount, skMin, skMax };
using enum TSummaryKind;
enum class TSortOrder { soNone, soAscending, soDescending };
using enum TSortOrder;

class TColumn {
public:
    std::string FieldName;
    std::string Title;  // caption; the field name when empty
    int Width = 64;
    bool Visible = true;
    bool ReadOnly = false;
    TAlignment Alignment = taLeftJustify;
    // Mask for numbers and dates ("#,##0.00", "dd/mm/yyyy"); empty: the field's text.
    std::string DisplayFormat;
    // Replaces the text of a cell. The dataset's fields read the row being
    // painted while it runs (Dataset::ReadRow): read them, change nothing.
    std::function<std::string(const db::Field& field)> OnGetText;
    std::intptr_t Tag = 0;
    TBitmap HeaderGlyph;  // a picture in the title (a check mark for a tick-all column)
    // A shared editor definition: it checks the texts typed in the column and shows
    // the descriptions of coded values (image combos, radio groups, check boxes)
    // and its display format when the column has none.
    TEditRepositoryItem* RepositoryItem = nullptr;
    TSummaryKind Summary = skNone;
    // Offered in the user's column chooser (to show or hide it).
    bool VisibleForCustomization = true;
    std::string SummaryFormat;  // mask for the footer value; the column's DisplayFormat when empty
    // The cells show the running sum of the field down the rows as shown, from the
    // top or from the first row of the row's group, with DisplayFormat; the footer
    // keeps its summary.
    bool RunningTotal = false;
    // The rows are shown ordered by the grouping columns (GroupIndex 0, 1, ...),
    // then by the sorted ones (SortIndex 0, 1, ...); the dataset keeps its order.
    TSortOrder SortOrder = soNone;
    int SortIndex = -1;
    int GroupIndex = -1;  // -1: not grouped
    bool Sorting = true;  // the user may sort by this column
    // The user's filter on the column's shown text (TDBGrid::ColumnFiltering);
    // empty: none.
    std::string Filter;
    int Band = -1;  // its band among TDBGrid::Bands; -1: none
    // Buttons in every cell, one per caption (a text or a glyph's text), laid at the
    // cell's right end beside its text; TDBGrid::OnButtonClick hears them.
    std::vector<std::string> Buttons;
    std::string TitleCaption() const { return Title.empty() ? FieldName : Title; }
};

// A caption over the titles of its columns; a hidden band hides them.
struct TGridBand {
    std::string Caption;
    bool Visible = true;
    // Its columns stay at the left while the others scroll sideways (a fixed band's
    // columns come first: see TDBGrid::FixedColumnCount).
    bool Fixed = false;
};

// A run of shown columns under one band, as the band row draws it: the first
// shown column (index among the shown ones, in column order) and how many.
struct TBandSpan {
    int Band = -1;
    int First = 0;
    int Count = 0;
    friend bool operator==(const TBandSpan&, const TBandSpan&) = default;
};

// How a cell of a grid is painted; clNone keeps the grid's own colour.
struct TCellStyle {
    TColor Color = clNone;  // background
    TColor TextColor = clNone;
    bool Bold = false;
    friend bool operator==(const TCellStyle&, const TCellStyle&) = default;
};

enum TGridOption : std::uint16_t {
    dgEditing = 1, dgTitles = 2, dgIndicator = 4, dgColLines = 8, dgRowLines = 16,
    dgRowSelect = 32, dgAlwaysShowSelection = 64, dgConfirmDelete = 128
};
using TGridOptions = std::uint16_t;

class TDBGrid : public TWinControl {
public:
    explicit TDBGrid(TComponent* AOwner);
    ~TDBGrid() override;
    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* s);

    // ---- columns; without any, one per field of the dataset
    int ColumnCount() const;
    TColumn& Columns(int i);
    const TColumn& Columns(int i) const;
    TColumn& AddColumn(std::string fieldName, std::string title = {}, int width = 64);
    void ClearColumns();
    // Changes the order of the columns (the user dragged a title).
    void MoveColumn(int from, int to);
    // After changing a column's members.
    void ColumnsChanged() { InvalidateRows(); Changed(Prop::Items); }
    // Whether a column is on screen: it is visible and so is its band.
    bool ColumnShown(int col) const;

    // ---- bands: a row of captions over the titles, each over its columns.
    // A grid without bands has no band row.
    int BandCount() const { return static_cast<int>(bands_.size()); }
    TGridBand& Bands(int i) { return bands_.at(static_cast<std::size_t>(i)); }
    const TGridBand& Bands(int i) const { return bands_.at(static_cast<std::size_t>(i)); }
    TGridBand& AddBand(std::string caption, bool visible = true);
    // Drops the bands; the columns stay, under no band.
    void ClearBands();
    void SetBandVisible(int band, bool visible);
    // The band of a column by field name (-1 when the column is absent or has none).
    int BandOf(std::string_view fieldName) const;
    // The band row as drawn: one span per run of shown columns of the same band
    // (a column moved among another band's splits its own in two); shown columns
    // under no band have no span.
    std::vector<TBandSpan> BandSpans() const;
    // How many of the first shown columns stay at the left: the leading run of shown
    // columns under fixed bands (0 without one).
    int FixedColumnCount() const;

    TGridOptions Options() const { return options_; }
    void SetOptions(TGridOptions o) { options_ = o; Changed(Prop::Style); }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; Changed(Prop::ReadOnly); }
    bool FooterVisible() const { return footerVisible_; }
    void SetFooterVisible(bool v) { footerVisible_ = v; Changed(Prop::Style); }
    // The column's total over the rows shown ("" without a summary).
    std::string FooterText(int col) const;
    // A footer's value in place of the total over the rows read (a grid reading its
    // rows as they are needed knows its totals before it has them all): true with
    // Value set; false keeps the grid's own.
    std::function<bool(const TColumn& Column, db::Value& Value)> OnGetFooterValue;
    // Whether the user may edit this cell (grid, column and data source allowing).
    bool CanEditCell(int col) const;
    // The user typed a cell's new text: the row becomes current, the dataset goes
    // into edit state and the field takes the text (raising its conversion error).
    // False when the cell cannot be edited.
    bool UserEditCell(int row, int col, std::string_view text);

    // ---- the rows as shown (0-based, in the grid's order); the current row is the dataset's.
    int RowCount() const;
    // A grouped column's cell is empty on the rows that repeat the group above.
    std::string CellText(int row, int col) const;
    int Row() const;  // -1 when empty
    // The user moved to a row: the dataset follows (and scrolls its events).
    void SetRow(int row);
    int SelectedIndex() const { return selectedCol_; }
    void SetSelectedIndex(int c) { selectedCol_ = c; Changed(Prop::ItemIndex); }

    void KeyDown(Word& key, TShiftState shift) override;
    // A character typed on a cell whose column has a popup item opens its editor with it.
    void KeyPress(char32_t& key) override;
    bool WantsKey(Word key) const override;
    std::function<void(TColumn& Column)> OnCellClick, OnTitleClick;
    // A cell clicked by the user: moves the row, then OnCellClick; with
    // ImmediateEditor a cell of a popup column opens its editor.
    void UserCellClick(int row, int col);
    // A title clicked: OnTitleClick when the grid has one (the title is the
    // grid's own button); otherwise, with ColumnSorting, the rows are sorted by
    // that column, ascending then descending at the next click. `aggiungi` (the
    // user held Shift) adds it to the sorted columns instead of replacing them.
    void UserTitleClick(int col, bool aggiungi = false);
    bool ColumnSorting() const { return columnSorting_; }
    void SetColumnSorting(bool v) { columnSorting_ = v; Changed(Prop::Style); }
    // Whether the user may group the rows by a column (UserGroupColumn).
    bool ColumnGrouping() const { return columnGrouping_; }
    void SetColumnGrouping(bool v) { columnGrouping_ = v; Changed(Prop::Style); }
    // Column filtering: the rows shown are those whose every filtered column's
    // text matches its filter ("*" any characters, letters in either case). While
    // a column has one the grid owns its dataset's filter. Switching filtering
    // off drops the filters.
    bool ColumnFiltering() const { return columnFiltering_; }
    void SetColumnFiltering(bool v);
    // The user filtered a column (an empty text drops its filter); false, and
    // nothing changes, when the grid does not filter.
    bool UserSetColumnFilter(int col, std::string filter);
    bool Filtering() const { return filtered_ != nullptr; }
    static bool MatchesFilter(std::string_view text, std::string_view filter);
    // Rows read as they are needed: while OnFetchMore is set the grid offers more
    // rows below its last one; the user scrolling there calls FetchMore, which asks
    // the handler to append the next rows to the dataset (false: none left, and
    // the handler is dropped).
    std::function<bool()> OnFetchMore;
    bool CanFetchMore() const { return static_cast<bool>(OnFetchMore); }
    bool FetchMore();
    // Reads every row left: OnFetchAll when set (at once), else FetchMore until none
    // is left. Sorting, grouping and filtering by the user read them first: an order
    // or a filter of part of the rows is not the whole's.
    std::function<void()> OnFetchAll;
    void FetchAll();
    // The user grouped the rows by a column (as the last grouping) or ungrouped it;
    // nothing changes while the grid does not group.
    void UserGroupColumn(int col, bool group);
    // The columns that order the rows, grouping ones first: (column, descending).
    std::vector<std::pair<int, bool>> OrderColumns() const;

    // ---- buttons in cells (TColumn::Buttons)
    // A cell's button pressed: Row the shown row (0-based), Button its index among
    // the column's buttons. The row is current when it runs.
    std::function<void(TObject* Sender, TColumn& Column, int Row, int Button)> OnButtonClick;
    // The user pressed a button of a cell (a click, or Space on the selected cell):
    // a cell editor open elsewhere is closed, the row becomes current, then
    // OnButtonClick. Nothing when the row cannot be reached or the button is absent.
    void UserButtonClick(int row, int col, int button);
    // The selected cell's button that Space presses; Left and Right step through a
    // cell's buttons before they move to the next column.
    int SelectedButton() const { return selectedButton_; }

    // ---- the cell editor of a column with a popup item (a search in the cell) or
    // a lookup item (a list in the cell)
    // Opens it on the current row's cell; `typed` (the user's first keys) becomes
    // its text. False when the cell cannot be edited or the column has neither item.
    bool ShowEditor(int col, std::string_view typed = {});
    // Closes it; `commit` first writes an accepted text (an editor left dropped
    // down by the check stays open). `refocus` gives the focus back to the grid.
    void HideEditor(bool commit = true, bool refocus = true);
    // The open cell editor, or nullptr: any kind, the popup one, the lookup one.
    TCustomPopupEdit* CellEditor() const;
    TGridPopupEdit* InplaceEditor() const;
    TGridLookupEdit* InplaceLookup() const;
    // The column of the open cell editor (-1 when none).
    int EditorColumn() const;
    // True while the grid closes its cell editor.
    bool ClosingEditor() const { return hiding_; }
    // Cells of popup columns open their editor at once on a click.
    bool ImmediateEditor = false;
    // Keys in the cell editor (Sender: the editor; Key 0 consumes it).
    std::function<void(TObject* Sender, TColumn& Column, Word& Key, TShiftState Shift)> OnEditKeyDown, OnEditKeyUp;
    // The cell editor is about to write its text into the field; Accept false
    // keeps it out, silently (the handler may have written the record itself).
    std::function<void(TObject* Sender, TColumn& Column, bool& Accept)> OnEditValueChanged;

    // ---- the user's column chooser and fit-to-width
    // The columns offered in the chooser, in column order (a hidden band's are not).
    std::vector<int> ChooserColumns() const;
    // The user showed or hid a column through the chooser; false (and nothing
    // changes) for a column the chooser does not offer.
    bool UserSetColumnVisible(int col, bool visible);
    // Columns sized to fill the grid's width, the designed widths kept as proportions.
    bool ColumnAutoWidth() const { return autoWidth_; }
    void SetColumnAutoWidth(bool v) { autoWidth_ = v; Changed(Prop::Style); }
    // The widths of the visible columns, in column order, in a grid whose rows are
    // `width` pixels wide: the designed ones unless fitting, then summing to `width`.
    std::vector<int> VisibleWidths(int width) const;
    // Each visible column made as wide as its widest text (title, the rows read,
    // footer) and its cell margins; hidden columns keep their width.
    void ApplyBestFit();

    // ---- content styles
    // Asked for every cell painted: the dataset's fields read the row being
    // painted (as in TColumn::OnGetText); Column is nullptr for the row's
    // indicator cell. Style starts empty (the grid's own look).
    std::function<void(const db::Dataset& Row, const TColumn* Column, TCellStyle& Style)> OnGetContentStyle;
    // The style of a shown row's cell (col -1: its indicator cell).
    TCellStyle CellStyle(int row, int col) const;
    // While OnGetContentStyle runs: the shown row (0-based) being painted; else -1.
    int PaintingRow() const { return paintingRow_; }
    // Asked for every footer cell painted; Style starts empty.
    std::function<void(const TColumn& Column, TCellStyle& Style)> OnGetFooterStyle;
    TCellStyle FooterStyle(int col) const;

private:
    struct Link : TDataLink {
        TDBGrid* grid = nullptr;
        void ActiveChanged() override {
            grid->ApplyFilters();
            grid->InvalidateRows();
            grid->Changed(Prop::Data);
        }
        void DataSetChanged() override { grid->InvalidateRows(); grid->Changed(Prop::Data); }
        void DataSetScrolled() override { grid->ScrolledRow(); }
        void EditingChanged() override { grid->InvalidateRows(); grid->Changed(Prop::Data); }
    };
    friend struct Link;
    void InvalidateRows() { rowsValid_ = false; }
    // Sets, replaces or clears the dataset filter of the column filters (the one
    // set on a dataset the grid no longer shows is cleared).
    void ApplyFilters();
    void ScrolledRow();
    void BuildRows() const;
    // Display row <-> dataset record (0-based), the identity while nothing orders the rows.
    int RecordOfRow(int row) const;
    int RowOfRecord(int rec) const;
    void EnsureOrder() const;
    std::string FieldText(const db::Field& f, const TColumn& c) const;
    const std::vector<TColumn>& EffectiveColumns() const;
    bool BandShown(int band) const;  // true for no band

    Link link_;
    std::vector<TColumn> columns_;
    std::vector<TGridBand> bands_;
    mutable std::vector<TColumn> autoColumns_;
    mutable std::vector<std::vector<std::string>> rows_;
    mutable bool rowsValid_ = false;
    mutable std::vector<int> order_, inverse_;  // empty: the dataset's order
    bool columnSorting_ = true;
    bool columnGrouping_ = true;
    bool columnFiltering_ = false;
    db::Dataset* filtered_ = nullptr;  // the dataset whose filter the grid set
    // False once the grid is gone: a filter left on a dataset the grid stopped
    // showing then lets every row through.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    TGridOptions options_ = dgEditing | dgTitles | dgIndicator | dgColLines | dgRowLines;
    bool readOnly_ = false;
    bool footerVisible_ = false;
    bool autoWidth_ = false;
    int selectedCol_ = 0;
    int selectedButton_ = 0;
    // Left/Right over the columns, through a button cell's buttons first.
    void MoveSelection(bool right);
    mutable int paintingRow_ = -1;
    int lastRow_ = -1;
    TGridPopupEdit* editor_ = nullptr;
    TGridLookupEdit* lookup_ = nullptr;
    TGridCellEdit* cella_ = nullptr;  // the one open
    bool hiding_ = false;

};

// A combo that edits a key field (DataSource/DataField) by choosing among the
// rows of a list dataset (ListSource), showing ListField and storing KeyField.
class TDBLookupComboBox : public TWinControl {
public:
    explicit TDBLookupComboBox(TComponent* AOwner);
    ~TDBLookupComboBox() override;
    void SetDataSource(TDataSource* s) { dataLink_.SetDataSource(s); }
    void SetDataField(std::string_view f) { dataLink_.SetFieldName(f); }
    void SetListSource(TDataSource* s);
    TDataSource* ListSource() const { return listLink_.DataSource(); }
    void SetKeyField(std::string_view f) { keyField_ = std::string(f); ReloadList(); }
    void SetListField(std::string_view f) { listField_ = std::string(f); ReloadList(); }
    const std::string& KeyField() const { return keyField_; }
    const std::string& ListField() const { return listField_; }
    // Several columns in the drop-down: the fields "A;B" and their titles (a
    // field without a title shows its name). The edit still shows ListField.
    void SetListFieldNames(std::string_view names);
    void SetListCaptions(std::vector<std::string> captions) { listCaptions_ = std::move(captions); Changed(Prop::Items); }
    const std::vector<std::string>& ListFieldNames() const { return listFields_; }
    std::string ListCaption(int col) const;
    // The texts of row `row`, one per column of ListFieldNames.
    const std::vector<std::string>& ListRow(int row) const { return listRows_.at(static_cast<std::size_t>(row)); }

    // The list as shown, and the index of the current key (-1 when none matches).
    const std::vector<std::string>& ListItems() const { return listTexts_; }
    int ItemIndex() const;
    const db::Value& KeyValue() const { return keyValue_; }
    // Programmatic: sets the key (and the bound field when editing).
    void SetKeyValue(const db::Value& v);
    // The user picked a row of the list: writes the key into the field, OnChange.
    void UserSelect(int index);
    TNotifyEvent OnChange, OnCloseUp;


private:
    struct ListLink : TDataLink {
        TDBLookupComboBox* owner = nullptr;
        void ActiveChanged() override { owner->ReloadList(); }
        void DataSetChanged() override { owner->ReloadList(); }
    };
    void ReloadList();
    void LoadFromField();
    TFieldDataLink dataLink_;
    ListLink listLink_;
    std::string keyField_, listField_;
    std::vector<std::string> listFields_, listCaptions_;
    std::vector<db::Value> listKeys_;
    std::vector<std::string> listTexts_;
    std::vector<std::vector<std::string>> listRows_;
    db::Value keyValue_;
};

// ---- tree list: rows with columns, arranged as a tree.

class TTreeListNode {
public:
    std::vector<std::string> Texts;  // one per column
    std::intptr_t Data = 0;
    db::Value Key;                   // the key when loaded from a dataset
    bool Expanded = false;
    // Children not loaded yet: shown as expandable; OnExpanding loads them.
    bool HasChildren = false;
    // The row shows its columns' buttons (rows of other kinds show plain text).
    bool ShowButtons = false;
    TColor TextColor = clNone;  // clNone: the list's own
    TTreeListNode* Parent() const { return parent_; }
    int Count() const { return static_cast<int>(children_.size()); }
    TTreeListNode* Items(int i) const { return children_.at(static_cast<std::size_t>(i)).get(); }
    int Level() const;
    const std::string& Text(int col = 0) const;

private:
    friend class TTreeList;
    TTreeListNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TTreeListNode>> children_;
};

struct TTreeListColumn {
    std::string Caption;
    int Width = 100;
    bool Visible = true;
    // Captions of the buttons each row with ShowButtons carries in this cell.
    std::vector<std::string> Buttons = {};
};

class TTreeList : public TWinControl {
public:
    explicit TTreeList(TComponent* AOwner);
    ~TTreeList() override;
    std::vector<TTreeListColumn>& Columns() { return columns_; }
    void ColumnsChanged() { Changed(Prop::Items); }
    TTreeListNode& Root() { return root_; }
    TTreeListNode* Add(TTreeListNode* parent, std::vector<std::string> texts, std::intptr_t data = 0);
    void Delete(TTreeListNode* node);
    void Clear();
    int Count() const;  // every node
    TTreeListNode* FocusedNode() const { return focused_; }
    // Fires OnFocusedNodeChanged when the node changes.
    void SetFocusedNode(TTreeListNode* n);
    // Expanding fires OnExpanding first (which may load the children or refuse).
    void SetExpanded(TTreeListNode* n, bool v);
    void FullExpand();
    // The user clicked a cell's button: the row takes the focus, then OnButtonClick.
    void ButtonClick(TTreeListNode* n, int column, int button);
    // Builds the tree from a dataset: keyField identifies a row, parentField names
    // its parent's key (NULL or unknown: a top node); texts from fields. A row
    // whose parent chain loops is put at the top and reported through the
    // returned count of such rows.
    int LoadFromDataset(db::Dataset& ds, std::string_view keyField, std::string_view parentField,
                        const std::vector<std::string>& textFields);
    // Visits nodes depth first (parent before children).
    void ForEach(const std::function<void(TTreeListNode&)>& f);
    void KeyDown(Word& key, TShiftState shift) override;
    bool WantsKey(Word key) const override;
    std::function<void(TObject* Sender, TTreeListNode* Prev, TTreeListNode* Focused)> OnFocusedNodeChanged;
    std::function<void(TObject* Sender, TTreeListNode* Node)> OnExpanded, OnCollapsed;
    std::function<void(TObject* Sender, TTreeListNode* Node, bool& Allow)> OnExpanding;
    std::function<void(TObject* Sender, TTreeListNode* Node, int Column, int Button)> OnButtonClick;

private:
    std::vector<TTreeListNode*> VisibleNodes();
    std::vector<TTreeListColumn> columns_;
    TTreeListNode root_;
    TTreeListNode* focused_ = nullptr;
};

}  // namespace zel::ui
