/*
 * Copies query results into a Dataset and supplies the callbacks that write it back. Field
 * definitions are taken from the statement's columns first, then the rows are loaded in that same
 * column order. Both callbacks run in the caller's transaction and contain no commit of their own.
 */
#include "platform/db/OpenDataset.h"

namespace zel::db {

Dataset OpenDataset(Statement& statement) {
    // A statement that is already open is used as it stands, so the caller may bind and execute it
    // first.
    if (!statement.HasResultSet()) statement.Execute();
    FieldDefs defs;
    defs.reserve(static_cast<size_t>(statement.FieldCount()));
    for (int i = 0; i < statement.FieldCount(); ++i) {
        const FieldInfo& f = statement.Field(i);
        FieldDef d;
        d.name = f.name;
        d.type = f.type;
        d.size = f.type == FieldType::String ? f.size : 0;
        d.scale = f.type == FieldType::Numeric ? f.scale : 0;
        d.required = !f.nullable;
        d.inUpdate = !f.relation.empty();
        defs.push_back(std::move(d));
    }
    Dataset ds(std::move(defs));
    const int n = statement.FieldCount();
    while (statement.Next()) {
        std::vector<Value> row;
        row.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) row.push_back(statement.Get(i));
        ds.LoadRow(std::move(row));
    }
    ds.First();
    return ds;
}

Dataset OpenDataset(Transaction& transaction, std::string_view sql, const Params& params) {
    Statement st(transaction, sql);
    st.Bind(params);
    return OpenDataset(st);
}

Dataset::Executor MakeExecutor(Transaction& transaction) {
    // The lambda holds a reference, so the transaction must outlive the returned function.
    return [&transaction](const std::string& sql, const Params& params) -> std::int64_t {
        return static_cast<std::int64_t>(transaction.Execute(sql, params));
    };
}

Dataset::Fetcher MakeFetcher(Transaction& transaction) {
    return [&transaction](const std::string& sql, const Params& params) -> std::optional<std::vector<Value>> {
        Statement st(transaction, sql);
        st.Bind(params);
        // No row gives nullopt, which the caller can tell from a row of nulls.
        if (!st.Next()) return std::nullopt;
        std::vector<Value> row(static_cast<std::size_t>(st.FieldCount()));
        for (int i = 0; i < st.FieldCount(); ++i) row[static_cast<std::size_t>(i)] = st.Get(i);
        return row;
    };
}

}  // namespace zel::db
