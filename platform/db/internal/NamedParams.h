#pragma once
// Turns ":NAME" parameters into Firebird's positional "?", skipping string
// literals, quoted identifiers and comments.
#include <string>
#include <string_view>
#include <vector>

namespace zel::db::internal {

struct ParsedSql {
    std::string sql;                     // what Firebird prepares
    std::vector<std::string> positions;  // name of each "?" in order, upper case; empty for a literal "?"
};

// Statements that carry a PSQL body (CREATE/ALTER/RECREATE ..., EXECUTE BLOCK)
// use ":name" for their local variables: they are passed through untouched.
ParsedSql ParseNamedParams(std::string_view sql);

}  // namespace zel::db::internal
