#pragma once
// The promotional-articles supplier's spreadsheet: one line per variant, with
// its model, descriptions in Italian and English, eight sale and eight purchase
// prices by quantity. Each line makes or updates the model as a parent item and
// the variant as its child, their descriptions, lists 3 and 4 (sale) and 5
// (purchase) and the purchase price; the variant's picture is copied after the
// run is written.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/records/U_FoglioDati.h"
#include "platform/core/Currency.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

class EPardeline : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TRigaPardeline {
    std::string Cella;  // where the line starts in the sheet ("A2"), for messages
    std::string COD_PADRE, CODALFA, DES, PrintSize, ICT, PrintCode, DES_EST, DES_en, DES_EST_en, Colore;
    zel::Currency L[8], A[8];
};

// The fixed keys of the items written and the folder of the pictures.
struct TImpostazioniPardeline {
    int ID_IVA = 1, ID_UM = 1, ID_CAT = 640, FOR_PRE = 181, ID_M = 1, ID_TAGLIA = 17;
    std::string CartellaImmagini;
};

// The sheet's rows, columns found by the names of the first row's headers
// (COD_PADRE, CODALFA, DES, PrintSize, ICT, PrintCode, DES_EST, L1…L8, A1…A8,
// DES_en, DES_EST_en, Colore; in any case). A missing key column or a price that
// is no number is refused naming the file and the cell.
std::vector<TRigaPardeline> RighePardeline(const TFoglio& foglio, const std::string& nome);

// DES + " [" + PrintCode + "] MS" + PrintSize + " ICT" + ICT, cut to 80.
std::string DescrizioneComposta(const TRigaPardeline& r);
// The last non-zero purchase price less the chained discount, 4 decimals.
zel::Currency PrezzoAcquistoPardeline(const TRigaPardeline& r, const std::string& sconto);
// List 3: the first non-zero sale price; list 4: the last one.
std::pair<zel::Currency, zel::Currency> PrezziListinoPardeline(const TRigaPardeline& r);

// The settings' keys and folder exist: the first missing one, "" when all do.
std::string ControllaImpostazioniPardeline(zel::db::Transaction& tr, const TImpostazioniPardeline& imp);

struct TImmaginePardeline {
    std::filesystem::path Da, A;
};

struct TEsitoPardeline {
    int Padri = 0, Figli = 0;  // created
    int Aggiornati = 0;        // children updated
    std::vector<TImmaginePardeline> Immagini;  // to copy once the run is written
};

// Writes every row in `tr` (the caller's one transaction); a failing write
// raises EPardeline naming the row's cell and code. `cartellaImmagini` of the
// company (TAmbienteRecord::BmpDir) receives the pictures.
TEsitoPardeline ImportaPardeline(zel::db::Transaction& tr, const TGeneratori& gen,
                                 const std::vector<TRigaPardeline>& righe, const TImpostazioniPardeline& imp,
                                 const std::string& sconto, const std::string& cartellaImmagini,
                                 const std::function<void(int)>& avanzamento = {});
// Copies the pictures; the messages of those that failed.
std::vector<std::string> CopiaImmaginiPardeline(const std::vector<TImmaginePardeline>& immagini);

}  // namespace zelvora
