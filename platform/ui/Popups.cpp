/*
 * Implements edits that open a drop-down control, along with the repository items that hold
 * settings several edits can share. An edit reads its settings through Properties(), which picks
 * the attached item or the edit itself, and DropDown and CloseUp move the shown control in and out
 * of view. User input goes through UserSetText, which asks the data link for edit mode before
 * changing the text, while loading from the field calls TCustomEdit::SetText directly. The lookup
 * edit keeps a key beside its text and turns one into the other through a list dataset. The grid
 * variants hand keys and leaving to the grid that hosts them.
 */
#include "platform/ui/Popups.h"

#include "platform/core/DateTime.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"
#include "platform/ui/Dialogs.h"

namespace zel::ui {

namespace {

// Counts UTF-8 characters rather than bytes by skipping continuation bytes, those of the form
// 10xxxxxx. "è" is the bytes C3 A8 and counts as 1.
std::size_t Caratteri(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}


}  // namespace

// ------------------------------------------------------------ repository items

TEditRepositoryItem::TEditRepositoryItem(TComponent* AOwner, TEditKind kind) : TComponent(AOwner), kind_(kind) {
    // Numbers line up on the right by default; a form file can still override this.
    if (kind == ekCurrency || kind == ekSpin) Alignment = taRightJustify;
}

TEditRepositoryItem::~TEditRepositoryItem() { MarkDestroying(); }

void TEditRepositoryItem::Notification(TComponent* c, TOperation op) {
    TComponent::Notification(c, op);
    if (op != TOperation::opRemove) return;
    // ListSource and PopupControl belong to others, so a pointer to a freed one must be dropped
    // here.
    if (c == ListSource) ListSource = nullptr;
    if (c == PopupControl) PopupControl = nullptr;
}

// Values holds lines of the form value=description, and the first match wins. With "1=Open", value
// "1" gives "Open"; a value without a line is returned unchanged. Only the first '=' separates, so
// a description may contain more of them.
std::string TEditRepositoryItem::DescriptionOf(std::string_view value) const {
    for (const std::string& riga : Values.Items()) {
        std::size_t eq = riga.find('=');
        if (eq != std::string::npos && std::string_view(riga).substr(0, eq) == value) return riga.substr(eq + 1);
    }
    return std::string(value);
}

// Returns an empty string when the text is accepted, otherwise the message to show. The text may
// be rewritten on the way, by the rule for empty numbers or by the handler, so callers must read
// it back.
std::string TEditRepositoryItem::Validate(TObject* editor, std::string& text) const {
    std::string error;
    bool isError = false;
    const std::string t = Trim(text);
    switch (kind_) {
        case ekCurrency:
        case ekSpin:
            if (t.empty()) {
                // An emptied number becomes "0" unless the item allows null.
                if (!Nullable) text = "0";
                break;
            }
            if (auto v = ParseTypedAmount(t)) {
                // Both limits are inclusive and an unset one is not tested: with MaxValue 10, "10"
                // passes and "11" fails.
                if ((MaxValue && *v > *MaxValue) || (MinValue && *v < *MinValue)) {
                    isError = true;
                    error = "Il valore " + t + " è fuori dai limiti";
                }
            } else {
                isError = true;
                error = "Valore non valido: " + t;
            }
            break;
        case ekDate: {
            TDateTime d;
            // An empty date is accepted as no date.
            if (!t.empty() && !TryStrToDate(t, d)) {
                isError = true;
                error = "Data non valida: " + t;
            }
            break;
        }
        default:
            // A MaxLength of 0 means no limit. The untrimmed text is measured, in characters, so
            // accented letters count once.
            if (MaxLength > 0 && Caratteri(text) > static_cast<std::size_t>(MaxLength)) {
                isError = true;
                error = "Il testo supera " + std::to_string(MaxLength) + " caratteri";
            }
            break;
    }
    // The handler runs after the built-in checks, even when they failed, and can overturn the
    // result either way. Only isError decides: a message without the flag is ignored, and a flag
    // without a message gets the standard text.
    if (OnValidate) OnValidate(editor, text, error, isError);
    return isError ? (error.empty() ? std::string("Valore non valido") : error) : std::string();
}

TEditRepository::TEditRepository(TComponent* AOwner) : TComponent(AOwner) {}

TEditRepository::~TEditRepository() {
    MarkDestroying();
    // The items are not freed here, so they must stop notifying a repository that is going away.
    for (TEditRepositoryItem* i : items_) i->RemoveFreeNotification(this);
}

void TEditRepository::Add(TEditRepositoryItem* item) {
    // Null and repeated items are ignored, which keeps one list entry and one notification request
    // per item.
    if (!item || std::find(items_.begin(), items_.end(), item) != items_.end()) return;
    items_.push_back(item);
    item->FreeNotification(this);
}

TEditRepositoryItem* TEditRepository::Item(std::string_view name) const {
    for (TEditRepositoryItem* i : items_)
        if (SameText(i->Name(), name)) return i;
    return nullptr;
}

void TEditRepository::Notification(TComponent* c, TOperation op) {
    TComponent::Notification(c, op);
    if (op == TOperation::opRemove) std::erase_if(items_, [c](TEditRepositoryItem* i) { return static_cast<TComponent*>(i) == c; });
}

// ------------------------------------------------------------ popup edits

TCustomPopupEdit::TCustomPopupEdit(TComponent* AOwner) : TCustomEdit(AOwner) { SetTabStop(true); }

TCustomPopupEdit::~TCustomPopupEdit() {
    MarkDestroying();
    // A shared panel shown here goes back to nobody (its owner frees it).
    if (shown_ && shown_->Parent() == this) {
        shown_->SetVisible(false);
        shown_->SetParent(nullptr);
    }
}

// The item's settings replace the edit's own as a whole; the two are not merged field by field.
TPopupProperties& TCustomPopupEdit::Properties() {
    return item_ ? static_cast<TPopupProperties&>(*item_) : static_cast<TPopupProperties&>(*this);
}
const TPopupProperties& TCustomPopupEdit::Properties() const {
    return item_ ? static_cast<const TPopupProperties&>(*item_) : static_cast<const TPopupProperties&>(*this);
}

void TCustomPopupEdit::SetRepositoryItem(TEditRepositoryItem* item) {
    if (item_) item_->RemoveFreeNotification(this);
    item_ = item;
    if (item_) {
        item_->FreeNotification(this);
        // These values are copied at the moment of attaching, so later changes to the item do not
        // reach the edit. An unlimited MaxLength and ecNormal leave the edit's own settings alone,
        // while the alignment is copied regardless.
        if (item_->MaxLength > 0) SetMaxLength(item_->MaxLength);
        if (item_->CharCase != ecNormal) SetCharCase(item_->CharCase);
        SetAlignment(item_->Alignment);
    }
}

void TCustomPopupEdit::Notification(TComponent* c, TOperation op) {
    TCustomEdit::Notification(c, op);
    if (op != TOperation::opRemove) return;
    if (c == item_) item_ = nullptr;
    if (c == PopupControl) PopupControl = nullptr;
    if (c == shown_) {
        shown_ = nullptr;
        // The shown control is being destroyed while open, so the state is reset directly instead
        // of through CloseUp, which would touch the control.
        if (dropped_) {
            dropped_ = false;
            Changed(Prop::Style);
        }
    }
}

// Returns true when the drop-down is open on return. It stays closed when the edit is disabled,
// OnInitPopup refuses, or there is no control to show.
bool TCustomPopupEdit::DropDown() {
    if (dropped_) return true;
    if (!EffectiveEnabled()) return false;
    TPopupProperties& p = Properties();
    bool allow = true;
    if (p.OnInitPopup) p.OnInitPopup(this, allow);
    if (!allow) return false;
    // A configured control goes before the built-in one, which for a lookup edit is its list grid.
    TWinControl* c = p.PopupControl ? p.PopupControl : DefaultPopupControl();
    if (!c) return false;
    // Configured sizes count only with PopupAutoSize on; otherwise the control keeps its own. With
    // PopupWidth 300 and a control 250 wide, the result is 300 with it on and 250 with it off. A
    // size that is not positive falls back to the edit's width, or to a height of 200.
    int w = p.PopupAutoSize && p.PopupWidth > 0 ? p.PopupWidth : c->Width();
    int h = p.PopupAutoSize && p.PopupHeight > 0 ? p.PopupHeight : c->Height();
    popupW_ = w > 0 ? w : Width();
    popupH_ = h > 0 ? h : 200;
    if (shown_ && shown_ != c) shown_->RemoveFreeNotification(this);
    shown_ = c;
    c->FreeNotification(this);
    // A panel shared between edits moves to the one that opens it.
    if (c->Parent() != this) c->SetParent(this);
    c->SetBounds(0, 0, popupW_, popupH_);
    if (p.PopupColor != clNone) c->SetColor(p.PopupColor);
    // Called once the size is settled and before the control shows, because the lookup edit
    // divides the width among its columns here.
    BeforePopup();
    dropped_ = true;
    c->SetVisible(true);
    Changed(Prop::Style);
    if (p.OnPopup) p.OnPopup(this);
    return true;
}

void TCustomPopupEdit::CloseUp() {
    if (!dropped_) return;
    TPopupProperties& p = Properties();
    if (p.OnCloseUp) p.OnCloseUp(this);
    if (!dropped_) return;  // closed by the handler
    dropped_ = false;
    if (shown_) shown_->SetVisible(false);
    Changed(Prop::Style);
}

void TCustomPopupEdit::ButtonClick() {
    if (!EffectiveEnabled()) return;
    // A button handler on the repository item replaces the opening and closing altogether.
    if (item_ && item_->OnButtonClick) {
        item_->OnButtonClick(this);
        return;
    }
    if (dropped_) CloseUp();
    else DropDown();
}

void TCustomPopupEdit::UserResizePopup(int w, int h) {
    // The new size lasts until the next DropDown, which works it out again from the settings.
    if (!dropped_ || !Properties().PopupSizeable || w <= 0 || h <= 0) return;
    popupW_ = w;
    popupH_ = h;
    if (shown_) shown_->SetBounds(0, 0, w, h);
}

void TCustomPopupEdit::KeyDown(Word& key, TShiftState shift) {
    // F4 alone or Alt+Down toggles the drop-down. A handled key is set to 0, so that nobody after
    // this acts on it.
    if ((key == VK_F4 && shift.Empty()) || (key == VK_DOWN && shift.Contains(ssAlt))) {
        if (dropped_) CloseUp();
        else DropDown();
        key = 0;
        return;
    }
    // Esc is taken only while open; otherwise it passes on to the base class.
    if (key == VK_ESCAPE && dropped_) {
        CloseUp();
        key = 0;
        return;
    }
    if (key == VK_DELETE && shift.Empty() && Properties().DeleteClears && !ReadOnly()) {
        UserSetText("");
        key = 0;
        return;
    }
    TCustomEdit::KeyDown(key, shift);
}

void TCustomPopupEdit::KeyPress(char32_t& key) {
    // Codes below 0x20, such as Backspace, do not open the drop-down. The character that does open
    // it is not passed on to the edit's own key handling.
    if (key >= 0x20 && !dropped_ && Properties().ImmediatePopup && !ReadOnly()) {
        DropDown();
        return;
    }
    TCustomEdit::KeyPress(key);
}

bool TCustomPopupEdit::ValidateEdit() {
    if (!item_) return true;
    std::string t = Text();
    // Validation works on a copy. A rewritten text goes back through UserSetText, so a bound edit
    // passes through edit mode like typed input.
    std::string error = item_->Validate(this, t);
    if (t != Text()) UserSetText(t);
    if (error.empty()) return true;
    ShowMessage(error);
    return false;
}

void TCustomPopupEdit::DoExit() {
    if (dropped_ && !(shown_ && shown_->Showing())) CloseUp();
    // A text that fails validation is reported and not committed, but the exit itself goes on.
    if (ValidateEdit()) CommitEdit();
    TCustomEdit::DoExit();
}

// ------------------------------------------------------------ data-aware popup edit

TDBPopupEdit::TDBPopupEdit(TComponent* AOwner) : TCustomPopupEdit(AOwner) {
    link_.OnDataChange = [this] { LoadFromField(); };
    // Runs when the link is told to store its data: the text is converted to a value suited to the
    // field before it is set.
    link_.OnUpdateData = [this] {
        if (auto f = link_.Field()) f->SetValue(TypedValue(*f, Text()));
    };
}

TDBPopupEdit::~TDBPopupEdit() { MarkDestroying(); }

void TDBPopupEdit::LoadFromField() {
    auto f = link_.Field();
    // The base setter is called by name, so loading does not count as a user change and does not
    // mark the link modified.
    TCustomEdit::SetText(f ? f->AsString() : std::string());
}

void TDBPopupEdit::UserSetText(std::string_view s) {
    // Edit mode is asked for before the text changes. On refusal the text stays as it was, and
    // announcing the caption lets the view go back to it.
    if (ReadOnly() || !link_.Field() || !link_.Edit()) {
        Changed(Prop::Caption);
        return;
    }
    TCustomEdit::SetText(s);
    link_.SetModified();
}

void TDBPopupEdit::CommitEdit() {
    if (link_.Modified()) link_.UpdateData();
}

// ------------------------------------------------------------ grid cell editor

TGridPopupEdit::TGridPopupEdit(TDBGrid* grid) : TDBPopupEdit(grid), grid_(grid) {
    SetVisible(false);
    // Whatever writes the typed text (leaving, Enter, a post of the row) asks the grid first.
    link_.OnUpdateData = [this, scrivi = std::move(link_.OnUpdateData)] {
        bool accept = true;
        if (column_ >= 0 && column_ < grid_->ColumnCount() && grid_->OnEditValueChanged)
            grid_->OnEditValueChanged(this, grid_->Columns(column_), accept);
        // The handler may have written the record itself, which reloaded this text.
        if (accept && link_.Modified() && scrivi) scrivi();
    };
}

TGridPopupEdit::~TGridPopupEdit() { MarkDestroying(); }

void TGridPopupEdit::Bind(int column, TDataSource* source, std::string_view field, TEditRepositoryItem* item) {
    // The item comes before the source and field, so its settings are in place when the field's
    // text loads.
    column_ = column;
    SetRepositoryItem(item);
    SetDataSource(source);
    SetDataField(field);
}

namespace {

// The keys of a cell editor: the grid hears them first; Enter writes and closes,
// Esc drops the text (both the drop-down's while it is open). True: handled.
bool TastoCella(TGridCellEdit& c, Word& key, TShiftState shift) {
    TDBGrid* g = c.Grid();
    if (c.Column() >= 0 && g->OnEditKeyDown) g->OnEditKeyDown(&c.Editor(), g->Columns(c.Column()), key, shift);
    // The grid's handler can swallow a key by setting it to 0.
    if (key == 0) return true;
    if (!c.Editor().DroppedDown() && shift.Empty() && (key == VK_RETURN || key == VK_ESCAPE)) {
        // Esc restores the text before the editor closes, and HideEditor then gets false so that
        // nothing is written; Enter passes true.
        if (key == VK_ESCAPE) c.Reset();
        g->HideEditor(key == VK_RETURN);
        key = 0;
        return true;
    }
    return false;
}

void RilascioCella(TGridCellEdit& c, Word& key, TShiftState shift) {
    TDBGrid* g = c.Grid();
    if (c.Column() >= 0 && g->OnEditKeyUp) g->OnEditKeyUp(&c.Editor(), g->Columns(c.Column()), key, shift);
}

// Leaving a cell editor writes and closes it, unless the focus went into its own
// drop-down or the grid is closing it.
void UscitaCella(TGridCellEdit& c, bool chiudendo) {
    TCustomPopupEdit& e = c.Editor();
    if ((e.DroppedDown() && e.ShownControl() && e.ShownControl()->Showing()) || chiudendo) return;
    c.Grid()->HideEditor(true, false);
}

}  // namespace

void TGridPopupEdit::KeyDown(Word& key, TShiftState shift) {
    if (!TastoCella(*this, key, shift)) TDBPopupEdit::KeyDown(key, shift);
}

void TGridPopupEdit::KeyUp(Word& key, TShiftState shift) {
    RilascioCella(*this, key, shift);
    // A key cleared by the grid's handler goes no further.
    if (key != 0) TDBPopupEdit::KeyUp(key, shift);
}

void TGridPopupEdit::DoExit() {
    UscitaCella(*this, grid_->ClosingEditor());
    // Calls TCustomEdit directly and so skips the validate-and-commit step of
    // TCustomPopupEdit::DoExit; writing is left to HideEditor.
    TCustomEdit::DoExit();
}

TGridLookupEdit::TGridLookupEdit(TDBGrid* grid) : TLookupEdit(grid), grid_(grid) { SetVisible(false); }

TGridLookupEdit::~TGridLookupEdit() { MarkDestroying(); }

void TGridLookupEdit::Bind(int column, TDataSource* source, std::string_view field, TEditRepositoryItem* item) {
    column_ = column;
    // Attached first because the list source, key field and list field may come from the item, and
    // the field's key cannot be turned into text without them.
    SetRepositoryItem(item);
    SetDataSource(source);
    SetDataField(field);
}

void TGridLookupEdit::KeyDown(Word& key, TShiftState shift) {
    if (!TastoCella(*this, key, shift)) TLookupEdit::KeyDown(key, shift);
}

void TGridLookupEdit::KeyUp(Word& key, TShiftState shift) {
    RilascioCella(*this, key, shift);
    if (key != 0) TLookupEdit::KeyUp(key, shift);
}

void TGridLookupEdit::DoExit() {
    UscitaCella(*this, grid_->ClosingEditor());
    TCustomEdit::DoExit();
}

// ------------------------------------------------------------ lookup edit

TLookupEdit::TLookupEdit(TComponent* AOwner) : TCustomPopupEdit(AOwner) {
    // The list grid belongs to the edit and serves as its default drop-down. It is read-only and
    // selects whole rows.
    grid_ = new TDBGrid(this);
    grid_->SetParent(this);
    grid_->SetVisible(false);
    grid_->SetReadOnly(true);
    grid_->SetOptions(dgColLines | dgRowLines | dgRowSelect | dgAlwaysShowSelection);
    grid_->SetBounds(0, 0, 250, 150);
    grid_->OnCellClick = [this](TColumn&) { UserSelect(grid_->Row()); };
    // Handles keys that arrive while the grid has the focus; TLookupEdit::KeyDown covers those
    // typed in the edit.
    grid_->OnKeyDown = [this](TObject*, Word& key, TShiftState) {
        if (key == VK_RETURN) {
            UserSelect(grid_->Row());
            key = 0;
        } else if (key == VK_ESCAPE) {
            CloseUp();
            key = 0;
        }
    };
    dataLink_.OnDataChange = [this] { LoadFromField(); };
}

TLookupEdit::~TLookupEdit() { MarkDestroying(); }

TDataSource* TLookupEdit::ListSource() const {
    // A source set on the edit lives in the grid and goes before the item's.
    if (grid_->DataSource()) return grid_->DataSource();
    return RepositoryItem() ? RepositoryItem()->ListSource : nullptr;
}
const std::string& TLookupEdit::KeyField() const {
    // The edit's own name wins; an empty one falls back to the item's.
    return keyField_.empty() && RepositoryItem() ? RepositoryItem()->KeyField : keyField_;
}
const std::string& TLookupEdit::ListField() const {
    return listField_.empty() && RepositoryItem() ? RepositoryItem()->ListField : listField_;
}

void TLookupEdit::SetListSource(TDataSource* s) { grid_->SetDataSource(s); }

void TLookupEdit::SetListField(std::string_view f) {
    listField_ = std::string(f);
}

TWinControl* TLookupEdit::DefaultPopupControl() const { return grid_; }

void TLookupEdit::BeforePopup() {
    if (!grid_->DataSource() && RepositoryItem()) grid_->SetDataSource(RepositoryItem()->ListSource);
    // One column per shown field ("A;B"), the first as the text.
    grid_->ClearColumns();
    std::string campi = ListField();
    std::vector<std::string> nomi;
    // Splits at ';' and skips empty parts. For "A;B", b goes 0, 2, 4 and the loop ends because 4
    // is past the length 3.
    for (std::size_t b = 0; b <= campi.size();) {
        std::size_t e = campi.find(';', b);
        if (e == std::string::npos) e = campi.size();
        if (e > b) nomi.push_back(campi.substr(b, e - b));
        b = e + 1;
    }
    // The columns share the drop-down's width (less its scroll bar), so that names show whole.
    const int larghezza = nomi.empty() ? 0 : std::max(64, (PopupWindowWidth() - 24) / static_cast<int>(nomi.size()));
    for (auto& nome : nomi) grid_->AddColumn(std::move(nome), {}, larghezza);
    db::Dataset* ds = grid_->DataSource() ? grid_->DataSource()->DataSet() : nullptr;
    // Places the list on the current key, so that it opens at the chosen row.
    if (ds && ds->Active() && !keyValue_.IsNull() && !KeyField().empty()) ds->Locate(KeyField(), keyValue_);
}

// Searches the list record by record and returns the first list field of the first row with this
// key. The result is empty for a null key, an unknown key or field, or a closed list.
std::string TLookupEdit::TextOfKey(const db::Value& key) {
    TDataSource* src = ListSource();
    db::Dataset* ds = src ? src->DataSet() : nullptr;
    if (!ds || !ds->Active() || key.IsNull() || KeyField().empty()) return {};
    int kf = ds->FindField(KeyField());
    std::string lf = ListField().substr(0, ListField().find(';'));
    if (kf < 0 || ds->FindField(lf) < 0) return {};
    for (int r = 1; r <= ds->RecordCount(); ++r)
        if (ds->RowValue(r, kf) == key) return ds->ReadRow(r, [&](const db::Dataset& d) { return d.FieldByName(lf).AsString(); });
    return {};
}

void TLookupEdit::LoadFromField() {
    auto f = dataLink_.Field();
    // Without a field the key set by the program is kept.
    if (!f) return;
    keyValue_ = f->IsNull() ? db::Value() : f->AsValue();
    TCustomEdit::SetText(TextOfKey(keyValue_));
    typed_ = false;
}

// Changes only what the edit shows and holds; the bound field is not written.
void TLookupEdit::SetKeyValue(const db::Value& v) {
    keyValue_ = v;
    TCustomEdit::SetText(TextOfKey(v));
    typed_ = false;
}

// Writes to the field when one is bound. False means the change was refused and key and text are
// as before.
bool TLookupEdit::UserSetKeyValue(const db::Value& v) {
    if (auto f = dataLink_.Field()) {
        if (ReadOnly() || !dataLink_.Edit()) return false;
        f->SetValue(v);
    }
    keyValue_ = v;
    TCustomEdit::SetText(TextOfKey(v));
    typed_ = false;
    return true;
}

void TLookupEdit::UserSelect(int row) {
    TDataSource* src = ListSource();
    db::Dataset* ds = src ? src->DataSet() : nullptr;
    // Grid rows count from 0 and records from 1, so row 0 is record 1 and the last valid row is
    // RecordCount() - 1.
    if (!ds || !ds->Active() || row < 0 || row >= ds->RecordCount() || KeyField().empty()) return;
    if (auto f = dataLink_.Field()) {
        // On refusal the drop-down stays open and the old key stands.
        if (ReadOnly() || !dataLink_.Edit()) return;
        db::Value key = ds->RowValue(row + 1, KeyField());
        f->SetValue(key);  // the field's change reloads key and text
        keyValue_ = key;
    } else {
        keyValue_ = ds->RowValue(row + 1, KeyField());
    }
    TCustomEdit::SetText(TextOfKey(keyValue_));
    typed_ = false;
    CloseUp();
}

void TLookupEdit::UserSetText(std::string_view s) {
    if (ReadOnly() || (dataLink_.Field() && !dataLink_.Edit())) {
        Changed(Prop::Caption);
        return;
    }
    TCustomEdit::SetText(s);
    // From here the text may not match keyValue_. The key stays untouched until CommitTyped
    // settles it.
    typed_ = true;
    TDataSource* src = ListSource();
    db::Dataset* ds = src ? src->DataSet() : nullptr;
    std::string lf = ListField().substr(0, ListField().find(';'));
    // Moves the list to the first row that starts with the typed text, ignoring case: "ro" can
    // land on "Rossi". This is only a preview and selects nothing.
    if (ds && ds->Active() && !s.empty() && !lf.empty())
        ds->Locate(lf, db::Value(std::string(s)), {.caseInsensitive = true, .partialKey = true});
}

void TLookupEdit::KeyDown(Word& key, TShiftState shift) {
    if (DroppedDown() && (key == VK_RETURN)) {
        UserSelect(grid_->Row());
        key = 0;
        return;
    }
    // Plain arrows move the list's row while the user keeps typing in the edit, stopping at the
    // first and last rows. Alt+Down falls through to the base class and closes the drop-down.
    if (DroppedDown() && (key == VK_DOWN || key == VK_UP) && shift.Empty()) {
        if (int row = grid_->Row(); row >= 0) {
            int next = key == VK_DOWN ? row + 1 : row - 1;
            if (next >= 0 && next < grid_->RowCount()) grid_->SetRow(next);
        }
        key = 0;
        return;
    }
    TCustomPopupEdit::KeyDown(key, shift);
}

void TLookupEdit::DoExit() {
    // The typed text is settled before closing, because finding a match selects the row and closes
    // the drop-down itself.
    CommitTyped();
    if (DroppedDown()) CloseUp();
    TCustomEdit::DoExit();
}

void TLookupEdit::CommitTyped() {
    if (typed_) {
        // Cleared before anything else, so the same text is not settled twice.
        typed_ = false;
        std::string t = Text();
        TDataSource* src = ListSource();
        db::Dataset* ds = src ? src->DataSet() : nullptr;
        std::string lf = ListField().substr(0, ListField().find(';'));
        int row = -1;
        // Unlike the preview while typing, this needs the whole text to match, ignoring case. The
        // record number r is turned back into the 0-based row that UserSelect expects.
        if (ds && ds->Active() && !lf.empty())
            if (ds->FindField(lf) >= 0)
                for (int r = 1; r <= ds->RecordCount() && row < 0; ++r)
                    if (SameText(ds->ReadRow(r, [&](const db::Dataset& d) { return d.FieldByName(lf).AsString(); }), t)) row = r - 1;
        if (row >= 0) {
            UserSelect(row);
        } else if (t.empty()) {
            // Emptying the text means no choice: the field is cleared and the key becomes null.
            if (auto f = dataLink_.Field(); f && dataLink_.Edit()) f->Clear();
            keyValue_ = db::Value();
        } else {
            // The edit's own handler goes before the item's. With neither set, ev refers to an
            // empty handler and the test below skips the call.
            const TNewLookupTextEvent& ev =
                OnNewLookupDisplayText ? OnNewLookupDisplayText
                                       : (RepositoryItem() ? RepositoryItem()->OnNewLookupDisplayText : OnNewLookupDisplayText);
            // The typed text is undone before the handler decides (it may add the row).
            TCustomEdit::SetText(TextOfKey(keyValue_));
            // The typed text is passed as an argument because the edit already shows the text of
            // the old key again.
            if (ev) ev(this, t);
        }
    }
}

}  // namespace zel::ui
