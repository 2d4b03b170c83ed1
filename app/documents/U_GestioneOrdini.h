#pragma once
// Order files made for this program: SQLite databases holding the orders (ORD) and
// their lines (ORDDET), opened to be looked at. Nothing here writes to the file.
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/Dataset.h"

namespace zelvora {

// What an order file holds, as its two tables give it.
struct TFileOrdine {
    zel::db::Dataset Ordini;  // ORD
    zel::db::Dataset Righe;   // ORDDET
};

// The columns shown of each table, in their order.
const std::vector<std::string>& ColonneOrdini();
const std::vector<std::string>& ColonneRigheOrdine();

// Raised for a file that cannot be read as an order file; what() is the message the user sees.
class EFileOrdine : public std::runtime_error {
public:
    EFileOrdine();
};

// Reads both tables of the file. A missing file, one that is not SQLite or one
// without the two tables raises EFileOrdine: opening alone accepts any file, so the
// tables are read before the file is taken.
TFileOrdine ApriFileOrdine(const std::string& percorso);

}  // namespace zelvora
