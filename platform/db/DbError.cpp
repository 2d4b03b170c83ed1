/*
 * Builds the data layer's exception: what() carries the message followed by the failing SQL, while
 * message and SQL are also stored separately for callers that need just one of them.
 */
#include "platform/db/DbError.h"

namespace zel::db {

namespace {
std::string WhatText(const std::string& message, const std::string& sql) {
    if (sql.empty()) return message;
    return message + "\nSQL: " + sql;
}
}  // namespace

DbError::DbError(ErrorCategory category, const std::string& message, std::string sql, long gdsCode,
                 int sqlCode, std::string sqlState)
    : std::runtime_error(WhatText(message, sql)),
      category_(category),
      message_(message),
      sql_(std::move(sql)),
      gdsCode_(gdsCode),
      sqlCode_(sqlCode),
      sqlState_(std::move(sqlState)) {}

}  // namespace zel::db
