#pragma once
// Production. The orders (PRODUZIONE_TESTA with its produced rows PRODUZIONE_CARICO
// and consumed rows PRODUZIONE_SCARICO, mirrored into stock movements by the
// database), their numbers, producing one item from its bill of materials with the
// oldest batches first, and the older form: a CARICO header of kind PR whose
// components are the leaves of the bill, one row per component.
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "app/stock/U_DistintaBase.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// The next number of series ID_NUM, taken and advanced in one statement (two saves
// at once never share one); 0, advancing nothing, when there is no such series.
int NumeroProduzione(zel::db::Transaction& tr, int ID_NUM);
// The number the next order would get, not taken.
int AnteprimaNumeroProduzione(zel::db::Transaction& tr, int ID_NUM);

struct TTestaProduzione {
    int ID_PRO = 0;
    int ID_CLI = 0;
    zel::TDateTime DATA;
    int N = 0;
    std::string DESCRIZIONE, NOTE, RAG;
};
// A new header (ID_PRO = 0) gets its key and its number from series ID_NUM; an existing one keeps both.
void SalvaTestaProduzione(zel::db::Transaction& tr, TTestaProduzione& t, int ID_NUM);
std::optional<TTestaProduzione> LeggiTestaProduzione(zel::db::Transaction& tr, int ID_PRO);
// The item's description as the production and bill windows show it ("" when there is none).
std::string DesArticolo(zel::db::Transaction& tr, int ID_AAA);

struct TRigaProdotta {
    int ID_PRO_CA = 0, ID_PRO = 0, ID_AAA = 0, ID_LOTTO = 0, ID_M = 0;
    zel::Currency QUAN, PREZZO;
    std::string CODA, CODN, DES, LOTTO, NSERIE, ALTRO_LOTTO;
    std::optional<zel::TDateTime> DATA_LOTTO;
};
struct TRigaScaricata {
    int ID_PRO_SCA = 0, ID_PRO_CA = 0, ID_PRO = 0, ID_AAA = 0, ID_LOTTO = 0, ID_M = 0, TD = -1;
    zel::Currency QUAN, PREZZO;
    std::string CS, CODA, CODN, DES, LOTTO, NSERIE, ALTRO_LOTTO, UM;
    std::optional<zel::TDateTime> DATA_LOTTO;
};
std::vector<TRigaProdotta> RigheProdotte(zel::db::Transaction& tr, int ID_PRO);
// The order's consumed rows, by produced row.
std::vector<TRigaScaricata> RigheScaricate(zel::db::Transaction& tr, int ID_PRO);

// A produced row; the warehouse is the item's own. Returns ID_PRO_CA.
int AggiungiProdotto(zel::db::Transaction& tr, int ID_PRO, int ID_AAA, zel::Currency QUAN, zel::Currency PREZZO,
                     int ID_LOTTO = 0);
// A consumed row under produced row ID_PRO_CA: stored negative whatever the sign
// typed, with the component's warehouse and unit. Returns ID_PRO_SCA.
int AggiungiScaricato(zel::db::Transaction& tr, int ID_PRO, int ID_PRO_CA, int ID_AAA, zel::Currency QUAN,
                      zel::Currency PREZZO, int TD = -1, const std::string& CS = "PS", int ID_LOTTO = 0);
// A stored row's quantity or unit cost changed; a consumed quantity is stored negative.
void CambiaQuantitaScaricato(zel::db::Transaction& tr, int ID_PRO_SCA, zel::Currency QUAN);
void CambiaPrezzoScaricato(zel::db::Transaction& tr, int ID_PRO_SCA, zel::Currency PREZZO);
void CambiaQuantitaProdotto(zel::db::Transaction& tr, int ID_PRO_CA, zel::Currency QUAN);
void CambiaPrezzoProdotto(zel::db::Transaction& tr, int ID_PRO_CA, zel::Currency PREZZO);
// The warehouse a stored row loads or unloads; its movement follows.
void CambiaMagazzinoProdotto(zel::db::Transaction& tr, int ID_PRO_CA, int ID_M);
void CambiaMagazzinoScaricato(zel::db::Transaction& tr, int ID_PRO_SCA, int ID_M);
// Another item on a stored row: the item's own warehouse (a consumed row also its
// unit) and no batch, since a batch belongs to its item; the movement follows.
void CambiaArticoloProdotto(zel::db::Transaction& tr, int ID_PRO_CA, int ID_AAA);
void CambiaArticoloScaricato(zel::db::Transaction& tr, int ID_PRO_SCA, int ID_AAA);
// The batch of a stored produced or consumed row (0: none); its movement follows through the triggers.
void CambiaLottoProdotto(zel::db::Transaction& tr, int ID_PRO_CA, int ID_LOTTO);
void CambiaLottoScaricato(zel::db::Transaction& tr, int ID_PRO_SCA, int ID_LOTTO);
// A consumed row; its batch goes too when nothing else uses it.
void CancellaScaricato(zel::db::Transaction& tr, int ID_PRO_SCA);
// The question asked before a produced row goes with its consumed rows.
std::string DomandaCancellaProdotto(const std::string& DES);
// A produced row with every row consumed for it (and so their movements); its
// batch goes too when nothing else uses it.
void CancellaProdotto(zel::db::Transaction& tr, int ID_PRO_CA);
// A whole order: consumed rows, produced rows, header.
void CancellaProduzione(zel::db::Transaction& tr, int ID_PRO);

// A serial number scanned into an order: the first consumed row of its item without
// a batch takes the serial's batch. The text is what the user is told ("" when a row
// took it, or when every row of the item already has another batch).
std::string ScansioneSeriale(zel::db::Transaction& tr, int ID_PRO, const std::string& seriale);

// A share of a component's need taken from one batch (0: no batch).
struct TQuotaLotto {
    int ID_LOTTO = 0;
    zel::Currency QUAN;
};
// The need spread over the component's batches with stock, undated ones first,
// then the oldest; what they do not cover is one last share without batch.
std::vector<TQuotaLotto> AllocaLotti(zel::db::Transaction& tr, int ID_AAA, zel::Currency Q);

// Producing one item: the explosion with the shortage net of customer orders.
bool NodoCortoProduzione(const TNodoDistinta& n);
// TOTALE / Q to the amount decimals (TOTALE: Q x PREZZO of every node); nothing for Q 0.
std::optional<zel::Currency> CostoUnitarioProduzione(const std::vector<TNodoDistinta>& albero, zel::Currency Q,
                                                     int decimali);
struct TRichiestaProduzione {
    int ID_AAA = 0;
    zel::Currency Q, PREZZO;
    std::string LOTTO, ALTRO, NSERIE;
    std::optional<zel::TDateTime> DATA;
    bool ScaricaLotti = false;
};
// The produced row (with a new batch when the batch texts say so) and, for every
// node of the item's explosion, its consumed rows. Returns ID_PRO_CA.
int ProduciArticolo(zel::db::Transaction& tr, int ID_PRO, const TRichiestaProduzione& r);

// The order search: each filter empty or zero is left out; the description is
// matched in upper case, "*" as any text, as a prefix.
struct TFiltroProduzione {
    int ID_CLI = 0, N = 0, ID_AAA_C = 0, ID_AAA_S = 0, ID_LOTTO_C = 0, ID_LOTTO_S = 0;
    std::optional<zel::TDateTime> DATA;
    std::string DESCRIZIONE;
};
std::string ModelloDescrizione(const std::string& testo);  // "" when no filter
std::vector<TTestaProduzione> CercaProduzioni(zel::db::Transaction& tr, const TFiltroProduzione& f);
// What the search's lists offer: the customers of the orders, the items and batches of
// their produced or consumed rows, each once (key and text: name, description, or
// the batch's code, serial and other text joined by blanks), by text.
enum class TVoceRicercaProduzione { Cliente, ArticoloProdotto, LottoProdotto, ArticoloScaricato, LottoScaricato };
// What a filter chosen in the search shows: the customer's name, the item's
// description, the batch's code, serial and other text joined by single blanks.
std::string TestoVoceRicercaProduzione(zel::db::Transaction& tr, TVoceRicercaProduzione voce, int id);

// The numbering series for the drawer: key and name, in name order.
struct TSerieNumerica {
    int ID_NUM = 0;
    std::string NOME;
};
std::vector<TSerieNumerica> SerieNumeriche(zel::db::Transaction& tr);

// One unit's serial number when the goods produced carry one each.
struct TSerialeProduzione {
    std::string NSERIE;
    int N = 0;          // its number in the item's series (0: typed by the user)
    bool OK = false;    // found free, its batch made
    int ID_LOTTO = 0;
};
// Q rounded to whole units: the item's series' next serials, or empty rows to type.
std::vector<TSerialeProduzione> SerialiProduzione(zel::db::Transaction& tr, int ID_AAA, zel::Currency Q);
// The rows not yet OK: a free serial gets a batch of the item with the batch texts
// and moves the series on; false when some serial was already used (those stay not OK).
bool ValidaSeriali(zel::db::Transaction& tr, const TRichiestaProduzione& r, std::vector<TSerialeProduzione>& righe);
// With serials: one produced row of 1 per serial with its batch, and each node's
// need as rows of 1 (rounded to whole units) under the last. Returns that row.
int ProduciArticoloSeriali(zel::db::Transaction& tr, int ID_PRO, const TRichiestaProduzione& r,
                           const std::vector<TSerialeProduzione>& seriali);

// ---- The older form: CARICO headers of kind PR -------------------------------------------

// The QPRODUZIONE headers, oldest first.
std::vector<int> ProduzioniPR(zel::db::Transaction& tr);
// One line per component, warehouse and price, the quantities of the bill's leaves summed.
struct TFogliaProduzione {
    int ID_AAA = 0, ID_M = 0;
    std::string DES;
    zel::Currency ACQ, GIACENZA, Q;
    // As a consumed row of a production: its batch (0: none) and, once stored, its key.
    int ID_LOTTO = 0, ID_CARICO_DET = 0;
};
std::vector<TFogliaProduzione> FoglieProduzione(zel::db::Transaction& tr, int ID_AAA, zel::Currency Q);
// "Non ci sono abbastanza ... per produrre la quantità desiderata" for each short line.
std::vector<std::string> MancanzeProduzione(const std::vector<TFogliaProduzione>& foglie);
// A production: the PR header (NDOC = its key), the produced row and one PS row per line.
// Returns ID_CARICO.
int RegistraProduzionePR(zel::db::Transaction& tr, zel::TDateTime data, int ID_AAA, zel::Currency Q,
                         const std::vector<TFogliaProduzione>& foglie, const std::string& NOTE, int ID_LOTTO = 0);
// A consumed row of stored production ID_CARICO written by hand: a new one (no
// ID_CARICO_DET, which it gets) or its quantity (stored negative), cost, warehouse
// and batch changed. The movement follows at once.
void ScriviComponentePR(zel::db::Transaction& tr, int ID_CARICO, TFogliaProduzione& f);
// A consumed row removed; its batch with it when no other movement uses it.
void CancellaComponentePR(zel::db::Transaction& tr, int ID_CARICO_DET);
// The produced row's batch (0: none).
void CambiaLottoProduzionePR(zel::db::Transaction& tr, int ID_CARICO, int ID_LOTTO);
void CancellaProduzionePR(zel::db::Transaction& tr, int ID_CARICO);
// A stored production: its header, produced item and consumed rows (quantities as stored).
struct TProduzionePR {
    int ID_CARICO = 0, ID_AAA = 0;
    zel::TDateTime DATDOC;
    std::string NOTE, DES;
    zel::Currency QUAN;
    zel::Currency PREZZO;  // of the produced row
    int ID_M = 0;
    int ID_LOTTO = 0;  // of the produced row
    std::vector<TFogliaProduzione> Componenti;
};
std::optional<TProduzionePR> LeggiProduzionePR(zel::db::Transaction& tr, int ID_CARICO);
// "Produzione di " + the quantity + " " + the item.
std::string NotaProduzione(zel::Currency Q, const std::string& articolo);

}  // namespace zelvora
