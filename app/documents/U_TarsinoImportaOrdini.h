#pragma once
// A customer's order spreadsheet in the Tarsino layout, read and matched against the
// company's records, and carried into a new sales document. The sheet: the customer's
// name in A1; from the third row on, one ordered item per row with its alphanumeric
// code (column A), quantity (B), numeric code (C) and description (D). Items are
// found by their numeric code among the items not deleted; the customer by its name
// exactly as the registry writes it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/records/U_FoglioDati.h"
#include "platform/core/Currency.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

class TDocumento;
struct TAmbienteRecord;

struct TRigaTarsino {
    std::size_t Riga = 0;  // the sheet's row, from 1
    std::string CODA, CODN, DES;
    std::optional<zel::Currency> QTA;  // blank: none
    int ID_AAA = 0;                    // 0: no item of that code
    // Why the row cannot go into a document (empty when it can).
    std::string Problema;
};

struct TOrdineTarsino {
    std::string CLIENTE;  // as the file writes it
    int ID_CLI = 0;       // 0: no customer of that name
    std::string RAG;      // the customer found
    std::vector<TRigaTarsino> Righe;
};

// The customer whose name is `CLIENTE` exactly (the first by key), 0 when none.
int ClienteTarsino(zel::db::Transaction& tr, const std::string& CLIENTE);
// The sheet's order, matched in `tr`. Blank rows are left out.
TOrdineTarsino OrdineTarsino(zel::db::Transaction& tr, const TFoglio& foglio);
// The file's first sheet (any kind the shared reader knows), matched in one read
// transaction; an unreadable file raises EFoglio.
TOrdineTarsino LeggiOrdineTarsino(const TAmbienteRecord& amb, const std::filesystem::path& file);

// Into the new document `doc` (just started): the customer, then the document name,
// then a row per item found, in the file's order, with its quantity. The rows left
// out, each as the user reads it ("Riga 4: ...").
std::vector<std::string> TrasferisciOrdineTarsino(TDocumento& doc, const TOrdineTarsino& ordine, int ID_NOMEDOC);

}  // namespace zelvora
