#pragma once
// Datasets filled from Firebird queries, and written back through a transaction.
#include <string_view>

#include "platform/db/Dataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zel::db {

// Runs the query and loads every row; the fields come from the statement's
// columns (name, type, size, scale, NOT NULL as required). Columns that belong
// to no table (expressions) are not written back by ApplyUpdates.
Dataset OpenDataset(Transaction& transaction, std::string_view sql, const Params& params = {});
Dataset OpenDataset(Statement& statement);

// An executor for Dataset::ApplyUpdates that runs each statement in `transaction`.
Dataset::Executor MakeExecutor(Transaction& transaction);
// A fetcher for the reconciling ApplyUpdates: the query's first row, read in `transaction`.
Dataset::Fetcher MakeFetcher(Transaction& transaction);

}  // namespace zel::db
