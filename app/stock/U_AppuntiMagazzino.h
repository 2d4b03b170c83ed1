#pragma once
// The rows of a copied receipt, supplier order or sales document read as new rows
// of another receipt. The payload itself (and the item's copy and paste) is the
// program's one clipboard format, app/records/U_Appunti.h.
#include <string>
#include <vector>

#include "app/records/U_Appunti.h"
#include "app/stock/U_CaricoMerci.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// The rows of the clipboard text as new receipt rows (kind left to the receipt).
// Rows of orders and documents bring only items with their quantity, price and
// warehouse. A text that is not one of the three kinds gives none; a malformed
// one raises zel::xml::XmlError.
std::vector<TRigaCarico> RigheDaAppunti(zel::db::Transaction& tr, const std::string& testo);

}  // namespace zelvora
