#pragma once
// TFunzioniMagazzino: the program side of the stock model. The database triggers
// move stock for every counting movement row; these operations rebuild rows,
// recompute the per-warehouse rows, value stock, repair on-order quantities and
// serve the stock windows (history edits, transfer, correction, alarm).
//
// Each operation is one unit of work on the main connection. Bulk work that must
// not move stock switches the triggers' stock effect off for its own transaction
// only (a context variable of the transaction), never for the whole database.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

// ---- Rules without a database ------------------------------------------------------

// The quantity stored for a receipt or correction row: C, CM, RM load (+|q|), S
// and SM unload (-|q|), any other kind keeps the sign typed.
zel::Currency QuantitaConSegno(const std::string& CS, zel::Currency q);

// The line kind of a document line from its document's kind ("S1", "S", "C", "P",
// "OC", "TR", "SP") and whether its item heads a commercial bill of materials.
std::string TipoMovimentoRiga(const std::string& CSDocumento, bool testaDistinta);

// A load row as valuation reads it.
struct TStrato {
    zel::Currency QUAN;
    zel::Currency PREZZO;
};
// FIFO / LIFO walk: the loads in the order they are to be consumed (FIFO: newest
// first, LIFO: oldest first) value the stock on hand; stock beyond all loads stays
// unvalued; negative stock gives stock x first price. `limite` rows at most.
zel::Currency ValoreStrati(zel::Currency giacenza, const std::vector<TStrato>& carichi, std::size_t limite = 10001,
                           bool* interrotto = nullptr);
// The part of each load still in stock in the same walk (one zero row when there is none).
std::vector<zel::Currency> RimanenzeStrati(zel::Currency giacenza, const std::vector<TStrato>& carichi,
                                           std::size_t limite = 10001, bool* interrotto = nullptr);
// Stock x weighted average load price (the average read with 4 decimals).
zel::Currency ValoreCostoMedio(zel::Currency giacenza, const std::vector<TStrato>& carichi);

// An item's load rows that valuation reads (QUAN > 0, kind C, RM or CM) with their
// header's date, in `ordine` (an ORDER BY over R = CARICO_DET, C = CARICO).
struct TCaricoDatato {
    zel::TDateTime DATDOC;
    TStrato S;
};
inline constexpr const char* kOrdineFIFO = "C.DATDOC Desc, R.ID_CARICO_DET Desc";
inline constexpr const char* kOrdineLIFO = "C.DATDOC, R.ID_CARICO_DET";
std::vector<TCaricoDatato> CarichiValutazione(zel::db::Transaction& tr, int ID_AAA, const char* ordine);

// The three values of many items at once, each as TFunzioniMagazzino gives it for
// one item (FIFO, LIFO, CostoMedio), from one read of all their loads: items with
// stock of 0 or less keep 0. The loops flag a walk stopped at the row limit.
struct TValoriArticolo {
    int ID_AAA = 0;
    zel::Currency Giacenza, FIFO, LIFO, CostoMedio;
    bool FifoInLoop = false, LifoInLoop = false;
};
// The items not removed (only those with movement rows when `soloMovimentati`),
// by ascending key.
std::vector<TValoriArticolo> ValoriArticoli(zel::db::Transaction& tr, bool soloMovimentati);
// The value of `ID_AAA` among `valori` (ascending keys); null when it is not there.
const TValoriArticolo* TrovaValori(const std::vector<TValoriArticolo>& valori, int ID_AAA);
// Stores AAA.FIFO, LIFO and CMEDIO (those chosen) of the items with stock above 0.
void ScriviValori(zel::db::Transaction& tr, const std::vector<TValoriArticolo>& valori, bool fifo, bool lifo,
                  bool costoMedio);
// The chosen columns of every item as a valuation of all items leaves them: the
// values of the items of `valori` with stock above 0, and 0 for every other item.
void AggiornaValori(zel::db::Transaction& tr, const std::vector<TValoriArticolo>& valori, bool fifo, bool lifo,
                    bool costoMedio);
// "Calcolo Fifo in loop !" / "Calcolo Lifo in loop !" and the item, as the single
// valuation says it.
std::string AvvisoStratiInLoop(bool fifo, int ID_AAA);

// ---- Stock effect of a transaction -------------------------------------------------

// While set, movement rows written in this transaction move no stock (the
// triggers still write the rows). Ends with the transaction.
void SospendiEffettoGiacenza(zel::db::Transaction& tr, bool sospeso = true);
// One item's warehouse rows and total from its counting movements, inside `tr`.
void RicalcolaGiacenzaArticolo(zel::db::Transaction& tr, int ID_AAA);

// ---- Windows' requests --------------------------------------------------------------

// One line of the transfer window: a GIACENZA row, the quantity to move and the
// target warehouse and location.
struct TSpostamento {
    int ID_GIA = 0;
    zel::Currency Q;
    int ID_M = 0;
    std::string UBICAZ;
};

// One line of "Sistema giacenza": warehouse and the new stock wanted.
struct TNuovaGiacenza {
    int ID_M = 0;
    zel::Currency N_Q;
};

// An edit of a stock-detail history row: the values set are the ones changed.
struct TModificaStoria {
    std::optional<zel::TDateTime> DATDOC;
    std::optional<int> ID_M;
    std::optional<zel::Currency> QUAN;
    std::optional<zel::Currency> PREZZO;
};

// One warehouse of an item as "Sistema giacenza" lists it: every warehouse with a
// stock row or a movement, its stock now (the rows the triggers keep).
struct TGiacenzaSistema {
    int ID_M = 0;
    std::string MAGAZZINO;
    zel::Currency S_Q;
};
std::vector<TGiacenzaSistema> GiacenzeDaSistemare(zel::db::Transaction& tr, int ID_AAA);

// Only these kinds of history rows are edited by hand.
bool RigaStoriaModificabile(const std::string& CS);

struct TDisponibilita {
    std::string DES;
    zel::Currency GIACENZA, OR_C, SCORTA, DISP;
};

class TFunzioniMagazzino {
public:
    explicit TFunzioniMagazzino(const TAmbienteRecord& amb);

    // Per item: one GIACENZA row per warehouse (a located one kept), holding the
    // sum of the counting movements (S C PR PS CM SM RM RE SR SP); AAA.GIACENZA the total.
    void RicalcolaGiacenzaMagazzini(int ID_AAA);
    // The same for every item, in one transaction.
    void RicalcolaTutteLeGiacenze();
    // Rebuilds the movement rows of every document line (transfer lines included)
    // and of production, in one transaction, with no stock effect.
    void RigeneraScarichi();
    // Opening-stock rows (kind RM, under the single RM header) where the counting
    // movements fall short of the recorded stock. Returns the rows added.
    int RimanenzeIniziali(zel::TDateTime inizioEsercizio);
    // Valuations stored in AAA.CMEDIO / FIFO / LIFO and returned.
    zel::Currency CostoMedio(int ID_AAA);
    zel::Currency FIFO(int ID_AAA);
    zel::Currency LIFO(int ID_AAA);
    // ORD_CLI / ORD_FOR from the open order balances (never below 0).
    void SistemaOrdiniClienti(bool mostra);
    void SistemaOrdiniFornitori(bool mostra);
    // Items and movement rows without warehouse get the default warehouse.
    void SistemaMagazzinoInesistente(bool mostra);

    // Stock detail: any of date, warehouse, quantity and price of a history row
    // (kinds RM RE SM CM only; the trigger applies the difference), in one
    // transaction. Returns false with the message when refused.
    // A date moves the row's header (all its rows follow); an RM row without header
    // gets a new RM header of that date, with every RM row without header.
    bool ModificaRigaStoria(int ID_CARICO_DET, const TModificaStoria& m);
    // "Trasferisci": one SP header and, per line with quantity, the SP pair; the
    // per-location rows move by the quantity (deltas, never values read earlier).
    int SpostaArticoli(int ID_AAA, zel::TDateTime data, const std::string& note,
                       const std::vector<TSpostamento>& righe);
    // "Scarico\Carico": returns the first missing-value message, or "" after writing.
    std::string CaricoScaricoManuale(int ID_AAA, zel::TDateTime data, const std::string& CS, int ID_M,
                                     zel::Currency q, const std::string& note, zel::Currency prezzo);
    // "Sistema giacenza": one CM/SM row per warehouse whose stock differs (a zero
    // target asks `conferma` first), all in one transaction. Returns the rows written.
    int SistemaGiacenza(int ID_AAA, zel::TDateTime data, const std::vector<TNuovaGiacenza>& righe,
                        const std::function<bool(const std::string&)>& conferma);
    // The stock alarm's figures.
    TDisponibilita Disponibilita(int ID_AAA);

private:
    zel::Currency Strati(int ID_AAA, bool fifo);
    const TAmbienteRecord& amb_;
};

// The warehouses as the item options keep them, in key order. A new one (ID_M
// <= 0) takes its key from ID_MAGAZZINO; the key is returned.
struct TVoceMagazzino {
    int ID_M = 0;
    std::string MAGAZZINO;
    bool PREDEFINITO = false;
};
std::vector<TVoceMagazzino> ElencoMagazzini(zel::db::Transaction& tr);
int SalvaMagazzino(zel::db::Transaction& tr, const TVoceMagazzino& m);
// "" when deleted; a warehouse still named by items, stock rows, movements or
// document lines is kept (their stock would belong nowhere) and the reason returned.
std::string CancellaMagazzino(zel::db::Transaction& tr, int ID_M);

// The units of measure as the item options keep them, in key order: a unit
// converts into its base unit PID_UM (0: none) by CONV; TIPO is its kind of
// measure (1 weight … 5 cubic metre, 0 none). A new one (ID_UM <= 0) takes its
// key from ID_UM; the key is returned.
struct TVoceUM {
    int ID_UM = 0;
    std::string UM;
    std::optional<zel::Currency> CONV;  // none: no factor given
    int PID_UM = 0;
    int TIPO = 0;
    zel::Currency ALTRO;
};
std::vector<TVoceUM> ElencoUnitaMisura(zel::db::Transaction& tr);
int SalvaUnitaMisura(zel::db::Transaction& tr, const TVoceUM& u);
// "" when deleted; a unit still named by items, their defaults, document or order
// lines, or as another unit's base is kept and the reason returned.
std::string CancellaUnitaMisura(zel::db::Transaction& tr, int ID_UM);

}  // namespace zelvora
