#pragma once
// The balance tree: the trial balance of a period as a tree of account-code
// prefixes (1, 2, 3, 4 characters, then the whole account), each node summing the
// lines of the accounts under it.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

struct TRigaAlberoBilancio {
    std::string PADRE;  // "-1" at the top
    std::string CCO;
    zel::Currency DARE, AVERE;
    std::string DES;
    zel::Currency SALDO() const { return DARE - AVERE; }
};

// The nodes of the lines of the entries registered from `dal` to `al` (both
// included), parents before their children. A line counts on its own side only;
// a line with no account has no place in the tree. An account shorter than a
// level stops its chain there instead of being its own parent.
std::vector<TRigaAlberoBilancio> AlberoBilancio(const TAmbienteRecord& amb, zel::TDateTime dal, zel::TDateTime al);

// The text of a node: "300 - Clienti" and "700 - fornitori"; a 4-character prefix
// of the customers' or suppliers' ledger ("30…", "70…") as its sub-ledger account
// (the prefix followed by "xx"); any other code as "code - chart description".
std::string DescrizioneAlberoBilancio(zel::db::Transaction& tr, const std::string& CCO);

}  // namespace zelvora
