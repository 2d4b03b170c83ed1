#pragma once
// The balance-sheet layout table BIL: 198 fixed rows. After every connection,
// once the schema upgrade is done, a BIL that does not hold exactly 198 rows is
// rebuilt.
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Connection.h"

namespace zelvora {

inline constexpr int RigheBil = 198;

// The whole layout script (app/admin/schema/bil_layout.sql): BIL and BIL_DES rows.
std::string_view BilLayoutSql();
// Its 198 INSERT INTO BIL statements, in file order.
const std::vector<std::string>& IstruzioniBil();

class TFAggBIL {
public:
    explicit TFAggBIL(zel::db::Connection& conn) : conn_(conn) {}
    // Rewrites BIL with the 198 rows, in one transaction: a failure leaves the
    // table as it was (and the count still differs, so the next connection retries).
    void AggiornaBil();

private:
    zel::db::Connection& conn_;
};

// Counts the rows of BIL and rebuilds the table when they are not 198. True when rebuilt.
bool ControllaBil(zel::db::Connection& conn);

}  // namespace zelvora
