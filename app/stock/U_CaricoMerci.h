#pragma once
// The goods receipt ("Carico / Scarico Merci"): one CARICO header with its
// CARICO_DET rows, priced from the supplier's and the item's prices, saved in one
// transaction. Saving a row is what moves stock: the database triggers apply its
// signed quantity, so nothing here adds to any stock figure.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

struct TTestataCarico {
    int ID_CARICO = 0;
    int ID_FOR = 0;
    zel::TDateTime DATDOC;
    int NDOC = 0;
    std::string NDOCALFA, NOTE, CS = "C";
    friend bool operator==(const TTestataCarico&, const TTestataCarico&) = default;
};

struct TRigaCarico {
    int ID_CARICO_DET = 0;
    int ID_AAA = 0;
    int ID_LOTTO = 0;
    zel::Currency QUAN, PREZZO, LISTINO;
    std::string SCONTO;
    int ID_M = 0;
    std::string CS;
    int CONTROLLO = 0;
    int ID_ORDFDET = 0;
    // The batch as shown on the row (from LOTTO).
    std::string LOTTO, LOTTONSERIE, LOTTOALTRO;
    zel::TDateTime LOTTODATA;  // Val 0: none
    // The item's electronic-waste fee, added to the price in the row's amount; the
    // item keeps it (CARICO_DET has no such column).
    zel::Currency RAEE;
    friend bool operator==(const TRigaCarico&, const TRigaCarico&) = default;
};

// A row's amount: quantity times price and fee, to 4 decimals.
zel::Currency ImponibileRiga(const TRigaCarico& r);

// What a receipt row shows of its item: codes, unit, category, extra fields,
// variant names, fee, stock and the header supplier's own code for it.
struct TArticoloRigaCarico {
    std::string CODA, CODN, DES, CHAR1, CHAR2, CHAR3, TAGLIA, COLORE, ALTRO, CODF;
    int ID_UM = 0, ID_CAT = 0, LOGIC1 = 0, LOGIC2 = 0, NUMERIC1 = 0;
    zel::TDateTime DATA1, DATA2;  // Val 0: none
    zel::Currency RAEE, GIACENZA;
    // Description with the variant's names: "DES TAGLIA COLORE ALTRO".
    std::string Articolo() const;
};
TArticoloRigaCarico ArticoloRigaCarico(zel::db::Transaction& tr, int ID_AAA, int ID_FOR);
// The fee typed on a row goes into the item at once.
void ImpostaRaeeArticolo(zel::db::Transaction& tr, int ID_AAA, zel::Currency raee);

// The four batch columns of a row.
enum class TCampoLottoCarico { LOTTO, DATA, NSERIE, ALTRO };

// The supplier order a received row comes from: "Fornitore: " name CRLF " n° "
// number " del: " date CRLF " Ordinato: " quantity ("" when the line is gone).
std::string RiferimentoOrdine(zel::db::Transaction& tr, int ID_ORDFDET);

// The receipts in key order (headers of the kinds a receipt takes): the key of the
// first, the one before or after ID_CARICO, or the last; 0 when there is none.
enum class TSpostamentoCarico { Primo, Precedente, Seguente, Ultimo };
int CaricoVicino(zel::db::Transaction& tr, int ID_CARICO, TSpostamentoCarico verso);

// Rows of a saved receipt that CARICO_DET does not hold (an installation's own
// trigger may remove a row the save wrote): they must not be lost.
std::vector<TRigaCarico> RigheNonSalvate(zel::db::Transaction& tr, const std::vector<TRigaCarico>& righe);
// Writes one buffered row again with its own key and values (CARICO_DET's columns).
void InserisciRigaCarico(zel::db::Transaction& tr, int ID_CARICO, const TRigaCarico& r);

// The kinds a receipt header may take.
const std::vector<std::string>& TipiCarico();

// One label line: item, receipt row, labels to print.
struct TEtichetta {
    int ID_AAA = 0;
    int ID = 0;
    int NE = 0;
};
// Replaces ET_A with NE rows per line (lines without item or labels print nothing).
int PreparaEtichette(zel::db::Transaction& tr, const std::vector<TEtichetta>& righe);

// Receipt search criteria; zero or empty means not given.
struct TCriteriCarico {
    int ID_FOR = 0;
    int ID_AAA = 0;
    int ID_LOTTO = 0;
    zel::TDateTime DATDOC;
    int NDOC = 0;
    std::string NDOCALFA;
};
struct TCaricoTrovato {
    int ID_CARICO = 0;
    int NDOC = 0;
    std::string NDOCALFA;
    zel::TDateTime DATDOC;
    std::string RAG, DESCRIZIONE;
};
// Receipts (kinds C S CM SM RM, with rows) matching every given criterion; none
// when no criterion is given.
std::vector<TCaricoTrovato> CercaCarichi(zel::db::Transaction& tr, const TCriteriCarico& c);

// The company setting "Applica automaticamente la variazione dei prezzi di
// listino" (APP row 48): rows marked "Aggiorno listini?" update the item's prices
// when the receipt is saved.
bool AggiornamentoAutomaticoListini(zel::db::Transaction& tr);
void ImpostaAggiornamentoAutomaticoListini(zel::db::Transaction& tr, bool attivo);

enum class TEsitoSalvaCarico { Salvato, Annullato, Scartato };

class TCaricoMerci {
public:
    using CDomanda = std::function<bool(const std::string&)>;
    TCaricoMerci(const TAmbienteRecord& amb, int decimali = 2);

    void Nuovo(zel::TDateTime oggi);
    void Apri(int ID_CARICO);
    bool IsNuovo() const { return nuovo_; }
    // Changed since it was opened, started or saved (moving to another receipt would lose it).
    bool Modificato() const;
    TTestataCarico& Testata() { return testa_; }
    std::vector<TRigaCarico>& Righe() { return righe_; }

    // A new row of the header's kind with the default quantity.
    TRigaCarico& NuovaRiga(zel::Currency quantita = zel::Currency::FromInt(1));
    void CancellaRiga(std::size_t i);
    // Appends the rows of a copied receipt, supplier order or sales document
    // (clipboard text) with this receipt's kind; written by the next save.
    // Returns how many.
    int IncollaRighe(const std::string& testo);
    // The item of a row: warehouse and prices (supplier price, else the item's;
    // in discount mode the list price of list 1 and the discount it gives).
    void ScegliArticolo(std::size_t i, int ID_AAA);
    // "Sconto" or "Listino" changed: price = list less the chained discount.
    void CambiaSconto(std::size_t i, const std::string& sconto);
    void CambiaListino(std::size_t i, zel::Currency listino);
    // "RAEE" typed on a row: the item takes the fee at once, every row of the item shows it.
    void CambiaRaee(std::size_t i, zel::Currency raee);
    // The batch of a row (0: none): its code, date, serial and other text shown.
    void ScegliLotto(std::size_t i, int ID_LOTTO);
    // A batch column typed: blank (or no date) clears the row's batch and all four
    // columns; any other text is left to the batch. While `smart` the quick entry
    // writes the columns itself and the column just takes the text.
    void CambiaCampoLotto(std::size_t i, TCampoLottoCarico campo, const std::string& testo, bool smart);
    // The header's kind: every row not from a supplier order takes it.
    void CambiaTipo(const std::string& CS);
    // "Attenzione questo documento è già stato caricato!" when the supplier has a
    // receipt with this date and number.
    std::optional<std::string> AvvisoDuplicato();

    // "Salva": the checks and questions of a new receipt, then header and rows in
    // one transaction (signs follow the kinds). Refusals go to the warning box.
    TEsitoSalvaCarico Salva(const CDomanda& conferma);
    // Rows of the last save ticked "Aggiorno listini?" (C, CM, RM) while the
    // automatic update is off: their prices are for the user to review.
    struct TRevisionePrezzo {
        int ID_AAA = 0, ID_FOR = 0;
        zel::Currency NuovoAcquisto;  // the row's price, rounded to the amount decimals
        zel::TDateTime DATA;
    };
    const std::vector<TRevisionePrezzo>& DaRivedere() const { return daRivedere_; }
    // Deletes the receipt (its rows and their stock effect go with it).
    void Cancella();

    // Labels of the receipt: one line per row, NE = quantity rounded.
    std::vector<TEtichetta> Etichette() const;

private:
    void Avvisa(const std::string& t) const;
    const TAmbienteRecord& amb_;
    int decimali_;
    std::vector<TRevisionePrezzo> daRivedere_;
    TTestataCarico testa_;
    std::vector<TRigaCarico> righe_;
    std::vector<int> cancellate_;
    // Batches of deleted rows or of rows that took another item: removed at the
    // next save when no movement row uses them any more.
    std::vector<int> rilasciati_;
    bool nuovo_ = false;
    // The receipt as opened, started or saved.
    void Fotografa();
    TTestataCarico fotoTesta_;
    std::vector<TRigaCarico> fotoRighe_;
};

}  // namespace zelvora
