#pragma once
// Dataset: rows held in memory with typed fields, a cursor and an edit buffer.
// It stands in for the old platform's client datasets, queries and memory tables:
// the Firebird and SQLite layers fill it from a query (LoadRow), forms and rules
// browse, edit and post it, and ApplyUpdates writes the changes back by key.
//
// - Fields are found by name without regard to case. Values are kept in the
//   field's own type (integers int64, NUMERIC Currency rounded to the field's
//   scale, dates TDateTime ...); assigning converts, and an impossible conversion
//   raises DbError (Data). The typed getters give 0, "" or false for NULL.
// - Text forms follow the Italian regional settings: decimal comma, dd/mm/yyyy.
// - Navigation posts a pending edit first, as the old datasets did.
// - Errors are DbError: Usage for misuse (unknown field, wrong state), Data for
//   conversions, Conflict when a row to update or delete is no longer there.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/db/Value.h"

namespace zel::db {

struct FieldDef {
    std::string name;
    FieldType type = FieldType::String;
    int size = 0;           // characters for strings; 0 = no limit
    int scale = 0;          // decimals for Numeric (0..4)
    bool required = false;  // Post refuses NULL
    bool inUpdate = true;   // written back by ApplyUpdates (false for joined/computed columns)
};
using FieldDefs = std::vector<FieldDef>;

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };

struct LocateOptions {
    bool caseInsensitive = false;  // text compared without regard to case (Italian letters included)
    bool partialKey = false;       // text fields match when they start with the key
};

class Dataset;

// ---- reconciling a failed row of ApplyUpdates
enum class UpdateKind { Modified, Inserted, Deleted };
enum class ReconcileAction {
    Skip,     // the row's change stays in the log, unapplied; the others go on
    Abort,    // the error is raised: the caller rolls back, nothing is merged
    Merge,    // the row's changed columns written over the table's current row, by key alone
    Correct,  // written as Merge with the values the handler put in newValues
    Cancel,   // the row's change undone in the dataset
    Refresh,  // the change undone and the table's current values taken
};

// One failed row, by field index. An absent value is "unassigned": a field not
// changed, not applicable to the kind, or (current) equal to the old value.
struct ReconcileError {
    std::string table;  // as given to ApplyUpdates
    UpdateKind kind = UpdateKind::Modified;
    DbError error{ErrorCategory::Conflict, ""};
    std::vector<std::optional<Value>> newValues;  // changed fields (every non-NULL one of an insert); none for a delete
    std::vector<std::optional<Value>> oldValues;  // as loaded; none for an insert
    std::vector<std::optional<Value>> curValues;  // the table's row where it differs; none when the row is gone
};

// Called with the dataset's fields reading the failed row (its old values for a
// delete); nothing may change the dataset meanwhile. For Correct the handler
// writes the corrected values into newValues.
using ReconcileHandler = std::function<ReconcileAction(Dataset&, ReconcileError&)>;

// Watches a dataset beside its event handlers, which stay the form's own: data
// sources listen here. Each call comes after the matching handler (AfterScroll
// ...). A listener may remove itself or others while it is called; one added
// meanwhile hears from the next change on.
class IDatasetListener {
public:
    // The current record moved: another row, a new record begun, the rows replaced.
    virtual void DatasetScrolled(Dataset&) {}
    // Browse, Edit or Insert changed.
    virtual void DatasetStateChanged(Dataset&) {}
    // Rows or values changed. field >= 0: only that field of the record being
    // edited; -1: a post, cancel or delete, rows loaded or emptied, a filter or
    // master change.
    virtual void DatasetDataChanged(Dataset&, int /*field*/) {}
    // A post begins (before BeforePost): write pending input into the record.
    virtual void DatasetUpdatingRecord(Dataset&) {}
    // The dataset is going away (it has already forgotten its listeners).
    virtual void DatasetDestroyed(Dataset&) noexcept {}

protected:
    ~IDatasetListener() = default;
};

// A field of a dataset, seen through its current record. A small handle: copy it
// freely, but not past the dataset's life or a move of the dataset.
class Field {
public:
    const std::string& FieldName() const;
    FieldType DataType() const;
    int Size() const;
    int Scale() const;
    bool Required() const;
    int Index() const { return index_; }

    bool IsNull() const;
    const Value& AsValue() const;
    int AsInteger() const;  // raises when outside 32 bits
    std::int64_t AsLargeInt() const;
    std::string AsString() const;
    Currency AsCurrency() const;
    double AsFloat() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    Bytes AsBytes() const;
    // The value the current record had when loaded or last merged (its own value
    // when unchanged or inserted).
    Value OldValue() const;

    // Only in Edit or Insert state; converts to the field's type.
    void SetValue(Value v);
    void Clear() { SetValue(Value{}); }
    void SetOnChange(std::function<void(Field)> handler);

private:
    friend class Dataset;
    Field(Dataset* ds, int index) : ds_(ds), index_(index) {}
    Dataset* ds_;
    int index_;
};

class Dataset {
public:
    using Event = std::function<void(Dataset&)>;
    using FilterFn = std::function<bool(const Dataset&)>;
    // Runs one write statement and returns the rows it affected.
    using Executor = std::function<std::int64_t(const std::string& sql, const Params& params)>;
    // Runs a query and returns its first row (nothing when there is none).
    using Fetcher = std::function<std::optional<std::vector<Value>>(const std::string& sql, const Params& params)>;

    Dataset() = default;
    // A later field whose name repeats an earlier one is renamed NAME_1, NAME_2 ...
    explicit Dataset(FieldDefs defs);
    static Dataset CreateInMemory(FieldDefs defs) { return Dataset(std::move(defs)); }
    // Listeners belong to the object, not its contents: a dataset assigned to
    // keeps its listeners and tells them of the new rows (a query run again);
    // a new one starts with none; one moved from keeps its own.
    Dataset(Dataset&& other) noexcept;
    Dataset& operator=(Dataset&& other);
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;
    ~Dataset();

    // ---- structure
    const FieldDefs& GetFieldDefs() const { return defs_; }
    int FieldCount() const { return static_cast<int>(defs_.size()); }
    Field FieldByName(std::string_view name);                // raises when unknown
    const Field FieldByName(std::string_view name) const;
    int FindField(std::string_view name) const;              // -1 when unknown
    Field Fields(int index);
    const Field Fields(int index) const;

    // ---- filling (no events, no change log): one value per field, in field order.
    // Listeners hear of every row: fill a bound dataset with its controls disabled.
    void LoadRow(std::vector<Value> values);
    void Reserve(std::size_t rows) { rows_.reserve(rows); }
    // Drops every row and the change log.
    void EmptyDataSet();

    // ---- cursor
    DataSetState State() const { return state_; }
    bool Active() const { return state_ != DataSetState::Inactive; }
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return eof_ || view_.empty(); }
    bool Bof() const { return bof_ || view_.empty(); }
    bool IsEmpty() const { return view_.empty(); }
    int RecordCount() const { return static_cast<int>(view_.size()); }
    int RecNo() const;  // 1-based; 0 when empty
    void SetRecNo(int recNo);
    // keyFields "A;B", one value per field. Moves to the first visible match.
    bool Locate(std::string_view keyFields, const std::vector<Value>& keyValues, LocateOptions options = {});
    bool Locate(std::string_view keyField, const Value& keyValue, LocateOptions options = {}) {
        return Locate(keyField, std::vector<Value>{keyValue}, options);
    }

    // ---- reading a visible row without moving the cursor: no events, and the
    // details keep their place. recNo is 1-based like RecNo; a record being edited
    // reads as last posted.
    const Value& RowValue(int recNo, int field) const;
    const Value& RowValue(int recNo, std::string_view field) const;
    // Runs f(*this) with the fields (Fields, FieldByName) reading row recNo, as a
    // filter reads its row; nothing may change the dataset meanwhile.
    template <class F>
    decltype(auto) ReadRow(int recNo, F&& f) const {
        RowScope scope(*this, recNo);
        return std::forward<F>(f)(*this);
    }

    // ---- editing
    void Edit();    // on an empty dataset: Insert
    void Insert();  // new record before the current one
    void Append();  // new record at the end
    void Post();
    void Cancel();
    void Delete();
    void AppendRecord(const std::vector<Value>& values);
    bool Modified() const { return modified_; }

    // ---- filter: hides the rows for which it returns false; it reads the row
    // through FieldByName on the dataset it is given.
    void SetFilter(FilterFn filter);
    void ClearFilter() { SetFilter(nullptr); }
    bool Filtered() const { return static_cast<bool>(filter_); }

    // ---- master-detail: this dataset shows only the rows whose detailFields equal
    // the master's masterFields on its current record ("A;B"), and follows it; a new
    // record takes the master's key. nullptr unlinks.
    void SetMasterSource(Dataset* master, std::string_view masterFields, std::string_view detailFields);
    Dataset* MasterSource() const { return master_; }

    // ---- aggregates over the visible rows; NULLs are skipped
    Value Sum(std::string_view field) const;       // exact for integer and Numeric fields; NULL when no value
    Currency SumCurrency(std::string_view field) const;
    std::int64_t Count(std::string_view field) const;
    Value Min(std::string_view field) const;
    Value Max(std::string_view field) const;

    // ---- change log
    void SetLogChanges(bool on) { logChanges_ = on; }
    bool LogChanges() const { return logChanges_; }
    int ChangeCount() const;
    UpdateStatus GetUpdateStatus() const;  // of the current record
    void MergeChangeLog();
    void CancelUpdates();  // back to the last merged state
    // Writes the change log to `table` by the key fields ("ID" or "A;B"): deletes,
    // then updates (changed columns only), then inserts (non-NULL columns), each
    // a parameterised statement run by `exec`. An update or delete that does not
    // hit exactly one row raises DbError (Conflict); then nothing is merged and the
    // caller rolls its transaction back. On success the log is merged.
    void ApplyUpdates(std::string_view table, std::string_view keyFields, const Executor& exec);
    // The same with each failed row handed to `handler` (see ReconcileAction),
    // its current values read through `fetch`. An update also checks the old
    // values of its changed columns (not text blobs, binaries or floats), so a
    // change another user made to the same column is a conflict, not overwritten.
    // A statement hitting more than one row is never reconciled: it raises, as
    // do misuse, SQL the database cannot run and a lost connection. All
    // statements run through `exec` (one transaction, the caller's); on success
    // the applied, merged, corrected, cancelled and refreshed rows are merged
    // and the skipped ones stay in the log. A handler or retry that raises, or
    // Abort, leaves the dataset as it was.
    void ApplyUpdates(std::string_view table, std::string_view keyFields, const Executor& exec, const Fetcher& fetch,
                      const ReconcileHandler& handler);

    // ---- events
    Event BeforeInsert, AfterInsert, OnNewRecord;
    Event BeforeEdit, AfterEdit;
    Event BeforePost, AfterPost;
    Event BeforeCancel, AfterCancel;
    Event BeforeDelete, AfterDelete;
    Event BeforeScroll, AfterScroll;

    // ---- listeners (not owned): each must be removed before it dies. Adding one
    // twice has no effect; removing one not added is a no-op.
    void AddListener(IDatasetListener* listener);
    void RemoveListener(IDatasetListener* listener) noexcept;

private:
    friend class Field;
    class RowScope {
    public:
        RowScope(const Dataset& ds, int recNo);
        ~RowScope() { ds_.evalRow_ = saved_; }
        RowScope(const RowScope&) = delete;
        RowScope& operator=(const RowScope&) = delete;

    private:
        const Dataset& ds_;
        const std::vector<Value>* saved_;
    };
    struct Row {
        std::vector<Value> values;
        std::unique_ptr<std::vector<Value>> original;  // set when modified since the last merge
        UpdateStatus status = UpdateStatus::Unmodified;
    };

    const std::vector<Value>* ActiveValues() const;
    const Row* CurrentRow() const;
    void SetFieldValue(int index, Value v);
    void CheckBrowseMode();
    void BeginNew(bool append);
    bool Passes(std::size_t row) const;
    void RebuildView();
    void MoveTo(std::size_t pos, bool bof, bool eof);
    void NotifyDetails();
    void MasterChanged();
    std::vector<Value> MasterKey() const;
    std::vector<int> ParseFields(std::string_view fields) const;
    void Fire(const Event& e) { if (e) e(*this); }
    void CheckNotReading() const;
    void ShowNewView();
    void ApplyImpl(std::string_view table, std::string_view keyFields, const Executor& exec, const Fetcher* fetch,
                   const ReconcileHandler* handler);
    template <class F>
    void Notify(F&& call);
    void NotifyScrolled();
    void NotifyState();
    void NotifyData(int field);
    void Unlink() noexcept;
    void MoveFrom(Dataset& other) noexcept;

    FieldDefs defs_;
    std::vector<std::string> upperNames_;
    std::vector<std::function<void(Field)>> onChange_;
    std::vector<Row> rows_;
    std::vector<std::size_t> view_;  // rows_ indices of the visible rows, in order
    std::vector<std::vector<Value>> deleted_;  // original values of deleted rows
    std::size_t cur_ = 0;            // position in view_
    bool bof_ = true, eof_ = false;
    DataSetState state_ = DataSetState::Inactive;
    std::vector<Value> buf_;          // the record being edited or inserted
    bool appending_ = false;
    std::size_t insertAt_ = 0;        // rows_ index the new record goes before
    bool modified_ = false;
    bool logChanges_ = true;
    mutable const std::vector<Value>* evalRow_ = nullptr;  // row under the filter
    FilterFn filter_;
    Dataset* master_ = nullptr;
    std::vector<int> masterFields_, detailFields_;
    std::vector<Value> masterKey_;
    std::vector<Dataset*> details_;
    std::vector<IDatasetListener*> listeners_;  // nullptr: removed while notifying
    int notifying_ = 0;
};

// "NAME" with inner double quotes doubled.
std::string QuoteIdentifier(std::string_view name);

}  // namespace zel::db
