#pragma once
// The item import: a supplier's item list read from a sheet into staging rows
// (matched against the items, decimals fixed), then written in one transaction:
// new items (or children under a parent of the same description when the row has
// variant attributes), updates of matched items with their price lists following
// the purchase price, the supplier's price row, missing units, categories, brands,
// seasons and attributes created, and one goods movement for the quantities to
// load. A failing row rolls the whole run back and is named by its sheet row.
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/records/U_FoglioDati.h"
#include "platform/core/Currency.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

struct TRigaMetel;

struct TRigaImportArticolo {
    std::string Articolo, CodAlfa, CodNum, CodFor;
    std::optional<zel::Currency> Iva;  // empty: the default VAT code's rate
    std::optional<zel::Currency> PzzoAcq;  // none: the stored purchase price is left alone
    std::array<zel::Currency, 5> Lis{};
    std::string Um;
    zel::Currency Imballo;
    std::string Cat, Sotto_Cat;
    std::optional<zel::Currency> Sconto1, Sconto2;
    std::string CHAR1, CHAR2, CHAR3;
    std::optional<int> Numeric1;
    std::string Taglia, Colore, AltraVariante, DesEstesa, MARCA, CodPadre, PathImmagine, Stagione;
    zel::Currency QtaCarico, Peso;
    int ID = 0;      // matched or created item; 0: new
    bool D = false;  // an existing item was matched
    int Riga = 0;    // the sheet's row (1-based), for messages
};

// The staging fields by the names the first row of the sheet gives its columns
// (compared without regard to case); columns with other names are ignored.
const std::vector<std::string>& CampiImportArticoli();
// The sheet's rows below the header as staging rows. A number that does not
// read raises EFoglio naming the cell; a sheet without any known column too.
std::vector<TRigaImportArticolo> RigheImportArticoli(const TFoglio& foglio);

enum class TChiaviImport { Default = 0, CodAlfaMarca = 1 };
// Sets ID and D from the items: "Default" the first live item of that CODA
// (upper-cased) or CODN, else the item of that supplier code (any supplier);
// "Cod.Alfa + Marca" the live item of that CODA and brand, else the row unchanged.
void CercaArticolo(zel::db::Transaction& tr, TRigaImportArticolo& r, TChiaviImport chiavi);
// The same for every row, its few statements prepared once.
void CercaArticoli(zel::db::Transaction& tr, std::vector<TRigaImportArticolo>& righe, TChiaviImport chiavi);

// A row of the wholesalers' fixed-column price list as a staging row.
TRigaImportArticolo RigaImportMetel(const TRigaMetel& m);

// The extended descriptions and pictures kept beside the file, one pair per item:
// folder + key + ".txt" and folder + prefix + key + extension, names compared
// without case as on the system the files come from.
struct TImpostazioniFileEsterni {
    bool CodiceNumerico = true;  // the key: CodNum, else CodAlfa
    std::string Cartella, Prefisso, Estensione;
};
class TFileEsterni {
public:
    // Raises when the folder does not exist.
    explicit TFileEsterni(const TImpostazioniFileEsterni& imp);
    // DesEstesa from the text file (Windows-1252 unless it reads as UTF-8) and
    // PathImmagine from the picture, each when found; a key holding "/", "\" or
    // ".." reads nothing.
    void Leggi(TRigaImportArticolo& r) const;

private:
    std::string Trova(const std::string& nome) const;
    TImpostazioniFileEsterni imp_;
    std::map<std::string, std::string> file_;  // upper-cased name -> path
};

// Prices and list prices not 0 divided by 10^(nuovi - applicati) when more
// decimals are asked than applied so far, multiplied when fewer.
void SistemaDecimali(std::vector<TRigaImportArticolo>& righe, int applicati, int nuovi);

enum class TModalitaImport { InserisciAggiorna = 0, Aggiorna = 1, InserisciNuovi = 2 };
struct TImpostazioniImport {
    int ID_FOR = 0;
    int ID_IVA = 0, ID_CAT = 0, ID_UM = 0, ID_M = 0, ID_VAL = 0;  // defaults
    int Ricarico = 0;  // AAA.RICARICO of new items: 0 markup, 1 discount
    bool IvaInclusa = false;
    bool AggiornaListini = true;     // list prices follow a changed purchase price
    bool AggiornaDescrizione = true;  // the check list's "Articolo"
    TModalitaImport Modalita = TModalitaImport::InserisciAggiorna;
    int DecimaliImporti = 2;
};
struct TEsitoImport {
    int Nuovi = 0, Aggiornati = 0;
    int ID_CARICO = 0;  // the goods movement, 0 when none
    // Pictures to copy once the run is committed: source, item.
    std::vector<std::pair<std::string, int>> Immagini;
};
// Writes the rows in one transaction of the caller's; `avanzamento` gets the
// percentage done each time it changes. Raises (naming the row) when a row
// cannot be written; "Inserire l'iva di default" without a default VAT code.
TEsitoImport ImportaArchivi(zel::db::Transaction& tr, std::vector<TRigaImportArticolo>& righe,
                            const TImpostazioniImport& imp, const std::function<void(int)>& avanzamento = {});
// The run's pictures copied into the company's picture folder as "A1" + the
// item key on 6 digits + the source's extension; the sources that failed.
std::vector<std::string> CopiaImmagini(const TEsitoImport& esito, const std::string& cartella);

}  // namespace zelvora
