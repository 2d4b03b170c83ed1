#pragma once
// Bills of materials (DISTINTA: components of a parent item with their quantity
// per unit and warehouse): the rows the item card edits, the cost of a bill, the
// explosion tree the shortage check and the production build, the tree the
// database gives (GENERA_ALBERO_DISTINTA), the list of every bill and the copy of
// one bill onto another item.
//
// Nothing in the table forbids an item among its own components; every write here
// refuses a component that is the parent or contains it further down, and every
// walk keeps the items on its path, so rows entered by other means cannot make it
// run without end.
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Currency.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// AAA.DISTBASE: 0 a commercial bill (a kit, opened up), 1 an industrial one (made and stocked).
inline constexpr int DistintaCommerciale = 0;
inline constexpr int DistintaIndustriale = 1;
// The captions of LkTipoDistinta, by DISTBASE.
const std::string& TipoDistinta(int DISTBASE);

// A component refused because the bill would contain itself.
class EDistintaCiclica : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One row of QDISTINTA.
struct TRigaDistinta {
    int ID_DIS = 0;
    int ID_AAAP = 0;
    int ID_AAA = 0;
    zel::Currency QUAN;
    int ID_M = 0;
    std::string CODA, CODN, DES, UM;
    zel::Currency ACQ;
};

// The bill's rows of a parent, in the order they were entered.
std::vector<TRigaDistinta> RigheDistinta(zel::db::Transaction& tr, int ID_AAAP);
// Row cost: ACQ x QUAN to the amount decimals.
zel::Currency CostoRiga(const TRigaDistinta& r, int decimali);
// The bill's cost: the sum of its rows' costs.
zel::Currency CostoDistinta(const std::vector<TRigaDistinta>& righe, int decimali);
// True when `componente` is `padre` itself or contains it, at any depth.
bool ComponenteCiclico(zel::db::Transaction& tr, int padre, int componente);

// A new row of `padre` (QUAN as given, 0 for a new grid row). The warehouse is the
// component's own when `ID_M` is 0. Throws EDistintaCiclica. Returns ID_DIS.
int AggiungiComponente(zel::db::Transaction& tr, int padre, int componente, zel::Currency QUAN, int ID_M = 0);
// The row takes another component (and that component's warehouse). Throws EDistintaCiclica.
void CambiaComponente(zel::db::Transaction& tr, int ID_DIS, int componente);
void CambiaQuantitaComponente(zel::db::Transaction& tr, int ID_DIS, zel::Currency QUAN);
void CancellaComponente(zel::db::Transaction& tr, int ID_DIS);

// A node of the explosion tree.
struct TNodoDistinta {
    int ID = 0;
    int ID_PADRE = -1;  // -1: a component of the item being exploded
    int ID_AAA = 0;
    std::string CODA, CODN, DES;
    zel::Currency Q;         // needed for the requested quantity
    zel::Currency PREZZO;    // the component's ACQ
    zel::Currency GIACENZA;  // its total stock
    zel::Currency ORD_CLI;   // on customer orders
    int TIPO = -1;           // 1 industrial bill, 0 commercial bill (children follow), -1 plain item
    int ID_M = 0;            // the row's warehouse
    bool Corto = false;      // "R": an industrial component or plain item with less stock than Q
};

// Depth first, a commercial sub-kit as its own node followed by its components;
// industrial components and plain items are units. An item already on the path
// is listed but not opened again.
std::vector<TNodoDistinta> EsplodiDistinta(zel::db::Transaction& tr, int ID_AAA, zel::Currency quantita);
// True when some node is short.
bool DistintaCorta(const std::vector<TNodoDistinta>& albero);
// True when the item heads a bill (at least one row).
bool HaDistinta(zel::db::Transaction& tr, int ID_AAA);

// A row of GENERA_ALBERO_DISTINTA with the component's data.
struct TNodoAlbero {
    int ID = 0, ID_P = -1, ID_AAA = 0, ID_M = 0;
    zel::Currency Q;
    std::string CODA, CODN, DES;
    zel::Currency GIACENZA;
    int DISTBASE = 0;
};
std::vector<TNodoAlbero> AlberoDistinta(zel::db::Transaction& tr, int ID_AAAP);

// An item that heads a bill, for the copy picker (live items, by upper-case description).
struct TPadreDistinta {
    int ID_AAA = 0;
    std::string DES, CODA;
};
std::vector<TPadreDistinta> PadriDistinta(zel::db::Transaction& tr);
// Appends the first-level rows of `sorgente`'s bill to `destinazione`'s (rows
// already there stay). Throws EDistintaCiclica, writing nothing, when one would loop.
int CopiaDistinta(zel::db::Transaction& tr, int sorgente, int destinazione);

// A node of the list of every bill: each parent at the top with its components at every level.
struct TVoceDistinte {
    int ID = 0, PADRE = -1, ID_AAA = 0;
    std::string CODN, CODA, DES;
    zel::Currency GIACENZA;
    int DISTBASE = 0;
};
std::vector<TVoceDistinte> ListaDistinte(zel::db::Transaction& tr);

}  // namespace zelvora
