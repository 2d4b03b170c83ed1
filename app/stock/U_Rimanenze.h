#pragma once
// The closing stock of a year as opening-stock rows, and the rebuild of the open
// year's opening stock ('RM') from the closing stock of the year before.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}  // namespace zel::db

namespace zelvora {

// One row of the opening stock: item, warehouse, quantity, unit price, batch (0: none).
struct TRigaInventario {
    int ID_AAA = 0;
    int ID_M = 0;
    zel::Currency Q, P;
    int ID_LOTTO = 0;
    friend bool operator==(const TRigaInventario&, const TRigaInventario&) = default;
};

// Valuation of the opening stock: 0 last purchase price, 1 average cost, 2 LIFO, 3 FIFO.
// `valore(metodo, ID_AAA)` gives the value of an item's whole stock for 1 to 3.
using CValoreGiacenza = std::function<zel::Currency(int metodo, int ID_AAA)>;

// Progress of a long step: items done out of all.
using CAvanzamento = std::function<void(int fatti, int totale)>;

// How the stock is broken down. Without warehouses the whole stock goes to the
// item's own warehouse; without batches no row carries one. Decimali: those of
// the unit price (4 keeps it as divided).
struct TOpzioniRimanenze {
    bool PerMagazzino = true;
    bool PerLotto = true;
    int Decimali = 4;
};

// The stock on hand of every item not deleted, split by warehouse and batch.
std::vector<TRigaInventario> RimanenzeIniziali(zel::db::Transaction& tr, int CNA_TR, const CValoreGiacenza& valore,
                                               const CAvanzamento& avanzamento = {}, const TOpzioniRimanenze& opz = {});

// The values stored on the item (AAA.CMEDIO, LIFO, FIFO) read in `tr`.
CValoreGiacenza ValoriMemorizzati(zel::db::Transaction& tr);

// "Prezzo rimanenze finali": 0 "Ultimo prezzo", 1 "LI.FO.", 2 "FI.FO", 3 "Costo medio"
// as the valuation method of RimanenzeIniziali.
int MetodoPrezzoRimanenze(int scelta);

// The opening-stock load ("RM"): its header dated at the fiscal year's start, and one
// row of it (item, warehouse, batch, quantity, price), on the caller's transaction.
void CreaTestataRimanenze(zel::db::Transaction& aperto, int testa, zel::TDateTime inizio);
void InserisciRigaRimanenza(zel::db::Transaction& aperto, int testa, const TRigaInventario& r);

struct TEsitoRicarica {
    int Righe = 0;                     // opening-stock rows written
    std::vector<std::string> Errori;  // the failures, one text each
};

// Rebuilds the opening stock of `aperto` from the closing stock of `precedente`
// (the year before, only read): every batch the open year lacks is copied under
// its key, then the 'RM' loads are replaced by one header dated `inizio` with a
// row per item (warehouse, batch) priced by `scelta` (as MetodoPrezzoRimanenze).
// Everything is read before the first write; nothing is committed here.
TEsitoRicarica RicaricaRimanenzeIniziali(zel::db::Transaction& precedente, zel::db::Transaction& aperto, int scelta,
                                         const TOpzioniRimanenze& opz, zel::TDateTime inizio,
                                         const CAvanzamento& avanzamento = {});

// An item's description followed by its variant names, trimmed.
std::string DescrizioneArticolo(const std::string& DES, const std::string& TAGLIA, const std::string& COLORE,
                                const std::string& ALTRO);

// The unit price of a closing stock: ACQ for method 0, otherwise the item's value
// by the method divided by the stock (0 for no stock), rounded to `decimali`.
zel::Currency PrezzoRimanenza(int CNA_TR, int ID_AAA, zel::Currency giacenza, zel::Currency ACQ,
                              const CValoreGiacenza& valore, int decimali);

// One item and warehouse: the closing stock of the year before against the open
// year's opening stock.
struct TConfrontoRimanenza {
    int ID = 0;
    int ID_AAA = 0;
    std::string DES, CODA, CODN;
    int ID_M = 0;
    zel::Currency R_FINALE, P_FINALE, R_INIZIALE, P_INIZIALE;
    bool DQ = false, DP = false;
};

struct TConfrontoAnni {
    std::vector<TConfrontoRimanenza> Righe;
    std::vector<int> SenzaFinale;  // items with opening stock and no closing stock matched
};

// Without `negativa` a warehouse's negative quantity is taken from the others,
// smallest first; `quantita` holds (warehouse, quantity).
void CompensaNegative(std::vector<std::pair<int, zel::Currency>>& quantita);

// Item by item and warehouse by warehouse (`negativa`: negative closing stock
// kept as it is), priced by `scelta` (as MetodoPrezzoRimanenze) with the stored
// values of the year before. Only reads.
TConfrontoAnni ConfrontaAnni(zel::db::Transaction& precedente, zel::db::Transaction& aperto, int scelta, bool negativa,
                             int decimali, const CAvanzamento& avanzamento = {});

// Aligns the open year's opening stock with `c` in `aperto`: the items without a
// closing stock lose their 'RM' rows, every 'RM' row goes under one header
// (dated `inizio` when it has to be created), a differing warehouse gets one row
// of the closing stock (none for 0 unless `negativa`); the stock figures follow
// the changed rows, a suspension set earlier on `aperto` lifted. Nothing committed here.
void SistemaRimanenze(zel::db::Transaction& aperto, const TConfrontoAnni& c, bool negativa, zel::TDateTime inizio,
                      const CAvanzamento& avanzamento = {});

// One batch and warehouse of an item: the quantity of all its movements in the
// year before against the open year's opening stock.
struct TConfrontoLottoRimanenza {
    int ID = 0;
    int ID_M = 0, ID_LOTTO = 0, ID_AAA_LOTTO = 0;
    std::string LOTTO, NSERIE, LOTTO_ALTRO;
    std::optional<zel::TDateTime> LOTTO_DATA;
    zel::Currency R_FINALE, R_INIZIALE;
};
std::vector<TConfrontoLottoRimanenza> ConfrontaLottiArticolo(zel::db::Transaction& precedente,
                                                              zel::db::Transaction& aperto, int ID_AAA);

// One movement of an item's batch (0: none) with where it comes from.
struct TMovimentoRimanenza {
    std::string MOVIMENTO;  // "CARICO", "VENDITA" or "PRODUZIONE"
    std::optional<zel::TDateTime> DATA_MOV;
    zel::Currency QUAN;
    std::string CS;
};
std::vector<TMovimentoRimanenza> MovimentiLottoArticolo(zel::db::Transaction& tr, int ID_AAA, int ID_LOTTO);

// The opening stock of one item, batch and warehouse becomes `quantita` (no row
// for 0), under the year's opening-stock header (created dated `inizio` when
// there is none). Nothing committed here.
void CorreggiRimanenzaLotto(zel::db::Transaction& aperto, int ID_AAA, int ID_LOTTO, int ID_M, zel::Currency quantita,
                            zel::TDateTime inizio);

// One opening-stock row of the open year, with its item's codes and description.
struct TRigaRimanenzaIniziale {
    int ID_CARICO_DET = 0;
    int ID_AAA = 0;
    std::string CODA, CODN, DES;
    zel::Currency QUAN, PREZZO;
    int ID_M = 0;
};
// The 'RM' rows of items not removed.
std::vector<TRigaRimanenzaIniziale> RigheRimanenzeIniziali(zel::db::Transaction& tr);
// Quantity x price (to the company's amount decimals), to the cent.
zel::Currency ValoreRimanenzaIniziale(zel::Currency QUAN, zel::Currency PREZZO, int decimali);
// Writes quantity, price and warehouse of the row by its key; the item's columns are never written.
void AggiornaRimanenzaIniziale(zel::db::Transaction& tr, const TRigaRimanenzaIniziale& r);
void CancellaRimanenzaIniziale(zel::db::Transaction& tr, int ID_CARICO_DET);

}  // namespace zelvora
