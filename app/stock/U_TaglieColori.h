#pragma once
// The variant generator's rules: the value lists it offers (size families, sizes,
// colours, other variations, with keys from their procedures for new rows), the
// matrix cells ('0'/'1' per box: the first box is "no other variation") decoded
// into combinations, and the children made for them under a parent in one
// transaction: missing ones added with what they inherit and one price row per
// price row of the parent, logically deleted ones reactivated, live ones left.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/U_ZelFunctionChiavi.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

struct TValoreVariante {
    int ID = 0;
    std::string Nome;
    int Famiglia = 0;        // sizes: ID_TIPO_TAGLIA
    bool ConColore = false;  // colours: COD_COLORE not null
    int COD_COLORE = 0;
};
std::vector<TValoreVariante> FamiglieTaglie(zel::db::Transaction& tr);
// Sizes of the family (0: all), in their order.
std::vector<TValoreVariante> TaglieFamiglia(zel::db::Transaction& tr, int ID_TIPO_TAGLIA);
std::vector<TValoreVariante> ColoriVarianti(zel::db::Transaction& tr);
std::vector<TValoreVariante> AltreVarianti(zel::db::Transaction& tr);

// New rows of the lists; the new key. A new size takes no family.
int NuovaFamigliaTaglie(zel::db::Transaction& tr, const std::string& nome);
int NuovaTaglia(zel::db::Transaction& tr, const std::string& nome);
int NuovoAltro(zel::db::Transaction& tr, const std::string& nome);

// The variant tables kept in the item options.
enum class TTabellaVariante { TipoTaglia, Taglia, Colore, Altro };
// Stores a row (a new one, id <= 0, takes its key from the table's procedure) and
// returns its key. A size goes with its type; `COD_COLORE` is a colour's code.
int SalvaValoreVariante(zel::db::Transaction& tr, TTabellaVariante t, int id, const std::string& nome,
                        int ID_TIPO_TAGLIA = 0, std::optional<int> COD_COLORE = {});
// Deletes the row unless it is in use (a type with sizes; a size, colour or other
// value on an item, deleted items too): "" when deleted, else why not, nothing changed.
std::string CancellaValoreVariante(zel::db::Transaction& tr, TTabellaVariante t, int id);

// A colour's background picture (COLORI.SFONDO) as stored, encoded; empty: none.
std::vector<std::uint8_t> SfondoColore(zel::db::Transaction& tr, int ID_COLORI);
// Stores it; an empty picture clears it.
void SalvaSfondoColore(zel::db::Transaction& tr, int ID_COLORI, const std::vector<std::uint8_t>& sfondo);

// Brands and seasons of the items, stored as the variant tables are (a new row,
// id <= 0, takes its key from ID_MARCA / ID_STAGIONE); the key is returned.
struct TMarca {
    int ID_MARCA = 0;
    std::string MARCA, CODA, CODN;
};
std::vector<TMarca> Marche(zel::db::Transaction& tr);
int SalvaMarca(zel::db::Transaction& tr, const TMarca& m);
std::vector<TValoreVariante> Stagioni(zel::db::Transaction& tr);
int SalvaStagione(zel::db::Transaction& tr, int id, const std::string& nome);
void CancellaMarca(zel::db::Transaction& tr, int id);
void CancellaStagione(zel::db::Transaction& tr, int id);

struct TCombinazione {
    int ID_TAGLIA = 0, ID_COLORI = 0, ID_ALTRO = 0;
    bool operator==(const TCombinazione&) const = default;
};

// A cell's text: position i holding '1' stands for box i, whose value is
// `caselle[i]` (caselle[0] = 0, no other variation). Characters past the boxes
// are ignored.
std::vector<TCombinazione> CombinazioniCella(int ID_COLORI, int ID_TAGLIA, const std::string& cella,
                                             const std::vector<int>& caselle);

struct TEsitoGenerazione {
    std::vector<int> Aggiunti, Riattivati;  // child keys
};
// Makes the children of ID_PADRE for the combinations (null size, colour, other
// of a stored child count as 0). The parent becomes ID_PADRE 0 once it has one.
TEsitoGenerazione GeneraFigli(zel::db::Transaction& tr, const TGeneratori& gen, int ID_PADRE,
                              const std::vector<TCombinazione>& combinazioni);

}  // namespace zelvora
