#pragma once
// The files handheld terminals write, read into preview rows, and the rows
// carried into a new goods movement or a new sales document. Only rows of a
// known item (ID_AAA > 0) ever become a movement or a document's item row.
//
// DENSO: fixed columns, code in 1-13, quantity in 14-19. FORMULA: "|"-separated
// date, time, code, quantity. Both look the code up in AAA.CODN and list an
// unknown one with ID_AAA -99. CIPHERLAB: ","-separated code (CODA or CODN),
// quantity, batch, serial; an unknown code gets ID_AAA 0, a quantity of 0 is 1,
// and a batch or serial the item has not used yet becomes a new LOTTO row.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/U_GestioneTerminali.h"
#include "app/records/U_FoglioDati.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

class TSQLConnection;
class TCaricoMerci;
class TDocumento;

inline constexpr const char* kArticoloNonPresente = "< Articolo non presente in archivio >";
inline constexpr int kCodiceNonTrovato = -99;

// One preview row (the window's IMP dataset).
struct TRigaTerminale {
    int ID_AAA = 0;
    std::string CODN, CODA, DES;
    zel::Currency Q;
    int ID_LOTTO = 0;
    std::string LOTTO, ALTRO, NSERIE;
    zel::Currency PREZZO;
    std::string SCONTO, RICARICO;
};

// What a file gave: its rows and, when the reading stopped, why (the rows read
// before the failing line stay).
struct TLetturaTerminale {
    std::vector<TRigaTerminale> Righe;
    std::string Errore;
};

// A terminal's quantity text: "." and "," both mark the decimals ("1.5" and
// "1,5" are one and a half); blank is 0; nullopt when it is no number.
std::optional<zel::Currency> QuantitaTerminale(std::string_view testo);

// The readers over the file's content; lookups (and CIPHERLAB's new batches) in `tr`.
TLetturaTerminale LeggiDenso(zel::db::Transaction& tr, std::string_view testo);
TLetturaTerminale LeggiFormula(zel::db::Transaction& tr, const TFoglio& righe);
// `nuovoLotto`: a new batch key (empty: the database's key procedure).
TLetturaTerminale LeggiCipherlab(zel::db::Transaction& tr, const TFoglio& righe,
                                 const std::function<int(zel::db::Transaction&)>& nuovoLotto = {});

// Reads a terminal's file of kind `tipo` in one transaction (committed only when
// new batches were written). CUSTOM files are not read here: the error says so.
TLetturaTerminale LeggiFileTerminale(TSQLConnection& dati, TTerminale tipo, const std::filesystem::path& file);

// The movement kinds a terminal may load (code, description) and the document
// names it may sell with (no supplier orders, deferred invoices, till documents
// or receipt summaries; only numbered series), by name.
struct TNomeDocTerminale {
    int ID_NOMEDOC = 0;
    std::string NOMEDOC;
    int NUM = 0;
};
std::vector<std::pair<std::string, std::string>> TipiMovimentoTerminale(zel::db::Transaction& tr);
std::vector<TNomeDocTerminale> NomiDocTerminale(zel::db::Transaction& tr);

// A new movement of kind `CS` for supplier `ID_FOR` (0: none) with one row per
// known item: its quantity, the row's price, its batch. Left unsaved.
void TrasferisciInCarico(TCaricoMerci& carico, const std::vector<TRigaTerminale>& righe, int ID_FOR,
                         const std::string& CS, zel::TDateTime oggi);

// "Scegliere il cliente e il tipo di documento" when either is missing; empty otherwise.
std::string ControllaVenditaTerminale(int ID_CLI, int ID_NOMEDOC);
// A new document of name `ID_NOMEDOC` for customer `ID_CLI`: an item row per
// known item (its quantity and batch, the price the document gives it), a text
// row with the row's CODA for an unknown code read with quantity 0; other rows
// are dropped. Left unsaved.
void TrasferisciInVendita(TDocumento& doc, const std::vector<TRigaTerminale>& righe, int ID_CLI, int ID_NOMEDOC,
                          zel::TDateTime oggi);

}  // namespace zelvora
