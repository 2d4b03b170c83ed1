#pragma once
// The one exception the data layer throws: Firebird errors with their codes,
// and misuse of the layer (unknown parameter, impossible conversion).
#include <stdexcept>
#include <string>

namespace zel::db {

enum class ErrorCategory {
    Usage,        // the caller's mistake: unknown field or parameter, wrong type, closed object
    Connection,   // cannot attach, network, database file missing or locked
    Syntax,       // SQL text or metadata (unknown table, column, procedure)
    Constraint,   // primary/unique key, foreign key, check, NOT NULL
    Conflict,     // deadlock, update conflict, lock time-out
    Data,         // conversion, truncation, arithmetic overflow, division by zero
    Permission,   // no privilege, login refused
    Other,
};

class DbError : public std::runtime_error {
public:
    DbError(ErrorCategory category, const std::string& message, std::string sql = {},
            long gdsCode = 0, int sqlCode = 0, std::string sqlState = {});

    ErrorCategory Category() const noexcept { return category_; }
    // Firebird's primary error code (isc_*, e.g. 335544665 for a unique key violation); 0 for Usage.
    long GdsCode() const noexcept { return gdsCode_; }
    int SqlCode() const noexcept { return sqlCode_; }
    const std::string& SqlState() const noexcept { return sqlState_; }
    // The engine's full text (all lines of the status vector), without the SQL.
    const std::string& Message() const noexcept { return message_; }
    // The statement that failed, empty when none was involved.
    const std::string& Sql() const noexcept { return sql_; }

private:
    ErrorCategory category_;
    std::string message_;
    std::string sql_;
    long gdsCode_;
    int sqlCode_;
    std::string sqlState_;
};

}  // namespace zel::db
