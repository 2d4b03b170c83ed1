#pragma once
// Inspecting and repairing batches: the batches of an item with their stock and
// movements, zeroing a batch by manual adjustments, moving the movements of some
// batches into one, and, across the database, duplicate batches of an item and
// batches that more than one item uses.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// A batch of an item as its movements give it; ID_LOTTO 0 stands for the item's
// movements without a batch.
struct TLottoDiArticolo {
    int ID_AAA = 0, ID_LOTTO = 0;
    std::string LOTTO, NSERIE, ALTRO;
    std::optional<zel::TDateTime> DATA;
    zel::Currency Q;
};
std::vector<TLottoDiArticolo> LottiDiArticolo(zel::db::Transaction& tr, int ID_AAA);

// One movement line with the document, receipt or production it comes from.
struct TMovimentoDiLotto {
    int ID_CARICO_DET = 0, ID_CARICO = 0, ID_DOCDET = 0, ID_DOC = 0, ID_AAA = 0, ID_LOTTO = 0, ID_M = 0;
    zel::Currency QUAN, PREZZO;
    std::string CS, TIPO_MOVIMENTO, NOMEDOC, ALFADOC, CLIENTE, FORNITORE, CODA, CODN, DES;
    int NUMDOC = 0;
    std::optional<zel::TDateTime> DATDOC;
};
// The lines of batch `ID_LOTTO` (0: without a batch) for item `ID_AAA` (0: every item).
std::vector<TMovimentoDiLotto> MovimentiDiLotto(zel::db::Transaction& tr, int ID_AAA, int ID_LOTTO);

// Brings the item's stock of the batch to 0: nothing when it is 0 already; else,
// for each warehouse holding some of it, an adjustment ("SM" taking stock away,
// "CM" putting it back) dated `data`. Returns the adjustments written.
int AzzeraLotto(zel::db::Transaction& tr, int ID_AAA, int ID_LOTTO, zel::TDateTime data);

// Moves the item's movements of each batch of `scelti` (0: its movements without
// a batch) to `destinazione`, in document, production and movement lines. Other
// items' lines keep their batch.
void SostituisciLotti(zel::db::Transaction& tr, int ID_AAA, int destinazione, const std::vector<int>& scelti);

// A batch row edited on its own (every column of LOTTO the windows show).
struct TRigaLotto {
    int ID_LOTTO = 0, ID_AAA = 0;
    std::string LOTTO, NSERIE, ALTRO, NOTE;
    std::optional<zel::TDateTime> DATA;
};
std::optional<TRigaLotto> LeggiLotto(zel::db::Transaction& tr, int ID_LOTTO);
// Writes the codes, date and notes of the batch; false (nothing written) for an empty batch.
bool SalvaRigaLotto(zel::db::Transaction& tr, const TRigaLotto& l);

// Items with movement lines that name a batch.
struct TArticoloConLotti {
    int ID_AAA = 0;
    std::string CODA, CODN, DES;
    zel::Currency GIACENZA;
    bool D = false;
};
std::vector<TArticoloConLotti> ArticoliConLotti(zel::db::Transaction& tr);

// The batch attributes that make two batches of an item the same.
struct TFiltroDoppi {
    bool NSERIE = false, LOTTO = false, DATA = false, ALTRO = false;
    bool Vuoto() const { return !NSERIE && !LOTTO && !DATA && !ALTRO; }
};
// An item with more than one batch alike in the ticked attributes (the others empty).
struct TGruppoLottiDoppi {
    int ID_AAA = 0;
    std::string CODA, CODN, DES;
    std::string NSERIE, LOTTO, ALTRO;
    std::optional<zel::TDateTime> DATA;
    int N = 0;
};
std::vector<TGruppoLottiDoppi> TrovaDoppi(zel::db::Transaction& tr, const TFiltroDoppi& f);
std::vector<TLottoDiArticolo> LottiDelGruppo(zel::db::Transaction& tr, const TFiltroDoppi& f, const TGruppoLottiDoppi& g);
std::vector<TMovimentoDiLotto> MovimentiDelGruppo(zel::db::Transaction& tr, const TFiltroDoppi& f,
                                                  const TGruppoLottiDoppi& g);

// Every other batch of the group moved into `destinazione` (the group's item only).
// `elimina`: a batch left without any use is deleted from LOTTO.
void UnisciGruppo(zel::db::Transaction& tr, const TFiltroDoppi& f, const TGruppoLottiDoppi& g, int destinazione,
                  bool elimina);
// Every group of duplicates merged into its first batch, the merged batches deleted
// when nothing uses them any longer. Returns the groups merged.
int SistemaTuttiDoppi(zel::db::Transaction& tr, const TFiltroDoppi& f);

// A batch that movement lines of more than one item name.
struct TLottoMultiplo {
    int ID_LOTTO = 0;
    std::string LOTTO, NSERIE, ALTRO;
    std::optional<zel::TDateTime> DATA;
    int CONTA = 0;
};
std::vector<TLottoMultiplo> LottiMultipli(zel::db::Transaction& tr);

}  // namespace zelvora
