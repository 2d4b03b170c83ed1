#pragma once
// The variant tree's rules: the parents with their live children, and the repair
// run that keeps children consistent with their parents. The run is one
// transaction: children whose parent is gone become ordinary items (ID_PADRE
// -1, nothing deleted); a parent's description and default supplier reach its
// children and its deletion too (a live parent revives no child); children of
// the same combination are merged into one, whose stock is then recomputed from
// the movements it took over.
#include <string>
#include <vector>

namespace zel::db {
class Transaction;
}

namespace zelvora {

struct TNodoVariante {
    int ID_AAA = 0, ID_PADRE = 0;  // ID_PADRE 0 (or less): a parent, a top node
    std::string CODA, CODN, DES, ALTRO, COLORE, TAGLIA;
};
std::vector<TNodoVariante> AlberoVarianti(zel::db::Transaction& tr);

// The item the item card shows for a node: its parent for a child.
int ArticoloDelNodo(const TNodoVariante& n);

struct TEsitoManutenzione {
    int Orfani = 0;   // children without a parent made ordinary items
    int Uniti = 0;    // duplicate children merged into another
};
TEsitoManutenzione ManutenzioneVarianti(zel::db::Transaction& tr);

}  // namespace zelvora
