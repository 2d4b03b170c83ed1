#pragma once
// The Vascotta spreadsheet (sheet "FOGLIO1" of a workbook, a heading row, then one
// line per document: customer, number, date, item code, quantity, document name,
// free text, price) turned into sales documents: one item row each, priced as the
// line says or from the customer's two price lists, an optional free-text row,
// totalled and posted to the journal.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/records/U_FoglioDati.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

inline constexpr const char* kFoglioVascotta = "FOGLIO1";
inline constexpr const char* kIniVascotta = "vascotta.ini";

class EVascotta : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "vascotta.ini", section "GENERAL", key "FILE_IMP": the last spreadsheet.
std::string LeggiFileVascotta(const std::string& fileIni);
void ScriviFileVascotta(const std::string& fileIni, const std::string& file);

struct TRigaVascotta {
    int ID = 0;  // the line's number in the sheet
    std::string Cliente, coda, Nomedoc, COLONNA_G;
    int nDoc = 0;  // 0: the next number of the name's series
    std::optional<zel::TDateTime> dataDoc;
    zel::Currency qta, COLONNA_H;
    int ID_CLI = 0, ID_NOMEDOC = 0, ID_AAA = 0;  // 0: not found
};

// The workbook's lines: .xls by its sheet "FOGLIO1", another workbook by its first
// sheet. A number, quantity, price or date that cannot be read refuses the file
// naming its cell.
std::vector<TRigaVascotta> LeggiVascotta(const std::string& file);
// The same from the sheet's cells.
std::vector<TRigaVascotta> RigheVascotta(const TFoglio& foglio);
// The keys of the customer (name, any case), item (code as written) and document name (any case).
void RisolviVascotta(const TAmbienteRecord& amb, std::vector<TRigaVascotta>& righe);

struct TEsitoVascotta {
    int Creati = 0;
    std::vector<int> Documenti;        // the keys of the documents written, in order
    std::vector<std::string> Saltate;  // the lines not imported and why
    std::vector<std::string> Avvisi;   // the journal's warnings
};
// One document per line whose customer, document name and item were found, all in
// one transaction: a line that cannot be written (a number already given in its
// series and year, a save refused) undoes every document and raises naming it.
TEsitoVascotta ImportaVascotta(const TAmbienteRecord& amb, const std::vector<TRigaVascotta>& righe,
                               const std::function<void(int)>& avanzamento = {});

}  // namespace zelvora
