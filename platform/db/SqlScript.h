#pragma once
// Scripts in the dialect the Firebird tools read: statements end with the
// current terminator (";" until "SET TERM" changes it), quotes and comments are
// respected. Tool commands (SET TERM, SET SQL DIALECT, SET NAMES, SET AUTODDL,
// COMMIT, ...) are not statements: SplitSqlScript drops them.
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Connection.h"

namespace zel::db {

std::vector<std::string> SplitSqlScript(std::string_view script);

// A step of a script with the line (from 1) its text starts on: a statement, or
// the script's own COMMIT / ROLLBACK, which a runner keeping one transaction
// open must obey (DDL committed there is what the later statements use).
enum class SqlScriptStep { Statement, Commit, Rollback };
struct SqlScriptStatement {
    std::string text;
    int line = 0;
    SqlScriptStep step = SqlScriptStep::Statement;
};
std::vector<SqlScriptStatement> SplitSqlScriptLines(std::string_view script);

// Runs a script statement by statement, each committed on its own (DDL must be
// committed before later statements use its objects). Stops at the first error.
void RunSqlScript(Connection& connection, std::string_view script);

}  // namespace zel::db
