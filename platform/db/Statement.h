#pragma once
// A prepared statement with named ":PARAM" parameters, its result rows and its
// output values (EXECUTE PROCEDURE, RETURNING).
//
// Parameters: names are matched without regard to case; a name may appear more
// than once; ":NAME" inside string literals, quoted identifiers and comments is
// text. Statements with a PSQL body (CREATE/ALTER ..., EXECUTE BLOCK) take no
// named parameters. Values keep their setting between executions; executing with
// a parameter never set raises DbError (Usage).
//
// Reading: fields are found by name without regard to case (the first of equal
// names wins). The typed getters return 0, "" or an empty value for NULL, as the
// old datasets did; IsNull() or Get() tell NULL apart. NUMERIC/DECIMAL with up to
// four decimals come in exactly as Currency; CHAR values keep their blanks up to
// the declared length.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Transaction.h"
#include "platform/db/Value.h"

namespace zel::db {

struct FieldInfo {
    std::string name;      // the column's alias, as the engine reports it
    std::string relation;  // source table, empty for expressions
    FieldType type = FieldType::Unknown;
    int size = 0;          // characters for strings, bytes otherwise
    int scale = 0;         // decimals for NUMERIC/DECIMAL
    bool nullable = true;
};

namespace internal { struct StatementImpl; }

class Statement {
public:
    Statement(Transaction& transaction, std::string_view sql);
    ~Statement();
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;

    // ---- parameters
    Statement& Set(std::string_view name, const Value& value);
    Statement& SetNull(std::string_view name) { return Set(name, Value{}); }
    Statement& Bind(const Params& params);
    // A literal "?" in the SQL, counting from 0 over all parameters.
    Statement& SetAt(std::size_t position, const Value& value);
    bool HasParam(std::string_view name) const;
    std::vector<std::string> ParamNames() const;  // upper case, in order of first use

    // ---- running
    // Runs the statement. With a result set it only opens the cursor (Next()
    // fetches); otherwise outputs, if any, are readable at once.
    void Execute();
    // Fetches the next row, opening the cursor first if needed; false at the end,
    // and the call after that runs the statement again (with the current
    // parameters). For EXECUTE PROCEDURE/RETURNING the outputs are the one row.
    bool Next();
    void CloseCursor();
    // Rows the last Execute inserted, updated or deleted; for a SELECT, the rows fetched so far.
    std::uint64_t RowsAffected() const;
    bool HasResultSet() const;  // SELECT (a cursor), as opposed to outputs at once

    // ---- fields of the current row or the outputs
    int FieldCount() const;
    const FieldInfo& Field(int index) const;
    int FieldIndex(std::string_view name) const;  // throws DbError (Usage) when unknown
    int FindField(std::string_view name) const;   // -1 when unknown

    bool IsNull(int index) const;
    Value Get(int index) const;
    bool GetBool(int index) const;
    std::int64_t GetInt64(int index) const;
    int GetInt(int index) const;
    double GetDouble(int index) const;
    Currency GetCurrency(int index) const;
    std::string GetString(int index) const;
    TDateTime GetDateTime(int index) const;
    Bytes GetBytes(int index) const;

    bool IsNull(std::string_view name) const { return IsNull(FieldIndex(name)); }
    Value Get(std::string_view name) const { return Get(FieldIndex(name)); }
    bool GetBool(std::string_view name) const { return GetBool(FieldIndex(name)); }
    std::int64_t GetInt64(std::string_view name) const { return GetInt64(FieldIndex(name)); }
    int GetInt(std::string_view name) const { return GetInt(FieldIndex(name)); }
    double GetDouble(std::string_view name) const { return GetDouble(FieldIndex(name)); }
    Currency GetCurrency(std::string_view name) const { return GetCurrency(FieldIndex(name)); }
    std::string GetString(std::string_view name) const { return GetString(FieldIndex(name)); }
    TDateTime GetDateTime(std::string_view name) const { return GetDateTime(FieldIndex(name)); }
    Bytes GetBytes(std::string_view name) const { return GetBytes(FieldIndex(name)); }

    const std::string& Sql() const;

private:
    std::unique_ptr<internal::StatementImpl> impl_;
};

}  // namespace zel::db
