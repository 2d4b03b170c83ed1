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
#include <map>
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
struct TAmbienteRecord;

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
    // Read from a CUSTOM file: with ID_AAA 0 the row is a new item to create.
    bool Custom = false;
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

// The CUSTOM column template (customImp.imp): for the file's format (".CSV",
// ".TXT", ".XLS", ".ODS") the section "CSV_MAP" ... gives each staging field
// (CODN, CODA, DES, Q, LOTTO, ALTRO, NSERIE, PREZZO, SCONTO, RICARICO) its column,
// a number from 1 or a column's letters ("B", "[Foglio1]B"); "CSV_OPTIONS" gives
// SkipLines, Delimiter and Quote. nullopt when the format has no section there.
struct TModelloCustom {
    std::map<std::string, std::size_t> Colonne;  // field -> column from 0
    int SkipLines = 0;
    char Delimiter = ',';
    char Quote = '"';
};
std::optional<TModelloCustom> LeggiModelloCustom(const std::filesystem::path& modello, const std::string& estensione);
// The sheet's rows through the template (rows with no code and no description
// skipped): ID_AAA is the not-deleted item of that CODN, replaced by the one of
// that CODA when the row has one (0 when none: a new item).
TLetturaTerminale LeggiCustom(zel::db::Transaction& tr, const TFoglio& foglio, const TModelloCustom& m);
// The staging fields a template maps, in the mapping window's order.
const std::vector<std::string>& CampiCustom();
// A CUSTOM file's format: the upper-cased extension of the configured file name,
// or of the file itself when none is configured.
std::string FormatoCustom(const std::filesystem::path& file, const std::string& fileConfigurato);
// The file's sheet in that format (a ".CSV" with the template's delimiter, else the
// one its first line uses); raises EFoglio for a format templates do not have.
TFoglio LeggiFoglioCustom(const std::filesystem::path& file, const std::string& formato, const TModelloCustom* m);
// Writes the format's map (and, for ".CSV", its options) into the template.
void ScriviModelloCustom(const std::filesystem::path& modello, const std::string& formato, const TModelloCustom& m);
// A CUSTOM file through the template (nothing read, and said so, without one).
TLetturaTerminale LeggiFileCustom(TSQLConnection& dati, const std::filesystem::path& file,
                                  const std::filesystem::path& modello, const std::string& fileConfigurato);
// A CUSTOM file of format `formato` through the columns of `m`, in one read transaction.
TLetturaTerminale LeggiFileCustom(TSQLConnection& dati, const std::filesystem::path& file, const std::string& formato,
                                  const TModelloCustom& m);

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

// The CUSTOM transfers. The row's price with its markup chain ("30", "10+5"; a
// part above 99 counts 0), rounded to `decimali`.
zel::Currency PrezzoRicaricato(zel::Currency prezzo, const std::string& ricarico, int decimali);
// A CUSTOM row's batch: the item's used batch with that code, serial or other
// text, else a new one; 0 when the row names none. A failed insert is told
// ("ERRORE INSERIMENTO LOTTO") and gives 0.
int TrovaOCreaLotto(const TAmbienteRecord& amb, int ID_AAA, const std::string& lotto, const std::string& nserie,
                    const std::string& altro);
// A CUSTOM row marked new (ID_AAA 0) becomes an item from the defaults with its
// codes, description and, in its first price list, `prezzo`; the row takes its key
// (still 0 when the save failed, which rAAA reports).
void CreaArticoloCustom(const TAmbienteRecord& amb, TRigaTerminale& r, zel::Currency prezzo);
// Goods: every row priced with its markup, new items created, batches found or
// made; rows still without an item (ID_AAA <= 0) are no movement. Left unsaved.
void TrasferisciInCaricoCustom(const TAmbienteRecord& amb, TCaricoMerci& carico, std::vector<TRigaTerminale> righe,
                               int ID_FOR, const std::string& CS, zel::TDateTime oggi, int decimali);
// Sales: the same rows into a new document with their discount and price (with
// VAT when `ivaInclusa`), saved; false when the save was refused. `avanzamento`
// hears of each row done (rows done, rows in all).
bool TrasferisciInVenditaCustom(const TAmbienteRecord& amb, TDocumento& doc, std::vector<TRigaTerminale> righe,
                                int ID_CLI, int ID_NOMEDOC, bool ivaInclusa, zel::TDateTime oggi, int decimali,
                                const std::function<void(int fatti, int totale)>& avanzamento = {});

}  // namespace zelvora
