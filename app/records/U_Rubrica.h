#pragma once
// The phone book: every number of every live subject (QRUBRICA: the book's own
// entries 'R', customers 'C', agents 'A', suppliers 'F', carriers 'V', banks 'B'),
// listed by groups of initials; the book's own entries are deleted here with
// their numbers and addresses.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Dataset.h"

namespace zelvora {

// The groups of the toolbar and their initials; "tutti" has none (every row).
struct TGruppoRubrica {
    std::string Nome, Iniziali;
};
const std::vector<TGruppoRubrica>& GruppiRubrica();

// The rows (ID, CHI, RAG, URAG, TIPO, NUMERO) whose upper-case name starts with
// one of the initials (all rows for none), by that name.
zel::db::Dataset LeggiRubrica(TSQLConnection& dati, const std::string& iniziali);

// Deletes the book's entry with its numbers and addresses, in one transaction.
void CancellaVoceRubrica(TSQLConnection& dati, int idRub);

}  // namespace zelvora
