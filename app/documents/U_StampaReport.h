#pragma once
// The editor's printing over the program's report host: the template of the
// document's name in the report folder of its type, else the shipped sales
// template of its kind, exported as PDF with the document's key.
#include <functional>
#include <string>
#include <vector>

#include "app/documents/U_StampaInvio.h"
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

class TRepView;

// The template for a document: `cartellaReport` is the company's report folder
// (trailing delimiter). The folder of the type is the first entry "NN-*" (NN the
// type in two digits), else the report folder itself; the name's REPORT when set
// (missing: an error naming the file), else Fattura.zrp / DDT.zrp (type 0) found
// there or in "01-Vendite".
std::string TemplateDocumento(const std::string& cartellaReport, int ID_TIPODOC, const std::string& REPORT);

// The report folder of a document type: the first entry "NN-*" of the company's
// report folder, else that folder itself (trailing delimiter).
std::string CartellaReportTipo(const std::string& cartellaReport, int ID_TIPODOC);
// The template files (".zrp") of that folder, sorted by name.
std::vector<std::string> ElencoReport(const std::string& cartellaReport, int ID_TIPODOC);

// What a document name prints with: its template, printer and copies.
struct TSceltaReport {
    int ID_NOMEDOC = 0;
    std::string NOMEDOC, REPORT;
    int STAMPANTE = 0, NCOPIE = 0;
};
TSceltaReport LeggiSceltaReport(const TAmbienteRecord& amb, int ID_NOMEDOC);
void SalvaSceltaReport(const TAmbienteRecord& amb, const TSceltaReport& s);

// host: the report host of the program (null: none); cartellaPdf: where PDFs go.
IStampaDocumentoPtr StampaDocumentoReport(TAmbienteRecord amb, std::function<TRepView*()> host,
                                          std::string cartellaPdf);

}  // namespace zelvora
