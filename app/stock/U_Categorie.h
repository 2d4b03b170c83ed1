#pragma once
// The category tree (CAT with CAT_DES per language): the path shown for an item's
// category, new categories and subcategories, deletion (refused while the category
// has subcategories; its items fall back to no category), and the e-shop flag that
// climbs to the ancestors or descends to the subtree. Every walk keeps the nodes
// already met, so a parent loop in the data ends the walk instead of hanging.
#include <string>
#include <vector>

namespace zel::db {
class Transaction;
}

namespace zelvora {

// "Casa->Cucina->Pentole": short descriptions (language 0) from the root to the
// category. A missing category, a parent of -1 or a loop ends the path.
std::string PercorsoCategoria(zel::db::Transaction& tr, int ID_CAT);

// A category under `padre` (-1: top level) with its description row; ORDINE =
// its key. Returns the key.
int NuovaCategoria(zel::db::Transaction& tr, int padre, const std::string& breve, const std::string& lunga,
                   int ID_LING = 0);

// The descriptions of a category in a language (the row is created when missing).
void DescriviCategoria(zel::db::Transaction& tr, int ID_CAT, const std::string& breve, const std::string& lunga,
                       int ID_LING = 0);

// One category as the tree shows it.
struct TNodoCategoria {
    int ID_CAT = 0;
    int PADRE = -1;
    std::string D_BREVE, D_LUNGA;
    bool CAT1 = false;
    int Livello = 0;
};
// The tree in display order (each category after its parent, siblings by ORDINE);
// a category whose parent is missing is shown at the top; a loop is cut where it
// closes, so every category appears exactly once.
std::vector<TNodoCategoria> AlberoCategorie(zel::db::Transaction& tr, int ID_LING = 0);

enum class TEsitoCancellaCategoria { Cancellata, HaSottocategorie, Inesistente };
// Deletes a category without subcategories and its descriptions; items that used
// it get ID_CAT = 0. `articoli` receives how many items used it.
TEsitoCancellaCategoria CancellaCategoria(zel::db::Transaction& tr, int ID_CAT, int* articoli = nullptr);
// The question asked before deleting ("Cancellare la categoria:" ...).
std::string DomandaCancellaCategoria(zel::db::Transaction& tr, int ID_CAT);

// Generators behind the keys already used (rows written by other means) would
// hand out taken keys: G_CAT and G_CAT_DES are moved up to MAX(ID_CAT) and
// MAX(ID_CAT_DES). Returns a line per correction ("ID_CAT: 7 >  G_CAT: 3").
std::vector<std::string> AllineaGeneratoriCategorie(zel::db::Transaction& tr);

// "Rendi categoria": a second-level category becomes a top-level one. False for
// any other level (nothing changes).
bool RendiCategoria(zel::db::Transaction& tr, int ID_CAT);

// "Seleziona sottocategorie": a category on the e-shop puts its whole subtree
// there too. Returns the categories changed (none when it is not on the e-shop).
std::vector<int> SelezionaSottocategorie(zel::db::Transaction& tr, int ID_CAT);

// Swaps the category's place (ORDINE) with its previous (`su`) or next sibling;
// returns that sibling's key, 0 when there is none (nothing changes).
int SpostaCategoria(zel::db::Transaction& tr, int ID_CAT, bool su);

// The e-shop flag CAT1: on, it is set on the category and every ancestor; off, on
// the category and every descendant. Returns the categories changed.
std::vector<int> ImpostaEcommerceCategoria(zel::db::Transaction& tr, int ID_CAT, bool attivo);

}  // namespace zelvora
