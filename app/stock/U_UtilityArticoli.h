#pragma once
// The item utilities for variants: plain items made children of a parent,
// children moved to another parent, and a new parent made from a child. Each
// write is one transaction of its own.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

struct TArticoloUtility {
    int ID_AAA = 0, ID_PADRE = 0;
    std::string CODA, CODN, DES;
    int ID_TAGLIA = 0, ID_COLORI = 0, ID_ALTRO = 0, ID_MARCA = 0;
    std::string TAGLIA, COLORE, MARCA;
    zel::Currency ACQ, GIACENZA;
    bool Cancellato = false;
};

// The item of that key (ID_AAA 0 when there is none).
TArticoloUtility LeggiArticoloUtility(zel::db::Transaction& tr, int ID_AAA);
// The item whose numeric code, else alphanumeric code, is `codice` (ID_AAA 0 when none).
TArticoloUtility ArticoloUtilityDaCodice(zel::db::Transaction& tr, const std::string& codice);

// The parent gets ID_PADRE 0; each listed item other than the parent (and with a
// key) becomes its child, taking the parent's description and its own row's size,
// colour and other value. False when the parent is not a saved item.
bool RendiFigli(zel::db::Transaction& tr, int ID_PADRE, const std::vector<TArticoloUtility>& figli);

// Items that are the parent of at least one item, and the items of one parent.
std::vector<TArticoloUtility> Padri(zel::db::Transaction& tr);
std::vector<TArticoloUtility> FigliDi(zel::db::Transaction& tr, int ID_PADRE);
// Candidate parents of a child: the items with its CODA and no size nor colour,
// of its brand too when `perMarca`.
std::vector<TArticoloUtility> CandidatiPadre(zel::db::Transaction& tr, const TArticoloUtility& figlio, bool perMarca);
// The candidate loses its numeric code and is live again; the children move under it.
void AssociaFigli(zel::db::Transaction& tr, int ID_CANDIDATO, const std::vector<int>& figli);
// A copy of the child (with its price rows) as a new plain item without size,
// colour, other value, numeric code nor stock, and the children moved under it,
// all in one transaction. Returns the new item's key.
int CreaPadreDaFiglio(const TAmbienteRecord& amb, int ID_FIGLIO, const std::vector<int>& figli);

}  // namespace zelvora
