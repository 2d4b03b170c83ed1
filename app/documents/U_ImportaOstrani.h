#pragma once
// The cartridge-collection order file of Ostrani (";" between fields, a heading
// line starting with "ANNO", one line per item of a collection voucher) turned into
// sales documents: one per run of lines of the same customer code, a text row per
// voucher, per quantity kind an item row (only the regenerated ones priced, on the
// customer's price list and discount) and its text row.
#include <stdexcept>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

// The file is refused whole: the message names the file or its line.
class EOstrani : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kCampiOstrani = 16;

struct TRigaOstrani {
    int ID_AAA = 0;  // -1: a text row; 0: an item code not found
    std::string CODA, DES, TIPO, SCONTO;
    zel::Currency QUANTITA, PREZZO, IMPONIBILE, IMPORTO, SCONTO_C;
};

struct TDocumentoOstrani {
    int NUMDOC = 0;  // the number it would take; the saved one after the import
    int ID_CLI = 0;  // 0: no customer with that code
    int ID_DOC = 0;  // after the import
    std::string COD_CLI, CLIENTE, SCONTO;
    zel::TDateTime DATDOC{};
    std::vector<TRigaOstrani> Righe;
};

// The document name the documents take, with its series' next number.
struct TNomeOstrani {
    int ID_NOMEDOC = 0, ID_TIPODOC = 0, ID_NUM = 0, NUM = 0;
    std::string NOMEDOC;
};
TNomeOstrani NomeOstrani(const TAmbienteRecord& amb, int ID_NOMEDOC);

// Reads the file's text. A heading that is not "ANNO" raises "File: <nome> non
// conforme al formato !"; a line with fewer than 16 fields or a quantity that is
// not a whole number raises naming the line, and nothing is read.
std::vector<TDocumentoOstrani> LeggiOstrani(const TAmbienteRecord& amb, const std::string& testo,
                                            const std::string& nomeFile, const TNomeOstrani& nome,
                                            zel::TDateTime oggi);

// Saves the documents in one transaction, numbered from the name's series as they
// are written, each posted to the journal: all or none. A document without customer
// refuses the import before anything is written. The key of the first document (0
// when there were none); the journal's warnings go to `avvisi`.
int SalvaOstrani(const TAmbienteRecord& amb, int ID_NOMEDOC, std::vector<TDocumentoOstrani>& documenti,
                 std::vector<std::string>& avvisi);

}  // namespace zelvora
