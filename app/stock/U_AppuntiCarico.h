#pragma once
// Goods receipts through the clipboard: the receipt copied as the program's XML
// text (root CARICO_MERCE: the header, then the rows), and the rows of a copied
// receipt, supplier order or sales document read as new rows of another receipt.
#include <string>
#include <vector>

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

// The receipt as clipboard text.
std::string CopiaCarico(zel::db::Transaction& tr, int ID_CARICO);

// The rows of the clipboard text as new receipt rows (kind left to the receipt).
// Rows of orders and documents bring only items with their quantity, price and
// warehouse. A text that is not one of the three kinds gives none; a malformed
// one raises zel::xml::XmlError.
std::vector<TRigaCarico> RigheDaAppunti(zel::db::Transaction& tr, const std::string& testo);

}  // namespace zelvora
