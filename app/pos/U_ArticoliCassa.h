#pragma once
// The items the touch till shows as buttons (AAA_CASSA), in ORD order. A new
// button goes after the last one (the highest ORD + 1); deleting leaves gaps.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

struct TArticoloCassa {
    int ID_AAA_CASSA = 0, ID_AAA = 0, ORD = 0;
    std::string CODA, CODN, DES;
};

std::vector<TArticoloCassa> CaricaArticoliCassa(zel::db::Transaction& tr);
// The item of a code typed by the user (item code, then bar code); 0 when none.
int ArticoloDaCodice(zel::db::Transaction& tr, const std::string& codice);
// Appends a button for the item, its key from the counter ID_AAA_CASSA.
TArticoloCassa AggiungiArticoloCassa(TSQLConnection& dati, int ID_AAA);
// Another item on the button.
void CambiaArticoloCassa(TSQLConnection& dati, TArticoloCassa& a, int ID_AAA);
void EliminaArticoloCassa(TSQLConnection& dati, int ID_AAA_CASSA);

}  // namespace zelvora
