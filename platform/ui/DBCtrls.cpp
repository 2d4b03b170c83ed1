/*
 * Ties visual controls to a dataset through a source that listens to it and forwards its events to
 * registered links. Data flows outward when a link tells its control to reload from the field, and
 * back when the dataset asks for the record to be updated or the user leaves an edit. The grid
 * works from a cached text picture of the rows plus two index maps that turn shown rows into
 * records, so sorting and grouping leave the dataset's own order alone. Controls ask their link to
 * enter edit mode before they change what they show, because a reload would otherwise overwrite
 * it. The tree list stands apart from the links: it owns its nodes and can be filled once from a
 * dataset.
 */
#include "platform/core/ScopeGuard.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Popups.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

namespace zel::ui {

namespace {

// Visits every visible row without moving the cursor: the dataset fires no
// scroll events and its details keep their place. f(const Dataset&, recNo),
// with the dataset's fields reading that row.
template <class F>
void ForEachRow(const db::Dataset& ds, F&& f) {
    if (!ds.Active()) return;
    const int n = ds.RecordCount();
    // Record numbers run from 1 to RecordCount, while the grid's row indexes start at 0; callers
    // that mix the two add or subtract one.
    for (int r = 1; r <= n; ++r) ds.ReadRow(r, [&](const db::Dataset& d) { f(d, r); });
}

// Orders two field values for the grid's sorting: NULL first, numbers by value,
// texts without regard to case, dates by time.
int ConfrontaValori(const db::Value& a, const db::Value& b) {
    // Two NULLs compare equal, so the next sort key, or the dataset's order, decides between them.
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
    auto numero = [](const db::Value& v, long double& out) {
        // All numeric kinds are widened to one type so that mixed kinds compare by amount.
        // Currency holds ten-thousandths: a raw 15000 becomes 1.5 and sorts before an integer 2.
        if (const auto* i = v.GetIf<std::int64_t>()) out = static_cast<long double>(*i);
        else if (const auto* d = v.GetIf<double>()) out = *d;
        else if (const auto* c = v.GetIf<Currency>()) out = static_cast<long double>(c->Raw()) / 10000.0L;
        else if (const auto* b = v.GetIf<bool>()) out = *b ? 1 : 0;
        else return false;
        return true;
    };
    long double x = 0, y = 0;
    if (numero(a, x) && numero(b, y)) return x < y ? -1 : (y < x ? 1 : 0);
    // Dates are compared as dates only when both sides are dates; a date against another kind
    // falls through to the final 0.
    if (const auto* ta = a.GetIf<TDateTime>(); ta && b.GetIf<TDateTime>()) {
        const double u = ta->Val, w = b.GetIf<TDateTime>()->Val;
        return u < w ? -1 : (w < u ? 1 : 0);
    }
    if (const auto* sa = a.GetIf<std::string>(); sa && b.GetIf<std::string>()) {
        const int c = zel::UpperCase(*sa).compare(zel::UpperCase(*b.GetIf<std::string>()));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Values of kinds that do not compare count as equal, and the stable sort in BuildRows then
    // leaves their rows in dataset order.
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- data links

TDataLink::~TDataLink() { SetDataSource(nullptr); }

// Leaves the old source's list before joining the new one, and returns early for the same source,
// so a link is not listed twice. ActiveChanged comes last because it must read the new source.
void TDataLink::SetDataSource(TDataSource* s) {
    if (s == source_) return;
    if (source_) std::erase(source_->links_, this);
    source_ = s;
    if (s) s->links_.push_back(this);
    ActiveChanged();
}

db::Dataset* TDataLink::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

// A disabled source makes its links inactive even while the dataset is open, which is how
// SetEnabled(false) blanks the controls.
bool TDataLink::Active() const {
    db::Dataset* ds = DataSet();
    return ds && ds->Active() && source_->Enabled();
}

bool TDataLink::Editing() const {
    db::Dataset* ds = DataSet();
    return ds && (ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert);
}

// Succeeds at once when the dataset is already editing or inserting. Otherwise AutoEdit must
// permit the change, and the state is asked again afterwards because the call to Edit alone does
// not prove that the dataset entered edit mode.
bool TDataLink::Edit() {
    if (Editing()) return true;
    if (!Active() || !source_->AutoEdit()) return false;
    DataSet()->Edit();
    return Editing();
}

// Looks the field up by name on each call instead of keeping an index, so a dataset reopened with
// other fields cannot leave a stale position behind. No field is returned for an empty name, an
// inactive link or an unknown name.
std::optional<db::Field> TFieldDataLink::Field() const {
    db::Dataset* ds = DataSet();
    if (!ds || !Active() || fieldName_.empty()) return std::nullopt;
    int i = ds->FindField(fieldName_);
    if (i < 0) return std::nullopt;
    return ds->Fields(i);
}

// ---------------------------------------------------------------- TDataSource

void TDataSource::Listener::DatasetScrolled(db::Dataset&) { source->DataSetScrolled(); }
void TDataSource::Listener::DatasetStateChanged(db::Dataset&) { source->StateMaybeChanged(); }
void TDataSource::Listener::DatasetUpdatingRecord(db::Dataset&) { source->UpdateRecord(); }

// A negative field number means that the data changed as a whole, not one field of the current
// record.
void TDataSource::Listener::DatasetDataChanged(db::Dataset&, int field) {
    if (field >= 0) source->FieldChanged(field);
    else source->DataSetChanged();
}

void TDataSource::Listener::DatasetDestroyed(db::Dataset&) noexcept {
    // The pointer is cleared before the links are told, so a control that reloads in ActiveChanged
    // finds no dataset instead of one that is being destroyed.
    source->dataset_ = nullptr;
    source->lastState_ = db::DataSetState::Inactive;
    // The controls go blank; a failure here has nowhere to go from a destructor.
    try {
        for (TDataLink* l : std::vector<TDataLink*>(source->links_)) l->ActiveChanged();
        if (source->OnDataChange) source->OnDataChange(source);
    } catch (...) {
    }
}

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) { listener_.source = this; }

// Links may outlive the source. Their back pointers are cleared directly, without ActiveChanged,
// and a link destroyed later then finds no source and does not touch this list.
TDataSource::~TDataSource() {
    MarkDestroying();
    if (dataset_) dataset_->RemoveListener(&listener_);
    for (TDataLink* l : links_) l->source_ = nullptr;
    links_.clear();
}

// A disabled source reports Inactive whatever the dataset is doing, so StateMaybeChanged treats
// disabling as a change of state.
db::DataSetState TDataSource::State() const {
    return dataset_ && enabled_ ? dataset_->State() : db::DataSetState::Inactive;
}

void TDataSource::SetDataSet(db::Dataset* ds) {
    if (ds == dataset_) return;
    // The new dataset is joined before the old one is left: if AddListener throws, the source is
    // still attached to the old dataset with its state intact.
    if (ds) ds->AddListener(&listener_);
    if (dataset_) dataset_->RemoveListener(&listener_);
    dataset_ = ds;
    // Taken over directly, so replacing the dataset does not raise OnStateChange; the links get
    // ActiveChanged instead.
    lastState_ = State();
    // The loop runs over a copy because a control's reaction may attach or detach links, which
    // would invalidate iterators into links_. The other notifiers do the same.
    for (TDataLink* l : std::vector<TDataLink*>(links_)) l->ActiveChanged();
    if (OnDataChange) OnDataChange(this);
}

void TDataSource::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    for (TDataLink* l : std::vector<TDataLink*>(links_)) l->ActiveChanged();
}

// Suspensions nest: after two of them the first call only lowers the count to 1 and the second
// refreshes. A surplus call at 0 does nothing. Events that arrive while suspended are dropped, not
// queued, so one full DataSetChanged makes up for them.
void TDataSource::EnableControls() {
    if (disabled_ > 0 && --disabled_ == 0) DataSetChanged();
}

// Compares with the last state announced, so the other notifiers can call it on each event and the
// links hear EditingChanged only on a real transition. While suspended it returns before touching
// lastState_, and the transition is noticed on resuming.
void TDataSource::StateMaybeChanged() {
    if (disabled_) return;
    db::DataSetState s = State();
    if (s == lastState_) return;
    lastState_ = s;
    for (TDataLink* l : std::vector<TDataLink*>(links_)) l->EditingChanged();
    if (OnStateChange) OnStateChange(this);
}

void TDataSource::DataSetChanged() {
    if (disabled_) return;
    // The state goes first so that links already know whether the record is being edited when they
    // reread the data.
    StateMaybeChanged();
    for (TDataLink* l : std::vector<TDataLink*>(links_)) l->DataSetChanged();
    if (OnDataChange) OnDataChange(this);
}

void TDataSource::FieldChanged(int field) {
    if (disabled_) return;
    StateMaybeChanged();
    for (TDataLink* l : std::vector<TDataLink*>(links_)) l->RecordChanged(field);
    if (OnDataChange) OnDataChange(this);
}

void TDataSource::DataSetScrolled() {
    if (disabled_) return;
    StateMaybeChanged();
    for (TDataLink* l : std::vector<TDataLink*>(links_)) l->DataSetScrolled();
    if (OnDataChange) OnDataChange(this);
}

// Ignores the suspension count: text waiting in a control must reach the record even while the
// display is frozen. The links write first, so an OnUpdateData handler sees the typed values in
// the fields and has the last word. An exception from a link goes on to the dataset.
void TDataSource::UpdateRecord() {
    for (TDataLink* l : std::vector<TDataLink*>(links_)) l->UpdateData();
    if (OnUpdateData) OnUpdateData(this);
}

// ---------------------------------------------------------------- TDBEdit

db::Value TypedValue(const db::Field& f, std::string_view text) {
    // Converts typed text to the field's type. Text fields take it as it is, so an empty entry
    // there is an empty string, while for the other types it means NULL. Types that are neither
    // text nor number, such as dates, are handed on as strings for the field to interpret.
    const db::FieldType k = f.DataType();
    if (k == db::FieldType::String || k == db::FieldType::Text) return db::Value(std::string(text));
    if (text.empty()) return db::Value();
    const bool intero = k == db::FieldType::SmallInt || k == db::FieldType::Integer || k == db::FieldType::BigInt;
    if (!intero && k != db::FieldType::Numeric && k != db::FieldType::Double) return db::Value(std::string(text));
    // Numbers of every kind are parsed as fixed-point amounts. For a whole-number field the raw
    // amount must be a multiple of the scale: 12 passes, while 12.5 leaves a remainder and is
    // refused instead of being rounded.
    const auto v = ParseTypedAmount(text);
    if (!v || (intero && v->Raw() % Currency::Scale != 0))
        throw ConvertError("Valore non valido: " + Trim(std::string(text)));
    // The division is exact, because the remainder was checked above.
    if (intero) return db::Value(static_cast<std::int64_t>(v->Raw() / Currency::Scale));
    return db::Value(*v);
}

// Wires both directions: a data change loads the field's text, and an update request parses the
// text into the field. The latter can throw ConvertError, which DoExit catches but a post started
// elsewhere passes on.
TDBEdit::TDBEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
    link_.OnDataChange = [this] { LoadFromField(); };
    link_.OnUpdateData = [this] {
        if (auto f = link_.Field()) f->SetValue(TypedValue(*f, Text()));
    };
}

TDBEdit::~TDBEdit() { MarkDestroying(); }

void TDBEdit::LoadFromField() {
    loading_ = true;
    // The guard lowers the flag even when reading the field or setting the text throws.
    zel::ScopeGuard reset([this] { loading_ = false; });
    auto f = link_.Field();
    TCustomEdit::SetText(f ? f->AsString() : std::string());
}

void TDBEdit::UserSetText(std::string_view s) {
    // Edit mode is entered before the text is stored, because notifications fired on the way may
    // reload the field and would wipe out the new text. The order of the tests also keeps a
    // read-only edit from putting the dataset into edit mode.
    if (ReadOnly() || !link_.Field() || !link_.Edit()) {
        Changed(Prop::Caption);  // the widget shows the field's text again
        return;
    }
    // The typed text stays in the control and is only marked as modified; the field receives it in
    // UpdateRecord or when the dataset asks for pending data.
    TCustomEdit::SetText(s);
    link_.SetModified();
}

bool TDBEdit::InsertChar(char32_t ch) {
    if (ReadOnly()) return true;
    return TCustomEdit::InsertChar(ch);
}

void TDBEdit::UpdateRecord() {
    // Without a change by the user nothing is written, so merely passing through the control
    // neither reparses the displayed text nor touches the record.
    if (link_.Modified()) link_.UpdateData();
}

// A text that does not convert is reported and the exit still goes on, so the base class finishes
// its focus handling. Other exceptions are not caught here and skip that step.
void TDBEdit::DoExit() {
    try {
        UpdateRecord();
    } catch (const ConvertError& e) {
        ShowMessage(e.what());
    }
    TCustomEdit::DoExit();
}

// ---------------------------------------------------------------- TDBText

TDBText::TDBText(TComponent* AOwner) : TLabel(AOwner) {
    // The label keeps its designed size while texts of different lengths pass through it as the
    // dataset scrolls.
    SetAutoSize(false);
    link_.OnDataChange = [this] {
        auto f = link_.Field();
        SetCaption(f ? f->AsString() : std::string());
    };
}

TDBText::~TDBText() { MarkDestroying(); }

// ---------------------------------------------------------------- TDBCheckBox

TDBCheckBox::TDBCheckBox(TComponent* AOwner) : TCheckBox(AOwner) {
    link_.OnDataChange = [this] {
        auto f = link_.Field();
        loading_ = true;
        // NULL and a missing field both show as unchecked, not as a third state. A Boolean field
        // is read directly; any other type is checked when its text matches ValueChecked.
        bool on = false;
        if (f && !f->IsNull())
            on = f->DataType() == db::FieldType::Boolean ? f->AsBoolean() : SameName(f->AsString(), ValueChecked);
        SetState(on ? cbChecked : cbUnchecked);
        loading_ = false;
    };
}

TDBCheckBox::~TDBCheckBox() { MarkDestroying(); }

void TDBCheckBox::Click() {
    auto f = link_.Field();
    // Editing must be granted before the box toggles, since a reload fired by it would reset the
    // new state. When it is refused, the change notice makes the widget go back to the state held
    // here.
    if (!f || !link_.Edit()) {
        Changed(Prop::Checked);
        return;
    }
    TCheckBox::Click();
    f = link_.Field();
    if (f->DataType() == db::FieldType::Boolean) f->SetValue(db::Value(Checked()));
    else f->SetValue(db::Value(Checked() ? ValueChecked : ValueUnchecked));
}

// ---------------------------------------------------------------- TDBGrid

TDBGrid::TDBGrid(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 320, 120);
    SetTabStop(true);
    SetColor(clWindow);
    link_.grid = this;
}

// The filter given to the dataset shares the alive_ token. Once that is false, a filter left
// behind lets all rows through instead of reading a destroyed grid. The remembered pointer is
// followed only while it equals the dataset still shown, because another one may already be gone.
TDBGrid::~TDBGrid() {
    MarkDestroying();
    *alive_ = false;
    // The filter reads this grid's columns: it goes with the grid.
    if (filtered_ && filtered_ == link_.DataSet()) filtered_->ClearFilter();
}

// The whole text must match, without regard to case: "ROS" does not match "Rossi", but "ros*"
// does. An empty filter matches an empty text alone, which is why ApplyFilters leaves empty ones
// out.
bool TDBGrid::MatchesFilter(std::string_view text, std::string_view filter) {
    const std::string t = zel::UpperCase(text), f = zel::UpperCase(filter);
    // Glob with '*' only, backtracking to the last star.
    std::size_t i = 0, j = 0, stella = std::string::npos, dopo = 0;
    // A mismatch after a star lets that star take one more character and retries. Text "ABAB" with
    // filter "*AB": the first AB uses up the filter with text left, so the star swallows A, then
    // B, and the second AB matches to the end.
    while (i < t.size()) {
        if (j < f.size() && f[j] == '*') {
            stella = j++;
            dopo = i;
        } else if (j < f.size() && f[j] == t[i]) {
            ++i;
            ++j;
        } else if (stella != std::string::npos) {
            j = stella + 1;
            i = ++dopo;
        } else {
            return false;
        }
    }
    while (j < f.size() && f[j] == '*') ++j;
    // The text has run out, so what is left of the filter after trailing stars must be empty: "AB"
    // does not match "ABC".
    return j == f.size();
}

void TDBGrid::SetColumnFiltering(bool v) {
    columnFiltering_ = v;
    // Switching off discards the filter texts as well, so switching on again starts with all rows
    // shown.
    if (!v) {
        for (TColumn& c : columns_) c.Filter.clear();
        ApplyFilters();
    }
    Changed(Prop::Style);
}

// True means that more rows may follow. The first false drops the handler, so later calls return
// at once and FetchAll's loop ends.
bool TDBGrid::FetchMore() {
    if (!OnFetchMore) return false;
    // The handler may replace itself: call a copy.
    const std::function<bool()> f = OnFetchMore;
    if (f()) return true;
    OnFetchMore = nullptr;
    return false;
}

// Sorting, filtering and grouping work on loaded rows only, so those commands call this first. A
// bulk handler is preferred to paging, and since it is taken to have loaded everything, the paging
// handler is dropped after it.
void TDBGrid::FetchAll() {
    if (!OnFetchMore) return;
    if (OnFetchAll) {
        const std::function<void()> f = OnFetchAll;
        f();
        OnFetchMore = nullptr;
        return;
    }
    while (FetchMore()) {
    }
}

bool TDBGrid::UserSetColumnFilter(int col, std::string filter) {
    if (!columnFiltering_ || col < 0 || col >= ColumnCount()) return false;
    // The typed text is discarded before the rows change, because the editor is tied to the
    // current row and column.
    HideEditor(false, false);
    FetchAll();
    // Automatic columns are rebuilt on each request, so a filter stored in one of them would be
    // lost; they are copied before it is set.
    if (columns_.empty()) columns_ = EffectiveColumns();  // the automatic columns become the grid's own
    columns_[static_cast<std::size_t>(col)].Filter = std::move(filter);
    ApplyFilters();
    ColumnsChanged();
    return true;
}

void TDBGrid::ApplyFilters() {
    db::Dataset* ds = link_.Active() ? link_.DataSet() : nullptr;
    // A dataset the source no longer shows may be gone: its filter is left to the
    // token below.
    if (filtered_ && filtered_ != ds) filtered_ = nullptr;
    // Copies of the columns go into the filter, so later changes to columns_ have no effect until
    // this method runs again. Columns whose field the dataset lacks are left out, since they have
    // no text to compare.
    std::vector<std::pair<int, TColumn>> filtri;
    if (ds)
        for (const TColumn& c : columns_)
            if (!c.Filter.empty())
                if (const int i = ds->FindField(c.FieldName); i >= 0) filtri.emplace_back(i, c);
    if (filtri.empty()) {
        // Only a filter set by this grid is removed; one installed on the dataset by other code is
        // left in place.
        if (filtered_) filtered_->ClearFilter();
        filtered_ = nullptr;
        return;
    }
    // A row must satisfy each filtered column. The comparison uses FieldText, so users filter by
    // what they see: formatted numbers and lookup texts, not the stored keys.
    ds->SetFilter([this, vivo = alive_, filtri = std::move(filtri)](const db::Dataset& d) {
        if (!*vivo) return true;
        for (const auto& [i, c] : filtri)
            if (!MatchesFilter(FieldText(d.Fields(i), c), c.Filter)) return false;
        return true;
    });
    filtered_ = ds;
}

void TDBGrid::SetDataSource(TDataSource* s) { link_.SetDataSource(s); }

// The first column of its own makes a grid stop using automatic ones. Those are rebuilt here on
// each call, so references to single automatic columns die at the next call although the vector
// itself stays the same object.
const std::vector<TColumn>& TDBGrid::EffectiveColumns() const {
    if (!columns_.empty()) return columns_;
    autoColumns_.clear();
    if (db::Dataset* ds = link_.DataSet())
        for (const auto& d : ds->GetFieldDefs()) {
            TColumn c;
            c.FieldName = d.name;
            autoColumns_.push_back(std::move(c));
        }
    return autoColumns_;
}

int TDBGrid::ColumnCount() const { return static_cast<int>(EffectiveColumns().size()); }
// A negative index becomes a huge unsigned one, so at() throws for it as well. Changes made to an
// automatic column through this reference last only until the next call that rebuilds them.
TColumn& TDBGrid::Columns(int i) { return const_cast<TColumn&>(EffectiveColumns().at(static_cast<std::size_t>(i))); }
const TColumn& TDBGrid::Columns(int i) const { return EffectiveColumns().at(static_cast<std::size_t>(i)); }

TColumn& TDBGrid::AddColumn(std::string fieldName, std::string title, int width) {
    TColumn c;
    c.FieldName = std::move(fieldName);
    c.Title = std::move(title);
    c.Width = width;
    columns_.push_back(std::move(c));
    ColumnsChanged();
    // The reference is good until the next column is added or removed, since the vector may move
    // its elements.
    return columns_.back();
}

// An index outside the band list counts as shown. That covers -1 for a column without a band, as
// well as an index left over from bands that no longer exist.
bool TDBGrid::BandShown(int band) const {
    return band < 0 || band >= BandCount() || bands_[static_cast<std::size_t>(band)].Visible;
}

bool TDBGrid::ColumnShown(int col) const { return Columns(col).Visible && BandShown(Columns(col).Band); }

TGridBand& TDBGrid::AddBand(std::string caption, bool visible) {
    bands_.push_back(TGridBand{std::move(caption), visible});
    Changed(Prop::Items);
    return bands_.back();
}

void TDBGrid::ClearBands() {
    bands_.clear();
    // Columns are detached as well; otherwise bands added later would take them in by their old
    // index.
    for (TColumn& c : columns_) c.Band = -1;
    ColumnsChanged();
}

void TDBGrid::SetBandVisible(int band, bool visible) {
    TGridBand& b = Bands(band);
    if (b.Visible == visible) return;
    // An open editor was placed from the column layout at the moment it was shown, so it is
    // closed, without storing its text, before that layout changes.
    HideEditor(false, false);
    b.Visible = visible;
    ColumnsChanged();
}

// The name must match exactly, case included. The result -1 stands both for an unknown field and
// for a column outside the bands.
int TDBGrid::BandOf(std::string_view fieldName) const {
    for (int c = 0; c < ColumnCount(); ++c)
        if (Columns(c).FieldName == fieldName) return Columns(c).Band;
    return -1;
}

// Positions count shown columns only. Four shown columns with bands 0, 0, none, 0 give two spans
// of band 0: one at position 0 with two columns, one at position 3 with one.
std::vector<TBandSpan> TDBGrid::BandSpans() const {
    std::vector<TBandSpan> spans;
    if (bands_.empty()) return spans;
    int shown = 0;
    for (int c = 0; c < ColumnCount(); ++c) {
        if (!ColumnShown(c)) continue;
        const int b = Columns(c).Band;
        if (b >= 0 && b < BandCount()) {
            // The span grows only when it ends right before this column. A shown column without a
            // band still advances the position, so it splits the band around it.
            if (!spans.empty() && spans.back().Band == b && spans.back().First + spans.back().Count == shown)
                ++spans.back().Count;
            else spans.push_back(TBandSpan{b, shown, 1});
        }
        ++shown;
    }
    return spans;
}

// Counts the leading run only: with shown columns fixed, fixed, free, fixed the answer is 2.
// Hidden columns do not break the run.
int TDBGrid::FixedColumnCount() const {
    int n = 0;
    for (int c = 0; c < ColumnCount(); ++c) {
        if (!ColumnShown(c)) continue;
        const int b = Columns(c).Band;
        if (b < 0 || b >= BandCount() || !bands_[static_cast<std::size_t>(b)].Fixed) break;
        ++n;
    }
    return n;
}

void TDBGrid::MoveColumn(int from, int to) {
    HideEditor(false, false);
    if (columns_.empty()) columns_ = EffectiveColumns();  // the automatic columns become the grid's own
    int n = static_cast<int>(columns_.size());
    if (from < 0 || from >= n || to < 0 || to >= n) throw std::out_of_range("grid column out of range");
    TColumn c = std::move(columns_[static_cast<std::size_t>(from)]);
    columns_.erase(columns_.begin() + from);
    // The target index refers to the final order. Moving 0 to 2 in A B C D first gives B C D and
    // then B C A D. As the target was below the old size, it is at most the end of the shortened
    // list.
    columns_.insert(columns_.begin() + to, std::move(c));
    ColumnsChanged();
}

std::string TDBGrid::FooterText(int col) const {
    const TColumn& c = Columns(col);
    db::Dataset* ds = link_.Active() ? link_.DataSet() : nullptr;
    if (!ds || c.Summary == skNone || ds->FindField(c.FieldName) < 0) return {};
    // The summary's own mask wins, then the one used by the cells, so a total looks like its
    // column unless told otherwise.
    const std::string& mask = c.SummaryFormat.empty() ? c.DisplayFormat : c.SummaryFormat;
    db::Value v;
    // The handler gets the first chance to supply the value; when it is absent or declines, the
    // dataset computes the summary. A count is formatted as a plain number because it does not
    // depend on the field's type.
    if (!OnGetFooterValue || !OnGetFooterValue(c, v)) {
        if (c.Summary == skCount) {
            auto n = ds->Count(c.FieldName);
            return mask.empty() ? std::to_string(n) : zel::FormatFloat(mask, static_cast<double>(n));
        }
        v = c.Summary == skSum ? ds->Sum(c.FieldName) : c.Summary == skMin ? ds->Min(c.FieldName) : ds->Max(c.FieldName);
    }
    // A NULL summary shows as an empty footer instead of a zero.
    if (v.IsNull()) return {};
    if (const auto* cur = v.GetIf<zel::Currency>()) return zel::FormatCurr(mask.empty() ? "0.####" : mask, *cur);
    if (const auto* i = v.GetIf<std::int64_t>()) return mask.empty() ? std::to_string(*i) : zel::FormatFloat(mask, static_cast<double>(*i));
    if (const auto* d = v.GetIf<double>()) return zel::FormatFloat(mask.empty() ? "0.##########" : mask, *d);
    if (const auto* t = v.GetIf<zel::TDateTime>()) return mask.empty() ? zel::DateToStr(*t) : zel::FormatDateTime(mask, *t);
    if (const auto* str = v.GetIf<std::string>()) return *str;
    return {};
}

// Columns whose text comes from a handler or a running total are refused, because what they show
// is not the field's value. A dataset that is only browsing also needs AutoEdit, without which the
// later call to Edit would fail.
bool TDBGrid::CanEditCell(int col) const {
    if (readOnly_ || !(options_ & dgEditing) || !link_.Active() || !link_.DataSource()) return false;
    if (col < 0 || col >= ColumnCount()) return false;
    const TColumn& c = Columns(col);
    if (c.ReadOnly || c.OnGetText || c.RunningTotal) return false;
    db::Dataset* ds = link_.DataSet();
    return ds->FindField(c.FieldName) >= 0 && (link_.Editing() || link_.DataSource()->AutoEdit());
}

bool TDBGrid::UserEditCell(int row, int col, std::string_view text) {
    if (!CanEditCell(col)) return false;
    SetRow(row);
    if (!link_.Edit()) return false;
    std::string checked(text);
    if (TEditRepositoryItem* item = Columns(col).RepositoryItem) {
        // Validation runs once the dataset is in edit mode, so a refused text leaves the record
        // open for another try. What gets stored is the string that went through Validate, not the
        // original argument.
        if (std::string error = item->Validate(this, checked); !error.empty()) {
            ShowMessage(error);
            return false;
        }
        text = checked;
    }
    db::Dataset* ds = link_.DataSet();
    db::Field f = ds->FieldByName(Columns(col).FieldName);
    try {
        // This fills the record being edited; posting it is left to the caller or the dataset.
        f.SetValue(TypedValue(f, text));
    } catch (const ConvertError& e) {
        ShowMessage(e.what());
        return false;
    }
    Changed(Prop::Data);
    return true;
}

void TDBGrid::ClearColumns() {
    HideEditor(false, false);
    columns_.clear();
    ColumnsChanged();
}

// Settles the text in order of precedence: the column's handler, which sees NULL fields too, then
// empty for NULL, the item's description, the lookup text, the format mask and last the field's
// plain text. Cells, filters, group breaks and best fit all depend on this one result.
std::string TDBGrid::FieldText(const db::Field& f, const TColumn& c) const {
    if (c.OnGetText) return c.OnGetText(f);
    if (f.IsNull()) return {};
    const TEditRepositoryItem* item = c.RepositoryItem;
    if (item && (item->Kind() == ekImageComboBox || item->Kind() == ekRadioGroup || item->Kind() == ekCheckBox))
        return item->DescriptionOf(f.AsString());
    // A lookup column shows its list's text for the key (the key itself while the list has no such row).
    if (item && item->Kind() == ekLookupComboBox && item->ListSource && item->ListSource->DataSet()) {
        const db::Dataset& lista = *item->ListSource->DataSet();
        // The list may name several fields; the cell shows the first, so "Name;City" gives "Name".
        const std::string campo = item->ListField.substr(0, item->ListField.find(';'));
        const int kf = lista.Active() ? lista.FindField(item->KeyField) : -1;
        if (kf >= 0 && lista.FindField(campo) >= 0) {
            // Keys are compared as values, not as texts, and the first matching list row wins. The
            // list is scanned from the start for each cell, so a build costs grid rows times list
            // rows in the worst case.
            const db::Value chiave = f.AsValue();
            for (int r = 1; r <= lista.RecordCount(); ++r)
                if (lista.RowValue(r, kf) == chiave)
                    return lista.ReadRow(r, [&](const db::Dataset& d) { return d.FieldByName(campo).AsString(); });
        }
    }
    // The column's mask goes before the item's. It is applied to numbers and dates only; text and
    // other types fall through to their plain form.
    const std::string& format = !c.DisplayFormat.empty() || !item ? c.DisplayFormat : item->DisplayFormat;
    if (!format.empty()) {
        switch (f.DataType()) {
            case db::FieldType::Numeric: return zel::FormatCurr(format, f.AsCurrency());
            case db::FieldType::Double: case db::FieldType::SmallInt: case db::FieldType::Integer:
            case db::FieldType::BigInt:
                return zel::FormatFloat(format, f.AsFloat());
            case db::FieldType::Date: case db::FieldType::Time: case db::FieldType::Timestamp:
                return zel::FormatDateTime(format, f.AsDateTime());
            default: break;
        }
    }
    return f.AsString();
}

// Rebuilds the cached texts in a single pass over the dataset. rows_ stays in record order even
// when the grid is sorted; order_ maps a shown row to its record and inverse_ maps back, so
// readers of rows_ must go through RecordOfRow.
void TDBGrid::BuildRows() const {
    db::Dataset* ds = link_.Active() ? link_.DataSet() : nullptr;
    if (!ds) {
        rows_.clear();
        rowsValid_ = true;
        return;
    }
    // While a record is edited or inserted keep the last picture: the current
    // row shows the record being edited (CellText).
    if (ds->State() != db::DataSetState::Browse) return;
    const auto& cols = EffectiveColumns();
    std::vector<int> idx;
    // Field positions are resolved once per column. A column whose field does not exist keeps -1
    // and shows empty cells.
    for (const auto& c : cols) idx.push_back(ds->FindField(c.FieldName));
    rows_.clear();
    rows_.reserve(static_cast<std::size_t>(ds->RecordCount()));
    // Grouping columns come first, then the sorted ones, as OrderColumns lists them. A column
    // without a field cannot be a key.
    std::vector<std::pair<int, bool>> chiavi;  // (field, descending)
    for (auto [c, disc] : OrderColumns())
        if (idx[static_cast<std::size_t>(c)] >= 0) chiavi.emplace_back(idx[static_cast<std::size_t>(c)], disc);
    // The sort needs the values after the reading pass is over, so they are collected here.
    // Sorting by the cached texts would put 10 before 9.
    std::vector<std::vector<db::Value>> valori;
    std::vector<std::size_t> progressive;  // running-total columns
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i].RunningTotal && idx[i] >= 0) progressive.push_back(i);
    std::vector<std::vector<zel::Currency>> addendi(progressive.size());
    ForEachRow(*ds, [&](const db::Dataset& d, int) {
        std::vector<std::string> row;
        row.reserve(cols.size());
        for (std::size_t i = 0; i < cols.size(); ++i)
            row.push_back(idx[i] < 0 ? std::string() : FieldText(d.Fields(idx[i]), cols[i]));
        rows_.push_back(std::move(row));
        for (std::size_t k = 0; k < progressive.size(); ++k) {
            const db::Field f = d.Fields(idx[progressive[k]]);
            // NULL adds zero, so the running total repeats on that row instead of breaking off.
            addendi[k].push_back(f.IsNull() ? zel::Currency() : f.AsCurrency());
        }
        if (chiavi.empty()) return;
        std::vector<db::Value> v;
        for (auto [f, disc] : chiavi) v.push_back(d.Fields(f).AsValue());
        valori.push_back(std::move(v));
    });
    // Both maps are emptied even when there is no key, because an empty map is what tells
    // RecordOfRow and RowOfRecord that rows and records coincide.
    order_.clear();
    inverse_.clear();
    if (!chiavi.empty()) {
        order_.resize(rows_.size());
        for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
        // Descending turns the comparison around, not the finished list, so rows with equal keys
        // keep the dataset's order in both directions.
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            for (std::size_t k = 0; k < chiavi.size(); ++k) {
                const int c = ConfrontaValori(valori[static_cast<std::size_t>(a)][k], valori[static_cast<std::size_t>(b)][k]);
                if (c != 0) return chiavi[k].second ? c > 0 : c < 0;
            }
            return false;
        });
        inverse_.resize(order_.size());
        // With order_ {2, 0, 1} this gives {1, 2, 0}: record 2 is shown first, record 0 second and
        // record 1 third.
        for (std::size_t i = 0; i < order_.size(); ++i) inverse_[static_cast<std::size_t>(order_[i])] = static_cast<int>(i);
    }
    if (!progressive.empty()) {
        std::vector<std::size_t> gruppi;
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (cols[i].GroupIndex >= 0) gruppi.push_back(i);
        std::vector<zel::Currency> somma(progressive.size());
        // Totals accumulate in the order shown, so this must follow the sort. Amounts 10, 5, 7 in
        // groups A, A, B give 10, 15, 7, because a change in any grouping column's text starts
        // again from zero.
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            const std::size_t rec = order_.empty() ? r : static_cast<std::size_t>(order_[r]);
            if (r > 0) {
                const std::size_t sopra = order_.empty() ? r - 1 : static_cast<std::size_t>(order_[r - 1]);
                for (std::size_t g : gruppi)
                    if (rows_[rec][g] != rows_[sopra][g]) {
                        std::fill(somma.begin(), somma.end(), zel::Currency());
                        break;
                    }
            }
            for (std::size_t k = 0; k < progressive.size(); ++k) {
                somma[k] += addendi[k][rec];
                const std::string& mask = cols[progressive[k]].DisplayFormat;
                // Replaces the field's own text that the reading pass had put in this cell.
                rows_[rec][progressive[k]] = zel::FormatCurr(mask.empty() ? "0.##" : mask, somma[k]);
            }
        }
    }
    rowsValid_ = true;
}

// Lists the sort keys as column index and descending flag. A grouped column appears once, among
// the groups: its SortOrder still picks the direction, and with none set it ascends.
std::vector<std::pair<int, bool>> TDBGrid::OrderColumns() const {
    const auto& cols = EffectiveColumns();
    std::vector<int> gruppi, ordinate;
    for (int c = 0; c < static_cast<int>(cols.size()); ++c) {
        const TColumn& col = cols[static_cast<std::size_t>(c)];
        if (col.GroupIndex >= 0) gruppi.push_back(c);
        else if (col.SortOrder != soNone) ordinate.push_back(c);
    }
    // Builds a comparison of two column indexes by whichever TColumn member is passed, so groups
    // and sorted columns share it. The stable sorts leave equal indexes in column order.
    auto per = [&](auto membro) {
        return [&cols, membro](int a, int b) {
            return cols[static_cast<std::size_t>(a)].*membro < cols[static_cast<std::size_t>(b)].*membro;
        };
    };
    std::stable_sort(gruppi.begin(), gruppi.end(), per(&TColumn::GroupIndex));
    std::stable_sort(ordinate.begin(), ordinate.end(), per(&TColumn::SortIndex));
    std::vector<std::pair<int, bool>> r;
    for (int c : gruppi) r.emplace_back(c, cols[static_cast<std::size_t>(c)].SortOrder == soDescending);
    for (int c : ordinate) r.emplace_back(c, cols[static_cast<std::size_t>(c)].SortOrder == soDescending);
    return r;
}

void TDBGrid::EnsureOrder() const {
    // Only an ordered grid (its own columns: automatic ones are never ordered) pays
    // for its rows here; the others map rows one to one.
    bool ordinata = false;
    for (const TColumn& c : columns_) ordinata = ordinata || c.GroupIndex >= 0 || c.SortOrder != soNone;
    if (!ordinata) {
        order_.clear();
        inverse_.clear();
        return;
    }
    db::Dataset* ds = link_.Active() ? link_.DataSet() : nullptr;
    // Outside browsing the last order is kept, so rows do not jump while a record is being
    // changed.
    if (!ds || ds->State() != db::DataSetState::Browse) return;
    if (!rowsValid_ || rows_.size() != static_cast<std::size_t>(ds->RecordCount())) BuildRows();
}

// Both numbers start at 0; dataset calls need one more. A row outside the map, such as the extra
// one of an insert, is returned unchanged.
int TDBGrid::RecordOfRow(int row) const {
    EnsureOrder();
    return row >= 0 && static_cast<std::size_t>(row) < order_.size() ? order_[static_cast<std::size_t>(row)] : row;
}

int TDBGrid::RowOfRecord(int rec) const {
    EnsureOrder();
    return rec >= 0 && static_cast<std::size_t>(rec) < inverse_.size() ? inverse_[static_cast<std::size_t>(rec)] : rec;
}

int TDBGrid::RowCount() const {
    db::Dataset* ds = link_.Active() ? link_.DataSet() : nullptr;
    if (!ds) return 0;
    if (ds->State() == db::DataSetState::Browse) return ds->RecordCount();
    if (!rowsValid_) BuildRows();
    const int n = ds->RecordCount() + (ds->State() == db::DataSetState::Insert ? 1 : 0);
    // A record being inserted takes one row beyond the stored ones. The larger count wins, so rows
    // still in the kept picture do not vanish while editing.
    return std::max(static_cast<int>(rows_.size()), n);
}

std::string TDBGrid::CellText(int row, int col) const {
    const auto& cols = EffectiveColumns();
    if (col < 0 || static_cast<std::size_t>(col) >= cols.size()) throw std::out_of_range("grid column out of range");
    db::Dataset* ds = link_.Active() ? link_.DataSet() : nullptr;
    if (!ds) return {};
    // The record being edited is read live, so typed values show before the post; the other rows
    // come from the cached picture.
    if (ds->State() != db::DataSetState::Browse && row == Row()) {
        int i = ds->FindField(cols[static_cast<std::size_t>(col)].FieldName);
        return i < 0 ? std::string() : FieldText(ds->Fields(i), cols[static_cast<std::size_t>(col)]);
    }
    // Rows loaded behind the source's back (without DataSetChanged) still show.
    if (!rowsValid_ || (ds->State() == db::DataSetState::Browse && rows_.size() != static_cast<std::size_t>(ds->RecordCount())))
        BuildRows();
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return {};
    const auto testo = [&](int r, int c) -> const std::string& {
        return rows_[static_cast<std::size_t>(RecordOfRow(r))][static_cast<std::size_t>(c)];
    };
    const TColumn& colonna = cols[static_cast<std::size_t>(col)];
    if (colonna.GroupIndex >= 0 && row > 0 && static_cast<std::size_t>(row) < order_.size()) {
        // The same group as the row above, for this grouping and the ones before it.
        bool uguale = true;
        // A group's text is shown only where the group begins. With City grouped before Street, a
        // row with the same street but another city shows both again, because the outer group
        // changed. Row 0 is excluded above, so the first row shows its groups.
        for (int c = 0; uguale && c < static_cast<int>(cols.size()); ++c) {
            const int g = cols[static_cast<std::size_t>(c)].GroupIndex;
            if (g >= 0 && g <= colonna.GroupIndex) uguale = testo(row, c) == testo(row - 1, c);
        }
        if (uguale) return {};
    }
    return testo(row, col);
}

// Columns the user has hidden stay in the list, so that they can be brought back; those in a
// hidden band do not.
std::vector<int> TDBGrid::ChooserColumns() const {
    std::vector<int> v;
    for (int c = 0; c < ColumnCount(); ++c)
        if (Columns(c).VisibleForCustomization && BandShown(Columns(c).Band)) v.push_back(c);
    return v;
}

// Returns false only for a column closed to customization; asking for the visibility it already
// has counts as success. A bad index throws.
bool TDBGrid::UserSetColumnVisible(int col, bool visible) {
    if (col < 0 || col >= ColumnCount()) throw std::out_of_range("grid column out of range");
    TColumn& c = Columns(col);
    if (!c.VisibleForCustomization) return false;
    if (c.Visible != visible) {
        c.Visible = visible;
        ColumnsChanged();
    }
    return true;
}

// Gives one entry per shown column, so positions match BandSpans, not column indexes. Negative
// widths count as 0.
std::vector<int> TDBGrid::VisibleWidths(int width) const {
    std::vector<int> designed;
    long long total = 0;
    for (int c = 0; c < ColumnCount(); ++c)
        if (ColumnShown(c)) {
            designed.push_back(std::max(0, Columns(c).Width));
            total += designed.back();
        }
    if (!autoWidth_ || width <= 0 || total <= 0) return designed;
    // Cumulative rounding: the widths add up to exactly `width`.
    std::vector<int> fitted;
    long long cum = 0, edge = 0;
    for (int w : designed) {
        cum += w;
        // Each right edge is rounded, not each width. Three columns of width 1 fitted to 100 have
        // edges 33, 67 and 100, hence widths 33, 34 and 33, with no pixel lost.
        const long long next = (cum * width + total / 2) / total;
        fitted.push_back(static_cast<int>(next - edge));
        edge = next;
    }
    return fitted;
}

void TDBGrid::ApplyBestFit() {
    // Room for the cell's padding and the title's sort mark.
    constexpr int margine = 16;
    const int righe = RowCount();
    for (int c = 0; c < ColumnCount(); ++c) {
        // Only the column's own flag is tested, so a column in a hidden band is measured too and
        // fits when its band is shown.
        if (!Columns(c).Visible) continue;
        int w = TextWidth(Font(), Columns(c).TitleCaption());
        // Measures the displayed text of each loaded row, so the cost grows with rows times
        // columns.
        for (int r = 0; r < righe; ++r) w = std::max(w, TextWidth(Font(), CellText(r, c)));
        if (footerVisible_) w = std::max(w, TextWidth(Font(), FooterText(c)));
        Columns(c).Width = w + margine;
    }
    ColumnsChanged();
}

TCellStyle TDBGrid::CellStyle(int row, int col) const {
    TCellStyle s;
    const auto& cols = EffectiveColumns();
    if (col < -1 || col >= static_cast<int>(cols.size())) throw std::out_of_range("grid column out of range");
    db::Dataset* ds = link_.Active() ? link_.DataSet() : nullptr;
    if (!OnGetContentStyle || !ds || row < 0) return s;
    // Column -1 asks for the style of the row as a whole, and the handler then gets a null column.
    const TColumn* c = col < 0 ? nullptr : &cols[static_cast<std::size_t>(col)];
    // Puts paintingRow_ back to -1 on every way out, a throwing handler included, so the row
    // number holds only while the handler runs.
    struct Dipinta {
        int& r;
        ~Dipinta() { r = -1; }
    } dipinta{paintingRow_};
    paintingRow_ = row;
    // The row being edited paints what is typed, not what was last posted.
    if (ds->State() != db::DataSetState::Browse && row == Row()) {
        OnGetContentStyle(*ds, c, s);
        return s;
    }
    if (row >= ds->RecordCount()) return s;
    // ReadRow shows the handler the record without moving the cursor, so painting does not scroll
    // the dataset.
    ds->ReadRow(RecordOfRow(row) + 1, [&](const db::Dataset& d) { OnGetContentStyle(d, c, s); });
    return s;
}

TCellStyle TDBGrid::FooterStyle(int col) const {
    TCellStyle s;
    const auto& cols = EffectiveColumns();
    if (col < 0 || col >= static_cast<int>(cols.size())) throw std::out_of_range("grid column out of range");
    if (OnGetFooterStyle && footerVisible_) OnGetFooterStyle(cols[static_cast<std::size_t>(col)], s);
    return s;
}

// Gives the shown position, not the record number, and -1 without rows. During an insert the index
// equals RecordCount, one past the last stored row.
int TDBGrid::Row() const {
    db::Dataset* ds = link_.Active() ? link_.DataSet() : nullptr;
    // A record being inserted shows as a last row of its own.
    if (ds && ds->State() == db::DataSetState::Insert) return ds->RecordCount();
    if (!ds || ds->IsEmpty()) return -1;
    return RowOfRecord(ds->RecNo() - 1);
}

void TDBGrid::SetRow(int row) {
    db::Dataset* ds = link_.Active() ? link_.DataSet() : nullptr;
    if (!ds || row < 0 || row >= ds->RecordCount()) return;
    // The cursor is moved only for another row, so choosing the current one leaves the dataset and
    // any edit in progress undisturbed.
    if (row != Row()) ds->SetRecNo(RecordOfRow(row) + 1);
}

void TDBGrid::ScrolledRow() {
    int r = Row();
    // Scroll notices that leave the shown row unchanged are ignored, so the cell editor survives
    // them.
    if (r != lastRow_) {
        lastRow_ = r;
        HideEditor(false, false);  // the editor belongs to the row left (a post took its text)
        Changed(Prop::ItemIndex);
    }
}

void TDBGrid::UserCellClick(int row, int col) {
    // The editor's text belongs to the record being left, so it is committed before the cursor
    // moves.
    if (cella_ && (row != Row() || col != cella_->Column())) HideEditor(true, false);
    SetRow(row);
    if (col >= 0 && col < ColumnCount()) {
        if (col != selectedCol_) selectedButton_ = 0;
        selectedCol_ = col;
        if (OnCellClick) OnCellClick(Columns(col));
        // The row is asked again because the move may not have taken place; the editor must not
        // open over another record.
        if (ImmediateEditor && Row() == row) ShowEditor(col);
    }
}

void TDBGrid::UserButtonClick(int row, int col, int button) {
    if (col < 0 || col >= ColumnCount() || button < 0 || button >= static_cast<int>(Columns(col).Buttons.size())) return;
    if (cella_) HideEditor(true, false);
    SetRow(row);
    // When the requested row was not reached the click is dropped, so the handler does not act on
    // the wrong record.
    if (Row() != row) return;
    selectedCol_ = col;
    selectedButton_ = button;
    Changed(Prop::Style);
    if (OnButtonClick) OnButtonClick(this, Columns(col), row, button);
}

// Walks through a cell's buttons before leaving the column. With three buttons in column 1, going
// right from the last enters column 2 at button 0, and going left from there returns to button 2
// of column 1.
void TDBGrid::MoveSelection(bool right) {
    const int n = selectedCol_ >= 0 && selectedCol_ < ColumnCount() ? static_cast<int>(Columns(selectedCol_).Buttons.size()) : 0;
    if (right ? selectedButton_ + 1 < n : selectedButton_ > 0 && n > 0) {
        selectedButton_ += right ? 1 : -1;
        Changed(Prop::Style);
        return;
    }
    const int c = selectedCol_ + (right ? 1 : -1);
    if (c < 0 || c >= ColumnCount()) return;
    const int m = static_cast<int>(Columns(c).Buttons.size());
    selectedButton_ = right || m == 0 ? 0 : m - 1;
    SetSelectedIndex(c);
}

namespace {
// Only popup and lookup items have an editor inside the grid; every other kind is reported as
// ekText, which callers read as having none.
TEditKind TipoCella(const TColumn& c) {
    if (!c.RepositoryItem) return ekText;
    const TEditKind k = c.RepositoryItem->Kind();
    return k == ekPopup || k == ekLookupComboBox ? k : ekText;
}
}  // namespace

TCustomPopupEdit* TDBGrid::CellEditor() const { return cella_ ? &cella_->Editor() : nullptr; }
// The editor objects are kept after hiding, so this also checks that the popup is the one in use.
// The same goes for InplaceLookup.
TGridPopupEdit* TDBGrid::InplaceEditor() const { return cella_ && cella_ == editor_ ? editor_ : nullptr; }
TGridLookupEdit* TDBGrid::InplaceLookup() const { return cella_ && cella_ == lookup_ ? lookup_ : nullptr; }
int TDBGrid::EditorColumn() const { return cella_ ? cella_->Column() : -1; }

bool TDBGrid::ShowEditor(int col, std::string_view typed) {
    // Besides an editable cell and a current row this needs hiding_ to be clear: an event raised
    // while an editor closes must not open the next one halfway through.
    if (hiding_ || col < 0 || col >= ColumnCount() || TipoCella(Columns(col)) == ekText || !CanEditCell(col) || Row() < 0)
        return false;
    if (cella_ && cella_->Column() != col) HideEditor(true, false);
    const TColumn& c = Columns(col);
    TGridCellEdit* e = nullptr;
    if (c.RepositoryItem->Kind() == ekPopup) {
        // Each kind of editor is created once, with the grid as its owner, and bound again for
        // each cell.
        if (!editor_) {
            editor_ = new TGridPopupEdit(this);
            editor_->SetName("InplaceEditor");
            editor_->SetParent(this);
        }
        e = editor_;
    } else {
        if (!lookup_) {
            lookup_ = new TGridLookupEdit(this);
            lookup_->SetName("InplaceLookup");
            lookup_->SetParent(this);
        }
        e = lookup_;
    }
    cella_ = e;
    selectedCol_ = col;
    e->Bind(col, DataSource(), c.FieldName, c.RepositoryItem);
    TCustomPopupEdit& w = e->Editor();
    // Over the cell: titles and indicator first, then the visible columns before it.
    int x = (options_ & dgIndicator) ? 12 : 0;
    for (int i = 0; i < col; ++i)
        if (ColumnShown(i)) x += Columns(i).Width;
    // Titles and bands take 20 pixels each and a row takes 18: with both present, row 3 starts at
    // 20 + 20 + 54 = 94.
    const int y = ((options_ & dgTitles) ? 20 : 0) + (bands_.empty() ? 0 : 20) + Row() * 18;
    w.SetBounds(x, y, c.Width, 18);
    w.SetVisible(true);
    if (w.CanFocus() && ParentForm()) w.SetFocus();
    // The character that opened the editor goes in as user input, so it replaces the bound text
    // and counts as a change.
    if (!typed.empty()) w.UserSetText(typed);
    Changed(Prop::Style);
    return true;
}

// Closing can raise events that lead back here, such as a scroll caused by the commit; hiding_
// makes those calls return, and the guard clears it on every exit. With commit set the editor may
// stay open, so callers cannot assume that it is gone.
void TDBGrid::HideEditor(bool commit, bool refocus) {
    if (!cella_ || hiding_) return;
    hiding_ = true;
    ScopeGuard fine([this] { hiding_ = false; });
    TCustomPopupEdit& w = cella_->Editor();
    if (commit && cella_->Modified()) {
        if (!w.ValidateEdit()) return;  // the message was shown; the text stays to be corrected
        cella_->Commit();  // a popup cell through its field link: OnEditValueChanged decides
        if (w.DroppedDown()) return;  // the check dropped it down: the user goes on there
    }
    if (w.DroppedDown()) w.CloseUp();
    cella_->Reset();
    // Focus is noted before hiding, since an invisible control can no longer tell whether it had
    // it.
    const bool aveva = w.Focused();
    w.SetVisible(false);
    cella_ = nullptr;
    if (aveva && refocus && CanFocus()) SetFocus();
    Changed(Prop::Style);
}

void TDBGrid::KeyPress(char32_t& key) {
    // Control characters and DEL do not start an edit, and nothing is taken over while an editor
    // is open. The key is consumed only when the editor really opens.
    if (key < 0x20 || key == 0x7F || cella_) return;
    if (selectedCol_ < 0 || selectedCol_ >= ColumnCount() || TipoCella(Columns(selectedCol_)) == ekText) return;
    if (ShowEditor(selectedCol_, Utf8Char(key))) key = 0;
}

void TDBGrid::UserTitleClick(int col, bool aggiungi) {
    if (col < 0 || col >= ColumnCount()) return;
    // A title handler replaces the built-in sorting altogether.
    if (OnTitleClick) {
        OnTitleClick(Columns(col));
        return;
    }
    TColumn& c = Columns(col);
    if (!columnSorting_ || !c.Sorting) return;
    FetchAll();
    if (columns_.empty()) columns_ = EffectiveColumns();  // the automatic columns become the grid's own
    TColumn& scelta = columns_[static_cast<std::size_t>(col)];
    // An unsorted column becomes ascending first; further clicks alternate between the two
    // directions.
    const TSortOrder nuovo = scelta.SortOrder == soAscending ? soDescending : soAscending;
    int ultimo = -1;
    for (TColumn& x : columns_) {
        if (&x == &scelta) continue;
        // A plain click clears the other sorted columns but spares the grouped ones, whose
        // SortOrder gives their group's direction.
        if (!aggiungi && x.GroupIndex < 0) {
            x.SortOrder = soNone;
            x.SortIndex = -1;
        } else if (x.SortOrder != soNone) {
            ultimo = std::max(ultimo, x.SortIndex);
        }
    }
    // With A at 0 and B at 1, adding C gives it 2, while adding A again keeps 0 and only turns its
    // direction. This must come before the next line, since it tests the old order.
    if (scelta.SortOrder == soNone || !aggiungi) scelta.SortIndex = ultimo + 1;
    scelta.SortOrder = nuovo;
    ColumnsChanged();
}

void TDBGrid::UserGroupColumn(int col, bool group) {
    if (!columnGrouping_ || col < 0 || col >= ColumnCount()) return;
    if (columns_.empty()) columns_ = EffectiveColumns();
    TColumn& c = columns_[static_cast<std::size_t>(col)];
    if (group == (c.GroupIndex >= 0)) return;
    FetchAll();
    if (group) {
        int ultimo = -1;
        for (const TColumn& x : columns_) ultimo = std::max(ultimo, x.GroupIndex);
        // The new group becomes the innermost one.
        c.GroupIndex = ultimo + 1;
    } else {
        // Closes the gap so the remaining groups stay numbered without holes: removing 1 from 0,
        // 1, 2 leaves 0 and 1. The column's own index is reset only after the loop, which still
        // compares with it.
        for (TColumn& x : columns_)
            if (x.GroupIndex > c.GroupIndex) --x.GroupIndex;
        c.GroupIndex = -1;
    }
    ColumnsChanged();
}

bool TDBGrid::WantsKey(Word key) const {
    return key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT || key == VK_HOME || key == VK_END ||
           key == VK_LEFT || key == VK_RIGHT;
}

// A key that was used is set to 0; the cases that return early leave it for others to handle, such
// as Home and End without Ctrl.
void TDBGrid::KeyDown(Word& key, TShiftState shift) {
    db::Dataset* ds = link_.Active() ? link_.DataSet() : nullptr;
    if (!ds || ds->IsEmpty()) return;
    if (key == VK_SPACE && shift.Empty() && selectedCol_ >= 0 && selectedCol_ < ColumnCount() &&
        !Columns(selectedCol_).Buttons.empty() && Row() >= 0) {
        key = 0;
        const int ultimo = static_cast<int>(Columns(selectedCol_).Buttons.size()) - 1;
        // The remembered button may come from a cell with more buttons, so it is limited to the
        // last one here.
        UserButtonClick(Row(), selectedCol_, std::min(selectedButton_, ultimo));
        return;
    }
    // A page is the rows that fit under a title of 20 pixels: a height of 120 gives 100 / 18 = 5.
    // It is at least 1, so paging moves even in a very low grid.
    const int page = std::max(1, (Height() - 20) / 18);
    const int n = ds->RecordCount();
    // A sorted or grouped grid moves by shown rows through SetRow, because the next record may be
    // displayed somewhere else. Without an order, or during an edit, the dataset's own movements
    // are used.
    if (!OrderColumns().empty() && ds->State() == db::DataSetState::Browse) {
        // Moves follow the rows as shown.
        const int r = Row();
        switch (key) {
            case VK_DOWN: SetRow(std::min(n - 1, r + 1)); break;
            case VK_UP: SetRow(std::max(0, r - 1)); break;
            case VK_NEXT: SetRow(std::min(n - 1, r + page)); break;
            case VK_PRIOR: SetRow(std::max(0, r - page)); break;
            case VK_HOME: if (shift.Contains(ssCtrl)) SetRow(0); else return; break;
            case VK_END: if (shift.Contains(ssCtrl)) SetRow(n - 1); else return; break;
            case VK_LEFT: MoveSelection(false); break;
            case VK_RIGHT: MoveSelection(true); break;
            default: return;
        }
        key = 0;
        return;
    }
    switch (key) {
        case VK_DOWN: if (!ds->Eof() && ds->RecNo() < n) ds->Next(); break;
        case VK_UP: if (ds->RecNo() > 1) ds->Prior(); break;
        case VK_NEXT: ds->SetRecNo(std::min(n, ds->RecNo() + page)); break;
        case VK_PRIOR: ds->SetRecNo(std::max(1, ds->RecNo() - page)); break;
        case VK_HOME: if (shift.Contains(ssCtrl)) ds->First(); else return; break;
        case VK_END: if (shift.Contains(ssCtrl)) ds->Last(); else return; break;
        case VK_LEFT: MoveSelection(false); break;
        case VK_RIGHT: MoveSelection(true); break;
        default: return;
    }
    key = 0;
}

// ---------------------------------------------------------------- lookup combo

TDBLookupComboBox::TDBLookupComboBox(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 145, 21);
    SetTabStop(true);
    SetColor(clWindow);
    // Two links are at work: this one watches the list that offers the choices, the other follows
    // the field that stores the chosen key.
    listLink_.owner = this;
    dataLink_.OnDataChange = [this] { LoadFromField(); };
}

TDBLookupComboBox::~TDBLookupComboBox() { MarkDestroying(); }

void TDBLookupComboBox::SetListSource(TDataSource* s) { listLink_.SetDataSource(s); }

void TDBLookupComboBox::SetListFieldNames(std::string_view names) {
    listFields_.clear();
    // The limit includes the end position, so the last name is read even without a separator after
    // it. Names are trimmed and empty ones skipped: "Name; City;" gives Name and City.
    for (std::size_t a = 0; a <= names.size();) {
        std::size_t b = names.find(';', a);
        if (b == std::string_view::npos) b = names.size();
        std::string f(Trim(names.substr(a, b - a)));
        if (!f.empty()) listFields_.push_back(std::move(f));
        a = b + 1;
    }
    ReloadList();
}

// A negative column becomes a huge index and gets an empty caption. Without a caption of its own a
// column is titled with its field name.
std::string TDBLookupComboBox::ListCaption(int col) const {
    const auto c = static_cast<std::size_t>(col);
    if (c < listCaptions_.size() && !listCaptions_[c].empty()) return listCaptions_[c];
    return c < listFields_.size() ? listFields_[c] : std::string();
}

void TDBLookupComboBox::ReloadList() {
    // Three parallel lists, filled together in one pass: the same index gives key, shown text and
    // column texts. All field names are checked before reading, so an unknown one throws with the
    // lists still empty.
    listKeys_.clear();
    listTexts_.clear();
    listRows_.clear();
    db::Dataset* ds = listLink_.Active() ? listLink_.DataSet() : nullptr;
    if (ds && !keyField_.empty()) {
        int k = ds->FindField(keyField_);
        // Without a list field the key itself is shown.
        int t = ds->FindField(listField_.empty() ? keyField_ : listField_);
        if (k < 0) throw EInvalidOperation("lookup key field " + keyField_ + " not found");
        if (t < 0) throw EInvalidOperation("lookup list field " + listField_ + " not found");
        std::vector<int> cols;
        for (const std::string& f : listFields_) {
            cols.push_back(ds->FindField(f));
            if (cols.back() < 0) throw EInvalidOperation("lookup list field " + f + " not found");
        }
        ForEachRow(*ds, [&](const db::Dataset& d, int r) {
            listKeys_.push_back(d.RowValue(r, k));
            listTexts_.push_back(d.Fields(t).AsString());
            std::vector<std::string> row;
            for (int c : cols) row.push_back(d.Fields(c).AsString());
            listRows_.push_back(std::move(row));
        });
    }
    Changed(Prop::Items);
    // The key has not changed, but the new list may have a text for it, or no longer have one.
    LoadFromField();
}

void TDBLookupComboBox::LoadFromField() {
    // A combo bound to a source without a readable field falls back to NULL, while one with no
    // source keeps the key it was given.
    if (auto f = dataLink_.Field()) keyValue_ = f->AsValue();
    else if (dataLink_.DataSource()) keyValue_ = db::Value{};
    int i = ItemIndex();
    TWinControl::SetText(i >= 0 ? listTexts_[static_cast<std::size_t>(i)] : std::string());
    Changed(Prop::ItemIndex);
}

// NULL selects nothing, even if the list has a row with a NULL key. With duplicate keys the first
// row is taken.
int TDBLookupComboBox::ItemIndex() const {
    if (keyValue_.IsNull()) return -1;
    for (std::size_t i = 0; i < listKeys_.size(); ++i)
        if (listKeys_[i] == keyValue_) return static_cast<int>(i);
    return -1;
}

void TDBLookupComboBox::SetKeyValue(const db::Value& v) {
    keyValue_ = v;
    // The field is written only when the dataset is already in edit mode; starting the edit is
    // left to UserSelect. A key that is not in the list is accepted and shows as empty text.
    if (dataLink_.Editing())
        if (auto f = dataLink_.Field()) f->SetValue(v);
    int i = ItemIndex();
    TWinControl::SetText(i >= 0 ? listTexts_[static_cast<std::size_t>(i)] : std::string());
    Changed(Prop::ItemIndex);
}

void TDBLookupComboBox::UserSelect(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= listKeys_.size()) return;
    // A combo without a data source skips this check and just keeps the key. For a bound one, edit
    // mode is entered before the new key is set, since a reload on the way would put the old one
    // back.
    if (dataLink_.DataSource() && (!dataLink_.Field() || !dataLink_.Edit())) {
        Changed(Prop::ItemIndex);  // the field cannot change: the widget goes back
        return;
    }
    if (listKeys_[static_cast<std::size_t>(index)] == keyValue_) return;
    SetKeyValue(listKeys_[static_cast<std::size_t>(index)]);
    // Raised for a choice by the user only; SetKeyValue called from code does not get here.
    if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------- tree list

int TTreeListNode::Level() const {
    // The hidden root counts as -1, which puts the nodes directly below it at level 0.
    int n = -1;
    for (const TTreeListNode* p = parent_; p; p = p->parent_) ++n;
    return n;
}

const std::string& TTreeListNode::Text(int col) const {
    // Static because the method returns a reference: a missing column needs a string that outlives
    // the call.
    static const std::string empty;
    return col >= 0 && static_cast<std::size_t>(col) < Texts.size() ? Texts[static_cast<std::size_t>(col)] : empty;
}

TTreeList::TTreeList(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 250, 150);
    SetTabStop(true);
    SetColor(clWindow);
    root_.Expanded = true;
}

TTreeList::~TTreeList() { MarkDestroying(); }

TTreeListNode* TTreeList::Add(TTreeListNode* parent, std::vector<std::string> texts, std::intptr_t data) {
    if (!parent) parent = &root_;
    auto n = std::make_unique<TTreeListNode>();
    n->Texts = std::move(texts);
    n->Data = data;
    n->parent_ = parent;
    parent->children_.push_back(std::move(n));
    Changed(Prop::Items);
    // Nodes live on the heap and only their owning pointers move when the list grows, so the
    // returned address stays good until the node or an ancestor is deleted or the tree is cleared.
    return parent->children_.back().get();
}

void TTreeList::Delete(TTreeListNode* node) {
    if (!node || node == &root_) return;
    // Walks up from the focused node to see whether it lies in the subtree to be removed. The
    // focus is released first, while the old node still exists for the OnFocusedNodeChanged
    // handler.
    for (TTreeListNode* p = focused_; p; p = p->parent_)
        if (p == node) {
            SetFocusedNode(nullptr);
            break;
        }
    auto& sib = node->parent_->children_;
    std::erase_if(sib, [node](const std::unique_ptr<TTreeListNode>& n) { return n.get() == node; });
    Changed(Prop::Items);
}

void TTreeList::Clear() {
    // Done before the nodes go, so the handler receives a previous node that is still alive.
    SetFocusedNode(nullptr);
    root_.children_.clear();
    Changed(Prop::Items);
}

int TTreeList::Count() const {
    int n = 0;
    std::function<void(const TTreeListNode&)> walk = [&](const TTreeListNode& x) {
        for (const auto& c : x.children_) {
            ++n;
            walk(*c);
        }
    };
    walk(root_);
    return n;
}

void TTreeList::SetFocusedNode(TTreeListNode* n) {
    if (n == focused_) return;
    TTreeListNode* prev = focused_;
    focused_ = n;
    // Opens the ancestors so that the focused node can be seen. The flags are set directly, so
    // OnExpanding cannot refuse and OnExpanded is not raised.
    for (TTreeListNode* p = n ? n->parent_ : nullptr; p && p != &root_; p = p->parent_) p->Expanded = true;
    Changed(Prop::ItemIndex);
    if (OnFocusedNodeChanged) OnFocusedNodeChanged(this, prev, n);
}

void TTreeList::SetExpanded(TTreeListNode* n, bool v) {
    if (!n || n->Expanded == v) return;
    if (v && OnExpanding) {
        bool allow = true;
        // The handler runs before the flag changes: it can veto the opening or still add children
        // to the node.
        OnExpanding(this, n, allow);
        if (!allow) {
            Changed(Prop::Items);  // a view that opened the row closes it again
            return;
        }
    }
    n->Expanded = v;
    Changed(Prop::Items);
    if (v && OnExpanded) OnExpanded(this, n);
    if (!v && OnCollapsed) OnCollapsed(this, n);
}

void TTreeList::ButtonClick(TTreeListNode* n, int column, int button) {
    if (!n || column < 0 || static_cast<std::size_t>(column) >= columns_.size() || !n->ShowButtons) return;
    if (button < 0 || static_cast<std::size_t>(button) >= columns_[static_cast<std::size_t>(column)].Buttons.size()) return;
    // The node takes the focus first, so the handler finds it as the focused one.
    SetFocusedNode(n);
    if (OnButtonClick) OnButtonClick(this, n, column, button);
}

void TTreeList::FullExpand() {
    // Sets the flags directly, without the expanding events, so children that a handler would add
    // on opening are not requested.
    ForEach([](TTreeListNode& n) { n.Expanded = true; });
    Changed(Prop::Items);
}

// Visits a node before its children, which are read afterwards, so the callback may add children
// to the node it gets. It must not add or delete siblings, as their list is being walked.
void TTreeList::ForEach(const std::function<void(TTreeListNode&)>& f) {
    std::function<void(TTreeListNode&)> walk = [&](TTreeListNode& x) {
        for (auto& c : x.children_) {
            f(*c);
            walk(*c);
        }
    };
    walk(root_);
}

// Lists the nodes from top to bottom as displayed, entering only expanded ones; KeyDown takes its
// neighbours from this order.
std::vector<TTreeListNode*> TTreeList::VisibleNodes() {
    std::vector<TTreeListNode*> out;
    std::function<void(TTreeListNode&)> walk = [&](TTreeListNode& x) {
        for (auto& c : x.children_) {
            out.push_back(c.get());
            if (c->Expanded) walk(*c);
        }
    };
    walk(root_);
    return out;
}

bool TTreeList::WantsKey(Word key) const {
    return key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT || key == VK_HOME || key == VK_END;
}

void TTreeList::KeyDown(Word& key, TShiftState) {
    auto vis = VisibleNodes();
    if (vis.empty()) return;
    // A focused node inside a collapsed branch is not found, just like no focus at all; Up and
    // Down then go to the first visible node. At either end they stay where they are.
    auto it = std::find(vis.begin(), vis.end(), focused_);
    switch (key) {
        case VK_DOWN:
            SetFocusedNode(it == vis.end() ? vis.front() : (it + 1 == vis.end() ? *it : *(it + 1)));
            break;
        case VK_UP:
            SetFocusedNode(it == vis.end() ? vis.front() : (it == vis.begin() ? *it : *(it - 1)));
            break;
        case VK_HOME: SetFocusedNode(vis.front()); break;
        case VK_END: SetFocusedNode(vis.back()); break;
        case VK_RIGHT: if (focused_) SetExpanded(focused_, true); break;
        case VK_LEFT:
            // Left first closes an open node and on the next press moves to its parent. A node
            // flagged as expanded but without children goes straight to the parent.
            if (focused_ && focused_->Expanded && focused_->Count()) SetExpanded(focused_, false);
            else if (focused_ && focused_->parent_ != &root_) SetFocusedNode(focused_->parent_);
            break;
        default: return;
    }
    key = 0;
}

// Builds the whole tree from key and parent key and returns how many loops had to be broken. Field
// names are checked and rows read before the old tree is cleared, so an exception there leaves it
// untouched.
int TTreeList::LoadFromDataset(db::Dataset& ds, std::string_view keyField, std::string_view parentField,
                               const std::vector<std::string>& textFields) {
    int k = ds.FindField(keyField), p = ds.FindField(parentField);
    if (k < 0) throw EInvalidOperation("tree key field " + std::string(keyField) + " not found");
    if (p < 0) throw EInvalidOperation("tree parent field " + std::string(parentField) + " not found");
    std::vector<int> t;
    for (const auto& f : textFields) {
        int i = ds.FindField(f);
        if (i < 0) throw EInvalidOperation("tree field " + f + " not found");
        t.push_back(i);
    }
    struct Row {
        std::unique_ptr<TTreeListNode> node;
        db::Value parent;
    };
    std::vector<Row> rows;
    ForEachRow(ds, [&](const db::Dataset& d, int r) {
        auto n = std::make_unique<TTreeListNode>();
        n->Key = d.RowValue(r, k);
        for (int i : t) n->Texts.push_back(d.Fields(i).AsString());
        rows.push_back({std::move(n), d.RowValue(r, p)});
    });
    Clear();
    // Index by key; the first row with a key wins.
    std::vector<std::size_t> byKeyOrder;
    // A NULL parent and a parent key that no row has both give -1, which places the row at the
    // top. The search is linear, so linking costs up to the square of the row count.
    auto find = [&](const db::Value& key) -> std::ptrdiff_t {
        if (key.IsNull()) return -1;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].node->Key == key) return static_cast<std::ptrdiff_t>(i);
        return -1;
    };
    std::vector<std::ptrdiff_t> parentOf(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) parentOf[i] = find(rows[i].parent);
    // A row whose chain of parents comes back to itself goes to the top, which breaks the loop.
    int cycles = 0;
    // With A under B, B under A and C under A, the walk from A returns to A, so A moves to the top
    // and one loop is counted. B then ends at A, and C stays below A. A row that names itself as
    // parent is caught at the first step.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::set<std::ptrdiff_t> seen{static_cast<std::ptrdiff_t>(i)};
        for (std::ptrdiff_t q = parentOf[i]; q >= 0; q = parentOf[static_cast<std::size_t>(q)]) {
            if (q == static_cast<std::ptrdiff_t>(i)) {
                parentOf[i] = -1;
                ++cycles;
                break;
            }
            // Stops a walk that runs into a loop its starting row is not part of, which would
            // otherwise go round forever. That row keeps its parent; the loop is broken when one
            // of its own members is reached.
            if (!seen.insert(q).second) break;
        }
    }
    // Plain pointers are taken before ownership moves into the tree, because a parent may come
    // earlier in the rows and its entry is then already empty.
    std::vector<TTreeListNode*> raw(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) raw[i] = rows[i].node.get();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TTreeListNode* parent = parentOf[i] < 0 ? &root_ : raw[static_cast<std::size_t>(parentOf[i])];
        rows[i].node->parent_ = parent;
        // Siblings keep the dataset's order. Loops must be gone by now: nodes owning each other in
        // a circle would not be reachable from the root.
        parent->children_.push_back(std::move(rows[i].node));
    }
    Changed(Prop::Items);
    return cycles;
}

}  // namespace zel::ui
