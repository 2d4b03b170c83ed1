#pragma once
// The variants of an item (children rows of AAA by ID_PADRE) as the item editor
// shows and edits them: the stock matrix (a column per size, a row per colour and
// third attribute), the plain list of the live children, new children with a
// price row at 0 per default list, codes changed and children marked deleted,
// all written in the editor's save transaction. Also the item's batches and the
// serial-number definitions it may use.
#include <string>
#include <vector>

#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/Currency.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

struct TVariante {
    int ID_AAA = 0;  // 0: added, not saved yet
    int ID_TAGLIA = 0, ID_COLORI = 0, ID_ALTRO = 0;
    std::string TAGLIA, COLORE, ALTRO;
    std::string CODA, CODN;
    zel::Currency ACQ;  // purchase price
    int ID_M = 0;       // warehouse
    zel::Currency GIACENZA;
    bool Cancellata = false;  // D = 1 in the database
    bool Modificata = false;  // codes, purchase price or warehouse changed in the editor
    bool DaCancellare = false;
};

// Every child of the item, deleted ones included, by size, colour, attribute.
std::vector<TVariante> LeggiVarianti(zel::db::Transaction& tr, int ID_PADRE);

struct TMatriceVarianti {
    struct Taglia {
        int ID_TAGLIA = 0;
        std::string TAGLIA;
    };
    struct Riga {
        int ID_COLORI = 0, ID_ALTRO = 0;
        std::string COLORE, ALTRO;
        std::vector<int> Celle;  // a child's position in the list per size, -1 when none
    };
    std::vector<Taglia> Taglie;
    std::vector<Riga> Righe;
    bool MostraAltro = false;  // more than one distinct third attribute
};
// Sizes in the order the children bring them; rows by colour then attribute.
// Deleted children keep their cell. Children without a size get a column of
// their own only with `colonnaSenzaTaglia` (the pickers offer them; the item
// card's matrix gives them no cell).
TMatriceVarianti MatriceVarianti(const std::vector<TVariante>& figli, bool colonnaSenzaTaglia = true);

// Whether the item has children (any row whose ID_PADRE is its key): the row
// that gets it is to be replaced by children through the variant pickers.
bool HaVarianti(zel::db::Transaction& tr, int ID_AAA);

// The live children of a parent for the variant search, by description;
// a filter of 0 takes every value.
struct TFiglioTrovato {
    int ID_AAA = 0;
    std::string CODN, CODA, ALTRO, COLORE, TAGLIA;
    int COD_COLORE = -1;  // -1: none
};
std::vector<TFiglioTrovato> CercaVarianti(zel::db::Transaction& tr, int ID_PADRE, int ID_TAGLIA, int ID_COLORI,
                                          int ID_ALTRO);

// A name list (sizes, colours, third attributes) for the pickers.
struct TNomeVariante {  // also serial-number definitions
    int ID = 0;
    std::string Nome;
};
// The sizes, colours and other values the parent's live children use, by upper-case name.
std::vector<TNomeVariante> ValoriFigli(zel::db::Transaction& tr, int ID_PADRE, const char* colonna);
std::vector<TNomeVariante> Taglie(zel::db::Transaction& tr);
std::vector<TNomeVariante> Colori(zel::db::Transaction& tr);
std::vector<TNomeVariante> AltriAttributi(zel::db::Transaction& tr);

// The error text when a live child with the same size, colour and attribute is
// already in the list, "" otherwise.
std::string ControllaNuovaVariante(const std::vector<TVariante>& figli, const TVariante& nuova);

// Writes the editor's changes to the children of `ID_PADRE`: new ones (key from
// newID_AAA, the parent link, size, colour, attribute, codes, purchase price and
// warehouse, one price row at 0 per default list), changed codes, purchase
// prices and warehouses, children marked deleted (D = 1).
// Returns whether the item has live children afterwards.
bool SalvaVarianti(zel::db::Transaction& tr, const TGeneratori& gen, int ID_PADRE, std::vector<TVariante>& figli);

// The child open under the matrix: its codes, purchase price and warehouse are
// edited there, each change written at once by its key.
struct TFiglio {
    int ID_AAA = 0;
    std::string CODA, CODN;
    zel::Currency ACQ, GIACENZA, ORD_CLI, ORD_FOR;
    int ID_M = 0;
};
TFiglio LeggiFiglio(zel::db::Transaction& tr, int ID_AAA);
void SalvaFiglio(zel::db::Transaction& tr, const TFiglio& f);

// One price row of that child with its display values.
struct TListinoFiglio {
    int ID_LAAA = 0, ID_LISTINO = 0;
    std::string NOME;  // the list's name
    zel::Currency LISTINO, ListinoIvato, RS;
};
// VAT-inclusive price at the item's rate and the markup on the child's own
// purchase price (0 without one), both rounded to the amount decimals.
void CalcolaListinoFiglio(TListinoFiglio& r, zel::Currency aliquota, zel::Currency acq, int decimali);
std::vector<TListinoFiglio> ListiniFiglio(zel::db::Transaction& tr, int ID_AAA);
// The row's price by its key.
void SalvaListinoFiglio(zel::db::Transaction& tr, const TListinoFiglio& r);
// The list of a child's first price row: the first default list, else the first list (0: none).
TListinoFiglio PrimoListinoFiglio(zel::db::Transaction& tr);
// Writes a new price row of the child; it takes its key.
void InserisciListinoFiglio(zel::db::Transaction& tr, int ID_AAA, TListinoFiglio& r);

// A batch of the item with its remaining quantity.
struct TLottoArticolo {
    int ID_LOTTO = 0;
    std::string LOTTO, DATA, NSERIE, ALTRO;  // DATA as dd/mm/yyyy
    zel::Currency Q;
};
std::vector<TLottoArticolo> LottiArticolo(zel::db::Transaction& tr, int ID_AAA);

// The serial-number definitions (NSERIE) by key.
std::vector<TNomeVariante> DefinizioniSeriali(zel::db::Transaction& tr);

}  // namespace zelvora
