#pragma once
// Price lists in bulk: the lists themselves (the exclusive flags, a deletion that
// hands the list's customers to the default list), rows for many items at once
// (all items, chosen categories, one preferred supplier), raises of purchase and
// list prices, the review of list prices after a new purchase price, and the
// commissions of a category's items. Every run is one transaction of the caller:
// a failure leaves nothing half-written.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// Called after each item of a long run: position (1-based) and total.
using CProgresso = std::function<void(int pos, int max)>;

// ---- The lists --------------------------------------------------------------------

struct TNomeListino {
    int ID_LISTINO = 0;  // 0: not stored yet
    std::string LISTINO;
    bool CASSA = false, ECOM = false, ACQ = false, PREDEFINITO = false;
    int CLIENTE = -1;
    int NA = 0;  // price rows of the list (read only)
};
// In key order; customers' own lists only when `clienti`.
std::vector<TNomeListino> NomiListini(zel::db::Transaction& tr, bool clienti);
// Stores a list by key (a new one gets its key, CLIENTE -1 when unset). A flag
// CASSA, ECOM or ACQ set on it is cleared on every other list.
void SalvaNomeListino(zel::db::Transaction& tr, TNomeListino& l);

enum class TEsitoCancellaListino { Cancellato, Predefinito };
// The default list stays. Any other goes with its rows; customers that had it as
// their first or second list get the default list instead.
TEsitoCancellaListino CancellaNomeListino(zel::db::Transaction& tr, int ID_LISTINO, int listinoDefault);

// "New Cassa": the registers took the flagged items; every flag goes back to 0.
void NuovaCassa(zel::db::Transaction& tr);

// A zero-price row in each list for every item of `articoli` that lacks one, the
// lists in the given order. Returns the rows added. With `errori` a failed insert
// is counted there and the run goes on (the statement alone is undone); without,
// it ends the run.
int AggiungiRigheListini(zel::db::Transaction& tr, const std::vector<int>& articoli, const std::vector<int>& listini,
                         const CProgresso& progresso = {}, int* errori = nullptr);
// Every item, live or deleted (the lists: those flagged as default).
std::vector<int> TuttiGliArticoli(zel::db::Transaction& tr);
// Items whose own category is one of `categorie` (subcategories not included),
// live or deleted.
std::vector<int> ArticoliDelleCategorie(zel::db::Transaction& tr, const std::vector<int>& categorie);
// Live items whose preferred supplier is `ID_FOR`.
std::vector<int> ArticoliDelFornitore(zel::db::Transaction& tr, int ID_FOR);

// ---- Raises ---------------------------------------------------------------------

// 1 + perc / 100 with 4 decimals (10 -> 1.1, -5 -> 0.95).
zel::Currency FattoreRicarico(zel::Currency perc);

// Limits of a raise; 0 means none.
struct TFiltroListini {
    int ID_FOR = 0;  // preferred supplier
    int ID_CAT = 0;  // category
};
// Purchase prices of the live items times `fattore` (the category itself only);
// with `listini` every price row of those items too. Rows changed: items, rows.
struct TEsitoAcquisto {
    std::uint64_t Articoli = 0, Righe = 0;
};
// A failure names its statement: the purchase prices or the list prices.
struct EAggiornaAcquisto : std::runtime_error {
    EAggiornaAcquisto(bool suListini, const std::string& msg) : std::runtime_error(msg), Listini(suListini) {}
    bool Listini;
};
TEsitoAcquisto AggiornaAcquisto(zel::db::Transaction& tr, zel::Currency fattore, const TFiltroListini& filtro,
                                bool listini);

// The source list for a fill: the purchase prices of the live items.
inline constexpr int SorgenteAcquisto = -1;
// The pseudo-list standing for the purchase price in the raise's grid.
inline constexpr int ListinoAcquisto = -99;
// Each item's row in `destinazione` becomes its source value, rounded to the
// amount decimals, times `fattore` (4 decimals). Items without a row in the target
// get none. The category limit takes the categories below it too, read from the
// tree at the run (not from FILTRO_CAT, which only maintenance rebuilds). Returns
// the rows updated.
int RiempiListino(zel::db::Transaction& tr, int destinazione, int sorgente, zel::Currency fattore,
                  const TFiltroListini& filtro, int decimali, const CProgresso& progresso = {});

// ---- Review after a new purchase price ------------------------------------------

struct TRigaCambioListino {
    int ID_LAAA = 0, ID_LISTINO = 0;
    std::string NOME;
    zel::Currency LISTINO, OldIvato, OldP;
    std::optional<zel::Currency> NewListino, NewIvato;  // empty: no proposal, the price stays
    zel::Currency NewP;
};
struct TFornitoreCambio {
    int ID_AAA_FOR = 0;  // 0: a row to insert
    int ID_FOR = 0;
    std::string CODF, RAG;
    zel::Currency ACQ;
    zel::TDateTime DATACQ;
};
struct TCambioListini {
    int ID_AAA = 0, RICARICO = 0;
    std::string CODA, CODN, DES;
    zel::Currency ACQ, OldACQ, NewACQ, Aliquota;  // Aliquota: the VAT rate as a fraction
    std::optional<zel::Currency> dACQ, dpACQ;
    std::vector<TRigaCambioListino> Righe;
    std::optional<TFornitoreCambio> Fornitore;  // none without a supplier
    int Decimali = 2;
};
// The item, its rows with prices proposed to keep each markup over the purchase
// price, and the supplier's row set to the new price and date (in memory).
TCambioListini PreparaCambioListini(zel::db::Transaction& tr, int ID_AAA, zel::Currency NewACQ, int ID_FOR,
                                    zel::TDateTime data, int decimali);
// A proposal typed as price, percentage or VAT-inclusive price.
void CambiaPrezzo(const TCambioListini& c, TRigaCambioListino& r, zel::Currency prezzo);
void CambiaPercentuale(const TCambioListini& c, TRigaCambioListino& r, zel::Currency perc);
void CambiaIvato(const TCambioListini& c, TRigaCambioListino& r, zel::Currency ivato);
// Stores the proposed list prices (rows without one keep theirs), the purchase
// price, or both; then the supplier's row.
void SalvaCambioListini(zel::db::Transaction& tr, TCambioListini& c, bool listini, bool acquisto);

// ---- Commissions ----------------------------------------------------------------

// The commission of every item of the category (that category only, live or
// deleted); 0 is the items without category. Returns the items changed.
std::uint64_t ProvvigioneCategoria(zel::db::Transaction& tr, int ID_CAT, zel::Currency provv);
// The commission of the list's rows whose item is of the category.
std::uint64_t ProvvigioneListinoCategoria(zel::db::Transaction& tr, int ID_CAT, int ID_LISTINO, zel::Currency provv);

}  // namespace zelvora
