#pragma once
// The rows of a copied receipt, supplier order or sales document read as new rows
// of another receipt. The payload itself (and the item's copy and paste) is the
// program's one clipboard format, app/records/U_Appunti.h.
#include <string>
#include <vector>

#include "app/records/U_Appunti.h"
#include "app/stock/U_CaricoMerci.h"
#include "app/stock/U_OrdiniFornitori.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// The rows of the clipboard text as new receipt rows (kind left to the receipt).
// Rows of orders and documents bring only items with their quantity, price and
// warehouse. A text that is not one of the three kinds gives none; a malformed
// one raises zel::xml::XmlError.
std::vector<TRigaCarico> RigheDaAppunti(zel::db::Transaction& tr, const std::string& testo);

// The rows of the clipboard text as new supplier-order lines: a supplier order's
// with their customer, batch, delivery date, unit, discounts, list price, VAT code
// and note; a sales document's with quantity, price, unit and discounts; a
// receipt's with quantity and price (amount to the cent). A free-text row (an
// order's RL text, a document row without item with its memo) comes as a free
// line. Item, supplier code and name are the caller's (the order's supplier).
std::vector<TRigaOrdineFornitore> RigheOrdineDaAppunti(const std::string& testo);

}  // namespace zelvora
