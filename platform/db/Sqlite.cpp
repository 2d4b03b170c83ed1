/*
 * Runs SQL on SQLite through handles owned by C++ objects and turns failing result codes into
 * SqliteError with category, codes, message and SQL. The one-call methods of the database build a
 * short-lived statement, bind, step through the rows and let its destructor finalize it; callers
 * who repeat a statement prepare it once and go through Bind, Step, getters and Reset themselves.
 * Statements keep the raw connection handle, while transactions and the executor and fetcher
 * lambdas refer to the database object, which must stay in place while they are used. Getters read
 * the row of the last successful Step, tracked by hasRow_.
 */
#include "platform/db/Sqlite.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/db/internal/dataset_convert.h"

namespace zel::db {
namespace cv = internal;

namespace {

// Extended codes keep the primary code in their low byte, so the mask accepts either kind:
// SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT. SQLITE_ERROR is
// SQLite's general code, so a missing table lands in Syntax just like a misspelled keyword.
ErrorCategory CategoryOf(int code) {
    switch (code & 0xff) {
        case SQLITE_CONSTRAINT: return ErrorCategory::Constraint;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return ErrorCategory::Conflict;
        case SQLITE_ERROR: return ErrorCategory::Syntax;
        case SQLITE_MISMATCH:
        case SQLITE_RANGE:
        case SQLITE_TOOBIG: return ErrorCategory::Data;
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_READONLY: return ErrorCategory::Permission;
        case SQLITE_CANTOPEN:
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT: return ErrorCategory::Connection;
        case SQLITE_MISUSE: return ErrorCategory::Usage;
        default: return ErrorCategory::Other;
    }
}

// Folds a to z and leaves other bytes alone, so the bytes of a UTF-8 name are never split or
// changed by the locale.
std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// Code and message come from the connection, where SQLite keeps those of the latest failure, so
// this must run before another call on the handle replaces them. With no handle the text is
// derived from the result code.
[[noreturn]] void ThrowDb(sqlite3* db, int rc, std::string_view sql) {
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw SqliteError(rc & 0xff, ext, msg, std::string(sql));
}

DbError Usage(const std::string& message, std::string sql = {}) {
    return DbError(ErrorCategory::Usage, message, std::move(sql));
}

// "VARCHAR(40)" -> 40, "NUMERIC(15,2)" -> 15 and 2.
void ParseTypeArgs(std::string_view decl, int& first, int& second) {
    // -1 means "not given" for both results. In "NUMERIC(15,2)" the comma stores 15 and moves the
    // target to the second argument, and the bracket stores 2; "VARCHAR(40)" ends at the bracket
    // with the second still -1.
    first = second = -1;
    auto open = decl.find('(');
    if (open == std::string_view::npos) return;
    auto args = decl.substr(open + 1);
    int* target = &first;
    int v = -1;
    for (char c : args) {
        if (c >= '0' && c <= '9') {
            v = (v < 0 ? 0 : v * 10) + (c - '0');
            // Leaves well before the int could overflow; the argument being read keeps its -1.
            if (v > 1'000'000) return;
        } else if (c == ',' || c == ')') {
            *target = v;
            v = -1;
            if (c == ')' || target == &second) return;
            target = &second;
        }
    }
}

}  // namespace

SqliteError::SqliteError(int code, int extendedCode, const std::string& message, std::string sql)
    : DbError(CategoryOf(code), message, std::move(sql), 0, code), code_(code), extendedCode_(extendedCode) {}

// The first word found anywhere in the type wins, so longer words must be tested before the ones
// they contain: DATETIME holds both DATE and TIME, TIMESTAMP holds TIME, and BIGINT and SMALLINT
// hold INT. A type with none of the words, such as "UUID", counts as String.
FieldType SqliteFieldType(std::string_view declType) {
    auto t = UpperAscii(declType);
    auto has = [&](std::string_view w) { return t.find(w) != std::string::npos; };
    if (t.empty()) return FieldType::Unknown;
    if (has("NUMERIC") || has("DECIMAL") || has("CURRENCY") || has("MONEY")) return FieldType::Numeric;
    if (has("TIMESTAMP") || has("DATETIME")) return FieldType::Timestamp;
    if (has("DATE")) return FieldType::Date;
    if (has("TIME")) return FieldType::Time;
    if (has("BOOL")) return FieldType::Boolean;
    if (has("BIGINT")) return FieldType::BigInt;
    if (has("SMALLINT")) return FieldType::SmallInt;
    if (has("INT")) return FieldType::BigInt;  // SQLite integers are 64-bit
    if (has("CHAR") || has("CLOB") || has("TEXT")) return FieldType::String;
    if (has("BLOB")) return FieldType::Blob;
    if (has("REAL") || has("FLOA") || has("DOUB")) return FieldType::Double;
    return FieldType::String;
}

// ------------------------------------------------------------------ database

SqliteDatabase::SqliteDatabase(const std::string& path, SqliteOpen mode, int busyTimeoutMs) {
    // Create makes a missing file; the other two modes fail when there is none.
    int flags = mode == SqliteOpen::ReadOnly  ? SQLITE_OPEN_READONLY
                : mode == SqliteOpen::ReadWrite ? SQLITE_OPEN_READWRITE
                                                : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    // SQLite usually hands out a handle even when opening fails, and the message lives in it, so
    // it is read first and closed afterwards. The destructor does not run for a constructor that
    // throws, hence the close here.
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        int ext = db_ ? sqlite3_extended_errcode(db_) : rc;
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqliteError(rc & 0xff, ext, fmt::format("cannot open '{}': {}", path, msg));
    }
    // A locked database is retried for up to this many milliseconds before a call gives up with
    // SQLITE_BUSY, which surfaces as a Conflict.
    sqlite3_busy_timeout(db_, busyTimeoutMs);
}

SqliteDatabase::~SqliteDatabase() {
    // sqlite3_close_v2 puts off the real close until the last statement on the connection is
    // finalized, so a SqliteStatement may be destroyed after its database.
    if (db_) sqlite3_close_v2(db_);
}

// The source is left without a handle: Exec and new statements on it raise "closed". Statements
// prepared earlier hold the handle itself and carry on under the new owner.
SqliteDatabase::SqliteDatabase(SqliteDatabase&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& o) noexcept {
    if (this != &o) {
        if (db_) sqlite3_close_v2(db_);
        db_ = std::exchange(o.db_, nullptr);
    }
    return *this;
}

// Statements run in order up to the first failure. Those before it keep their effect unless the
// script or the caller has opened a transaction and rolls it back.
void SqliteDatabase::Exec(std::string_view script) {
    if (!db_) throw Usage("SQLite database is closed");
    std::string sql(script);
    // SQLite allocates this text; it is copied into a string before being freed, so the throw
    // below cannot leak it.
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw SqliteError(rc & 0xff, sqlite3_extended_errcode(db_), msg, sql);
    }
}

// Goes through Bind(Params), so a named parameter left out of params raises before anything runs.
std::int64_t SqliteDatabase::Execute(std::string_view sql, const Params& params) {
    SqliteStatement st(*this, sql);
    st.Bind(params);
    return st.Execute();
}

SqliteStatement SqliteDatabase::Prepare(std::string_view sql) { return SqliteStatement(*this, sql); }

// Works in three passes: field definitions from the declared types, then the rows, then a type for
// the columns that declared none. The dataset is built last because it takes the finished
// definitions, so the whole result sits in memory first.
Dataset SqliteDatabase::Query(std::string_view sql, const Params& params) {
    SqliteStatement st(*this, sql);
    st.Bind(params);
    const int n = st.ColumnCount();
    FieldDefs defs(n);
    for (int i = 0; i < n; ++i) {
        auto& d = defs[i];
        d.name = st.ColumnName(i);  // the dataset renames equal names
        auto decl = st.ColumnDeclType(i);
        d.type = SqliteFieldType(decl);
        int a, b;
        ParseTypeArgs(decl, a, b);
        // Currency holds four decimals, so a larger scale is cut to 4, and a type without a scale
        // gets 4 too: NUMERIC(15,2) gives 2, while NUMERIC(15,6) and plain NUMERIC give 4.
        if (d.type == FieldType::Numeric) d.scale = (b >= 0 && b <= 4) ? b : 4;
        if (d.type == FieldType::String && a > 0) d.size = a;
    }
    std::vector<std::vector<Value>> rows;
    while (st.Step()) {
        std::vector<Value> row(n);
        // Columns without a declared type are read by storage class, since the pass below needs to
        // see what SQLite really holds in them.
        for (int i = 0; i < n; ++i) row[i] = defs[i].type == FieldType::Unknown ? st.Get(i) : st.Get(i, defs[i].type);
        rows.push_back(std::move(row));
    }
    // SQLite lets one column hold different storage classes, so the type is settled over the whole
    // column. NULLs are skipped; a column with nothing else, or a result without rows, becomes
    // String.
    for (int i = 0; i < n; ++i) {
        if (defs[i].type != FieldType::Unknown) continue;
        FieldType t = FieldType::String;
        bool seen = false;
        for (const auto& r : rows) {
            const auto& v = r[i];
            if (v.IsNull()) continue;
            FieldType vt = v.Holds<std::int64_t>() ? FieldType::BigInt
                           : v.Holds<double>()     ? FieldType::Double
                           : v.Holds<Bytes>()      ? FieldType::Blob
                                                   : FieldType::String;
            if (!seen) {
                t = vt;
                seen = true;
            } else if (vt != t) {
                // Integers and reals in one column read as reals; anything else as text.
                bool numeric = (vt == FieldType::Double || vt == FieldType::BigInt) &&
                               (t == FieldType::Double || t == FieldType::BigInt);
                t = numeric ? FieldType::Double : FieldType::String;
            }
        }
        defs[i].type = t;
    }
    Dataset ds(std::move(defs));
    ds.Reserve(rows.size());
    for (auto& r : rows) ds.LoadRow(std::move(r));
    ds.First();
    return ds;
}

// Steps straight into the dataset without collecting the rows, so an error at a later row leaves
// the earlier ones loaded.
void SqliteDatabase::QueryInto(Dataset& into, std::string_view sql, const Params& params) {
    SqliteStatement st(*this, sql);
    st.Bind(params);
    const int n = st.ColumnCount();
    std::vector<int> target(n);
    for (int i = 0; i < n; ++i) {
        // Columns are resolved before the first Step, so an unknown name raises while the dataset
        // is still untouched. Two columns of one name share a target, and the later one overwrites
        // the earlier.
        target[i] = into.FindField(st.ColumnName(i));
        if (target[i] < 0) throw Usage(fmt::format("column '{}' has no field in the dataset", st.ColumnName(i)), st.Sql());
    }
    const auto& defs = into.GetFieldDefs();
    while (st.Step()) {
        // A fresh row as wide as the dataset: fields that no column names keep the NULL of a
        // default Value.
        std::vector<Value> row(defs.size());
        for (int i = 0; i < n; ++i) row[target[i]] = st.Get(i, defs[target[i]].type);
        into.LoadRow(std::move(row));
    }
}

Dataset::Executor SqliteDatabase::Executor() {
    // Captures this, so the database must be neither moved nor destroyed while the executor may
    // still be called.
    return [this](const std::string& sql, const Params& params) { return Execute(sql, params); };
}

// Captures this like Executor. Values come by storage class, not in field types, and an empty
// optional tells "no such row" apart from a row of NULLs.
Dataset::Fetcher SqliteDatabase::Fetcher() {
    return [this](const std::string& sql, const Params& params) -> std::optional<std::vector<Value>> {
        SqliteStatement st(*this, sql);
        st.Bind(params);
        if (!st.Step()) return std::nullopt;
        std::vector<Value> row(static_cast<std::size_t>(st.ColumnCount()));
        for (int i = 0; i < st.ColumnCount(); ++i) row[static_cast<std::size_t>(i)] = st.Get(i);
        return row;
    };
}

std::int64_t SqliteDatabase::LastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
std::int64_t SqliteDatabase::Changes() const { return sqlite3_changes64(db_); }

bool SqliteDatabase::TableExists(std::string_view name) {
    // NOCASE folds ASCII letters, as SQLite does for table names. Views count as tables here;
    // temporary tables are not found, because SQLite lists them in a separate schema table.
    SqliteStatement st(*this, "SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = :N COLLATE NOCASE");
    st.Bind("N", Value(name));
    return st.Step();
}

// ------------------------------------------------------------------ statement

SqliteStatement::SqliteStatement(SqliteDatabase& db, std::string_view sql) : db_(db.Handle()), sql_(sql) {
    // The statement owns its copy of the text, which errors quote long after the caller's view may
    // be gone.
    if (!db_) throw Usage("SQLite database is closed", sql_);
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql_.data(), static_cast<int>(sql_.size()), &stmt_, &tail);
    if (rc != SQLITE_OK) ThrowDb(db_, rc, sql_);
    // SQLite reports success with a null statement for text that holds just blanks or comments.
    if (!stmt_) throw Usage("empty SQL statement", sql_);
    // Prepare compiles the first statement and points tail behind it; the rest would be dropped
    // silently. Blanks and semicolons may follow, anything else raises, a trailing comment
    // included. The handle is finalized by hand because the destructor does not run when a
    // constructor throws.
    for (; tail && *tail; ++tail) {
        if (*tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r' && *tail != ';') {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            throw Usage("more than one statement: use Exec for scripts", sql_);
        }
    }
}

SqliteStatement::~SqliteStatement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

// The source keeps its database handle but no statement, so its ColumnCount is 0 and its Bind and
// Step raise.
SqliteStatement::SqliteStatement(SqliteStatement&& o) noexcept
    : db_(o.db_), stmt_(std::exchange(o.stmt_, nullptr)), sql_(std::move(o.sql_)), hasRow_(o.hasRow_) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& o) noexcept {
    if (this != &o) {
        if (stmt_) sqlite3_finalize(stmt_);
        db_ = o.db_;
        stmt_ = std::exchange(o.stmt_, nullptr);
        sql_ = std::move(o.sql_);
        hasRow_ = o.hasRow_;
    }
    return *this;
}

void SqliteStatement::Fail(int rc) const { ThrowDb(db_, rc, sql_); }

// The case numbers are the positions of the alternatives in Value's variant and must change
// together with it. SQLite refuses to bind while a statement is between rows, so Reset must come
// first when it is run again.
SqliteStatement& SqliteStatement::Bind(int position, const Value& value) {
    if (!stmt_) throw Usage("statement was moved from", sql_);
    if (position < 1 || position > sqlite3_bind_parameter_count(stmt_))
        throw Usage(fmt::format("parameter position {} out of range 1..{}", position, sqlite3_bind_parameter_count(stmt_)), sql_);
    int rc = SQLITE_OK;
    switch (value.Raw().index()) {
        case 0: rc = sqlite3_bind_null(stmt_, position); break;
        case 1: rc = sqlite3_bind_int64(stmt_, position, *value.GetIf<bool>() ? 1 : 0); break;
        case 2: rc = sqlite3_bind_int64(stmt_, position, *value.GetIf<std::int64_t>()); break;
        case 3: rc = sqlite3_bind_double(stmt_, position, *value.GetIf<double>()); break;
        case 4: {
            // Exact decimal text; the column's affinity decides how SQLite keeps it.
            const std::string t = value.GetIf<Currency>()->ToString();
            // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; t is gone at the end
            // of this block, before the statement runs.
            rc = sqlite3_bind_text64(stmt_, position, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case 5: {
            const auto& s = *value.GetIf<std::string>();
            rc = sqlite3_bind_text64(stmt_, position, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case 6: rc = sqlite3_bind_double(stmt_, position, value.GetIf<TDateTime>()->Val); break;
        case 7: {
            const auto& b = *value.GetIf<Bytes>();
            // An empty vector may have a null data pointer, which SQLite would bind as NULL; the
            // zero-length blob keeps "empty" distinct from NULL.
            rc = b.empty() ? sqlite3_bind_zeroblob(stmt_, position, 0)
                           : sqlite3_bind_blob64(stmt_, position, b.data(), b.size(), SQLITE_TRANSIENT);
            break;
        }
    }
    if (rc != SQLITE_OK) Fail(rc);
    return *this;
}

SqliteStatement& SqliteStatement::Bind(std::string_view name, const Value& value) {
    if (!stmt_) throw Usage("statement was moved from", sql_);
    if (!name.empty() && (name.front() == ':' || name.front() == '@' || name.front() == '$')) name.remove_prefix(1);
    auto up = UpperAscii(name);
    bool found = false;
    const int n = sqlite3_bind_parameter_count(stmt_);
    // The loop goes on after a match because SQLite compares names exactly: :id and :ID, or :ID
    // and @ID, are separate parameters here and all get the value. Numbered ones such as ?1 are
    // skipped; they are bound by position.
    for (int i = 1; i <= n; ++i) {
        const char* p = sqlite3_bind_parameter_name(stmt_, i);
        if (p && p[0] != '?' && UpperAscii(p + 1) == up) {
            Bind(i, value);
            found = true;
        }
    }
    if (!found) throw Usage(fmt::format("unknown parameter ':{}'", name), sql_);
    return *this;
}

SqliteStatement& SqliteStatement::Bind(const Params& params) {
    if (!stmt_) throw Usage("statement was moved from", sql_);
    for (const auto& [name, value] : params) Bind(name, value);
    // SQLite would run an unbound parameter as NULL without complaint, so the named ones are
    // checked against params. Values bound earlier by single Bind calls do not count as given, and
    // nameless or numbered parameters are not checked.
    const int n = sqlite3_bind_parameter_count(stmt_);
    for (int i = 1; i <= n; ++i) {
        const char* p = sqlite3_bind_parameter_name(stmt_, i);
        if (!p || p[0] == '?') continue;
        auto up = UpperAscii(p + 1);
        bool given = std::any_of(params.begin(), params.end(), [&](const auto& kv) {
            std::string_view k = kv.first;
            if (!k.empty() && (k.front() == ':' || k.front() == '@' || k.front() == '$')) k.remove_prefix(1);
            return UpperAscii(k) == up;
        });
        if (!given) throw Usage(fmt::format("parameter '{}' has no value", p), sql_);
    }
    return *this;
}

void SqliteStatement::ClearBindings() {
    if (stmt_) sqlite3_clear_bindings(stmt_);
}

int SqliteStatement::ParamCount() const { return stmt_ ? sqlite3_bind_parameter_count(stmt_) : 0; }

// SQLite moves one row ahead and hasRow_ follows it, which is what opens and shuts the getters.
// After false, a further Step starts the statement over, so loops must stop there.
bool SqliteStatement::Step() {
    if (!stmt_) throw Usage("statement was moved from", sql_);
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return hasRow_ = true;
    hasRow_ = false;
    if (rc == SQLITE_DONE) return false;
    // Ends the failed run so the statement lets go of its locks and can be used again.
    // sqlite3_reset reports the same failure once more, so Fail still finds its message on the
    // connection.
    sqlite3_reset(stmt_);
    Fail(rc);
}

std::int64_t SqliteStatement::Execute() {
    // Starts from the beginning even if the caller had stepped part of the way; rows produced on
    // the way are dropped.
    Reset();
    while (Step()) {
    }
    // The connection's counter keeps the figure of an earlier write, so a read-only statement
    // answers 0 instead of asking it.
    std::int64_t changes = sqlite3_stmt_readonly(stmt_) ? 0 : sqlite3_changes64(db_);
    Reset();
    return changes;
}

void SqliteStatement::Reset() {
    if (stmt_) sqlite3_reset(stmt_);
    hasRow_ = false;
}

int SqliteStatement::ColumnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

std::string SqliteStatement::ColumnName(int index) const {
    if (index < 0 || index >= ColumnCount()) throw Usage(fmt::format("column index {} out of range", index), sql_);
    const char* n = sqlite3_column_name(stmt_, index);
    return n ? n : std::string();
}

std::string SqliteStatement::ColumnDeclType(int index) const {
    if (index < 0 || index >= ColumnCount()) throw Usage(fmt::format("column index {} out of range", index), sql_);
    const char* t = sqlite3_column_decltype(stmt_, index);
    return t ? t : std::string();
}

int SqliteStatement::FindColumn(std::string_view name) const {
    auto up = UpperAscii(name);
    const int n = ColumnCount();
    for (int i = 0; i < n; ++i)
        if (const char* c = sqlite3_column_name(stmt_, i); c && UpperAscii(c) == up) return i;
    return -1;
}

int SqliteStatement::ColumnIndex(std::string_view name) const {
    int i = FindColumn(name);
    if (i < 0) throw Usage(fmt::format("unknown column '{}'", name), sql_);
    return i;
}

// SQLite leaves column reads undefined without a current row or beyond the last column, so the
// getters pass through here first, directly or by way of Get.
void SqliteStatement::CheckIndex(int index) const {
    if (!hasRow_) throw Usage("no current row: Step() first", sql_);
    if (index < 0 || index >= ColumnCount()) throw Usage(fmt::format("column index {} out of range", index), sql_);
}

bool SqliteStatement::IsNull(int index) const {
    CheckIndex(index);
    return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

Value SqliteStatement::Get(int index) const {
    CheckIndex(index);
    switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_INTEGER: return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index)));
        case SQLITE_FLOAT: return Value(sqlite3_column_double(stmt_, index));
        case SQLITE_TEXT: {
            // The text call comes before the byte count, since it may convert the value and change
            // its length. The count keeps embedded zero bytes that a C string would cut off.
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
            return Value(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))));
        }
        case SQLITE_BLOB: {
            auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
            return Value(Bytes(p, p + sqlite3_column_bytes(stmt_, index)));
        }
        default: return Value{};
    }
}

Value SqliteStatement::Get(int index, FieldType type) const {
    CheckIndex(index);
    const int st = sqlite3_column_type(stmt_, index);
    // Tested before the typed getters, which turn NULL into a zero amount or date; here it must
    // stay NULL.
    if (st == SQLITE_NULL) return Value{};
    const std::string what = ColumnName(index);
    switch (type) {
        case FieldType::Numeric: return Value(GetCurrency(index));
        case FieldType::Date:
        case FieldType::Time:
        // GetDateTime runs first because it knows that numbers are days and text is a date; Coerce
        // then fits the result to the wanted type.
        case FieldType::Timestamp: return cv::Coerce(Value(GetDateTime(index)), type, 0, what);
        case FieldType::Unknown: return Get(index);
        default: return cv::Coerce(Get(index), type, 4, what);
    }
}

std::int64_t SqliteStatement::GetInt64(int index) const { return cv::ToInt64(Get(index), ColumnName(index)); }

int SqliteStatement::GetInt(int index) const {
    auto n = GetInt64(index);
    // Raises instead of wrapping: 3000000000 fits the 64-bit read but not an int.
    if (n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min())
        throw DbError(ErrorCategory::Data, fmt::format("{}: {} is out of the integer range", ColumnName(index), n), sql_);
    return static_cast<int>(n);
}

double SqliteStatement::GetDouble(int index) const { return cv::ToDouble(Get(index), ColumnName(index)); }

Currency SqliteStatement::GetCurrency(int index) const {
    CheckIndex(index);
    switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_NULL: return Currency{};
        default: return cv::ToCurrency(Get(index), ColumnName(index));  // INTEGER units, REAL rounded, TEXT exact
    }
}

std::string SqliteStatement::GetString(int index) const {
    CheckIndex(index);
    // SQLite converts numbers to text itself here; it gives a null pointer for NULL, which becomes
    // an empty string.
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))) : std::string();
}

TDateTime SqliteStatement::GetDateTime(int index) const {
    CheckIndex(index);
    switch (sqlite3_column_type(stmt_, index)) {
        // A whole number is a count of days too, so INTEGER 1 is one day after 1899-12-30. NULL
        // gives a default TDateTime; IsNull tells the two apart.
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: return TDateTime{sqlite3_column_double(stmt_, index)};
        case SQLITE_NULL: return TDateTime{};
        default: return cv::ToDateTime(Get(index), ColumnName(index));
    }
}

bool SqliteStatement::GetBool(int index) const { return cv::ToBool(Get(index), ColumnName(index)); }
Bytes SqliteStatement::GetBytes(int index) const { return cv::ToBytes(Get(index), ColumnName(index)); }

// ------------------------------------------------------------------ transaction

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : db_(db) { db_.Exec("BEGIN"); }

SqliteTransaction::~SqliteTransaction() {
    // Calls SQLite directly and ignores the result, because Exec would throw out of a destructor.
    if (open_ && db_.Handle()) sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::Commit() {
    if (!open_) throw Usage("transaction already ended");
    // open_ is cleared after the COMMIT has worked: when it fails, for instance with SQLITE_BUSY,
    // the caller can try again or let the destructor roll back.
    db_.Exec("COMMIT");
    open_ = false;
}

void SqliteTransaction::Rollback() {
    if (!open_) throw Usage("transaction already ended");
    // Cleared first, the reverse of Commit, so that a failing ROLLBACK is not repeated by the
    // destructor.
    open_ = false;
    db_.Exec("ROLLBACK");
}

}  // namespace zel::db
