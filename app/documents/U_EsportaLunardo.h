#pragma once
// The delivery notes of deferred invoices as the retail chain Lunardo receives them:
// a fixed-width text file, per delivery note one "01" record and one "02" record per
// row with a taxable amount, 128 characters each in Windows-1252, CR LF after each.
// The partner reads positions, so a value that does not fit its field refuses the
// whole export (naming the invoice and the delivery note) instead of shifting the
// record or cutting a number.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/db/Transaction.h"

namespace zelvora {

inline constexpr std::size_t kLunghezzaRecordLunardo = 128;
inline constexpr const char* kFileLunardo = "ZelLunardo.txt";

// Section "LUNARDO" of the program's INI file.
struct TImpostazioniLunardo {
    std::string CodFornitore;    // the code the chain gave the firm
    std::string CodiceArticolo;  // "CODN" or "CODA"; empty (never saved): "CODN"
    std::string MailLunardo;     // where the file is mailed
};
TImpostazioniLunardo LeggiImpostazioniLunardo(const std::string& fileIni);
void ScriviImpostazioniLunardo(const std::string& fileIni, const TImpostazioniLunardo& imp);

class ELunardo : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One invoiced row with its invoice, its delivery note and that note's destination.
struct TRigaLunardo {
    int NUMDOC = 0;  // the invoice
    std::optional<zel::TDateTime> DATDOC;
    int DDT_ID_DOC = 0, DDT_NUMDOC = 0, DDT_NUMORD = 0;
    std::optional<zel::TDateTime> DDT_DATDOC, DDT_DATORD;
    std::string COD_CLIENTE, COD_COOP, COD_SOCIO;
    std::string CODN, CODA, DES, UM;
    zel::Currency QUANTITA, PREZZO, SCONTOCAL, IMPONIBILE, IMBAL, ALIVA;
};

// The rows of one deferred invoice, by delivery-note number and row key.
std::vector<TRigaLunardo> RigheLunardo(zel::db::Transaction& tr, int ID_DOC);

// The records of the invoices' rows, each invoice's rows in their order; the
// progressive number of the delivery notes runs on across invoices from `progressivo`
// (left at the last one given). Raises ELunardo for a value that does not fit.
std::vector<std::string> RecordLunardo(const std::vector<TRigaLunardo>& righe, const TImpostazioniLunardo& imp,
                                       int& progressivo);

// The whole export of the invoices, in list order.
std::vector<std::string> EsportaLunardo(zel::db::Transaction& tr, const TImpostazioniLunardo& imp,
                                        const std::vector<int>& fatture);

// The records to the file, CR LF after each (the file replaced whole, or left as it was).
void ScriviFileLunardo(const std::string& file, const std::vector<std::string>& record);

}  // namespace zelvora
