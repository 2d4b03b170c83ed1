#pragma once
// The invoice list of one customer firm (";"-separated text, one invoice a line)
// turned into journal entries: each row staged as a document (IMP_DOC with its
// revenue rows IMP_DOC_DET and VAT rows IMP_DOC_IVA), then posted by the
// database procedure IMP_PN, all in one transaction. The buyer, by fiscal code,
// is the entry's customer (created when the firm has none with that code).
#include <optional>
#include <string>
#include <vector>

#include "app/core/U_RiferimentiAzienda.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

// One invoice of the file (columns 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 15).
struct TRigaMelvani {
    std::string NUMERO;
    std::optional<zel::TDateTime> DATA;
    std::string COGNOME, NOME, CFIS, INDI, CAP, LOCALITA, PROV;
    zel::Currency IMPONIBILE, BOLLO;
};

// Section GENERAL of melvani.ini.
struct TImpostazioniMelvani {
    std::string FILE_IMP;
    // The template's revenue from services and its recharged expenses.
    std::string CCO_IMPONIBILE = "900102";
    std::string CCO_BOLLO = "900200";
    int ID_CAUS = CausaleFatturaVendita;
    int ID_IVA_IMPONIBILE = 1;
    int ID_IVA_BOLLO = 1;
};
TImpostazioniMelvani LeggiImpostazioniMelvani(const std::string& fileIni);
// Writes one key of the section.
void ScriviImpostazioneMelvani(const std::string& fileIni, const std::string& chiave, const std::string& valore);

// The file's rows. A number ("1.234,50") or a date ("dd/mm/yyyy") that cannot be
// read raises, naming the line.
std::vector<TRigaMelvani> LeggiFileMelvani(const std::string& file);

// Stages every row and posts them through IMP_PN in one transaction: a failure
// leaves nothing staged nor posted and raises, naming the row. Returns the
// registration numbers of the entries written.
std::vector<int> ImportaMelvani(const TAmbienteRecord& amb, const TImpostazioniMelvani& imp,
                                const std::vector<TRigaMelvani>& righe);

}  // namespace zelvora
