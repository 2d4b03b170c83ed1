#pragma once
// The item card's lookups: items by storage location, an item's loads from
// suppliers, and the search by description with brand, supplier and category.
// Read-only; each returns the rows as the window shows them.
#include <string>

#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// The typed location as a LIKE pattern: upper case, "*" any text, and anything
// after it ("A1*3" -> "A1%3%").
std::string ModelloUbicazione(const std::string& testo);

// UBICAZ, ID_AAA, CODA, CODN, DES of live items whose location matches: one row per
// distinct location of an item (two warehouses at one location give one row),
// ordered by location, then description.
zel::db::Dataset ArticoliPerUbicazione(zel::db::Transaction& tr, const std::string& testo);

// ID_FOR, RAG, NDOC, NDOCALFA, DATDOC, ID_AAA, QUAN, PREZZO, LISTINO, SCONTO of the
// item's movement rows whose header names a supplier, newest first.
zel::db::Dataset AcquistiDaFornitori(zel::db::Transaction& tr, int ID_AAA);

struct TFiltroArticoli {
    std::string Testo;  // the description starts with it (case ignored)
    int ID_CAT = 0;     // the category and its subtree; 0: any
    int ID_MARCA = 0;   // 0: any
    int ID_FOR = 0;     // the preferred supplier; 0: any
};
// ID_PADRE, ID_AAA, CODA, CODN, DES, ID_TAGLIA, TAGLIA, ID_COLORI, COLORE, ID_ALTRO,
// ALTRO of the live items passing the filter, by description then ID_PADRE (then
// key, so that pages neither repeat nor skip). With `quante` > 0 only the rows
// `dopo` + 1 to `dopo` + `quante` of that order.
zel::db::Dataset RicercaArticoliElaborata(zel::db::Transaction& tr, const TFiltroArticoli& f, int dopo = 0,
                                          int quante = 0);
// The search's choices: brands (ID_MARCA, MARCA), the suppliers preferred by some
// item (ID_FOR, RAG), the categories (ID_CAT, PADRE, D_BREVE of language 0).
zel::db::Dataset MarcheRicerca(zel::db::Transaction& tr);
zel::db::Dataset FornitoriPreferiti(zel::db::Transaction& tr);
zel::db::Dataset CategorieRicerca(zel::db::Transaction& tr);

}  // namespace zelvora
