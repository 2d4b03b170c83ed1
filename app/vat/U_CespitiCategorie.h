#pragma once
// The asset categories: the listing with the accounts' descriptions, the rule
// that decides whether a row is worth saving, saving and deleting a category.
#include <string>

#include "platform/core/Currency.h"
#include "platform/db/Dataset.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

struct TCategoriaCespite {
    int ID_CAT = 0;  // 0: a new category
    std::string CCO_CATEGORIA, CCO_CONTOCESPITE, CCO_CONTOAMMORTAMENTO, CCO_CONTOFONDOAMM, CCO_CONTOAMMANTICIPATO,
        CCO_CONTOFONDOAMMANT, CCO_PLUS, CCO_MINUS;
    zel::Currency ALIQORDINARIA, ALIQACCELERATA;
};

// The code columns of a category with the description column of each, in the
// order of the window.
struct TContoCategoria {
    const char* codice;
    const char* descrizione;
};
inline constexpr TContoCategoria ContiCategoria[] = {
    {"CCO_CATEGORIA", "DES_CATEGORIA"},
    {"CCO_CONTOCESPITE", "DES_CONTOCESPITE"},
    {"CCO_CONTOAMMORTAMENTO", "DES_CONTOAMMORTAMENTO"},
    {"CCO_CONTOFONDOAMM", "DES_CONTOFONDOAMM"},
    {"CCO_CONTOAMMANTICIPATO", "DES_CONTOAMMANTICIPATO"},
    {"CCO_CONTOFONDOAMMANT", "DES_CONTOFONDOAMMANT"},
    {"CCO_PLUS", "DES_PLUS"},
    {"CCO_MINUS", "DES_MINUS"},
};

inline constexpr const char* ChiusuraCategoriaInModifica =
    "Si è in modifica o in inserimento di una categoria impossibile chiudere la finestra!\n"
    "Premere il pulsante salva e quindi chiudere la finestra";
inline constexpr const char* ErroreAperturaCategorie = "Errore nell'aprire le categorie cespiti !";

// Every category (P_CATCESPITI), by code.
zel::db::Dataset CaricaCategorieCespiti(zel::db::Transaction& tr);

// The current row of a listing as a category.
TCategoriaCespite CategoriaDaRiga(const zel::db::Dataset& ds);

// A row is saved only when its category code or one of its five depreciation
// accounts is not blank; rates and the gain and loss accounts do not count.
bool CategoriaDaSalvare(const TCategoriaCespite& c);

// Inserts a new category (its key from ID_CATCESPITI) or rewrites the row of its
// key; returns the key.
int SalvaCategoriaCespite(zel::db::Transaction& tr, const TCategoriaCespite& c);

// The assets whose category is `cco`.
int CespitiDellaCategoria(zel::db::Transaction& tr, const std::string& cco);
std::string MessaggioCategoriaUsata(const std::string& descrizione);
std::string DomandaCancellaCategoria(const std::string& descrizione);
void CancellaCategoriaCespite(zel::db::Transaction& tr, int ID_CAT);

}  // namespace zelvora
