#pragma once
// Scripts in the dialect the Firebird tools read: statements end with the
// current terminator (";" until "SET TERM" changes it), quotes and comments are
// respected. Tool commands (SET TERM, SET SQL DIALECT, SET NAMES, SET AUTODDL,
// COMMIT, ...) are not statements: they are dropped from the result.
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Connection.h"

namespace zel::db {

std::vector<std::string> SplitSqlScript(std::string_view script);

// A statement of a script with the line (from 1) its text starts on.
struct SqlScriptStatement {
    std::string text;
    int line = 0;
};
std::vector<SqlScriptStatement> SplitSqlScriptLines(std::string_view script);

// Runs a script statement by statement, each committed on its own (DDL must be
// committed before later statements use its objects). Stops at the first error.
void RunSqlScript(Connection& connection, std::string_view script);

}  // namespace zel::db
