#pragma once
// A thin RAII layer over SQLite: a database, prepared statements with named
// (":NAME", matched without regard to case) and positional parameters bound from
// Value, typed column getters, transactions with a guard, one error type.
//
// Storage conventions (what Bind writes and the getters read back):
// - Currency is bound as its exact decimal text ("12.34"), so a stored amount means
//   what it says in every column: SQLite's column affinity then keeps it as TEXT
//   (TEXT columns: exact to the last digit) or as a number (NUMERIC and REAL columns,
//   the tables the programs exchange: exact up to 15 significant digits, i.e. every
//   amount below 100 billion with 4 decimals). GetCurrency reads INTEGER as units,
//   TEXT exactly and REAL rounded to the nearest 0.0001; it never scales raw values.
// - TDateTime is a REAL holding its own days since 1899-12-30 (exact round trip,
//   ordered as dates); GetDateTime also reads ISO text ("2024-03-01 10:00:00").
// - bool is INTEGER 0/1, text is UTF-8 TEXT, Bytes is a BLOB.
// - A column's declared type tells Query which FieldType to give it: "NUMERIC",
//   "DECIMAL", "CURRENCY", "MONEY" -> Numeric; "DATE", "TIME", "TIMESTAMP"/"DATETIME",
//   "BOOLEAN", then integer, text, blob and real affinities as SQLite defines them;
//   an expression column takes its type from its values.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Dataset.h"
#include "platform/db/DbError.h"
#include "platform/db/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zel::db {

// A DbError whose category is derived from the SQLite result code.
class SqliteError : public DbError {
public:
    SqliteError(int code, int extendedCode, const std::string& message, std::string sql = {});
    int Code() const noexcept { return code_; }                  // SQLITE_CONSTRAINT ...
    int ExtendedCode() const noexcept { return extendedCode_; }  // SQLITE_CONSTRAINT_UNIQUE ...

private:
    int code_;
    int extendedCode_;
};

enum class SqliteOpen { ReadOnly, ReadWrite, Create };

class SqliteStatement;

class SqliteDatabase {
public:
    static constexpr const char* Memory = ":memory:";

    explicit SqliteDatabase(const std::string& path, SqliteOpen mode = SqliteOpen::Create, int busyTimeoutMs = 5000);
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs a script of one or more statements without parameters.
    void Exec(std::string_view script);
    // One statement with named parameters; returns the rows it changed.
    std::int64_t Execute(std::string_view sql, const Params& params = {});
    SqliteStatement Prepare(std::string_view sql);
    // Runs a query and returns its rows as a dataset (field types as described above).
    Dataset Query(std::string_view sql, const Params& params = {});
    // Appends the rows of a query to `into`, matching columns to fields by name;
    // a field without a column stays NULL, a column without a field is an error.
    void QueryInto(Dataset& into, std::string_view sql, const Params& params = {});
    // An executor for Dataset::ApplyUpdates.
    Dataset::Executor Executor();
    // A fetcher for the reconciling ApplyUpdates: the query's first row.
    Dataset::Fetcher Fetcher();

    std::int64_t LastInsertRowId() const;
    std::int64_t Changes() const;
    bool TableExists(std::string_view name);
    sqlite3* Handle() const noexcept { return db_; }

private:
    sqlite3* db_ = nullptr;
};

class SqliteStatement {
public:
    SqliteStatement(SqliteDatabase& db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // ---- parameters
    SqliteStatement& Bind(int position, const Value& value);          // 1-based, "?" or "?NNN"
    SqliteStatement& Bind(std::string_view name, const Value& value);  // ":NAME" or "NAME"; raises when unknown
    // Binds every named parameter; each must exist in the statement and each named
    // parameter of the statement must be given.
    SqliteStatement& Bind(const Params& params);
    void ClearBindings();
    int ParamCount() const;

    // ---- running
    bool Step();              // true when a row is ready
    std::int64_t Execute();   // steps to the end; the rows changed
    void Reset();             // ready to run again, bindings kept

    // ---- columns of the current row
    int ColumnCount() const;
    std::string ColumnName(int index) const;
    std::string ColumnDeclType(int index) const;  // empty for expressions
    int ColumnIndex(std::string_view name) const;  // without regard to case; raises when unknown
    int FindColumn(std::string_view name) const;   // -1 when unknown
    bool IsNull(int index) const;
    Value Get(int index) const;                    // by storage class: NULL, int64, double, string, Bytes
    Value Get(int index, FieldType type) const;    // in a field's type, by the conventions above
    std::int64_t GetInt64(int index) const;
    int GetInt(int index) const;
    double GetDouble(int index) const;
    Currency GetCurrency(int index) const;
    std::string GetString(int index) const;
    TDateTime GetDateTime(int index) const;
    bool GetBool(int index) const;
    Bytes GetBytes(int index) const;

    bool IsNull(std::string_view name) const { return IsNull(ColumnIndex(name)); }
    std::int64_t GetInt64(std::string_view name) const { return GetInt64(ColumnIndex(name)); }
    int GetInt(std::string_view name) const { return GetInt(ColumnIndex(name)); }
    double GetDouble(std::string_view name) const { return GetDouble(ColumnIndex(name)); }
    Currency GetCurrency(std::string_view name) const { return GetCurrency(ColumnIndex(name)); }
    std::string GetString(std::string_view name) const { return GetString(ColumnIndex(name)); }
    TDateTime GetDateTime(std::string_view name) const { return GetDateTime(ColumnIndex(name)); }
    bool GetBool(std::string_view name) const { return GetBool(ColumnIndex(name)); }
    Bytes GetBytes(std::string_view name) const { return GetBytes(ColumnIndex(name)); }

    const std::string& Sql() const noexcept { return sql_; }

private:
    void CheckIndex(int index) const;
    [[noreturn]] void Fail(int rc) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
    bool hasRow_ = false;
};

// BEGIN on construction; the destructor rolls back unless Commit ran, and never throws.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void Commit();
    void Rollback();

private:
    SqliteDatabase& db_;
    bool open_ = true;
};

// Field type for a declared SQLite column type (empty: Unknown).
FieldType SqliteFieldType(std::string_view declType);

}  // namespace zel::db
