/*
 * Keeps a table in memory with a cursor, an edit buffer, a filter, master-detail links and a log
 * of changes that can be written back as SQL. rows_ holds the stored rows and view_ the ascending
 * indexes of those that pass the filter and the master key; cur_ is a position in view_, not in
 * rows_. Edit and Insert work on buf_, and Post moves it into rows_, so Cancel has only the buffer
 * to drop. Field reads go through ActiveValues, which chooses between a row under evaluation, the
 * buffer and the cursor's row. Cursor moves and changes are passed on to listeners and to detail
 * datasets. ApplyUpdates turns the log into statements for the caller's executor and settles the
 * log once the writes are through.
 */
#include "platform/db/Identifier.h"
#include "platform/db/Dataset.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/db/internal/dataset_convert.h"

namespace zel::db {
namespace cv = internal;

namespace {

DbError Usage(const std::string& message) { return DbError(ErrorCategory::Usage, message); }

// Changes a to z and nothing else. The bytes of multi-byte UTF-8 characters lie outside that
// range, so they pass through whole. FindField folds its argument by the same rule, and the two
// must agree.
std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// A static object, so that AsValue can return a reference even when there is no row to refer to.
const Value& NullValue() {
    static const Value null;
    return null;
}

}  // namespace

// An inner quote is doubled, as SQL asks: a"b becomes "a""b".
std::string QuoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// ------------------------------------------------------------------ Field

const std::string& Field::FieldName() const { return ds_->defs_[index_].name; }
FieldType Field::DataType() const { return ds_->defs_[index_].type; }
int Field::Size() const { return ds_->defs_[index_].size; }
int Field::Scale() const { return ds_->defs_[index_].scale; }
bool Field::Required() const { return ds_->defs_[index_].required; }

// Returns a reference into the active row or the buffer, so it lasts only until that storage
// changes. Without a current row the field reads as NULL instead of failing.
const Value& Field::AsValue() const {
    auto* vals = ds_->ActiveValues();
    return vals ? (*vals)[index_] : NullValue();
}

bool Field::IsNull() const { return AsValue().IsNull(); }

int Field::AsInteger() const {
    auto n = cv::ToInt64(AsValue(), FieldName());
    // Checked on the 64-bit value before narrowing, as the cast would silently change a number
    // such as 3000000000.
    if (n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min())
        throw DbError(ErrorCategory::Data, fmt::format("{}: {} is out of the integer range", FieldName(), n));
    return static_cast<int>(n);
}

std::int64_t Field::AsLargeInt() const { return cv::ToInt64(AsValue(), FieldName()); }

std::string Field::AsString() const {
    const auto& v = AsValue();
    // Date and time values need the field's type to be written as text, which the general ToText
    // is not given.
    if (auto t = v.GetIf<TDateTime>()) return cv::DateTimeText(*t, DataType());
    return cv::ToText(v);
}

Currency Field::AsCurrency() const { return cv::ToCurrency(AsValue(), FieldName()); }
double Field::AsFloat() const { return cv::ToDouble(AsValue(), FieldName()); }
TDateTime Field::AsDateTime() const { return cv::ToDateTime(AsValue(), FieldName()); }
bool Field::AsBoolean() const { return cv::ToBool(AsValue(), FieldName()); }
Bytes Field::AsBytes() const { return cv::ToBytes(AsValue(), FieldName()); }

Value Field::OldValue() const {
    const auto* row = ds_->CurrentRow();
    // A record being inserted has no old value. In edit mode the stored row still holds the value
    // from before the edit, because changes sit in buf_. With the change log on, original goes
    // back further, to the value before the first logged change.
    if (!row || ds_->state_ == DataSetState::Insert) return Value{};
    return row->original ? (*row->original)[index_] : row->values[index_];
}

void Field::SetValue(Value v) { ds_->SetFieldValue(index_, std::move(v)); }

void Field::SetOnChange(std::function<void(Field)> handler) { ds_->onChange_[index_] = std::move(handler); }

// ------------------------------------------------------------------ Dataset: life

Dataset::Dataset(FieldDefs defs) : defs_(std::move(defs)), state_(DataSetState::Browse) {
    // upperNames_ runs parallel to defs_: FindField searches the one and returns an index into the
    // other.
    upperNames_.reserve(defs_.size());
    for (const auto& d : defs_) {
        if (d.name.empty()) throw Usage("a dataset field needs a name");
        // The upper limit of 4 holds for Numeric fields alone; a negative scale is refused for
        // every type.
        if (d.scale < 0 || (d.type == FieldType::Numeric && d.scale > 4))
            throw Usage(fmt::format("field '{}': scale {} is outside 0..4", d.name, d.scale));
    }
    // Equal names (the two ID columns of a join) become ID, ID_1, ID_2 ... as the
    // old datasets named them.
    for (auto& d : defs_) {
        auto up = UpperAscii(d.name);
        const std::string base = d.name;
        // The suffix is put on the original name each time, so a third ID tries ID and ID_1, finds
        // both taken, and becomes ID_2 rather than ID_1_2. The test uses upper-case names, so "id"
        // after "ID" becomes "id_1".
        for (int k = 1; std::find(upperNames_.begin(), upperNames_.end(), up) != upperNames_.end(); ++k) {
            d.name = fmt::format("{}_{}", base, k);
            up = UpperAscii(d.name);
        }
        upperNames_.push_back(std::move(up));
    }
    // One slot per field, because SetFieldValue and SetOnChange index it by field number without
    // growing it.
    onChange_.resize(defs_.size());
}

Dataset::Dataset(Dataset&& o) noexcept { MoveFrom(o); }

// Links to a former master and former details are cut first, then those of the source are taken
// over. The listeners are not moved: those of this dataset stay attached and are told of the new
// contents.
Dataset& Dataset::operator=(Dataset&& o) {
    if (this != &o) {
        Unlink();
        MoveFrom(o);
        // New contents for whoever shows this dataset (a query run again).
        NotifyState();
        NotifyScrolled();
        NotifyData(-1);
    }
    return *this;
}

// Leaves the source Inactive, with its cursor at 0 and no links, so that its destructor touches
// nothing that now belongs here. Its listeners stay with it.
void Dataset::MoveFrom(Dataset& o) noexcept {
    BeforeInsert = std::move(o.BeforeInsert);
    AfterInsert = std::move(o.AfterInsert);
    OnNewRecord = std::move(o.OnNewRecord);
    BeforeEdit = std::move(o.BeforeEdit);
    AfterEdit = std::move(o.AfterEdit);
    BeforePost = std::move(o.BeforePost);
    AfterPost = std::move(o.AfterPost);
    BeforeCancel = std::move(o.BeforeCancel);
    AfterCancel = std::move(o.AfterCancel);
    BeforeDelete = std::move(o.BeforeDelete);
    AfterDelete = std::move(o.AfterDelete);
    BeforeScroll = std::move(o.BeforeScroll);
    AfterScroll = std::move(o.AfterScroll);
    defs_ = std::move(o.defs_);
    upperNames_ = std::move(o.upperNames_);
    onChange_ = std::move(o.onChange_);
    rows_ = std::move(o.rows_);
    view_ = std::move(o.view_);
    deleted_ = std::move(o.deleted_);
    cur_ = std::exchange(o.cur_, 0);
    bof_ = std::exchange(o.bof_, true);
    eof_ = std::exchange(o.eof_, false);
    state_ = std::exchange(o.state_, DataSetState::Inactive);
    buf_ = std::move(o.buf_);
    appending_ = o.appending_;
    insertAt_ = o.insertAt_;
    modified_ = std::exchange(o.modified_, false);
    logChanges_ = o.logChanges_;
    // The pointer refers to a row being read at this moment, which is not a state to carry over to
    // a new place.
    evalRow_ = nullptr;
    filter_ = std::move(o.filter_);
    master_ = std::exchange(o.master_, nullptr);
    masterFields_ = std::move(o.masterFields_);
    detailFields_ = std::move(o.detailFields_);
    masterKey_ = std::move(o.masterKey_);
    details_ = std::move(o.details_);
    // The list must be empty, or Unlink in the source's destructor would clear master_ in details
    // that now follow this dataset.
    o.details_.clear();
    // The master and the details point at the new place.
    if (master_) std::replace(master_->details_.begin(), master_->details_.end(), &o, this);
    for (auto* d : details_) d->master_ = this;
}

Dataset::~Dataset() {
    // Cuts the links in both directions, so neither the master nor a detail keeps a pointer to the
    // dying dataset.
    Unlink();
    // The list is moved to a local first. A listener that calls RemoveListener from
    // DatasetDestroyed then finds an empty member list and cannot disturb this loop. Slots can be
    // null if the dataset dies during a notification.
    auto listeners = std::move(listeners_);
    listeners_.clear();
    for (auto* l : listeners)
        if (l) l->DatasetDestroyed(*this);
}

// ------------------------------------------------------------------ listeners

void Dataset::AddListener(IDatasetListener* listener) {
    if (!listener) throw Usage("AddListener needs a listener");
    // Adding a listener twice has no effect, so one RemoveListener is enough to take it off.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void Dataset::RemoveListener(IDatasetListener* listener) noexcept {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return;
    // While notifying, the slot is only emptied so the loop's positions hold.
    if (notifying_ > 0) *it = nullptr;
    else listeners_.erase(it);
}

template <class F>
void Dataset::Notify(F&& call) {
    if (listeners_.empty()) return;
    // Counts nested notifications, since a listener may cause another change. Emptied slots are
    // removed when the outermost one ends, and because a destructor does it, also when a listener
    // throws.
    struct Depth {
        Dataset& ds;
        explicit Depth(Dataset& d) : ds(d) { ++ds.notifying_; }
        ~Depth() {
            if (--ds.notifying_ == 0) std::erase(ds.listeners_, nullptr);
        }
    } depth{*this};
    // Those added meanwhile wait for the next change.
    const std::size_t n = listeners_.size();
    // Goes by index, not by iterator: a listener that adds another may make the vector reallocate.
    // A slot emptied during the loop is skipped.
    for (std::size_t i = 0; i < n; ++i)
        if (IDatasetListener* l = listeners_[i]) call(*l);
}

void Dataset::NotifyScrolled() { Notify([this](IDatasetListener& l) { l.DatasetScrolled(*this); }); }
void Dataset::NotifyState() { Notify([this](IDatasetListener& l) { l.DatasetStateChanged(*this); }); }
// A field index reports one changed field; callers pass -1 when rows or the whole contents
// changed.
void Dataset::NotifyData(int field) { Notify([this, field](IDatasetListener& l) { l.DatasetDataChanged(*this, field); }); }

void Dataset::Unlink() noexcept {
    if (master_) {
        auto& d = master_->details_;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
        master_ = nullptr;
    }
    // The details lose their master but keep the rows they show, as their views are not rebuilt
    // here. On a later rebuild Passes no longer applies a master key to them.
    for (auto* d : details_) d->master_ = nullptr;
    details_.clear();
}

// ------------------------------------------------------------------ structure

int Dataset::FindField(std::string_view name) const {
    // Compares with the stored upper-case names and folds the argument character by character, so
    // no temporary string is needed. Names were made unique by the constructor, so the first hit
    // is the sole one. Returns -1 when nothing matches.
    for (std::size_t i = 0; i < upperNames_.size(); ++i) {
        const auto& up = upperNames_[i];
        if (up.size() != name.size()) continue;
        std::size_t k = 0;
        while (k < name.size() && up[k] == ((name[k] >= 'a' && name[k] <= 'z') ? name[k] - 32 : name[k])) ++k;
        if (k == name.size()) return static_cast<int>(i);
    }
    return -1;
}

Field Dataset::FieldByName(std::string_view name) {
    int i = FindField(name);
    if (i < 0) throw Usage(fmt::format("Field '{}' not found", name));
    return Field(this, i);
}

const Field Dataset::FieldByName(std::string_view name) const { return const_cast<Dataset*>(this)->FieldByName(name); }

Field Dataset::Fields(int index) {
    if (index < 0 || index >= FieldCount()) throw Usage(fmt::format("field index {} out of range", index));
    return Field(this, index);
}

const Field Dataset::Fields(int index) const { return const_cast<Dataset*>(this)->Fields(index); }

// Splits a list such as "ID; NAME" into field indexes, in the order given. An empty list or a
// trailing semicolon yields an empty name, which no field has, so it throws. The result therefore
// holds at least one index, and a key built from it is never empty.
std::vector<int> Dataset::ParseFields(std::string_view fields) const {
    std::vector<int> out;
    while (true) {
        auto p = fields.find(';');
        auto name = fields.substr(0, p);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        int i = FindField(name);
        if (i < 0) throw Usage(fmt::format("Field '{}' not found", name));
        out.push_back(i);
        if (p == std::string_view::npos) break;
        fields.remove_prefix(p + 1);
    }
    return out;
}

// ------------------------------------------------------------------ filling

void Dataset::LoadRow(std::vector<Value> values) {
    if (state_ == DataSetState::Inactive) throw Usage("dataset has no fields");
    CheckNotReading();
    // The row must match the fields one to one, since values are found by field index everywhere
    // else.
    if (values.size() != defs_.size())
        throw Usage(fmt::format("row of {} values for a dataset of {} fields", values.size(), defs_.size()));
    // Values already in the field's own type skip the conversion. The rest are coerced now,
    // because Sum and Compare rely on stored values having the field's type.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!cv::IsCanonical(values[i], defs_[i].type))
            values[i] = cv::Coerce(std::move(values[i]), defs_[i].type, defs_[i].scale, defs_[i].name);
    rows_.push_back(Row{std::move(values), nullptr, UpdateStatus::Unmodified});
    bool wasEmpty = view_.empty();
    // The new row has the highest index, so adding it at the end keeps view_ ascending.
    if (Passes(rows_.size() - 1)) view_.push_back(rows_.size() - 1);
    // The cursor is set when the first visible row arrives. Later rows leave it alone, so a
    // dataset being filled stays on its first row.
    const bool first = wasEmpty && !view_.empty();
    if (first) {
        cur_ = 0;
        bof_ = true;
        eof_ = false;
    }
    NotifyData(-1);
    if (first) {
        NotifyScrolled();
        NotifyDetails();
    }
}

void Dataset::EmptyDataSet() {
    CheckNotReading();
    // The buffer is dropped, not posted, because the row it belongs to is about to go.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) Cancel();
    rows_.clear();
    view_.clear();
    // The log is emptied too: the removed rows do not count as deletions, and ApplyUpdates will
    // send nothing for them. The filter and the master link stay in force.
    deleted_.clear();
    cur_ = 0;
    bof_ = true;
    eof_ = false;
    NotifyScrolled();
    NotifyData(-1);
    NotifyDetails();
}

// ------------------------------------------------------------------ reading

const Dataset::Row* Dataset::CurrentRow() const { return cur_ < view_.size() ? &rows_[view_[cur_]] : nullptr; }

// The order of the tests matters. A row under evaluation comes first, so a filter reads the row it
// is asked about even during an edit; next comes the edit buffer, then the cursor's row. Returns
// null when no row is visible.
const std::vector<Value>* Dataset::ActiveValues() const {
    if (evalRow_) return evalRow_;
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return &buf_;
    const Row* r = CurrentRow();
    return r ? &r->values : nullptr;
}

// Makes fields read another row without moving the cursor or firing events. Record numbers start
// at 1, so record 1 is view_[0]. The pointer in force before is kept in saved_.
Dataset::RowScope::RowScope(const Dataset& ds, int recNo) : ds_(ds), saved_(ds.evalRow_) {
    if (recNo < 1 || recNo > ds.RecordCount())
        throw Usage(fmt::format("record number {} out of range 1..{}", recNo, ds.RecordCount()));
    ds.evalRow_ = &ds.rows_[ds.view_[static_cast<std::size_t>(recNo - 1)]].values;
}

// Reads the stored row directly, past both evalRow_ and buf_. For a record being edited it gives
// the value from before the edit.
const Value& Dataset::RowValue(int recNo, int field) const {
    if (field < 0 || field >= FieldCount()) throw Usage(fmt::format("field index {} out of range", field));
    if (recNo < 1 || recNo > RecordCount())
        throw Usage(fmt::format("record number {} out of range 1..{}", recNo, RecordCount()));
    return rows_[view_[static_cast<std::size_t>(recNo - 1)]].values[static_cast<std::size_t>(field)];
}

const Value& Dataset::RowValue(int recNo, std::string_view field) const {
    int f = FindField(field);
    if (f < 0) throw Usage(fmt::format("Field '{}' not found", field));
    return RowValue(recNo, f);
}

// ------------------------------------------------------------------ cursor

void Dataset::CheckNotReading() const {
    // evalRow_ points at values inside the dataset, and adding or removing rows could leave it
    // dangling. Methods that change rows, the cursor or the state therefore call this first.
    if (evalRow_) throw Usage("the dataset cannot change while a filter or ReadRow reads its rows");
}

// Posts a pending record, so moving the cursor or setting a filter saves it as a side effect. If
// Post throws, say for an empty required field, the caller's operation stops before it has begun.
void Dataset::CheckBrowseMode() {
    if (state_ == DataSetState::Inactive) throw Usage("dataset is not open");
    CheckNotReading();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) Post();
}

void Dataset::MoveTo(std::size_t pos, bool bof, bool eof) {
    // Fired while cur_ still has the old position, so a handler sees the row being left;
    // AfterScroll sees the new one.
    Fire(BeforeScroll);
    cur_ = pos;
    bof_ = bof;
    eof_ = eof;
    Fire(AfterScroll);
    NotifyScrolled();
    // Details come last, when the new row is in place, as they read their key from it.
    NotifyDetails();
}

void Dataset::First() {
    CheckBrowseMode();
    MoveTo(0, true, false);
}

void Dataset::Last() {
    CheckBrowseMode();
    MoveTo(view_.empty() ? 0 : view_.size() - 1, false, true);
}

// On the last row the cursor stays put and only eof_ is set, without scroll events. With two rows,
// the first call moves to position 1 and the second sets eof_, so a loop until Eof visits both
// rows once.
void Dataset::Next() {
    CheckBrowseMode();
    if (cur_ + 1 < view_.size()) MoveTo(cur_ + 1, false, false);
    else eof_ = true;
}

void Dataset::Prior() {
    CheckBrowseMode();
    // The second test covers an empty view. Before the first row just bof_ is set, as Next does
    // with eof_ at the other end.
    if (cur_ > 0 && cur_ < view_.size()) MoveTo(cur_ - 1, false, false);
    else bof_ = true;
}

// Returns 0 for a record still being inserted, which has no place in the view yet, and for an
// empty view.
int Dataset::RecNo() const {
    if (state_ == DataSetState::Insert || view_.empty()) return 0;
    return static_cast<int>(cur_) + 1;
}

void Dataset::SetRecNo(int recNo) {
    CheckBrowseMode();
    if (recNo < 1 || recNo > RecordCount()) throw Usage(fmt::format("record number {} out of range 1..{}", recNo, RecordCount()));
    MoveTo(static_cast<std::size_t>(recNo - 1), false, false);
}

// Searches the visible rows from the first one, wherever the cursor stands. On a hit it moves
// there; otherwise it returns false and the cursor stays. A pending edit is posted in either case.
bool Dataset::Locate(std::string_view keyFields, const std::vector<Value>& keyValues, LocateOptions options) {
    CheckBrowseMode();
    auto idx = ParseFields(keyFields);
    if (idx.size() != keyValues.size())
        throw Usage(fmt::format("Locate: {} fields but {} values", idx.size(), keyValues.size()));
    // Bring the keys to the fields' types once; text keys are matched as text.
    struct Key { int field; bool text; Value value; std::string folded; };
    std::vector<Key> keys;
    for (std::size_t k = 0; k < idx.size(); ++k) {
        const auto& d = defs_[idx[k]];
        bool text = d.type == FieldType::String || d.type == FieldType::Text;
        Key key{idx[k], text, {}, {}};
        // A NULL key is taken off the text path even for a text field, so that it is compared as a
        // value and matches NULL alone.
        if (keyValues[k].IsNull()) {
            key.text = false;
        } else if (text) {
            key.folded = cv::ToText(keyValues[k]);
            if (options.caseInsensitive) key.folded = cv::FoldUpper(key.folded);
        } else {
            key.value = cv::Coerce(keyValues[k], d.type, d.scale, d.name);
        }
        keys.push_back(std::move(key));
    }
    for (std::size_t pos = 0; pos < view_.size(); ++pos) {
        const auto& vals = rows_[view_[pos]].values;
        bool match = true;
        for (const auto& key : keys) {
            const Value& v = vals[key.field];
            if (!key.text) {
                // NULLs are settled on both sides before Compare is called, so Compare sees two
                // real values here.
                match = key.value.IsNull() ? v.IsNull() : (!v.IsNull() && cv::Compare(v, key.value) == 0);
            } else if (const auto* s = v.GetIf<std::string>()) {
                std::string folded = options.caseInsensitive ? cv::FoldUpper(*s) : std::string();
                std::string_view text = options.caseInsensitive ? std::string_view(folded) : std::string_view(*s);
                // With partialKey the key "An" matches "Anna". A text shorter than the key yields
                // itself from substr and does not match, while an empty key matches every text
                // that is not NULL. The option has no effect on fields that are not text.
                match = options.partialKey ? text.substr(0, key.folded.size()) == key.folded : text == key.folded;
            } else {
                match = false;
            }
            if (!match) break;
        }
        if (match) {
            MoveTo(pos, false, false);
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------------ editing

void Dataset::SetFieldValue(int index, Value v) {
    // A row under evaluation blocks writes as well, so a filter function cannot alter data while
    // it is judging a row.
    if (evalRow_ || (state_ != DataSetState::Edit && state_ != DataSetState::Insert))
        throw Usage(fmt::format("cannot set field '{}': dataset not in edit or insert mode", defs_[index].name));
    const auto& d = defs_[index];
    // Conversion and the length check come before the buffer is touched, so a refused value leaves
    // the old one in place.
    v = cv::Coerce(std::move(v), d.type, d.scale, d.name);
    // The size counts characters, not bytes: "é" takes two bytes in UTF-8 but counts as one. A
    // size of 0 means no limit.
    if (d.size > 0 && d.type == FieldType::String) {
        if (const auto* s = v.GetIf<std::string>(); s && cv::Utf8Length(*s) > static_cast<std::size_t>(d.size))
            throw DbError(ErrorCategory::Data,
                          fmt::format("{}: text of {} characters exceeds the field size {}", d.name, cv::Utf8Length(*s), d.size));
    }
    buf_[index] = std::move(v);
    modified_ = true;
    // Called after the value is stored, so the handler reads the new one. It may set further
    // fields, which comes back through this method; one that sets its own field again would
    // recurse.
    if (onChange_[index]) onChange_[index](Field(this, index));
    NotifyData(index);
    // Details linked by this field follow at once, before the master is posted, because MasterKey
    // reads the master's buffer. Changes to other fields leave them alone.
    for (auto* det : details_)
        if (std::find(det->masterFields_.begin(), det->masterFields_.end(), index) != det->masterFields_.end())
            det->MasterChanged();
}

void Dataset::Edit() {
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
    CheckBrowseMode();
    // With no row to edit, the call starts a new record instead.
    if (view_.empty()) {
        Insert();
        return;
    }
    Fire(BeforeEdit);
    // A copy: the stored row remains as it was until Post, which also lets Post tell whether
    // anything changed.
    buf_ = CurrentRow()->values;
    state_ = DataSetState::Edit;
    modified_ = false;
    Fire(AfterEdit);
    NotifyState();
}

void Dataset::Insert() { BeginNew(false); }
void Dataset::Append() { BeginNew(true); }

void Dataset::BeginNew(bool append) {
    CheckBrowseMode();
    Fire(BeforeInsert);
    Fire(BeforeScroll);
    appending_ = append || view_.empty() || cur_ >= view_.size();
    // insertAt_ is an index into rows_, not a view position. With view_ {2, 5} and the cursor at
    // position 1, the new row will go in at 5, just before the current one.
    insertAt_ = appending_ ? rows_.size() : view_[cur_];
    buf_.assign(defs_.size(), Value{});
    state_ = DataSetState::Insert;
    if (master_) {
        auto key = MasterKey();
        for (std::size_t k = 0; k < detailFields_.size(); ++k) buf_[detailFields_[k]] = key[k];
    }
    try {
        // Runs in insert state, so the handler can set default values. If it throws, the new
        // record is abandoned and the dataset returns to Browse.
        Fire(OnNewRecord);
    } catch (...) {
        state_ = DataSetState::Browse;
        buf_.clear();
        throw;
    }
    // Reset after OnNewRecord, so defaults set by that handler do not count as a modification.
    modified_ = false;
    Fire(AfterInsert);
    Fire(AfterScroll);
    NotifyState();
    NotifyScrolled();
    NotifyDetails();
}

void Dataset::Post() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    CheckNotReading();
    // Listeners are called while the state is still Edit or Insert, so the fields they set now
    // become part of this post and go through the checks below.
    Notify([this](IDatasetListener& l) { l.DatasetUpdatingRecord(*this); });
    Fire(BeforePost);
    // A handler that cancelled or posted the record itself leaves nothing to post.
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    // Checked before any row changes. On a throw the record stays in edit with its buffer, and the
    // missing value can still be supplied.
    for (std::size_t i = 0; i < defs_.size(); ++i)
        if (defs_[i].required && buf_[i].IsNull()) throw Usage(fmt::format("Field '{}' must have a value", defs_[i].name));
    if (state_ == DataSetState::Insert) {
        // Limited to the present size, because insert must not be given a position past the end.
        std::size_t r = std::min(insertAt_, rows_.size());
        const bool atEnd = r == rows_.size();
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(r),
                     Row{std::move(buf_), nullptr, logChanges_ ? UpdateStatus::Inserted : UpdateStatus::Unmodified});
        // view_ holds row indexes, so those from r on move up by one. Example: with r = 2, view_
        // {0, 2, 5} becomes {0, 3, 6}; lower_bound then finds position 1, and the view ends as {0,
        // 2, 3, 6}.
        if (!atEnd)
            for (auto& v : view_)
                if (v >= r) ++v;
        state_ = DataSetState::Browse;
        // A new row that fails the filter or the master key is stored and logged but not shown,
        // and the cursor stays at its position.
        if (Passes(r)) {
            auto at = atEnd ? view_.end() : std::lower_bound(view_.begin(), view_.end(), r);
            cur_ = static_cast<std::size_t>(at - view_.begin());
            view_.insert(at, r);
        }
        bof_ = eof_ = false;
    } else {
        Row& row = rows_[view_[cur_]];
        // Only the first real change saves the original. If a price goes from 10 to 12 to 15,
        // original still holds 10, the value the database knows. An inserted row stays Inserted,
        // and a post without a difference logs nothing.
        if (logChanges_ && row.status == UpdateStatus::Unmodified && row.values != buf_) {
            // Moves the old values out, so row.values must be refilled, which happens right below.
            row.original = std::make_unique<std::vector<Value>>(std::move(row.values));
            row.status = UpdateStatus::Modified;
        }
        row.values = std::move(buf_);
        state_ = DataSetState::Browse;
        // An edit can make a row fail the filter. It leaves the view but stays in rows_ and in the
        // change log. The cursor then stands on the row that followed, or on the new last one.
        if (!Passes(view_[cur_])) {
            view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(cur_));
            if (cur_ >= view_.size() && cur_ > 0) --cur_;
        }
    }
    buf_.clear();
    modified_ = false;
    Fire(AfterPost);
    NotifyState();
    NotifyData(-1);
    NotifyDetails();
}

// Drops the buffer; the stored rows were not touched. After an insert the cursor is still on the
// row it had before, because BeginNew leaves cur_ alone, and the scroll notices tell the listeners
// to show that row again.
void Dataset::Cancel() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    CheckNotReading();
    Fire(BeforeCancel);
    bool wasInsert = state_ == DataSetState::Insert;
    state_ = DataSetState::Browse;
    buf_.clear();
    modified_ = false;
    Fire(AfterCancel);
    if (wasInsert) Fire(AfterScroll);
    NotifyState();
    if (wasInsert) NotifyScrolled();
    NotifyData(-1);
    NotifyDetails();
}

void Dataset::Delete() {
    if (state_ == DataSetState::Inactive) throw Usage("dataset is not open");
    CheckNotReading();
    // Deleting a record that was not yet posted just abandons it, so the row under the cursor
    // remains.
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (view_.empty()) throw Usage("Cannot perform this operation on an empty dataset");
    Fire(BeforeDelete);
    Fire(BeforeScroll);
    const bool wasEdit = state_ == DataSetState::Edit;
    if (wasEdit) {  // the row goes, and its pending edit with it
        state_ = DataSetState::Browse;
        buf_.clear();
        modified_ = false;
    }
    std::size_t r = view_[cur_];
    Row& row = rows_[r];
    // The log needs the values the database knows, so a modified row is logged by its original. A
    // row inserted since the last apply vanishes without a trace, as the database has not seen it.
    if (logChanges_ && row.status != UpdateStatus::Inserted)
        deleted_.push_back(row.original ? std::move(*row.original) : std::move(row.values));
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(r));
    view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(cur_));
    // Indexes above the removed row move down by one. With r = 2, view_ {0, 2, 5} first loses the
    // 2 and then becomes {0, 4}.
    for (auto& v : view_)
        if (v > r) --v;
    // Deleting the last row leaves Eof set, so "while not Eof: delete or next" ends.
    if (cur_ >= view_.size()) {
        cur_ = view_.empty() ? 0 : view_.size() - 1;
        eof_ = true;
    }
    Fire(AfterDelete);
    Fire(AfterScroll);
    if (wasEdit) NotifyState();
    NotifyScrolled();
    NotifyData(-1);
    NotifyDetails();
}

// Fewer values than fields are allowed; the remaining fields keep what OnNewRecord or the master
// key gave them. More values than fields are refused before anything starts.
void Dataset::AppendRecord(const std::vector<Value>& values) {
    if (values.size() > defs_.size())
        throw Usage(fmt::format("AppendRecord: {} values for {} fields", values.size(), defs_.size()));
    Append();
    try {
        for (std::size_t i = 0; i < values.size(); ++i) SetFieldValue(static_cast<int>(i), values[i]);
        Post();
    } catch (...) {
        // A failed value or post discards the half-filled record. If Post had already stored it
        // and a later handler threw, the state is Browse again, so Cancel does nothing and the
        // record remains.
        Cancel();
        throw;
    }
}

// ------------------------------------------------------------------ filter and master-detail

bool Dataset::Passes(std::size_t r) const {
    const auto& vals = rows_[r].values;
    if (master_) {
        // An empty key means the master has no current row, so the detail shows nothing. This
        // differs from a key that holds NULLs, which the loop below rejects because NULL matches
        // no row.
        if (masterKey_.empty()) return false;
        for (std::size_t k = 0; k < detailFields_.size(); ++k)
            if (masterKey_[k].IsNull() || vals[detailFields_[k]].IsNull() || cv::Compare(vals[detailFields_[k]], masterKey_[k]) != 0)
                return false;
    }
    if (filter_) {
        // Clears evalRow_ even if the filter throws; otherwise CheckNotReading would refuse later
        // changes.
        struct Restore {
            const Dataset* ds;
            ~Restore() { ds->evalRow_ = nullptr; }
        } restore{this};
        evalRow_ = &vals;
        return filter_(*this);
    }
    return true;
}

// Walks rows_ in order, so view_ comes out ascending, which the lower_bound in Post depends on.
// cur_ is not adjusted here: callers must set the cursor afterwards.
void Dataset::RebuildView() {
    view_.clear();
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (Passes(r)) view_.push_back(r);
}

// An empty function removes the filter. The pending record is posted first, while the old filter
// still applies.
void Dataset::SetFilter(FilterFn filter) {
    CheckBrowseMode();
    filter_ = std::move(filter);
    RebuildView();
    ShowNewView();
}

// Reads the master's active values, so a key typed but not yet posted already counts. The result
// is empty when there is no master or the master has no row.
std::vector<Value> Dataset::MasterKey() const {
    std::vector<Value> key;
    const auto* vals = master_ ? master_->ActiveValues() : nullptr;
    if (!vals) return key;
    for (int f : masterFields_) key.push_back((*vals)[f]);
    return key;
}

void Dataset::SetMasterSource(Dataset* master, std::string_view masterFields, std::string_view detailFields) {
    CheckBrowseMode();
    if (master_) {
        auto& d = master_->details_;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
        master_ = nullptr;
    }
    if (master) {
        if (master == this) throw Usage("a dataset cannot be its own master");
        // Walks up the chain of masters. If A is already the master of B, making B the master of A
        // reaches A and is refused; such a cycle would let the change notices run round without
        // end.
        for (auto* m = master; m; m = m->master_)
            if (m == this) throw Usage("master-detail link would form a cycle");
        auto mf = master->ParseFields(masterFields);
        auto df = ParseFields(detailFields);
        if (mf.size() != df.size()) throw Usage("master and detail key fields differ in number");
        master_ = master;
        masterFields_ = std::move(mf);
        detailFields_ = std::move(df);
        master->details_.push_back(this);
        // Must be set before RebuildView, because Passes compares the rows with masterKey_.
        masterKey_ = MasterKey();
    } else {
        masterFields_.clear();
        detailFields_.clear();
        masterKey_.clear();
    }
    RebuildView();
    ShowNewView();
}

// The visible rows were replaced: the cursor goes to the first, and listeners
// hear of both.
void Dataset::ShowNewView() {
    MoveTo(0, true, false);
    NotifyData(-1);
}

void Dataset::NotifyDetails() {
    for (auto* d : details_) d->MasterChanged();
}

void Dataset::MasterChanged() {
    auto key = MasterKey();
    // An unchanged key ends the call, so master events that keep the key leave the detail's cursor
    // and pending edit undisturbed.
    if (key == masterKey_) return;
    // Posts the detail's pending record while masterKey_ still holds the old key, so the row is
    // judged against the master it was entered under. ShowNewView below then passes the change on
    // to this dataset's own details.
    CheckBrowseMode();
    masterKey_ = std::move(key);
    RebuildView();
    ShowNewView();
}

// ------------------------------------------------------------------ aggregates

Value Dataset::Sum(std::string_view field) const {
    int f = FindField(field);
    if (f < 0) throw Usage(fmt::format("Field '{}' not found", field));
    const auto& d = defs_[f];
    // Tells a sum of 0 from no values at all: without a single non-NULL value the result is NULL.
    // The stored values of the visible rows are summed, so an edit not yet posted does not count.
    bool any = false;
    switch (d.type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::BigInt:
        case FieldType::Numeric: {
            std::int64_t total = 0;
            for (auto r : view_) {
                const auto& v = rows_[r].values[f];
                if (v.IsNull()) continue;
                any = true;
                // Numeric values are added as their raw integers, which keeps the sum exact;
                // FromRaw turns the total back.
                std::int64_t x = d.type == FieldType::Numeric ? v.GetIf<Currency>()->Raw() : *v.GetIf<std::int64_t>();
                // The builtin returns true when the result does not fit in 64 bits, so an overflow
                // raises an error instead of a wrapped total.
                if (__builtin_add_overflow(total, x, &total))
                    throw DbError(ErrorCategory::Data, fmt::format("sum of '{}' overflows", d.name));
            }
            if (!any) return Value{};
            return d.type == FieldType::Numeric ? Value(Currency::FromRaw(total)) : Value(total);
        }
        case FieldType::Double: {
            double total = 0;
            for (auto r : view_)
                if (const auto* x = rows_[r].values[f].GetIf<double>()) { total += *x; any = true; }
            return any ? Value(total) : Value{};
        }
        default: throw Usage(fmt::format("cannot sum field '{}': not numeric", d.name));
    }
}

Currency Dataset::SumCurrency(std::string_view field) const {
    Value s = Sum(field);
    return cv::ToCurrency(s, field);
}

// Counts the visible rows where the field is not NULL, as COUNT(column) does in SQL, and not
// simply the rows.
std::int64_t Dataset::Count(std::string_view field) const {
    int f = FindField(field);
    if (f < 0) throw Usage(fmt::format("Field '{}' not found", field));
    std::int64_t n = 0;
    for (auto r : view_)
        if (!rows_[r].values[f].IsNull()) ++n;
    return n;
}

Value Dataset::Min(std::string_view field) const {
    int f = FindField(field);
    if (f < 0) throw Usage(fmt::format("Field '{}' not found", field));
    // Points into rows_, so a value is copied only once, at the end. NULLs are skipped, and the
    // result is NULL when nothing else is found.
    const Value* best = nullptr;
    for (auto r : view_) {
        const auto& v = rows_[r].values[f];
        if (!v.IsNull() && (!best || cv::Compare(v, *best) < 0)) best = &v;
    }
    return best ? *best : Value{};
}

Value Dataset::Max(std::string_view field) const {
    int f = FindField(field);
    if (f < 0) throw Usage(fmt::format("Field '{}' not found", field));
    const Value* best = nullptr;
    for (auto r : view_) {
        const auto& v = rows_[r].values[f];
        // Strictly greater, so the first of several equal values is kept.
        if (!v.IsNull() && (!best || cv::Compare(v, *best) > 0)) best = &v;
    }
    return best ? *best : Value{};
}

// ------------------------------------------------------------------ change log

int Dataset::ChangeCount() const {
    // A row counts once, however often it was posted. A record still being edited does not count
    // yet.
    int n = static_cast<int>(deleted_.size());
    for (const auto& r : rows_)
        if (r.status != UpdateStatus::Unmodified) ++n;
    return n;
}

UpdateStatus Dataset::GetUpdateStatus() const {
    // A record in insert mode has no stored row to ask; CurrentRow would give the one the cursor
    // stood on before.
    if (state_ == DataSetState::Insert) return UpdateStatus::Inserted;
    const Row* r = CurrentRow();
    return r ? r->status : UpdateStatus::Unmodified;
}

// Takes the present values as the new starting point and sends nothing to the database. ApplyImpl
// calls it when all statements went through.
void Dataset::MergeChangeLog() {
    for (auto& r : rows_) {
        r.original.reset();
        r.status = UpdateStatus::Unmodified;
    }
    deleted_.clear();
}

void Dataset::CancelUpdates() {
    CheckNotReading();
    // Cancelled rather than posted, as a post would add one more change to the log being undone.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) Cancel();
    std::vector<Row> kept;
    kept.reserve(rows_.size() + deleted_.size());
    for (auto& r : rows_) {
        // Rows inserted since the last merge disappear, and modified rows go back to their
        // original values.
        if (r.status == UpdateStatus::Inserted) continue;
        if (r.original) r.values = std::move(*r.original);
        kept.push_back(Row{std::move(r.values), nullptr, UpdateStatus::Unmodified});
    }
    // Deleted rows return at the end, because the log does not record where they stood.
    for (auto& d : deleted_) kept.push_back(Row{std::move(d), nullptr, UpdateStatus::Unmodified});
    rows_ = std::move(kept);
    deleted_.clear();
    RebuildView();
    ShowNewView();
}

namespace {
// A statement that hit several rows has already changed them: never reconciled.
class SeveralRows : public DbError {
public:
    using DbError::DbError;
};

// Columns whose old value an update can compare in SQL exactly.
bool ComparableInSql(FieldType t) {
    // A changed column whose type falls to the default is still written; it merely takes no part
    // in the check on old values.
    switch (t) {
        case FieldType::Boolean:
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::BigInt:
        case FieldType::Numeric:
        case FieldType::String:
        case FieldType::Date:
            return true;
        default:
            return false;
    }
}
}  // namespace

// Without a handler the first failure is thrown to the caller. The change log is then still
// complete, so the same changes can be applied again after a rollback.
void Dataset::ApplyUpdates(std::string_view table, std::string_view keyFields, const Executor& exec) {
    ApplyImpl(table, keyFields, exec, nullptr, nullptr);
}

void Dataset::ApplyUpdates(std::string_view table, std::string_view keyFields, const Executor& exec,
                           const Fetcher& fetch, const ReconcileHandler& handler) {
    if (!fetch || !handler) throw Usage("ApplyUpdates needs a fetcher and a reconcile handler");
    ApplyImpl(table, keyFields, exec, &fetch, &handler);
}

// Sends deletions first, then modifications, then insertions, so a key freed by a deletion can be
// used by a new row. Nothing is committed or rolled back here: statements that ran before an error
// stay in the caller's transaction. The dataset's own log changes after the last write.
void Dataset::ApplyImpl(std::string_view table, std::string_view keyFields, const Executor& exec, const Fetcher* fetch,
                        const ReconcileHandler* handler) {
    if (!exec) throw Usage("ApplyUpdates needs an executor");
    // Posts the pending record, so that it belongs to the changes being written.
    CheckBrowseMode();
    // Names cannot be passed as parameters and become part of the SQL text, hence the check by
    // PlainIdentifier before the quoting.
    const std::string tableSql = QuoteIdentifier(PlainIdentifier(table, "table"));
    const auto keys = ParseFields(keyFields);
    std::vector<std::string> names(defs_.size());  // upper-case plain names, checked when used
    auto name = [&](int f) -> const std::string& {
        if (names[f].empty()) names[f] = PlainIdentifier(defs_[f].name, "field");
        return names[f];
    };
    auto isKey = [&](int f) { return std::find(keys.begin(), keys.end(), f) != keys.end(); };

    // The key's old values, and those of `checked` columns besides.
    auto where = [&](const std::vector<Value>& old, const std::vector<int>& checked, Params& params) {
        std::string sql = " WHERE ";
        bool first = true;
        auto add = [&](int f) {
            if (!first) sql += " AND ";
            first = false;
            const auto& n = name(f);
            // A comparison with = NULL is never true in SQL, so a NULL needs IS NULL and takes no
            // parameter. A result may read WHERE "ID"=:OLD_ID AND "NOTE" IS NULL.
            if (old[f].IsNull()) {
                sql += QuoteIdentifier(n) + " IS NULL";
            } else {
                sql += QuoteIdentifier(n) + "=:OLD_" + n;
                params.emplace_back("OLD_" + n, old[f]);
            }
        };
        for (int k : keys) add(k);
        for (int f : checked)
            if (!isKey(f)) add(f);
        return sql;
    };
    // n rows hit by a statement by key: one is right, none a conflict (unless allowed).
    auto check = [&](std::int64_t n, const std::string& sql, bool noneAllowed) {
        if (n > 1)
            throw SeveralRows(ErrorCategory::Conflict,
                              fmt::format("{} rows changed where one was expected: the key does not identify a row", n), sql);
        if (n == 0 && !noneAllowed) throw DbError(ErrorCategory::Conflict, "Record not found or changed by another user", sql);
    };
    auto insert = [&](const std::vector<Value>& values) {
        Params params;
        std::string cols, vals;
        for (std::size_t f = 0; f < defs_.size(); ++f) {
            // A NULL column is left out instead of being written as NULL, so a default defined in
            // the table can apply. With all columns left out, DEFAULT VALUES keeps the statement
            // valid.
            if (!defs_[f].inUpdate || values[f].IsNull()) continue;
            const auto& n = name(static_cast<int>(f));
            if (!cols.empty()) {
                cols += ',';
                vals += ',';
            }
            cols += QuoteIdentifier(n);
            vals += ':';
            vals += n;
            params.emplace_back(n, values[f]);
        }
        const std::string sql = cols.empty() ? "INSERT INTO " + tableSql + " DEFAULT VALUES"
                                             : "INSERT INTO " + tableSql + " (" + cols + ") VALUES (" + vals + ")";
        if (exec(sql, params) < 1) throw DbError(ErrorCategory::Conflict, "the insert wrote no row", sql);
    };
    // UPDATE of the columns where `values` differ from `base` (all non-NULL ones
    // when base is null), found by the key in `keyRow`; the old values of the
    // changed columns are checked when `checkOld`. Returns the rows hit, -1 when
    // nothing was to be written.
    auto update = [&](const std::vector<Value>& values, const std::vector<Value>* base, const std::vector<Value>& keyRow,
                      bool checkOld, std::string* sqlOut) -> std::int64_t {
        Params params;
        std::string set;
        std::vector<int> changed;
        for (std::size_t f = 0; f < defs_.size(); ++f) {
            // With a base, the columns that differ from it are written, including those changed to
            // NULL. Without one, a NULL says nothing about a change and is passed over.
            if (!defs_[f].inUpdate || (base ? values[f] == (*base)[f] : values[f].IsNull())) continue;
            changed.push_back(static_cast<int>(f));
        }
        std::vector<int> checked;
        if (checkOld)
            for (int f : changed)
                if (ComparableInSql(defs_[f].type)) checked.push_back(f);
        for (int f : changed) {
            const auto& n = name(f);
            // The new value of a column is bound under its own name and the old one under the
            // prefix OLD_. A column named OLD_ID beside a key ID would give one name two meanings,
            // so it is refused.
            for (int k : keys)
                if ("OLD_" + name(k) == n) throw Usage(fmt::format("field '{}' clashes with the old-key parameter of '{}'", n, name(k)));
            for (int c : checked)
                if ("OLD_" + name(c) == n) throw Usage(fmt::format("field '{}' clashes with the old-value parameter of '{}'", n, name(c)));
            if (!set.empty()) set += ',';
            set += QuoteIdentifier(n);
            set += "=:";
            set += n;
            params.emplace_back(n, values[f]);
        }
        // Happens when a row was edited back to its original values: it is still marked Modified,
        // but there is nothing to send. Callers skip the row count check on -1.
        if (set.empty()) return -1;
        *sqlOut = "UPDATE " + tableSql + " SET " + set + where(keyRow, checked, params);
        return exec(*sqlOut, params);
    };

    if (!handler) {
        for (const auto& old : deleted_) {
            Params params;
            const std::string sql = "DELETE FROM " + tableSql + where(old, {}, params);
            check(exec(sql, params), sql, false);
        }
        for (const auto& row : rows_) {
            if (row.status != UpdateStatus::Modified) continue;
            std::string sql;
            // The key comes from the original, so a row whose key was edited is still found: SET
            // "ID"=:ID WHERE "ID"=:OLD_ID. Old values of other columns are not compared, so a
            // change made by someone else to the same column is overwritten.
            std::int64_t n = update(row.values, row.original.get(), *row.original, false, &sql);
            if (n >= 0) check(n, sql, false);
        }
        for (const auto& row : rows_)
            if (row.status == UpdateStatus::Inserted) insert(row.values);
        // Reached only if no statement threw; until then the log stays whole.
        MergeChangeLog();
        return;
    }

    // Writes one entry; `checked` for the first try, by key alone when merging.
    auto attempt = [&](UpdateKind kind, const std::vector<Value>& values, const std::vector<Value>* old, bool checked) {
        std::string sql;
        switch (kind) {
            case UpdateKind::Deleted: {
                Params params;
                sql = "DELETE FROM " + tableSql + where(*old, {}, params);
                check(exec(sql, params), sql, !checked);  // merged: a row already gone is what was wanted
                break;
            }
            case UpdateKind::Modified: {
                std::int64_t n = update(values, old, *old, checked, &sql);
                if (n >= 0) check(n, sql, false);
                break;
            }
            case UpdateKind::Inserted: {
                if (!checked) {
                    // When merging, a row with this key may already exist, so it is updated first.
                    // One row hit settles the matter; with none hit, or nothing to set, the insert
                    // below follows.
                    std::int64_t n = update(values, nullptr, values, false, &sql);
                    if (n >= 0) check(n, sql, true);
                    if (n == 1) break;
                }
                insert(values);
                break;
            }
        }
    };
    // The table's row by the key in `keyRow`, in the fields' types (NULL where not read).
    const std::vector<int> readable = [&] {
        std::vector<int> r;
        // Fields outside the update, such as columns joined from another table, may not exist in
        // this one and are not asked for.
        for (std::size_t f = 0; f < defs_.size(); ++f)
            if (defs_[f].inUpdate) r.push_back(static_cast<int>(f));
        return r;
    }();
    auto current = [&](const std::vector<Value>& keyRow) -> std::optional<std::vector<Value>> {
        if (readable.empty()) return std::nullopt;
        std::string cols;
        for (int f : readable) cols += (cols.empty() ? "" : ",") + QuoteIdentifier(name(f));
        Params params;
        auto got = (*fetch)("SELECT " + cols + " FROM " + tableSql + where(keyRow, {}, params), params);
        // An empty result means the row is gone, which settle and the Refresh action tell apart
        // from a row that was read.
        if (!got) return std::nullopt;
        std::vector<Value> out(defs_.size());
        for (std::size_t i = 0; i < readable.size() && i < got->size(); ++i) {
            const auto& d = defs_[readable[i]];
            try {
                out[readable[i]] = cv::Coerce((*got)[i], d.type, d.scale, d.name);
            } catch (const DbError&) {
                // A value that does not fit the field's type is passed on as fetched, so the
                // handler can still see it and reading the row does not fail.
                out[readable[i]] = (*got)[i];
            }
        }
        return out;
    };

    enum class Outcome { Applied, Skipped, Cancelled, Refreshed };
    struct Result {
        Outcome outcome = Outcome::Applied;
        std::vector<Value> values;                  // as written (corrected)
        std::optional<std::vector<Value>> current;  // for Refreshed
    };
    struct ReadingRow {  // the fields read the failed row while the handler runs
        Dataset* ds;
        ~ReadingRow() { ds->evalRow_ = nullptr; }
    };
    // Tries one change and asks the handler after each failure, until the write succeeds or the
    // handler decides otherwise. It works on its own copy of the values, so rows_ stays untouched;
    // the outcome is returned and carried out later.
    auto settle = [&](UpdateKind kind, std::vector<Value> values, const std::vector<Value>* old) -> Result {
        bool checked = true;
        std::vector<std::optional<Value>> corrected;  // the handler's, converted inside the try: a bad one is the row's error
        for (int round = 0;; ++round) {
            try {
                // Entries without a value leave the field as it was, so the handler needs to
                // supply just the fields it corrects.
                for (std::size_t f = 0; f < corrected.size() && f < defs_.size(); ++f)
                    if (corrected[f]) values[f] = cv::Coerce(std::move(*corrected[f]), defs_[f].type, defs_[f].scale, defs_[f].name);
                corrected.clear();
                attempt(kind, values, old, checked);
                return {Outcome::Applied, std::move(values), std::nullopt};
            } catch (const SeveralRows&) {
                throw;
            } catch (const DbError& e) {
                // Misuse, a statement the database cannot run, a lost connection: not the row's.
                if (e.Category() == ErrorCategory::Usage || e.Category() == ErrorCategory::Syntax ||
                    e.Category() == ErrorCategory::Connection)
                    throw;
                // Rounds run from 0 to 3, so a change is tried at most four times and the handler
                // is asked at most three times about it.
                if (round >= 3) throw;  // a handler insisting on a write that keeps failing
                ReconcileError re;
                re.table = std::string(table);
                re.kind = kind;
                re.error = e;
                const std::size_t n = defs_.size();
                re.newValues.resize(n);
                re.oldValues.resize(n);
                re.curValues.resize(n);
                for (std::size_t f = 0; f < n; ++f) {
                    // For a modified row newValues holds the changed fields alone. Old values are
                    // given for modifications and deletions, as an insertion has none.
                    if (kind == UpdateKind::Modified && values[f] != (*old)[f]) re.newValues[f] = values[f];
                    if (kind == UpdateKind::Inserted && !values[f].IsNull()) re.newValues[f] = values[f];
                    if (kind != UpdateKind::Inserted) re.oldValues[f] = (*old)[f];
                }
                // An inserted row is looked up by its own key, since the failure may come from a
                // row that already has it. Otherwise the old key is the one the table knows.
                const std::vector<Value>& keyRow = kind == UpdateKind::Inserted ? values : *old;
                auto cur = current(keyRow);
                // curValues is filled just where the table differs from the values the row was
                // looked up with. If the price was 10, the edit says 12 and the table now has 11,
                // curValues holds 11; if the table still has 10, it stays empty.
                if (cur)
                    for (int f : readable)
                        if ((*cur)[f] != keyRow[f]) re.curValues[f] = (*cur)[f];
                ReconcileAction action;
                {
                    // Lets the handler read the failed row through the dataset's fields; a deleted
                    // row is no longer in rows_ and could not be reached otherwise. It also makes
                    // CheckNotReading refuse changes to the dataset during the call.
                    evalRow_ = kind == UpdateKind::Deleted ? old : &values;
                    ReadingRow reading{this};
                    action = (*handler)(*this, re);
                }
                switch (action) {
                    case ReconcileAction::Skip:
                        return {Outcome::Skipped, {}, std::nullopt};
                    case ReconcileAction::Abort:
                        // Still inside the catch block, so this passes on the original error.
                        throw;
                    case ReconcileAction::Cancel:
                        return {Outcome::Cancelled, {}, std::nullopt};
                    case ReconcileAction::Refresh:
                        return {Outcome::Refreshed, {}, std::move(cur)};
                    case ReconcileAction::Correct:
                        // A deletion has no new values to correct, so Correct acts like Merge
                        // there.
                        if (kind != UpdateKind::Deleted) corrected = std::move(re.newValues);
                        // The next try goes by the key alone; comparing the same old values again
                        // would fail in the same way.
                        checked = false;
                        break;
                    case ReconcileAction::Merge:
                        checked = false;
                        break;
                }
            }
        }
    };

    std::vector<Result> deletes;
    deletes.reserve(deleted_.size());
    // Outcomes are only collected at this stage. If the handler aborts on a later row, neither the
    // rows nor the log have been altered.
    for (const auto& old : deleted_) deletes.push_back(settle(UpdateKind::Deleted, old, &old));
    // Runs parallel to rows_; an entry stays empty for a row that had nothing to write.
    std::vector<std::optional<Result>> rowResults(rows_.size());
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].status == UpdateStatus::Modified)
            rowResults[r] = settle(UpdateKind::Modified, rows_[r].values, rows_[r].original.get());
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].status == UpdateStatus::Inserted) rowResults[r] = settle(UpdateKind::Inserted, rows_[r].values, nullptr);

    // Everything written: now the dataset follows.
    auto takeCurrent = [&](std::vector<Value> base, const std::vector<Value>& cur) {
        // Fields that were not read from the table keep the value they had in the dataset.
        for (int f : readable) base[f] = cur[f];
        return base;
    };
    // Set when visible values or the list of rows change. After a plain success it stays false,
    // and the view, the cursor and the listeners are left alone.
    bool reshaped = false;
    std::vector<Row> kept;
    kept.reserve(rows_.size() + deleted_.size());
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        Row& row = rows_[r];
        if (!rowResults[r]) {
            kept.push_back(std::move(row));
            continue;
        }
        Result& res = *rowResults[r];
        const bool inserted = row.status == UpdateStatus::Inserted;
        switch (res.outcome) {
            case Outcome::Skipped:
                // Keeps its status and original, so the next ApplyUpdates tries it again.
                kept.push_back(std::move(row));
                continue;
            case Outcome::Applied:
                // True if the handler corrected a value: the row then shows something other than
                // before and may pass the filter differently.
                reshaped = reshaped || res.values != row.values;
                row.values = std::move(res.values);
                break;
            case Outcome::Cancelled:
                reshaped = true;
                // A cancelled insertion has no earlier state to go back to, so the row is dropped.
                if (inserted) continue;
                row.values = std::move(*row.original);
                break;
            case Outcome::Refreshed:
                reshaped = true;
                if (!res.current) continue;  // no longer in the table
                row.values = takeCurrent(std::move(row.values), *res.current);
                break;
        }
        // What the row holds now is the new starting point, whether it was written, taken back or
        // read afresh.
        row.original.reset();
        row.status = UpdateStatus::Unmodified;
        kept.push_back(std::move(row));
    }
    std::vector<std::vector<Value>> stillDeleted;
    for (std::size_t d = 0; d < deleted_.size(); ++d) {
        switch (deletes[d].outcome) {
            case Outcome::Applied:
                break;
            // A skipped deletion stays in the log for the next attempt.
            case Outcome::Skipped:
                stillDeleted.push_back(std::move(deleted_[d]));
                break;
            case Outcome::Cancelled:
                reshaped = true;
                // A cancelled deletion brings the row back at the end, as CancelUpdates does.
                kept.push_back(Row{std::move(deleted_[d]), nullptr, UpdateStatus::Unmodified});
                break;
            case Outcome::Refreshed:
                reshaped = true;
                if (deletes[d].current)
                    kept.push_back(Row{takeCurrent(std::move(deleted_[d]), *deletes[d].current), nullptr, UpdateStatus::Unmodified});
                break;
        }
    }
    // If reshaped is false, kept has the same rows in the same order, so the indexes in view_
    // still hold without a rebuild.
    rows_ = std::move(kept);
    deleted_ = std::move(stillDeleted);
    if (reshaped) {  // the cursor stays where it was, as far as the rows allow
        const std::size_t at = cur_;
        RebuildView();
        // With the cursor at position 7 and five rows left, it goes to 4, the last one.
        MoveTo(view_.empty() ? 0 : std::min(at, view_.size() - 1), false, false);
        NotifyData(-1);
    }
}

}  // namespace zel::db
