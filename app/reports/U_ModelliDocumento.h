#pragma once
// Which template a sales document prints with: one rule for the document editor,
// the batch print window and the PDF stored with the journal entry.
//
// The folder of a document type is the first entry "NN-*" (NN the type in two
// digits) of the company's report folder (CartellaReport). A document prints
// with its name's template (NOMEDOC.REPORT) from that folder, else from the same
// folder of the installation's template company; a name with no template, or
// with one of the old format (".fr3", carried over from older versions), prints
// with the template shipped for its type, found the same way.
#include <string>
#include <vector>

namespace zelvora {

// The template shipped for a document type: its folder and file name in the
// report folder, where the type's own folder lacks it (null: no template is
// shipped for that type).
struct TModelloSpedito {
    int ID_TIPODOC;
    const char* Cartella;  // "02-Fatture"
    const char* File;      // "Fattura.zrp"
};
const TModelloSpedito* ModelloSpedito(int ID_TIPODOC);

// The path of the template; `reportDir` is the company's report folder and
// `modelliDir` the installation's (the template company's), both with or without
// a trailing '/'. Raises std::runtime_error "Il report selezionato non esiste !"
// with the path looked for and "Selezionane un altro".
std::string TemplateDocumento(const std::string& reportDir, const std::string& modelliDir, int ID_TIPODOC,
                              const std::string& REPORT);
// The mail template: the name's REPORT_MAIL where it exists, else the print template.
std::string TemplateMailDocumento(const std::string& reportDir, const std::string& modelliDir, int ID_TIPODOC,
                                  const std::string& REPORT, const std::string& REPORT_MAIL);

// The templates a document of this type may print with: the names of the ".zrp"
// files of its folder in the company and in the installation, sorted, once each.
std::vector<std::string> ElencoReport(const std::string& reportDir, const std::string& modelliDir, int ID_TIPODOC);

}  // namespace zelvora
