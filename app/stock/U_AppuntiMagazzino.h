#pragma once
// Items and goods receipts through the clipboard, as the program's XML text: an
// item (root ARTICOLO: the item, its price rows, its stock rows) pasted as a new
// item; a receipt (root CARICO_MERCE: the header, then the rows), and the rows of
// a copied receipt, supplier order or sales document read as new rows of another
// receipt.
#include <string>
#include <vector>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/stock/U_CaricoMerci.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

enum class TTipoAppunti { Nessuno, Articolo, Carico, Documento, OrdineFornitore };

// What the clipboard text holds, by its root element.
TTipoAppunti TipoAppunti(const std::string& testo);
// The question asked before pasting rows of that kind ("" for an item or nothing).
std::string DomandaIncolla(TTipoAppunti tipo);

// The item with its price and stock rows as clipboard text.
std::string CopiaArticolo(zel::db::Transaction& tr, int ID_AAA);
// A new item from the clipboard text: a new key (newID_AAA) and number, no stock
// or costs, on the till and the e-shop; its price rows and its warehouses (at
// 0). Returns its key, 0 when the text holds no item.
int IncollaArticolo(zel::db::Transaction& tr, const TGeneratori& gen, const std::string& testo);

// The receipt as clipboard text.
std::string CopiaCarico(zel::db::Transaction& tr, int ID_CARICO);

// The rows of the clipboard text as new receipt rows (kind left to the receipt).
// Rows of orders and documents bring only items with their quantity, price and
// warehouse. A text that is not one of the three kinds gives none; a malformed
// one raises zel::xml::XmlError.
std::vector<TRigaCarico> RigheDaAppunti(zel::db::Transaction& tr, const std::string& testo);

}  // namespace zelvora
